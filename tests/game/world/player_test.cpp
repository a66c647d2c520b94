// The player's step: lockout, jumps, landings, unit-step movement and push-out, deaths,
// abilities and checkpoints, driven through held-key and sound seams in a real window.
// Depends on: game player, collision map, level elements, grid geometry (edges); lumo window, log.
#include "world/player.h"

#include "world/collision_map.h"
#include "log.h"
#include "window.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::set<int> held;
std::vector<sound*> played;

int read_held(int key) {
    return held.count(key) ? 1 : 0;
}
void record_sound(sound& s) {
    played.push_back(&s);
}

constexpr int key_right = 286, key_up = 283, key_space = 32;

// A grid with its edges, lights and the shadow slot, and one player in it.
struct level : world_fixture {
    std::unique_ptr<player> p;

    explicit level(const std::vector<std::string>& rows) : world_fixture(rows, true) {}
    player& spawn(float x, float y) {
        p = std::make_unique<player>(x, y);
        p->set_collision_map(map, height);
        return *p;
    }
};

// A lit floor: row 3 is wall, its top face at y = 30; standing puts y in [25.5, 26.5).
struct floor_level : level {
    floor_level() : level({"..........", "..........", "..........", "0000000000"}) {
        add_light(50, -50, 10000);
    }
};

// A block of wall cells with no open cell (so no edges), made solid only where lights reach:
// around the point (100, 100) the lit parts are x <= left, x >= right, y >= floor, y <= ceiling.
struct shaped_level : level {
    shaped_level(float left, float right, float floor, float ceiling)
        : level(std::vector<std::string>(20, std::string(20, '0'))) {
        add_light(left - 1000, 100, left > 0 ? 1000 : 0);
        add_light(right + 1000, 100, right > 0 ? 1000 : 0);
        add_light(100, floor + 1000, 1000);
        add_light(100, ceiling - 1000, ceiling > 0 ? 1000 : 0);
    }
};

class player_step : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        lumo::set_logging(false);
        ASSERT_TRUE(lumo::open_window(64, 64, false));
        player_key_reader = read_held;
        player_sound_player = record_sound;
    }
    static void TearDownTestSuite() {
        lumo::quit();
        lumo::set_logging(true);
    }
    void SetUp() override {
        held.clear();
        played.clear();
    }
    static int count(sound* s) {
        int n = 0;
        for (sound* p : played) n += p == s;
        return n;
    }
};

} // namespace

TEST_F(player_step, construction_saves_the_start) {
    floor_level w;
    player& p = w.spawn(50, 26);
    ASSERT_EQ(p.checkpoints.size(), 1u);
    const checkpoint& c = p.checkpoints[0];
    EXPECT_EQ(c.life_frames, 0u);
    EXPECT_EQ(c.x, 50.0f);
    EXPECT_EQ(c.light_cooldown, 200);
    EXPECT_EQ(c.light_size, -1.0f);
    EXPECT_EQ(c.shadow_x, 0.0f);
    EXPECT_NE(p.run_frames[11], nullptr);
    EXPECT_NE(p.land_frames[7], nullptr);
    EXPECT_NE(p.death_sound, nullptr);
}

TEST_F(player_step, lockout_of_24_steps) {
    floor_level w;
    player& p = w.spawn(50, 26);
    held = {key_right, key_space};
    for (int i = 0; i < 24; ++i) p.update();
    EXPECT_EQ(p.x, 50.0f);
    EXPECT_EQ(p.y, 26.0f);
    EXPECT_TRUE(played.empty());
    p.update();
    EXPECT_NEAR(p.x, 50.184f, 1e-5);
    EXPECT_NEAR(p.y, 23.5f, 1e-5);
    EXPECT_EQ(count(p.jump_sound), 1);
    EXPECT_TRUE(p.jumping);
    EXPECT_EQ(p.anim_counter, 0u);
}

