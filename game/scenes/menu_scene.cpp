// The menus between levels: the main, episodes, levels, settings and credits pages, the theme
// switch, and the completion scene first after an episode. Depends on: menu, title header,
// credits, completion scene, final passes, key reader, settings and map files, sound, the
// framework, folder listing.
#include "scenes/menu_scene.h"

#include "scenes/completion_scene.h"
#include "scenes/final_passes.h"
#include "dirlist.h"
#include "fps.h"
#include "log.h"
#include "scenes/maker.h"
#include "scenes/map_file.h"
#include "maths.h"
#include "world/key_reader.h"
#include "files/settings_files.h"
#include "shader.h"
#include "audio/sound.h"
#include "scenes/title_header.h"
#include "window.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Each direction answers to an arrow key, a letter and the keypad digit in that place (8 up, 2
// down, 4 left, 6 right).
const int up_keys[] = {lumo::key::up, 'W', lumo::key::kp_0 + 8};
const int down_keys[] = {lumo::key::down, 'S', lumo::key::kp_0 + 2};
const int left_keys[] = {lumo::key::left, 'A', lumo::key::kp_0 + 4};
const int right_keys[] = {lumo::key::right, 'D', lumo::key::kp_0 + 6};
const int choose_keys[] = {lumo::key::enter, lumo::key::space, lumo::key::kp_enter};

bool esc_held() {
    return player_key_reader(lumo::key::esc) != 0;
}

const char* const challenge_episode = "Challenge levels";

// Volume keys held for n frames (counted from 2) step on a schedule that starts slow and then
// repeats every frame.
bool volume_step_due(std::int32_t n) {
    // Trace while holding a key: volume_repeat is 2 on the first frame and counts up, so steps
    // fall at 7, then at 13, 15, ..., 23, then on every frame from 25.
    if (n <= 12) return n % 6 == 1;
    if (n <= 24) return n % 2 == 1;
    return true;
}

// Past this the schedule steps every frame anyway; holding a key for months must not overflow.
const std::int32_t volume_repeat_limit = 1000;

} // namespace

// The whole loop runs inside the constructor, so callers read start_requested and chosen_level
// once it returns.
menu_scene::menu_scene(sound* music, menu_mode mode, const char* last_episode)
    : music(music), mode(mode) {
    build(last_episode);
    run();
}

menu_scene::menu_scene(sound* music, menu_mode mode, const char* last_episode, stepped_t)
    : music(music), mode(mode) {
    build(last_episode);
}

void menu_scene::build(const char* last_episode) {
    // The theme is read first because the sounds, theme_blend and header all start from it.
    pink_on = pink_theme_on();
    set_reverse_sounds(pink_on);

    post_shader = new lumo::shader("no_color.vrt", "post.frag", true);
    post_shader->add_uniform(0, "time");
    noise_fade_shader = new lumo::shader("no_color.vrt", "noise_fade.frag", true);
    noise_fade_shader->add_uniform(0, "time");
    pinkie_shader = new lumo::shader("no_color.vrt", "pinkie.frag", false);
    pinkie_shader->add_uniform(0, "amount");

    move_sound = new sound("content/sound/move.ogg", false, false);
    move2_sound = new sound("content/sound/move2.ogg", false, false);
    select_sound = new sound("content/sound/select.ogg", false, false);
    select2_sound = new sound("content/sound/select2.ogg", false, false);
    select3_sound = new sound("content/sound/select3.ogg", false, false);

    // Starting just outside 0..1 matches the clamp in step_frame, so the blend begins settled on
    // the current theme.
    theme_blend = pink_on ? 1.01f : -0.01f;
    header = new title_header(pink_on, mode == menu_mode::episode_completed);
    frame = 0;
    leaving = false;
    fade = 70;
    volume_repeat = 0;
    start = false;

    if (mode == menu_mode::first_start)
        music->apply_frequency();
    else
        music->play();

    if (mode == menu_mode::episode_completed) {
        // After an episode the music starts silent at a set position, and step_frame raises it as
        // frames pass.
        music->set_volume(0);
        music->set_position(pink_on ? 87.67f : 16.0f);
        // Reads whether the theme was unlocked before this completion, so it comes first.
        completion = new completion_scene(last_episode ? last_episode : "");
        unlock_pink_theme();
    }
    // This is read after unlock_pink_theme, so the main page shown after a completion already
    // offers the theme switch.
    pink_unlocked = pink_theme_unlocked();
    // When there is a completion scene, the main page is built only once that scene reports
    // finished.
    if (mode != menu_mode::episode_completed) {
        music->set_volume(1.0f);
        show_main();
        completion = nullptr;
    }
}

menu_scene::~menu_scene() {
    delete post_shader;
    delete noise_fade_shader;
    delete pinkie_shader;
    delete move_sound;
    delete move2_sound;
    delete select_sound;
    delete select2_sound;
    delete select3_sound;
    delete header;
    delete completion;
}

