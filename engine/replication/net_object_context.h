// oNetObjectContext (oNetObject::Context): the replication manager of one
// process, local half. It owns the map from ObjectId to record, the
// records' advance list, the id provider, the registered object factories,
// the object index pool and the closing flag. No transport is attached: the
// per-frame update sweeps records, clears the index marks, updates the id
// provider and advances the advance list.
//
// FindOrCreateRecord and the sweep take the context lock and may be called
// from any thread; everything else belongs to the game thread. Update is
// called once per frame (the client's network step).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_record.h"
#include "src/core/platform/locks.h"
#include "src/core/serialisation/service_registry.h"

class oNetObjectContext {
 public:
  oNetObjectContext();
  // Breaks the parent links and deletes, pass after pass, every record no
  // handle holds (set-aside dying records included). Records still held
  // are cut loose: they answer no context, and the release of the last
  // handle deletes each one.
  virtual ~oNetObjectContext();
  oNetObjectContext(const oNetObjectContext&) = delete;
  oNetObjectContext& operator=(const oNetObjectContext&) = delete;

  virtual InterfaceId TypeId() const;
  virtual bool IsValid() const { return true; }

  // The record of an id (created when none exists): id 0 gives an empty
  // handle; a Dying record with cloneIfDying set is set aside and a new
  // record made for the id.
  GameObjectHandle FindOrCreateRecord(ObjectId id, bool cloneIfDying);
  // The record of an id without creating one (empty when none).
  GameObjectHandle FindRecord(ObjectId id);

  // Once per frame: sweep, index marks, id provider, advance list.
  void Update(float seconds);

  void SetClosing() { closing_ = 1; }
  bool IsClosing() const { return closing_ != 0; }

  IDProvider& GetIdProvider() { return idProvider_; }
  ServiceRegistry& Registry() { return registry_; }

  // Object index pool: the lowest released index first, else the next
  // never-used one (from 0).
  uint32_t AcquireObjectIndex();
  void ReleaseObjectIndex(uint32_t index);
  // The per-index marks cleared every update.
  void MarkObjectIndex(uint32_t index);
  bool IsObjectIndexMarked(uint32_t index);

  // Factories: index 0 stays null.
  uint32_t AddFactory(oNetObject::Factory* factory);
  void RemoveFactory(oNetObject::Factory* factory);
  oNetObject::Factory* FactoryAt(uint32_t index) const;
  oNetObject::Factory* FindFactory(const oStringA& typeName) const;

  // Counts (tests and diagnostics).
  uint32_t RecordCount();
  uint32_t SetAsideCount();

 private:
  friend class AdvancingObject;
  void LinkAdvancing(AdvancingObject* entry, bool advancing);
  // Removes the collectable records under the lock; the caller deletes them.
  void CollectSweep(std::vector<NetObjectRecord*>& doomed, bool logSetAside);

  ServiceRegistry registry_;
  IDProvider idProvider_;
  std::vector<oNetObject::Factory*> factories_{nullptr};
  std::unordered_map<std::string, oNetObject::Factory*> factoryNames_;
  std::unordered_map<ObjectId, NetObjectRecord*> records_;
  std::unordered_set<NetObjectRecord*> setAside_;
  oSpinLock lock_;
  // Object index pool.
  oCriticalSection indexLock_;
  uint32_t nextIndex_ = 0;
  std::vector<uint32_t> releasedIndices_;  // min-heap
  std::vector<uint64_t> indexMarks_;
  // Advance list: a circular list through a head entry.
  oSpinLock advanceLock_;
  AdvancingObject* head_ = nullptr;
  uint8_t closing_ = 0;
};
