// What a pilot object counts of its own fire (minimal; the statistics
// owner extends it): every shot and every hit, by weapon item name.
// Game thread.
#pragma once

#include "src/core/text/string.h"

class ICombatStatistics {
 public:
  static constexpr const char* kInterfaceName = "ICombatStatistics";

  virtual void ReportShot(const oStringA& weaponItemName) = 0;
  virtual void ReportHit(const oStringA& weaponItemName) = 0;

 protected:
  ~ICombatStatistics() = default;
};
