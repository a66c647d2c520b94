// The sound system's mixer without a device: known samples in, mixed frames out.
// Depends on: the soundsys mixer and limiter.
#include "limiter.h"
#include "mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using soundsys::channel_id;
using soundsys::mixer;
using soundsys::sound_data;

namespace {

// At 1000 frames a second one frame is one millisecond.
sound_data make_sound(std::vector<float> samples, int channels = 1, FMOD_MODE mode = FMOD_LOOP_OFF,
                      int rate = 1000) {
    sound_data d;
    d.channels = channels;
    d.rate = rate;
    // Samples are interleaved by channel, so frames is the sample count divided by channels: four
    // stereo samples make two frames.
    d.frames = uint32_t(samples.size() / size_t(channels));
    d.samples = std::move(samples);
    d.mode = mode;
    return d;
}

// The values are distinct and evenly spaced, so the output shows the play position: ramp(4) is
// 0.01, 0.02, 0.03, 0.04.
std::vector<float> ramp(int n, float from = 0.01f, float step = 0.01f) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(from + step * float(i));
    return v;
}

struct mixed {
    std::vector<float> left, right;
};

mixed run(mixer& m, uint32_t frames) {
    // mix writes interleaved left/right pairs, two floats per frame, into a buffer that starts at
    // zero, and the loop splits them by side.
    std::vector<float> out(frames * 2);
    m.mix(out.data(), frames);
    mixed r;
    for (uint32_t i = 0; i < frames; ++i) {
        r.left.push_back(out[2 * i]);
        r.right.push_back(out[2 * i + 1]);
    }
    return r;
}

void expect_samples(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    // The 1e-6 tolerance absorbs float rounding in sums, volumes and interpolation, such as 0.1f +
    // 0.1f.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << "frame " << i;
}

// A handle counts as live only while info accepts it, so stopped, ended or replaced plays fail
// here.
bool live(mixer& m, channel_id id) {
    soundsys_channel_info info;
    return m.info(id, &info) == FMOD_OK;
}

} // namespace

TEST(mixer, plays_mono_on_both_sides_and_stereo_as_is_at_the_channel_volume) {
    mixer m(4, 1000);
    sound_data mono = make_sound({0.2f, 0.4f, 0.6f});
    sound_data stereo = make_sound({0.1f, -0.1f, 0.2f, -0.2f}, 2);
    channel_id a, b;
    ASSERT_EQ(m.play(&mono, false, &a), FMOD_OK);
    ASSERT_EQ(m.play(&stereo, false, &b), FMOD_OK);
    EXPECT_EQ(m.set_volume(a, 0.5f), FMOD_OK);
    mixed out = run(m, 4);
    // The mono sound at volume 0.5 gives 0.1, 0.2, 0.3 on both sides. The stereo sound adds its
    // two frames per side and ends. The fourth frame is silent because the mono sound has only
    // three.
    expect_samples(out.left, {0.1f + 0.1f, 0.2f + 0.2f, 0.3f, 0});
    expect_samples(out.right, {0.1f - 0.1f, 0.2f - 0.2f, 0.3f, 0});
    EXPECT_FALSE(live(m, a)); // both ended with their last frame
    EXPECT_FALSE(live(m, b));
}

TEST(mixer, volume_is_clamped_and_a_reused_channel_starts_at_full_volume) {
    // A single slot forces the second play onto the first play's slot.
    mixer m(1, 1000);
    sound_data loud = make_sound({0.5f, 0.5f}, 1, FMOD_LOOP_NORMAL);
    channel_id a, b;
    m.play(&loud, false, &a);
    soundsys_channel_info info;
    // Volume is clamped to the range 0 to 1 at both ends, and a volume of 0 mixes silence.
    m.set_volume(a, 1.7f);
    m.info(a, &info);
    EXPECT_EQ(info.volume, 1.0f);
    m.set_volume(a, -0.2f);
    m.info(a, &info);
    EXPECT_EQ(info.volume, 0.0f);
    expect_samples(run(m, 1).left, {0});
    m.stop(a);
    m.play(&loud, false, &b); // the same slot, the old play's volume forgotten
    EXPECT_EQ(b.index, a.index);
    m.info(b, &info);
    EXPECT_EQ(info.volume, 1.0f);
    expect_samples(run(m, 1).left, {0.5f});
}

