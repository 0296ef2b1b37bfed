// HudFrameShiftInfo: what the frame shift drive is doing, as the location
// panel's update shows it first of all: the info movie's central warning
// (the charge with its countdown, why a charged drive waits, the
// departure's countdown) and, while the external movie shows its
// navigation tab (tab 1), the jumping-info code.
//
// While the drive is engaged the warning goes at every update; once it
// stops, one empty warning (0, 0, "") clears it. A duration of 0 (or less)
// leaves the fraction done undefined: the warning's value is then 0. The
// jumping-info code goes only when it changes, so a code of 0 after a
// binding is not sent. Game thread.
#pragma once

#include <cstdint>

class IFrameShiftDrive;
class InfoPanelProxy;
class ExternalDataPanelProxy;

// The drive values one update reads.
struct FrameShiftReading {
  bool engaged = false;    // state 3 or more, and not a drop from supercruise (kind 3)
  bool departing = false;  // state 4
  float fraction = 0.0f;   // the departure's while departing, else the charge's; 0 to 1
  float duration = 0.0f;   // seconds, of the same
  float secondsLeft = 0.0f;
  float done = 0.0f;  // fraction done; 0 for a duration of 0 or less
};

class HudFrameShiftInfo {
 public:
  static constexpr int32_t kNavigationTab = 1;

  // Null reads as a drive at rest.
  static FrameShiftReading Read(const IFrameShiftDrive* drive);
  // 2 for kinds 1 and 2, 3 for kinds 3 and 4, 1 for kinds 5 to 7, else 0.
  static int32_t JumpingCode(int32_t jumpKind);

  // The binding's state: the next update clears the warning once.
  void Bind();
  // tab: the last tab index the external movie reported. Returns the
  // reading the rest of the update uses.
  FrameShiftReading Update(const IFrameShiftDrive* drive, int32_t tab, InfoPanelProxy* info,
                           ExternalDataPanelProxy* external);

 private:
  bool warningCleared_ = false;
  bool warningShown_ = false;
  int32_t lastJumpingCode_ = 0;
};
