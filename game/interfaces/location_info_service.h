// ILocationInfoService: what the location knows of where the local player
// is: the current system's address and the factions that control the
// current system and its bodies. Declared minimal here for the location
// flow to implement and extend. Game thread.
#pragma once

#include <memory>

#include "galaxy/model/system_address.h"
#include "game/interfaces/faction_record.h"

// A faction as places and objects refer to it: two weak references (the
// second wins while set) and a flag that marks the referrer as having no
// faction.
struct FactionReference {
  std::weak_ptr<const FactionRecord> first;
  std::weak_ptr<const FactionRecord> second;
  bool noFaction = false;

  // The referenced record, locked; null when there is none or it is gone.
  std::shared_ptr<const FactionRecord> Lock() const { return (IsSet(second) ? second : first).lock(); }

 private:
  // Set once assigned, even after its record is gone.
  static bool IsSet(const std::weak_ptr<const FactionRecord>& reference) {
    const std::weak_ptr<const FactionRecord> none;
    return reference.owner_before(none) || none.owner_before(reference);
  }
};

class ILocationInfoService {
 public:
  static constexpr const char* kInterfaceName = "LocationInfoService";

  virtual SystemAddress GetCurrentSystem() const = 0;
  virtual FactionReference GetSystemFaction() const = 0;
  virtual FactionReference GetBodyFaction(BodyAddress body) const = 0;

 protected:
  ~ILocationInfoService() = default;
};
