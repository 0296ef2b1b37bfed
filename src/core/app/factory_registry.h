// Factory registries: process-wide maps from a 32-bit class key to the
// factory of that class. Three registries exist, "component", "activity"
// and "objcust"; each is created when its first registration is made and
// deleted with its last one.
#pragma once

#include <cstdint>

#include "src/core/platform/locks.h"

class FactoryRegistry;

// The global cell that holds one registry (null until its first
// registration and again after its last).
struct FactoryRegistryCell {
  const char* name;
  FactoryRegistry* registry;
  oSpinLock lock;
};

extern FactoryRegistryCell gComponentFactoryRegistry;            // "component"
extern FactoryRegistryCell gActivityFactoryRegistry;             // "activity"
extern FactoryRegistryCell gObjectCustomisationFactoryRegistry;  // "objcust"

class FactoryRegistry {
 public:
  // The factory registered under the key; null when none is, or when the
  // registry was never created.
  static void* Find(FactoryRegistryCell& cell, uint32_t classKey);
  // The number of registrations held by the cell's registry (0 without one).
  static uint32_t Count(FactoryRegistryCell& cell);

 private:
  friend class FactoryRegistration;
  struct Table;
  Table* table_ = nullptr;
};

// One registration: made by a module's start-up, destroyed by its shutdown.
class FactoryRegistration {
 public:
  // Registers the factory under the key, creating the cell's registry when
  // needed. A key that is already registered is refused (and reported): the
  // registration then holds nothing.
  FactoryRegistration(FactoryRegistryCell& cell, uint32_t classKey, void* factory);
  // Removes the key; the registry is deleted and the cell cleared when this
  // was its last key.
  ~FactoryRegistration();
  FactoryRegistration(const FactoryRegistration&) = delete;
  FactoryRegistration& operator=(const FactoryRegistration&) = delete;

  bool IsRegistered() const { return registered_; }
  uint32_t ClassKey() const { return classKey_; }
  void* Factory() const { return factory_; }

 private:
  FactoryRegistryCell* cell_;
  uint32_t classKey_;
  void* factory_;
  bool registered_ = false;
};

// The class key of a class name: DJB2 (h = 5381; h = h x 33 + c, 32-bit)
// over the name with 'A'-'Z' lowered, characters taken as signed bytes.
constexpr uint32_t ClassKeyOf(const char* className) {
  uint32_t hash = 5381;
  for (const char* p = className; *p != '\0'; ++p) {
    char c = *p;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    hash = hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  }
  return hash;
}
