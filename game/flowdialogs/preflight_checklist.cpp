/*
 * Turns the ship control block's demands and flags into a list of checks that tick off as the
 * player tries each control. The constructor groups the checks into categories and points each one
 * at a value in the block. Every Update first advances the checks, then numbers and describes them
 * for the caller, who gets a frame with the list, highlights and progress flags. A separate set of
 * records watches raw input controls and reports those that just changed. Checks latch once done,
 * and one without a binding does not hold up the end.
 */
#include "game/flowdialogs/preflight_checklist.h"

#include <cmath>
#include <utility>

#include "engine/input/control_bindings.h"
#include "engine/input/input_manager_interface.h"
#include "galaxy/systems/ship_control.h"

namespace {

// Seconds a value must stay in range, compared strictly.
constexpr float kHoldToComplete = 1.0f;
// Just above 0, which is enough for State to report progress while adding next to nothing to the
// hold time.
constexpr float kApproachProgress = 0.01f;
// Values this close to the centre do not count as an approach, so a slightly noisy stick at rest
// starts nothing.
constexpr float kApproachDeadZone = 0.05f;
constexpr float kAnalogChange = 0.1f;
// Seconds after a reported change from which the analog reference follows the control again.
constexpr float kAnalogSettle = 1.0f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

std::vector<oStringA> Names(std::initializer_list<const char*> names) {
  std::vector<oStringA> out;
  for (const char* n : names) out.emplace_back(n);
  return out;
}

}  // namespace

// The movie's numbers differ from the check states; the default, 2, also serves a check without a
// binding.
int32_t PreFlightUiState(int32_t state) {
  switch (state) {
    case kPreFlightWaiting:
      return 0;
    case kPreFlightInProgress:
      return 3;
    case kPreFlightDone:
      return 1;
    default:
      return 2;
  }
}

PreFlightCheck::PreFlightCheck(const IControlBindings* bindings, const char* token, std::vector<oStringA> bindingNames)
    : bindingNames_(std::move(bindingNames)), token_(token), bindings_(bindings) {}

