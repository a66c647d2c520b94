// Streamed sounds through the mixer, with the feeder's work done by the test between mixes:
// exact samples forwards and backwards across block borders, seek, loop, pause, short files,
// files that fail while they play, and the memory a stream holds.
// Depends on: the soundsys mixer and stream, the Ogg fixture writer, test paths.
#include "decode.h"
#include "mixer.h"
#include "stream.h"

#include "ogg_fixture.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using soundsys::channel_id;
using soundsys::mixer;
using soundsys::stream;

namespace {

constexpr int rate = 44100;
constexpr uint32_t block = stream::block_frames;

// Quiet enough that the limiter leaves every sample as it is; the noise makes the file big
// enough to span many pages.
std::vector<float> tone(int frames) {
    std::vector<float> v;
    uint32_t noise = 1;
    for (int i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float n = float(noise >> 8) / float(1 << 24) - 0.5f;
        v.push_back(0.3f * std::sin(float(i) * 0.031f) + 0.15f * std::sin(float(i) * 0.0007f) +
                    0.2f * n);
    }
    return v;
}

std::string write_tone(const std::string& name, int frames) {
    std::string path = test_paths::scratch_dir("stream_" + name) + "/tone.ogg";
    EXPECT_TRUE(ogg_fixture::write(path, tone(frames), rate));
    return path;
}

std::unique_ptr<stream> open_stream(const std::string& path, FMOD_MODE mode = FMOD_LOOP_OFF) {
    auto reader = std::make_unique<soundsys::ogg_reader>();
    EXPECT_EQ(reader->open(path.c_str()), FMOD_OK);
    auto s = std::make_unique<stream>(std::move(reader));
    s->mode = mode;
    return s;
}

void feed(stream& s) {
    while (s.fill_one()) {
    }
}

// The left side of `frames` mixed frames, fed before every callback-sized piece.
std::vector<float> play(mixer& m, stream& s, size_t frames, bool fed = true) {
    std::vector<float> left, out;
    while (left.size() < frames) {
        const uint32_t n = uint32_t(std::min<size_t>(512, frames - left.size()));
        if (fed) feed(s);
        out.assign(size_t(n) * 2, 0.0f);
        m.mix(out.data(), n);
        for (uint32_t i = 0; i < n; ++i) left.push_back(out[2 * i]);
    }
    return left;
}

bool live(mixer& m, channel_id id) {
    soundsys_channel_info info;
    return m.info(id, &info) == FMOD_OK;
}

// First index where two runs differ, or -1.
long first_difference(const std::vector<float>& got, const std::vector<float>& want) {
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i]) return long(i);
    return got.size() == want.size() ? -1 : long(std::min(got.size(), want.size()));
}

} // namespace

TEST(stream, plays_exactly_the_decoded_samples_forwards_and_backwards) {
    const int frames = 3 * int(block) + 1234; // four blocks, the last one short
    const std::string path = write_tone("exact", frames);
    const std::vector<float> decoded = ogg_fixture::read_first_channel(path);
    ASSERT_EQ(decoded.size(), size_t(frames));
    auto s = open_stream(path);
    ASSERT_EQ(s->frames(), uint64_t(frames));

    mixer m(2, rate);
    channel_id c;
    ASSERT_EQ(m.play(s.get(), false, &c), FMOD_OK);
    std::vector<float> forward = play(m, *s, size_t(frames) + 10);
    std::vector<float> want = decoded;
    want.resize(want.size() + 10, 0.0f);
    EXPECT_EQ(first_difference(forward, want), -1);
    EXPECT_FALSE(live(m, c));

    // Backwards from the last millisecond, as a reversed sound starts: every block border
    // crossed the other way, each block decoded after a seek.
    ASSERT_EQ(m.play(s.get(), true, &c), FMOD_OK);
    const uint32_t last_ms = uint32_t(uint64_t(frames) * 1000 / rate) - 1;
    const size_t start = size_t(uint64_t(last_ms) * rate / 1000);
    m.set_frequency(c, 0);
    ASSERT_EQ(m.set_position(c, last_ms), FMOD_OK);
    m.set_frequency(c, -float(rate));
    m.set_paused(c, false);
    std::vector<float> backward = play(m, *s, start + 1 + 10);
    want.assign(decoded.rend() - long(start) - 1, decoded.rend());
    want.resize(want.size() + 10, 0.0f);
    EXPECT_EQ(first_difference(backward, want), -1);
    EXPECT_FALSE(live(m, c));

    // Whatever it played, the ring never held more than its blocks.
    EXPECT_LE(s->memory(), size_t(stream::ring_blocks) * block * sizeof(float));
}

