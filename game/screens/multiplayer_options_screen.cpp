#include "game/screens/multiplayer_options_screen.h"

#include <cmath>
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
  if (ships > 0 && ships_ == nullptr) {
    recordFault_ =
        oStringA::FromFormat("Multiplayer options record: its %u ships do not lie in the resource arena", ships);
  } else if (starts > 0 && starts_ == nullptr) {
    recordFault_ =
        oStringA::FromFormat("Multiplayer options record: its %u starts do not lie in the resource arena", starts);
  } else {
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
    choice.ships.push_back({oStringA(ScreenRecords::Text(ship[2])), oStringA(ScreenRecords::Text(ship[3])), oStringA(),
                            static_cast<int32_t>(ship[4])});
  }
  for (uint32_t i = 0; i < startCount_; ++i) {
    const uint32_t* start = starts_ + i * kStartWords;
    choice.scenarios.push_back({oStringA(ScreenRecords::Text(start[0])), oStringA(ScreenRecords::Text(start[1])),
                                oStringA(ScreenRecords::Text(start[2]))});
  }
  choice.shipIndex = ScreenPayloads::ChoiceIndex(IntParam("ShipSelect"), choice.ships.size());
  choice.scenarioIndex = ScreenPayloads::ChoiceIndex(IntParam("ScenarioSelect"), choice.scenarios.size());
  const GameObjectHandle player = commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
  if (const IPlayerCharacter* character = player.GetInterface<IPlayerCharacter>()) {
    choice.name = character->GetCommanderName();
    choice.credits = kShownCredits;
  }
  ScreenPayloads::SendShipScenarioChoice(proxy, choice);
}

void MultiplayerOptionsActivity::OnMovieClosing() { handlers_.Detach(Binding().Interface()); }

StartingLocationRecord MultiplayerOptionsActivity::StartPlace(const uint32_t* entry) {
  using multiplayer_options::ReadDouble;
  StartingLocationRecord record;
  record.words[0] = static_cast<uint64_t>(entry[4]) | (static_cast<uint64_t>(entry[5]) << 32);
  record.words[1] = entry[19];
  // The rotation vector as rows (Rodrigues): R = I + sin(a) K + (1 - cos(a)) K^2.
  const double v[3] = {ReadDouble(entry + 12), ReadDouble(entry + 14), ReadDouble(entry + 16)};
  const double angle = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (std::isfinite(angle) && angle > 1e-12) {
    const double k[3] = {v[0] / angle, v[1] / angle, v[2] / angle};
    const double s = std::sin(angle), c = 1.0 - std::cos(angle);
    const double m[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
    for (int r = 0; r < 3; ++r) {
      for (int col = 0; col < 3; ++col) {
        double k2 = 0;
        for (int n = 0; n < 3; ++n) k2 += m[r][n] * m[n][col];
        record.rows[r][col] = (r == col ? 1.0 : 0.0) + s * m[r][col] + c * k2;
      }
    }
  }
  for (int i = 0; i < 3; ++i) record.rows[3][i] = ReadDouble(entry + 6 + 2 * i);
  return record;
}

void MultiplayerOptionsActivity::OnItemSelected(int32_t ship, int32_t start) {
  if (ship < 0 || static_cast<uint32_t>(ship) >= shipCount_ || start < 0 ||
      static_cast<uint32_t>(start) >= startCount_) {
    ObjectLogFormat(0, "UI: ship %d or start %d is not one of the lists; nothing chosen", ship, start);
    return;
  }
  const uint32_t* entry = starts_ + static_cast<uint32_t>(start) * kStartWords;
  const uint32_t* chosen = ships_ + static_cast<uint32_t>(ship) * kShipWords;
  const GameObjectHandle player = commanders_ != nullptr ? commanders_->GetCommanderObject() : GameObjectHandle();
  if (IPlayerCharacter* character = player.GetInterface<IPlayerCharacter>()) {
    character->SetStartingLocation(StartPlace(entry), (entry[18] & 0xFFu) == 1 ? 1u : 0u);
    character->SetStartingShip(oStringA(ScreenRecords::Text(chosen[0])), oStringA(ScreenRecords::Text(chosen[1])));
  } else {
    ObjectLogFormat(0, "UI: no player character to take the chosen start");
  }
  GoTo(4);
}

void MultiplayerOptionsActivity::OnButtonPressed(int32_t button) {
  if (button == 1) GoTo(5);
}

void MultiplayerOptionsActivity::OnBackPressed() { GoTo(6); }

void MultiplayerOptionsActivity::OnTextInputBegin() { GoTo(7); }

void MultiplayerOptionsActivity::GoTo(uint32_t word) {
  const StateRecord* state = ParamState(word);
  if (state != nullptr && StateMachine() != nullptr) StateMachine()->GoToState(state);
}
