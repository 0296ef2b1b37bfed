/*
 * Builds the rows of the graphics options movie and carries the player's changes into the display,
 * the presets and the player's settings. Rows are keyed by a numeric kind that BuildOptionRow, the
 * change handlers and Resend must agree on. Display mode changes gather in working_ and reach the
 * device on save, whereas the other options are written to their live records at once and put back
 * from the snapshot on cancel. A save that changes the display applies it and asks whether to keep
 * it; a Yes commits, while a No or a run-out countdown restores committedDisplay_. OnMovieOpened
 * must fetch the presets before it takes the snapshot, as the record accessors depend on them.
 */
#include "game/screens/graphics_options_screen.h"

#include <cmath>
#include <cstring>

#include "engine/activities/activity_owner.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/graphics_presets.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_value.h"
#include "game/interfaces/game_telemetry.h"
#include "game/interfaces/player_options.h"
#include "game/screens/dialog_screens.h"
#include "game/screens/screen_records.h"
#include "game/screens/settings_dialogs.h"

using OptionRows::HeadingRow;
using OptionRows::ValueRow;

namespace {

// The frame-rate limit combo: (limiter on, limit) per entry.
struct LimitChoice {
  // The position in kLimits is the value the combo sends back, so the order here, the texts sent
  // and the index used in ChangeDisplay must stay in step.
  const char* text;
  bool on;
  uint32_t limit;
};
constexpr LimitChoice kLimits[] = {{"$FRAMERATELIMIT_OFF;", false, 30},
                                   {"$FRAMERATELIMIT_60HZ;", true, 60},
                                   {"$FRAMERATELIMIT_45HZ;", true, 45},
                                   {"$FRAMERATELIMIT_30HZ;", true, 30}};
// Indexed by working_.fullScreen, 0 to 2; ChangeDisplay ignores larger values.
constexpr const char* kFullScreen[] = {"$MENU_graphic_fullscreen_Windowed;", "$MENU_graphic_fullscreen_Full;",
                                       "$MENU_graphic_fullscreen_Borderless;"};
// Indexed by the anti-aliasing mode, 0 to 4, which is also the range OnUintOptionChanged clamps
// to.
constexpr const char* kAntiAliasing[] = {"$ANTIALIASING_OFF;", "$ANTIALIASING_FXAA;", "$ANTIALIASING_MLAAx2;",
                                         "$ANTIALIASING_MLAAx4;", "$ANTIALIASING_SMAA;"};
// Covers stereo modes 0 to 2. Modes 3 and 4, the ones IsHeadMounted accepts, have no text here.
constexpr const char* kStereo[] = {"$THREE_D_OFF;", "$THREE_D_ANAGLYPH;", "$THREE_D_SIDE_BY_SIDE;"};
constexpr const char* kGender[] = {"$MENU_graphic_pilot_gender_male;", "$MENU_graphic_pilot_gender_female;"};

// The quality list each level combo shows.
const char* QualityListOf(uint32_t kind) {
  // Null also means that the kind is no level combo, which OnUintOptionChanged uses to choose its
  // branch. The kinds must match those of QualityList, and the name itself goes into the log.
  switch (kind) {
    case 16:
      return "SSAO";
    case 22:
      return "FX";
    case 30:
      return "Envmap";
    case 31:
      return "Materials";
    case 32:
      return "Environment";
    case 36:
      return "GalaxyMap";
    default:
      return nullptr;
  }
}

// The kinds a preset decides, sent again when one is chosen.
bool IsPresetKind(uint32_t kind) {
  // The preset combo, 17, is left out: it is the row the player has just changed, so it needs no
  // new copy.
  return kind == 7 || kind == 8 || (kind >= 11 && kind <= 16) || kind == 18 || kind == 22 || (kind >= 30 && kind <= 36);
}

bool IsHeadMounted(int32_t stereoMode) { return stereoMode == 3 || stereoMode == 4; }

float Clamp(float value, float low, float high) {
  if (!(value >= low)) return low;  // NaN too
  return value > high ? high : value;
}

UIValueRef Texts(std::initializer_list<const char*> texts) {
  // A list that could not be created skips the appends and comes back as a null value.
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(texts.size()));
  for (const char* text : texts) {
    if (list) list->Append(UIValue::MakeString(text));
  }
  return UIValueRef(list);
}

UIValueRef Texts(const std::vector<oStringA>& texts) {
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(texts.size()));
  for (const oStringA& text : texts) {
    if (list) list->Append(UIValue::MakeString(text.Text()));
  }
  return UIValueRef(list);
}

// Makes count texts numbered from first. Ordinals("QUALITY", 2, 2), for example, gives the texts
// with values 2 and 3, so entry 0 of that combo reads as 2.
std::vector<oStringA> Ordinals(const char* prefix, uint32_t first, uint32_t count) {
  std::vector<oStringA> texts;
  for (uint32_t n = first; n < first + count; ++n) {
    texts.push_back(oStringA::FromFormat("$%s_ORDINAL:#value=%u;", prefix, n));
  }
  return texts;
}

// The three helpers differ in the row they make: value type 0 with a bool here, type 1 with a
// number for a slider, and an index with its entries for a combo.
UIValueRef Toggle(uint32_t kind, const char* label, bool selectable, bool value, const char* description) {
  return ValueRow(static_cast<int32_t>(kind), label, 0, UIValue::MakeBool(value), description, selectable);
}

