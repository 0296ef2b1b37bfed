// The timeline of a capital ship's hyperspace arrival and departure, as
// every machine runs it from the shared start time: the lead-in, the
// transit through the portal and its eased motion, the shockwave's
// strength and period, the flash, and the state a machine that joins late
// jumps to. Pure rules; the wake component drives the ship with them.
//
// An arrival: the lead-in runs `arrivalTime` seconds, the ship emerges, a
// pause of 1 s, then it moves one hull length over 20 s and settles at
// arrivalTime + 21 s. A departure: 10 s of lead-in, the exit from 10 s to
// 30 s, the ship hidden after 30 s and deleted 10 s later.
#pragma once

#include "src/core/maths/vector.h"
#include "src/core/platform/time.h"

namespace big_ship_wake {

constexpr float kDepartureLeadIn = 10.0f;
constexpr float kTransitSeconds = 20.0f;
constexpr float kArrivalPause = 1.0f;
constexpr float kDepartureCalloutAt = 7.0f;
constexpr float kFlashSeconds = 0.2f;
constexpr float kFlashPeak = 1e7f;
// The flare stands this far from the portal; the ship object goes this
// long after the departure's exit.
constexpr float kFlareDistance = 10.0f;
constexpr float kDeleteAfter = 10.0f;
constexpr float kFlareFalloff = 5000.0f;
// A flash timer at this value shows no flash.
constexpr float kNoFlash = 1.2f;

struct Timeline {
  float arrivalTime = 0.0f;
  bool arriving = true;
  float elapsed = 0.0f;
};

bool IsInLeadIn(const Timeline& t);
// A departure's transit is told from 20 s on (the bound kept as the wake's
// users know it), not from the start of its motion at 10 s.
bool IsInTransit(const Timeline& t);
// The transit's progress, 0 to 1.
float Progress(const Timeline& t);
// The eased share of the hull length covered at a progress: an arrival
// slows into place, a departure speeds away.
float MotionShare(bool arriving, float progress);
// The shockwave's fraction of the lead-in: elapsed / arrivalTime within
// 0..1; 1 whenever the arrival time is not positive.
float ShockwaveFraction(float elapsed, float arrivalTime);
// 10^f x 0.1 x the push strength.
float ShockwaveStrength(float fraction, float pushStrength);
// Seconds to the next pulse: every 0.25 s at the start, every 3 s at the
// end.
float ShockwaveInterval(float fraction);
// The unit push direction from the capsule to a ship: (1, 0, 0) for a
// ship on the capsule's axis, (0, 0, 1) when the offset is not finite.
oVector4 PushDirection(const oVector4& offset);
// The flare's intensity at a flash timer.
float FlashIntensity(float flashTimer);

// Seconds from a start time received from the authority to now, for a
// machine that joins late: the start is normalised first (a peer's
// nanoseconds may lie outside a second), and a span that is no finite
// float reads 0.
float JoinElapsed(const oTime& now, const oTime& start);

// What a machine that joins after the start shows at once.
struct LateJoin {
  const char* state = nullptr;  // null: no state is set
  bool shown = false;
  bool inPhysics = false;
  bool effectsOn = false;
  bool inArrivalAnimation = false;
  bool cueArrivalMoment = false;
  bool settled = false;  // the flash timer goes to kNoFlash
};
LateJoin LateJoinAt(const Timeline& t, bool enabled);

}  // namespace big_ship_wake
