// Shared helpers of the maths tests: the SIMD control word of an engine
// thread, and comparisons by bit pattern and by units in the last place.
#pragma once

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

#include "src/core/maths/vector.h"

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

inline uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline float FloatFromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// The distance in units in the last place between two finite floats (the
// floats ordered as integers; +0 and −0 are the same).
inline int64_t UlpDistance(float a, float b) {
  auto ordered = [](float f) -> int64_t {
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : i;
  };
  int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

// Expects the x, y, z (and w when asked) lanes of v within tolerance.
inline void ExpectNear3(oVector4 v, float x, float y, float z, float tolerance) {
  EXPECT_NEAR(v.x(), x, tolerance);
  EXPECT_NEAR(v.y(), y, tolerance);
  EXPECT_NEAR(v.z(), z, tolerance);
}
inline void ExpectNear4(oVector4 v, float x, float y, float z, float w, float tolerance) {
  ExpectNear3(v, x, y, z, tolerance);
  EXPECT_NEAR(v.w(), w, tolerance);
}
