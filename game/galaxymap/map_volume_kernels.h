// The galaxy map's nebula volume kernels for the recording device, so that
// the map's nebula boxes (MapVolumePass, the stand-in effect
// "StandInMapVolumes") become pixels: the triangle kernel and the pixel
// kernel "map_volume".
//
// Each nebula is a box, the cube [-1, 1]^3 carried into the map by its
// world transform. The vertex stage reads its inputs in the effect's order:
// the cube corner (x, y, z), the three rows of the box's world transform
// (map = row.xyz . corner + row.w) and the three rows of its inverse; and
// from byte 0 of constant buffer 0 the view's matrix (64 bytes, rows) and
// the eye in the map (at byte 64). It hands the pixel stage the corner and
// the eye in the box's own frame, and the map units per unit of that frame
// along the ray to the corner.
//
// The pixel stage reads (samples, density, 0, 0) from byte 0 of its
// constant buffer 0 and marches the ray from the eye through its point of the
// box: between the ray's entry (or the eye, inside the box) and its exit it
// takes `samples` evenly spaced samples (at least 1, at most 64) of the
// volume (view 0) at ((p + 1) / 2), reads the transfer function (view 1)
// at u = the sample's red, v = 0.5, and composites front to back: each
// sample covers with a = 1 - e^(-tf.alpha x density x step), the step in
// map units (the density is per map unit), and adds
// tf.rgb x a through what is still uncovered. The pixel is the sum over
// its cover, with the cover as alpha (nothing where nothing covers).
//
// "map_volume_box" draws the map's box items (BoxItem, the stand-in
// effect "StandInMapVolumeBoxes") the same way, with the view as every
// render item takes it: the draw's world x view-projection in the per-draw
// registers (map_kernels::LoadDrawTransform), the eye the point that matrix
// takes to clip x = y = w = 0; its pixel stage reads the sample count as
// the volume block's integer from byte 0 of its constant buffer 0 and the
// density from byte 16.
//
// Threads: registration from any thread; the kernels keep no state.
#pragma once

#include <cstdint>

namespace map_volume_kernels {

inline constexpr const char* kName = "map_volume";
inline constexpr const char* kBoxName = "map_volume_box";
inline constexpr uint32_t kMostSamples = 64;

}  // namespace map_volume_kernels

void RegisterMapVolumeKernels();
void UnregisterMapVolumeKernels();