// Gives the index of the first name that is bound, or -1, so the order of the names decides which
// binding the list shows. A name known as a button but with both slots empty is passed over
// without being tried as an axis.
int32_t PreFlightCheck::FindBoundBinding() const {
  if (bindings_ == nullptr) return -1;
  for (size_t i = 0; i < bindingNames_.size(); ++i) {
    ButtonBinding button;
    if (bindings_->FindButton(bindingNames_[i], &button)) {
      if (!button.primary.IsEmpty() || !button.secondary.IsEmpty()) return static_cast<int32_t>(i);
      continue;
    }
    AxisBinding axis;
    if (bindings_->FindAxis(bindingNames_[i], &axis) && axis.code != 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// With "PitchAxis" bound this gives "$BINDING_input:#value=PitchAxis;".
oStringA PreFlightCheck::GetBindingText() const {
  const int32_t bound = FindBoundBinding();
  if (bound < 0) return oStringA("$PreflightCheck_NoBinding;");
  return oStringA("$BINDING_input:#value=") + bindingNames_[static_cast<size_t>(bound)] + ";";
}

// Here a is the current value and b the previous one. The gap is measured to c, the point of the
// range nearest to b. For 0.9 to 2.0, moving from 0.2 to 0.5 shrinks it from 0.7 to 0.4 and counts
// as approaching; resting at 0.5 does not. If b was already inside, its gap is 0 and nothing
// counts as approaching.
PreFlightRangeTest TestPreFlightRange(float min, float max, float a, float b) {
  PreFlightRangeTest result;
  result.inside = min <= a && a <= max;
  if (std::fabs(a) > kApproachDeadZone) {
    const float c = Clamp(b, min, max);
    result.approaching = std::fabs(b - c) > std::fabs(a - c);
  }
  return result;
}

RangeCheck::RangeCheck(const IControlBindings* bindings, const char* token, std::vector<oStringA> bindingNames,
                       const oVector4* value, float min, float max)
    : PreFlightCheck(bindings, token, std::move(bindingNames)), value_(value), min_(min), max_(max) {}

int32_t RangeCheck::State() const {
  // Tested before done_, so a completed check whose binding is removed shows as unbound, and as
  // done again once rebound.
  if (FindBoundBinding() < 0) return kPreFlightNoBinding;
  if (done_) return kPreFlightDone;
  return progress_ > 0.0f ? kPreFlightInProgress : kPreFlightWaiting;
}

void RangeCheck::Update(float dt) {
  if (done_) return;
  Advance(value_->x(), dt);
}

void RangeCheck::Advance(float a, float dt) {
  const PreFlightRangeTest test = TestPreFlightRange(min_, max_, a, previous_);
  // Time adds up only inside the range. At 0.25 s a frame, progress from 0 reads 1.0 after four
  // frames and passes the limit on the fifth; after an approach it starts at 0.01 and passes on
  // the fourth.
  if (test.inside) {
    MarkChanged();
    progress_ += dt;
  } else if (test.approaching) {
    MarkChanged();
    progress_ = progress_ > kApproachProgress ? progress_ : kApproachProgress;
  } else if (progress_ > 0.0f) {
    MarkChanged();
    progress_ = 0.0f;
  }
  previous_ = a;
  if (progress_ > kHoldToComplete) {
    done_ = true;
    MarkChanged();
  }
}

ArmedRangeCheck::ArmedRangeCheck(const IControlBindings* bindings, const char* token,
                                 std::vector<oStringA> bindingNames, const oVector4* value, float min, float max,
                                 float armMin, float armMax)
    : RangeCheck(bindings, token, std::move(bindingNames), value, min, max), armMin_(armMin), armMax_(armMax) {}

// Counts nothing until the value has left the arming range once, so a control that already rests
// in its target range does not complete by itself. The arming frame only stores the value as the
// start for the next comparison.
void ArmedRangeCheck::Update(float dt) {
  if (done_) return;
  const float a = value_->x();
  if (!armed_) {
    if (a >= armMin_ && a <= armMax_) return;
    armed_ = true;
    if (progress_ > 0.0f) MarkChanged();
    progress_ = 0.0f;
    previous_ = a;
    return;
  }
  Advance(a, dt);
}

FlagCheck::FlagCheck(const IControlBindings* bindings, const char* token, std::vector<oStringA> bindingNames,
                     const bool* flag)
    : PreFlightCheck(bindings, token, std::move(bindingNames)), flag_(flag) {}

int32_t FlagCheck::State() const {
  if (FindBoundBinding() < 0) return kPreFlightNoBinding;
  return done_ ? kPreFlightDone : kPreFlightWaiting;
}

// A single frame with the flag set is enough, and the check stays done when the flag drops. A flag
// already set at the first update completes it at once.
void FlagCheck::Update(float) {
  if (*flag_ && !done_) {
    done_ = true;
    MarkChanged();
  }
}

void ControlInfoRecord::Update(float dt) {
  if (kind != 0 && kind != 1) return;
  float current = 0.0f;
  // A record without a control reads as 0 throughout and so reports no change.
  if (value) current = kind == 1 ? value->value : (value->down != 0 ? 1.0f : 0.0f);
  // The first call only takes a reference, so a control already held at the start is not reported.
  if (!started) {
    last = current;
    started = true;
    return;
  }
  // A negative time does not run; it starts to count once a change sets it to 0.
  if (sinceChange >= 0.0f) sinceChange += dt;
  if (kind == 1) {
    // The reference stays put between reports, so slow movement adds up: from 0, steps of 0.04
    // reach 0.12 on the third frame and are reported. Once more than a second has passed since a
    // change, the reference follows each frame and only a jump above 0.1 counts.
    if (std::fabs(current - last) > kAnalogChange) {
      sinceChange = 0.0f;
      last = current;
    }
    if (sinceChange > kAnalogSettle) last = current;
  } else if (current != last) {
    sinceChange = 0.0f;
    last = current;
  }
}

// The checks store addresses inside block, so it must outlive this object and stay where it is.
PreFlightChecklist::PreFlightChecklist(IShipControl& block, const IControlBindings* bindings, IInputManager* input,
                                       const std::vector<ControlDescription>& controls) {
  const oVector4* throttle = &block.controls[IShipControl::kDemandForward];
  const oVector4* vertical = &block.controls[IShipControl::kDemandUp];
  const oVector4* lateral = &block.controls[IShipControl::kDemandRight];
  const oVector4* yaw = &block.controls[IShipControl::kDemandYaw];
  const oVector4* pitch = &block.controls[IShipControl::kDemandPitch];
  const oVector4* roll = &block.controls[IShipControl::kDemandRoll];
  // Each returned reference is last used before the next category is added, so growth of
  // categories_ cannot leave one dangling in use.
  auto category = [this](const char* token) -> PreFlightCheckCategory& {
    categories_.emplace_back();
    categories_.back().token = oStringA(token);
    return categories_.back();
  };
  auto range = [bindings](PreFlightCheckCategory& c, const char* token, const oVector4* value, float min, float max,
                          std::initializer_list<const char*> names) {
    c.checks.push_back(std::make_unique<RangeCheck>(bindings, token, Names(names), value, min, max));
  };
  auto flag = [bindings](PreFlightCheckCategory& c, const char* token, const bool* value,
                         std::initializer_list<const char*> names) {
    c.checks.push_back(std::make_unique<FlagCheck>(bindings, token, Names(names), value));
  };

  PreFlightCheckCategory& thrusters = category("$PreflightCheck_Category_ManoeuvreThrusters;");
  // The sign follows the demand, not the wording: pitch up and roll right are negative, while yaw
  // right, thrust right and thrust up are positive. The axis comes first in the names, so it is
  // the one shown when a button is bound too.
  range(thrusters, "$PreFlightCheck_Entry_PitchUp;", pitch, -2.0f, -0.9f, {"PitchAxis", "PitchUpButton"});
  range(thrusters, "$PreFlightCheck_Entry_PitchDown;", pitch, 0.9f, 2.0f, {"PitchAxis", "PitchDownButton"});
  range(thrusters, "$PreFlightCheck_Entry_RollRight;", roll, -2.0f, -0.9f, {"RollAxis", "RollRightButton"});
  range(thrusters, "$PreFlightCheck_Entry_RollLeft;", roll, 0.9f, 2.0f, {"RollAxis", "RollLeftButton"});
  range(thrusters, "$PreFlightCheck_Entry_YawRight;", yaw, 0.9f, 2.0f, {"YawAxis", "YawRightButton"});
  range(thrusters, "$PreFlightCheck_Entry_YawLeft;", yaw, -2.0f, -0.9f, {"YawAxis", "YawLeftButton"});
  range(thrusters, "$PreFlightCheck_Entry_ThrustRight;", lateral, 0.9f, 2.0f, {"LateralThrust", "RightThrustButton"});
  range(thrusters, "$PreFlightCheck_Entry_ThrustLeft;", lateral, -2.0f, -0.9f, {"LateralThrust", "LeftThrustButton"});
  range(thrusters, "$PreFlightCheck_Entry_ThrustUp;", vertical, 0.9f, 2.0f, {"VerticalThrust", "UpThrustButton"});
  range(thrusters, "$PreFlightCheck_Entry_ThrustDown;", vertical, -2.0f, -0.9f, {"VerticalThrust", "DownThrustButton"});

  PreFlightCheckCategory& throttleRange = category("$PreflightCheck_Category_ThrottleRange;");
  range(throttleRange, "$PreFlightCheck_Entry_ThrottleMax;", throttle, 0.9f, 2.0f, {"ThrottleAxis", "ForwardKey"});
  // A throttle at rest already lies between -2.0 and 0.1, so this check has to be armed by going
  // above 0.1. From 0 to 0.6 it arms, at 0.4 it is approaching, and back at 0 the hold time
  // starts.
  throttleRange.checks.push_back(std::make_unique<ArmedRangeCheck>(bindings, "$PreFlightCheck_Entry_ThrottleMin;",
                                                                   Names({"ThrottleAxis", "BackwardKey"}), throttle,
                                                                   -2.0f, 0.1f, -2.0f, 0.1f));

  flag(category("$PreflightCheck_Category_LandingServos;"), "$PreFlightCheck_Entry_LandingGear;",
       &block.landingGearDown, {"LandingGearToggle"});
  flag(category("$PreflightCheck_Category_HardpointServos;"), "$PreFlightCheck_Entry_WeaponDeploy;",
       &block.hardpointsDeployed, {"DeployHardpointToggle"});
  PreFlightCheckCategory& targeting = category("$PreflightCheck_Category_TargetingWeapons;");
  flag(targeting, "$PreFlightCheck_Entry_Target;", &block.targetRequests[0], {"SelectTarget"});
  flag(targeting, "$PreFlightCheck_Entry_PrimaryFire;", &block.firePrimary, {"PrimaryFire"});
  flag(category("$PreflightCheck_Category_InterfaceControl;"), "$PreFlightCheck_Entry_UIFocus;", &block.uiFocusHeld,
       {"UIFocus"});

  for (const ControlDescription& d : controls) {
    ControlInfoRecord record;
    // The input name is optional and falls back to the name, which is also what the player is
    // shown.
    const char* inputName = d.inputName != nullptr ? d.inputName : d.name;
    if (input != nullptr) record.value = input->GetControl(inputName);
    record.kind = d.kind;
    record.name = oStringA(d.name != nullptr ? d.name : "");
    record.description = oStringA(d.description != nullptr ? d.description : "");
    controls_.push_back(std::move(record));
  }
}

PreFlightFrame PreFlightChecklist::Update(float dt, bool resend) {
  PreFlightFrame frame;
  bool someOpen = false;
  for (PreFlightCheckCategory& category : categories_) {
    bool open = false;
    for (auto& check : category.checks) {
      // Both states are read within the same update, so a done check that was rebound between
      // frames does not count as just done.
      const int32_t before = check->State();
      check->Update(dt);
      const int32_t after = check->State();
      // An unbound check is neither waiting nor in progress, so a player who lacks a control can
      // still finish. With no bindings at all, the first update already reports the whole list
      // done.
      if (after == kPreFlightWaiting || after == kPreFlightInProgress) open = true;
      if (after == kPreFlightInProgress) frame.anyInProgress = true;
      if (before != kPreFlightDone && after == kPreFlightDone) frame.anyJustDone = true;
    }
    if (!open) {
      category.done = true;
    } else {
      someOpen = true;
    }
  }

  bool send = resend;
  uint32_t uid = 0;
  // A second pass, because a category's head comes before its checks in the list and needs their
  // result from this frame.
  for (PreFlightCheckCategory& category : categories_) {
    PreFlightChecklistItem head;
    // Heads and checks share one running number. The first category is 0 with its ten checks at 1
    // to 10, and the next head is 11; the lists are fixed after construction, so a uid keeps its
    // meaning between frames.
    head.uid = uid++;
    head.label = category.token;
    head.state = category.done ? 1 : 0;
    head.type = 0;
    frame.items.push_back(std::move(head));
    for (auto& check : category.checks) {
      PreFlightChecklistItem item;
      item.uid = uid++;
      item.label = check->Token();
      item.bindingLabel = check->GetBindingText();
      const int32_t state = check->State();
      item.state = PreFlightUiState(state);
      item.type = 1;
      frame.items.push_back(std::move(item));
      // Asked of each check even when a resend is already due, since a finished check is
      // highlighted through this too.
      if (check->TakeChanged()) {
        send = true;
        // Read back from the list because item has been moved from.
        if (state == kPreFlightDone) frame.highlights.push_back(frame.items.back().uid);
      }
    }
  }
  frame.sendChecklist = send || !frame.highlights.empty();
  if (!frame.sendChecklist) frame.items.clear();
  frame.allDone = !someOpen;

  for (ControlInfoRecord& record : controls_) {
    record.Update(dt);
    // An exact comparison works because a change assigns 0 and the next update adds the frame
    // time, so a change is normally reported in one frame only.
    if (record.sinceChange != 0.0f) continue;
    PreFlightControlInfo info;
    // Both pointer axes share one fixed text, as mouse movement has no binding name of its own to
    // show.
    if (record.name == "PointerXDelta" || record.name == "PointerYDelta") {
      info.inputName = oStringA("$PreFlightCheck_MouseMovement;");
      info.inputSemantic = oStringA("$PreFlightCheck_MouseControl;");
    } else {
      info.inputName = oStringA("$BINDING_input:#value=") + record.name + ";";
      info.inputSemantic = oStringA("$") + record.name + ";";
    }
    info.description = record.description;
    frame.controlInfo.push_back(std::move(info));
  }
  return frame;
}
