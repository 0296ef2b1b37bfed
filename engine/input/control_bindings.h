// IControlBindings: the bindings component's interface, as the input nodes
// and the options screens call it (the bindings component implements it).
// Every read uses the current preset's settings.
//
//   AddListener / RemoveListener   listeners are called when the bindings
//                                  change
//   FindButton / FindAxis          a semantic's binding (false, and empty
//                                  combinations or code 0, when the current
//                                  preset does not hold it)
//   GetToggleState / SetToggleState  the runtime on/off state of toggled
//                                  buttons (only names that have one)
//   GetText... / GetFloat... / GetBool...  options by kind or by name
//   presets: index of the current one, the semantics data, Reload, the
//   records, their count, SelectPreset, IsUserPreset, GetEditableSettings,
//   the "Custom" preset, SaveCurrentAs, DeleteCurrent, NotifyListeners
//
// Update thread; the implementation takes no lock.
#pragma once

#include <cstdint>

#include "engine/input/control_code.h"
#include "src/core/text/string.h"

class ControlSchemeSettings;
struct PresetRecord;

struct ButtonBinding {
  KeyCombo primary;
  KeyCombo secondary;
  bool toggleOn = false;
};

struct AxisBinding {
  uint32_t code = 0;
  bool inverted = false;
  float deadzone = 0.0f;
};

class BindingsListener {
 public:
  virtual void OnBindingsChanged() = 0;

 protected:
  ~BindingsListener() = default;
};

class IControlBindings {
 public:
  static constexpr const char* kInterfaceName = "IControlBindings";

  virtual void AddListener(BindingsListener* listener) = 0;
  virtual void RemoveListener(BindingsListener* listener) = 0;
  virtual bool FindButton(const oStringA& name, ButtonBinding* out) const = 0;
  virtual bool FindAxis(const oStringA& name, AxisBinding* out) const = 0;
  virtual bool GetToggleState(const oStringA& name) const = 0;
  virtual void SetToggleState(const oStringA& name, bool on) = 0;
  virtual const oStringA& GetTextByKind(uint32_t kind) const = 0;
  virtual const oStringA& GetText(const char* name) const = 0;
  virtual float GetFloatByKind(uint32_t kind) const = 0;
  virtual float GetFloat(const char* name) const = 0;
  virtual bool GetBoolByKind(uint32_t kind) const = 0;
  virtual bool GetBool(const char* name) const = 0;
  virtual int32_t CurrentPresetIndex() const = 0;
  virtual const void* AvailableBindings() const = 0;
  virtual void Reload() = 0;
  virtual const PresetRecord* GetPreset(int32_t index) const = 0;
  virtual int32_t PresetCount() const = 0;
  virtual int32_t CurrentPreset() const = 0;
  virtual void SelectPreset(int32_t index) = 0;
  virtual bool IsUserPreset(int32_t index) const = 0;
  virtual ControlSchemeSettings* GetEditableSettings(int32_t index) = 0;
  virtual int32_t CustomPresetIndex() const = 0;
  virtual void SaveCurrentAs(const oStringA& name) = 0;
  virtual void DeleteCurrent() = 0;
  virtual void NotifyListeners() = 0;

  // The forms for callers that hold C strings.
  bool FindButton(const char* name, ButtonBinding* out) const { return FindButton(oStringA(name), out); }
  bool FindAxis(const char* name, AxisBinding* out) const { return FindAxis(oStringA(name), out); }
  bool GetToggleState(const char* name) const { return GetToggleState(oStringA(name)); }
  void SetToggleState(const char* name, bool on) { SetToggleState(oStringA(name), on); }

 protected:
  ~IControlBindings() = default;
};
