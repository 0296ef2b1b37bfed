// PreFlightChecklist: the tutorial's first exercise as plain logic. The
// player operates every basic control once and each item ticks off when the
// value of its control block (a ship-control block the bindings write into)
// does what it asks:
//
//   range checks      the value held inside a range for more than 1.0 s;
//                     moving toward the range shows progress 0.01, leaving
//                     it resets the progress
//   armed range       the same, but only once the value has been outside
//                     its arming range ("ThrottleMin" needs the throttle
//                     above 0.1 once first)
//   flag checks       the flag seen set once
//
// grouped into six categories, in this order: manoeuvre thrusters (pitch,
// roll, yaw, lateral and vertical thrust, both ways), throttle range,
// landing servos, hardpoint servos, targeting and weapons, interface
// control. A check whose binding names are all unbound is "no binding": it
// shows "$PreflightCheck_NoBinding;" and holds no category open.
//
// Besides the checks it follows a list of named input controls (analog or
// digital) and reports the ones that just changed, for the control help.
//
// Update gives what the screen and the cockpit sound need for the frame:
// the whole list when anything visible changed (or a resend was asked),
// the uids of checks that just ticked off, the control help to show, and
// whether a check is in progress or just done. The uids count categories
// and checks together from 0 in list order.
//
// Game thread. A null bindings interface counts every name as unbound.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "src/core/input/input_control_ref.h"
#include "src/core/text/string.h"

class IControlBindings;
class IInputManager;
class IShipControl;
struct oVector4;

// The check's visible state: 0 no binding, 1 waiting, 2 in progress, 3 done.
enum PreFlightCheckState : int32_t {
  kPreFlightNoBinding = 0,
  kPreFlightWaiting = 1,
  kPreFlightInProgress = 2,
  kPreFlightDone = 3,
};

// The movie's state of a check (1 -> 0, 2 -> 3, 3 -> 1, 0 -> 2).
int32_t PreFlightUiState(int32_t state);

class PreFlightCheck {
 public:
  PreFlightCheck(const IControlBindings* bindings, const char* token, std::vector<oStringA> bindingNames);
  virtual ~PreFlightCheck() = default;
  PreFlightCheck(const PreFlightCheck&) = delete;
  PreFlightCheck& operator=(const PreFlightCheck&) = delete;

  virtual int32_t State() const = 0;
  virtual void Update(float dt) = 0;

  // The index of the first bound binding name, or -1: a button binding
  // with a primary or secondary input, else an axis binding with an input.
  int32_t FindBoundBinding() const;
  // "$BINDING_input:#value=<name>;" of the first bound name, or
  // "$PreflightCheck_NoBinding;".
  oStringA GetBindingText() const;
  const oStringA& Token() const { return token_; }
  // Takes the visible-change mark (true when it was set).
  bool TakeChanged() {
    const bool was = changed_;
    changed_ = false;
    return was;
  }

 protected:
  void MarkChanged() { changed_ = true; }

 private:
  std::vector<oStringA> bindingNames_;
  oStringA token_;
  bool changed_ = false;
  const IControlBindings* bindings_;
};

// Range test over [min, max] with current a and previous b: inside, and
// whether the control is moving toward the range (|a| > 0.05 and b further
// from the range than a).
struct PreFlightRangeTest {
  bool inside = false;
  bool approaching = false;
};
PreFlightRangeTest TestPreFlightRange(float min, float max, float a, float b);

class RangeCheck : public PreFlightCheck {
 public:
  RangeCheck(const IControlBindings* bindings, const char* token, std::vector<oStringA> bindingNames,
             const oVector4* value, float min, float max);
  int32_t State() const override;
  void Update(float dt) override;
  float Progress() const { return progress_; }

 protected:
  // Steps 2 to 6 of the update with the current value a.
  void Advance(float a, float dt);
  const oVector4* value_;  // the first lane is read
  bool done_ = false;
  float progress_ = 0.0f;
  float previous_ = 0.0f;
  float min_;
  float max_;
};

class ArmedRangeCheck final : public RangeCheck {
 public:
  ArmedRangeCheck(const IControlBindings* bindings, const char* token, std::vector<oStringA> bindingNames,
                  const oVector4* value, float min, float max, float armMin, float armMax);
  void Update(float dt) override;
  bool Armed() const { return armed_; }

 private:
  float armMin_;
  float armMax_;
  bool armed_ = false;
};

class FlagCheck final : public PreFlightCheck {
 public:
  FlagCheck(const IControlBindings* bindings, const char* token, std::vector<oStringA> bindingNames, const bool* flag);
  int32_t State() const override;
  void Update(float dt) override;

 private:
  const bool* flag_;
  bool done_ = false;
};

struct PreFlightCheckCategory {
  oStringA token;
  std::vector<std::unique_ptr<PreFlightCheck>> checks;
  bool done = false;
};

// One named control the help follows. Kind 0 digital, 1 analog; others
// are never updated.
struct ControlInfoRecord {
  InputControlRef value;
  int32_t kind = 0;
  oStringA name;
  oStringA description;
  float sinceChange = -1.0f;
  float last = 0.0f;
  bool started = false;

  void Update(float dt);
};

// A control description of the component's data.
struct ControlDescription {
  const char* name = nullptr;
  const char* inputName = nullptr;  // null: the name
  int32_t kind = 0;
  const char* description = nullptr;
};

// One line of the movie's checklist.
struct PreFlightChecklistItem {
  uint32_t uid = 0;
  oStringA label;
  oStringA bindingLabel;  // checks only
  int32_t state = 0;
  int32_t type = 0;  // 0 category, 1 check
};

// The control help of a record that just changed.
struct PreFlightControlInfo {
  oStringA inputName;
  oStringA inputSemantic;
  oStringA description;
};

struct PreFlightFrame {
  bool sendChecklist = false;  // items hold the whole list when set
  std::vector<PreFlightChecklistItem> items;
  std::vector<uint32_t> highlights;
  std::vector<PreFlightControlInfo> controlInfo;
  bool anyInProgress = false;
  bool anyJustDone = false;
  bool allDone = false;  // no category open any more
};

class PreFlightChecklist {
 public:
  // The six categories over the block's values and flags, then one record
  // per control description (input from the input manager; none without).
  PreFlightChecklist(IShipControl& block, const IControlBindings* bindings, IInputManager* input,
                     const std::vector<ControlDescription>& controls);

  // One frame's checks (the finish wait is the caller's). resend sends the
  // whole list whatever changed.
  PreFlightFrame Update(float dt, bool resend);

  const std::vector<PreFlightCheckCategory>& Categories() const { return categories_; }
  const std::vector<ControlInfoRecord>& Controls() const { return controls_; }

 private:
  std::vector<PreFlightCheckCategory> categories_;
  std::vector<ControlInfoRecord> controls_;
};
