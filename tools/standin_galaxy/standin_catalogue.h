// The stars the stand-in catalogue always holds: the Sun ("Sol"), the
// reference point at the centre of level-0 cell (4998, 4098, 2410), listed
// first in its level-3 cell (address 10477373803).
#pragma once

#include <vector>

#include "tools/standin_galaxy/star_data_writer.h"

namespace standin {

// The reference position, 1/32 LY.
inline constexpr int32_t kReferencePosition[3] = {4998 * 320 + 160, 4098 * 320 + 160, 2410 * 320 + 160};

CatalogueStar MakeSol();

}  // namespace standin
