// Menu lines and menus: fly-in and fly-out timing, the selection lift, the scrolling column, and
// lines drawn in a real window. Depends on: cindervast_core, lumo_tools, gl_fixture.h.
#include "scenes/menu.h"

#include "bnd_writer.h"
#include "draw.h"
#include "../../framework/gl_fixture.h"
#include "../game_window.h"
#include "imf_writer.h"
#include "log_capture.h"
#include "shader.h"
#include "test_paths.h"
#include "window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// A line counts as drawable once its phase has come down to 11.5 or less; the tests use this to
// tell when a line flying in first becomes visible.
bool drawable(const menu_item& item) {
    return item.get_phase() <= 11.5f;
}

// Each added line starts its fly-in 4 phase units behind the one before, and only the first line
// is selected on creation.
TEST(menu, lines_added_together_become_drawable_in_turn) {
    menu m;
    for (const char* text : {"One", "Two", "Three", "Four"}) m.add_item(text, 0, 0, false);
    const float start[] = {12, 16, 20, 24};
    // This is the first update count at which each line is drawable; after the first line they
    // arrive 8 updates apart, matching their 4-unit spacing in phase.
    const int updates_until_drawable[] = {2, 14, 22, 30};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.shown[i].get_phase(), start[i]) << i;
    EXPECT_TRUE(m.shown[0].selected);
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(m.shown[i].selected) << i;

    // Checking after every update makes a line that turns drawable early or late fail at the exact
    // update where it diverged.
    for (int n = 1; n <= 30; ++n) {
        m.update(1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(drawable(m.shown[i]), n >= updates_until_drawable[i])
                << "line " << i << " after " << n << " updates";
    }
    // The phase only approaches rest.
    for (int n = 0; n < 300; ++n) m.update(1);
    // After 330 updates the first line's phase is still positive but under 0.01, so it closes in
    // on zero without ever reaching it.
    EXPECT_GT(m.shown[0].get_phase(), 0);
    EXPECT_LT(m.shown[0].get_phase(), 0.01f);
}

// A selected line's highlight grows 0.2 per update until it reaches its top of 1.6 after 8
// updates.
TEST(menu, highlight_climbs_to_its_top_and_falls_past_zero) {
    menu m;
    m.add_item("Only", 0, 0, true);
    menu_item& item = m.shown[0];
    for (int n = 1; n <= 8; ++n) {
        m.update(1);
        EXPECT_NEAR(item.highlight, 0.2f * n, 1e-5) << n;
    }
    // Five more updates leave it at 1.6, so the climb is capped rather than overshooting.
    for (int n = 0; n < 5; ++n) m.update(1);
    EXPECT_NEAR(item.highlight, 1.6f, 1e-5);

    m.select(255); // beyond the list: only deselects
    EXPECT_FALSE(item.selected);
    EXPECT_EQ(m.selection, 0);
    // Once deselected it falls 0.2 per update: 1.6 reaches -0.2 after 9 updates and the other 11
    // leave it there, so -0.2 is its floor.
    for (int n = 0; n < 20; ++n) m.update(1);
    EXPECT_NEAR(item.highlight, -0.2f, 1e-5);
}

// Plain lines 0 and 1, a column 2..9 (band 2.5 high, 0.8 apart) and "Back" after it.
struct column_menu {
    menu m;
    // Only the first column call sets x, band top, band height and spacing; the zeros passed for
    // later column lines do not move them, and each lands one spacing below the last.
    column_menu() {
        m.add_item("Title", 0, -3.5f, false);
        m.add_item("Sub", 0, -2.5f, false);
        m.add_column_item("Level 1", true, -1, -1.5f, 2.5f, 0.8f);
        for (int i = 2; i <= 8; ++i)
            m.add_column_item(("Level " + std::to_string(i)).c_str(), true, 0, 0, 0, 0);
        m.add_item("Back", 0, 2.5f, false);
    }
};

