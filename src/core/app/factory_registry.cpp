/*
 * Keeps a registry alive just as long as it holds keys: the first successful registration puts it
 * in the cell, and the destructor that erases the last key frees it. Both happen under the cell's
 * spin lock, which Find and Count take too, so a lookup cannot meet a half-built or deleted table.
 * Factories are stored as bare pointers and are not deleted with the table.
 */
#include "src/core/app/factory_registry.h"

#include <cstdio>
#include <new>

#include "src/core/containers/hash_map.h"

struct FactoryRegistry::Table {
  oHashMap<uint32_t, void*> factories;
};

// Constant initialisation lets registrations in static constructors of other source files use the
// cells, whatever order those constructors run in.
constinit FactoryRegistryCell gComponentFactoryRegistry{"component", nullptr, {}};
constinit FactoryRegistryCell gActivityFactoryRegistry{"activity", nullptr, {}};
constinit FactoryRegistryCell gObjectCustomisationFactoryRegistry{"objcust", nullptr, {}};

void* FactoryRegistry::Find(FactoryRegistryCell& cell, uint32_t classKey) {
  cell.lock.Lock();
  void* factory = nullptr;
  if (cell.registry != nullptr) {
    const auto* node = cell.registry->table_->factories.Find(classKey);
    if (node != nullptr) factory = node->value;
  }
  cell.lock.Unlock();
  return factory;
}

uint32_t FactoryRegistry::Count(FactoryRegistryCell& cell) {
  cell.lock.Lock();
  const uint32_t count = cell.registry != nullptr ? cell.registry->table_->factories.Count() : 0;
  cell.lock.Unlock();
  return count;
}

FactoryRegistration::FactoryRegistration(FactoryRegistryCell& cell, uint32_t classKey, void* factory)
    : cell_(&cell), classKey_(classKey), factory_(factory) {
  cell.lock.Lock();
  FactoryRegistry* registry = cell.registry;
  bool created = false;
  if (registry == nullptr) {
    registry = new (std::nothrow) FactoryRegistry;
    if (registry != nullptr) {
      registry->table_ = new (std::nothrow) FactoryRegistry::Table;
      if (registry->table_ == nullptr) {
        delete registry;
        registry = nullptr;
      }
    }
    created = registry != nullptr;
  }
  bool duplicate = false;
  if (registry != nullptr) {
    const auto result = registry->table_->factories.Insert(classKey, factory);
    // A null node counts as neither registered nor duplicate, so that failure is silent and shows
    // only in IsRegistered().
    registered_ = result.node != nullptr && result.inserted;
    duplicate = result.node != nullptr && !result.inserted;
    // Only a registry made by this call is discarded when its insert fails; an existing one stays
    // in the cell.
    if (registered_ || !created) {
      cell.registry = registry;
    } else {
      delete registry->table_;
      delete registry;
    }
  }
  cell.lock.Unlock();
  if (duplicate) {
    // Until the log file exists this goes to the standard error stream.
    std::fprintf(stderr,
                 "FactoryRegistry \"%s\": class key 0x%08X is already registered; the second factory is refused\n",
                 cell.name, static_cast<unsigned>(classKey));
  }
}

FactoryRegistration::~FactoryRegistration() {
  // A refused duplicate must not erase the key, which still belongs to the earlier registration.
  if (!registered_) return;
  FactoryRegistryCell& cell = *cell_;
  cell.lock.Lock();
  FactoryRegistry* registry = cell.registry;
  if (registry != nullptr) {
    registry->table_->factories.Erase(classKey_);
    if (registry->table_->factories.IsEmpty()) {
      cell.registry = nullptr;
      delete registry->table_;
      delete registry;
    }
  }
  cell.lock.Unlock();
  registered_ = false;
}
