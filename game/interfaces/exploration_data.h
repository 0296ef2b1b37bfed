// IExplorationData: the commander's exploration data, found on the pilot
// or through the commander object: which body kinds it tracks and, per
// body, whether it is known and scanned. Declared minimal here for the
// commander to implement and extend. Game thread.
#pragma once

#include <cstdint>

struct ExplorationBodyRecord {
  bool known = false;
  bool scanned = false;

  bool IsKnown() const { return known; }
  // State 0: known; 1: scanned.
  bool GetState(int32_t state) const { return state == 0 ? known : state == 1 ? scanned : false; }
};

class IExplorationData {
 public:
  static constexpr const char* kInterfaceName = "IExplorationData";

  virtual bool TracksBodyKind(uint32_t kind) const = 0;
  // By 64-bit body address; false (out untouched) when it has no record.
  virtual bool FindBody(uint64_t body, ExplorationBodyRecord* out) const = 0;

 protected:
  ~IExplorationData() = default;
};
