// The item database as the UI's resource records see it: a record's item is
// a counted ItemHandle and its data a counted ItemDataRef, so the item's
// data unit loads while a record holds it. It also describes items to the
// movies that ask for their data.
//
// Threads: as the item database's handles (counts are atomic).
#pragma once

#include "engine/ui/ui_resource_records.h"
#include "game/interfaces/item_database.h"

struct UIResourceItem {
  ItemHandle handle;
};
struct UIResourceItemData {
  ItemDataRef ref;
};

class UIItemResources final : public IUIResourceItems {
 public:
  // database may be null: no name then names an item.
  explicit UIItemResources(const IItemDatabase* database) : database_(database) {}
  ~UIItemResources() = default;

  UIResourceItem* FindItem(const char* name) override;
  UIResourceItemData* GetDataRef(UIResourceItem* item) override;
  bool IsDataLoaded(const UIResourceItemData* data) const override;
  ResourceObject* DataScope(const UIResourceItemData* data) const override;
  void ReleaseDataRef(UIResourceItemData* data) override;
  void ReleaseItem(UIResourceItem* item) override;
  // The item's text keys; for a fittable item its class, its power draw
  // when it has a power block and weapon mode -1 when it has no weapon
  // record; the mass of an item with a physical record. The stored records
  // hold no module size, market category or base price, and a weapon
  // record no mode: those members stay unset.
  bool DescribeItem(const char* name, UIItemData* out) const override;

 private:
  const IItemDatabase* database_;
};
