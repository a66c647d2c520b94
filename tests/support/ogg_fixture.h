// Writes small Ogg Vorbis files from samples that a test makes itself, and reads them back.
// Depends on: the content tools' Ogg encoder, libvorbisfile.
#pragma once
#include "ogg_encoder.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ogg_fixture {

// A mono Ogg Vorbis file at any rate, through the content tools' encoder.
inline bool write(const std::string& path, const std::vector<float>& samples, long rate) {
    const std::vector<unsigned char> bytes = ogg_encoder::encode({&samples}, rate, 0.5f);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

// The first channel of a file as decoded, for comparing with what was played.
inline std::vector<float> read_first_channel(const std::string& path) {
    std::vector<float> out;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return out;
    for (;;) {
        float** pcm;
        int section;
        long got = ov_read_float(&vf, &pcm, 4096, &section);
        if (got <= 0) break;
        out.insert(out.end(), pcm[0], pcm[0] + got);
    }
    ov_clear(&vf);
    return out;
}

} // namespace ogg_fixture
