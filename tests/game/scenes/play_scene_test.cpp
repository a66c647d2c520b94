// The play scene's frame step driven with scripted held keys: latches, the pause menu and the
// dead player's menu, checkpoints with the lights' states, the ending fade and its results, and
// scripted runs of the sample episode. Depends on: game play scene, player, sound, menu; lumo
// window; the test fixtures (Ogg writer, paths).
#include "scenes/play_scene.h"

#include "log.h"
#include "scenes/menu.h"
#include "world/player.h"
#include "audio/sound.h"
#include "soundsys_testing.h"
#include "window.h"

#include "ogg_fixture.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::set<int> held;
std::vector<sound*> played;
bool focused = true;
bool window_open = true;

int read_held(int key) {
    return held.count(key) ? 1 : 0;
}
void record_sound(sound& s) {
    played.push_back(&s);
}
bool test_focus() {
    return focused;
}
bool test_window_open() {
    return window_open;
}

constexpr int enter = 294, kp_enter = 318, space = 32, esc = 257, key_p = 'P';
constexpr int up = 283, down = 284, right = 286, kp_8 = 310, kp_2 = 304;

// Level 1: a lit floor with a light moving to and fro above it; the floor ends at the right
// edge of the map, where the player falls out. No exit.
const char* const walk_map = "Walk\n"
                             "0000000000000000\n"
                             "0..............0\n"
                             "0...a..........0\n"
                             "0..............0\n"
                             "0.S.............\n"
                             "000000000000000.\n"
                             "--\na:\nsz 5000\nsp 1\nps 60 0 1\n";
// Level 2: the exit right under the start.
const char* const exit_map = "Exit\n00000\n0.S.0\n0.E.0\n00000\n";
// Level 3: no light at all, so the player falls through the floor and out of the map.
const char* const fall_map = "Fall\n00000\n0.S.0\n0...0\n00000\n";
// Level 4: an exit and a moving light but no start.
const char* const no_start_map =
    "No start\n00000000\n0.a...E0\n00000000\n--\na:\nsz 90\nps 30 0 1\n";

// Level 5: 253 letter lights and the exit light after them, the most a map holds, a lit floor
// and the light ability.
std::string many_lights_map() {
    const std::string lights(253, 'q');
    const std::string wall(lights.size() + 4, '0');
    return "Many\n" + wall + "\n0S" + lights + "E0\n" + wall + "\n1\n";
}

void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// One scratch folder for the whole program, as the game's working directory.
void enter_scratch() {
    static bool made = false;
    if (made) return;
    made = true;
    const std::string dir = test_paths::scratch_dir("play_scene");
    write(dir + "/content/maps/t/1.txt", walk_map);
    write(dir + "/content/maps/t/2.txt", exit_map);
    write(dir + "/content/maps/t/3.txt", fall_map);
    write(dir + "/content/maps/t/4.txt", no_start_map);
    write(dir + "/content/maps/t/5.txt", many_lights_map());
    for (const char* episode : {"First light", "Lanterns", "Shadow play"})
        fs::copy(test_paths::source("assets/maps/") + episode, dir + "/content/maps/" + episode);
    fs::create_directories(dir + "/content/music");
    std::vector<float> tone(8000 * 4);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.2f * std::sin(i * 0.1f);
    ASSERT_TRUE(ogg_fixture::write(dir + "/content/music/m.ogg", tone, 8000));
    const char settings[4] = {80, 100, 0, 0};
    std::ofstream(dir + "/content/settings.dat", std::ios::binary).write(settings, 4);
    fs::current_path(dir);
    player_key_reader = read_held;
    player_sound_player = record_sound;
    play_window_active = test_focus;
    play_window_opened = test_window_open;
}

bool step(play_scene& s, const std::set<int>& keys = {}, int frames = 1) {
    held = keys;
    bool done = false;
    for (int i = 0; i < frames; ++i) done = s.step_frame(false);
    return done;
}

// One frame with the key held, one with nothing held.
void press(play_scene& s, int key) {
    step(s, {key});
    step(s);
}

