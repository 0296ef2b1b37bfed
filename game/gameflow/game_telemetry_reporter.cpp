#include "game/gameflow/game_telemetry_reporter.h"

#include <cmath>

#include "engine/input/control_code.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/player_character.h"

namespace {

const char* const kResults[] = {"Quit", "Failure", "Success"};

}  // namespace

GameTelemetryReporter::GameTelemetryReporter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void GameTelemetryReporter::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<GameTelemetryReporter>(registry, this, clearing);
  RegisterInterface<IInputTelemetry>(registry, this, clearing);
  RegisterInterface<IScenarioTelemetry>(registry, this, clearing);
  RegisterInterface<ICombatTelemetry>(registry, this, clearing);
}

void GameTelemetryReporter::Post(const char* event, const oStringA& data) {
  if (auto* telemetry = LookupInterface<oWeb::ITelemetry>()) telemetry->PostEvent(oStringA(event), data);
}

uint64_t GameTelemetryReporter::Now() {
  auto* time = LookupInterface<oWeb::IServerTime>();
  return time != nullptr ? time->GetServerTime() : 0;
}

bool GameTelemetryReporter::IsPlayer(const GameObjectHandle& object) {
  const auto* character = object.GetLiveInterface<IPlayerCharacter>();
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

void GameTelemetryReporter::ReportInputEvent(const oStringA& parameters) {
  if (auto* telemetry = LookupInterface<oWeb::ITelemetry>()) telemetry->PostEventCode(kInputEvent, parameters);
}

void GameTelemetryReporter::BeginScenario(const oStringA& name) {
  scenario_ = name;
  gameTime_ = 0;
  start_ = Now();
  shots_.clear();
  damage_.clear();
}

void GameTelemetryReporter::EndScenario(int32_t result) {
  if (scenario_.IsEmpty()) return;
  const uint64_t now = Now();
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
    const double value = total.second == 0.0f ? 0.0 : static_cast<double>(total.second);
    Post("EndScenarioDamageDealtTotal",
         name + oStringA("&module=") + total.first.GetName() + oStringA::FromFormat("&damageDone=%f", value));
  }
}

void GameTelemetryReporter::CountShot(const GameObjectHandle& shooter, const ItemHandle& weapon) {
  if (!IsPlayer(shooter)) return;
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
    return;
  }
}
