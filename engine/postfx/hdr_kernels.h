// The recording device's screen kernels of the HDR stage, so that its
// passes give real pixels: the pixel kernels "hdr_downscale4" (technique 0:
// the mean of four bilinear samples of view 0 at the texture coordinates
// plus the four sample offsets), "hdr_log_luminance" (technique 2: the mean
// of ln(1e-4 + Rec. 709 luminance) over the same four samples) and
// "hdr_tone_map" (techniques 5 to 17: ToneMapPixel of the scene in view 0,
// the bloom image in view 1 and the 256 x 4 luminance map in view 2). Their
// vertex shaders use the built-in "copy" kernel (position, texture
// coordinates).
//
// Constants, constant buffer 0 of the pixel stage from byte 0:
//   hdr_downscale4, hdr_log_luminance: c_avSampleOffsets, four float pairs;
//   hdr_tone_map: a ToneMapConstants block.
// A shorter buffer reads its missing words as 0.
//
// Threads: registration from any thread; the kernels keep no state.
#pragma once

namespace HighDynamicRange {

// Registers the three kernels; again replaces them with the same ones.
void RegisterHdrKernels();
void UnregisterHdrKernels();

}  // namespace HighDynamicRange
