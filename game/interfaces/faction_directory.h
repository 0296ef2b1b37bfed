// IFactionDirectory: the faction records by faction id, as texts that name
// a place's controlling faction reach them. Declared minimal here for the
// faction service to implement and extend. Game thread.
#pragma once

#include <memory>

#include "game/interfaces/faction_names.h"
#include "game/interfaces/object_faction.h"

class IFactionDirectory {
 public:
  static constexpr const char* kInterfaceName = "FactionDirectory";

  // Null when no valid record has the key.
  virtual std::shared_ptr<const FactionRecord> FindFaction(FactionKey key) const = 0;

 protected:
  ~IFactionDirectory() = default;
};
