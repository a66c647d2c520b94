// A frame clock for running scene loops in tests: its time moves only when the loop waits, the
// waits are counted, and the frame-rate figures draw nothing. Depends on: lumo frame clock.
#pragma once
#include "fps.h"

namespace stepped_clock {

inline double now = 0;
inline int waits = 0;

// The hooks to put in lumo::fps_clock_hooks(); the caller keeps the old ones to put back.
inline lumo::fps_hooks hooks() {
    return {[] { return now; },
            [](double seconds) {
                now += seconds;
                ++waits;
            },
            [](float, unsigned char, float, float, float, unsigned char) {},
            [](float, float, float, float) {}};
}

} // namespace stepped_clock
