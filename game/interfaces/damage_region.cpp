/*
 * Soaks up damage in proportion to the room left under a sliding window of recent intake.
 * AbsorbDamage records a dose through AddIntake, then scales it; Advance expires old entries and
 * lowers the running sum. Between calls each node index sits in exactly one chain: the free list,
 * the taken_ list or the history.
 */
#include "game/interfaces/damage_region.h"

namespace {

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// The counter rises with each swap, so a compare-and-swap holding a stale head fails even when the
// same index is back on top.
uint64_t Head(uint32_t index, uint32_t counter) {
  return (static_cast<uint64_t>(counter) << 32) | (index == 0xFFFFFFFFu ? 0u : index + 1u);
}
uint32_t HeadIndex(uint64_t head) {
  const uint32_t low = static_cast<uint32_t>(head);
  return low == 0 ? 0xFFFFFFFFu : low - 1u;
}
uint32_t HeadCounter(uint64_t head) { return static_cast<uint32_t>(head >> 32); }

}  // namespace

DamageRegion::DamageRegion() {
  for (uint32_t i = 0; i < kHistoryCapacity; ++i) {
    nodes_[i] = Entry{0.0f, 0.0f, i + 1 < kHistoryCapacity ? i + 1 : kNone};
  }
  freeHead_.store(Head(0, 0), std::memory_order_relaxed);
}

DamageRegion::~DamageRegion() {
  if (oldest_ != kNone) ReturnChain(oldest_, newest_);
  if (taken_ != kNone) {
    uint32_t last = taken_;
    while (nodes_[last].next != kNone) last = nodes_[last].next;
    ReturnChain(taken_, last);
    taken_ = kNone;
  }
  oldest_ = newest_ = kNone;
  historyCount_ = 0;
}

float DamageRegion::IntakeFraction() const { return IsEnabled() ? Clamp01(absorbed_ / capacity) : 0.0f; }

uint32_t DamageRegion::TakeNode() {
  if (taken_ == kNone) {
    // Take the whole shared free list at once; its nodes are then handed
    // out one by one without further swaps.
    uint64_t head = freeHead_.load(std::memory_order_acquire);
    for (;;) {
      if (HeadIndex(head) == kNone) return kNone;
      if (freeHead_.compare_exchange_weak(head, Head(kNone, HeadCounter(head) + 1), std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
        break;
      }
    }
    taken_ = HeadIndex(head);
  }
  const uint32_t index = taken_;
  taken_ = nodes_[index].next;
  return index;
}

void DamageRegion::ReturnChain(uint32_t first, uint32_t last) {
  uint64_t head = freeHead_.load(std::memory_order_acquire);
  for (;;) {
    // Relinked on every try, because a failed exchange reloads head.
    nodes_[last].next = HeadIndex(head);
    const uint64_t next = Head(first, HeadCounter(head) + 1);
    if (freeHead_.compare_exchange_weak(head, next, std::memory_order_acq_rel, std::memory_order_acquire)) return;
  }
}

void DamageRegion::AddIntake(float amount) {
  absorbed_ += amount;
  const uint32_t node = TakeNode();
  // Dry means all 64 nodes are in the history, so newest_ is a valid index here.
  if (node == kNone) {
    // The pool is dry: the newest entry carries this intake too.
    nodes_[newest_].amount += amount;
    return;
  }
  nodes_[node] = Entry{clock_, amount, kNone};
  if (newest_ == kNone) {
    oldest_ = node;
  } else {
    nodes_[newest_].next = node;
  }
  newest_ = node;
  ++historyCount_;
}

float DamageRegion::AbsorbDamage(DamageInfo& dose) {
  if (IsEnabled() && dose.mode != DamageInfo::kModePassThrough) {
    const float before = IntakeFraction();
    // The full dose is recorded before scaling, so the part that passes through counts as intake
    // too.
    AddIntake(dose.Total());
    const float after = IntakeFraction();
    // Mean room before and after the dose: capacity 100, no intake yet and a dose of 50 give (1 +
    // 0.5) / 2 = 0.75, so a factor of 0.8 leaves 0.4 of that kind.
    const float spare = ((1.0f - before) + (1.0f - after)) * 0.5f;
    for (uint32_t k = 0; k < kDamageKindCount; ++k) dose.amounts[k] *= 1.0f - Clamp01(factors[k]) * spare;
  }
  return dose.Total();
}

void DamageRegion::Advance(float dt) {
  if (!IsEnabled()) return;
  clock_ += dt;
  uint32_t firstGone = oldest_;
  uint32_t lastGone = kNone;
  while (oldest_ != kNone && clock_ - window > nodes_[oldest_].timestamp) {
    absorbed_ -= nodes_[oldest_].amount;
    lastGone = oldest_;
    oldest_ = nodes_[oldest_].next;
    --historyCount_;
  }
  // Must follow the loop, since ReturnChain overwrites the last node's link.
  if (lastGone != kNone) ReturnChain(firstGone, lastGone);
  if (oldest_ == kNone) {
    newest_ = kNone;
    // Clears the rounding residue of repeated float sums.
    absorbed_ = 0.0f;
  }
}
