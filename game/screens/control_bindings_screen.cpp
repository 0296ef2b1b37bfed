/*
 * Runs the control bindings screen: it turns a resource record into rows, sends them to the movie
 * and writes the player's changes into the current preset. The constructor reads the record before
 * making the watchers, because these skip the codes the record excludes. Option events change
 * settings directly, while a new binding goes through a capture that Update steps from waiting to
 * capturing to releasing. Scheme edits go through BeginPresetEdit, which may switch to the Custom
 * preset. They take effect at once, so Confirm has only to report and save them, and OnCancel
 * reloads the presets.
 */
#include "game/screens/control_bindings_screen.h"

#include <cmath>

#include "engine/activities/activity_owner.h"
#include "engine/input/control_watchers.h"
#include "engine/input/input_device_manager.h"
#include "engine/input/input_manager_interface.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_value.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/game_telemetry.h"
#include "game/interfaces/player_options.h"
#include "game/screens/binding_texts.h"
#include "game/screens/screen_records.h"

using ControlRows::SetCombo;
namespace Kind = SchemeKind;

namespace {

// A section is five words: heading, group, one word that is not read, the rows and their count. A
// row is four: label, kind, description and whether toggling is allowed.
constexpr uint32_t kSectionWords = 5;
constexpr uint32_t kRowWords = 4;
constexpr uint32_t kMouseFreeAxis = 10;
// A PC pad has its buttons at indices 0 to 47 and its axes at 48 to 55; an Xbox 360 pad has them
// at 0 to 13 and 14 to 20.
constexpr uint32_t kPadButtons = 48;
constexpr uint32_t kPadAxesEnd = 56;
constexpr uint32_t kXPadButtons = 14;
constexpr uint32_t kXPadAxesEnd = 21;
constexpr const char* kCustom = "Custom";

// The sliders: range and exponent; the first three read a movie position
// back through their exponent.
struct SliderKind {
  uint32_t kind;
  float minimum, maximum, exponent;
  bool ownExponent;
};
constexpr SliderKind kSliders[] = {
    {Kind::kMouseDecayRate, 1.0f, 10.0f, 1.0f, true},        {Kind::kMouseRelativeRate, 0.1f, 10.0f, 2.0f, true},
    {Kind::kMouseSensitivity, 0.1f, 10.0f, 2.0f, true},      {Kind::kMouseDeadzone, 0.0f, 0.2f, 1.0f, false},
    {Kind::kMouseResponseExponent, 1.0f, 3.0f, 1.0f, false}, {Kind::kYawToRollSensitivity, 0.1f, 0.9f, 1.0f, false},
};
// The toggles in the order an id is looked for.
constexpr uint32_t kToggles[] = {Kind::kBoolOption22,   Kind::kMouseXDecay,          Kind::kMouseYDecay,
                                 Kind::kMouseShowStick, Kind::kMouseRelativeAllowed, Kind::kMouseRelativeInvertAllowed,
                                 Kind::kHeadlookDefault};
// The option rows of an update, in order.
constexpr uint32_t kUpdateOrder[] = {Kind::kMouseXMode,           Kind::kMouseYMode,
                                     Kind::kYawToRollMode,        Kind::kYawToRollModeLanding,
                                     Kind::kThrottleRange,        Kind::kUnused,
                                     Kind::kHeadlookMode,         Kind::kUIFocusMode,
                                     Kind::kThrottleIncrement,    Kind::kMouseDecayRate,
                                     Kind::kMouseRelativeRate,    Kind::kMouseSensitivity,
                                     Kind::kMouseDeadzone,        Kind::kMouseResponseExponent,
                                     Kind::kYawToRollSensitivity, Kind::kMouseXDecay,
                                     Kind::kMouseYDecay,          Kind::kMouseShowStick,
                                     Kind::kMouseRelativeAllowed, Kind::kMouseRelativeInvertAllowed,
                                     Kind::kHeadlookDefault,      Kind::kBoolOption22};

const SliderKind* SliderOf(uint32_t kind) {
  for (const SliderKind& slider : kSliders) {
    if (slider.kind == kind) return &slider;
  }
  return nullptr;
}

bool IsToggle(uint32_t kind) {
  for (const uint32_t toggle : kToggles) {
    if (toggle == kind) return true;
  }
  return false;
}

// The binding-set combo of a kind; false for kinds that are none.
bool SetComboOf(uint32_t kind, SetCombo* combo) {
  switch (kind) {
    case Kind::kMouseXMode:
      *combo = SetCombo::MouseXMode;
      return true;
    case Kind::kMouseYMode:
      *combo = SetCombo::MouseYMode;
      return true;
    case Kind::kYawToRollMode:
      *combo = SetCombo::YawIntoRoll;
      return true;
    case Kind::kThrottleRange:
      *combo = SetCombo::ThrottleMode;
      return true;
    case Kind::kUnused:
      *combo = SetCombo::Gunsight;
      return true;
    case Kind::kHeadlookMode:
      *combo = SetCombo::Headlook;
      return true;
    case Kind::kUIFocusMode:
      *combo = SetCombo::UiFocus;
      return true;
    case Kind::kYawToRollModeLanding:
      *combo = SetCombo::YawIntoRollDefault;
      return true;
    default:
      return false;
  }
}

// Group -1 overlaps all groups: a row of group 2 conflicts with one of group -1, but not with one
// of group 3, so those two may share a control.
bool SameGroup(int32_t a, int32_t b) { return a == b || a == -1 || b == -1; }

// Clears bits 12-15, so 0xC030 and 0x0030 both give 0x0030 and compare as the same axis.
uint32_t WithoutDirection(uint32_t code) { return code & ~0xF000u; }

// Code 0 means unbound and gives a default combination rather than one holding code 0.
KeyCombo OneCode(uint32_t code) {
  KeyCombo combo;
  if (code != 0) combo = KeyCombo::Build(code);
  return combo;
}

// Drops the call when there is no movie or no value, so callers can pass on an array that could
// not be made.
void Send(UIMovieProxy* proxy, const char* method, UIValueRef value) {
  if (proxy != nullptr && value) proxy->Invoke(method, value);
}

}  // namespace

