/*
 * Holds the activities that open a popup of their own at start: the offer to detect graphics
 * settings, and the head-mounted display notices. Both work alike: Start decides whether there is
 * anything to show and joins the frame update, the popup's handler notes the answer, and the next
 * frame update acts on it. A frame update that returns true has finished and leaves the update
 * list, so it clears the subscribed flag itself. Stop and the destructor both close the popup and
 * leave the list.
 */
#include "game/screens/settings_dialogs.h"

#include <cmath>

#include "engine/activities/activity_owner.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/graphics_presets.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/head_mounted_display.h"

namespace {

// Subscribing and unsubscribing both name this one object, so the pair always matches.
const UpdatePass<DetectSettingsActivity, &DetectSettingsActivity::updateSlot, float,
                 &DetectSettingsActivity::FrameUpdate>
    kDetectPass;

// Width over height, 1920x1080 giving about 1.78; a height of 0 gives 0 instead of a division by
// zero.
float Aspect(const DisplayOutputMode& mode) {
  return mode.height != 0 ? static_cast<float>(mode.width) / static_cast<float>(mode.height) : 0.0f;
}

IUserInterface* UserInterfaceOf(IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<IUserInterface>() : nullptr;
}

}  // namespace

// Looks for the mode closest in shape to the last one in the list while at least minimumHeight
// high. With 1280x720, 1920x1080 and 2560x1440, a minimum of 1080 gives index 1, and 720 gives
// index 0 because all three shapes are equal. Returns -1 for no choice.
int32_t ChooseDetectedMode(const std::vector<DisplayOutputMode>& modes, uint32_t minimumHeight) {
  if (modes.empty()) return -1;
  const DisplayOutputMode& largest = modes.back();
  const float target = Aspect(largest);
  int32_t top = static_cast<int32_t>(modes.size()) - 1;
  while (top >= 0 && modes[static_cast<size_t>(top)].skipped) --top;
  // Every mode is skipped, so there is nothing to offer.
  if (top < 0) return -1;
  // Also a bound: a mode whose aspect differs by more than 10 is not taken.
  float best = 10.0f;
  int32_t chosen = -1;
  // Downwards, ties taken: among equally good modes the smallest wins.
  for (int32_t i = top - 1; i >= 0; --i) {
    const DisplayOutputMode& mode = modes[static_cast<size_t>(i)];
    if (mode.skipped) continue;
    const float difference = std::fabs(Aspect(mode) - target);
    if (mode.height >= minimumHeight && difference <= best) {
      best = difference;
      chosen = i;
    }
  }
  if (chosen >= 0) return chosen;
  // The top usable mode took no part in the loop and serves as the fallback. In the example above,
  // a minimum of 1440 returns index 2, while 1200 returns -1.
  return largest.height > minimumHeight ? -1 : top;
}

// Prefers the identical fraction, then the highest rate below the current one: with 50, 60 and 75
// Hz on offer and 70 current, it returns index 1. If none is lower, index 0 is returned, also for
// an empty list.
uint32_t MatchingDisplayRate(const DisplayOutputMode& mode, const DisplayModeRate& current) {
  for (size_t i = 0; i < mode.rates.size(); ++i) {
    if (mode.rates[i].numerator == current.numerator && mode.rates[i].denominator == current.denominator) {
      return static_cast<uint32_t>(i);
    }
  }
  const double wanted = DisplayRateHertz(current);
  int32_t below = -1;
  for (size_t i = 0; i < mode.rates.size(); ++i) {
    const double rate = DisplayRateHertz(mode.rates[i]);
    if (rate < wanted && (below < 0 || rate > DisplayRateHertz(mode.rates[static_cast<size_t>(below)]))) {
      below = static_cast<int32_t>(i);
    }
  }
  return below >= 0 ? static_cast<uint32_t>(below) : 0;
}

DetectSettingsActivity::DetectSettingsActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      display_(owner != nullptr ? owner->LookupInterface<IDisplaySettings>() : nullptr),
      graphics_(owner != nullptr ? owner->LookupInterface<IGraphicsPresetAccess>() : nullptr),
      popup_(UserInterfaceOf(owner), kMovie, static_cast<IUIItemSelectedEvents*>(this)) {}

DetectSettingsActivity::~DetectSettingsActivity() {
  Close();
  Leave();
}

// A movie still loading or closing holds the start back, so Start can open the popup at once.
bool DetectSettingsActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (popup_.Binding().IsReady()) return true;
  const char* state = popup_.Binding().IsClosing() ? "Closing" : "Loading";
  return reporter.AppendUiMovieWait(
      oStringA::FromFormat("Delayed by UI movie '%s' (%s)", popup_.Binding().MovieName().Text(), state));
}

bool DetectSettingsActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  if (!popup_.Binding().IsClosing()) return true;
  return reporter.AppendUiMovieWait(
      oStringA::FromFormat("Delayed by UI movie '%s' (Closing)", popup_.Binding().MovieName().Text()));
}

