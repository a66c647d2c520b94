// The maker's page: a file address of the README in the game folder, which the build puts
// there. Depends on: the game's maker header, the built game folder.
#include "scenes/maker.h"

#include "test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(maker, the_page_is_the_readme_beside_the_program_as_a_file_address) {
    const fs::path old_dir = fs::current_path();
    fs::current_path(test_paths::game(""));
    const std::string address = maker_web_address();
    fs::current_path(old_dir);

    const std::string prefix = "file://";
    ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
    const std::string path = address.substr(prefix.size());
    EXPECT_TRUE(fs::path(path).is_absolute()) << path;
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_EQ(fs::path(path).filename(), maker_page_file);
}

TEST(maker, characters_outside_a_plain_path_are_percent_encoded) {
    const fs::path old_dir = fs::current_path();
    const std::string dir = test_paths::scratch_dir("maker") + "/My game #1%";
    fs::create_directories(dir);
    fs::current_path(dir);
    const std::string address = maker_web_address();
    fs::current_path(old_dir);
    const std::string tail = "/My%20game%20%231%25/README.md";
    ASSERT_GE(address.size(), tail.size());
    EXPECT_EQ(address.substr(address.size() - tail.size()), tail);
    EXPECT_EQ(address.find(' '), std::string::npos);
}