// Without an owner the interfaces stay null, and the methods below test them before use.
ControlBindingsScreenActivity::ControlBindingsScreenActivity(IActivityOwner* owner, const uint32_t* block,
                                                             uint32_t words)
    : OptionsScreen(owner, block, words),
      input_(owner != nullptr ? owner->LookupInterface<IInputManager>() : nullptr),
      bindings_(owner != nullptr ? owner->LookupInterface<IControlBindings>() : nullptr),
      telemetry_(owner != nullptr ? owner->LookupInterface<IInputTelemetry>() : nullptr),
      player_(owner != nullptr ? owner->LookupInterface<IPlayerOptions>() : nullptr) {
  if (IAudioService* audio = owner != nullptr ? owner->LookupInterface<IAudioService>() : nullptr) {
    sound_ = audio->CreateAudioObject(kClassName, 0);
  }
  // The range is kept in the cache that BuildSliderRow gets and OnFloatOptionChanged reads again,
  // so both directions use the same scale.
  for (const SliderKind& slider : kSliders) {
    sliderCaches_[slider.kind].minimum = slider.minimum;
    sliderCaches_[slider.kind].maximum = slider.maximum;
    sliderCaches_[slider.kind].exponent = slider.exponent;
  }
  ReadRecord();
  MakeWatchers();
}

ControlBindingsScreenActivity::~ControlBindingsScreenActivity() {
  // OnMovieClosing also removes the listener; the flag keeps it from being removed twice.
  if (listening_ && bindings_ != nullptr) bindings_->RemoveListener(this);
  listening_ = false;
  while (!keyWatchers_.empty()) keyWatchers_.pop_back();
  while (!axisWatchers_.empty()) axisWatchers_.pop_back();
  freeAxis_.reset();
  cancel_.Reset();
  controls_.clear();
  if (sound_ != nullptr) sound_->Release();
  sound_ = nullptr;
}

// Parameters 1 and 2 give the sections, 3 and 4 the excluded codes, 5 and 6 the control names,
// each as a block and its count. The first block that does not resolve sets recordFault_ and ends
// the reading, with the rows made so far left in place; IsReadyToStart then reports the fault.
void ControlBindingsScreenActivity::ReadRecord() {
  const uint32_t sectionCount = Param(2);
  const uint32_t* sections = ScreenRecords::Block(Param(1), sectionCount, kSectionWords);
  // A null block is a fault only when the count is above 0; an empty table is allowed.
  if (sectionCount > 0 && sections == nullptr) {
    recordFault_ =
        oStringA::FromFormat("Control bindings record: its %u sections do not lie in the resource arena", sectionCount);
    return;
  }
  // Ids start at 1 because 0 is the preset row's.
  int32_t nextId = 1;
  for (uint32_t s = 0; s < sectionCount; ++s) {
    const uint32_t* section = sections + s * kSectionWords;
    const uint32_t rowCount = section[4];
    const uint32_t* rows = ScreenRecords::Block(section[3], rowCount, kRowWords);
    if (rowCount > 0 && rows == nullptr) {
      recordFault_ = oStringA::FromFormat(
          "Control bindings record: the %u rows of section %u do not lie in the resource arena", rowCount, s);
      return;
    }
    // The reference holds for this whole pass, since sections_ grows only here.
    Section& made = sections_.emplace_back();
    made.heading = ScreenRecords::Text(section[0]);
    const int32_t group = static_cast<int32_t>(section[1]);
    // The id advances for rows of unknown kind too, so it follows the position in the record: with
    // sections of 3 and 2 rows, the second section's rows are 4 and 5 whatever the first three
    // were.
    for (uint32_t r = 0; r < rowCount; ++r, ++nextId) {
      const uint32_t* row = rows + r * kRowWords;
      const char* label = ScreenRecords::Text(row[0]);
      const uint32_t kind = row[1];
      const char* description = ScreenRecords::Text(row[2]);
      if (kind == Kind::kButton || kind == Kind::kAxis) {
        BindingRow binding;
        binding.id = nextId;
        binding.group = group;
        binding.name = oStringA(label);
        binding.label = oStringA::FromFormat("$%s;", label);
        binding.description = description;
        binding.toggleAllowed = kind == Kind::kButton && row[3] != 0;
        std::vector<BindingRow>& list = kind == Kind::kButton ? keyRows_ : axisRows_;
        made.rows.push_back(static_cast<uint32_t>(order_.size()));
        // The size is read before the push_back below, so it is the index the new row gets.
        // Indices stay right when the vectors grow, where pointers would not.
        order_.push_back({kind == Kind::kButton ? RowKind::kKey : RowKind::kAxis, static_cast<uint32_t>(list.size())});
        list.push_back(std::move(binding));
      } else if (kind <= kMaxKind) {
        // Only kinds up to kMaxKind get here, which matters because the kind later serves as index
        // into the row caches.
        made.rows.push_back(static_cast<uint32_t>(order_.size()));
        order_.push_back({RowKind::kOption, static_cast<uint32_t>(options_.size())});
        options_.push_back({kind, nextId, label, description});
      }
    }
  }
  const uint32_t excludedCount = Param(4);
  const uint32_t* excluded = ScreenRecords::Block(Param(3), excludedCount, 1);
  if (excludedCount > 0 && excluded == nullptr) {
    recordFault_ = oStringA::FromFormat(
        "Control bindings record: its %u excluded codes do not lie in the resource arena", excludedCount);
    return;
  }
  excluded_.assign(excluded, excluded + excludedCount);
  const uint32_t nameCount = Param(6);
  const uint32_t* names = ScreenRecords::Block(Param(5), nameCount, 1);
  if (nameCount > 0 && names == nullptr) {
    recordFault_ = oStringA::FromFormat(
        "Control bindings record: its %u control names do not lie in the resource arena", nameCount);
    return;
  }
  for (uint32_t i = 0; i < nameCount && input_ != nullptr; ++i) {
    controls_.push_back(input_->GetControl(ScreenRecords::Text(names[i])));
  }
}

