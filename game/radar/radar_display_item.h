// RadarDisplayItem: the radar display's item and the change waiting for its
// data. Set keeps the new item with a reference on its data unit (so the
// unit loads) and marks the change; TakeLoaded makes the waiting item the
// current one once its data is deeply loaded and lets the old one go.
// The current item's data scope is the resource context the display source
// loads its textures through; taking an item asks for the level sets of
// the display's seven textures (RadarSourceBatch::kTextureNames) in its
// scope, so that they get their pixels, and lets the previous item's go
// first.
// Game thread.
#pragma once

#include "game/interfaces/item_database.h"
#include "src/core/texture_resources/texture_level_requests.h"

class ResourceObject;

class RadarDisplayItem {
 public:
  void Set(const ItemHandle& item);
  // True when a change was waiting and its data has loaded: the waiting
  // item is now the current one and nothing waits any more. An empty item,
  // or one without a data unit, is taken at once.
  bool TakeLoaded();

  bool ChangeWaiting() const { return reload_; }
  // The waiting item's data has loaded (or it has none to load).
  bool PendingReady() const { return !pendingData_.IsSet() || pendingData_.IsLoaded(); }
  const ItemHandle& Current() const { return current_; }
  const ItemDataRef& CurrentData() const { return currentData_; }
  const ItemHandle& Pending() const { return pending_; }
  // The scope of the current item's data; null without one.
  ResourceObject* Scope() const;
  // Lets every reference go (nothing waits afterwards).
  void Reset();
  // The level-set parts asked for in the current item's scope.
  uint32_t LevelRequests() const { return levels_.Count(); }

 private:
  ItemHandle current_;
  ItemDataRef currentData_;
  ItemHandle pending_;
  ItemDataRef pendingData_;
  bool reload_ = false;
  TextureLevelRequests levels_;
};
