/*
 * Counts charges into the total at once, but parks releases in a ring slot that a later advance
 * subtracts.
 */
#include "engine/streaming/memory_charge.h"

#include "src/core/o3d/o3d_format.h"

std::atomic<MemoryAccountingScope*> MemoryAccountingScope::current_{nullptr};

// With index 1 this empties slot 0, then moves to 2; bytes released at index 1 leave the total on
// the next advance.
void MemoryAccountingScope::AdvanceRing() {
  const uint32_t index = index_.load(std::memory_order_acquire);
  const uint32_t previous = (index + kRingSize - 1) % kRingSize;
  const uint64_t released = released_[previous].exchange(0, std::memory_order_acq_rel);
  total_.fetch_sub(released, std::memory_order_acq_rel);
  index_.store((index + 1) % kRingSize, std::memory_order_release);
}

void MemoryCharge::Clear() {
  if (amount_ == 0) return;
  if (MemoryAccountingScope* scope = MemoryAccountingScope::Current()) scope->AddRelease(amount_);
  amount_ = 0;
}

void MemoryCharge::Set(uint64_t bytes) {
  // The old amount only enters the ring, so going from 100 to 150 bytes shows 250 until it is
  // subtracted.
  Clear();
  if (bytes == 0) return;
  if (MemoryAccountingScope* scope = MemoryAccountingScope::Current()) scope->AddCharge(bytes);
  amount_ = bytes;
}

void MemoryCharge::SetFromObject(const MemorySized* object) { Set(object != nullptr ? object->MemorySize() : 0); }

void MemoryCharge::SetFromObjects(const MemorySized* first, const MemorySized* second) {
  Set((first != nullptr ? first->MemorySize() : 0) + (second != nullptr ? second->MemorySize() : 0));
}

void MemoryCharge::SetPerFormat(uint32_t format, uint64_t count) { Set(count * o3dFormatBytesPerBlock(format)); }
