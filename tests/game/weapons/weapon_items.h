// Hardpoint, weapon and ammunition items for the weapon tests: records of
// a given size with fields by byte offset (zero bytes elsewhere), written
// into the object pack of the item world.
#pragma once

#include <map>
#include <string>

#include "game/interfaces/module_item_layout.h"
#include "game/weapons/weapon_records.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/module_items.h"

namespace weapon_items_test {

inline uint32_t WidthOf(const std::string& field) {
  if (field.rfind("<U8>", 0) == 0) return 1;
  if (field.rfind("<U16>", 0) == 0) return 2;
  return 4;
}

// A block of `bytes` bytes with the fields at their offsets.
inline std::string Record(uint32_t bytes, const std::map<uint32_t, std::string>& fields) {
  std::string s = "<Block>";
  uint32_t at = 0;
  while (at < bytes) {
    auto it = fields.find(at);
    if (it != fields.end()) {
      s += it->second;
      at += WidthOf(it->second);
      continue;
    }
    auto next = fields.lower_bound(at);
    const uint32_t room = next == fields.end() ? bytes - at : next->first - at;
    if (at % 4 == 0 && room >= 4) {
      s += "<U32>0</U32>";
      at += 4;
    } else {
      s += "<U8>0</U8>";
      at += 1;
    }
  }
  return s + "</Block>";
}

inline std::string F32(float v) { return "<F32>" + std::to_string(v) + "</F32>"; }
inline std::string U32(uint32_t v) { return "<U32>" + std::to_string(v) + "</U32>"; }
inline std::string U16(uint32_t v) { return "<U16>" + std::to_string(v) + "</U16>"; }
inline std::string U8(uint32_t v) { return "<U8>" + std::to_string(v) + "</U8>"; }

// A fittable item whose fitting record's slots name the given records.
inline std::string ItemWith(const std::string& name, const std::map<uint32_t, std::string>& slots) {
  return items_test::Item(name, nullptr) + module_items_test::Fittable(name, slots);
}

inline std::string WeaponRecord(const std::map<uint32_t, std::string>& fields) {
  return Record(WeaponLayout::kWeaponRecordBytes, fields);
}

}  // namespace weapon_items_test
