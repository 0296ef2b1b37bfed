/*
 * Builds the option lists that the movie shows and turns its change events back into settings. The
 * base class fetches the proxy, attaches the handlers and handles leaving; the language and audio
 * screens open through it first and fill their list only if it left a proxy. The language screen
 * holds an index until it is saved, while the audio screen edits a working copy and applies it on
 * every change. Audio rows, their record words and their events are tied together by option ids,
 * so a change to one of these has to be carried through the others.
 */
#include "game/screens/options_screens.h"

#include <strings.h>

#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/activities/code_state_machine.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/stellar_resource_manager.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_screen_proxy.h"
#include "game/audio/audio_settings_component.h"
#include "game/interfaces/commander_data_service.h"
#include "game/screens/screen_records.h"

namespace {

// A volume from the movie's slider (0 to 1) as a percentage in 0..100.
float Percent(float value) {
  const float percent = value * 100.0f;
  // Written as a negated test so that a NaN, which fails every comparison, also ends as 0. A value
  // of 0.5 gives 50, 1.2 gives 100 and -0.1 gives 0.
  if (!(percent > 0.0f)) return 0.0f;
  return percent < 100.0f ? percent : 100.0f;
}

}  // namespace

namespace OptionRows {

UIValueRef HeadingRow(const char* label) {
  UIRef<UIDataObject> row = UIDataObject2::Create();
  if (row.Get() == nullptr) return nullptr;
  row->SetStringField(0, "label", label);
  row->SetIntField(1, "type", -1);
  return UIValueRef(row);
}

UIValueRef ValueRow(int32_t callbackId, const char* label, int32_t type, UIValueRef initialValue,
                    const char* description, bool selectable) {
  // The numbers below are the slots of a six-field object, so a seventh field would need another
  // object type as well as a new number.
  UIRef<UIDataObject> row = UIDataObject6::Create();
  if (row.Get() == nullptr) return nullptr;
  row->SetIntField(0, "callbackID", callbackId);
  row->SetStringField(1, "label", label);
  row->SetBoolField(2, "selectable", selectable);
  row->SetIntField(3, "type", type);
  row->SetValue(4, "initialValue", std::move(initialValue));
  row->SetStringField(5, "description", description);
  return UIValueRef(row);
}

UIValueRef OptionsListDialog(const char* title, UIValueRef rows) {
  UIRef<UIDataObject> data = UIDataObject2::Create();
  if (data.Get() == nullptr) return nullptr;
  data->SetStringField(0, "title", title);
  data->SetValue(1, "optionsList", std::move(rows));
  return UIValueRef(data);
}

}  // namespace OptionRows

using OptionRows::HeadingRow;
using OptionRows::OptionsListDialog;
using OptionRows::ValueRow;

// --- OptionsScreen ------------------------------------------------------------

OptionsScreen::OptionsScreen(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      params_(owner != nullptr ? owner->LookupInterface<GenericParamTable>() : nullptr),
      handlers_(static_cast<IUIOptionsEvents*>(this), &UIHandlerSets::AddOptionsHandlers) {}

// The handlers refer to this object, so they are detached here too in case the movie never
// reported its closing.
OptionsScreen::~OptionsScreen() { handlers_.Detach(Binding().Interface()); }

void OptionsScreen::OnMovieOpened() {
  proxy_ = Binding().GetProxy<OptionsProxy>();
  // Without a proxy the handlers stay unattached, and the derived screens read the null Proxy() as
  // the sign to stop.
  if (proxy_ == nullptr) return;
  handlers_.Attach(Binding().Interface());
}

void OptionsScreen::OnMovieClosing() {
  handlers_.Detach(Binding().Interface());
  proxy_ = nullptr;
}

void OptionsScreen::Return() {
  const ParamValueRef value = params_ != nullptr ? params_->Get(kBackStateName) : ParamValueRef();
  // Kinds are compared by address. This has to come before the cast below, which would otherwise
  // read a parameter of another kind as text.
  if (!value || &value->GetKind() != &ParamText::Kind()) return;
  const oStringA& name = static_cast<const TypedParamValue<ParamText>*>(value.Get())->value;
  if (!name.IsEmpty() && StateMachine() != nullptr) StateMachine()->GoToStateByName(name.Text());
}

// --- LocalisationOptionsScreenActivity ----------------------------------------

LocalisationOptionsScreenActivity::LocalisationOptionsScreenActivity(IActivityOwner* owner, const uint32_t* block,
                                                                     uint32_t words)
    : OptionsScreen(owner, block, words),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr),
      groups_(owner != nullptr ? owner->LookupInterface<IStellarResourceGroups>() : nullptr) {}

