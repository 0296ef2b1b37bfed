// CheckedResourceType: a resource kind of the AI ("Project", version 1)
// whose items are checked as they load: each item's record is checked
// against the block it was loaded in, a refused one is logged as
// "<type> '<item>': <reason>" and never handed out (Passed answers false).
// Derived kinds give the check.
//
// The checks' helpers (resource_checks): arrays and texts lie inside the
// block, with sizes summed in 64 bits.
//
// The passed and refused sets are guarded by the resource lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>

#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_type_info.h"

// The bytes a record was loaded in.
struct ResourceBlock {
  const uint8_t* start = nullptr;
  size_t bytes = 0;
};

namespace resource_checks {

// The record of size bytes lies inside the block.
inline bool RootInside(const void* record, size_t size, ResourceBlock block) {
  const auto* at = static_cast<const uint8_t*>(record);
  return record != nullptr && block.start != nullptr && at >= block.start && at <= block.start + block.bytes &&
         size <= static_cast<size_t>(block.start + block.bytes - at);
}

// The count records of a slot lie inside the block (a null slot only for
// none).
template <class T>
bool ArrayInside(Ptr32<const T> slot, uint32_t count, ResourceBlock block) {
  if (count == 0) return true;
  const T* first = slot.Get();
  if (first == nullptr) return false;
  const auto* at = reinterpret_cast<const uint8_t*>(first);
  if (at < block.start || at > block.start + block.bytes) return false;
  const uint64_t left = static_cast<uint64_t>(block.start + block.bytes - at);
  return uint64_t{count} * sizeof(T) <= left;
}

// A text that starts and ends inside the block.
inline bool NameInside(Ptr32<const char> slot, ResourceBlock block) {
  const char* text = slot.Get();
  if (text == nullptr) return false;
  const auto* at = reinterpret_cast<const uint8_t*>(text);
  if (at < block.start || at >= block.start + block.bytes) return false;
  return std::memchr(at, '\0', static_cast<size_t>(block.start + block.bytes - at)) != nullptr;
}

}  // namespace resource_checks

class CheckedResourceType : public ResourceTypeInfo {
 public:
  CheckedResourceType(const char* typeName, const char* tag);
  ~CheckedResourceType() override;

  bool WantsItemNotices() override { return true; }
  void NotifyItem(ResourceLoadInfo* loadInfo, void* itemData, uint32_t item, uint32_t flags,
                  const char* streamName) override;
  void ReleaseItem(uintptr_t dataWord) override;

  const char* Name() const { return typeName_; }
  // Whether the record behind a resource's data passed its check.
  bool Passed(const void* record) const;
  // The reason an item was refused ("" when it was not).
  std::string RefusalOf(const std::string& itemName) const;
  // Checks and records one record in its block, as NotifyItem does.
  bool Admit(const char* itemName, const void* record, ResourceBlock block);

  // The record behind a resource's data word (its flag bits cleared).
  static const void* RecordOf(const void* data);

 protected:
  // Null when the record passes, else the reason.
  virtual const char* Check(const void* record, ResourceBlock block) const = 0;

 private:
  const char* typeName_;
  std::unordered_set<uintptr_t> passed_;
  std::map<std::string, std::string> refusals_;
};
