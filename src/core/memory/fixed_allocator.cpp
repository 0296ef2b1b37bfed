#include "src/core/memory/fixed_allocator.h"

#include "src/core/memory/heap_registry.h"

uint32_t FixedAllocator::StoredElementSize(uint32_t requested) {
  uint32_t size = (requested + 3u) & ~3u;
  return size < sizeof(void*) ? static_cast<uint32_t>(sizeof(void*)) : size;
}

FixedAllocator::FixedAllocator(oAllocator* blockSource, uint32_t elementSize, uint32_t growthBlockBytes)
    : blockSource_(blockSource), elementSize_(StoredElementSize(elementSize)), growthBlockBytes_(growthBlockBytes) {
  AtomicExchange64(freeList_, nullptr, 0);
  AtomicExchange64(blockList_, nullptr, 0);
  if (GetHeapRegistry() == nullptr) RegisterStaticAllocator(this);
}

FixedAllocator::~FixedAllocator() { FixedAllocator::Clear(); }

uint32_t FixedAllocator::ElementsIn(uint32_t blockBytes) const {
  return blockBytes <= kBlockHeaderBytes ? 0 : (blockBytes - kBlockHeaderBytes) / elementSize_;
}

void* FixedAllocator::FormatBlock(void* memory, uint32_t bytes, void** last) const {
  BlockHeader* header = static_cast<BlockHeader*>(memory);
  header->next = nullptr;
  header->bytes = bytes;
  header->unused = 0;
  char* first = static_cast<char*>(memory) + kBlockHeaderBytes;
  const uint32_t count = ElementsIn(bytes);
  char* element = first;
  for (uint32_t i = 1; i < count; ++i) {
    TaggedPtr::StoreLink(element, 0, element + elementSize_);
    element += elementSize_;
  }
  TaggedPtr::StoreLink(element, 0, nullptr);
  *last = element;
  return first;
}

void* FixedAllocator::Alloc() {
  for (;;) {
    if (void* element = freeList_.Pop()) {
      // The next pop reads the new head's link: start fetching it now, as
      // freed elements are seldom still in the cache.
      __builtin_prefetch(freeList_.Pointer(), 1);
      return element;
    }
    // A growth size that holds no element would grow for ever.
    if (growthBlockBytes_ == 0 || ElementsIn(growthBlockBytes_) == 0) return nullptr;
    void* memory = blockSource_->Alloc(growthBlockBytes_);
    if (memory == nullptr) return nullptr;
    void* last = nullptr;
    void* first = FormatBlock(memory, growthBlockBytes_, &last);
    blockList_.Push(memory, offsetof(BlockHeader, next));
    freeList_.PushChain(first, last);
    // Another thread may take the new elements first: pop again.
  }
}

void FixedAllocator::Free(void* element) {
  if (element == nullptr) return;
  freeList_.Push(element);
}

void FixedAllocator::PushChain(void* first, void* last) { freeList_.PushChain(first, last); }

bool FixedAllocator::Grow(uint32_t bytes) {
  const uint32_t minimum = elementSize_ + kBlockHeaderBytes;
  const uint32_t blockBytes = bytes < minimum ? minimum : bytes;
  void* memory = blockSource_->Alloc(blockBytes);
  if (memory == nullptr) return false;
  void* last = nullptr;
  void* first = FormatBlock(memory, blockBytes, &last);
  static_cast<BlockHeader*>(memory)->next = static_cast<BlockHeader*>(blockList_.Pointer());
  blockList_.Store(memory);
  TaggedPtr::StoreLink(last, 0, freeList_.Pointer());
  freeList_.Store(first);
  return true;
}

bool FixedAllocator::Reserve(uint32_t n) {
  uint32_t found = 0;
  for (void* e = freeList_.Pointer(); e != nullptr && found < n; e = TaggedPtr::LoadLink(e, 0)) ++found;
  if (found >= n) return true;
  if (growthBlockBytes_ == 0) return false;
  const uint32_t perBlock = ElementsIn(growthBlockBytes_);
  if (perBlock == 0) return false;
  while (found < n) {
    if (!Grow(growthBlockBytes_)) return false;
    found += perBlock;
  }
  return true;
}

bool FixedAllocator::Contains(const void* address) const {
  const char* a = static_cast<const char*>(address);
  for (const BlockHeader* b = static_cast<const BlockHeader*>(blockList_.Pointer()); b != nullptr; b = b->next) {
    const char* start = reinterpret_cast<const char*>(b) + kBlockHeaderBytes;
    const char* end = start + static_cast<size_t>(ElementsIn(b->bytes)) * elementSize_;
    if (a >= start && a < end) return true;
  }
  return false;
}

uint32_t FixedAllocator::BlockBytes() const {
  uint32_t total = 0;
  for (const BlockHeader* b = static_cast<const BlockHeader*>(blockList_.Pointer()); b != nullptr; b = b->next)
    total += b->bytes;
  return total;
}

void FixedAllocator::Clear() {
  TaggedPtr::Value blocks = AtomicExchange64(blockList_, nullptr, blockList_.Tag() + 1);
  AtomicExchange64(freeList_, nullptr, freeList_.Tag() + 1);
  BlockHeader* next = nullptr;
  for (BlockHeader* b = static_cast<BlockHeader*>(blocks.pointer); b != nullptr; b = next) {
    next = b->next;
    blockSource_->Free(b);
  }
}

OwnedFixedAllocator::OwnedFixedAllocator(uint32_t elementSize)
    : FixedAllocator(&ownSource_, elementSize, kBlockHeaderBytes + 64u * StoredElementSize(elementSize)) {}

// The blocks go back while the own source still exists.
OwnedFixedAllocator::~OwnedFixedAllocator() { FixedAllocator::Clear(); }
