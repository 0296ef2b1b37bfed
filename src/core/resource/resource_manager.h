// ResourceManager: the one manager of the resource system (created by
// ResourceSystem::Init, reached through Get, null while the system is down).
// It holds the scheduler (and through it the one re-entrant lock), the
// loader, the nesting count of counted holders, the folders and options the
// loader reads, and the name map of shared import names.
//
// Any thread may Lock/Unlock. The plain lock (PlainLock/PlainUnlock, or
// ResourceLock) never runs deferred work; the counted lock (Lock/Unlock)
// runs the scheduler's deferred work when the outermost holder leaves.
// Unlock with a nesting count of 0 returns false and does not unlock.
// ProcessQueue must be called without the lock held.
#pragma once

#include <cstdint>

#include "src/core/containers/tree_map.h"
#include "src/core/text/string.h"

class JobQueue;
class ResourceScheduler;
class ResourceLoader;

class ResourceManager {
 public:
  static ResourceManager* Get();

  void Lock();
  bool Unlock();
  void PlainLock();
  void PlainUnlock();
  bool TryLock();
  int32_t Nesting() const { return nesting_; }

  // ProcessNow, Complete under the plain lock, ProcessNow.
  void ProcessQueue();
  // Installs a scheduler that runs the loader's work on the thread serving
  // queue ("Application.ResourceQueue"); call once at start-up, before other
  // threads use the resource system and without the lock held.
  void SetQueue(JobQueue* queue);
  // Under the lock: the loader's completion step.
  void RunCompletions();
  // Under the lock: the unload step, then the process step with the budget.
  void Service(uint64_t budgetMicroseconds);

  ResourceLoader* Loader() const { return loader_; }
  ResourceScheduler* Scheduler() const { return scheduler_; }

  // The stored copy of a shared name (one per text, inserted when absent);
  // under the lock.
  const oStringA& InternName(const oStringA& name);
  uint32_t NameMapSize() const { return nameMap_.Count(); }

  oStringA rootFolder;
  oStringA auxiliaryFolder;
  oStringA debugFolder;
  bool neededStringsOnly = false;
  float finaliseSlice = 0.01f;

 private:
  friend class ResourceSystem;
  ResourceManager(ResourceScheduler* scheduler, ResourceLoader* loader);
  ~ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  ResourceScheduler* scheduler_;
  ResourceLoader* loader_;  // counted
  int32_t nesting_ = 0;
  oTreeMap<oStringA, uint8_t> nameMap_;
};

// Holds the plain resource lock for a scope (nothing while the system is
// down).
class ResourceLock {
 public:
  ResourceLock();
  ~ResourceLock();
  ResourceLock(const ResourceLock&) = delete;
  ResourceLock& operator=(const ResourceLock&) = delete;

 private:
  ResourceManager* manager_;
};

// Holds the counted resource lock for a scope; leaving it runs the deferred
// work when this was the outermost holder.
class ResourceCountedLock {
 public:
  ResourceCountedLock();
  ~ResourceCountedLock();
  ResourceCountedLock(const ResourceCountedLock&) = delete;
  ResourceCountedLock& operator=(const ResourceCountedLock&) = delete;

 private:
  ResourceManager* manager_;
};
