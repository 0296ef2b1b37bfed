// The named job-queue provider: creates every queue of its definition when
// it is built, hands out counted handles to named queues, and lends queues
// from named pools that take their handles back when the last user lets go.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/platform/locks.h"

class JobQueue;
class oStringA;
class TrackedObjectRegistry;

// One queue of the definition. A null name stands for "QuorlanDefault".
struct JobQueueDefinition {
  const char* name;
  uint32_t capacity;
  uint16_t classSelector;
  uint16_t flags;  // bit 0: alternative mask; bit 1: keep off the resource thread
};

struct JobQueuePoolDefinition {
  const char* name;          // must be present
  JobQueueDefinition queue;  // shared by every queue of the pool
  uint32_t queueCount;
};

// The provider's definition (the component's game data, in native form).
struct JobQueueProviderDefinition {
  JobQueueDefinition defaultQueue;
  const JobQueueDefinition* namedQueues;
  const JobQueuePoolDefinition* pools;
  uint16_t namedQueueCount;
  uint16_t poolCount;
};

// The masks the application hands to queue creators.
struct JobQueueProviderMasks {
  uint32_t defaultMask;
  uint32_t alternativeMask;
  int32_t resourceThreadBit;
};

constexpr const char* kDefaultJobQueueName = "QuorlanDefault";

// The level a queue definition's class selector asks for: 2, 1, 0 for
// selectors 0, 1, 2; 0xFFFFFFFF for any other.
uint32_t JobQueueFlagsValue(uint16_t classSelector);
// The affinity mask of a queue definition; `runningThreads` is the job
// system's count of running job threads.
uint32_t JobQueueDefinitionMask(const JobQueueDefinition& definition, const JobQueueProviderMasks& masks,
                                uint32_t runningThreads);

// A counted handle to one job queue; the last release destroys the queue.
class TrackedObject {
 public:
  TrackedObject(JobQueue* queue, TrackedObjectRegistry* owner) : owner_(owner), queue_(queue) {}
  virtual ~TrackedObject();
  TrackedObject(const TrackedObject&) = delete;
  TrackedObject& operator=(const TrackedObject&) = delete;

  void AddRef() { references_.fetch_add(1, std::memory_order_acq_rel); }
  // At 0 the handle and its queue are destroyed; a pooled handle whose only
  // remaining reference is its pool's goes back to the pool.
  void Release();

  JobQueue* Queue() const { return queue_; }
  int32_t References() const { return references_.load(std::memory_order_acquire); }
  TrackedObjectRegistry* Owner() const { return owner_; }

 private:
  std::atomic<int32_t> references_{1};
  TrackedObjectRegistry* owner_;
  JobQueue* queue_;
};

// A pool of handles lent out one user at a time.
class TrackedObjectRegistry {
 public:
  enum : uint32_t { kConstructing = 0, kLive = 1, kShuttingDown = 2 };

  TrackedObjectRegistry() = default;
  TrackedObjectRegistry(const TrackedObjectRegistry&) = delete;
  TrackedObjectRegistry& operator=(const TrackedObjectRegistry&) = delete;

  // Adds a handle (free) while the pool is being built.
  bool AddHandle(TrackedObject* handle);
  void SetLive() { state_ = kLive; }
  // The first free handle with a new reference; null when every handle is
  // in use.
  TrackedObject* Acquire();
  // Takes a handle back; a shutting-down pool with nothing handed out
  // destroys itself.
  void Return(TrackedObject* handle);
  // Marks the pool shutting down; it destroys itself now when nothing is
  // handed out, else when the last handle comes back.
  void Shutdown();

  uint32_t HandedOut() const { return handedOut_; }
  uint32_t Size() const { return entries_.Count(); }

 private:
  struct Entry {
    TrackedObject* handle;
    bool inUse;
  };

  ~TrackedObjectRegistry() = default;
  void DestroySelf();

  oCriticalSection lock_;
  oArray<Entry> entries_;
  uint32_t handedOut_ = 0;
  uint32_t state_ = kConstructing;
};

class IJobQueueProvider {
 public:
  virtual ~IJobQueueProvider() = default;
  // An empty name, or a name no definition has, gives the default queue.
  // The caller receives a counted reference.
  virtual TrackedObject* GetQueue(const oStringA& name) = 0;
  // A queue lent from the named pool; null when there is no such pool or
  // every queue of it is in use.
  virtual TrackedObject* AcquirePooledQueue(const oStringA& name) = 0;
};

class JobQueueProvider : public IJobQueueProvider {
 public:
  // Creates every queue of the definition (on a job thread).
  JobQueueProvider(const JobQueueProviderDefinition& definition, const JobQueueProviderMasks& masks);
  // Shuts the pools down and releases the provider's handles.
  ~JobQueueProvider() override;

  TrackedObject* GetQueue(const oStringA& name) override;
  TrackedObject* AcquirePooledQueue(const oStringA& name) override;

  TrackedObject* DefaultHandle() const { return default_; }

 private:
  struct Named {
    const char* name;
    TrackedObject* handle;
  };
  struct Pool {
    const char* name;
    TrackedObjectRegistry* registry;
  };

  TrackedObject* CreateHandle(const JobQueueDefinition& definition, TrackedObjectRegistry* owner);

  JobQueueProviderMasks masks_;
  TrackedObject* default_ = nullptr;
  oArray<Named> named_;
  oArray<Pool> pools_;
};
