// The one window with its OpenGL context, start-up and shutdown, the frame pump, time and input.
// Depends on: GLFW 3 (translated to the older key codes here), GLEW, the loggers, parts.h.
#include "window.h"

#include "log.h"
#include "maths.h"
#include "parts.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

namespace lumo {

// Allocated by init and freed by quit; init fills resolutions and desktop_resolution from the
// primary monitor, and open_window writes resolution and framebuffer_dimensions.
dimensions* resolution = nullptr;
dimensions* desktop_resolution = nullptr;
std::vector<dimensions>* resolutions = nullptr;
dimensions* framebuffer_dimensions = nullptr;

namespace {

// As open_window reads them, bit 0x01 starts GLEW, 0x02 frame copies, 0x04 the screenshot, 0x08
// the font and 0x10 the built-in programs (only once GLEW is up); the default asks for all five.
unsigned char flags_in_force = 0x1F;
// Window hints read only by open_window, so changes take effect at the next opening.
unsigned char antialiasing = 4;
unsigned char depth_bits = 0;
unsigned char stencil_bits = 0;
// Remembered so that a window opened later gets them; their setters also apply them at once to an
// open window.
bool vsync = true;
bool mouse_shown = true;
// Made on demand: init gives a default caption only when none was set, so a caption set before
// init is kept.
std::unique_ptr<std::string> caption;
std::unique_ptr<std::string> error_text;

// initialised spans init to quit; window_open is what open_window reports; parts_created tells
// close_window whether there are parts to free; glew_ready is never cleared, so GLEW is set up
// once per process.
bool initialised = false;
bool window_open = false;
bool parts_created = false;
bool glew_ready = false;
GLFWwindow* window = nullptr;
// The user asked the window to close: it is hidden and counts as closed, but its context lives
// on until close_window so that GL objects can still be freed.
bool closed_by_user = false;

// Input state by the older codes. `down` follows the events; `tapped` remembers a press until
// the end of the pump it arrived in; `seen` is what get_key answers for the whole frame.
constexpr int key_count = key::last + 1;
constexpr int button_count = mouse::last + 1;
std::array<bool, key_count> key_down{}, key_tapped{}, key_seen{};
std::array<bool, button_count> button_down{}, button_tapped{}, button_seen{};
// Sum of scroll offsets in GLFW's units; get_mouse_wheel truncates it, so two steps of 0.5 read as
// 1.
double wheel = 0;

// GLFW's printable range passes through unchanged, function keys and keypad digits are offset into
// their runs (GLFW_KEY_F3 gives key::f1 + 2 = 260), the listed special keys map one to one, and
// anything else gives -1, which on_key ignores.
int translate_key(int k) {
    if (k >= GLFW_KEY_SPACE && k <= GLFW_KEY_GRAVE_ACCENT) return k;
    if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F25) return key::f1 + (k - GLFW_KEY_F1);
    if (k >= GLFW_KEY_KP_0 && k <= GLFW_KEY_KP_9) return key::kp_0 + (k - GLFW_KEY_KP_0);
    switch (k) {
    case GLFW_KEY_ESCAPE:
        return key::esc;
    case GLFW_KEY_ENTER:
        return key::enter;
    case GLFW_KEY_TAB:
        return key::tab;
    case GLFW_KEY_BACKSPACE:
        return key::backspace;
    case GLFW_KEY_INSERT:
        return key::insert;
    case GLFW_KEY_DELETE:
        return key::del;
    case GLFW_KEY_RIGHT:
        return key::right;
    case GLFW_KEY_LEFT:
        return key::left;
    case GLFW_KEY_DOWN:
        return key::down;
    case GLFW_KEY_UP:
        return key::up;
    case GLFW_KEY_PAGE_UP:
        return key::pageup;
    case GLFW_KEY_PAGE_DOWN:
        return key::pagedown;
    case GLFW_KEY_HOME:
        return key::home;
    case GLFW_KEY_END:
        return key::end;
    case GLFW_KEY_CAPS_LOCK:
        return key::caps_lock;
    case GLFW_KEY_SCROLL_LOCK:
        return key::scroll_lock;
    case GLFW_KEY_NUM_LOCK:
        return key::kp_num_lock;
    case GLFW_KEY_PAUSE:
        return key::pause;
    case GLFW_KEY_KP_DECIMAL:
        return key::kp_decimal;
    case GLFW_KEY_KP_DIVIDE:
        return key::kp_divide;
    case GLFW_KEY_KP_MULTIPLY:
        return key::kp_multiply;
    case GLFW_KEY_KP_SUBTRACT:
        return key::kp_subtract;
    case GLFW_KEY_KP_ADD:
        return key::kp_add;
    case GLFW_KEY_KP_ENTER:
        return key::kp_enter;
    case GLFW_KEY_KP_EQUAL:
        return key::kp_equal;
    case GLFW_KEY_LEFT_SHIFT:
        return key::lshift;
    case GLFW_KEY_LEFT_CONTROL:
        return key::lctrl;
    case GLFW_KEY_LEFT_ALT:
        return key::lalt;
    case GLFW_KEY_LEFT_SUPER:
        return key::lsuper;
    case GLFW_KEY_RIGHT_SHIFT:
        return key::rshift;
    case GLFW_KEY_RIGHT_CONTROL:
        return key::rctrl;
    case GLFW_KEY_RIGHT_ALT:
        return key::ralt;
    case GLFW_KEY_RIGHT_SUPER:
        return key::rsuper;
    case GLFW_KEY_MENU:
        return key::menu;
    default:
        return -1;
    }
}

// The upper-case Latin-1 character a printable key types in the active layout, or -1 when it
// types none (another script, a dead key). GLFW's own codes name US key positions, so without
// this the key labelled Z reads 'Y' on a German keyboard.
int layout_character(int k, int scancode) {
    // Only printable positions are looked up; for every other key, and whenever this returns -1,
    // on_key falls back to translate_key and so to the US position.
    const bool printable = (k >= GLFW_KEY_APOSTROPHE && k <= GLFW_KEY_GRAVE_ACCENT) ||
                           k == GLFW_KEY_WORLD_1 || k == GLFW_KEY_WORLD_2;
    if (!printable) return -1;
    // Asking by scancode with GLFW_KEY_UNKNOWN gives the character the layout puts on that
    // physical key, or null when it has none.
    const char* name = glfwGetKeyName(GLFW_KEY_UNKNOWN, scancode);
    if (!name) return -1;
    const auto* u = reinterpret_cast<const unsigned char*>(name);
    int c = -1;
    // Accepts one visible ASCII byte, or a two-byte UTF-8 sequence led by 0xC2 or 0xC3, which
    // covers U+0080 to U+00FF: 'ä' is C3 A4, giving (0x03 << 6) | 0x24 = 0xE4.
    if (u[0] > 0x20 && u[0] < 0x7F && u[1] == 0)
        c = u[0];
    else if ((u[0] == 0xC2 || u[0] == 0xC3) && (u[1] & 0xC0) == 0x80 && u[2] == 0)
        c = ((u[0] & 0x1F) << 6) | (u[1] & 0x3F);
    // Space, controls and the range up to 0xA0, the no-break space included, type nothing usable
    // as a key code.
    if (c < 0x21 || (c > 0x7E && c < 0xA1)) return -1;
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    // Latin-1 lower case sits 0x20 above upper case, so 0xE4 becomes 0xC4; 0xF7 is the division
    // sign and 0xFF has no upper case in Latin-1, so both stay, as does 0xDF below the range.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    return c;
}

// The code each scancode was pressed as, so that its release clears the same key.
std::array<int, 512> pressed_as;

// A repeat counts as a press, so each one marks the key tapped again.
void on_key(GLFWwindow*, int k, int scancode, int action, int) {
    const bool known_scancode = scancode >= 0 && scancode < static_cast<int>(pressed_as.size());
    int code = -1;
    // A release clears what its press set, even if the layout changed in between; a release with
    // no press recorded is translated afresh.
    if (action == GLFW_RELEASE && known_scancode && pressed_as[scancode] >= 0) {
        code = pressed_as[scancode];
        pressed_as[scancode] = -1;
    } else {
        code = layout_character(k, scancode);
        if (code < 0) code = translate_key(k);
    }
    if (code < 0) return;
    if (action == GLFW_RELEASE) {
        key_down[code] = false;
    } else {
        key_down[code] = true;
        key_tapped[code] = true;
        // Scancodes outside the table cannot be remembered, so their release is translated afresh.
        if (known_scancode) pressed_as[scancode] = code;
    }
}

// Buttons past mouse::last are ignored; a press both holds and taps, so a click shorter than one
// frame is still seen.
void on_button(GLFWwindow*, int b, int action, int) {
    if (b < 0 || b >= button_count) return;
    if (action == GLFW_RELEASE) {
        button_down[b] = false;
    } else {
        button_down[b] = true;
        button_tapped[b] = true;
    }
}

void on_scroll(GLFWwindow*, double, double y) {
    wheel += y;
}

// Run on opening and closing so that no key held in an earlier window reads as held; -1 in
// pressed_as means no press is recorded.
void clear_input() {
    pressed_as.fill(-1);
    key_down.fill(false), key_tapped.fill(false), key_seen.fill(false);
    button_down.fill(false), button_tapped.fill(false), button_seen.fill(false);
    wheel = 0;
}

// A key is seen if held now or pressed since the last pump, so a press and release between two
// pumps still reads 1 for one frame; then the taps start over.
template <std::size_t N>
void snapshot(std::array<bool, N>& seen, std::array<bool, N>& down, std::array<bool, N>& tapped) {
    for (std::size_t i = 0; i < N; ++i) seen[i] = down[i] || tapped[i];
    tapped.fill(false);
}

// X11 places windows with signed 16-bit coordinates, and software drawing paths count a
// colour buffer's bytes in 32-bit signed integers: past either limit the X libraries abort or
// the server ends the process, so such sizes are refused before asking for a window.
bool size_displayable(unsigned short width, unsigned short height) {
    // 4096 by 4096 is 16777216 pixels and passes; 32767 by 32767 passes the side test but exceeds
    // 2^29 pixels and is refused.
    constexpr unsigned long max_side = 32767;
    constexpr unsigned long max_pixels = 1UL << 29; // 2 GiB at four bytes a pixel
    return width <= max_side && height <= max_side &&
           static_cast<unsigned long>(width) * height <= max_pixels;
}

// A null answer from glGetString is shown as "(unknown)", so the log stream is never handed a null
// pointer.
const char* gl_text(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "(unknown)";
}

// Matches the renderer string against Mesa's software rasterisers, only to choose which log line
// open_window writes.
bool software_renderer(const std::string& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (renderer.find(name) != std::string::npos) return true;
    return false;
}

GLint gl_int(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

void apply_cursor() {
    glfwSetInputMode(window, GLFW_CURSOR, mouse_shown ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
}

// Shared by poll_events and swap_frame; before init only the cache drop, the input snapshot and
// the screenshot step run.
void pump(bool swap) {
    parts::drop_archive_caches();
    if (initialised) {
        if (swap && window) glfwSwapBuffers(window);
        // Events that come in while the first pass waits on the server (a focus change does)
        // would otherwise sit unread until the next frame.
        glfwPollEvents();
        glfwPollEvents();
        // A close request is handled once: the window is hidden and marked closed until
        // close_window or the next open_window clears the mark.
        if (window && !closed_by_user && glfwWindowShouldClose(window)) {
            closed_by_user = true;
            glfwHideWindow(window);
            glfwPollEvents();
        }
    }
    // After all polling, so that events from both passes land in this frame's snapshot.
    snapshot(key_seen, key_down, key_tapped);
    snapshot(button_seen, button_down, button_tapped);
    parts::screenshot_step();
}

} // namespace

// Doubling from 2 in unsigned int, which cannot overflow here: 640 gives 1024, 0 and 1 give 2,
// 1024 stays 1024, and 40000 reaches 65536, which is cut to 32768.
unsigned short frame_copy_size(unsigned short d) {
    unsigned int v = 2;
    while (v < d) v *= 2;
    return v > 32768 ? 32768 : static_cast<unsigned short>(v);
}

std::vector<dimensions> list_resolutions(const std::vector<video_mode>& modes) {
    std::vector<dimensions> sizes;
    // Modes that differ only in refresh rate are merged before the list is cut to 255, so the
    // largest sizes stay however many rates each has.
    for (auto m = modes.rbegin(); m != modes.rend() && sizes.size() < 255; ++m) {
        // Modes whose colour bits do not add up to 24, such as 5-6-5, are skipped.
        if (m->red_bits + m->green_bits + m->blue_bits != 24) continue;
        dimensions d(static_cast<unsigned short>(m->width), static_cast<unsigned short>(m->height));
        if (std::find(sizes.begin(), sizes.end(), d) == sizes.end()) sizes.push_back(d);
    }
    return sizes;
}

// Null stores an empty text; the string is made on first use and lives until quit.
void set_error_string(const char* text) {
    if (!error_text) error_text.reset(new std::string);
    *error_text = text ? text : "";
}

const char* get_error_string() {
    return error_text ? error_text->c_str() : "";
}

// init_only replaces the flags, init_add sets bits and init_remove clears them; all three take
// effect at the next open_window.
void init_only(unsigned char flags) {
    flags_in_force = flags;
}
void init_add(unsigned char flags) {
    flags_in_force |= flags;
}
void init_remove(unsigned char flags) {
    flags_in_force &= static_cast<unsigned char>(~flags);
}
void set_antialiasing(unsigned char samples) {
    antialiasing = samples;
}
void set_depth_bits(unsigned char bits) {
    depth_bits = bits;
}
void set_stencil_bits(unsigned char bits) {
    stencil_bits = bits;
}

void set_vsync(bool on) {
    vsync = on;
    if (window) glfwSwapInterval(on ? 1 : 0);
}

void show_mouse(bool on) {
    mouse_shown = on;
    if (window) apply_cursor();
}

void set_caption(const char* text) {
    if (!text) return;
    if (!caption) caption.reset(new std::string);
    *caption = text;
    if (window) glfwSetWindowTitle(window, caption->c_str());
}

// Returns true at once when already initialised; otherwise it seeds the random generator from the
// clock, replaces the dimension globals with zeroed ones, starts GLFW and lists the primary
// monitor's modes.
bool init() {
    if (initialised) return true;
    seed_random(static_cast<unsigned>(std::time(nullptr)));

    // Deleting null is a no-op, which covers the first init and any init after quit.
    delete resolutions;
    delete desktop_resolution;
    delete resolution;
    delete framebuffer_dimensions;
    resolutions = new std::vector<dimensions>;
    desktop_resolution = new dimensions(0, 0);
    resolution = new dimensions(0, 0);
    framebuffer_dimensions = new dimensions(0, 0);

    if (!caption) caption.reset(new std::string("LUMO program"));

    if (!glfwInit()) {
        if (logging_enabled()) log_error << "LUMO Error: Couldn't initialize GLFW!" << endl;
        set_error_string("Couldn't initialize OpenGL Framework");
        return false;
    }

    // Without a primary monitor the list stays empty and the desktop size stays 0 by 0, which
    // open_window then uses for placing.
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        int count = 0;
        const GLFWvidmode* modes = glfwGetVideoModes(monitor, &count);
        std::vector<video_mode> listed;
        for (int i = 0; modes && i < count; ++i)
            listed.push_back({modes[i].width, modes[i].height, modes[i].redBits, modes[i].greenBits,
                              modes[i].blueBits});
        *resolutions = list_resolutions(listed);
        if (const GLFWvidmode* desktop = glfwGetVideoMode(monitor))
            *desktop_resolution = dimensions(static_cast<unsigned short>(desktop->width),
                                             static_cast<unsigned short>(desktop->height));
    }

    // Set only on success, so after a failed glfwInit the next init or open_window tries again.
    initialised = true;
    return true;
}

bool open_window(unsigned short width, unsigned short height, bool fullscreen) {
    // Opening starts the framework on demand; a window already open is closed first, freeing its
    // parts and input state.
    if (!initialised && !init()) {
        window_open = false;
        return false;
    }
    if (window_open) {
        close_window();
        if (logging_enabled()) log << "LUMO: Reopening window" << endl;
    }

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_SAMPLES, antialiasing);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, depth_bits);
    glfwWindowHint(GLFW_STENCIL_BITS, stencil_bits);
    // Shown only once placed, so it never flashes at the wrong spot.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);

    *resolution = dimensions(width, height);
    *framebuffer_dimensions = dimensions(frame_copy_size(width), frame_copy_size(height));

    // A refused size takes the same failure path as a window GLFW could not create.
    window = size_displayable(width, height)
                 ? glfwCreateWindow(width, height, caption->c_str(),
                                    fullscreen ? glfwGetPrimaryMonitor() : nullptr, nullptr)
                 : nullptr;
    if (!window) {
        if (logging_enabled()) log_error << "LUMO Error: Couldn't open window!" << endl;
        window_open = false;
        set_error_string("Couldn't open window");
        return false;
    }
    // Input from any earlier window is cleared before the callbacks start filling it.
    closed_by_user = false;
    clear_input();
    glfwSetKeyCallback(window, on_key);
    glfwSetMouseButtonCallback(window, on_button);
    glfwSetScrollCallback(window, on_scroll);
    // Made current before anything below queries or sets GL state or starts GLEW.
    glfwMakeContextCurrent(window);

    if (!fullscreen) {
        // Centred across and a quarter of the free height from the top: on a 1920 by 1080 desktop
        // an 800 by 600 window goes to 560, 120.
        int x = (static_cast<int>(desktop_resolution->first) - width) / 2;
        int y = (static_cast<int>(desktop_resolution->second) - height) / 4;
        glfwSetWindowPos(window, x, y);
    }
    glfwShowWindow(window);
    glfwSwapInterval(vsync ? 1 : 0);
    apply_cursor();

    // Each "got / asked" pair shows whether the driver honoured the hints; colour is set against
    // the 32 bits the four 8-bit hints ask for.
    if (logging_enabled()) {
        std::string renderer = gl_text(GL_RENDERER);
        log << "LUMO: Using OpenGL version: " << gl_text(GL_VERSION) << endl;
        log << "LUMO: Rendering with: " << renderer << endl;
        if (software_renderer(renderer))
            log << "LUMO: Couldn't get hardware acceleration!" << endl;
        else
            log << "LUMO: Hardware accelerated window succesfully opened!" << endl;
        int color = gl_int(GL_RED_BITS) + gl_int(GL_GREEN_BITS) + gl_int(GL_BLUE_BITS) +
                    gl_int(GL_ALPHA_BITS);
        log << "LUMO: Color bits: " << color << " / 32" << endl;
        log << "LUMO: Depth bits: " << gl_int(GL_DEPTH_BITS) << " / " << int(depth_bits) << endl;
        log << "LUMO: Stencil bits: " << gl_int(GL_STENCIL_BITS) << " / " << int(stencil_bits)
            << endl;
        log << "LUMO: Multisampling: " << gl_int(GL_SAMPLES) << " / " << int(antialiasing) << endl;
    }

    window_open = true;

    // GLEW is started only when flag 0x01 asks and only for the first window of the process, and
    // it must report OpenGL 2.0.
    if ((flags_in_force & 0x01) && !glew_ready) {
        if (glewInit() != GLEW_OK) {
            if (logging_enabled()) log_error << "LUMO Error: Couldn't initialize GLEW!" << endl;
            set_error_string("Couldn't initialize OpenGL Extension Wrangler");
            return false;
        }
        if (!glewIsSupported("GL_VERSION_2_0")) {
            if (logging_enabled()) log_error << "LUMO Error: OpenGL 2.0 not supported!" << endl;
            set_error_string("OpenGL 2.0 not supported");
            return false;
        }
        glew_ready = true;
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1);
    glColor4f(1, 1, 1, 1);

    // Set first: a damaged font throws out of here, and close_window must still free the
    // parts made before it.
    parts_created = true;
    // Built-in programs need GLEW's entry points, so they are skipped without it even when asked
    // for.
    if ((flags_in_force & 0x10) && glew_ready) parts::create_builtin_programs();
    if (flags_in_force & 0x08) parts::create_font();
    if (flags_in_force & 0x02) parts::create_frame_copies();
    if (flags_in_force & 0x04) parts::create_screenshot();
    return true;
}

