// MemoryCharge and MemoryAccountingScope: memory that other subsystems own
// outside streaming (GPU buffers, render targets), which the streaming
// decision takes off its budget.
//
// A MemoryCharge is one 64-bit word in the owning object; the owner changes
// it on whatever thread creates or destroys the object (one thread per
// charge at a time). Every change reaches the current scope with atomic
// additions. One scope is current at a time; with none current the charge
// words still change but nothing is counted. A released amount stays in
// the total until the scope's ring advance of the frame after the release
// (the frame's scope pass, one thread).
#pragma once

#include <atomic>
#include <cstdint>

class MemoryAccountingScope {
 public:
  static constexpr uint32_t kRingSize = 3;

  MemoryAccountingScope() = default;
  MemoryAccountingScope(const MemoryAccountingScope&) = delete;
  MemoryAccountingScope& operator=(const MemoryAccountingScope&) = delete;

  uint64_t Total() const { return total_.load(std::memory_order_acquire); }
  uint32_t CurrentIndex() const { return index_.load(std::memory_order_acquire); }
  uint64_t Released(uint32_t slot) const { return released_[slot % kRingSize].load(std::memory_order_acquire); }

  void AddCharge(uint64_t bytes) { total_.fetch_add(bytes, std::memory_order_acq_rel); }
  void AddRelease(uint64_t bytes) {
    released_[index_.load(std::memory_order_acquire)].fetch_add(bytes, std::memory_order_acq_rel);
  }
  // Takes the previous frame's releases off the total and moves to the
  // next slot.
  void AdvanceRing();

  // The current scope (null when none).
  static MemoryAccountingScope* Current() { return current_.load(std::memory_order_acquire); }
  static void SetCurrent(MemoryAccountingScope* scope) { current_.store(scope, std::memory_order_release); }
  // Clears the current pointer when it is still `scope`.
  static void ClearCurrentIf(MemoryAccountingScope* scope) {
    current_.compare_exchange_strong(scope, nullptr, std::memory_order_acq_rel);
  }

 private:
  std::atomic<uint64_t> total_{0};
  std::atomic<uint64_t> released_[kRingSize] = {};
  std::atomic<uint32_t> index_{0};
  static std::atomic<MemoryAccountingScope*> current_;
};

// An object that reports its own size for a charge.
class MemorySized {
 public:
  virtual uint64_t MemorySize() const = 0;

 protected:
  ~MemorySized() = default;
};

class MemoryCharge {
 public:
  MemoryCharge() = default;
  MemoryCharge(const MemoryCharge&) = delete;
  MemoryCharge& operator=(const MemoryCharge&) = delete;

  uint64_t Amount() const { return amount_; }

  // Releases what the word holds into the current scope, then charges the
  // new amount (nothing for 0).
  void Set(uint64_t bytes);
  void Clear();
  void SetFromObject(const MemorySized* object);
  void SetFromObjects(const MemorySized* first, const MemorySized* second);
  void SetPerItem(uint16_t itemSize, uint64_t count) { Set(uint64_t{itemSize} * count); }
  // count x the format's bytes per element (per block for block formats).
  void SetPerFormat(uint32_t format, uint64_t count);

 private:
  uint64_t amount_ = 0;
};
