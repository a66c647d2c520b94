// Loggers: files, fallback, console echo and the value forms.
// Depends on: lumo loggers, the platform notice seam.
#include "log.h"
#include "log_capture.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

TEST(log, value_forms) {
    log_capture cap;
    lumo::log << true << ' ' << 'A' << (unsigned char)65 << ' ' << 42 << ' ' << 1.5 << lumo::endl;
    EXPECT_EQ(cap.out(), "1 AA 42 1.5\n");
}

TEST(log, error_falls_back_to_normal_file) {
    std::string dir = test_paths::scratch_dir("log_fallback");
    std::string path = dir + "/LOG.txt";
    lumo::set_log_file(path.c_str());
    log_capture cap;
    lumo::log_error << "x" << lumo::endl;
    lumo::set_log_file(nullptr);
    std::string text = slurp(path);
    EXPECT_EQ(text.rfind("Created at: ", 0), 0u);
    EXPECT_NE(text.find("\nx\n"), std::string::npos);
    EXPECT_EQ(cap.err(), "x\n");
}
