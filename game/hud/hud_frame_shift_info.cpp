/*
 * Boils the drive's state down to one reading per update and shows it on two movies. Update calls
 * Read first, drives the central warning from the result on every tab, then sends the jumping code
 * on the navigation tab alone. The reading goes back to the caller, so the rest of that update
 * works from the same numbers.
 */
#include "game/hud/hud_frame_shift_info.h"

#include <algorithm>

#include "engine/ui/ui_value.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/frame_shift_drive.h"

namespace {

float UnitClamped(float value) { return std::clamp(value, 0.0f, 1.0f); }

// The text of a charged drive that waits, by its requirement code; the
// mode is 2 for each of these and 1 (charging) for any other code.
const char* WaitingText(int32_t code) {
  switch (code) {
    case 1:
      return "$INFO_frameshift_requires_alignment;";
    case 2:
      return "$INFO_frameshift_requires_alignment_escape;";
    case 3:
      return "$INFO_frameshift_requires_alignment_velocity;";
    case 4:
      return "$INFO_frameshift_requires_speed;";
    default:
      return nullptr;
  }
}

}  // namespace

FrameShiftReading HudFrameShiftInfo::Read(const IFrameShiftDrive* drive) {
  FrameShiftReading r;
  if (drive == nullptr) return r;
  const int32_t state = drive->GetState();
  r.engaged = state >= 3 && drive->GetJumpKind() != 3;
  r.departing = state == 4;
  if (r.departing) {
    r.fraction = UnitClamped(drive->GetPhase());
    r.duration = drive->GetPhaseDuration();
  } else {
    r.fraction = UnitClamped(drive->GetChargeFraction());
    r.duration = drive->GetChargeDuration();
  }
  // With a duration of 10 and a fraction of 0.25, 7.5 seconds are left and done is (10 - 7.5) / 10
  // = 0.25.
  r.secondsLeft = (1.0f - r.fraction) * r.duration;
  r.done = r.duration > 0.0f ? (r.duration - r.secondsLeft) / r.duration : 0.0f;
  return r;
}

int32_t HudFrameShiftInfo::JumpingCode(int32_t jumpKind) {
  switch (jumpKind) {
    case 1:
    case 2:
      return 2;
    case 3:
    case 4:
      return 3;
    case 5:
    case 6:
    case 7:
      return 1;
    default:
      return 0;
  }
}

// With warningCleared_ false, an idle drive still sends one empty warning, which removes whatever
// the movie showed before.
void HudFrameShiftInfo::Bind() {
  warningCleared_ = false;
  lastJumpingCode_ = 0;
}

FrameShiftReading HudFrameShiftInfo::Update(const IFrameShiftDrive* drive, int32_t tab, InfoPanelProxy* info,
                                            ExternalDataPanelProxy* external) {
  const FrameShiftReading r = Read(drive);
  if (r.engaged) {
    // A departure shows the seconds left without text; a charge shows the fraction done with a
    // text.
    int32_t mode = 3;
    float value = r.secondsLeft;
    const char* text = "";
    if (!r.departing) {
      // Read sets engaged only for a drive that is not null, so it can be used here without a
      // check.
      const char* waiting = WaitingText(drive->GetChargeFailure());
      mode = waiting != nullptr ? 2 : 1;
      text = waiting != nullptr ? waiting : "$INFO_frameshift_charging;";
      value = r.done;
    }
    if (info != nullptr)
      info->SetCentralWarning(UIValue::MakeInt(mode), UIValue::MakeFloat(value), UIValue::MakeText(text));
    warningShown_ = true;
  } else if (warningShown_ || !warningCleared_) {
    warningCleared_ = true;
    warningShown_ = false;
    if (info != nullptr) info->SetCentralWarning(UIValue::MakeInt(0), UIValue::MakeFloat(0.0f), UIValue::MakeText(""));
  }
  // Leaving before the comparison keeps the last sent code, so a change made under another tab
  // goes out once the navigation tab is back.
  if (tab != kNavigationTab) return r;
  const int32_t code = JumpingCode(drive != nullptr ? drive->GetJumpKind() : 0);
  if (code != lastJumpingCode_) {
    lastJumpingCode_ = code;
    if (external != nullptr) external->SetJumpingInfo(UIValue::MakeInt(code));
  }
  return r;
}
