// QueuedLetter: a finished letter addressed to one machine, waiting in that
// machine's queues with its own send schedule; LetterRequestHandle is the
// sender's counted handle on it (watch the state, cancel). RateProvider
// scales a queued letter's rate per machine.
//
// Handles and Cancel work from any thread: the count and the state change
// atomically. The schedule's key and the queues are the transport thread's.
// Queued letters come from a process-wide pool; they are created only
// through Transport::SendLetter and QueueInternalLetter.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/net/letter.h"
#include "engine/net/machine_handle.h"
#include "engine/net/send_schedule.h"

namespace oNet2 {

class QueuedLetter;

// What the sending layer says about its queued letter for the machine: the
// rate factor (the default answers 1.0, the zero provider 0.0) and whether
// the letter is still wanted when the packer first reaches it (the base
// answers true). Providers of the layers above are cloned into the letter,
// which then owns the clone; both operations run on the transport thread.
class RateProvider {
 public:
  virtual ~RateProvider() = default;
  virtual float RateFactor(const Machine& machine) const;
  virtual bool StillWanted(const Machine& machine) const;
  // A copy the letter owns; the shared default and zero providers answer
  // themselves.
  virtual RateProvider* Clone() const = 0;
  virtual bool IsShared() const { return false; }

  static const RateProvider& Default();
  static const RateProvider& Zero();
};

enum QueuedLetterState : uint32_t {
  kLetterPending = 0,
  kLetterSent = 1,
  kLetterDone = 2,
  kLetterCancelled = 3,
  kLetterFailed = 4,
};

// The schedule of a queued letter: due sets its machine's wants-to-send flag;
// the rate provider scales the rate.
class QueuedLetterSchedule : public SendSchedule {
 public:
  explicit QueuedLetterSchedule(QueuedLetter& owner) : owner_(owner) {}
  void OnDue() override;
  float RateFactor() override;

 private:
  QueuedLetter& owner_;
};

class QueuedLetter {
 public:
  static uint32_t PoolElementSize();

  void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  Machine* GetMachine() const { return machine_.Get(); }
  const LetterRef& GetLetter() const { return letter_; }
  QueuedLetterSchedule& Schedule() { return schedule_; }
  const QueuedLetterSchedule& Schedule() const { return schedule_; }
  uint32_t State() const { return state_.load(std::memory_order_acquire); }
  // Compare-and-swap of the state.
  bool ChangeState(uint32_t from, uint32_t to);
  void SetState(uint32_t state) { state_.store(state, std::memory_order_release); }
  uint64_t QueueOrder() const { return order_; }
  float RateFactorFor() const;
  // The provider's still-wanted answer, asked on the first call only and
  // kept on the letter. Transport thread.
  bool StillWanted();
  // Swaps the provider for the zero provider (urgency stops growing).
  void UseZeroProvider();
  // Drops the letter's bits (a pending write that will not happen).
  void DropLetter() { letter_.Reset(); }
  int32_t RefCount() const { return refCount_.load(); }

 private:
  friend class Transport;
  QueuedLetter();
  ~QueuedLetter();
  void SetProvider(const RateProvider* provider);

  std::atomic<int32_t> refCount_{0};
  QueuedLetterSchedule schedule_;
  MachineHandle machine_;
  LetterRef letter_;
  QueuedLetter* listPrevious_ = nullptr;
  QueuedLetter* listNext_ = nullptr;
  uint64_t order_ = 0;
  uint8_t wanted_ = 0;  // 0 not asked yet, 1 wanted, 2 not wanted
  std::atomic<uint32_t> state_{kLetterPending};
  std::atomic<const RateProvider*> provider_{nullptr};
  Transport* transport_ = nullptr;
};

// The sender's handle on a queued letter.
class LetterRequestHandle {
 public:
  LetterRequestHandle() = default;
  // Adds one reference.
  explicit LetterRequestHandle(QueuedLetter* letter);
  LetterRequestHandle(const LetterRequestHandle& other);
  LetterRequestHandle& operator=(const LetterRequestHandle& other);
  ~LetterRequestHandle() { Reset(); }
  void Reset();

  // Pending -> cancelled when still pending; then logs the cancel line and
  // swaps in the zero provider either way.
  void Cancel();
  // The state, or kLetterFailed for an empty handle.
  uint32_t GetState() const;

  QueuedLetter* Get() const { return letter_; }
  QueuedLetter* operator->() const { return letter_; }
  explicit operator bool() const { return letter_ != nullptr; }

 private:
  QueuedLetter* letter_ = nullptr;
};

// Send-queue order: the higher key first, then the lower queue order.
bool QueuedLetterBefore(const QueuedLetter& a, const QueuedLetter& b);

}  // namespace oNet2
