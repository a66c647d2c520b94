// The game's audio: start and its refusals, the result check, and the sound object's throttle,
// volume, position, direction and variants. Depends on: sound, settings, soundsys, fixtures.
#include "audio/sound.h"

#include "log.h"
#include "files/settings_files.h"
#include "soundsys_testing.h"
#include "window.h"

#include "log_capture.h"
#include "ogg_fixture.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

// SetUp makes the suite's scratch folder the working directory, so these relative paths resolve
// inside it; SetUpTestSuite writes the first two there, and missing_file is never written, so
// opening it always fails.
const char* const effect_file = "content/sound/effect.ogg"; // 200 ms at 8000 Hz
const char* const music_file = "content/music/long.ogg";    // 90 s at 8000 Hz
const char* const missing_file = "content/sound/missing.ogg";

// Writes a mono 8000 Hz file of `frames` frames: a sine of amplitude 0.25 over the first second,
// silence after. So 1600 frames gives the 200 ms effect and 90 * 8000 the 90 s music, the lengths
// the tests below expect.
void write_tone(const std::string& path, int frames) {
    std::vector<float> samples(size_t(frames), 0.0f);
    for (int i = 0; i < frames && i < 8000; ++i) samples[size_t(i)] = 0.25f * std::sin(i * 0.2f);
    // ASSERT_TRUE in a void helper only returns from the helper, so a failed write is reported but
    // the suite still runs.
    ASSERT_TRUE(ogg_fixture::write(path, samples, 8000));
}

// Waits until the framework's clock runs and has passed the first play interval.
void start_clock() {
    // When init fails, the clock never starts and the wait below would spin forever, so the helper
    // reports the failure and returns instead.
    if (!lumo::init()) { // the clock would never start
        ADD_FAILURE() << "the framework did not start";
        return;
    }
    while (lumo::get_time() <= 0.06) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Seventy milliseconds is longer than the 0.05 s interval the play test checks, so a play made
// after this wait is never dropped.
void wait_past_play_interval() {
    std::this_thread::sleep_for(std::chrono::milliseconds(70));
}

// A failed lookup is recorded as a test failure and leaves the zero-initialised info, so later
// checks on it fail too.
soundsys_channel_info channel_of(const sound& s) {
    soundsys_channel_info info{};
    EXPECT_EQ(soundsys_test_channel_info(s.channel, &info), FMOD_OK);
    return info;
}

// A channel counts as live while the test query still finds it; a stopped or taken-over channel
// fails the lookup.
bool channel_live(FMOD_CHANNEL* c) {
    soundsys_channel_info info;
    return soundsys_test_channel_info(c, &info) == FMOD_OK;
}

// Every test runs in the shared scratch folder with a fresh settings file and the test hooks
// reset, so no case depends on what an earlier one left behind.
class audio : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Allocated once per suite and deleted in TearDownTestSuite; each SetUp changes into it
        // and each TearDown changes back.
        dir_ = new std::string(test_paths::scratch_dir("game_sound"));
        fs::create_directories(*dir_ + "/content/sound");
        fs::create_directories(*dir_ + "/content/music");
        write_tone(*dir_ + "/" + effect_file, 1600);
        write_tone(*dir_ + "/" + music_file, 90 * 8000);
    }
    static void TearDownTestSuite() { delete dir_; }

    void SetUp() override {
        old_dir_ = fs::current_path();
        fs::current_path(*dir_);
        // Music 80 and sound 100 make a fresh music channel play at 0.8 and an effect at 1.0; the
        // two zero bytes leave the pink theme locked and off.
        const char settings[4] = {80, 100, 0, 0};
        std::ofstream("content/settings.dat", std::ios::binary).write(settings, 4);
        // 255 clears both caches, so the getters reread the file written above.
        set_cached_music_volume(255);
        set_cached_sound_volume(255);
        set_reverse_sounds(false);
        soundsys_test_hold_output(1); // channels stay where the test put them
    }
    // Clears every forced version and failure and turns held output off again, so a test that
    // fails part way cannot pass its setup on to the next test; audio is closed only if it was
    // started.
    void TearDown() override {
        if (started_) audio_close();
        soundsys_test_hold_output(0);
        soundsys_test_set_version(0);
        soundsys_test_fail_create(FMOD_OK);
        soundsys_test_fail_init(FMOD_OK);
        set_reverse_sounds(false);
        fs::current_path(old_dir_);
    }
    // If audio does not start, ASSERT_TRUE returns from this helper before the clock wait, and the
    // calling test goes on with audio off.
    void start_audio() {
        audio_init();
        started_ = true;
        ASSERT_TRUE(audio_ok);
        start_clock();
    }

    static std::string* dir_;
    fs::path old_dir_;
    bool started_ = false;
};

