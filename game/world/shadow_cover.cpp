// What of a box of the picture a light can still paint once its edge shadows are cast: the
// smallest rectangle around the pixels that no shadow volume covers. Depends on: nothing.
#include "world/shadow_cover.h"

#include <algorithm>
#include <cmath>

namespace {

// Rows are taken a few at a time: a finer cut costs more than the pixels it could spare.
constexpr int band_rows = 4;
// Room for the rounding of the transforms, the clipping of long volumes and the rasteriser's
// snapping, in pixels.
constexpr double margin = 1.0;
// Past this many volumes working out the cover costs more than the pixels it could spare.
constexpr std::size_t max_shadows = 512;
// Beyond this a corner says more about a broken map than about the picture.
constexpr double max_coordinate = 1e6;

// Where the horizontal line at y meets a convex polygon: from l to r. False when it misses.
bool extent(int n, const double* x, const double* y, double at, double& l, double& r) {
    bool hit = false;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        if ((y[i] > at && y[j] > at) || (y[i] < at && y[j] < at)) continue;
        double a, b;
        if (y[i] == y[j]) {
            a = x[i];
            b = x[j];
        } else {
            a = b = x[i] + (at - y[i]) * (x[j] - x[i]) / (y[j] - y[i]);
        }
        if (!hit) l = r = a;
        hit = true;
        l = std::min({l, a, b});
        r = std::max({r, a, b});
    }
    return hit;
}

double cross(const double* x, const double* y, int a, int b, int c) {
    return (x[b] - x[a]) * (y[c] - y[b]) - (y[b] - y[a]) * (x[c] - x[b]);
}

} // namespace

void shadow_cover::start(const pixel_box& box) {
    box_ = box;
    shadows_.clear();
}

void shadow_cover::add_polygon(int n, const double* x, const double* y) {
    polygon p{n, {}, {}};
    for (int i = 0; i < n; ++i) {
        p.x[i] = x[i];
        p.y[i] = y[i];
    }
    shadows_.push_back(p);
}

void shadow_cover::add(const float xs[4], const float ys[4]) {
    // The strip's triangles are corners 0 1 2 and 1 2 3; around the whole that is 0 1 3 2.
    const int order[4] = {0, 1, 3, 2};
    double x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = xs[order[i]];
        y[i] = ys[order[i]];
        if (!(std::fabs(x[i]) <= max_coordinate && std::fabs(y[i]) <= max_coordinate)) return;
    }
    bool positive = false, negative = false;
    for (int i = 0; i < 4; ++i) {
        const double c = cross(x, y, i, (i + 1) % 4, (i + 2) % 4);
        positive = positive || c > 0;
        negative = negative || c < 0;
    }
    if (positive != negative) {
        add_polygon(4, x, y);
        return;
    }
    // Folded or flat: each triangle alone, which is all that can be said for sure.
    const double ax[3] = {xs[0], xs[1], xs[2]}, ay[3] = {ys[0], ys[1], ys[2]};
    const double bx[3] = {xs[1], xs[2], xs[3]}, by[3] = {ys[1], ys[2], ys[3]};
    add_polygon(3, ax, ay);
    add_polygon(3, bx, by);
}

bool shadow_cover::band(int r0, int& first, int& last) {
    const int r1 = std::min(r0 + band_rows, box_.y1) - 1;
    const double ya = r0 + 0.5 - margin, yb = r1 + 0.5 + margin;
    // A convex polygon holds the band's rectangle over the columns where it holds the band's
    // top and bottom lines both.
    spans_.clear();
    for (const polygon& p : shadows_) {
        double la, ra, lb, rb;
        if (!extent(p.n, p.x, p.y, ya, la, ra) || !extent(p.n, p.x, p.y, yb, lb, rb)) continue;
        const double lo = std::max(la, lb) + margin, hi = std::min(ra, rb) - margin;
        if (lo <= hi) spans_.emplace_back(lo, hi);
    }
    std::sort(spans_.begin(), spans_.end());
    // The first and the last column whose centre no span holds.
    first = box_.x0;
    for (const auto& s : spans_) {
        if (s.first > first + 0.5) break;
        if (s.second >= first + 0.5) first = static_cast<int>(std::floor(s.second - 0.5)) + 1;
    }
    if (first >= box_.x1) return false;
    last = box_.x1 - 1;
    std::sort(spans_.begin(), spans_.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& s : spans_) {
        if (s.second < last + 0.5) break;
        if (s.first <= last + 0.5) last = static_cast<int>(std::ceil(s.first - 0.5)) - 1;
    }
    return true;
}

bool shadow_cover::uncovered(pixel_box& out) {
    out = box_;
    if (shadows_.size() > max_shadows) return box_.x1 > box_.x0 && box_.y1 > box_.y0;
    // The lowest and the highest band with a pixel left bound the rows; the columns then need
    // only the bands between them, and none once the columns span the whole box. A light in
    // the open is done after two bands.
    const int bands = (box_.y1 - box_.y0 + band_rows - 1) / band_rows;
    auto start_of = [&](int b) { return box_.y0 + b * band_rows; };
    int low = 0, first = 0, last = 0;
    while (low < bands && !band(start_of(low), first, last)) ++low;
    if (low == bands) return false;
    out = {first, start_of(low), last + 1, std::min(start_of(low + 1), box_.y1)};
    auto widen = [&] {
        out.x0 = std::min(out.x0, first);
        out.x1 = std::max(out.x1, last + 1);
    };
    int high = bands - 1;
    while (high > low && !band(start_of(high), first, last)) --high;
    if (high > low) {
        widen();
        out.y1 = std::min(start_of(high + 1), box_.y1);
    }
    for (int b = low + 1; b < high && (out.x0 > box_.x0 || out.x1 < box_.x1); ++b)
        if (band(start_of(b), first, last)) widen();
    return true;
}
