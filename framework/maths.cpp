// Small math helpers, the 15-bit pseudo-random generator, and opening a web address.
// Depends on: <cmath>; the platform's browser launcher.
#include "maths.h"

#include "browser.h"

#include <algorithm>
#include <cmath>

namespace {

// A 15-bit linear congruential generator: the same output range (0..32767) on every platform,
// which the random helpers' arithmetic relies on.
std::uint32_t random_state = 1;
constexpr int random_top = 32767;

int next_random() {
    random_state = random_state * 1103515245u + 12345u;
    return static_cast<int>((random_state >> 16) & 0x7FFFu);
}

// The remainder is taken at once: stepping by whole periods would take forever far out (a
// double a trillion periods away) and gather rounding on the way. A value a whole number of
// periods above the range ends on hi, one below it on lo, as stepping would leave them.
template <class T> T wrap_real(T x, T lo, T hi) {
    if (!(lo < hi)) return lo;
    if (x >= lo && x <= hi) return x;
    if (!std::isfinite(x)) return lo;
    const T p = hi - lo;
    const T r = std::fmod(x - lo, p);
    T w;
    if (x > hi)
        w = r == 0 ? hi : lo + r;
    else
        w = r == 0 ? lo : lo + (r + p);
    // Rounding in x - lo or in the sums must not leave the range.
    return std::min(std::max(w, lo), hi);
}

} // namespace

int mini(int a, int b) {
    return a < b ? a : b;
}
float minf(float a, float b) {
    return b > a ? a : b;
}
double mind(double a, double b) {
    return b > a ? a : b;
}
int maxi(int a, int b) {
    return b < a ? a : b;
}
float maxf(float a, float b) {
    return a > b ? a : b;
}
double maxd(double a, double b) {
    return a > b ? a : b;
}

int clampi(int x, int lo, int hi) {
    if (x < lo) return lo;
    if (x < hi) return x;
    return hi;
}
float clampf(float x, float lo, float hi) {
    if (lo > x) return lo;
    if (x > hi) return hi;
    return x;
}
double clampd(double x, double lo, double hi) {
    if (lo > x) return lo;
    if (x > hi) return hi;
    return x;
}

int wrapi(int x, int lo, int hi) {
    if (hi < lo) return lo;
    // Wide enough that no range of ints overflows.
    const long long n = static_cast<long long>(hi) - lo + 1;
    const long long r = (static_cast<long long>(x) - lo) % n;
    return static_cast<int>(r >= 0 ? lo + r : hi + 1 + r);
}
float wrapf(float x, float lo, float hi) {
    return wrap_real(x, lo, hi);
}
double wrapd(double x, double lo, double hi) {
    return wrap_real(x, lo, hi);
}

float mix(float x0, float x1, float y0, float y1, float x) {
    return y0 + (y0 - y1) / (x0 - x1) * (x - x0);
}

float calc_distance_fast(float x1, float y1, float x2, float y2) {
    return (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
}
float calc_distance(float x1, float y1, float x2, float y2) {
    return static_cast<float>(std::sqrt(static_cast<double>(calc_distance_fast(x1, y1, x2, y2))));
}
float calc_angle(float x1, float y1, float x2, float y2) {
    return static_cast<float>(std::atan2(static_cast<double>(y2 - y1), x2 - x1));
}

float point_distance_from_line(float px, float py, float x1, float y1, float x2, float y2) {
    if (x1 == x2) return std::fabs(px - x1);
    const double k = static_cast<double>(y1 - y2) / (x2 - x1);
    const double c = static_cast<double>(x1) * (y2 - y1) / (x2 - x1);
    return static_cast<float>(std::fabs(k * px + py + c - y1) / std::sqrt(k * k + 1));
}

bool is_power_of_two(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

void get_hue(float& r, float& g, float& b, double hue) {
    const double a = (hue / 6 - std::floor(hue / 6)) * 6;
    if (a < 1)
        r = 1;
    else if (a > 5)
        r = 1;
    else if (a < 2)
        r = static_cast<float>(2 - a);
    else if (a > 4)
        r = static_cast<float>(a - 4);
    else
        r = 0;

    if (a < 1)
        g = static_cast<float>(a);
    else if (a < 3)
        g = 1;
    else if (a < 4)
        g = static_cast<float>(4 - a);
    else
        g = 0;

    if (a > 5)
        b = static_cast<float>(6 - a);
    else if (a > 3)
        b = 1;
    else if (a > 2)
        b = static_cast<float>(a - 2);
    else
        b = 0;
}

double smooth_transition(double t) {
    return 0.5 - 0.5 * std::cos(t * 3.14159265);
}

double randomd(double lo, double hi) {
    const double u = static_cast<double>(next_random()) / random_top;
    return lo + u * (hi - lo);
}
float randomf(float lo, float hi) {
    const float u = static_cast<float>(next_random()) / random_top;
    return lo + u * (hi - lo);
}

int randomi(int lo, int hi) {
    // No whole number can be accepted; the retry below would never end.
    if (hi < lo) return lo;
    const float count = static_cast<float>(static_cast<long long>(hi) - lo + 1);
    const float base = static_cast<float>(lo);
    for (;;) {
        const float u = randomf(0, 1);
        const float v = u * count + base;
        const long long n = static_cast<long long>(v);
        if (n <= hi) return static_cast<int>(n);
        // Only a draw of exactly 1 should land above hi; float rounding of a huge range can
        // too, and retrying would then never end.
        if (u < 1) return hi;
    }
}

namespace lumo {

void seed_random(unsigned seed) {
    random_state = seed;
}

void open_website(const char* address) {
    platform::open_address(address);
}

} // namespace lumo