// Column lines take their size from the spacing (0.8) instead of the plain 1.1, and their band
// bottom is top plus height: -1.5 + 2.5 = 1.0.
TEST(menu, column_lines_are_placed_in_their_band) {
    column_menu c;
    const menu& m = c.m;
    ASSERT_EQ(m.count(), 11);
    EXPECT_EQ(m.column_first, 2);
    EXPECT_EQ(m.column_last, 9);
    // Entering the column costs a 4-unit gap in phase like plain lines, column lines then step by
    // 2, and leaving the column costs 4 again.
    EXPECT_EQ(m.shown[2].get_phase(), m.shown[1].get_phase() + 4);
    for (int i = 2; i <= 9; ++i) {
        const menu_item& item = m.shown[i];
        EXPECT_TRUE(item.in_column);
        EXPECT_EQ(item.size, 0.8f);
        EXPECT_EQ(item.get_x(), -1) << i;
        EXPECT_NEAR(item.get_y(), -1.5f + (i - 2) * 0.8f, 1e-5) << i;
        EXPECT_EQ(item.band_top, -1.5f);
        EXPECT_EQ(item.band_bottom, 1.0f);
        if (i > 2) {
            EXPECT_EQ(item.get_phase(), m.shown[i - 1].get_phase() + 2) << i;
        }
    }
    EXPECT_EQ(m.shown[10].get_phase(), m.shown[9].get_phase() + 4);
    EXPECT_FALSE(m.shown[10].in_column);
    EXPECT_EQ(m.shown[10].size, 1.1f);

    // A column line added to an empty menu behaves like a plain first line: phase 12 and selected.
    menu empty;
    empty.add_column_item("First", false, 0, 0, 1, 1);
    EXPECT_EQ(empty.shown[0].get_phase(), 12);
    EXPECT_TRUE(empty.shown[0].selected);
}

// The column spans 7 × 0.8 = 5.6 units, from -1.5 to 4.1, but its band ends at 1.0, so 3.1 units
// overflow; selecting column line k sets every column line's target offset to -3.1 × (k - 2) / 7.
TEST(menu, selection_scrolls_the_whole_column) {
    struct scroll_case {
        int select;
        float target;
    };
    for (scroll_case sc : {scroll_case{2, 0}, scroll_case{9, -3.1f}, scroll_case{10, -3.1f},
                           scroll_case{0, 0}, scroll_case{5, 3 * (2.5f - 5.6f) / 7}}) {
        column_menu c;
        menu& m = c.m;
        m.select(static_cast<std::uint8_t>(sc.select));
        EXPECT_EQ(m.selection, sc.select);
        for (int i = 0; i < 11; ++i) {
            EXPECT_EQ(m.shown[i].selected, i == sc.select) << sc.select << " line " << i;
            // Plain lines never scroll, whichever line is selected.
            const float expected = (i >= 2 && i <= 9) ? sc.target : 0.0f;
            EXPECT_NEAR(m.shown[i].target_offset, expected, 1e-5)
                << "select " << sc.select << " line " << i;
        }
        // The offset closes an eighth of its distance a frame; the selected column line
        // settles in proportion within the band.
        m.update(1);
        // One update moves the offset an eighth of the way from 0 to the target, for example -3.1
        // / 8 = -0.3875 for the last line.
        EXPECT_NEAR(m.shown[5].offset, sc.target / 8, 1e-6);
        for (int n = 0; n < 200; ++n) m.update(1);
        // Selections outside the column are measured against the nearest end of the column.
        const int k = sc.select < 2 ? 2 : sc.select > 9 ? 9 : sc.select;
        const menu_item& line = m.shown[k];
        // Once settled, the selected line stands (k - 2) / 7 of the way down the band; for k = 5
        // that is 0.9 - 1.329 = -0.429, which equals -1.5 + 3/7 × 2.5.
        EXPECT_NEAR(line.get_y() + line.offset, -1.5f + (k - 2) / 7.0f * 2.5f, 1e-4) << k;
    }

    // A one-line column never scrolls.
    menu one;
    one.add_item("Top", 0, -1, false);
    one.add_column_item("Alone", true, 0, 0, 0.5f, 3);
    one.add_item("Back", 0, 2, false);
    // Selecting past the column would normally call for the full scroll, but a single line has
    // zero span and so nothing overflows its 0.5 band, leaving the target at 0.
    one.select(2);
    EXPECT_EQ(one.shown[1].target_offset, 0);
}

