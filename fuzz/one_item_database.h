// An item database for the reply fuzzers that knows one item by name (no
// definitions, no item data) and finds nothing else.
#pragma once

#include <vector>

#include "game/interfaces/item_database.h"

class OneItemDatabase final : public IItemDatabase {
 public:
  explicit OneItemDatabase(const char* name, const char* nameKey = nullptr) {
    item_.name = oStringA(name);
    if (nameKey != nullptr) item_.nameKey = oStringA(nameKey);
  }

  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    return name != nullptr && oStringA::EqualsNoCase(oStringA(name), item_.name)
               ? ItemHandle::FromEntry(const_cast<ItemEntry*>(&item_))
               : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {const_cast<ItemEntry*>(&item_)}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

 private:
  ItemEntry item_;
};
