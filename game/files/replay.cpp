// Stored replays: the keys held in each frame of one level, run-length encoded as plain text
// under a header naming the map. Depends on: the platform's safe file reading, bounds, replacement.
#include "files/replay.h"

#include "file_bounds.h"
#include "regular_file.h"

#include <cstdint>
#include <utility>

namespace {

// Bit k of a keys byte is key_letters[k], matching replay_keys: L 1, R 2, J 4, '1' 8, '2' 16;
// key_codes follows the same order.
constexpr char key_letters[] = {'L', 'R', 'J', '1', '2'};
// Replays name the arrow keys and the digit keys; the player and the scene read key codes.
constexpr int key_codes[] = {285, 286, 283, '1', '2'};

std::string line_error(std::size_t line, const std::string& what) {
    return "replay line " + std::to_string(line) + ": " + what;
}

// Printable bytes are shown as they are, others by their code.
std::string shown(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Blanks count as unprintable too, so a space shows as "byte 32".
    if (u > 32 && u < 127) return std::string("'") + c + "'";
    return "byte " + std::to_string(u);
}

bool parse_header(std::string_view line, replay& out, std::string& error) {
    constexpr std::string_view tag = "map ";
    if (line.substr(0, tag.size()) != tag) {
        error = "replay line 1: missing header, expected \"map <episode>/<level>\"";
        return false;
    }
    line.remove_prefix(tag.size());
    // The last slash splits episode from level, so "map a/b/7" gives episode "a/b" and level 7; a
    // slash first or last leaves one side empty and is refused.
    const std::size_t slash = line.rfind('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == line.size()) {
        error = "replay line 1: the header names no map, expected \"map <episode>/<level>\"";
        return false;
    }
    unsigned level = 0;
    for (char c : line.substr(slash + 1)) {
        // Checked after each digit, so the value stops by 2559; "256" fails, while leading zeros
        // pass ("007" is 7).
        if (c < '0' || c > '9' || (level = level * 10 + (c - '0')) > 255) {
            error = "replay line 1: the level must be a number from 1 to 255";
            return false;
        }
    }
    if (level == 0) {
        error = "replay line 1: the level must be a number from 1 to 255";
        return false;
    }
    // A CRLF header's carriage return is already stripped by the caller, so it never trips this
    // check.
    for (char c : line.substr(0, slash)) {
        if (static_cast<unsigned char>(c) < 32) {
            error = "replay line 1: the episode name holds a control character";
            return false;
        }
    }
    out.episode = std::string(line.substr(0, slash));
    out.level = static_cast<std::uint8_t>(level);
    return true;
}

} // namespace

std::uint32_t replay::frame_count() const {
    // Summed in 64 bits and clamped, since runs built through append are not held to
    // max_replay_frames as parsed ones are.
    std::uint64_t n = 0;
    for (const replay_run& r : runs) n += r.frames;
    return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
}

void replay::append(std::uint8_t keys, std::uint32_t frames) {
    // Zero-frame runs are dropped and equal keys merge: lines "3 R" then "4 R" parse to one run of
    // 7, formatted back as "7 R".
    if (frames == 0) return;
    if (!runs.empty() && runs.back().keys == keys)
        runs.back().frames += frames;
    else
        runs.push_back({frames, keys});
}

std::uint8_t replay::keys_at(std::uint32_t frame) const {
    // With runs 30 - and 42 R, frame 35 leaves 5 after the first run and gives R; frame 72 and
    // beyond give 0.
    for (const replay_run& r : runs) {
        if (frame < r.frames) return r.keys;
        frame -= r.frames;
    }
    return 0;
}

