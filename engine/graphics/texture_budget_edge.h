// TextureBudgetEdge: the edge length whose square is the per-frame pixel
// budget of the body texture work queue. The "Planets" quality level writes
// its WorkPerFrame value here, limited to 32..4096; 256 until a level is
// applied. Written on the RunLoop thread; read by the queue on the same
// thread.
#pragma once

#include <cstdint>

constexpr uint32_t kTextureBudgetEdgeDefault = 256;
constexpr uint32_t kTextureBudgetEdgeMinimum = 32;
constexpr uint32_t kTextureBudgetEdgeMaximum = 4096;

uint32_t GetTextureBudgetEdge();
// Stores the value limited to 32..4096.
void SetTextureBudgetEdge(uint32_t edge);
