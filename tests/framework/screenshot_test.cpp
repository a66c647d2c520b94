// Screenshots: keys through the X server, the save spread over pumps, number probing, the BMP
// layout and the failures. Depends on: lumo window and screenshot modules; Xvfb with XTest.
#include "gl_fixture.h"
#include "log_capture.h"
#include "screenshot.h"
#include "test_paths.h"
#include "window.h"
#include "x11_driver.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

// Key events through the X server; the focus is taken again before each, since another test's
// window may have taken it meanwhile.
class x_keyboard {
  public:
    bool focus() {
        for (int tries = 0; tries < 400; ++tries) {
            window = x.find_window_of_process(getpid());
            if (window && x.viewable(window)) {
                x.focus(window);
                return true;
            }
            lumo::poll_events();
            usleep(5000);
        }
        return false;
    }
    void key(x11_driver::keysym sym, bool down) {
        x.focus(window);
        if (down) {
            x.key_down(sym);
        } else {
            x.key_up(sym);
        }
    }

  private:
    x11_driver x;
    x11_driver::window_id window = 0;
};

std::vector<unsigned char> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t u32(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
unsigned u16(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | b[at + 1] << 8;
}

std::vector<unsigned char> read_rgba(int w, int h) {
    std::vector<unsigned char> p(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    EXPECT_EQ(p[4 * (w - 1)], static_cast<unsigned char>((w - 1) * 7)) << "the pattern was drawn";
    return p;
}

// The header fields and the rows against the picture OpenGL gave.
void expect_bmp(const std::vector<unsigned char>& file, int w, int h,
                const std::vector<unsigned char>& rgba) {
    const unsigned pad = w % 4;
    const size_t row = 3 * w + pad;
    ASSERT_EQ(file.size(), row * h + 54);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(file, 2), row * h + 54);
    EXPECT_EQ(u32(file, 6), 0u);
    EXPECT_EQ(u32(file, 10), 54u);
    EXPECT_EQ(u32(file, 14), 40u);
    EXPECT_EQ(u32(file, 18), static_cast<std::uint32_t>(w));
    EXPECT_EQ(u32(file, 22), static_cast<std::uint32_t>(h));
    EXPECT_EQ(u16(file, 26), 1u);
    EXPECT_EQ(u16(file, 28), 24u);
    EXPECT_EQ(u32(file, 30), 0u);
    EXPECT_EQ(u32(file, 34), row * h);
    for (size_t i = 38; i < 54; ++i) EXPECT_EQ(file[i], 0) << "header byte " << i;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* px = &file[54 + y * row + 3 * x];
            const unsigned char* want = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            ASSERT_EQ(px[0], want[2]) << x << "," << y;
            ASSERT_EQ(px[1], want[1]) << x << "," << y;
            ASSERT_EQ(px[2], want[0]) << x << "," << y;
        }
        for (unsigned p = 0; p < pad; ++p) ASSERT_EQ(file[54 + y * row + 3 * w + p], 0);
    }
}

class screenshot_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(lumo::init()); }
    static void TearDownTestSuite() { lumo::quit(); }
    void SetUp() override {
        old_dir = fs::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        fs::current_path(test_paths::scratch_dir(std::string("screenshot_") + info->name()));
        fs::create_directory("screenshots");
    }
    void TearDown() override {
        lumo::close_window();
        lumo::init_add(0x04);
        fs::current_path(old_dir);
    }
    void open(unsigned short w, unsigned short h) {
        ASSERT_TRUE(lumo::open_window(w, h, false)) << lumo::get_error_string();
        ASSERT_NE(lumo::screenshot, nullptr);
    }
    static std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator("screenshots"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path old_dir;
};

const std::string taken_0000 = "LUMO: Screenshot 'screenshots/0000.bmp' taken";

