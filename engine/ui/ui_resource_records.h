// UI resource records: one record per item name that UI objects ask for
// (the world models of movies, for one). While a record has listeners it
// holds the item and a reference on the item's data, which keeps the data
// loaded; when its last listener leaves, the record takes itself out of its
// registry and is deleted. A later request for the name makes a new record
// and looks the item up again.
//
// The item database belongs to the game, above this library: it reaches the
// records through IUIResourceItems, registered with the UI manager.
//
// Threads: any thread. The registry's recursive lock guards its map and is
// held across a record's removal and deletion, so a lookup under the lock
// sees a whole record or none. Listeners join and leave through the
// registry, under the same lock; a record whose last listener left while a
// new one joined (a listener that detached from the record directly) is
// kept for the newcomer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "engine/ui/ui_interface_node.h"
#include "src/core/platform/locks.h"
#include "src/core/text/symbol.h"

class ResourceObject;
class UIResourceRegistry;
// The game's counted item handle and data reference, opaque here.
struct UIItemData;
struct UIResourceItem;
struct UIResourceItemData;

// The item database as the records use it.
class IUIResourceItems {
 public:
  // The named item with one use taken; null when the name is empty or names
  // no item (the database reports a missing item itself).
  virtual UIResourceItem* FindItem(const char* name) = 0;
  // A reference on the item's data: the data loads and stays loaded while
  // the reference is held. Null for a null item.
  virtual UIResourceItemData* GetDataRef(UIResourceItem* item) = 0;
  // The data and everything it depends on are loaded.
  virtual bool IsDataLoaded(const UIResourceItemData* data) const = 0;
  // The resource scope the data is found in; null when it has none.
  virtual ResourceObject* DataScope(const UIResourceItemData* data) const = 0;
  virtual void ReleaseDataRef(UIResourceItemData* data) = 0;
  virtual void ReleaseItem(UIResourceItem* item) = 0;
  // What a movie learns of the named item ("GetDatabaseItemData"); false
  // when no item has the name. Runs on the threads that advance movies.
  virtual bool DescribeItem(const char* name, UIItemData* out) const {
    (void)name;
    (void)out;
    return false;
  }

 protected:
  ~IUIResourceItems() = default;
};

class UIResourceRecord final : public UIInterfaceNode {
 public:
  const oSymbol& Name() const { return name_; }
  UIResourceItem* Item() const { return item_; }
  UIResourceItemData* ItemData() const { return data_; }
  // The item's data is referenced and loaded.
  bool IsReady() const;
  // The scope of the item's data; null while there is none.
  ResourceObject* DataScope() const;

 protected:
  // First listener: looks the name's item up and references its data.
  // Last listener: the registry removes and deletes the record.
  void OnFirstListenerAttached() override;
  void OnLastListenerDetached() override;

 private:
  friend class UIResourceRegistry;
  UIResourceRecord(UIResourceRegistry* registry, const oSymbol& name);
  // Releases the data reference, then the item, then the name.
  ~UIResourceRecord() override;

  oSymbol name_;
  UIResourceItem* item_ = nullptr;
  UIResourceItemData* data_ = nullptr;
  UIResourceRegistry* registry_;
};

class UIResourceRegistry {
 public:
  // items may be null (headless): every record then has no item.
  explicit UIResourceRegistry(IUIResourceItems* items) : items_(items) {}
  // Deletes the records left.
  ~UIResourceRegistry();
  UIResourceRegistry(const UIResourceRegistry&) = delete;
  UIResourceRegistry& operator=(const UIResourceRegistry&) = delete;

  // The name's record, made (and its item looked up) when there is none,
  // with the listener attached; null for an empty or invalid name or no
  // listener.
  UIResourceRecord* FindOrCreate(const oSymbol& name, UIInterfaceListener* listener);
  // Detaches the listener from the name's record; the record goes with its
  // last listener. Nothing happens for a name without a record.
  void Release(const oSymbol& name, UIInterfaceListener* listener);
  UIResourceRecord* Find(const oSymbol& name) const;
  // The name has a record whose item data is loaded.
  bool IsReady(const oSymbol& name) const;
  size_t RecordCount() const;

  IUIResourceItems* Items() const { return items_; }
  // The item database, handed over while no record exists (false, and the
  // database unchanged, otherwise).
  bool SetItems(IUIResourceItems* items);
  // The registry's lock, for callers that must see a record whole.
  oCriticalSection& Lock() const { return lock_; }

 private:
  friend class UIResourceRecord;
  // Under the lock: a record whose listeners are all gone leaves the map
  // (the first entry in key order that holds it) and is deleted; one that
  // gained a listener again is kept.
  void RetireIfUnused(UIResourceRecord* record);

  IUIResourceItems* items_;
  mutable oCriticalSection lock_;
  std::map<uint16_t, UIResourceRecord*> records_;
};
