// The in-flight sky's black holes and star magnitudes: the density term and
// angular size of a black hole, the records the sky's shaders read (three at
// most, from the current system or else from the skybox map's sky records),
// a body's apparent magnitude and a local star's size term.
//
// A black hole whose density term is not a finite number (the logarithm of
// its density is negative, or its radius is 0) gives no record.
//
// Plain functions; any thread.
#pragma once

#include <cstdint>

#include "game/interfaces/black_hole_list.h"
#include "src/core/maths/vector.h"

namespace skybox_sky {

inline constexpr double kMagnitudeFactor = 1.08574;  // 2.5 / ln 10
inline constexpr double kParsecFactor = 0.094;       // (LY per parsec)^-2
inline constexpr double kLightYearMetres = 9.4605284e15;
inline constexpr float kBlackHoleMinSize = 0.0046492f;
inline constexpr float kSizeThreshold = 0.00046491218f;
inline constexpr float kDistanceFactor = 0.5f;  // h
inline constexpr float kSizeTermAngleFactor = 4.0f;

// A sky record of the skybox map (48 bytes).
struct SkyRecord {
  float direction[3];
  float visibility100;
  float visibility;
  uint32_t colour;  // red 16-23, green 8-15, blue 0-7
  uint32_t kind;    // 0 star or named object, 1 black hole, 2 supermassive
  uint32_t label;
  float magnitude;
  float size;        // display size (a black hole's mass)
  float secondSize;  // a black hole's radius
  float distance;    // light years from the centre
};
static_assert(sizeof(SkyRecord) == 48, "a sky record is 48 bytes");

using BlackHoleRecord = ::BlackHoleRecord;

// sqrt(log10(mass x 1.9818e30 / (4.18879 x radius^3))); false when that is
// not finite.
bool DensityTerm(float mass, float radius, float* term);

// The record an inactive slot holds.
BlackHoleRecord EmptyBlackHole();

// Fills records[count..2] from the sky records' black holes in order, while
// fewer than three are held; then hands the empty record to every slot left.
// Answers the number of records held.
uint32_t FillFromSky(const SkyRecord* records, uint32_t recordCount, BlackHoleRecord records3[3], uint32_t count);

// 5 log10 of the distance in parsecs plus the absolute magnitude, minus 5,
// as a x ln(k x (d / d0)^2) + M - 5 for d in metres.
double ApparentMagnitude(double distanceMetres, double absoluteMagnitude);
// tan^2(0.5 x 4 x angular diameter).
float SizeTerm(float angularDiameter);

}  // namespace skybox_sky
