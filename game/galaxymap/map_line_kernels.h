// The galaxy map's line kernels for the recording device, so that the map's
// line segments (MapLinePass, the stand-in effect "StandInMapLines") become
// pixels: the triangle kernel and the pixel kernel "map_line".
//
// Each segment is a thin quad on screen. The vertex stage reads its inputs
// in the effect's order: the quad corner (x the place along the segment, 0
// at its start and 1 at its end; y the side, -1 or 1), the segment's start
// and width (x, y, z in light years, w the width in pixels), its end and
// its colour; and from byte 0 of constant buffer 0 the view's matrix (64
// bytes, rows, a point p goes to clip space as p.x r0 + p.y r1 + p.z r2 +
// r3) and (width, height, 0, 0) at byte 64. An end behind the eye is moved
// along the segment to just before it (the device does not clip), so a
// segment that passes the eye keeps its visible part; a segment wholly
// behind it gives nothing. The corner lies at its place along the segment
// on screen, moved across it by half the width in pixels on its side.
//
// The pixel stage hands on the colour (alpha as given).
//
// Threads: registration from any thread; the kernels keep no state.
#pragma once

namespace map_line_kernels {

inline constexpr const char* kName = "map_line";
// The least clip w an end is moved to.
inline constexpr float kNearestW = 1.0e-3f;

}  // namespace map_line_kernels

void RegisterMapLineKernels();
void UnregisterMapLineKernels();
