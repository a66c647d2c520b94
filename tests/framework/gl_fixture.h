// Helpers for the tests that draw into a real window: pixel read-back and a capture of the
// vertices OpenGL receives (feedback mode). Depends on: GLEW, the framework's window module.
#pragma once
#include <GL/glew.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace gl_fixture {

using rgba = std::array<unsigned char, 4>;

// The back buffer as drawn so far; pixel (x, y) counts from the window's bottom-left.
struct frame {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;
    rgba at(int x, int y) const {
        const unsigned char* p = &bytes[((size_t)y * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Pixel (x, y) counted from the top-left, as a y-down projection places it.
    rgba at_top(int x, int y) const { return at(x, height - 1 - y); }
    bool all_black() const {
        for (size_t i = 0; i < bytes.size(); i += 4)
            if (bytes[i] || bytes[i + 1] || bytes[i + 2]) return false;
        return true;
    }
};

// Each colour channel summed over the whole frame: red, green, blue.
inline std::array<double, 3> channel_sums(const frame& f) {
    std::array<double, 3> sums{};
    for (size_t i = 0; i < f.bytes.size(); i += 4)
        for (int c = 0; c < 3; ++c) sums[c] += f.bytes[i + c];
    return sums;
}

inline frame read_frame() {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    frame f;
    f.width = vp[2];
    f.height = vp[3];
    f.bytes.resize((size_t)f.width * f.height * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, f.width, f.height, GL_RGBA, GL_UNSIGNED_BYTE, f.bytes.data());
    return f;
}

// Lit pixels' bounds, in window pixels from the bottom-left; all -1 when nothing is lit.
struct bounds {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};
inline bounds lit_bounds(const frame& f) {
    bounds b;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            rgba p = f.at(x, y);
            if (!p[0] && !p[1] && !p[2]) continue;
            if (b.x0 < 0 || x < b.x0) b.x0 = x;
            if (b.y0 < 0 || y < b.y0) b.y0 = y;
            if (x > b.x1) b.x1 = x;
            if (y > b.y1) b.y1 = y;
        }
    return b;
}

// One vertex as OpenGL received it: window position, texture coordinate and colour.
struct vertex {
    float x, y, s, t;
    float r = 0, g = 0, b = 0, a = 0;
};

// Runs draw in feedback mode and returns the vertices of the triangles it made, in the order
// they came (a strip of four vertices gives two triangles, six vertices).
template <class F> std::vector<vertex> capture(F draw) {
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer((GLsizei)buffer.size(), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    GLint n = glRenderMode(GL_RENDER);
    std::vector<vertex> out;
    const int per_vertex = 3 + 4 + 4;
    for (GLint i = 0; i < n;) {
        GLint token = (GLint)buffer[i++];
        if (token == GL_POLYGON_TOKEN) {
            GLint count = (GLint)buffer[i++];
            for (GLint v = 0; v < count; ++v, i += per_vertex)
                out.push_back({buffer[i], buffer[i + 1], buffer[i + 7], buffer[i + 8],
                               buffer[i + 3], buffer[i + 4], buffer[i + 5], buffer[i + 6]});
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            break; // points and lines are never drawn here
        }
    }
    return out;
}

// The distinct vertices in order of first appearance: a strip's vertices as they were sent.
inline std::vector<vertex> strip_order(const std::vector<vertex>& triangles) {
    std::vector<vertex> out;
    for (const vertex& v : triangles) {
        bool seen = false;
        for (const vertex& o : out)
            if (o.x == v.x && o.y == v.y && o.s == v.s && o.t == v.t) seen = true;
        if (!seen) out.push_back(v);
    }
    return out;
}

// A test picture in which every pixel has its own colour, so a shift by one pixel shows.
inline unsigned char pattern(int x, int y, int c) {
    switch (c) {
    case 0:
        return static_cast<unsigned char>(x * 7 + y * 3);
    case 1:
        return static_cast<unsigned char>(x ^ (y * 5));
    default:
        return static_cast<unsigned char>(x / 3 + y * 11);
    }
}

// Draws the pattern over the lower-left w x h pixels with no program or blending; returns it as
// RGB rows, bottom row first.
inline std::vector<unsigned char> paint_pattern(int w, int h) {
    std::vector<unsigned char> p(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                p[(static_cast<size_t>(y) * w + x) * 3 + c] = pattern(x, y, c);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, w, h);
    glRasterPos2f(-1, -1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(w, h, GL_RGB, GL_UNSIGNED_BYTE, p.data());
    return p;
}

} // namespace gl_fixture
