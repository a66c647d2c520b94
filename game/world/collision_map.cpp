// The solidity rule: a wall cell is solid only where some light reaches the point with neither
// the shadow disc nor a wall edge in the way. Depends on: level elements, maths.
#include "world/collision_map.h"

#include "maths.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double cell_size = 20.0;
constexpr long max_cells = 1L << 22;
// Entries in the cells' edge lists, or two an edge if that is more: long edges would otherwise
// fill the index with copies of themselves (a million edges 30 cells long make 16 million), so
// the cells grow instead.
constexpr std::size_t max_entries = std::size_t(1) << 22;
// Coordinates beyond this (and anything not finite) go to the plain edge walk.
constexpr double max_coordinate = 1e9;
// Single-precision unit roundoff.
constexpr double roundoff = 1.0 / 16777216.0;

int cell_of(float v, std::uint16_t n) {
    const double q = static_cast<double>(v) / 10.0;
    if (!(q >= 0)) return 0;
    if (q >= n) return n - 1;
    return static_cast<int>(q);
}

bool axis_aligned(const segment& s) {
    return s.x1 == s.x2 || s.y1 == s.y2;
}

bool finite_within(double v, double limit) {
    return std::isfinite(v) && std::fabs(v) <= limit;
}

} // namespace

collision_map::collision_map(const std::vector<segment*>& segments,
                             const std::vector<light>& lights, light* const& shadow_caster,
                             const char* grid, std::uint16_t width, std::uint16_t height)
    : segments(segments), lights(lights), shadow_caster(shadow_caster), grid(grid), width(width),
      height(height) {}

bool collision_map::is_solid(float x, float y) const {
    if (!grid || width == 0 || height == 0) return false;
    const int row = cell_of(y, height);
    const int column = cell_of(x, width);
    if (grid[static_cast<std::size_t>(row) * width + column] != '0') return false;
    if (lights.empty()) return false;
    for (const light& l : lights) {
        if (l.is_exit()) continue;
        const float size = l.get_size();
        if (!(size > 0)) continue;
        const float lx = l.get_x();
        const float ly = l.get_y();
        const float d2 = calc_distance_fast(x, y, lx, ly);
        if (d2 > size * size) continue;
        if (const light* disc = shadow_caster) {
            const float cx = disc->get_x();
            const float cy = disc->get_y();
            const float r = disc->get_size();
            if (r >= point_distance_from_line(cx, cy, x, y, lx, ly)) {
                const float to_point = calc_distance_fast(cx, cy, x, y);
                const float to_light = calc_distance_fast(cx, cy, lx, ly);
                const float farther = to_point > to_light ? to_point : to_light;
                const float nearer = to_point < to_light ? to_point : to_light;
                if (d2 + r * r >= farther || r * r >= nearer) continue;
            }
        }
        if (!edges_block(x, y, lx, ly)) return true;
    }
    return false;
}

bool collision_map::edges_block_listed(float px, float py, float lx, float ly) const {
    for (const segment* s : segments)
        if (s->blocks(px, py, lx, ly)) return true;
    return false;
}

