// Items as the rest of the game holds them: the item entry, the counted item
// handle, the counted reference on an item's data unit and the item database
// interface. The database itself (game/items) builds the entries from the
// "item" and "fittable" resources and owns them and their data units.
//
// Threads: handles and data references may be copied and dropped on any
// thread (counts are atomic; a data unit records its changes under its
// manager's lock). Lookups take no lock: entries are written only while the
// database builds and tears down, on the game thread.
//
// Bad input: the getters return borrowed pointers into the loaded resource
// records, null for an empty handle, a word that is null or a slot outside
// the resource arena; readers check the records they follow.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "src/core/resource/resource_ref.h"
#include "src/core/text/string.h"

class ItemDataRef;
class ResourceObject;
class ResourceVisitor;
class StreamRequestSet;
class oBitStream;
struct ItemEntry;

// The 32-bit key of an item: the case-insensitive DJB2 hash of its name.
uint32_t ItemKeyOfName(const char* name);
constexpr uint32_t kNoItemKey = 0xFFFFFFFFu;

// An item's data unit as its references see it (the database's ItemData).
class ItemDataUnit {
 public:
  // One use more / less; both record the unit for its manager's next visit.
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  // The unit and every unit it depends on are loaded.
  virtual bool IsLoadedDeep() const = 0;
  // "Win32/Items/<folder>/Data", or empty when the item has no data folder.
  virtual const oStringA& DataPath() const = 0;
  // The resource scope the unit's data is found in (its overlay node);
  // null when it has none.
  virtual ResourceObject* DataScope() const { return nullptr; }
  // The stream requests of the unit's data, made on first use; null when
  // the data streams nothing.
  virtual StreamRequestSet* EnsureStreamRequests() { return nullptr; }
  // Hands every resource of the loaded data (the unit's own file, then the
  // files it depends on) to the listener's VisitResource with its type;
  // nothing while the unit is not loaded.
  virtual void DeliverResources(ResourceVisitor* listener) const { (void)listener; }

 protected:
  ~ItemDataUnit() = default;
};

// A counted reference on an item's data unit: while one is held the unit
// loads (and stays loaded). The empty reference has no unit.
class ItemDataRef {
 public:
  ItemDataRef() = default;
  // A reference on unit (adds a use; null gives the empty reference).
  explicit ItemDataRef(ItemDataUnit* unit);
  ItemDataRef(const ItemDataRef& other);
  ItemDataRef(ItemDataRef&& other) noexcept : unit_(other.unit_) { other.unit_ = nullptr; }
  ItemDataRef& operator=(const ItemDataRef& other) {
    Assign(other);
    return *this;
  }
  ItemDataRef& operator=(ItemDataRef&& other) noexcept;
  ~ItemDataRef() { Reset(); }

  // Adds a use to the new unit, then releases the old one.
  void Assign(const ItemDataRef& other);
  // Releases the unit; the reference is empty afterwards.
  void Reset();
  // The unit is set and deeply loaded.
  bool IsLoaded() const { return unit_ != nullptr && unit_->IsLoadedDeep(); }
  // A copy of the unit's data path; empty for the empty reference.
  oStringA GetDataPath() const { return unit_ != nullptr ? unit_->DataPath() : oStringA(); }
  // The unit's delivery of its resources; nothing for the empty reference.
  void DeliverResources(ResourceVisitor* listener) const {
    if (unit_ != nullptr) unit_->DeliverResources(listener);
  }
  ItemDataUnit* Unit() const { return unit_; }
  // The unit's stream requests (null for the empty reference or a unit
  // that streams nothing).
  StreamRequestSet* EnsureStreamRequests() const { return unit_ != nullptr ? unit_->EnsureStreamRequests() : nullptr; }
  bool IsEmpty() const { return unit_ == nullptr; }
  bool IsSet() const { return unit_ != nullptr; }

 private:
  ItemDataUnit* unit_ = nullptr;
};