// The position is a fraction of the slider's range. Each caller converts from the option's own
// unit, and OnFloatOptionChanged holds the reverse formula; the two must be changed together.
UIValueRef Slider(uint32_t kind, const char* label, float position, const char* description) {
  return ValueRow(static_cast<int32_t>(kind), label, 1, UIValue::MakeNumber(position), description, true);
}

UIValueRef Combo(uint32_t kind, const char* label, bool selectable, uint32_t index, UIValueRef entries,
                 const char* description) {
  return UIData::MakeOptionRow(static_cast<int32_t>(kind), label, selectable, index, std::move(entries), description);
}

// Compares the chosen indexes and settings, not sizes or rates. OnSave uses it to decide whether
// the device must be touched and the player asked.
bool SameDisplay(const DisplayModeConfiguration& a, const DisplayModeConfiguration& b) {
  return a.selection.adapter == b.selection.adapter && a.selection.output == b.selection.output &&
         a.selection.mode == b.selection.mode && a.selection.rate == b.selection.rate && a.fullScreen == b.fullScreen &&
         a.vsync == b.vsync && a.limiterOn == b.limiterOn && a.limit == b.limit;
}

}  // namespace

GraphicOptionsScreenActivity::GraphicOptionsScreenActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : OptionsScreen(owner, block, words),
      display_(owner != nullptr ? owner->LookupInterface<IDisplaySettings>() : nullptr),
      player_(owner != nullptr ? owner->LookupInterface<IPlayerOptions>() : nullptr),
      graphics_(owner != nullptr ? owner->LookupInterface<IGraphicsPresetAccess>() : nullptr),
      features_(owner != nullptr ? owner->LookupInterface<RenderFeatureSet>() : nullptr),
      telemetry_(owner != nullptr ? owner->LookupInterface<IOptionsTelemetry>() : nullptr),
      dialog_(UserInterface(), kDialogMovie, static_cast<IUIItemSelectedEvents*>(this)) {
  const uint32_t count = Param(2);
  // Each row is three words: kind, label and description. A count of zero needs no block; a count
  // whose block cannot be found is kept as a fault text, which IsReadyToStart reports, and
  // rowCount_ is not taken from the record.
  rows_ = ScreenRecords::Block(Param(1), count, 3);
  if (count > 0 && rows_ == nullptr) {
    recordFault_ = oStringA::FromFormat("Graphics options record: its %u rows do not lie in the resource arena", count);
  } else {
    rowCount_ = count;
  }
}

GraphicOptionsScreenActivity::~GraphicOptionsScreenActivity() { CloseDialog(); }

bool GraphicOptionsScreenActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // A bad record keeps the screen from starting, with the fault as the reason given.
  if (!recordFault_.IsEmpty()) return reporter.AddReason(recordFault_);
  return OptionsScreen::IsReadyToStart(reporter);
}

bool GraphicOptionsScreenActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  // The open question holds up destruction, because until it is answered or times out the display
  // runs on settings that are not committed.
  if (dialog_.IsOpen()) {
    reporter.AppendFormat("%s: the keep-changes question is open", kClassName);
    return false;
  }
  if (!Binding().IsClosing()) return true;
  return reporter.AppendUiMovieWait(DescribeUiMovieDelay());
}

// The ends of the field of view slider come from the screen's record, so they can differ between
// records; the other sliders have their ranges written into the formulas.
float GraphicOptionsScreenActivity::FovMinimum() const { return ParamFloat(3); }
float GraphicOptionsScreenActivity::FovMaximum() const { return ParamFloat(4); }

// Never null: without presets, or with an index outside the list, it gives the screen's own
// default record, so callers can use it unchecked. The pointer leads into the preset list and
// follows the selection, so fetch it again after a preset is chosen.
QualityOptions* GraphicOptionsScreenActivity::Current() {
  if (presets_ == nullptr) return &defaultQuality_;
  const int32_t index = presets_->CurrentIndex();
  std::vector<GraphicsPresets::Entry>& list = presets_->Folder().presets;
  return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[static_cast<size_t>(index)].settings
                                                                : &defaultQuality_;
}

// The record that hand-made changes go into, whichever preset is selected. It falls back to the
// same default record as Current, so without presets both name one object.
QualityOptions* GraphicOptionsScreenActivity::CustomRecord() {
  if (presets_ == nullptr) return &defaultQuality_;
  const int32_t index = presets_->CustomIndex();
  return index >= 0 ? &presets_->Folder().presets[static_cast<size_t>(index)].settings : &defaultQuality_;
}

DisplayOptions* GraphicOptionsScreenActivity::Display() {
  return presets_ != nullptr ? &presets_->displayOptions : &defaultDisplay_;
}

const std::vector<DisplayOutputMode>* GraphicOptionsScreenActivity::Modes() const {
  // Gives null when the adapter or output index lies outside the display list, for example when
  // the list is empty. Otherwise the pointer leads into list_.
  const DisplayModeSelection& at = working_.selection;
  if (at.adapter >= list_.size() || at.output >= list_[at.adapter].outputs.size()) return nullptr;
  return &list_[at.adapter].outputs[at.output];
}

