// Loads a whole Ogg Vorbis file into a sound of the mixer; mono stays mono, other layouts keep
// their first two channels. Depends on: mixer.h, libvorbisfile, <cstdio>.
#include "decode.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <new>

namespace soundsys {

FMOD_RESULT load_ogg(const char* path, sound_data* out) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return FMOD_ERR_FILE_NOTFOUND;
    OggVorbis_File vf;
    if (ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
        std::fclose(file); // a failed open leaves the file to its caller
        return FMOD_ERR_FORMAT;
    }
    FMOD_RESULT result = FMOD_OK;
    const vorbis_info* info = ov_info(&vf, -1);
    sound_data d;
    d.channels = info->channels >= 2 ? 2 : 1;
    d.rate = int(info->rate);
    if (d.rate <= 0) result = FMOD_ERR_FORMAT;
    try {
        ogg_int64_t total = ov_pcm_total(&vf, -1);
        if (total > 0 && total < (ogg_int64_t(1) << 28))
            d.samples.reserve(size_t(total) * d.channels);
        int section = 0;
        while (result == FMOD_OK) {
            float** pcm = nullptr;
            long got = ov_read_float(&vf, &pcm, 4096, &section);
            if (got == 0) break;
            if (got == OV_HOLE) continue;
            if (got < 0) {
                result = FMOD_ERR_FORMAT;
                break;
            }
            // Chained streams may change their layout from one link to the next.
            int link_channels = ov_info(&vf, section)->channels;
            for (long i = 0; i < got; ++i) {
                d.samples.push_back(pcm[0][i]);
                if (d.channels == 2) d.samples.push_back(pcm[link_channels > 1 ? 1 : 0][i]);
            }
        }
    } catch (const std::bad_alloc&) {
        result = FMOD_ERR_MEMORY;
    }
    ov_clear(&vf); // closes the file
    if (result != FMOD_OK) return result;
    d.frames = uint32_t(d.samples.size() / size_t(d.channels));
    if (d.frames == 0) return FMOD_ERR_FORMAT;
    d.mode = out->mode;
    *out = std::move(d);
    return FMOD_OK;
}

} // namespace soundsys