int plays(const sound* s) {
    int n = 0;
    for (const sound* p : played) n += p == s;
    return n;
}

// Frames until the run is over; -1 when it goes on past the limit.
int frames_to_end(play_scene& s, int limit = 1000) {
    for (int n = 1; n <= limit; ++n)
        if (step(s)) return n;
    return -1;
}

// Steps with no key held until the player is no longer alive; false when that never happens.
bool step_until_dead(play_scene& s, const std::set<int>& keys = {}, int limit = 2000) {
    for (int n = 0; n < limit; ++n) {
        step(s, keys);
        if (s.player->get_state() != player_state::alive) return true;
    }
    return false;
}

std::unique_ptr<play_scene> stepped(sound* music, const char* episode, std::uint8_t level) {
    return std::make_unique<play_scene>(music, episode, level, play_scene::stepped);
}

class play_loop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        lumo::set_logging(false);
        enter_scratch();
        ASSERT_TRUE(lumo::open_window(64, 64, false));
        audio_init();
    }
    static void TearDownTestSuite() {
        audio_close();
        lumo::quit();
        lumo::set_logging(true);
    }
    void SetUp() override {
        ASSERT_TRUE(audio_ok);
        held.clear();
        played.clear();
        focused = true;
        window_open = true;
        music = std::make_unique<sound>("content/music/m.ogg", true, true);
        ASSERT_TRUE(music->loaded);
        music->play();
        soundsys_test_hold_output(1);
    }
    void TearDown() override {
        soundsys_test_hold_output(0);
        music.reset();
    }

    std::unique_ptr<play_scene> start(std::uint8_t level) {
        auto s = stepped(music.get(), "t", level);
        step(*s); // no key held: the latches open
        return s;
    }
    bool music_paused() const {
        soundsys_channel_info info{};
        EXPECT_EQ(soundsys_test_channel_info(music->channel, &info), FMOD_OK);
        return info.paused;
    }

    std::unique_ptr<sound> music;
};

} // namespace

TEST_F(play_loop, keys_held_from_the_menu_do_nothing_until_released) {
    auto s = stepped(music.get(), "t", 1);
    step(*s, {enter, down}, 20);
    EXPECT_EQ(s->pause_menu.count(), 0);
    EXPECT_TRUE(played.empty());
    step(*s, {down}); // the action keys are up, a navigation key is still held
    press(*s, enter);
    EXPECT_TRUE(s->paused);
    EXPECT_EQ(s->selection, 0) << "the DOWN held since the menu moved nothing";

    // A navigation key held from the start does nothing in a menu that opens meanwhile.
    auto f = stepped(music.get(), "t", 1);
    focused = false;
    step(*f, {down}, 5);
    ASSERT_EQ(f->pause_menu.count(), 4);
    EXPECT_EQ(f->selection, 0);
    step(*f);
    step(*f, {down});
    EXPECT_EQ(f->selection, 1);

    // ENTER pressed while DOWN is held: the menu opens on "Resume game" and the held DOWN
    // moves nothing in it.
    auto g = start(1);
    step(*g, {down}, 3);
    step(*g, {down, enter});
    step(*g, {down}, 3);
    EXPECT_TRUE(g->paused);
    EXPECT_EQ(g->selection, 0);
}

TEST_F(play_loop, the_scene_sounds_are_single_shots_at_the_sound_volume) {
    auto s = start(1);
    for (const sound* x : {s->win_sound, s->move_sound, s->select_sound, s->select2_sound}) {
        EXPECT_FALSE(x->loop);
        EXPECT_FALSE(x->music);
    }
}

