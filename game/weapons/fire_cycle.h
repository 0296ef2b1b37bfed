// FireCycle: a weapon's fire states and their timers.
//   0 cooling                 waits the shot interval, then ready again
//                             while the hardpoint fires;
//   1 semi-automatic cooling  waits the interval and a trigger release;
//   2 ready                   ready while the hardpoint fires;
//   3 in a burst              waits 1 ÷ burst rate for the next burst shot;
//                             a release ends the burst unless bursts
//                             complete;
//   4 burst shot due          ready.
// A burst needs a burst size above 1 and a burst rate above 0: a weapon
// whose burst rate is 0 or less fires single shots. Pure state: the weapon
// control runs it on the game thread.
#pragma once

#include <cstdint>

struct FireCycleRecord {
  float interval = 0.0f;   // seconds between shots
  float burstRate = 0.0f;  // burst shots per second
  int32_t burstSize = 0;
  uint32_t fireFlags = 0;  // bit 0 semi-automatic, bit 1 bursts complete
};

class FireCycle {
 public:
  enum State : int32_t { kCooling = 0, kSemiAutoCooling = 1, kReady = 2, kInBurst = 3, kBurstShotDue = 4 };

  // firing: the hardpoint fires (latched and unblocked); latched: its
  // trigger latch.
  void Update(float dt, const FireCycleRecord& record, bool firing, bool latched);
  // A shot has left.
  void Shot(const FireCycleRecord& record);
  void SetState(int32_t state);
  // States 0 and 3 answer true; 2 and 4 while firing, wasFiring or ready.
  bool Query(bool firing, bool wasFiring) const;

  int32_t state = kReady;
  bool ready = true;
  float cycleTimer = 100.0f;
  float burstTimer = 0.0f;
  int32_t burstCount = 0;

 private:
  void EndCycle(const FireCycleRecord& record);
};