TEST(menu, cleared_lines_fly_out_as_one_list) {
    menu m;
    m.add_item("Rested", 0, 0, false);
    m.add_item("Late", 0, 1, false);
    // Both lines are settled first, so their phases are near zero when they start to leave.
    for (int n = 0; n < 200; ++n) m.update(1);
    m.select(1);
    // Three updates after the selection raise the second line's highlight partway, giving a value
    // the test can later check stays frozen.
    for (int n = 0; n < 3; ++n) m.update(1);
    m.shown[0].phase = 11.9f; // one line almost gone already
    const float frozen_highlight = m.shown[1].highlight;
    // clear empties the shown list and resets the selection and the column marker, while the old
    // lines move to the leaving list checked below.
    m.clear();
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.selection, 0);
    EXPECT_EQ(m.column_first, -1);
    m.add_item("New", 0, 0, true);
    ASSERT_EQ(m.leaving.size(), 2u);
    EXPECT_EQ(m.leaving[0].text, "Rested");

    int updates = 0;
    // The 1000-update cap keeps a broken fly-out from hanging the test.
    while (!m.leaving.empty() && updates < 1000) {
        // This is captured before the update: once both phases are past 12, the next update must
        // drop the whole list at once.
        const bool all_past = m.leaving[0].get_phase() > 12 && m.leaving[1].get_phase() > 12;
        const float before[] = {m.leaving[0].get_phase(), m.leaving[1].get_phase()};
        m.update(2);
        ++updates;
        if (all_past) {
            EXPECT_TRUE(m.leaving.empty()) << updates;
            break;
        }
        ASSERT_EQ(m.leaving.size(), 2u) << "the list leaves whole, update " << updates;
        for (int i = 0; i < 2; ++i) {
            const float step = before[i] > 12 ? 0 : 0.3f;
            EXPECT_NEAR(m.leaving[i].get_phase(), before[i] + step, 1e-5) << i;
        }
        EXPECT_EQ(m.leaving[1].highlight, frozen_highlight);
    }
    EXPECT_TRUE(m.leaving.empty());
    EXPECT_GT(updates, 10);
    EXPECT_EQ(m.count(), 1);

    // A second clear queues behind the lines still leaving.
    m.clear();
    m.add_item("Newer", 0, 0, true);
    m.clear();
    // The first clear moved "New" into the leaving list; the second clear appends "Newer" to that
    // same list in order instead of replacing it.
    ASSERT_EQ(m.leaving.size(), 2u);
    EXPECT_EQ(m.leaving[0].text, "New");
    EXPECT_EQ(m.leaving[1].text, "Newer");
}

// A line's axis components stay within -1..1 at construction and across 2000 jitters of
// alternating strength 5 and 1.5.
TEST(menu, jitter_keeps_the_axis_in_range) {
    menu_item item("Shaken", 0, 0, 12, false, 1);
    for (float a : {item.axis_x, item.axis_y, item.axis_z}) {
        EXPECT_GE(a, -1);
        EXPECT_LE(a, 1);
    }
    bool moved = false;
    for (int n = 0; n < 2000; ++n) {
        const float before = item.axis_x;
        item.jitter(n % 2 ? 1.5f : 5);
        moved = moved || item.axis_x != before;
        for (float a : {item.axis_x, item.axis_y, item.axis_z}) {
            ASSERT_GE(a, -1) << n;
            ASSERT_LE(a, 1) << n;
        }
    }
    // At least one jitter must actually change axis_x, so a jitter that did nothing would fail
    // here.
    EXPECT_TRUE(moved);

    const float x = item.axis_x, y = item.axis_y, z = item.axis_z;
    // Changing the text also nudges each axis component, by at most 0.15.
    item.set_text("Again");
    EXPECT_EQ(item.text, "Again");
    EXPECT_LE(std::fabs(item.axis_x - x), 0.15f + 1e-6f);
    EXPECT_LE(std::fabs(item.axis_y - y), 0.15f + 1e-6f);
    EXPECT_LE(std::fabs(item.axis_z - z), 0.15f + 1e-6f);
}