const DisplayOutputMode* GraphicOptionsScreenActivity::SelectedMode() const {
  const std::vector<DisplayOutputMode>* modes = Modes();
  return modes != nullptr && working_.selection.mode < modes->size() ? &(*modes)[working_.selection.mode] : nullptr;
}

const RenderFeature* GraphicOptionsScreenActivity::QualityList(uint32_t kind) const {
  if (features_ == nullptr) return nullptr;
  switch (kind) {
    case 16:
      return &features_->ssao;
    case 22:
      return &features_->fx;
    case 30:
      return &features_->envmap;
    case 31:
      return &features_->materials;
    case 32:
      return &features_->environment;
    case 36:
      return &features_->galaxyMap;
    default:
      return nullptr;
  }
}

bool GraphicOptionsScreenActivity::CanChangeDisplay() const {
  // No head-mounted display service here: the display is never locked.
  return true;
}

void GraphicOptionsScreenActivity::TakeSnapshot() {
  // Keeps copies, not pointers, since the live records are edited in place. The custom record is
  // enough on the quality side because quality changes go through SwitchToCustomPreset first; the
  // index recalls which preset was chosen.
  snapDisplay_ = *Display();
  snapCustom_ = *CustomRecord();
  snapIndex_ = presets_ != nullptr ? presets_->CurrentIndex() : -1;
}

void GraphicOptionsScreenActivity::OnMovieOpened() {
  OptionsScreen::OnMovieOpened();
  if (Proxy() == nullptr) return;
  // Comes before TakeSnapshot: Display and CustomRecord would otherwise read the wrong records,
  // and a cancel would restore those.
  presets_ = graphics_ != nullptr ? graphics_->GetGraphicsPresets() : nullptr;
  TakeSnapshot();
  // Cursor, brightness, pilot and camera lock live in other services and change there at once, so
  // their opening values are kept apart from the snapshot.
  cursorAtOpen_ = display_ != nullptr && display_->GetHardwareCursor();
  if (player_ != nullptr) {
    brightnessAtOpen_ = player_->GetDashboardBrightness();
    femaleAtOpen_ = player_->GetPilotIsFemale();
    lockOffAtOpen_ = player_->GetDisableUiCameraLockOn();
  }
  // Forgets the rows of an earlier opening, so labels are read anew and Resend skips kinds this
  // record does not list.
  for (Cached& cached : cache_) cached = Cached();
  list_ = display_ != nullptr ? display_->GetDisplayList() : std::vector<DisplayAdapterEntry>();
  working_ = display_ != nullptr ? display_->GetDisplayConfiguration() : DisplayModeConfiguration();
  // working_ is what the rows show and edit, committedDisplay_ what a No returns to. They start
  // equal, so a save without display changes asks nothing.
  committedDisplay_ = working_;
  UIRef<UIValueArray> rows = UIValueArray::Create(rowCount_);
  for (uint32_t i = 0; rows && i < rowCount_; ++i) {
    // Kinds that give no row here are left out of the list, so the movie can receive fewer rows
    // than the record holds.
    const UIValueRef row = BuildOptionRow({rows_[i * 3], rows_[i * 3 + 1], rows_[i * 3 + 2]});
    if (row) rows->Append(row);
  }
  const UIValueRef data = OptionRows::OptionsListDialog(ScreenRecords::Text(Param(0)), UIValueRef(rows));
  if (data) Proxy()->Invoke("SetData", data);
  Proxy()->Show();
}

void GraphicOptionsScreenActivity::OnMovieClosing() {
  // Closing without an answer counts as a No. It runs before the base class closes, while the
  // dialog still counts as open; OnItemSelected would ignore it otherwise.
  if (dialog_.IsOpen() && !answered_) OnItemSelected(0);
  CloseDialog();
  OptionsScreen::OnMovieClosing();
}

