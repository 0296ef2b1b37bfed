// An item set for tests whose items' data stand in one resource scope (the
// packs a test mounts): items by name, each on the one shared data unit.
// Single-threaded.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "game/interfaces/item_database.h"

namespace test_support {

// The data unit every item of the set shares: loaded unless a test says
// otherwise, its scope the mounted packs.
class RigPackUnit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  ResourceObject* DataScope() const override { return scope; }
  bool loaded = true;
  ResourceObject* scope = nullptr;
  oStringA path = oStringA("Win32/RigItems/Data");
};

// Items by name, each on the shared unit.
class RigPackItems final : public IItemDatabase {
 public:
  void Add(const char* name) {
    ItemEntry& e = items_[ItemKeyOfName(name)];
    e.name = oStringA(name);
    e.dataUnit = &unit;
    e.key = ItemKeyOfName(name);
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override {
    auto found = items_.find(key);
    return found != items_.end() ? ItemHandle::FromEntry(&found->second) : ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override { return FindItemByKey(ItemKeyOfName(name)); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  RigPackUnit unit;

 private:
  mutable std::map<uint32_t, ItemEntry> items_;
};

}  // namespace test_support
