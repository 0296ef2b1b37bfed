// The rules of a landing pad apart from its object: its occupancy and
// hangar states, the size and footprint tests, the pad volume, the
// ownership timer that takes the pad back from owners that never land or
// have left, and what the pad shows (display state, number textures,
// hangar targets). Pure; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "src/core/maths/matrix.h"
#include "src/core/maths/shapes.h"

namespace launch_pad {

enum PadOccupancy : uint8_t { kAvailable = 0, kAllocated = 1, kOccupied = 2 };
// The replicated hangar state; kNoRequest only as a local request.
enum HangarState : uint8_t { kReadyForLanding = 0, kInsideHangar = 1, kOutsideHangar = 2, kNoRequest = 3 };

inline constexpr uint8_t kNoPadIndex = 0xFF;
// An owner that overstays this long without landing loses the pad.
inline constexpr float kOwnershipTimeoutSeconds = 20.0f;
inline constexpr float kMarkerHeight = 2.75f;
// Headroom above the height offset in the pad volume.
inline constexpr float kVolumeHeadroom = 10.0f;
// After the pad's authority moved, the hangar holds its state this long.
inline constexpr float kAuthorityHoldOffSeconds = 3.0f;

// "Ready for landing", "Inside_Hangar", "Outside_Hangar"; null otherwise.
const char* HangarTargetName(uint8_t state);
// "State_Available", "State_Allocated", "State_Occupied",
// "State_LocalPlayerOccupied"; null otherwise.
const char* DisplayStateName(uint8_t state);
// The hangar machine's states in which the hangar is shut (names compared
// without case).
bool IsClosedHangarState(const char* name);

// The local request unless there is none, else the replicated state.
inline uint8_t EffectiveHangarState(uint8_t request, uint8_t state) { return request != kNoRequest ? request : state; }

struct PadSize {
  float width = 0.0f;
  float length = 0.0f;
};

// size.x by size.y fits either way round.
bool Fits(const PadSize& pad, const oVector4& size);
// Identity rotation, translation (0, height, 0).
oMatrix44 HeightTransform(float height);
// The offset applied in the frame of `frame`.
inline oMatrix44 InFrame(const oMatrix44& offset, const oMatrix44& frame) { return RowProduct(offset, frame); }
// The ship's footprint {width along its X, length along its Z} has every
// corner within the pad's width (x) and length (z) of the landing point.
bool IsFootprintOnPad(const PadSize& pad, const oMatrix44& landingWorld, float width, float length,
                      const oMatrix44& ship);
// The box above the pad: the landing point's axes, centred half the height
// offset plus headroom up, half extents 1.5 × (width, height offset +
// headroom, length).
oBox PadVolume(const PadSize& pad, float heightOffset, const oMatrix44& landingWorld);
// The ship's box (its transform, half extents) against the pad volume.
bool OverlapsPadVolume(const PadSize& pad, float heightOffset, const oMatrix44& landingWorld,
                       const oVector4& halfExtents, const oMatrix44& ship);

// What the pad knows of its owner's docking.
struct OwnerDocking {
  bool set = false;        // the pad has an owner handle
  bool goingLive = false;  // the owner is going live or later
  bool hasDocking = false;
  bool landed = false;
  bool skipping = false;
  uint8_t assignedPad = kNoPadIndex;
};

// The occupancy the owner gives: free without a live owner, kept when the
// owner cannot tell its docking, else occupied once landed.
uint8_t OccupancyFor(const OwnerDocking& owner, uint8_t current);
// One frame of the ownership timer; true when the owner overstayed. An
// occupied pad counts while its live owner neither sits on it nor skips; an
// allocated pad counts while the owner's docking names another pad.
bool StepOwnershipTimer(uint8_t occupancy, uint8_t padIndex, const OwnerDocking& owner, float dt, float* timer);

// "GuidanceMarkersPadNumber%02u" of the pad's number (index + 1, at most
// 99) and "PadDigit%01u" of its tens and units.
struct PadNumberTextures {
  std::string number;
  std::string tens;
  std::string units;
};
PadNumberTextures NumberTextures(uint8_t padIndex);

// The local player's view of this pad this frame.
struct LocalPlayerPad {
  bool assigned = false;       // the player's ship is assigned this pad
  bool stationLocked = false;  // the station is not unlocked
  bool landed = false;
};

// What the pad shows, frame by frame.
class PadPresentation {
 public:
  struct Display {
    bool canSeeInside = false;
    // The display state to head for; -1 to leave it.
    int32_t target = -1;
  };
  // hangarState is the hangar machine's current state (null or "" without
  // a hangar).
  Display UpdateDisplay(bool hasHangar, const char* hangarState, uint8_t occupancy, const LocalPlayerPad& local);
  // The hangar target to set ("" for none): the effective state's name, or
  // its "StateTeleport_%s" form going inside while the station's anchor is
  // not live; nothing while the hold-off after an authority move runs.
  // Then the replicated occupancy becomes the last shown one.
  std::string UpdateHangar(float dt, bool authorityMoved, bool hasHangar, uint8_t effective, bool anchorLive,
                           uint8_t occupancy);

  uint8_t LastShown() const { return lastShown_; }
  bool LocalPlayer() const { return localPlayer_; }
  bool FlashPending() const { return flashPending_; }
  uint8_t LastApplied() const { return lastApplied_; }
  float HoldOff() const { return holdOff_; }

 private:
  uint8_t lastShown_ = kAvailable;
  bool localPlayer_ = false;
  bool flashPending_ = false;
  uint8_t lastApplied_ = kReadyForLanding;
  float holdOff_ = 0.0f;
};

}  // namespace launch_pad
