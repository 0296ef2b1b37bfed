// Splitting of oversized triangles: the first pass of the triangle mesh
// build. Every triangle with an edge longer than 100 units is cut at the
// midpoint of its longest edge until none is left.
//
// Runs on the calling thread on the build's own working arrays, which it
// replaces (and frees) only when it succeeds; the buffers are blocks of the
// given arena. When the mesh would pass 65534 vertices or 32766 triangles it
// gives up, changes nothing and, when asked, reports a Warning. Records must
// be at least 12 bytes; indices must lie below the vertex count (the build
// checks both before it calls).
#pragma once

#include <cstdint>

class ResourceArena;

namespace oPhysics {

void TessellateLargeTriangles(ResourceArena* arena, uint8_t** vertexRecords, uint32_t stride, uint32_t* vertexCount,
                              uint16_t** indices, uint32_t* indexCount, uint32_t** values, uint32_t** materials,
                              bool report);

}  // namespace oPhysics
