// Streamed sounds: a ring of decoded blocks that a feeder fills ahead of the mixer, in the
// direction of play, and the feeder thread itself. Depends on: decode.h, <mutex>, <thread>.
#pragma once
#include "decode.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace soundsys {

// One file decoded as it plays. The mixer reads blocks under `ring_lock()`; the feeder takes
// that lock only to claim or publish a block, never while it decodes, so the mixer never waits
// on the file.
class stream {
  public:
    static constexpr uint32_t block_frames = 8192;
    static constexpr int ring_blocks = 8; // at most 512 KiB of stereo samples

    explicit stream(std::unique_ptr<ogg_reader> reader);
    ~stream();
    stream(const stream&) = delete;
    stream& operator=(const stream&) = delete;

    int channels() const { return channels_; }
    int rate() const { return rate_; }
    uint64_t frames() const { return frames_; }
    int64_t block_count() const { return int64_t((frames_ + block_frames - 1) / block_frames); }
    // Read by the mixer when a play starts; set by the interface under its own lock.
    FMOD_MODE mode = FMOD_LOOP_OFF;

    // Feeder side: decodes one block that play will need soon. False when none was wanted
    // (or the file has failed), so the caller may rest.
    bool fill_one();
    // Bytes of samples held, for the seams.
    size_t memory() const;

    // Mixer side, under ring_lock(). The block's frames, or null while it is not decoded.
    std::mutex& ring_lock() { return ring_lock_; }
    const float* block(int64_t index, uint32_t* count) const;
    // Where play stands: the feeder keeps the blocks from there on in the direction of play.
    void follow(double frame, bool backwards, bool loop);
    // A new play: forgets a failure, so that the file is tried again.
    void restart();

    // The failure that ended play (FMOD_ERR_FILE_BAD), or FMOD_OK. Readable from any thread.
    FMOD_RESULT error() const { return error_.load(); }
    // The failure once, for reporting; FMOD_OK after that until the next one.
    FMOD_RESULT take_error_report();

  private:
    struct block_slot {
        int64_t index = -1; // -1 while empty
        bool filling = false;
        uint32_t count = 0;
        std::vector<float> samples;
    };
    // The blocks play needs next, nearest first; under ring_lock_.
    std::vector<int64_t> wanted() const;

    std::unique_ptr<ogg_reader> reader_; // the feeder's alone
    const int channels_;
    const int rate_;
    const uint64_t frames_;

    mutable std::mutex ring_lock_;
    block_slot slots_[ring_blocks];
    int64_t follow_block_ = 0;
    bool played_ = false; // nothing is decoded before the first play
    bool backwards_ = false;
    bool loop_ = false;

    std::atomic<FMOD_RESULT> error_{FMOD_OK};
    std::atomic<bool> reported_{false};
};

// The thread that keeps every stream of a system decoded ahead of play.
class feeder {
  public:
    feeder();
    ~feeder();
    feeder(const feeder&) = delete;
    feeder& operator=(const feeder&) = delete;

    // False when there is no memory to keep it.
    bool add(std::shared_ptr<stream> s);
    // The stream may still be finishing a block; it is freed by whoever lets go of it last.
    void remove(const stream* s);
    // Play moved somewhere new: fill now rather than at the next round.
    void wake();

  private:
    void run();

    std::mutex lock_;
    std::condition_variable wakeup_;
    bool stopping_ = false;
    bool woken_ = false;
    std::vector<std::shared_ptr<stream>> streams_;
    std::thread thread_;
};

} // namespace soundsys
