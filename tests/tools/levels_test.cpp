// Shipped levels: every map is well formed, loads without a warning and is completed by its
// stored replay through the real play scene, also a few frames late, with one key held a frame
// off or, outside the challenge levels, with an ability pressed a little earlier or later;
// keeping its texts in view, clear of the title and off the standing player while they can be
// read, and its title in view; a player who reads before moving can still finish; the first
// episode spares players who wait or rush; levels grow harder through their episode, by small steps
// but into a new rule, as the maps README shows; the solver finds replays that pass the same check.
// Depends on: level tools (run, search, slack, texts, reader), game replay and map file; test
// paths, log capture.
#include "level_reader.h"
#include "level_run.h"
#include "level_search.h"
#include "level_slack.h"
#include "level_texts.h"
#include "scenes/map_file.h"
#include "files/replay.h"

#include "log.h"
#include "log_capture.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string maps_source = test_paths::source("assets/maps");

// Runs the body with the given folder as the working directory (maps are read relative to it).
template <class F> void inside(const std::string& dir, F body) {
    const std::string old = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir.c_str()), 0) << dir;
    body();
    ASSERT_EQ(chdir(old.c_str()), 0);
}

bool grid_char(char c) {
    return c == '0' || c == '.' || c == 'S' || c == 'E' || (c >= 'a' && c <= 'z');
}

// What the loader would take silently but a level maker surely did not mean: a command read as
// a grid row, an unknown or malformed command line, a selection of a letter with no light, a
// music line other than one of the level tracks, a CR.
std::vector<std::string> map_faults(const std::string& text) {
    static const std::set<std::string> tracks = {
        "ashlight", "dusk", "halo", "kindling", "lantern", "penumbra", "tinder", "umbra", "wick"};
    std::vector<std::string> faults;
    if (text.find('\r') != std::string::npos) faults.push_back("CR line ends");
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    if (line.empty() || line.size() > 29) faults.push_back("title of 1 to 29 characters");
    std::set<char> letters;
    bool in_grid = true;
    int music = 0;
    for (int number = 2; std::getline(in, line); ++number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.empty()) continue;
        if (in_grid && grid_char(line[0])) {
            for (char c : line) {
                if (!grid_char(c)) {
                    // The grid ends with this row, as the loader reads it.
                    faults.push_back(where + "a grid row holds '" + std::string(1, c) + "'");
                    in_grid = false;
                    break;
                }
                if (c >= 'a' && c <= 'z') letters.insert(c);
            }
            continue;
        }
        in_grid = false;
        std::istringstream args(line.size() > 2 ? line.substr(2) : "");
        float a, b, c;
        const std::string head = line.substr(0, 2);
        bool ok = true;
        if (line == "--" || line == "1" || line == "2") {
        } else if (line.size() == 2 && line[1] == ':') {
            ok = letters.count(line[0]) == 1;
        } else if (head == "tx") {
            ok = line[2] == ' ' && (args >> a >> b >> c) && args.get() == ' ';
        } else if (head == "sp" || head == "sz" || head == "ch") {
            ok = line[2] == ' ' && (args >> a) && (args >> std::ws).eof();
        } else if (head == "ps") {
            ok = line[2] == ' ' && (args >> a >> b >> c) && (args >> std::ws).eof();
        } else if (head == "ms") {
            ++music;
            const std::string name = line.substr(std::min<std::size_t>(3, line.size()));
            ok = line.size() > 7 && line[2] == ' ' && name.size() > 4 &&
                 name.substr(name.size() - 4) == ".ogg" &&
                 tracks.count(name.substr(0, name.size() - 4)) == 1;
        } else {
            ok = false;
        }
        if (!ok) faults.push_back(where + line);
    }
    if (music != 1) faults.push_back("one music line");
    return faults;
}