void collision_map::build_index() const {
    edge_index& ix = index_;
    ix = edge_index{};
    ix.built_from = segments.data();
    ix.built_size = segments.size();

    // Edges without a normal never block a finite path; odd ones are tried for every path.
    std::vector<std::uint32_t> indexed;
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    for (std::uint32_t i = 0; i < segments.size(); ++i) {
        const segment& s = *segments[i];
        if (s.normal_x == 0 && s.normal_y == 0) continue;
        const bool plain = axis_aligned(s) && finite_within(s.x1, max_coordinate) &&
                           finite_within(s.y1, max_coordinate) &&
                           finite_within(s.x2, max_coordinate) &&
                           finite_within(s.y2, max_coordinate);
        if (!plain) {
            ix.other_edges.push_back(i);
            continue;
        }
        const double lo_x = std::min(s.x1, s.x2), hi_x = std::max(s.x1, s.x2);
        const double lo_y = std::min(s.y1, s.y2), hi_y = std::max(s.y1, s.y2);
        if (indexed.empty()) {
            min_x = lo_x, max_x = hi_x, min_y = lo_y, max_y = hi_y;
        } else {
            min_x = std::min(min_x, lo_x), max_x = std::max(max_x, hi_x);
            min_y = std::min(min_y, lo_y), max_y = std::max(max_y, hi_y);
        }
        ix.longest = std::max(ix.longest, std::max(std::fabs(s.dir_x), std::fabs(s.dir_y)));
        indexed.push_back(i);
    }
    if (indexed.empty()) return;
    ix.extent =
        static_cast<float>(std::max(std::max(std::fabs(min_x), std::fabs(max_x)),
                                    std::max(std::fabs(min_y), std::max(std::fabs(max_y), 1.0))));

    // The cells an edge's box meets at a cell size, summed over the edges, up to the bound.
    const std::size_t entry_bound = std::max(max_entries, 2 * indexed.size());
    auto entries_within_bound = [&](double size) {
        std::size_t entries = 0;
        for (std::uint32_t i : indexed) {
            const segment& s = *segments[i];
            auto span = [&](double lo, double hi, double origin) {
                return static_cast<std::size_t>(std::floor((hi - origin) / size) -
                                                std::floor((lo - origin) / size)) +
                       1;
            };
            entries += span(std::min(s.x1, s.x2), std::max(s.x1, s.x2), min_x) *
                       span(std::min(s.y1, s.y2), std::max(s.y1, s.y2), min_y);
            if (entries > entry_bound) return false;
        }
        return true;
    };
    double size = cell_size;
    for (;;) {
        ix.columns = static_cast<int>((max_x - min_x) / size) + 1;
        ix.rows = static_cast<int>((max_y - min_y) / size) + 1;
        if (static_cast<long>(ix.columns) * ix.rows <= max_cells && entries_within_bound(size))
            break;
        size *= 2;
    }
    ix.left = min_x;
    ix.top = min_y;
    ix.cell = size;

    auto column_of = [&](double x) {
        return std::clamp(static_cast<int>(std::floor((x - ix.left) / ix.cell)), 0, ix.columns - 1);
    };
    auto row_of = [&](double y) {
        return std::clamp(static_cast<int>(std::floor((y - ix.top) / ix.cell)), 0, ix.rows - 1);
    };
    const std::size_t cells = static_cast<std::size_t>(ix.columns) * ix.rows;
    std::vector<std::uint32_t> count(cells + 1, 0);
    auto each_cell = [&](const segment& s, auto&& fn) {
        const int c0 = column_of(std::min(s.x1, s.x2)), c1 = column_of(std::max(s.x1, s.x2));
        const int r0 = row_of(std::min(s.y1, s.y2)), r1 = row_of(std::max(s.y1, s.y2));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) fn(static_cast<std::size_t>(r) * ix.columns + c);
    };
    for (std::uint32_t i : indexed)
        each_cell(*segments[i], [&](std::size_t cell) { ++count[cell + 1]; });
    for (std::size_t c = 0; c < cells; ++c) count[c + 1] += count[c];
    ix.cell_start = count;
    ix.cell_edges.assign(count[cells], nullptr);
    for (std::uint32_t i : indexed)
        each_cell(*segments[i],
                  [&](std::size_t cell) { ix.cell_edges[count[cell]++] = segments[i]; });
}

