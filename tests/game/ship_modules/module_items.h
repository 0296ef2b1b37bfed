// Fitting records of module items for the object packs of the tests: 38
// words with the given fields by byte offset (U32 0 elsewhere, word 8 a
// null class text).
#pragma once

#include <map>
#include <string>

#include "game/interfaces/module_item_layout.h"

namespace module_items_test {

inline std::string Fittable(const std::string& item, const std::map<uint32_t, std::string>& fields) {
  std::string s = "<Fittable name=\"Fittable_" + item + "\">";
  for (uint32_t offset = 0; offset < ModuleItemLayout::kRecordBytes; offset += 4) {
    auto it = fields.find(offset);
    s += it != fields.end() ? it->second : (offset == 8 ? "<Null/>" : "<U32>0</U32>");
  }
  return s + "</Fittable>";
}

}  // namespace module_items_test
