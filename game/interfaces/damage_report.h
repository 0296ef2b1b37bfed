// IDamageReportService: the tally of damage the local player's weapons
// dealt, kept per item (declared minimal for its owner to implement). The
// hull damage model reports each surviving hull hit with the armour item
// that took it, the damage and the dose's involved handles; the service
// counts the amount when one of the handles is the local player's live
// character. Resolved through the owner's parents. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/containers/array.h"

class IDamageReportService {
 public:
  static constexpr const char* kInterfaceName = "IDamageReportService";

  virtual void RecordDamage(const ItemHandle& item, float amount, const oArray<GameObjectHandle>& involved) = 0;

 protected:
  ~IDamageReportService() = default;
};