// shake_item and draw_selection throw std::out_of_range for any index at or past the count, on an
// empty menu as well as for 255.
TEST(menu, indices_beyond_the_list) {
    menu m;
    EXPECT_THROW(m.shake_item(0), std::out_of_range);
    EXPECT_THROW(m.draw_selection(0), std::out_of_range);
    m.add_item("A", 0, 0, false);
    m.add_item("B", 0, 1, false);
    EXPECT_THROW(m.shake_item(2), std::out_of_range);
    EXPECT_THROW(m.draw_selection(2), std::out_of_range);
    EXPECT_THROW(m.draw_selection(255), std::out_of_range);
    EXPECT_NO_THROW(m.shake_item(1));

    // set_item_text ignores an index past the end instead of throwing.
    m.set_item_text(2, "ignored");
    m.set_item_text(1, "Changed");
    EXPECT_EQ(m.shown[1].text, "Changed");

    m.select(1);
    // Selecting past the end deselects every line but keeps the previous selection index of 1.
    m.select(7);
    EXPECT_EQ(m.selection, 1);
    EXPECT_FALSE(m.shown[0].selected);
    EXPECT_FALSE(m.shown[1].selected);
}

// Plain lines stop at 255: the other 45 adds are dropped and a "menu full" warning is logged.
TEST(menu, lines_beyond_the_index_range_are_dropped_with_a_warning) {
    log_capture log;
    menu m;
    for (int i = 0; i < 300; ++i) m.add_item("Line", 0, 0, false);
    EXPECT_EQ(m.shown.size(), 255u);
    EXPECT_NE(log.out().find("menu full"), std::string::npos);

    // Column lines stop at index 127, so only 28 of the 40 fit after 100 plain lines, a lower
    // limit than the 255 for plain lines.
    menu c;
    for (int i = 0; i < 100; ++i) c.add_item("Plain", 0, 0, false);
    for (int i = 0; i < 40; ++i) c.add_column_item("Column", true, 0, 0, 2, 0.5f);
    EXPECT_EQ(c.shown.size(), 128u);
    EXPECT_EQ(c.column_first, 100);
    EXPECT_EQ(c.column_last, 127);
    c.select(127);
    // Selecting the last column line gives the full overflow: band height 2 minus the span of 27 ×
    // 0.5, that is -11.5.
    EXPECT_NEAR(c.shown[100].target_offset, 2 - 27 * 0.5f, 1e-4);
}

// Lines drawn in a real window: every font cell is solid white, so a line shows as a block of
// its colour, placed as the 65 degree view puts the plane 9 units away.
class menu_drawing : public ::testing::Test {
  protected:
    static constexpr int side = 256;
    // The white font and the window are shared by every test in the suite; they are opened once
    // here and closed in TearDownTestSuite.
    static void SetUpTestSuite() {
        ASSERT_TRUE(game_window::use_white_font("menu_font"));
        ASSERT_TRUE(lumo::open_window(side, side, false));
    }
    static void TearDownTestSuite() { lumo::quit(); }
    // Each test starts from a blue frame, which background() recognises, with the basic shader in
    // use.
    void SetUp() override {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        lumo::basic_shader->use(0);
    }

