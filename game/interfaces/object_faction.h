// The faction of a game object (a stand-in declaration for the factions
// subsystem to extend): the object's faction interface gives a weak
// reference to its faction record, whose id and name the consequence
// targets compare. Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/text/string.h"

namespace interfaces {

struct FactionRecord {
  uint64_t id = 0;
  oStringA name;
};

}  // namespace interfaces

class IObjectFaction {
 public:
  static constexpr const char* kInterfaceName = "IObjectFaction";

  // The object's faction; empty when it has none.
  virtual std::weak_ptr<const interfaces::FactionRecord> GetFaction() const = 0;

 protected:
  ~IObjectFaction() = default;
};