void LocalisationOptionsScreenActivity::OnMovieOpened() {
  OptionsScreen::OnMovieOpened();
  if (Proxy() == nullptr) return;
  // A missing resource service is treated as an empty list: the row is still sent, with no entries
  // and index 0.
  const oArray<StartupLanguagePair>* languages = groups_ != nullptr ? &groups_->GetMainList() : nullptr;
  const uint32_t count = languages != nullptr ? languages->Count() : 0;
  const oStringA current = commanders_ != nullptr ? commanders_->GetPlayerLanguageKey() : oStringA();
  UIRef<UIValueArray> entries = UIValueArray::Create(count);
  uint32_t shown = 0;
  bool found = false;
  for (uint32_t i = 0; i < count; ++i) {
    const oStringA& name = (*languages)[i].name;
    if (entries) entries->Append(UIValue::MakeText(("$LanguageName_" + std::string(name.Text()) + ";").c_str()));
    // The found flag is needed because 0 is both a real match and the fallback. If the third name
    // is the first to match, shown becomes 2, and later matches don't move it.
    if (!found && strcasecmp(name.Text(), current.Text()) == 0) {
      shown = i;
      found = true;
    }
  }
  // Saving without a change keeps the language shown.
  selectedLanguage_ = shown;
  UIRef<UIValueArray> rows = UIValueArray::Create(1);
  if (rows) {
    rows->Append(UIData::MakeOptionRow(static_cast<int32_t>(Param(1)), ScreenRecords::Text(Param(2)), true, shown,
                                       UIValueRef(entries), ""));
  }
  const UIValueRef data = OptionsListDialog(ScreenRecords::Text(Param(0)), UIValueRef(rows));
  if (data) Proxy()->Invoke("SetData", data);
  Proxy()->Show();
}

void LocalisationOptionsScreenActivity::OnSave() {
  const oArray<StartupLanguagePair>* languages = groups_ != nullptr ? &groups_->GetMainList() : nullptr;
  // With an empty list even the initial selection 0 fails this test, so saving then neither sets a
  // language nor leaves the screen.
  if (languages == nullptr || selectedLanguage_ >= languages->Count()) {
    // Static, so the message is logged once for the whole run, not once for each screen or each
    // save.
    static bool said = false;
    if (!said) ObjectLogFormat(0, "UI: language %u is not one of the list; nothing changed", selectedLanguage_);
    said = true;
    return;
  }
  if (commanders_ != nullptr) commanders_->SetPlayerLanguageKey((*languages)[selectedLanguage_].name);
  if (StateMachine() != nullptr) StateMachine()->GoToStateByName(kChangeLanguage);
}

// --- AudioOptionsScreenActivity -----------------------------------------------

