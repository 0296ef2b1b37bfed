// ControlSchemeSettings: one control scheme. A button binding per button
// semantic, an axis binding per axis semantic (both kept by semantic name,
// hashed and compared ignoring the case of ASCII letters), and one option
// field per option kind 2 to 23:
//
//   kind  storage  looked up by name as     default
//    0    button   the semantic's name      no combinations, toggleOn false
//    1    axis     the semantic's name      code 0, not inverted, zone 0.0
//    2    text     "MouseXMode"             ""
//    3    text     "MouseYMode"             ""
//    4    bool     "MouseXDecay"            true
//    5    bool     "MouseYDecay"            true
//    6    float    (by kind: decay rate)    4.0
//    7    bool     (by kind: show stick)    false
//    8    bool     (by kind: relative mode) true
//    9    bool     (by kind: invert rate)   false
//   10    float    (by kind: relative rate) 0.5
//   11    float    "MouseSensitivity"       1.0
//   12    float    "MouseDeadzone"          0.05
//   13    float    (by kind: exponent)      1.0
//   14    text     "YawToRollMode"          "Bindings_YawIntoRollTime"
//   15    text     "ThrottleRange"          ""
//   16    float    "ThrottleIncrement"      0.0
//   17    nothing: accepted everywhere, never stored, read, written or reset
//   18    text     "HeadlookMode"           "Bindings_HeadlookModeDirect"
//   19    bool     "HeadlookDefault"        false
//   20    text     "UIFocusMode"            "Bindings_FocusModeHold"
//   21    text     "YawToRollMode_Landing"  ""
//   22    bool     (by kind only)           true
//   23    float    "YawToRollSensitivity"   0.4
//
// A new record has empty maps, empty texts and every bool and float option
// at its default. Option lookups by name compare the name exactly
// (case-sensitive); unknown names and kinds answer the empty text, 0.0 or
// false. The text getters answer a reference to the stored text, so the
// caller sees later changes.
//
// The semantics themselves are game data (AvaliableBindings): BindingSemantic
// is one entry of it as the readers see it. Not thread-safe; the owner's
// thread.
#pragma once

#include <cstdint>

#include "engine/input/control_bindings.h"
#include "src/core/containers/hash_map.h"
#include "src/core/text/string.h"

// One semantic of the AvaliableBindings data: its name, its kind (0-23),
// whether a button binding carries a "ToggleOn" flag, and whether its
// group is left out of the connected-device test of the binding files.
struct BindingSemantic {
  const char* name = "";
  uint32_t kind = 0;
  bool toggleAllowed = false;
  bool deviceTestExempt = false;
};

namespace SchemeKind {
enum : uint32_t {
  kButton = 0,
  kAxis = 1,
  kMouseXMode = 2,
  kMouseYMode = 3,
  kMouseXDecay = 4,
  kMouseYDecay = 5,
  kMouseDecayRate = 6,
  kMouseShowStick = 7,
  kMouseRelativeAllowed = 8,
  kMouseRelativeInvertAllowed = 9,
  kMouseRelativeRate = 10,
  kMouseSensitivity = 11,
  kMouseDeadzone = 12,
  kMouseResponseExponent = 13,
  kYawToRollMode = 14,
  kThrottleRange = 15,
  kThrottleIncrement = 16,
  kUnused = 17,
  kHeadlookMode = 18,
  kHeadlookDefault = 19,
  kUIFocusMode = 20,
  kYawToRollModeLanding = 21,
  kBoolOption22 = 22,
  kYawToRollSensitivity = 23,
  kLastKind = 23,
};
enum class Storage : uint8_t { kNone, kButton, kAxis, kText, kBool, kFloat };
// How a kind is stored (kinds 17 and above 23: none).
Storage StorageOf(uint32_t kind);
}  // namespace SchemeKind

// Semantic names hashed and compared ignoring ASCII case.
struct SemanticNameTraits {
  static constexpr bool kStoresHash = true;
  static uint32_t Hash(const oStringA& key);
  static bool Equal(const oStringA& a, const oStringA& b);
};

class ControlSchemeSettings {
 public:
  using ButtonMap = oHashMap<oStringA, ButtonBinding, SemanticNameTraits>;
  using AxisMap = oHashMap<oStringA, AxisBinding, SemanticNameTraits>;

  ControlSchemeSettings() = default;
  // Copies both maps entry by entry (texts shared).
  ControlSchemeSettings(const ControlSchemeSettings& other);
  ControlSchemeSettings& operator=(const ControlSchemeSettings& other);

  // Sets the semantic's storage to its kind's default (kinds 0 and 1: the
  // entry under its name found or inserted and overwritten).
  void ResetSemantic(const BindingSemantic& semantic);

  // The binding under the name (case ignored), or the empty one and false.
  bool FindButton(const oStringA& name, ButtonBinding* out) const;
  bool FindAxis(const oStringA& name, AxisBinding* out) const;
  void SetButton(const oStringA& name, const ButtonBinding& binding);
  void SetAxis(const oStringA& name, const AxisBinding& binding);

  const oStringA& GetText(const char* name) const;
  float GetFloat(const char* name) const;
  bool GetBool(const char* name) const;
  const oStringA& GetTextByKind(uint32_t kind) const;
  float GetFloatByKind(uint32_t kind) const;
  bool GetBoolByKind(uint32_t kind) const;
  // Writers by kind; other kinds are ignored.
  void SetTextByKind(uint32_t kind, const oStringA& value);
  void SetFloatByKind(uint32_t kind, float value);
  void SetBoolByKind(uint32_t kind, bool value);

  const ButtonMap& Buttons() const { return buttons_; }
  const AxisMap& Axes() const { return axes_; }

  // Maps compared entry by entry, then every option field.
  friend bool operator==(const ControlSchemeSettings& a, const ControlSchemeSettings& b);

 private:
  oStringA* TextField(uint32_t kind);
  float* FloatField(uint32_t kind);
  bool* BoolField(uint32_t kind);
  const oStringA* TextField(uint32_t kind) const { return const_cast<ControlSchemeSettings*>(this)->TextField(kind); }
  const float* FloatField(uint32_t kind) const { return const_cast<ControlSchemeSettings*>(this)->FloatField(kind); }
  const bool* BoolField(uint32_t kind) const { return const_cast<ControlSchemeSettings*>(this)->BoolField(kind); }
  void CopyOptions(const ControlSchemeSettings& other);

  ButtonMap buttons_;
  AxisMap axes_;
  // Option fields, kinds 2 to 23.
  oStringA mouseXMode_;
  oStringA mouseYMode_;
  bool mouseXDecay_ = true;
  bool mouseYDecay_ = true;
  float mouseDecayRate_ = 4.0f;
  bool mouseShowStick_ = false;
  bool mouseRelativeAllowed_ = true;
  bool mouseRelativeInvertAllowed_ = false;
  float mouseRelativeRate_ = 0.5f;
  float mouseSensitivity_ = 1.0f;
  float mouseDeadzone_ = 0.05f;
  float mouseResponseExponent_ = 1.0f;
  oStringA yawToRollMode_;
  oStringA throttleRange_;
  float throttleIncrement_ = 0.0f;
  oStringA headlookMode_;
  bool headlookDefault_ = false;
  oStringA uiFocusMode_;
  oStringA yawToRollModeLanding_;
  bool option22_ = true;
  float yawToRollSensitivity_ = 0.4f;
};

// The record a preset folder keeps per preset: the file name without its
// extension, whether it came from a built-in folder, and its scheme.
struct PresetRecord {
  oStringA name;
  bool builtIn = false;
  ControlSchemeSettings settings;
};
