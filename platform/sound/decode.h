// Loads a whole Ogg Vorbis file into a sound of the mixer.
// Depends on: mixer.h (sound_data), libvorbisfile.
#pragma once
#include "mixer.h"

namespace soundsys {

// FMOD_ERR_FILE_NOTFOUND when the file cannot be opened, FMOD_ERR_FORMAT when it is no Vorbis
// stream or holds no sound, FMOD_ERR_MEMORY when it does not fit.
FMOD_RESULT load_ogg(const char* path, sound_data* out);

} // namespace soundsys