TEST_F(play_loop, pause_keys_open_and_close_the_menu) {
    for (int key : {enter, kp_enter, esc, key_p}) {
        SCOPED_TRACE(key);
        auto s = start(1);
        played.clear();
        press(*s, key);
        ASSERT_TRUE(s->paused);
        ASSERT_EQ(s->pause_menu.count(), 4);
        EXPECT_EQ(s->pause_menu.shown[0].text, "Resume game");
        EXPECT_EQ(s->pause_menu.shown[3].text, "Quit to menu");
        EXPECT_EQ(s->selection, 0);
        EXPECT_TRUE(music_paused());
        const bool confirm = key == enter || key == kp_enter;
        EXPECT_EQ(plays(confirm ? s->select_sound : s->select2_sound), 1);

        // The world and the camera stand still while paused.
        const float light_x = s->lights[0].get_x(), camera_y = s->camera_y;
        step(*s, {}, 30);
        EXPECT_EQ(s->lights[0].get_x(), light_x);
        EXPECT_EQ(s->camera_y, camera_y);

        press(*s, key); // ENTER confirms "Resume game", ESC and P close
        EXPECT_FALSE(s->paused);
        EXPECT_EQ(s->pause_menu.count(), 0);
        EXPECT_FALSE(music_paused());
        EXPECT_FALSE(s->ending);
        step(*s);
        EXPECT_NE(s->lights[0].get_x(), light_x);
    }
}

TEST_F(play_loop, space_confirms_but_never_opens) {
    auto s = start(1);
    press(*s, space);
    EXPECT_EQ(s->pause_menu.count(), 0);
    EXPECT_FALSE(s->paused);
    press(*s, esc);
    press(*s, up);
    press(*s, space);
    EXPECT_TRUE(s->ending);
    EXPECT_EQ(s->result, play_result::quit_to_menu);
}

TEST_F(play_loop, selection_wraps_and_moves_once_per_press) {
    auto s = start(1);
    press(*s, down); // no menu: nothing to move
    EXPECT_EQ(s->selection, 0);
    press(*s, esc);
    played.clear();
    step(*s, {up}, 10);
    EXPECT_EQ(s->selection, 3);
    EXPECT_EQ(s->pause_menu.selection, 3);
    EXPECT_EQ(plays(s->move_sound), 1);
    step(*s);
    step(*s, {down}, 10);
    EXPECT_EQ(s->selection, 0);
    step(*s);
    const struct {
        int key;
        std::uint8_t selection;
    } cases[] = {{'W', 3}, {'S', 0}, {kp_8, 3}, {kp_2, 0}, {down, 1}, {up, 0}};
    for (const auto& c : cases) {
        press(*s, c.key);
        EXPECT_EQ(s->selection, c.selection) << c.key;
    }
}

TEST_F(play_loop, focus_loss_pauses_a_running_level_only) {
    auto s = start(1);
    focused = false;
    step(*s);
    EXPECT_TRUE(s->paused);
    EXPECT_EQ(s->pause_menu.count(), 4);
    EXPECT_TRUE(music_paused());
    press(*s, down);
    step(*s, {}, 5);
    EXPECT_EQ(s->selection, 1) << "an open menu is not opened again";

    focused = true;
    auto d = start(3);
    ASSERT_TRUE(step_until_dead(*d));
    step(*d);
    ASSERT_EQ(d->pause_menu.count(), 1);
    focused = false;
    step(*d, {}, 5);
    EXPECT_FALSE(d->paused);
    EXPECT_EQ(d->pause_menu.count(), 1);
}

TEST_F(play_loop, every_action_key_loads_the_checkpoint_of_a_dead_player) {
    for (int key : {enter, space, kp_enter, esc, key_p}) {
        SCOPED_TRACE(key);
        auto s = start(3);
        ASSERT_TRUE(step_until_dead(*s));
        EXPECT_EQ(s->pause_menu.count(), 0) << "not in the frame of death";
        EXPECT_GE(s->fallen_item->get_phase(), 12.0f);
        step(*s);
        ASSERT_EQ(s->pause_menu.count(), 1);
        EXPECT_EQ(s->pause_menu.shown[0].text, "Load checkpoint");
        EXPECT_FALSE(s->paused);
        EXPECT_FALSE(music_paused());
        EXPECT_LT(s->fallen_item->get_phase(), 12.0f);
        EXPECT_GE(s->petrified_item->get_phase(), 12.0f);
        played.clear();
        press(*s, key);
        const bool confirm = key == enter || key == space || key == kp_enter;
        EXPECT_EQ(plays(confirm ? s->select_sound : s->select2_sound), 1);
        EXPECT_EQ(s->player->get_state(), player_state::alive);
        EXPECT_EQ(s->player->get_x(), 25.0f);
        EXPECT_EQ(s->player->get_y(), 15.0f);
        EXPECT_TRUE(s->waiting_for_key);
        EXPECT_EQ(s->pause_menu.count(), 0);
        EXPECT_EQ(s->result, play_result::window_closed);
        EXPECT_FALSE(s->ending);
    }
}

