/*
 * Lends database items and their data to the UI as heap records, and copies an item's details out
 * for movies. A record goes from FindItem to GetDataRef, and each of the two objects has its own
 * release call that ends its hold.
 */
#include "game/frontend/ui_item_resources.h"

#include "engine/ui/ui_item_data.h"
#include "game/interfaces/module_item_layout.h"

UIResourceItem* UIItemResources::FindItem(const char* name) {
  if (database_ == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  ItemHandle found = database_->FindItem(name);
  if (found.IsEmpty()) return nullptr;
  // The caller owns the record and must give it back through ReleaseItem, or the item's handle
  // stays held.
  return new UIResourceItem{std::move(found)};
}

UIResourceItemData* UIItemResources::GetDataRef(UIResourceItem* item) {
  if (item == nullptr) return nullptr;
  // The data record carries a reference of its own, separate from the item record's handle.
  ItemDataRef ref = item->handle.GetDataRef();
  if (ref.IsEmpty()) return nullptr;
  return new UIResourceItemData{std::move(ref)};
}

bool UIItemResources::IsDataLoaded(const UIResourceItemData* data) const {
  return data != nullptr && data->ref.IsLoaded();
}

ResourceObject* UIItemResources::DataScope(const UIResourceItemData* data) const {
  // Null stands for a missing record as well as for a reference without a unit.
  return data != nullptr && data->ref.Unit() != nullptr ? data->ref.Unit()->DataScope() : nullptr;
}

void UIItemResources::ReleaseDataRef(UIResourceItemData* data) { delete data; }

void UIItemResources::ReleaseItem(UIResourceItem* item) { delete item; }

bool UIItemResources::DescribeItem(const char* name, UIItemData* out) const {
  if (database_ == nullptr || out == nullptr || name == nullptr || name[0] == '\0') return false;
  const ItemHandle item = database_->FindItem(name);
  // Nothing has been written to the output up to this point, so a false result leaves it as it
  // was.
  if (item.IsEmpty()) return false;
  out->name = item.GetNameKey().Text();
  out->longName = item.GetLongNameKey().Text();
  out->info = item.GetInfoKey().Text();
  const ModuleItemRecord module(item);
  if (module.IsPresent()) {
    out->moduleClass = module.ModuleClass();
    // Written only when there is a power block, so a caller can tell an unset draw from a draw of
    // 0.
    if (module.HasPowerDraw()) out->modulePowerConsumption = module.PowerDraw();
    if (module.Block(ModuleItemLayout::kWeaponRecord, ModuleItemLayout::kWeaponDefaultAmmunitionBytes) == nullptr) {
      out->weaponMode = -1;
    }
  }
  uint32_t massBits = 0;
  // The read serves only as a test that the record exists; its word is dropped and the mass comes
  // from GetMass.
  if (item.ReadDefinitionWord(3, 1, &massBits)) out->mass = item.GetMass();
  return true;
}
