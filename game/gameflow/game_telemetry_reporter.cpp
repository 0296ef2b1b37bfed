/*
 * Turns location, input, scenario and combat events into text parameters and posts them to the
 * telemetry service. The location hubs drive the arrival and session events, which read the live
 * player's character and statistics at the moment of posting. Scenario events work on stored state
 * instead: BeginScenario clears the totals, the frame pass and the combat calls fill them, and
 * EndScenario posts them. Services are looked up at each use and not kept, so an event is dropped
 * when the telemetry service is absent.
 */
#include "game/gameflow/game_telemetry_reporter.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>

#include "engine/input/control_code.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/stats_group.h"

namespace {

// Indexed by the result passed to EndScenario: 0 is Quit, 1 Failure, 2 Success. The order is part
// of that call's contract, and the range check there must match the length.
const char* const kResults[] = {"Quit", "Failure", "Success"};

}  // namespace

// Each pass ties one slot to one method. Subscribing and unsubscribing must name the same slot,
// hub and pass.
const UpdatePass<GameTelemetryReporter, &GameTelemetryReporter::enteredSlot_, const LocationEnteredEvent*,
                 &GameTelemetryReporter::OnLocationEntered>
    GameTelemetryReporter::kEnteredPass;
const UpdatePass<GameTelemetryReporter, &GameTelemetryReporter::exitSlot_, const LocationExitEvent*,
                 &GameTelemetryReporter::OnLocationExit>
    GameTelemetryReporter::kExitPass;
const UpdatePass<GameTelemetryReporter, &GameTelemetryReporter::gameTimeSlot_, float,
                 &GameTelemetryReporter::CountGameTime>
    GameTelemetryReporter::kGameTimePass;

GameTelemetryReporter::GameTelemetryReporter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Covers a component destroyed while still active, whose slots would otherwise stay in the hubs.
// After a normal deactivation the same steps run a second time.
GameTelemetryReporter::~GameTelemetryReporter() { OnDeactivated(); }

// Only the location hubs are joined here; the frame pass is joined by BeginScenario.
void GameTelemetryReporter::OnActivated() {
  SubscriberSlot::SubscribeHub(enteredSlot_, gLocationEnteredHub, kEnteredPass);
  SubscriberSlot::SubscribeHub(exitSlot_, gLocationExitHub, kExitPass);
}

void GameTelemetryReporter::OnDeactivated() {
  SubscriberSlot::UnsubscribeHub(enteredSlot_, gLocationEnteredHub, kEnteredPass);
  SubscriberSlot::UnsubscribeHub(exitSlot_, gLocationExitHub, kExitPass);
  // Counting stops, but the scenario's name and totals are kept, so a later EndScenario still
  // reports the time counted so far.
  counting_ = false;
  SubscriberSlot::UnsubscribeFrameUpdate(gameTimeSlot_, kGameTimePass);
}

bool GameTelemetryReporter::OnLocationEntered(const LocationEnteredEvent* event) {
  if (event != nullptr) PostArrival(event->systemAddress);
  // False keeps the pass subscribed for the next location.
  return false;
}

bool GameTelemetryReporter::OnLocationExit(const LocationExitEvent*) {
  PostSessionStatistics();
  return false;
}

oStringA GameTelemetryReporter::ArrivalText(const oStringA& systemName, uint64_t address, bool jumpExit,
                                            bool fromSupercruise, bool docked, float characterTime, bool hasCommander,
                                            uint64_t commanderId) {
  // Shifting by 55 leaves the top 9 of the address's 64 bits. An address of (3 << 55) + 42 gives
  // "&body=3", and the 42 is the system's part.
  oStringA text =
      oStringA("system=") + systemName + oStringA::FromFormat("&body=%u", static_cast<uint32_t>(address >> 55));
  // The first true flag wins, so a player who jumped in is reported as from hyperspace even if
  // another flag is set. With none set, the text names no way of coming.
  if (jumpExit) {
    text.AppendCString("&from=hyperspace");
  } else if (fromSupercruise) {
    text.AppendCString("&from=supercruise");
  } else if (docked) {
    text.AppendCString("&docked=true");
  }
  // The cast cuts toward zero: 12.9 seconds is written as 12.
  text.Append(oStringA::FromFormat("&charactertime=%i", static_cast<int32_t>(characterTime)));
  if (hasCommander) text.Append(oStringA::FromFormat("&cmdrId=%" PRIu64, commanderId));
  return text;
}

