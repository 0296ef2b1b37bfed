// IStationNames: the station name queries offered to the generator.
// Implemented by StationNames; read-only, any thread once ready (the random
// state is the caller's).
#pragma once

#include <cstdint>

#include "src/core/containers/hash_map.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

class MersenneTwister;

class IStationNames {
 public:
  static constexpr const char* kInterfaceName = "IStationNames";
  virtual ~IStationNames() = default;
  // 3: a name not in `used`, from the seed (then seed + 1, ...).
  virtual oStringA UniqueName(uint64_t seed, uint32_t firstCode, uint32_t secondCode, uint64_t key, uint64_t population,
                              bool forceLarge, const oHashSet<oStringA>& used, bool* gaveUp) const = 0;
  // 4: a name from the caller's generator.
  virtual oStringA BuildName(MersenneTwister& generator, uint32_t firstCode, uint32_t secondCode, uint64_t key,
                             uint64_t population, bool forceLarge) const = 0;
  virtual bool IsReady() const = 0;  // 5
};
