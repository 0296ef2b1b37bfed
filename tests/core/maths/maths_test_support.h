// Shared helpers of the maths tests: the SIMD control word of an engine
// thread, lane-by-lane vector comparisons, and (from float_bits_support.h)
// comparisons by bit pattern and by units in the last place.
#pragma once

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "src/core/maths/vector.h"
#include "tests/core/maths/float_bits_support.h"

// Sets flush-to-zero and denormals-are-zero (as engine threads run) for its
// lifetime, or clears them when asked, and restores the previous control
// word afterwards.
class MxcsrScope {
 public:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;

  explicit MxcsrScope(bool flush_denormals = true) : saved_(_mm_getcsr()) {
    unsigned bits = kFlushToZero | kDenormalsAreZero;
    _mm_setcsr(flush_denormals ? (saved_ | bits) : (saved_ & ~bits));
  }
  ~MxcsrScope() { _mm_setcsr(saved_); }
  MxcsrScope(const MxcsrScope&) = delete;
  MxcsrScope& operator=(const MxcsrScope&) = delete;

 private:
  unsigned saved_;
};

// A test fixture whose tests run with the engine threads' control word.
class EngineMathsTest : public ::testing::Test {
 private:
  MxcsrScope scope_;
};

// The default tolerance of the lane-by-lane vector comparisons.
inline constexpr float kVectorTolerance = 1e-5f;

// Expects the x, y, z (and w when asked) lanes of v within tolerance.
inline void ExpectNear3(oVector4 v, float x, float y, float z, float tolerance = kVectorTolerance) {
  EXPECT_NEAR(v.x(), x, tolerance);
  EXPECT_NEAR(v.y(), y, tolerance);
  EXPECT_NEAR(v.z(), z, tolerance);
}
inline void ExpectNear4(oVector4 v, float x, float y, float z, float w, float tolerance) {
  ExpectNear3(v, x, y, z, tolerance);
  EXPECT_NEAR(v.w(), w, tolerance);
}

// Expects the x, y, z lanes of v within tolerance of those of expected.
inline void ExpectVector(oVector4 v, oVector4 expected, float tolerance = kVectorTolerance) {
  ExpectNear3(v, expected.x(), expected.y(), expected.z(), tolerance);
}