// Takes codes from first up to but not including end. keyWatchers_ and keyCodes_ must grow
// together, as ReadInputs pairs them by index.
void ControlBindingsScreenActivity::AddCaptureCodes(uint32_t first, uint32_t end) {
  for (uint32_t code = first; code < end; ++code) {
    bool skip = false;
    for (const uint32_t no : excluded_) skip = skip || no == code;
    if (skip) continue;
    auto watcher = std::make_unique<ControlSet>();
    watcher->AddControl(KeyCombo::Build(code));
    keyWatchers_.push_back(std::move(watcher));
    keyCodes_.push_back(code);
  }
}

void ControlBindingsScreenActivity::MakeWatchers() {
  using namespace ControlCode;
  // The order in which the button watchers are made is the order in which buttons pressed in the
  // same frame enter a chord: mouse, keyboard, then pads.
  std::vector<InputDeviceManager::DeviceEntry> devices;
  if (InputDeviceManager* manager = InputDeviceManager::Get()) manager->ListDevices(devices);
  // The mouse and the keyboard by class alone, as the bindings hold them.
  AddCaptureCodes(Make(kClassMouse, 0, 0, 0, 0), Make(kClassMouse, 0, 0, 0, 8));
  // The end code is exclusive: the mouse gives indices 0 to 7 and the keyboard 0 to 146.
  AddCaptureCodes(Make(kClassKeyboard, 0, 0, 0, 0), Make(kClassKeyboard, 0, 0, 0, 147));
  // A pad's class is its device's; the selector carries its slot.
  const auto padClass = [](const InputDeviceManager::DeviceEntry& entry) {
    return entry.device != nullptr ? ClassOf(entry.device->GetClassCode()) : 0u;
  };
  for (const InputDeviceManager::DeviceEntry& entry : devices) {
    const uint32_t deviceClass = padClass(entry);
    if (deviceClass == kClassPCPad) {
      // A pad's code is its class from bit 24 up, the device's selector, and the index in the low
      // bits, so adding the button count to the first code gives the end.
      AddCaptureCodes((kClassPCPad << 24) | entry.selector, ((kClassPCPad << 24) | entry.selector) + kPadButtons);
    } else if (deviceClass == kClassXB360Pad) {
      AddCaptureCodes((kClassXB360Pad << 24) | entry.selector,
                      ((kClassXB360Pad << 24) | entry.selector) + kXPadButtons);
    }
  }
  for (const InputDeviceManager::DeviceEntry& entry : devices) {
    const uint32_t deviceClass = padClass(entry);
    // Devices that are not pads leave both at 0, and the loop below adds nothing for them.
    uint32_t first = 0, end = 0;
    if (deviceClass == kClassPCPad) {
      first = kPadButtons;
      end = kPadAxesEnd;
    } else if (deviceClass == kClassXB360Pad) {
      first = kXPadButtons;
      end = kXPadAxesEnd;
    }
    for (uint32_t index = first; index < end; ++index) {
      auto watcher = std::make_unique<PhysicalControl>();
      watcher->AddCode((deviceClass << 24) | entry.selector | index);
      axisWatchers_.push_back(std::move(watcher));
    }
  }
  // Kept apart from axisWatchers_ because its value is a motion amount with no rest value;
  // ReadInputs puts it in freeAxes.
  freeAxis_ = std::make_unique<PhysicalControl>();
  freeAxis_->AddCode(Make(kClassMouse, 0, 0, 0, kMouseFreeAxis));
}

bool ControlBindingsScreenActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // A record that could not be read keeps the screen from starting, with the fault as the reason.
  if (!recordFault_.IsEmpty()) return reporter.AddReason(recordFault_);
  return OptionsScreen::IsReadyToStart(reporter);
}

// Returns a reference into the current preset, or to the defaults when there is none. It should be
// fetched again after SelectPreset or Reload instead of being kept; code that needs the old
// values, such as the snapshot taken on opening, copies them.
const ControlSchemeSettings& ControlBindingsScreenActivity::Scheme() const {
  const PresetRecord* preset = bindings_ != nullptr ? bindings_->GetPreset(bindings_->CurrentPreset()) : nullptr;
  return preset != nullptr ? preset->settings : defaults_;
}

// Gives the settings to write a change into. An editable current preset is used as it is;
// otherwise its settings are copied to the Custom preset, which is created if missing and then
// selected. A second call in the same step finds Custom current and returns it directly, which
// lets Unassign call this again after UpdateCapture did. Null means the change cannot be kept, and
// callers drop it.
ControlSchemeSettings* ControlBindingsScreenActivity::BeginPresetEdit() {
  if (bindings_ == nullptr) return nullptr;
  const int32_t current = bindings_->CurrentPreset();
  if (ControlSchemeSettings* own = bindings_->GetEditableSettings(current)) return own;
  const PresetRecord* from = bindings_->GetPreset(current);
  // Copied by value before the save and reload below, because from points into the list that
  // Reload reads again.
  const ControlSchemeSettings copy = from != nullptr ? from->settings : defaults_;
  if (bindings_->CustomPresetIndex() < 0) {
    // No "Custom" yet: the current preset is written under that name into
    // the user folder and the list read again.
    bindings_->SaveCurrentAs(oStringA(kCustom));
    bindings_->Reload();
    // The cached row lists the old presets; emptying it makes the next PresetRow build the list
    // with Custom in it.
    presetCache_ = ControlRows::ComboCache();
  }
  // Asked again rather than reused, since the reload may have added the preset.
  const int32_t custom = bindings_->CustomPresetIndex();
  ControlSchemeSettings* target = bindings_->GetEditableSettings(custom);
  if (target == nullptr) {
    // The static flag limits the message to once per run of the program, as each further edit
    // would otherwise log it again.
    static bool said = false;
    if (!said) ObjectLogFormat(0, "UI: no editable \"%s\" control preset; the change is not kept", kCustom);
    said = true;
    return nullptr;
  }
  *target = copy;
  bindings_->SelectPreset(custom);
  if (Proxy() != nullptr) Proxy()->UpdateOption(PresetRow());
  return target;
}

