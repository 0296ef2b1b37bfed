// IDamageRegions: the ship's hull damage regions as a saved ship record
// keeps them: per region its name and its damage state. Declared minimal
// here for the hull damage model to implement. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

struct DamageRegionState {
  oStringA name;
  int32_t state = 0;
};

class IDamageRegions {
 public:
  static constexpr const char* kInterfaceName = "IDamageRegions";

  // Replaces *out with the state of every region.
  virtual void GetRegionStates(std::vector<DamageRegionState>* out) const = 0;
  // Puts each named region into its saved state.
  virtual void RestoreRegionStates(const std::vector<DamageRegionState>& states) = 0;

 protected:
  ~IDamageRegions() = default;
};
