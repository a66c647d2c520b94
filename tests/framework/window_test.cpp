// Window, frame pump, settings and failures, on a real context under Xvfb.
// Depends on: lumo window module, the log capture; the optional parts' hooks are recorded here.
#include "log.h"
#include "log_capture.h"
#include "parts.h"
#include "window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
std::vector<std::string> calls;
} // namespace

// Strong hooks recording the order in which the window module drives the optional parts.
namespace lumo::parts {
void create_builtin_programs() {
    calls.push_back("create programs");
}
void destroy_builtin_programs() {
    calls.push_back("destroy programs");
}
void create_font() {
    calls.push_back("create font");
}
void destroy_font() {
    calls.push_back("destroy font");
}
void create_frame_copies() {
    calls.push_back("create copies");
}
void destroy_frame_copies() {
    calls.push_back("destroy copies");
}
void create_screenshot() {
    calls.push_back("create screenshot");
}
void destroy_screenshot() {
    calls.push_back("destroy screenshot");
}
void screenshot_step() {
    calls.push_back("screenshot step");
}
void drop_archive_caches() {
    calls.push_back("drop caches");
}
void forget_archives() {
    calls.push_back("forget archives");
}
} // namespace lumo::parts

namespace {

class window : public ::testing::Test {
  protected:
    void SetUp() override {
        lumo::init_only(0x1F);
        lumo::set_logging(true);
        calls.clear();
    }
    void TearDown() override { lumo::quit(); }
};

TEST_F(window, frame_copy_sizes_follow_the_window) {
    struct {
        unsigned short w, h, fw, fh;
    } cases[] = {{512, 512, 512, 512}, {640, 480, 1024, 512}, {3, 2, 4, 2}, {1, 513, 2, 1024}};
    for (auto c : cases) {
        log_capture cap;
        ASSERT_TRUE(lumo::open_window(c.w, c.h, false)) << lumo::get_error_string();
        EXPECT_EQ(*lumo::resolution, lumo::dimensions(c.w, c.h));
        EXPECT_EQ(*lumo::framebuffer_dimensions, lumo::dimensions(c.fw, c.fh)) << c.w << "x" << c.h;
    }
}

TEST_F(window, reopening_closes_the_parts_first_and_logs_once) {
    log_capture cap;
    ASSERT_TRUE(lumo::open_window(64, 48, false));
    cap.clear();
    calls.clear();
    ASSERT_TRUE(lumo::open_window(32, 32, false));
    std::vector<std::string> expected = {"destroy programs",   "destroy font",     "destroy copies",
                                         "destroy screenshot", "create programs",  "create font",
                                         "create copies",      "create screenshot"};
    EXPECT_EQ(calls, expected);
    auto lines = cap.out_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "LUMO: Reopening window");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "LUMO: Reopening window"), 1);
    EXPECT_EQ(cap.err(), "") << "GLEW must not start again";
    EXPECT_TRUE(lumo::window_opened());
}

TEST_F(window, open_logs_the_context_it_got) {
    log_capture cap;
    lumo::set_depth_bits(24);
    lumo::set_stencil_bits(8);
    lumo::set_antialiasing(0);
    bool ok = lumo::open_window(64, 64, false);
    lumo::set_depth_bits(0);
    lumo::set_stencil_bits(0);
    lumo::set_antialiasing(4);
    ASSERT_TRUE(ok);
    auto lines = cap.out_lines();
    ASSERT_EQ(lines.size(), 7u) << cap.out();
    EXPECT_EQ(lines[0].rfind("LUMO: Using OpenGL version: ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("LUMO: Rendering with: ", 0), 0u);
    // Under Xvfb the renderer is always Mesa's software rasterizer.
    EXPECT_EQ(lines[2], "LUMO: Couldn't get hardware acceleration!");
    EXPECT_EQ(lines[3], "LUMO: Color bits: 32 / 32");
    EXPECT_EQ(lines[4], "LUMO: Depth bits: 24 / 24");
    EXPECT_EQ(lines[5], "LUMO: Stencil bits: 8 / 8");
    EXPECT_EQ(lines[6], "LUMO: Multisampling: 0 / 0");
}

TEST_F(window, logging_off_silences_the_lines) {
    lumo::set_logging(false);
    log_capture cap;
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    EXPECT_EQ(cap.out(), "");
}

TEST_F(window, pump_drops_caches_first_and_steps_screenshots_last) {
    log_capture cap;
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    calls.clear();
    lumo::poll_events();
    lumo::swap_frame();
    std::vector<std::string> expected = {"drop caches", "screenshot step", "drop caches",
                                         "screenshot step"};
    EXPECT_EQ(calls, expected);
}

TEST_F(window, quit_closes_everything_and_is_harmless_twice) {
    lumo::quit();
    EXPECT_EQ(lumo::resolution, nullptr);
    log_capture cap;
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    EXPECT_GT(lumo::get_time(), 0.0);
    ASSERT_NE(lumo::resolutions, nullptr);
    EXPECT_FALSE(lumo::resolutions->empty());
    EXPECT_EQ(*lumo::desktop_resolution, lumo::dimensions(1024, 768));
    calls.clear();
    lumo::quit();
    std::vector<std::string> expected = {"destroy programs", "destroy font", "destroy copies",
                                         "destroy screenshot", "forget archives"};
    EXPECT_EQ(calls, expected);
    for (const void* p :
         {(const void*)lumo::resolution, (const void*)lumo::desktop_resolution,
          (const void*)lumo::resolutions, (const void*)lumo::framebuffer_dimensions})
        EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(lumo::window_opened());
    EXPECT_EQ(lumo::get_time(), 0.0);
    lumo::quit();
    lumo::poll_events();
    EXPECT_EQ(lumo::get_key(lumo::key::esc), 0);
    // A later init starts over.
    ASSERT_TRUE(lumo::init());
    EXPECT_EQ(*lumo::resolution, lumo::dimensions(0, 0));
    EXPECT_FALSE(lumo::resolutions->empty());
}

TEST_F(window, error_text_lives_from_failure_to_quit) {
    EXPECT_STREQ(lumo::get_error_string(), "");
    log_capture cap;
    // A zero-sized window is refused by the windowing library.
    EXPECT_FALSE(lumo::open_window(0, 0, false));
    EXPECT_EQ(cap.err(), "LUMO Error: Couldn't open window!\n");
    EXPECT_STREQ(lumo::get_error_string(), "Couldn't open window");
    EXPECT_FALSE(lumo::window_opened());
    EXPECT_EQ(*lumo::resolution, lumo::dimensions(0, 0));
    ASSERT_TRUE(lumo::open_window(64, 64, false));
    EXPECT_STREQ(lumo::get_error_string(), "Couldn't open window");
    lumo::quit();
    EXPECT_STREQ(lumo::get_error_string(), "");
}

} // namespace
