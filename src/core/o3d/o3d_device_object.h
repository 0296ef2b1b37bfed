// Base of every counted object of the graphics layer (the system, the device
// and every GPU object): an atomic reference count from 1 and the
// deferred-release rule. A release that drops the count to 0 on the device
// thread destroys the object at once; on any other thread it only puts the
// object on the process-wide deferred-release list, which the device drains
// on its own thread (begin-frame, end-frame, present). A drained object whose
// count rose again meanwhile (a cache handed out a new reference) stays alive.
//
// Threads: AddRef and Release from any thread; o3dDrainDeferredReleases only
// on the device thread. Releasing more often than referenced is a contract
// fault (asserted).
#pragma once

#include <atomic>
#include <cstdint>

class o3dDeviceObject {
 public:
  o3dDeviceObject(const o3dDeviceObject&) = delete;
  o3dDeviceObject& operator=(const o3dDeviceObject&) = delete;

  void AddRef() { state_.fetch_add(1, std::memory_order_relaxed); }
  // Answers the count after the release.
  int32_t Release();
  int32_t RefCount() const { return static_cast<int32_t>(state_.load(std::memory_order_acquire) & kCountMask); }

 protected:
  o3dDeviceObject() = default;
  virtual ~o3dDeviceObject();
  // Runs on the device thread when the count is 0, right before the object
  // would be destroyed; an object shared through a lookup table confirms
  // under the table's lock that nobody took it again, removes itself and
  // answers true. False keeps the object.
  virtual bool BeginDestroy() { return true; }

 private:
  friend uint32_t o3dDrainDeferredReleases();
  // With the decision bit held: destroys the object when its count is 0 and
  // BeginDestroy agrees, else lets the bit go. True when destroyed.
  bool Decide();

  static constexpr uint64_t kCountMask = 0xFFFFFFFFu;
  static constexpr uint64_t kDeciding = uint64_t{1} << 32;

  o3dDeviceObject* deferredLink_ = nullptr;
  // The reference count (low 32 bits) and the decision bit, changed together:
  // the release that takes the count to 0 also takes the bit, unless another
  // thread holds it (the object is listed or being decided about), so no
  // thread touches an object after handing it over and no object is listed
  // twice.
  std::atomic<uint64_t> state_{1};
};

// The device thread's serial (-1 until the system is made).
int32_t o3dDeviceThreadSerial();
void o3dSetDeviceThreadSerial(int32_t serial);
bool o3dIsDeviceThread();

// Detaches the deferred-release list and visits it in list order: objects
// whose count is 0 are destroyed, the others only leave the list. Answers
// the number destroyed.
uint32_t o3dDrainDeferredReleases();
