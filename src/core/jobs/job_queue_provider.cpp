/*
 * Builds job queues from a definition and shares them through counted handles. The provider keeps
 * one reference to its default and named handles, and GetQueue adds one for the caller. Pooled
 * handles keep one reference for their pool, so a count falling back to 1 sends the handle to its
 * registry, while 0 destroys handle and queue. A registry that is shutting down deletes itself
 * once nothing is lent, so it can outlive the provider.
 */
#include "src/core/jobs/job_queue_provider.h"

#include <strings.h>

#include "src/core/jobs/job_system.h"
#include "src/core/text/string.h"

uint32_t JobQueueFlagsValue(uint16_t classSelector) {
  switch (classSelector) {
    case 0:
      return 2;
    case 1:
      return 1;
    case 2:
      return 0;
    default:
      // CreateQueueNamed lowers any level above 2 to 2, so an unknown selector ends up served like
      // selector 0.
      return 0xFFFFFFFFu;
  }
}

uint32_t JobQueueDefinitionMask(const JobQueueDefinition& definition, const JobQueueProviderMasks& masks,
                                uint32_t runningThreads) {
  uint32_t mask = (definition.flags & 1u) != 0 ? masks.alternativeMask : masks.defaultMask;
  // With a single running thread the bit stays set, since clearing it could leave the queue
  // without a thread to run it. Otherwise mask 0xFF with resource bit 2 becomes 0xFB.
  if ((definition.flags & 2u) != 0 && runningThreads > 1 && masks.resourceThreadBit >= 0 &&
      masks.resourceThreadBit < 32) {
    mask &= ~(1u << masks.resourceThreadBit);
  }
  return mask;
}

// --- TrackedObject ------------------------------------------------------------------------

TrackedObject::~TrackedObject() { DestroyJobQueue(queue_, kJobWaitHelp); }

// The last release can block: destroying the queue closes its batch and waits for it, running
// other jobs meanwhile.
void TrackedObject::Release() {
  const int32_t remaining = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) {
    delete this;
    return;
  }
  if (remaining == 1 && owner_ != nullptr) owner_->Return(this);
}

// --- TrackedObjectRegistry ----------------------------------------------------------------

bool TrackedObjectRegistry::AddHandle(TrackedObject* handle) {
  lock_.Lock();
  const bool added = entries_.Append(Entry{handle, false}) != nullptr;
  lock_.Unlock();
  return added;
}

TrackedObject* TrackedObjectRegistry::Acquire() {
  TrackedObject* handle = nullptr;
  lock_.Lock();
  if (handedOut_ < entries_.Count()) {
    for (Entry& entry : entries_) {
      if (!entry.inUse) {
        entry.inUse = true;
        handle = entry.handle;
        // Raises the count from 1 to 2, so the user's final Release lands on 1 and triggers
        // Return.
        handle->AddRef();
        ++handedOut_;
        break;
      }
    }
  }
  lock_.Unlock();
  return handle;
}

void TrackedObjectRegistry::Return(TrackedObject* handle) {
  if (state_ == kConstructing) return;
  lock_.Lock();
  for (Entry& entry : entries_) {
    // Testing inUse keeps a handle that is already free from lowering handedOut_ a second time.
    if (entry.handle == handle && entry.inUse) {
      entry.inUse = false;
      --handedOut_;
      break;
    }
  }
  const bool destroy = state_ == kShuttingDown && handedOut_ == 0;
  lock_.Unlock();
  // Runs after the unlock because DestroySelf deletes the object that holds the lock.
  if (destroy) DestroySelf();
}

void TrackedObjectRegistry::Shutdown() {
  lock_.Lock();
  state_ = kShuttingDown;
  const bool destroy = handedOut_ == 0;
  lock_.Unlock();
  if (destroy) DestroySelf();
}

void TrackedObjectRegistry::DestroySelf() {
  // Every handle now holds only the pool's reference: releasing it destroys
  // the handle and its queue.
  for (Entry& entry : entries_) entry.handle->Release();
  entries_.Free();
  delete this;
}

// --- JobQueueProvider ------------------------------------------------------------------------

TrackedObject* JobQueueProvider::CreateHandle(const JobQueueDefinition& definition, TrackedObjectRegistry* owner) {
  JobSystem* system = JobSystem::Instance();
  JobQueue* queue = nullptr;
  if (system != nullptr) {
    const uint32_t mask = JobQueueDefinitionMask(definition, masks_, system->CountRunningThreads());
    queue = system->CreateQueueNamed(definition.name != nullptr ? definition.name : kDefaultJobQueueName,
                                     definition.capacity, mask, JobQueueFlagsValue(definition.classSelector));
  }
  // Without a job system the handle still exists but its Queue() is null; DestroyJobQueue ignores
  // null.
  return new TrackedObject(queue, owner);
}

JobQueueProvider::JobQueueProvider(const JobQueueProviderDefinition& definition, const JobQueueProviderMasks& masks)
    : masks_(masks) {
  default_ = CreateHandle(definition.defaultQueue, nullptr);
  for (uint16_t i = 0; i < definition.namedQueueCount; ++i) {
    const JobQueueDefinition& queue = definition.namedQueues[i];
    // Only the name's pointer is stored, so the definition's strings must outlive the provider.
    named_.Append(Named{queue.name != nullptr ? queue.name : kDefaultJobQueueName, CreateHandle(queue, nullptr)});
  }
  for (uint16_t i = 0; i < definition.poolCount; ++i) {
    const JobQueuePoolDefinition& pool = definition.pools[i];
    TrackedObjectRegistry* registry = new TrackedObjectRegistry();
    for (uint32_t q = 0; q < pool.queueCount; ++q) registry->AddHandle(CreateHandle(pool.queue, registry));
    registry->SetLive();
    pools_.Append(Pool{pool.name, registry});
  }
}

JobQueueProvider::~JobQueueProvider() {
  for (Pool& pool : pools_) pool.registry->Shutdown();
  pools_.Free();
  for (Named& named : named_) named.handle->Release();
  named_.Free();
  if (default_ != nullptr) default_->Release();
  default_ = nullptr;
}

TrackedObject* JobQueueProvider::GetQueue(const oStringA& name) {
  TrackedObject* found = default_;
  if (!name.IsEmpty()) {
    for (const Named& named : named_) {
      if (strcasecmp(name.Text(), named.name) == 0) {
        found = named.handle;
        break;
      }
    }
  }
  // This reference belongs to the caller, who must Release it; it keeps the queue alive even after
  // the provider is gone.
  if (found != nullptr) found->AddRef();
  return found;
}

TrackedObject* JobQueueProvider::AcquirePooledQueue(const oStringA& name) {
  for (const Pool& pool : pools_) {
    // The first pool whose name matches, ignoring case, decides the result: if it is exhausted the
    // caller gets null and no later pool is tried.
    if (pool.name != nullptr && strcasecmp(name.Text(), pool.name) == 0) return pool.registry->Acquire();
  }
  return nullptr;
}