TEST_F(screenshot_test, f12_saves_over_seven_pumps_and_a_held_key_saves_once) {
    open(70, 50);
    x_keyboard keys;
    ASSERT_TRUE(keys.focus());
    gl_fixture::paint_pattern(70, 50);
    std::vector<unsigned char> rgba = read_rgba(70, 50);

    log_capture cap;
    keys.key(XK_F12, true);
    // The pump that first sees the key reads the picture.
    int pumps = 0;
    do {
        lumo::poll_events();
        ASSERT_LT(++pumps, 400) << "F12 never arrived";
        if (!lumo::get_key(lumo::key::f12)) usleep(5000);
    } while (!lumo::get_key(lumo::key::f12));
    glClear(GL_COLOR_BUFFER_BIT); // later pumps must not read the picture again
    lumo::poll_events();          // probing
    EXPECT_TRUE(files().empty());
    for (int i = 0; i < 4; ++i) lumo::poll_events(); // file, header, two halves of the rows
    EXPECT_EQ(files(), std::vector<std::string>{"0000.bmp"});
    EXPECT_TRUE(cap.out_lines().empty());
    lumo::poll_events();
    EXPECT_EQ(cap.out_lines(), std::vector<std::string>{taken_0000});
    expect_bmp(slurp("screenshots/0000.bmp"), 70, 50, rgba);

    // Held over many pumps, and F5 pressed while F12 is still down: nothing more.
    for (int i = 0; i < 20; ++i) lumo::poll_events();
    keys.key(XK_F5, true);
    for (int i = 0; i < 20; ++i) lumo::poll_events();
    EXPECT_EQ(files(), std::vector<std::string>{"0000.bmp"});

    // Both released, then a new press: the next number.
    keys.key(XK_F12, false);
    keys.key(XK_F5, false);
    for (int i = 0; i < 400 && lumo::get_key(lumo::key::f5); ++i) {
        lumo::poll_events();
        usleep(5000);
    }
    lumo::poll_events();
    keys.key(XK_F5, true);
    for (int i = 0; i < 400 && !lumo::get_key(lumo::key::f5); ++i) {
        lumo::poll_events();
        usleep(5000);
    }
    keys.key(XK_F5, false);
    for (int i = 0; i < 8; ++i) lumo::poll_events();
    EXPECT_EQ(files(), (std::vector<std::string>{"0000.bmp", "0001.bmp"}));
}

TEST_F(screenshot_test, first_free_number_fills_a_gap) {
    open(16, 16);
    std::ofstream("screenshots/0000.bmp") << "x";
    std::ofstream("screenshots/0002.bmp") << "x";
    lumo::screenshot->take_screenshot(-1);
    lumo::screenshot->finish_saving();
    EXPECT_EQ(files(), (std::vector<std::string>{"0000.bmp", "0001.bmp", "0002.bmp"}));
    EXPECT_EQ(slurp("screenshots/0001.bmp").size(), 16u * 16 * 3 + 54);
    EXPECT_EQ(slurp("screenshots/0002.bmp").size(), 1u);
}

TEST_F(screenshot_test, rows_are_padded_to_four_bytes) {
    struct size_case {
        unsigned short w, h;
        size_t file_size;
    };
    const size_case cases[] = {
        {513, 2, 3134}, {512, 512, 512 * 512 * 3 + 54}, {5, 3, 3 * 16 + 54}, {2, 1, 8 + 54}};
    for (const size_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        open(c.w, c.h);
        gl_fixture::paint_pattern(c.w, c.h);
        std::vector<unsigned char> rgba = read_rgba(c.w, c.h);
        lumo::screenshot->take_screenshot("shot.bmp");
        lumo::screenshot->finish_saving();
        std::vector<unsigned char> file = slurp("shot.bmp");
        EXPECT_EQ(file.size(), c.file_size);
        expect_bmp(file, c.w, c.h, rgba);
    }
}

// A caller's pack state (rows longer than the window, skips, wide alignment) must neither move
// the picture nor make the read-back write past its buffer, and is the caller's again afterwards.
TEST_F(screenshot_test, the_callers_pixel_pack_state_is_set_aside) {
    const int w = 37, h = 9;
    open(w, h);
    gl_fixture::paint_pattern(w, h);
    std::vector<unsigned char> rgba = read_rgba(w, h);
    const struct {
        GLenum name;
        GLint value;
    } state[] = {{GL_PACK_ROW_LENGTH, 4096},
                 {GL_PACK_SKIP_ROWS, 5},
                 {GL_PACK_SKIP_PIXELS, 3},
                 {GL_PACK_ALIGNMENT, 8}};
    for (auto& s : state) glPixelStorei(s.name, s.value);
    lumo::screenshot->take_screenshot("shot.bmp");
    lumo::screenshot->finish_saving();
    for (auto& s : state) {
        GLint v = -1;
        glGetIntegerv(s.name, &v);
        EXPECT_EQ(v, s.value) << std::hex << s.name;
        glPixelStorei(s.name, s.name == GL_PACK_ALIGNMENT ? 4 : 0);
    }
    expect_bmp(slurp("shot.bmp"), w, h, rgba);
}

TEST_F(screenshot_test, missing_folder_reports_and_writes_nothing) {
    open(16, 16);
    fs::remove("screenshots");
    log_capture cap;
    lumo::screenshot->take_screenshot(-1);
    for (int i = 0; i < 10; ++i) lumo::poll_events();
    EXPECT_EQ(cap.err_lines(),
              std::vector<std::string>{"LUMO Error: Couldn't make a file for a screenshot!"});
    EXPECT_STREQ(lumo::get_error_string(), "Couldn't make a file for a screenshot");
    EXPECT_TRUE(cap.out().empty());
    EXPECT_FALSE(fs::exists("screenshots"));
}

