// Whether a player who reads before moving can still finish a level.
// Depends on: level run, level slack, replay.
#include "level_reader.h"

#include "level_run.h"
#include "level_slack.h"

#include <filesystem>
#include <system_error>

namespace {
// A reader's file name also ends in stored_ending, so only reader_ending tells the two kinds of
// replay apart.
const std::string stored_ending = ".replay";
const std::string reader_ending = ".reader.replay";

bool ends_with(const std::string& s, const std::string& ending) {
    return s.size() >= ending.size() &&
           s.compare(s.size() - ending.size(), ending.size(), ending) == 0;
}
} // namespace

// Replaces a trailing ".replay" with ".reader.replay", or appends the whole ending when there is
// none: "maps/3.replay" and "maps/3" both give "maps/3.reader.replay".
std::string reader_replay_path(const std::string& stored_path) {
    const bool has_ext = ends_with(stored_path, stored_ending);
    return stored_path.substr(0, stored_path.size() - (has_ext ? stored_ending.size() : 0)) +
           reader_ending;
}

std::string stored_replay_path(const std::string& path) {
    // The path must be longer than the ending, so a bare ".reader.replay" with no name before it
    // also gives ""; "maps/3.reader.replay" gives "maps/3.replay".
    if (path.size() <= reader_ending.size() || !ends_with(path, reader_ending)) return "";
    return path.substr(0, path.size() - reader_ending.size()) + stored_ending;
}

reader_check check_reader(const replay& stored, const replay* second) {
    reader_check out;
    // The stored replay runs first: its frame count is the yardstick for reader_extra_frames, and
    // when it fails nothing else is checked.
    const replay_check plain = check_replay(stored);
    if (!plain.completed) {
        out.faults.push_back("the stored replay fails: " + plain.message);
        return out;
    }
    out.stored_frames = plain.frames;
    out.second = second != nullptr;
    replay reader;
    if (second) {
        reader = *second;
        // A mismatch is recorded but checking goes on, so later faults are listed too and passed
        // still ends false.
        if (reader.episode != stored.episode || reader.level != stored.level)
            out.faults.push_back("the reader's replay is of " + reader.episode + "/" +
                                 std::to_string(reader.level));
        if (first_key_frame(reader) < reader_idle_frames)
            out.faults.push_back("the reader's replay holds a key in frame " +
                                 std::to_string(first_key_frame(reader)) + ", before frame " +
                                 std::to_string(reader_idle_frames));
    } else {
        // The stored keys, late; the tail lets it arrive later than the stored one did.
        reader = trimmed_replay(with_start_delay(stored, reader_idle_frames));
        // An empty trimmed replay is taken as the delayed one not completing; the untrimmed
        // delayed replay is run again only to put its failure message into the fault.
        if (reader.runs.empty()) {
            const replay_check late = check_replay(with_start_delay(stored, reader_idle_frames));
            out.faults.push_back("the stored replay started " + std::to_string(reader_idle_frames) +
                                 " frames late fails (" + late.message +
                                 "): the level needs a reader's replay");
            return out;
        }
    }
    const replay_check c = check_replay(reader);
    if (!c.completed) {
        out.faults.push_back("the reader's replay fails: " + c.message);
        return out;
    }
    out.frames = c.frames;
    // Example: stored 1200 frames and reader 1900 gives 1900 > 1200 + 600, a fault; the timing
    // check below still runs.
    if (c.frames > plain.frames + reader_extra_frames)
        out.faults.push_back("the reader's replay takes " + std::to_string(c.frames) +
                             " frames, more than " + std::to_string(reader_extra_frames) +
                             " beyond the stored replay's " + std::to_string(plain.frames));
    const std::string late =
        "the stored replay " + std::to_string(reader_idle_frames) + " frames late, then ";
    for (const std::string& fault : timing_faults(reader, true))
        out.faults.push_back((second ? "the reader's replay " : late) + fault);
    // This closing line is added only when the stored replay was run late, not for a level's own
    // reader's replay.
    if (!second && !out.faults.empty())
        out.faults.push_back("so the level needs a reader's replay of its own");
    out.passed = out.faults.empty();
    return out;
}

reader_check check_reader_beside(const std::string& stored_path, const replay& stored) {
    const std::string path = reader_replay_path(stored_path);
    std::error_code ec;
    // An error while testing for the file counts as no file, so the stored replay is checked late
    // instead; a file that exists but cannot be read gives a fault with second set and passed
    // false.
    if (!std::filesystem::exists(path, ec)) return check_reader(stored, nullptr);
    replay second;
    std::string error;
    if (read_replay_file(path, second, error)) return check_reader(stored, &second);
    reader_check out;
    out.second = true;
    out.faults.push_back(error);
    return out;
}
