/*
 * Manages the textures of a shared lighting record and tells one process-wide list of observers
 * when a record is created, changed or destroyed. The setters store the texture and mode first, so
 * observers see the new state.
 */
#include "engine/renderer/lighting_record.h"

#include "src/core/o3d/o3d_device_object.h"
#include "src/core/platform/engine_assert.h"

namespace {

oArray<LightingObserver*>& Observers() {
  // Built on first use, so records or observers made during static initialisation find a
  // constructed list.
  static oArray<LightingObserver*> observers;
  return observers;
}

void ReleaseObject(o3dDeviceObject* object) {
  if (object != nullptr) object->Release();
}

void Replace(o3dDeviceObject** slot, o3dDeviceObject* object) {
  if (object != nullptr) object->AddRef();
  ReleaseObject(*slot);
  *slot = object;
}

}  // namespace

void AddLightingObserver(LightingObserver* observer) { Observers().Append(observer); }

// Removes only the first match; an observer added twice needs two calls.
void RemoveLightingObserver(LightingObserver* observer) {
  oArray<LightingObserver*>& observers = Observers();
  for (uint32_t i = 0; i < observers.Count(); ++i) {
    if (observers[i] == observer) {
      observers.EraseAt(i);
      return;
    }
  }
}

void ClearLightingObservers() { Observers().Reset(); }

const oArray<LightingObserver*>& LightingObservers() { return Observers(); }

LightingRecord::LightingRecord() {
  for (LightingObserver* observer : Observers()) observer->OnRecordCreated(this);
}

LightingRecord::~LightingRecord() {
  ReleaseObject(textureA);
  ReleaseObject(textureB);
  ReleaseObject(deviceObject);
  // Cleared before the observers are called, so OnRecordDestroyed finds no released pointers.
  textureA = textureB = deviceObject = nullptr;
  for (LightingObserver* observer : Observers()) observer->OnRecordDestroyed(this);
}

void LightingRecord::Release() {
  ENGINE_ASSERT(refCount > 0);
  if (--refCount == 0) {
    // Observers receive the record during deletion; at 1, a paired AddRef and Release there cannot
    // delete it again.
    refCount = 1;
    delete this;
  }
}

void LightingRecord::SetTextureA(o3dDeviceObject* texture, uint8_t mode) {
  Replace(&textureA, texture);
  modeA = mode;
  for (LightingObserver* observer : Observers()) observer->OnRecordChanged(this);
}

void LightingRecord::SetTextureB(o3dDeviceObject* texture, uint8_t mode) {
  Replace(&textureB, texture);
  modeB = mode;
  for (LightingObserver* observer : Observers()) observer->OnRecordChanged(this);
}
