// Shared helpers of the contact tests: a contact result with its own storage
// for the contact points, and random shapes for the property tests.
#pragma once

#include <random>

#include "src/core/maths/contact.h"
#include "tests/core/maths/maths_test_support.h"

// A result with room for nine points, every field set to a value no test
// would produce so that what a test writes shows.
struct ResultWithPoints {
  oVector4 storage[9];
  ContactResult result;
  ResultWithPoints() {
    for (oVector4& p : storage) p = oVector4(99, 99, 99);
    result.normal = oVector4::Zero();
    result.depth = -1;
    result.code = -1;
    result.points = storage;
  }
};

// Random values, points, directions and boxes from a seeded generator: the
// same sequence on every run.
class RandomShapes {
 public:
  explicit RandomShapes(unsigned seed) : rng_(seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  oVector4 Point(float extent) {
    return oVector4(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent));
  }
  oVector4 Direction() { return Normalise3(Point(1.0f)); }
  // A box centred within spread of the origin along each axis, turned at
  // random, with half-extents from 0.2 to maxHalfExtent.
  oBox Box(float spread, float maxHalfExtent) {
    oBox b;
    b.centre = Point(spread);
    b.axes[0] = Direction();
    b.axes[1] = Normalise3(Cross3(b.axes[0], Direction()));
    b.axes[2] = Cross3(b.axes[0], b.axes[1]);
    b.halfExtents = oVector4(Uniform(0.2f, maxHalfExtent), Uniform(0.2f, maxHalfExtent), Uniform(0.2f, maxHalfExtent));
    return b;
  }

 private:
  std::mt19937 rng_;
};
