// A scene's picture drawn its quick way and its plain way (the scene's plain_drawing switch) in
// the same run, compared byte for byte over the whole window, in a game-like 512 x 512 window
// whose working folder holds a copy of the shipped maps. Depends on: lumo window, archives,
// maths, textures; gl_fixture.h, game_window.h; the built game content.
#pragma once
#include "../../framework/gl_fixture.h"
#include "../game_window.h"
#include "log.h"
#include "maths.h"
#include "test_paths.h"
#include "texture.h"
#include "window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

class plain_picture_test : public ::testing::Test {
  protected:
    static void open_game_window(const std::string& scratch_name) {
        namespace fs = std::filesystem;
        lumo::set_logging(false);
        ASSERT_TRUE(game_window::open_like_the_program());
        old_dir() = fs::current_path();
        const std::string dir = test_paths::scratch_dir(scratch_name);
        fs::create_directories(fs::path(dir) / "content/maps");
        fs::copy(test_paths::game("content/maps"), fs::path(dir) / "content/maps",
                 fs::copy_options::recursive);
        fs::current_path(dir);
    }
    static void close_game_window() {
        std::filesystem::current_path(old_dir());
        lumo::quit();
        lumo::set_logging(true);
    }

    // Whatever the window held before must not show: a frame must cover all of it.
    static void mark_window() {
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 150 / 255.0f, 75 / 255.0f, 1);
    }

    template <class scene> static gl_fixture::frame drawn(scene& s, bool plain) {
        mark_window();
        s.plain_drawing = plain;
        lumo::seed_random(19);
        s.draw();
        return gl_fixture::read_frame();
    }

    // Both drawings of the scene as it stands; on a difference, the first pixel that differs.
    template <class scene> static void expect_same_picture(scene& s) {
        // Each drawing finds the state a frame before it leaves (the program in use among it),
        // not what building the scene left.
        drawn(s, false);
        const gl_fixture::frame plain = drawn(s, true);
        const gl_fixture::frame quick = drawn(s, false);
        expect_same_frames(plain, quick);
    }

    static void expect_same_frames(const gl_fixture::frame& plain, const gl_fixture::frame& quick) {
        ASSERT_EQ(plain.bytes.size(), quick.bytes.size());
        const auto at = std::mismatch(plain.bytes.begin(), plain.bytes.end(), quick.bytes.begin());
        if (at.first == plain.bytes.end()) return;
        const std::size_t pixel = static_cast<std::size_t>(at.first - plain.bytes.begin()) / 4;
        ADD_FAILURE() << "first difference at x " << pixel % plain.width << ", y "
                      << pixel / plain.width << " (from the bottom)";
    }

  private:
    static std::filesystem::path& old_dir() {
        static std::filesystem::path dir;
        return dir;
    }
};
