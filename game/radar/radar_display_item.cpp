/*
 * Swaps the radar's item in two stages, so that the current item and its textures stay in use
 * until the data of the new one has loaded.
 */
#include "game/radar/radar_display_item.h"

#include <utility>

#include "game/radar/radar_display_source.h"
#include "src/core/text/string.h"

void RadarDisplayItem::Set(const ItemHandle& item) {
  // A second Set before the load replaces the waiting item; the current one is untouched.
  pending_ = item;
  pendingData_ = item.GetDataRef();
  reload_ = true;
}

bool RadarDisplayItem::TakeLoaded() {
  if (!reload_) return false;
  if (!PendingReady()) return false;
  // The old item's level sets go while its data still holds their overlays.
  levels_.Release();
  current_ = std::move(pending_);
  currentData_ = std::move(pendingData_);
  reload_ = false;
  // Requested only after the moves above, because Scope reads currentData_.
  for (const char* name : RadarSourceBatch::kTextureNames) levels_.Request(Scope(), oStringA(name));
  return true;
}

ResourceObject* RadarDisplayItem::Scope() const {
  return currentData_.Unit() != nullptr ? currentData_.Unit()->DataScope() : nullptr;
}

void RadarDisplayItem::Reset() {
  levels_.Release();
  pending_.Reset();
  pendingData_.Reset();
  current_.Reset();
  currentData_.Reset();
  reload_ = false;
}