void close_window() {
    // Parts are freed first, while the context is still current, because they hold GL objects.
    if (parts_created) {
        parts::destroy_builtin_programs();
        parts::destroy_font();
        parts::destroy_frame_copies();
        parts::destroy_screenshot();
        parts_created = false;
    }
    if (window) {
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window);
        window = nullptr;
    }
    // Clearing the close mark and the input leaves the state as if no window had been opened.
    closed_by_user = false;
    clear_input();
    window_open = false;
}

// Closes the window while GLFW still runs, frees the globals so they read null, and ends GLFW
// last; init may be called again afterwards.
void quit() {
    close_window();
    delete resolutions;
    delete desktop_resolution;
    delete resolution;
    delete framebuffer_dimensions;
    resolutions = nullptr;
    desktop_resolution = nullptr;
    resolution = nullptr;
    framebuffer_dimensions = nullptr;
    caption.reset();
    error_text.reset();
    parts::forget_archives();
    set_log_file(nullptr);
    set_error_log_file(nullptr);
    if (initialised) glfwTerminate();
    initialised = false;
}

void poll_events() {
    pump(false);
}
void swap_frame() {
    pump(true);
}

void sleep(double seconds) {
    // NaN sleeps not at all. An infinite time (a frame clock of rate 0 asks for one) would
    // overflow the tick count and return at once; about 31 years is as good as forever.
    if (!(seconds > 0)) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 1e9)));
}