void DetectSettingsActivity::Start() {
  // With no detection pending the activity runs without a popup or a frame update.
  if (display_ == nullptr || !display_->IsSettingsDetectionPending()) return;
  heightLimit_ = 0;
  if (!display_->DetectHardwarePreset(&preset_, &heightLimit_)) {
    // A failed detection still asks the question, with the fallback preset and a height of 0,
    // which later leaves the resolution alone.
    preset_ = oStringA(kFallbackPreset);
    heightLimit_ = 0;
  }
  ShowQuestion();
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot, kDetectPass) != nullptr;
}

void DetectSettingsActivity::Stop() {
  Close();
  Leave();
}

void DetectSettingsActivity::Leave() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, kDetectPass);
  subscribed_ = false;
}

void DetectSettingsActivity::Send(const char* title, const char* dialog, bool question) {
  if (question) {
    // No comes first and so has id 0, which is why OnItemSelected treats any other id as consent.
    popup_.Show(title, dialog, {"$DIALOG_No;", "$DIALOG_Yes;"}, false, false);
  } else {
    popup_.Show(title, dialog, {"$DIALOG_OK;"}, false, false);
  }
}

void DetectSettingsActivity::ShowQuestion() {
  Send("$DIALOG_TITLE_detect_settings;", "$DIALOG_detect_settings;", true);
  questionShowing_ = popup_.IsOpen();
}

void DetectSettingsActivity::ShowResult() {
  // For a preset "High" at 1920x1080 the text is
  // "$DIALOG_detect_settings_preset_High:#xres=1920:#yres=1080;". Width and height are read only
  // when a mode was chosen, as they are not filled in otherwise.
  const oStringA text = modeChosen_ ? oStringA::FromFormat("$DIALOG_detect_settings_preset_%s:#xres=%d:#yres=%d;",
                                                           preset_.Text(), width_, height_)
                                    : oStringA::FromFormat("$DIALOG_detect_settings_preset_%s_nores;", preset_.Text());
  Send("$DIALOG_TITLE_detect_settings;", text.Text(), false);
}

bool DetectSettingsActivity::ChooseDisplayMode(int32_t* width, int32_t* height, uint32_t minimumHeight) {
  if (display_ == nullptr) return false;
  const std::vector<DisplayOutputMode> modes = display_->GetOutputModes();
  DisplayModeSelection selection = display_->GetDisplaySelection();
  const int32_t chosen = ChooseDetectedMode(modes, minimumHeight);
  // A mode that is already selected counts as no change, so the result text names no resolution.
  if (chosen < 0 || static_cast<uint32_t>(chosen) == selection.mode) return false;
  DisplayModeRate current;
  // Both indices are checked against the fresh mode list before the current rate is read from it.
  if (selection.mode < modes.size() && selection.rate < modes[selection.mode].rates.size()) {
    current = modes[selection.mode].rates[selection.rate];
  }
  const DisplayOutputMode& mode = modes[static_cast<size_t>(chosen)];
  *width = static_cast<int32_t>(mode.width);
  *height = static_cast<int32_t>(mode.height);
  selection.mode = static_cast<uint32_t>(chosen);
  selection.rate = MatchingDisplayRate(mode, current);
  return display_->SetDisplaySelection(selection, true);
}

void DetectSettingsActivity::ApplyDetectedPreset() {
  modeChosen_ = false;
  // The resolution is touched only if the display has no mode of its own and detection gave a
  // height.
  if (display_ != nullptr && !display_->HasOwnDisplayMode() && heightLimit_ != 0) {
    modeChosen_ = ChooseDisplayMode(&width_, &height_, heightLimit_);
  }
  GraphicsPresets* presets = graphics_ != nullptr ? graphics_->GetGraphicsPresets() : nullptr;
  if (presets != nullptr) {
    presets->SelectPresetByName(preset_.Text());
    graphics_->SetOptionsChanged();
    if (!presets->SaveOptions())
      ObjectLogFormat(0, "UI: the detected graphics preset '%s' was not saved", preset_.Text());
    done_ = true;
  }
  if (display_ != nullptr) display_->ApplyDisplayConfiguration();
  resultPending_ = true;
}

void DetectSettingsActivity::OnItemSelected(int32_t item) {
  answered_ = true;
  // The pending flag keeps a second Yes, arriving before the next frame, from applying the preset
  // again.
  if (questionShowing_ && item != 0 && !resultPending_) ApplyDetectedPreset();
}

bool DetectSettingsActivity::FrameUpdate(float seconds) {
  (void)seconds;
  if (!answered_) return false;
  const bool wasQuestion = questionShowing_;
  questionShowing_ = false;
  // After Yes the popup stays open and takes the result text; the answer is cleared so that the OK
  // is waited for. After No, or after that OK, the popup closes and the activity leaves the update
  // list.
  if (wasQuestion && resultPending_) {
    answered_ = false;
    ShowResult();
    return false;
  }
  Close();
  subscribed_ = false;
  return true;
}