TEST_F(player_step, jumps_need_a_release_and_ground) {
    floor_level w;
    player& p = w.spawn(50, 26);
    p.landing_frames = 100;
    held = {key_up};
    p.update();
    ASSERT_EQ(p.vy, -2.5f);
    // Held through the whole jump and the landing: no second jump.
    for (int i = 0; i < 120; ++i) p.update();
    EXPECT_EQ(count(p.jump_sound), 1);
    EXPECT_EQ(p.vy, 0.0f);
    // Released and pressed again while in the air: nothing until the ground is under it.
    held.clear();
    p.update();
    held = {key_up};
    p.update();
    EXPECT_EQ(count(p.jump_sound), 2);
    held.clear();
    for (int i = 0; i < 5; ++i) p.update();
    held = {key_up};
    p.update();
    EXPECT_EQ(count(p.jump_sound), 2) << "in the air";
    for (int i = 0; i < 120 && count(p.jump_sound) == 2; ++i) p.update();
    EXPECT_EQ(count(p.jump_sound), 3) << "again on landing";
}

TEST_F(player_step, releasing_cuts_the_jump) {
    floor_level w;
    player& p = w.spawn(50, 26);
    p.landing_frames = 100;
    held = {key_space};
    p.update();
    ASSERT_EQ(p.vy, -2.5f);
    held.clear();
    p.update();
    EXPECT_FLOAT_EQ(p.vy, -1.205f);
    p.update();
    EXPECT_FLOAT_EQ(p.vy, -0.5575f);
    EXPECT_TRUE(p.jump_released);
}

TEST_F(player_step, landings) {
    struct landing {
        float vy;
        bool hard;
        int sound; // 0 none, then fall, fall1, fall2, fall3
    };
    const landing cases[] = {{0.5f, false, 0}, {2.6f, false, 1}, {2.61f, true, 1}, {2.9f, true, 1},
                             {3.0f, true, 2},  {4.5f, true, 3},  {6.0f, true, 4}};
    for (const landing& c : cases) {
        SCOPED_TRACE(c.vy);
        floor_level w;
        player& p = w.spawn(50, 26);
        p.landing_frames = 100;
        p.vx = 0.5f;
        sound* sounds[] = {nullptr, p.fall_sound, p.fall1_sound, p.fall2_sound, p.fall3_sound};
        // Standing on the floor, the landing happens in the ground test of the next step.
        p.vy = c.vy;
        p.update();
        EXPECT_EQ(p.vy, 0.0f);
        EXPECT_EQ(p.landing_frames == 0, c.hard);
        EXPECT_EQ(p.vx == 0, c.hard);
        if (c.sound == 0)
            EXPECT_TRUE(played.empty());
        else
            EXPECT_EQ(count(sounds[c.sound]), 1);
    }
    floor_level w;
    player& p = w.spawn(50, 26);
    p.vy = 2.61f;
    p.update();
    EXPECT_EQ(p.shake, static_cast<float>(2.61f - 2.4));
    EXPECT_NEAR(p.get_shake(), 0.315f, 1e-6);
}

// The four ground probes lie at x - 1.5, x - 0.5, x + 0.5 and x + 1.5: any one on a wall holds
// the player, the outermost ones included.
TEST_F(player_step, one_foot_probe_on_a_ledge_holds) {
    struct {
        std::vector<std::string> rows;
        float x;
        bool stands;
    } cases[] = {
        {{"..........", "..........", "..........", "...0000000"}, 28.6f, true}, // rightmost
        {{"..........", "..........", "..........", "...0000000"}, 28.4f, false},
        {{"..........", "..........", "..........", "0000000..."}, 71.4f, true}, // leftmost
        {{"..........", "..........", "..........", "0000000..."}, 71.6f, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.x);
        level w(c.rows);
        w.add_light(50, -50, 10000);
        player& p = w.spawn(c.x, 26);
        for (int i = 0; i < 30; ++i) p.update();
        EXPECT_EQ(p.y == 26.0f, c.stands) << p.y;
        if (c.stands) {
            EXPECT_EQ(p.x, c.x);
        }
    }
}

