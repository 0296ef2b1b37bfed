// Test helper: a resource scope that answers item names with data the test
// gives it, so that references made in it resolve without files.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"

namespace anim_test {

// Answers a name (lower case, without its tag) with the data it was given;
// a name given null answers an entry without data. Made with new, ended
// with Release; its entries must outlive the references bound to them.
class ItemShelf : public ResourceObject {
 public:
  void Put(const std::string& lowerName, const void* data) {
    ResourceEntry& entry = entries_[lowerName];
    entry.dataWord = data != nullptr ? reinterpret_cast<uintptr_t>(data) : ResourceEntry::kNoData;
  }
  ResourceEntry* Find(const char* lowerName, uint32_t, uint32_t) override {
    const auto at = entries_.find(lowerName);
    return at != entries_.end() ? &at->second : nullptr;
  }

 private:
  ~ItemShelf() override = default;
  std::map<std::string, ResourceEntry> entries_;
};

}  // namespace anim_test