TEST_F(play_loop, a_navigation_key_held_through_death_moves_nothing) {
    // Holding UP (a jump) while falling out: the one-line menu opens under the held key.
    auto s = start(3);
    ASSERT_TRUE(step_until_dead(*s, {up}));
    played.clear();
    step(*s, {up}, 5);
    ASSERT_EQ(s->pause_menu.count(), 1);
    EXPECT_EQ(plays(s->move_sound), 0);
    // Let go and pressed again, it moves (round to the one line itself).
    step(*s);
    step(*s, {up});
    EXPECT_EQ(plays(s->move_sound), 1);
    EXPECT_EQ(s->selection, 0);
}

// The walk level: three jumps save three checkpoints (and the lights' states with them), then
// the player walks off the floor's end and falls out.
TEST_F(play_loop, death_restores_the_oldest_checkpoint_and_matching_light_states) {
    auto s = start(1);
    const light& moving = s->lights[0];
    std::vector<std::pair<checkpoint, float>> saved; // each checkpoint and the light's x then
    saved.emplace_back(s->player->checkpoints.front(), moving.states.front().x);
    step(*s, {}, 30);
    for (int jump = 0; jump < 3; ++jump) {
        step(*s, {up});
        for (int n = 0;
             n < 200 && s->player->checkpoints.back().life_frames == saved.back().first.life_frames;
             ++n)
            step(*s);
        ASSERT_NE(s->player->checkpoints.back().life_frames, saved.back().first.life_frames);
        saved.emplace_back(s->player->checkpoints.back(), moving.get_x());
        EXPECT_EQ(moving.states.back().x, moving.get_x());
    }
    ASSERT_TRUE(step_until_dead(*s, {right}));
    step(*s);
    ASSERT_EQ(s->pause_menu.count(), 1);

    // The oldest kept checkpoint is the second saved; the light returns to where it was then.
    step(*s, {enter});
    const checkpoint& oldest = saved[1].first;
    EXPECT_EQ(s->player->get_x(), oldest.x);
    EXPECT_EQ(s->player->get_y(), oldest.y);
    EXPECT_EQ(s->player->get_life_frames(), oldest.life_frames);
    EXPECT_EQ(moving.get_x(), saved[1].second);
    EXPECT_EQ(moving.states.size(), 1u);
    ASSERT_TRUE(s->waiting_for_key);

    // Frozen until every action key is up and a control key is held; the camera still eases.
    const float camera_x = s->camera_x;
    step(*s, {enter, right}, 5);
    step(*s);
    EXPECT_TRUE(s->waiting_for_key);
    EXPECT_EQ(moving.get_x(), saved[1].second);
    EXPECT_EQ(s->player->get_x(), oldest.x);
    EXPECT_NE(s->camera_x, camera_x);
    // Each frame the camera closes 1/24 of its way to 128 units above and left of the player.
    const float cx = s->camera_x, cy = s->camera_y;
    step(*s);
    EXPECT_EQ(s->camera_x, (23 * cx + oldest.x - 128) / 24);
    EXPECT_EQ(s->camera_y, (23 * cy + oldest.y - 128) / 24);
    step(*s, {right});
    EXPECT_FALSE(s->waiting_for_key);
    EXPECT_NE(moving.get_x(), saved[1].second);
    EXPECT_GT(s->player->get_x(), oldest.x);
}

