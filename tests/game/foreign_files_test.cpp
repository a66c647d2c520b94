// What a player's folder may hold where the game keeps its files: links to files elsewhere, FIFOs,
// folders, the leftovers of a crash, and a second copy of the game saving at the same time.
// Depends on: the settings files, replays, sound objects, the framework's loggers, screenshots,
// archives and image loading.
#include "archive.h"
#include "audio/sound.h"
#include "files/replay.h"
#include "files/settings_files.h"
#include "image.h"
#include "log.h"
#include "scenes/map_file.h"
#include "screenshot.h"
#include "shader.h"

#include "log_capture.h"
#include "ogg_fixture.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file's bytes; "" for anything else, which the test must not wait on either.
std::string contents(const std::string& path) {
    return fs::is_regular_file(path) ? test_paths::read_file(path) : "";
}

// Runs `body` in a child process and gives what it wrote to the console, or nothing when it did
// not end within the time limit (it is then killed): a FIFO opened the wrong way waits for ever.
std::optional<std::string> within_time_limit(const std::function<void()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        {
            log_capture cap;
            body();
            out = cap.out() + cap.err();
        }
        const bool written = write(fds[1], out.data(), out.size()) == ssize_t(out.size());
        _exit(written ? 0 : 4);
    }
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// Every entry below a folder with its kind and contents, links by their target.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> entries;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string path = e.path().string();
        if (e.is_symlink())
            entries[path] = "link to " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file() && e.file_size() > (1u << 20)) // sparse: not read whole
            entries[path] = "file of " + std::to_string(e.file_size()) + " bytes";
        else if (e.is_regular_file())
            entries[path] = "file " + contents(path);
        else
            entries[path] = e.is_directory() ? "folder" : "other";
    }
    return entries;
}

