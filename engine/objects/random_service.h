// RandomService: a game object's own random source, an MT19937 generator
// that the object's components and activities draw from (the same service
// is known as ObjectRandomSource and RandomNumberService). Draws from one
// seed repeat exactly on every machine.
//
// One service belongs to one object and is used on the game thread; it has
// no lock. Ranges with min > max are answered in the same formula (the
// result then lies between max and min); IntRange with a == b answers a.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"
#include "src/core/serialisation/random.h"

class RandomService {
 public:
  static constexpr const char* kInterfaceName = "RandomService";

  explicit RandomService(uint32_t seed = 5489) { generator_.Seed(seed); }

  void Seed(uint32_t seed) { generator_.Seed(seed); }

  // The next raw output.
  uint32_t NextUInt32() { return generator_.Next(); }
  // output x 2^-32: [0, 1).
  double NextDouble();

  // a + (output mod (b - a)), the difference taken on 32 bits.
  int32_t IntRange(int32_t a, int32_t b);
  // min + NextDouble() x (max - min).
  float FloatRange(float min, float max);
  // Lane 0: min + u x (max - min), u = (output as signed 32-bit) x 2^-32 +
  // 0.5, so u lies in [0, 1); the other lanes repeat lane 0's value.
  oVector4 RandomRange(const oVector4& minimum, const oVector4& maximum);
  // Each of x, y, z uniform between the lanes of a and b (w = 0).
  oVector4 VectorRange(const oVector4& a, const oVector4& b);

  // A number for a seed: the first output of an MT19937 seeded with it.
  // Does not touch the service's own generator.
  static uint32_t Draw(uint32_t seed);

 private:
  MersenneTwister generator_;
};

using ObjectRandomSource = RandomService;
using RandomNumberService = RandomService;
