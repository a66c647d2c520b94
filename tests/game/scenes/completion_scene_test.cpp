// Episode-completion scene: the three scripts with their lines, images, sounds and shakes, the
// theme switch frames, the ESC skip at its edges, and the theme state read on construction.
// Depends on: the game's completion scene, settings files, the built game folder, a window.
#include "scenes/completion_scene.h"

#include "../../framework/gl_fixture.h"
#include "maths.h"
#include "scenes/menu.h"
#include "world/key_reader.h"
#include "audio/scene_sound.h"
#include "files/settings_files.h"
#include "../game_window.h"
#include "test_paths.h"

#include "archive.h"
#include "log.h"
#include "audio/sound.h"
#include "window.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Read by the key reader that SetUp installs: ESC reads as pressed only while this is true, so a
// test presses or releases ESC by flipping it between updates.
bool esc_held = false;
// Counts the plays of each sound through scene_sound_play, keyed by the sound's address; it is
// cleared in SetUp and at the start of each case loop, so the counts belong to one scene.
std::map<const sound*, int> plays;

// The starting theme states that make() can give a scene: first_unlock sets neither flag,
// repeat_unlock sets only unlocked_before, and theme_on sets both.
enum class theme_case { first_unlock, repeat_unlock, theme_on };

class completion : public ::testing::Test {
  protected:
    // Runs once for the whole suite: it keeps the working directory for TearDown, silences logging
    // and opens one 512x512 window that every test shares; a failed open stops the suite with the
    // library's error string.
    static void SetUpTestSuite() {
        old_dir_ = std::filesystem::current_path();
        lumo::set_logging(false);
        game_window::use_game_archives();
        ASSERT_TRUE(lumo::open_window(512, 512, false)) << lumo::get_error_string();
    }
    // Closes the shared window, turns logging back on and puts back the real key reader that SetUp
    // replaced.
    static void TearDownTestSuite() {
        lumo::quit();
        lumo::set_logging(true);
        player_key_reader = lumo::get_key;
    }
    void SetUp() override {
        // Particles, shakes and noise take random turns: the same ones every run.
        lumo::seed_random(1);
        // Each test works inside its own scratch folder, named after the test and holding an empty
        // content folder, so settings written by one test (such as unlock_pink_theme) are not
        // there for another.
        std::string dir = test_paths::scratch_dir(
            std::string("completion_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir + "/content");
        std::filesystem::current_path(dir);
        esc_held = false;
        plays.clear();
        player_key_reader = [](int key) { return int(key == lumo::key::esc && esc_held); };
        // Sounds are counted instead of being played.
        scene_sound_play = [](sound& s) { ++plays[&s]; };
    }
    void TearDown() override { std::filesystem::current_path(old_dir_); }

    // The constructor reads the theme state, and this overwrites both flags afterwards, so the
    // case does not depend on any settings file on disk.
    static std::unique_ptr<completion_scene> make(theme_case c) {
        auto s = std::make_unique<completion_scene>("First light");
        s->theme_was_on = c == theme_case::theme_on;
        s->unlocked_before = c != theme_case::first_unlock;
        return s;
    }
    static std::vector<std::string> texts(const completion_scene& s) {
        std::vector<std::string> out;
        for (const completion_line& l : s.lines) out.push_back(l.text);
        return out;
    }
    static std::filesystem::path old_dir_;
};
std::filesystem::path completion::old_dir_;

} // namespace

// Each case runs exactly 1020 updates. Frame must grow by one per update, finished must come only
// at 1020, and every frame from 941 to 1019 must be closing; theme_on and theme_off come only at
// 580 and 940, and only in cases that switch the theme.
TEST_F(completion, each_case_runs_its_script_and_switches_the_theme_at_580_and_940) {
    struct expectation {
        theme_case c;
        std::vector<std::string> lines;
        std::vector<float> ys;
        bool title, pink, both;
        int scene1, scene2;
        bool switches;
    };
    // For each case: the final script lines and their y positions, which image flag ends set, how
    // often each scene sound played, and whether the theme switches.
    const expectation cases[] = {
        {theme_case::first_unlock,
         {"You have unlocked", "theme!"},
         {-2.5f, 0.8f},
         true,
         true,
         false,
         4,
         0,
         true},
        {theme_case::repeat_unlock,
         {"You have unlocked", "no, wait", "You already had unlocked", "theme!"},
         {-3.2f, -2.3f, -1.4f, 1.9f},
         false,
         false,
         true,
         5,
         0,
         true},
        {theme_case::theme_on,
         {"You just completed", "an episode", "in", "theme!"},
         {-3.2f, -2.3f, -1.4f, 1.9f},
         false,
         false,
         true,
         3,
         1,
         false},
    };
    for (const expectation& e : cases) {
        SCOPED_TRACE(int(e.c));
        plays.clear();
        auto s = make(e.c);
        std::map<completion_result, std::vector<int>> frames;
        for (int f = 1; f <= 1020; ++f) {
            completion_result r = s->update();
            ASSERT_EQ(s->frame, f);
            // Only event results are kept, as lists of frames, so a repeated or misplaced event
            // shows up as a list mismatch.
            if (r != completion_result::running && r != completion_result::closing)
                frames[r].push_back(f);
            if (f >= 941 && f <= 1019) {
                EXPECT_EQ(r, completion_result::closing) << f;
            }
        }
        EXPECT_EQ(frames[completion_result::finished], std::vector<int>{1020});
        EXPECT_EQ(frames[completion_result::theme_on],
                  e.switches ? std::vector<int>{580} : std::vector<int>{});
        EXPECT_EQ(frames[completion_result::theme_off],
                  e.switches ? std::vector<int>{940} : std::vector<int>{});
        EXPECT_EQ(texts(*s), e.lines);
        // Compares only as many positions as both lists hold; a length difference already fails
        // the texts check above it.
        for (size_t i = 0; i < s->lines.size() && i < e.ys.size(); ++i)
            EXPECT_FLOAT_EQ(s->lines[i].y, e.ys[i]);
        EXPECT_EQ(s->show_title_image, e.title);
        EXPECT_EQ(s->show_pink_image, e.pink);
        EXPECT_EQ(s->show_both_images, e.both);
        EXPECT_EQ(plays[s->scene1_sound.get()], e.scene1);
        EXPECT_EQ(plays[s->scene2_sound.get()], e.scene2);
        // The noise-fade time: -0.1 until frame 360, then one more each frame.
        EXPECT_NEAR(s->reveal, -0.1f + 660, 1e-2);
    }
}

// With ESC held from the first update, both unlock cases return theme_off at once and show no
// lines, images or sounds. The theme_on case returns running on that update, yet the same 79
// closing updates and finished follow, so its script is cut as well.
TEST_F(completion, esc_from_the_first_update_skips_the_script) {
    esc_held = true;
    for (theme_case c : {theme_case::first_unlock, theme_case::repeat_unlock}) {
        SCOPED_TRACE(int(c));
        plays.clear();
        auto s = make(c);
        EXPECT_EQ(s->update(), completion_result::theme_off);
        // 79 closing results span frames 941 to 1019, which shows that the jump landed on frame
        // 940.
        for (int i = 0; i < 79; ++i) ASSERT_EQ(s->update(), completion_result::closing) << i;
        EXPECT_EQ(s->update(), completion_result::finished);
        EXPECT_TRUE(s->lines.empty());
        EXPECT_FALSE(s->show_title_image || s->show_pink_image || s->show_both_images);
        EXPECT_TRUE(plays.empty());
    }
    auto s = make(theme_case::theme_on);
    EXPECT_EQ(s->update(), completion_result::running);
    for (int f = 941; f < 1020; ++f) ASSERT_EQ(s->update(), completion_result::closing) << f;
    EXPECT_EQ(s->update(), completion_result::finished);
}

// Runs the repeat script to frame 599, past the switch at 580, then holds ESC. The next update
// jumps to 940 and returns theme_off; the three lines and both images already shown stay, and no
// later line is added.
TEST_F(completion, esc_late_in_the_script_keeps_what_was_shown_and_stops_at_frame_940) {
    auto s = make(theme_case::repeat_unlock);
    bool theme_on_seen = false;
    while (s->frame < 599) theme_on_seen |= s->update() == completion_result::theme_on;
    EXPECT_TRUE(theme_on_seen);
    esc_held = true;
    EXPECT_EQ(s->update(), completion_result::theme_off);
    EXPECT_EQ(s->frame, 940);
    EXPECT_EQ(texts(*s), (std::vector<std::string>{"You have unlocked", "no, wait",
                                                   "You already had unlocked"}));
    EXPECT_TRUE(s->show_both_images);
    while (s->update() != completion_result::finished) ASSERT_LT(s->frame, 1020);
    EXPECT_EQ(s->lines.size(), 3u);

    // ESC in the update that reaches 939 still jumps; from 940 on it changes nothing.
    for (int reach : {939, 940}) {
        auto t = make(theme_case::first_unlock);
        esc_held = false;
        while (t->frame < reach - 1) t->update();
        esc_held = true;
        EXPECT_EQ(t->update(), completion_result::theme_off) << reach;
        EXPECT_EQ(t->frame, 940);
        EXPECT_EQ(t->update(), completion_result::closing);
        EXPECT_EQ(t->frame, 941);
    }
}

TEST_F(completion, shakes_decay_by_003_and_the_theme_on_case_holds_its_580_shake) {
    auto s = make(theme_case::repeat_unlock);
    while (s->frame < 470) s->update();
    // After the 0.4 event, 13 decays of 0.03 leave 0.01. So the 14th decay has to stop at zero
    // rather than reach -0.02, and the 15th finds exactly 0.
    EXPECT_FLOAT_EQ(s->shake, 0.2f); // "no, wait"
    while (s->frame < 500) s->update();
    EXPECT_FLOAT_EQ(s->shake, 0.4f);
    for (int i = 1; i <= 14; ++i) s->update();
    EXPECT_NEAR(s->shake, 0, 1e-6) << "0.4 is spent fourteen updates after an event";
    s->update();
    EXPECT_EQ(s->shake, 0);

    auto t = make(theme_case::theme_on);
    while (t->frame < 580) t->update();
    // In the theme_on case the shake stays at 0.4 through frames 580 to 639. Only the update that
    // reaches 640 decays it, to 0.4 - 0.03 = 0.37.
    for (; t->frame < 639; t->update()) ASSERT_FLOAT_EQ(t->shake, 0.4f) << t->frame;
    EXPECT_FLOAT_EQ(t->shake, 0.4f);
    t->update();
    EXPECT_NEAR(t->shake, 0.37f, 1e-6);
}

// Relies on SetUp's fresh folder: nothing is unlocked at first, unlocking sets only
// unlocked_before, and only set_pink_theme(true) makes a new scene see the theme as on.
TEST_F(completion, the_theme_state_is_read_when_the_scene_is_made) {
    EXPECT_FALSE(completion_scene("ep").unlocked_before);
    unlock_pink_theme();
    completion_scene repeat("ep");
    EXPECT_TRUE(repeat.unlocked_before);
    EXPECT_FALSE(repeat.theme_was_on);
    set_pink_theme(true);
    EXPECT_TRUE(completion_scene("ep").theme_was_on);
}

// A phase above about 11.5 keeps an item out of view. Both items have settled below 1 by frame
// 299, and the name item is back above 12 by frame 400.
TEST_F(completion, items_stay_hidden_until_frame_41_and_fly_out_from_300) {
    auto s = make(theme_case::first_unlock);
    while (s->frame < 40) s->update();
    EXPECT_GT(s->name_item->phase, 11.5f);
    while (s->frame < 299) s->update();
    EXPECT_LT(s->name_item->phase, 1);
    EXPECT_LT(s->completed_item->phase, 1);
    while (s->frame < 400) s->update();
    EXPECT_GT(s->name_item->phase, 12);

    // Drawing at the rush toward the viewer leaves no GL error.
    while (s->frame < 990) s->update();
    glViewport(0, 0, 256, 256);
    s->draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {

using corner = std::pair<double, double>;

// Whether the scene's drawing sends a vertex at this window point (from the bottom-left of the
// 256-pixel picture).
bool sent_at(const std::vector<gl_fixture::vertex>& vs, corner c) {
    // A vertex counts if it lies within half a pixel of the point in both x and y.
    for (const gl_fixture::vertex& v : vs)
        if (std::abs(v.x - c.first) < 0.5 && std::abs(v.y - c.second) < 0.5) return true;
    return false;
}
// A point of the scene's plane (y down) at depth z, as the 65 degree view puts it.
corner seen(double x, double y, double z) {
    // f is cot(32.5°) for a 65-degree view. A point at depth z lands f·x/(-z)·128 pixels from the
    // centre, 128; y is negated because the plane's y grows downward while window y grows upward.
    const double f = 1 / std::tan(32.5 * 3.14159265358979 / 180);
    return {128 + f * x / -z * 128, 128 - f * y / -z * 128};
}

} // namespace

TEST_F(completion, the_lines_rush_toward_the_viewer_and_pass_it_at_frame_980) {
    auto s = make(theme_case::first_unlock);
    s->lines.emplace_back("ab", 0.0f); // two glyph cells 0.8 high, 0.62 wide in all
    // A glyph cell 0.8 high is 0.8 × 0.3848684211 ≈ 0.308 wide, so the two cells of "ab" span from
    // -0.308 to 0.308.
    const double half = 0.3848684211 * 0.8;
    // The plane stays at -6 until frame 940 and then moves 0.15 units a frame. For example, 960
    // gives -6 + 20 × 0.15 = -3 and 980 gives 0.
    const struct {
        std::uint16_t frame;
        double z; // 0: passed the viewer, nothing of the plane drawn
    } rows[] = {{900, -6}, {940, -6}, {960, -3}, {970, -1.5}, {980, 0}, {1000, 0}};
    glViewport(0, 0, 256, 256);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.frame);
        // The frame is set directly with no update run, so these checks test only how draw reads
        // it.
        s->frame = r.frame;
        const auto vs = gl_fixture::capture([&] { s->draw(); });
        // The noise pass covers the picture first.
        EXPECT_TRUE(sent_at(vs, {0, 0}) && sent_at(vs, {256, 256}));
        if (r.z == 0) {
            // Six vertices are the two triangles of the noise quad; nothing of the plane is sent.
            EXPECT_EQ(vs.size(), 6u) << "only the noise";
            continue;
        }
        for (const corner& c :
             {seen(-half, 0, r.z), seen(half, 0, r.z), seen(-half, 0.8, r.z), seen(half, 0.8, r.z)})
            EXPECT_TRUE(sent_at(vs, c)) << c.first << ", " << c.second;
        // The lines are black.
        EXPECT_EQ(vs.back().r + vs.back().g + vs.back().b, 0);
        EXPECT_EQ(vs.back().a, 1);
    }
}

