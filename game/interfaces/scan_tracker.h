// IScanTracker: the scans a ship runs on other objects, up to four kinds
// per target, each inactive (1), running (2) or recently finished (3) with
// a progress value. A kind nobody has registered interest in reads 0; a
// target without a record reads 1. Change takes the commands start (0),
// stop (1) and finish (2); other commands and kinds outside 0-3 change
// nothing. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class IScanTracker {
 public:
  static constexpr const char* kInterfaceName = "IScanTracker";
  static constexpr int32_t kKinds = 4;
  enum State : int32_t { kNotReported = 0, kInactive = 1, kRunning = 2, kFinished = 3 };
  enum Command : int32_t { kStart = 0, kStop = 1, kFinish = 2 };

  // The kind's state on the target; its value into *value when asked.
  virtual int32_t Query(int32_t kind, const GameObjectHandle& target, float* value) const = 0;
  virtual void Change(int32_t command, const GameObjectHandle& target, int32_t kind) = 0;
  virtual void AddInterest(int32_t kind) = 0;
  virtual void RemoveInterest(int32_t kind) = 0;
  virtual void SetValue(const GameObjectHandle& target, int32_t kind, float value) = 0;
  // A scanner of the ship has a target fit for the kind this frame.
  virtual void FrameReport(int32_t kind, const GameObjectHandle& target) { (void)kind, (void)target; }

 protected:
  ~IScanTracker() = default;
};
