// ObjectPrototype: what an object is made from: a name, the two role
// values, the component entries (a class key or class name with the
// component's data block) and the set-up records. Data blocks live in the
// resource arena and are held through 32-bit slots, whether the prototype
// was built in memory (AddComponent copies the block into the arena and
// the prototype frees it again) or loaded from a packed file (the loader
// owns the blocks).
//
// Built and read on the game thread. AddComponent / AddSetupRecord fail
// (false, logged) when no arena is up or it is full.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class ObjectPrototype {
 public:
  struct ComponentEntry {
    uint32_t classKey;  // 0: resolve className
    oStringA className;
    Ptr32<uint8_t> data;
    uint32_t dataBytes;
  };
  struct SetupRecord {
    uint32_t typeKey;
    Ptr32<uint8_t> record;
    uint32_t bytes;
  };

  explicit ObjectPrototype(const oStringA& name) : name_(name) {}
  ~ObjectPrototype();
  ObjectPrototype(const ObjectPrototype&) = delete;
  ObjectPrototype& operator=(const ObjectPrototype&) = delete;

  const oStringA& Name() const { return name_; }
  int32_t RoleForThird() const { return roleThird_; }
  int32_t RoleOtherwise() const { return roleOther_; }
  void SetRoleValues(int32_t forThird, int32_t otherwise) {
    roleThird_ = forThird;
    roleOther_ = otherwise;
  }

  // Copies the data block (bytes may be 0) into the arena.
  bool AddComponent(const oStringA& className, const void* data = nullptr, uint32_t bytes = 0);
  bool AddComponentByKey(uint32_t classKey, const void* data = nullptr, uint32_t bytes = 0);
  bool AddSetupRecord(uint32_t typeKey, const void* record, uint32_t bytes);
  // Entries whose blocks belong to someone else (a loader).
  void AddLoadedComponent(const ComponentEntry& entry) { components_.push_back(entry); }
  void AddLoadedSetupRecord(const SetupRecord& record) { setupRecords_.push_back(record); }

  const std::vector<ComponentEntry>& Components() const { return components_; }
  const std::vector<SetupRecord>& SetupRecords() const { return setupRecords_; }
  // The class key of an entry (its key, else the key of its name).
  static uint32_t KeyOf(const ComponentEntry& entry);
  // The first component entry whose class key is `key`; null when none is.
  const ComponentEntry* FindComponent(uint32_t key) const;

 private:
  Ptr32<uint8_t> CopyToArena(const void* data, uint32_t bytes);

  oStringA name_;
  int32_t roleThird_ = 1;
  int32_t roleOther_ = 1;
  std::vector<ComponentEntry> components_;
  std::vector<SetupRecord> setupRecords_;
  std::vector<Ptr32<uint8_t>> ownedBlocks_;
};
