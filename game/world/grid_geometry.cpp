// The geometry of a level's grid of cells: the wall faces that block light and the rectangles the
// walls are drawn in. Depends on: level elements.
#include "world/grid_geometry.h"

#include <algorithm>
#include <string>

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

// Calls emit(top, bottom, left, right) for each rectangle in visit order, until it gives false.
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
            if (!emit(run_start(r), run_end(r + k, h), run_start(c), run_end(c + n, w))) return;
        }
    }
}

// Each kind is counted first, so that its storage is one allocation of the exact size: a huge
// map would otherwise pay for an allocation per element, or for the spare room of a growing one.
// The count stops one past the limit, which is all the caller needs to know.
template <class element, class visit_fn>
std::size_t make_elements(visit_fn visit, std::size_t limit, std::vector<element>& storage,
                          std::vector<element*>& out) {
    std::size_t total = 0;
    visit([&](auto...) { return ++total <= limit; });
    const std::size_t kept = std::min(total, limit);
    std::vector<element>().swap(storage);
    storage.reserve(kept);
    visit([&](auto... corners) {
        if (storage.size() == kept) return false;
        storage.emplace_back(corners...);
        return true;
    });
    out.reserve(out.size() + storage.size());
    for (element& e : storage) out.push_back(&e);
    return total;
}

} // namespace

std::size_t make_edge_segments(const char* grid, std::uint16_t width, std::uint16_t height,
                               std::size_t limit, std::vector<segment>& storage,
                               std::vector<segment*>& out) {
    return make_elements([&](auto&& emit) { visit_edges(grid, width, height, emit); }, limit,
                         storage, out);
}

std::size_t make_wall_rects(const char* grid, std::uint16_t width, std::uint16_t height,
                            std::size_t limit, std::vector<rect>& storage,
                            std::vector<rect*>& out) {
    return make_elements([&](auto&& emit) { visit_rects(grid, width, height, emit); }, limit,
                         storage, out);
}