// Seconds since glfwInit; 0 before init and after quit.
double get_time() {
    return initialised ? glfwGetTime() : 0.0;
}

// Out-of-range codes read 0; the answer is this frame's snapshot, not the live state.
int get_key(int k) {
    return k >= 0 && k < key_count && key_seen[k] ? 1 : 0;
}

int get_mouse_button(int b) {
    return b >= 0 && b < button_count && button_seen[b] ? 1 : 0;
}

// Either pointer may be null; without a window both read 0, and fractional positions truncate
// toward zero.
void get_mouse_position(int* x, int* y) {
    double fx = 0, fy = 0;
    if (window) glfwGetCursorPos(window, &fx, &fy);
    if (x) *x = static_cast<int>(fx);
    if (y) *y = static_cast<int>(fy);
}

void set_mouse_position(int x, int y) {
    if (window) glfwSetCursorPos(window, x, y);
}

// Truncates toward zero: 2.7 reads 2 and -1.5 reads -1.
int get_mouse_wheel() {
    return static_cast<int>(wheel);
}
void set_mouse_wheel(int position) {
    wheel = position;
}

// False after the user closed the window, whatever focus GLFW reports.
bool window_active() {
    return window && !closed_by_user && glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
}
bool window_inactive() {
    return !window_active();
}
bool window_opened() {
    return window && !closed_by_user;
}
bool window_closed() {
    return !window_opened();
}

unsigned char init_flags() {
    return flags_in_force;
}
bool glew_started() {
    return glew_ready;
}

bool has_gl_context() {
    return window != nullptr;
}

} // namespace lumo