void DetectSettingsActivity::Close() {
  popup_.Close();
  questionShowing_ = false;
}

// --- The head-mounted display notices -----------------------------------------

namespace {

// T is unused in the body; it only gives each notice class its own static pass, though both run
// the same FrameUpdate. Being static, the pass outlives the activities that keep its address.
template <class T>
const UpdatePassInvoker& NoticePass() {
  static const UpdatePass<HeadMountedNoticeActivity, &HeadMountedNoticeActivity::updateSlot, float,
                          &HeadMountedNoticeActivity::FrameUpdate>
      pass;
  return pass;
}

}  // namespace

HeadMountedNoticeActivity::HeadMountedNoticeActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words,
                                                     uint32_t notice, const char* title, const char* dialog,
                                                     const UpdatePassInvoker& pass)
    : Activity(owner, block, words),
      display_(owner != nullptr ? owner->LookupInterface<IHeadMountedDisplayNotices>() : nullptr),
      graphics_(owner != nullptr ? owner->LookupInterface<IGraphicsPresetAccess>() : nullptr),
      pass_(&pass),
      notice_(notice),
      title_(title),
      dialog_(dialog),
      popup_(UserInterfaceOf(owner), kMovie, static_cast<IUIItemSelectedEvents*>(this)) {}

HeadMountedNoticeActivity::~HeadMountedNoticeActivity() {
  Close();
  Leave();
}

void HeadMountedNoticeActivity::Start() {
  if (display_ == nullptr || !display_->IsDeviceReady()) return;
  const GraphicsPresets* presets = graphics_ != nullptr ? graphics_->GetGraphicsPresets() : nullptr;
  const int32_t stereo = presets != nullptr ? presets->displayOptions.stereoMode : 0;
  // The notice needs stereo mode 3 or 4 in the options, or a display that is already active.
  if (stereo != 3 && stereo != 4 && !display_->IsActive()) return;
  if (!display_->GetNotice(notice_, &value_, &remaining_)) return;
  answered_ = false;
  // This start does not wait for the movie; the flag lets FrameUpdate open the popup once the
  // binding is ready.
  if (!popup_.Binding().IsReady() || popup_.Binding().IsClosing()) {
    openDeferred_ = true;
  } else {
    ShowNotice();
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot, *pass_) != nullptr;
}

void HeadMountedNoticeActivity::Stop() {
  openDeferred_ = false;
  Close();
  Leave();
}

void HeadMountedNoticeActivity::Leave() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot, *pass_);
  subscribed_ = false;
}

void HeadMountedNoticeActivity::ShowNotice() { popup_.Show(title_, dialog_, {"$DIALOG_OK;"}, false, true); }

void HeadMountedNoticeActivity::OnItemSelected(int32_t item) {
  (void)item;
  answered_ = true;
}

bool HeadMountedNoticeActivity::FrameUpdate(float seconds) {
  if (openDeferred_ && popup_.Binding().IsReady() && !popup_.Binding().IsClosing()) {
    openDeferred_ = false;
    ShowNotice();
  }
  if (!popup_.IsOpen()) return false;
  // Stops at 0: with 0.5 seconds left, a frame of 0.7 gives 0, not a negative time.
  remaining_ = remaining_ > seconds ? remaining_ - seconds : 0.0f;
  uint64_t value = 0;
  float left = 0.0f;
  // Asked anew each frame into locals, so the stored countdown is not overwritten. Once the notice
  // is no longer given, the popup closes, answered or not.
  if (display_ == nullptr || !display_->GetNotice(notice_, &value, &left)) {
    Close();
    subscribed_ = false;
    return true;
  }
  if (answered_) {
    answered_ = false;
    // OK only acknowledges the notice; the popup stays until a later frame finds that it is no
    // longer given.
    display_->AcknowledgeNotice(notice_);
  }
  return false;
}

void HeadMountedNoticeActivity::Close() { popup_.Close(); }

OculusDirectModeMessageActivity::OculusDirectModeMessageActivity(IActivityOwner* owner, const uint32_t* block,
                                                                 uint32_t words)
    : HeadMountedNoticeActivity(owner, block, words, IHeadMountedDisplayNotices::kDirectModeMessage,
                                "$DIALOG_oculus_direct_mode_message_title;",
                                "$DIALOG_oculus_direct_mode_message_dialog;",
                                NoticePass<OculusDirectModeMessageActivity>()) {}

OculusWarningActivity::OculusWarningActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : HeadMountedNoticeActivity(owner, block, words, IHeadMountedDisplayNotices::kWarning,
                                "$DIALOG_oculus_warning_title;", "$DIALOG_oculus_warning_dialog;",
                                NoticePass<OculusWarningActivity>()) {}
