// Loggers: lazily opened files, the error logger's fallback, console echo, the value forms,
// the logging switch and the fatal-error report.
// Depends on: lumo loggers and window (a framework line), the platform notice seam.
#include "log.h"
#include "log_capture.h"
#include "notice.h"
#include "test_paths.h"
#include "window.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace {

// A log file's text: the created-at line, then the lines written to it.
::testing::AssertionResult is_log(const std::string& text, const std::string& lines) {
    // Matches the first line against the layout C's ctime gives: weekday and month as three
    // letters, a day padded to two places with a space, hh:mm:ss and a four-digit year; static, so
    // the pattern is compiled once.
    static const std::regex created("Created at: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                    "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n");
    std::size_t eol = text.find('\n');
    if (eol == std::string::npos || !std::regex_match(text.substr(0, eol + 1), created))
        return ::testing::AssertionFailure() << "no created-at line in: " << text;
    // Everything after the first newline must equal lines exactly, so a missing or extra line
    // fails.
    if (text.substr(eol + 1) != lines)
        return ::testing::AssertionFailure() << "body is \"" << text.substr(eol + 1) << "\"";
    return ::testing::AssertionSuccess();
}

// Runs each test in its own scratch folder as the working folder, with no log paths set.
class logger : public ::testing::Test {
  protected:
    // Each test gets a folder named after it and works inside it, so relative log paths such as
    // "LOG.txt" land there and files() sees only this test's files.
    void SetUp() override {
        old_cwd_ = std::filesystem::current_path();
        dir_ = test_paths::scratch_dir(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::current_path(dir_);
    }
    // The log paths and the logging switch outlive the test, so they are reset here, and the old
    // working folder comes back for the tests after it.
    void TearDown() override {
        lumo::set_log_file(nullptr);
        lumo::set_error_log_file(nullptr);
        lumo::set_logging(true);
        std::filesystem::current_path(old_cwd_);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        return names;
    }
    std::string dir_;
    std::filesystem::path old_cwd_;
};

} // namespace

TEST_F(logger, no_path_writes_only_to_the_console) {
    log_capture cap;
    lumo::log << "normal" << lumo::endl;
    lumo::log_error << "error" << lumo::endl;
    EXPECT_EQ(cap.out(), "normal\n");
    EXPECT_EQ(cap.err(), "error\n");
    EXPECT_TRUE(files().empty());
}

TEST_F(logger, error_lines_fall_back_to_the_normal_file) {
    lumo::set_log_file("LOG.txt");
    EXPECT_TRUE(files().empty()) << "opened before the first write";
    log_capture cap;
    // With no error path the error line goes to the normal file too, in write order ahead of y,
    // while the console still keeps stdout and stderr apart.
    lumo::log_error << "x" << lumo::endl;
    lumo::log << "y" << lumo::endl;
    EXPECT_TRUE(is_log(test_paths::read_file("LOG.txt"), "x\ny\n"));
    EXPECT_EQ(cap.err(), "x\n") << "the created-at line belongs to the file only";
    EXPECT_EQ(cap.out(), "y\n");
}

TEST_F(logger, both_paths_keep_the_lines_apart) {
    lumo::set_log_file("LOG.txt");
    lumo::set_error_log_file("ERROR LOG.txt");
    log_capture cap;
    lumo::log << "info " << 1 << lumo::endl;
    lumo::log_error << "failure " << 2 << lumo::endl;
    lumo::log << "info " << 3 << lumo::endl;
    EXPECT_TRUE(is_log(test_paths::read_file("LOG.txt"), "info 1\ninfo 3\n"));
    EXPECT_TRUE(is_log(test_paths::read_file("ERROR LOG.txt"), "failure 2\n"));
    EXPECT_EQ(cap.out(), "info 1\ninfo 3\n");
    EXPECT_EQ(cap.err(), "failure 2\n");
}

TEST_F(logger, setting_the_same_path_empties_the_file_again) {
    log_capture cap;
    lumo::set_log_file("LOG.txt");
    lumo::set_error_log_file("ERROR LOG.txt");
    lumo::log << "old" << lumo::endl;
    lumo::log_error << "old" << lumo::endl;
    lumo::set_log_file("LOG.txt");
    lumo::set_error_log_file("ERROR LOG.txt");
    // Closed, but not emptied until the next write reaches it.
    EXPECT_TRUE(is_log(test_paths::read_file("LOG.txt"), "old\n"));
    lumo::log << "new" << lumo::endl;
    lumo::log_error << "new" << lumo::endl;
    // Each file now holds only its new line under a fresh created-at line.
    EXPECT_TRUE(is_log(test_paths::read_file("LOG.txt"), "new\n"));
    EXPECT_TRUE(is_log(test_paths::read_file("ERROR LOG.txt"), "new\n"));
}

TEST_F(logger, clearing_a_path_stops_the_file) {
    log_capture cap;
    lumo::set_log_file("LOG.txt");
    lumo::log << "kept" << lumo::endl;
    lumo::set_log_file(nullptr);
    lumo::log << "console only" << lumo::endl;
    lumo::log_error << "console only" << lumo::endl;
    // After the path is cleared nothing more reaches the file; the error line, with no error path
    // and no normal path to fall back to, stays on the console.
    EXPECT_TRUE(is_log(test_paths::read_file("LOG.txt"), "kept\n"));
}

TEST_F(logger, unopenable_file_is_retried_at_each_write) {
    log_capture cap;
    lumo::set_log_file("later/LOG.txt");
    lumo::set_error_log_file("later/ERROR LOG.txt");
    // The folder does not exist yet, so opening fails; the lines still reach the console and are
    // not kept for the file.
    lumo::log << "lost" << lumo::endl;
    lumo::log_error << "lost" << lumo::endl;
    EXPECT_EQ(cap.out(), "lost\n");
    EXPECT_EQ(cap.err(), "lost\n");
    // Each later write tries to open again, so creating the folder is enough for the next lines to
    // be kept.
    std::filesystem::create_directory("later");
    lumo::log << "kept" << lumo::endl;
    lumo::log_error << "kept" << lumo::endl;
    EXPECT_TRUE(is_log(test_paths::read_file("later/LOG.txt"), "kept\n"));
    EXPECT_TRUE(is_log(test_paths::read_file("later/ERROR LOG.txt"), "kept\n"));
}

TEST_F(logger, failed_error_file_leaves_the_normal_file_alone) {
    log_capture cap;
    lumo::set_log_file("LOG.txt");
    lumo::set_error_log_file("missing/ERROR LOG.txt");
    lumo::log << "a" << lumo::endl;
    // The error path is set but cannot be opened, and the line does not fall back to the normal
    // file: the fallback is only for an unset error path.
    lumo::log_error << "b" << lumo::endl;
    lumo::log << "c" << lumo::endl;
    EXPECT_TRUE(is_log(test_paths::read_file("LOG.txt"), "a\nc\n"));
    EXPECT_EQ(cap.err(), "b\n");
}

TEST_F(logger, value_forms) {
    const std::runtime_error boom("boom");
    const std::string text = "str";
    // The buffer has contents so that printing it as a pointer can be told from printing what it
    // holds: the expected text is its address as std::ostream formats it.
    std::stringbuf buffer("unread contents");
    std::ostringstream pointer;
    pointer << static_cast<const void*>(&buffer);
    const char* none = nullptr;

    struct row {
        const char* what;
        std::function<void()> normal, error;
        std::string want;
    };
    // Every case goes through both loggers, which share the set of forms.
#define BOTH(expr)                                                                                 \
    [&] { lumo::log << expr << lumo::endl; }, [&] { lumo::log_error << expr << lumo::endl; }
    // As with std::ostream, bools print as 1 and 0 unless boolalpha is set, all three char kinds
    // print as characters, and pointers to signed or unsigned char print as text.
    const row rows[] = {
        {"bool", BOTH(true << false), "10"},
        {"boolalpha", BOTH(std::boolalpha << true << std::noboolalpha), "true"},
        {"char", BOTH('A'), "A"},
        {"signed char", BOTH(static_cast<signed char>(66)), "B"},
        {"unsigned char", BOTH(static_cast<unsigned char>(65)), "A"},
        {"integers",
         BOTH(short(-3) << ' ' << (unsigned short)65535 << ' ' << -7 << ' ' << 7u << ' ' << -8L
                        << ' ' << 8UL),
         "-3 65535 -7 7 -8 8"},
        {"hex", BOTH(std::hex << 255 << std::dec << ' ' << 255), "ff 255"},
        {"floating", BOTH(1.5f << ' ' << 3.14159265 << ' ' << 2.5L << ' ' << 1e20),
         "1.5 3.14159 2.5 1e+20"},
        {"c strings",
         BOTH("plain" << static_cast<const signed char*>(static_cast<const void*>("S"))
                      << reinterpret_cast<const unsigned char*>("U")),
         "plainSU"},
        {"null c string", BOTH("[" << none << "]"), "[]"},
        {"string", BOTH(text), "str"},
        {"exception", BOTH(boom), "boom"},
        {"streambuf pointer", BOTH(static_cast<const std::streambuf*>(&buffer)), pointer.str()},
        {"std::endl",
         BOTH("line" << std::endl
                     << "next"),
         "line\nnext"},
    };
#undef BOTH
    for (const row& r : rows) {
        log_capture cap;
        // Both loggers run under one capture, so out must hold only the normal line and err only
        // the error line.
        r.normal();
        r.error();
        EXPECT_EQ(cap.out(), r.want + "\n") << r.what;
        EXPECT_EQ(cap.err(), r.want + "\n") << r.what;
    }
}

TEST_F(logger, manipulators_reach_the_file_too) {
    lumo::set_log_file("LOG.txt");
    log_capture cap;
    // std::hex changes how 255 is written in the file as well as on the console, and std::dec
    // restores decimal for the second number.
    lumo::log << std::hex << 255 << std::dec << ' ' << 255 << lumo::endl;
    EXPECT_TRUE(is_log(test_paths::read_file("LOG.txt"), "ff 255\n"));
}

TEST_F(logger, switch_silences_only_the_framework_lines) {
    ASSERT_TRUE(lumo::logging_enabled());
    {
        log_capture quiet;
        // The first open runs with logging on inside its own capture, so its framework lines are
        // thrown away; the second open then counts as a reopen.
        ASSERT_TRUE(lumo::open_window(64, 64, false)) << lumo::get_error_string();
    }
    lumo::set_logging(false);
    EXPECT_FALSE(lumo::logging_enabled());
    log_capture cap;
    lumo::log << "program line" << lumo::endl;
    ASSERT_TRUE(lumo::open_window(64, 64, false)); // would write "LUMO: Reopening window"
    lumo::log_error << "program error" << lumo::endl;
    lumo::quit();
    EXPECT_EQ(cap.out(), "program line\n");
    EXPECT_EQ(cap.err(), "program error\n");
}

namespace {
std::vector<std::pair<std::string, std::string>> notices;
// Collects each caption and text the notice seam is given, in call order.
void record_notice(const char* caption, const char* text) {
    notices.emplace_back(caption, text);
}
} // namespace

TEST_F(logger, print_exception_logs_and_shows_the_box) {
    platform::set_notice_handler(record_notice);
    // notices is a namespace-level vector that outlives the test, so it is emptied before use.
    notices.clear();
    lumo::set_logging(false); // the report does not look at the switch
    log_capture cap;
    lumo::print_exception("plain text");
    lumo::print_exception(std::runtime_error("boom"));
    // The handler is cleared right after the two reports so no later code reaches record_notice.
    platform::set_notice_handler(nullptr);

    // A plain string is written as is and an exception as "Standard exception: " plus its what();
    // both go to stderr only, and each gets its own notice captioned "Error!".
    EXPECT_EQ(cap.err(), "plain text\nStandard exception: boom\n");
    EXPECT_EQ(cap.out(), "");
    using notice = std::pair<std::string, std::string>;
    EXPECT_EQ(notices, (std::vector<notice>{{"Error!", "plain text"},
                                            {"Error!", "Standard exception: boom"}}));
}
