// Reading only regular files, without waiting and within a bound; files whose stated size is 0 or
// that grow while read; which files a failed write removes.
// Depends on: the platform's regular file reading and writing, scratch folders, /proc, timers.
#include "regular_file.h"

#include "test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using platform::file_read;

TEST(regular_file, kinds_and_bounds) {
    const std::string dir = test_paths::scratch_dir("regular_file_kinds");
    std::ofstream(dir + "/ten") << "0123456789";
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
    std::ofstream(dir + "/sparse") << "0123456789"; // a preallocated download: 100 GiB of holes
    ASSERT_EQ(truncate((dir + "/sparse").c_str(), off_t(100) << 30), 0);
    struct {
        std::string path;
        std::size_t limit;
        file_read status;
        std::string bytes;
    } cases[] = {
        {dir + "/ten", 10, file_read::ok, "0123456789"},
        {dir + "/ten", 9, file_read::too_large, ""},
        {dir + "/sparse", std::size_t(1) << 30, file_read::too_large, ""}, // by its stated size
        {dir + "/missing", 10, file_read::missing, ""},
        {dir + "/ten/missing", 10, file_read::missing, ""}, // a file on the way
        {dir + "/loop", 10, file_read::unreadable, ""},     // there, but never to be read
        {dir, 10, file_read::not_a_file, ""},
        {dir + "/fifo", 10, file_read::not_a_file, ""}, // opened for reading, it would wait
        {"/dev/zero", 10, file_read::not_a_file, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path + " within " + std::to_string(c.limit));
        std::string out = "stale";
        EXPECT_EQ(platform::read_regular_file(c.path, c.limit, out), c.status);
        EXPECT_EQ(out, c.bytes);
        const file_read unbounded = c.status == file_read::too_large ? file_read::ok : c.status;
        EXPECT_EQ(platform::check_regular_file(c.path), unbounded);
        out = "stale";
        EXPECT_EQ(platform::read_regular_prefix(c.path, 4, out), unbounded);
        EXPECT_EQ(out, unbounded == file_read::ok ? "0123" : "");
    }
}

// A read holds the file's bytes and a page, never twice the file: the buffer is made once, as
// long as the file, also when its end is looked for one byte past its bound or when it states a
// size of 0, as text or as bytes. A caller's larger old buffer is not kept beside it.
TEST(regular_file, the_buffer_is_made_once_as_long_as_the_file) {
    const std::string dir = test_paths::scratch_dir("regular_file_buffer");
    const std::string bytes(100000, 'x');
    std::ofstream(dir + "/file") << bytes;
    const struct {
        std::string path;
        std::size_t limit;
    } cases[] = {{dir + "/file", bytes.size()}, // its end looked for past the bound
                 {dir + "/file", std::size_t(1) << 20},
                 {"/proc/self/environ", std::size_t(1) << 20}}; // states 0
    for (auto& c : cases) {
        SCOPED_TRACE(c.path + " within " + std::to_string(c.limit));
        std::string text(std::size_t(1) << 21, 's');
        std::vector<unsigned char> raw(std::size_t(1) << 21, 's');
        ASSERT_EQ(platform::read_regular_file(c.path, c.limit, text), file_read::ok);
        ASSERT_EQ(platform::read_regular_file(c.path, c.limit, raw), file_read::ok);
        if (c.path == dir + "/file") {
            EXPECT_EQ(text, bytes);
        }
        EXPECT_EQ(std::string(raw.begin(), raw.end()), text);
        EXPECT_FALSE(text.empty());
        EXPECT_LT(text.capacity(), text.size() + 4096);
        EXPECT_LT(raw.capacity(), raw.size() + 4096);
    }
}

namespace growing {
int fd = -1;
volatile sig_atomic_t pages_left = 0;
void append_a_page(int) {
    static const std::string page(4096, 'g');
    if (pages_left > 0 && ::write(fd, page.data(), page.size()) == ssize_t(page.size()))
        pages_left = pages_left - 1;
}
} // namespace growing

