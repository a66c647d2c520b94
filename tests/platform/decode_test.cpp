// What may lie outside an Ogg file's pages: a run up to the bound after the data or between two
// pages changes no sample, whole or read backwards; a longer one (junk, a hole of any size) is
// refused at once as a file that cannot be opened; a file of zeros is no sound. Chained links play
// as one stream when they share rate and channels, and are refused when they do not. Depends on:
// the soundsys decoder, the file bounds, the Ogg fixture writer, libogg, test paths.
#include "decode.h"
#include "file_bounds.h"

#include "ogg_fixture.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int64_t mib = int64_t(1) << 20;
constexpr int64_t gib = int64_t(1) << 30;

// Noisy tone, its sides apart; three seconds at 8 kHz make many pages, and several blocks of a
// stream. The encoder's block lengths follow the rate and the quality.
std::vector<unsigned char> tone(long rate = 8000, int channels = 2, float quality = 0.5f,
                                int frames = 24000) {
    std::vector<float> left, right;
    uint32_t noise = 1;
    for (int i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float n = 0.1f * (float(noise >> 8) / 16777216.0f);
        left.push_back(0.3f * std::sin(float(i) * 0.05f) + n);
        right.push_back(0.2f * std::sin(float(i) * 0.011f) - n);
    }
    if (channels == 1) return ogg_encoder::encode({&left}, rate, quality);
    return ogg_encoder::encode({&left, &right}, rate, quality);
}

// The links one after the other, each under a serial number of its own, as a chained file has
// them.
std::vector<unsigned char> chain(const std::vector<std::vector<unsigned char>>& links) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i < links.size(); ++i) {
        const std::vector<unsigned char>& link = links[i];
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        char* buffer = ogg_sync_buffer(&sync, long(link.size()));
        std::copy(link.begin(), link.end(), buffer);
        ogg_sync_wrote(&sync, long(link.size()));
        for (ogg_page page; ogg_sync_pageout(&sync, &page) == 1;) {
            for (int b = 0; b < 4; ++b) page.header[14 + b] = (1000 + i) >> (8 * b) & 0xFF;
            ogg_page_checksum_set(&page);
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
        ogg_sync_clear(&sync);
    }
    return out;
}

// Junk that looks like pages to a search: a capture pattern every 1000 bytes, each claiming a
// page longer than what is left of the file.
std::vector<unsigned char> junk(int64_t bytes) {
    std::vector<unsigned char> j(size_t(bytes), 0);
    uint32_t noise = 7;
    for (unsigned char& c : j) c = (noise = noise * 1664525u + 1013904223u) >> 24;
    for (size_t at = 0; at + 27 + 255 <= j.size(); at += 1000) {
        std::copy_n("OggS", 4, &j[at]);
        j[at + 4] = 0;
        j[at + 26] = 255;
        std::fill_n(&j[at + 27], 255, 255);
    }
    return j;
}

// `data`, then `junk_bytes` of junk, then a hole (zeros that take no disk) of `hole_bytes`.
std::string write_file(const std::string& name, const std::vector<unsigned char>& data,
                       int64_t junk_bytes, int64_t hole_bytes) {
    const std::string path = test_paths::scratch_dir("decode_" + name) + "/sound.ogg";
    std::vector<unsigned char> bytes = data;
    const std::vector<unsigned char> tail = junk(junk_bytes);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    EXPECT_EQ(::ftruncate(fd, off_t(bytes.size()) + off_t(hole_bytes)), 0);
    ::close(fd);
    return path;
}

struct hole {
    size_t at; // in `data`
    int64_t bytes;
};

// `data` with holes before the bytes they name, which come in order.
std::string write_gapped(const std::string& name, const std::vector<unsigned char>& data,
                         std::vector<hole> holes) {
    const std::string path = test_paths::scratch_dir("decode_" + name) + "/sound.ogg";
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    holes.push_back({data.size(), 0});
    size_t from = 0;
    off_t shift = 0;
    for (const hole& h : holes) {
        const size_t n = h.at - from;
        EXPECT_EQ(::pwrite(fd, data.data() + from, n, off_t(from) + shift), ssize_t(n));
        from = h.at;
        shift += off_t(h.bytes);
    }
    ::close(fd);
    return path;
}

// Ends the test program when a file is not read within a minute: reads through a hole once took
// minutes each.
class time_limit {
  public:
    explicit time_limit(const std::string& path)
        : watcher_([this, path] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!ended_.wait_for(lock, std::chrono::minutes(1), [this] { return done_; })) {
                  std::fprintf(stderr, "%s not read within a minute\n", path.c_str());
                  std::abort();
              }
          }) {}
    ~time_limit() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        watcher_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_; // last: it waits on the members above
};