oStringA GameTelemetryReporter::SessionStatisticsText(int32_t locations, uint32_t kills, uint32_t deaths,
                                                      float gameTime, float realTime, bool hasCommander,
                                                      uint64_t commanderId) {
  oStringA text = oStringA::FromFormat("locations=%i&kills=%u&deaths=%u&gametime=%i&realtime=%i", locations, kills,
                                       deaths, static_cast<int32_t>(gameTime), static_cast<int32_t>(realTime));
  if (hasCommander) text.Append(oStringA::FromFormat("&cmdrId=%" PRIu64, commanderId));
  return text;
}

// Hands the handle back as well, so that the callers can ask the same object for its statistics.
// Without the commander service the handle is left as the caller made it.
IPlayerCharacter* GameTelemetryReporter::LivePlayer(GameObjectHandle* object) const {
  const auto* commanders = LookupInterface<ICommanderDataService>();
  if (commanders == nullptr) return nullptr;
  *object = commanders->GetCommanderObject();
  return object->GetLiveInterface<IPlayerCharacter>();
}

void GameTelemetryReporter::PostArrival(uint64_t address) {
  auto* kilnstar = LookupInterface<IKilnstar>();
  if (kilnstar == nullptr) return;
  GameObjectHandle player;
  const IPlayerCharacter* character = LivePlayer(&player);
  if (character == nullptr) return;
  // The lookup needs the system alone, so the body bits are masked off; ArrivalText gets the full
  // address because it reads the body from it.
  const StarSystemRef system = kilnstar->FindStarSystem(SystemAddress(address & BodyAddress::kSystemMask));
  // An arrival in a system that is not ready is dropped, not kept for later.
  if (!system || system->GetState() != StarSystem::kReady) return;
  const auto* stats = player.GetLiveInterface<ICharacterStats>();
  // Missing statistics do not stop the event: the time is then sent as 0, and below a ship without
  // a docking interface counts as not docked.
  const float characterTime = stats != nullptr ? stats->GetTime(ICharacterStats::kMultiplayerTimeElapsed) : 0.0f;
  const auto* docking = character->GetCurrentShip().GetInterface<IShipDocking>();
  const bool docked = docking != nullptr && docking->IsLanded();
  PostCode(kArrivalEvent,
           ArrivalText(system->Name(), address, character->IsJumpExit(), character->IsArrivedFromSupercruise(), docked,
                       characterTime, character->HasCommanderId(), character->GetCommanderId()));
}

void GameTelemetryReporter::PostSessionStatistics() {
  GameObjectHandle player;
  const IPlayerCharacter* character = LivePlayer(&player);
  if (character == nullptr) return;
  const auto* playerStats = player.GetLiveInterface<IPlayerStats>();
  const auto* combat = player.GetLiveInterface<ICombatStats>();
  // Each statistics group may be missing on its own. Without combat statistics the text has
  // "kills=0&deaths=0" while the other values stay real.
  PostCode(
      kSessionStatisticsEvent,
      SessionStatisticsText(playerStats != nullptr ? playerStats->GetCount(IPlayerStats::kNumTimesEnteredLocations) : 0,
                            combat != nullptr ? static_cast<uint32_t>(combat->TotalKills()) : 0,
                            combat != nullptr ? static_cast<uint32_t>(combat->TotalDeaths()) : 0,
                            playerStats != nullptr ? playerStats->GetTime(IPlayerStats::kElapsedGameTime) : 0.0f,
                            playerStats != nullptr ? playerStats->GetTime(IPlayerStats::kElapsedRealTime) : 0.0f,
                            character->HasCommanderId(), character->GetCommanderId()));
}

// The same list serves registering and clearing, so an interface added here is also withdrawn.
void GameTelemetryReporter::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<GameTelemetryReporter>(registry, this, clearing);
  RegisterInterface<IInputTelemetry>(registry, this, clearing);
  RegisterInterface<IScenarioTelemetry>(registry, this, clearing);
  RegisterInterface<ICombatTelemetry>(registry, this, clearing);
}

void GameTelemetryReporter::Post(const char* event, const oStringA& data) {
  if (auto* telemetry = LookupInterface<oWeb::ITelemetry>()) telemetry->PostEvent(oStringA(event), data);
}

void GameTelemetryReporter::PostCode(uint32_t code, const oStringA& data) {
  if (auto* telemetry = LookupInterface<oWeb::ITelemetry>()) telemetry->PostEventCode(code, data);
}

uint64_t GameTelemetryReporter::Now() {
  auto* time = LookupInterface<oWeb::IServerTime>();
  return time != nullptr ? time->GetServerTime() : 0;
}

bool GameTelemetryReporter::IsPlayer(const GameObjectHandle& object) {
  const auto* character = object.GetLiveInterface<IPlayerCharacter>();
  // A character whose object is no longer live does not count as the player, so its late shots and
  // damage are ignored.
  return character != nullptr && character->IsLocalCharacter();
}

