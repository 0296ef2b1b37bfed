// Small readers the cargo components share: interfaces of an object by
// handle, an item's sensor record values, and records and texts of set-up and item data checked against
// the resource arena before they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/item_database.h"
#include "src/core/memory/resource_arena.h"

namespace cargo_detail {

template <class I>
I* InterfaceOf(const GameObjectHandle& object) {
  return static_cast<I*>(object.QueryInterface(InterfaceIdFor<I>()));
}

// The interface on the component's own object, never an ancestor's (its
// location, rig, model and state machines are its own).
template <class I>
I* OwnInterfaceOf(const ComponentBase& component) {
  const GameObject* owner = component.GetOwner();
  return owner != nullptr ? static_cast<I*>(owner->LookupInterface(InterfaceIdFor<I>())) : nullptr;
}

// count records of T at an arena slot; null when the slot is 0, the count
// 0 or the records do not lie in the arena.
template <class T>
const T* ArenaRecord(uint32_t offset, uint64_t count) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || offset == 0 || count == 0 || count > (uint64_t{1} << 32)) return nullptr;
  const void* pointer = arena->PointerAt(offset);
  if (pointer == nullptr || !arena->Contains(pointer, static_cast<size_t>(count * sizeof(T)))) return nullptr;
  return static_cast<const T*>(pointer);
}

// A text at an arena slot that ends inside the arena; null otherwise.
inline const char* ArenaText(uint32_t offset) {
  ResourceArena* arena = ResourceArena::Get();
  return arena != nullptr ? arena->TextAt(offset) : nullptr;
}

// Float `index` of the item's sensor record (definition word 16), the
// radar signature of canisters and chunks; 0 when the item or the word is
// missing.
inline float SensorRecordValue(const ItemHandle& item, uint32_t index) {
  uint32_t word = 0;
  if (!item.ReadDefinitionWord(16, index, &word)) return 0.0f;
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

}  // namespace cargo_detail