// The difficulty table of the maps README: per level ("<episode> <n>"), the figure as written
// and whether the level brings in a new rule.
struct table_row {
    std::string difficulty;
    bool brings_rule = false;
};
std::map<std::string, table_row> difficulty_table(const std::string& readme) {
    const auto cells = [](const std::string& line) {
        std::vector<std::string> out;
        std::istringstream in(line);
        std::string cell;
        std::getline(in, cell, '|'); // before the first bar
        while (std::getline(in, cell, '|')) {
            const std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
            out.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
        }
        return out;
    };
    std::map<std::string, table_row> rows;
    std::istringstream in(readme);
    std::string line;
    std::vector<std::string> header;
    std::size_t figure = 0, rule = 0;
    while (std::getline(in, line)) {
        if (line.rfind("| level | title |", 0) == 0) {
            header = cells(line);
            for (std::size_t i = 0; i < header.size(); ++i) {
                if (header[i] == "difficulty") figure = i;
                if (header[i] == "brings in") rule = i;
            }
        } else if (!header.empty() && line.rfind("| ", 0) == 0) {
            const std::vector<std::string> row = cells(line);
            if (row.size() == header.size()) rows[row[0]] = {row[figure], !row[rule].empty()};
        } else if (!header.empty() && line.rfind("|-", 0) != 0) {
            break;
        }
    }
    return rows;
}

// A fresh game folder under the build tree with the given maps of one episode (level 1 first).
std::string fixture_folder(const std::string& name, const std::string& episode,
                           const std::vector<std::string>& maps) {
    const std::string dir = test_paths::scratch_dir(name);
    std::filesystem::create_directories(dir + "/content/maps/" + episode);
    for (std::size_t i = 0; i < maps.size(); ++i)
        std::ofstream(dir + "/content/maps/" + episode + "/" + std::to_string(i + 1) + ".txt")
            << maps[i];
    return dir;
}

class levels : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { lumo::set_logging(false); }
    static void TearDownTestSuite() { lumo::set_logging(true); }
};

} // namespace

TEST_F(levels, every_shipped_level_is_completed_by_its_replay) {
    const std::vector<episode_levels> episodes = list_shipped_levels(maps_source);
    ASSERT_FALSE(episodes.empty());
    EXPECT_EQ(episodes.back().episode, "Challenge levels");
    inside(test_paths::game(""), [&] {
        for (const episode_levels& e : episodes) {
            for (int level = 1; level <= e.levels; ++level) {
                const std::string name = e.episode + "/" + std::to_string(level);
                SCOPED_TRACE(name);
                const std::string base = maps_source + "/" + name;
                const std::string map = test_paths::read_file(base + ".txt");
                EXPECT_EQ(map, test_paths::read_file(
                                   map_path(e.episode.c_str(), static_cast<std::uint8_t>(level))))
                    << "the game folder holds another version of the map: build the content";
                for (const std::string& fault : map_faults(map)) ADD_FAILURE() << fault;
                {
                    log_capture capture;
                    level_session session(e.episode, static_cast<std::uint8_t>(level));
                    EXPECT_EQ(capture.out().find("Warning"), std::string::npos) << capture.out();
                    EXPECT_EQ(capture.err().find("Couldn't open map"), std::string::npos);
                }
                replay r;
                std::string error;
                if (!read_replay_file(base + ".replay", r, error)) {
                    ADD_FAILURE() << error;
                    continue;
                }
                EXPECT_EQ(r.episode, e.episode);
                EXPECT_EQ(r.level, level);
                const replay_check check = check_replay(r);
                EXPECT_TRUE(check.completed) << check.message;
                // Players are never frame exact: a level must forgive a late start and a key
                // held a frame longer or shorter than in its replay (level_slack --polish
                // recentres a replay that is merely tight). Nor do they press an ability in the
                // very frame the replay does; only the challenge levels may ask for that.
                for (const std::string& fault : timing_faults(r, e.episode != "Challenge levels"))
                    ADD_FAILURE() << fault;
            }
        }
    });
}

