// The engine's node in the list of skeleton listeners: added when the
// client's resources start, removed when they stop; told of every skeleton
// block that goes (counted, for the engine's reports).
//
// Start and Stop on the thread that starts and stops the resources; the
// node is told on the thread that destroys a skeleton.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/model/model_skeleton.h"

class ClientSkeletonListener : public SkeletonListener {
 public:
  void OnSkeletonDestroyed(const omModelSkeleton*) override { destroyed_.fetch_add(1, std::memory_order_relaxed); }
  uint64_t Destroyed() const { return destroyed_.load(std::memory_order_relaxed); }

  // The process's node.
  static ClientSkeletonListener& Instance();

 private:
  std::atomic<uint64_t> destroyed_{0};
};
