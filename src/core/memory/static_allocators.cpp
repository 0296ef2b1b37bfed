/*
 * Keeps the listed allocators in a chain through their own staticLink, newest first, so listing
 * one allocates nothing.
 */
#include "src/core/memory/static_allocators.h"

namespace {
StaticAllocatorLink* gStaticAllocators = nullptr;
}  // namespace

StaticAllocatorLink::~StaticAllocatorLink() {
  StaticAllocatorLink** slot = &gStaticAllocators;
  while (*slot != nullptr && *slot != this) slot = &(*slot)->staticLink;
  if (*slot == this) *slot = staticLink;
  staticLink = nullptr;
}

void RegisterStaticAllocator(StaticAllocatorLink* allocator) {
  allocator->staticLink = gStaticAllocators;
  gStaticAllocators = allocator;
}

void ClearStaticAllocators() {
  StaticAllocatorLink* next = nullptr;
  for (StaticAllocatorLink* a = gStaticAllocators; a != nullptr; a = next) {
    // Read before the link is cut below, or the walk would end after the first entry.
    next = a->staticLink;
    a->Clear();
    a->staticLink = nullptr;
  }
  gStaticAllocators = nullptr;
}
