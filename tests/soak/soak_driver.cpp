// A long, seeded, randomised session of the real game as a player could make it, on an X server
// of its own: menus and every page, every episode and level (the stored replays finish them),
// pauses, checkpoint loads, deaths, restarts, quitting to the menu, screenshots, volumes, the
// theme switch, the credits, and leaving and starting the game again. Every step waits on what
// the window, the game's files or its log show. It stops at the first crash, hang, sanitizer
// report or error line and keeps what replays the session: the seed, the step log, the game's
// logs and the last screenshots. Depends on: the game runs of the test support, the replays.
//
//   soak_driver --minutes M --seed S --out DIR [--hang-seconds N] [--env NAME=VALUE]...
//               [--wrap PROGRAM]... [--tool-log FILE]
#include "files/replay.h"
#include "game_run.h"
#include "test_paths.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace game_test;
using keysym = x11_driver::keysym;

namespace {

// Filled by main from the command line. minutes bounds the session, seed drives every random
// choice and names the game folder, and hang_seconds is both the hang threshold and the factor
// that slow() uses to stretch every wait.
struct options {
    double minutes = 1;
    std::uint64_t seed = 1;
    fs::path out;
    // Seconds without a new frame that count as a hang. Values above 10 also lengthen each limit
    // through slow(): 20 doubles them.
    double hang_seconds = 10;
    // NAME=VALUE strings that how() hands to each launch, in the order the --env flags came.
    std::vector<std::string> environment;
    // Program words that how() hands to each launch, one per --wrap flag and in their order.
    std::vector<std::string> wrapper;
    std::string tool_log; // a file the wrapper writes its reports to, under the game folder
};

// Ends the session: what was found, for the summary.
struct stop : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The game did not show what a step waits for, though it runs: the session starts it over.
struct astray : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One folder under content/maps that has a 1.txt. titles[n-1] is the first line of n.txt, so the
// list order is the level order. replays holds only the levels whose stored replay was found and
// could be read.
struct episode {
    std::string name;
    std::vector<std::string> titles;
    std::map<int, replay> replays; // by level
};

// Texts that only a sanitizer, valgrind or the C library's heap checks write.
const char* const report_marks[] = {"ERROR: AddressSanitizer",
                                    "ERROR: LeakSanitizer",
                                    "runtime error:",
                                    "WARNING: ThreadSanitizer",
                                    "ThreadSanitizer:",
                                    "malloc(): ",
                                    "free(): ",
                                    "double free",
                                    "corrupted",
                                    "Invalid read",
                                    "Invalid write",
                                    "Invalid free",
                                    "uninitialised value",
                                    "Mismatched free",
                                    "Conditional jump"};

// Each search restarts one character past the last hit, so overlapping matches count too: "aa" in
// "aaa" gives 2.
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Returns the whole line that holds the first occurrence of mark, without its newlines, or an
// empty string when mark is absent. For "a\nxERRORy\nb" with the mark at index 3, begin is 1 and
// end is 9, so substr(2, 7) gives "xERRORy".
std::string first_line_with(const std::string& text, const char* mark) {
    const auto at = text.find(mark);
    if (at == std::string::npos) return "";
    const auto begin = text.rfind('\n', at);
    const auto end = text.find('\n', at);
    // On the first line begin is npos, and the unsigned end - begin - 1 wraps round to end, so the
    // length still comes out right.
    return text.substr(begin == std::string::npos ? 0 : begin + 1,
                       end == std::string::npos ? std::string::npos : end - begin - 1);
}

// Drives one game folder through a seeded session. The constructor prepares the folder, and run()
// repeats menu or level steps until the time is up. page_, selection_, in_level_ and the scene
// counts record what the game should be showing, and each step uses them to choose its keys. A
// stop ends everything, while an astray only restarts the game.
class session {
  public:
    // until_ is computed from started_, which works only because started_ is declared before
    // until_. The folder name carries the seed, so sessions with different seeds do not share a
    // folder.
    explicit session(const options& o)
        : opt_(o), rng_(o.seed), game_("soak_" + std::to_string(o.seed)),
          started_(clock_type::now()),
          until_(started_ + std::chrono::duration_cast<clock_type::duration>(
                                std::chrono::duration<double>(o.minutes * 60))) {
        // The output directory has to exist before steps.txt is opened inside it.
        fs::create_directories(opt_.out);
        steps_.open(opt_.out / "steps.txt");
        // read_episodes must come first: set_up_folder walks episodes_ and draws from rng_ once
        // per episode, in this order.
        read_episodes();
        set_up_folder();
    }

    // Returns 0 when the time ran out with no stop and 1 after a stop. A stop thrown anywhere,
    // including during the recovery from an astray, goes straight to the evidence and the summary.
    int run() {
        int code = 0;
        std::string verdict = "passed";
        try {
            // True whenever the next step has to launch the game: at the very beginning and after
            // each astray.
            bool start = true;
            // The clock is read only between steps, so the session can run past its end by up to
            // one step.
            while (clock_type::now() < until_) {
                try {
                    if (start)
                        start_game();
                    else if (in_level_)
                        level_step();
                    else
                        menu_step();
                    start = false;
                } catch (const astray& e) {
                    // A crash or report found at this point turns the astray into a stop before it
                    // is counted.
                    check_health();
                    ++strays_;
                    if (auto p = game_.grab())
                        write_ppm(*p, opt_.out / ("astray-" + std::to_string(strays_) + ".ppm"));
                    note(std::string("astray: ") + e.what() + "; starting over");
                    // The 21st astray in one session ends the session.
                    if (strays_ > 20) throw stop("astray too often: " + std::string(e.what()));
                    leave_game();
                    start = true;
                }
            }
            note("time is up");
            // start is still true when nothing was launched yet or the last step went astray. The
            // game's state is then unknown, so it is closed without going through the menus.
            // Otherwise finish() leaves through the game's own UI.
            if (start)
                leave_game();
            else
                finish();
        } catch (const stop& e) {
            verdict = std::string("FAILED: ") + e.what();
            code = 1;
            keep_evidence();
        }
        summary(verdict);
        return code;
    }

