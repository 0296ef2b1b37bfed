// ILocationInformation: what the current star system's description tells
// ships that fill their holds (a minimal declaration for the star-system
// description to extend): the first market's exports, the first polity's
// illegal commodities and the controlling minor faction's state. Reached
// through a ship's parents. Game thread.
#pragma once

#include <vector>

#include "src/core/text/string.h"

class ILocationInformation {
 public:
  static constexpr const char* kInterfaceName = "ILocationInformation";

  // Item names; null when the description has no such list.
  virtual const std::vector<oStringA>* GetFirstMarketExports() const = 0;
  virtual const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const = 0;
  // "Famine", "Outbreak", ... (empty when unknown).
  virtual oStringA GetMinorFactionState() const = 0;

 protected:
  ~ILocationInformation() = default;
};
