// Settings, switch and progress files: defaults, exact bytes, caches, messages and failures.
// Depends on: the game's settings files, log capture, scratch folders.
#include "files/settings_files.h"

#include "log_capture.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <grp.h>
#include <optional>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<int>;

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void write_bytes(const std::string& path, const bytes& b) {
    std::string text;
    for (int v : b) text += char(v);
    write_file(path, text);
}

bytes read_bytes(const std::string& path) {
    bytes b;
    for (char c : test_paths::read_file(path)) b.push_back(uint8_t(c));
    return b;
}

// Runs `body` where file permissions bind: directly for an ordinary user; for root in a child
// process as the user nobody. Gives what the body returns; nothing when no such user can be had.
std::optional<std::string> run_unprivileged(const std::function<std::string()>& body) {
    if (geteuid() != 0) return body();
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const std::string out = body();
        const bool written = write(fds[1], out.data(), out.size()) == ssize_t(out.size());
        _exit(written ? 0 : 4);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

// A full disk, as far as writing goes: no file may grow, and the write fails instead of the
// process being signalled.
class no_file_growth {
  public:
    no_file_growth() {
        getrlimit(RLIMIT_FSIZE, &old_limit_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, old_limit_.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    }
    ~no_file_growth() {
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        signal(SIGXFSZ, old_handler_);
    }
    no_file_growth(const no_file_growth&) = delete;
    no_file_growth& operator=(const no_file_growth&) = delete;

  private:
    rlimit old_limit_{};
    void (*old_handler_)(int) = nullptr;
};

std::string bytes_text(const bytes& b) {
    std::string text;
    for (int v : b) text += std::to_string(v) + " ";
    return text;
}

// Every test runs in a fresh folder holding content/ and content/maps/ep, with the caches reset.
class settings_files : public ::testing::Test {
  protected:
    void SetUp() override {
        old_dir_ = fs::current_path();
        std::string dir = test_paths::scratch_dir(
            std::string("settings_files_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::current_path(dir);
        fs::create_directories("content/maps/ep");
        set_cached_music_volume(255);
        set_cached_sound_volume(255);
    }
    void TearDown() override {
        fs::current_path(old_dir_);
        set_cached_music_volume(255);
        set_cached_sound_volume(255);
    }
    // No new file can be made in content/ or content/maps/ep, while the settings and progress
    // files stay writable to all.
    static void lock_folders() {
        chmod("content/settings.dat", 0666);
        chmod("content/maps/ep/progress.dat", 0666);
        chmod("content/maps/ep", 0555);
        chmod("content", 0555);
    }
    static void unlock_folders() {
        chmod("content", 0755);
        chmod("content/maps/ep", 0755);
    }
    fs::path old_dir_;
};

} // namespace

TEST_F(settings_files, a_missing_settings_file_is_created_once_with_the_defaults) {
    log_capture cap;
    EXPECT_EQ(get_music_volume(), 80);
    EXPECT_EQ(get_sound_volume(), 100);
    EXPECT_FALSE(pink_theme_unlocked());
    EXPECT_FALSE(pink_theme_on());
    EXPECT_EQ(cap.out(), "Created new settings file\n");
    EXPECT_EQ(cap.err(), "");
    EXPECT_EQ(read_bytes("content/settings.dat"), (bytes{80, 100, 0, 0}));
    EXPECT_EQ(std::distance(fs::directory_iterator("content"), {}), 2); // and maps/
}

TEST_F(settings_files, setters_save_and_cache_and_cache_only_setters_do_not_save) {
    set_sound_volume(30);
    EXPECT_EQ(get_sound_volume(), 30);
    set_music_volume(55);
    EXPECT_EQ(get_music_volume(), 55);
    EXPECT_EQ(read_bytes("content/settings.dat"), (bytes{55, 30, 0, 0}));

    set_cached_music_volume(10);
    set_cached_sound_volume(20);
    EXPECT_EQ(get_music_volume(), 10);
    EXPECT_EQ(get_sound_volume(), 20);
    EXPECT_EQ(read_bytes("content/settings.dat"), (bytes{55, 30, 0, 0}));
    set_music_volume(10); // also saves the live sound value
    EXPECT_EQ(read_bytes("content/settings.dat"), (bytes{10, 20, 0, 0}));

    // The caches are read once; a file changed behind them is not seen.
    write_bytes("content/settings.dat", {1, 2, 0, 0});
    EXPECT_EQ(get_music_volume(), 10);
}

TEST_F(settings_files, theme_savers_write_the_bytes_they_gather) {
    const char* unlocked_line = "Pink theme unlocked!\n";
    struct {
        const char* what;
        bytes before;
        std::function<void()> act;
        bytes after;
        bool unlocked, on;
        std::string line;
    } cases[] = {
        {"select", {80, 100, 0, 0}, [] { set_pink_theme(true); }, {80, 100, 1, 1}, true, true, ""},
        {"deselect",
         {80, 100, 1, 1},
         [] { set_pink_theme(false); },
         {80, 100, 1, 0},
         true,
         false,
         ""},
        {"deselect while locked",
         {80, 100, 0, 0},
         [] { set_pink_theme(false); },
         {80, 100, 0, 0},
         false,
         false,
         ""},
        {"unlock clears a selection made without the unlock",
         {80, 100, 0, 1},
         [] { unlock_pink_theme(); },
         {80, 100, 1, 0},
         true,
         false,
         unlocked_line},
        {"unlock keeps a selection",
         {80, 100, 1, 1},
         [] { unlock_pink_theme(); },
         {80, 100, 1, 1},
         true,
         true,
         unlocked_line},
        {"a volume clears a selection made without the unlock",
         {80, 100, 0, 1},
         [] { set_sound_volume(40); },
         {80, 40, 0, 0},
         false,
         false,
         ""},
        {"a volume keeps the theme",
         {80, 100, 1, 1},
         [] { set_music_volume(7); },
         {7, 100, 1, 1},
         true,
         true,
         ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_cached_music_volume(255);
        set_cached_sound_volume(255);
        write_bytes("content/settings.dat", c.before);
        log_capture cap;
        c.act();
        EXPECT_EQ(read_bytes("content/settings.dat"), c.after);
        EXPECT_EQ(pink_theme_unlocked(), c.unlocked);
        EXPECT_EQ(pink_theme_on(), c.on);
        EXPECT_EQ(cap.out(), c.line);
    }
    write_bytes("content/settings.dat", {80, 100, 0, 1});
    EXPECT_FALSE(pink_theme_on());
}

// The theme bytes of a short file read as the end-of-file value, which counts as set; a missing
// volume takes its default and a damaged one 100, each with a line, and is then cached.
TEST_F(settings_files, short_and_damaged_settings_files) {
    write_bytes("content/settings.dat", {80, 100});
    EXPECT_TRUE(pink_theme_unlocked());
    EXPECT_TRUE(pink_theme_on());

    struct {
        bytes stored;
        int music, sound;
        std::vector<std::string> lines;
    } cases[] = {
        {{},
         80,
         100,
         {"Settings file has no music volume, using 80",
          "Settings file has no sound volume, using 100"}},
        {{7}, 7, 100, {"Settings file has no sound volume, using 100"}},
        {{101, 254},
         100,
         100,
         {"Settings file holds music volume 101, using 100",
          "Settings file holds sound volume 254, using 100"}},
        {{255, 255},
         100,
         100,
         {"Settings file holds music volume 255, using 100",
          "Settings file holds sound volume 255, using 100"}},
        {{0, 100}, 0, 100, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(bytes_text(c.stored));
        write_bytes("content/settings.dat", c.stored);
        set_cached_music_volume(255);
        set_cached_sound_volume(255);
        log_capture cap;
        EXPECT_EQ(get_music_volume(), c.music);
        EXPECT_EQ(get_sound_volume(), c.sound);
        write_bytes("content/settings.dat", {1, 2, 0, 0}); // cached: not read again
        EXPECT_EQ(get_music_volume(), c.music);
        EXPECT_EQ(get_sound_volume(), c.sound);
        EXPECT_EQ(cap.err_lines(), c.lines);
        EXPECT_EQ(cap.out(), ""); // the file is there: nothing is created
    }

    // Leaving the settings page stores what was shown, not 255.
    write_bytes("content/settings.dat", {});
    set_cached_music_volume(255);
    set_cached_sound_volume(255);
    set_music_volume(get_music_volume());
    EXPECT_EQ(read_bytes("content/settings.dat"), (bytes{80, 100, 1, 1}));
}

TEST_F(settings_files, switch_files_read_their_first_byte) {
    struct {
        const char* path;
        bool (*enabled)();
    } switches[] = {{"content/log.dat", log_file_enabled},
                    {"content/fps.dat", fps_counter_enabled}};
    struct {
        const char* text;
        bool on;
    } contents[] = {{"1", true}, {"", true}, {"x", true}, {"0", false}, {"0\nanything", false}};
    for (auto& s : switches) {
        for (auto& c : contents) {
            SCOPED_TRACE(std::string(s.path) + " holding \"" + c.text + "\"");
            write_file(s.path, c.text);
            EXPECT_EQ(s.enabled(), c.on);
        }
    }
}

TEST_F(settings_files, missing_switch_files_are_created_off_in_text_mode) {
    struct {
        const char* path;
        bool (*enabled)();
        bool (*open)(std::istringstream&);
        std::string text, line;
    } cases[] = {
        {"content/log.dat", log_file_enabled, open_log_setting,
         "0\nChange the 0 to 1 to enable log file", "Created new log setting file\n"},
        {"content/fps.dat", fps_counter_enabled, open_fps_setting,
         "0\nChange the 0 to 1 to enable fps counter", "Created new fps setting file\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        log_capture cap;
        EXPECT_FALSE(c.enabled());
        EXPECT_EQ(test_paths::read_file(c.path), c.text);
        EXPECT_EQ(cap.out(), c.line);
        std::istringstream in;
        EXPECT_TRUE(c.open(in));
        EXPECT_EQ(in.get(), '0');
        EXPECT_EQ(cap.out(), c.line); // opened, not created again
    }
}

TEST_F(settings_files, progress_is_created_at_one_and_never_lowered) {
    log_capture cap;
    EXPECT_EQ(read_progress("ep"), 1);
    EXPECT_EQ(cap.out(), "Created new progress file for episode: ep\n");
    EXPECT_EQ(read_bytes("content/maps/ep/progress.dat"), (bytes{1}));

    struct {
        bytes stored;
        int count;
        bytes after;
        std::string line;
    } cases[] = {
        {{5}, 3, {5}, ""},
        {{3}, 3, {3}, "Saved progress: ep: 3 maps unlocked\n"},
        {{3}, 4, {4}, "Saved progress: ep: 4 maps unlocked\n"},
        {{}, 200, {}, ""}, // empty: 255, every level unlocked
        {{255}, 255, {255}, "Saved progress: ep: 255 maps unlocked\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.count);
        write_bytes("content/maps/ep/progress.dat", c.stored);
        cap.clear();
        save_progress("ep", uint8_t(c.count));
        EXPECT_EQ(read_bytes("content/maps/ep/progress.dat"), c.after);
        EXPECT_EQ(cap.out(), c.line);
        EXPECT_EQ(cap.err(), "");
    }
    write_bytes("content/maps/ep/progress.dat", {});
    EXPECT_EQ(read_progress("ep"), 255);

    // None unlocked would lock the episode for good: level 1 stays open, and saving mends it.
    write_bytes("content/maps/ep/progress.dat", {0});
    cap.clear();
    EXPECT_EQ(read_progress("ep"), 1);
    EXPECT_EQ(cap.err(), "Progress file for episode: ep holds 0, using 1\n");
    save_progress("ep", 1);
    EXPECT_EQ(read_bytes("content/maps/ep/progress.dat"), (bytes{1}));
}

TEST_F(settings_files, an_over_long_episode_name_is_refused_not_cut) {
    std::string longest(73, 'a');
    std::string too_long = longest + "b";
    fs::create_directories("content/maps/" + longest);
    fs::create_directories("content/maps/" + too_long);
    EXPECT_EQ(read_progress(longest), 1);
    log_capture cap;
    EXPECT_EQ(read_progress(too_long), 255);
    save_progress(too_long, 255);
    EXPECT_EQ(cap.out(), "");
    EXPECT_EQ(cap.err_lines(),
              std::vector<std::string>(2, "Episode folder name too long for a progress file: " +
                                              too_long));
    EXPECT_FALSE(fs::exists("content/maps/" + too_long + "/progress.dat"));
    EXPECT_EQ(read_bytes("content/maps/" + longest + "/progress.dat"), (bytes{1}));
}

// A save that fails half way (a full disk; here a file size limit of 0) keeps the old file whole
// and leaves nothing of its own behind.
TEST_F(settings_files, a_failed_save_keeps_the_old_file_whole) {
    struct {
        const char* path;
        bytes stored;
        std::function<void()> save;
        std::string refused;
    } cases[] = {
        {"content/settings.dat",
         {11, 22, 1, 0},
         [] { set_music_volume(90); },
         "Cannot save settings!\n"},
        {"content/maps/ep/progress.dat",
         {2},
         [] { save_progress("ep", 3); },
         "Couldn't create progress file for episode: ep!\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        write_bytes(c.path, c.stored);
        const auto folder = fs::path(c.path).parent_path();
        const auto entries = std::distance(fs::directory_iterator(folder), {});
        log_capture cap;
        {
            no_file_growth full;
            c.save();
        }
        EXPECT_EQ(cap.err(), c.refused);
        EXPECT_EQ(read_bytes(c.path), c.stored);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), entries);
    }
    EXPECT_EQ(get_music_volume(), 90); // the cache still follows the setter
}

TEST_F(settings_files, saving_keeps_the_file_permissions_and_a_read_only_file) {
    struct {
        const char* path;
        std::function<void(uint8_t)> save;
        bytes saved; // from 2, 100, 0, 0 with 9
        std::string refused;
    } cases[] = {
        {"content/settings.dat",
         [](uint8_t v) { set_music_volume(v); },
         {9, 100, 0, 0},
         "Cannot save settings!\n"},
        {"content/maps/ep/progress.dat",
         [](uint8_t v) { save_progress("ep", v); },
         {9},
         "Couldn't create progress file for episode: ep!\n"},
    };
    auto mode_of = [](const char* path) {
        struct stat st {};
        stat(path, &st);
        return st.st_mode & 07777;
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        write_bytes(c.path, {2, 100, 0, 0});
        chmod(c.path, 0600);
        c.save(9);
        EXPECT_EQ(read_bytes(c.path), c.saved);
        EXPECT_EQ(mode_of(c.path), 0600u);

        // Read-only in a folder open to all: only the file's own mode stops the save.
        chmod(c.path, 0444);
        chmod("content", 0777);
        chmod("content/maps/ep", 0777);
        const bytes before = read_bytes(c.path);
        const auto result = run_unprivileged([&] {
            log_capture cap;
            c.save(10);
            return cap.err() + bytes_text(read_bytes(c.path)) + std::to_string(mode_of(c.path));
        });
        chmod("content", 0755);
        chmod("content/maps/ep", 0755);
        if (!result) GTEST_SKIP() << "no unprivileged user to run as";
        EXPECT_EQ(*result, c.refused + bytes_text(before) + std::to_string(0444));
    }
}

// A file that is there but cannot be read (here no read permission; an I/O error is the same) is
// never made anew: the player's values stay on disk, and the reads give what a file that cannot be
// read gives, each with its line. Each file could be replaced, so only the reader keeps it.
TEST_F(settings_files, a_file_there_but_unreadable_is_never_made_anew) {
    const char* paths[] = {"content/settings.dat", "content/maps/ep/progress.dat",
                           "content/log.dat"};
    write_bytes(paths[0], {11, 22, 1, 1});
    write_bytes(paths[1], {3});
    write_file(paths[2], "1");
    for (const char* p : paths) chmod(p, 0222);
    chmod("content", 0777);
    chmod("content/maps/ep", 0777);
    const auto result = run_unprivileged([] {
        log_capture cap;
        std::string values;
        for (int value : {int(get_music_volume()), int(get_sound_volume()), int(get_music_volume()),
                          int(pink_theme_on()), int(read_progress("ep")), int(log_file_enabled())})
            values += std::to_string(value) + " ";
        save_progress("ep", 2); // below the 255 it reads: nothing is written
        // The savers' values stand in for bytes they could not read: nothing is written either.
        set_music_volume(40);
        unlock_pink_theme();
        values += std::to_string(get_music_volume());
        return values + "\n" + cap.out() + cap.err();
    });
    unlock_folders();
    for (const char* p : paths) {
        struct stat st {};
        stat(p, &st);
        EXPECT_EQ(st.st_mode & 07777, 0222u) << p;
        chmod(p, 0644);
    }
    EXPECT_EQ(read_bytes(paths[0]), (bytes{11, 22, 1, 1}));
    EXPECT_EQ(read_bytes(paths[1]), (bytes{3}));
    EXPECT_EQ(test_paths::read_file(paths[2]), "1");
    if (!result) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(*result, "100 100 100 0 255 0 40\n"
                       "Pink theme unlocked!\n"
                       "Couldn't open settings file!\n"
                       "Couldn't open settings file!\n"
                       "Couldn't open settings file!\n"
                       "Couldn't open progress file for episode: ep!\n"
                       "Couldn't open log setting file!\n"
                       "Couldn't open progress file for episode: ep!\n"
                       "Couldn't open settings file!\n"
                       "Couldn't open settings file!\n"
                       "Cannot save settings!\n"
                       "Couldn't open settings file!\n"
                       "Cannot save settings!\n");
}

// Nothing can be written below content/: a read-only folder, or a plain file in its place where
// permissions do not bind (as for root).
TEST_F(settings_files, an_unwritable_folder_logs_and_gives_the_defaults) {
    fs::remove_all("content");
    fs::create_directory("content");
    chmod("content", 0555);
    if (access("content", W_OK) == 0) {
        fs::remove_all("content");
        write_file("content", "");
    }
    log_capture cap;
    EXPECT_EQ(get_music_volume(), 100);
    EXPECT_EQ(get_sound_volume(), 100);
    EXPECT_FALSE(pink_theme_unlocked());
    EXPECT_FALSE(pink_theme_on());
    EXPECT_FALSE(log_file_enabled());
    EXPECT_FALSE(fps_counter_enabled());
    EXPECT_EQ(read_progress("ep"), 255);
    save_progress("ep", 3);
    save_settings(1, 2, 3, 4);
    unlock_pink_theme();
    EXPECT_EQ(cap.out(), "Pink theme unlocked!\n");
    std::vector<std::string> settings_failure = {"Couldn't create new settings file!",
                                                 "Couldn't open settings file!"};
    std::vector<std::string> want;
    for (int i = 0; i < 4; ++i)
        want.insert(want.end(), settings_failure.begin(), settings_failure.end());
    want.push_back("Couldn't create new log setting file!");
    want.push_back("Couldn't open log setting file!");
    want.push_back("Couldn't create new fps setting file!");
    want.push_back("Couldn't open fps setting file!");
    for (int i = 0; i < 2; ++i) { // reading, then the read inside saving
        want.push_back("Couldn't create progress file for episode: ep!");
        want.push_back("Couldn't open progress file for episode: ep!");
    }
    want.push_back("Cannot save settings!");
    // unlock_pink_theme: the volumes are cached at 100; the theme query fails again.
    want.insert(want.end(), settings_failure.begin(), settings_failure.end());
    want.push_back("Cannot save settings!");
    EXPECT_EQ(cap.err_lines(), want);
    chmod("content", 0755);
}

TEST_F(settings_files, a_read_only_folder_still_lets_its_writable_files_be_saved) {
    write_bytes("content/settings.dat", {80, 100, 1, 0, 9, 9}); // cut to its 4 bytes
    write_bytes("content/maps/ep/progress.dat", {2});
    lock_folders();
    const auto result = run_unprivileged([] {
        log_capture cap;
        set_music_volume(42);
        save_progress("ep", 3);
        return cap.err() + bytes_text(read_bytes("content/settings.dat")) + "/ " +
               bytes_text(read_bytes("content/maps/ep/progress.dat"));
    });
    unlock_folders();
    if (!result) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(*result, "42 100 1 0 / 3 ");
}

// Where the folder forbids a new file the save writes in place. A write that fails there (a full
// disk; here a file size limit of 0) must leave the old bytes: cutting the file first would leave
// it empty, as a crash at that moment would.
TEST_F(settings_files, a_failed_save_in_place_keeps_the_old_bytes) {
    write_bytes("content/settings.dat", {80, 100, 1, 0});
    write_bytes("content/maps/ep/progress.dat", {2});
    lock_folders();
    const auto result = run_unprivileged([] {
        log_capture cap;
        {
            no_file_growth full;
            set_music_volume(42);
            save_progress("ep", 3);
        }
        return cap.err() + bytes_text(read_bytes("content/settings.dat")) + "/ " +
               bytes_text(read_bytes("content/maps/ep/progress.dat"));
    });
    unlock_folders();
    if (!result) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(*result, "Cannot save settings!\nCouldn't create progress file for episode: ep!\n"
                       "80 100 1 0 / 2 ");
}

// A folder would read as end-of-file bytes (volumes 255, theme on) and a FIFO would block.
TEST_F(settings_files, only_a_regular_file_is_read_or_replaced) {
    struct {
        const char* kind;
        std::function<void(const char*)> make;
    } kinds[] = {{"folder", [](const char* p) { fs::create_directory(p); }},
                 {"fifo", [](const char* p) { ASSERT_EQ(mkfifo(p, 0644), 0); }}};
    const char* paths[] = {"content/settings.dat", "content/log.dat", "content/fps.dat",
                           "content/maps/ep/progress.dat"};
    for (auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        for (const char* p : paths) k.make(p);
        set_cached_music_volume(255);
        set_cached_sound_volume(255);
        log_capture cap;
        EXPECT_EQ(get_music_volume(), 100);
        EXPECT_EQ(get_sound_volume(), 100);
        EXPECT_FALSE(pink_theme_unlocked());
        EXPECT_FALSE(pink_theme_on());
        EXPECT_FALSE(log_file_enabled());
        EXPECT_FALSE(fps_counter_enabled());
        EXPECT_EQ(read_progress("ep"), 255);
        cap.clear();
        set_pink_theme(true);
        EXPECT_EQ(cap.err_lines().back(), "Cannot save settings!");
        EXPECT_EQ(cap.out(), "");
        cap.clear();
        EXPECT_FALSE(log_file_enabled());
        EXPECT_EQ(cap.err_lines(), (std::vector<std::string>{"Not a regular file: content/log.dat",
                                                             "Couldn't open log setting file!"}));
        for (const char* p : paths) {
            EXPECT_EQ(fs::is_directory(p), std::string(k.kind) == "folder") << p;
            EXPECT_EQ(fs::is_fifo(p), std::string(k.kind) == "fifo") << p;
            fs::remove(p);
        }
    }
}
