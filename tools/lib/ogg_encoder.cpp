// Ogg Vorbis encoding of rendered audio (see ogg_encoder.h).
// Depends on: libvorbisenc, libogg.
#include "ogg_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

namespace ogg_encoder {

namespace {
// Copies one finished page onto the output, header bytes before body bytes, because an Ogg page on
// disk is exactly those two spans laid end to end.
void append(std::vector<unsigned char>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

// The frame count comes from the first buffer alone, and every other channel is read at the same
// indices. Audio goes to libvorbis in blocks of at most 4096 frames, and each page the stream
// releases is appended to the in-memory result.
std::vector<unsigned char> encode(const std::vector<const synth::mono*>& ch, long rate,
                                  float quality) {
    const int channels = int(ch.size());
    const long frames = long(ch[0]->size());
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error("vorbis encoder refused its settings");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "cindervast content tools");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x43565354); // fixed serial: reproducible files

    std::vector<unsigned char> out;
    ogg_packet header, comments, codebooks;
    // The three Vorbis header packets must enter the stream before any audio. Flushing until
    // nothing is left puts them on pages of their own, so the first audio packet starts a fresh
    // page.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) append(out, page);

    const long chunk = 4096;
    bool eos = false;
    // The loop keeps going after the samples run out. Once pos equals frames, n is 0 and each turn
    // tells the encoder the stream has ended, until a page carrying the end-of-stream flag is
    // written. For 10000 frames the turns send 4096, 4096 and 1808 frames, and then 0.
    for (long pos = 0; !eos;) {
        long n = std::min(chunk, frames - pos);
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (int c = 0; c < channels; ++c)
                for (long i = 0; i < n; ++i)
                    buf[c][i] = std::clamp((*ch[c])[size_t(pos + i)], -1.0f, 1.0f);
            vorbis_analysis_wrote(&vd, int(n));
            pos += n;
        } else {
            vorbis_analysis_wrote(&vd, 0); // end of stream
        }
        // Each complete block is analysed, handed to the bitrate manager, and drained packet by
        // packet into the Ogg stream, which emits pages only once they are full.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    append(out, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    // The encoder state is released in the reverse of the order it was set up.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<unsigned char> encode(const synth::mono& samples, float quality) {
    return encode({&samples}, synth::rate, quality);
}

std::vector<unsigned char> encode(const synth::stereo& samples, float quality) {
    return encode({&samples.l, &samples.r}, synth::rate, quality);
}

} // namespace ogg_encoder