TEST_F(screenshot_test, a_name_too_long_for_the_field_writes_nothing) {
    open(16, 16);
    const std::string long_name = std::string(100, 'a'); // 100 characters plus the zero
    const std::string cut = long_name.substr(0, 99);
    log_capture cap;
    lumo::screenshot->take_screenshot(long_name.c_str());
    lumo::screenshot->finish_saving();
    EXPECT_EQ(cap.err_lines(),
              std::vector<std::string>{"LUMO Error: Couldn't make a file for a screenshot!"});
    EXPECT_FALSE(fs::exists(long_name));
    EXPECT_FALSE(fs::exists(cut));

    lumo::screenshot->take_screenshot(cut.c_str()); // 99 characters fit
    lumo::screenshot->finish_saving();
    EXPECT_TRUE(fs::exists(cut));
}

TEST_F(screenshot_test, a_given_number_replaces_its_file_without_probing) {
    open(16, 16);
    std::ofstream("screenshots/0007.bmp") << std::string(5000, 'x');
    log_capture cap;
    lumo::screenshot->take_screenshot(7);
    for (int i = 0; i < 4; ++i) lumo::poll_events();
    EXPECT_TRUE(cap.out().empty());
    lumo::poll_events(); // five pumps after the call: no probing step
    EXPECT_EQ(cap.out_lines(),
              std::vector<std::string>{"LUMO: Screenshot 'screenshots/0007.bmp' taken"});
    EXPECT_EQ(files(), std::vector<std::string>{"0007.bmp"});
    EXPECT_EQ(slurp("screenshots/0007.bmp").size(), 16u * 16 * 3 + 54);
}

// A file-size limit fails the writes as a full disk would: at the first byte, amid the rows, and
// at the last byte, which only the close writes out. The save is an error, not a picture, and
// leaves no short file of its own; a file it was told to write over stays as the writes left it.
// With room again the same save is whole.
TEST_F(screenshot_test, a_screenshot_not_written_whole_is_reported_and_its_own_file_removed) {
    struct limit_case {
        unsigned short w, h;
        rlim_t bytes;
        bool there_before;
    };
    const limit_case cases[] = {{16, 16, 0, false},
                                {128, 96, 20000, false},
                                {16, 16, 16 * 16 * 3 + 53, false},
                                {16, 16, 100, true}};
    const std::string failed = "LUMO Error: Couldn't write the screenshot 'screenshots/0002.bmp'!";
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN); // else the signal ends the process
    for (const limit_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " limit " +
                     std::to_string(c.bytes));
        open(c.w, c.h);
        if (c.there_before) std::ofstream("screenshots/0002.bmp") << std::string(5000, 'x');
        log_capture cap;
        const rlimit small{c.bytes, old_limit.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        lumo::screenshot->take_screenshot(2);
        lumo::screenshot->finish_saving();
        setrlimit(RLIMIT_FSIZE, &old_limit);
        EXPECT_EQ(cap.err_lines(), std::vector<std::string>{failed});
        EXPECT_STREQ(lumo::get_error_string(), "Couldn't write a screenshot");
        EXPECT_TRUE(cap.out().empty());
        if (c.there_before) {
            EXPECT_EQ(slurp("screenshots/0002.bmp").size(), c.bytes);
        } else {
            EXPECT_TRUE(files().empty());
        }

        cap.clear();
        lumo::screenshot->take_screenshot(2);
        lumo::screenshot->finish_saving();
        EXPECT_TRUE(cap.err().empty());
        EXPECT_EQ(cap.out_lines(),
                  std::vector<std::string>{"LUMO: Screenshot 'screenshots/0002.bmp' taken"});
        EXPECT_EQ(slurp("screenshots/0002.bmp").size(), std::size_t(c.w) * 3 * c.h + 54);
        fs::remove("screenshots/0002.bmp");
    }
    std::signal(SIGXFSZ, old_handler);
}

