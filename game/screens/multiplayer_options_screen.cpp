/*
 * Lets the player pick a ship and a starting place for multiplayer from two lists held in a
 * resource record. The constructor validates both lists; when the movie opens, their display
 * texts, the preselected indices and the player's name are gathered into one choice and sent. A
 * selection comes back as two list indices, is checked, written to the player character and
 * followed by a state request. The other events only request states, each from its own record
 * word.
 */
#include "game/screens/multiplayer_options_screen.h"

#include <cstring>

#include "engine/activities/activity_owner.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_screen_proxy.h"
#include "game/interfaces/commander_data_service.h"
#include "game/screens/screen_records.h"
#include "game/screens/ship_scenario_choice.h"

namespace multiplayer_options {

const char* const kMethods[] = {"SetData", nullptr};
using Proxy = ScreenProxy<kMethods>;

// A double fills two consecutive 32-bit words, which need not be aligned for a double; memcpy
// reads them without an aligned access.
double ReadDouble(const uint32_t* words) {
  double value;
  std::memcpy(&value, words, sizeof value);
  return value;
}

}  // namespace multiplayer_options

MultiplayerOptionsActivity::MultiplayerOptionsActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UiScreenActivity(owner, block, words, kMovie, kMovie, kMovie),
      commanders_(owner != nullptr ? owner->LookupInterface<ICommanderDataService>() : nullptr),
      params_(owner != nullptr ? owner->LookupInterface<GenericParamTable>() : nullptr),
      handlers_(static_cast<IUIMultiplayerOptionsEvents*>(this), &UIHandlerSets::AddMultiplayerOptionsHandlers) {
  const uint32_t ships = Param(1);
  const uint32_t starts = Param(3);
  ships_ = ScreenRecords::Block(Param(0), ships, kShipWords);
  starts_ = ScreenRecords::Block(Param(2), starts, kStartWords);
  // The ships are tested first, so only one fault is reported even if both blocks are bad. An
  // empty list is accepted.
  if (ships > 0 && ships_ == nullptr) {
    recordFault_ =
        oStringA::FromFormat("Multiplayer options record: its %u ships do not lie in the resource arena", ships);
  } else if (starts > 0 && starts_ == nullptr) {
    recordFault_ =
        oStringA::FromFormat("Multiplayer options record: its %u starts do not lie in the resource arena", starts);
  } else {
    // Both counts are set together, only when both blocks are usable; after a fault they stay 0,
    // which empties the loops and makes OnItemSelected refuse every index.
    shipCount_ = ships;
    startCount_ = starts;
  }
}

MultiplayerOptionsActivity::~MultiplayerOptionsActivity() { handlers_.Detach(Binding().Interface()); }

bool MultiplayerOptionsActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (!recordFault_.IsEmpty()) return reporter.AddReason(recordFault_);
  return UiScreenActivity::IsReadyToStart(reporter);
}

int32_t MultiplayerOptionsActivity::IntParam(const char* name) const {
  const ParamValueRef value = params_ != nullptr ? params_->Get(name) : ParamValueRef();
  // The kind is compared by address before the cast, because the static_cast below checks nothing
  // itself. A missing table, a missing parameter or another type reads as 0.
  if (!value || &value->GetKind() != &ParamInt32::Kind()) return 0;
  return static_cast<const TypedParamValue<ParamInt32>*>(value.Get())->value;
}

