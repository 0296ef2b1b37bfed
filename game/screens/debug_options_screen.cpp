/*
 * Lets a developer pick a control scheme, a ship and a start location, and hands the picks to the
 * game flow and the player's character as the screen closes. The constructor checks the record's
 * two blocks, OnMovieOpened builds the lists and derives the initial choices from the flow, and
 * option events only overwrite the choice indexes. Nothing is applied before OnMovieClosing, which
 * calls ApplyChoices unless Cancel cleared the saved flag. Indexes are stored as they arrive and
 * checked against their lists at that last step.
 */
#include "game/screens/debug_options_screen.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "engine/activities/activity_owner.h"
#include "engine/input/input_manager_interface.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_screen_proxy.h"
#include "galaxy/model/system_address.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/systems/body_frame_location.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/commander_data_service.h"
#include "game/screens/screen_records.h"

namespace debug_options {

constexpr const char* kFlightWord = "flight";
constexpr int32_t kShortestScheme = 6;

// Copies the eight bytes instead of casting the pointer, since a word pointer promises only
// four-byte alignment and a cast would break the aliasing rules.
double ReadDouble(const uint32_t* words) {
  double value;
  std::memcpy(&value, words, sizeof value);
  return value;
}

// Only the low half of word 16 counts: 0x00050001 reads as 1.
uint16_t FlagWord(const uint32_t* entry) { return static_cast<uint16_t>(entry[16] & 0xFFFFu); }

// One log line a kind for a choice that is not one of its list.
void SayOutside(const char* what, uint32_t index) {
  // Shared by every instance for the life of the process, so reopening the screen does not log the
  // same kind again. Any name other than "scheme" or "start" falls into the third slot.
  static bool said[3] = {false, false, false};
  const int kind = std::strcmp(what, "scheme") == 0 ? 0 : std::strcmp(what, "start") == 0 ? 1 : 2;
  if (said[kind]) return;
  said[kind] = true;
  ObjectLogFormat(0, "UI: debug %s %u is not one of the list; that choice is skipped", what, index);
}

UIValueRef ComboRow(int32_t callbackId, const char* label, uint32_t shown, UIValueRef entries) {
  return UIData::MakeOptionRow(callbackId, label, true, shown, std::move(entries), "");
}

}  // namespace debug_options

DebugOptionsScreenActivity::DebugOptionsScreenActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : OptionsScreen(owner, block, words),
      input_(owner != nullptr ? owner->LookupInterface<IInputManager>() : nullptr),
      flow_(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr),
      regions_(owner != nullptr ? owner->LookupInterface<IGalacticRegion>() : nullptr) {
  // The counts are held in locals until both blocks have passed. On a fault the members stay 0, so
  // the loops and index checks elsewhere never reach a null block.
  const uint32_t starts = Param(2);
  const uint32_t ships = Param(4);
  starts_ = ScreenRecords::Block(Param(1), starts, kStartWords);
  ships_ = ScreenRecords::Block(Param(3), ships, 1);
  // A null block is a fault only when entries were announced; a count of 0 simply gives an empty
  // list. The starts are tested first, so one fault at most is kept.
  if (starts > 0 && starts_ == nullptr) {
    recordFault_ = oStringA::FromFormat("Debug options record: its %u starts do not lie in the resource arena", starts);
  } else if (ships > 0 && ships_ == nullptr) {
    recordFault_ = oStringA::FromFormat("Debug options record: its %u ships do not lie in the resource arena", ships);
  } else {
    startCount_ = starts;
    shipCount_ = ships;
  }
}

bool DebugOptionsScreenActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // The stored fault is reported before the base class is asked, so a bad record keeps the screen
  // from starting whatever the base would answer.
  if (!recordFault_.IsEmpty()) return reporter.AddReason(recordFault_);
  return OptionsScreen::IsReadyToStart(reporter);
}

// Searches names_, so the list has to be filled first. The result 0 may also mean an empty list,
// which ApplyChoices catches with its range check.
uint32_t DebugOptionsScreenActivity::ShownScheme() const {
  const oStringA current = flow_ != nullptr ? flow_->GetTextA() : oStringA();
  for (uint32_t i = 0; i < names_.size(); ++i) {
    if (strcasecmp(names_[i].Text(), current.Text()) == 0) return i;
  }
  return 0;
}

uint32_t DebugOptionsScreenActivity::ShownShip() const {
  const oStringA current = flow_ != nullptr ? flow_->GetTextB() : oStringA();
  for (uint32_t i = 0; i < shipCount_; ++i) {
    if (strcasecmp(ScreenRecords::Text(ships_[i]), current.Text()) == 0) return i;
  }
  return 0;
}

