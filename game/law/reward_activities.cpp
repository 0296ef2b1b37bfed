#include "game/law/reward_activities.h"

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/webservices/http_connection.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/law_services.h"
#include "game/interfaces/space_ship.h"

namespace reward_activities_detail {

constexpr const char* kVoucherCreatePath = "1.5/vantor/voucher/create";
constexpr const char* kBond = "bond";
constexpr const char* kPlayerPilots = "PlayerPilots";
constexpr int32_t kRewardMessageKind = 3;

// A ship's faction record, locked for the caller (empty without one).
FactionRecordRef FactionOf(const GameObjectHandle& ship) {
  const auto* member = ship.GetInterface<IFactionMember>();
  return member != nullptr ? member->GetFaction().lock() : FactionRecordRef();
}

// The rewarded ship flies for a faction other than the victim's, that is
// not "PlayerPilots", and both resolve.
bool EarnsBond(const FactionRecordRef& rewarded, const FactionRecordRef& victim, const IFactionRegistry* registry) {
  if (rewarded == nullptr || victim == nullptr) return false;
  if (!IsValidFactionId(rewarded->id) || !IsValidFactionId(victim->id) || rewarded->id == victim->id) return false;
  return registry == nullptr || rewarded->id != registry->IdByName(kPlayerPilots);
}

// The ship is a remembered aggressor of its own faction.
bool IsOwnFactionsAggressor(const GameObjectHandle& ship) {
  const auto* member = ship.GetInterface<IFactionMember>();
  return member != nullptr && member->IsHostileTo(ship);
}

oStringA PilotNameOf(const GameObjectHandle& ship) {
  const auto* control = ship.GetInterface<IShipControl>();
  return control != nullptr ? control->GetPilotName() : oStringA();
}

oStringA BondMessage(const char* kind, uint32_t value, const FactionRecordRef& faction, const oStringA& victim) {
  return oStringA::FromFormat("$INFO_earned_voucher_for_%s:#amount=%u:#faction=%s:#victim=%s;", kind, value,
                              faction->name.Text(), victim.Text());
}

}  // namespace reward_activities_detail

namespace VoucherCreateRequest {

uint32_t Send(const WebRequestContext& context, GameObject* owner, uint64_t awardedTo, uint64_t factionId,
              uint64_t value, const oStringA& type) {
  uint64_t uid = 0;
  if (owner != nullptr && owner->GetContext() != nullptr) {
    IDProvider& ids = owner->GetContext()->GetIdProvider();
    uid = ids.CanAllocate() ? ids.AllocateId() : ids.NextLocalId();
  }
  const WebRequestParams::WebApiQuery query = WebRequestParams::VoucherCreate(awardedTo, factionId, value, type, uid);
  oWeb::WebApiConnection* connection = context.GetConnection();
  oWeb::WebApiRequestBase request(connection, oWeb::kHttpPut, reward_activities_detail::kVoucherCreatePath);
  if (connection != nullptr) connection->Release();
  oArray<uint8_t> body;
  body.CopyBytes(reinterpret_cast<const uint8_t*>(query.body.Text()), static_cast<uint32_t>(query.body.Length()));
  return request.Send(query.query, body, false, false);
}

}  // namespace VoucherCreateRequest

GameObjectHandle RewardVictimOf(const IActivityOwner* owner) {
  auto* params = owner != nullptr ? owner->LookupInterface<GenericParamTable>() : nullptr;
  const GameObjectHandle* victim = params != nullptr ? params->GetOrInsertHandle("ShipObject") : nullptr;
  return victim != nullptr ? *victim : GameObjectHandle();
}

RewardKillActivity::RewardKillActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {}

void RewardKillActivity::Start() {
  using namespace reward_activities_detail;
  const GameObjectHandle victim = RewardVictimOf(Owner());
  const auto* victimShip = victim.GetInterface<ISpaceShip>();
  if (victimShip == nullptr) return;
  const GameObjectHandle killerPilot = victimShip->GetKillerPilot();
  const GameObjectHandle killerShip = victimShip->GetKillerShip();
  if (!killerPilot.IsLive() || !killerPilot.HasLocalAuthority() || !killerShip.IsLive()) return;
  if (GameObject::FromHandle(victim) == nullptr) return;
  if (IsOwnFactionsAggressor(killerShip)) return;
  const auto* character = killerPilot.GetInterface<IPlayerCharacter>();
  const uint64_t commanderId = character != nullptr ? character->GetCommanderId() : ~uint64_t{0};
  const FactionRecordRef victimFaction = FactionOf(victim);
  const FactionRecordRef killerFaction = FactionOf(killerShip);
  const auto* registry = Owner()->LookupInterface<IFactionRegistry>();
  const uint32_t value = Param(kBondValue);
  oStringA message;
  if (commanderId != ~uint64_t{0} && EarnsBond(killerFaction, victimFaction, registry)) {
    VoucherCreateRequest::Send(WebRequestContext(Owner()), Owner()->GetGameObject(), commanderId, killerFaction->id,
                               value, oStringA(kBond));
    message = BondMessage("faction_kill", value, victimFaction, PilotNameOf(victim));
  }
  if (auto* messages = killerShip.GetInterface<ICockpitMessages>()) messages->ShowMessage(kRewardMessageKind, message);
}

RewardCapShipRoutActivity::RewardCapShipRoutActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {}

void RewardCapShipRoutActivity::Start() {
  using namespace reward_activities_detail;
  const GameObjectHandle capitalShip = RewardVictimOf(Owner());
  const auto* host = Owner() != nullptr ? Owner()->LookupInterface<ICommanderDataService>() : nullptr;
  if (host == nullptr) return;
  const GameObjectHandle character = host->GetCommanderObject();
  const GameObjectHandle playerShip = host->GetCharacterShip();
  const auto* objectives = capitalShip.GetInterface<ICapitalShipObjectives>();
  const bool participated = objectives != nullptr && objectives->HasParticipated(character);
  const FactionRecordRef playerFaction = FactionOf(playerShip);
  const FactionRecordRef enemyFaction = FactionOf(capitalShip);
  const auto* registry = Owner()->LookupInterface<IFactionRegistry>();
  if (!participated || !EarnsBond(playerFaction, enemyFaction, registry) || IsOwnFactionsAggressor(playerShip)) return;
  const auto* commander = character.GetInterface<IPlayerCharacter>();
  const uint64_t commanderId = commander != nullptr ? commander->GetCommanderId() : ~uint64_t{0};
  const uint32_t value = Param(kBondValue);
  VoucherCreateRequest::Send(WebRequestContext(Owner()), Owner()->GetGameObject(), commanderId, playerFaction->id,
                             value, oStringA(kBond));
  if (auto* messages = playerShip.GetInterface<ICockpitMessages>()) {
    messages->ShowMessage(kRewardMessageKind, BondMessage("capship_rout", value, enemyFaction, PilotNameOf(capitalShip)));
  }
}
