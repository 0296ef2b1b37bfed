// Type ids: small process-local numbers handed out to interface and class
// types from global counters. Each family's counter starts at -1; every
// numbered type takes the counter's next value once, with an atomic add, so
// the ids of one family are dense from 0 in the order the types were
// numbered. Ids are never stored or sent: only their distinctness matters.
#pragma once

#include <atomic>
#include <cstdint>

class TypeIdFamily {
 public:
  // Constant-initialised, so a family is ready before any static initialiser
  // of another unit asks it for an id.
  constexpr TypeIdFamily() : counter_(-1) {}
  TypeIdFamily(const TypeIdFamily&) = delete;
  TypeIdFamily& operator=(const TypeIdFamily&) = delete;

  // The counter after an atomic increment: 0 for the first type numbered.
  int32_t Next() { return counter_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The last id handed out (-1 while none was).
  int32_t Last() const { return counter_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> counter_;
};

// One type's id, taken from its family when the object is constructed
// (normally by a static initialiser) and never changed afterwards.
class TypeId {
 public:
  explicit TypeId(TypeIdFamily& family) : value_(family.Next()) {}
  TypeId(const TypeId&) = delete;
  TypeId& operator=(const TypeId&) = delete;

  int32_t Value() const { return value_; }
  operator int32_t() const { return value_; }  // NOLINT: an id reads as its number

 private:
  int32_t value_;
};

// The seven families of the program.
extern TypeIdFamily gInterfaceIdFamily;      // interface and service types (InterfaceId)
extern TypeIdFamily gClassTypeIdFamily;      // type ids reported by components and registered classes
extern TypeIdFamily gMotionValueTypeFamily;  // value types of motion-graph parameters
extern TypeIdFamily gListenerKindFamily1;    // keys of the window's and the application's listener sets
extern TypeIdFamily gListenerKindFamily2;    // one key of the application's listener sets
extern TypeIdFamily gListenerKindFamily3;
extern TypeIdFamily gListenerKindFamily4;  // the key of the application's second listener map

// The interface id of type T: taken from the interface family the first time
// it is asked for. Interfaces that are looked up by id ask for it from a
// static initialiser, so their ids are handed out at start-up.
template <typename T>
int32_t InterfaceIdOf() {
  static const int32_t id = gInterfaceIdFamily.Next();
  return id;
}
