// The one window with its OpenGL context, start-up and shutdown, the frame pump, time and input.
// Depends on: GLFW 3 and GLEW (inside window.cpp only), the loggers, the optional parts' hooks.
#pragma once
#include <utility>
#include <vector>

namespace lumo {

// Key codes of get_key: printable keys by their upper-case character, special keys from 256.
namespace key {
constexpr int space = 32;
constexpr int special = 256;
constexpr int esc = 257;
constexpr int f1 = 258; // f1 + n - 1 up to F25
constexpr int f5 = 262;
constexpr int f12 = 269;
constexpr int f25 = 282;
constexpr int up = 283;
constexpr int down = 284;
constexpr int left = 285;
constexpr int right = 286;
constexpr int lshift = 287;
constexpr int rshift = 288;
constexpr int lctrl = 289;
constexpr int rctrl = 290;
constexpr int lalt = 291;
constexpr int ralt = 292;
constexpr int tab = 293;
constexpr int enter = 294;
constexpr int backspace = 295;
constexpr int insert = 296;
constexpr int del = 297;
constexpr int pageup = 298;
constexpr int pagedown = 299;
constexpr int home = 300;
constexpr int end = 301;
constexpr int kp_0 = 302; // kp_0 + n up to keypad 9
constexpr int kp_divide = 312;
constexpr int kp_multiply = 313;
constexpr int kp_subtract = 314;
constexpr int kp_add = 315;
constexpr int kp_decimal = 316;
constexpr int kp_equal = 317;
constexpr int kp_enter = 318;
constexpr int kp_num_lock = 319;
constexpr int caps_lock = 320;
constexpr int scroll_lock = 321;
constexpr int pause = 322;
constexpr int lsuper = 323;
constexpr int rsuper = 324;
constexpr int menu = 325;
constexpr int last = menu;
} // namespace key

// Mouse buttons of get_mouse_button: 0 to 7.
namespace mouse {
constexpr int left = 0;
constexpr int right = 1;
constexpr int middle = 2;
constexpr int last = 7;
} // namespace mouse

using dimensions = std::pair<unsigned short, unsigned short>;

// Null before init and after quit.
extern dimensions* resolution;
extern dimensions* desktop_resolution;
extern std::vector<dimensions>* resolutions;
extern dimensions* framebuffer_dimensions;

void init_only(unsigned char flags);
void init_add(unsigned char flags);
void init_remove(unsigned char flags);
void set_antialiasing(unsigned char samples);
void set_depth_bits(unsigned char bits);
void set_stencil_bits(unsigned char bits);
void set_vsync(bool on);
void show_mouse(bool on);
void set_caption(const char* text);
const char* get_error_string();

bool init();
bool open_window(unsigned short width, unsigned short height, bool fullscreen);
void close_window();
void quit();
void poll_events();
void swap_frame();

void sleep(double seconds);
double get_time();
int get_key(int key);
int get_mouse_button(int button);
void get_mouse_position(int* x, int* y);
void set_mouse_position(int x, int y);
int get_mouse_wheel();
void set_mouse_wheel(int position);
bool window_active();
bool window_inactive();
bool window_opened();
bool window_closed();

// Internal to the framework.
void set_error_string(const char* text);
// Frame-copy size of one window dimension: the next power of two, at least 2; above 32768 no
// power of two fits the 16-bit size, so it stops at the largest.
unsigned short frame_copy_size(unsigned short d);
// A video mode as the windowing library reports it, in ascending order, one per refresh rate.
struct video_mode {
    int width, height, red_bits, green_bits, blue_bits;
};
// The sizes of the 24-bit modes, largest first, each once, at most 255.
std::vector<dimensions> list_resolutions(const std::vector<video_mode>& modes);
// The init flags in force, and whether GLEW has started in this process.
unsigned char init_flags();
bool glew_started();
// True while an OpenGL context is current (also after the user closed the window, until
// close_window), so that freeing GL objects can be skipped once it is gone.
bool has_gl_context();

} // namespace lumo
