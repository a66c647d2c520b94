// The sound system end to end: an Ogg played forward, then backwards from its last millisecond,
// through SDL's file-writing audio driver, held in memory and streamed. Depends on: soundsys, the
// Ogg fixture, test paths.
#include "soundsys.h"

#include "ogg_fixture.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

void wait_until_ended(FMOD_CHANNEL* c) {
    float f;
    for (int i = 0; i < 1000 && FMOD_Channel_GetFrequency(c, &f) == FMOD_OK; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(FMOD_Channel_GetFrequency(c, &f), FMOD_ERR_CHANNEL_STALE);
}

size_t first_sound_from(const std::vector<float>& left, size_t from) {
    while (from < left.size() && left[from] == 0.0f) ++from;
    return from;
}

void play_forward_then_backwards(decltype(&FMOD_System_CreateSound) create, int frames) {
    const int rate = 44100;
    std::string dir = test_paths::scratch_dir("sound_output_" + std::to_string(frames));
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i) samples.push_back(0.35f + 0.3f * std::sin(float(i) * 0.05f));
    std::string ogg = dir + "/tone.ogg";
    ASSERT_TRUE(ogg_fixture::write(ogg, samples, rate));
    std::vector<float> decoded = ogg_fixture::read_first_channel(ogg);
    ASSERT_EQ(decoded.size(), size_t(frames));

    std::string raw = dir + "/output.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    FMOD_SYSTEM* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    ASSERT_EQ(FMOD_System_Init(system, 32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD_SOUND* sound = nullptr;
    ASSERT_EQ(create(system, ogg.c_str(), FMOD_LOOP_OFF | FMOD_2D, nullptr, &sound), FMOD_OK);
    unsigned int length = 0;
    FMOD_Sound_GetLength(sound, &length, FMOD_TIMEUNIT_MS);
    ASSERT_EQ(length, unsigned(frames) * 1000 / rate);

    FMOD_CHANNEL* c = nullptr;
    ASSERT_EQ(FMOD_System_PlaySound(system, FMOD_CHANNEL_FREE, sound, 0, &c), FMOD_OK);
    wait_until_ended(c);
    // Started paused, so that not a frame plays forward before it turns round.
    ASSERT_EQ(FMOD_System_PlaySound(system, FMOD_CHANNEL_FREE, sound, 1, &c), FMOD_OK);
    float frequency = 0;
    FMOD_Channel_GetFrequency(c, &frequency);
    FMOD_Channel_SetFrequency(c, 0);
    ASSERT_EQ(FMOD_Channel_SetPosition(c, length - 1, FMOD_TIMEUNIT_MS), FMOD_OK);
    FMOD_Channel_SetFrequency(c, -frequency);
    FMOD_Channel_SetPaused(c, 0);
    wait_until_ended(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(FMOD_System_Close(system), FMOD_OK);
    EXPECT_EQ(FMOD_System_Release(system), FMOD_OK);
    unsetenv("SDL_AUDIODRIVER");

    std::ifstream in(raw, std::ios::binary);
    std::vector<float> out;
    for (float v[2]; in.read(reinterpret_cast<char*>(v), sizeof v);) {
        ASSERT_EQ(v[0], v[1]); // mono on both sides
        out.push_back(v[0]);
    }
    size_t forward = first_sound_from(out, 0);
    ASSERT_LE(forward + frames, out.size());
    for (int i = 0; i < frames; ++i) ASSERT_EQ(out[forward + i], decoded[i]) << "frame " << i;

    const int last = (length - 1) * rate / 1000; // the frame of the last millisecond
    size_t backward = first_sound_from(out, forward + frames);
    ASSERT_LE(backward + last + 1, out.size());
    for (int i = 0; i <= last; ++i)
        ASSERT_EQ(out[backward + i], decoded[last - i]) << "frame " << i;
    EXPECT_EQ(first_sound_from(out, backward + last + 1), out.size());
}

} // namespace

// In memory, and streamed across blocks, each of which is decoded after a seek going backwards.
TEST(sound_output, a_sound_played_forward_then_backwards_reaches_the_output_reversed) {
    struct {
        const char* how;
        decltype(&FMOD_System_CreateSound) create;
        int frames;
    } cases[] = {
        {"in memory", FMOD_System_CreateSound, 4410}, // 100 ms at the output's own rate
        {"streamed", FMOD_System_CreateStream, 22050},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.how);
        play_forward_then_backwards(k.create, k.frames);
    }
}
