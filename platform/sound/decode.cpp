// Reads Ogg Vorbis files for the mixer (see decode.h).
// Depends on: libvorbisfile, <cstdio>, the safe opening of regular files.
#include "decode.h"

#include "regular_file.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include <unistd.h>

namespace soundsys {

namespace {
// Beyond any real device; a forged header must not make sizes or steps absurd.
constexpr long highest_rate = 384000;
constexpr long read_chunk = 4096;
} // namespace

ogg_reader::~ogg_reader() {
    if (vf_) ov_clear(vf_); // closes the file
    delete vf_;
}

FMOD_RESULT ogg_reader::open(const char* path) {
    if (vf_) return FMOD_ERR_INITIALIZED;
    // Only a regular file: a FIFO or a device in its place would stall the game.
    platform::file_read status;
    const int fd = path ? platform::open_regular_file(path, status) : -1;
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0) ::close(fd);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    auto* vf = new (std::nothrow) OggVorbis_File;
    if (!vf || ov_open_callbacks(file, vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
        std::fclose(file); // a failed open leaves the file to its caller
        delete vf;
        return vf ? FMOD_ERR_FORMAT : FMOD_ERR_MEMORY;
    }
    vf_ = vf;
    const vorbis_info* info = ov_info(vf_, -1);
    if (!info || info->rate <= 0 || info->rate > highest_rate) return FMOD_ERR_FORMAT;
    channels_ = info->channels >= 2 ? 2 : 1;
    rate_ = int(info->rate);
    ogg_int64_t total = ov_seekable(vf_) ? ov_pcm_total(vf_, -1) : 0;
    stated_frames_ = total > 0 ? int64_t(total) : 0;
    return FMOD_OK;
}

long ogg_reader::read_some(float* out, long max) {
    float** pcm = nullptr;
    int section = 0;
    long got = ov_read_float(vf_, &pcm, int(std::min(max, read_chunk)), &section);
    if (got <= 0) return got;
    // Chained streams may change their layout from one link to the next.
    const vorbis_info* link = ov_info(vf_, section);
    const float* left = pcm[0];
    const float* right = pcm[link && link->channels > 1 ? 1 : 0];
    if (channels_ == 1) {
        std::copy(left, left + got, out);
    } else {
        for (long i = 0; i < got; ++i) {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
    }
    return got;
}

FMOD_RESULT ogg_reader::read_all(uint64_t limit, std::vector<float>* out, bool* too_long) {
    *too_long = false;
    out->clear();
    if (next_frame_ != 0 && ov_pcm_seek(vf_, 0) != 0) return FMOD_ERR_FORMAT;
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
        if (ov_pcm_seek(vf_, first) != 0) return FMOD_ERR_FILE_BAD;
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
