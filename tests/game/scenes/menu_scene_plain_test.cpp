// The menu scene's picture with only the corner cleared, the passes that write an alpha of 1
// unblended and the post pass run in the final stretch is the plain picture, byte for byte: on
// the pages, through the noise veil, the pink theme, the leaving fade and the completion scene.
// Depends on: game menu scene, sound (silent); plain_picture.h.
#include "scenes/menu_scene.h"

#include "audio/sound.h"
#include "plain_picture.h"
#include "world/key_reader.h"

#include <set>
#include <vector>

namespace {

std::set<int> held;
int scripted_key(int key) {
    return held.count(key) ? 1 : 0;
}

class menu_plain : public plain_picture_test {
  protected:
    static void SetUpTestSuite() {
        open_game_window("menu_plain");
        player_key_reader = scripted_key;
    }
    static void TearDownTestSuite() { close_game_window(); }

    static void frames(menu_scene& s, int n, std::set<int> keys = {}) {
        held = std::move(keys);
        for (int i = 0; i < n; ++i) s.step_frame();
        held.clear();
    }
    static void press(menu_scene& s, int key) {
        frames(s, 1, {key});
        frames(s, 1);
    }

    sound music{"content/music/none.ogg", true, true};
};

} // namespace

TEST_F(menu_plain, the_pages_the_theme_and_the_leaving_fade_look_the_same) {
    menu_scene s(&music, menu_mode::first_start, "", menu_scene::stepped);
    // Each page reached by its keys from the one before, once its lines have flown in.
    const struct {
        const char* name;
        std::vector<int> keys;
        int frames;
        menu_page page;
    } pages[] = {
        {"main page", {}, 40, menu_page::main_menu},
        {"settings, a volume selected",
         {lumo::key::down, lumo::key::enter},
         10,
         menu_page::settings},
        {"credits",
         {lumo::key::esc, lumo::key::down, lumo::key::down, lumo::key::enter},
         40,
         menu_page::credits},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        for (int key : p.keys) press(s, key);
        frames(s, p.frames);
        ASSERT_EQ(s.page, p.page);
        expect_same_picture(s);
    }
    for (float blend : {0.0f, 0.5f, 1.01f}) {
        SCOPED_TRACE(blend);
        s.theme_blend = blend;
        expect_same_picture(s);
    }
    s.theme_blend = -0.01f;
    s.leaving = true;
    for (std::uint8_t fade : {40, 9, 1}) {
        SCOPED_TRACE(int(fade));
        s.fade = fade;
        expect_same_picture(s);
    }
}

TEST_F(menu_plain, the_opening_noise_and_the_completion_scene_look_the_same) {
    for (menu_mode mode : {menu_mode::back_from_level, menu_mode::episode_completed}) {
        SCOPED_TRACE(int(mode));
        menu_scene s(&music, mode, "First light", menu_scene::stepped);
        for (int n : {1, 3, 30}) {
            SCOPED_TRACE(n);
            frames(s, n);
            expect_same_picture(s);
        }
    }
}
