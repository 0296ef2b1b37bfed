// Fakes for the pre-flight check tests: a table of bindings and the input
// manager's named controls.
#pragma once

#include <map>
#include <string>

#include "engine/input/control_bindings.h"
#include "engine/input/control_groups.h"
#include "engine/input/input_control_table.h"
#include "engine/input/input_manager_interface.h"

namespace preflight_test {

// Buttons and axes by name; a button listed with no combination is in the
// table but unbound.
class Bindings final : public IControlBindings {
 public:
  // There is one slot, so a second listener replaces the first.
  void AddListener(BindingsListener* l) override { listener = l; }
  // Removing a listener that has already been replaced leaves the current one in place.
  void RemoveListener(BindingsListener* l) override {
    if (listener == l) listener = nullptr;
  }
  // False means the name is not in the table, and out is left untouched. A name listed with the
  // value false still returns true, with an empty binding: found, but unbound.
  bool FindButton(const oStringA& name, ButtonBinding* out) const override {
    auto it = buttons.find(name.Text());
    if (it == buttons.end()) return false;
    *out = ButtonBinding();
    // Only the secondary combination is filled, so code that looked at the primary alone would
    // take the button for unbound.
    if (it->second) out->secondary = KeyCombo::Build(0x1e);
    return true;
  }
  // A listed axis is found even when its code is 0, which the checklist treats as having no input.
  bool FindAxis(const oStringA& name, AxisBinding* out) const override {
    auto it = axes.find(name.Text());
    if (it == axes.end()) return false;
    *out = AxisBinding();
    out->code = it->second;
    return true;
  }
  bool GetToggleState(const oStringA&) const override { return false; }
  void SetToggleState(const oStringA&, bool) override {}
  // The text getters return references, so they need a member that outlives the call.
  const oStringA& GetTextByKind(uint32_t) const override { return empty_; }
  const oStringA& GetText(const char*) const override { return empty_; }
  float GetFloatByKind(uint32_t) const override { return 0.0f; }
  float GetFloat(const char*) const override { return 0.0f; }
  bool GetBoolByKind(uint32_t) const override { return false; }
  bool GetBool(const char*) const override { return false; }
  int32_t CurrentPresetIndex() const override { return 0; }
  const void* AvailableBindings() const override { return nullptr; }
  void Reload() override {}
  const PresetRecord* GetPreset(int32_t) const override { return nullptr; }
  int32_t PresetCount() const override { return 0; }
  int32_t CurrentPreset() const override { return 0; }
  void SelectPreset(int32_t) override {}
  bool IsUserPreset(int32_t) const override { return false; }
  ControlSchemeSettings* GetEditableSettings(int32_t) override { return nullptr; }
  int32_t CustomPresetIndex() const override { return 0; }
  void SaveCurrentAs(const oStringA&) override {}
  void DeleteCurrent() override {}
  // Does nothing without a listener. Tests call it to make the check send its list again.
  void NotifyListeners() override {
    if (listener != nullptr) listener->OnBindingsChanged();
  }

  // Every name of the checklist bound as a button.
  void BindAll() {
    // Fills buttons only. A test that wants axis bindings clears these names first, because a
    // listed button keeps the axis from being asked.
    for (const char* n :
         {"PitchUpButton", "PitchDownButton", "RollRightButton", "RollLeftButton", "YawRightButton", "YawLeftButton",
          "RightThrustButton", "LeftThrustButton", "UpThrustButton", "DownThrustButton", "ForwardKey", "BackwardKey",
          "LandingGearToggle", "DeployHardpointToggle", "SelectTarget", "PrimaryFire", "UIFocus"}) {
      buttons[n] = true;
    }
  }

  // The value tells whether the name has a combination.
  std::map<std::string, bool> buttons;
  std::map<std::string, uint32_t> axes;
  // Not owned; whoever registers must remove itself before it goes away.
  BindingsListener* listener = nullptr;

 private:
  oStringA empty_;
};

// Uses the real control tables behind an otherwise inert manager: group requests return empty
// references and the cursor calls report failure without writing their outputs.
class Input final : public IInputManager {
 public:
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  // Hands out controls from the table that tests reach with Peek(), so a value or press set there
  // is what the checklist reads.
  InputControlRef GetControl(const char* name) override { return table.GetControl(name); }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  InputControlTable table;
  ControlGroupTable groups;
};

}  // namespace preflight_test
