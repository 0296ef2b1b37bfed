/*
 * Moves a weapon's fire state by time in Update and by reported shots in Shot. Update only raises
 * ready; the caller must report each shot through Shot, which starts the next wait. Until then a
 * due burst shot stays due.
 */
#include "game/weapons/fire_cycle.h"

#include "game/weapons/weapon_records.h"

namespace {

bool Bursts(const FireCycleRecord& record) { return record.burstSize > 1 && record.burstRate > 0.0f; }

}  // namespace

void FireCycle::Update(float dt, const FireCycleRecord& record, bool firing, bool latched) {
  switch (state) {
    case kCooling:
      ready = false;
      cycleTimer += dt;
      if (cycleTimer >= record.interval) {
        state = kReady;
        // Ready follows in the same update, so a held trigger loses no frame.
        ready = firing;
      }
      break;
    case kSemiAutoCooling:
      cycleTimer += dt;
      ready = false;
      if (cycleTimer >= record.interval && !latched) state = kReady;
      break;
    case kReady:
      ready = firing;
      break;
    case kInBurst:
      ready = false;
      if ((record.fireFlags & WeaponLayout::kBurstCompletes) == 0 && !firing) {
        cycleTimer = 0.0f;
        state = kCooling;
      }
      burstTimer += dt;
      // A burst rate of 10 makes the next shot due once more than 0.1 s has passed.
      if (record.burstRate > 0.0f && burstTimer > 1.0f / record.burstRate) {
        state = kBurstShotDue;
        ready = true;
      }
      break;
    case kBurstShotDue:
      ready = true;
      break;
    default:
      break;
  }
}

void FireCycle::EndCycle(const FireCycleRecord& record) {
  state = (record.fireFlags & WeaponLayout::kSemiAutomatic) != 0 ? kSemiAutoCooling : kCooling;
  cycleTimer = 0.0f;
}

void FireCycle::Shot(const FireCycleRecord& record) {
  if (state == kReady) {
    if (Bursts(record)) {
      state = kInBurst;
      burstTimer = 0.0f;
      burstCount = 1;
    } else {
      EndCycle(record);
    }
  } else if (state == kBurstShotDue) {
    // With a burst size of 3 the first shot set the count to 1, the second makes it 2 and waits
    // again, the third makes it 3 and ends the burst.
    burstCount += 1;
    if (burstCount < record.burstSize) {
      state = kInBurst;
      burstTimer = 0.0f;
    } else {
      EndCycle(record);
    }
  }
}

void FireCycle::SetState(int32_t value) {
  state = value;
  cycleTimer = 0.0f;
  burstTimer = 0.0f;
}

bool FireCycle::Query(bool firing, bool wasFiring) const {
  if (state == kCooling || state == kInBurst) return true;
  if (state == kReady || state == kBurstShotDue) return firing || wasFiring || ready;
  return false;
}
