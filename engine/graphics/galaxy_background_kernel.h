// The backdrop's pixel kernel "galaxy_background" of the recording device
// (the pixel stage of the "GalaxyBackground" effect) and its CPU reference.
// Each pixel of the full-screen quad looks along the direction that the
// inverse view-projection matrix gives its clip position (at depth 1: with
// no translation in the matrix every depth lies on the same view ray);
// the nebula, an equirectangular texture (u around the vertical axis, v from
// straight up to straight down), is sampled there and its colour and alpha
// scaled. Black holes and local stars are not drawn by the stand-in.
//
// The kernel reads constant buffer 0: registers 0-3 the matrix rows
// ("c_inverseViewProjectionMatrix"), 4 the colour scale
// ("p_nebulaColorScale"), 5 the alpha scale ("p_nebulaAlphaScale"); view 0
// through sampler 0 is the nebula ("c_nebulaTexture").
//
// Threads: the kernel runs on the threads of the screen pass (it keeps no
// state); registration from any thread. Bad input: a matrix that gives a
// direction of length 0 or not finite draws transparent black.
#pragma once

#include <cstdint>
#include <vector>

namespace GalaxyBackgroundKernel {

constexpr const char* kName = "galaxy_background";

// Registers (again) and removes the kernel.
void Register();
void Unregister();

// The unit direction of the pixel at quad coordinates (u, v) (clip x = 2u -
// 1, y = 1 - 2v, depth 1, w 1) through the row-major matrix (a row vector
// times the matrix; w's sign gives the ray's way). False for a direction of length 0 or not
// finite.
bool PixelDirection(const float matrix[16], float u, float v, float direction[3]);
// Where the nebula is sampled along a unit direction: u = 0.5 + atan2(x,
// z) / 2 pi (looking along +z, a camera's own axis, samples the middle
// column), v = acos(y) / pi (straight up is the top row).
void NebulaCoordinates(const float direction[3], float* u, float* v);

// What the CPU reference needs of the nebula: its texels as four floats
// (red, green, blue, alpha, each 0-1), row by row.
struct NebulaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> texels;
};

// The colour the kernel gives pixel (x, y) of a width x height target, the
// nebula point-sampled (u wrapping, v clamped) as the effect's sampler
// does. `margin` (when given) is how near the sample lies to a texel edge,
// in texels (0.5 at a texel's centre): pixels with a small margin may land
// in the neighbouring texel under float rounding. False (colour 0) where
// the kernel draws transparent black or the image is empty.
bool ReferencePixel(const float matrix[16], const float colourScale[3], float alphaScale, const NebulaImage& nebula,
                    uint32_t x, uint32_t y, uint32_t width, uint32_t height, float colour[4], float* margin = nullptr);

}  // namespace GalaxyBackgroundKernel
