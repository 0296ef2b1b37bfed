#include "src/core/resource/resource_manager.h"

#include <atomic>

#include "src/core/jobs/job_system.h"
#include "src/core/resource/resource_loader.h"
#include "src/core/resource/resource_scheduler.h"
#include "src/core/resource/resource_system.h"

namespace resource_detail {
std::atomic<ResourceManager*> gManager{nullptr};
}

ResourceManager* ResourceManager::Get() { return resource_detail::gManager.load(std::memory_order_acquire); }

ResourceManager::ResourceManager(ResourceScheduler* scheduler, ResourceLoader* loader)
    : scheduler_(scheduler), loader_(loader) {
  loader_->AddRef();
}

ResourceManager::~ResourceManager() {
  delete scheduler_;
  scheduler_ = nullptr;
  nameMap_.DeleteAll();
  loader_->Release();
}

void ResourceManager::PlainLock() { scheduler_->Lock(); }
void ResourceManager::PlainUnlock() { scheduler_->Unlock(); }
bool ResourceManager::TryLock() { return scheduler_->TryLock(); }

void ResourceManager::Lock() {
  scheduler_->Lock();
  ++nesting_;
}

bool ResourceManager::Unlock() {
  if (nesting_ == 0) return false;
  if (nesting_ > 1) {
    --nesting_;
    scheduler_->Unlock();
    return false;
  }
  scheduler_->RunDeferred();
  nesting_ = 0;
  scheduler_->Unlock();
  return true;
}

void ResourceManager::ProcessQueue() {
  scheduler_->ProcessNow();
  PlainLock();
  loader_->Complete();
  PlainUnlock();
  scheduler_->ProcessNow();
}

void ResourceManager::RunCompletions() {
  PlainLock();
  loader_->Complete();
  PlainUnlock();
}

void ResourceManager::Service(uint64_t budgetMicroseconds) {
  PlainLock();
  loader_->ProcessUnloads();
  loader_->Process(budgetMicroseconds);
  PlainUnlock();
}

const oStringA& ResourceManager::InternName(const oStringA& name) {
  ResourceLock lock;
  auto result = nameMap_.Insert(name, 0);
  // A map that cannot grow hands back the caller's text.
  return result.node != nullptr ? result.node->key : name;
}

ResourceLock::ResourceLock() : manager_(ResourceManager::Get()) {
  if (manager_ != nullptr) manager_->PlainLock();
}
ResourceLock::~ResourceLock() {
  if (manager_ != nullptr) manager_->PlainUnlock();
}

ResourceCountedLock::ResourceCountedLock() : manager_(ResourceManager::Get()) {
  if (manager_ != nullptr) manager_->Lock();
}
ResourceCountedLock::~ResourceCountedLock() {
  if (manager_ != nullptr) manager_->Unlock();
}

ResourceScheduler::ResourceScheduler(ResourceLoader* loader) : loader_(loader), section_(kSpinCount) {
  loader_->AddRef();
}

ResourceScheduler::~ResourceScheduler() { loader_->Release(); }

void InlineResourceScheduler::RunDeferred() {
  while (loader_->Poll()) loader_->ProcessAll();
  loader_->Complete();
}

void InlineResourceScheduler::ProcessNow() {
  Lock();
  loader_->ProcessAll();
  Unlock();
}

QueueResourceScheduler::QueueResourceScheduler(ResourceLoader* loader, JobQueue* queue)
    : ResourceScheduler(loader), queue_(queue), job_(this) {}

void QueueResourceScheduler::RunDeferred() { loader_->Poll(); }

void QueueResourceScheduler::RunLocked() {
  Lock();
  loader_->ProcessAll();
  Unlock();
}

void QueueResourceScheduler::ProcessJob::Run(void*) { owner_->RunLocked(); }

void QueueResourceScheduler::ProcessNow() {
  if (JobSystem::CurrentThreadMask() == queue_->AffinityMask()) {
    RunLocked();
    return;
  }
  // One producer at a time on the queue.
  postLock_.Enter();
  const bool posted = queue_->PostJob(&job_, 0);
  const uint32_t fence = posted ? queue_->CloseBatch() : 0;
  postLock_.Leave();
  if (posted) queue_->WaitForFence(fence, kJobWaitHelp);
}

void ResourceManager::SetQueue(JobQueue* queue) {
  if (queue == nullptr) return;
  ResourceScheduler* old = scheduler_;
  scheduler_ = new QueueResourceScheduler(loader_, queue);
  delete old;
}
