// A searchable resource object of named entries ("name:tag") for the UI
// tests' scopes: each entry holds the data word it was given and is released
// with the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"

class NamedResourceTable : public ResourceObject {
 public:
  void Add(const std::string& qualifiedName, uintptr_t dataWord) {
    rows_.push_back({qualifiedName, ResourceEntry{}});
    rows_.back().entry.dataWord = dataWord;
  }
  ResourceEntry* Find(const char*, uint32_t tagHash, uint32_t nameHash) override {
    for (Row& row : rows_) {
      const size_t colon = row.name.rfind(':');
      if (ResourceRef::HashName(row.name.c_str()) == nameHash &&
          ResourceSystem::HashTag(row.name.c_str() + colon + 1) == tagHash) {
        return &row.entry;
      }
    }
    return nullptr;
  }

 protected:
  ~NamedResourceTable() override {
    for (Row& row : rows_) ReleaseResourceEntry(row.entry);
  }

 private:
  struct Row {
    std::string name;
    ResourceEntry entry;
  };
  std::vector<Row> rows_;
};