// A channel's settings belong to the play that made them, not to the slot it reuses.
TEST(mixer, a_channel_reused_after_a_stop_starts_afresh) {
    mixer m(1, 1000);
    sound_data s = make_sound(ramp(4));
    channel_id c;
    m.play(&s, false, &c);
    m.set_volume(c, 0.25f);
    // At 2000 Hz the ramp would advance two frames per output frame, so the replay's 0.01, 0.02,
    // 0.03 shows both rate and position back at the sound's own.
    m.set_frequency(c, 2000);
    run(m, 1);
    m.stop(c);
    ASSERT_EQ(m.play(&s, false, &c), FMOD_OK);
    soundsys_channel_info info;
    ASSERT_EQ(m.info(c, &info), FMOD_OK);
    EXPECT_EQ(info.volume, 1.0f);
    expect_samples(run(m, 3).left, {0.01f, 0.02f, 0.03f});
}

TEST(mixer, pause_keeps_the_position_and_seek_moves_it) {
    mixer m(2, 1000);
    sound_data s = make_sound(ramp(10));
    channel_id c;
    m.play(&s, false, &c);
    expect_samples(run(m, 2).left, {0.01f, 0.02f});
    EXPECT_EQ(m.set_paused(c, true), FMOD_OK);
    // Paused frames are silent and the position stays at frame 2, so playback resumes with 0.03.
    expect_samples(run(m, 3).left, {0, 0, 0});
    m.set_paused(c, false);
    expect_samples(run(m, 2).left, {0.03f, 0.04f});

    // At 1000 Hz, 7 ms is frame 7, which holds 0.08.
    EXPECT_EQ(m.set_position(c, 7), FMOD_OK);
    expect_samples(run(m, 2).left, {0.08f, 0.09f});
    // 10 ms is the sound's whole length, so the seek is refused and the position is left alone:
    // frame 9 (0.10) plays, then the sound ends.
    EXPECT_EQ(m.set_position(c, 10), FMOD_ERR_INVALID_POSITION);
    expect_samples(run(m, 2).left, {0.10f, 0});
}

TEST(mixer, seek_converts_milliseconds_at_the_sound_rate) {
    mixer m(1, 8000);
    sound_data s = make_sound(std::vector<float>(800, 0.0f), 1, FMOD_LOOP_OFF, 8000);
    // At 8000 Hz a millisecond is 8 frames, so 2 ms lands on sample 16, and sample 20 plays as the
    // fifth output frame.
    s.samples[16] = 0.25f; // 2 ms in
    s.samples[20] = 0.5f;
    channel_id c;
    m.play(&s, false, &c);
    m.set_position(c, 2);
    soundsys_channel_info info;
    m.info(c, &info);
    EXPECT_EQ(info.position_ms, 2u);
    expect_samples(run(m, 5).left, {0.25f, 0, 0, 0, 0.5f});
}

TEST(mixer, loops_wrap_in_both_directions) {
    mixer m(1, 1000);
    sound_data s = make_sound({0.1f, 0.2f, 0.3f}, 1, FMOD_LOOP_NORMAL);
    channel_id c;
    m.play(&s, false, &c);
    expect_samples(run(m, 7).left, {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f});
    // After seven frames the next frame is 1, so at -1000 Hz it plays 0.2, then 0.1, then wraps to
    // the last frame, 0.3.
    m.set_frequency(c, -1000);
    expect_samples(run(m, 5).left, {0.2f, 0.1f, 0.3f, 0.2f, 0.1f});
    EXPECT_TRUE(live(m, c));
}