// Each test runs in a fresh folder laid out as the game folder, with a folder elsewhere whose
// files no save may touch: a target, and an unrelated file named like it plus ".tmp".
class foreign_files : public ::testing::Test {
  protected:
    void SetUp() override {
        old_dir_ = fs::current_path();
        dir_ = test_paths::scratch_dir(
            std::string("foreign_files_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::current_path(dir_);
    }
    void TearDown() override {
        set_cached_music_volume(255);
        set_cached_sound_volume(255);
        fs::current_path(old_dir_);
    }
    void lay_out() {
        for (auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        fs::create_directories("content/maps/ep");
        fs::create_directory("screenshots");
        fs::create_directory("outside");
        write_file("outside/target", "\x01keep"); // read through a link as one level unlocked
        write_file("outside/target.tmp", "unrelated");
    }
    std::string outside(const char* name) const { return dir_ + "/outside/" + name; }

    fs::path old_dir_;
    std::string dir_;
};

enum outcome {
    saved,    // the path now holds a regular file with the new contents
    left,     // what was at the path is left as it was, and nothing is written
    next_name // a screenshot: the name counts as taken, the next number is used
};

} // namespace

// Each writer against what may sit at its path (or beside it, for a crash's leftovers).
TEST_F(foreign_files, no_writer_writes_through_a_link_or_outside_its_folder) {
    const std::string replaced = "Replaced the symbolic link ";
    struct writer {
        const char* what;
        std::string path;
        std::function<void()> write;
        std::function<bool()> took_effect;
        outcome at[7]; // by kind, in the order of `kinds` below
    } writers[] = {
        {"settings",
         "content/settings.dat",
         [] { set_music_volume(42); },
         [] { return contents("content/settings.dat").substr(0, 1) == "\x2a"; },
         {saved, saved, left, left, saved, saved, saved}},
        {"progress",
         "content/maps/ep/progress.dat",
         [] { save_progress("ep", 3); },
         [] { return contents("content/maps/ep/progress.dat") == "\x03"; },
         {saved, saved, left, left, saved, saved, saved}},
        // A switch is written only when missing: a link to a file is read, not replaced.
        {"log switch",
         "content/log.dat",
         [] { log_file_enabled(); },
         [] { return contents("content/log.dat") == "0\nChange the 0 to 1 to enable log file"; },
         {left, saved, left, left, saved, saved, saved}},
        {"log",
         "LOG.txt",
         [] {
             lumo::set_log_file("LOG.txt");
             lumo::log << "a line" << lumo::endl;
             lumo::set_log_file(nullptr);
         },
         [] { return contents("LOG.txt").find("\na line\n") != std::string::npos; },
         {saved, saved, left, left, saved, saved, saved}},
        {"error log",
         "ERROR LOG.txt",
         [] {
             lumo::set_error_log_file("ERROR LOG.txt");
             lumo::log_error << "an error" << lumo::endl;
             lumo::set_error_log_file(nullptr);
         },
         [] { return contents("ERROR LOG.txt").find("\nan error\n") != std::string::npos; },
         {saved, saved, left, left, saved, saved, saved}},
        {"screenshot",
         "screenshots/0000.bmp",
         [] {
             lumo::screenshot_c shot;
             shot.take_screenshot(-1);
             shot.finish_saving();
         },
         [] { return contents("screenshots/0000.bmp").substr(0, 2) == "BM"; },
         {next_name, next_name, next_name, next_name, saved, saved, saved}},
    };
    // The leftovers of a crash: at the one name older saves used, and at a name in the form
    // saves use now.
    auto leftover_names = [](const std::string& path) {
        const fs::path p(path);
        return std::vector<std::string>{
            path + ".tmp", (p.parent_path() / ("." + p.filename().string() + ".1.1.0")).string()};
    };
    struct kind {
        const char* what;
        std::function<void(const std::string&)> make;
        bool link;
    } kinds[] = {
        {"a link to a file outside",
         [&](const std::string& p) { fs::create_symlink(outside("target"), p); }, true},
        {"a dangling link", [&](const std::string& p) { fs::create_symlink(outside("none"), p); },
         true},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, false},
        {"a leftover temporary file",
         [&](const std::string& p) {
             for (auto& t : leftover_names(p)) write_file(t, "old");
         },
         false},
        {"a leftover temporary folder",
         [&](const std::string& p) {
             for (auto& t : leftover_names(p)) fs::create_directory(t);
         },
         false},
        {"a leftover temporary link",
         [&](const std::string& p) {
             for (auto& t : leftover_names(p)) fs::create_symlink(outside("target"), t);
         },
         false},
    };
    for (auto& w : writers) {
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            SCOPED_TRACE(std::string(w.what) + " against " + kinds[k].what);
            lay_out();
            kinds[k].make(w.path);
            const auto outside_before = snapshot("outside");
            const auto before = snapshot(".");
            const auto out = within_time_limit([&] {
                set_cached_music_volume(255);
                set_cached_sound_volume(255);
                w.write();
            });
            ASSERT_TRUE(out) << "did not finish";
            EXPECT_EQ(snapshot("outside"), outside_before);
            const auto after = snapshot(".");
            const outcome expected = w.at[k];
            if (expected == left)
                EXPECT_EQ(after.at("./" + w.path), before.at("./" + w.path));
            else
                EXPECT_EQ(w.took_effect(), expected == saved);
            if (expected == next_name) {
                EXPECT_EQ(after.at("./" + w.path), before.at("./" + w.path));
                EXPECT_EQ(contents("screenshots/0001.bmp").substr(0, 2), "BM");
            }
            if (expected == saved) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(w.path)));
            }
            // One line tells of a link replaced; nothing else is said of it.
            const bool link_replaced = kinds[k].link && expected == saved;
            EXPECT_EQ(out->find(replaced + w.path + " with a plain file\n") != std::string::npos,
                      link_replaced)
                << *out;
            // Leftovers are neither removed nor written, and the save leaves none of its own.
            for (auto& [path, what] : before) {
                if (path == "./" + w.path || path.find("/outside") != std::string::npos) continue;
                EXPECT_EQ(after.count(path) ? after.at(path) : "gone", what) << path;
            }
            for (auto& [path, what] : after) {
                if (before.count(path) || path == "./" + w.path) continue;
                EXPECT_TRUE(expected == next_name && path == "./screenshots/0001.bmp")
                    << "left behind: " << path;
            }
        }
    }
}

