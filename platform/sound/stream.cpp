// Streamed sounds and their feeder thread (see stream.h).
// Depends on: decode.h, <chrono>, <thread>.
#include "stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

namespace soundsys {

// A negative stated length is clamped to zero frames, so block_count() is 0, wanted() stays empty
// and the feeder never decodes anything for this stream.
stream::stream(std::unique_ptr<ogg_reader> reader)
    : reader_(std::move(reader)), channels_(reader_->channels()), rate_(reader_->rate()),
      frames_(uint64_t(std::max<int64_t>(reader_->stated_frames(), 0))) {}

stream::~stream() = default;

// Builds the list nearest first. Example with n=10 and loop on: following block 9 forwards gives
// 9, 0, 1 … 6. Without loop it gives just {9}, because every later block is dropped.
std::vector<int64_t> stream::wanted() const {
    std::vector<int64_t> w;
    const int64_t n = block_count();
    if (n == 0) return w;
    if (!played_) return w;
    auto add = [&](int64_t b) {
        if (loop_)
            b = ((b % n) + n) % n;
        else if (b < 0 || b >= n)
            return;
        if (std::find(w.begin(), w.end(), b) == w.end()) w.push_back(b);
    };
    // The block after the current one too: a position between two frames reads both.
    add(follow_block_);
    add(follow_block_ + 1);
    const int64_t step = backwards_ ? -1 : 1;
    // The cap of 2*ring_blocks steps ends the loop even when most candidates are dropped or
    // repeat. With loop on and n=3, the list fills to 0, 1, 2 and then only duplicates come.
    for (int64_t k = 1; k < 2 * ring_blocks && int(w.size()) < ring_blocks; ++k)
        add(follow_block_ + step * k);
    return w;
}

// Slots_ is a fixed array, so target stays valid after the lock is released. Filling slots count
// as held, which stops two claims on one block.
bool stream::fill_one() {
    block_slot* target = nullptr;
    int64_t index = -1;
    {
        std::lock_guard<std::mutex> guard(ring_lock_);
        if (error_.load() != FMOD_OK) return false;
        const std::vector<int64_t> w = wanted();
        for (int64_t b : w) {
            bool held = false;
            for (const block_slot& s : slots_) held = held || s.index == b;
            if (!held) {
                index = b;
                break;
            }
        }
        if (index < 0) return false;
        for (block_slot& s : slots_) {
            if (s.filling) continue;
            if (s.index < 0) {
                target = &s;
                break;
            }
            // An empty slot wins at once. Otherwise the first slot whose block is no longer wanted
            // is evicted, and a slot mid-decode is never taken.
            if (!target && std::find(w.begin(), w.end(), s.index) == w.end()) target = &s;
        }
        if (!target) return false;
        target->index = index;
        target->filling = true; // the mixer leaves it alone from here
        target->count = 0;
    }
    const int64_t first = index * int64_t(block_frames);
    // The last block may be short. With frames_=20000, block 2 starts at 16384 and reads min(8192,
    // 3616)=3616 frames.
    const uint32_t count = uint32_t(std::min<uint64_t>(block_frames, frames_ - uint64_t(first)));
    FMOD_RESULT r = FMOD_OK;
    try {
        // The decode runs outside ring_lock_, so the mixer is not blocked. The vector keeps its
        // full-block capacity when the slot is reused.
        target->samples.resize(size_t(block_frames) * size_t(channels_));
        r = reader_->read(first, count, target->samples.data());
    } catch (const std::bad_alloc&) {
        r = FMOD_ERR_MEMORY;
    }
    std::lock_guard<std::mutex> guard(ring_lock_);
    target->filling = false;
    // After a failure every later fill_one returns false at once, until restart() clears error_.
    if (r != FMOD_OK) {
        target->index = -1;
        error_ = r;
        return false;
    }
    target->count = count;
    return true;
}

size_t stream::memory() const {
    std::lock_guard<std::mutex> guard(ring_lock_);
    size_t bytes = 0;
    for (const block_slot& s : slots_)
        if (!s.filling) bytes += s.samples.capacity() * sizeof(float);
    return bytes;
}

// The caller holds ring_lock(). A slot mid-decode reads as missing.
const float* stream::block(int64_t index, uint32_t* count) const {
    for (const block_slot& s : slots_)
        if (s.index == index && !s.filling) {
            *count = s.count;
            return s.samples.data();
        }
    return nullptr;
}

void stream::follow(double frame, bool backwards, bool loop) {
    const int64_t n = block_count();
    // A NaN, infinite or non-positive frame maps to block 0. The result is clamped to the last
    // block, so frame 20000 gives block 2, and a stream with n=0 gives 0.
    int64_t b = std::isfinite(frame) && frame > 0 ? int64_t(frame / block_frames) : 0;
    follow_block_ = std::min(b, std::max<int64_t>(n - 1, 0));
    played_ = true;
    backwards_ = backwards;
    loop_ = loop;
}

void stream::restart() {
    std::lock_guard<std::mutex> guard(ring_lock_);
    error_ = FMOD_OK;
    reported_ = false;
}

FMOD_RESULT stream::take_error_report() {
    FMOD_RESULT e = error_.load();
    // The exchange lets only the first caller after a failure see it. A second call returns
    // FMOD_OK.
    if (e == FMOD_OK || reported_.exchange(true)) return FMOD_OK;
    return e;
}

// The thread starts in the initializer list. thread_ is declared last, so lock_, the flags and
// streams_ are constructed before run() first uses them.
feeder::feeder() : thread_([this] { run(); }) {}

feeder::~feeder() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wakeup_.notify_one();
    thread_.join();
}

bool feeder::add(std::shared_ptr<stream> s) {
    std::lock_guard<std::mutex> guard(lock_);
    try {
        streams_.push_back(std::move(s));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Matching is by pointer. A copy in run()'s current round keeps the stream alive until that round
// ends.
void feeder::remove(const stream* s) {
    std::lock_guard<std::mutex> guard(lock_);
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(),
                                  [&](const std::shared_ptr<stream>& p) { return p.get() == s; }),
                   streams_.end());
}

void feeder::wake() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // woken_ is set under lock_, so a wake that arrives while run() is between rounds is not
        // lost. The wait predicate sees it.
        woken_ = true;
    }
    wakeup_.notify_one();
}

void feeder::run() {
    std::vector<std::shared_ptr<stream>> round;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) return;
            // Copying the list lets fill_one run without lock_, so add, remove and wake never wait
            // on a decode.
            round = streams_;
        }
        // One block per stream and round, so that one seeking stream cannot starve the rest.
        bool worked = false;
        // fill_one is called before ||, so every stream is filled even after one has worked.
        for (const std::shared_ptr<stream>& s : round) worked = s->fill_one() || worked;
        round.clear(); // a removed stream goes now, not after the rest
        if (worked) continue;
        std::unique_lock<std::mutex> guard(lock_);
        // The ring holds more than a second ahead; a round every few milliseconds keeps it full.
        wakeup_.wait_for(guard, std::chrono::milliseconds(5),
                         [this] { return stopping_ || woken_; });
        woken_ = false;
    }
}

} // namespace soundsys
