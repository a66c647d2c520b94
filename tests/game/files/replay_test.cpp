// Replays: the text round trip, damaged text refused with a reason, files, and the key codes
// the player reads. Depends on: game replay; test paths.
#include "files/replay.h"

#include "test_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Five runs totalling 30 + 40 + 9 + 1 + 2 = 82 frames: no keys, one key, two keys, every key, and
// left with shadow.
replay sample() {
    replay r;
    r.episode = "First light";
    r.level = 12;
    r.append(0, 30);
    r.append(replay_keys::right, 40);
    r.append(replay_keys::right | replay_keys::jump, 9);
    r.append(replay_keys::all, 1);
    r.append(replay_keys::left | replay_keys::shadow, 2);
    return r;
}

} // namespace

TEST(replay, round_trip) {
    const replay r = sample();
    const std::string text = format_replay(r);
    // The header is map, the episode, a slash and the level. Each run line is the frame count, a
    // blank, and then the held keys in the fixed order L R J 1 2, or - for none, whatever order
    // the flags were combined in.
    EXPECT_EQ(text, "map First light/12\n30 -\n40 R\n9 RJ\n1 LRJ12\n2 L2\n");
    replay back;
    std::string error;
    ASSERT_TRUE(parse_replay(text, back, error)) << error;
    EXPECT_EQ(back.episode, r.episode);
    EXPECT_EQ(back.level, r.level);
    EXPECT_EQ(back.runs, r.runs);
    EXPECT_EQ(back.frame_count(), 82u);
    // Frame 29 is the last of the opening run with no keys, and 30 is the first of the right run.
    EXPECT_EQ(back.keys_at(29), 0);
    EXPECT_EQ(back.keys_at(30), replay_keys::right);
    EXPECT_EQ(back.keys_at(81), replay_keys::left | replay_keys::shadow);
    EXPECT_EQ(back.keys_at(82), 0) << "nothing held beyond the end";
}

TEST(replay, lenient_where_nothing_is_lost) {
    // CR LF lines, comments, blank lines, extra blanks, keys in any order, no final line end;
    // runs with the same keys merge.
    const std::string text = "map Challenge levels/4\r\n# found by hand\r\n\r\n5   JR  \r\n"
                             "3 RJ\r\n7 -";
    replay r;
    std::string error;
    ASSERT_TRUE(parse_replay(text, r, error)) << error;
    EXPECT_EQ(r.episode, "Challenge levels");
    EXPECT_EQ(r.level, 4);
    ASSERT_EQ(r.runs.size(), 2u);
    // The 5 frames of JR and the 3 of RJ hold the same keys, so they merge into one run of 8.
    EXPECT_EQ(r.runs[0], (replay_run{8, replay_keys::right | replay_keys::jump}));
    EXPECT_EQ(r.runs[1], (replay_run{7, 0}));
    // A header alone is an empty replay.
    ASSERT_TRUE(parse_replay("map a/1", r, error)) << error;
    EXPECT_EQ(r.frame_count(), 0u);
}

TEST(replay, damaged_text_is_refused_with_a_reason) {
    struct damaged {
        const char* text;
        const char* reason;
    };
    const damaged cases[] = {
        {"", "replay line 1: missing header"},
        {"30 R\n", "replay line 1: missing header"},
        {"\nmap a/1\n", "replay line 1: missing header"},
        {"map a\n", "replay line 1: the header names no map"},
        {"map /3\n", "replay line 1: the header names no map"},
        {"map a/0\n", "replay line 1: the level must be a number from 1 to 255"},
        {"map a/256\n", "replay line 1: the level must be a number from 1 to 255"},
        {"map a/1x\n", "replay line 1: the level must be a number from 1 to 255"},
        {"map a/1\n3 RQ\n", "replay line 2: unknown key 'Q'"},
        {"map a/1\n3 r\n", "replay line 2: unknown key 'r'"},
        {"map a/1\n3 R\n3 R\t\n", "replay line 3: unknown key byte 9"},
        {"map a/1\n99999999999999999999999 R\n", "replay line 2: frame count too large"},
        {"map a/1\n1000001 R\n", "replay line 2: frame count too large"},
        {"map a/1\n600000 R\n400001 -\n", "replay line 3: the replay runs longer than"},
        {"map a/1\n0 R\n", "replay line 2: a run of 0 frames"},
        {"map a/1\n-3 R\n", "replay line 2: expected a frame count, found '-'"},
        {"map a/1\n12\n", "replay line 2: expected a blank and the keys"},
        {"map a/1\n12 \n", "replay line 2: no keys"},
        {"map a/1\n12 - R\n", "replay line 2: unexpected 'R' after the keys"},
    };
    for (const damaged& c : cases) {
        SCOPED_TRACE(c.text);
        replay r;
        r.level = 9;
        std::string error;
        EXPECT_FALSE(parse_replay(c.text, r, error));
        // rfind at position 0 matches only at the start, so the error must begin with the reason
        // but may go on after it.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        // A refused text leaves no runs in the replay.
        EXPECT_TRUE(r.runs.empty());
    }
    // The most that is allowed still reads.
    replay r;
    std::string error;
    // Level 255 and 600000 + 400000 = 1000000 frames, which is max_replay_frames, are still
    // accepted.
    EXPECT_TRUE(parse_replay("map a/255\n600000 R\n400000 -\n", r, error)) << error;
    EXPECT_EQ(r.frame_count(), max_replay_frames);
}

TEST(replay, files) {
    const std::string dir = test_paths::scratch_dir("replay");
    const replay r = sample();
    std::string error;
    ASSERT_TRUE(write_replay_file(dir + "/12.replay", r, error)) << error;
    // The file holds exactly the formatted text, byte for byte.
    EXPECT_EQ(test_paths::read_file(dir + "/12.replay"), format_replay(r));
    replay back;
    ASSERT_TRUE(read_replay_file(dir + "/12.replay", back, error)) << error;
    EXPECT_EQ(back.runs, r.runs);

    EXPECT_FALSE(read_replay_file(dir + "/missing.replay", back, error));
    // A missing file is reported with its path, and writing into a folder that does not exist also
    // fails with a message.
    EXPECT_EQ(error, "cannot open " + dir + "/missing.replay");
    EXPECT_FALSE(write_replay_file(dir + "/no folder/1.replay", r, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

TEST(replay, key_codes) {
    const std::uint8_t keys = replay_keys::left | replay_keys::jump | replay_keys::shadow;
    // Jump is held, so code 283 reads as held. Left answers to 285 and shadow to '2', while '1'
    // stays up because its flag is not in keys.
    EXPECT_TRUE(replay_key_held(keys, 285));  // LEFT
    EXPECT_FALSE(replay_key_held(keys, 286)); // RIGHT
    EXPECT_TRUE(replay_key_held(keys, 283));  // UP
    EXPECT_FALSE(replay_key_held(keys, '1'));
    EXPECT_TRUE(replay_key_held(keys, '2'));
    // Nothing else is ever held: not the other jump keys, nor ENTER or ESC.
    for (int code : {32, int('W'), int('A'), int('X'), 294, 257, 0, -1})
        EXPECT_FALSE(replay_key_held(replay_keys::all, code)) << code;
}