TEST_F(player_step, landing_checkpoints) {
    floor_level w;
    player& p = w.spawn(50, 26);
    // Walk-off landings ask for a checkpoint every second time, the first one not.
    bool saved[3];
    for (bool& s : saved) {
        p.vy = 1;
        s = p.update();
    }
    EXPECT_FALSE(saved[0]);
    EXPECT_TRUE(saved[1]);
    EXPECT_FALSE(saved[2]);
    EXPECT_EQ(p.checkpoints.size(), 2u);
    // Every landing after a jump asks for one.
    for (int i = 0; i < 2; ++i) {
        p.jumping = true;
        p.vy = 1;
        EXPECT_TRUE(p.update());
    }
    // Due while a cooldown is 250 or more: dropped, and not saved later either.
    p.light_cooldown = 250;
    p.jumping = true;
    p.vy = 1;
    EXPECT_FALSE(p.update());
    p.light_cooldown = 0;
    EXPECT_FALSE(p.update());
}

TEST_F(player_step, checkpoints_keep_three_and_load_the_oldest) {
    floor_level w;
    player& p = w.spawn(50, 26);
    for (int i = 1; i <= 3; ++i) {
        p.x = 50.0f + i;
        p.life_frames = 10u * i;
        p.shadow_cooldown = static_cast<std::uint16_t>(100 + i);
        p.light_size = static_cast<float>(i);
        p.save_checkpoint();
    }
    ASSERT_EQ(p.checkpoints.size(), 3u);
    p.x = 70;
    p.vx = 1;
    p.vy = -2;
    p.jumping = true;
    p.jump_released = false;
    p.state = player_state::petrified;
    p.load_checkpoint();
    EXPECT_EQ(p.x, 51.0f);
    EXPECT_EQ(p.life_frames, 10u);
    EXPECT_EQ(p.shadow_cooldown, 101);
    EXPECT_EQ(p.light_size, 1.0f);
    EXPECT_EQ(p.vx, 0.0f);
    EXPECT_EQ(p.vy, 0.0f);
    EXPECT_FALSE(p.jumping);
    EXPECT_TRUE(p.jump_released);
    EXPECT_EQ(p.get_state(), player_state::alive);
    EXPECT_EQ(p.checkpoints.size(), 1u);
    p.x = 80;
    p.load_checkpoint();
    EXPECT_EQ(p.x, 51.0f);
}

TEST_F(player_step, running_speeds) {
    floor_level w;
    player& p = w.spawn(30, 26);
    p.landing_frames = 100;
    p.vx = 1;
    p.update();
    EXPECT_FLOAT_EQ(p.vx, 0.8f);
    p.update();
    // The decay is worked out in double before it is stored: not 0.8f * 0.8f.
    EXPECT_EQ(p.vx, static_cast<float>(0.8f * 0.8));
    p.vx = 0;
    held = {key_right};
    p.update();
    EXPECT_FLOAT_EQ(p.vx, 0.184f);
    p.update();
    EXPECT_FLOAT_EQ(p.vx, 0.3312f);
    EXPECT_TRUE(p.facing_right);
    held = {'A'};
    p.update();
    EXPECT_FALSE(p.facing_right);
    held = {'A', 'D'};
    p.update();
    EXPECT_FALSE(p.facing_right) << "both held leave the direction";
}

TEST_F(player_step, unit_steps_and_blocked_steps) {
    // Free to the sides: a speed of 2.5 moves the whole 2.5 (steps of 1, 1 and 0.5).
    shaped_level open(0, 0, 104.4f, 0);
    player& p = open.spawn(100, 100);
    p.landing_frames = 100;
    p.vx = 2.5f / 0.8f;
    p.update();
    EXPECT_FLOAT_EQ(p.x, 102.5f);
    // Lit walls 5.2 apart: the half step to the right is pushed back left, then right again,
    // and cannot be resolved, so it is undone.
    shaped_level narrow(97.4f, 102.6f, 104.4f, 0);
    player& q = narrow.spawn(100, 100);
    q.landing_frames = 100;
    q.vx = 0.5f / 0.8f;
    EXPECT_TRUE(q.collide(false));
    q.update();
    EXPECT_EQ(q.x, 100.0f);
    EXPECT_EQ(q.y, 100.0f);
    EXPECT_EQ(q.get_state(), player_state::alive);
}