std::string* audio::dir_ = nullptr;

} // namespace

// Each case forces one failure of audio_init and checks its log line. Every sound method must then
// leave the call count and the log unchanged, while audio_update and audio_close together add
// exactly three calls.
TEST_F(audio, when_audio_is_off_sounds_make_no_call_but_update_and_close_do) {
    struct {
        const char* what;
        std::function<void()> arrange;
        std::string out, err;
    } cases[] = {
        {"old version", [] { soundsys_test_set_version(0x44003); }, "",
         "Error!  You are using an old version of FMOD 44003.  This program requires 44004.\n"},
        {"create fails", [] { soundsys_test_fail_create(FMOD_ERR_MEMORY); },
         "FMOD error! (8) Out of memory.\n", ""},
        {"init fails", [] { soundsys_test_fail_init(FMOD_ERR_OUTPUT_INIT); },
         "FMOD error! (9) No audio output could be opened.\n", ""},
    };
    // The hooks are reset at the end of each pass, so every case starts from the default version
    // and no forced failure.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        log_capture cap;
        audio_init();
        EXPECT_FALSE(audio_ok);
        EXPECT_EQ(cap.out(), c.out);
        EXPECT_EQ(cap.err(), c.err);

        unsigned long calls = soundsys_test_calls();
        cap.clear();
        sound* s = new sound(effect_file, false, false);
        s->play();
        s->set_paused(true);
        s->set_volume(0.5f);
        s->set_position(0.1f);
        s->apply_frequency();
        s->apply_volume();
        s->add_variant(effect_file);
        s->set_unique();
        s->stop();
        EXPECT_FALSE(s->loaded);
        EXPECT_TRUE(s->variants.empty());
        EXPECT_EQ(s->channel, nullptr);
        EXPECT_EQ(s->volume_factor, 1.0f);
        EXPECT_EQ(s->last_play_time, 0.0);
        delete s;
        EXPECT_EQ(soundsys_test_calls(), calls);
        EXPECT_EQ(cap.out() + cap.err(), "");

        audio_update();
        audio_close();
        EXPECT_EQ(soundsys_test_calls(), calls + 3);
        soundsys_test_set_version(0);
        soundsys_test_fail_create(FMOD_OK);
        soundsys_test_fail_init(FMOD_OK);
    }
}

// A refused start still leaves the error stream printing 255 as "255", in decimal; then, with the
// version raised, audio starts and logs one success line.
TEST_F(audio, the_first_accepted_version_starts_audio_and_the_error_logger_is_decimal_again) {
    soundsys_test_set_version(0x44003);
    {
        log_capture cap;
        audio_init();
        lumo::log_error << 255 << lumo::endl;
        EXPECT_EQ(cap.err_lines().back(), "255");
    }
    audio_close();
    soundsys_test_set_version(0x44004);
    log_capture cap;
    start_audio();
    EXPECT_EQ(cap.out(), "FMOD initialized correctly\n");
    EXPECT_EQ(cap.err(), "");
}

// Only code 0 counts as success. Every other code, including unknown ones such as 96 and -1, logs
// one line to standard output with a fallback text.
TEST_F(audio, fmod_ok_logs_every_code_but_zero) {
    struct {
        FMOD_RESULT code;
        std::string line;
    } cases[] = {
        {0, ""},
        {FMOD_ERR_FILE_NOTFOUND, "FMOD error! (6) The file could not be opened.\n"},
        {96, "FMOD error! (96) Unknown error.\n"},
        {-1, "FMOD error! (-1) Unknown error.\n"},
    };
    for (auto& c : cases) {
        log_capture cap;
        EXPECT_EQ(fmod_ok(c.code), c.code == 0);
        EXPECT_EQ(cap.out(), c.line);
        EXPECT_EQ(cap.err(), "");
    }
}