bool collision_map::edges_block(float px, float py, float lx, float ly) const {
    if (segments.empty()) return false;
    if (index_.built_from != segments.data() || index_.built_size != segments.size()) build_index();
    edge_index& ix = index_;

    if (!finite_within(px, max_coordinate) || !finite_within(py, max_coordinate) ||
        !finite_within(lx, max_coordinate) || !finite_within(ly, max_coordinate))
        return edges_block_listed(px, py, lx, ly);
    const float ex = lx - px;
    const float ey = ly - py;
    // A path straight up or down is never blocked: the crossing is not a number.
    if (ex == 0) return false;
    if (ey != 0 && std::fabs(ey) < 1e-12 * std::fabs(ex)) return edges_block_listed(px, py, lx, ly);

    for (std::uint32_t e : ix.other_edges)
        if (segments[e]->blocks(px, py, lx, ly)) return true;
    if (ix.columns == 0) return false;

    // An edge can only block when the crossing of the two lines lies within the edge and on the
    // path, up to the rounding of the single-precision test. Its error along the edge stays
    // below tol; along the path it grows as the path turns upright (the test divides by ex),
    // so the path is lengthened by reach at both ends and thickened by tol.
    const double len = std::sqrt(static_cast<double>(ex) * ex + static_cast<double>(ey) * ey);
    const double tol = 64 * roundoff * (ix.longest + len) + 1e-6;
    const double reach = tol * len / std::fabs(ex);
    const double margin = tol + 1e-6 * (1.0 + ix.extent + std::max(std::fabs(px), std::fabs(py)) +
                                        std::max(std::fabs(lx), std::fabs(ly)));
    const double ux = ex / len, uy = ey / len;
    const double ax = px - reach * ux, ay = py - reach * uy;
    const double bx = lx + reach * ux, by = ly + reach * uy;

    const bool along_x = std::fabs(ex) >= std::fabs(ey);
    // Walk slabs of cells across the major axis, from the point's end towards the light.
    const double a_major = along_x ? ax : ay, b_major = along_x ? bx : by;
    const double a_minor = along_x ? ay : ax;
    const double slope = along_x ? static_cast<double>(ey) / ex : static_cast<double>(ex) / ey;
    const double major_origin = along_x ? ix.left : ix.top;
    const double minor_origin = along_x ? ix.top : ix.left;
    const int major_cells = along_x ? ix.columns : ix.rows;
    const int minor_cells = along_x ? ix.rows : ix.columns;
    const double lo = std::min(a_major, b_major), hi = std::max(a_major, b_major);
    const double first = std::floor((lo - margin - major_origin) / ix.cell);
    const double last = std::floor((hi + margin - major_origin) / ix.cell);
    if (last < 0 || first >= major_cells) return false;
    const int s0 = static_cast<int>(std::max(first, 0.0));
    const int s1 = static_cast<int>(std::min(last, major_cells - 1.0));
    // Past this many slabs the plain walk is cheaper.
    if (static_cast<std::size_t>(s1 - s0 + 1) > segments.size() + 16)
        return edges_block_listed(px, py, lx, ly);

    const int step = b_major >= a_major ? 1 : -1;
    for (int slab = step > 0 ? s0 : s1; slab >= s0 && slab <= s1; slab += step) {
        const double from = std::max(lo, major_origin + slab * ix.cell - margin);
        const double to = std::min(hi, major_origin + (slab + 1) * ix.cell + margin);
        if (from > to) continue;
        const double m0 = a_minor + (from - a_major) * slope;
        const double m1 = a_minor + (to - a_major) * slope;
        const double r0 = std::floor((std::min(m0, m1) - margin - minor_origin) / ix.cell);
        const double r1 = std::floor((std::max(m0, m1) + margin - minor_origin) / ix.cell);
        if (r1 < 0 || r0 >= minor_cells) continue;
        const int c0 = static_cast<int>(std::max(r0, 0.0));
        const int c1 = static_cast<int>(std::min(r1, minor_cells - 1.0));
        for (int other = c0; other <= c1; ++other) {
            const int column = along_x ? slab : other;
            const int row = along_x ? other : slab;
            const std::size_t cell = static_cast<std::size_t>(row) * ix.columns + column;
            for (std::uint32_t k = ix.cell_start[cell]; k < ix.cell_start[cell + 1]; ++k)
                if (ix.cell_edges[k]->blocks(px, py, lx, ly)) return true;
        }
    }
    return false;
}
