// Map files: the grid's end rules and line ends, lights and their commands, texts, edges and
// rectangles, warnings, damaged maps, and the title and music lines.
// Depends on: game play scene (level fields), map file, player; lumo window and loggers.
#include "scenes/map_file.h"
#include "maths.h"
#include "scenes/play_scene.h"

#include "file_bounds.h"
#include "log.h"
#include "log_capture.h"
#include "test_paths.h"
#include "window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class map_loading : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        lumo::set_logging(false);
        ASSERT_TRUE(lumo::open_window(64, 64, false));
    }
    static void TearDownTestSuite() {
        lumo::quit();
        lumo::set_logging(true);
    }
    void SetUp() override { dir_ = test_paths::scratch_dir("map_file"); }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Loads the text as a map, with what the loggers printed kept in log.
    void load(play_scene& scene, const std::string& text) {
        const std::string path = write("map.txt", text);
        log_capture capture;
        scene.load_map(path.c_str());
        log_out = capture.out_lines();
        log_err = capture.err_lines();
    }
    std::string row(const play_scene& s, int r) const {
        return std::string(s.grid + r * s.width, s.width);
    }

    std::string dir_;
    std::vector<std::string> log_out, log_err;
};

} // namespace

TEST_F(map_loading, grid_to_the_end_of_the_file) {
    play_scene s;
    load(s, "Title\n000\n0S0\n0E0");
    ASSERT_EQ(s.width, 3);
    ASSERT_EQ(s.height, 3);
    EXPECT_EQ(row(s, 2), "0E0");
    ASSERT_NE(s.player, nullptr);
    EXPECT_EQ(s.player->get_x(), 15.0f);
    EXPECT_EQ(s.player->get_y(), 15.0f);
    EXPECT_EQ(s.player->map_height, 3);
    EXPECT_EQ(s.player->collision, s.collision);
    EXPECT_EQ(s.exit_x, 15.0f);
    EXPECT_EQ(s.exit_y, 25.0f);
    ASSERT_EQ(s.lights.size(), 1u);
    EXPECT_TRUE(s.lights[0].is_exit());
    EXPECT_EQ(s.camera_x, 15.0f - 128);
    EXPECT_EQ(s.camera_y, 15.0f - 128);
    EXPECT_TRUE(log_out.empty());
}

TEST_F(map_loading, line_ends_and_padding) {
    const std::string lf = "Title\n00000\n0S\n0E0\n1\na:\ntx 1 2 3 Hi\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    play_scene a, b;
    load(a, lf);
    load(b, crlf);
    for (const play_scene* s : {&a, &b}) {
        ASSERT_EQ(s->width, 5);
        ASSERT_EQ(s->height, 3);
        EXPECT_EQ(row(*s, 1), "0S...");
        EXPECT_EQ(row(*s, 2), "0E0..");
        EXPECT_TRUE(s->player->light_ability);
        ASSERT_EQ(s->map_texts.size(), 1u);
    }
    EXPECT_EQ(a.map_texts[0]->text, " Hi");
    EXPECT_EQ(b.map_texts[0]->text, " Hi\r");
    EXPECT_EQ(a.segments.size(), b.segments.size());
    EXPECT_EQ(a.rects.size(), b.rects.size());
}

TEST_F(map_loading, selection_line_right_after_the_grid_is_a_row) {
    play_scene s;
    load(s, "Title\na.S\n..E\na:\nsz 30\n");
    ASSERT_EQ(s.height, 3);
    EXPECT_EQ(row(s, 2), "a:.");
    ASSERT_EQ(s.lights.size(), 3u);
    EXPECT_EQ(s.lights[2].get_y(), 25.0f);
    for (const light& l : s.lights) {
        if (!l.is_exit()) {
            EXPECT_EQ(l.get_size(), 10000.0f) << "nothing was selected";
        }
    }

    // The letter points to its later light.
    play_scene t;
    load(t, "Title\na.S\n..E\na:\n2\na:\nsz 30\n");
    EXPECT_TRUE(t.player->shadow_ability);
    EXPECT_EQ(t.lights[0].get_size(), 10000.0f);
    EXPECT_EQ(t.lights[2].get_size(), 30.0f);
}