struct decoded {
    FMOD_RESULT opened = FMOD_OK;
    int64_t frames = 0;
    std::vector<float> whole;
    // Read piece by piece from the end to the start, as backwards play reads, each in its place.
    std::vector<float> backwards;
};

decoded decode(const std::string& path) {
    const time_limit limit(path);
    decoded d;
    soundsys::ogg_reader whole;
    d.opened = whole.open(path.c_str());
    if (d.opened != FMOD_OK) return d;
    d.frames = whole.stated_frames();
    bool too_long = false;
    EXPECT_EQ(whole.read_all(UINT64_MAX, &d.whole, &too_long), FMOD_OK);
    soundsys::ogg_reader pieces;
    EXPECT_EQ(pieces.open(path.c_str()), FMOD_OK);
    const size_t channels = size_t(pieces.channels());
    d.backwards.resize(size_t(d.frames) * channels);
    constexpr uint32_t piece = 5000;
    for (int64_t end = d.frames; end > 0; end -= piece) {
        const int64_t first = std::max<int64_t>(end - piece, 0);
        float* out = d.backwards.data() + size_t(first) * channels;
        EXPECT_EQ(pieces.read(first, uint32_t(end - first), out), FMOD_OK) << first;
    }
    return d;
}

// Expects the file at `path` to open as `opened` and then to read as `expected`, whole and
// backwards, and removes it: no file of many GiB is left to whoever lists the build.
void expect_reads_as(const std::string& path, FMOD_RESULT opened, const decoded& expected) {
    const decoded d = decode(path);
    EXPECT_EQ(d.opened, opened);
    if (opened == FMOD_OK) {
        EXPECT_EQ(d.frames, expected.frames);
        EXPECT_EQ(d.whole, expected.whole);
        EXPECT_EQ(d.backwards, expected.whole);
    }
    std::remove(path.c_str());
}