void menu_scene::stop_music() {
    music->stop();
}

void menu_scene::run() {
    // Logic runs on every turn. A frame is drawn only when the clock allows; on other turns events
    // are still polled so input keeps arriving.
    lumo::fps clock(60.0);
    for (;;) {
        bool last = step_frame();
        if (clock.draw_frame()) {
            draw();
            clock.draw();
            lumo::swap_frame();
        } else {
            lumo::poll_events();
        }
        // A closed window clears start, so no level begins, and the loop ends after this turn's
        // audio update and wait.
        if (!lumo::window_opened()) {
            window_closed();
            last = true;
        }
        audio_update();
        clock.wait();
        if (last) break;
    }
}

void menu_scene::window_closed() {
    start = false;
}

bool menu_scene::step_frame() {
    ++frame;
    // Once leaving starts, fade counts down from 70 and the music volume falls with it. The frame
    // where fade reaches 0 is the last.
    if (leaving) {
        --fade;
        music->set_volume(mix(60, 0, 1, 0, fade));
    } else if (mode == menu_mode::episode_completed) {
        music->set_volume(mix(0, 60, 0, 1, static_cast<float>(frame)));
    }
    const bool last = fade == 0;

    // At 0.08 a frame the blend crosses its whole range in about 13 frames after a theme change.
    theme_blend = clampf(theme_blend + (pink_on ? 0.08f : -0.08f), -0.01f, 1.01f);
    page_menu.update(1.0f);
    credits_roll.step(page == menu_page::credits);

    if (completion)
        react_to_completion();
    else
        header->update();

    // Keys are ignored while leaving or while the page is empty. The readers below use count() - 1
    // and % count, which need at least one line.
    if (!leaving && page_menu.count() != 0) {
        read_navigation();
        read_volume_keys();
        read_action_keys();
    }
    return last;
}

void menu_scene::react_to_completion() {
    // A theme change from the completion scene sends the music to a set position for that theme.
    // On finished, the main page is built before the scene is deleted, and the header resumes its
    // updates.
    switch (completion->update()) {
    case completion_result::running:
        break;
    case completion_result::theme_on:
        pink_on = true;
        set_reverse_sounds(true);
        music->apply_frequency();
        music->set_position(40.0f);
        break;
    case completion_result::theme_off:
        pink_on = false;
        set_reverse_sounds(false);
        music->apply_frequency();
        music->set_position(56.0f);
        break;
    case completion_result::finished:
        show_main();
        delete completion;
        completion = nullptr;
        header->update();
        break;
    case completion_result::closing:
        header->update();
        break;
    }
}

void menu_scene::read_navigation() {
    const bool settings = page == menu_page::settings;
    const bool up = any_key_held(up_keys);
    const bool down = any_key_held(down_keys);
    const bool sideways = settings && (any_key_held(left_keys) || any_key_held(right_keys));
    if (!settings) volume_repeat = 0;

    // Each press gives one step: a move sets the latch, and nothing moves again until up, down and
    // sideways are all released. The latch starts set, so keys still held from the previous scene
    // do nothing.
    if (navigation_latch) {
        if (!up && !down && !sideways) navigation_latch = false;
        return;
    }
    const std::uint8_t count = page_menu.count();
    if (up) {
        selection = selection == 0 ? count - 1 : selection - 1;
    } else if (down) {
        selection = static_cast<std::uint8_t>((selection + 1) % count);
    } else {
        // Holding left or right on the settings page also sets the latch, so up or down pressed
        // during the hold is ignored.
        if (sideways) navigation_latch = true;
        return;
    }
    page_menu.select(selection);
    move_sound->play();
    navigation_latch = true;
}

void menu_scene::read_volume_keys() {
    if (page != menu_page::settings) return;
    if (selection >= 2) {
        volume_repeat = 0;
        return;
    }
    const bool right = any_key_held(right_keys);
    const bool left = !right && any_key_held(left_keys);
    // The sign of volume_repeat carries the direction, and right wins when both keys are held.
    // Reversing restarts the count at ±2, so the slow start of the schedule applies again.
    if (right)
        volume_repeat = volume_repeat > 0 ? volume_repeat + 1 : 2;
    else if (left)
        volume_repeat = volume_repeat < 0 ? volume_repeat - 1 : -2;
    else {
        volume_repeat = 0;
        return;
    }
    volume_repeat = volume_repeat > volume_repeat_limit    ? volume_repeat_limit
                    : volume_repeat < -volume_repeat_limit ? -volume_repeat_limit
                                                           : volume_repeat;

    std::uint8_t& v = selection == 0 ? music_volume : sound_volume;
    // Volumes stay within 0..100. At a bound the held key makes no step and no sound.
    if ((right && v >= 100) || (left && v == 0)) return;
    if (!volume_step_due(std::abs(volume_repeat))) return;

    v = right ? v + 1 : v - 1;
    // Only the sound line plays a sample, so the player hears the new sound level.
    if (selection == 1) move2_sound->play();
    char text[32];
    std::snprintf(text, sizeof text, selection == 0 ? "Music volume: %i" : "Sound volume: %i",
                  static_cast<int>(v));
    page_menu.set_item_text(selection, text);
    // New values go to the cache and to the music at once; choose saves them only when the page is
    // left.
    set_cached_music_volume(music_volume);
    set_cached_sound_volume(sound_volume);
    music->apply_volume();
}

