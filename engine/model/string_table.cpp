#include "engine/model/string_table.h"

#include <strings.h>
#include <cstring>

#include "src/core/text/string.h"

bool StringTable::Check(const void* blockStart, uint32_t blockBytes, oStringA* message) const {
  const auto* start = static_cast<const uint8_t*>(blockStart);
  const auto* self = reinterpret_cast<const uint8_t*>(this);
  const uint8_t* end = start + blockBytes;
  if (self < start || self + 4 > end || uint64_t(end - self - 4) / 4 < count_) {
    if (message != nullptr)
      message->Format("String table: %u strings do not fit the block", self + 4 > end ? 0u : count_);
    return false;
  }
  for (uint32_t i = 0; i < count_; ++i) {
    const auto* text = reinterpret_cast<const uint8_t*>(Slots()[i].Get());
    if (text == nullptr || text < start || text >= end || std::memchr(text, 0, size_t(end - text)) == nullptr) {
      if (message != nullptr) message->Format("String table: string %u lies outside the block or has no end", i);
      return false;
    }
  }
  return true;
}

bool StringTable::Get(uint32_t index, const char** text) const {
  if (index >= count_) return false;
  *text = Slots()[index].Get();
  return *text != nullptr;
}

bool StringTable::Find(const char* text, uint32_t* index) const {
  if (text == nullptr) return false;
  for (uint32_t i = 0; i < count_; ++i) {
    const char* entry = Slots()[i].Get();
    if (entry != nullptr && strcasecmp(entry, text) == 0) {
      *index = i;
      return true;
    }
  }
  return false;
}
