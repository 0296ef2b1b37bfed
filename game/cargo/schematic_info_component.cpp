/*
 * Turns one word of the data record, read as an arena slot, into text for the two getters.
 */
#include "game/cargo/schematic_info_component.h"

#include "game/cargo/cargo_arena.h"

oStringA SchematicInfoComponent::Text(uint32_t word) const {
  if (Data() == nullptr || DataBytes() < (word + 1) * 4) return oStringA();
  const char* text = cargo_detail::ArenaText(static_cast<const uint32_t*>(Data())[word]);
  return text != nullptr && *text != 0 ? oStringA(text) : oStringA();
}