TEST(mixer, frequency_resamples_linearly_and_zero_holds_the_channel) {
    mixer m(1, 1000);
    sound_data s = make_sound({0.2f, 0.4f, 0.6f});
    channel_id c;
    m.play(&s, false, &c);
    float f = 0;
    EXPECT_EQ(m.get_frequency(c, &f), FMOD_OK);
    EXPECT_EQ(f, 1000.0f);
    m.set_frequency(c, 500);
    // At 500 Hz on a 1000 Hz sound each output frame advances half a frame, so 0.3 is the midpoint
    // of 0.2 and 0.4.
    expect_samples(run(m, 3).left, {0.2f, 0.3f, 0.4f});
    // A frequency of 0 keeps the position at 1.5 frames and outputs silence without ending the
    // channel.
    m.set_frequency(c, 0);
    expect_samples(run(m, 3).left, {0, 0, 0});
    EXPECT_TRUE(live(m, c));
    // Resuming from 1.5 frames gives 0.5, midway between 0.4 and 0.6, then 0.6, and at 2.5 frames
    // half of 0.6 against silence gives 0.3.
    m.set_frequency(c, 500);
    // Past the last frame it fades toward silence, then ends.
    expect_samples(run(m, 5).left, {0.5f, 0.6f, 0.3f, 0, 0});
    EXPECT_FALSE(live(m, c));
}

TEST(mixer, backwards_from_the_last_millisecond_gives_the_time_reverse) {
    mixer m(1, 8000);
    std::vector<float> samples = ramp(80, 0.005f, 0.005f); // 10 ms at 8000 Hz
    sound_data s = make_sound(samples, 1, FMOD_LOOP_OFF, 8000);
    channel_id c;
    m.play(&s, true, &c);
    // The frequency and position are set before set_paused(false) lets the channel run, so no
    // frame plays forward first.
    m.set_frequency(c, 0);
    EXPECT_EQ(m.set_position(c, s.length_ms() - 1), FMOD_OK); // 9 ms: frame 72
    m.set_frequency(c, -8000);
    m.set_paused(c, false);
    // Backwards from frame 72 plays frames 72 down to 0. That is the reversed ramp without its
    // last seven samples, 73 values, followed by one silent frame as the channel ends.
    std::vector<float> want(samples.rbegin() + 7, samples.rend());
    want.push_back(0);
    expect_samples(run(m, 74).left, want);
    EXPECT_FALSE(live(m, c));
}

TEST(mixer, a_unique_sound_takes_over_its_own_channel) {
    mixer m(4, 1000);
    sound_data unique = make_sound({0.1f, 0.2f, 0.3f}, 1, FMOD_LOOP_NORMAL | FMOD_UNIQUE);
    sound_data plain = make_sound({0.1f, 0.2f, 0.3f}, 1, FMOD_LOOP_NORMAL);
    channel_id first, second;
    m.play(&unique, false, &first);
    run(m, 1);
    // Playing a unique sound again ends its running channel and restarts from frame 0 on a new
    // handle.
    m.play(&unique, false, &second);
    EXPECT_FALSE(live(m, first));
    EXPECT_TRUE(live(m, second));
    expect_samples(run(m, 2).left, {0.1f, 0.2f}); // one instance, restarted

    channel_id p1, p2;
    m.stop(second);
    m.play(&plain, false, &p1);
    // A plain sound gets a second channel, and both start at frame 0, so their 0.1 values sum to
    // 0.2.
    m.play(&plain, false, &p2);
    EXPECT_TRUE(live(m, p1));
    expect_samples(run(m, 1).left, {0.2f}); // two instances
}