TEST_F(player_step, ceiling_ends_a_jump) {
    shaped_level w(0, 0, 104.4f, 94.8f);
    player& p = w.spawn(100, 100);
    p.landing_frames = 100;
    held = {key_up};
    p.update();
    EXPECT_EQ(p.vy, 0.0f);
    EXPECT_EQ(p.y, 99.0f);
    // Feet and head both in lit wall: the pushes cancel, the call fails and vy is kept.
    shaped_level tight(0, 0, 103.0f, 97.0f);
    player& q = tight.spawn(100, 100);
    q.vy = -1;
    EXPECT_FALSE(q.collide(false));
    EXPECT_EQ(q.y, 100.0f);
    EXPECT_EQ(q.vy, -1.0f);
}

TEST_F(player_step, deaths) {
    floor_level w;
    player& p = w.spawn(50, 36); // inside the lit floor
    EXPECT_FALSE(p.update());
    EXPECT_EQ(p.get_state(), player_state::petrified);
    EXPECT_EQ(count(p.death_sound), 1);
    EXPECT_EQ(p.get_x(), 50.0f);
    p.x = 0;
    p.update();
    EXPECT_EQ(p.get_x(), 50.0f);
    EXPECT_EQ(p.life_frames, 2u);
    EXPECT_EQ(p.anim_counter, 1u) << "counted only while alive or fallen";

    level pit({"...", "...", "..."});
    player& q = pit.spawn(15, 49.95f);
    q.update();
    ASSERT_EQ(q.get_state(), player_state::fallen);
    const float dx = q.get_x(), dy = q.get_y();
    EXPECT_GT(dy, 50.0f);
    for (int i = 0; i < 50; ++i) q.update();
    EXPECT_EQ(count(q.death_sound), 1);
    EXPECT_EQ(q.get_x(), dx);
    EXPECT_EQ(q.get_y(), dy);
    EXPECT_GT(q.y, dy) << "the body sinks on";

    // The drift is worked out in double, the sum of speed and pull included: a float sum
    // would give 0.0907261521.
    q.vx = 0;
    q.vy = 0.01f;
    q.y = 52;
    q.update();
    EXPECT_EQ(q.vy, 0.0907261595f);
    EXPECT_EQ(q.y, 52 + 0.0907261595f);
}

TEST_F(player_step, shake_is_clamped) {
    floor_level w;
    player& p = w.spawn(50, 26);
    const std::pair<float, float> cases[] = {{-1, 0}, {0, 0}, {1, 1.5f}, {2, 3}, {3, 4}};
    for (auto [shake, expected] : cases) {
        p.shake = shake;
        EXPECT_FLOAT_EQ(p.get_shake(), expected) << shake;
    }
}

TEST_F(player_step, abilities) {
    floor_level w;
    player& p = w.spawn(50, 26);
    p.enable_light_ability();
    for (int i = 0; i < 200; ++i) p.update();
    EXPECT_EQ(p.light_cooldown, 0);
    EXPECT_EQ(p.shadow_cooldown, 200) << "never enabled";
    EXPECT_EQ(count(p.ready_sound), 1);
    held = {'Z'};
    p.update();
    EXPECT_EQ(p.light_cooldown, 500);
    EXPECT_EQ(p.get_light_size(), 0.0f);
    EXPECT_EQ(count(p.light_sound), 1);
    held.clear();
    p.update(); // half-way from 0 to 50 - 50 / 180
    EXPECT_NEAR(p.get_light_size(), 24.861f, 1e-3);

    player& q = w.spawn(50, 26);
    q.enable_shadow_ability();
    q.shadow_cooldown = 1;
    q.update();
    held = {'2'};
    q.update();
    EXPECT_EQ(q.shadow_cooldown, 500);
    EXPECT_EQ(q.get_shadow_x(), q.x);
    EXPECT_EQ(q.get_shadow_y(), q.y);
    EXPECT_EQ(count(q.shadow_sound), 1);
}

TEST_F(player_step, control_keys) {
    floor_level w;
    player& p = w.spawn(50, 26);
    const int controls[] = {283, 'W', 310, 32,  287, 288, 289, 290, 285,
                            'A', 306, 286, 'D', 308, '1', 'Z', '2', 'X'};
    EXPECT_FALSE(p.any_control_key_down());
    for (int k : controls) {
        held = {k};
        EXPECT_TRUE(p.any_control_key_down()) << k;
    }
    for (int k : {int('S'), 257, 294, int('P'), 284}) {
        held = {k};
        EXPECT_FALSE(p.any_control_key_down()) << k;
    }
}
