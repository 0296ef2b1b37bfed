/*
 * Drives overlay movies that need no input handlers: a vignette, a chat window lent to the comms
 * panel, and two screens that place text. The text screens draw area ids from one shared pool and
 * note each id they take. Closing the movie destroys the areas and empties that list, while the
 * destructor gives back ids still on it if no closing came. Positions and alignments come straight
 * from record words, with floats stored as their bit patterns.
 */
#include "game/screens/overlay_screens.h"

#include <cstring>

#include "engine/activities/activity_owner.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_screen_proxy.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/comms_panel.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/location_state.h"
#include "game/interfaces/random_event_services.h"
#include "game/screens/screen_records.h"

namespace {

// The scenario text movie's methods.
constexpr const char* kTextDisplayMethods[] = {"CreateTextArea", "DestroyTextArea", "SetAlign",
                                               "SetText",        "SetTransform",    nullptr};

using VignetteProxy = ScreenProxy<UIMethodLists::kFrontEndShown>;
using TextDisplayProxy = ScreenProxy<kTextDisplayMethods>;

// Copies the bits instead of converting the number: the word 0x3F800000 becomes 1.0, where a cast
// would give 1065353216.
float FloatWord(uint32_t word) {
  float value = 0.0f;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

}  // namespace

VignetteActivity::VignetteActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie) {}

void VignetteActivity::OnMovieOpened() {
  VignetteProxy* proxy = Binding().GetProxy<VignetteProxy>();
  if (proxy != nullptr) proxy->Invoke("Show", UIValue::MakeInt(static_cast<int32_t>(Param(0))));
}

// --- ChatWindowActivity -------------------------------------------------------

ChatWindowActivity::ChatWindowActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      panel_(owner != nullptr ? owner->LookupInterface<ICommsPanel>() : nullptr) {}

void ChatWindowActivity::OnMovieOpened() {
  // The attached_ test keeps attach and detach in pairs, so a repeated opening does not hand the
  // movie over twice.
  if (panel_ == nullptr || attached_ || Binding().Reference() == nullptr) return;
  panel_->AttachMovie(Binding().Reference());
  attached_ = true;
}

void ChatWindowActivity::OnMovieClosing() {
  // DetachMovie names no movie, so it is called only after this screen's own attach. That also
  // means panel_ can't be null below.
  if (!attached_) return;
  attached_ = false;
  panel_->DetachMovie();
}

// --- TextDisplayActivity ------------------------------------------------------

TextDisplayActivity::TextDisplayActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie), ids_(UIData::TextAreaIds::Share()) {
  const uint32_t count = Param(1);
  // A constructor can't refuse the record, so a fault is kept as text for IsReadyToStart and
  // entryCount_ is left unset.
  if (count > UIData::TextAreaIds::kIds) {
    recordFault_ = oStringA::FromFormat("Text display record: %u texts, at most %u", count, UIData::TextAreaIds::kIds);
    return;
  }
  entries_ = ScreenRecords::Block(Param(0), count, kEntryWords);
  // A count of 0 is valid without a block; the screen then opens with no texts.
  if (count > 0 && entries_ == nullptr) {
    recordFault_ = oStringA::FromFormat("Text display record: its %u texts do not lie in the resource arena", count);
    return;
  }
  // Set only after both checks, so a count above 0 means that entries_ can be read.
  entryCount_ = count;
}

TextDisplayActivity::~TextDisplayActivity() {
  // Gives back the ids alone and makes no call on the movie. After a normal closing the list is
  // already empty.
  for (int32_t id : areas_) ids_->Release(id);
}

bool TextDisplayActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // The record's own fault is reported ahead of the base class's conditions, which are then not
  // asked.
  if (!recordFault_.IsEmpty()) return reporter.AddReason(recordFault_);
  return UiScreenActivity::IsReadyToStart(reporter);
}

void TextDisplayActivity::OnMovieOpened() {
  proxy_ = Binding().GetProxy<TextDisplayProxy>();
  if (proxy_ == nullptr) return;
  for (uint32_t i = 0; i < entryCount_; ++i) {
    // Word 0 is the text, words 1 to 4 the transform as floats, and words 5 and 6 the alignment.
    const uint32_t* entry = entries_ + i * kEntryWords;
    const int32_t id = UIData::CreateTextArea(proxy_, *ids_);
    // Areas made before the ids ran out stay shown; the remaining entries are left out.
    if (id < 0) break;  // every id is in use
    // Noted before anything is sent, so that closing or destruction gives the id back.
    areas_.push_back(id);
    const UIValueRef area = UIValue::MakeUInt(static_cast<uint32_t>(id));
    proxy_->SetTransform(area, UIValue::MakeNumber(FloatWord(entry[1])), UIValue::MakeNumber(FloatWord(entry[2])),
                         UIValue::MakeNumber(FloatWord(entry[3])), UIValue::MakeNumber(FloatWord(entry[4])));
    proxy_->SetText(area, UIValue::MakeText(ScreenRecords::Text(entry[0])));
    proxy_->SetAlign(area, UIValue::MakeUInt(entry[5]), UIValue::MakeUInt(entry[6]));
  }
}