TEST_F(map_loading, light_commands) {
    play_scene s;
    load(s, "Title\nSaE\n"
            "1\n"
            "sz 40\n"     // before any selection
            "b:\nsz 41\n" // a letter without a light
            "#:\n"        // not a letter: the selection stays none
            "sz 42\n"
            "a:\nsz 50\n"
            "sp 3\n"
            "ch -0.5\n"
            "ps 10 0 2\n"
            "sz\n" // no number on the line
            "ps -4 5 1 trailing words\n"
            "tx 20 30 4 Hello\n"
            "ms music.ogg\n");
    ASSERT_EQ(s.lights.size(), 2u);
    const light& a = s.lights[0];
    EXPECT_EQ(a.get_size(), 50.0f);
    EXPECT_EQ(a.states.size(), 1u);
    EXPECT_EQ(a.size_change, -0.5f);
    ASSERT_EQ(a.waypoints.size(), 3u);
    EXPECT_EQ(a.waypoints[0].speed, 3.0f);
    EXPECT_EQ(a.waypoints[1].x, 25.0f);
    EXPECT_EQ(a.waypoints[1].y, 5.0f);
    EXPECT_EQ(a.waypoints[1].speed, 2.0f);
    EXPECT_EQ(a.waypoints[2].x, 21.0f);
    EXPECT_EQ(a.waypoints[2].y, 10.0f);
    ASSERT_EQ(s.map_texts.size(), 1u);
    const map_text& t = *s.map_texts[0];
    EXPECT_EQ(t.x, 20.0f);
    EXPECT_EQ(t.y, 30.0f);
    EXPECT_EQ(t.time, 4.0f);
    EXPECT_EQ(t.text, " Hello");
    EXPECT_TRUE(s.player->light_ability);
    EXPECT_FALSE(s.player->shadow_ability);
    EXPECT_TRUE(log_out.empty());
}

TEST_F(map_loading, warnings) {
    struct warning_case {
        const char* name;
        const char* text;
        std::vector<std::string> lines;
    };
    const warning_case cases[] = {
        {"two starts", "T\nS.S\n..E\n", {"Warning: two start points in one map!"}},
        {"two exits", "T\nS.E\nE..\n", {"Warning: two exit points in one map!"}},
        // Past the first repeat of each, one line at the end counts the rest.
        {"three of each",
         "T\nSES\nESE\n",
         {"Warning: two start points in one map!", "Warning: two exit points in one map!",
          "Warning: 1 more start point in this map!", "Warning: 1 more exit point in this map!"}},
        {"many of each",
         "T\nSSS\nEEE\nSE.\nE..\n",
         {"Warning: two start points in one map!", "Warning: two exit points in one map!",
          "Warning: 2 more start points in this map!", "Warning: 3 more exit points in this map!"}},
        {"no start", "T\n..E\n", {"Warning: no start point in map!"}},
        {"no exit", "T\nS..\n", {"Warning: no exit point in map!"}},
        {"neither",
         "T\n...\n",
         {"Warning: no start point in map!", "Warning: no exit point in map!"}},
    };
    for (const warning_case& c : cases) {
        play_scene s;
        load(s, c.text);
        EXPECT_EQ(log_out, c.lines) << c.name;
    }
    play_scene starts;
    load(starts, "T\nS.S\n..E\n");
    EXPECT_EQ(starts.player->get_x(), 5.0f);
    play_scene exits;
    load(exits, "T\nS.E\nE..\n");
    EXPECT_EQ(exits.exit_x, 5.0f);
    EXPECT_EQ(exits.exit_y, 15.0f);
    EXPECT_EQ(exits.lights.size(), 2u);
    // The first start stays, the last exit wins and every exit has its light.
    play_scene many;
    load(many, "T\nSSS\nEEE\nSE.\nE..\n");
    EXPECT_EQ(many.player->get_x(), 5.0f);
    EXPECT_EQ(many.player->get_y(), 5.0f);
    EXPECT_EQ(many.exit_x, 5.0f);
    EXPECT_EQ(many.exit_y, 35.0f);
    EXPECT_EQ(many.lights.size(), 5u);
    play_scene none;
    load(none, "T\n...\n");
    EXPECT_EQ(none.player, nullptr);
    EXPECT_EQ(none.camera_x, 0.0f);
    EXPECT_EQ(none.exit_x, -1000.0f);
    EXPECT_NE(none.collision, nullptr);
}

