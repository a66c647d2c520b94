// Loaded into the real game program by the start-up benchmark: notes when the first frame and
// the main menu's first frame reach the screen, then quits from the menu with ESC.
// Depends on: the framework's window calls (interposed), the dynamic loader.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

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
}

int get_key(int key) {
    static auto real = next<int (*)(int)>("_ZN4lumo7get_keyEi");
    if (key == 283) ++menu_reads;
    // ESC up for the menu's first frames (its latch waits for a release), then held.
    if (key == 257 && menu_reads > 3) return 1;
    return real(key);
}

} // namespace lumo