TEST_F(play_loop, enter_in_the_frame_of_death_loads_at_once) {
    // The full menu left "Restart level" selected; the dead player's choice is still the one
    // line "Load checkpoint".
    auto prelude = [&](play_scene& s) {
        press(s, esc);
        press(s, down);
        press(s, down);
        press(s, esc);
        ASSERT_EQ(s.selection, 2);
    };
    auto probe = start(3);
    prelude(*probe);
    ASSERT_TRUE(step_until_dead(*probe));
    const std::uint32_t death_frame = probe->frame;

    auto s = start(3);
    prelude(*s);
    while (s->frame + 1 < death_frame) step(*s);
    step(*s, {enter});
    EXPECT_EQ(s->player->get_state(), player_state::alive);
    EXPECT_TRUE(s->waiting_for_key);
    EXPECT_EQ(s->pause_menu.count(), 0);
    for (const menu_item& line : s->pause_menu.leaving)
        EXPECT_NE(line.get_y(), -1.0f) << "the one-line menu was never shown";
    EXPECT_FALSE(s->ending);
    EXPECT_EQ(s->result, play_result::window_closed);
}

TEST_F(play_loop, reaching_the_exit_runs_seventy_more_frames) {
    auto probe = start(2);
    while (!probe->ending && probe->frame < 100) step(*probe);
    ASSERT_TRUE(probe->ending);

    // ENTER held, or the focus lost, in the very frame of reaching the exit opens nothing: the
    // fade is not paused.
    auto s = start(2);
    while (s->frame + 1 < probe->frame) step(*s);
    played.clear();
    focused = false;
    step(*s, {enter});
    ASSERT_TRUE(s->ending);
    EXPECT_EQ(s->result, play_result::level_completed);
    EXPECT_EQ(plays(s->win_sound), 1);
    EXPECT_EQ(plays(s->select_sound), 0);
    EXPECT_FALSE(s->paused);
    EXPECT_FALSE(music_paused());
    EXPECT_EQ(s->completed_item->get_phase(), 12.0f);

    // "COMPLETED" flies in at double speed; the world, the camera and the keys are frozen.
    menu_item twice = *s->completed_item;
    const float x = s->player->x, y = s->player->y, camera_x = s->camera_x;
    const float exit_size = s->lights[0].get_size();
    step(*s, {esc});
    twice.update();
    twice.update();
    EXPECT_EQ(s->completed_item->get_phase(), twice.get_phase());
    EXPECT_EQ(frames_to_end(*s), 69);
    EXPECT_EQ(s->fade, 0);
    EXPECT_EQ(s->get_result(), 3);
    EXPECT_EQ(plays(s->win_sound), 1);
    EXPECT_EQ(s->player->x, x);
    EXPECT_EQ(s->player->y, y);
    EXPECT_EQ(s->camera_x, camera_x);
    EXPECT_EQ(s->lights[0].get_size(), exit_size);
    EXPECT_FALSE(s->paused);
    EXPECT_EQ(s->pause_menu.count(), 0);
    EXPECT_EQ(music->volume_factor, 0.0f);
}

