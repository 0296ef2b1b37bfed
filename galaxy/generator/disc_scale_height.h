// The gas scale height of a flared accretion disc.
#pragma once

#include "galaxy/generator/wide_float.h"

// H = 0.033 AU x (r / 1 AU)^1.25 for a radius r in metres; the result in
// metres. r = 0 gives 0.
WideFloat DiscScaleHeight(const WideFloat& radius);
