// Fast approximate anti-aliasing as the recording device's pixel kernel
// "fxaa" (the technique "FXAA" of the effect oFragmentFXAA): where the
// local luma contrast of a pixel and its four neighbours exceeds the
// threshold (0.0312, or 0.125 of the brightest luma), the pixel is blended
// toward its neighbour across the edge by the sub-pixel amount. Luma is the
// colour's alpha when it is below 1 (the tone-map pass writes it there),
// else computed from the colour.
//
// Constants, constant buffer 0 of the pixel stage: FxaaConstants.
// Threads: registration from any thread; the kernel keeps no state.
#pragma once

#include <cstdint>

namespace HighDynamicRange {

// One register each, in the order the technique lists them.
struct FxaaConstants {
  float textureWidth;  // "c_textureWidth"
  float unused0[3];
  float textureHeight;  // "c_textureHeight"
  float unused1[3];
  int32_t readMask;  // "c_readMask": 4, the stencil mask of the effect
  int32_t unused2[3];
};
static_assert(sizeof(FxaaConstants) == 48, "three registers");

FxaaConstants MakeFxaaConstants(uint32_t sourceWidth, uint32_t sourceHeight);

// The blend of one pixel from its colour and its four neighbours' (north,
// south, west, east) and the bilinear sample `across` toward the chosen
// neighbour is left to the kernel; this gives the direction (0 none, 1
// north, 2 south, 3 west, 4 east) and the amount in 0..0.75.
struct FxaaBlend {
  uint32_t direction = 0;
  float amount = 0.0f;
};
FxaaBlend FxaaEdge(float m, float n, float s, float w, float e);

void RegisterFxaaKernels();
void UnregisterFxaaKernels();

}  // namespace HighDynamicRange
