// The UI mesh cache's parameters and the clamps the cache applies on
// creation and on every change: at most 10 instances per batch, a
// lock-and-evict limit of at least 0x40000 bytes, and a staging buffer of at
// least twice (vertex bytes per batch + 2 x indices per batch).
#pragma once

#include "platform/uikit/sui_render.h"

sui::MeshCacheParams UIClampMeshCacheParams(sui::MeshCacheParams params);
// The chunk sizes of a granularity: 5/9 for vertices rounded down to a
// multiple of 16, the rest for indices.
uint32_t UIVertexChunkBytes(uint32_t granularity);
uint32_t UIIndexChunkBytes(uint32_t granularity);
