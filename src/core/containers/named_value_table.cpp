/*
 * Linear searches over an array the table points to but does not copy, so it must outlive the
 * table.
 */
#include "src/core/containers/named_value_table.h"

#include <strings.h>

int32_t NamedValueTable::ValueOf(const char* name) const {
  if (name == nullptr) return default_;
  for (uint32_t i = 0; i < count_; ++i) {
    if (entries_[i].name != nullptr && strcasecmp(entries_[i].name, name) == 0) return entries_[i].value;
  }
  return default_;
}

const char* NamedValueTable::NameOf(int32_t value) const {
  for (uint32_t i = 0; i < count_; ++i) {
    // A nameless entry is passed over, so a later one with the same value can still give the name.
    if (entries_[i].value == value && entries_[i].name != nullptr) return entries_[i].name;
  }
  return "UNKNOWN_VALUE";
}

const char* NamedValueTable::DescriptionOf(int32_t value) const {
  for (uint32_t i = 0; i < count_; ++i) {
    if (entries_[i].value == value) return entries_[i].description;
  }
  return nullptr;
}
