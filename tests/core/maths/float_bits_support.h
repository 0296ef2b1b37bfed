// Float bit patterns and distances in units in the last place, for the maths
// tests and benchmarks alike: no test framework here, only the standard
// library, so that a benchmark program can include it too.
#pragma once

#include <cstdint>
#include <cstring>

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