TEST(stream, seeks_loops_pauses_and_waits_for_blocks_not_yet_decoded) {
    const int frames = 2 * int(block) + 500;
    const std::string path = write_tone("seek", frames);
    const std::vector<float> decoded = ogg_fixture::read_first_channel(path);
    auto s = open_stream(path, FMOD_LOOP_NORMAL);
    mixer m(1, rate);
    channel_id c;
    m.play(s.get(), false, &c);

    // Nothing decoded yet: the channel holds still in silence rather than skip ahead.
    EXPECT_EQ(play(m, *s, 300, false), std::vector<float>(300, 0.0f));
    soundsys_channel_info info;
    m.info(c, &info);
    EXPECT_EQ(info.position_ms, 0u);
    std::vector<float> got = play(m, *s, 100);
    EXPECT_EQ(first_difference(got, {decoded.begin(), decoded.begin() + 100}), -1);

    // A seek into the second block, then across the end of the loop into the start again.
    ASSERT_EQ(m.set_position(c, 300), FMOD_OK); // frame 13230
    const size_t at = 13230;
    got = play(m, *s, size_t(frames) - at + 2000);
    std::vector<float> want(decoded.begin() + long(at), decoded.end());
    want.insert(want.end(), decoded.begin(), decoded.begin() + 2000);
    EXPECT_EQ(first_difference(got, want), -1);

    // Paused, it neither moves nor sounds; resumed, it goes on from where it was.
    m.set_paused(c, true);
    EXPECT_EQ(play(m, *s, 700), std::vector<float>(700, 0.0f));
    m.set_paused(c, false);
    got = play(m, *s, 100);
    EXPECT_EQ(first_difference(got, {decoded.begin() + 2000, decoded.begin() + 2100}), -1);

    // Backwards over the loop's start to its end.
    m.set_position(c, 0);
    m.set_frequency(c, -float(rate));
    got = play(m, *s, 3);
    EXPECT_EQ(got, (std::vector<float>{decoded[0], decoded[size_t(frames) - 1],
                                       decoded[size_t(frames) - 2]}));
    EXPECT_EQ(m.set_position(c, uint32_t(uint64_t(frames) * 1000 / rate) + 1),
              FMOD_ERR_INVALID_POSITION);
}

TEST(stream, a_file_shorter_than_one_block_plays_loops_and_reverses) {
    const int frames = 1000;
    const std::string path = write_tone("short", frames);
    const std::vector<float> decoded = ogg_fixture::read_first_channel(path);
    auto s = open_stream(path, FMOD_LOOP_NORMAL);
    EXPECT_EQ(s->block_count(), 1);
    mixer m(1, rate);
    channel_id c;
    m.play(s.get(), false, &c);
    std::vector<float> want = decoded;
    want.insert(want.end(), decoded.begin(), decoded.begin() + 500);
    EXPECT_EQ(first_difference(play(m, *s, 1500), want), -1);
    m.set_frequency(c, -float(rate));
    want.assign(decoded.rend() - 501, decoded.rend());
    want.insert(want.end(), decoded.rbegin(), decoded.rbegin() + 20);
    EXPECT_EQ(first_difference(play(m, *s, 521), want), -1);
}

TEST(stream, a_file_that_fails_while_it_plays_stops_only_its_own_channel) {
    const int frames = 24 * int(block); // the ring holds the first third before the damage
    struct {
        const char* how;
        void (*spoil)(const std::string& path);
    } cases[] = {
        {"cut short",
         [](const std::string& path) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
        {"overwritten in the middle",
         [](const std::string& path) {
             const auto size = std::filesystem::file_size(path);
             std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(std::streamoff(size / 2));
             const std::string junk(size / 5, '\x5a');
             f.write(junk.data(), std::streamsize(junk.size()));
         }},
    };
    soundsys::sound_data beep;
    beep.samples.assign(100, 0.25f);
    beep.frames = 100;
    beep.rate = rate;
    beep.mode = FMOD_LOOP_NORMAL;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.how);
        const std::string path = write_tone(std::string("fail_") + k.how[0], frames);
        auto s = open_stream(path);
        mixer m(2, rate);
        channel_id music, other;
        m.play(s.get(), false, &music);
        m.play(&beep, false, &other);
        m.set_volume(music, 0); // only the other channel is heard
        play(m, *s, 512);       // the damage comes after play has begun
        k.spoil(path);
        play(m, *s, size_t(frames));
        EXPECT_FALSE(live(m, music));
        EXPECT_EQ(s->error(), FMOD_ERR_FILE_BAD);
        EXPECT_EQ(s->take_error_report(), FMOD_ERR_FILE_BAD);
        EXPECT_EQ(s->take_error_report(), FMOD_OK); // told once
        EXPECT_TRUE(live(m, other));
        EXPECT_EQ(play(m, *s, 3), std::vector<float>(3, 0.25f));
    }
}
