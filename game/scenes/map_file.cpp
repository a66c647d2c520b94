// Map files: the level title and music lines, and the wall edges and wall rectangles made from a
// grid of cells (the level loader itself is play_scene::load_map). Depends on: level elements,
// collision map, player, regular files, loggers.
#include "scenes/map_file.h"

#include "log.h"
#include "regular_file.h"
#include "scenes/play_scene.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace {

// Border runs reach this many cells beyond the grid.
constexpr int border_cells = 24;

struct wall_grid {
    const char* cells;
    int width, height;
    bool operator()(int r, int c) const {
        return cells[static_cast<std::size_t>(r) * width + c] == '0';
    }
};

float run_start(int i) {
    return i == 0 ? -10.0f * border_cells : 10.0f * i;
}
float run_end(int i, int n) {
    return i == n ? 10.0f * (n + border_cells) : 10.0f * i;
}

} // namespace

std::string map_path(const char* episode, std::uint8_t level) {
    return std::string("content/maps/") + episode + "/" + std::to_string(level) + ".txt";
}

namespace {

using platform::check_regular_file;
using platform::file_read;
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

// Calls emit(x1, y1, x2, y2, normal_x, normal_y) for each face run in visit order, until it
// gives false.
template <class emit_fn>
void visit_edges(const char* grid, std::uint16_t width, std::uint16_t height, emit_fn&& emit) {
    const int w = width, h = height;
    const wall_grid wall{grid, w, h};
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            if (!wall(r, c)) continue;
            if (r > 0 && !wall(r - 1, c) && (c == 0 || !wall(r, c - 1) || wall(r - 1, c - 1))) {
                int e = c + 1;
                while (e < w && wall(r, e) && !wall(r - 1, e)) ++e;
                if (!emit(run_start(c), 10.0f * r, run_end(e, w), 10.0f * r, 0.0f, -1.0f)) return;
            }
            if (r < h - 1 && !wall(r + 1, c) && (c == 0 || !wall(r, c - 1) || wall(r + 1, c - 1))) {
                int e = c + 1;
                while (e < w && wall(r, e) && !wall(r + 1, e)) ++e;
                const float y = 10.0f * (r + 1);
                if (!emit(run_start(c), y, run_end(e, w), y, 0.0f, 1.0f)) return;
            }
            if (c > 0 && !wall(r, c - 1) && (r == 0 || !wall(r - 1, c) || wall(r - 1, c - 1))) {
                int e = r + 1;
                while (e < h && wall(e, c) && !wall(e, c - 1)) ++e;
                if (!emit(10.0f * c, run_start(r), 10.0f * c, run_end(e, h), -1.0f, 0.0f)) return;
            }
            if (c < w - 1 && !wall(r, c + 1) && (r == 0 || !wall(r - 1, c) || wall(r - 1, c + 1))) {
                int e = r + 1;
                while (e < h && wall(e, c) && !wall(e, c + 1)) ++e;
                const float x = 10.0f * (c + 1);
                if (!emit(x, run_start(r), x, run_end(e, h), 1.0f, 0.0f)) return;
            }
        }
    }
}

// Calls emit(top, bottom, left, right) for each rectangle in visit order.
template <class emit_fn>
void visit_rects(const char* grid, std::uint16_t width, std::uint16_t height, emit_fn&& emit) {
    const int w = width, h = height;
    std::string scratch(grid, static_cast<std::size_t>(w) * h);
    auto cell = [&](int r, int c) -> char& { return scratch[static_cast<std::size_t>(r) * w + c]; };
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            if (cell(r, c) != '0') continue;
            int n = 1;
            while (c + n < w && cell(r, c + n) == '0') cell(r, c + n++) = '.';
            int k = 1;
            for (; r + k < h; ++k) {
                bool full = true;
                for (int i = c; i < c + n && full; ++i) full = cell(r + k, i) == '0';
                if (!full) break;
                for (int i = c; i < c + n; ++i) cell(r + k, i) = '.';
            }
            emit(run_start(r), run_end(r + k, h), run_start(c), run_end(c + n, w));
        }
    }
}

} // namespace

