#include "src/core/file/record_view.h"

#include <cstring>

uint32_t RecordView::U32(uint32_t offset) const {
  uint32_t v;
  std::memcpy(&v, bytes_ + offset, 4);
  return v;
}

uint64_t RecordView::U64(uint32_t offset) const {
  uint64_t v;
  std::memcpy(&v, bytes_ + offset, 8);
  return v;
}

float RecordView::F32(uint32_t offset) const {
  float v;
  std::memcpy(&v, bytes_ + offset, 4);
  return v;
}

bool RecordView::TextAt(uint32_t target, const char** text) const {
  if (target == 0 || target < start_ || target >= size_) return false;
  const void* end = std::memchr(bytes_ + target, 0, size_ - target);
  if (end == nullptr) return false;
  *text = reinterpret_cast<const char*>(bytes_ + target);
  return true;
}

bool RecordView::Text(uint32_t slotOffset, const char** text) const {
  if (!Holds(slotOffset, 4)) return false;
  return TextAt(U32(slotOffset), text);
}