TEST(decode, what_follows_the_ogg_data_changes_nothing_up_to_the_bound_and_is_refused_beyond) {
    const std::vector<unsigned char> data = tone();
    const decoded plain = decode(write_file("plain", data, 0, 0));
    ASSERT_EQ(plain.opened, FMOD_OK);
    ASSERT_EQ(plain.frames, 24000);
    ASSERT_EQ(plain.whole.size(), 2 * 24000u);
    ASSERT_EQ(plain.backwards, plain.whole);
    // Both sides kept, each its own.
    EXPECT_NE(plain.whole[2 * 1000], plain.whole[2 * 1000 + 1]);

    const int64_t bound = platform::ogg_gap_bound;
    const struct {
        const char* name;
        int64_t junk, hole;
        FMOD_RESULT opened;
    } cases[] = {
        {"tag", 128, 0, FMOD_OK},
        {"junk_to_the_bound", bound, 0, FMOD_OK},
        {"hole_to_the_bound", 0, bound, FMOD_OK},
        {"junk_past_the_bound", bound + 1, 0, FMOD_ERR_FILE_NOTFOUND},
        {"hole_past_the_bound", 100, bound, FMOD_ERR_FILE_NOTFOUND},
        // Once these took time growing with the square of the hole: hours, or for ever.
        {"hole_1_gib", 0, gib, FMOD_ERR_FILE_NOTFOUND},
        {"junk_and_hole_100_gib", 4 * mib, 100 * gib, FMOD_ERR_FILE_NOTFOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_reads_as(write_file(c.name, data, c.junk, c.hole), c.opened, plain);
    }
}

TEST(decode, a_gap_between_pages_changes_nothing_up_to_the_bound_and_is_refused_beyond) {
    const std::vector<unsigned char> data = tone();
    const decoded plain = decode(write_file("gap_none", data, 0, 0));
    ASSERT_EQ(plain.frames, 24000);
    // Before the first page of the second half: reads on both sides of it seek across it. A
    // second gap goes before the last page.
    const std::string needle = "OggS";
    const auto second_half = std::search(data.begin() + ptrdiff_t(data.size() / 2), data.end(),
                                         needle.begin(), needle.end());
    const auto last_page = std::find_end(data.begin(), data.end(), needle.begin(), needle.end());
    ASSERT_LT(second_half, last_page);
    const size_t at = size_t(second_half - data.begin()), last = size_t(last_page - data.begin());

    const int64_t bound = platform::ogg_gap_bound;
    const struct {
        const char* name;
        int64_t gap, second_gap;
        FMOD_RESULT opened;
    } cases[] = {
        {"gap_to_the_bound", bound, 0, FMOD_OK},
        {"two_gaps_to_the_bound", bound, bound, FMOD_OK},
        {"gap_past_the_bound", bound + 1, 0, FMOD_ERR_FILE_NOTFOUND},
        {"second_gap_past_the_bound", bound, bound + 1, FMOD_ERR_FILE_NOTFOUND},
        // Once a read took seconds past a hole of 16 MiB, minutes past one of 200 MiB.
        {"gap_16_mib", 16 * mib, 0, FMOD_ERR_FILE_NOTFOUND},
        {"gap_200_mib", 200 * mib, 0, FMOD_ERR_FILE_NOTFOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write_gapped(c.name, data, {{at, c.gap}, {last, c.second_gap}});
        expect_reads_as(path, c.opened, plain);
    }
}

// One sound plays at one rate: links play through as one stream, sample for sample as each
// decodes alone, only when they share rate and channels. The library's seek judges later links
// by the first one's block lengths (longer at the encoder's lowest quality), and it opens a chain
// whose first link is a single page standing in the second link.
TEST(decode, chained_links_play_as_one_stream_only_with_the_same_rate_and_channels) {
    struct link {
        long rate;
        int channels;
        float quality;
        int frames = 24000;
    };
    const struct {
        const char* name;
        std::vector<link> links;
        int64_t gap; // between the first two links
        FMOD_RESULT opened;
    } cases[] = {
        {"alike", {{8000, 2, 0.5f}, {8000, 2, 0.5f}, {8000, 2, 0.5f}}, 0, FMOD_OK},
        {"longer_blocks_later", {{44100, 2, 0.5f, 48000}, {44100, 2, -0.1f, 48000}}, 0, FMOD_OK},
        {"first_link_of_one_page", {{8000, 2, 0.5f, 2000}, {8000, 2, 0.5f}}, 0, FMOD_OK},
        {"mono", {{8000, 1, 0.5f}, {8000, 1, 0.5f}}, 0, FMOD_OK},
        {"gap_past_the_bound",
         {{8000, 2, 0.5f}, {8000, 2, 0.5f}},
         platform::ogg_gap_bound + 1,
         FMOD_ERR_FILE_NOTFOUND},
        {"other_rate", {{8000, 2, 0.5f}, {11025, 2, 0.5f}}, 0, FMOD_ERR_FORMAT},
        {"other_channels", {{8000, 2, 0.5f}, {8000, 1, 0.5f}}, 0, FMOD_ERR_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<unsigned char>> links;
        decoded apart;
        for (const link& l : c.links) {
            links.push_back(tone(l.rate, l.channels, l.quality, l.frames));
            const decoded alone =
                decode(write_file(c.name + std::string("_link"), links.back(), 0, 0));
            apart.frames += alone.frames;
            apart.whole.insert(apart.whole.end(), alone.whole.begin(), alone.whole.end());
        }
        const size_t first_link = chain({links[0]}).size();
        expect_reads_as(write_gapped(c.name, chain(links), {{first_link, c.gap}}), c.opened, apart);
    }
}

// A file larger than the bound is refused by its size before a byte is read, whatever lies
// between its pages.
TEST(decode, a_file_past_the_size_bound_is_refused_whatever_lies_at_its_end) {
    const std::vector<unsigned char> data = tone();
    const std::string needle = "OggS";
    const auto last_page = std::find_end(data.begin(), data.end(), needle.begin(), needle.end());
    ASSERT_NE(last_page, data.begin());
    const std::string path =
        write_file("hole_between_pages", {data.begin(), last_page}, 0, platform::max_ogg_bytes);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto rest = size_t(data.end() - last_page);
    EXPECT_EQ(::write(fd, &*last_page, rest), ssize_t(rest));
    ::close(fd);
    soundsys::ogg_reader r;
    EXPECT_EQ(r.open(path.c_str()), FMOD_ERR_FILE_NOTFOUND);
    std::remove(path.c_str());
}

TEST(decode, a_file_of_zeros_is_no_sound_at_any_size) {
    for (int64_t size : {int64_t(4096), int64_t(platform::max_ogg_bytes)}) {
        SCOPED_TRACE(size);
        const std::string path = write_file("zeros", {}, 0, size);
        soundsys::ogg_reader r;
        EXPECT_EQ(r.open(path.c_str()), FMOD_ERR_FORMAT);
        std::remove(path.c_str());
    }
}

} // namespace