// A counted handle on one item's entry; the empty handle names no item.
// Copies add a use, destruction releases it; entries are never freed by a
// release (they live as long as their database).
class ItemHandle {
 public:
  ItemHandle() = default;
  ItemHandle(const ItemHandle& other) : entry_(nullptr) { Assign(other); }
  ItemHandle(ItemHandle&& other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
  ItemHandle& operator=(const ItemHandle& other) {
    Assign(other);
    return *this;
  }
  ItemHandle& operator=(ItemHandle&& other) noexcept;
  ~ItemHandle() { Release(); }

  // A counted handle on entry (null gives the empty handle).
  static ItemHandle FromEntry(ItemEntry* entry);

  // Adds a use to the new entry, releases the old one, keeps the new one.
  void Assign(const ItemHandle& other);
  // Releases the use when not empty (the handle keeps its pointer).
  void Release();
  // Release, then empty.
  void Reset();

  bool IsEmpty() const { return entry_ == nullptr; }
  ItemEntry* Entry() const { return entry_; }
  bool operator==(const ItemHandle& other) const { return entry_ == other.entry_; }

  // Texts; the shared empty string for the empty handle.
  const oStringA& GetName() const;
  const oStringA& GetNameKey() const;
  const oStringA& GetLongNameKey() const;
  const oStringA& GetInfoKey() const;
  // The item key; kNoItemKey for the empty handle.
  uint32_t GetNameHash() const;

  // The root of the item's fitting record; null when it has none.
  const uint32_t* GetData() const;
  // The root of the definition record (null when not bound).
  const uint32_t* GetDefinitionRoot() const;
  // The record word `word` of the definition points at (null for the empty
  // handle, a null word or a slot outside the arena).
  const uint32_t* GetDefinitionRecord(uint32_t word) const;
  const uint32_t* GetDefinition3() const { return GetDefinitionRecord(3); }
  const uint32_t* GetDefinition5() const { return GetDefinitionRecord(5); }
  const uint32_t* GetDefinition6() const { return GetDefinitionRecord(6); }
  const uint32_t* GetDefinition7() const { return GetDefinitionRecord(7); }
  const uint32_t* GetDefinition8() const { return GetDefinitionRecord(8); }
  const uint32_t* GetDefinition10() const { return GetDefinitionRecord(10); }
  const uint32_t* GetDefinition11() const { return GetDefinitionRecord(11); }
  const uint32_t* GetDefinition12() const { return GetDefinitionRecord(12); }
  const uint32_t* GetDefinition14() const { return GetDefinitionRecord(14); }
  const uint32_t* GetDefinition15() const { return GetDefinitionRecord(15); }
  const uint32_t* GetDefinition16() const { return GetDefinitionRecord(16); }
  const uint32_t* GetDefinition17() const { return GetDefinitionRecord(17); }
  const uint32_t* GetDefinition18() const { return GetDefinitionRecord(18); }
  const uint32_t* GetDefinition21() const { return GetDefinitionRecord(21); }
  const uint32_t* GetDefinition22() const { return GetDefinitionRecord(22); }
  // The words the record of definition word `word` holds (0 when none or
  // the handle is empty); the words of the fitting record.
  uint32_t GetDefinitionRecordWords(uint32_t word) const;
  uint32_t GetDataWords() const;
  // Word `index` of the definition record `word` names, or of the fitting
  // record; false (out untouched) when the record is missing or shorter.
  bool ReadDefinitionWord(uint32_t word, uint32_t index, uint32_t* out) const;
  bool ReadDataWord(uint32_t index, uint32_t* out) const;
  // Word 19 as a 32-bit value (the slot of the audio object name); 0 for
  // the empty handle.
  uint32_t GetDefinition19() const;
  // The item's mass: the second word of its physical record (word 3) as a
  // float; 0 when it has none.
  float GetMass() const;

  // A counted handle on dependency index; the empty handle past the end.
  ItemHandle GetDependency(uint32_t index) const;
  uint32_t GetDependencyCount() const;
  // A new reference on the item's data unit (empty for the empty handle or
  // before the database has built its units).
  ItemDataRef GetDataRef() const;

  // The wire form: the item key as one 32-bit value (kNoItemKey for the
  // empty handle).
  void WriteKey(oBitStream& stream) const;
  // Reads a key and assigns the item the stream's IItemDatabase (found
  // through the stream's owner) finds for it; the empty handle when the
  // stream reaches no database or the key names no item.
  static void ReadKey(oBitStream& stream, ItemHandle* handle);

 private:
  ItemEntry* entry_ = nullptr;
};

// One item of the database. Entries are made while the database builds and
// freed in its shutdown, when no handle is held any more.
struct ItemEntry {
  std::atomic<int32_t> useCount{0};
  oStringA name;
  ResourceRef definition;  // "<name>:item" in the instance node
  ItemDataUnit* dataUnit = nullptr;
  oStringA nameKey;      // "$<name>_name;"
  oStringA longNameKey;  // "$<name>_longname;" or "$<name>_longname; <class>"
  oStringA infoKey;      // "$<name>_info;"
  ResourceRef fitting;   // "Fittable_<name>:fittable", unbound when none
  // The words each definition word's record has up to the end of its
  // loaded block (0: null or outside), and the fitting record's; readers of
  // a record's word n check n < these first.
  static constexpr uint32_t kRecordSlots = 23;
  uint32_t recordWords[kRecordSlots] = {};
  uint32_t fittingWords = 0;
  std::vector<ItemEntry*> dependencies;  // not counted
  uint32_t key = kNoItemKey;
};

// The item database, registered on its owner as "IItemDatabase". Every
// handle a lookup returns carries one use for the caller.
class IItemDatabase {
 public:
  static constexpr const char* kInterfaceName = "IItemDatabase";

  // The item whose definition record lies at address; empty when none.
  virtual ItemHandle FindItemByDefinition(uintptr_t address) const = 0;
  // The item with that key; empty for kNoItemKey and unknown keys.
  virtual ItemHandle FindItemByKey(uint32_t key) const = 0;
  // FindItem of the string's characters.
  virtual ItemHandle FindItemByName(const oStringA& name) const = 0;
  // The item whose key and name (ignoring case) match; empty for null.
  virtual ItemHandle FindItem(const char* name) const = 0;
  // Every entry in bucket order.
  virtual std::vector<ItemEntry*> Entries() const = 0;
  // No handle held, no data unit loaded or loading, no streaming pending.
  virtual bool IsIdle() const = 0;
  // Opens the client balancing overlays.
  virtual void LoadClientBalancing() = 0;
  // The database is built.
  virtual bool IsReady() const = 0;
  // true adds a hold, false takes one away; while held no unused data unit
  // is unloaded.
  virtual void HoldUnloads(bool hold) = 0;

 protected:
  ~IItemDatabase() = default;
};
