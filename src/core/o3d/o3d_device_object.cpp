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
  uint64_t old = state_.load(std::memory_order_relaxed);
  bool claimed = false;
  for (;;) {
    const int32_t count = static_cast<int32_t>(old & kCountMask);
    ENGINE_ASSERT(count > 0);
    claimed = count == 1 && (old & kDeciding) == 0;
    const uint64_t next = (old - 1) | (claimed ? kDeciding : 0);
    if (state_.compare_exchange_weak(old, next, std::memory_order_acq_rel)) {
      if (count != 1) return count - 1;
      break;
    }
  }
  // Dropped to 0 while another thread decides: that thread sees the 0.
  if (!claimed) return 0;
  if (o3dIsDeviceThread()) {
    Decide();
  } else {
    // The link sits right after the table of virtual operations.
    static_assert(sizeof(void*) == 8);
    gDeferredReleases.Push(this, sizeof(void*));
  }
  return 0;
}

bool o3dDeviceObject::Decide() {
  for (;;) {
    if (RefCount() == 0 && BeginDestroy()) {
      delete this;
      return true;
    }
    // Let the bit go unless the count fell to 0 again meanwhile (that
    // release left the decision to the holder of the bit).
    uint64_t old = state_.load(std::memory_order_acquire);
    while ((old & kCountMask) != 0) {
      if (state_.compare_exchange_weak(old, old & ~kDeciding, std::memory_order_acq_rel)) return false;
    }
  }
}

uint32_t o3dDrainDeferredReleases() {
  o3dDeviceObject* object = static_cast<o3dDeviceObject*>(gDeferredReleases.PopAll());
  uint32_t destroyed = 0;
  while (object != nullptr) {
    o3dDeviceObject* next = object->deferredLink_;
    object->deferredLink_ = nullptr;
    if (object->Decide()) ++destroyed;
    object = next;
  }
  return destroyed;
}