TEST(mixer, stale_handles_are_refused_and_change_nothing) {
    sound_data s = make_sound(ramp(4), 1, FMOD_LOOP_NORMAL);
    sound_data unique = make_sound(ramp(4), 1, FMOD_LOOP_NORMAL | FMOD_UNIQUE);
    sound_data once = make_sound({0.5f});
    // Each case leaves c naming a play that no longer runs, in a fresh two-slot mixer.
    struct staling {
        const char* how;
        void (*make_stale)(mixer&, channel_id&, sound_data&, sound_data&, sound_data&);
    } cases[] = {
        {"stopped",
         [](mixer& m, channel_id& c, sound_data& s, sound_data&, sound_data&) {
             m.play(&s, false, &c);
             m.stop(c);
         }},
        {"ended",
         [](mixer& m, channel_id& c, sound_data&, sound_data&, sound_data& once) {
             m.play(&once, false, &c);
             run(m, 1);
         }},
        {"taken over by a unique play",
         [](mixer& m, channel_id& c, sound_data&, sound_data& u, sound_data&) {
             channel_id again;
             m.play(&u, false, &c);
             m.play(&u, false, &again);
         }},
        {"stolen when every channel is busy",
         [](mixer& m, channel_id& c, sound_data& s, sound_data&, sound_data&) {
             channel_id other;
             m.play(&s, false, &c); // the oldest
             m.play(&s, false, &other);
             // With both slots busy, this third play takes the oldest slot, which is c's.
             m.play(&s, false, &other);
         }},
        {"its sound released",
         [](mixer& m, channel_id& c, sound_data& s, sound_data&, sound_data&) {
             m.play(&s, false, &c);
             m.stop_sound(&s);
         }},
    };
    for (const staling& k : cases) {
        SCOPED_TRACE(k.how);
        mixer m(2, 1000);
        channel_id c;
        k.make_stale(m, c, s, unique, once);
        float f = 7;
        soundsys_channel_info info;
        // Every call on a stale handle reports FMOD_ERR_CHANNEL_STALE, and get_frequency leaves
        // its output at 7.
        EXPECT_EQ(m.set_volume(c, 0), FMOD_ERR_CHANNEL_STALE);
        EXPECT_EQ(m.set_paused(c, true), FMOD_ERR_CHANNEL_STALE);
        EXPECT_EQ(m.set_position(c, 1), FMOD_ERR_CHANNEL_STALE);
        EXPECT_EQ(m.set_frequency(c, -1000), FMOD_ERR_CHANNEL_STALE);
        EXPECT_EQ(m.get_frequency(c, &f), FMOD_ERR_CHANNEL_STALE);
        EXPECT_EQ(m.info(c, &info), FMOD_ERR_CHANNEL_STALE);
        EXPECT_EQ(m.stop(c), FMOD_ERR_CHANNEL_STALE);
        EXPECT_EQ(f, 7);
    }
    // What runs on the slot a stale handle once named is untouched by it.
    mixer m(1, 1000);
    channel_id old, now;
    m.play(&s, false, &old);
    m.stop(old);
    m.play(&s, false, &now);
    // The new play runs on the slot that old once named, and it still outputs the ramp unpaused at
    // full volume.
    m.set_volume(old, 0);
    m.set_paused(old, true);
    m.stop(old);
    expect_samples(run(m, 2).left, {0.01f, 0.02f});
}