TEST_F(audio, play_is_dropped_within_the_play_interval) {
    audio_init();
    started_ = true;
    ASSERT_TRUE(audio_ok);
    sound s(effect_file, false, false);
    ASSERT_TRUE(s.loaded);
    // With the clock stopped, get_time reads 0 and last_play_time starts at 0, so 0 - 0 is not
    // past the interval and the play is dropped.
    lumo::quit(); // the clock reads 0: not past the interval since the start value 0
    s.play();
    EXPECT_EQ(s.channel, nullptr);
    EXPECT_EQ(s.last_play_time, 0.0);

    start_clock();
    double before = lumo::get_time();
    s.play();
    FMOD_CHANNEL* first = s.channel;
    double played = s.last_play_time;
    EXPECT_TRUE(channel_live(first));
    EXPECT_GE(played, before);
    unsigned long calls = soundsys_test_calls();
    s.play();
    // The checks run only if the second play really came within 0.05 s; on a stalled machine it
    // may have been a late, accepted play.
    if (lumo::get_time() - played < 0.05) { // a stalled machine could make this a late play
        EXPECT_EQ(soundsys_test_calls(), calls);
        EXPECT_EQ(s.channel, first);
        EXPECT_EQ(s.last_play_time, played);
    }

    wait_past_play_interval();
    s.play();
    EXPECT_NE(s.channel, first);
    EXPECT_TRUE(channel_live(s.channel));
    EXPECT_TRUE(channel_live(first)); // an effect is not unique: both play
    // At least 70 ms have passed since `played`, so the new time must exceed it by more than the
    // interval.
    EXPECT_GT(s.last_play_time, played + 0.05);
}

// The channel volume is the setting times the factor clamped to 0..1. With music at 80: 1.7 clamps
// to 1.0 and gives 0.8; -0.2 clamps to 0 and gives 0; 0.5 gives 0.4.
TEST_F(audio, volume_is_the_setting_times_the_clamped_factor) {
    start_audio();
    sound music(music_file, true, true);
    sound effect(effect_file, false, false);
    music.play();
    effect.play();
    EXPECT_FLOAT_EQ(channel_of(music).volume, 0.8f);
    EXPECT_FLOAT_EQ(channel_of(effect).volume, 1.0f);
    struct {
        float factor, stored, music_volume;
    } cases[] = {{1.7f, 1.0f, 0.8f}, {-0.2f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.4f}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.factor);
        music.set_volume(c.factor);
        EXPECT_EQ(music.volume_factor, c.stored);
        EXPECT_FLOAT_EQ(channel_of(music).volume, c.music_volume);
    }
    effect.set_volume(0.5f);
    // apply_volume reads the cached value rather than the file: 30% times 0.5 gives 0.15.
    set_cached_sound_volume(30); // the settings page's live preview
    effect.apply_volume();
    EXPECT_FLOAT_EQ(channel_of(effect).volume, 0.15f);
}

