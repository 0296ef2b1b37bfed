#include "src/core/o3d/o3d_device_object.h"

#include <cstddef>

#include "src/core/memory/tagged_ptr.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/platform/thread_context.h"

namespace {

std::atomic<int32_t> gDeviceThreadSerial{-1};
TaggedPtr gDeferredReleases;

}  // namespace

int32_t o3dDeviceThreadSerial() { return gDeviceThreadSerial.load(std::memory_order_acquire); }
void o3dSetDeviceThreadSerial(int32_t serial) { gDeviceThreadSerial.store(serial, std::memory_order_release); }
bool o3dIsDeviceThread() { return GetThreadSerial() == o3dDeviceThreadSerial(); }

o3dDeviceObject::~o3dDeviceObject() = default;

int32_t o3dDeviceObject::Release() {
  const int32_t before = refCount_.fetch_sub(1, std::memory_order_acq_rel);
  ENGINE_ASSERT(before > 0);
  if (before != 1) return before - 1;
  if (o3dIsDeviceThread()) {
    DestroyIfUnused();
    return 0;
  }
  if (!listed_.exchange(true, std::memory_order_acq_rel)) {
    // The link sits right after the table of virtual operations.
    static_assert(sizeof(void*) == 8);
    gDeferredReleases.Push(this, sizeof(void*));
  }
  return 0;
}

// Whoever sets `listed_` decides about the object: a release elsewhere then
// neither pushes it nor touches it. After letting go, a count found at 0
// again means a release happened meanwhile and was left to this decision.
bool o3dDeviceObject::DestroyIfUnused() {
  while (!listed_.exchange(true, std::memory_order_acq_rel)) {
    if (RefCount() == 0 && BeginDestroy()) {
      delete this;
      return true;
    }
    listed_.store(false, std::memory_order_release);
    if (RefCount() != 0) return false;
  }
  return false;
}

uint32_t o3dDrainDeferredReleases() {
  o3dDeviceObject* object = static_cast<o3dDeviceObject*>(gDeferredReleases.PopAll());
  uint32_t destroyed = 0;
  while (object != nullptr) {
    o3dDeviceObject* next = object->deferredLink_;
    object->deferredLink_ = nullptr;
    object->listed_.store(false, std::memory_order_release);
    if (object->DestroyIfUnused()) ++destroyed;
    object = next;
  }
  return destroyed;
}
