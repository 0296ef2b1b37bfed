// The dialogs that confirm changes of the display set-up, in a "DialogBox"
// binding of their own (item-selected set).
//
// DetectSettingsActivity offers the preset the hardware detection names on
// the first start. Ready once its "DialogBox" movie is. Its start, only
// while the display settings report the detection due, takes the detected
// preset (none: "High") and the height it asks for, shows the question
// ("$DIALOG_TITLE_detect_settings;", "$DIALOG_detect_settings;", items
// "$DIALOG_No;" 0 and "$DIALOG_Yes;" 1) and joins its update list. "Yes"
// applies the preset: without a display mode of the player's own and with
// a height asked for, a display mode is chosen (ChooseDisplayMode); the
// preset of that name becomes current (none of that name: the built-in
// record), the options are applied and saved; the display configuration is
// applied. The next frame shows the result ("$DIALOG_detect_settings_
// preset_<name>:#xres=<w>:#yres=<h>;" with the mode chosen, else
// "$DIALOG_detect_settings_preset_<name>_nores;", item "$DIALOG_OK;");
// "No", or "OK" on the result, closes the dialog and leaves the list.
//
// OculusDirectModeMessageActivity and OculusWarningActivity show the head-
// mounted display's two notices ("$DIALOG_oculus_direct_mode_message_
// title;" / "..._dialog;", "$DIALOG_oculus_warning_title;" / "..._dialog;",
// item "$DIALOG_OK;", embiggened). Their start does nothing unless the
// display's device is ready, the stereo mode is a head-mounted one (3, 4)
// or the display is active, and the notice applies; the dialog opens at
// once, or once its movie is ready and done closing, and the activity joins
// its update list. Each frame the notice's time runs down; the player's
// "OK" acknowledges it; once the display no longer reports the notice the
// dialog closes and the activity leaves its list.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_handler_sets.h"
#include "game/frontend/ui_screen_activity.h"
#include "game/interfaces/display_settings.h"
#include "game/screens/popup_list_dialog.h"
#include "src/core/text/string.h"

class IGraphicsPresetAccess;
class IHeadMountedDisplayNotices;

// The mode a detected preset that asks for `minimumHeight` lines gets on a
// list running from the smallest mode to the largest: the smallest mode at
// least that tall whose aspect is nearest the largest mode's, below the
// largest mode not skipped; without one that largest mode when the largest
// of all is not taller than asked. -1: no mode (an empty list, every mode
// skipped, or none fits).
int32_t ChooseDetectedMode(const std::vector<DisplayOutputMode>& modes, uint32_t minimumHeight);
// The rate of `mode` matching `current`: the same fraction, else the
// highest below it, else the first (0).
uint32_t MatchingDisplayRate(const DisplayOutputMode& mode, const DisplayModeRate& current);
// A refresh rate in hertz (0 for a zero denominator).
inline double DisplayRateHertz(const DisplayModeRate& rate) {
  return rate.denominator != 0 ? static_cast<double>(rate.numerator) / rate.denominator : 0.0;
}

class DetectSettingsActivity final : public Activity, public IUIItemSelectedEvents {
 public:
  static constexpr const char* kClassName = "DetectSettingsActivity";
  static constexpr const char* kMovie = "DialogBox";
  static constexpr const char* kFallbackPreset = "High";

  DetectSettingsActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~DetectSettingsActivity() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsBlocking() const override { return popup_.Binding().IsClosing(); }
  // Not while its movie still closes.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  void OnItemSelected(int32_t item) override;
  bool FrameUpdate(float seconds);

  void ShowQuestion();
  void ShowResult();
  // Chooses and applies the mode for a preset asking for `minimumHeight`
  // lines; true when another mode was applied (its size written out).
  bool ChooseDisplayMode(int32_t* width, int32_t* height, uint32_t minimumHeight);
  void ApplyDetectedPreset();

  bool QuestionShowing() const { return questionShowing_; }
  bool DialogOpen() const { return popup_.IsOpen(); }
  bool InUpdateList() const { return subscribed_; }
  bool Done() const { return done_; }
  const oStringA& PresetName() const { return preset_; }
  ScreenMovieBinding& Binding() { return popup_.Binding(); }

  SubscriberSlot updateSlot;

 private:
  void Send(const char* title, const char* dialog, bool question);
  void Close();
  void Leave();

  IDisplaySettings* display_;
  IGraphicsPresetAccess* graphics_;
  PopupListDialog popup_;
  oStringA preset_;
  uint32_t heightLimit_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool modeChosen_ = false;
  bool answered_ = false;
  bool questionShowing_ = false;
  bool resultPending_ = false;
  bool done_ = false;
  bool subscribed_ = false;
};

// What the two head-mounted display notices share.
class HeadMountedNoticeActivity : public Activity, public IUIItemSelectedEvents {
 public:
  static constexpr const char* kMovie = "DialogBox";

  ~HeadMountedNoticeActivity() override;
  void Start() override;
  void Stop() override;
  bool IsBlocking() const override { return openDeferred_ || popup_.IsOpen() || popup_.Binding().IsClosing(); }
  void OnItemSelected(int32_t item) override;
  bool FrameUpdate(float seconds);
  void ShowNotice();

  bool DialogOpen() const { return popup_.IsOpen(); }
  bool OpenDeferred() const { return openDeferred_; }
  bool InUpdateList() const { return subscribed_; }
  uint64_t NoticeValue() const { return value_; }
  float Remaining() const { return remaining_; }
  ScreenMovieBinding& Binding() { return popup_.Binding(); }

  SubscriberSlot updateSlot;

 protected:
  // `pass`: the class's own update list.
  HeadMountedNoticeActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words, uint32_t notice,
                            const char* title, const char* dialog, const UpdatePassInvoker& pass);

 private:
  void Close();
  void Leave();

  IHeadMountedDisplayNotices* display_;
  IGraphicsPresetAccess* graphics_;
  const UpdatePassInvoker* pass_;
  uint32_t notice_;
  const char* title_;
  const char* dialog_;
  PopupListDialog popup_;
  uint64_t value_ = 0;
  float remaining_ = 0.0f;
  bool openDeferred_ = false;
  bool answered_ = false;
  bool subscribed_ = false;
};

class OculusDirectModeMessageActivity final : public HeadMountedNoticeActivity {
 public:
  static constexpr const char* kClassName = "OculusDirectModeMessageActivity";
  OculusDirectModeMessageActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
};

class OculusWarningActivity final : public HeadMountedNoticeActivity {
 public:
  static constexpr const char* kClassName = "OculusWarningActivity";
  OculusWarningActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
};