TEST_F(completion, the_title_images_stand_where_each_script_puts_them) {
    auto s = make(theme_case::first_unlock);
    // No update runs, so the scene has no lines, and each draw sends only the noise quad and the
    // image quads at depth -6.
    s->frame = 700;
    struct row {
        bool title, pink, both;
        std::vector<std::array<double, 4>> images; // x, y, width, height in the plane
    };
    const row rows[] = {{true, false, false, {{-3.2, -1.5, 6.4, 1.6}}},
                        {false, true, false, {{-2, -0.3, 4, 1}}},
                        {false, false, true, {{-3.2, -0.4, 6.4, 1.6}, {-2, 0.8, 4, 1}}}};
    glViewport(0, 0, 256, 256);
    for (const row& r : rows) {
        s->show_title_image = r.title;
        s->show_pink_image = r.pink;
        s->show_both_images = r.both;
        const auto vs = gl_fixture::capture([&] { s->draw(); });
        EXPECT_EQ(vs.size(), 6 * (1 + r.images.size()));
        for (const auto& [x, y, w, h] : r.images)
            for (const corner& c :
                 {seen(x, y, -6), seen(x + w, y, -6), seen(x, y + h, -6), seen(x + w, y + h, -6)})
                EXPECT_TRUE(sent_at(vs, c)) << c.first << ", " << c.second;
        // The images are drawn as they are, in white.
        EXPECT_EQ(vs.back().r + vs.back().g + vs.back().b + vs.back().a, 4);
    }
}

