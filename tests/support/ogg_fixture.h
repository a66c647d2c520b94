// Writes small Ogg Vorbis files from samples that a test makes itself, and reads them back.
// Depends on: libvorbisenc, libvorbisfile (tests including it link them through soundsys).
#pragma once
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace ogg_fixture {

// `samples` holds interleaved frames of `channels` samples.
inline bool write(const std::string& path, const std::vector<float>& samples, int channels,
                  long rate) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.5f) != 0) {
        vorbis_info_clear(&vi);
        std::fclose(f);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    ogg_page og;
    auto put_page = [&] {
        std::fwrite(og.header, 1, size_t(og.header_len), f);
        std::fwrite(og.body, 1, size_t(og.body_len), f);
    };
    ogg_packet id, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &id, &comment, &code);
    ogg_stream_packetin(&os, &id);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    while (ogg_stream_flush(&os, &og)) put_page();

    const size_t frames = samples.size() / size_t(channels);
    size_t done = 0;
    for (;;) {
        size_t n = std::min<size_t>(1024, frames - done);
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buf[c][i] = samples[(done + i) * channels + c];
        }
        vorbis_analysis_wrote(&vd, int(n));
        done += n;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) put_page();
            }
        }
        if (n == 0) break;
    }
    while (ogg_stream_flush(&os, &og)) put_page();
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return std::fclose(f) == 0;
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