TEST_F(levels, a_player_who_reads_first_can_finish_every_level_outside_the_challenge_levels) {
    inside(test_paths::game(""), [&] {
        for (const episode_levels& e : list_shipped_levels(maps_source)) {
            if (e.episode == "Challenge levels") continue;
            for (int level = 1; level <= e.levels; ++level) {
                const std::string path =
                    maps_source + "/" + e.episode + "/" + std::to_string(level) + ".replay";
                SCOPED_TRACE(e.episode + "/" + std::to_string(level));
                replay stored;
                std::string error;
                if (!read_replay_file(path, stored, error)) continue; // the test above says why
                for (const std::string& fault : check_reader_beside(path, stored).faults)
                    ADD_FAILURE() << fault;
            }
        }
    });
}

TEST_F(levels, the_first_episode_spares_idle_and_eager_players) {
    const std::vector<episode_levels> episodes = list_shipped_levels(maps_source);
    ASSERT_FALSE(episodes.empty());
    inside(test_paths::game(""), [&] {
        const episode_levels& first = episodes.front();
        for (int level = 1; level <= first.levels; ++level) {
            const auto n = static_cast<std::uint8_t>(level);
            // Six seconds: the title is still fading while a new player looks around.
            EXPECT_EQ(death_frame(first.episode, n, 0, 360), 0u) << first.episode << "/" << level;
            // A player who runs before looking must get three seconds to see what is ahead.
            EXPECT_EQ(death_frame(first.episode, n, replay_keys::right, 180), 0u)
                << first.episode << "/" << level << " holding Right";
        }
    });
}

TEST_F(levels, every_text_and_title_is_in_view_clear_and_uncovered_while_it_can_be_read) {
    inside(test_paths::game(""), [&] {
        for (const episode_levels& e : list_shipped_levels(maps_source))
            for (int level = 1; level <= e.levels; ++level) {
                const std::string name = e.episode + "/" + std::to_string(level);
                replay r;
                std::string error;
                if (!read_replay_file(maps_source + "/" + name + ".replay", r, error)) continue;
                for (const std::string& fault : text_view_faults(r))
                    ADD_FAILURE() << name << ": " << fault;
            }
    });
}

TEST_F(levels, difficulty_rises_through_each_episode_as_the_readme_shows) {
    const std::map<std::string, table_row> table =
        difficulty_table(test_paths::read_file(maps_source + "/README.md"));
    const std::vector<episode_levels> episodes = list_shipped_levels(maps_source);
    ASSERT_FALSE(episodes.empty());
    std::size_t shipped = 0;
    double hardest_elsewhere = 0, easiest_challenge = 1e9;
    inside(test_paths::game(""), [&] {
        for (const episode_levels& e : episodes) {
            double before = 0;
            for (int level = 1; level <= e.levels; ++level, ++shipped) {
                const std::string name = e.episode + " " + std::to_string(level);
                SCOPED_TRACE(name);
                replay r;
                std::string error;
                ASSERT_TRUE(read_replay_file(maps_source + "/" + e.episode + "/" +
                                                 std::to_string(level) + ".replay",
                                             r, error))
                    << error;
                const double figure = difficulty(measure_slack(r));
                const auto row = table.find(name);
                if (row == table.end()) {
                    ADD_FAILURE() << "no row in the difficulty table of assets/maps/README.md";
                    continue;
                }
                char shown[32];
                std::snprintf(shown, sizeof shown, "%.1f", figure);
                EXPECT_EQ(row->second.difficulty, shown) << "the README's figure is out of date";
                if (level > 1) {
                    if (row->second.brings_rule) {
                        EXPECT_GE(figure, before - 2) << "more than a small dip for a new rule";
                    } else {
                        EXPECT_GT(figure, before) << "not harder than the level before";
                        EXPECT_LE(figure, before + 1.5) << "too big a step without a new rule";
                    }
                }
                before = figure;
                if (e.episode == "Challenge levels")
                    easiest_challenge = std::min(easiest_challenge, figure);
                else
                    hardest_elsewhere = std::max(hardest_elsewhere, figure);
            }
        }
    });
    EXPECT_GT(easiest_challenge, hardest_elsewhere);
    EXPECT_EQ(table.size(), shipped) << "the table lists levels that are not shipped";
}