void GameTelemetryReporter::ReportInputPresetChange(const oStringA& from, const oStringA& to) {
  Post("InputPresetChange", oStringA("from=") + from + oStringA("&to=") + to);
}

void GameTelemetryReporter::ReportInputRebinding(const oStringA& control, uint32_t oldCode, uint32_t newCode) {
  Post("InputRebinding", oStringA("control=") + control + oStringA("&from=") +
                             oStringA::FromWideLowBytes(ControlCode::GetDisplayName(oldCode)) + oStringA("&to=") +
                             oStringA::FromWideLowBytes(ControlCode::GetDisplayName(newCode)));
}

void GameTelemetryReporter::ReportInputEvent(const oStringA& parameters) { PostCode(kInputEvent, parameters); }

void GameTelemetryReporter::BeginScenario(const oStringA& name) {
  // Beginning again while a scenario runs replaces it: the earlier totals are cleared without a
  // report.
  scenario_ = name;
  gameTime_ = 0;
  gameSeconds_ = 0.0;
  start_ = Now();
  shots_.clear();
  damage_.clear();
  // An empty name starts no count, and a pass still in the hub leaves at its next step.
  counting_ = !scenario_.IsEmpty();
  if (counting_) SubscriberSlot::SubscribeFrameUpdate(gameTimeSlot_, kGameTimePass);
}

bool GameTelemetryReporter::CountGameTime(float seconds) {
  if (!counting_) return true;
  // One NaN or infinite step would spoil the sum for good, so such steps are skipped, as are
  // negative ones. The fractions are kept in a double: three steps of 0.4 make 1.2 and count as 1
  // second, where cutting each step would give 0.
  if (std::isfinite(seconds) && seconds > 0.0f) gameSeconds_ += seconds;
  // Converting a double beyond the int32_t range is undefined, so the value stops at INT32_MAX.
  gameTime_ = gameSeconds_ < static_cast<double>(INT32_MAX) ? static_cast<int32_t>(gameSeconds_) : INT32_MAX;
  return false;
}

void GameTelemetryReporter::EndScenario(int32_t result) {
  if (scenario_.IsEmpty()) return;
  // The slot is not unsubscribed here; CountGameTime sees the flag at its next step and leaves by
  // returning true.
  counting_ = false;
  const uint64_t now = Now();
  // The times are unsigned, so the comparison comes first: with a start of 130 and a now of 100
  // the subtraction would wrap to a huge number, and 0 is sent instead.
  const int64_t realTime = now > start_ ? static_cast<int64_t>(now - start_) : 0;
  const char* resultName = result >= 0 && result <= 2 ? kResults[result] : "";
  const oStringA name = oStringA("name=") + scenario_;
  Post("EndScenario", name + oStringA::FromFormat("&result=%s&gametime=%d&realtime=%lld", resultName, gameTime_,
                                                  static_cast<long long>(realTime)));
  // No ship health interface is built: both read as whole.
  Post("EndScenarioShipState", name + oStringA::FromFormat("&shieldDamage=%f&armourDamage=%f", 1.0, 1.0));
  for (const auto& [key, shot] : shots_) {
    Post("EndScenarioWeaponShotCount",
         name + oStringA("&weapon=") + shot.first.GetName() + oStringA::FromFormat("&shotCount=%u", shot.second));
  }
  for (const auto& [key, total] : damage_) {
    // Negative zero also equals 0.0f, so this prints it without a minus sign.
    const double value = total.second == 0.0f ? 0.0 : static_cast<double>(total.second);
    Post("EndScenarioDamageDealtTotal",
         name + oStringA("&module=") + total.first.GetName() + oStringA::FromFormat("&damageDone=%f", value));
  }
}

void GameTelemetryReporter::CountShot(const GameObjectHandle& shooter, const ItemHandle& weapon) {
  if (!IsPlayer(shooter)) return;
  // The first shot creates the entry with a count of 0 and stores the weapon, whose name
  // EndScenario needs later; further shots only raise the count.
  auto& entry = shots_[weapon.GetNameHash()];
  if (entry.first.IsEmpty()) entry.first = weapon;
  ++entry.second;
}

void GameTelemetryReporter::AddDamage(float amount, const std::vector<GameObjectHandle>& shooters,
                                      const ItemHandle& module) {
  for (const GameObjectHandle& shooter : shooters) {
    if (!IsPlayer(shooter)) continue;
    auto& entry = damage_[module.GetNameHash()];
    if (entry.first.IsEmpty()) entry.first = module;
    entry.second += amount;
    // Stops at the first shooter who is the local player, so one hit is added once. For 30 damage
    // and a list that names the player twice, the total grows by 30, not 60.
    return;
  }
}
