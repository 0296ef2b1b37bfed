// ControlBindingsScreenActivity: the control presets, the bindings of the
// current control scheme and the scheme's options on "OptionsScreen"
// (options set), with the capture of a new binding from the player's
// devices.
//
// Record words: 0 title (text), 1 sections (block of five-word sections:
// heading label (text), binding group (int32, -1 the global group), a
// word kept for the data, rows (block of four-word rows: label (text),
// kind, description (text), toggle allowed), row count), 2 section count,
// 3 codes never captured (block of words), 4 their count, 5 control names
// (block of texts) the screen holds while it lives, 6 their count. A block
// outside the arena leaves the screen not ready with the reason.
//
// Callback ids: the preset row 0, then every row of every section the next
// number from 1 (headings take none). Kind 0 is a key binding row (with
// its toggle-mode row when toggling is allowed), 1 an axis binding row
// (with its invert row), 2-23 the scheme's options (ControlSchemeSettings;
// 17 the player's gunsight mode), above 23 no row. A binding row's label
// and binding name are the row's label ("$<label>;" shown).
//
// Opened, it remembers the scheme of the current preset (the snapshot that
// Save reports against and Cancel goes back to) and sends "SetData"
// {"title", "optionsList"} with the preset row ("$Presets;",
// "$Presets_description;"), then each section's heading and rows, then
// "Show". The first edit of a preset that may not be edited copies it into
// "Custom" (made in the user folder when there is none) and makes that the
// current preset. Choosing a preset selects it and sends the updates.
//
// Capture: selecting a key row waits 0.2 s, then takes the combination the
// player presses (BindingCapture); selecting an axis row takes the first
// axis more than 0.3 from where it rested when the capture began. The
// "CancelBinding" control clears the row's binding instead. The new
// control is taken from every other binding row of the same group (or
// where either group is -1); those rows are sent again and "DisplayInfo"
// names them. "KeyBindOverwrite_b_Frontend" sounds when something was
// replaced or removed, else "KeyBind_b_FrontEnd"; a frame later
// "ReleaseBindingLock". A capture asked for while one runs is ignored.
//
// "Save" reports every changed binding and a preset change to the input
// telemetry, stores a user preset under its name (a built-in one is made
// the start preset again) and returns; "Cancel" reloads the presets, makes
// the preset of the opening current again and returns ("OptionsBackState").
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/input/control_bindings.h"
#include "engine/input/control_scheme_settings.h"
#include "game/screens/binding_capture.h"
#include "game/screens/control_option_rows.h"
#include "game/screens/options_screens.h"
#include "src/core/input/input_control_ref.h"

class AudioObject;
class ControlSet;
class IAudioService;
class IInputManager;
class IInputTelemetry;
class IPlayerOptions;
class PhysicalControl;

class ControlBindingsScreenActivity final : public OptionsScreen, public BindingsListener {
 public:
  static constexpr const char* kClassName = "ControlBindingsScreenActivity";
  static constexpr const char* kCancelBinding = "CancelBinding";
  static constexpr const char* kBoundSound = "KeyBind_b_FrontEnd";
  static constexpr const char* kOverwriteSound = "KeyBindOverwrite_b_Frontend";
  static constexpr float kCaptureWait = 0.2f;
  static constexpr uint32_t kMaxKind = 23;
  enum class CaptureState : uint8_t { kIdle, kWaiting, kCapturing, kReleasing };

  ControlBindingsScreenActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ControlBindingsScreenActivity() override;
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<ControlBindingsScreenActivity>(); }
  bool IsReadyToStart(ReadinessReporter& reporter) override;

  void OnMovieOpened() override;
  void OnMovieClosing() override;
  bool Update(float seconds) override;
  void OnSave() override;
  void OnCancel() override;
  void OnBoolOptionChanged(int32_t option, bool value) override;
  void OnUintOptionChanged(int32_t option, uint32_t value) override;
  void OnFloatOptionChanged(int32_t option, float value) override;
  void OnBindingOptionSelected(int32_t option, int32_t binding) override;
  void OnAxisOptionSelected(int32_t option) override;
  void OnBindingsChanged() override;

  // "UpdateOption" with the preset row, "UpdateData" with the key rows,
  // the axis rows and the option rows.
  void SendUpdates();
  // The capture's frame (Update's work while the movie is open).
  void UpdateCapture(float seconds);
  // The first axis more than 0.3 from its rest, and whether it went below.
  bool FindMovedAxis(uint32_t* code, bool* negative) const;
  // True, with the binding, once the capture of this frame completes.
  bool CaptureBinding(KeyCombo* out);
  // Save: reports the changes, stores the preset and returns.
  void Confirm();

  CaptureState Capture() const { return state_; }
  uint32_t KeyWatcherCount() const { return static_cast<uint32_t>(keyWatchers_.size()); }
  uint32_t AxisWatcherCount() const { return static_cast<uint32_t>(axisWatchers_.size()); }

 private:
  struct BindingRow {
    int32_t id = 0;
    int32_t group = -1;
    oStringA name;
    oStringA label;  // "$<name>;"
    const char* description = "";
    bool toggleAllowed = false;
  };
  struct OptionRow {
    uint32_t kind = 0;
    int32_t id = 0;
    const char* label = "";
    const char* description = "";
  };
  struct Section {
    const char* heading = "";
    std::vector<uint32_t> rows;  // indices: key rows, axis rows or options, in order
  };
  enum class RowKind : uint8_t { kKey, kAxis, kOption };
  struct Entry {
    RowKind kind;
    uint32_t index;
  };

  void ReadRecord();
  void MakeWatchers();
  void AddCaptureCodes(uint32_t first, uint32_t end);
  // The scheme shown: the current preset's (defaults without one).
  const ControlSchemeSettings& Scheme() const;
  // The scheme to change, after switching to an editable preset when the
  // current one may not be changed; null when there is none.
  ControlSchemeSettings* BeginPresetEdit();
  CaptureInputs ReadInputs() const;

  UIValueRef PresetRow();
  UIValueRef KeyRow(const BindingRow& row) const;
  UIValueRef ToggleModeRow(const BindingRow& row) const;
  UIValueRef AxisRow(const BindingRow& row) const;
  UIValueRef InvertRow(const BindingRow& row) const;
  // The row of an option kind (null for kinds that make none).
  UIValueRef OptionRowOf(const OptionRow& row);
  void SendKeyRow(const BindingRow& row);
  void SendAxisRow(const BindingRow& row);
  void SendOption(uint32_t kind);

  const BindingRow* FindKeyRow(int32_t id) const;
  const BindingRow* FindAxisRow(int32_t id) const;
  // Takes the control from the other rows of the group; true when one
  // lost it (those rows are sent again and named with "DisplayInfo").
  bool ReportUnassignedKey(const BindingRow& edited, const KeyCombo& combo);
  bool ReportUnassignedAxis(const BindingRow& edited, uint32_t code);
  bool Unassign(const BindingRow& edited, const oStringW& control, const KeyCombo* combo, uint32_t axis);
  void Sound(const char* name);
  void ReportChangedBindings();
  // Back to idle; a running capture's row is left as it is.
  void ResetCapture();

  IInputManager* input_;
  IControlBindings* bindings_;
  IInputTelemetry* telemetry_;
  IPlayerOptions* player_;
  AudioObject* sound_ = nullptr;
  oStringA recordFault_;

  std::vector<Section> sections_;
  std::vector<BindingRow> keyRows_;
  std::vector<BindingRow> axisRows_;
  std::vector<OptionRow> options_;
  std::vector<Entry> order_;
  std::vector<uint32_t> excluded_;
  std::vector<InputControlRef> controls_;
  InputControlRef cancel_;

  std::vector<std::unique_ptr<ControlSet>> keyWatchers_;
  std::vector<uint32_t> keyCodes_;  // the code each key watcher holds
  std::vector<std::unique_ptr<PhysicalControl>> axisWatchers_;
  std::unique_ptr<PhysicalControl> freeAxis_;

  CaptureState state_ = CaptureState::kIdle;
  float wait_ = 0.0f;
  int32_t captureId_ = 0;
  bool captureAxis_ = false;
  int32_t captureSlot_ = -1;
  BindingCapture capture_;

  ControlRows::ComboCache presetCache_;
  ControlRows::ComboCache comboCaches_[kMaxKind + 1];
  ControlRows::SliderCache sliderCaches_[kMaxKind + 1];
  ControlRows::RowCache toggleCaches_[kMaxKind + 1];

  ControlSchemeSettings snapshot_;
  ControlSchemeSettings defaults_;
  oStringA openedPreset_;
  int32_t openedIndex_ = -1;
  bool listening_ = false;
  bool dataSent_ = false;
};