    // Pixel row (from the top) or column of a point of the resting plane.
    static float to_pixel(float units) {
        // Half the view height at distance 9 with a 65 degree field is 9 × tan 32.5° ≈ 5.73 units,
        // mapped onto 128 pixels; for example 2 units land at 128 + 2 / 5.73 × 128 ≈ 172.6.
        const float half = 9 * std::tan(32.5f * 3.14159265f / 180);
        return side / 2.0f + units / half * (side / 2.0f);
    }
    static bool background(const gl_fixture::rgba& p) {
        return p[0] == 0 && p[1] == 0 && p[2] == 255;
    }
    static bool near(const gl_fixture::rgba& p, int r, int g, int b) {
        // Each channel may differ by up to 2, which lets small rounding in the read-back colours
        // through.
        return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
    }
    // Bounds, from the top-left, of the pixels satisfying pick.
    template <class F> static gl_fixture::bounds find(const gl_fixture::frame& f, F pick) {
        // If nothing is picked, x0 stays below zero, and the tests compare it with -1 to mean no
        // pixel was found.
        gl_fixture::bounds b;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                if (!pick(x, y, f.at_top(x, y))) continue;
                if (b.x0 < 0 || x < b.x0) b.x0 = x;
                if (b.y0 < 0 || y < b.y0) b.y0 = y;
                if (x > b.x1) b.x1 = x;
                if (y > b.y1) b.y1 = y;
            }
        return b;
    }
    static void settle(menu& m) {
        // Pointing every axis along z and then running 400 updates brings each line to rest, so
        // positions no longer depend on jitter or fly-in.
        for (menu_item& item : m.shown) item.axis_x = 0, item.axis_y = 0, item.axis_z = 1;
        for (int n = 0; n < 400; ++n) m.update(1);
    }
};

TEST_F(menu_drawing, resting_lines_stand_where_the_view_puts_them) {
    menu m;
    m.add_item("AB", 0, -2, false);
    m.add_item("ABCD", 1, 2, false);
    m.select(255);
    settle(m);
    // Starting from identity lets the test confirm that draw and draw_selection leave the
    // modelview matrix as they found it.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m.draw();
    m.draw_selection(1);
    GLfloat after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    // Entries 0, 5, 10 and 15 form the diagonal of the 4×4 matrix, so this checks for identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], i % 5 == 0 ? 1 : 0) << i;
    const gl_fixture::frame f = gl_fixture::read_frame();

    // This is the width of one glyph cell at size 1.1; "AB" is then 0.847 units wide, about 0.423
    // on each side of its centre.
    const float glyph = 0.3848684211f * 1.1f;
    struct expected_line {
        float x, y;
        int letters;
    };
    for (expected_line e : {expected_line{0, -2, 2}, expected_line{1, 2, 4}}) {
        // Only the text, not the arrows far out at the sides.
        const int top = static_cast<int>(to_pixel(e.y - 1));
        const int bottom = static_cast<int>(to_pixel(e.y + 1));
        const gl_fixture::bounds b = find(f, [&](int x, int y, const gl_fixture::rgba& p) {
            return y >= top && y <= bottom && x > to_pixel(-3.5f) && x < to_pixel(3.5f) &&
                   near(p, 128, 0, 0);
        });
        const float half_width = e.letters * glyph / 2;
        // The text is 1.1 high, so it spans 0.55 above and below its y.
        EXPECT_NEAR(b.y0, to_pixel(e.y - 0.55f), 1.5) << e.y;
        EXPECT_NEAR(b.y1, to_pixel(e.y + 0.55f), 1.5) << e.y;
        EXPECT_NEAR(b.x0, to_pixel(e.x - half_width), 1.5) << e.y;
        EXPECT_NEAR(b.x1, to_pixel(e.x + half_width), 1.5) << e.y;
    }
    // Everything else dark red belongs to the two arrows of the second line, pointing outwards.
    const int row = static_cast<int>(to_pixel(2));
    EXPECT_TRUE(near(f.at_top(static_cast<int>(to_pixel(-3.9f)), row), 128, 0, 0));
    EXPECT_TRUE(near(f.at_top(static_cast<int>(to_pixel(3.9f)), row), 128, 0, 0));
    EXPECT_TRUE(background(f.at_top(static_cast<int>(to_pixel(-3.7f)), row)));
    EXPECT_TRUE(background(f.at_top(static_cast<int>(to_pixel(-4.4f)), row)));
    EXPECT_TRUE(background(f.at_top(static_cast<int>(to_pixel(-3.9f)), row - 20)));
    EXPECT_TRUE(
        background(f.at_top(static_cast<int>(to_pixel(-3.9f)), static_cast<int>(to_pixel(-2)))));
}

