// ScopeItems: the item database of a tool's world: the items it is told
// of, each with one data unit whose scope is a resource node the tool
// mounted (always loaded). The kinematic rigs of the tools' objects find
// their items and their "KRig" resources through it. Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "game/interfaces/item_database.h"

namespace object_world {

class ScopeItems final : public IItemDatabase {
 public:
  // An item of that name whose data is the scope.
  void Add(const char* name) {
    ItemEntry& entry = items_[ItemKeyOfName(name)];
    entry.name = oStringA(name);
    entry.key = ItemKeyOfName(name);
    entry.dataUnit = &unit_;
  }
  void SetScope(ResourceObject* scope) { unit_.scope = scope; }

  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override {
    const auto found = items_.find(key);
    return found != items_.end() ? ItemHandle::FromEntry(&found->second) : ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    return name != nullptr ? FindItemByKey(ItemKeyOfName(name)) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override {
    std::vector<ItemEntry*> entries;
    for (auto& [key, entry] : items_) entries.push_back(&entry);
    return entries;
  }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

 private:
  class Unit final : public ItemDataUnit {
   public:
    void AddRef() override {}
    void Release() override {}
    bool IsLoadedDeep() const override { return true; }
    const oStringA& DataPath() const override { return path_; }
    ResourceObject* DataScope() const override { return scope; }
    ResourceObject* scope = nullptr;

   private:
    oStringA path_;
  };
  Unit unit_;
  mutable std::map<uint32_t, ItemEntry> items_;
};

}  // namespace object_world