// 87.67f is stored just below 87.67, so times 1000 it truncates to 87669, not 87670.
TEST_F(audio, set_position_truncates_milliseconds_from_the_single_precision_value) {
    start_audio();
    sound music(music_file, true, true);
    music.play();
    music.set_paused(true);
    EXPECT_TRUE(channel_of(music).paused);
    struct {
        float seconds;
        unsigned int ms;
    } cases[] = {{87.67f, 87669}, {40.0f, 40000}, {0.0f, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        music.set_position(c.seconds);
        EXPECT_EQ(channel_of(music).position_ms, c.ms);
    }
    log_capture cap;
    // The position stays at 0, where the last case left it.
    music.set_position(-1.0f); // far beyond the end once taken as unsigned: refused and logged
    EXPECT_EQ(cap.out(), "FMOD error! (10) The position lies beyond the end of the sound.\n");
    EXPECT_EQ(channel_of(music).position_ms, 0u);
}

// A 200 ms effect played reversed starts at 199 ms, its last whole millisecond, with the frequency
// negated to -8000.
TEST_F(audio, reversed_sounds_start_at_their_last_millisecond_and_turn_back) {
    start_audio();
    sound effect(effect_file, false, false);
    EXPECT_EQ(effect.lengths, std::vector<unsigned int>{200});
    set_reverse_sounds(true);
    effect.play();
    EXPECT_EQ(effect.base_frequency, 8000.0f);
    soundsys_channel_info info = channel_of(effect);
    EXPECT_EQ(info.frequency, -8000.0f);
    EXPECT_EQ(info.position_ms, 199u);
    EXPECT_FALSE(info.paused);

    sound music(music_file, true, true);
    music.play();
    music.set_position(10.0f);
    set_reverse_sounds(false);
    // set_reverse_sounds does not change a channel that is already playing; apply_frequency then
    // turns it forwards at +8000 and keeps the 10 s position.
    EXPECT_EQ(channel_of(music).frequency, -8000.0f); // a running play keeps its direction
    music.apply_frequency();
    info = channel_of(music);
    EXPECT_EQ(info.frequency, 8000.0f);
    EXPECT_EQ(info.position_ms, 10000u);
}

TEST_F(audio, a_file_that_cannot_be_opened_logs_once_then_stays_silent) {
    // A hole after the data, as a preallocated file has, is refused as quickly and in the same
    // words as a missing file.
    const std::string holed = "content/music/holed.ogg";
    fs::copy_file(music_file, holed, fs::copy_options::overwrite_existing);
    // The file grows by 1 GiB of unwritten bytes after the real data.
    fs::resize_file(holed, fs::file_size(holed) + (std::uintmax_t(1) << 30));
    start_audio();
    const struct {
        std::string file;
        bool music;
    } files[] = {{missing_file, false}, {holed, true}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        log_capture cap;
        sound s(f.file, f.music, f.music);
        EXPECT_EQ(cap.out_lines(),
                  std::vector<std::string>{"FMOD error! (6) The file could not be opened."});
        EXPECT_FALSE(s.loaded);
        EXPECT_TRUE(s.variants.empty());
        cap.clear();
        unsigned long calls = soundsys_test_calls();
        s.play();
        s.stop();
        s.set_volume(0.3f);
        EXPECT_EQ(soundsys_test_calls(), calls);
        EXPECT_EQ(cap.out() + cap.err(), "");
    }
    fs::remove(holed);
}

// new_music sets loop, music and unique, so a second play stops the first channel instead of
// adding another.
TEST_F(audio, a_second_play_of_music_takes_over_its_channel) {
    start_audio();
    const std::unique_ptr<sound> made(new_music(music_file));
    sound& music = *made;
    EXPECT_TRUE(music.loaded);
    EXPECT_TRUE(music.loop);
    EXPECT_TRUE(music.music);
    EXPECT_TRUE(music.unique);
    music.play();
    FMOD_CHANNEL* first = music.channel;
    wait_past_play_interval();
    music.play();
    EXPECT_NE(music.channel, first);
    EXPECT_FALSE(channel_live(first));
    EXPECT_TRUE(channel_live(music.channel));
    log_capture cap;
    sound never_played(effect_file, false, false);
    // A sound that was never played has a null channel, so stop only logs error 2.
    never_played.stop(); // a null channel: logged, nothing else
    EXPECT_EQ(cap.out(), "FMOD error! (2) The handle is null or was never valid.\n");
}

TEST_F(audio, variants_are_added_and_made_unique) {
    start_audio();
    sound s(effect_file, false, false);
    EXPECT_FALSE(s.unique);
    {
        log_capture cap;
        // The missing file logs the open failure, then the release of its null slot; it adds no
        // variant, so the effect itself and the music file make the two counted below.
        s.add_variant(missing_file);
        // The failed slot is released as it is, a null handle.
        EXPECT_EQ(cap.out_lines(), (std::vector<std::string>{
                                       "FMOD error! (6) The file could not be opened.",
                                       "FMOD error! (2) The handle is null or was never valid."}));
    }
    s.add_variant(music_file);
    EXPECT_EQ(s.variants.size(), 2u);
    EXPECT_EQ(s.lengths, (std::vector<unsigned int>{200, 90000}));

    s.set_unique();
    EXPECT_TRUE(s.unique);

    // Once made unique, an effect played again after the interval stops its earlier channel,
    // unlike the plain effect in the play test.
    sound once(effect_file, false, false);
    once.set_unique();
    once.play();
    FMOD_CHANNEL* first = once.channel;
    wait_past_play_interval();
    once.play();
    EXPECT_FALSE(channel_live(first));
    EXPECT_TRUE(channel_live(once.channel));
}