// Two games saving the settings again and again while a third looks at the file: every look
// finds one whole save (each writer stores four equal bytes), and one killed in the middle of a
// save leaves a whole save behind and later saves unblocked.
TEST_F(foreign_files, two_games_saving_at_once_never_leave_the_settings_short_or_mixed) {
    lay_out();
    save_settings(1, 1, 1, 1);
    auto start_saver = [](int first, bool forever) {
        const pid_t pid = fork();
        if (pid == 0) {
            log_capture cap;
            for (int n = 0; forever || n < 1000; ++n) {
                const auto v = uint8_t(first + n % 50);
                save_settings(v, v, v, v);
            }
            _exit(cap.err().empty() ? 0 : 1); // every save reported success
        }
        return pid;
    };
    auto look = [] {
        const std::string bytes = test_paths::read_file("content/settings.dat");
        return bytes.size() == 4 && bytes[1] == bytes[0] && bytes[2] == bytes[0] &&
               bytes[3] == bytes[0];
    };
    long looks = 0, bad = 0;
    const pid_t savers[] = {start_saver(2, false), start_saver(100, false)};
    int status[2] = {-1, -1};
    for (int running = 2; running > 0;) {
        ++looks;
        if (!look()) ++bad;
        for (int i = 0; i < 2; ++i)
            if (status[i] == -1 && waitpid(savers[i], &status[i], WNOHANG) == savers[i]) --running;
    }
    EXPECT_EQ(bad, 0) << "of " << looks << " looks";
    for (int s : status) EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0) << "a save failed";

    for (int round = 0; round < 5; ++round) {
        const pid_t c = start_saver(2, true), d = start_saver(100, true);
        for (int i = 0; i < 200 * (round + 1); ++i) EXPECT_TRUE(look());
        kill(c, SIGKILL);
        kill(d, SIGKILL);
        waitpid(c, nullptr, 0);
        waitpid(d, nullptr, 0);
        EXPECT_TRUE(look());
    }
    log_capture cap;
    save_settings(7, 7, 7, 7);
    EXPECT_EQ(cap.err(), "");
    EXPECT_EQ(test_paths::read_file("content/settings.dat"), "\x07\x07\x07\x07");
}

// Every file the game reads, replaced by a FIFO: each reader gives up at once, as for a file
// that is missing or not readable.
TEST_F(foreign_files, no_reader_waits_on_a_fifo) {
    struct {
        const char* path;
        std::function<void()> read;
    } readers[] = {
        {"content/settings.dat", [] { get_music_volume(); }},
        {"content/fps.dat", [] { fps_counter_enabled(); }},
        {"content/maps/ep/progress.dat", [] { read_progress("ep"); }},
        {"level.replay",
         [] {
             replay r;
             std::string error;
             read_replay_file("level.replay", r, error);
         }},
        {"content/images.bnd",
         [] {
             lumo::set_image_bnd("content/images.bnd");
             delete lumo::load_texture("content/missing.imf");
         }},
        {"content/shaders.bnd",
         [] {
             lumo::set_shader_bnd("content/shaders.bnd");
             std::vector<unsigned char> source;
             lumo::read_through_archive(lumo::bnd_archive::shader, "post.frag", source);
         }},
        {"content/picture.imf", [] { delete lumo::load_texture("content/picture.imf"); }},
        {"content/music/track.ogg",
         [] {
             audio_init();
             delete new_music("content/music/track.ogg");
             audio_close();
         }},
        {"content/sound/jump.ogg",
         [] {
             audio_init();
             sound("content/sound/jump.ogg", false, false);
             audio_close();
         }},
    };
    for (auto& r : readers) {
        SCOPED_TRACE(r.path);
        lay_out();
        fs::create_directories(fs::path(r.path).parent_path().empty()
                                   ? fs::path(".")
                                   : fs::path(r.path).parent_path());
        ASSERT_EQ(mkfifo(r.path, 0644), 0);
        EXPECT_TRUE(within_time_limit(r.read)) << "waited on the FIFO";
        EXPECT_TRUE(fs::is_fifo(r.path));
        fs::remove(r.path);
    }
}

