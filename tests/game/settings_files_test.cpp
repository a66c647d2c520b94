// Settings, switch and progress files: defaults, exact bytes, caches, messages and failures.
// Depends on: the game's settings files, log capture, scratch folders.
#include "settings_files.h"

#include "log_capture.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<int>;

// The stream is opened in binary so each char lands as one byte with no newline translation. It is
// a temporary, so it flushes and closes at the end of the statement, and a read that follows sees
// the whole file.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Each int is narrowed to one char, so values from 0 to 255 each become one byte: {80, 100, 0, 0}
// becomes a four-byte file.
void write_bytes(const std::string& path, const bytes& b) {
    std::string text;
    for (int v : b) text += char(v);
    write_file(path, text);
}

// The cast goes through uint8_t so bytes above 127 come back as 128 to 255, not as negative chars.
// A stored 255 then compares equal to the 255 in the expectations.
bytes read_bytes(const std::string& path) {
    bytes b;
    for (char c : test_paths::read_file(path)) b.push_back(uint8_t(c));
    return b;
}

// Every test runs in a fresh folder holding content/ and content/maps/ep, with the caches reset.
class settings_files : public ::testing::Test {
  protected:
    // Each test gets a scratch folder named after it and becomes its working directory, because
    // the settings code uses relative paths such as "content/settings.dat".
    void SetUp() override {
        old_dir_ = fs::current_path();
        std::string dir = test_paths::scratch_dir(
            std::string("settings_files_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::current_path(dir);
        fs::create_directories("content/maps/ep");
        // After this reset a getter reads the file again; the short-file test shows a 255 result
        // being read afresh on the next call.
        set_cached_music_volume(255);
        set_cached_sound_volume(255);
    }
    // The working directory and caches are put back so no value carries over into the next test in
    // the same process.
    void TearDown() override {
        fs::current_path(old_dir_);
        set_cached_music_volume(255);
        set_cached_sound_volume(255);
    }
    fs::path old_dir_;
};

} // namespace

// Four queries but a single creation line: the file is made on the first one. The last check shows
// no temporary file is left behind once the file is in place.
TEST_F(settings_files, a_missing_settings_file_is_created_once_with_the_defaults) {
    log_capture cap;
    EXPECT_EQ(get_music_volume(), 80);
    EXPECT_EQ(get_sound_volume(), 100);
    EXPECT_FALSE(pink_theme_unlocked());
    EXPECT_FALSE(pink_theme_on());
    EXPECT_EQ(cap.out(), "Created new settings file\n");
    EXPECT_EQ(cap.err(), "");
    EXPECT_EQ(read_bytes("content/settings.dat"), (bytes{80, 100, 0, 0}));
    EXPECT_FALSE(fs::exists("content/settings.dat.tmp"));
}

// The four bytes are music, sound, unlocked and selected, in that order, and a volume setter
// writes all four.
TEST_F(settings_files, setters_save_and_cache_and_cache_only_setters_do_not_save) {
    set_sound_volume(30);
    EXPECT_EQ(get_sound_volume(), 30);
    set_music_volume(55);
    EXPECT_EQ(get_music_volume(), 55);
    EXPECT_EQ(read_bytes("content/settings.dat"), (bytes{55, 30, 0, 0}));

    // The cache-only setters change what the getters return but leave the file alone, until the
    // next saving setter writes the cached values.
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

// Each case starts from a file holding "before", runs "act" and checks the bytes, both theme
// queries and standard output. A selection byte without the unlock byte reads as off, and any save
// writes it back as 0.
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
    // The caches are reset for each case so the volumes that get saved come from this case's file,
    // not from the previous case.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_cached_music_volume(255);
        set_cached_sound_volume(255);
        write_bytes("content/settings.dat", c.before);
        // The capture starts after the file is written, so only the action's output is compared.
        log_capture cap;
        c.act();
        EXPECT_EQ(read_bytes("content/settings.dat"), c.after);
        EXPECT_EQ(pink_theme_unlocked(), c.unlocked);
        EXPECT_EQ(pink_theme_on(), c.on);
        EXPECT_EQ(cap.out(), c.line);
    }
    // The theme queries are not cached: the rewritten file is read again, and a selection of 1
    // with unlock 0 reads as off.
    write_bytes("content/settings.dat", {80, 100, 0, 1});
    EXPECT_FALSE(pink_theme_on());
}

// With only the two volume bytes present, the missing unlock and selection bytes count as set, so
// both queries are true.
TEST_F(settings_files, short_settings_files_read_missing_bytes_as_end_of_file) {
    write_bytes("content/settings.dat", {80, 100});
    EXPECT_TRUE(pink_theme_unlocked());
    EXPECT_TRUE(pink_theme_on());

    // The sound byte is missing, so its query gives 255, while music 80 is cached from this read.
    write_bytes("content/settings.dat", {80});
    EXPECT_EQ(get_music_volume(), 80);
    EXPECT_EQ(get_sound_volume(), 255);
    write_bytes("content/settings.dat", {80, 60}); // not cached: read again
    EXPECT_EQ(get_sound_volume(), 60);

    // The file exists but is empty. With the music cache reset, the query gives 255, and no
    // creation is attempted or logged.
    write_bytes("content/settings.dat", {});
    set_cached_music_volume(255);
    log_capture cap;
    EXPECT_EQ(get_music_volume(), 255);
    EXPECT_EQ(cap.out() + cap.err(), ""); // an empty file is there: nothing is created
}

