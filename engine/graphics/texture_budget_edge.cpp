/*
 * Keeps one shared edge length within its limits: storing 8 gives 32, and 9000 gives 4096.
 */
#include "engine/graphics/texture_budget_edge.h"

#include <algorithm>

namespace {
uint32_t gTextureBudgetEdge = kTextureBudgetEdgeDefault;
}  // namespace

uint32_t GetTextureBudgetEdge() { return gTextureBudgetEdge; }

void SetTextureBudgetEdge(uint32_t edge) {
  gTextureBudgetEdge = std::clamp(edge, kTextureBudgetEdgeMinimum, kTextureBudgetEdgeMaximum);
}
