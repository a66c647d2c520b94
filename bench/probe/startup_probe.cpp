// Loaded into the real game program by the start-up benchmarks: notes when the first frame and
// the main menu's first frame reach the screen, then quits from the menu with ESC; or, asked to
// play, chooses the first level and ends the program at its first frame. A fatal error is noted
// and ends the program, instead of waiting on its notice.
// Depends on: the framework's window and fatal-error calls (interposed), the dynamic loader.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void note(const char* what) {
    const char* path = std::getenv("CINDERVAST_PROBE_OUT");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %.6f\n", what, now());
        std::fclose(f);
    }
}

template <class F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int swaps = 0;
// The menu scene reads the UP key in every frame in which it takes keys; the splash reads none.
int menu_reads = 0;
bool menu_noted = false;
// Only a level reads the pause key P.
bool level_seen = false;
const bool play = std::getenv("CINDERVAST_PROBE_PLAY") != nullptr;
int enter_press = -1;
int enter_reads = 0;

// Three presses, each 20 menu frames after the last began: "Start playing", then the first
// episode, then its first level. A press ends after four reads, so that one that starts the
// level (the menu then stops counting frames) is let go.
int enter_held() {
    const int press = menu_reads / 20 - 1;
    if (press < 0 || press > 2 || menu_reads % 20 >= 4) return 0;
    if (press != enter_press) {
        enter_press = press;
        enter_reads = 0;
    }
    return ++enter_reads <= 4;
}

[[noreturn]] void fatal() {
    note("fatal");
    _exit(1);
}

} // namespace

namespace lumo {

void swap_frame() {
    static auto real = next<void (*)()>("_ZN4lumo10swap_frameEv");
    real();
    if (++swaps == 1) note("first_frame");
    if (menu_reads > 0 && !menu_noted) {
        menu_noted = true;
        note("menu_frame");
    }
    if (level_seen) {
        note("level_frame");
        _exit(0);
    }
}

int get_key(int key) {
    static auto real = next<int (*)(int)>("_ZN4lumo7get_keyEi");
    if (key == 283) ++menu_reads;
    if (key == 'P') level_seen = true;
    if (play) return key == 294 ? enter_held() : real(key);
    // ESC up for the menu's first frames (its latch waits for a release), then held.
    if (key == 257 && menu_reads > 3) return 1;
    return real(key);
}

void print_exception(const char*) {
    fatal();
}

void print_exception(const std::exception&) {
    fatal();
}

} // namespace lumo