UIValueRef GraphicOptionsScreenActivity::BuildOptionRow(const Row& row) {
  const uint32_t kind = row.kind;
  if (kind >= kKinds) return nullptr;
  Cached& cached = cache_[kind];
  // The texts are read on the first build only. Resend passes zeros for them and relies on this
  // cache.
  if (!cached.built) {
    cached.label = ScreenRecords::Text(row.label);
    cached.description = ScreenRecords::Text(row.description);
  }
  const char* label = cached.label;
  const char* description = cached.description;
  const bool editable = CanChangeDisplay();
  const DisplayOptions& shown = *Display();
  const QualityOptions& quality = *Current();
  UIValueRef made;
  switch (kind) {
    case 0: {
      // The adapter combo has a single entry, the current adapter, so its index is 0, and
      // ChangeDisplay has no branch for this kind.
      const oStringA name = working_.selection.adapter < list_.size()
                                ? oStringA("&") + list_[working_.selection.adapter].name
                                : oStringA("&");
      made = Combo(kind, label, true, 0, Texts({name.Text()}), description);
      break;
    }
    case 1: {
      const uint32_t outputs = working_.selection.adapter < list_.size()
                                   ? static_cast<uint32_t>(list_[working_.selection.adapter].outputs.size())
                                   : 0;
      // Outputs are counted from 1 in the texts but from 0 in the index: with two outputs, the
      // texts carry 1 and 2 while the combo sends 0 or 1.
      made =
          Combo(kind, label, true, working_.selection.output, Texts(Ordinals("PRECEDENCE", 1, outputs)), description);
      break;
    }
    case 2: {
      std::vector<oStringA> texts;
      if (const std::vector<DisplayOutputMode>* modes = Modes()) {
        for (const DisplayOutputMode& mode : *modes)
          texts.push_back(oStringA::FromFormat("&%ux%u", mode.width, mode.height));
      }
      made = Combo(kind, label, true, working_.selection.mode, Texts(texts), description);
      break;
    }
    case 3: {
      std::vector<oStringA> texts;
      if (const DisplayOutputMode* mode = SelectedMode()) {
        for (const DisplayModeRate& rate : mode->rates) {
          const double hertz = DisplayRateHertz(rate);
          texts.push_back(oStringA::FromFormat("$HERTZ:#value=%.2f;", hertz));
        }
      }
      made = Combo(kind, label, editable, working_.selection.rate, Texts(texts), description);
      break;
    }
    case 4:
      made = Combo(kind, label, editable, working_.fullScreen, Texts({kFullScreen[0], kFullScreen[1], kFullScreen[2]}),
                   description);
      break;
    case 5:
      made = Toggle(kind, label, editable, working_.vsync, description);
      break;
    case 6: {
      // Both the switch and the limit have to match an entry. With the limiter off and a limit of
      // 60 none does, and index 0, the off entry, is shown.
      uint32_t index = 0;
      for (uint32_t i = 0; i < 4; ++i) {
        if (kLimits[i].on == working_.limiterOn && kLimits[i].limit == working_.limit) {
          index = i;
          break;
        }
      }
      made = Combo(kind, label, editable, index,
                   Texts({kLimits[0].text, kLimits[1].text, kLimits[2].text, kLimits[3].text}), description);
      break;
    }
    case 7: {
      const float span = FovMaximum() - FovMinimum();
      // The check on span avoids a division by zero when the record gives equal ends. With ends of
      // 50 and 100, a field of view of 60 gives 0.2.
      made = Slider(kind, label, span != 0.0f ? (shown.fieldOfView - FovMinimum()) / span : 0.0f, description);
      break;
    }
    case 8:
      // The factor is 1 / 0.45, so a scale of 0.55 to 1.0 becomes 0 to 1; 0.775, for example,
      // gives 0.5.
      made = Slider(kind, label, (quality.lodDistanceScale - 0.55f) * 2.2222223f, description);
      break;
    case 11:
      made = Combo(kind, label, true, static_cast<uint32_t>(quality.textureQuality), Texts(Ordinals("QUALITY", 2, 2)),
                   description);
      break;
    case 12:
      made = Combo(kind, label, true, static_cast<uint32_t>(quality.shadowQuality), Texts(Ordinals("QUALITY", 0, 4)),
                   description);
      break;
    case 13:
      // The level is shown as a switch: above 0 reads as on, and switching it on writes level 2.
      made = Toggle(kind, label, true, quality.bloomLevel > 0, description);
      break;
    case 14:
      made = Toggle(kind, label, true, quality.blurEnabled, description);
      break;
    case 15:
      made = Combo(kind, label, true, static_cast<uint32_t>(quality.antiAliasMode),
                   Texts({kAntiAliasing[0], kAntiAliasing[1], kAntiAliasing[2], kAntiAliasing[3], kAntiAliasing[4]}),
                   description);
      break;
    case 16:
    case 22:
    case 30:
    case 31:
    case 32:
    case 36: {
      // Without the feature set the combo has no entries, but its row is still made. A new level
      // combo needs its kind here, in QualityList, in QualityListOf and in the setter switch.
      const RenderFeature* feature = QualityList(kind);
      std::vector<oStringA> texts;
      for (uint32_t i = 0; feature != nullptr && i < feature->GetLevelCount(); ++i) {
        texts.push_back(feature->GetLevelName(i));
      }
      const uint32_t level = kind == 16   ? quality.aoLevel
                             : kind == 22 ? quality.effectsLevel
                             : kind == 30 ? quality.envmapLevel
                             : kind == 31 ? quality.materialLevel
                             : kind == 32 ? quality.environmentLevel
                                          : quality.galaxyMapLevel;
      made = Combo(kind, label, true, level, Texts(texts), description);
      break;
    }
    case 17: {
      std::vector<oStringA> texts;
      if (presets_ != nullptr) {
        for (const GraphicsPresets::Entry& entry : presets_->Folder().presets) {
          texts.push_back(oStringA("$MENU_graphic_preset_") + entry.name + oStringA(";"));
        }
      }
      // An index of -1, no current preset, turns into the largest unsigned value and so matches no
      // entry.
      const int32_t index = presets_ != nullptr ? presets_->CurrentIndex() : -1;
      made = Combo(kind, label, true, static_cast<uint32_t>(index), Texts(texts), description);
      break;
    }
    case 18:
      made = HeadingRow(label);
      break;
    case 23:
      made = Combo(kind, label, true, static_cast<uint32_t>(shown.stereoMode),
                   Texts({kStereo[0], kStereo[1], kStereo[2]}), description);
      break;
    case 24:
      // The cursor can be changed only in stereo mode 0. Its value is read from the display
      // service each time, so a resend shows what is in force.
      made =
          Toggle(kind, label, shown.stereoMode == 0, display_ != nullptr && display_->GetHardwareCursor(), description);
      break;
    case 25:
      made = Slider(kind, label, player_ != nullptr ? player_->GetDashboardBrightness() : 0.0f, description);
      break;
    case 26:
      // Maps 0.001 to 0.1 onto 0 to 1, so a separation of 0.0505 stands in the middle.
      made = Slider(kind, label, (shown.eyeSeparation - 0.001f) / 0.099f, description);
      break;
    case 28:
      made = Toggle(kind, label, true, shown.amdCrashFix, description);
      break;
    case 29:
      // A fixed gender leaves the row visible but not selectable.
      made = Combo(kind, label, player_ == nullptr || !player_->IsGenderFixed(),
                   player_ != nullptr && player_->GetPilotIsFemale() ? 1u : 0u, Texts({kGender[0], kGender[1]}),
                   description);
      break;
    case 34:
      // Maps -0.6 to 0.6 onto 0 to 1, so an offset of 0 stands at 0.5.
      made = Slider(kind, label, (shown.gammaOffset + 0.6f) / 1.2f, description);
      break;
    case 35:
      made = Toggle(kind, label, true, shown.disableGuiEffects, description);
      break;
    case 37:
      made = Toggle(kind, label, !IsHeadMounted(shown.stereoMode),
                    player_ != nullptr && player_->GetDisableUiCameraLockOn(), description);
      break;
    case 38:
      // Maps 15 to 35 onto 0 to 1, so a distance of 25 stands at 0.5.
      made = Slider(kind, label, (shown.stereoFocalDistance - 15.0f) / 20.0f, description);
      break;
    default:
      return nullptr;  // 9, 10, 19-21, 27; 33 without a head-mounted display
  }
  // Reached only when a row was made, which lets Resend treat the flag as proof that the kind has
  // a row and cached texts.
  cached.built = true;
  return made;
}

