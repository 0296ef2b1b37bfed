// The tween engine's transition functions: each takes (t elapsed time, b
// start value, c change, d duration) and answers the value at t. Entry 0 is
// linear; then for each family in the order back, bounce, circular, cubic,
// elastic, exponential, quadratic, quartic, quintic, sine come four
// entries: in, out, in-out, out-in (entries 1-40). An out-in entry is the
// family's out equation over the first half (2t, b, c/2, d) and its in
// equation over the second (2t - d, b + c/2, c/2, d).
//
// Constants: back overshoot 1.70158 (in-out 2.5949094); elastic period
// 0.3 d (in-out 0.45 d), amplitude c, phase period / 4; bounce breaks at
// 1/2.75, 2/2.75 and 2.5/2.75 with the factor 7.5625. The exponential
// entries are offset by 0.001 c so that they meet their end values within
// that much.
//
// Threads: any (pure functions).
#pragma once

#include <cstdint>

using UITransition = double (*)(double t, double b, double c, double d);

constexpr uint32_t kUITransitionCount = 41;

// The transition of an index; null past the table.
UITransition UITransitionAt(uint32_t index);