TEST_F(completion, the_episode_name_and_completed_show_in_white_over_the_noise) {
    // At frame 299 the two lines rest, 9 units away: the name at -1.7, "Completed!" at 1.3,
    // white over the noise that still veils the picture.
    auto s = make(theme_case::first_unlock);
    while (s->frame < 299) s->update();
    glViewport(0, 0, 256, 256);
    s->draw();
    const gl_fixture::frame f = gl_fixture::read_frame();
    // Pixels per plane unit at a distance of 9: 128 / (9 × tan 32.5°) ≈ 22.3. The name at -1.7 is
    // expected about 38 pixels above the centre row.
    const double unit = 128 / (9 * std::tan(32.5 * 3.14159265 / 180));
    for (double y : {-1.7, 1.3}) {
        SCOPED_TRACE(y);
        const double row = 128 + y * unit;
        int n = 0;
        double sum = 0;
        // Scans a 40-row band around the expected row. Pixels with every channel at 200 or more
        // count as white, and their mean row must fall within 6 pixels of the expected row, with
        // more than 50 of them found.
        for (int py = int(row) - 20; py < int(row) + 20; ++py)
            for (int px = 0; px < 256; ++px) {
                const gl_fixture::rgba c = f.at_top(px, py);
                if (c[0] < 200 || c[1] < 200 || c[2] < 200) continue;
                ++n;
                sum += py;
            }
        ASSERT_GT(n, 50);
        EXPECT_NEAR(sum / n, row, 6);
    }
}