void TextDisplayActivity::OnMovieClosing() {
  // Runs before the proxy is cleared, since destroying an area needs it. The list can only hold
  // ids when there was a proxy to create them.
  for (int32_t id : areas_) UIData::DestroyTextArea(proxy_, *ids_, id);
  areas_.clear();
  proxy_ = nullptr;
}

// --- ScenarioTextDisplayActivity ----------------------------------------------

ScenarioTextDisplayActivity::ScenarioTextDisplayActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      locations_(owner != nullptr ? owner->LookupInterface<ILocationManager>() : nullptr),
      flow_(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr),
      scenario_(owner != nullptr ? owner->LookupInterface<IScenarioService>() : nullptr),
      ids_(UIData::TextAreaIds::Share()) {}

ScenarioTextDisplayActivity::~ScenarioTextDisplayActivity() {
  for (int32_t id : areas_) ids_->Release(id);
}

bool ScenarioTextDisplayActivity::ShowsTutorial() const {
  GameObjectHandle next;
  if (locations_ != nullptr) locations_->GetLocation(&next, 1);
  // False only when the object is going live or later and also offers ILocationState. The
  // interface is asked for only once the first condition holds.
  return !next.IsGoingLiveOrLater() || next.GetInterface<ILocationState>() == nullptr;
}

// Reads six words in a row from first: four floats for the transform, then two for the alignment.
// Show(0) uses words 0 to 5 and Show(7) words 7 to 12, which leaves word 6 as the switch for the
// game mode line.
void ScenarioTextDisplayActivity::Show(uint32_t first, const oStringA& text) {
  const int32_t id = UIData::CreateTextArea(proxy_, *ids_);
  if (id < 0) return;  // every id is in use
  areas_.push_back(id);
  const UIValueRef area = UIValue::MakeUInt(static_cast<uint32_t>(id));
  proxy_->SetTransform(
      area, UIValue::MakeNumber(FloatWord(Param(first))), UIValue::MakeNumber(FloatWord(Param(first + 1))),
      UIValue::MakeNumber(FloatWord(Param(first + 2))), UIValue::MakeNumber(FloatWord(Param(first + 3))));
  proxy_->SetText(area, UIValue::MakeString(text));
  proxy_->SetAlign(area, UIValue::MakeUInt(Param(first + 4)), UIValue::MakeUInt(Param(first + 5)));
}

void ScenarioTextDisplayActivity::OnMovieOpened() {
  proxy_ = Binding().GetProxy<TextDisplayProxy>();
  if (proxy_ == nullptr) return;
  oStringA name;
  // The name is filled in by the middle test, so the order matters. A scenario called "Docking"
  // gives "$Tutorial_Desc_Docking;".
  if (scenario_ != nullptr && scenario_->GetCurrentScenarioName(&name) && ShowsTutorial()) {
    Show(0, oStringA("$Tutorial_Desc_") + name + oStringA(";"));
  }
  // Turns off the game mode line only; a tutorial text shown above stays.
  if (Param(6) == 0) return;
  // Kept when there is no game flow or no mode has been chosen yet.
  const char* mode = "$MENU_tutorials;";
  if (flow_ != nullptr && flow_->IsGameModeChosen()) {
    const uint32_t chosen = flow_->GetGameMode();
    // Any mode other than 2 and 1 counts as solo.
    mode = chosen == 2 ? "$MENU_open_play;" : chosen == 1 ? "$MENU_private_group;" : "$MENU_solo;";
  }
  // The mode is itself a text key placed inside another, so both semicolons are needed: solo gives
  // "$MENU_current_game_mode:#modeName=$MENU_solo;;".
  Show(7, oStringA::FromFormat("$MENU_current_game_mode:#modeName=%s;", mode));
}

void ScenarioTextDisplayActivity::OnMovieClosing() {
  // The areas have to go while proxy_ is still set, and clearing the list keeps the destructor
  // from releasing the same ids again.
  for (int32_t id : areas_) UIData::DestroyTextArea(proxy_, *ids_, id);
  areas_.clear();
  proxy_ = nullptr;
}