// The exit test takes the squared distance of the player's centre to the exit point.
TEST_F(play_loop, the_exit_is_reached_below_a_squared_distance_of_50) {
    const struct {
        float dx, dy;
        bool reached;
    } cases[] = {
        {5, 4.75f, true}, {0, -7, true}, {5, 5, false}, {7.125f, 0, false}, {-40, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        auto s = start(1);
        step(*s, {}, 30);
        const float x = s->player->get_x(), y = s->player->get_y();
        s->exit_x = x + c.dx;
        s->exit_y = y + c.dy;
        ASSERT_EQ(s->exit_x - x, c.dx);
        ASSERT_EQ(s->exit_y - y, c.dy);
        step(*s);
        ASSERT_EQ(s->player->get_x(), x) << "the player stands still";
        ASSERT_EQ(s->player->get_y(), y);
        EXPECT_EQ(s->ending, c.reached);
        EXPECT_EQ(s->result == play_result::level_completed, c.reached);
    }
}

TEST_F(play_loop, menu_choices_restart_quit_and_load) {
    // Restart: 70 frames, and the music plays on at its volume.
    music->set_volume(0.7f);
    auto r = start(1);
    press(*r, esc);
    press(*r, down);
    press(*r, down);
    played.clear();
    step(*r, {enter});
    EXPECT_EQ(plays(r->select_sound), 1);
    EXPECT_TRUE(r->ending);
    EXPECT_FALSE(music_paused());
    EXPECT_EQ(frames_to_end(*r), 70);
    EXPECT_EQ(r->get_result(), 2);
    EXPECT_EQ(music->volume_factor, 0.7f);

    // Quit: the music fades over the last 60 frames.
    auto q = start(1);
    press(*q, esc);
    press(*q, up);
    step(*q, {enter});
    ASSERT_EQ(q->result, play_result::quit_to_menu);
    step(*q, {}, 10);
    EXPECT_EQ(music->volume_factor, 1.0f) << "fade 60";
    step(*q, {}, 30);
    EXPECT_FLOAT_EQ(music->volume_factor, 0.5f);
    EXPECT_EQ(frames_to_end(*q), 30);
    EXPECT_EQ(q->get_result(), 1);
    EXPECT_EQ(music->volume_factor, 0.0f);

    // Load checkpoint with a live player: back to the start, waiting for a key.
    auto l = start(1);
    step(*l, {right}, 60);
    ASSERT_GT(l->player->get_x(), 40.0f);
    press(*l, enter);
    press(*l, down);
    press(*l, enter);
    EXPECT_FALSE(l->paused);
    EXPECT_EQ(l->player->get_x(), 25.0f);
    EXPECT_TRUE(l->waiting_for_key);
    EXPECT_FALSE(l->ending);
}

TEST_F(play_loop, a_closed_window_ends_the_run_with_0) {
    auto s = start(2);
    while (!s->ending) step(*s);
    EXPECT_FALSE(s->finish_frame(step(*s)));
    window_open = false;
    EXPECT_TRUE(s->finish_frame(step(*s)));
    EXPECT_EQ(s->get_result(), 0);
}

// The constructor that runs the level itself, at the clock's pace.
TEST_F(play_loop, the_running_constructor_returns_when_the_level_is_over) {
    {
        play_scene s(music.get(), "t", 2);
        EXPECT_EQ(s.get_result(), 3);
        EXPECT_EQ(s.fade, 0);
        EXPECT_EQ(s.shadow_caster, nullptr);
    }
    window_open = false;
    play_scene s(music.get(), "t", 1);
    EXPECT_EQ(s.frame, 1u);
    EXPECT_EQ(s.get_result(), 0);
}

TEST_F(play_loop, status_lines_and_title) {
    auto s = start(1);
    step(*s, {}, 177);
    ASSERT_EQ(s->frame, 178u);
    const float before = s->title_item->get_phase();
    step(*s);
    const float resting = s->title_item->get_phase();
    EXPECT_LT(resting, before) << "still settling in frame 179";
    step(*s);
    EXPECT_GT(s->title_item->get_phase(), resting) << "flying out from frame 180";
    EXPECT_EQ(s->title_item->text, "Walk");

    press(*s, esc);
    const float paused_phase = s->paused_item->get_phase();
    EXPECT_LT(paused_phase, 12.0f);
    press(*s, esc);
    EXPECT_GT(s->paused_item->get_phase(), paused_phase);
}

// 253 letter lights, the exit light and the ability light: 255 lights in one frame, the most
// there can be.
TEST_F(play_loop, the_most_lights_a_frame_can_hold) {
    auto s = start(5);
    ASSERT_EQ(s->lights.size(), 254u);
    ASSERT_TRUE(s->lights.back().is_exit());
    while (s->player->light_cooldown > 0) step(*s);
    step(*s, {'Z'});
    step(*s);
    ASSERT_GT(s->player->get_light_size(), 0.0f);
    const float exit_phase = s->lights.back().phase;
    step(*s);
    EXPECT_EQ(s->lights.size(), 254u) << "the ability light is gone after its frame";
    EXPECT_NE(s->lights.back().phase, exit_phase) << "every light was stepped";

    // "Load checkpoint" while the ability light is there: every light is restored.
    press(*s, esc);
    press(*s, down);
    ASSERT_GT(s->player->get_light_size(), 0.0f);
    const float oldest_phase = s->lights.back().states.front().phase;
    ASSERT_NE(s->lights.back().phase, oldest_phase);
    step(*s, {enter});
    EXPECT_EQ(s->lights.back().phase, oldest_phase);
}

// Four sample levels (the first two and the first of each ability episode), each played by a
// small script that reads the player as a player reads the screen.
TEST_F(play_loop, the_sample_episode_can_be_completed) {
    using script = std::function<std::set<int>(const play_scene&)>;
    const script scripts[] = {
        // Up the two steps, jumping all the way.
        [](const play_scene& s) {
            std::set<int> keys{right};
            if (s.frame % 40 != 0) keys.insert(up);
            return keys;
        },
        // Over the shadow that the block throws on the floor.
        [](const play_scene& s) {
            std::set<int> keys{right};
            if (s.player->x > 135 && s.player->x < 170) keys.insert(up);
            return keys;
        },
        // The own light once it is ready, across the dark bridge, over the two holes.
        [](const play_scene& s) {
            std::set<int> keys;
            const float x = s.player->x;
            if (s.frame > 180) keys.insert(right);
            if (s.frame == 203) keys.insert('Z');
            if ((x > 70 && x < 80) || (x > 160 && x < 170)) keys.insert(up);
            return keys;
        },
        // To the place over the exit, then the shadow once it is ready.
        [](const play_scene& s) {
            std::set<int> keys;
            if (s.player->x < 128) keys.insert(right);
            if (s.frame > 210) keys.insert('X');
            return keys;
        },
    };
    const std::pair<const char*, int> maps[] = {
        {"First light", 1}, {"First light", 2}, {"Lanterns", 1}, {"Shadow play", 1}};
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE(level);
        const auto [episode, number] = maps[level - 1];
        auto s = stepped(music.get(), episode, static_cast<std::uint8_t>(number));
        ASSERT_NE(s->player, nullptr);
        bool done = false;
        for (int n = 0; n < 3000 && !done; ++n) done = step(*s, scripts[level - 1](*s));
        EXPECT_TRUE(done);
        EXPECT_EQ(s->get_result(), 3);
    }
}