void MultiplayerOptionsActivity::OnMovieOpened() {
  multiplayer_options::Proxy* proxy = Binding().GetProxy<multiplayer_options::Proxy>();
  if (proxy == nullptr) return;
  handlers_.Attach(Binding().Interface());
  ShipScenarioChoice choice;
  for (uint32_t i = 0; i < shipCount_; ++i) {
    const uint32_t* ship = ships_ + i * kShipWords;
    // Words 2 to 4 are what the list shows; words 0 and 1 are left for OnItemSelected, which hands
    // them to the character.
    choice.ships.push_back({oStringA(ScreenRecords::Text(ship[2])), oStringA(ScreenRecords::Text(ship[3])), oStringA(),
                            static_cast<int32_t>(ship[4])});
  }
  for (uint32_t i = 0; i < startCount_; ++i) {
    const uint32_t* start = starts_ + i * kStartWords;
    choice.scenarios.push_back({oStringA(ScreenRecords::Text(start[0])), oStringA(ScreenRecords::Text(start[1])),
                                oStringA(ScreenRecords::Text(start[2]))});
  }
  // The stored selection may not fit the current list, so it goes through ChoiceIndex together
  // with the list's size.
  choice.shipIndex = ScreenPayloads::ChoiceIndex(IntParam("ShipSelect"), choice.ships.size());
  choice.scenarioIndex = ScreenPayloads::ChoiceIndex(IntParam("ScenarioSelect"), choice.scenarios.size());
  const GameObjectHandle player = commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
  // Name and credits are filled in only with a player character; otherwise the choice keeps its
  // defaults and is still sent.
  if (const IPlayerCharacter* character = player.GetInterface<IPlayerCharacter>()) {
    choice.name = character->GetCommanderName();
    choice.credits = kShownCredits;
  }
  ScreenPayloads::SendShipScenarioChoice(proxy, choice);
}

void MultiplayerOptionsActivity::OnMovieClosing() { handlers_.Detach(Binding().Interface()); }

StartingLocationRecord MultiplayerOptionsActivity::StartPlace(const uint32_t* entry) {
  using multiplayer_options::ReadDouble;
  // Each component takes two words, so the offsets step by two: the position fills words 6 to 11
  // and the rotation words 12 to 17.
  const double position[3] = {ReadDouble(entry + 6), ReadDouble(entry + 8), ReadDouble(entry + 10)};
  const double rotation[3] = {ReadDouble(entry + 12), ReadDouble(entry + 14), ReadDouble(entry + 16)};
  BodyFrameLocation place;
  place.Init(entry[4], entry[5], position, rotation);
  StartingLocationRecord record;
  record.words[0] = place.bodyAddress;
  record.words[1] = entry[19];
  // The record is a four-row matrix: rows 0 to 2 take the orientation and row 3 the position.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) record.rows[r][c] = place.orientation[r][c];
  }
  for (int i = 0; i < 3; ++i) record.rows[3][i] = place.position[i];
  return record;
}

void MultiplayerOptionsActivity::OnItemSelected(int32_t ship, int32_t start) {
  // Both indices are checked before either entry is addressed, so a bad pair changes neither the
  // character nor the state.
  if (ship < 0 || static_cast<uint32_t>(ship) >= shipCount_ || start < 0 ||
      static_cast<uint32_t>(start) >= startCount_) {
    ObjectLogFormat(0, "UI: ship %d or start %d is not one of the lists; nothing chosen", ship, start);
    return;
  }
  const uint32_t* entry = starts_ + static_cast<uint32_t>(start) * kStartWords;
  const uint32_t* chosen = ships_ + static_cast<uint32_t>(ship) * kShipWords;
  const GameObjectHandle player = commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
  if (IPlayerCharacter* character = player.GetInterface<IPlayerCharacter>()) {
    // Only the low byte of word 18 counts, and only the value 1 sets the flag: 0x101 gives 1,
    // while 2 gives 0.
    character->SetStartingLocation(StartPlace(entry), (entry[18] & 0xFFu) == 1 ? 1u : 0u);
    character->SetStartingShip(oStringA(ScreenRecords::Text(chosen[0])), oStringA(ScreenRecords::Text(chosen[1])));
  } else {
    ObjectLogFormat(0, "UI: no player character to take the chosen start");
  }
  // Requested even without a player character; in that case only the log tells that the choice was
  // not stored.
  GoTo(4);
}

void MultiplayerOptionsActivity::OnButtonPressed(int32_t button) {
  // Button 1 is the only one with an effect; other numbers are ignored.
  if (button == 1) GoTo(5);
}

void MultiplayerOptionsActivity::OnBackPressed() { GoTo(6); }

void MultiplayerOptionsActivity::OnTextInputBegin() { GoTo(7); }

void MultiplayerOptionsActivity::GoTo(uint32_t word) {
  const StateRecord* state = ParamState(word);
  // An empty state word or a missing state machine makes this do nothing, so the record can leave
  // an event without a target.
  if (state != nullptr && StateMachine() != nullptr) StateMachine()->GoToState(state);
}
