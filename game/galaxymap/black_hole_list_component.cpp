/*
 * Takes over another object's black hole count and records, leaving the list unchanged when that
 * object offers none or is this component.
 */
#include "game/galaxymap/black_hole_list_component.h"

#include "engine/replication/game_object_handle.h"

void BlackHoleListComponent::SynchroniseFrom(const GameObjectHandle& linked) {
  const IBlackHoleList* source = linked.GetInterface<IBlackHoleList>();
  if (source == nullptr || source == this) return;
  const uint32_t count = source->GetCount();
  SetCount(count);
  for (uint32_t i = 0; i < count; ++i) SetRecord(i, source->GetRecord(i));
}