// With no window open the scene builds no programs and still runs: lights move, the menu
// works, and a level without a start never completes.
TEST(play_scene_without_window, a_level_without_a_start_runs_pauses_and_quits) {
    lumo::set_logging(false);
    enter_scratch();
    focused = true;
    window_open = true;
    ASSERT_FALSE(lumo::window_opened());
    auto s = stepped(nullptr, "t", 4);
    EXPECT_EQ(s->player, nullptr);
    EXPECT_EQ(s->post_shader, nullptr);
    const light& moving = s->lights[0];
    const float start_x = moving.get_x();
    EXPECT_FALSE(step(*s, {}, 600));
    EXPECT_FALSE(s->ending);
    EXPECT_NE(moving.get_x(), start_x);

    press(*s, enter);
    ASSERT_TRUE(s->paused);
    press(*s, down);
    step(*s, {enter}); // "Load checkpoint" restores the lights only
    EXPECT_FALSE(s->paused);
    EXPECT_FALSE(s->waiting_for_key);
    EXPECT_EQ(moving.get_x(), start_x);
    step(*s);
    EXPECT_NE(moving.get_x(), start_x);

    press(*s, key_p);
    press(*s, up);
    press(*s, space);
    EXPECT_EQ(frames_to_end(*s), 69);
    EXPECT_EQ(s->get_result(), 1);
    lumo::set_logging(true);
}
