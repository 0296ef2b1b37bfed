// GraphicOptionsScreenActivity: the graphics options on "OptionsScreen"
// (options set), with a "DialogBox" binding of its own for the question
// whether to keep a display change.
//
// Record words: 0 title, 1 rows (block of three-word rows: kind, label,
// description; the kind is the row's "callbackID"), 2 row count, 3 and 4
// the field-of-view slider's minimum and maximum (floats).
//
// Opened, it remembers the committed state (the display options, the
// "Custom" preset's record and the current preset; the "HardwareCursor"
// setting and the player's dashboard brightness, pilot gender and camera
// lock-on), copies the display configuration and sends "SetData"
// {"title", "optionsList"} with one row per record row (kinds 9, 10, 19-21,
// 27, 33 without a head-mounted display, and those above 38 make none),
// then "Show". Every option change goes into the live settings at once;
// a quality change first copies the current preset into "Custom" and makes
// it current (the preset row is sent again with "UpdateOption"). A preset
// choice sends the quality rows again with "UpdateData"; a stereo mode
// change the display rows it locks and the cursor row. Combo indices past
// their list change nothing.
//
// "Cancel" restores the committed state, applies it and returns. "Save"
// applies the stereo mode and the display configuration; when the display
// changed it asks ("$DIALOG_TITLE_Are_You_Sure;", "$DIALOG_keep_graphics_
// changes;") with a countdown of 15 seconds when the change enters or
// leaves a head-mounted mode or resizes one, else 10; "Yes" commits, "No"
// the end of the countdown or closing the screen unanswered puts the
// display back. Committing applies
// the options, takes the committed state, applies the display, saves the
// options (a failure is logged), returns and reports the options
// ("FOVoption=...") to the options telemetry when there is one.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/graphics_options.h"
#include "game/interfaces/display_settings.h"
#include "game/screens/options_screens.h"
#include "game/screens/popup_list_dialog.h"

class GraphicsPresets;
class IGraphicsPresetAccess;
class IOptionsTelemetry;
class IPlayerOptions;
class RenderFeature;
class RenderFeatureSet;

class GraphicOptionsScreenActivity final : public OptionsScreen, public IUIItemSelectedEvents {
 public:
  static constexpr const char* kClassName = "GraphicOptionsScreenActivity";
  static constexpr const char* kDialogMovie = "DialogBox";
  static constexpr const char* kCustom = "Custom";
  static constexpr uint32_t kKinds = 39;

  GraphicOptionsScreenActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~GraphicOptionsScreenActivity() override;
  const char* TypeName() const override { return kClassName; }
  const UpdatePassInvoker& UpdateList() const override { return ListOf<GraphicOptionsScreenActivity>(); }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  // Not while the keep-changes question is open or the movie still closes.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  void OnMovieOpened() override;
  void OnMovieClosing() override;
  bool Update(float seconds) override;
  void OnSave() override;
  void OnCancel() override;
  void OnBoolOptionChanged(int32_t option, bool value) override;
  void OnUintOptionChanged(int32_t option, uint32_t value) override;
  void OnFloatOptionChanged(int32_t option, float value) override;
  // The keep-changes answer: 1 keeps and commits, 0 puts the display back,
  // others do nothing; any answer closes the question at the next frame.
  void OnItemSelected(int32_t item) override;

  // False while a head-mounted display drives the selected output in a
  // head-mounted mode (never without one).
  bool CanChangeDisplay() const;
  void TakeSnapshot();
  void SwitchToCustomPreset();
  void SendPresetOptions(uint32_t index);
  void ShowKeepChangesDialog(bool longCountdown);
  void CommitGraphicsOptions();
  // The committed options as the telemetry's query text.
  oStringA ReportText() const;

  const DisplayModeConfiguration& WorkingDisplay() const { return working_; }
  bool KeepDialogOpen() const { return dialog_.IsOpen(); }
  float Countdown() const { return countdown_; }
  ScreenMovieBinding& DialogBinding() { return dialog_.Binding(); }

 private:
  struct Row {
    uint32_t kind, label, description;
  };
  struct Cached {
    bool built = false;
    const char* label = "";
    const char* description = "";
  };

  QualityOptions* Current();
  QualityOptions* CustomRecord();
  DisplayOptions* Display();
  // The row object of `row` (null: the kind makes no row).
  UIValueRef BuildOptionRow(const Row& row);
  // Rebuilds the row of `kind` when it was built and sends "UpdateOption".
  void Resend(uint32_t kind);
  const std::vector<DisplayOutputMode>* Modes() const;
  const DisplayOutputMode* SelectedMode() const;
  // The quality list of a level combo's kind ("SSAO", "FX", "Envmap",
  // "Materials", "Environment", "GalaxyMap"); null for others.
  const RenderFeature* QualityList(uint32_t kind) const;
  void ChangeDisplay(uint32_t kind, uint32_t value);
  void PutDisplayBack();
  void CloseDialog();
  float FovMinimum() const;
  float FovMaximum() const;

  IDisplaySettings* display_;
  IPlayerOptions* player_;
  IGraphicsPresetAccess* graphics_;
  RenderFeatureSet* features_;
  IOptionsTelemetry* telemetry_;
  const uint32_t* rows_ = nullptr;
  uint32_t rowCount_ = 0;
  oStringA recordFault_;

  GraphicsPresets* presets_ = nullptr;
  QualityOptions defaultQuality_;
  DisplayOptions defaultDisplay_;
  DisplayOptions snapDisplay_;
  QualityOptions snapCustom_;
  int32_t snapIndex_ = -1;
  bool cursorAtOpen_ = false;
  float brightnessAtOpen_ = 0.0f;
  bool femaleAtOpen_ = false;
  bool lockOffAtOpen_ = false;

  std::vector<DisplayAdapterEntry> list_;
  DisplayModeConfiguration working_;
  DisplayModeConfiguration committedDisplay_;
  Cached cache_[kKinds];

  PopupListDialog dialog_;
  float countdown_ = 0.0f;
  int32_t shownSeconds_ = 0;
  bool answered_ = false;
};
