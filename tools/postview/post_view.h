// postview: a synthetic HDR scene (a nebula gradient with star discs up to
// 50.0 in an R16G16B16A16f target) through the bloom ("HighPassCount"),
// the HDR stage, which adds the glare, and the scene blur on the recording
// device, frame after frame at a fixed frame time so that exposure settles. Every 10
// frames it prints the luminance statistics, the adapted luminance, the
// histogram flags and the bloom's level and output sizes; at the end it
// writes PNG pictures of the scene (clamped, sRGB), the bloom output and
// the blurred scene (both clamped, sRGB), the luminance map (the 256 bins as a curve) and the
// tone-mapped image. With the environment run, a backdrop cube is also
// filtered through the capture service by every filter kind.
//
// One thread (the caller's, which drives the device).
#pragma once

#include <cstdint>
#include <string>

struct PostViewOptions {
  uint32_t width = 320;
  uint32_t height = 180;
  uint32_t frames = 120;
  float frameSeconds = 1.0f / 60.0f;
  // The tone-map operator (OperatorName's values); -1 keeps the node's default.
  int32_t toneMapOperator = -1;
  // Folder of the pictures; empty writes none.
  std::string outputFolder;
  // Also filter a backdrop cube with each environment filter kind.
  bool envmap = false;
};

// The run's text into `out`; false with `error` when the device, the
// effect or a picture file could not be made.
bool RunPostView(const PostViewOptions& options, std::string* out, std::string* error);

// A 64-texel cube of the scene's backdrop through the capture service and
// each environment filter kind (0-4); the cross and face pictures of the
// backdrop and, for each kind, crosses of specular mips 0 and 3 and of the
// irradiance cube.
bool RunPostViewEnvmap(const PostViewOptions& options, std::string* out, std::string* error);

// The scene's texel (x, y) of a width x height image, linear RGB.
void PostViewSceneTexel(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float rgb[3]);
