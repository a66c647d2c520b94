// Which wall edges have a box that meets a rectangle: a uniform grid of edge numbers, so that a
// frame draws only the shadows that can land in view. Depends on: level elements.
#include "world/edge_grid.h"

#include <algorithm>
#include <cmath>

namespace {

// Cell side tried first, doubled until the grid fits in max_cells. For bounds 0..1000 by 0..500 it
// gives 1000/64 → 15 + 1 = 16 columns and 500/64 → 7 + 1 = 8 rows, which makes 128 cells, so 64
// stays.
constexpr double first_cell = 64.0;
constexpr long max_cells = 1L << 20;
// An edge over more cells than this is tried by every query instead.
constexpr long max_cells_per_edge = 4096;
constexpr double max_coordinate = 1e7;

// An edge with any coordinate that fails this is odd: it is never placed in cells and every query
// returns it, so the grid bounds and the int cell numbers stay small.
bool placeable(double v) {
    return std::isfinite(v) && std::fabs(v) <= max_coordinate;
}

struct box {
    double left, top, right, bottom;
};

box box_of(const segment& s) {
    return {std::min<double>(s.x1, s.x2), std::min<double>(s.y1, s.y2),
            std::max<double>(s.x1, s.x2), std::max<double>(s.y1, s.y2)};
}

} // namespace

