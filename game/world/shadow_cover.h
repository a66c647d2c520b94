// What of a box of the picture a light can still paint once its edge shadows are cast: the
// smallest rectangle around the pixels that no shadow volume covers. Depends on: nothing.
#pragma once
#include <utility>
#include <vector>

// Whole pixels of the picture, y up: columns x0 to x1 - 1, rows y0 to y1 - 1.
struct pixel_box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class shadow_cover {
  public:
    // Starts over for a box of the picture.
    void start(const pixel_box& box);
    // A shadow volume as its triangle strip draws it, corners in picture pixels.
    void add(const float x[4], const float y[4]);
    // The smallest box around every pixel of the box that the shadows may leave uncovered;
    // false when they cover all of it. A pixel counts as covered only when a shadow holds the
    // square of two pixels around its centre, so the rasteriser's rounding cannot uncover it.
    bool uncovered(pixel_box& out);

  private:
    // Convex, with 3 or 4 corners in order around it.
    struct polygon {
        int n;
        double x[4], y[4];
    };
    void add_polygon(int n, const double* x, const double* y);
    // The first and the last column of the band of rows from r0 that the shadows leave
    // uncovered; false when they cover it all.
    bool band(int r0, int& first, int& last);
    pixel_box box_;
    std::vector<polygon> shadows_;
    std::vector<std::pair<double, double>> spans_;
};
