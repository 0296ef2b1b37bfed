#include "game/ai_pilots/record_text.h"

#include <cstring>

const char* RecordText(Ptr32<const char> slot) {
  const char* text = slot.Get();
  if (text == nullptr) return nullptr;
  const uint64_t limit = resource_arena_detail::gLimit.load(std::memory_order_relaxed);
  const uint64_t left = limit - slot.Offset();
  const uint64_t span = left < kMaxRecordText ? left : kMaxRecordText;
  return std::memchr(text, 0, span) != nullptr ? text : nullptr;
}
