// Math helpers: the listed cases of each family, and the shape of the random draws.
// Depends on: lumo maths.
#include "maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

// The inverted-range rule from the comment below, traced: clampi(2, 5, 1) gives 5 because 2 is
// below lo 5, and clampi(7, 5, 1) gives hi 1 because 7 is not below 5.
TEST(maths, min_max_clamp) {
    EXPECT_EQ(mini(3, -2), -2);
    EXPECT_EQ(maxi(3, -2), 3);
    EXPECT_EQ(minf(1.5f, 2.5f), 1.5f);
    EXPECT_EQ(maxd(1.5, 2.5), 2.5);
    EXPECT_EQ(clampi(5, 0, 3), 3);
    EXPECT_EQ(clampi(-1, 0, 3), 0);
    EXPECT_EQ(clampi(2, 0, 3), 2);
    // An inverted range: a value below lo gives lo, anything else hi.
    EXPECT_EQ(clampf(2.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_EQ(clampf(-1.0f, 1.0f, 0.0f), 1.0f);
    EXPECT_EQ(clampd(0.5, 1.0, 0.0), 1.0);
    EXPECT_EQ(clampi(2, 5, 1), 5);
    EXPECT_EQ(clampi(7, 5, 1), 1);
}

TEST(maths, wrapi_cases) {
    struct row {
        int x, lo, hi, want;
    };
    // Both ends count, so a range has hi - lo + 1 values: 0..9 has ten, so 10 gives 0 and -1 gives
    // 9. For {25, -3, 3}, the distance 28 is 4 × 7, so the result is -3. For INT_MAX in
    // INT_MIN..0, the distance 2^32 - 1 minus one period of 2^31 + 1 leaves 2^31 - 2, and lo plus
    // that is -2.
    const row rows[] = {
        {10, 0, 9, 0},
        {-1, 0, 9, 9},
        {-9, 0, 9, 1},
        {4, 5, 9, 9},
        {7, 9, 5, 9},
        {5, 0, 9, 5},
        {-10, 0, 9, 0},
        {25, -3, 3, -3},
        {3, 3, 3, 3},
        {-100, 3, 3, 3},
        // Ranges whose width or distance overflows an int.
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 0, -2},
        {0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(wrapi(r.x, r.lo, r.hi), r.want) << r.x << " in " << r.lo << ".." << r.hi;
}

TEST(maths, wrapf_cases) {
    struct row {
        double x, lo, hi, want;
    };
    // Unlike wrapi, the period is hi - lo. So 10 in 0..9 gives 1 and -9 gives 0, while 9 keeps the
    // upper end. For 28.5, three periods of 9 leave 1.5. An inverted or empty range gives lo.
    const row rows[] = {
        {9.0, 0.0, 9.0, 9.0}, {10.0, 0.0, 9.0, 1.0}, {-0.5, 0.0, 1.0, 0.5}, {3.0, 2.0, 2.0, 2.0},
        {0.0, 0.0, 9.0, 0.0}, {-9.0, 0.0, 9.0, 0.0}, {28.5, 0.0, 9.0, 1.5}, {5.0, 3.0, 1.0, 3.0},
    };
    // One table checks the float and double versions, so both must agree on every row.
    for (const row& r : rows) {
        EXPECT_FLOAT_EQ(wrapf(float(r.x), float(r.lo), float(r.hi)), float(r.want))
            << r.x << " in " << r.lo << ".." << r.hi;
        EXPECT_DOUBLE_EQ(wrapd(r.x, r.lo, r.hi), r.want) << r.x << " in " << r.lo << ".." << r.hi;
    }
}

TEST(maths, wrapf_far_outside_still_ends_in_range) {
    // At ±1e30 a float's spacing is far larger than the period, so only the range is checked, not
    // an exact value.
    for (float x : {1e30f, -1e30f}) {
        float w = wrapf(x, 0.0f, 1.0f);
        EXPECT_GE(w, 0.0f) << x;
        EXPECT_LE(w, 1.0f) << x;
    }
    // Periods that are not powers of two leave a remainder; none may step out of the range.
    const double ranges[][2] = {{0, 7}, {-3.5, 3.5}, {0, 0.7}, {0.1, 0.8}, {-1e-3, 0.699}};
    for (const auto& r : ranges) {
        for (double x : {1e5, -1e5, 1e9, -1e9, 1e13, -1e13, 1e17, -1e17, 1e30, -1e30}) {
            const float f = wrapf(float(x), float(r[0]), float(r[1]));
            EXPECT_TRUE(f >= float(r[0]) && f <= float(r[1]))
                << "float " << x << " in " << r[0] << ".." << r[1] << " gave " << f;
            const double d = wrapd(x, r[0], r[1]);
            EXPECT_TRUE(d >= r[0] && d <= r[1])
                << "double " << x << " in " << r[0] << ".." << r[1] << " gave " << d;
        }
    }
    // Infinite input gives lo: +inf in 0..1 gives 0, and -inf in 2..3 gives 2.
    EXPECT_EQ(wrapf(std::numeric_limits<float>::infinity(), 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(wrapd(-std::numeric_limits<double>::infinity(), 2.0, 3.0), 2.0);
}

TEST(maths, mix_extrapolates) {
    // A linear map of the first range onto the second: 5 of 0..10 goes halfway to 150. 20 and -10
    // extrapolate past the ends to 300 and 0.
    EXPECT_FLOAT_EQ(mix(0, 10, 100, 200, 5), 150);
    EXPECT_FLOAT_EQ(mix(0, 10, 100, 200, 20), 300);
    EXPECT_FLOAT_EQ(mix(0, 10, 100, 200, -10), 0);
    // A reversed source range still maps its first end to the first target: 10 gives 100.
    EXPECT_FLOAT_EQ(mix(10, 0, 100, 200, 10), 100);
    // Equal source ends leave nothing to divide by, and the result is not finite.
    EXPECT_FALSE(std::isfinite(mix(1, 1, 0, 1, 2)));
}

TEST(maths, plane_geometry) {
    // The point comes first, then two points on the line. (0, 1) lies 1 above the line through
    // (-1, 0) and (1, 0).
    EXPECT_FLOAT_EQ(point_distance_from_line(0, 1, -1, 0, 1, 0), 1);
    EXPECT_FLOAT_EQ(point_distance_from_line(3, 7, 1, 0, 1, 5), 2);
    // The infinite line, not the segment: (5, 0) lies far beyond the segment's end.
    EXPECT_FLOAT_EQ(point_distance_from_line(5, 0, 0, 0, 1, 1), 5 / std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(point_distance_from_line(-4, 2, 0, 2, 1, 2), 0);
    EXPECT_EQ(calc_angle(0, 0, 0, 1), float(std::acos(-1.0) / 2));
    EXPECT_FLOAT_EQ(calc_angle(0, 0, -1, 0), float(std::acos(-1.0)));
    EXPECT_FLOAT_EQ(calc_angle(1, 1, 1, 0), -float(std::acos(-1.0) / 2));
    // The fast form skips the square root, so 3-4-5 gives 25 where calc_distance gives 5.
    EXPECT_EQ(calc_distance_fast(0, 0, 3, 4), 25);
    EXPECT_EQ(calc_distance(0, 0, 3, 4), 5);
    EXPECT_EQ(calc_distance(3, 4, 0, 0), 5);
}

TEST(maths, is_power_of_two) {
    // Zero has no set bit and is not a power of two. The top bit alone is one, but adding the low
    // bit makes it false.
    EXPECT_FALSE(is_power_of_two(0));
    EXPECT_TRUE(is_power_of_two(1));
    EXPECT_TRUE(is_power_of_two(2));
    EXPECT_TRUE(is_power_of_two(1u << 31));
    EXPECT_FALSE(is_power_of_two(6));
    EXPECT_FALSE(is_power_of_two((1u << 31) | 1u));
    EXPECT_FALSE(is_power_of_two(0xFFFFFFFFu));
}

TEST(maths, get_hue_cases) {
    struct row {
        double hue;
        float r, g, b;
    };
    const row rows[] = {
        {0, 1, 0, 0},     {1.5, 0.5, 1, 0},   {3, 0, 1, 1},      {6, 1, 0, 0},
        {4, 0, 0, 1},     {-1, 1, 0, 1},      {2.5, 0, 1, 0.5},  {4.5, 0.5, 0, 1},
        {5.5, 1, 0, 0.5}, {0.25, 1, 0.25, 0}, {13.5, 0.5, 1, 0},
    };
    for (const row& c : rows) {
        // Every channel starts at -1, so one that get_hue leaves unwritten fails the check.
        float r = -1, g = -1, b = -1;
        get_hue(r, g, b, c.hue);
        EXPECT_NEAR(r, c.r, 1e-5) << "hue " << c.hue;
        EXPECT_NEAR(g, c.g, 1e-5) << "hue " << c.hue;
        EXPECT_NEAR(b, c.b, 1e-5) << "hue " << c.hue;
    }
}

TEST(maths, smooth_transition_curve) {
    EXPECT_EQ(smooth_transition(0), 0);
    EXPECT_NEAR(smooth_transition(0.5), 0.5, 1e-9);
    EXPECT_NEAR(smooth_transition(1), 1, 1e-12);
    // The curve is not clamped: at 2 the cosine comes back to 1 and the result to 0.
    EXPECT_NEAR(smooth_transition(2), 0, 1e-12);
    EXPECT_NEAR(smooth_transition(0.25), 0.5 - 0.5 * std::cos(0.25 * 3.14159265), 1e-15);
    // The short constant, not full-precision pi: the midpoint falls just short of 0.5.
    EXPECT_GT(0.5 - smooth_transition(0.5), 5e-10);
    EXPECT_LT(0.5 - smooth_transition(0.5), 1e-9);
}

TEST(maths, random_ranges) {
    // A fixed seed makes any failure repeat. ASSERT stops the loop at the first bad draw.
    lumo::seed_random(12345);
    for (int i = 0; i < 20000; ++i) {
        double d = randomd(-2.0, 3.0);
        ASSERT_GE(d, -2.0);
        ASSERT_LE(d, 3.0);
        float f = randomf(5.0f, 1.0f); // inverted ends stay between them
        ASSERT_GE(f, 1.0f);
        ASSERT_LE(f, 5.0f);
        // A one-value range has only that value, and both ends of -5..7 are allowed.
        ASSERT_EQ(randomi(3, 3), 3);
        int v = randomi(-5, 7);
        ASSERT_GE(v, -5);
        ASSERT_LE(v, 7);
    }
}

TEST(maths, random_reaches_both_ends) {
    // With 15-bit draws, 0 and 32767 show up within a few hundred thousand draws.
    lumo::seed_random(7);
    bool low = false, high = false;
    // The loop stops as soon as both exact ends have appeared, with a limit of a million draws.
    for (int i = 0; i < 1000000 && !(low && high); ++i) {
        double d = randomd(0.0, 1.0);
        low = low || d == 0.0;
        high = high || d == 1.0;
    }
    EXPECT_TRUE(low);
    EXPECT_TRUE(high);
}

TEST(maths, random_same_seed_same_sequence) {
    lumo::seed_random(99);
    int first[8];
    for (int& v : first) v = randomi(0, 1000);
    lumo::seed_random(99);
    // Reseeding with 99 must replay the same eight values.
    for (int v : first) EXPECT_EQ(randomi(0, 1000), v);
}

TEST(maths, randomi_distribution) {
    const int draws = 300000;
    lumo::seed_random(2026);
    std::map<int, int> halves;
    for (int i = 0; i < draws; ++i) ++halves[randomi(0, 1)];
    EXPECT_EQ(halves.size(), 2u);
    EXPECT_NEAR(halves[0] / double(draws), 0.5, 0.01);
    EXPECT_NEAR(halves[1] / double(draws), 0.5, 0.01);

    // Truncation toward zero folds (-1, 0) onto 0; -1 needs a draw of exactly 0.
    std::map<int, int> thirds;
    for (int i = 0; i < draws; ++i) ++thirds[randomi(-1, 1)];
    // Results outside -1..1 must never appear, and -1 must stay under 300 of 300000.
    EXPECT_EQ(thirds.count(2), 0u);
    EXPECT_EQ(thirds.count(-2), 0u);
    EXPECT_NEAR(thirds[0] / double(draws), 2.0 / 3, 0.01);
    EXPECT_NEAR(thirds[1] / double(draws), 1.0 / 3, 0.01);
    EXPECT_LT(thirds[-1], draws / 1000);
}

TEST(maths, randomi_huge_ranges_end) {
    // Both ranges end at INT_MAX, where one past the end is no longer an int. Every draw must
    // still land in range.
    const int top = std::numeric_limits<int>::max();
    lumo::seed_random(1);
    for (int i = 0; i < 1000; ++i) {
        int v = randomi(top - 10, top);
        ASSERT_LE(v, top);
        int w = randomi(0, top);
        ASSERT_GE(w, 0);
    }
}