// Every file the game and the framework read, against files far past its bound: a preallocated
// download (100 GiB, sparse: holes cost no disk), a file that states a size of 0 and reads for
// ever (/proc/self/pagemap through a link) and, for music and sounds, an Ogg file followed by a
// hole of 1 GiB. Each read, in a child process of its own, ends within the time limit, with the
// line a file that cannot be read gets, holding little memory, and changes nothing on disk. The
// small stored files are read by their first bytes only.
TEST_F(foreign_files, every_reader_keeps_to_its_bound) {
    const std::string font_line = "LUMO Error: Couldn't load texture from content/font.imf!\n";
    ASSERT_TRUE(ogg_fixture::write("short.ogg", std::vector<float>(4000, 0.25f), 8000));
    const std::string ogg = test_paths::read_file("short.ogg");
    const std::string audio_start = "FMOD initialized correctly\n";
    const std::string not_opened = "FMOD error! (6) The file could not be opened.\n";
    const std::string not_ogg = "FMOD error! (7) The file is not an Ogg Vorbis sound.\n";
    enum { sparse, reads_forever, holed };
    struct {
        const char* path;
        std::string head; // the first bytes, before the hole
        std::function<std::string()> read;
        std::string logs[3]; // the normal log, then the error log; none: the case is not tried
    } readers[] = {
        {"content/images.bnd", "bnd1",
         [] {
             lumo::set_image_bnd("content/images.bnd");
             std::unique_ptr<lumo::bitmap> b(lumo::load_texture("content/font.imf"));
             return b ? "an image" : "nothing";
         },
         "gives nothing\nLUMO Error: content/images.bnd is larger than 64 MiB\n" + font_line,
         "gives nothing\nLUMO Error: content/images.bnd is larger than 64 MiB\n" + font_line},
        {"content/font.imf", "imf1",
         [] {
             std::unique_ptr<lumo::bitmap> b(lumo::load_texture("content/font.imf"));
             return b ? "an image" : "nothing";
         },
         "gives nothing\n" + font_line, "gives nothing\n" + font_line},
        {"content/post.frag", "void main(){}",
         [] {
             unsigned int slot = 0;
             lumo::compile_shader_file(slot, "content/post.frag", 0x8B30); // a fragment shader
             return std::to_string(slot);
         },
         "gives 0\nLUMO Error: Couldn't load a shader from content/post.frag!\n",
         "gives 0\nLUMO Error: Couldn't load a shader from content/post.frag!\n"},
        {"content/maps/ep/1.txt", "Title\nS.E\nms x\n", [] { return read_map_music("ep", 1); },
         "gives \nMap file larger than 16 MiB, taken as missing: content/maps/ep/1.txt\n"
         "Couldn't open content/maps/ep/1.txt\n",
         "gives \nMap file larger than 16 MiB, taken as missing: content/maps/ep/1.txt\n"
         "Couldn't open content/maps/ep/1.txt\n"},
        {"level.replay", "map ep/1\n10 R\n",
         [] {
             replay r;
             std::string error;
             return read_replay_file("level.replay", r, error) ? "a replay" : error;
         },
         "gives cannot open level.replay: larger than 16 MiB\n",
         "gives cannot open level.replay: larger than 16 MiB\n"},
        {"content/settings.dat", std::string("\x2a\x2b\x01\x00", 4),
         [] {
             return std::to_string(get_music_volume()) + " " + std::to_string(get_sound_volume()) +
                    " " + std::to_string(pink_theme_unlocked());
         },
         "gives 42 43 1\n", "gives 0 0 0\n"}, // page 0 is never mapped: its entry is zeros
        {"content/maps/ep/progress.dat", "\x03", [] { return std::to_string(read_progress("ep")); },
         "gives 3\n", "gives 1\nProgress file for episode: ep holds 0, using 1\n"},
        {"content/music/track.ogg", ogg,
         [] {
             audio_init();
             std::unique_ptr<sound> music(new_music("content/music/track.ogg"));
             const bool loaded = music->loaded;
             music.reset();
             audio_close();
             return loaded ? "music" : "silence";
         },
         audio_start + not_opened + "gives silence\n", audio_start + not_ogg + "gives silence\n",
         audio_start + not_opened + "gives silence\n"},
        {"content/sound/jump.ogg", ogg,
         [] {
             audio_init();
             const bool loaded = sound("content/sound/jump.ogg", false, false).loaded;
             audio_close();
             return loaded ? "a sound" : "silence";
         },
         audio_start + not_opened + "gives silence\n", audio_start + not_ogg + "gives silence\n",
         audio_start + not_opened + "gives silence\n"},
    };
    auto peak_kib = [] {
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        return long(use.ru_maxrss);
    };
    const char* case_names[] = {" of 100 GiB", " reading for ever", " with a hole of 1 GiB"};
    for (auto& r : readers) {
        for (int c : {sparse, reads_forever, holed}) {
            if (r.logs[c].empty()) continue;
            SCOPED_TRACE(r.path + std::string(case_names[c]));
            lay_out();
            fs::create_directories(fs::path(r.path).parent_path().empty()
                                       ? fs::path(".")
                                       : fs::path(r.path).parent_path());
            write_file(r.path, r.head);
            if (c == reads_forever) {
                fs::remove(r.path);
                fs::create_symlink("/proc/self/pagemap", r.path);
            } else {
                const off_t length =
                    c == sparse ? off_t(100) << 30 : off_t(r.head.size()) + (1 << 30);
                ASSERT_EQ(truncate(r.path, length), 0);
            }
            const auto before = snapshot(".");
            const auto out = within_time_limit([&] {
                const long peak = peak_kib();
                const std::string gives = r.read();
                const long grew = peak_kib() - peak;
                lumo::log << "gives " << gives
                          << (grew > 16 << 10 ? " holding " + std::to_string(grew) + " KiB" : "")
                          << lumo::endl;
            });
            ASSERT_TRUE(out) << "did not finish";
            EXPECT_EQ(*out, r.logs[c]);
            EXPECT_EQ(snapshot("."), before);
        }
    }
}
