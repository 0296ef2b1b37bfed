/*
 * Fills one reused record with fixed volume names, the caller's key and address-derived angles, so
 * the next successful Find overwrites what an earlier pointer shows.
 */
#include "galaxy/generatordata/nebula_names.h"

#include <numbers>

namespace {

constexpr uint8_t kLastVolumeClass = 3;

// Angle i (radians, 0 to 2 pi) from the address's 16-bit field i.
float AddressAngle(uint64_t address, int i) {
  const uint32_t field = static_cast<uint32_t>((address >> (16 * i)) & 0xffffu);
  // Field 0x4000 is 16384 of 65536 steps, a quarter turn, about 1.571 radians.
  return static_cast<float>(field) * (2.0f * std::numbers::pi_v<float> / 65536.0f);
}

}  // namespace

const NebulaNameRecord* StandInNebulaNames::Find(const NebulaBodyKey& nebula) const {
  if (nebula.classByte > kLastVolumeClass) return nullptr;
  record_.highName = kHighVolume;
  record_.lowName = kLowVolume;
  record_.catalogueKey = nebula.catalogueKey;
  for (int i = 0; i < 3; ++i) record_.angles[i] = AddressAngle(nebula.address, i);
  return &record_;
}