// The number is chosen a frame before its file is made. Whatever takes the name meanwhile (a
// second copy of the game, any program) keeps its bytes and the picture goes to the next free
// number; a save that then fails removes its own file only.
TEST_F(screenshot_test, a_number_taken_after_it_was_chosen_is_skipped) {
    open(16, 16);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "good");
        for (const std::string& name : files()) fs::remove("screenshots/" + name);
        log_capture cap;
        lumo::screenshot->take_screenshot(-1);
        ASSERT_TRUE(lumo::screenshot->proceed_saving(-1, nullptr)); // 0000 is free
        std::ofstream("screenshots/0000.bmp") << "another program's";
        const rlimit none{0, old_limit.rlim_max};
        if (fails) {
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
        }
        lumo::screenshot->finish_saving();
        setrlimit(RLIMIT_FSIZE, &old_limit);
        EXPECT_EQ(test_paths::read_file("screenshots/0000.bmp"), "another program's");
        if (fails) {
            EXPECT_EQ(cap.err_lines(),
                      std::vector<std::string>{
                          "LUMO Error: Couldn't write the screenshot 'screenshots/0001.bmp'!"});
            EXPECT_TRUE(cap.out().empty());
            EXPECT_EQ(files(), std::vector<std::string>{"0000.bmp"});
        } else {
            EXPECT_TRUE(cap.err().empty());
            EXPECT_EQ(cap.out_lines(),
                      std::vector<std::string>{"LUMO: Screenshot 'screenshots/0001.bmp' taken"});
            EXPECT_EQ(slurp("screenshots/0001.bmp").size(), 16u * 16 * 3 + 54);
        }
    }
    std::signal(SIGXFSZ, old_handler);
}

TEST_F(screenshot_test, a_new_request_or_closing_completes_the_save_under_way) {
    open(16, 16);
    lumo::screenshot->take_screenshot(-1);
    lumo::poll_events();
    lumo::screenshot->take_screenshot(5);
    EXPECT_EQ(slurp("screenshots/0000.bmp").size(), 16u * 16 * 3 + 54);
    lumo::close_window();
    EXPECT_EQ(lumo::screenshot, nullptr);
    EXPECT_EQ(slurp("screenshots/0005.bmp").size(), 16u * 16 * 3 + 54);
}

TEST_F(screenshot_test, the_last_free_number_then_all_numbers_taken) {
    open(4, 4);
    for (int i = 0; i < 9999; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "screenshots/%.4i.bmp", i);
        std::ofstream{name};
    }
    lumo::screenshot->take_screenshot(-1); // only 9999 is free
    lumo::screenshot->finish_saving();
    EXPECT_EQ(slurp("screenshots/9999.bmp").size(), 4u * 4 * 3 + 54);

    log_capture cap;
    lumo::screenshot->take_screenshot(-1);
    lumo::screenshot->finish_saving();
    EXPECT_EQ(cap.err_lines(), std::vector<std::string>{"LUMO Error: Couldn't take a screenshot!"});
    EXPECT_STREQ(lumo::get_error_string(), "Couldn't take a screenshot");
    EXPECT_FALSE(fs::exists("screenshots/10000.bmp"));

    // The last number, taken after it was chosen: no number is left.
    fs::remove("screenshots/9999.bmp");
    cap.clear();
    lumo::screenshot->take_screenshot(-1);
    ASSERT_TRUE(lumo::screenshot->proceed_saving(-1, nullptr));
    std::ofstream("screenshots/9999.bmp") << "x";
    lumo::screenshot->finish_saving();
    EXPECT_EQ(cap.err_lines(), std::vector<std::string>{"LUMO Error: Couldn't take a screenshot!"});
    EXPECT_EQ(test_paths::read_file("screenshots/9999.bmp"), "x");
    EXPECT_FALSE(fs::exists("screenshots/10000.bmp"));
}

// The picture is read at the size the window was asked for, whatever size the window has been
// given since from outside: the file always has that size, and the read never runs past the
// buffer (which AddressSanitizer sees through the driver's copies).
TEST_F(screenshot_test, a_window_resized_from_outside_still_saves_the_asked_size) {
    for (auto [w, h] : {std::pair{40u, 30u}, {300u, 200u}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        open(128, 96);
        x11_driver x;
        const auto window = x.find_window_of_process(getpid());
        ASSERT_TRUE(x.resize(window, w, h));
        for (int i = 0; i < 3; ++i) {
            glClearColor(0.2f, 0.4f, 0.6f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            lumo::swap_frame();
        }
        lumo::screenshot->take_screenshot(3);
        lumo::screenshot->finish_saving();
        const std::vector<unsigned char> file = slurp("screenshots/0003.bmp");
        ASSERT_EQ(file.size(), 128u * 96 * 3 + 54);
        // Bottom-left: the picture; top-right: black where the window no longer reaches.
        const size_t top_right = 54 + 95 * 128 * 3 + 127 * 3;
        EXPECT_EQ(file[54 + 2], 51) << "the picture's red";
        EXPECT_EQ(file[top_right + 2], w < 128 ? 0 : 51);
        lumo::close_window();
    }
}

TEST_F(screenshot_test, no_handler_without_its_flag) {
    lumo::init_remove(0x04);
    ASSERT_TRUE(lumo::open_window(16, 16, false));
    EXPECT_EQ(lumo::screenshot, nullptr);
    lumo::poll_events();
}

} // namespace