// --- rows ---------------------------------------------------------------------

UIValueRef ControlBindingsScreenActivity::PresetRow() {
  std::vector<oStringA> names;
  const int32_t count = bindings_ != nullptr ? bindings_->PresetCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const PresetRecord* preset = bindings_->GetPreset(i);
    // A preset without a record still adds an empty name, so that the position in the list stays
    // equal to the preset index that OnUintOptionChanged gets back.
    names.push_back(preset != nullptr ? preset->name : oStringA());
  }
  return ControlRows::BuildPresetRow(presetCache_, 0, "$Presets;", "$Presets_description;", names,
                                     bindings_ != nullptr ? bindings_->CurrentPreset() : 0,
                                     &BindingTexts::TranslateWithUi);
}

UIValueRef ControlBindingsScreenActivity::KeyRow(const BindingRow& row) const {
  ButtonBinding binding;
  Scheme().FindButton(row.name, &binding);
  return UIData::MakeButtonBindingRow(row.id, row.label, true, BindingTexts::ControlComboText(binding.primary),
                                      BindingTexts::ControlComboText(binding.secondary), false,
                                      row.toggleAllowed && binding.toggleOn, row.description);
}

// Null when the record does not allow toggling, so callers test the result. The child row carries
// the key row's own id, which is how OnBoolOptionChanged finds the binding to change.
UIValueRef ControlBindingsScreenActivity::ToggleModeRow(const BindingRow& row) const {
  if (!row.toggleAllowed) return nullptr;
  ButtonBinding binding;
  Scheme().FindButton(row.name, &binding);
  return UIData::MakeToggleOptionRow(row.id, "$TOGGLE_MODE;", true, binding.toggleOn, true, "");
}

UIValueRef ControlBindingsScreenActivity::AxisRow(const BindingRow& row) const {
  AxisBinding binding;
  Scheme().FindAxis(row.name, &binding);
  return UIData::MakeAxisBindingRow(row.id, row.label, true, BindingTexts::ControlComboText(OneCode(binding.code)),
                                    binding.inverted, binding.deadzone, false, row.description);
}

UIValueRef ControlBindingsScreenActivity::InvertRow(const BindingRow& row) const {
  AxisBinding binding;
  Scheme().FindAxis(row.name, &binding);
  UIRef<UIDataObject> made = UIDataObject7::Create();
  if (made.Get() == nullptr) return nullptr;
  // Shares the axis row's id: a bool event with this id sets the inversion and a float event sets
  // the deadzone.
  made->SetIntField(0, "callbackID", row.id);
  made->SetStringField(1, "label", "$INVERT_AXIS;");
  made->SetBoolField(2, "selectable", true);
  made->SetIntField(3, "type", 0);
  made->SetBoolField(4, "initialValue", binding.inverted);
  made->SetBoolField(5, "isOffspring", true);
  made->SetStringField(6, "description", "");
  return UIValueRef(made);
}

UIValueRef ControlBindingsScreenActivity::OptionRowOf(const OptionRow& row) {
  const ControlSchemeSettings& scheme = Scheme();
  SetCombo combo;
  // Despite its name this kind is in use: it shows the gunsight mode, which is kept in the
  // player's options and not in the scheme. It must be handled before SetComboOf, which knows the
  // kind too and would lead to the scheme's text.
  if (row.kind == Kind::kUnused) {
    const oStringA none;
    return ControlRows::BuildSetComboRow(comboCaches_[row.kind], SetCombo::Gunsight, row.id, row.label, row.description,
                                         player_ != nullptr ? player_->GetGunsightMode() : none);
  }
  if (SetComboOf(row.kind, &combo)) {
    return ControlRows::BuildSetComboRow(comboCaches_[row.kind], combo, row.id, row.label, row.description,
                                         scheme.GetTextByKind(row.kind));
  }
  if (row.kind == Kind::kThrottleIncrement) {
    return ControlRows::BuildThrottleIncrementRow(comboCaches_[row.kind], row.id, row.label, row.description,
                                                  scheme.GetFloatByKind(row.kind));
  }
  if (SliderOf(row.kind) != nullptr) {
    return ControlRows::BuildSliderRow(sliderCaches_[row.kind], row.id, row.label, row.description,
                                       scheme.GetFloatByKind(row.kind));
  }
  if (IsToggle(row.kind)) {
    return ControlRows::BuildToggleRow(toggleCaches_[row.kind], row.id, row.label, row.description,
                                       scheme.GetBoolByKind(row.kind));
  }
  // A kind with no row of its own gives null, which OnMovieOpened and SendUpdates leave out.
  return nullptr;
}

void ControlBindingsScreenActivity::SendKeyRow(const BindingRow& row) {
  if (Proxy() == nullptr) return;
  Proxy()->UpdateOption(KeyRow(row));
  if (UIValueRef child = ToggleModeRow(row)) Proxy()->UpdateOption(child);
}

void ControlBindingsScreenActivity::SendAxisRow(const BindingRow& row) {
  if (Proxy() == nullptr) return;
  Proxy()->UpdateOption(AxisRow(row));
  Proxy()->UpdateOption(InvertRow(row));
}

void ControlBindingsScreenActivity::SendOption(uint32_t kind) {
  if (Proxy() == nullptr) return;
  for (const OptionRow& row : options_) {
    if (row.kind == kind) Proxy()->UpdateOption(OptionRowOf(row));
  }
}

