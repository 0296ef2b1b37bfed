#pragma once
// Small helpers both model-set writers build their blocks with.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "src/core/resource/resource_type_info.h"
#include "src/core/text/string.h"

namespace modelblocks {

template <class T>
void AppendRecords(std::vector<uint8_t>* out, const T* records, size_t count) {
  const size_t at = out->size();
  out->resize(at + sizeof(T) * count);
  if (count != 0) std::memcpy(out->data() + at, records, sizeof(T) * count);
}

inline void AlignTo(std::vector<uint8_t>* out, size_t alignment) {
  while (out->size() % alignment != 0) out->push_back(0);
}

// The key of an "OMNIX" resource type at the given version.
inline uint32_t ModelTypeKey(const char* type, const char* tag, uint32_t version) {
  return ResourceTypeInfo::TypeKey(oStringA("OMNIX"), oStringA(type), oStringA(tag), version);
}

inline bool Refuse(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

}  // namespace modelblocks