// Every query compares these two values with the list it is given, so they are stored before
// anything else. seen_ gets one zeroed mark per edge, and the query counter restarts.
void edge_grid::build(const std::vector<segment*>& edges) {
    built_from = edges.data();
    built_size = edges.size();
    cell_start_.clear();
    cell_edges_.clear();
    odd_edges_.clear();
    columns_ = rows_ = 0;
    seen_.assign(edges.size(), 0);
    query_ = 0;

    std::vector<std::uint32_t> placed;
    box all{0, 0, 0, 0};
    for (std::uint32_t i = 0; i < edges.size(); ++i) {
        const segment& s = *edges[i];
        if (!placeable(s.x1) || !placeable(s.y1) || !placeable(s.x2) || !placeable(s.y2)) {
            odd_edges_.push_back(i);
            continue;
        }
        const box b = box_of(s);
        // The first placed edge's box starts the union, so the zero-filled start never widens it.
        all = placed.empty() ? b
                             : box{std::min(all.left, b.left), std::min(all.top, b.top),
                                   std::max(all.right, b.right), std::max(all.bottom, b.bottom)};
        placed.push_back(i);
    }
    // With nothing placeable, columns_ stays 0 and meeting returns only the odd edges.
    if (placed.empty()) return;
    cell_ = first_cell;
    for (;;) {
        // The +1 keeps the far border inside the grid: a box ending at all.right lands in column
        // (right - left) / cell, which is at most columns_ - 1.
        columns_ = static_cast<int>((all.right - all.left) / cell_) + 1;
        rows_ = static_cast<int>((all.bottom - all.top) / cell_) + 1;
        if (static_cast<long>(columns_) * rows_ <= max_cells) break;
        cell_ *= 2;
    }
    left_ = all.left;
    top_ = all.top;

    struct span {
        int c0, c1, r0, r1;
    };
    auto span_of = [&](const box& b) {
        // Truncation equals floor here, because every placed box lies inside all, so x - left_ is
        // never negative.
        auto column = [&](double x) { return static_cast<int>((x - left_) / cell_); };
        auto row = [&](double y) { return static_cast<int>((y - top_) / cell_); };
        return span{column(b.left), column(b.right), row(b.top), row(b.bottom)};
    };
    // Counting sort over two passes. count[k + 1] counts the edges in cell k, and the prefix sums
    // then give each cell its run in cell_edges_. Counts 2, 0, 3 become offsets 0, 2, 2, 5.
    std::vector<std::uint32_t> count(static_cast<std::size_t>(columns_) * rows_ + 1, 0);
    std::vector<std::uint32_t> gridded;
    for (std::uint32_t i : placed) {
        const span s = span_of(box_of(*edges[i]));
        // A box over too many cells goes to the odd list, so one long edge cannot swell
        // cell_edges_.
        if (static_cast<long>(s.c1 - s.c0 + 1) * (s.r1 - s.r0 + 1) > max_cells_per_edge) {
            odd_edges_.push_back(i);
            continue;
        }
        for (int r = s.r0; r <= s.r1; ++r)
            for (int c = s.c0; c <= s.c1; ++c)
                ++count[static_cast<std::size_t>(r) * columns_ + c + 1];
        gridded.push_back(i);
    }
    for (std::size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
    cell_start_ = count;
    cell_edges_.resize(count.back());
    // count now serves as a write cursor per cell. gridded is rising, so each cell's run rises
    // too.
    for (std::uint32_t i : gridded) {
        const span s = span_of(box_of(*edges[i]));
        for (int r = s.r0; r <= s.r1; ++r)
            for (int c = s.c0; c <= s.c1; ++c)
                cell_edges_[count[static_cast<std::size_t>(r) * columns_ + c]++] = i;
    }
    // The odd list is filled by both passes, so it is sorted here for meeting's copy.
    std::sort(odd_edges_.begin(), odd_edges_.end());
}

const std::vector<std::uint32_t>& edge_grid::meeting(const std::vector<segment*>& edges, float left,
                                                     float top, float right, float bottom) {
    // The grid is keyed only on buffer and size, so it relies on the edges not moving in place.
    if (built_from != edges.data() || built_size != edges.size()) build(edges);
    found_.clear();
    // A rectangle that is not a number meets everything.
    if (std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom)) {
        for (std::uint32_t i = 0; i < edges.size(); ++i) found_.push_back(i);
        return found_;
    }
    // Bumping query_ makes every older mark stale without clearing seen_. On wrap the marks are
    // cleared once and counting restarts at 1, so 0 never matches a live query.
    if (++query_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        query_ = 1;
    }
    found_ = odd_edges_;
    for (std::uint32_t i : odd_edges_) seen_[i] = query_;
    if (columns_ == 0) return found_;

    // floor, not truncation, because the rectangle may start left of or above the grid. Here left_
    // - 10 with cell 64 gives -0.156 → -1, which is clamped to 0 below.
    const double first_column = std::floor((left - left_) / cell_);
    const double last_column = std::floor((right - left_) / cell_);
    const double first_row = std::floor((top - top_) / cell_);
    const double last_row = std::floor((bottom - top_) / cell_);
    if (last_column < 0 || last_row < 0 || first_column >= columns_ || first_row >= rows_)
        return found_;
    const int c0 = static_cast<int>(std::max(first_column, 0.0));
    const int c1 = static_cast<int>(std::min(last_column, columns_ - 1.0));
    const int r0 = static_cast<int>(std::max(first_row, 0.0));
    const int r1 = static_cast<int>(std::min(last_row, rows_ - 1.0));
    const std::size_t odd = found_.size();
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const std::size_t cell = static_cast<std::size_t>(r) * columns_ + c;
            for (std::uint32_t k = cell_start_[cell]; k < cell_start_[cell + 1]; ++k) {
                const std::uint32_t i = cell_edges_[k];
                // An edge listed in several of the visited cells is tested once.
                if (seen_[i] == query_) continue;
                seen_[i] = query_;
                const box b = box_of(*edges[i]);
                // Cells are coarse, so each candidate's box is tested exactly, borders included.
                if (b.left <= right && b.right >= left && b.top <= bottom && b.bottom >= top)
                    found_.push_back(i);
            }
        }
    // Row-by-row cells yield numbers out of order after the odd ones; only a lone gridded edge
    // skips the sort.
    if (odd > 0 || found_.size() > 1) std::sort(found_.begin(), found_.end());
    return found_;
}
