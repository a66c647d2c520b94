// Map files: the level title and music lines, and the wall edges and wall rectangles made from a
// grid of cells (the level loader itself is play_scene::load_map). Depends on: level elements,
// collision map, player, loggers.
#include "map_file.h"

#include "log.h"

#include <fstream>
#include <iterator>

namespace {

// Border runs reach this many cells beyond the grid.
constexpr int border_cells = 24;

// '0' marks a wall in the row-major grid; callers keep r and c inside it.
struct wall_grid {
    const char* cells;
    int width, height;
    bool operator()(int r, int c) const {
        return cells[static_cast<std::size_t>(r) * width + c] == '0';
    }
};

// Cells are 10 units; a run starting at index 0 or ending at n reaches border_cells cells past the
// grid: run_start(0) is -240, run_end(5, 5) is 290.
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

std::string read_map_title(const char* episode, std::uint8_t level) {
    std::ifstream in(map_path(episode, level), std::ios::binary);
    std::string title;
    if (!in) return title;
    // A missing file gives an empty title without a log entry, unlike read_map_music.
    for (int c; title.size() < 29 && (c = in.get()) != EOF && c != '\n';)
        title += static_cast<char>(c);
    return title;
}

std::string read_map_music(const char* episode, std::uint8_t level) {
    const std::string path = map_path(episode, level);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        lumo::log_error << "Couldn't open " << path.c_str() << lumo::endl;
        return "";
    }
    // An 'm' right after an 'm' is taken as the candidate for 's' and never tested itself.
    for (int c; (c = in.get()) != EOF;) {
        if (c != 'm') continue;
        // The first "ms" found wins: "ms track.ogg" gives content/music/track.ogg, the byte after
        // "ms" skipped whatever it is and the name cut at 255 bytes.
        if ((c = in.get()) != 's') continue;
        in.get(); // the separator
        std::string name;
        while (name.size() < 255 && (c = in.get()) != EOF && c != '\n')
            name += static_cast<char>(c);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        return "content/music/" + name;
    }
    return "";
}

void append_edge_segments(const char* grid, std::uint16_t width, std::uint16_t height,
                          std::vector<segment*>& out) {
    const int w = width, h = height;
    const wall_grid wall{grid, w, h};
    // A segment starts only at the first cell of its run, so a straight exposed side becomes one
    // segment, not one per cell.
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            if (!wall(r, c)) continue;
            // The run starts here when the left cell is at the edge, open, or covered above: with
            // row 2 walled in columns 3 to 5, open above them and at column 2, in a grid wider
            // than 6, one segment runs from x 30 to 60 at y 20.
            if (r > 0 && !wall(r - 1, c) && (c == 0 || !wall(r, c - 1) || wall(r - 1, c - 1))) {
                int e = c + 1;
                while (e < w && wall(r, e) && !wall(r - 1, e)) ++e;
                out.push_back(
                    new segment(run_start(c), 10.0f * r, run_end(e, w), 10.0f * r, 0, -1));
            }
            // The other sides mirror this test; outer rows and columns get no edge on their outer
            // side.
            if (r < h - 1 && !wall(r + 1, c) && (c == 0 || !wall(r, c - 1) || wall(r + 1, c - 1))) {
                int e = c + 1;
                while (e < w && wall(r, e) && !wall(r + 1, e)) ++e;
                const float y = 10.0f * (r + 1);
                out.push_back(new segment(run_start(c), y, run_end(e, w), y, 0, 1));
            }
            if (c > 0 && !wall(r, c - 1) && (r == 0 || !wall(r - 1, c) || wall(r - 1, c - 1))) {
                int e = r + 1;
                while (e < h && wall(e, c) && !wall(e, c - 1)) ++e;
                out.push_back(
                    new segment(10.0f * c, run_start(r), 10.0f * c, run_end(e, h), -1, 0));
            }
            if (c < w - 1 && !wall(r, c + 1) && (r == 0 || !wall(r - 1, c) || wall(r - 1, c + 1))) {
                int e = r + 1;
                while (e < h && wall(e, c) && !wall(e, c + 1)) ++e;
                const float x = 10.0f * (c + 1);
                out.push_back(new segment(x, run_start(r), x, run_end(e, h), 1, 0));
            }
        }
    }
}

void append_wall_rects(const char* grid, std::uint16_t width, std::uint16_t height,
                       std::vector<rect*>& out) {
    const int w = width, h = height;
    // Taken cells become '.' in the copy, so each wall cell lands in one rectangle.
    std::string scratch(grid, static_cast<std::size_t>(w) * h);
    auto cell = [&](int r, int c) -> char& { return scratch[static_cast<std::size_t>(r) * w + c]; };
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            if (cell(r, c) != '0') continue;
            // Widest run right of (r, c), then every row below that is wall across that width:
            // rows "001x" and "0011" give n 2, k 2 at (0, 0), rows -240 to 260 and columns -240 to
            // 20.
            int n = 1;
            while (c + n < w && cell(r, c + n) == '0') cell(r, c + n++) = '.';
            int k = 1;
            for (; r + k < h; ++k) {
                bool full = true;
                for (int i = c; i < c + n && full; ++i) full = cell(r + k, i) == '0';
                if (!full) break;
                for (int i = c; i < c + n; ++i) cell(r + k, i) = '.';
            }
            out.push_back(
                new rect(run_start(r), run_end(r + k, h), run_start(c), run_end(c + n, w)));
        }
    }
}
