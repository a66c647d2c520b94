// Reads Ogg Vorbis files for the mixer (see decode.h).
// Depends on: libvorbisfile, libogg, the safe opening of regular files and their bounds.
#include "decode.h"

#include "file_bounds.h"
#include "regular_file.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace soundsys {

// The file as the decoder sees it: it ends where the last Ogg page does, and long runs between
// pages are cut out, so that the decoder's searches never walk through them. Its seeks judge where
// a frame lies by the bytes around it, and a long run misleads them into the wrong page.
struct ogg_source {
    int fd;
    int64_t end = 0; // these two as the decoder sees them
    int64_t at = 0;
    // From `at` on, as the decoder sees it, the file lies `shift` bytes further on.
    struct cut {
        int64_t at, shift;
    };
    std::vector<cut> cuts;

    explicit ogg_source(int descriptor) : fd(descriptor) {}
    ~ogg_source() { ::close(fd); }
};

namespace {
// Beyond any real device; a forged header must not make sizes or steps absurd.
constexpr long highest_rate = 384000;
constexpr long read_chunk = 4096;
// The largest Ogg page: its header, 255 lacing values, 255 segments of 255 bytes.
constexpr int64_t largest_page = 27 + 255 + 255 * 255;
// The longest Vorbis block.
constexpr int64_t largest_block = 8192;
// Runs between pages this long or longer are cut out of the decoder's view. Its search for the
// headers gives up after as many bytes, so none lies among the headers.
constexpr int64_t cut_run = int64_t(64) << 10;

size_t source_read(void* to, size_t size, size_t count, void* from) {
    auto* s = static_cast<ogg_source*>(from);
    if (size == 0 || s->at >= s->end) return 0;
    // A read stops at the next cut: the bytes before it lie together in the file.
    const auto next =
        std::upper_bound(s->cuts.begin(), s->cuts.end(), s->at,
                         [](int64_t at, const ogg_source::cut& c) { return at < c.at; });
    const int64_t shift = next == s->cuts.begin() ? 0 : std::prev(next)->shift;
    const int64_t stop = next == s->cuts.end() ? s->end : next->at;
    const size_t bytes = size_t(std::min<uint64_t>(count, uint64_t(stop - s->at) / size)) * size;
    ssize_t got;
    do got = ::pread(s->fd, to, bytes, s->at + shift);
    while (got < 0 && errno == EINTR);
    if (got <= 0) return 0; // errno, if set, tells the decoder a failure from the end
    s->at += got;
    return size_t(got) / size;
}

int source_seek(void* from, ogg_int64_t offset, int whence) {
    auto* s = static_cast<ogg_source*>(from);
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? s->at
                         : whence == SEEK_END ? s->end
                                              : -1;
    if (base < 0 || offset < -base || offset > INT64_MAX - base) return -1;
    s->at = base + offset;
    return 0;
}

long source_tell(void* from) {
    return long(static_cast<ogg_source*>(from)->at);
}

// The source owns the descriptor: the decoder never closes it.
const ov_callbacks source_callbacks = {source_read, source_seek, nullptr, source_tell};

// Finds the pages in one pass from the start, and sets what the decoder sees: the file up to the
// end of the last page, without the runs of cut_run bytes or more between pages. A page found here
// is one the decoder accepts too, as the same library checks it. FMOD_ERR_FILE_NOTFOUND when more
// than ogg_gap_bound bytes in a row belong to no page (before the first page, between two or after
// the last): the pass stops at the first such run.
FMOD_RESULT find_pages(ogg_source* s, int64_t size) {
    const int64_t bound = platform::ogg_gap_bound;
    // What the decoder has read already stays as it was.
    const int64_t kept = s->at;
    int64_t read_at = 0;
    int64_t parsed = 0; // taken as a page or passed over
    int64_t end = 0;    // of the last page
    int64_t cut = 0;    // bytes cut out before it
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_page page;
    try {
        while (read_at < size && parsed - end <= bound) {
            const long want = long(std::min(size - read_at, largest_page));
            char* buffer = ogg_sync_buffer(&sync, want);
            ssize_t got = -1;
            if (buffer) {
                do got = ::pread(s->fd, buffer, size_t(want), read_at);
                while (got < 0 && errno == EINTR);
            }
            if (got <= 0) break;
            ogg_sync_wrote(&sync, long(got));
            read_at += got;
            // Checked before each page: a page must not hide the run that came before it.
            for (long n; parsed - end <= bound && (n = ogg_sync_pageseek(&sync, &page)) != 0;) {
                if (n < 0) {
                    parsed -= n;
                    continue;
                }
                const int64_t from = std::max(end, kept);
                if (parsed - end >= cut_run && parsed > from) {
                    s->cuts.push_back({from - cut, cut + parsed - from});
                    cut += parsed - from;
                }
                end = parsed += n;
            }
        }
    } catch (const std::bad_alloc&) {
        ogg_sync_clear(&sync);
        return FMOD_ERR_MEMORY;
    }
    ogg_sync_clear(&sync);
    s->end = end - cut;
    return size - end > bound ? FMOD_ERR_FILE_NOTFOUND : FMOD_OK;
}
} // namespace

ogg_reader::ogg_reader() = default;

ogg_reader::~ogg_reader() {
    if (vf_) ov_clear(vf_); // the descriptor goes with file_
    delete vf_;
}

