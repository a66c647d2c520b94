// One run of the real game program from a scratch copy of its game folder, watched and played
// through X. Depends on: the built game folder, the X11 test driver, test paths, inotify, Xlib.
#include "game_run.h"

#include "test_paths.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace game_test {

// The driver is a function-local static, so it is built, and opens its display, on the first call;
// every run in the process then shares it until exit.
x11_driver& xserver() {
    static x11_driver driver;
    return driver;
}

// Green must beat red by more than 60 and blue by more than 30: {20, 90, 50} passes, while {40,
// 90, 70} fails on blue, since 90 is not more than 100.
bool greenish(rgb c) {
    return c.g > c.r + 60 && c.g > c.b + 30;
}

namespace {

// Weighted brightness with weights summing to 1000, so 0..255 stays 0..255: {100, 200, 50} gives
// (29900 + 117400 + 5700) / 1000 = 153.
int luma(rgb c) {
    return (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
}

// Strips along the left and right edges, clear of the menu lines in the middle and of the
// frame-rate figures in the top-left corner.
template <class F> bool all_edge_pixels(const picture& p, const F& ok) {
    // Probes every eighth pixel from 4 and stops at the first one `ok` rejects. A 640-wide window
    // is probed at x = 4, 12, ..., 636.
    for (int y = 4; y < p.height; y += 8)
        for (int x = 4; x < p.width; x += 8) {
            // Only samples within 76 pixels of a side edge are kept; on a 640-wide window, x from
            // 77 to 563 is skipped.
            if (x > 76 && x < p.width - 76) continue;
            // The top-left box x < 120, y < 130 is skipped even inside the left strip.
            if (x < 120 && y < 130) continue;
            if (!ok(p.at(x, y))) return false;
        }
    return true;
}

} // namespace

// Three tests in order: every sample must be bright enough; then a pink majority is taken as
// paused at once; otherwise every sample must be near grey.
bool paused_look(const picture& p) {
    // A window smaller than 200 on either side never counts as paused.
    if (p.width < 200 || p.height < 200) return false;
    // The grey band's floor is 0.36 of full, less the vignette; a running level has black
    // shadows. Lit walls glow orange, which the band turns grey (the pink theme turns every
    // grey pink, so only the floor tells there).
    const bool floor = all_edge_pixels(p, [](rgb c) { return luma(c) >= 45; });
    if (!floor) return false;
    int pinkish = 0, total = 0;
    // This pass counts rather than judges: its predicate always returns true, so every sample is
    // visited.
    all_edge_pixels(p, [&](rgb c) {
        ++total;
        if (c.r > c.g + 40 && c.b > c.g + 20) ++pinkish;
        return true;
    });
    // A strict majority is needed: with 40 samples, 21 pink ones pass and 20 do not.
    if (pinkish * 2 > total) return true;
    // The channel spread may be at most 45: {120, 100, 90} (spread 30) passes, while an orange
    // {200, 120, 60} (spread 140) fails.
    return all_edge_pixels(p, [](rgb c) {
        return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 45;
    });
}

bool menu_look(const picture& p) {
    // The pink theme turns the green into a dull pink.
    auto backdrop = [](rgb c) { return greenish(c) || (c.r > c.g + 35 && c.b > c.g + 20); };
    // The size test comes first, so both fixed points (8, 256) and (503, 256) lie inside the
    // picture before at(), which checks no bounds, reads them.
    return p.width > 503 && p.height > 256 && backdrop(p.at(8, 256)) && backdrop(p.at(503, 256));
}

game_run::game_run(const std::string& name) : dir_(test_paths::scratch_dir(name)) {
    const fs::path game = test_paths::game("");
    // Only the program, the files starting with liblumo and the listed folders and files are
    // copied; anything else in the game folder stays behind. copy_symlinks copies links as links.
    for (const auto& entry : fs::directory_iterator(game)) {
        const auto file = entry.path().filename().string();
        if (file == "cindervast" || file.rfind("liblumo", 0) == 0 || file == "content" ||
            file == "screenshots" || file == "README.md")
            fs::copy(entry.path(), dir_ / file,
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    // The settings and switches as a fresh install has them: none yet.
    for (const char* made : {"settings.dat", "log.dat", "fps.dat"})
        fs::remove_all(dir_ / "content" / made);
    // The screenshots folder exists afterwards even when the game folder had none to copy.
    fs::create_directories(dir_ / "screenshots");
}

game_run::~game_run() {
    // The program is killed first. Then the frame counter closes its own connection, and only
    // after that the pixel display and the inotify descriptor are released.
    kill_now();
    counter_.reset();
    if (image_display_) XCloseDisplay(image_display_);
    if (watch_fd_ >= 0) close(watch_fd_);
}

void game_run::write(const std::string& rel, const std::string& bytes) const {
    // Missing parent folders are made first; the stream then truncates any existing file.
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
}

std::string game_run::read(const std::string& rel) const {
    return test_paths::read_file((dir_ / rel).string());
}

bool game_run::exists(const std::string& rel) const {
    return fs::exists(dir_ / rel);
}

// The walk covers the whole scratch folder, including the copied content and the program's output
// files.
std::vector<std::string> game_run::half_written() const {
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
        if (e.path().extension() == ".tmp") left.push_back(e.path().string());
    return left;
}

bool game_run::start(const launch& how) {
    // Resets all per-run state, so frames and scenes count from this start; find_window must be
    // called again for frames to count.
    kill_now();
    window_ = 0;
    counter_.reset();
    scenes_ = scene_starts{};
    play_sounds_loading_ = false;
    if (watch_fd_ < 0) {
        // The descriptor is made once and kept across runs. It is nonblocking, so the drain loops
        // end when no events wait. It watches only content/sound itself, not its subfolders.
        watch_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch_fd_ >= 0)
            inotify_add_watch(watch_fd_, (dir_ / "content/sound").c_str(),
                              IN_OPEN | IN_CLOSE_NOWRITE);
    }
    // Events of an earlier run must not count for this one.
    for (char buffer[4096]; watch_fd_ >= 0 && ::read(watch_fd_, buffer, sizeof buffer) > 0;) {
    }

    std::vector<std::string> env;
    auto replaced = [&](const std::string& e) {
        // The name keeps its '=' so that FOO does not match FOOBAR. An entry with no '=' gets npos
        // + 1 = 0, an empty name, which every launch entry starts with.
        const std::string name = e.substr(0, e.find('=') + 1);
        for (const std::string& mine : how.environment)
            if (mine.rfind(name, 0) == 0) return true;
        return !how.with_display && (name == "DISPLAY=" || name == "WAYLAND_DISPLAY=");
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.emplace_back(*e);
    // The launch's own entries go last, after the inherited ones that survived.
    env.insert(env.end(), how.environment.begin(), how.environment.end());
    std::vector<char*> envp;
    // envp and argv point into the strings of env and args, which must not change until
    // posix_spawnp returns.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    // The wrapper comes first, so {"valgrind", "-q"} runs valgrind with the game's path as its
    // last argument.
    std::vector<std::string> args = how.wrapper;
    args.push_back((dir_ / "cindervast").string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes folder before exec, so the game's relative paths such as content/...
    // resolve inside the scratch copy.
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    // Both files are truncated at each start, so log() shows only the latest run.
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "stdout.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // rc is checked rather than pid_, which the call may leave unset on failure.
    if (rc != 0) pid_ = -1;
    return pid_ > 0;
}

std::optional<int> game_run::wait_exit(std::chrono::milliseconds limit) {
    const auto until = clock_type::now() + limit;
    // Polls every 20 ms without blocking; the time check comes after waitpid, so even a zero limit
    // polls once.
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // A killed program gives 128 + its signal: SIGKILL (9) gives 137.
            return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        if (clock_type::now() > until) break;
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

bool game_run::running() {
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

void game_run::kill_now() {
    if (pid_ <= 0) return;
    // SIGKILL cannot be caught; the blocking waitpid then reaps the child, so no zombie is left.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool game_run::find_window(std::chrono::milliseconds limit) {
    x11_driver& x = xserver();
    const auto until = clock_type::now() + limit;
    // Gives up early once the program has ended, instead of waiting out the limit.
    while (clock_type::now() < until && running()) {
        window_ = x.find_window_of_process(pid_);
        // The window must be viewable as well as found, which makes focusing it and counting
        // damage on it meaningful.
        if (window_ && x.viewable(window_)) {
            // Frames shown before this point are never counted.
            counter_ = std::make_unique<frame_counter>(window_);
            x.focus(window_);
            return counter_->ok();
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

void game_run::close_window() {
    xserver().request_close(window_);
}

void game_run::take_in() {
    // Frames first: a scene's files are read after the frames before it were shown.
    const unsigned long now = counter_ ? counter_->count() : 0;
    // alignas makes the buffer fit the inotify_event cast below.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; watch_fd_ >= 0 && (got = ::read(watch_fd_, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // Each record is the fixed header plus len bytes of padded name, so the next record
            // starts there.
            p += sizeof(inotify_event) + e->len;
            const std::string name = e->len ? e->name : "";
            // A play scene reads its win sound first and its select2 sound last; a menu scene
            // reads select3 last of its own.
            if ((e->mask & IN_OPEN) && name == "win.ogg") play_sounds_loading_ = true;
            if (!(e->mask & IN_CLOSE_NOWRITE)) continue;
            if (name == "select2.ogg" && play_sounds_loading_) {
                play_sounds_loading_ = false;
                ++scenes_.levels;
                scenes_.level_frame = now;
            } else if (name == "select3.ogg") {
                ++scenes_.menus;
                scenes_.menu_frame = now;
            }
        }
    }
}

unsigned long game_run::frames() {
    // Every accessor drains the events first, so counts and stamps are current when read.
    take_in();
    return counter_ ? counter_->count() : 0;
}

const scene_starts& game_run::scenes() {
    take_in();
    return scenes_;
}

clock_type::time_point game_run::last_frame_time() {
    take_in();
    return counter_ ? counter_->last_frame() : clock_type::time_point{};
}

bool game_run::wait_frames(unsigned long n, std::chrono::milliseconds limit) {
    // The target comes from the count now: at 100 frames, n = 2 waits for 102.
    const unsigned long target = frames() + n;
    return wait_until([&] { return frames() >= target; }, limit);
}

bool game_run::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = clock_type::now() + limit;
    unsigned long seen = frames();
    auto checked = clock_type::now();
    for (;;) {
        if (done()) return true;
        // done() is asked once more on timeout or exit, so a condition met at the last moment
        // still counts.
        if (clock_type::now() > until || !running()) return done();
        // Between frames only the time moves on; a frame or 20 ms brings the next look.
        while (frames() == seen && clock_type::now() - checked < 20ms)
            std::this_thread::sleep_for(1ms);
        seen = frames();
        checked = clock_type::now();
    }
}

std::optional<rgb> game_run::pixel(int x, int y) {
    // Opens its own connection on first use, separate from the driver's, and keeps it until the
    // run ends.
    if (!image_display_) image_display_ = XOpenDisplay(nullptr);
    if (!image_display_ || !window_) return std::nullopt;
    XImage* image = XGetImage(image_display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Channels are taken from bits 16–23, 8–15 and 0–7 of the pixel value.
    return rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

std::optional<picture> game_run::grab() {
    if (!image_display_) image_display_ = XOpenDisplay(nullptr);
    if (!image_display_ || !window_) return std::nullopt;
    XWindowAttributes a;
    if (!XGetWindowAttributes(image_display_, window_, &a)) return std::nullopt;
    // The size is read first so the image covers the whole window; the loop below stores rows from
    // the top, as picture::at indexes them.
    XImage* image = XGetImage(image_display_, window_, 0, 0, unsigned(a.width), unsigned(a.height),
                              AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    picture p;
    p.width = a.width;
    p.height = a.height;
    p.pixels.reserve(std::size_t(a.width) * std::size_t(a.height));
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long v = XGetPixel(image, x, y);
            p.pixels.push_back({int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
        }
    XDestroyImage(image);
    return p;
}

bool game_run::wait_for_menu(unsigned long menus_before, std::chrono::milliseconds limit) {
    return wait_until(
        [&] {
            const scene_starts& s = scenes();
            // A menu built at frame 50 is looked at only from frame 52 on, so its first frame has
            // been shown and the next one is on its way.
            if (s.menus <= menus_before || frames() <= s.menu_frame + 1) return false;
            auto left = pixel(8, 256), right = pixel(503, 256);
            return left && right && greenish(*left) && greenish(*right);
        },
        limit);
}

bool game_run::wait_for_level(unsigned long levels_before, std::chrono::milliseconds limit) {
    return wait_until(
        [&] {
            const scene_starts& s = scenes();
            // A level built at frame 50 counts from frame 51, its first shown frame.
            return s.levels > levels_before && frames() > s.level_frame;
        },
        limit);
}

bool game_run::wait_for_paused_look(bool paused, std::chrono::milliseconds limit) {
    return wait_until(
        [&] {
            // Grabs the whole window at each check; passing false waits for the paused look to go.
            auto p = grab();
            return p && paused_look(*p) == paused;
        },
        limit);
}

void game_run::key_down(x11_driver::keysym sym) {
    xserver().key_down(sym);
}

void game_run::key_up(x11_driver::keysym sym) {
    xserver().key_up(sym);
}

bool game_run::press(x11_driver::keysym sym) {
    return hold_frames(sym, 2);
}

bool game_run::hold_frames(x11_driver::keysym sym, unsigned long n) {
    key_down(sym);
    const bool seen = wait_frames(n);
    key_up(sym);
    // The key is released even when the frames did not come. True only when both the hold and the
    // two frames after the release were seen.
    return wait_frames(2) && seen;
}

bool game_run::hold_until(x11_driver::keysym sym, const std::function<bool()>& done,
                          std::chrono::milliseconds limit) {
    key_down(sym);
    const bool reached = wait_until(done, limit);
    key_up(sym);
    // The two frames after the release are waited for but not counted in the result.
    wait_frames(2);
    return reached;
}

std::string game_run::log() const {
    // The two outputs are joined one after the other, not interleaved in time.
    return read("stdout.txt") + read("stderr.txt");
}

} // namespace game_test
