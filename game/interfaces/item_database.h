// The item database as the physics impacts see it until the items subsystem
// is built (stand-in declarations for that subsystem to extend): an item's
// data with its mass, the counted reference to an item, and the database's
// find-by-name and ready operations.
//
// Threads: the game thread. A reference to nothing answers not loaded and
// no data.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

// The item definition fields others read.
struct ItemDatabaseItem {
  oStringA name;
  float mass = 0.0f;  // tonnes
};

// A reference to one item of the database.
class ItemDataRef {
 public:
  ItemDataRef() = default;
  explicit ItemDataRef(const ItemDatabaseItem* item, bool loaded = true) : item_(item), loaded_(loaded) {}

  // True when the reference names an item.
  bool IsSet() const { return item_ != nullptr; }
  // True when the item and its dependencies are loaded.
  bool IsLoaded() const { return item_ != nullptr && loaded_; }
  // The item's data; null while it is not loaded.
  const ItemDatabaseItem* Data() const { return IsLoaded() ? item_ : nullptr; }

 private:
  const ItemDatabaseItem* item_ = nullptr;
  bool loaded_ = false;
};

class IItemDatabase {
 public:
  static constexpr const char* kInterfaceName = "IItemDatabase";

  // The item of that name; an empty reference when there is none.
  virtual ItemDataRef FindItem(const oStringA& name) const = 0;
  // The item of a 32-bit item key; an empty reference when there is none.
  virtual ItemDataRef FindItemByKey(uint32_t key) const {
    (void)key;
    return ItemDataRef();
  }
  // True when the database can answer.
  virtual bool IsReady() const = 0;

 protected:
  ~IItemDatabase() = default;
};
