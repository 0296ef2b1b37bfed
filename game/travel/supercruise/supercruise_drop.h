// The drop rules of a ship in supercruise: each frame the drive's drop
// band, speed and angle are measured against the navigation target
// (DropConditions), and the pilot's request, module failures, the fuel and
// the drop flags decide whether the ship drops at its target, drops where
// it is, makes an emergency drop or leaves at a given exit location.
//
//   - A failed main engine or frame shift drive posts
//     "$CruiseModeModuleFailed;" (channel 2) and makes the drop an
//     emergency, every frame it stays failed.
//   - A request (the pilot's, or a target drop asked for) without an active
//     interdiction: in the band, slow enough and aligned (or a target drop
//     asked for) drops at the target; too fast warns first
//     ("$CruiseEmergencyStopFastWarning;", channel 2, opening the window of
//     confirmWindow seconds) and a second request inside the window is the
//     emergency drop; otherwise "$CruiseDropOut;" (channel 0) and a drop.
//   - Otherwise, out of fuel, a drop asked for or an emergency leaves at the
//     given exit location when there is one, else drops where the ship is.
//
// Once exiting, the exit runs kExitSeconds before the flow is told to
// prepare the cruise outro (strictly more than 0.75 s).
//
// A drive whose drop values are not all finite never drops at a target.
//
// Pure rules over plain values; the caller reads and clears the ship's
// request flag. Any thread.
#pragma once

#include <cstdint>

#include "game/interfaces/supercruise.h"

class IShipMessages;

// The drive record's drop values (the angle in degrees).
struct DropDriveValues {
  float minDropDistance = 0.0f;
  float maxDropDistance = 0.0f;
  float maxDropSpeed = 0.0f;
  float maxDropAngleDegrees = 0.0f;
};

// The ship against its chosen target frame: relative speed, distance and
// angle; without a target the ship's own speed and the largest angle.
struct DropMeasurement {
  bool hasTarget = false;
  float relativeSpeed = 0.0f;
  float distance = 0.0f;
  float angle = 0.0f;
};

enum class DropAction : uint32_t {
  kNone = 0,
  kTargetDrop,     // at the navigation target or the selected location
  kDrop,           // here, not an emergency
  kEmergencyDrop,  // here, an emergency
  kExitAtGiven,    // at the given exit location (emergency as flagged)
};

// What the rules keep between frames.
struct DropState {
  float confirmCountdown = 0.0f;
  bool dropRequested = false;
  bool emergency = false;
  bool exitLocationGiven = false;
  bool hasFuel = true;
  bool targetDropRequested = false;
};

struct DropFrame {
  float dt = 0.0f;
  bool pilotRequest = false;
  bool interdictionActive = false;
  bool engineFailed = false;
  bool driveFailed = false;
  float confirmWindow = 0.0f;  // the component data's value 2
};

namespace supercruise {

inline constexpr float kExitSeconds = 0.75f;
inline constexpr float kDegreesToRadians = 0.017453292f;
inline constexpr float kNoAngle = 3.4028235e38f;

DropConditions MeasureDrop(const DropDriveValues& drive, const DropMeasurement& measurement);
// One frame of the rules; posts the pilot texts on messages (when given).
DropAction DecideDrop(DropState& state, const DropConditions& conditions, const DropFrame& frame,
                      IShipMessages* messages);
// Adds dt to the exit timer; true once it is past kExitSeconds.
bool AdvanceExit(float* timer, float dt);
// The exit's progress, 0 .. 1 (0 while not exiting).
float ExitProgress(bool exiting, float timer);

}  // namespace supercruise