// A file that grows while it is read (here a timer appends to it many times a millisecond): the
// bytes past its stated size make the buffer grow, and never past the bound and a byte, where
// doubling it would take half as much again as the bound.
TEST(regular_file, a_file_growing_while_read_never_takes_more_than_its_bound) {
    const std::string path = test_paths::scratch_dir("regular_file_growing") + "/file";
    const std::size_t limit = std::size_t(16) << 20, start = limit / 4 * 3;
    std::ofstream(path) << std::string(start, 's');
    growing::fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(growing::fd, 0);
    growing::pages_left = 64; // a quarter of a MiB: well within the bound
    struct sigaction appender = {}, old_action = {};
    appender.sa_handler = growing::append_a_page;
    appender.sa_flags = SA_RESTART;
    ASSERT_EQ(sigaction(SIGALRM, &appender, &old_action), 0);
    const itimerval every_50_us{{0, 50}, {0, 50}}, off{};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every_50_us, nullptr), 0);
    std::vector<unsigned char> out;
    const file_read status = platform::read_regular_file(path, limit, out);
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old_action, nullptr);
    ::close(growing::fd);

    ASSERT_EQ(status, file_read::ok);
    EXPECT_LE(out.size(), start + 64 * 4096);
    EXPECT_GT(out.capacity(), out.size()) << "the file did not grow while it was read";
    EXPECT_LE(out.capacity(), limit + 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), 's'), std::ptrdiff_t(start));
}

// Files under /proc state a size of 0 yet hold bytes: they are read until their end, and the bound
// still holds.
TEST(regular_file, a_stated_size_of_0_is_read_to_the_end) {
    for (const char* path : {"/proc/self/status", "/proc/self/smaps"}) {
        SCOPED_TRACE(path);
        struct stat st {};
        ASSERT_EQ(stat(path, &st), 0);
        ASSERT_EQ(st.st_size, 0);
        std::string whole;
        EXPECT_EQ(platform::read_regular_file(path, 1 << 26, whole), file_read::ok);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(whole.back(), '\n');
    }
    std::string smaps; // far longer than one read
    platform::read_regular_file("/proc/self/smaps", 1 << 26, smaps);
    EXPECT_GT(smaps.size(), 3u * 4096);

    std::string status, cut;
    platform::read_regular_file("/proc/self/status", 1 << 20, status);
    EXPECT_EQ(status.rfind("Name:", 0), 0u);
    EXPECT_EQ(platform::read_regular_file("/proc/self/status", 100, cut), file_read::too_large);
    EXPECT_EQ(cut, "");
    EXPECT_EQ(platform::read_regular_prefix("/proc/self/status", 100, cut), file_read::ok);
    EXPECT_EQ(cut, status.substr(0, 100));

    // Stating 0, it reads for ever (some 256 GiB of page entries): the bound still holds.
    EXPECT_EQ(platform::read_regular_file("/proc/self/pagemap", 1 << 20, cut),
              file_read::too_large);
    EXPECT_EQ(cut, "");
    for (std::size_t count : {16, 5000}) { // less than a page, and more
        EXPECT_EQ(platform::read_regular_prefix("/proc/self/pagemap", count, cut), file_read::ok);
        EXPECT_EQ(cut.size(), count);
    }
}