// A switch is on unless the file's first byte is '0'. An empty file, "1" and "x" all count as on,
// and text after a leading '0' is ignored.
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

// A missing switch file is written as "0", a newline and a help line, so it reads as off. A second
// open finds the file and logs nothing more.
TEST_F(settings_files, missing_switch_files_are_created_off_in_text_mode) {
    struct {
        const char* path;
        bool (*enabled)();
        bool (*open)(std::ifstream&);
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
        std::ifstream in;
        EXPECT_TRUE(c.open(in));
        EXPECT_EQ(in.get(), '0');
        EXPECT_EQ(cap.out(), c.line); // opened, not created again
    }
}

// A missing progress file is created holding 1. A save writes only when the count is at least the
// stored one: 5 with 3 leaves the file and logs nothing, while 3 with 3 rewrites and logs.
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
        // The capture is cleared so only this save's lines are compared.
        cap.clear();
        save_progress("ep", uint8_t(c.count));
        EXPECT_EQ(read_bytes("content/maps/ep/progress.dat"), c.after);
        EXPECT_EQ(cap.out(), c.line);
        EXPECT_EQ(cap.err(), "");
    }
    // An empty progress file reads as 255. That is why saving 200 above left it untouched, since
    // 200 is below 255.
    write_bytes("content/maps/ep/progress.dat", {});
    EXPECT_EQ(read_progress("ep"), 255);
}

// The limit is 73 characters: 73 works, while 74 is refused by both the read (which returns 255)
// and the save. Each refusal logs one line, and no file is made.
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

// Each case occupies the temporary path before a save. A directory there means the temporary file
// cannot be created; a link to /dev/full means its writes fail. Either way the old file keeps its
// bytes, because it is replaced only after the temporary file is written.
TEST_F(settings_files, a_failed_save_keeps_the_old_file_whole) {
    struct {
        const char* what;
        std::function<void(const std::string&)> block; // given the temporary file's path
    } cases[] = {
        {"cannot be created", [](const std::string& temp) { fs::create_directory(temp); }},
        {"disk full", [](const std::string& temp) { fs::create_symlink("/dev/full", temp); }},
    };
    for (auto& c : cases) {
        // The disk-full case needs /dev/full and is skipped where the system lacks it.
        if (std::string(c.what) == "disk full" && !fs::exists("/dev/full")) continue;
        SCOPED_TRACE(c.what);
        set_cached_music_volume(255);
        write_bytes("content/settings.dat", {11, 22, 1, 0});
        c.block("content/settings.dat.tmp");
        log_capture cap;
        set_music_volume(90);
        EXPECT_EQ(cap.err(), "Cannot save settings!\n");
        EXPECT_EQ(read_bytes("content/settings.dat"), (bytes{11, 22, 1, 0}));
        EXPECT_EQ(get_music_volume(), 90); // the cache still follows the setter
        // The blocker is removed so the progress part and the next case start without it.
        fs::remove_all("content/settings.dat.tmp");

        // The progress file holds 2 so that saving 3 would write, and the refusal comes from the
        // blocked temporary file.
        write_bytes("content/maps/ep/progress.dat", {2});
        c.block("content/maps/ep/progress.dat.tmp");
        cap.clear();
        save_progress("ep", 3);
        EXPECT_EQ(cap.err(), "Couldn't create progress file for episode: ep!\n");
        EXPECT_EQ(read_bytes("content/maps/ep/progress.dat"), (bytes{2}));
        fs::remove_all("content/maps/ep/progress.dat.tmp");
    }
}

// A save gives the new file the old file's mode, here 0600. A read-only file is refused with a
// message, and its contents and mode stay as they were.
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
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits, so a
    // comparison with 0600 works.
    auto mode_of = [](const char* path) {
        struct stat st {};
        stat(path, &st);
        return st.st_mode & 07777;
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The same four bytes are written to both paths. The progress file's first byte, 2, is
        // what counts there, so saving 9 writes the single byte {9}.
        write_bytes(c.path, {2, 100, 0, 0});
        chmod(c.path, 0600);
        c.save(9);
        EXPECT_EQ(read_bytes(c.path), c.saved);
        EXPECT_EQ(mode_of(c.path), 0600u);

        chmod(c.path, 0444);
        if (access(c.path, W_OK) == 0) continue; // permissions do not bind (root)
        bytes before = read_bytes(c.path);
        log_capture cap;
        // Saving 10 is above the stored 9, so a save would be attempted; the read-only mode is
        // what refuses it.
        c.save(10);
        EXPECT_EQ(cap.err(), c.refused);
        EXPECT_EQ(read_bytes(c.path), before);
        EXPECT_EQ(mode_of(c.path), 0444u);
    }
}

// Nothing can be written below content/: a read-only folder, or a plain file in its place where
// permissions do not bind (as for root).
TEST_F(settings_files, an_unwritable_folder_logs_and_gives_the_defaults) {
    // The folder is recreated read-only so nothing can be made inside it. Where that does not
    // bind, a plain file named content makes every path below it fail instead.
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
    // The progress file can be neither made nor opened, so the read gives 255.
    EXPECT_EQ(read_progress("ep"), 255);
    save_progress("ep", 3);
    save_settings(1, 2, 3, 4);
    unlock_pink_theme();
    EXPECT_EQ(cap.out(), "Pink theme unlocked!\n");
    // Each failing settings access logs the same two lines. The four queries above (music, sound,
    // unlocked, selected) give four pairs, before the log and fps switch lines.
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
    // Write permission is given back so the scratch folder can be removed later.
    chmod("content", 0755);
}
