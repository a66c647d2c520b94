// Fuzzing the replay reader: text in memory and from a file; whatever it accepts must come back
// the same through the writer, and its frames must answer within the replay's length.
// Depends on: the game's replays, the scratch folder.
#include "fuzz_support.h"
#include "files/replay.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void expect(bool ok) {
    if (!ok) std::abort();
}

bool same(const replay& a, const replay& b) {
    return a.episode == b.episode && a.level == b.level && a.runs == b.runs;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_log_echo();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_scratch_folder();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    replay r;
    std::string error;
    const bool ok = parse_replay(text, r, error);
    expect(ok == error.empty());

    fuzz::write_file("in.replay", data, size);
    replay from_file;
    std::string file_error;
    expect(read_replay_file("in.replay", from_file, file_error) == ok);
    if (!ok) return 0;
    expect(same(r, from_file));

    const std::uint32_t frames = r.frame_count();
    expect(frames <= max_replay_frames && r.level >= 1);
    std::uint32_t at = 0;
    for (const replay_run& run : r.runs) {
        expect(run.frames > 0 && (run.keys & ~replay_keys::all) == 0);
        expect(r.keys_at(at) == run.keys && r.keys_at(at + run.frames - 1) == run.keys);
        at += run.frames;
    }
    expect(at == frames && r.keys_at(frames) == 0);

    replay again;
    expect(parse_replay(format_replay(r), again, error) && same(r, again));
    expect(write_replay_file("out.replay", r, error));
    expect(read_replay_file("out.replay", again, error) && same(r, again));
    return 0;
}
