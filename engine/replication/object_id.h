// Object ids: the 64-bit number of every shared game object, and the
// counter of local-only ids. An id whose high word is 1 names an object that
// exists on this machine only; 0 names no object; any other id is
// replicated and comes from a block of the id provider.
//
// Plain values; the counter belongs to its provider's thread.
#pragma once

#include <cstdint>

using ObjectId = uint64_t;

constexpr uint32_t HighWordOf(ObjectId id) { return static_cast<uint32_t>(id >> 32); }
constexpr uint32_t LowWordOf(ObjectId id) { return static_cast<uint32_t>(id); }
constexpr bool IsLocalOnlyId(ObjectId id) { return HighWordOf(id) == 1; }

// Hands out local-only ids: the counter's value with 1 added to its high
// word, then the counter steps by one (the carry runs from the low word into
// the high word).
class LocalObjectIdCounter {
 public:
  ObjectId Next() {
    const ObjectId id = value_ + (static_cast<uint64_t>(1) << 32);
    ++value_;
    return id;
  }
  uint64_t Value() const { return value_; }
  void SetValue(uint64_t value) { value_ = value; }

 private:
  uint64_t value_ = 0;
};