uint32_t DebugOptionsScreenActivity::ShownStart() const {
  if (flow_ == nullptr) return 0;
  const StartingLocationRecord stored = flow_->GetStartingLocation();
  const bool storedFlag = flow_->GetFlagC();
  for (uint32_t i = 0; i < startCount_; ++i) {
    const uint32_t* entry = starts_ + i * kStartWords;
    StartingLocationRecord place;
    // Compares the body address first, as positions are relative to a body and a distance between
    // two different bodies would mean nothing. An entry whose system is unknown can never be shown
    // as current.
    if (!StartOfEntry(entry, &place) || place.words[0] != stored.words[0]) continue;
    if ((debug_options::FlagWord(entry) == 1) != storedFlag) continue;
    // Row 3 holds the position. The orientation in rows 0 to 2 is not compared, so of two entries
    // differing only in facing the first is shown.
    const double dx = place.rows[3][0] - stored.rows[3][0];
    const double dy = place.rows[3][1] - stored.rows[3][1];
    const double dz = place.rows[3][2] - stored.rows[3][2];
    // The limit itself does not match: offsets of 60 and 80 give a distance of exactly 100 and are
    // passed over.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < kMatchDistance) return i;
  }
  return 0;
}

void DebugOptionsScreenActivity::OnMovieOpened() {
  OptionsScreen::OnMovieOpened();
  if (Proxy() == nullptr) return;
  // Emptied on each opening, otherwise a second opening would list every scheme twice.
  names_.clear();
  if (input_ != nullptr) {
    for (auto it = input_->GroupsBegin(); it != input_->GroupsEnd(); ++it) {
      const oStringA& name = it->first;
      if (name.Length() >= debug_options::kShortestScheme && std::strstr(name.Text(), debug_options::kFlightWord)) {
        names_.push_back(name);
      }
    }
  }
  // Runs after names_ is filled, because ShownScheme returns an index into it. The three choices
  // are set before the rows are made, as the rows display them.
  nameChoice_ = ShownScheme();
  shipChoice_ = ShownShip();
  locationChoice_ = ShownStart();

  UIRef<UIValueArray> schemes = UIValueArray::Create(static_cast<uint32_t>(names_.size()));
  UIRef<UIValueArray> ships = UIValueArray::Create(shipCount_);
  UIRef<UIValueArray> starts = UIValueArray::Create(startCount_);
  if (schemes) {
    for (const oStringA& name : names_) schemes->Append(UIValue::MakeText(name.Text()));
  }
  if (ships) {
    for (uint32_t i = 0; i < shipCount_; ++i) ships->Append(UIValue::MakeText(ScreenRecords::Text(ships_[i])));
  }
  if (starts) {
    for (uint32_t i = 0; i < startCount_; ++i) {
      starts->Append(UIValue::MakeText(ScreenRecords::Text(starts_[i * kStartWords])));
    }
  }
  UIRef<UIValueArray> rows = UIValueArray::Create(3);
  if (rows) {
    // The first argument is the id that OnUintOptionChanged switches on, not the place on screen:
    // the ship row comes second but carries id 2. Changing an id here means changing the case
    // there.
    rows->Append(debug_options::ComboRow(0, "Flight Control Scheme", nameChoice_, UIValueRef(schemes)));
    rows->Append(debug_options::ComboRow(2, "Starting Ship", shipChoice_, UIValueRef(ships)));
    rows->Append(debug_options::ComboRow(1, "Start Location", locationChoice_, UIValueRef(starts)));
  }
  const UIValueRef data = OptionRows::OptionsListDialog(kTitle, UIValueRef(rows));
  // The data goes out before Show, so the movie has its rows when it appears.
  if (data) Proxy()->Invoke("SetData", data);
  Proxy()->Show();
}

void DebugOptionsScreenActivity::OnMovieClosing() {
  OptionsScreen::OnMovieClosing();
  // The flag starts out true, so leaving without Save or Cancel applies the choices as well.
  if (saved_) ApplyChoices();
}

void DebugOptionsScreenActivity::OnSave() {
  // Only marks the choices; they are applied later by the closing step. With no state in the
  // record the mark stays, but no transition is requested.
  saved_ = true;
  const StateRecord* state = ParamState(0);
  if (state != nullptr && StateMachine() != nullptr) StateMachine()->GoToState(state);
}

void DebugOptionsScreenActivity::OnCancel() {
  // Cleared first: returning may close the screen at once.
  saved_ = false;
  Return();
}

