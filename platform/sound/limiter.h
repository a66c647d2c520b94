// The soft limiter at the end of the mix: transparent below about -3 dBFS, then bending every
// louder sample smoothly toward full scale, which it never passes. Depends on: <cmath>.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>

namespace soundsys {

constexpr float limiter_knee = 0.70794578f; // -3 dBFS

// Below the knee a sample passes bit for bit; above it x maps to knee + r * u / (1 + u) with
// r = 1 - knee and u = (x - knee) / r: slope 1 at the knee, rising ever slower toward 1 (written
// as 1 - 1 / (1 + u), which stays 1 for an infinite u). The sign is kept. Branch-free, so that
// the loop vectorizes.
inline void soft_limit(float* samples, size_t n) {
    constexpr float room = 1.0f - limiter_knee;
    for (size_t i = 0; i < n; ++i) {
        const float x = samples[i];
        const float a = std::fabs(x);
        const float u = std::max(a - limiter_knee, 0.0f) * (1.0f / room);
        const float y = std::min(a, limiter_knee) + room * (1.0f - 1.0f / (1.0f + u));
        samples[i] = std::copysign(std::min(y, 1.0f), x);
    }
}

} // namespace soundsys