TEST(mixer, the_limiter_passes_quiet_sums_and_bends_loud_ones_below_full_scale) {
    // Below about -3 dBFS every sample passes bit for bit.
    mixer m(8, 1000);
    sound_data quiet = make_sound({0.35f, -0.2f, 0.7f}, 1);
    sound_data other = make_sound({0.35f, -0.5f, -0.7f}, 1);
    channel_id c;
    m.play(&quiet, false, &c);
    m.play(&other, false, &c);
    mixed out = run(m, 3);
    // These sums stay at or below the knee, so they are compared exactly: 0.35 + 0.35, -0.2 - 0.5,
    // and 0.7 - 0.7.
    EXPECT_EQ(out.left, (std::vector<float>{0.35f + 0.35f, -0.2f + -0.5f, 0.0f}));

    // Eight full-scale sounds at once: never past full scale, the sign kept, louder stays louder.
    sound_data full = make_sound({1.0f, -1.0f, 0.5f, -0.5f, 0.9f}, 1);
    // The first two sounds ended after three frames, so all eight plays find a free slot among the
    // eight.
    for (int i = 0; i < 8; ++i) m.play(&full, false, &c);
    out = run(m, 5);
    const float sums[] = {8.0f, -8.0f, 4.0f, -4.0f, 7.2f};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(sums[i]);
        EXPECT_LE(std::fabs(out.left[i]), 1.0f);
        EXPECT_GT(out.left[i] * sums[i], 0.0f);
        EXPECT_GT(std::fabs(out.left[i]), soundsys::limiter_knee);
    }
    // The limited outputs keep the order of their sums: 8 above 7.2 above 4.
    EXPECT_GT(out.left[0], out.left[4]);
    EXPECT_GT(out.left[4], out.left[2]);

    // The curve alone, over a sweep: continuous at the knee, monotonic, bounded, odd.
    float previous = -2;
    // The sweep steps by 1/64 across -64 to 64, and each input is also negated to check that the
    // curve is odd.
    for (float x = -64.0f; x <= 64.0f; x += 1.0f / 64) {
        float y = x;
        soundsys::soft_limit(&y, 1);
        ASSERT_LE(std::fabs(y), 1.0f) << x;
        ASSERT_GE(y, previous) << x;
        if (std::fabs(x) <= soundsys::limiter_knee) {
            ASSERT_EQ(y, x);
        }
        float negated = -x;
        soundsys::soft_limit(&negated, 1);
        ASSERT_EQ(negated, -y) << x;
        previous = y;
    }
    // Infinite and very large inputs come out at exactly full scale, with their sign kept.
    float beyond[] = {INFINITY, -INFINITY, 1e30f};
    soundsys::soft_limit(beyond, 3);
    EXPECT_EQ(beyond[0], 1.0f);
    EXPECT_EQ(beyond[1], -1.0f);
    EXPECT_EQ(beyond[2], 1.0f);
}

// A volume near the bottom of the float range would make every product a slow denormal: the mix
// flushes them to zero, and leaves the calling thread's arithmetic as it found it.
TEST(mixer, denormals_become_zero_in_the_mix_only) {
    mixer m(1, 1000);
    sound_data s = make_sound({0.5f, 0.5f}, 1, FMOD_LOOP_NORMAL);
    channel_id c;
    m.play(&s, false, &c);
    // volatile keeps these values from being folded at build time, so the products are computed
    // under the thread's own float mode.
    volatile float tiny = 1e-39f; // a denormal
    m.set_volume(c, tiny);
    EXPECT_EQ(run(m, 2).left, (std::vector<float>{0, 0}));
    volatile float half = 0.5f;
    // A nonzero product here shows the calling thread still keeps denormals after the mix.
    EXPECT_GT(tiny * half, 0.0f);
}

TEST(mixer, stereo_keeps_its_sides_backwards_and_resampled) {
    mixer m(1, 1000);
    // Left rises, right falls: a swapped or shifted side shows at once.
    sound_data s = make_sound({0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, 0.4f, -0.4f}, 2);
    channel_id c;
    m.play(&s, true, &c);
    // Frame 3 is the last frame. Backwards at -1000 Hz, each side plays from 0.4 and -0.4 down,
    // then one silent frame.
    m.set_position(c, 3);
    m.set_frequency(c, -1000);
    m.set_paused(c, false);
    mixed out = run(m, 5);
    expect_samples(out.left, {0.4f, 0.3f, 0.2f, 0.1f, 0});
    expect_samples(out.right, {-0.4f, -0.3f, -0.2f, -0.1f, 0});

    // The ended play left the one slot free. At 500 Hz the midpoints 0.15 and 0.25 show each side
    // interpolated on its own.
    m.play(&s, false, &c);
    m.set_frequency(c, 500);
    out = run(m, 4);
    expect_samples(out.left, {0.1f, 0.15f, 0.2f, 0.25f});
    expect_samples(out.right, {-0.1f, -0.15f, -0.2f, -0.25f});
}
