// Map files: their paths, title and music lines and the bounds on what a map may cost, and the
// level loader, play_scene::load_map. Depends on: play scene, grid geometry, collision map,
// player, regular files, loggers.
#include "scenes/map_file.h"

#include "file_bounds.h"
#include "log.h"
#include "regular_file.h"
#include "scenes/play_scene.h"
#include "world/grid_geometry.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <utility>

std::string map_path(const char* episode, std::uint8_t level) {
    return std::string("content/maps/") + episode + "/" + std::to_string(level) + ".txt";
}

namespace {

using platform::check_regular_file;
using platform::file_read;
using platform::max_map_bytes;
using platform::read_regular_file;
using platform::read_regular_prefix;

// The warning or error line for a map file that cannot be taken; true when it can.
bool usable(file_read status, const std::string& path) {
    if (status == file_read::not_a_file)
        lumo::log << "Warning: not a regular file, taken as missing: " << path << lumo::endl;
    else if (status == file_read::too_large)
        lumo::log_error << "Map file larger than " << int(max_map_bytes >> 20)
                        << " MiB, taken as missing: " << path << lumo::endl;
    return status == file_read::ok;
}

} // namespace

bool map_file_present(const std::string& path) {
    return usable(check_regular_file(path), path);
}

std::string read_map_title(const char* episode, std::uint8_t level) {
    const std::string path = map_path(episode, level);
    std::string title;
    if (!usable(read_regular_prefix(path, 29, title), path)) return "";
    return title.substr(0, title.find('\n'));
}

std::string read_map_music(const char* episode, std::uint8_t level) {
    const std::string path = map_path(episode, level);
    std::string bytes;
    if (!usable(read_regular_file(path, max_map_bytes, bytes), path)) {
        lumo::log_error << "Couldn't open " << path.c_str() << lumo::endl;
        return "";
    }
    std::size_t at = 0;
    auto get = [&]() -> int {
        return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : EOF;
    };
    // An 'm' right after an 'm' is taken as the candidate for 's' and never tested itself.
    for (int c; (c = get()) != EOF;) {
        if (c != 'm') continue;
        if ((c = get()) != 's') continue;
        get(); // the separator
        std::string name;
        while (name.size() < 255 && (c = get()) != EOF && c != '\n') name += static_cast<char>(c);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        // Maps are shared between players: a name must not reach outside the music folder.
        if (name.find_first_of("/\\") != std::string::npos || name == "..") {
            lumo::log << "Warning: music name outside content/music/, the level plays without "
                         "music: "
                      << name.c_str() << lumo::endl;
            return "";
        }
        return "content/music/" + name;
    }
    return "";
}

namespace {

// Light indices are 8 bits with 0xFF for none, and the ability light comes on top of the map's:
// 254 leaves it room.
constexpr std::size_t max_lights = 254;
constexpr long max_side = 65535;

bool grid_char(int c) {
    return c == '0' || c == '.' || c == 'S' || c == 'E' || (c >= 'a' && c <= 'z');
}

// The grid is read straight from the file's bytes, which is many times quicker for a large one
// than a stream; the command lines after it are read from a stream.
struct cursor {
    const std::string& bytes;
    std::size_t at = 0;
    int get() { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : EOF; }
    void skip_title() {
        for (int c = get(); c != EOF && c != '\r' && c != '\n'; c = get()) {
        }
    }
};

} // namespace