void menu_scene::read_action_keys() {
    const bool back = esc_held();
    const bool chosen = any_key_held(choose_keys);
    if (action_latch) {
        if (!back && !chosen) action_latch = false;
        return;
    }
    if (!back && !chosen) return;

    // last_item is the "Back" line on the episodes and levels pages.
    const std::uint8_t last_item = page_menu.count() - 1;
    if (back)
        select2_sound->play();
    else if (page == menu_page::levels && selection >= unlocked_levels && selection != last_item)
        select3_sound->play();
    else
        select_sound->play();
    choose(back);
    action_latch = true;
}

void menu_scene::choose(bool back) {
    const std::uint8_t last_item = page_menu.count() - 1;
    switch (page) {
    case menu_page::main_menu: {
        if (back) {
            quit_menu();
            return;
        }
        // Without the theme switch the items below "Start playing" move up by one.
        const int item = (!pink_unlocked && selection >= 1) ? selection + 1 : selection;
        switch (item) {
        case 0:
            show_episodes();
            break;
        case 1:
            change_theme();
            break;
        case 2:
            show_settings();
            break;
        case 3:
            show_credits();
            break;
        default:
            // Index 4 ("Quit game") leaves the menu with start still false.
            quit_menu();
            break;
        }
        return;
    }
    case menu_page::episodes:
        // An index past the list also goes back, so a stale selection cannot read outside
        // episodes.
        if (back || selection == last_item || selection >= episodes.size()) {
            show_main();
            return;
        }
        // show_episodes already left out names longer than 49 characters, so the copy is never
        // cut.
        std::snprintf(episode, sizeof episode, "%s", episodes[selection].c_str());
        unlocked_levels = read_progress(episode);
        show_levels();
        return;
    case menu_page::levels:
        if (back || selection == last_item) {
            show_episodes();
        } else if (selection < unlocked_levels) {
            level = selection + 1;
            start = true;
            quit_menu();
        } else {
            page_menu.shake_item(selection);
        }
        return;
    case menu_page::settings:
        if (back || selection == 2) {
            set_music_volume(music_volume);
            set_sound_volume(sound_volume);
            show_main();
        }
        return;
    case menu_page::credits:
        if (back || selection == 1)
            show_main();
        else
            lumo::open_website(maker_web_address().c_str());
        return;
    }
}

void menu_scene::quit_menu() {
    leaving = true;
    // Emptying the page stops key reading in step_frame, because count() becomes 0 while the fade
    // runs.
    clear_items();
    header->set_heading("");
}

void menu_scene::change_theme() {
    pink_on = !pink_on;
    set_reverse_sounds(pink_on);
    music->apply_frequency();
    header->set_pink_theme(pink_on);
    // Both the live state and the saved setting change, and the music frequency follows the
    // reversed-sounds setting.
    set_pink_theme(pink_on);
}

void menu_scene::clear_items() {
    page_menu.clear();
    selection = 0;
}

void menu_scene::show_main() {
    clear_items();
    page = menu_page::main_menu;
    header->set_heading(nullptr);
    if (pink_unlocked) {
        page_menu.add_item("Start playing", 0, -1.3f, true);
        page_menu.add_item("Change theme", 0, -0.1f, true);
        page_menu.add_item("Settings", 0, 1.1f, true);
        page_menu.add_item("Credits", 0, 2.3f, true);
        page_menu.add_item("Quit game", 0, 3.5f, true);
    } else {
        page_menu.add_item("Start playing", 0, -1.0f, true);
        page_menu.add_item("Settings", 0, 0.5f, true);
        page_menu.add_item("Credits", 0, 2.0f, true);
        page_menu.add_item("Quit game", 0, 3.5f, true);
    }
}