// --- opening, updates ---------------------------------------------------------

void ControlBindingsScreenActivity::OnMovieOpened() {
  OptionsScreen::OnMovieOpened();
  if (Proxy() == nullptr) return;
  if (input_ != nullptr) cancel_ = input_->GetControl(kCancelBinding);
  // The flag keeps the listener from being added twice if the movie opens again.
  if (bindings_ != nullptr && !listening_) {
    bindings_->AddListener(this);
    listening_ = true;
  }
  // A copy, not a reference, since edits change the live preset. ReportChangedBindings compares
  // against it, while OnCancel uses the name and index stored below to find the way back.
  snapshot_ = Scheme();
  openedIndex_ = bindings_ != nullptr ? bindings_->CurrentPreset() : -1;
  const PresetRecord* opened = bindings_ != nullptr ? bindings_->GetPreset(openedIndex_) : nullptr;
  openedPreset_ = opened != nullptr ? opened->name : oStringA();
  // An upper bound: one preset row, one heading per section and two rows per entry, for a key with
  // its toggle row or an axis with its invert row. Sections of 3 and 2 rows give 1 + 7 + 5 = 13.
  uint32_t rowCount = 1;
  for (const Section& section : sections_) rowCount += 1 + static_cast<uint32_t>(section.rows.size()) * 2;
  UIRef<UIValueArray> rows = UIValueArray::Create(rowCount);
  if (!rows) return;
  rows->Append(PresetRow());
  for (const Section& section : sections_) {
    rows->Append(OptionRows::HeadingRow(section.heading));
    for (const uint32_t at : section.rows) {
      const Entry& entry = order_[at];
      if (entry.kind == RowKind::kKey) {
        rows->Append(KeyRow(keyRows_[entry.index]));
        if (UIValueRef child = ToggleModeRow(keyRows_[entry.index])) rows->Append(child);
      } else if (entry.kind == RowKind::kAxis) {
        rows->Append(AxisRow(axisRows_[entry.index]));
        rows->Append(InvertRow(axisRows_[entry.index]));
      } else if (UIValueRef row = OptionRowOf(options_[entry.index])) {
        rows->Append(row);
      }
    }
  }
  Send(Proxy(), "SetData", OptionRows::OptionsListDialog(ScreenRecords::Text(Param(0)), UIValueRef(rows)));
  Proxy()->Show();
  // Set only after SetData, so OnBindingsChanged sends no updates for rows the movie has not
  // received. If the array could not be made, it stays false.
  dataSent_ = true;
}

void ControlBindingsScreenActivity::OnMovieClosing() {
  // The capture and the listener end before the base class closes, so neither goes on working for
  // a movie that is leaving.
  ResetCapture();
  cancel_.Reset();
  if (listening_ && bindings_ != nullptr) bindings_->RemoveListener(this);
  listening_ = false;
  dataSent_ = false;
  OptionsScreen::OnMovieClosing();
}

void ControlBindingsScreenActivity::OnBindingsChanged() {
  if (dataSent_) SendUpdates();
}

// Sends fresh values for rows the movie already has: the preset row, then keys, axes and options
// as separate batches. If the array of one batch cannot be made, Send drops that batch and the
// others still go out.
void ControlBindingsScreenActivity::SendUpdates() {
  if (Proxy() == nullptr) return;
  Proxy()->UpdateOption(PresetRow());
  UIRef<UIValueArray> keys = UIValueArray::Create(static_cast<uint32_t>(keyRows_.size() * 2));
  for (const BindingRow& row : keyRows_) {
    if (!keys) break;
    keys->Append(KeyRow(row));
    if (UIValueRef child = ToggleModeRow(row)) keys->Append(child);
  }
  Send(Proxy(), "UpdateData", UIValueRef(keys));
  UIRef<UIValueArray> axes = UIValueArray::Create(static_cast<uint32_t>(axisRows_.size() * 2));
  for (const BindingRow& row : axisRows_) {
    if (!axes) break;
    axes->Append(AxisRow(row));
    axes->Append(InvertRow(row));
  }
  Send(Proxy(), "UpdateData", UIValueRef(axes));
  UIRef<UIValueArray> settings = UIValueArray::Create(static_cast<uint32_t>(std::size(kUpdateOrder)));
  // Options go out in the order of kUpdateOrder, not that of the record; a kind the record does
  // not list adds nothing.
  for (const uint32_t kind : kUpdateOrder) {
    for (const OptionRow& row : options_) {
      if (row.kind != kind || !settings) continue;
      if (UIValueRef made = OptionRowOf(row)) settings->Append(made);
    }
  }
  Send(Proxy(), "UpdateData", UIValueRef(settings));
}

// --- option events ------------------------------------------------------------

