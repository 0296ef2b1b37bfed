/*
 * Derives a pad's occupancy, geometry tests, owner timeout and visible states from values the
 * caller passes in. Only the timer, which the caller stores, and PadPresentation carry anything
 * from one frame to the next. Within a frame UpdateDisplay has to run before UpdateHangar, because
 * the latter overwrites the last shown occupancy that the former compares against.
 */
#include "game/stations/docking/launch_pad_rules.h"

#include <strings.h>

#include <cmath>
#include <cstdio>

#include "src/core/maths/contact_manifold.h"

namespace launch_pad {

namespace {

// Indexed by HangarState, so the order must follow that enum; kNoRequest (3) lies past the end and
// gives null.
constexpr const char* kHangarTargets[] = {"Ready for landing", "Inside_Hangar", "Outside_Hangar"};
constexpr const char* kDisplayStates[] = {"State_Available", "State_Allocated", "State_Occupied",
                                          "State_LocalPlayerOccupied"};
constexpr const char* kClosedHangarStates[] = {"Blast Shield Rotation Reset", "Delay After Launch", "Ready for landing",
                                               "StateTeleport_Inside_Hangar", "Outside_Hangar",     "Inside_Hangar"};
constexpr uint8_t kLocalPlayerOccupied = 3;

std::string Format(const char* format, unsigned value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

}  // namespace

const char* HangarTargetName(uint8_t state) { return state < 3 ? kHangarTargets[state] : nullptr; }

const char* DisplayStateName(uint8_t state) { return state < 4 ? kDisplayStates[state] : nullptr; }

bool IsClosedHangarState(const char* name) {
  if (name == nullptr) return false;
  for (const char* closed : kClosedHangarStates) {
    if (strcasecmp(name, closed) == 0) return true;
  }
  return false;
}

bool Fits(const PadSize& pad, const oVector4& size) {
  const float x = size.Lane(0);
  const float y = size.Lane(1);
  return (x <= pad.width && y <= pad.length) || (x <= pad.length && y <= pad.width);
}

oMatrix44 HeightTransform(float height) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(0.0f, height, 0.0f, 1.0f);
  return m;
}

bool IsFootprintOnPad(const PadSize& pad, const oMatrix44& landingWorld, float width, float length,
                      const oMatrix44& ship) {
  // Brings the ship into the landing point's frame, so rows 0 and 2 are the ship's X and Z axes
  // there. Height is not tested.
  const oMatrix44 local = RowProduct(ship, landingWorld.Inverse());
  for (float sx : {-0.5f, 0.5f}) {
    for (float sz : {-0.5f, 0.5f}) {
      const oVector4 corner = local.translation + (sx * width) * local.rows[0] + (sz * length) * local.rows[2];
      // The negated comparisons also reject NaN corners, which a plain greater-than test would let
      // through.
      if (!(std::fabs(corner.Lane(0)) <= pad.width) || !(std::fabs(corner.Lane(2)) <= pad.length)) return false;
    }
  }
  return true;
}

oBox PadVolume(const PadSize& pad, float heightOffset, const oMatrix44& landingWorld) {
  const float height = heightOffset + kVolumeHeadroom;
  oBox box;
  for (int i = 0; i < 3; ++i) box.axes[i] = landingWorld.rows[i];
  // With a height offset of 2, height is 12: the centre sits 6 up and the half extent is 18, so
  // the box reaches from 12 below the landing point to 24 above it.
  box.centre = landingWorld.translation + (0.5f * height) * landingWorld.rows[1];
  box.centre = oVector4(box.centre.Lane(0), box.centre.Lane(1), box.centre.Lane(2), 1.0f);
  box.halfExtents = oVector4(1.5f * pad.width, 1.5f * height, 1.5f * pad.length, 0.0f);
  return box;
}

bool OverlapsPadVolume(const PadSize& pad, float heightOffset, const oMatrix44& landingWorld,
                       const oVector4& halfExtents, const oMatrix44& ship) {
  const oBox volume = PadVolume(pad, heightOffset, landingWorld);
  oBox shipBox;
  for (int i = 0; i < 3; ++i) shipBox.axes[i] = ship.rows[i];
  shipBox.centre = ship.translation;
  shipBox.halfExtents = halfExtents;
  return BoxBoxOverlap(volume, shipBox, nullptr);
}

uint8_t OccupancyFor(const OwnerDocking& owner, uint8_t current) {
  if (!owner.set || !owner.goingLive) return kAvailable;
  // A live owner without docking data must not free the pad, so the previous occupancy stands.
  if (!owner.hasDocking) return current;
  return owner.landed ? kOccupied : kAllocated;
}

bool StepOwnershipTimer(uint8_t occupancy, uint8_t padIndex, const OwnerDocking& owner, float dt, float* timer) {
  if (!std::isfinite(dt)) dt = 0.0f;
  if (occupancy == kOccupied && owner.set && owner.goingLive) {
    if (owner.hasDocking && (owner.skipping || owner.landed)) *timer = 0.0f;
    *timer += dt;
  } else if (occupancy != kAvailable) {
    // While the assignment still matches, the timer is neither advanced nor reset, so time built
    // up earlier stays. An occupied pad whose owner is no longer live is handled here too.
    if (owner.hasDocking && owner.assignedPad != padIndex) *timer += dt;
  } else {
    *timer = 0.0f;
  }
  return *timer > kOwnershipTimeoutSeconds;
}

PadNumberTextures NumberTextures(uint8_t padIndex) {
  // Index 11 gives 12, hence digits 1 and 2; index 98 and above, kNoPadIndex included, gives 99.
  const unsigned n = padIndex < 99 ? padIndex + 1u : 99u;
  return {Format("GuidanceMarkersPadNumber%02u", n), Format("PadDigit%01u", n / 10), Format("PadDigit%01u", n % 10)};
}

PadPresentation::Display PadPresentation::UpdateDisplay(bool hasHangar, const char* hangarState, uint8_t occupancy,
                                                        const LocalPlayerPad& local) {
  Display result;
  // A null name becomes "", which matches no closed state, so a hangar with no known state counts
  // as open.
  result.canSeeInside = hasHangar && !IsClosedHangarState(hangarState != nullptr ? hangarState : "");
  bool isLocal = false;
  bool force = false;
  uint8_t localShown = kAvailable;
  if (local.assigned) {
    if (local.stationLocked) {
      localShown = kOccupied;
      flashPending_ = true;
    } else {
      localShown = local.landed ? kOccupied : kAllocated;
      // The first unlocked frame after a lock sends the display target once, even if the shown
      // state has not changed.
      if (flashPending_) {
        force = true;
        flashPending_ = false;
      }
    }
    result.canSeeInside = true;
    isLocal = true;
  }
  // The higher state wins: replicated kAllocated with the local ship landed shows kOccupied, which
  // becomes target 3.
  const uint8_t shown = occupancy > localShown ? occupancy : localShown;
  if (force || shown != lastShown_ || isLocal != localPlayer_) {
    result.target = (shown == kOccupied && isLocal) ? kLocalPlayerOccupied : shown;
  }
  localPlayer_ = isLocal;
  return result;
}

std::string PadPresentation::UpdateHangar(float dt, bool authorityMoved, bool hasHangar, uint8_t effective,
                                          bool anchorLive, uint8_t occupancy) {
  if (!std::isfinite(dt)) dt = 0.0f;
  std::string target;
  if (authorityMoved) holdOff_ = kAuthorityHoldOffSeconds;
  // A change during the hold-off is not lost: lastApplied_ stays behind, so the difference is
  // still found once the time has run out.
  if (holdOff_ > 0.0f) {
    holdOff_ -= dt;
  } else if (hasHangar && effective != lastApplied_) {
    if (const char* name = HangarTargetName(effective)) {
      const bool teleport = effective == kInsideHangar && !anchorLive;
      target = teleport ? std::string("StateTeleport_") + name : std::string(name);
    }
    lastApplied_ = effective;
  }
  lastShown_ = occupancy;
  return target;
}

}  // namespace launch_pad