void GraphicOptionsScreenActivity::Resend(uint32_t kind) {
  // A kind the record does not list was never built and is skipped, so callers may name kinds
  // without checking whether this screen shows them.
  if (kind >= kKinds || !cache_[kind].built || Proxy() == nullptr) return;
  const UIValueRef row = BuildOptionRow({kind, 0, 0});
  if (row) Proxy()->Invoke("UpdateOption", row);
}

// Call it before writing a quality option, and call Current again afterwards. It copies the shown
// settings to the custom record and then selects that record, so one change starts from what the
// player saw and the other presets keep their values.
void GraphicOptionsScreenActivity::SwitchToCustomPreset() {
  QualityOptions* current = Current();
  QualityOptions* custom = CustomRecord();
  // The copy must come before the selection, as Current follows the selected preset. When custom
  // is already selected there is nothing to copy.
  if (current != custom) *custom = *current;
  if (presets_ != nullptr) presets_->SelectPresetByName(kCustom);
  Resend(17);
}

void GraphicOptionsScreenActivity::SendPresetOptions(uint32_t index) {
  if (presets_ == nullptr) return;
  const std::vector<GraphicsPresets::Entry>& list = presets_->Folder().presets;
  if (index >= list.size()) return;
  // Selected before the rows are built, because BuildOptionRow reads the current preset. The
  // choice stands even if no movie is there to be updated.
  presets_->SelectPresetByName(list[index].name.Text());
  if (Proxy() == nullptr) return;
  UIRef<UIValueArray> rows = UIValueArray::Create(rowCount_);
  for (uint32_t i = 0; rows && i < rowCount_; ++i) {
    if (!IsPresetKind(rows_[i * 3])) continue;
    const UIValueRef row = BuildOptionRow({rows_[i * 3], rows_[i * 3 + 1], rows_[i * 3 + 2]});
    if (row) rows->Append(row);
  }
  Proxy()->Invoke("UpdateData", UIValueRef(rows));
}

void GraphicOptionsScreenActivity::OnBoolOptionChanged(int32_t option, bool value) {
  DisplayOptions& shown = *Display();
  switch (option) {
    case 5:
      // Goes to working_ alone; the device sees it when OnSave applies the configuration.
      working_.vsync = value;
      break;
    case 13:
      SwitchToCustomPreset();
      Current()->SetBloomLevel(value ? 2 : 0);
      break;
    case 14:
      SwitchToCustomPreset();
      Current()->blurEnabled = value;
      break;
    case 24:
      // Takes effect at once; OnCancel sets the opening value again.
      if (display_ != nullptr) display_->SetHardwareCursor(value);
      break;
    case 28:
      shown.amdCrashFix = value;
      break;
    case 35:
      shown.disableGuiEffects = value;
      break;
    case 37:
      if (player_ != nullptr) player_->SetDisableUiCameraLockOn(value);
      break;
    default:
      break;
  }
}

