// The sound system's C interface: handles and their checks, loading and its memory bounds,
// streams that fail while they play, the seams, and the silent output when no device opens.
// Depends on: soundsys, the Ogg fixture writer, libogg and libvorbis, test paths.
#include "soundsys.h"
#include "soundsys_testing.h"

#include "ogg_fixture.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string tone_file(const std::string& name, int frames, int rate = 8000) {
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i) samples.push_back(0.3f + 0.2f * std::sin(float(i) * 0.1f));
    std::string path = test_paths::scratch_dir("soundsys_" + name) + "/tone.ogg";
    EXPECT_TRUE(ogg_fixture::write(path, samples, rate));
    return path;
}

// Writes the bytes as they are, in binary mode, over whatever the file held.
void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Sets the end position that the last page states (what a reader takes for the length).
void forge_last_granule(std::vector<unsigned char>& file, int64_t granule) {
    // Walks back from the last four bytes to the capture pattern "OggS", so `at` ends at the start
    // of the last page, or at 0 if none matches.
    size_t at = file.size() - 4;
    while (at > 0 && std::memcmp(&file[at], "OggS", 4) != 0) --at;
    // Bytes 6 to 13 of an Ogg page header hold its granule position, least significant byte first;
    // 8000 (0x1F40), for example, is written as 0x40 0x1F and six zeros.
    for (int i = 0; i < 8; ++i) file[at + 6 + size_t(i)] = (uint64_t(granule) >> (8 * i)) & 0xFF;
    // The page is rebuilt as a view over the file's bytes, with the header at 27 bytes plus the
    // segment count in byte 26 and the body running to the end of the file, so its CRC can be set
    // again; otherwise a reader would reject the forged page.
    ogg_page page;
    page.header = &file[at];
    page.header_len = 27 + file[at + 26];
    page.body = &file[at] + page.header_len;
    page.body_len = long(file.size() - at) - page.header_len;
    ogg_page_checksum_set(&page);
}