  private:
    // ---- the session's record ----

    double elapsed() const {
        // Wall-clock seconds since the session began.
        return std::chrono::duration<double>(clock_type::now() - started_).count();
    }

    // Stamps each line with the elapsed seconds, the launch number and the game's frame count.
    // std::endl flushes, so the file holds every step up to the last one.
    void note(const std::string& what) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%9.2f s  run %2d  frame %7lu  ", elapsed(), starts_,
                      game_.frames());
        steps_ << stamp << what << std::endl;
    }

    // The put lambda writes the same text to summary.txt and to standard output.
    void summary(const std::string& verdict) {
        std::ofstream s(opt_.out / "summary.txt");
        auto put = [&](std::ostream& o) {
            o << "seed " << opt_.seed << ", " << elapsed() / 60 << " minutes: " << verdict << "\n"
              << "  starts " << starts_ << ", levels started " << levels_started_ << ", completed "
              << completed_ << ", replays " << replays_ << " (finished " << replays_finished_
              << "), restarts " << restarts_ << ", quits to menu " << quits_to_menu_ << ", pauses "
              << pauses_ << ", deaths " << deaths_ << ", checkpoint loads " << checkpoint_loads_
              << ", screenshots " << screenshots_ << ", episodes finished " << episodes_finished_
              << ", theme switches " << theme_switches_ << ", settings visits " << settings_
              << ", credits visits " << credits_ << ", windows closed " << closes_ << ", astray "
              << strays_ << "\n";
        };
        put(s);
        put(std::cout);
    }

    // Everything that replays the session, beside the step log.
    void keep_evidence() {
        note("keeping the evidence");
        // The last- prefix keeps these copies apart from the run-N- copies that archive_run_logs
        // makes.
        for (const char* f : {"stdout.txt", "stderr.txt", "LOG.txt", "ERROR LOG.txt"})
            if (game_.exists(f))
                fs::copy_file(game_.dir() / f, opt_.out / ("last-" + std::string(f)),
                              fs::copy_options::overwrite_existing);
        // The tool log is copied only when --tool-log named one and the file exists in the game
        // folder.
        if (!opt_.tool_log.empty() && game_.exists(opt_.tool_log))
            fs::copy_file(game_.dir() / opt_.tool_log, opt_.out / ("last-" + opt_.tool_log),
                          fs::copy_options::overwrite_existing);
        fs::create_directories(opt_.out / "screenshots");
        // The ten newest screenshots by modification time.
        for (const fs::path& p : newest_screenshots(10))
            fs::copy_file(p, opt_.out / "screenshots" / p.filename(),
                          fs::copy_options::overwrite_existing);
        // The window is grabbed only while the game still runs.
        if (game_.running())
            if (auto p = game_.grab()) write_ppm(*p, opt_.out / "window.ppm");
    }

    // Binary PPM (P6): a text header with width, height and the maximum value 255, then three
    // bytes per pixel in the order pixels holds them.
    static void write_ppm(const picture& p, const fs::path& path) {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << p.width << " " << p.height << "\n255\n";
        for (const rgb& c : p.pixels) out.put(char(c.r)).put(char(c.g)).put(char(c.b));
    }

    // Sorts the folder's files newest first by modification time and cuts the list to keep. A
    // folder with fewer files returns all of them.
    std::vector<fs::path> newest_screenshots(std::size_t keep) {
        std::vector<fs::path> shots;
        for (const auto& e : fs::directory_iterator(game_.dir() / "screenshots"))
            shots.push_back(e.path());
        std::sort(shots.begin(), shots.end(), [](const fs::path& a, const fs::path& b) {
            return fs::last_write_time(a) > fs::last_write_time(b);
        });
        if (shots.size() > keep) shots.resize(keep);
        return shots;
    }

    // The folder keeps only the last few screenshots; the game takes the first free number.
    void prune_screenshots() {
        // Keeps the eight newest files. Paths from the same directory listing compare equal, so
        // std::find recognises them.
        const auto keep = newest_screenshots(8);
        for (const auto& e : fs::directory_iterator(game_.dir() / "screenshots"))
            if (std::find(keep.begin(), keep.end(), e.path()) == keep.end()) fs::remove(e.path());
    }

    // ---- the game folder ----

    void read_episodes() {
        // Only folders that contain a 1.txt count as episodes.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(game_.dir() / "content/maps"))
            if (fs::exists(e.path() / "1.txt")) names.push_back(e.path().filename().string());
        // ASCII-only lowercasing, so the sort ignores case.
        auto folded = [](std::string s) {
            for (char& c : s)
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            return s;
        };
        std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            return folded(a) < folded(b);
        });
        // "Challenge levels" moves to the end: [A, Challenge levels, B] becomes [A, B, Challenge
        // levels]. play_from_menu treats this order as the order of the lines on the episodes
        // page, since it moves the selection by index.
        auto challenge = std::find(names.begin(), names.end(), "Challenge levels");
        if (challenge != names.end()) std::rotate(challenge, challenge + 1, names.end());
        for (const std::string& name : names) {
            episode e;
            e.name = name;
            // Levels are numbered from 1 and end at the first file that is missing, unreadable or
            // has an empty first line.
            for (int n = 1;; ++n) {
                std::ifstream in(game_.dir() / "content/maps" / name /
                                 (std::to_string(n) + ".txt"));
                std::string title;
                if (!in || !std::getline(in, title)) break;
                // Strips the carriage return that files with CRLF line ends leave on the title.
                if (!title.empty() && title.back() == '\r') title.pop_back();
                if (title.empty()) break;
                e.titles.push_back(title);
                replay r;
                std::string error;
                // Replays are read from the source tree, not from the game folder. A replay that
                // is missing or fails to read just leaves that level without one.
                const auto source =
                    test_paths::source("assets/maps/" + name + "/" + std::to_string(n) + ".replay");
                if (fs::exists(source) && read_replay_file(source, r, error)) e.replays[n] = r;
            }
            episodes_.push_back(e);
        }
        if (episodes_.empty()) throw stop("no episodes in the game folder");
    }

    // A new install, or one with some progress, switches and settings, as the seed says.
    void set_up_folder() {
        // One draw per episode, in list order. 0 writes no progress file, 1 writes a single byte
        // from 1 to the level count, and 2 writes the count plus one; an episode of 5 levels gets
        // byte 6.
        for (const episode& e : episodes_) {
            const int choice = pick(0, 2);
            if (choice == 1)
                game_.write("content/maps/" + e.name + "/progress.dat",
                            std::string(1, char(pick(1, int(e.titles.size())))));
            else if (choice == 2)
                game_.write("content/maps/" + e.name + "/progress.dat",
                            std::string(1, char(e.titles.size() + 1)));
        }
        // One-line flags, each set by its own chance.
        game_.write("content/log.dat", chance(0.5) ? "1\n" : "0\n");
        game_.write("content/fps.dat", chance(0.3) ? "1\n" : "0\n");
        // When written, settings.dat is four bytes: music volume, sound volume, pink theme
        // unlocked, pink theme shown. Shown is set only when unlocked is. enter_menu and
        // settings_page read the bytes in the same layout.
        if (chance(0.5)) {
            const bool unlocked = chance(0.5);
            game_.write("content/settings.dat",
                        std::string{char(pick(0, 100)), char(pick(0, 100)), char(unlocked),
                                    char(unlocked && chance(0.5))});
        }
        note("seed " + std::to_string(opt_.seed) + ", folder " + game_.dir().string());
    }

    // The first byte of the episode's progress.dat, or 0 when the file is missing or empty. The
    // uint8_t cast keeps values above 127 from turning negative.
    int progress(int e) {
        const std::string bytes = game_.read("content/maps/" + episodes_[e].name + "/progress.dat");
        return bytes.empty() ? 0 : int(std::uint8_t(bytes[0]));
    }

    std::string settings() { return game_.read("content/settings.dat"); }

    // ---- chance ----

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // True with probability p.
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    // v must not be empty, since pick needs lo <= hi.
    template <class T> T one_of(const std::vector<T>& v) {
        return v[std::size_t(pick(0, int(v.size()) - 1))];
    }

    // ---- watching the game ----

    // A crash, a hang, a sanitizer's or the heap checker's report, or an error line ends the
    // session; each step checks before it goes on.
    void check_health() {
        // Sanitizer and heap-check marks in stderr or the tool log come first, so their report
        // takes precedence.
        check_reports("report: ");
        const std::string errors = game_.read("ERROR LOG.txt");
        // The first line of ERROR LOG.txt is passed over. Any later line that holds more than CR
        // and LF ends the session: "head\nbad\n" stops with "bad", while "head\n\n" passes.
        const auto second = errors.find('\n');
        if (second != std::string::npos &&
            errors.find_first_not_of("\r\n", second) != std::string::npos)
            throw stop("error line: " +
                       errors.substr(second + 1, errors.find('\n', second + 1) - second - 1));
        const std::string out = game_.output();
        if (out.find("FMOD error!") != std::string::npos)
            throw stop("error line: " + first_line_with(out, "FMOD error!"));
        // A game that exits without being asked is a stop. The exit code is waited for up to a
        // second, and "?" stands in when none came.
        if (!game_.running()) {
            const auto code = game_.wait_exit(1s);
            throw stop("the game ended unasked, exit code " + (code ? std::to_string(*code) : "?"));
        }
        // Frame times are judged only once a window exists.
        if (!game_.window()) return;
        const auto quiet = clock_type::now() - game_.last_frame_time();
        if (quiet > std::chrono::duration<double>(opt_.hang_seconds))
            throw stop("hang: no new frame for " +
                       std::to_string(std::chrono::duration<double>(quiet).count()) + " s");
    }

    // A time limit as it holds for the build under soak: slower builds allow more hang time.
    std::chrono::milliseconds slow(std::chrono::milliseconds limit) const {
        // Multiplies limit by max(1, hang_seconds / 10). A hang threshold of 30 s triples every
        // limit, and no setting shortens one.
        return std::chrono::milliseconds(std::chrono::milliseconds::rep(
            double(limit.count()) * std::max(1.0, opt_.hang_seconds / 10)));
    }

    // Waits for what a step expects, watching the game's health meanwhile.
    void expect(const std::function<bool()>& done, const std::string& what,
                std::chrono::milliseconds limit = 30s) {
        // Polls done in 500 ms slices and checks health after each one, so a crash shows up as a
        // stop rather than waiting out the full limit. A last check before the astray gives a stop
        // precedence.
        const auto until = clock_type::now() + slow(limit);
        while (clock_type::now() < until) {
            if (game_.wait_until(done, 500ms)) return;
            check_health();
        }
        check_health();
        throw astray("no " + what);
    }

    void frames(unsigned long n) {
        // Counts from the current frame number, so n more frames must be drawn.
        const unsigned long target = game_.frames() + n;
        // Generous for slow builds: a tenth of a second a frame, and never under half a minute.
        const auto limit = std::max<std::chrono::milliseconds>(30s, n * 100ms);
        expect([&] { return game_.frames() >= target; }, std::to_string(n) + " frames", limit);
    }

    // Two frames with the key down and two after it is released, so the game sees both the press
    // and the release.
    void press(keysym k, const std::string& what) {
        note("press " + what);
        game_.key_down(k);
        frames(2);
        game_.key_up(k);
        frames(2);
    }

    void hold(keysym k, unsigned long n, const std::string& what) {
        note("hold " + what + " for " + std::to_string(n) + " frames");
        game_.key_down(k);
        frames(n);
        game_.key_up(k);
        frames(2);
    }

    // Picks at random among the keys that do the same thing, so every variant gets used.
    keysym up_key() { return one_of<keysym>({XK_Up, XK_w, XK_KP_8}); }
    keysym down_key() { return one_of<keysym>({XK_Down, XK_s, XK_KP_2}); }
    keysym choose_key() { return one_of<keysym>({XK_Return, XK_space, XK_KP_Enter}); }

    // Moves the selection of a page of `count` lines from `from` to `to`, either way round.
    void move_selection(int from, int to, int count) {
        // down is the number of steps going down with wrap-around. C++ % keeps the sign, hence the
        // extra + count. From 3 to 1 on 5 lines, down = ((-2 % 5) + 5) % 5 = 3 and up = 2, so two
        // presses go up. count must be positive.
        const int down = ((to - from) % count + count) % count;
        const int up = count - down;
        if (down == 0) return;
        // The shorter way wins, and a tie is settled by chance.
        const bool go_down = down < up || (down == up && chance(0.5));
        for (int i = 0; i < (go_down ? down : up); ++i)
            press(go_down ? down_key() : up_key(), go_down ? "down" : "up");
    }

    // The output length so far. Searches from this offset see only the text written after it.
    std::size_t log_mark() { return game_.output().size(); }

    // Takes a screenshot with F12 or F5 and counts it only once the game prints its screenshot
    // line after the mark.
    void screenshot() {
        const std::size_t mark = log_mark();
        press(chance(0.5) ? XK_F12 : XK_F5, "screenshot");
        expect([&] { return game_.output().find("LUMO: Screenshot '", mark) != std::string::npos; },
               "screenshot line");
        ++screenshots_;
        // Every eighth screenshot trims the folder back to its eight newest files.
        if (screenshots_ % 8 == 0) prune_screenshots();
    }

    // ---- starting and leaving ----

    launch how() const {
        // Each launch gets the --env and --wrap values from the command line.
        launch l;
        l.environment = opt_.environment;
        l.wrapper = opt_.wrapper;
        return l;
    }

    // The copies are named after starts_, so start_game calls this before the counter moves on and
    // the logs keep the number of the run that wrote them.
    void archive_run_logs() {
        for (const char* f : {"stdout.txt", "stderr.txt"})
            if (game_.exists(f))
                fs::copy_file(game_.dir() / f,
                              opt_.out / ("run-" + std::to_string(starts_) + "-" + f),
                              fs::copy_options::overwrite_existing);
    }

    // Launches the game, finds its window and waits for the first menu scene.
    void start_game() {
        if (starts_ > 0) archive_run_logs();
        ++starts_;
        // completion() compares this count with the unlock lines in the game's output, so it
        // starts again from zero for each launch.
        unlock_lines_ = 0;
        note("start the game");
        if (!game_.start(how())) throw stop("the program could not be started");
        // One minute, stretched by slow() for slow builds.
        if (!game_.find_window(slow(60s))) {
            check_health();
            throw stop("no window within a minute");
        }
        // In 5% of launches the window is closed during the splash and the game is launched again.
        // Each retry draws again, so only chance bounds the number of retries.
        if (chance(0.05)) {
            note("close the window during the splash");
            frames(pick(1, 30));
            close_and_expect_exit();
            return start_game();
        }
        // Waits for the menu scene count to rise above its value at launch.
        const unsigned long menus = game_.scenes().menus;
        expect([&] { return game_.scenes().menus > menus; }, "menu scene");
        enter_menu(false);
    }

    void close_and_expect_exit() {
        ++closes_;
        note("close the window");
        game_.close_window();
        expect_exit();
    }

    void expect_exit() {
        // 6000 ms per hang second, so a hang threshold of 10 s allows one minute to exit.
        const auto code = game_.wait_exit(std::chrono::milliseconds(int(opt_.hang_seconds * 6000)));
        if (!code) {
            check_health();
            throw stop("the game did not end after leaving");
        }
        // Any nonzero exit code ends the session, after a health check that may report the cause
        // first.
        if (*code != 0) {
            check_health();
            throw stop("exit code " + std::to_string(*code));
        }
        check_health_after_exit();
        note("ended with exit code 0");
    }

    void check_health_after_exit() { check_reports("report at exit: "); }

    // What a sanitizer, the heap checks or the wrapping tool wrote.
    void check_reports(const std::string& kind) {
        // stderr.txt is always searched, plus the tool log when one was given. The first mark in
        // list order that appears is the one reported, with its line.
        std::vector<std::string> files = {"stderr.txt"};
        if (!opt_.tool_log.empty()) files.push_back(opt_.tool_log);
        for (const std::string& f : files) {
            const std::string text = game_.read(f);
            for (const char* mark : report_marks)
                if (text.find(mark) != std::string::npos)
                    throw stop(kind + first_line_with(text, mark));
        }
    }

    // Ends a run that went astray through its close button, or kills it when that fails.
    void leave_game() {
        // Asks through the close button. A game that does not end in time is killed, and a killed
        // game gets no exit check. A nonzero exit is still a stop.
        if (game_.running()) {
            if (game_.window()) game_.close_window();
            const auto code =
                game_.wait_exit(std::chrono::milliseconds(int(opt_.hang_seconds * 6000)));
            if (!code)
                game_.kill_now();
            else if (*code != 0)
                throw stop("exit code " + std::to_string(*code));
            else
                check_health_after_exit();
        }
        in_level_ = false;
    }

    // Leaves at the end of the session. In a level or on a sub-page it closes the window; on the
    // main page it quits with ESC. The last run's logs are archived either way.
    void finish() {
        if (in_level_) {
            close_and_expect_exit();
            archive_run_logs();
            return;
        }
        note("quit from the main page");
        if (page_ != page::main)
            close_and_expect_exit();
        else {
            press(XK_Escape, "escape (quit)");
            expect_exit();
        }
        archive_run_logs();
    }

    // ---- the menus ----

    enum class page { main, episodes, levels, settings, credits };

    // The main page as a menu scene shows it after it was built: items from the settings file.
    // After a completion the scene leaves the theme as the settings file has it.
    void enter_menu(bool after_completion) {
        // A settings file of any size other than four bytes is taken as theme locked and not
        // shown.
        const std::string s = settings();
        pink_unlocked_ = s.size() == 4 && s[2] != 0;
        pink_shown_ = s.size() == 4 && s[3] != 0;
        page_ = page::main;
        // A freshly built main page has its first line selected.
        selection_ = 0;
        in_level_ = false;
        // Keys held as a scene starts count only once let go: give it a frame without any.
        expect([&] { return game_.frames() > game_.scenes().menu_frame + 2; },
               "the menu's first frames");
        // After a completion the theme follows the settings file, so the menus' green look is
        // required only when the menu was reached any other way.
        if (!after_completion)
            expect(
                [&] {
                    auto p = game_.grab();
                    return p && menu_look(*p);
                },
                "the menus' green");
    }

    // Must match the lines of the game's main page. "Change theme" appears only when the theme is
    // unlocked, and it shifts the index of every line after it.
    std::vector<std::string> main_items() const {
        if (pink_unlocked_)
            return {"Start playing", "Change theme", "Settings", "Credits", "Quit game"};
        return {"Start playing", "Settings", "Credits", "Quit game"};
    }

    // Moves the selection along the shortest way and records where it now is.
    void go_to_item(int to, int count) {
        move_selection(selection_, to, count);
        selection_ = to;
    }

    void choose(const std::string& what) { press(choose_key(), "choose " + what); }

    // On a sub-page, ESC goes back one level: levels goes to episodes, and every other page goes
    // to main.
    void menu_step() {
        if (page_ != page::main) {
            press(XK_Escape, "escape (back)");
            page_ = page_ == page::levels ? page::episodes : page::main;
            selection_ = 0;
            return;
        }
        if (chance(0.08)) return screenshot();
        const std::vector<std::string> items = main_items();
        // Out of 0 to 99: below 62 plays, 62 to 69 opens settings, 70 to 76 changes the theme when
        // it is unlocked and otherwise falls through to the credits, 77 to 83 opens the credits,
        // 84 to 89 browses pages, 90 to 94 quits and relaunches, and the rest just waits.
        const int r = pick(0, 99);
        if (r < 62) return play_from_menu();
        auto index_of = [&](const std::string& name) {
            return int(std::find(items.begin(), items.end(), name) - items.begin());
        };
        if (r < 70) return settings_page(index_of("Settings"), int(items.size()));
        if (r < 77 && pink_unlocked_)
            return change_theme(index_of("Change theme"), int(items.size()));
        if (r < 84) return credits_page(index_of("Credits"), int(items.size()));
        if (r < 90) return wander_pages();
        if (r < 95) {
            // Leaving and starting again: "Quit game", ESC on the main page, or the close button.
            const int how = pick(0, 2);
            if (how == 0) {
                go_to_item(index_of("Quit game"), int(items.size()));
                choose("Quit game");
                expect_exit();
            } else if (how == 1) {
                press(XK_Escape, "escape (quit)");
                expect_exit();
            } else {
                close_and_expect_exit();
            }
            // Any of the three ways of quitting is followed by a fresh launch in the same step.
            return start_game();
        }
        frames(unsigned(pick(1, 90)));
    }

    // First moves to a random main line, then back to "Start playing" to open the episodes page.
    // That page has one line more than there are episodes, and the pick can land on that last line
    // too.
    void wander_pages() {
        const int count = int(main_items().size());
        go_to_item(pick(0, count - 1), count);
        open_page(0, count, "Start playing", page::episodes);
        go_to_item(pick(0, int(episodes_.size())), int(episodes_.size()) + 1);
        if (chance(0.5)) screenshot();
        press(XK_Escape, "escape (back to the main page)");
        page_ = page::main;
        selection_ = 0;
    }

    void settings_page(int index, int count) {
        ++settings_;
        open_page(index, count, "Settings", page::settings);
        const std::string before = settings();
        // Without a four-byte settings file the starting volumes are taken to be 80 and 100.
        // Larger stored values are clamped to 100 below.
        int music = before.size() == 4 ? std::uint8_t(before[0]) : 80;
        int sounds = before.size() == 4 ? std::uint8_t(before[1]) : 100;
        if (music > 100) music = 100;
        if (sounds > 100) sounds = 100;
        int changes = pick(0, 3);
        int music_way = 0, sound_way = 0;
        for (int i = 0; i < changes; ++i) {
            const int line = pick(0, 1);
            go_to_item(line, 3);
            const bool right = chance(0.5);
            const keysym k = right ? one_of<keysym>({XK_Right, XK_d, XK_KP_6})
                                   : one_of<keysym>({XK_Left, XK_a, XK_KP_4});
            hold(k, unsigned(pick(1, 60)),
                 std::string(right ? "right" : "left") + " on volume " + std::to_string(line));
            int& way = line == 0 ? music_way : sound_way;
            // Records which way each volume moved: 0 untouched, 1 only right, -1 only left, 2 both
            // ways. Right and then left gives 1 and then 2, and with 2 any saved value is
            // accepted.
            way = way == 0 ? (right ? 1 : -1) : (way == (right ? 1 : -1) ? way : 2);
        }
        if (chance(0.3)) screenshot();
        back_to_main(2, 3);
        // The volumes are saved on the way out: each moved the way its keys went.
        expect([&] { return settings().size() == 4; }, "settings file");
        const std::string after = settings();
        // A move right may leave the value unchanged, for example at 100 or after a short hold,
        // hence >= and <=.
        auto moved = [](int way, int old, int now) {
            return way == 2 || (way == 0 && now == old) || (way == 1 && now >= old) ||
                   (way == -1 && now <= old);
        };
        // A volume that went against its keys counts as astray, not as a stop.
        if (!moved(music_way, music, std::uint8_t(after[0])) ||
            !moved(sound_way, sounds, std::uint8_t(after[1])))
            throw astray("volumes saved as " + std::to_string(std::uint8_t(after[0])) + ", " +
                         std::to_string(std::uint8_t(after[1])) + " after " +
                         std::to_string(music) + ", " + std::to_string(sounds));
    }

    void change_theme(int index, int count) {
        ++theme_switches_;
        go_to_item(index, count);
        choose("Change theme");
        // Flips the expected theme and then waits until byte 3 of the settings file agrees with
        // it.
        pink_shown_ = !pink_shown_;
        expect(
            [&] {
                const std::string s = settings();
                return s.size() == 4 && (s[3] != 0) == pink_shown_;
            },
            "the theme saved");
        frames(unsigned(pick(1, 30)));
    }

    void credits_page(int index, int count) {
        ++credits_;
        open_page(index, count, "Credits", page::credits);
        // Lets the credits roll for a random number of frames.
        frames(unsigned(pick(10, 400))); // the roll
        if (chance(0.3)) screenshot();
        if (chance(0.25)) {
            // The README opens through the stand-in opener the script puts on the path.
            const std::string before = game_.read("opened.txt");
            choose("Open the README");
            expect([&] { return game_.read("opened.txt").size() > before.size(); },
                   "the README opened");
        }
        // The credits page has two lines, with "Back" at index 1.
        back_to_main(1, 2);
    }

    // Selects the given line of the current page, chooses it, and records the new page with its
    // first line selected.
    void open_page(int index, int count, const std::string& name, page to) {
        go_to_item(index, count);
        choose(name);
        page_ = to;
        selection_ = 0;
    }

    // Leaves a page through its "Back" line or by ESC.
    void back_to_main(int back_line, int count) {
        // Half the time the page is left through its "Back" line, otherwise with ESC.
        if (chance(0.5)) {
            go_to_item(back_line, count);
            choose("Back");
        } else {
            press(XK_Escape, "escape (back)");
        }
        page_ = page::main;
        selection_ = 0;
    }

    void play_from_menu() {
        const int count = int(main_items().size());
        open_page(0, count, "Start playing", page::episodes);
        // Any episode can be picked; the episodes page has one more line after them.
        const int e = pick(0, int(episodes_.size()) - 1);
        go_to_item(e, int(episodes_.size()) + 1);
        choose(episodes_[e].name);
        page_ = page::levels;
        selection_ = 0;
        // Waits until the progress file shows at least one unlocked level for the chosen episode.
        expect([&] { return progress(e) > 0; }, "progress file");
        const int levels = int(episodes_[e].titles.size());
        // Clamped, because a finished episode stores the level count plus one.
        const int unlocked = std::min(progress(e), levels);
        // In 20% of visits a locked level is chosen first. The code then goes on as if the page
        // had stayed on the level list, moving on from that line.
        if (unlocked < levels && chance(0.2)) {
            go_to_item(pick(unlocked, levels - 1), levels + 1);
            choose("a locked level");
        }
        // The levels page has one line more than there are levels, and that last line is treated
        // as "Back".
        if (chance(0.05)) {
            go_to_item(levels, levels + 1);
            choose("Back");
            page_ = page::episodes;
            selection_ = 0;
            return;
        }
        // Later levels more often: they are the ones a long play reaches.
        const int level = std::max(pick(1, unlocked), pick(1, unlocked));
        go_to_item(level - 1, levels + 1);
        const unsigned long before = game_.scenes().levels;
        choose(episodes_[e].titles[level - 1]);
        // Waits for the level scene count to rise, with 40 s scaled by slow().
        expect([&] { return game_.scenes().levels > before; }, "level start", 40s);
        start_level(e, level);
    }

    // ---- the levels ----

    void start_level(int e, int level) {
        // Records the scene counts at this start so follow_the_level can tell the next level from
        // the episode's end.
        ++levels_started_;
        episode_ = e;
        level_ = level;
        in_level_ = true;
        // Marks that no step has run in this level yet; a stored replay is tried only on the first
        // step.
        fresh_ = true;
        levels_seen_ = game_.scenes().levels;
        menus_seen_ = game_.scenes().menus;
        // Keys held as a scene starts count only once let go: give it a frame without any.
        expect([&] { return game_.frames() > game_.scenes().level_frame + 2; },
               "the level's first frames");
        note("level " + episodes_[e].name + " " + std::to_string(level) + " starts");
    }

    // Whether the grabbed window shows the paused look; false when nothing could be grabbed.
    bool paused_now() {
        auto p = game_.grab();
        return p && paused_look(*p);
    }

    // After anything that moved the player: a level that ended on its own, or a death.
    bool follow_the_level() {
        // Checks the level scene count before the menu scene count. A new level scene means the
        // exit was reached and the next level began; a new menu scene means the episode ended.
        if (!in_level_) return false;
        const scene_starts& s = game_.scenes();
        if (s.levels > levels_seen_) {
            // The exit was reached: the next level was built.
            levels_seen_ = s.levels;
            ++completed_;
            note("the level was completed");
            start_level(episode_, level_ + 1);
            return true;
        }
        if (s.menus > menus_seen_) {
            menus_seen_ = s.menus;
            ++completed_;
            ++episodes_finished_;
            note("the episode was finished");
            completion();
            return true;
        }
        return false;
    }

    void level_step() {
        if (fresh_) {
            fresh_ = false;
            auto it = episodes_[episode_].replays.find(level_);
            // A stored replay is used 70% of the time. If it does not finish the level, the same
            // call goes on with a random step.
            if (it != episodes_[episode_].replays.end() && chance(0.7)) {
                if (play_replay(it->second)) return;
            }
        }
        // Out of 0 to 99: below 35 wanders, 35 to 74 opens the pause menu, 75 to 79 takes a
        // screenshot, 80 to 83 moves the focus away, 84 and 85 close the window and relaunch, and
        // the rest waits.
        const int r = pick(0, 99);
        if (r < 35)
            wander();
        else if (r < 75)
            pause_menu();
        else if (r < 80)
            screenshot();
        else if (r < 84)
            focus_away();
        else if (r < 86) {
            close_and_expect_exit();
            in_level_ = false;
            return start_game();
        } else {
            frames(unsigned(pick(1, 120)));
        }
        // Skipped when the step left the level, or when follow_the_level found an exit or the
        // episode's end.
        if (!in_level_ || follow_the_level()) return;
        dead_or_alive();
    }

    // A death shows the paused look without a pause: load the checkpoint, as the player would.
    void dead_or_alive() {
        // Called when the pause menu was not opened, so the paused look here is taken as a death.
        if (!paused_now()) return;
        ++deaths_;
        // Any of these keys is expected to load the checkpoint after a death.
        const keysym k = one_of<keysym>({XK_Return, XK_space, XK_KP_Enter, XK_Escape, XK_p});
        press(k, "a key after death (load checkpoint)");
        ++checkpoint_loads_;
        // Also passes if the level ended or the episode finished meanwhile.
        expect([&] { return !paused_now() || follow_the_level(); }, "the level back after death");
    }

    void wander() {
        const std::vector<keysym> keys = {XK_Left, XK_Right, XK_Up, XK_space, XK_a, XK_d,
                                          XK_w,    XK_1,     XK_2,  XK_z,     XK_x, XK_Shift_L};
        // One to six moves, each holding one or two keys for 5 to 90 frames.
        const int moves = pick(1, 6);
        for (int i = 0; i < moves; ++i) {
            std::vector<keysym> held = {one_of(keys)};
            // The second key may be the same as the first.
            if (chance(0.5)) held.push_back(one_of(keys));
            std::vector<std::pair<keysym, bool>> down, up;
            for (keysym k : held) {
                down.push_back({k, true});
                up.push_back({k, false});
            }
            note("wander with " + std::to_string(held.size()) + " keys");
            // The keys go down together through the X server, without press()'s frame waits.
            xserver().send_keys(down);
            frames(unsigned(pick(5, 90)));
            xserver().send_keys(up);
            frames(2);
            // Stops wandering as soon as the level ended or the episode finished.
            if (follow_the_level()) return;
        }
    }

    // Removes the focus from every window and waits up to slow(5 s) for the paused look.
    void focus_away() {
        note("focus away");
        xserver().focus_nothing();
        // Waits for the game to pause after losing the focus.
        const bool paused = game_.wait_until([&] { return paused_now(); }, slow(5s));
        xserver().focus(game_.window());
        // The focus goes back to the window before anything else is checked.
        if (!paused) return; // already ending, or dead with the menu shown: nothing changes
        ++pauses_;
        press(XK_Escape, "escape (resume)");
        expect([&] { return !paused_now() || follow_the_level(); }, "the level resumed");
    }

    void pause_menu() {
        // The paused look before any key was pressed is taken as a death.
        if (paused_now()) return dead_or_alive();
        const keysym opener = one_of<keysym>({XK_Escape, XK_p, XK_Return, XK_KP_Enter});
        press(opener, "open the pause menu");
        // No paused look within slow(5 s) after the key.
        if (!game_.wait_until([&] { return paused_now(); }, slow(5s))) {
            // A fall that ended just before the press made it load the checkpoint instead.
            if (!follow_the_level()) {
                note("no pause: the key went to a death");
                ++deaths_;
                ++checkpoint_loads_;
            }
            return;
        }
        ++pauses_;
        if (chance(0.2)) screenshot();
        selection_ = 0;
        // Out of 0 to 99: below 20 resumes with a key, 20 to 34 chooses Resume, 35 to 59 loads the
        // checkpoint, 60 to 84 restarts the level, and the rest quits to the menu. The lines are
        // Resume 0, Load checkpoint 1, Restart level 2, Quit to menu 3.
        const int r = pick(0, 99);
        if (r < 20) {
            press(chance(0.5) ? XK_Escape : XK_p, "escape (resume)");
            expect([&] { return !paused_now(); }, "the level resumed");
        } else if (r < 35) {
            choose("Resume game");
            expect([&] { return !paused_now(); }, "the level resumed");
        } else if (r < 60) {
            go_to_item(1, 4);
            choose("Load checkpoint");
            ++checkpoint_loads_;
            expect([&] { return !paused_now(); }, "the level after the checkpoint");
        } else if (r < 85) {
            go_to_item(2, 4);
            const unsigned long before = game_.scenes().levels;
            choose("Restart level");
            ++restarts_;
            expect([&] { return game_.scenes().levels > before; }, "the level restarted");
            // A restart counts as a new start of the same level, which also refreshes the scene
            // counts seen.
            start_level(episode_, level_);
        } else {
            go_to_item(3, 4);
            const unsigned long before = game_.scenes().menus;
            choose("Quit to menu");
            ++quits_to_menu_;
            expect([&] { return game_.scenes().menus > before; }, "the menu after quitting");
            enter_menu(false);
        }
    }

    // Plays the level's stored replay from its first frame, the keys of frame k sent while
    // the frame before it runs. True when the level was finished.
    bool play_replay(const replay& r) {
        ++replays_;
        note("replay " + std::to_string(r.frame_count()) + " frames");
        // One frame at 60 frames a second.
        const auto period = std::chrono::duration<double>(1.0 / 60);
        // The first frame was shown when its picture came; frame k's keys are read in the
        // pump after frame k - 1.
        unsigned long seen = game_.frames();
        // The number of the level's first frame.
        const unsigned long first = game_.scenes().level_frame + 1;
        // anchor estimates when the level's first frame appeared at 60 fps. With seen = first + 4
        // it lies four periods before the last frame time.
        auto anchor = game_.last_frame_time() - std::chrono::duration_cast<clock_type::duration>(
                                                    period * double(seen - first));
        auto last_seen = game_.last_frame_time();
        std::uint8_t held = 0;
        const std::uint32_t total = r.frame_count();
        const keysym syms[] = {XK_Left, XK_Right, XK_Up, XK_1, XK_2};
        const std::uint8_t bits[] = {replay_keys::left, replay_keys::right, replay_keys::jump,
                                     replay_keys::light, replay_keys::shadow};
        const unsigned long levels_before = game_.scenes().levels;
        const unsigned long menus_before = game_.scenes().menus;
        // Frame k's keys are keys_at(k - 1) and go out at anchor + (k - 2.5) periods; for k = 3
        // that is half a period after the first frame. The two iterations past total send 0, which
        // releases every held key.
        for (std::uint32_t k = 3; k <= total + 2; ++k) {
            const auto send_at = anchor + std::chrono::duration_cast<clock_type::duration>(
                                              period * (double(k) - 2.5));
            while (clock_type::now() < send_at) {
                const unsigned long now = game_.frames();
                // Follows the frames drawn while waiting for the send time.
                if (now != seen) {
                    const auto t = game_.last_frame_time();
                    // A frame on time moves the anchor later when the game runs behind.
                    if (now == seen + 1 && t - last_seen < period * 1.5) {
                        const auto implied = t - std::chrono::duration_cast<clock_type::duration>(
                                                     period * double(now - first));
                        if (implied > anchor) anchor = implied;
                    }
                    seen = now;
                    last_seen = t;
                }
                // Polls every half millisecond.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            const std::uint8_t want = k <= total ? r.keys_at(k - 1) : 0;
            std::vector<std::pair<keysym, bool>> changes;
            // Only keys whose bit changed are sent: holding left with left plus jump wanted sends
            // one press of Up.
            for (int i = 0; i < 5; ++i)
                if ((want ^ held) & bits[i]) changes.push_back({syms[i], (want & bits[i]) != 0});
            if (!changes.empty()) xserver().send_keys(changes);
            held = want;
            // A health check every 120 frames, which is two seconds at 60 fps.
            if (k % 120 == 0) check_health();
        }
        // The level ends 70 frames after the exit, then the next one is built.
        const bool finished = game_.wait_until(
            [&] {
                return game_.scenes().levels > levels_before || game_.scenes().menus > menus_before;
            },
            slow(8s));
        check_health();
        if (!finished) {
            note("the replay did not finish the level");
            return false;
        }
        ++replays_finished_;
        // Takes the scene change into account: the next level starts, or the completion is played
        // out.
        follow_the_level();
        return true;
    }

    // The episode-completion scene, then the main page: the whole scene or ESC to its end.
    void completion() {
        in_level_ = false;
        // Each episode finished in this run expects one more unlock line. The total number of
        // lines is counted, so older lines cannot satisfy a later wait.
        ++unlock_lines_;
        expect([&] { return count_of(game_.output(), "Pink theme unlocked!") >= unlock_lines_; },
               "the pink theme unlocked");
        // menu_frame is where the completion scene began.
        expect([&] { return game_.frames() > game_.scenes().menu_frame; },
               "the completion's first frame");
        if (chance(0.3)) screenshot();
        // Either ESC after 1 to 500 frames and then 90 more frames, or 1030 frames for the whole
        // scene.
        if (chance(0.5)) {
            frames(unsigned(pick(1, 500)));
            press(XK_Escape, "escape (skip the completion)");
            frames(90);
        } else {
            frames(1030);
        }
        enter_menu(true);
    }

    // A copy of the options, read by every step.
    options opt_;
    // Every choice draws from this generator, so the seed sets the sequence of draws. How many
    // draws happen depends on what the game shows.
    std::mt19937_64 rng_;
    game_run game_;
    std::ofstream steps_;
    clock_type::time_point started_, until_;
    std::vector<episode> episodes_;

    // The page the driver believes is shown. Only the keys it sends change it.
    page page_ = page::main;
    // The line the driver believes is selected on the current page or pause menu.
    int selection_ = 0;
    bool pink_unlocked_ = false;
    bool pink_shown_ = false;
    bool in_level_ = false;
    bool fresh_ = false;
    // An index into episodes_ and the level number counted from 1.
    int episode_ = 0, level_ = 1;
    // The scene counts at the last level start, compared by follow_the_level.
    unsigned long levels_seen_ = 0, menus_seen_ = 0;
    // How many unlock lines this run's output must hold.
    std::size_t unlock_lines_ = 0;

    // Counters for the summary. starts_ also numbers the notes and archived logs, and strays_
    // names the astray pictures and sets the limit.
    int starts_ = 0, levels_started_ = 0, completed_ = 0, replays_ = 0, replays_finished_ = 0,
        restarts_ = 0, quits_to_menu_ = 0, pauses_ = 0, deaths_ = 0, checkpoint_loads_ = 0,
        screenshots_ = 0, episodes_finished_ = 0, theme_switches_ = 0, settings_ = 0, credits_ = 0,
        closes_ = 0, strays_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    options o;
    // Flags are read in pairs, so a last flag with no value after it is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--minutes")
            o.minutes = std::stod(value);
        else if (flag == "--seed")
            o.seed = std::stoull(value);
        else if (flag == "--out")
            o.out = value;
        else if (flag == "--hang-seconds")
            o.hang_seconds = std::stod(value);
        else if (flag == "--env")
            o.environment.push_back(value);
        else if (flag == "--wrap")
            o.wrapper.push_back(value);
        else if (flag == "--tool-log")
            o.tool_log = value;
        else {
            std::cerr << "unknown argument " << flag << "\n";
            return 2;
        }
    }
    // --out is required; minutes and seed default to 1.
    if (o.out.empty()) {
        std::cerr << "usage: soak_driver --minutes M --seed S --out DIR [--hang-seconds N] "
                     "[--env NAME=VALUE]... [--wrap PROGRAM]... [--tool-log FILE]\n";
        return 2;
    }
    // An X server of its own: its keys and focus reach no other program. Static, so that it
    // outlives the connection the driver keeps to the end.
    static private_server server({"-ardelay", "60000"});
    // An empty name means no server could be started.
    if (server.name().empty()) {
        std::cerr << "no X server could be started\n";
        return 2;
    }
    // Scoped to main, so it stays in place for the whole session below.
    display_env display(server.name().c_str());
    if (!xserver().ok()) {
        std::cerr << "no connection to the X server\n";
        return 2;
    }
    // The session's code becomes the exit status: 0 passed, 1 stopped.
    return session(o).run();
}