TEST_F(menu_drawing, colour_follows_style_and_selection) {
    struct colour_case {
        bool style, selected;
        int r, g, b;
    };
    // Style true draws yellow when selected and black when not; style false draws red when
    // selected and dark red when not.
    const colour_case cases[] = {{true, true, 255, 255, 0},
                                 {true, false, 0, 0, 0},
                                 {false, true, 255, 0, 0},
                                 {false, false, 128, 0, 0}};
    // The pixel counts are indexed by selected; the style-false cases run last, so theirs are the
    // counts left here.
    long area[2] = {0, 0};
    for (const colour_case& c : cases) {
        SetUp();
        menu m;
        m.add_item("AB", 0, 0, c.style);
        // A first line is selected when it is added, so only the unselected cases need
        // select(255).
        if (!c.selected) m.select(255);
        settle(m);
        m.draw();
        const gl_fixture::frame f = gl_fixture::read_frame();
        const gl_fixture::rgba centre = f.at_top(side / 2, side / 2);
        EXPECT_TRUE(near(centre, c.r, c.g, c.b)) << c.style << c.selected << ": " << int(centre[0])
                                                 << "," << int(centre[1]) << "," << int(centre[2]);
        long lit = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) lit += !background(f.at_top(x, y));
        area[c.selected] = lit;
    }
    // The lifted line stands 1.6 units nearer: (9 / 7.4)^2 times the area.
    EXPECT_NEAR(static_cast<double>(area[1]) / area[0], 1.479, 0.06);
}