void menu_scene::show_episodes() {
    clear_items();
    page = menu_page::episodes;
    header->set_heading("EPISODES");
    episodes.clear();

    auto names = platform::list_directory("content/maps");
    if (!names) lumo::log_error << "Couldn't open maps directory!" << lumo::endl;
    bool challenge = false;
    for (const std::string& name : names ? *names : std::vector<std::string>()) {
        if (!map_file_present("content/maps/" + name + "/1.txt")) continue;
        // A longer name would not fit episode, which holds max_episode_name + 1 chars.
        if (name.size() > max_episode_name) {
            lumo::log_error << "Episode folder name too long, left out: " << name << lumo::endl;
            continue;
        }
        if (name == challenge_episode)
            challenge = true;
        else
            episodes.push_back(name);
    }
    // The challenge episode keeps its place at the end even when the list is cut short.
    const std::size_t room = max_list_entries - (challenge ? 1 : 0);
    // Example: 130 ordinary episodes plus the challenge episode keep the first 127, and then the
    // challenge episode is added, making 128.
    if (episodes.size() > room) {
        lumo::log_error << "Too many episodes; only the first " << max_list_entries << " are listed"
                        << lumo::endl;
        episodes.resize(room);
    }
    if (challenge) episodes.push_back(challenge_episode);

    for (std::size_t i = 0; i < episodes.size(); ++i) {
        if (i == 0)
            page_menu.add_column_item(episodes[i].c_str(), true, 0, -1.5f, 1.5f, 1.0f);
        else
            page_menu.add_column_item(episodes[i].c_str(), true, 0, 0, 0, 0);
    }
    page_menu.add_item("Back", 0, 2.0f, true);
}

void menu_scene::show_levels() {
    clear_items();
    page = menu_page::levels;
    header->set_heading("LEVELS");

    // Level 1 is always listed, even with an empty title. From level 2 on, the list stops at the
    // first empty title.
    page_menu.add_column_item(read_map_title(episode, 1).c_str(), true, 0, -1.5f, 2.5f, 0.8f);
    std::size_t n = 2;
    for (; n <= max_list_entries; ++n) {
        const std::string title = read_map_title(episode, static_cast<std::uint8_t>(n));
        if (title.empty()) break;
        // Unlocked levels get style true (black, yellow when selected) and locked ones style false
        // (red). Level 1 is always drawn as unlocked.
        page_menu.add_column_item(title.c_str(), unlocked_levels >= n, 0, 0, 0, 0);
    }
    // Level 129 is read only to tell whether the list was cut.
    if (n > max_list_entries &&
        !read_map_title(episode, static_cast<std::uint8_t>(max_list_entries + 1)).empty())
        lumo::log_error << "Too many levels; only the first " << max_list_entries << " are listed"
                        << lumo::endl;
    // n is one past the last level listed. Titles 1 to 5 stop the loop at n = 6, giving 5; a full
    // list ends at n = 129, giving 128.
    episode_levels = static_cast<std::uint8_t>(n - 1);
    page_menu.add_item("Back", 0, 3.0f, true);
}

void menu_scene::show_settings() {
    clear_items();
    page = menu_page::settings;
    header->set_heading("SETTINGS");
    music_volume = get_music_volume();
    sound_volume = get_sound_volume();
    char text[32];
    std::snprintf(text, sizeof text, "Music volume: %i", static_cast<int>(music_volume));
    page_menu.add_item(text, 0, -1.5f, true);
    std::snprintf(text, sizeof text, "Sound volume: %i", static_cast<int>(sound_volume));
    page_menu.add_item(text, 0, 0.0f, true);
    page_menu.add_item("Back", 0, 2.0f, true);
}

void menu_scene::show_credits() {
    clear_items();
    page = menu_page::credits;
    header->set_heading("CREDITS");
    page_menu.add_item(maker_page_text, 0, 2.0f, true);
    page_menu.add_item("Back", 0, 3.5f, true);
    // credits_roll restarts here, and step_frame advances it only while this page is shown.
    credits_roll.reset();
}

void menu_scene::draw() {
    clear_picture(plain_drawing);
    glViewport(0, 0, 256, 256);
    header->draw_flash();
    page_menu.draw();
    // Arrows mark only the volume lines, which are the lines that take left and right.
    if (page == menu_page::settings && selection < 2 && selection < page_menu.count())
        page_menu.draw_selection(selection);
    header->draw();
    if (completion) completion->draw();

    lumo::basic_shader->use(0);
    credits_roll.draw();

    // The post pass time counts frames up, or while leaving runs from 180 down to -30 as fade goes
    // from 70 to 0. The noise fade gets the smaller of fade and frame, and its flag holds in the
    // first 10 frames (except on first start) and in the last 10 of leaving. The pink pass gets
    // theme_blend.
    end_picture({post_shader, leaving ? 3.0 * fade - 30 : static_cast<double>(frame),
                 noise_fade_shader, static_cast<double>(fade < frame ? fade : frame),
                 (mode != menu_mode::first_start && frame <= 9) || fade <= 9, pinkie_shader,
                 static_cast<double>(theme_blend), theme_blend >= 0},
                plain_drawing);
}