// A reader's replay on a floor lit for good and on one whose light fades: starting late works on
// the first only, and a second replay is held to its idle start and its length.
TEST_F(levels, a_readers_replay_waits_and_keeps_to_its_length) {
    const std::string floor = "0000000000000000\n"
                              "0..............0\n"
                              "0..............0\n"
                              "0.S..........E.0\n"
                              "0000000000000000\n"
                              "00000000000a0000\n"
                              "--\na:\nsz 140\n";
    const std::string dir = fixture_folder(
        "levels_reader", "walk",
        {"Walk\n" + floor + "ms dusk.ogg\n", "Fade\n" + floor + "ch -0.5\nms dusk.ogg\n"});
    const auto walk = [](std::uint8_t level, std::uint32_t idle) {
        replay r;
        r.episode = "walk";
        r.level = level;
        r.append(0, idle);
        r.append(replay_keys::right, 200);
        return r;
    };
    inside(dir, [&] {
        const replay stored = walk(1, 30);
        const std::uint32_t frames = check_replay(stored).frames;
        const reader_check late = check_reader(stored, nullptr);
        EXPECT_TRUE(late.passed) << late.faults.front();
        EXPECT_FALSE(late.second);
        EXPECT_EQ(late.stored_frames, frames);
        EXPECT_EQ(late.frames, frames + reader_idle_frames);

        // The light fades while the reader reads.
        const reader_check faded = check_reader(walk(2, 30), nullptr);
        EXPECT_FALSE(faded.passed);
        ASSERT_EQ(faded.faults.size(), 1u);
        EXPECT_NE(faded.faults[0].find("needs a reader's replay"), std::string::npos);

        const std::pair<std::uint32_t, std::string> seconds[] = {
            {reader_idle_frames, ""},
            {reader_idle_frames - 1, "holds a key in frame 179"},
            {30 + reader_extra_frames, ""},
            {30 + reader_extra_frames + 1, "more than 600 beyond"},
        };
        for (const auto& [idle, fault] : seconds) {
            SCOPED_TRACE(idle);
            const replay second = walk(1, idle);
            const reader_check c = check_reader(stored, &second);
            EXPECT_TRUE(c.second);
            EXPECT_EQ(c.frames, frames - 30 + idle);
            if (fault.empty()) {
                EXPECT_TRUE(c.passed);
                continue;
            }
            ASSERT_EQ(c.faults.size(), 1u);
            EXPECT_NE(c.faults[0].find(fault), std::string::npos) << c.faults[0];
        }
    });
    EXPECT_EQ(reader_replay_path("/maps/Lanterns/6.replay"), "/maps/Lanterns/6.reader.replay");
}