void DebugOptionsScreenActivity::OnUintOptionChanged(int32_t option, uint32_t value) {
  switch (option) {
    case 0:
      // Stored unchecked and without sending anything back to the movie; ApplyChoices deals with
      // an index past the end.
      nameChoice_ = value;
      break;
    case 1:
      locationChoice_ = value;
      break;
    case 2:
      shipChoice_ = value;
      break;
    default:
      break;
  }
}

bool DebugOptionsScreenActivity::StartOfEntry(const uint32_t* entry, StartingLocationRecord* record) const {
  using debug_options::ReadDouble;
  const SystemAddress system =
      regions_ != nullptr ? regions_->FindSystemByName(ScreenRecords::Text(entry[2]), false) : SystemAddress();
  // Returns before *record is written, so on false the caller's record is unchanged. A missing
  // region service ends here too.
  if (system.IsNull()) return false;
  const BodyAddress body = BodyAddress::Make(system, entry[3]);
  // Offsets are in words, two to a double: word 4 is byte 16, where the position begins, and word
  // 10 is byte 40, where the rotation begins.
  const double position[3] = {ReadDouble(entry + 4), ReadDouble(entry + 6), ReadDouble(entry + 8)};
  const double rotation[3] = {ReadDouble(entry + 10), ReadDouble(entry + 12), ReadDouble(entry + 14)};
  BodyFrameLocation place;
  // The 64-bit body address is passed as two halves, low word first.
  place.Init(static_cast<uint32_t>(body.Value()), static_cast<uint32_t>(body.Value() >> 32), position, rotation);
  *record = StartingLocationRecord();
  record->words[0] = place.bodyAddress;
  // Rows 0 to 2 receive the orientation and row 3 the position, the layout ShownStart reads back.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) record->rows[r][c] = place.orientation[r][c];
  }
  for (int i = 0; i < 3; ++i) record->rows[3][i] = place.position[i];
  return true;
}

void DebugOptionsScreenActivity::ApplyChoices() {
  if (flow_ != nullptr) {
    // The scheme is applied in both cases below; a stored start replaces only the location and
    // ship choices.
    if (nameChoice_ < names_.size()) {
      flow_->SetTextA(names_[nameChoice_]);
    } else {
      debug_options::SayOutside("scheme", nameChoice_);
    }
  }
  StartingLocationRecord record;
  bool placed = false;
  uint32_t flag = 0;
  bool shipChosen = false;
  oStringA shipName, shipVariant;
  // A start already held by the flow wins, and the location and ship picked on this screen are
  // then not looked at.
  if (flow_ != nullptr && flow_->HasStartingLocation()) {
    record = flow_->GetStartingLocation();
    placed = true;
    flag = flow_->GetFlagC() ? 1u : 0u;
    shipName = flow_->GetTextB();
    shipVariant = flow_->GetTextC();
    shipChosen = true;
    // Cleared after everything has been read from the flow, so the stored start serves once and a
    // later closing falls back on the list choices.
    flow_->ClearStartingLocation();
  } else {
    if (locationChoice_ < startCount_) {
      const uint32_t* entry = starts_ + locationChoice_ * kStartWords;
      placed = StartOfEntry(entry, &record);
      if (placed) {
        // Only the exact value 1 sets the flag; a flag word of 3 gives 0, in line with the test in
        // ShownStart.
        flag = debug_options::FlagWord(entry) == 1 ? 1u : 0u;
      } else {
        ObjectLogFormat(0, "UI: debug start %u names no known system \"%s\"; that choice is skipped", locationChoice_,
                        ScreenRecords::Text(entry[2]));
      }
    } else {
      debug_options::SayOutside("start", locationChoice_);
    }
    if (shipChoice_ < shipCount_) {
      shipName = oStringA(ScreenRecords::Text(ships_[shipChoice_]));
      shipChosen = true;
    } else {
      debug_options::SayOutside("ship", shipChoice_);
    }
    // Made only for a ship taken from the list: "Foo" gets the variant "Foo_Default". A stored
    // start brings its own variant.
    if (shipChosen) shipVariant = shipName + oStringA("_Default");
  }
  const GameObjectHandle player = commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
  if (IPlayerCharacter* character = player.GetInterface<IPlayerCharacter>()) {
    // Place and ship are handed over independently, so an unknown system still leaves the chosen
    // ship in effect.
    if (placed) character->SetStartingLocation(record, flag);
    if (shipChosen) character->SetStartingShip(shipName, shipVariant);
  }
  if (flow_ != nullptr) {
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Done even when no start was placed or no character was found.
    flow_->SetStartingLocationRandomness(zero);
  }
}