TEST_F(map_loading, missing_file) {
    play_scene s;
    const std::string path = dir_ + "/nothing.txt";
    log_capture capture;
    s.load_map(path.c_str());
    EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"Couldn't open map " + path});
    EXPECT_TRUE(capture.out().empty());
    ASSERT_EQ(s.rects.size(), 1u);
    EXPECT_EQ(s.rects[0]->top, 1.0f);
    EXPECT_EQ(s.rects[0]->height, 1.0f);
    EXPECT_EQ(s.rects[0]->left, 3.0f);
    EXPECT_EQ(s.rects[0]->width, 1.0f);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.player, nullptr);
    EXPECT_EQ(s.collision, nullptr);
    EXPECT_TRUE(s.lights.empty());
}

TEST_F(map_loading, damaged_maps_keep_what_was_read) {
    play_scene bad_number;
    load(bad_number, "T\nSaE\n1\na:\nsz 30\nsz abc\n2\nch 5\n");
    EXPECT_EQ(bad_number.lights[0].get_size(), 30.0f);
    EXPECT_EQ(bad_number.lights[0].size_change, 0.0f);
    EXPECT_FALSE(bad_number.player->shadow_ability);
    EXPECT_EQ(log_out.size(), 1u);
    EXPECT_NE(bad_number.collision, nullptr);

    play_scene long_text;
    load(long_text, "T\nS.E\n#\ntx 1 2 3 " + std::string(300, 'w') + "\n2\n");
    ASSERT_EQ(long_text.map_texts.size(), 1u);
    EXPECT_EQ(long_text.map_texts[0]->text.size(), 255u);
    EXPECT_FALSE(long_text.player->shadow_ability);
    EXPECT_EQ(log_out.size(), 1u);

    // An exit, 300 letter lights and an exit at the end: exit and letter lights together stop
    // at 254, which leaves room for the player's own; the last exit still counts.
    play_scene many;
    load(many, "T\nSE" + std::string(300, 'q') + "E\n");
    EXPECT_EQ(many.lights.size(), 254u);
    EXPECT_TRUE(many.lights[0].is_exit());
    EXPECT_FALSE(many.lights.back().is_exit());
    EXPECT_EQ(many.exit_x, 3025.0f);
    EXPECT_EQ(log_out, (std::vector<std::string>{
                           "Warning: more than 254 lights in map, the rest are left out!",
                           "Warning: two exit points in one map!"}));

    std::string long_path = "T\nSaE\n#\na:\n";
    for (int i = 0; i < 300; ++i) long_path += "ps 1 0 1\n";
    play_scene full_path;
    load(full_path, long_path);
    EXPECT_EQ(full_path.lights[0].waypoints.size(), light::max_waypoints);
    EXPECT_EQ(log_out.size(), 1u);

    // Texts past the bound are left out, and the commands after them still count.
    std::string many_texts = "T\nS.E\n#\n";
    for (std::size_t i = 0; i <= max_map_texts; ++i) many_texts += "tx 1 2 3 Hi\n";
    play_scene texts;
    load(texts, many_texts + "2\n");
    EXPECT_EQ(texts.map_texts.size(), max_map_texts);
    EXPECT_TRUE(texts.player->shadow_ability);
    EXPECT_EQ(log_out, std::vector<std::string>{
                           "Warning: more than 65535 texts in map, the rest are left out!"});

    play_scene wide;
    load(wide, "T\nS" + std::string(70000, '.') + "E\n");
    EXPECT_EQ(wide.width, 65535);
    EXPECT_EQ(wide.height, 1);
    EXPECT_EQ(wide.exit_x, 700015.0f) << "the exit beyond the cut still counts";
    EXPECT_EQ(log_out.size(), 1u);
}