void play_scene::load_map(const char* path) {
    player = nullptr;
    collision = nullptr;
    grid = nullptr;
    exit_x = exit_y = -1000;

    std::string bytes;
    if (!usable(read_regular_file(path, max_map_bytes, bytes), path)) {
        lumo::log_error << "Couldn't open map " << path << lumo::endl;
        rect_storage.assign(1, rect(1, 2, 3, 4));
        rects.push_back(&rect_storage[0]);
        width = height = 0;
        return;
    }

    // Size pass: the grid ends at the first character that is not a grid character; its line
    // is still a row when it begins with one.
    cursor file{bytes};
    file.skip_title();
    long columns = 0, rows = 0;
    for (;;) {
        int c = file.get();
        while (c == '\r' || c == '\n') c = file.get();
        if (c == EOF) break;
        long run = 0;
        bool other = false;
        for (; c != EOF && c != '\r' && c != '\n'; c = file.get()) {
            if (!grid_char(c)) {
                other = true;
                break;
            }
            if (run++ == 0) ++rows;
        }
        columns = std::max(columns, run);
        if (other || c == EOF) break;
    }
    const long rows_in_file = rows;
    if (columns > max_side || rows > max_side || columns * rows > max_map_cells) {
        columns = std::min(columns, max_side);
        rows = std::min(std::min(rows, max_side), max_map_cells / columns);
        lumo::log << "Warning: map grid too large, cut to " << columns << " x " << rows << "!"
                  << lumo::endl;
    }
    width = static_cast<std::uint16_t>(columns);
    height = static_cast<std::uint16_t>(rows);
    grid = new char[static_cast<std::size_t>(columns) * rows];
    std::fill(grid, grid + static_cast<std::size_t>(columns) * rows, '.');
    std::uint8_t light_letters[26];
    std::fill(std::begin(light_letters), std::end(light_letters), 0xFF);

    bool too_many_lights = false;
    auto add_light = [&](long c, long r, bool exit) {
        if (lights.size() >= max_lights) {
            if (!too_many_lights)
                lumo::log << "Warning: more than " << static_cast<int>(max_lights)
                          << " lights in map, the rest are left out!" << lumo::endl;
            too_many_lights = true;
            return false;
        }
        lights.emplace_back(10.0f * c + 5, 10.0f * r + 5, exit);
        return true;
    };

    // Grid pass. Cells cut off above are not stored, but what stands in them (start, exit,
    // lights) still counts, in cut rows as in cut columns. A repeated start or exit is named on
    // its first repeat; a file can hold millions, so the rest are only counted.
    long start_repeats = 0, exit_repeats = 0;
    file.at = 0;
    file.skip_title();
    for (long r = 0; r < rows_in_file; ++r) {
        int c = file.get();
        while (c == '\r' || c == '\n') c = file.get();
        for (long col = 0; c != EOF && c != '\r' && c != '\n'; ++col, c = file.get()) {
            if (c == 'S') {
                if (!player)
                    player = new class player(10.0f * col + 5, 10.0f * r + 5);
                else if (++start_repeats == 1)
                    lumo::log << "Warning: two start points in one map!" << lumo::endl;
            } else if (c == 'E') {
                if (exit_x > -100 && ++exit_repeats == 1)
                    lumo::log << "Warning: two exit points in one map!" << lumo::endl;
                exit_x = 10.0f * col + 5;
                exit_y = 10.0f * r + 5;
                add_light(col, r, true);
            } else if (c >= 'a' && c <= 'z') {
                const std::size_t index = lights.size();
                if (add_light(col, r, false))
                    light_letters[c - 'a'] = static_cast<std::uint8_t>(index);
            }
            if (r < rows && col < columns) grid[r * columns + col] = static_cast<char>(c);
        }
    }

    // Command lines, from the character after the last row. A number that cannot be read or an
    // overlong text ends them: what was read so far stays.
    std::istringstream in(bytes.substr(file.at));
    std::string().swap(bytes);
    std::uint8_t selected = 0xFF;
    bool path_full = false, texts_full = false;
    for (;;) {
        int c1 = in.get();
        while (c1 == '\r' || c1 == '\n') c1 = in.get();
        if (c1 == EOF) break;
        const int c2 = in.get();
        bool damaged = false;
        if (c1 == '1') {
            if (player) player->enable_light_ability();
        } else if (c1 == '2') {
            if (player) player->enable_shadow_ability();
        } else if (c2 == ':') {
            if (c1 >= 'a' && c1 <= 'z') selected = light_letters[c1 - 'a'];
        } else if (c1 == 't' && c2 == 'x' && map_texts.size() >= max_map_texts) {
            if (!texts_full)
                lumo::log << "Warning: more than " << max_map_texts
                          << " texts in map, the rest are left out!" << lumo::endl;
            texts_full = true;
        } else if (c1 == 't' && c2 == 'x') {
            float x, y, t;
            if (in >> x >> y >> t) {
                std::string text;
                for (int c = in.peek(); c != EOF && c != '\n'; c = in.peek()) {
                    if (text.size() == 255) {
                        lumo::log << "Warning: map text longer than 255 characters, the rest of "
                                     "the map is left out!"
                                  << lumo::endl;
                        damaged = true;
                        break;
                    }
                    text += static_cast<char>(in.get());
                }
                map_texts.push_back(new map_text(text.c_str(), x, y, t));
            } else {
                damaged = true;
            }
        } else if (selected != 0xFF && c2 != EOF && in.peek() != EOF && in.peek() != '\r' &&
                   in.peek() != '\n') {
            light& l = lights[selected];
            float v = 0, dx = 0, dy = 0;
            if (c1 == 's' && c2 == 'z') {
                damaged = !(in >> v);
                if (!damaged) l.set_size(v);
            } else if (c1 == 's' && c2 == 'p') {
                damaged = !(in >> v);
                if (!damaged) l.set_first_speed(v);
            } else if (c1 == 'c' && c2 == 'h') {
                damaged = !(in >> v);
                if (!damaged) l.set_size_change(v);
            } else if (c1 == 'p' && c2 == 's') {
                damaged = !(in >> dx >> dy >> v);
                if (!damaged && l.waypoints.size() >= light::max_waypoints) {
                    if (!path_full)
                        lumo::log << "Warning: a light path holds at most "
                                  << static_cast<int>(light::max_waypoints)
                                  << " points, the rest are left out!" << lumo::endl;
                    path_full = true;
                } else if (!damaged) {
                    l.add_waypoint(dx, dy, v);
                }
            }
        }
        if (damaged) {
            if (in.fail())
                lumo::log << "Warning: unreadable number in map, the rest of it is left out!"
                          << lumo::endl;
            break;
        }
        for (int c = c2; c != EOF && c != '\r' && c != '\n'; c = in.get()) {
        }
    }

    if (make_edge_segments(grid, width, height, max_wall_edges, segment_storage, segments) >
        max_wall_edges)
        lumo::log << "Warning: more than " << max_wall_edges
                  << " wall edges in map, the rest are left out!" << lumo::endl;
    if (make_wall_rects(grid, width, height, max_wall_rects, rect_storage, rects) > max_wall_rects)
        lumo::log << "Warning: more than " << max_wall_rects
                  << " wall rectangles in map, the rest are left out!" << lumo::endl;
    collision = new collision_map(segments, lights, shadow_caster, grid, width, height);
    if (player) {
        player->set_collision_map(*collision, height);
        camera_x = player->get_x() - 128;
        camera_y = player->get_y() - 128;
    } else {
        camera_x = camera_y = 0;
        lumo::log << "Warning: no start point in map!" << lumo::endl;
    }
    if (exit_x < -100) lumo::log << "Warning: no exit point in map!" << lumo::endl;
    for (const auto& [repeats, kind] :
         {std::pair(start_repeats, "start"), std::pair(exit_repeats, "exit")})
        if (const long more = repeats - 1; more > 0)
            lumo::log << "Warning: " << more << " more " << kind
                      << (more == 1 ? " point" : " points") << " in this map!" << lumo::endl;
}
