// Stored replays: the keys held in each frame of one level, run-length encoded as plain text
// under a header naming the map. Depends on: nothing but the standard library.
//
//   map First light/3
//   # comment lines and empty lines are skipped
//   30 -
//   42 R
//   9 RJ
//   1 R1
//
// Each run line is a frame count and the keys held for those frames: L left, R right, J jump,
// 1 the light ability, 2 the shadow ability, "-" for none.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace replay_keys {
constexpr std::uint8_t left = 1, right = 2, jump = 4, light = 8, shadow = 16;
constexpr std::uint8_t all = 31;
} // namespace replay_keys

// About 4.6 hours at 60 frames a second: far beyond any level, small enough to add up safely.
constexpr std::uint32_t max_replay_frames = 1000000;

struct replay_run {
    std::uint32_t frames;
    std::uint8_t keys;
    bool operator==(const replay_run& o) const { return frames == o.frames && keys == o.keys; }
};

struct replay {
    std::string episode;    // folder name under content/maps
    std::uint8_t level = 0; // 1-based
    std::vector<replay_run> runs;

    std::uint32_t frame_count() const;
    // Adds frames with the given keys, merging with the last run when the keys are the same.
    void append(std::uint8_t keys, std::uint32_t frames = 1);
    // The keys held in the frame (0-based); none beyond the end.
    std::uint8_t keys_at(std::uint32_t frame) const;
};

// Reads replay text. Damaged text is refused: false, with a one-line reason in `error` naming
// the line. Never throws (but for running out of memory) and reads nothing beyond `text`.
bool parse_replay(std::string_view text, replay& out, std::string& error);
std::string format_replay(const replay& r);

// The same through files; a write goes to a temporary name first and is renamed over the target.
bool read_replay_file(const std::string& path, replay& out, std::string& error);
bool write_replay_file(const std::string& path, const replay& r, std::string& error);

// Whether a key code as the player and the play scene read it is held under the replay keys.
bool replay_key_held(std::uint8_t keys, int key_code);
