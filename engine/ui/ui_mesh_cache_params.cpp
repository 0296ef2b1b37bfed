/*
 * Clamps the UI mesh cache's sizes and divides a granularity into vertex and index bytes.
 */
#include "engine/ui/ui_mesh_cache_params.h"

#include <algorithm>

sui::MeshCacheParams UIClampMeshCacheParams(sui::MeshCacheParams p) {
  p.maxBatchInstances = std::min<uint32_t>(p.maxBatchInstances, 10);
  p.lockEvictSizeLimit = std::max<uint32_t>(p.lockEvictSizeLimit, 0x40000);
  const uint64_t staging = 2 * (uint64_t{p.maxVerticesSizeInBatch} + 2 * uint64_t{p.maxIndicesInBatch});
  if (p.stagingBufferSize < staging) p.stagingBufferSize = static_cast<uint32_t>(std::min<uint64_t>(staging, ~0u));
  return p;
}

uint32_t UIVertexChunkBytes(uint32_t granularity) {
  // The product is taken in 64 bits so it cannot wrap; 0x300000 gives 1,747,626, which the mask
  // lowers to 1,747,616.
  return static_cast<uint32_t>(uint64_t{granularity} * 5 / 9) & ~15u;
}

// The rest of the granularity (4/9 of it, 1,398,112 bytes for 0x300000).
uint32_t UIIndexChunkBytes(uint32_t granularity) { return (granularity - UIVertexChunkBytes(granularity)) & ~15u; }
