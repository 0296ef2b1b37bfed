// ILoadoutCatalogue: the named module loadouts a spawner can give its ships
// (minimal; the loadout owner extends it). Looked up through the spawner.
// Game thread.
#pragma once

#include <vector>

#include "src/core/text/string.h"

class ILoadoutCatalogue {
 public:
  static constexpr const char* kInterfaceName = "ILoadoutCatalogue";

  // Every loadout name, in the catalogue's ascending key order.
  virtual void GetLoadoutNames(std::vector<oStringA>& out) const = 0;

 protected:
  ~ILoadoutCatalogue() = default;
};