// What the figure is made of, on a level where a lamp of your own crosses a dark floor: one
// ability use, an eager player falls, an idle one lives.
TEST_F(levels, the_slack_measure_counts_ability_uses_and_who_dies) {
    const std::string dir = fixture_folder("levels_measure", "lamp",
                                           {"Lamp\n"
                                            "000000000000000000\n"
                                            "0................0\n"
                                            "0................0\n"
                                            "0.S............E.0\n"
                                            "000000000000000000\n"
                                            "00a0000000000000b0\n"
                                            "--\n1\na:\nsz 30\nb:\nsz 30\nms dusk.ogg\n"});
    replay r;
    r.episode = "lamp";
    r.level = 1;
    r.append(0, 205); // the ability is ready after 200 frames
    r.append(replay_keys::light, 3);
    r.append(replay_keys::right, 160);
    inside(dir, [&] {
        const slack_report s = measure_slack(r);
        EXPECT_EQ(s.ability_uses, 1);
        EXPECT_EQ(s.frames, check_replay(r).frames);
        EXPECT_LT(s.frames, r.frame_count());
        EXPECT_EQ(s.idle_death, 0u);
        EXPECT_GT(s.eager_death, 25u) << "not before the player can move";
        EXPECT_LT(s.eager_death, 200u);
        EXPECT_EQ(std::count(s.delays.begin(), s.delays.end(), true), 11);

        // The lamp is ready in frame 199: a press moved to end before it uses nothing, one
        // that still reaches it uses the lamp there.
        const replay_check plain = check_replay(r);
        const std::vector<ability_press> presses = ability_presses(r, plain.uses);
        ASSERT_EQ(presses.size(), 1u);
        EXPECT_EQ(presses[0].first, 205u);
        EXPECT_EQ(presses[0].frames, 3u);
        EXPECT_TRUE(check_replay(with_press_moved(r, presses[0], -9)).uses.empty());
        const replay_check early = check_replay(with_press_moved(r, presses[0], -8));
        ASSERT_EQ(early.uses.size(), 1u);
        EXPECT_EQ(early.uses[0].frame, 199u);
        EXPECT_EQ(early.uses[0].key, replay_keys::light);
        EXPECT_GE(s.narrowest_window, 1);
        EXPECT_LE(s.narrowest_window, 9 + press_reach) << "no earlier than the lamp is ready";
    });
}

// The variants the slack check plays must differ from the replay where they say, or the check
// passes whatever the levels are like.
TEST_F(levels, timing_variants_move_only_what_they_name) {
    replay r;
    r.episode = "e";
    r.level = 1;
    r.append(0, 25);
    r.append(2, 40); // a key held
    r.append(3, 5);
    const replay late = with_start_delay(r, 3);
    EXPECT_EQ(late.frame_count(), r.frame_count() + 3 + slack_tail_frames);
    EXPECT_EQ(late.keys_at(27), 0);
    EXPECT_EQ(late.keys_at(28), 2);
    EXPECT_EQ(late.keys_at(late.frame_count() - 1), 3) << "the tail keeps the last keys";

    const replay longer = with_run_change(r, 1, 2);
    EXPECT_EQ(longer.keys_at(66), 2);
    EXPECT_EQ(longer.keys_at(67), 3);
    const replay shorter = with_run_change(r, 1, -100);
    EXPECT_EQ(shorter.keys_at(25), 2);
    EXPECT_EQ(shorter.keys_at(26), 3) << "a run is never cut to nothing";
    EXPECT_EQ(with_run_change(r, 0, 0).runs.front(), r.runs.front());

    // A press moves its own key only, over the other keys held, and never before the first
    // frame.
    replay pressed;
    pressed.episode = "e";
    pressed.level = 1;
    pressed.append(replay_keys::right, 10);
    pressed.append(replay_keys::right | replay_keys::shadow, 3);
    pressed.append(replay_keys::jump, 10);
    const ability_press p{10, 3, replay_keys::shadow};
    const replay later = with_press_moved(pressed, p, 2);
    EXPECT_EQ(later.frame_count(), pressed.frame_count() + 2 + slack_tail_frames);
    for (std::uint32_t f : {10u, 11u}) EXPECT_EQ(later.keys_at(f), replay_keys::right) << f;
    EXPECT_EQ(later.keys_at(12), replay_keys::right | replay_keys::shadow);
    for (std::uint32_t f : {13u, 14u})
        EXPECT_EQ(later.keys_at(f), replay_keys::jump | replay_keys::shadow) << f;
    EXPECT_EQ(later.keys_at(15), replay_keys::jump);
    const replay before_start = with_press_moved(pressed, p, -12);
    EXPECT_EQ(before_start.keys_at(0), replay_keys::right | replay_keys::shadow);
    EXPECT_EQ(before_start.keys_at(1), replay_keys::right);
    EXPECT_EQ(before_start.keys_at(10), replay_keys::right);
}

