// Reads Ogg Vorbis files for the mixer: a whole sound up to a bound, or any stretch of frames.
// Depends on: soundsys.h (result codes), libvorbisfile.
#pragma once
#include "soundsys.h"

#include <cstdint>
#include <memory>
#include <vector>

struct OggVorbis_File;

namespace soundsys {

struct ogg_source; // the file as the decoder sees it

// One open file. Mono stays mono; other layouts keep their first two channels. Not shared
// between threads: one user at a time.
class ogg_reader {
  public:
    ogg_reader();
    ~ogg_reader();
    ogg_reader(const ogg_reader&) = delete;
    ogg_reader& operator=(const ogg_reader&) = delete;

    // FMOD_ERR_FILE_NOTFOUND when the file cannot be opened, is larger than max_ogg_bytes or
    // holds a run of more than ogg_gap_bound bytes outside its Ogg pages, FMOD_ERR_FORMAT when it
    // is no Vorbis stream, its rate is out of range or its chained links differ in rate or
    // channels. Whatever follows the last page is never read again.
    FMOD_RESULT open(const char* path);

    int channels() const { return channels_; }
    int rate() const { return rate_; }
    // What the file says of its length; only a claim until the frames are decoded.
    int64_t stated_frames() const { return stated_frames_; }

    // Decodes from the start to the end into `out`, but stops once more than `limit` frames
    // came out (`too_long`): the memory used follows what was decoded, never the claim.
    // Holes in the file are skipped.
    FMOD_RESULT read_all(uint64_t limit, std::vector<float>* out, bool* too_long);
    // Decodes exactly `count` frames from `first` into `out`; FMOD_ERR_FILE_BAD when the file
    // ends early, has a hole or fails to read there.
    FMOD_RESULT read(int64_t first, uint32_t count, float* out);

  private:
    // Up to `max` frames from where the decoder stands (dropped when `out` is null); 0 at the
    // end, < 0 on a hole or error.
    long read_some(float* out, long max);
    // Puts the decoder at `frame`; false when the file fails there.
    bool seek(int64_t frame);

    std::unique_ptr<ogg_source> file_;
    OggVorbis_File* vf_ = nullptr; // set while the file is open
    int channels_ = 1;
    int rate_ = 44100;
    int64_t stated_frames_ = 0;
    int64_t next_frame_ = 0; // where the decoder stands; -1 when unknown
};

} // namespace soundsys
