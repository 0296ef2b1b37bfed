#include "game/radar/radar_display_item.h"

#include <utility>

void RadarDisplayItem::Set(const ItemHandle& item) {
  pending_ = item;
  pendingData_ = item.GetDataRef();
  reload_ = true;
}

bool RadarDisplayItem::TakeLoaded() {
  if (!reload_) return false;
  if (!PendingReady()) return false;
  current_ = std::move(pending_);
  currentData_ = std::move(pendingData_);
  reload_ = false;
  return true;
}

ResourceObject* RadarDisplayItem::Scope() const {
  return currentData_.Unit() != nullptr ? currentData_.Unit()->DataScope() : nullptr;
}

void RadarDisplayItem::Reset() {
  pending_.Reset();
  pendingData_.Reset();
  current_.Reset();
  currentData_.Reset();
  reload_ = false;
}
