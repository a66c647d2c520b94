// Shadow cover: the bounds never leave out a pixel that no shadow triangle holds, on random
// strips, folded and flat ones among them; whole, half and seamed covers; corners that are not
// numbers. Depends on: game shadow cover.
#include "world/shadow_cover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

struct strip {
    float x[4], y[4];
};

// A strip whose two triangles make the rectangle from (l, b) to (r, t).
strip rectangle(float l, float b, float r, float t) {
    return {{l, r, l, r}, {b, b, t, t}};
}

bool inside(double px, double py, const float* x, const float* y) {
    auto side = [&](int a, int b) {
        return (x[b] - x[a]) * (py - y[a]) - (y[b] - y[a]) * (px - x[a]);
    };
    const double s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

// Whether either triangle of the strip holds the point, as the rasteriser draws it.
bool shadowed(double px, double py, const std::vector<strip>& strips) {
    for (const strip& s : strips) {
        if (inside(px, py, s.x, s.y)) return true;
        if (inside(px, py, s.x + 1, s.y + 1)) return true;
    }
    return false;
}

pixel_box bounds_of(const pixel_box& box, const std::vector<strip>& strips, bool& any) {
    shadow_cover cover;
    cover.start(box);
    for (const strip& s : strips) cover.add(s.x, s.y);
    pixel_box out;
    any = cover.uncovered(out);
    return out;
}

} // namespace

TEST(shadow_cover, keeps_the_box_without_shadows_and_nothing_under_a_whole_cover) {
    const pixel_box box{10, 20, 200, 120};
    bool any = false;
    pixel_box out = bounds_of(box, {}, any);
    ASSERT_TRUE(any);
    EXPECT_EQ(out.x0, 10);
    EXPECT_EQ(out.y0, 20);
    EXPECT_EQ(out.x1, 200);
    EXPECT_EQ(out.y1, 120);

    bounds_of(box, {rectangle(5, 15, 205, 125)}, any);
    EXPECT_FALSE(any);
}

TEST(shadow_cover, a_shadow_over_the_lower_half_leaves_the_upper_half_and_a_margin) {
    const pixel_box box{0, 0, 256, 256};
    bool any = false;
    // Two volumes meeting on a diagonal across the lower half: the seam between them stays.
    const strip left{{-10, -10, 300, 300}, {-10, 128, 128, 128}};
    const strip right{{-10, 300, 300, 300}, {-10, -10, 128, 128}};
    for (const auto& shadows :
         {std::vector<strip>{rectangle(-10, -10, 300, 128)}, std::vector<strip>{left, right}}) {
        const pixel_box out = bounds_of(box, shadows, any);
        ASSERT_TRUE(any);
        EXPECT_EQ(out.x0, 0);
        EXPECT_EQ(out.x1, 256);
        EXPECT_EQ(out.y1, 256);
        if (shadows.size() == 1) {
            EXPECT_GE(out.y0, 124);
            EXPECT_LE(out.y0, 127);
        } else {
            EXPECT_LT(out.y0, 8);
        }
    }
}

TEST(shadow_cover, past_some_hundreds_of_volumes_keeps_the_box) {
    const pixel_box box{0, 0, 64, 64};
    std::vector<strip> many(600, rectangle(-10, -10, 80, 80));
    bool any = false;
    const pixel_box out = bounds_of(box, many, any);
    ASSERT_TRUE(any);
    EXPECT_EQ(out.x1 - out.x0, 64);
    EXPECT_EQ(out.y1 - out.y0, 64);
}

TEST(shadow_cover, corners_that_are_not_numbers_or_far_beyond_the_picture_cover_nothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const pixel_box box{0, 0, 64, 64};
    for (float odd : {nan, inf, -inf, 3e9f}) {
        SCOPED_TRACE(odd);
        strip s = rectangle(-10, -10, 80, 80);
        s.x[3] = odd;
        bool any = false;
        const pixel_box out = bounds_of(box, {s}, any);
        ASSERT_TRUE(any);
        EXPECT_EQ(out.x1 - out.x0, 64);
        EXPECT_EQ(out.y1 - out.y0, 64);
    }
}

TEST(shadow_cover, never_leaves_out_a_pixel_that_no_shadow_holds) {
    std::mt19937 random(23);
    std::uniform_real_distribution<float> near(-80, 340), far(-3000, 3000);
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        std::vector<strip> strips;
        const int count = 1 + round % 6;
        for (int i = 0; i < count; ++i) {
            strip s;
            // Long volumes like a light's, folded ones, and now and then a flat one.
            for (int k = 0; k < 4; ++k) {
                s.x[k] = k < 2 || round % 3 == 0 ? near(random) : far(random);
                s.y[k] = k < 2 || round % 3 == 0 ? near(random) : far(random);
            }
            if (round % 17 == 0) s.x[2] = s.x[0], s.y[2] = s.y[0];
            strips.push_back(s);
        }
        const pixel_box box{round % 40, round % 30, 256 - round % 50, 256 - round % 20};
        bool any = false;
        const pixel_box out = bounds_of(box, strips, any);
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x) {
                if (shadowed(x + 0.5, y + 0.5, strips)) continue;
                ASSERT_TRUE(any) << x << "," << y;
                ASSERT_TRUE(x >= out.x0 && x < out.x1 && y >= out.y0 && y < out.y1)
                    << x << "," << y;
            }
        if (any) {
            EXPECT_TRUE(out.x0 >= box.x0 && out.x1 <= box.x1 && out.y0 >= box.y0 &&
                        out.y1 <= box.y1);
        }
    }
}
