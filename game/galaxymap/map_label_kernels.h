// The galaxy map's label kernels for the recording device, so that the
// map's name labels (the labels component's quads over the stand-in effect
// "StandInMapLabel") become pixels: the triangle kernel and the pixel
// kernel "map_label".
//
// The vertex stage reads its inputs in the effect's order: the quad's
// corner (x, y, z in the model) and its texture coordinates (u, v, 0 to 1
// across the quad); and the world matrix of the drawn model as the render
// context writes it, the world-view-projection matrix's four columns from
// register 4, which the device context passes on among the stage's shared
// constants (constant buffer 1, byte 64): a point p goes to clip space as
// (p . c0, p . c1, p . c2, p . c3) with w 1. It hands the pixel stage the
// quad's (u, v).
//
// The pixel stage reads pUVScaleOffset (byte 0 of its constants: scale u,
// scale v, offset u, offset v) and samples view 0 through sampler 0 at the
// label's cell, (u x scale u + offset u, v x scale v + offset v): the
// sample is the pixel; one of alpha 0 is discarded.
//
// Threads: registration from any thread; the kernels keep no state.
#pragma once

namespace map_label_kernels {

inline constexpr const char* kName = "map_label";

// The point of the label movie's texture that a quad's (u, v) samples.
void CellPoint(const float scaleOffset[4], float u, float v, float out[2]);

}  // namespace map_label_kernels

void RegisterMapLabelKernels();
void UnregisterMapLabelKernels();
