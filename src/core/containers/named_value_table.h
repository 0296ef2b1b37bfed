// NamedValueTable: the names of an enumeration's values, each with an
// optional description.
#pragma once

#include <cstdint>

class NamedValueTable {
 public:
  struct Entry {
    const char* name;
    int32_t value;
    const char* description = nullptr;
  };

  constexpr NamedValueTable(const Entry* entries, uint32_t count, int32_t defaultValue)
      : entries_(entries), count_(count), default_(defaultValue) {}

  // The value of the first entry whose name equals the given one ignoring
  // ASCII case; the default value for a null name or no match.
  int32_t ValueOf(const char* name) const;
  // The name of the first entry with the value; "UNKNOWN_VALUE" when none.
  const char* NameOf(int32_t value) const;
  // The description of the first entry with the value; null when none.
  const char* DescriptionOf(int32_t value) const;

  uint32_t Count() const { return count_; }
  int32_t DefaultValue() const { return default_; }

 private:
  const Entry* entries_;
  uint32_t count_;
  int32_t default_;
};
