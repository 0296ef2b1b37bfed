#include "engine/graphics/string_triple_map.h"

void StringTripleMap::Fill(const StringTriple* table, uint32_t count) {
  if (table == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    Texts& texts = map_[oStringA(table[i].key)];
    texts.first = oStringA(table[i].first);
    texts.second = oStringA(table[i].second);
  }
}

const StringTripleMap::Texts* StringTripleMap::Find(const char* key) const {
  const auto found = map_.find(oStringA(key));
  return found != map_.end() ? &found->second : nullptr;
}