// A small file that decodes to `seconds` of silence: one silent packet of a short encoding,
// repeated, with true positions on every page.
std::vector<unsigned char> long_silence(long rate, double seconds) {
    // Two seconds of zeros, encoded at quality 0.5, supply the packets that get copied.
    const std::vector<float> zeros(size_t(rate) * 2, 0.0f);
    const std::vector<unsigned char> source = ogg_encoder::encode({&zeros}, rate, 0.5f);
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole encoded file goes into the sync state in one buffer, so pageout can hand back
    // every page in turn.
    char* buffer = ogg_sync_buffer(&sync, long(source.size()));
    std::memcpy(buffer, source.data(), source.size());
    ogg_sync_wrote(&sync, long(source.size()));
    ogg_stream_state in;
    ogg_stream_init(&in, 0);
    std::vector<std::vector<unsigned char>> packets;
    ogg_page page;
    ogg_packet packet;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        // Each page gets its own serial number set on `in` before it is fed in, so pagein accepts
        // it; complete packets are kept in file order.
        ogg_stream_reset_serialno(&in, ogg_page_serialno(&page));
        ogg_stream_pagein(&in, &page);
        while (ogg_stream_packetout(&in, &packet) == 1)
            packets.emplace_back(packet.packet, packet.packet + packet.bytes);
    }
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    // Wraps stored bytes as a packet. Only packet 0 is marked as the start of the stream, and the
    // granule position starts at 0.
    auto as_packet = [](std::vector<unsigned char>& p, long number) {
        ogg_packet op{};
        op.packet = p.data();
        op.bytes = long(p.size());
        op.b_o_s = number == 0;
        op.packetno = number;
        return op;
    };
    // The first three Vorbis packets are the headers. Reading them into `info` is what lets
    // vorbis_packet_blocksize tell each audio packet's block size.
    for (long i = 0; i < 3; ++i) {
        ogg_packet op = as_packet(packets[size_t(i)], i);
        vorbis_synthesis_headerin(&info, &comment, &op);
    }
    // Audio packets before `middle` are copied as they are; from `middle` on, that one packet is
    // repeated until the wanted length is reached.
    const size_t middle = packets.size() / 2;
    std::vector<unsigned char> out;
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    // A flush forces out a page even when it is not full; pageout only emits pages that have
    // filled.
    auto drain = [&](bool flush) {
        while ((flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) != 0) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    long number = 0;
    for (; number < 3; ++number) {
        ogg_packet op = as_packet(packets[size_t(number)], number);
        ogg_stream_packetin(&os, &op);
    }
    // Flushed after the headers so that the audio starts on a page of its own.
    drain(true);
    // The length in samples, for example 8000 × 3600 = 28,800,000 for an hour.
    const int64_t wanted = int64_t(double(rate) * seconds);
    int64_t position = 0;
    long previous = 0;
    for (size_t i = 3; i < middle || position < wanted; ++i) {
        ogg_packet op = as_packet(packets[std::min(i, middle)], number++);
        const long size = vorbis_packet_blocksize(&info, &op);
        // A Vorbis packet yields a quarter of the previous block plus a quarter of its own, and
        // the first audio packet yields nothing. Two packets with 2048-sample blocks therefore
        // advance the position by 512 + 512 = 1024.
        if (previous) position += previous / 4 + size / 4;
        previous = size;
        op.granulepos = position;
        // The loop stops on this same condition, so only the final packet carries end of stream.
        op.e_o_s = i >= middle && position >= wanted;
        ogg_stream_packetin(&os, &op);
        // Each full page is written as soon as it fills, and carries the true position of its last
        // packet; the flush after the loop writes the remainder.
        drain(false);
    }
    drain(true);
    ogg_stream_clear(&os);
    ogg_stream_clear(&in);
    ogg_sync_clear(&sync);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// Creates a system and starts it with 32 channels. EXPECT is used here because the function
// returns a value.
FMOD_SYSTEM* started_system() {
    FMOD_SYSTEM* s = nullptr;
    EXPECT_EQ(FMOD_System_Create(&s), FMOD_OK);
    EXPECT_EQ(FMOD_System_Init(s, 32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    return s;
}

} // namespace

TEST(soundsys, every_code_has_its_own_text_and_others_are_unknown) {
    std::set<std::string> texts;
    // Codes run contiguously up to FMOD_ERR_FILE_BAD. A set collapses equal texts, so its size
    // reaches FMOD_ERR_FILE_BAD + 1, the count of codes from 0, only when no two texts match.
    for (int code = FMOD_OK; code <= FMOD_ERR_FILE_BAD; ++code) {
        std::string text = FMOD_ErrorString(code);
        EXPECT_NE(text, "Unknown error.") << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), size_t(FMOD_ERR_FILE_BAD + 1));
    // Values just past the range, far off or negative all map to the unknown text.
    for (int code : {FMOD_ERR_FILE_BAD + 1, 96, -1, -36})
        EXPECT_STREQ(FMOD_ErrorString(code), "Unknown error.") << code;
}

TEST(soundsys, system_lifecycle_and_bad_system_handles) {
    unsigned int version = 0;
    // A null system is refused by every call rather than dereferenced.
    EXPECT_EQ(FMOD_System_Update(nullptr), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_Close(nullptr), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_Release(nullptr), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_GetVersion(nullptr, &version), FMOD_ERR_INVALID_HANDLE);

    FMOD_SYSTEM* s = nullptr;
    ASSERT_EQ(FMOD_System_Create(&s), FMOD_OK);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FMOD_System_GetVersion(s, &version), FMOD_OK);
    EXPECT_EQ(version, SOUNDSYS_VERSION);
    FMOD_SOUND* sound = nullptr;
    // A created but unstarted system refuses to make sounds.
    EXPECT_EQ(FMOD_System_CreateSound(s, "x.ogg", FMOD_LOOP_OFF, nullptr, &sound),
              FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(FMOD_System_Update(s), FMOD_OK); // created but not started: nothing to do
    // A channel count of 0 is refused and leaves the system unstarted, which is why the next Init
    // with 32 succeeds.
    EXPECT_EQ(FMOD_System_Init(s, 0, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(FMOD_System_Init(s, 32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // A second Init without a Close in between is refused.
    EXPECT_EQ(FMOD_System_Init(s, 32, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(FMOD_System_Update(s), FMOD_OK);
    EXPECT_EQ(FMOD_System_Close(s), FMOD_OK);
    EXPECT_EQ(FMOD_System_Init(s, 32, FMOD_INIT_NORMAL, nullptr), FMOD_OK); // again after a close
    EXPECT_EQ(FMOD_System_Close(s), FMOD_OK);
    EXPECT_EQ(FMOD_System_Release(s), FMOD_OK);
    // A released system is refused, not touched.
    EXPECT_EQ(FMOD_System_Update(s), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_Release(s), FMOD_ERR_INVALID_HANDLE);
}

TEST(soundsys, seams_force_the_version_and_start_failures_and_count_calls) {
    // A non-null value is preset so the check below shows that a forced failure writes null.
    FMOD_SYSTEM* s = reinterpret_cast<FMOD_SYSTEM*>(1);
    unsigned long before = soundsys_test_calls();
    soundsys_test_fail_create(FMOD_ERR_MEMORY);
    EXPECT_EQ(FMOD_System_Create(&s), FMOD_ERR_MEMORY);
    EXPECT_EQ(s, nullptr);
    soundsys_test_fail_create(FMOD_OK);
    // The count is checked after the seam has been turned off and still expects exactly one more
    // call than before.
    EXPECT_EQ(soundsys_test_calls(), before + 1);

    ASSERT_EQ(FMOD_System_Create(&s), FMOD_OK);
    unsigned int version = 0;
    // The forced version is returned in place of the real one; setting 0 brings back
    // SOUNDSYS_VERSION.
    soundsys_test_set_version(0x44003);
    FMOD_System_GetVersion(s, &version);
    EXPECT_EQ(version, 0x44003u);
    soundsys_test_set_version(0);
    FMOD_System_GetVersion(s, &version);
    EXPECT_EQ(version, SOUNDSYS_VERSION);

    // A forced start failure leaves the system unstarted: sounds are refused, and then a real Init
    // succeeds.
    soundsys_test_fail_init(FMOD_ERR_OUTPUT_INIT);
    EXPECT_EQ(FMOD_System_Init(s, 32, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_OUTPUT_INIT);
    soundsys_test_fail_init(FMOD_OK);
    FMOD_SOUND* sound = nullptr;
    EXPECT_EQ(FMOD_System_CreateSound(s, "x.ogg", FMOD_LOOP_OFF, nullptr, &sound),
              FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(FMOD_System_Init(s, 32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    EXPECT_EQ(FMOD_System_Release(s), FMOD_OK);
}

TEST(soundsys, loads_whole_ogg_files_and_refuses_others) {
    // 4000 frames at 8000 Hz make 500 ms.
    std::string tone = tone_file("load", 4000); // 0.5 s
    std::string dir = test_paths::scratch_dir("soundsys_load_bad");
    std::ofstream(dir + "/text.ogg") << "not a sound at all";
    std::ofstream(dir + "/empty.ogg");
    ASSERT_EQ(mkfifo((dir + "/fifo.ogg").c_str(), 0600), 0);
    FMOD_SYSTEM* s = started_system();

    FMOD_SOUND* sound = nullptr;
    unsigned int length = 0;
    // Loaded whole or streamed, the same file reports the same 500 ms. Time unit 2 is refused, and
    // a second release of the same handle is refused too.
    for (auto create : {FMOD_System_CreateSound, FMOD_System_CreateStream}) {
        ASSERT_EQ(create(s, tone.c_str(), FMOD_LOOP_OFF | FMOD_2D, nullptr, &sound), FMOD_OK);
        EXPECT_EQ(FMOD_Sound_GetLength(sound, &length, FMOD_TIMEUNIT_MS), FMOD_OK);
        EXPECT_EQ(length, 500u);
        EXPECT_EQ(FMOD_Sound_GetLength(sound, &length, 2), FMOD_ERR_UNSUPPORTED);
        EXPECT_EQ(FMOD_Sound_SetMode(sound, FMOD_UNIQUE), FMOD_OK);
        EXPECT_EQ(FMOD_Sound_Release(sound), FMOD_OK);
        EXPECT_EQ(FMOD_Sound_Release(sound), FMOD_ERR_INVALID_HANDLE);
    }

    struct {
        std::string path;
        FMOD_RESULT result;
    } bad[] = {
        {dir + "/missing.ogg", FMOD_ERR_FILE_NOTFOUND},
        // Only a regular file is opened: a FIFO would wait for a writer.
        {dir, FMOD_ERR_FILE_NOTFOUND},
        {dir + "/fifo.ogg", FMOD_ERR_FILE_NOTFOUND},
        {dir + "/text.ogg", FMOD_ERR_FORMAT},
        {dir + "/empty.ogg", FMOD_ERR_FORMAT},
    };
    for (const auto& b : bad) {
        // A non-null value is preset so each refusal can be seen to write null.
        sound = reinterpret_cast<FMOD_SOUND*>(1);
        EXPECT_EQ(FMOD_System_CreateSound(s, b.path.c_str(), FMOD_LOOP_OFF, nullptr, &sound),
                  b.result)
            << b.path;
        EXPECT_EQ(sound, nullptr);
    }
    EXPECT_EQ(FMOD_System_Release(s), FMOD_OK);
}

TEST(soundsys, channel_handles_go_stale_and_are_refused) {
    std::string tone = tone_file("handles", 8000);
    FMOD_SYSTEM* s = started_system();
    soundsys_test_hold_output(1);
    FMOD_SOUND* sound = nullptr;
    ASSERT_EQ(FMOD_System_CreateSound(s, tone.c_str(), FMOD_LOOP_NORMAL, nullptr, &sound), FMOD_OK);

    float f = 0;
    // A braced list is evaluated left to right, so Stop runs last and cannot turn the calls before
    // it stale. The list is run on a null handle, a stopped channel, a channel whose sound was
    // released, and one from before a close.
    auto all_ops = [&](FMOD_CHANNEL* c) {
        return std::vector<FMOD_RESULT>{
            FMOD_Channel_GetFrequency(c, &f),  FMOD_Channel_SetFrequency(c, 1),
            FMOD_Channel_SetPosition(c, 0, 1), FMOD_Channel_SetVolume(c, 1),
            FMOD_Channel_SetPaused(c, 0),      FMOD_Channel_Stop(c)};
    };
    for (FMOD_RESULT r : all_ops(nullptr)) EXPECT_EQ(r, FMOD_ERR_INVALID_HANDLE);

    FMOD_CHANNEL* c = nullptr;
    // A fixed channel index of 0 is refused as a parameter.
    EXPECT_EQ(FMOD_System_PlaySound(s, 0, sound, 0, &c), FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(FMOD_System_PlaySound(s, FMOD_CHANNEL_FREE, sound, 0, &c), FMOD_OK);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(FMOD_Channel_GetFrequency(c, &f), FMOD_OK);
    // The frequency reported is the file's own rate.
    EXPECT_EQ(f, 8000.0f);
    EXPECT_EQ(FMOD_Channel_SetPosition(c, 250, FMOD_TIMEUNIT_MS), FMOD_OK);
    // The tone lasts 1000 ms: 250 lies inside it, while 1000 is its end and is refused.
    EXPECT_EQ(FMOD_Channel_SetPosition(c, 1000, FMOD_TIMEUNIT_MS), FMOD_ERR_INVALID_POSITION);
    EXPECT_EQ(FMOD_Channel_SetPosition(c, 0, 2), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(FMOD_Channel_SetVolume(c, 0.5f), FMOD_OK);
    EXPECT_EQ(FMOD_Channel_SetPaused(c, 1), FMOD_OK);
    soundsys_channel_info info;
    ASSERT_EQ(soundsys_test_channel_info(c, &info), FMOD_OK);
    EXPECT_EQ(info.position_ms, 250u);
    EXPECT_EQ(info.volume, 0.5f);
    EXPECT_TRUE(info.paused);
    EXPECT_EQ(FMOD_Channel_Stop(c), FMOD_OK);
    // After a Stop, every call on that channel reports it stale instead of acting on it.
    for (FMOD_RESULT r : all_ops(c)) EXPECT_EQ(r, FMOD_ERR_CHANNEL_STALE);

    // Releasing the sound ends its plays; closing the system ends everything, for good.
    FMOD_System_PlaySound(s, FMOD_CHANNEL_FREE, sound, 0, &c);
    EXPECT_EQ(FMOD_Sound_Release(sound), FMOD_OK);
    for (FMOD_RESULT r : all_ops(c)) EXPECT_EQ(r, FMOD_ERR_CHANNEL_STALE);
    ASSERT_EQ(FMOD_System_CreateSound(s, tone.c_str(), FMOD_LOOP_NORMAL, nullptr, &sound), FMOD_OK);
    FMOD_System_PlaySound(s, FMOD_CHANNEL_FREE, sound, 0, &c);
    EXPECT_EQ(FMOD_System_Close(s), FMOD_OK);
    // A close invalidates the sounds. After a fresh Init, the old channel is no longer merely
    // stale but an invalid handle.
    EXPECT_EQ(FMOD_Sound_Release(sound), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_Init(s, 32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    for (FMOD_RESULT r : all_ops(c)) EXPECT_EQ(r, FMOD_ERR_INVALID_HANDLE);

    soundsys_test_hold_output(0);
    FMOD_System_Release(s);
}

// Whichever way the output opens, Ctrl+C and a polite kill still end the program.
TEST(soundsys, starting_leaves_the_stop_signals_to_the_program) {
    // Reads the current SIGINT and SIGTERM handlers without changing them, since the new action
    // passed is null.
    auto handlers = [] {
        std::vector<void (*)(int)> h;
        for (int sig : {SIGINT, SIGTERM}) {
            struct sigaction now {};
            sigaction(sig, nullptr, &now);
            h.push_back(now.sa_handler);
        }
        return h;
    };
    const std::vector<void (*)(int)> before = handlers();
    // An empty name leaves SDL_AUDIODRIVER untouched. An unknown driver makes the device fail, and
    // the environment is cleared after each case.
    for (const char* driver : {"", "dummy", "no-such-driver"}) {
        SCOPED_TRACE(driver);
        if (*driver) setenv("SDL_AUDIODRIVER", driver, 1);
        FMOD_SYSTEM* s = started_system();
        EXPECT_EQ(handlers(), before);
        FMOD_System_Release(s);
        unsetenv("SDL_AUDIODRIVER");
    }
}

// Last: it changes the environment. The silent output still moves the channels in real time,
// so a short sound ends by itself.
TEST(soundsys, without_a_device_the_silent_output_keeps_time) {
    // 800 frames at 8000 Hz make 0.1 s. The poll waits up to about 10 s for the channel to end by
    // itself.
    std::string tone = tone_file("silent", 800); // 0.1 s
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    FMOD_SYSTEM* s = started_system();
    FMOD_SOUND* sound = nullptr;
    ASSERT_EQ(FMOD_System_CreateSound(s, tone.c_str(), FMOD_LOOP_OFF, nullptr, &sound), FMOD_OK);
    FMOD_CHANNEL* c = nullptr;
    ASSERT_EQ(FMOD_System_PlaySound(s, FMOD_CHANNEL_FREE, sound, 0, &c), FMOD_OK);
    float f = 0;
    for (int i = 0; i < 1000 && FMOD_Channel_GetFrequency(c, &f) == FMOD_OK; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(FMOD_Channel_GetFrequency(c, &f), FMOD_ERR_CHANNEL_STALE);
    FMOD_System_Release(s);
    unsetenv("SDL_AUDIODRIVER");
}

TEST(soundsys, memory_follows_what_decodes_and_never_the_stated_length) {
    const std::string dir = test_paths::scratch_dir("soundsys_bounds");
    const long rate = 8000;
    std::vector<float> tone; // long enough for several pages: the first states the start
    uint32_t x = 1;
    for (int i = 0; i < 4 * rate; ++i) {
        x = x * 1664525u + 1013904223u;
        // Pseudo-random noise under 0.25 is added to the tone: x >> 8 is below 2^24, and it is
        // divided by 2^26.
        tone.push_back(0.3f * std::sin(float(i) * 0.1f) + float(x >> 8) / float(1 << 26));
    }
    std::vector<unsigned char> small = ogg_encoder::encode({&tone}, rate, 0.5f);
    std::vector<unsigned char> hour = long_silence(rate, 3600);
    // Although it decodes to 28.8 million samples, the file stays under 400 KiB.
    ASSERT_LT(hour.size(), 400u * 1024);
    write_bytes(dir + "/short.ogg", small);
    write_bytes(dir + "/hour.ogg", hour);
    // 2^27 = 134,217,728 samples, which as 4-byte floats would be 512 MiB.
    forge_last_granule(small, int64_t(1) << 27); // half a gigabyte of samples, if believed
    write_bytes(dir + "/claims_forever.ogg", small);
    forge_last_granule(hour, rate);
    write_bytes(dir + "/hour_claims_a_second.ogg", hour);

    // A sound loaded whole holds exactly its samples, 4 × 8000 × 4 = 128,000 bytes. Each forged or
    // very long file is streamed instead, even though CreateSound was asked, and is held to a 1
    // MiB ring whatever its last page states.
    const unsigned long ring = 1024 * 1024;
    struct {
        const char* file;
        FMOD_BOOL streamed;
        unsigned long most_bytes;
    } cases[] = {
        {"short.ogg", 0, 4 * 8000 * sizeof(float)}, // exactly its samples
        {"claims_forever.ogg", 1, ring},
        {"hour.ogg", 1, ring},
        {"hour_claims_a_second.ogg", 1, ring},
    };
    FMOD_SYSTEM* s = started_system();
    soundsys_test_hold_output(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FMOD_SOUND* sound = nullptr;
        ASSERT_EQ(FMOD_System_CreateSound(s, (dir + "/" + c.file).c_str(), FMOD_LOOP_OFF, nullptr,
                                          &sound),
                  FMOD_OK);
        unsigned long bytes = 0;
        FMOD_BOOL streamed = 0;
        ASSERT_EQ(soundsys_test_sound_memory(sound, &bytes, &streamed), FMOD_OK);
        EXPECT_EQ(streamed, c.streamed);
        EXPECT_LE(bytes, c.most_bytes);
        FMOD_Sound_Release(sound);
    }
    soundsys_test_hold_output(0);
    FMOD_System_Release(s);
}

// The feeder thread meets the damage: the stream's channel stops, the next update says why,
// once, and the other channel plays on.
TEST(soundsys, a_stream_that_fails_is_reported_once_by_the_update) {
    const std::string dir = test_paths::scratch_dir("soundsys_failing_stream");
    std::vector<float> noise;
    uint32_t x = 1;
    for (int i = 0; i < 44100 * 5; ++i) {
        x = x * 1664525u + 1013904223u;
        // Each sample falls in [-0.2, 0.2): x >> 8 over 2^24 lies in [0, 1), which is then scaled
        // by 0.4 and shifted by -0.2.
        noise.push_back(float(x >> 8) / float(1 << 24) * 0.4f - 0.2f);
    }
    const std::string path = dir + "/noise.ogg";
    ASSERT_TRUE(ogg_fixture::write(path, noise, 44100));
    const std::string beep = tone_file("failing_stream_beep", 800);

    FMOD_SYSTEM* s = started_system();
    FMOD_SOUND* music = nullptr;
    FMOD_SOUND* other = nullptr;
    ASSERT_EQ(FMOD_System_CreateStream(s, path.c_str(), FMOD_LOOP_NORMAL, nullptr, &music),
              FMOD_OK);
    ASSERT_EQ(FMOD_System_CreateSound(s, beep.c_str(), FMOD_LOOP_NORMAL, nullptr, &other), FMOD_OK);
    // Cut in half after the stream was opened, the file breaks only once the feeder reads past the
    // cut.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    FMOD_CHANNEL* m = nullptr;
    FMOD_CHANNEL* o = nullptr;
    ASSERT_EQ(FMOD_System_PlaySound(s, FMOD_CHANNEL_FREE, music, 0, &m), FMOD_OK);
    ASSERT_EQ(FMOD_System_PlaySound(s, FMOD_CHANNEL_FREE, other, 0, &o), FMOD_OK);
    // Half of the 5 s is 2.5 s of audio, which at 16 times the rate is reached in about 0.16 s.
    FMOD_Channel_SetFrequency(m, 44100 * 16); // to the damage in a fraction of a second
    float f = 0;
    for (int i = 0; i < 1000 && FMOD_Channel_GetFrequency(m, &f) == FMOD_OK; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(FMOD_Channel_GetFrequency(m, &f), FMOD_ERR_CHANNEL_STALE);
    // The failure is reported by the first update only; the second finds nothing to report.
    EXPECT_EQ(FMOD_System_Update(s), FMOD_ERR_FILE_BAD);
    EXPECT_EQ(FMOD_System_Update(s), FMOD_OK);
    EXPECT_EQ(FMOD_Channel_GetFrequency(o, &f), FMOD_OK);
    FMOD_System_Release(s);
}

// A file that loads slowly (held back as a slow disk would hold it) keeps its loader busy;
// meanwhile every other call goes on, and the stream and the output keep playing.
TEST(soundsys, a_slow_load_holds_up_no_other_call) {
    std::vector<float> samples;
    for (int i = 0; i < 8000; ++i) samples.push_back(0.2f * std::sin(float(i) * 0.05f));
    const std::string slow = test_paths::scratch_dir("soundsys_slow_load") + "/slow.ogg";
    std::filesystem::remove(slow);
    // 8000 samples at 8000 Hz make the 1000 ms checked at the end.
    write_bytes(slow, ogg_encoder::encode({&samples}, 8000, 0.5f));
    const std::string music = tone_file("slow_load_music", 8000 * 12); // streamed

    FMOD_SYSTEM* s = started_system();
    FMOD_SOUND* playing = nullptr;
    ASSERT_EQ(FMOD_System_CreateSound(s, music.c_str(), FMOD_LOOP_NORMAL, nullptr, &playing),
              FMOD_OK);
    FMOD_CHANNEL* c = nullptr;
    ASSERT_EQ(FMOD_System_PlaySound(s, FMOD_CHANNEL_FREE, playing, 0, &c), FMOD_OK);

    // Loads are held from here on. The wait below lasts up to 20 s, until the loader thread is
    // stuck inside the load.
    soundsys_test_hold_loads(1);
    FMOD_SOUND* loaded = nullptr;
    std::thread loader([&] {
        EXPECT_EQ(FMOD_System_CreateSound(s, slow.c_str(), FMOD_LOOP_OFF, nullptr, &loaded),
                  FMOD_OK);
    });
    for (int i = 0; i < 2000 && soundsys_test_loads_waiting() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(soundsys_test_loads_waiting(), 1u);
    // The calls run on a thread of their own. If one of them waited for the load, the future would
    // not be ready within 20 s.
    auto calls = std::async(std::launch::async, [&] {
        float f = 0;
        EXPECT_EQ(FMOD_Channel_SetVolume(c, 0.5f), FMOD_OK);
        EXPECT_EQ(FMOD_Channel_SetPosition(c, 6000, FMOD_TIMEUNIT_MS), FMOD_OK);
        EXPECT_EQ(FMOD_Channel_GetFrequency(c, &f), FMOD_OK);
        EXPECT_EQ(FMOD_System_Update(s), FMOD_OK);
    });
    EXPECT_EQ(calls.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "a call waited for the load";
    // Loads are released before the joins, so the loader finishes, and the calls are waited for
    // before the system is released.
    soundsys_test_hold_loads(0);
    loader.join();
    calls.wait();
    unsigned int length = 0;
    EXPECT_EQ(FMOD_Sound_GetLength(loaded, &length, FMOD_TIMEUNIT_MS), FMOD_OK);
    EXPECT_EQ(length, 1000u);
    FMOD_System_Release(s);
}

// A level restarting, over and over: its effects are released while the output mixes them
// (forward and backwards) and the feeder decodes the music, which plays on, paused and resumed;
// now and then the music is replaced, as a new level does. The music still plays at the end.
TEST(soundsys, sounds_released_and_made_again_while_music_streams_on) {
    const std::string music_file = tone_file("restart_music", 8000 * 12); // streamed
    const std::string effect_file = tone_file("restart_effect", 2000);
    FMOD_SYSTEM* s = started_system();
    FMOD_SOUND* music = nullptr;
    FMOD_CHANNEL* m = nullptr;
    // An ASSERT in this lambda returns only from the lambda, so the test goes on after a failure
    // here. FMOD_UNIQUE and eight times the rate are set on each new copy of the music.
    auto new_music = [&] {
        if (music) {
            ASSERT_EQ(FMOD_Sound_Release(music), FMOD_OK);
        }
        ASSERT_EQ(FMOD_System_CreateSound(s, music_file.c_str(), FMOD_LOOP_NORMAL | FMOD_UNIQUE,
                                          nullptr, &music),
                  FMOD_OK);
        ASSERT_EQ(FMOD_System_PlaySound(s, FMOD_CHANNEL_FREE, music, 0, &m), FMOD_OK);
        // Fast, so that the feeder crosses blocks all the time.
        ASSERT_EQ(FMOD_Channel_SetFrequency(m, 8000 * 8), FMOD_OK);
    };
    new_music();
    for (int round = 0; round < 150; ++round) {
        // The music is replaced in rounds 24, 49 and so on up to 149, six times in all.
        if (round % 25 == 24) new_music();
        std::vector<FMOD_SOUND*> effects(4, nullptr);
        for (FMOD_SOUND*& e : effects)
            ASSERT_EQ(FMOD_System_CreateSound(s, effect_file.c_str(), FMOD_LOOP_OFF, nullptr, &e),
                      FMOD_OK);
        for (FMOD_SOUND* e : effects) {
            FMOD_CHANNEL* c = nullptr;
            ASSERT_EQ(FMOD_System_PlaySound(s, FMOD_CHANNEL_FREE, e, 0, &c), FMOD_OK);
            // Odd rounds play the effect backwards. It is halted at rate 0, moved to 249 ms, the
            // last millisecond of its 250 ms (2000 frames at 8000 Hz), and then given a negative
            // rate.
            if (round % 2) {
                FMOD_Channel_SetFrequency(c, 0);
                FMOD_Channel_SetPosition(c, 249, FMOD_TIMEUNIT_MS);
                FMOD_Channel_SetFrequency(c, -8000);
            }
        }
        // The music is paused in every third round; its volume cycles from 0.0 to 0.9.
        EXPECT_EQ(FMOD_Channel_SetPaused(m, round % 3 == 0), FMOD_OK);
        EXPECT_EQ(FMOD_Channel_SetVolume(m, float(round % 10) / 10), FMOD_OK);
        EXPECT_EQ(FMOD_System_Update(s), FMOD_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
        // Effects are released while they may still be mixing.
        for (FMOD_SOUND* e : effects) EXPECT_EQ(FMOD_Sound_Release(e), FMOD_OK);
    }
    ASSERT_EQ(FMOD_Channel_SetPaused(m, 0), FMOD_OK);
    soundsys_channel_info before{}, after{};
    ASSERT_EQ(soundsys_test_channel_info(m, &before), FMOD_OK);
    // The music is unpaused, then its position is polled for up to about 5 s until it moves.
    for (int i = 0; i < 500 && after.position_ms == before.position_ms; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(soundsys_test_channel_info(m, &after), FMOD_OK);
    }
    EXPECT_NE(after.position_ms, before.position_ms) << "the music stopped";
    FMOD_System_Release(s);
}
