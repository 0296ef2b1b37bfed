/*
 * Works out black hole records and star magnitudes from plain numbers, with no state kept between
 * calls. FillFromSky puts each black hole's mass and radius through DensityTerm, shrinks the
 * result with distance and keeps it when it is large enough.
 */
#include "game/galaxymap/skybox_black_holes.h"

#include <cmath>

namespace skybox_sky {

bool DensityTerm(float mass, float radius, float* term) {
  const double r = radius;
  // Mass 1 and radius 1 give a logarithm of about 29.675 and a term of about 5.4475. On failure
  // the output is left unwritten.
  const float t = static_cast<float>(std::sqrt(std::log10(mass * 1.9818e30 / (4.18879 * r * r * r))));
  if (!std::isfinite(t)) return false;
  *term = t;
  return true;
}

BlackHoleRecord EmptyBlackHole() {
  BlackHoleRecord record;
  record.directionSize = oVector4(-1.0f, -1.0f, -1.0f, -1.0f);
  record.mass = -1.0f;
  record.radius = -1.0f;
  record.kind = 49;
  record.logDistance = -1.0f;
  return record;
}

uint32_t FillFromSky(const SkyRecord* records, uint32_t recordCount, BlackHoleRecord out[3], uint32_t count) {
  for (uint32_t i = 0; i < recordCount && count < 3; ++i) {
    const SkyRecord& sky = records[i];
    if (sky.kind != 1 && sky.kind != 2) continue;
    float t0 = 0.0f;
    if (!DensityTerm(sky.size, sky.secondSize, &t0)) continue;
    const float l = sky.distance;
    // Up to distance 2 the divisor is 1, beyond it half the distance, so the size has no jump at
    // 2. A term of 5.4475 at distance 10 gives 0.0046492 x 5.4475 / 5, about 0.0051, which passes
    // the threshold.
    const float divisor = l > 1.0f / kDistanceFactor ? kDistanceFactor * l : 1.0f;
    const float size = kBlackHoleMinSize * t0 / divisor;
    if (!(size >= kSizeThreshold)) continue;
    BlackHoleRecord& record = out[count++];
    record = BlackHoleRecord();
    record.active = 1;
    record.directionSize = oVector4(sky.direction[0], sky.direction[1], sky.direction[2], size);
    record.fromSystem = 0;
    record.kind = static_cast<int32_t>(sky.kind);
    record.mass = sky.size;
    record.radius = sky.secondSize;
    record.logDistance = l;
    record.radiusMetres = sky.kind == 2 ? static_cast<double>(sky.secondSize) * 6.955e8 : sky.secondSize * 1000.0;
    record.bodyAddress = 0;
    record.density = t0;
  }
  for (uint32_t i = count; i < 3; ++i) out[i] = EmptyBlackHole();
  return count;
}

double ApparentMagnitude(double distanceMetres, double absoluteMagnitude) {
  const double ly = distanceMetres / kLightYearMetres;
  // The factor turns the natural logarithm into 2.5 log10, and the squared distance makes that 5
  // log10. At 32.6 light years the logarithm part is about 5, so the result is about the absolute
  // magnitude.
  return kMagnitudeFactor * std::log(kParsecFactor * ly * ly) + absoluteMagnitude - 5.0;
}

float SizeTerm(float angularDiameter) {
  const float t = std::tan(0.5f * kSizeTermAngleFactor * angularDiameter);
  return t * t;
}

}  // namespace skybox_sky
