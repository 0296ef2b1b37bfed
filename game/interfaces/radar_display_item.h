// IRadarDisplayItem: the item whose data the ship's radar display draws
// with (its textures are found in the item data's scope). Offered by the
// ship's contact list beside ISensorContacts.
//
// A new item takes effect on the first display update after its data has
// loaded; until then the old item's data stays attached.
// Game thread.
#pragma once

#include <cstdint>

class ItemHandle;

class IRadarDisplayItem {
 public:
  static constexpr const char* kInterfaceName = "IRadarDisplayItem";
  // Keeps the item and starts loading its data (an empty handle: the
  // display goes on with no item data once the change is taken).
  virtual void SetDisplayItem(const ItemHandle& item) = 0;
  // The item of that key in the item database (empty when it has none).
  virtual void SetDisplayItemById(uint32_t itemKey) = 0;

 protected:
  ~IRadarDisplayItem() = default;
};
