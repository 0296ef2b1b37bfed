// RenderTransform: the four rows of a renderer's transform (three rotation
// rows and the translation, row-vector convention) and a flag word whose
// bits 0-3 mark the four cached derived values as stale.
//
// Plain value; one writer at a time.
#pragma once

#include <cstdint>

namespace maths {

struct RenderTransform {
  static constexpr uint32_t kDerivedStale = 0xF;

  float rows[4][4];
  uint32_t flags = 0;

  // Rebuilds the rotation rows as an orthonormal frame: Z along the
  // source's third row, X along (second row x third row), Y = Z x X; the
  // translation row is copied and bits 0-3 of the flag word are set. A
  // degenerate source (zero-length rows) gives non-finite rows, as the
  // division does.
  void SetOrthonormalFrom(const RenderTransform& source);
};

}  // namespace maths