namespace {

bool parse_into(std::string_view text, replay& out, std::string& error) {
    std::uint64_t total = 0;
    bool header = false;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The header must be the very first line: comments and empty lines are skipped only after
        // it.
        if (!header) {
            if (!parse_header(line, out, error)) return false;
            header = true;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;

        std::size_t i = 0;
        std::uint64_t frames = 0;
        // Checked at each digit, so frames stays below ten times the bound plus 10 and cannot
        // wrap.
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
            frames = frames * 10 + static_cast<unsigned>(line[i] - '0');
            if (frames > max_replay_frames) {
                error = line_error(number, "frame count too large (at most " +
                                               std::to_string(max_replay_frames) + ")");
                return false;
            }
        }
        if (i == 0) {
            error = line_error(number, "expected a frame count, found " + shown(line[0]));
            return false;
        }
        if (frames == 0) {
            error = line_error(number, "a run of 0 frames");
            return false;
        }
        // At least one space must follow the count; a tab, or "5" alone, fails here.
        if (i == line.size() || line[i] != ' ') {
            error = line_error(number, "expected a blank and the keys after the frame count");
            return false;
        }
        while (i < line.size() && line[i] == ' ') ++i;
        std::uint8_t keys = 0;
        // After "-" only blanks may follow; "-R" fails below as unexpected 'R'.
        if (i < line.size() && line[i] == '-') {
            ++i;
        } else {
            for (; i < line.size() && line[i] != ' '; ++i) {
                std::size_t k = 0;
                while (k < sizeof key_letters && key_letters[k] != line[i]) ++k;
                if (k == sizeof key_letters) {
                    error = line_error(number, "unknown key " + shown(line[i]) +
                                                   " (keys are L, R, J, 1, 2 or - for none)");
                    return false;
                }
                keys |= static_cast<std::uint8_t>(1u << k);
            }
            // Reached when only blanks follow the count, as in "5 " with a trailing space.
            if (keys == 0) {
                error = line_error(number, "no keys after the frame count (- for none)");
                return false;
            }
        }
        while (i < line.size() && line[i] == ' ') ++i;
        if (i != line.size()) {
            error = line_error(number, "unexpected " + shown(line[i]) + " after the keys");
            return false;
        }
        // Each run is within the bound and the total is checked after every run, so the sum cannot
        // wrap and the cast below fits.
        total += frames;
        if (total > max_replay_frames) {
            error = line_error(number, "the replay runs longer than " +
                                           std::to_string(max_replay_frames) + " frames");
            return false;
        }
        out.append(keys, static_cast<std::uint32_t>(frames));
    }
    if (!header) {
        error = "replay line 1: missing header, expected \"map <episode>/<level>\"";
        return false;
    }
    return true;
}

} // namespace

bool parse_replay(std::string_view text, replay& out, std::string& error) {
    // On failure out is emptied rather than left half-filled; on success error is empty.
    replay result;
    error.clear();
    const bool ok = parse_into(text, result, error);
    out = ok ? std::move(result) : replay();
    return ok;
}

std::string format_replay(const replay& r) {
    // parse_replay reads this back only when the episode is non-empty without control bytes and
    // the level is 1 to 255; a default replay with level 0 is refused.
    std::string text = "map " + r.episode + "/" + std::to_string(r.level) + "\n";
    for (const replay_run& run : r.runs) {
        text += std::to_string(run.frames) + ' ';
        // A run with none of the five bits writes "-": {9, right|jump} gives "9 RJ", {30, 0} gives
        // "30 -".
        if ((run.keys & replay_keys::all) == 0) text += '-';
        for (std::size_t k = 0; k < sizeof key_letters; ++k)
            if (run.keys & (1u << k)) text += key_letters[k];
        text += '\n';
    }
    return text;
}

bool read_replay_file(const std::string& path, replay& out, std::string& error) {
    std::string text;
    const platform::file_read status =
        platform::read_regular_file(path, platform::max_replay_bytes, text);
    // Every status but ok gives "cannot open", and out is emptied so no earlier replay survives.
    if (status != platform::file_read::ok) {
        out = replay();
        error = "cannot open " + path;
        if (status == platform::file_read::too_large)
            error += ": larger than " + std::to_string(platform::max_replay_bytes >> 20) + " MiB";
        return false;
    }
    if (!parse_replay(text, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool write_replay_file(const std::string& path, const replay& r, std::string& error) {
    // Only failed counts; any other result returns true and leaves error untouched.
    if (platform::replace_file(path, format_replay(r)) == platform::file_write::failed) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool replay_key_held(std::uint8_t keys, int key_code) {
    // The code's position in key_codes picks the bit: '2' is position 4, so it is held when bit 16
    // is set; codes not in the table are never held.
    for (std::size_t k = 0; k < sizeof key_letters; ++k)
        if (key_codes[k] == key_code) return (keys & (1u << k)) != 0;
    return false;
}
