// Fuzzing the sound system's Ogg Vorbis loading, whole and streamed, then a few blocks of
// mixing forwards, backwards and from the middle. Depends on: the sound system's decoder,
// stream and mixer (no audio device), the scratch folder.
#include "decode.h"
#include "fuzz_support.h"
#include "mixer.h"
#include "stream.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t mix_frames = 512;

// The checksum of Ogg pages: CRC-32, polynomial 0x04C11DB7, not reflected, starting at 0.
std::uint32_t page_crc(const std::uint8_t* p, std::size_t n) {
    static std::uint32_t table[256];
    if (!table[1])
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? r << 1 ^ 0x04C11DB7u : r << 1;
            table[i] = r;
        }
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) crc = crc << 8 ^ table[(crc >> 24) ^ p[i]];
    return crc;
}

// Gives every whole page its right checksum, or the library would drop almost every page the
// fuzzer changes before any of the decoding is reached.
void fix_page_checksums(std::vector<std::uint8_t>& b) {
    for (std::size_t at = 0; at + 27 <= b.size();) {
        if (std::memcmp(&b[at], "OggS", 4) != 0) {
            ++at;
            continue;
        }
        const std::size_t segments = b[at + 26];
        std::size_t length = 27 + segments;
        if (at + length > b.size()) break;
        for (std::size_t i = 0; i < segments; ++i) length += b[at + 27 + i];
        if (at + length > b.size()) break;
        std::memset(&b[at + 22], 0, 4);
        const std::uint32_t crc = page_crc(&b[at], length);
        for (int i = 0; i < 4; ++i) b[at + 22 + i] = std::uint8_t(crc >> 8 * i);
        at += length;
    }
}

constexpr int output_rate = 44100;

// A playback rate, as a factor of the file's own rate or of the output's, and where play starts
// (a fraction of the length; below 0 where the last step left it).
struct mix_step {
    float factor;
    bool of_output;
    float where;
};

// Forwards, backwards (through the start when it loops), from the middle, fast backwards; and
// exactly 1 and -1 frames of the file a frame of output, the only steps the game takes (its
// files are 44.1 kHz; the pink theme plays backwards), each near an end so that a looping sound
// wraps round and a long one makes the stream's ring take other blocks.
template <class source>
void mix_both_ways(source* sound, std::uint32_t length_ms, int rate, soundsys::stream* fed) {
    soundsys::mixer m(4, output_rate);
    soundsys::channel_id id;
    if (m.play(sound, false, &id) != FMOD_OK) std::abort();
    std::vector<float> out(2 * mix_frames);
    const mix_step steps[] = {{1, false, 0},     {1, true, 0.99f},    {-1.5f, false, -1},
                              {-1, true, 0.01f}, {0.5f, false, 0.5f}, {-3, false, -1}};
    for (const mix_step& step : steps) {
        m.set_frequency(id, step.factor * float(step.of_output ? output_rate : rate));
        if (step.where >= 0) m.set_position(id, std::uint32_t(step.where * float(length_ms)));
        for (int block = 0; block < 2; ++block) {
            if (fed)
                while (fed->fill_one()) {
                }
            m.mix(out.data(), mix_frames);
            for (float v : out)
                if (!std::isfinite(v)) std::abort();
        }
    }
    m.stop(id);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_log_echo();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_scratch_folder();
    std::vector<std::uint8_t> bytes(data, data + size);
    fix_page_checksums(bytes);
    fuzz::write_file("sound.ogg", bytes.data(), bytes.size());
    const FMOD_MODE mode = size % 2 ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF;

    // Whole, as a short sound is loaded: no more than the memory bound decoded.
    soundsys::ogg_reader whole;
    if (whole.open("sound.ogg") == FMOD_OK) {
        soundsys::sound_data d;
        bool too_long = false;
        const std::uint64_t limit = std::uint64_t(whole.rate()) * SOUNDSYS_MEMORY_SECONDS;
        if (whole.read_all(limit, &d.samples, &too_long) == FMOD_OK && !too_long &&
            !d.samples.empty()) {
            d.channels = whole.channels();
            d.rate = whole.rate();
            d.frames = std::uint32_t(d.samples.size() / std::size_t(d.channels));
            d.mode = mode;
            mix_both_ways(&d, d.length_ms(), d.rate, nullptr);
        }
    }

    // Streamed, as a long one is: blocks decoded as play reaches them, wherever it jumps.
    auto reader = std::make_unique<soundsys::ogg_reader>();
    if (reader->open("sound.ogg") == FMOD_OK && reader->stated_frames() > 0) {
        const int rate = reader->rate();
        const std::uint64_t frames = std::uint64_t(reader->stated_frames());
        soundsys::stream s(std::move(reader));
        s.mode = mode;
        const std::uint64_t ms = frames * 1000 / std::uint64_t(rate);
        mix_both_ways(&s, std::uint32_t(std::min<std::uint64_t>(ms, UINT32_MAX)), rate, &s);
    }
    return 0;
}