// A checkerboard of single wall cells has the most edges and rectangles a file can give: past
// their bounds the first ones are kept, with a warning each.
TEST_F(map_loading, wall_edges_and_rectangles_past_their_bounds_are_left_out) {
    auto checkerboard = [](int side) {
        std::string text = "T\n";
        for (int r = 0; r < side; ++r) {
            for (int c = 0; c < side; ++c) text += (r + c) % 2 ? '.' : '0';
            text += '\n';
        }
        text[2 + 1] = 'S';
        text[2 + 3] = 'E';
        return text;
    };
    struct {
        int side;
        std::size_t edges, rects;
        std::vector<std::string> warnings;
    } cases[] = {
        {100, 2 * 100 * 100 - 2 * 100, 100 * 100 / 2, {}},
        {1450,
         max_wall_edges,
         max_wall_rects,
         {"Warning: more than 1048576 wall edges in map, the rest are left out!",
          "Warning: more than 1048576 wall rectangles in map, the rest are left out!"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.side);
        play_scene s;
        load(s, checkerboard(c.side));
        EXPECT_EQ(s.segments.size(), c.edges);
        EXPECT_EQ(s.rects.size(), c.rects);
        EXPECT_EQ(log_out, c.warnings);
    }
}

// The largest square grid the file bound allows is kept whole; a grid far larger than its file
// (a few long lines among short ones) is cut, and what stands in the cut rows still counts as it
// does in cut columns.
TEST_F(map_loading, large_grids) {
    const int side = 4095; // the largest square a file within the bound holds
    std::string big = "T\nS" + std::string(side - 1, '.') + "\n";
    const std::string dots(side, '.');
    for (int r = 1; r < side - 1; ++r) big += dots + "\n";
    big += std::string(side - 2, '.') + "aE\n";
    ASSERT_LE(big.size(), platform::max_map_bytes);
    play_scene dense;
    load(dense, big);
    EXPECT_EQ(dense.width, side);
    EXPECT_EQ(dense.height, side);
    EXPECT_EQ(dense.exit_y, 10.0f * (side - 1) + 5);
    EXPECT_EQ(dense.lights.size(), 2u);
    EXPECT_EQ(row(dense, side - 1).substr(side - 2), "aE");
    EXPECT_TRUE(log_out.empty());

    std::string tall = "T\nS" + std::string(4999, '.') + "\n";
    for (int r = 1; r < 4999; ++r) tall += ".\n";
    tall += "E\n";
    play_scene sparse;
    load(sparse, tall);
    EXPECT_EQ(sparse.width, 5000);
    EXPECT_EQ(sparse.height, max_map_cells / 5000);
    EXPECT_EQ(sparse.exit_y, 49995.0f) << "the exit beyond the cut still counts";
    EXPECT_EQ(sparse.lights.size(), 1u);
    EXPECT_EQ(log_out,
              std::vector<std::string>{"Warning: map grid too large, cut to 5000 x 3355!"});
}

TEST(map_lines, title_and_music) {
    const std::string dir = test_paths::scratch_dir("map_lines");
    std::filesystem::create_directories(dir + "/content/maps/ep");
    auto put = [&](int level, const std::string& text) {
        std::ofstream(dir + "/content/maps/ep/" + std::to_string(level) + ".txt", std::ios::binary)
            << text;
    };
    put(1, "Jams of light\r\n0S0\r\nms\tsong.ogg\r\n");
    put(2, "A title that is far longer than twenty-nine\nmms x\nms song two.ogg\r\n");
    put(3, "Plain\n000\n");
    put(4, "mmsx\n");
    const std::string old = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    log_capture capture;
    EXPECT_EQ(read_map_title("ep", 1), "Jams of light\r");
    EXPECT_EQ(read_map_title("ep", 2), "A title that is far longer th");
    EXPECT_EQ(read_map_title("ep", 9), "");
    EXPECT_EQ(read_map_music("ep", 1), "content/music/of light");
    EXPECT_EQ(read_map_music("ep", 2), "content/music/song two.ogg");
    EXPECT_EQ(read_map_music("ep", 3), "");
    EXPECT_EQ(read_map_music("ep", 4), "");
    EXPECT_TRUE(capture.err().empty());
    EXPECT_EQ(read_map_music("ep", 9), "");
    EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"Couldn't open content/maps/ep/9.txt"});
    ASSERT_EQ(chdir(old.c_str()), 0);
}