FMOD_RESULT ogg_reader::open(const char* path) {
    if (vf_) return FMOD_ERR_INITIALIZED;
    // Only a regular file: a FIFO or a device in its place would stall the game.
    platform::file_read status;
    const int fd = path ? platform::open_regular_file(path, status) : -1;
    if (fd < 0) return FMOD_ERR_FILE_NOTFOUND;
    file_.reset(new (std::nothrow) ogg_source(fd));
    if (!file_) ::close(fd);
    auto* vf = file_ ? new (std::nothrow) OggVorbis_File : nullptr;
    auto fail = [&](FMOD_RESULT r) {
        delete vf;
        file_.reset();
        return r;
    };
    if (!vf) return fail(FMOD_ERR_MEMORY);
    struct stat st;
    file_->end = ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
    if (file_->end > platform::max_ogg_bytes) return fail(FMOD_ERR_FILE_NOTFOUND);
    // The headers first, so that a file that is no Vorbis stream is told from one refused for
    // what follows its data. A failed open has cleared `vf` already.
    if (ov_test_callbacks(file_.get(), vf, nullptr, 0, source_callbacks) != 0)
        return fail(FMOD_ERR_FORMAT);
    const FMOD_RESULT found = find_pages(file_.get(), file_->end);
    if (found != FMOD_OK) {
        ov_clear(vf);
        return fail(found);
    }
    if (ov_test_open(vf) != 0) return fail(FMOD_ERR_FORMAT);
    vf_ = vf;
    const vorbis_info* info = ov_info(vf_, 0);
    if (!info || info->rate <= 0 || info->rate > highest_rate) return FMOD_ERR_FORMAT;
    // One sound plays at one rate: chained links must read as one stream would.
    for (int link = 1; link < ov_streams(vf_); ++link) {
        const vorbis_info* next = ov_info(vf_, link);
        if (!next || next->rate != info->rate || next->channels != info->channels)
            return FMOD_ERR_FORMAT;
    }
    channels_ = info->channels >= 2 ? 2 : 1;
    rate_ = int(info->rate);
    ogg_int64_t total = ov_seekable(vf_) ? ov_pcm_total(vf_, -1) : 0;
    stated_frames_ = total > 0 ? int64_t(total) : 0;
    // Not always the start: a chain whose first link is short may leave it in the second.
    next_frame_ = ov_pcm_tell(vf_);
    return FMOD_OK;
}

bool ogg_reader::seek(int64_t frame) {
    if (ov_pcm_seek(vf_, frame) != 0) return false;
    int64_t at = ov_pcm_tell(vf_);
    // The library skips ahead by the first link's longest block: in a later link with longer
    // blocks it can stop past the frame, so then from a block further back, decoding up to it.
    if (at > frame) {
        if (ov_pcm_seek(vf_, std::max<int64_t>(frame - largest_block, 0)) != 0) return false;
        at = ov_pcm_tell(vf_);
    }
    while (at < frame) {
        const long got = read_some(nullptr, long(std::min<int64_t>(frame - at, read_chunk)));
        if (got <= 0) return false;
        at += got;
    }
    return at == frame;
}

long ogg_reader::read_some(float* out, long max) {
    float** pcm = nullptr;
    int section = 0;
    long got = ov_read_float(vf_, &pcm, int(std::min(max, read_chunk)), &section);
    if (got <= 0 || !out) return got;
    if (channels_ == 1) {
        std::copy(pcm[0], pcm[0] + got, out);
    } else {
        for (long i = 0; i < got; ++i) {
            out[2 * i] = pcm[0][i];
            out[2 * i + 1] = pcm[1][i];
        }
    }
    return got;
}

FMOD_RESULT ogg_reader::read_all(uint64_t limit, std::vector<float>* out, bool* too_long) {
    *too_long = false;
    out->clear();
    if (next_frame_ != 0 && !seek(0)) return FMOD_ERR_FORMAT;
    next_frame_ = -1;
    try {
        // Pieces of fixed size, then one allocation of exactly what came out.
        std::vector<std::unique_ptr<float[]>> pieces;
        const size_t piece = size_t(read_chunk) * size_t(channels_);
        uint64_t frames = 0;
        long filled = read_chunk; // frames in the last piece
        for (;;) {
            if (filled == read_chunk) {
                pieces.emplace_back(new float[piece]);
                filled = 0;
            }
            long got = read_some(pieces.back().get() + size_t(filled) * size_t(channels_),
                                 read_chunk - filled);
            if (got == 0) break;
            if (got == OV_HOLE) continue;
            if (got < 0) return FMOD_ERR_FORMAT;
            filled += got;
            frames += uint64_t(got);
            if (frames > limit) {
                *too_long = true;
                return FMOD_OK;
            }
        }
        out->resize(size_t(frames) * size_t(channels_));
        size_t at = 0;
        for (const auto& p : pieces) {
            const size_t n = std::min(piece, out->size() - at);
            std::copy(p.get(), p.get() + n, out->data() + at);
            at += n;
        }
    } catch (const std::bad_alloc&) {
        out->clear();
        out->shrink_to_fit();
        return FMOD_ERR_MEMORY;
    }
    return FMOD_OK;
}

FMOD_RESULT ogg_reader::read(int64_t first, uint32_t count, float* out) {
    if (next_frame_ != first) {
        next_frame_ = -1;
        if (!seek(first)) return FMOD_ERR_FILE_BAD;
        next_frame_ = first;
    }
    uint32_t done = 0;
    while (done < count) {
        long got = read_some(out + size_t(done) * size_t(channels_), long(count - done));
        if (got <= 0) { // ended before its stated length, or damaged
            next_frame_ = -1;
            return FMOD_ERR_FILE_BAD;
        }
        done += uint32_t(got);
    }
    next_frame_ = first + count;
    return FMOD_OK;
}

} // namespace soundsys