void GraphicOptionsScreenActivity::ChangeDisplay(uint32_t kind, uint32_t value) {
  DisplayModeSelection& at = working_.selection;
  if (kind == 1) {
    const size_t outputs = at.adapter < list_.size() ? list_[at.adapter].outputs.size() : 0;
    if (value >= outputs) return;
    const DisplayOutputMode* before = SelectedMode();
    // The old mode and rate are taken before at.output changes, because SelectedMode reads the
    // same selection and would then look in the new output's list. Defaults stand in when nothing
    // valid was selected.
    const DisplayOutputMode old = before != nullptr ? *before : DisplayOutputMode();
    const DisplayModeRate oldRate =
        before != nullptr && at.rate < before->rates.size() ? before->rates[at.rate] : DisplayModeRate();
    at.output = value;
    // The mode of the new output nearest the old one in size.
    const std::vector<DisplayOutputMode>& modes = *Modes();
    uint32_t best = 0;
    double bestDistance = -1.0;
    for (uint32_t i = 0; i < modes.size(); ++i) {
      // Works in doubles so that a smaller width gives a negative difference instead of wrapping.
      // From 1920x1080, 1680x1050 scores 57600 + 900 = 58500 and 2560x1440 scores 409600 + 129600
      // = 539200, so the first is taken. A tie keeps the earlier mode.
      const double dw = static_cast<double>(modes[i].width) - old.width;
      const double dh = static_cast<double>(modes[i].height) - old.height;
      const double distance = dw * dw + dh * dh;
      if (bestDistance < 0.0 || distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    at.mode = best;
    // An output without modes gets mode 0 and rate 0, which SelectedMode then reports as null.
    at.rate = modes.empty() ? 0 : MatchingDisplayRate(modes[best], oldRate);
    // The size and rate lists belong to the output, so both rows are replaced together with their
    // new indexes.
    for (uint32_t k : {2u, 3u}) Resend(k);
    return;
  }
  if (kind == 2) {
    const std::vector<DisplayOutputMode>* modes = Modes();
    if (modes == nullptr || value >= modes->size()) return;
    const DisplayOutputMode* before = SelectedMode();
    const DisplayModeRate oldRate =
        before != nullptr && at.rate < before->rates.size() ? before->rates[at.rate] : DisplayModeRate();
    at.mode = value;
    // A rate index means something only within its mode, so the old rate is matched against the
    // new mode's list and the rate row is sent again.
    at.rate = MatchingDisplayRate((*modes)[value], oldRate);
    Resend(3);
    return;
  }
  if (kind == 3) {
    const DisplayOutputMode* mode = SelectedMode();
    if (mode == nullptr || value >= mode->rates.size()) return;
    at.rate = value;
    return;
  }
  if (kind == 4 && value < 3) working_.fullScreen = value;
  if (kind == 6 && value < 4) {
    // Both fields come from one entry, so choosing the 45 entry switches the limiter on and sets
    // 45, and the off entry also sets the limit to 30.
    working_.limiterOn = kLimits[value].on;
    working_.limit = kLimits[value].limit;
  }
}

void GraphicOptionsScreenActivity::OnUintOptionChanged(int32_t option, uint32_t value) {
  // Checked before the conversion, as -1 would become a huge kind.
  if (option < 0) return;
  const uint32_t kind = static_cast<uint32_t>(option);
  DisplayOptions& shown = *Display();
  if (kind <= 6) {
    ChangeDisplay(kind, value);
    return;
  }
  if (const char* list = QualityListOf(kind)) {
    const RenderFeature* feature = QualityList(kind);
    // Checked before SwitchToCustomPreset, so a bad level neither leaves the chosen preset nor
    // overwrites the custom one.
    if (feature == nullptr || value >= feature->GetLevelCount()) {
      ObjectLogFormat(0, "UI: graphics level %u is not one of the list '%s'; nothing changed", value, list);
      return;
    }
    SwitchToCustomPreset();
    QualityOptions& q = *Current();
    switch (kind) {
      case 16:
        q.SetAmbientOcclusionLevel(value);
        break;
      case 22:
        q.SetEffectsLevel(value);
        break;
      case 30:
        q.SetEnvmapLevel(value);
        break;
      case 31:
        q.SetMaterialLevel(value);
        break;
      case 32:
        q.SetEnvironmentLevel(value);
        break;
      default:
        q.SetGalaxyMapLevel(value);
        break;
    }
    return;
  }
  switch (kind) {
    case 11:
      SwitchToCustomPreset();
      Current()->SetTextureQuality(value > 1 ? 1 : static_cast<int32_t>(value));
      break;
    case 12:
      SwitchToCustomPreset();
      Current()->SetShadowQuality(value > 4 ? 4 : static_cast<int32_t>(value));
      break;
    case 15:
      SwitchToCustomPreset();
      Current()->SetAntiAliasingMode(value > 4 ? 4 : static_cast<int32_t>(value));
      break;
    case 17:
      if (presets_ == nullptr || value >= presets_->Folder().presets.size()) {
        ObjectLogFormat(0, "UI: graphics preset %u is not one of the list; nothing changed", value);
        return;
      }
      SendPresetOptions(value);
      break;
    case 23:
      shown.stereoMode = static_cast<int32_t>(value > 4 ? 4 : value);
      // These rows are sent again because their state may depend on the stereo mode; those the
      // screen never built are skipped by Resend.
      for (uint32_t k : {3u, 4u, 5u, 33u}) Resend(k);
      // Stereo modes other than 0 switch the hardware cursor off, and going back to 0 brings back
      // the opening state, not one chosen since. The cursor row follows afterwards because it
      // reads the new value from the service.
      if (display_ != nullptr) display_->SetHardwareCursor(shown.stereoMode == 0 ? cursorAtOpen_ : false);
      Resend(24);
      break;
    case 29:
      if (player_ != nullptr) player_->SetPilotIsFemale(value != 0);
      break;
    default:
      break;
  }
}

void GraphicOptionsScreenActivity::OnFloatOptionChanged(int32_t option, float value) {
  DisplayOptions& shown = *Display();
  switch (option) {
    case 7:
      // The reverse of the slider row: with ends of 50 and 100, a position of 0.2 gives 60.
      shown.SetFieldOfView(FovMinimum() + value * (FovMaximum() - FovMinimum()));
      break;
    case 8:
      SwitchToCustomPreset();
      // Positions 0, 0.5 and 1 give 0.55, 0.775 and 1.0.
      Current()->SetLodDistanceScale(0.55f + 0.45f * value);
      break;
    case 25:
      if (player_ != nullptr) player_->SetDashboardBrightness(value);
      break;
    case 26:
      shown.SetEyeSeparation(0.001f + 0.099f * value);
      // Passed to the renderer's feature set straight away, using the value held in the record
      // after the setter ran.
      if (features_ != nullptr) features_->SetEyeSeparation(shown.eyeSeparation);
      break;
    case 33:
      SwitchToCustomPreset();
      Current()->SetHmdPixelDensity(0.5f + 0.5f * value);
      break;
    case 34:
      // A position of 0.25 gives 1.2 * 0.25 - 0.6 = -0.3. The clamp also keeps a position outside
      // 0 to 1 from storing an offset beyond 0.6 either way.
      shown.gammaOffset = Clamp(1.2f * value - 0.6f, -0.6f, 0.6f);
      break;
    case 38:
      shown.stereoFocalDistance = Clamp(15.0f + 20.0f * value, 15.0f, 35.0f);
      if (features_ != nullptr) features_->SetStereoFocalDistance(15.0f + 20.0f * value);
      break;
    default:
      break;
  }
}

void GraphicOptionsScreenActivity::OnCancel() {
  *Display() = snapDisplay_;
  *CustomRecord() = snapCustom_;
  // The records are already back, so choosing the old preset shows its former values. The options
  // are marked as changed after that, once everything they cover is restored.
  if (presets_ != nullptr) {
    const GraphicsPresets::Entry* entry = presets_->Folder().At(snapIndex_);
    presets_->SelectPresetByName(entry != nullptr ? entry->name.Text() : "");
  }
  if (graphics_ != nullptr) graphics_->SetOptionsChanged();
  if (display_ != nullptr) display_->SetHardwareCursor(cursorAtOpen_);
  if (player_ != nullptr) {
    // These settings were written while the player moved the controls, so cancelling has to write
    // the opening values back. working_ needs no such step, as edits to it have not reached the
    // device.
    player_->SetDashboardBrightness(brightnessAtOpen_);
    player_->SetPilotIsFemale(femaleAtOpen_);
    player_->SetDisableUiCameraLockOn(lockOffAtOpen_);
  }
  Return();
}

void GraphicOptionsScreenActivity::OnSave() {
  if (graphics_ != nullptr) graphics_->SetOptionsChanged();  // the stereo mode
  // With the display unchanged there is nothing the player might fail to see, so the options are
  // committed without a question.
  if (SameDisplay(working_, committedDisplay_)) {
    CommitGraphicsOptions();
    return;
  }
  if (display_ != nullptr) {
    // The new display is applied before the question, so the player judges the real picture;
    // committedDisplay_ keeps the old one for a No.
    display_->SetDisplayConfiguration(working_);
    display_->ApplyDisplayConfiguration();
  }
  const int32_t before = snapDisplay_.stereoMode;
  const int32_t now = Display()->stereoMode;
  const DisplayOutputMode* mode = SelectedMode();
  const std::vector<DisplayOutputMode>* modes = Modes();
  const DisplayOutputMode* old = modes != nullptr && committedDisplay_.selection.mode < modes->size()
                                     ? &(*modes)[committedDisplay_.selection.mode]
                                     : nullptr;
  const bool resized = mode == nullptr || old == nullptr || mode->width != old->width || mode->height != old->height;
  // The long countdown is for entering or leaving a head-mounted mode, or for a new size while
  // staying in one. Going from stereo mode 0 to 3 is long; a new resolution in mode 0 is short.
  const bool longCountdown =
      IsHeadMounted(before) != IsHeadMounted(now) || (IsHeadMounted(before) && IsHeadMounted(now) && resized);
  ShowKeepChangesDialog(longCountdown);
}

void GraphicOptionsScreenActivity::ShowKeepChangesDialog(bool longCountdown) {
  // The order of the items fixes the numbers OnItemSelected receives: 0 is No and 1 is Yes.
  if (!dialog_.Show("$DIALOG_TITLE_Are_You_Sure;", "$DIALOG_keep_graphics_changes;", {"$DIALOG_No;", "$DIALOG_Yes;"},
                    true, false)) {
    CommitGraphicsOptions();  // no dialog to ask with: the change stands
    return;
  }
  countdown_ = longCountdown ? 15.0f : 10.0f;
  shownSeconds_ = static_cast<int32_t>(countdown_);
  dialog_.SetCountdownTime(shownSeconds_);
  // Opens the question for one answer; the flag may still be set from an earlier one.
  answered_ = false;
}

void GraphicOptionsScreenActivity::OnItemSelected(int32_t item) {
  if (!dialog_.IsOpen() || answered_) return;
  // Set before acting, so a second selection or the countdown cannot answer again. The dialog is
  // not closed here but on the next Update, or by the caller.
  answered_ = true;
  if (item == 1) CommitGraphicsOptions();
  if (item == 0) PutDisplayBack();
}

bool GraphicOptionsScreenActivity::Update(float seconds) {
  if (!dialog_.IsOpen()) return false;
  if (answered_) {
    CloseDialog();
    return false;
  }
  countdown_ -= seconds;
  if (countdown_ <= 0.0f) {
    dialog_.SetCountdownTime(-1);
    // Time running out counts as a No. It has to come before CloseDialog, since a closed dialog
    // makes OnItemSelected return at once.
    OnItemSelected(0);
    CloseDialog();
    return false;
  }
  // Adding 0.9 and cutting off the fraction rounds nearly up: 9.2 left gives 10.1 and shows 10,
  // 9.05 gives 9.95 and shows 9. The dialog is told only when the whole number changes.
  const float shown = countdown_ + 0.9f;
  const int32_t whole = shown > 0.0f ? static_cast<int32_t>(shown) : 0;
  if (whole != shownSeconds_) {
    shownSeconds_ = whole;
    dialog_.SetCountdownTime(whole);
  }
  return false;
}

void GraphicOptionsScreenActivity::PutDisplayBack() {
  // Restored first, because both the service call and the resent rows read working_. Other options
  // keep their edits and the screen stays open, so the player can go on from there.
  working_ = committedDisplay_;
  if (display_ != nullptr) {
    display_->SetDisplayConfiguration(working_);
    display_->ApplyDisplayConfiguration();
  }
  for (uint32_t kind : {1u, 2u, 3u, 4u, 5u, 6u}) Resend(kind);
}

void GraphicOptionsScreenActivity::CloseDialog() { dialog_.Close(); }

void GraphicOptionsScreenActivity::CommitGraphicsOptions() {
  if (graphics_ != nullptr) graphics_->SetOptionsChanged();
  // The saved state becomes the new base, for a later cancel as well as for the next display
  // comparison, so these lines must see the final values.
  TakeSnapshot();
  committedDisplay_ = working_;
  if (display_ != nullptr) {
    // Runs also when OnSave has already applied the same configuration, as the path without a
    // question shares this code.
    display_->SetDisplayConfiguration(working_);
    display_->ApplyDisplayConfiguration();
  }
  // A failed save is logged and nothing more; the options stay in force for this run and the
  // screen still returns.
  if (presets_ != nullptr && !presets_->SaveOptions()) {
    ObjectLogFormat(0, "UI: the graphics options could not be saved; the rest of the commit is done");
  }
  Return();
  if (telemetry_ != nullptr) telemetry_->ReportGraphicsOptions(ReportText());
}

oStringA GraphicOptionsScreenActivity::ReportText() const {
  // The record accessors are not const because other callers write through them; here the results
  // are only read.
  auto* self = const_cast<GraphicOptionsScreenActivity*>(this);
  const DisplayOptions& shown = *self->Display();
  const QualityOptions& quality = *self->Current();
  const DisplayOutputMode* mode = SelectedMode();
  // Stays 0 in the report when no valid mode and rate are selected, as do the width and height
  // without a mode.
  double hertz = 0.0;
  if (mode != nullptr && working_.selection.rate < mode->rates.size()) {
    const DisplayModeRate& rate = mode->rates[working_.selection.rate];
    hertz = DisplayRateHertz(rate);
  }
  const bool cursor = display_ != nullptr && display_->GetHardwareCursor();
  // The arguments must follow the order and types of the placeholders: floats are widened to
  // double for %f, and the signed shadow and anti-aliasing values are converted for %u. A new
  // field needs its placeholder and argument at the same position.
  return oStringA::FromFormat(
      "FOVoption=%f&modelLodDistance=%f&textureQualityOption=%i&shadowQualityOption=%u&bloomOption=%u&blurOption=%i"
      "&antiAliasingOption=%u&ambientOcclusionOption=%u&hardwareCursor=%u&amdCrashFix=%i&resolution=%ux%u"
      "&refreshRate=%f&fullscreen=%u&vSync=%i&stereoscopicMode=%i&environmentOption=%u&fxOption=%u",
      static_cast<double>(shown.fieldOfView), static_cast<double>(quality.lodDistanceScale), quality.textureQuality,
      static_cast<uint32_t>(quality.shadowQuality), quality.bloomLevel, quality.blurEnabled ? 1 : 0,
      static_cast<uint32_t>(quality.antiAliasMode), quality.aoLevel, cursor ? 1u : 0u, shown.amdCrashFix ? 1 : 0,
      mode != nullptr ? mode->width : 0u, mode != nullptr ? mode->height : 0u, hertz, working_.fullScreen,
      working_.vsync ? 1 : 0, shown.stereoMode, quality.environmentLevel, quality.effectsLevel);
}
