// The level contact sheet: every shipped level drawn by the real play scene, each picture
// with both light and dark in it and the game's green air, put together into one PNG in the
// build tree.
// Depends on: level sheet; the built game folder; test paths.
#include "level_sheet.h"

#include "log.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(level_sheet, every_shipped_level_in_one_png) {
    const fs::path old = fs::current_path();
    fs::current_path(test_paths::game(""));
    lumo::set_logging(false);
    std::vector<level_picture> pictures;
    std::string error;
    const bool drawn = draw_level_pictures(pictures, error);
    lumo::set_logging(true);
    fs::current_path(old);
    ASSERT_TRUE(drawn) << error;
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures.front().caption, "First light 1: First steps");
    for (const level_picture& p : pictures) {
        float darkest = 3, brightest = 0;
        std::size_t green = 0;
        for (const canvas_art::color& c : p.picture.px) {
            darkest = std::min(darkest, c.r + c.g + c.b);
            brightest = std::max(brightest, c.r + c.g + c.b);
            green += c.g > c.r + 0.2f && c.g > c.b + 0.1f;
        }
        EXPECT_LT(darkest, 0.3f) << p.caption;
        EXPECT_GT(brightest, darkest + 0.3f) << p.caption;
        // Every level starts in open air, which the game clears to green before the lights.
        EXPECT_GT(green, p.picture.px.size() / 50) << p.caption;
    }
    const std::string out = test_paths::build("level_sheet.png");
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    ASSERT_TRUE(write_level_sheet(pictures, font, out, error)) << error;
    EXPECT_EQ(test_paths::read_file(out).substr(1, 3), "PNG");

    EXPECT_FALSE(write_level_sheet(pictures, "/no/such/font.ttf", out, error));
    EXPECT_FALSE(error.empty());
    // An empty game folder has nothing to draw.
    fs::current_path(test_paths::scratch_dir("level_sheet"));
    EXPECT_FALSE(draw_level_pictures(pictures, error));
    EXPECT_EQ(error, "no levels under content/maps");
    fs::current_path(old);
}
