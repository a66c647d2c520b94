// Opening an address: the opener gets the address as one untouched argument, never a shell line.
// Depends on: the platform browser launcher, a stand-in opener script written by the test.
#include "browser.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The opener does not report back, so wait for the stand-in's file (renamed into place whole).
bool wait_for(const std::string& path) {
    for (int i = 0; i < 400; ++i) {
        if (std::ifstream(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Children of this process that are still there (running or left as zombies).
bool has_children() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string pids = test_paths::read_file(task.path().string() + "/children");
        if (pids.find_first_not_of(" \n") != std::string::npos) return true;
    }
    return false;
}

bool wait_until_no_children() {
    for (int i = 0; i < 400; ++i) {
        if (!has_children()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

struct opener_fixture : ::testing::Test {
    std::string dir = test_paths::scratch_dir("browser");
    std::string script = dir + "/opener.sh";
    std::string out = dir + "/out";

    void SetUp() override {
        std::ofstream s(script);
        s << "#!/bin/sh\n"
          << "{ printf '%s\\n' \"$#\"; printf '%s' \"$1\"; } > '" << out << ".tmp' && mv '" << out
          << ".tmp' '" << out << "'\n";
        s.close();
        chmod(script.c_str(), 0755);
        platform::set_address_opener(script.c_str());
    }
    void TearDown() override { platform::set_address_opener(nullptr); }
};

} // namespace

TEST_F(opener_fixture, address_reaches_the_opener_as_one_argument) {
    const std::string pwned = dir + "/pwned";
    const std::string addresses[] = {
        "https://example.org/page?a=1&b=2",
        "http://x/;touch " + pwned,
        "$(touch " + pwned + ")",
        "`touch " + pwned + "` 'quoted' \"double\" | > < *",
        "  spaced  out  ",
    };
    for (const std::string& address : addresses) {
        std::remove(out.c_str());
        platform::open_address(address.c_str());
        ASSERT_TRUE(wait_for(out)) << address;
        EXPECT_EQ(test_paths::read_file(out), "1\n" + address);
    }
    EXPECT_FALSE(std::ifstream(pwned)) << "an address was run as a command";
    EXPECT_TRUE(wait_until_no_children()) << "a finished opener was left unreaped";
}

TEST_F(opener_fixture, missing_opener_or_address_is_ignored) {
    platform::open_address(nullptr);
    platform::set_address_opener((dir + "/no such opener").c_str());
    platform::open_address("https://example.org/");
    // Still usable afterwards.
    platform::set_address_opener(script.c_str());
    platform::open_address("after");
    ASSERT_TRUE(wait_for(out));
    EXPECT_EQ(test_paths::read_file(out), "1\nafter");
}
