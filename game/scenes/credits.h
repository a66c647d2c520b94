// The credits roll of the credits page: 22 timed lines whose characters fly in, rest, drift off
// and fade, and a quick smeared rewind. Depends on: maths, draw, text (framework).
#pragma once
#include <cstdint>
#include <vector>

struct credit_char {
    char ch;
    std::uint16_t in_start;
    std::uint16_t out_end;
    std::uint16_t in_end;
    std::uint16_t out_start;
    float x;

    // Distance nearer the viewer than the resting place (negative: farther) at timeline
    // position s.
    float depth(float s) const;
    // Opacity at frame f: 0.6 until halfway through the fly-out, then down to 0 at out_end
    // (below 0 draws as transparent).
    float alpha(float f) const;
};

class credit_line {
  public:
    std::vector<credit_char> chars;
    std::uint16_t start;
    std::uint16_t end;
    float y;

    // Draws the random times of each character; texts longer than 255 characters are cut.
    credit_line(const char* text, std::uint16_t start, std::uint16_t end, float y);
    bool shown_at(int frame) const { return start <= frame && frame <= end; }
    void draw(std::int16_t frame, std::int16_t step_size) const;
};

// One row of the roll's timeline.
struct credit_entry {
    const char* text;
    std::uint16_t start;
    std::uint16_t end;
    float y;
};
const std::vector<credit_entry>& credit_timeline();

class credits {
  public:
    static constexpr std::int16_t last_frame = 3320;

    std::vector<credit_line> lines;
    std::int16_t frame = 0;
    // The amount of the last step; draw spaces its three samples by it.
    std::int16_t step_size = 1;

    credits();
    void reset() { frame = 0; }
    // Forward: one frame, from last_frame back to 0. Backward: 2 frames near the start up to
    // 128 from the end, never below 0.
    void step(bool forward);
    void draw() const;
};
