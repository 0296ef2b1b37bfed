#include "game/frontend/ui_item_resources.h"

UIResourceItem* UIItemResources::FindItem(const char* name) {
  if (database_ == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  ItemHandle found = database_->FindItem(name);
  if (found.IsEmpty()) return nullptr;
  return new UIResourceItem{std::move(found)};
}

UIResourceItemData* UIItemResources::GetDataRef(UIResourceItem* item) {
  if (item == nullptr) return nullptr;
  ItemDataRef ref = item->handle.GetDataRef();
  if (ref.IsEmpty()) return nullptr;
  return new UIResourceItemData{std::move(ref)};
}

bool UIItemResources::IsDataLoaded(const UIResourceItemData* data) const {
  return data != nullptr && data->ref.IsLoaded();
}

ResourceObject* UIItemResources::DataScope(const UIResourceItemData* data) const {
  return data != nullptr && data->ref.Unit() != nullptr ? data->ref.Unit()->DataScope() : nullptr;
}

void UIItemResources::ReleaseDataRef(UIResourceItemData* data) { delete data; }

void UIItemResources::ReleaseItem(UIResourceItem* item) { delete item; }