namespace {

// The kind decides how many record words a row uses: a heading one from the block after the title,
// the others a label and a description, and a combo its entries as well.
enum class AudioRowKind { kHeading, kFloat, kCombo, kBool };

// One line of the layout that MakeRows walks. Heading ids number the headings from 0 and are
// separate from the option ids, so heading 0 and float 0 don't clash.
struct AudioRow {
  AudioRowKind kind;
  int32_t id;  // the heading's number for a heading
  uint32_t entries;
};

// The rows in the order they are shown.
std::vector<AudioRow> AudioRows() {
  // This order is also the order in which MakeRows reads the record, so moving, adding or removing
  // a row shifts the words of the rows after it. The 61 rows are 5 headings, 4 floats, 3 combos
  // and 49 bools. Together with the title they use 125 words: 6 for title and headings, 112 for
  // labels and descriptions, 7 for combo entries.
  std::vector<AudioRow> rows = {{AudioRowKind::kHeading, 0, 0}, {AudioRowKind::kFloat, 0, 0},
                                {AudioRowKind::kCombo, 1, 2},   {AudioRowKind::kHeading, 1, 0},
                                {AudioRowKind::kFloat, 2, 0},   {AudioRowKind::kCombo, 3, 2}};
  for (int32_t id = 4; id <= 10; ++id) rows.push_back({AudioRowKind::kBool, id, 0});
  rows.push_back({AudioRowKind::kHeading, 2, 0});
  rows.push_back({AudioRowKind::kCombo, 11, 3});
  rows.push_back({AudioRowKind::kHeading, 3, 0});
  rows.push_back({AudioRowKind::kFloat, 13, 0});
  rows.push_back({AudioRowKind::kHeading, 4, 0});
  rows.push_back({AudioRowKind::kFloat, 14, 0});
  for (int32_t id = 15; id <= 56; ++id) rows.push_back({AudioRowKind::kBool, id, 0});
  return rows;
}

// Returns a pointer into the given values, or null for an id without a volume. MakeRows uses the
// result unchecked, so a new float row in AudioRows needs a case here.
AudioBusSettings* BusOfVolume(AudioSettingsValues& values, int32_t id) {
  switch (id) {
    case 0:
      return &values.audioBus;
    case 2:
      return &values.musicBus;
    case 13:
      return &values.playerCommsBus;
    case 14:
      return &values.shipVoiceBus;
    default:
      return nullptr;
  }
}

// Maps an id to its flag by subtracting the start of its range: 10 is musicEnabled[6], 15 is
// calloutsEnabled[0] and 56 is calloutsEnabled[41]. Ids outside the ranges give null. Id 12 has a
// flag but no row. Each bool row in AudioRows must be covered, because MakeRows dereferences the
// result unchecked.
uint32_t* FlagOf(AudioSettingsValues& values, int32_t id) {
  if (id >= 4 && id <= 10) return &values.musicEnabled[id - 4];
  if (id == 12) return &values.reserved;
  if (id >= 15 && id <= 56) return &values.calloutsEnabled[id - 15];
  return nullptr;
}

}  // namespace

AudioOptionsScreenActivity::AudioOptionsScreenActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : OptionsScreen(owner, block, words),
      audioSettings_(owner != nullptr ? owner->LookupInterface<IAudioSettings>() : nullptr) {}

void AudioOptionsScreenActivity::OnMovieOpened() {
  OptionsScreen::OnMovieOpened();
  if (Proxy() == nullptr) return;
  // Refills the copy at each opening, which also drops edits left in it by a cancelled visit. It
  // has to come before MakeRows, which reads the copy.
  if (audioSettings_ != nullptr) audioSettings_->GetCustom(working_);
  const UIValueRef data = OptionsListDialog(ScreenRecords::Text(Param(0)), MakeRows());
  if (data) Proxy()->Invoke("SetData", data);
  Proxy()->Show();
}

