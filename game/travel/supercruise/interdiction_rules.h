// The rules of the interdiction tug of war: each side's balance gain for
// keeping its nose on its line, the margin that shrinks with time, the
// outcome of the balance difference, the victim's submission at a closed
// throttle, the effect intensity, the watchers of an interdiction and the
// telemetry texts (event key 2238076016).
//
//   gain: -10 dt when the line is behind the ship (c < 0); else
//         (1 - clamp((angle - A0) / (A1 - A0), 0, 1)) dt ramp g, with a zero
//         span a step at A0;
//   margin L = max(smallest, start - shrink x elapsed);
//   the victim ahead by more than L: the interdictor fails; the
//   interdictor ahead by more than L: it wins; exactly L: nothing yet.
//
// Pure values; any thread. The watcher list is bounded at kMaxWatchers.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

namespace supercruise {

inline constexpr uint32_t kInterdictionEventKey = 2238076016u;
inline constexpr uint32_t kMaxWatchers = 64;
inline constexpr float kSubmitThrottle = 0.01f;

float InterdictionBalanceStep(float lineDotForward, float angleA0Degrees, float angleA1Degrees, float gain, float ramp,
                              float dt);
float InterdictionMargin(float start, float shrinkPerSecond, float smallest, float elapsed);

enum class TugOutcome : uint32_t { kUndecided = 0, kInterdictorFailed, kInterdictorWins };
struct TugState {
  float normalisedDifference = 0.0f;
  float bar = 0.5f;
  TugOutcome outcome = TugOutcome::kUndecided;
};
// diff: the interdictor's balance less the victim's.
TugState WeighTug(float diff, float margin);

// The victim's submission: while the throttle is closed after the start the
// timer grows by 0.25 dt; the first such frame gives the notice; at 1 it
// submits (once).
struct SubmitState {
  float timer = 0.0f;
  bool noticeShown = false;
  bool resolved = false;
};
enum class SubmitStep : uint32_t { kNothing = 0, kNotice, kSubmitted };
SubmitStep AdvanceSubmission(SubmitState* state, float throttle, bool started, float dt);

// max(d, e): d from the angle off the line (full at 45 degrees), e from the
// opening curve of the first 3 s; 0 while idle (angle < 0).
float InterdictionEffectIntensity(float angle, float elapsed);

// The ships watching an interdiction, each once, at most kMaxWatchers.
class InterdictionWatchers {
 public:
  // False when already present or the list is full.
  bool Add(const GameObjectHandle& watcher);
  bool Remove(const GameObjectHandle& watcher);
  // Removes the first watcher that is not live; true when one went.
  bool RemoveFirstGone();
  size_t Count() const { return watchers_.Count(); }
  // The list itself, for its replication.
  oArray<GameObjectHandle>* List() { return &watchers_; }

 private:
  oArray<GameObjectHandle> watchers_;
};

// "%d.%d.%d.%d:%d" of an IPv4 address (host order) and port.
oStringA MachineAddressText(uint32_t ipv4, uint16_t port);
oStringA FailedReport(const oStringA& victim);
oStringA InterdictorReport(bool player, const oStringA& victim);
// isPlayer: "yes", "no" or "unknown".
oStringA InterdicteeReport(const oStringA& interdictor, const char* isPlayer);

}  // namespace supercruise