TEST_F(levels, map_faults_are_found) {
    const std::string good = "T\n0S.E0\n00000\n--\n1\nms dusk.ogg\n";
    EXPECT_TRUE(map_faults(good).empty());
    const std::pair<std::string, std::string> cases[] = {
        {"T\n0S.E0a\n00000\n--\na:\nsz 50\nms dusk.ogg\n", ""},
        {"T\n0S.E0\n00000\n--\nb:\nms dusk.ogg\n", "line 5: b:"},
        {"T\n0S.E0a\n00000\na:\nms dusk.ogg\n", "line 4: a grid row holds ':'"},
        {"T\n0S.E0\n00000\n1\nsz50\nms dusk.ogg\n", "line 5: sz50"},
        {"T\n0S.E0\n00000\n1\ntx 1 2 Hello\nms dusk.ogg\n", "line 5: tx 1 2 Hello"},
        {"T\n0S.E0\n00000\n1\nps 1 2\nms dusk.ogg\n", "line 5: ps 1 2"},
        {"T\n0S.E0\n00000\n1\nms embers.ogg\n", "line 5: ms embers.ogg"},
        {"T\n0S.E0\n00000\n1\n", "one music line"},
        {"T\n0S.E0\n0000!\n1\nms dusk.ogg\n", "line 3: a grid row holds '!'"},
        {"T\r\n0S.E0\n00000\n1\nms dusk.ogg\n", "CR line ends"},
    };
    for (const auto& [text, fault] : cases) {
        SCOPED_TRACE(text);
        const std::vector<std::string> faults = map_faults(text);
        if (fault.empty())
            EXPECT_TRUE(faults.empty());
        else
            EXPECT_EQ(faults, std::vector<std::string>{fault});
    }
}

TEST_F(levels, solver_finds_a_replay_the_check_accepts) {
    // A pit to jump and a step up to the exit; and a sealed room with no way out.
    const std::string dir = fixture_folder("levels_solver", "tiny",
                                           {"Tiny\n"
                                            "0000000000000000\n"
                                            "0......a.......0\n"
                                            "0..............0\n"
                                            "0...........E..0\n"
                                            "0.S......0000000\n"
                                            "00000...00000000\n"
                                            "00000...00000000\n"
                                            "--\nms dusk.ogg\n",
                                            "Sealed\n"
                                            "00000000\n"
                                            "0.Sa.0E0\n"
                                            "00000000\n"
                                            "--\nms dusk.ogg\n"});
    inside(dir, [] {
        search_options options;
        options.max_frames = 900;
        options.max_nodes = 50000; // a bound in case the search goes astray
        options.max_seconds = 120;
        const search_result found = search_level("tiny", 1, options);
        ASSERT_TRUE(found.found) << found.message;
        EXPECT_EQ(found.solution.episode, "tiny");
        EXPECT_EQ(found.solution.level, 1);
        // What is written is what is checked: through the text and back.
        replay back;
        std::string error;
        ASSERT_TRUE(parse_replay(format_replay(found.solution), back, error)) << error;
        const replay_check check = check_replay(back);
        EXPECT_TRUE(check.completed) << check.message;
        EXPECT_EQ(check.frames, back.frame_count()) << "the replay ends where the level does";

        // One frame short is not enough.
        back.runs.back().frames -= 1;
        if (back.runs.back().frames == 0) back.runs.pop_back();
        EXPECT_FALSE(check_replay(back).completed);

        const search_result sealed = search_level("tiny", 2, options);
        EXPECT_FALSE(sealed.found);
        EXPECT_FALSE(sealed.message.empty());

        // A reader's search keeps the idle start and completes from the first frame.
        options.idle_frames = reader_idle_frames;
        const search_result reader = search_level("tiny", 1, options);
        ASSERT_TRUE(reader.found) << reader.message;
        EXPECT_GE(first_key_frame(reader.solution), reader_idle_frames);
        EXPECT_TRUE(check_replay(reader.solution).completed);
    });
}
