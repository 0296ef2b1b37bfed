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
// "map_line_billboard" draws the records of a view's lines batches (the
// 84-byte billboard records, game/galaxymap/map_scene_submission.h) the
// same way over the six-corner sprite quad: its vertex stage reads the
// quad's first texcoord (the corner's x, -1 at the start and 1 at the end,
// and its y, the side, in lanes 2 and 3), the start, the end, texcoord 3
// (the width in pixels in its first lane) and the colour. Its matrix is the
// draw's world x view-projection of the per-draw registers (the item's
// Prepare sets it, the world the identity); only (width, height, 0, 0) is
// its own constant, at byte 0. Its pixel stage is "map_line"'s.
//
// Threads: registration from any thread; the kernels keep no state.
#pragma once

namespace map_line_kernels {

inline constexpr const char* kName = "map_line";
inline constexpr const char* kBillboardName = "map_line_billboard";
// The least clip w an end is moved to.
inline constexpr float kNearestW = 1.0e-3f;

}  // namespace map_line_kernels

void RegisterMapLineKernels();
void UnregisterMapLineKernels();