TEST_F(menu_drawing, column_lines_fade_outside_their_band) {
    menu m;
    // Band -3.5..-2: one line inside it, one half a unit below it.
    m.add_column_item("AB", false, 0, -3.5f, 1.5f, 2);
    m.add_column_item("AB", false, 0, 0, 0, 0);
    m.select(255);
    settle(m);
    m.draw();
    gl_fixture::frame f = gl_fixture::read_frame();

    const gl_fixture::bounds full =
        find(f, [](int, int, const gl_fixture::rgba& p) { return near(p, 128, 0, 0); });
    // The line inside the band is drawn at full colour, reaching 0.4 units above and below its y.
    EXPECT_NEAR(full.y0, to_pixel(-3.5f - 0.4f), 1.5);
    EXPECT_NEAR(full.y1, to_pixel(-3.5f + 0.4f), 1.5);

    // The faded line comes 2.5 units nearer and turns 25 degrees about the view's axis.
    double count = 0, sum_x = 0, sum_y = 0, full_count = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const gl_fixture::rgba p = f.at_top(x, y);
            full_count += near(p, 128, 0, 0);
            // The faded line is dark red blended half and half with the blue background: (128 + 0)
            // / 2, 0, (0 + 255) / 2 gives about 64, 0, 128.
            if (!near(p, 64, 0, 128)) continue;
            ++count;
            sum_x += x + 0.5;
            sum_y += y + 0.5;
        }
    ASSERT_GT(count, 0) << "the line half a unit out is drawn half faded";
    // At distance 6.5 instead of 9, lengths grow by 9 / 6.5 ≈ 1.385 and areas by about 1.917,
    // which is the expected ratio of faded pixels to full ones.
    const float pi = 3.14159265f, turn = 25 * pi / 180, nearer = 9 / 6.5f;
    EXPECT_NEAR(count / full_count, nearer * nearer, 0.08);
    // Turned 25 degrees, the centre at y -1.5 moves to (±1.5 sin 25°, -1.5 cos 25°), scaled by the
    // same factor; the sign of x is not checked.
    EXPECT_NEAR(std::fabs(sum_x / count - side / 2),
                to_pixel(1.5f * std::sin(turn) * nearer) - side / 2, 1.5);
    EXPECT_NEAR(sum_y / count, to_pixel(-1.5f * std::cos(turn) * nearer), 1.5);

    // A line more than a unit out is not drawn at all, though it would stand 3 units from the
    // viewer in the middle of the view.
    SetUp();
    menu out;
    // With a band height of zero the band ends at -0.6, so the second line at 0.6 lies 1.2 units
    // outside it.
    out.add_column_item("AB", false, 0, -0.6f, 0, 1.2f);
    out.add_column_item("AB", false, 0, 0, 0, 0);
    out.select(255);
    settle(out);
    // Phase 12 is past the drawable limit of 11.5, which takes the line still inside the band out
    // of view, so the frame should stay blank.
    out.shown[0].phase = 12;
    out.draw();
    f = gl_fixture::read_frame();
    EXPECT_EQ(find(f, [](int, int, const gl_fixture::rgba& p) { return !background(p); }).x0, -1);
}
TEST_F(menu_drawing, lines_flying_out_are_painted_over_the_new_ones) {
    menu m;
    m.add_item("AB", 0, 0, false);
    m.select(255);
    settle(m);
    m.clear();
    // A new line in the same place, at rest and selected (yellow); the old dark red line has
    // only just started to fly out.
    m.add_item("AB", 0, 0, true);
    menu_item& fresh = m.shown[0];
    fresh.axis_x = 0, fresh.axis_y = 0, fresh.axis_z = 1;
    // Phase 0 puts the new line at rest at once instead of letting it fly in.
    fresh.phase = 0;
    m.update(1);
    ASSERT_EQ(m.leaving.size(), 1u);
    // The old line has only just left rest, so it still covers the centre.
    ASSERT_LT(m.leaving[0].get_phase(), 1);
    m.draw();
    const gl_fixture::frame f = gl_fixture::read_frame();
    const gl_fixture::rgba centre = f.at_top(side / 2, side / 2);
    // The centre shows dark red even though the new line sits in the same place, so leaving lines
    // are painted after the shown ones.
    EXPECT_TRUE(near(centre, 128, 0, 0))
        << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
    // Yellow can only come from the new line, so finding any yellow proves the new line was drawn
    // as well.
    EXPECT_NE(find(f, [](int, int, const gl_fixture::rgba& p) { return near(p, 255, 255, 0); }).x0,
              -1)
        << "the new line shows beside the old one";
}

TEST_F(menu_drawing, a_single_line_sets_its_own_view_and_may_keep_the_callers_colour) {
    // A different projection and a translated modelview would move any line that relied on the
    // caller's view.
    lumo::set_projection(side, side); // whatever view the caller had
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(5, 5, 0);
    GLfloat before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);

    menu_item status("AB", 0, -2, 0, false, 1.1f);
    menu_item plain("AB", 0, 2, 0, true, 1.1f);
    for (menu_item* item : {&status, &plain}) item->axis_x = 0, item->axis_y = 0, item->axis_z = 1;
    // With true as the second argument the line sets its own colour, dark red here; plain passes
    // false and shows in the green set just before it.
    status.draw(true, true);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    // After draw, the modelview the caller set is back unchanged.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
    glColor4f(0, 1, 0, 1);
    plain.draw(true, false);
    const gl_fixture::frame f = gl_fixture::read_frame();

    struct expected_line {
        float y;
        int r, g, b;
    };
    for (expected_line e : {expected_line{-2, 128, 0, 0}, expected_line{2, 0, 255, 0}}) {
        const gl_fixture::bounds b =
            find(f, [&](int, int, const gl_fixture::rgba& p) { return near(p, e.r, e.g, e.b); });
        // Each line spans 0.55 above and below its y, just as under the 65 degree view at 9 units,
        // whatever projection and translation the caller had.
        EXPECT_NEAR(b.y0, to_pixel(e.y - 0.55f), 1.5) << e.y;
        EXPECT_NEAR(b.y1, to_pixel(e.y + 0.55f), 1.5) << e.y;
    }
}
} // namespace