// Levels are shared files: their music stays inside the music folder, or the level has none.
TEST(map_lines, music_names_stay_in_the_music_folder) {
    const std::string dir = test_paths::scratch_dir("map_music_names");
    std::filesystem::create_directories(dir + "/content/maps/ep");
    struct {
        const char* line;
        const char* music;
    } cases[] = {
        {"ms ../../../../dev/stdin", ""},
        {"ms sub/song.ogg", ""},
        {"ms /etc/passwd", ""},
        {"ms ..\\..\\song.ogg", ""},
        {"ms ..", ""},
        {"ms wick.ogg", "content/music/wick.ogg"},
        {"ms two..dots.ogg", "content/music/two..dots.ogg"},
    };
    const std::string old = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::ofstream(dir + "/content/maps/ep/1.txt", std::ios::binary) << "T\nS.E\n"
                                                                        << c.line << "\n";
        log_capture capture;
        EXPECT_EQ(read_map_music("ep", 1), c.music);
        EXPECT_EQ(capture.out_lines().size(), *c.music ? 0u : 1u) << capture.out();
    }
    ASSERT_EQ(chdir(old.c_str()), 0);
}

// A player who downloads levels may find anything in their place. Nothing but a regular file is
// opened for reading (a FIFO would wait for a writer forever, /dev/zero never ends), and no file
// longer than the bound is read.
TEST(map_lines, only_regular_files_of_bounded_size_are_read) {
    const std::string dir = test_paths::scratch_dir("map_kinds");
    const std::string old = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::filesystem::create_directories("content/maps/ep/2.txt");
    ASSERT_EQ(mkfifo("content/maps/ep/1.txt", 0644), 0);
    std::filesystem::create_symlink("/dev/zero", "content/maps/ep/3.txt");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "content/maps/ep/4.txt");
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    for (std::size_t size : {platform::max_map_bytes, platform::max_map_bytes + 1}) {
        const std::string name =
            "content/maps/ep/" + std::to_string(5 + size - platform::max_map_bytes);
        std::ofstream(name + ".txt", std::ios::binary) << "T\n";
        ASSERT_EQ(truncate((name + ".txt").c_str(), off_t(size - 5)), 0);
        std::ofstream(name + ".txt", std::ios::binary | std::ios::app) << "ms x\n";
    }
    alarm(60); // a reader that blocks fails here rather than at the suite's time limit

    for (int level = 1; level <= 4; ++level) {
        const std::string path = map_path("ep", std::uint8_t(level));
        SCOPED_TRACE(path);
        const std::string warning = "Warning: not a regular file, taken as missing: " + path;
        log_capture capture;
        EXPECT_FALSE(map_file_present(path));
        EXPECT_EQ(read_map_title("ep", std::uint8_t(level)), "");
        EXPECT_EQ(read_map_music("ep", std::uint8_t(level)), "");
        play_scene s;
        s.load_map(path.c_str());
        EXPECT_EQ(s.rects.size(), 1u) << "the placeholder of a missing map";
        EXPECT_EQ(s.width, 0);
        EXPECT_EQ(capture.out_lines(), std::vector<std::string>(4, warning));
        EXPECT_EQ(capture.err_lines(),
                  (std::vector<std::string>{"Couldn't open " + path, "Couldn't open map " + path}));
    }

    log_capture capture;
    EXPECT_EQ(read_map_music("ep", 5), "content/music/x") << "a file at the bound is read whole";
    EXPECT_TRUE(capture.err().empty());
    const std::string path = map_path("ep", 6);
    const std::string refused = "Map file larger than 16 MiB, taken as missing: " + path;
    EXPECT_TRUE(map_file_present(path));
    EXPECT_EQ(read_map_music("ep", 6), "");
    play_scene s;
    s.load_map(path.c_str());
    EXPECT_EQ(s.rects.size(), 1u);
    EXPECT_EQ(capture.err_lines(),
              (std::vector<std::string>{refused, "Couldn't open " + path, refused,
                                        "Couldn't open map " + path}));
    EXPECT_TRUE(capture.out().empty());

    alarm(0);
    close(sock);
    ASSERT_EQ(chdir(old.c_str()), 0);
}