UIValueRef AudioOptionsScreenActivity::MakeRows() {
  const std::vector<AudioRow> layout = AudioRows();
  UIRef<UIValueArray> rows = UIValueArray::Create(static_cast<uint32_t>(layout.size()));
  if (rows.Get() == nullptr) return nullptr;
  // A running position in the record. Float 0 takes words 6 and 7, combo 1 takes 8 and 9 and its
  // entries 10 and 11, and float 2 goes on at 12.
  uint32_t next = 6;  // after the title and the five headings
  for (const AudioRow& row : layout) {
    if (row.kind == AudioRowKind::kHeading) {
      // Headings are found by number, heading 0 in word 1 and heading 4 in word 5, and leave the
      // running position alone.
      rows->Append(HeadingRow(ScreenRecords::Text(Param(1 + static_cast<uint32_t>(row.id)))));
      continue;
    }
    const char* label = ScreenRecords::Text(Param(next++));
    const char* description = ScreenRecords::Text(Param(next++));
    switch (row.kind) {
      case AudioRowKind::kFloat:
        // The reverse of Percent: a stored 75 is shown as 0.75.
        rows->Append(ValueRow(row.id, label, 1, UIValue::MakeFloat(BusOfVolume(working_, row.id)->volume / 100.0f),
                              description));
        break;
      case AudioRowKind::kBool:
        rows->Append(ValueRow(row.id, label, 0, UIValue::MakeBool(*FlagOf(working_, row.id) != 0), description));
        break;
      default: {
        UIRef<UIValueArray> entries = UIValueArray::Create(row.entries);
        for (uint32_t i = 0; i < row.entries; ++i) {
          if (entries) entries->Append(UIValue::MakeText(ScreenRecords::Text(Param(next))));
          // Advances even when the entries array could not be made, so the rows that follow still
          // read their own words.
          ++next;
        }
        uint32_t chosen = 0;
        // The muted flag serves directly as the entry index, so the record's first entry stands
        // for not muted and its second for muted.
        if (row.id == 1) chosen = working_.audioBus.muted;
        if (row.id == 3) chosen = working_.musicBus.muted;
        if (row.id == 11) chosen = working_.dynamicRange == 1 || working_.dynamicRange == 2 ? working_.dynamicRange : 0;
        rows->Append(UIData::MakeOptionRow(row.id, label, true, chosen, UIValueRef(entries), description));
        break;
      }
    }
  }
  return UIValueRef(rows);
}

void AudioOptionsScreenActivity::Push() {
  if (audioSettings_ == nullptr) return;
  // The copy goes in first, because ApplyCustom takes no values of its own.
  audioSettings_->SetCustom(working_);
  audioSettings_->ApplyCustom();
}

void AudioOptionsScreenActivity::OnSave() {
  if (audioSettings_ != nullptr) {
    audioSettings_->SetCustom(working_);
    audioSettings_->Save();
  }
  Return();
}

void AudioOptionsScreenActivity::OnCancel() {
  // Changes were already applied as they were made, so leaving alone would keep them in force. The
  // working copy is not touched here.
  if (audioSettings_ != nullptr) audioSettings_->ReloadAndApply();
  Return();
}

void AudioOptionsScreenActivity::OnBoolOptionChanged(int32_t option, bool value) {
  if (uint32_t* flag = FlagOf(working_, option)) *flag = value ? 1 : 0;
  // Both ids lie in the callout range, so this FlagOf can't return null: 28 is calloutsEnabled[13]
  // and 29 is calloutsEnabled[14].
  if (option == 28) *FlagOf(working_, 29) = value ? 1 : 0;
  Push();
}

void AudioOptionsScreenActivity::OnUintOptionChanged(int32_t option, uint32_t value) {
  if (option == 1) working_.audioBus.muted = value != 0 ? 1 : 0;
  if (option == 3) working_.musicBus.muted = value != 0 ? 1 : 0;
  // A value that is no mode leaves the old one in place. As with an unknown id, the unchanged copy
  // is still pushed.
  if (option == 11 && value < kDynamicRangeModes) working_.dynamicRange = value;
  Push();
}

void AudioOptionsScreenActivity::OnFloatOptionChanged(int32_t option, float value) {
  // An id without a volume changes nothing in the copy. A slider value of 0.4 is stored as 40.
  if (AudioBusSettings* bus = BusOfVolume(working_, option)) bus->volume = Percent(value);
  Push();
}