// Each kind is counted first, so that its storage is one allocation of the exact size: a huge
// map would otherwise pay for an allocation per element, or for the spare room of a growing one.
std::size_t make_edge_segments(const char* grid, std::uint16_t width, std::uint16_t height,
                               std::size_t limit, std::vector<segment>& storage,
                               std::vector<segment*>& out) {
    std::size_t total = 0;
    visit_edges(grid, width, height, [&](float, float, float, float, float, float) {
        ++total;
        return true;
    });
    std::vector<segment>().swap(storage);
    storage.reserve(std::min(total, limit));
    visit_edges(grid, width, height,
                [&](float x1, float y1, float x2, float y2, float nx, float ny) {
                    if (storage.size() == storage.capacity()) return false;
                    storage.emplace_back(x1, y1, x2, y2, nx, ny);
                    return true;
                });
    out.reserve(out.size() + storage.size());
    for (segment& s : storage) out.push_back(&s);
    return total;
}

void make_wall_rects(const char* grid, std::uint16_t width, std::uint16_t height,
                     std::vector<rect>& storage, std::vector<rect*>& out) {
    std::size_t total = 0;
    visit_rects(grid, width, height, [&](float, float, float, float) { ++total; });
    std::vector<rect>().swap(storage);
    storage.reserve(total);
    visit_rects(grid, width, height, [&](float top, float bottom, float left, float right) {
        storage.emplace_back(top, bottom, left, right);
    });
    out.reserve(out.size() + storage.size());
    for (rect& r : storage) out.push_back(&r);
}

namespace {

// Light indices are 8 bits with 0xFF for none. (The play scene counts its lights, the ability
// light among them, with wide integers.)
constexpr std::size_t max_lights = 255;
constexpr long max_side = 65535;
// A dense map costs about a byte a cell, so a grid may hold four cells for every byte of its file
// (and never fewer than this); a far larger grid comes from a few long lines among short ones and
// would only ask for memory no level needs.
constexpr long min_cell_cap = 1L << 24;
// Every wall edge costs about 60 bytes with its share of the collision map's index, so a map may
// hold one for every byte of its file (and never fewer than this). A real level has a small part
// of that; a checkerboard of single wall cells has two a byte.
constexpr std::size_t min_edge_cap = std::size_t(1) << 16;

bool grid_char(int c) {
    return c == '0' || c == '.' || c == 'S' || c == 'E' || (c >= 'a' && c <= 'z');
}

void skip_title(std::istream& in) {
    for (int c = in.get(); c != EOF && c != '\r' && c != '\n'; c = in.get()) {
    }
}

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
    const std::size_t file_bytes = bytes.size();
    std::istringstream in(bytes);
    std::string().swap(bytes);

    // Size pass: the grid ends at the first character that is not a grid character; its line
    // is still a row when it begins with one.
    skip_title(in);
    long columns = 0, rows = 0;
    for (;;) {
        int c = in.get();
        while (c == '\r' || c == '\n') c = in.get();
        if (c == EOF) break;
        long run = 0;
        bool other = false;
        for (; c != EOF && c != '\r' && c != '\n'; c = in.get()) {
            if (!grid_char(c)) {
                other = true;
                in.get();
                break;
            }
            if (run++ == 0) ++rows;
        }
        columns = std::max(columns, run);
        if (other || c == EOF) break;
    }
    const long rows_in_file = rows;
    const long max_cells = std::max(min_cell_cap, 4 * static_cast<long>(file_bytes));
    if (columns > max_side || rows > max_side || columns * rows > max_cells) {
        columns = std::min(columns, max_side);
        rows = std::min(std::min(rows, max_side), max_cells / columns);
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
    // lights) still counts, in cut rows as in cut columns.
    in.clear();
    in.seekg(0);
    skip_title(in);
    for (long r = 0; r < rows_in_file; ++r) {
        int c = in.get();
        while (c == '\r' || c == '\n') c = in.get();
        for (long col = 0; c != EOF && c != '\r' && c != '\n'; ++col, c = in.get()) {
            if (c == 'S') {
                if (player)
                    lumo::log << "Warning: two start points in one map!" << lumo::endl;
                else
                    player = new class player(10.0f * col + 5, 10.0f * r + 5);
            } else if (c == 'E') {
                if (exit_x > -100)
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

    // Command lines. A number that cannot be read or an overlong text ends them: what was read
    // so far stays.
    std::uint8_t selected = 0xFF;
    bool path_full = false;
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

    const std::size_t edge_cap = std::max(min_edge_cap, file_bytes);
    if (make_edge_segments(grid, width, height, edge_cap, segment_storage, segments) > edge_cap)
        lumo::log << "Warning: more than " << edge_cap
                  << " wall edges in map, the rest are left out!" << lumo::endl;
    make_wall_rects(grid, width, height, rect_storage, rects);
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
}