const ControlBindingsScreenActivity::BindingRow* ControlBindingsScreenActivity::FindKeyRow(int32_t id) const {
  // The pointer stays good while the screen lives, because keyRows_ is filled only by ReadRecord,
  // which the constructor runs.
  for (const BindingRow& row : keyRows_) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

const ControlBindingsScreenActivity::BindingRow* ControlBindingsScreenActivity::FindAxisRow(int32_t id) const {
  for (const BindingRow& row : axisRows_) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

void ControlBindingsScreenActivity::OnBoolOptionChanged(int32_t option, bool value) {
  // The id decides what the value means: the inversion for an axis row, the toggle mode for a key
  // row, and otherwise the toggle whose cached row has this id. Bindings are read, changed in one
  // field and written back, so their codes stay as they were.
  if (const BindingRow* row = FindAxisRow(option)) {
    ControlSchemeSettings* scheme = BeginPresetEdit();
    if (scheme == nullptr) return;
    AxisBinding binding;
    scheme->FindAxis(row->name, &binding);
    binding.inverted = value;
    scheme->SetAxis(row->name, binding);
    return;
  }
  if (const BindingRow* row = FindKeyRow(option)) {
    ControlSchemeSettings* scheme = BeginPresetEdit();
    if (scheme == nullptr) return;
    ButtonBinding binding;
    scheme->FindButton(row->name, &binding);
    binding.toggleOn = value;
    scheme->SetButton(row->name, binding);
    return;
  }
  for (const uint32_t kind : kToggles) {
    const ControlRows::RowCache& cache = toggleCaches_[kind];
    // An id in a cache counts only once its row has been built.
    if (!cache.built || cache.id != option) continue;
    if (ControlSchemeSettings* scheme = BeginPresetEdit()) scheme->SetBoolByKind(kind, value);
    return;
  }
}

void ControlBindingsScreenActivity::OnUintOptionChanged(int32_t option, uint32_t value) {
  if (option == 0) {
    if (bindings_ == nullptr || value >= static_cast<uint32_t>(bindings_->PresetCount())) {
      ObjectLogFormat(0, "UI: control preset %u is not one of the list; nothing changed", value);
      return;
    }
    bindings_->SelectPreset(static_cast<int32_t>(value));
    // Another preset can change the value of any row, so all of them are sent again.
    SendUpdates();
    return;
  }
  for (const OptionRow& row : options_) {
    if (row.id != option) continue;
    const ControlRows::ComboCache& cache = comboCaches_[row.kind];
    // The value comes from the movie and is used as an index, so it is checked first. The throttle
    // branch uses the same index in kThrottleIncrementValues, whose order must therefore match the
    // entries.
    if (!cache.built || value >= cache.entries.size()) return;
    if (row.kind == Kind::kUnused) {
      // Goes to the player's options without BeginPresetEdit, so choosing a gunsight mode does not
      // switch the preset to Custom.
      if (player_ != nullptr) player_->SetGunsightMode(cache.entries[value].match);
    } else if (row.kind == Kind::kThrottleIncrement) {
      if (ControlSchemeSettings* scheme = BeginPresetEdit()) {
        scheme->SetFloatByKind(row.kind, ControlRows::kThrottleIncrementValues[value]);
      }
    } else if (ControlSchemeSettings* scheme = BeginPresetEdit()) {
      scheme->SetTextByKind(row.kind, cache.entries[value].match);
    }
    return;
  }
}

void ControlBindingsScreenActivity::OnFloatOptionChanged(int32_t option, float value) {
  for (const SliderKind& slider : kSliders) {
    const ControlRows::SliderCache& cache = sliderCaches_[slider.kind];
    if (!cache.built || cache.id != option) continue;
    if (ControlSchemeSettings* scheme = BeginPresetEdit()) {
      // Turns the movie's slider position back into a setting, with the range the row was built
      // with.
      scheme->SetFloatByKind(slider.kind, ControlRows::SliderValue(value, cache.minimum, cache.maximum, cache.exponent,
                                                                   slider.ownExponent));
    }
    return;
  }
  // A float event with an axis row's id is its deadzone, from 0 to 1. Sliders and axis rows take
  // their ids from one counter, so the two lookups cannot both match.
  if (const BindingRow* row = FindAxisRow(option)) {
    ControlSchemeSettings* scheme = BeginPresetEdit();
    if (scheme == nullptr) return;
    AxisBinding binding;
    scheme->FindAxis(row->name, &binding);
    binding.deadzone = ControlRows::SliderValue(value, 0.0f, 1.0f, 1.0f, false);
    scheme->SetAxis(row->name, binding);
  }
}

// --- capture ------------------------------------------------------------------

void ControlBindingsScreenActivity::OnBindingOptionSelected(int32_t option, int32_t binding) {
  // A selection made while a capture runs is ignored; accepting it would turn the running capture
  // to another row.
  if (state_ != CaptureState::kIdle) return;
  if (FindKeyRow(option) == nullptr || (binding != 0 && binding != 1)) {
    ObjectLogFormat(0, "UI: binding %d of row %d is not one to capture", binding, option);
    return;
  }
  state_ = CaptureState::kWaiting;
  // Presses that fall within this wait are not captured. The rest values are taken below at once,
  // not when the wait ends.
  wait_ = kCaptureWait;
  captureId_ = option;
  captureSlot_ = binding;
  captureAxis_ = false;
  capture_.Begin(ReadInputs().axes);
}

void ControlBindingsScreenActivity::OnAxisOptionSelected(int32_t option) {
  if (state_ != CaptureState::kIdle) return;
  if (FindAxisRow(option) == nullptr) {
    ObjectLogFormat(0, "UI: row %d is not an axis row", option);
    return;
  }
  // An axis row starts without a wait, since FindMovedAxis looks only at movement away from the
  // rest values taken below and ordinary button presses do not count.
  state_ = CaptureState::kCapturing;
  captureId_ = option;
  captureSlot_ = -1;
  captureAxis_ = true;
  capture_.Begin(ReadInputs().axes);
}

// Lists the inputs in watcher order. The watchers do not change after the constructor, so an index
// means the same input in Begin and in later calls, which the rest values and captured entries
// depend on.
CaptureInputs ControlBindingsScreenActivity::ReadInputs() const {
  CaptureInputs inputs;
  inputs.buttons.reserve(keyWatchers_.size());
  for (uint32_t i = 0; i < keyWatchers_.size(); ++i) {
    const ControlSet& watcher = *keyWatchers_[i];
    inputs.buttons.push_back({keyCodes_[i], static_cast<float>(watcher.PressesThisFrame()), watcher.Held()});
  }
  inputs.axes.reserve(axisWatchers_.size());
  for (const std::unique_ptr<PhysicalControl>& watcher : axisWatchers_) {
    // Each axis watcher was given exactly one code, so the first is the only one.
    inputs.axes.push_back({watcher->Codes().codes[0], watcher->Value()});
  }
  if (freeAxis_) inputs.freeAxes.push_back({freeAxis_->Codes().codes[0], freeAxis_->Value()});
  return inputs;
}

void ControlBindingsScreenActivity::ResetCapture() {
  state_ = CaptureState::kIdle;
  wait_ = 0.0f;
  captureId_ = 0;
  captureSlot_ = -1;
  captureAxis_ = false;
  capture_.Reset();
}

bool ControlBindingsScreenActivity::Update(float seconds) {
  UpdateCapture(seconds);
  return false;  // the screen stays in its list while open
}

bool ControlBindingsScreenActivity::FindMovedAxis(uint32_t* code, bool* negative) const {
  return capture_.FindMovedAxis(ReadInputs().axes, code, negative);
}

bool ControlBindingsScreenActivity::CaptureBinding(KeyCombo* out) { return capture_.Capture(ReadInputs(), out); }

// Takes one step per update: waiting counts down, capturing looks for cancel and then for input,
// and releasing resets and tells the movie. A new state is acted on in the next update, so the
// lock is released one update after the binding was written.
void ControlBindingsScreenActivity::UpdateCapture(float seconds) {
  switch (state_) {
    case CaptureState::kIdle:
      break;
    case CaptureState::kWaiting:
      wait_ -= seconds;
      if (wait_ <= 0.0f) state_ = CaptureState::kCapturing;
      break;
    case CaptureState::kCapturing: {
      // At most one of the two rows is set, depending on which kind of row started the capture.
      const BindingRow* keyRow = captureAxis_ ? nullptr : FindKeyRow(captureId_);
      const BindingRow* axisRow = captureAxis_ ? FindAxisRow(captureId_) : nullptr;
      // Tested before the inputs are read, so a press of cancel empties the binding instead of
      // being captured as the new one.
      if (cancel_ && cancel_->presses > 0) {
        ControlSchemeSettings* scheme = BeginPresetEdit();
        // Set before scheme is tested, so the capture ends and the movie's lock is released even
        // when no preset can be edited.
        state_ = CaptureState::kReleasing;
        bool cleared = false;
        if (scheme != nullptr && axisRow != nullptr) {
          AxisBinding binding;
          scheme->FindAxis(axisRow->name, &binding);
          cleared = binding.code != 0;
          binding.code = 0;
          scheme->SetAxis(axisRow->name, binding);
          SendAxisRow(*axisRow);
        } else if (scheme != nullptr && keyRow != nullptr) {
          ButtonBinding binding;
          scheme->FindButton(keyRow->name, &binding);
          // Refers into the local copy of the binding; the change reaches the scheme only with
          // SetButton below.
          KeyCombo& slot = captureSlot_ == 0 ? binding.primary : binding.secondary;
          cleared = !slot.IsEmpty();
          slot.Clear();
          scheme->SetButton(keyRow->name, binding);
          SendKeyRow(*keyRow);
        }
        if (cleared) Sound(kOverwriteSound);
        break;
      }
      if (axisRow != nullptr) {
        uint32_t code = 0;
        bool negative = false;
        if (!FindMovedAxis(&code, &negative)) break;
        // An axis 0x0030 moved below its rest is bound as 0xC030; moved above, it stays 0x0030.
        const uint32_t withDirection = negative ? (code | BindingCapture::kNegative) : code;
        ControlSchemeSettings* scheme = BeginPresetEdit();
        state_ = CaptureState::kReleasing;
        if (scheme == nullptr) break;
        // Other rows give up the axis before this one takes it. The edited row is passed over, so
        // binding it to its own axis again reports no loss for it.
        const bool removed = ReportUnassignedAxis(*axisRow, withDirection);
        AxisBinding binding;
        scheme->FindAxis(axisRow->name, &binding);
        const bool replaced = binding.code != 0;
        binding.code = withDirection;
        scheme->SetAxis(axisRow->name, binding);
        SendAxisRow(*axisRow);
        Sound(replaced || removed ? kOverwriteSound : kBoundSound);
      } else if (keyRow != nullptr) {
        KeyCombo combo;
        // False while no input has come or the chord is still held; the state stays and the next
        // update tries again.
        if (!CaptureBinding(&combo)) break;
        ControlSchemeSettings* scheme = BeginPresetEdit();
        state_ = CaptureState::kReleasing;
        if (scheme == nullptr) break;
        const bool removed = ReportUnassignedKey(*keyRow, combo);
        ButtonBinding binding;
        scheme->FindButton(keyRow->name, &binding);
        KeyCombo& slot = captureSlot_ == 0 ? binding.primary : binding.secondary;
        const bool replaced = !slot.IsEmpty();
        slot = combo;
        scheme->SetButton(keyRow->name, binding);
        SendKeyRow(*keyRow);
        // The overwrite sound plays when this slot already held something or another row lost its
        // binding, and the plain one only when neither happened.
        Sound(replaced || removed ? kOverwriteSound : kBoundSound);
      } else {
        // With no matching row there is nothing to capture, so the lock is simply given back.
        state_ = CaptureState::kReleasing;
      }
      break;
    }
    case CaptureState::kReleasing:
      ResetCapture();
      if (UIMovieInterface* movie = Binding().Interface()) movie->Invoke("ReleaseBindingLock", UIRef<UIValueArray>());
      break;
  }
}

bool ControlBindingsScreenActivity::ReportUnassignedKey(const BindingRow& edited, const KeyCombo& combo) {
  // Only a single axis code counts as an axis here. A chord of a button and an axis passes 0,
  // which leaves the axis rows alone.
  const uint32_t axis =
      combo.count == 1 && ControlCode::GetKind(combo.codes[0]) == ControlCode::kKindAxis ? combo.codes[0] : 0;
  return Unassign(edited, BindingTexts::ControlComboText(combo), &combo, axis);
}

bool ControlBindingsScreenActivity::ReportUnassignedAxis(const BindingRow& edited, uint32_t code) {
  // The text names the axis without its direction, while the code keeps it. The null combination
  // makes Unassign look for key slots that use the axis instead of equal combinations.
  return Unassign(edited, BindingTexts::ControlToken(WithoutDirection(code)), nullptr, code);
}

// Takes a newly bound control away from the other rows in an overlapping group. Given a
// combination, a key slot is cleared only when it is equal, so binding A+B leaves a row on A alone
// as it was. Axis rows are looked at only when axis is not 0. The rows that lost something are
// sent again and named in one message, and the result tells whether there were any.
bool ControlBindingsScreenActivity::Unassign(const BindingRow& edited, const oStringW& control, const KeyCombo* combo,
                                             uint32_t axis) {
  ControlSchemeSettings* scheme = BeginPresetEdit();
  if (scheme == nullptr) return false;
  // Collected first and sent after both loops, so that one message can name them all. lostIsKey
  // runs parallel to lost and tells which kind of row to send.
  std::vector<const BindingRow*> lost;
  std::vector<bool> lostIsKey;
  for (const BindingRow& row : keyRows_) {
    if (&row == &edited || !SameGroup(row.group, edited.group)) continue;
    ButtonBinding binding;
    if (!scheme->FindButton(row.name, &binding)) continue;
    bool took = false;
    if (combo != nullptr) {
      took = binding.primary.ClearIfEqual(*combo);
      // The call stands to the left of || so that it runs even when the primary slot was cleared;
      // the other way round, the secondary slot would be skipped.
      took = binding.secondary.ClearIfEqual(*combo) || took;
    } else if (axis != 0) {
      // An axis half bound as a button is taken with the axis.
      took = binding.primary.ClearIfUses(axis);
      took = binding.secondary.ClearIfUses(axis) || took;
    }
    if (!took) continue;
    scheme->SetButton(row.name, binding);
    lost.push_back(&row);
    lostIsKey.push_back(true);
  }
  for (const BindingRow& row : axisRows_) {
    if (&row == &edited || axis == 0 || !SameGroup(row.group, edited.group)) continue;
    AxisBinding binding;
    if (!scheme->FindAxis(row.name, &binding) || binding.code == 0) continue;
    // Directions are ignored: a row bound to 0xC030 loses its axis to a new binding of 0x0030.
    if (WithoutDirection(binding.code) != WithoutDirection(axis)) continue;
    binding.code = 0;
    scheme->SetAxis(row.name, binding);
    lost.push_back(&row);
    lostIsKey.push_back(false);
  }
  if (lost.empty()) return false;
  std::vector<oStringA> names;
  for (uint32_t i = 0; i < lost.size(); ++i) {
    names.push_back(lost[i]->name);
    if (lostIsKey[i]) {
      SendKeyRow(*lost[i]);
    } else {
      SendAxisRow(*lost[i]);
    }
  }
  Send(Proxy(), "DisplayInfo", UIValue::MakeWideString(BindingTexts::UnassignedMessage(control, names)));
  return true;
}

void ControlBindingsScreenActivity::Sound(const char* name) {
  if (sound_ != nullptr) sound_->PostEvent(name);
}

// --- leaving ------------------------------------------------------------------

void ControlBindingsScreenActivity::ReportChangedBindings() {
  if (telemetry_ == nullptr) return;
  const ControlSchemeSettings& now = Scheme();
  // Compares settings, not edits, so choosing another preset reports the rows that differ between
  // the two.
  for (const BindingRow& row : keyRows_) {
    ButtonBinding before, after;
    snapshot_.FindButton(row.name, &before);
    now.FindButton(row.name, &after);
    // A key row gives at most one report, and a changed primary slot hides a changed secondary
    // one. Only the first code of each combination is passed on.
    if (before.primary != after.primary) {
      telemetry_->ReportInputRebinding(row.name, before.primary.codes[0], after.primary.codes[0]);
    } else if (before.secondary != after.secondary) {
      telemetry_->ReportInputRebinding(row.name, before.secondary.codes[0], after.secondary.codes[0]);
    }
  }
  for (const BindingRow& row : axisRows_) {
    AxisBinding before, after;
    snapshot_.FindAxis(row.name, &before);
    now.FindAxis(row.name, &after);
    // A change of inversion or deadzone alone is reported as well, with the same code before and
    // after.
    if (before.code != after.code || before.inverted != after.inverted || before.deadzone != after.deadzone) {
      telemetry_->ReportInputRebinding(row.name, before.code, after.code);
    }
  }
}

void ControlBindingsScreenActivity::OnSave() { Confirm(); }

void ControlBindingsScreenActivity::Confirm() {
  ReportChangedBindings();
  if (bindings_ != nullptr) {
    const int32_t current = bindings_->CurrentPreset();
    const PresetRecord* preset = bindings_->GetPreset(current);
    const oStringA name = preset != nullptr ? preset->name : oStringA();
    // Compared by name, so an edit that moved the player from another preset to Custom also counts
    // as a preset change.
    if (telemetry_ != nullptr && name != openedPreset_) telemetry_->ReportInputPresetChange(openedPreset_, name);
    // A user preset is written out under its own name; any other is only selected again.
    if (bindings_->IsUserPreset(current)) {
      bindings_->SaveCurrentAs(name);
    } else {
      bindings_->SelectPreset(current);
    }
  }
  Return();
}

void ControlBindingsScreenActivity::OnCancel() {
  ResetCapture();
  if (bindings_ != nullptr) {
    // The edits were made in the loaded presets, so the list is read again before the opening
    // choice is restored.
    bindings_->Reload();
    int32_t index = -1;
    // Searched by name, because the index may have shifted if Custom was added meanwhile. If the
    // name is empty or no longer found, the index from the opening is used.
    for (int32_t i = 0; i < bindings_->PresetCount() && !openedPreset_.IsEmpty(); ++i) {
      const PresetRecord* preset = bindings_->GetPreset(i);
      if (preset != nullptr && preset->name == openedPreset_) index = i;
    }
    bindings_->SelectPreset(index >= 0 ? index : openedIndex_);
  }
  Return();
}
