// LightingRecord: the environment textures a lighting frame shares with
// other frames, counted by its holders, and the global list of
// LightingObservers told whenever a record is created, changed or
// destroyed.
//
// Threads: the RunLoop thread only (plain counts, an unlocked observer
// list); the device objects a record holds carry their own atomic counts
// and follow the device's deferred-release rule. Bad input: releasing more
// often than referenced is a contract fault (asserted).
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"

class o3dDeviceObject;
class LightingRecord;

class LightingObserver {
 public:
  virtual ~LightingObserver() = default;
  virtual void OnRecordCreated(LightingRecord* record) = 0;
  virtual void OnRecordDestroyed(LightingRecord* record) = 0;
  virtual void OnRecordChanged(LightingRecord* record) = 0;
};

// Appends to the global list; RemoveLightingObserver erases the first equal
// entry (keeping order); ClearLightingObservers frees the list's storage.
void AddLightingObserver(LightingObserver* observer);
void RemoveLightingObserver(LightingObserver* observer);
void ClearLightingObservers();
const oArray<LightingObserver*>& LightingObservers();

class LightingRecord {
 public:
  // Count 0: the first holder adds the first reference. Tells the observers.
  LightingRecord();
  virtual ~LightingRecord();
  LightingRecord(const LightingRecord&) = delete;
  LightingRecord& operator=(const LightingRecord&) = delete;

  void AddRef() { ++refCount; }
  // At zero the count is set back to 1 and the record is deleted.
  void Release();

  // Adds a reference to the new object (when not null), releases the old
  // one, stores both values, then tells the observers (also when nothing
  // changed).
  void SetTextureA(o3dDeviceObject* texture, uint8_t mode);
  void SetTextureB(o3dDeviceObject* texture, uint8_t mode);

  int32_t refCount = 0;
  o3dDeviceObject* textureA = nullptr;
  o3dDeviceObject* textureB = nullptr;
  // Held for the lighting subsystem, which sets it with a reference of its
  // own; released with the record.
  o3dDeviceObject* deviceObject = nullptr;
  uint8_t modeA = 0;
  uint8_t modeB = 0;
  uint8_t extra = 0;
};
