#include "engine/objects/random_service.h"

namespace {
constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;
}

double RandomService::NextDouble() { return static_cast<double>(generator_.Next()) * kTwoToMinus32; }

int32_t RandomService::IntRange(int32_t a, int32_t b) {
  const uint32_t span = static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
  if (span == 0) return a;
  return static_cast<int32_t>(static_cast<uint32_t>(a) + generator_.Next() % span);
}

float RandomService::FloatRange(float min, float max) {
  return static_cast<float>(static_cast<double>(min) + NextDouble() * (static_cast<double>(max) - min));
}

oVector4 RandomService::RandomRange(const oVector4& minimum, const oVector4& maximum) {
  const double u = static_cast<double>(static_cast<int32_t>(generator_.Next())) * kTwoToMinus32 + 0.5;
  const float lo = minimum.x();
  const float value = static_cast<float>(lo + u * (static_cast<double>(maximum.x()) - lo));
  return oVector4::Splat(value);
}

oVector4 RandomService::VectorRange(const oVector4& a, const oVector4& b) {
  const float x = FloatRange(a.x(), b.x());
  const float y = FloatRange(a.y(), b.y());
  const float z = FloatRange(a.z(), b.z());
  return oVector4(x, y, z);
}

uint32_t RandomService::Draw(uint32_t seed) {
  MersenneTwister generator;
  generator.Seed(seed);
  return generator.Next();
}
