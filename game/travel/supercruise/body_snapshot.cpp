#include "game/travel/supercruise/body_snapshot.h"

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

namespace supercruise {

bool BodySnapshot::Refresh(const StarSystem& system) {
  // The field count is read first: a write after it moves it on, so the
  // slots are made again on the next refresh.
  const uint64_t fields = BodyFieldChanges();
  const uint64_t stamp = system.BodyChanges();
  if (system_ == &system && stamp_ == stamp && fields_ == fields) return false;
  const oArray<StarSystem::TableEntry>& table = system.BodyTable();
  slots_.assign(table.Count(), BodySlot{});
  for (uint32_t i = 0; i < table.Count(); ++i) {
    const SystemBody* body = table[i].body;
    if (body == nullptr) continue;
    BodySlot& slot = slots_[i];
    slot.kind = body->Kind();
    slot.radius = body->GetRadius();
    if (slot.kind == kBodyStation) slot.inCluster = static_cast<const StationBody*>(body)->inCluster;
  }
  system_ = &system;
  stamp_ = stamp;
  fields_ = fields;
  return true;
}

const BodySnapshot& ThreadBodySnapshot(const StarSystem& system) {
  thread_local BodySnapshot snapshot;
  snapshot.Refresh(system);
  return snapshot;
}

}  // namespace supercruise
