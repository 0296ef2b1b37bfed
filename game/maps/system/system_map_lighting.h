// The system map's two lights: a key light in the colour of the system's
// stars and a fill light of the same brightness in the block's tint, their
// directions and the two light parameters from the lighting block of the
// map's prototype; and the direction and distance from the shown system to
// another one in the shown system's frame.
//
// Threads: the frame thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/maths/matrix_double.h"

namespace system_map {

// The game's light year: 299,792,458 m/s for 30,758,400 s.
inline constexpr double kGameLightYearMetres = 9221136340147200.0;

// The lighting block: 32-bit floats at their byte offsets; bytes 0-7 are
// not read.
struct SystemMapLightingParameters {
  static constexpr size_t kBlockBytes = 52;
  float lightParameters[2] = {};  // 8, 12: given to both lights
  float keyDirection[3] = {};     // 16, 20, 24
  float fillDirection[3] = {};    // 28, 32, 36
  float fillFactors[3] = {};      // 40, 44, 48
  // False (nothing written) for a block shorter than 52 bytes or holding a
  // value that is not finite.
  static bool Read(const uint8_t* block, size_t bytes, SystemMapLightingParameters* out);
};

struct SystemMapLightColours {
  float key[4] = {0.8f, 0.7f, 0.75f, 1.0f};
  float fill[4] = {0.5f, 0.5f, 1.0f, 1.0f};

  // Key = (r, g, b, a); fill = the key's luminance (0.299 r + 0.587 g +
  // 0.114 b) times each fill factor, alpha 1.
  void SetStarColour(float r, float g, float b, float a, const SystemMapLightingParameters& parameters);
};

// The length (metres) from the shown system's star to another system's
// (galactic positions in light years), and the unit direction in the shown
// system's frame (orthonormal rotation rows) when direction is not null; a
// zero length leaves the direction zero.
double DirectionToSystem(const oVector3d& shownLightYears, const oVector3d& otherLightYears, const oMatrix44d& frame,
                         oVector3d* direction);

}  // namespace system_map
