// The checks of the planet and star look-data records before they are
// read: every slot must point inside the record's block (4-byte aligned),
// every array's count x size (in 64-bit arithmetic) must fit, every text
// must end inside the block, a star record must hold its 162 words, and the
// kind-0 sub-lists of the mapping rules may nest at most 8 deep and never
// loop. A record that fails is refused whole, with the reason; the checks
// read nothing outside the view.
//
// The view is the block's bytes (the resource arena's block, or bytes a
// test or fuzzer hands in, slots being offsets into them). Pure functions,
// any thread.
#pragma once

#include <cstdint>

#include "galaxy/bodydata/planet_data_formats.h"
#include "src/core/text/string.h"

namespace planet_data_checks {

constexpr uint32_t kMaxConditionDepth = 8;

// A PlanetVisOverrideList at `root`.
bool CheckOverrideList(const RecordView& view, uint32_t root, oStringA* reason);
// A PlanetMapping at `root`.
bool CheckMapping(const RecordView& view, uint32_t root, oStringA* reason);
// A Star record at `root` (the bytes from root to the block's end).
bool CheckStar(const RecordView& view, uint32_t root, oStringA* reason);

}  // namespace planet_data_checks