// An exclusive create makes a file only where nothing at all has the name, and leaves what is
// there as it is.
TEST(regular_file, an_exclusive_create_takes_only_a_free_name) {
    const std::string dir = test_paths::scratch_dir("regular_file_exclusive");
    std::ofstream(dir + "/file") << "old";
    ASSERT_EQ(symlink("target", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "/folder");
    for (const char* name : {"file", "dangling", "fifo", "folder"}) {
        SCOPED_TRACE(name);
        bool taken = false;
        EXPECT_EQ(platform::create_write_stream(dir + "/" + name, taken), nullptr);
        EXPECT_TRUE(taken);
    }
    EXPECT_EQ(test_paths::read_file(dir + "/file"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir + "/target"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/dangling"));

    bool taken = true;
    EXPECT_EQ(platform::create_write_stream(dir + "/missing/new", taken), nullptr);
    EXPECT_FALSE(taken);
    auto out = platform::create_write_stream(dir + "/new", taken);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(taken);
    *out << "new";
    EXPECT_TRUE(platform::close_write_stream(*out, dir + "/new"));
    EXPECT_EQ(test_paths::read_file(dir + "/new"), "new");
}

// A write that does not reach the file whole (a file-size limit fails it as a full disk would)
// removes the file only when the open made it: one that was there before stays as the writes
// left it, and so does one put at the name meanwhile.
TEST(regular_file, a_failed_write_removes_only_a_file_it_made) {
    const std::string dir = test_paths::scratch_dir("regular_file_failed_write");
    const std::string path = dir + "/file";
    struct {
        const char* what;
        bool there_before;
        bool exclusive; // create_write_stream, else open_write_stream
        bool replaced;  // another file renamed over it while it is written
        const char* left;
    } cases[] = {
        {"made by an exclusive create", false, true, false, nullptr},
        {"made by an open", false, false, false, nullptr},
        {"there before", true, false, false, "0123"}, // emptied, then cut at the limit
        {"replaced while written", false, true, true, "other"},
    };
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN); // else the signal ends the process
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        if (c.there_before) std::ofstream(path) << "old bytes";
        bool flag = false;
        std::unique_ptr<std::ostream> out = c.exclusive ? platform::create_write_stream(path, flag)
                                                        : platform::open_write_stream(path, flag);
        ASSERT_NE(out, nullptr);
        if (c.replaced) {
            std::ofstream(dir + "/other") << "other";
            ASSERT_EQ(rename((dir + "/other").c_str(), path.c_str()), 0);
        }
        const rlimit four_bytes{4, old_limit.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &four_bytes), 0);
        *out << "0123456789";
        const bool closed = platform::close_write_stream(*out, path);
        setrlimit(RLIMIT_FSIZE, &old_limit);
        EXPECT_FALSE(closed);
        if (c.left) {
            EXPECT_EQ(test_paths::read_file(path), c.left);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
    std::signal(SIGXFSZ, old_handler);
}

// A game runs for hours and saves, logs and reads again and again: no road through these leaves
// a descriptor open.
TEST(regular_file, no_descriptor_is_left_open) {
    const std::string dir = test_paths::scratch_dir("regular_file_descriptors");
    std::ofstream(dir + "/ten") << "0123456789";
    auto open_descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    const auto before = open_descriptors();
    for (int i = 0; i < 20; ++i) {
        std::string out;
        platform::read_regular_file(dir + "/ten", 100, out);
        platform::read_regular_file(dir + "/ten", 5, out); // too large
        platform::read_regular_prefix(dir + "/ten", 4, out);
        platform::check_regular_file(dir + "/ten");
        platform::replace_file(dir + "/saved", "bytes");
        platform::replace_file(dir + "/missing/saved", "bytes");
        bool replaced = false;
        platform::open_write_stream(dir + "/log", replaced);
        unlink((dir + "/link").c_str()); // replaced by a file the round before
        ASSERT_EQ(symlink((dir + "/ten").c_str(), (dir + "/link").c_str()), 0);
        EXPECT_TRUE(platform::open_write_stream(dir + "/link", replaced));
        EXPECT_TRUE(replaced);
        bool taken = false;
        unlink((dir + "/new").c_str());
        EXPECT_TRUE(platform::create_write_stream(dir + "/new", taken));
        EXPECT_FALSE(platform::create_write_stream(dir + "/new", taken));
    }
    EXPECT_EQ(open_descriptors(), before);
}
