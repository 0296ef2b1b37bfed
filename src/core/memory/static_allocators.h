// Allocators built in static storage before the heap registry exists link
// themselves into one global list so that the application can clear them all
// at its final shut-down, before the heaps go away.
#pragma once

// Base of every allocator that can sit on the static list: its first virtual
// operation clears it, and the word after the table is the list link.
class StaticAllocatorLink {
 public:
  virtual void Clear() = 0;
  // An allocator that goes away while it is still listed unlinks itself, so
  // that ClearStaticAllocators never reaches a dead object.
  virtual ~StaticAllocatorLink();

  StaticAllocatorLink* staticLink = nullptr;
};

// Pushes an allocator at the head of the list (static construction is single
// threaded, so this is not atomic).
void RegisterStaticAllocator(StaticAllocatorLink* allocator);

// Clears every listed allocator in list order and unlinks it; the list ends
// empty.
void ClearStaticAllocators();
