// Two rules of the map renderer: how strongly a system's name is shown
// (by its population against the important-system threshold, fading past
// the name distance), and which 10-light-year cells a route segment
// between two systems passes through (the cells the map marks along
// plotted routes).
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "galaxy/model/system_address.h"
#include "src/core/maths/vector.h"

namespace map_renderer {

// clamp(ln(n + 1) / ln(m), 0.5, 1) for population n and threshold m, times
// 1 - min(1, max(0, x - d)) when the distance x exceeds d; {alpha, 0, 0, 0}.
oVector4 SystemNameAlpha(uint64_t population, uint32_t threshold, float distance, float maxNameDistance);

// Inserts the level-0 cells of p and q and every level-0 cell of the box
// between them whose cube overlaps the segment p-q (separating axes: the
// three coordinate axes and the segment's cross products with them, with a
// tolerance of 1.1920929e-7 on the cross-product axes).
void MarkSegmentCells(const oVector4& p, const oVector4& q, std::unordered_set<uint64_t>& cells);

}  // namespace map_renderer