namespace {
constexpr int right = 286, jump = 283;
std::set<int> bot_keys;
int read_bot_key(int key) {
    return bot_keys.count(key) ? 1 : 0;
}
} // namespace

// Four sample levels are played through by a scripted player, the world stepped
// as the play scene steps it: the ability light and the shadow disc rebuilt every frame, the
// lights, then the player, then the exit test.
TEST_F(map_loading, sample_episode_plays_through) {
    using script = std::function<std::set<int>(const player&, int frame)>;
    const script scripts[] = {
        // Steps up to the exit: run, jumping all the way.
        [](const player&, int frame) {
            return frame % 40 < 36 ? std::set<int>{right, jump} : std::set<int>{right};
        },
        // A running jump over the shadow the floating block casts.
        [](const player& p, int) {
            return p.x > 145 && p.x < 165 ? std::set<int>{right, jump} : std::set<int>{right};
        },
        // Wait for the light, light the dark bridge, jump both gaps.
        [](const player& p, int frame) {
            std::set<int> keys;
            if (frame < 210) return keys;
            keys = {right};
            if (p.light_cooldown == 0) keys.insert('1');
            if ((p.x > 70 && p.x < 90) || (p.x > 153 && p.x < 175)) keys.insert(jump);
            return keys;
        },
        // Stand over the buried exit and cast the shadow.
        [](const player& p, int) {
            std::set<int> keys;
            if (p.x < 131) keys.insert(right);
            if (p.shadow_cooldown == 0 && p.x > 130 && p.x < 140) keys.insert('2');
            return keys;
        },
    };
    int (*old_reader)(int) = player_key_reader;
    player_key_reader = read_bot_key;
    // The first two levels of the first episode and the first ones of the two ability episodes.
    const char* const maps[] = {"First light/1", "First light/2", "Lanterns/1", "Shadow play/1"};
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE(maps[level - 1]);
        play_scene s;
        const std::string path =
            test_paths::source(std::string("assets/maps/") + maps[level - 1] + ".txt");
        log_capture capture;
        s.load_map(path.c_str());
        EXPECT_TRUE(capture.out().empty()) << capture.out();
        ASSERT_NE(s.player, nullptr);
        player& p = *s.player;
        bool completed = false;
        for (int frame = 1; frame < 3000 && !completed; ++frame) {
            bot_keys = scripts[level - 1](p, frame);
            const float light_size = p.get_light_size();
            if (light_size > 0) {
                s.lights.emplace_back(p.get_x(), p.get_y(), false);
                s.lights.back().set_size(light_size);
            }
            if (p.get_shadow_size() > 0) {
                s.shadow_caster = new light(p.get_shadow_x(), p.get_shadow_y(), false);
                s.shadow_caster->set_size(p.get_shadow_size());
            }
            for (light& l : s.lights) l.update();
            if (p.update())
                for (light& l : s.lights) l.save_state();
            completed = calc_distance_fast(p.get_x(), p.get_y(), s.exit_x, s.exit_y) < 50;
            if (light_size > 0) s.lights.pop_back();
            delete s.shadow_caster;
            s.shadow_caster = nullptr;
            ASSERT_EQ(p.get_state(), player_state::alive)
                << "frame " << frame << " at " << p.x << ", " << p.y;
        }
        EXPECT_TRUE(completed) << "ended at " << p.x << ", " << p.y;
    }
    player_key_reader = old_reader;
}
