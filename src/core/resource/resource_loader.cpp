#include "src/core/resource/resource_loader.h"

#include "src/core/resource/resource_system.h"

void ResourceLoader::Release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool ResourceLoader::Poll() {
  const bool drained = ResourceSystem::HasPendingRefs();
  ResourceSystem::ResolvePendingRefs();
  return drained;
}

void ResourceLoader::ProcessAll() {}

void ResourceLoader::Complete() { ResourceSystem::ResolvePendingRefs(); }

void ResourceLoader::ProcessUnloads() {}

void ResourceLoader::Process(uint64_t) {}
