// MakeGradingVolume: the colour grading table of the tone-map pass from a
// strip texture N texels high holding N slices of N texels side by side: a
// volume texture of N x N x N texels, one level, in the strip's format,
// whose slice i, row j holds the N 32-bit texels of the strip's row j from
// texel i x N. The graphics manager makes it when an effect state names a
// grading texture and hands it to the HDR node.
//
// Threads: the device thread (locks). Bad input: a strip whose height N is
// below 2, whose width is not N x N, whose texels are not 32 bits or that
// cannot be read gives none (the volume, when already made, released).
#pragma once

class o3dDevice;
class o3dTexture;

namespace HighDynamicRange {

// The volume with one reference for the caller, or null.
o3dTexture* MakeGradingVolume(o3dDevice* device, o3dTexture* strip);

}  // namespace HighDynamicRange
