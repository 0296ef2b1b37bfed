/*
 * Turns what a ship does into offences and keeps the bounties that follow. Shots, damage, kills,
 * docking offences and dumped cargo pass their own tests and then meet in CommitCrime, which takes
 * the penalty from the location. A bounty lands with the player object when the pilot is one and
 * in bountyMap_ otherwise, and the bounty queries make the same split. OnActivated sets the pilot,
 * the registry and the subscriptions these steps depend on. Tick then runs the cooldowns, the zone
 * check and a pending ship scan.
 */
#include "game/law/crime_and_law_component.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/commander/jurisdiction_bounties.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/law_services.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/owner_link.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_destroyed.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/stats_group.h"
#include "game/law/ship_scan.h"
#include "src/core/serialisation/random.h"

const UpdatePass<CrimeAndLawComponent, &CrimeAndLawComponent::slot_, float, &CrimeAndLawComponent::Update>
    CrimeAndLawComponent::kPass;

namespace crime_law_detail {

struct KindText {
  const char* suffix;
  bool hostile;
};

// The offence type is the index, so the rows must keep the order of the type numbers. Three
// suffixes appear twice, first with hostile false and then true: the message reads the same, but
// the second form calls responders even without a bounty.
constexpr KindText kKindTexts[16] = {
    {"_for_assault", true},
    {"_for_murder", true},
    {"_for_piracy", false},
    {"_for_illegal_cargo", false},
    {"_for_disobaying_police", false},
    {"_for_fire_in_no_fire_zone", false},
    {"_for_fire_in_station", true},
    {"_for_dumping_rovezadad", false},
    {"_for_dumping_near_station", false},
    {"_for_blocking_airlock", false},
    {"_for_blocking_airlock", true},
    {"_for_blocking_landing_pad", false},
    {"_for_blocking_landing_pad", true},
    {"_for_tresspass", false},
    {"_for_tresspass", true},
    {"", true},
};

int32_t NormalKind(int32_t type) {
  if (type >= 0 && type <= CrimeType_Generic) return type;
  // The flag is shared by all components, so a run of unknown types gives one log line and not one
  // per offence.
  static bool reported = false;
  if (!reported) {
    reported = true;
    ObjectLogFormat(0, "CrimeAndLawComponent: offence type %d is not known; it counts as generic", type);
  }
  return CrimeType_Generic;
}

// The unit's item is hazardous: the 16-bit value at byte 18 of the item's
// physical record (its definition word 3) is nonzero. An unknown item, or
// a record too short to hold the value, is not.
bool IsHazardous(const IItemDatabase* items, const CargoEntry& unit) {
  if (items == nullptr) return false;
  const ItemHandle item = items->FindItemByName(unit.line.itemName);
  uint32_t word = 0;
  if (!item.ReadDefinitionWord(3, 4, &word)) return false;
  uint16_t hazard = 0;
  // Word 4 of the record starts at byte 16, and skipping the first two bytes of it reaches byte
  // 18.
  std::memcpy(&hazard, reinterpret_cast<const uint8_t*>(&word) + 2, sizeof hazard);
  return hazard != 0;
}

}  // namespace crime_law_detail

CrimeAndLawComponent::CrimeAndLawComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

const UpdatePass<CrimeAndLawComponent, &CrimeAndLawComponent::deedSlot_, const Deed&, &CrimeAndLawComponent::OnDeed>
    CrimeAndLawComponent::kDeedPass;
const UpdatePass<CrimeAndLawComponent, &CrimeAndLawComponent::destroyedSlot_, const ShipDestroyedEvent*,
                 &CrimeAndLawComponent::OnShipDestroyed>
    CrimeAndLawComponent::kDestroyedPass;

CrimeAndLawComponent::~CrimeAndLawComponent() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  SubscriberSlot::UnsubscribeHub(destroyedSlot_, gShipDestroyedHub, kDestroyedPass);
  StopHearingDeeds();
}

bool CrimeAndLawComponent::OnShipDestroyed(const ShipDestroyedEvent* event) {
  // The murder test runs where this ship has authority.
  if (event != nullptr && GetOwnerHandle().HasLocalAuthority()) OnObjectDestroyed(event->ship);
  return false;
}

// A pilot without statistics is passed over. The count stops at INT32_MAX because overflowing a
// signed integer is undefined.
void CrimeAndLawComponent::CountPilotStat(uint32_t index) const {
  auto* stats = pilot_.IsSet() ? pilot_.GetInterface<ICharacterStats>() : nullptr;
  int32_t* count = stats != nullptr ? stats->CountRef(index) : nullptr;
  if (count != nullptr && *count < INT32_MAX) ++*count;
}

void CrimeAndLawComponent::StopHearingDeeds() {
  // The stored hub pointer doubles as the mark of a subscription, so a second call, as when
  // destruction follows deactivation, does nothing.
  if (deedHub_ != nullptr) SubscriberSlot::Unsubscribe(deedSlot_, deedHub_->hub, kDeedPass);
  deedHub_ = nullptr;
}

bool CrimeAndLawComponent::OnDeed(const Deed& deed) {
  if (deed.GetTypeId() == HardpointFiredDeed::kType.Id()) {
    OnWeaponFired(static_cast<const HardpointFiredDeed&>(deed).source);
  } else if (deed.GetTypeId() == HardpointDamageDealtDeed::kType.Id()) {
    OnDamageDealt(static_cast<const HardpointDamageDealtDeed&>(deed).target);
  }
  return false;
}

const char* CrimeAndLawComponent::MessageSuffix(int32_t type) {
  return type >= 0 && type <= CrimeType_Generic ? crime_law_detail::kKindTexts[type].suffix : "";
}

bool CrimeAndLawComponent::IsHostileKind(int32_t type) {
  return type < 0 || type > CrimeType_Generic || crime_law_detail::kKindTexts[type].hostile;
}

// A bounty hides a fine: when both are set, only the bounty is named. A bounty of 400 for an
// assault on Ann gives $INFO_earned_bounty_for_assault:#victim=Ann:#amount=400; and an empty name
// drops the victim part.
oStringA CrimeAndLawComponent::EarnedToken(int32_t type, uint32_t fine, uint32_t bounty, const oStringA& victimName) {
  oStringA text("$INFO_earned_");
  text.Append(bounty != 0 ? "bounty" : "fine");
  text.Append(MessageSuffix(type));
  if (!victimName.IsEmpty()) {
    text.Append(":#victim=");
    text.Append(victimName.Text());
  }
  text.Append(oStringA::FromFormat(":#amount=%u;", bounty != 0 ? bounty : fine).Text());
  return text;
}

// Draws a multiplier and not the amount, so that the result is a multiple of the granularity
// within the limits: 150 to 1000 in steps of 100 draws between 2 and 10, for 200 to 1000. Where no
// multiple fits, as with 110 to 190, the minimum itself is returned.
uint32_t CrimeAndLawComponent::DrawAmount(uint32_t minimum, uint32_t maximum, uint32_t granularity) {
  if (minimum >= maximum) return minimum;
  const uint32_t step = granularity != 0 ? granularity : 1;
  const uint32_t lo = minimum == 0 ? 0 : (minimum - 1) / step + 1;
  const uint32_t hi = maximum / step;
  if (lo > hi) return minimum;
  return RandomBetween(lo, hi) * step;
}

// Rounds the skill up to sevenths: 0 gives 0, 0.5 gives 4 and 0.9 gives 7. Index 8 takes a skill
// of 1 or more, NaN, and negative values that still round below zero, such as -0.2.
uint32_t CrimeAndLawComponent::SkillIndex(float skill) {
  if (!(skill <= 1.0f) || skill == 1.0f) return 8;  // NaN, above 1, exactly 1
  const float scaled = std::ceil(skill * 7.0f);
  if (scaled < 0.0f) return 8;
  const auto index = static_cast<uint32_t>(scaled);
  return index < 8 ? index : 8;
}

uint32_t CrimeAndLawComponent::ScaleAutoBounty(uint32_t amount, uint32_t index) {
  const float scaled = static_cast<float>(amount) * kSkillMultipliers[index < 8 ? index : 8];
  // The range is tested before the cast because converting a float too large for uint32_t is
  // undefined. The constant rounds to 2 to the power 32 as a float, so a value below it fits.
  uint32_t value = scaled >= 4294967295.0f ? ~0u : static_cast<uint32_t>(scaled);
  if (value != 0 && value < kMinimumAutoBounty) value = kMinimumAutoBounty;
  return value;
}

// Repeated names act as weights: three slots each for the first two powers and one for the third.
// Slots above 6 read as slot 6.
const char* CrimeAndLawComponent::SuperpowerOfSlot(uint32_t slot) {
  static constexpr const char* kSlots[7] = {"Rivirerovi", "Rivirerovi", "Rivirerovi", "Vazodo",
                                            "Vazodo",     "Vazodo",     "Reveduze"};
  return kSlots[slot < 7 ? slot : 6];
}

// The object reported may be a part of a ship, so the search starts at the object itself and
// climbs through its parents to the first that offers ICrimeAndLaw. The handle is unset when none
// does.
GameObjectHandle CrimeAndLawComponent::FindCrimeOwner(const GameObjectHandle& object) {
  for (GameObject* at = GameObject::FromHandle(object); at != nullptr; at = at->Parent()) {
    if (at->LookupInterface(InterfaceIdFor<ICrimeAndLaw>()) != nullptr) return at->Handle();
  }
  return GameObjectHandle();
}

void CrimeAndLawComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  // The data block is read once its size is known, which is before the
  // prototype data is applied (that may change the law enforced).
  if (!clearing && !configRead_) ReadConfig();
  RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
}

void CrimeAndLawComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&protectedByLaw_));
  dispatcher.AddVariable(MakeReplicatedVariable(&bountyMap_));
  dispatcher.AddVariable(MakeReplicatedVariable(&lawEnforced_));
  // These three handlers are routed to the authority. The methods that send them do the work
  // themselves when there is no handler or when Call returns true.
  requestShipScan_ =
      dispatcher.AddRemoteHandler<>(0, kRouteAuthority, std::function<void()>([this] { LocalRequestShipScan(); }));
  damageDealt_ = dispatcher.AddRemoteHandler<GameObjectHandle>(
      0, kRouteAuthority, std::function<void(const GameObjectHandle&)>([this](const GameObjectHandle& victim) {
        EvaluateAssault(victim);
      }));
  addLegitimateTarget_ = dispatcher.AddRemoteHandler<GameObjectHandle>(
      0, kRouteAuthority, std::function<void(const GameObjectHandle&)>([this](const GameObjectHandle& object) {
        LocalAddLegitimateTarget(object);
      }));
}

void CrimeAndLawComponent::ReadConfig() {
  // Set before the checks so that a missing or short block is not looked at again; the members
  // then keep their initial values.
  configRead_ = true;
  const auto* bytes = static_cast<const uint8_t*>(Data());
  if (bytes == nullptr || DataBytes() < 16) return;
  uint32_t enforced = 0;
  std::memcpy(&enforced, bytes + 8, 4);
  std::memcpy(&cooldown_, bytes + 12, 4);
  lawEnforced_ = enforced != 0;
  // With NaN in a timer, the cooldown test for the strict zone would fail and charge every shot,
  // while the one for the outer zone would let every shot pass.
  if (!std::isfinite(cooldown_)) cooldown_ = 0.0f;
}

// ApplyAutoBounty needs the jurisdiction and its laws at activation, so the ship waits until the
// location is described. A failed description also lets it through, or the ship would wait for
// good.
bool CrimeAndLawComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  const ILocationInformation* info = LocationInfo();
  if (info != nullptr && (info->IsDescribed() || info->HasFailed())) return true;
  reporter.AddReason(Reason::InterfaceNotBound(ILocationInformation::kInterfaceName));
  return false;
}

void CrimeAndLawComponent::OnActivated() {
  registry_ = LookupInterface<IFactionRegistry>();
  const GameObjectHandle own = GetOwnerHandle();
  // With the ship itself in both sets, damaging or destroying itself is no assault and no murder.
  assaulted_.insert(own);
  killed_.insert(own);
  if (const IShipControl* control = Control()) pilot_ = control->pilot;
  ApplyAutoBounty();
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  SubscriberSlot::SubscribeHub(destroyedSlot_, gShipDestroyedHub, kDestroyedPass);
  // Only the ship's own hub: one of a parent carries other ships' deeds.
  StopHearingDeeds();
  if (GameObject* owner = GetOwner()) {
    deedHub_ = static_cast<DeedHubAll*>(owner->LookupInterface(InterfaceIdFor<DeedHubAll>()));
    if (deedHub_ != nullptr) SubscriberSlot::Subscribe(deedSlot_, deedHub_->hub, kDeedPass);
  }
}

void CrimeAndLawComponent::ApplyAutoBounty() {
  // A ship whose customisation asks for it has its automatic bounties
  // scaled by its pilot's skill.
  if (const GenericParamTable* table = LookupInterface<GenericParamTable>()) {
    const bool* wanted = PayloadOf<ParamBool>(table->Get("ShipCustomisationComponent:AutoBounty").Get());
    const float* skill =
        wanted != nullptr && *wanted ? PayloadOf<ParamFloat>(table->Get("AIPilot:Skill").Get()) : nullptr;
    if (skill != nullptr) {
      const uint32_t index = SkillIndex(*skill);
      localAutoBounty_ = ScaleAutoBounty(localAutoBounty_, index);
      superpowerAutoBounty_ = ScaleAutoBounty(superpowerAutoBounty_, index);
    }
  }
  // Every ship: without laws the whole automatic bounty goes to a
  // superpower.
  if (const ILocationInformation* info = LocationInfo(); info != nullptr && info->HasNoLaws()) {
    // For example, 300 local and 200 superpower become 0 and 500. Comparing with the room left
    // keeps the sum from wrapping.
    superpowerAutoBounty_ =
        superpowerAutoBounty_ > ~0u - localAutoBounty_ ? ~0u : superpowerAutoBounty_ + localAutoBounty_;
    localAutoBounty_ = 0;
  }
  if (localAutoBounty_ != 0) AddToBountyMap(JurisdictionId(), localAutoBounty_);
  if (superpowerAutoBounty_ != 0) {
    const char* superpower = SuperpowerOfSlot(static_cast<uint32_t>(RandomInt(6)));
    AddToBountyMap(registry_ != nullptr ? registry_->IdByName(superpower) : kFactionIdNone, superpowerAutoBounty_);
  }
}

void CrimeAndLawComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  SubscriberSlot::UnsubscribeHub(destroyedSlot_, gShipDestroyedHub, kDestroyedPass);
  StopHearingDeeds();
}

void CrimeAndLawComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&protectedByLaw_);
  // The flag is cleared only past the null test above, so a change made while there is no
  // dispatcher is still marked by a later call.
  if (bountyMapDirty_) dispatcher->MarkChanged(&bountyMap_);
  bountyMapDirty_ = false;
  dispatcher->MarkChanged(&lawEnforced_);
}

// Null when no pilot is set or the pilot is not a player. Callers use that to choose between the
// player's own bounties and bountyMap_.
IPlayerCharacter* CrimeAndLawComponent::Player() const {
  return pilot_.IsSet() ? pilot_.GetInterface<IPlayerCharacter>() : nullptr;
}

const IShipControl* CrimeAndLawComponent::Control() const { return LookupInterface<IShipControl>(); }

bool CrimeAndLawComponent::PilotedByLocalPlayer() const {
  const IShipControl* control = Control();
  return control != nullptr && control->IsPilotedByLocalPlayer();
}

ILocationInformation* CrimeAndLawComponent::LocationInfo() const { return LookupInterface<ILocationInformation>(); }

ILawRegistry* CrimeAndLawComponent::LawRegistry() const { return LookupInterface<ILawRegistry>(); }

// Without location information the id of the Undefined faction is used, or kFactionIdNone when
// there is no registry to ask. ControllingId falls back in the same way.
uint64_t CrimeAndLawComponent::JurisdictionId() const {
  const ILocationInformation* info = LocationInfo();
  if (info != nullptr) return info->GetJurisdictionFactionId();
  return registry_ != nullptr ? registry_->IdByName("Undefined") : kFactionIdNone;
}

uint64_t CrimeAndLawComponent::ControllingId() const {
  const ILocationInformation* info = LocationInfo();
  if (info != nullptr) return info->GetControllingFactionId();
  return registry_ != nullptr ? registry_->IdByName("Undefined") : kFactionIdNone;
}

uint64_t CrimeAndLawComponent::VictimFaction(const GameObjectHandle& victim) const {
  if (!victim.IsSet()) return kFactionIdNone;
  if (const auto* member = victim.GetInterface<IFactionMember>()) return member->GetFactionId();
  // An object without a faction of its own takes that of its owner. This goes one step up; the
  // owner's owner is not asked.
  if (const auto* link = victim.GetInterface<IOwnerLink>()) {
    GameObjectHandle owner;
    link->GetOwner(&owner);
    if (const auto* member = owner.IsSet() ? owner.GetInterface<IFactionMember>() : nullptr) {
      return member->GetFactionId();
    }
  }
  return kFactionIdNone;
}

void CrimeAndLawComponent::AddToBountyMap(uint64_t faction, uint32_t amount) {
  uint32_t& entry = bountyMap_[faction];
  // An entry stops at the largest uint32_t instead of wrapping, which would turn a huge bounty
  // into a small one.
  entry = amount > ~0u - entry ? ~0u : entry + amount;
  bountyMapDirty_ = true;
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

// Books one offence: looks up the penalty, charges it to the player or to bountyMap_, and tells
// the AI and the responders. Callers have already decided that the act is an offence; the location
// decides what it costs.
void CrimeAndLawComponent::CommitCrime(int32_t type, const GameObjectHandle& victim, const oStringA& victimName) {
  type = crime_law_detail::NormalKind(type);
  ILocationInformation* info = LocationInfo();
  // Suspension stops everything, including the call to responders at the end.
  if (info != nullptr && info->AreCrimesSuspended()) return;
  const uint64_t jurisdiction = JurisdictionId();
  const uint64_t controlling = ControllingId();
  const CrimePenalty penalty = info != nullptr ? info->GetLaw(type) : CrimePenalty();
  const uint64_t victimFaction = VictimFaction(victim);
  const bool isBounty = penalty.bounty != 0;
  const bool hasPenalty = isBounty || penalty.fine > 0;
  const bool hasLaws = info != nullptr && !info->HasNoLaws();
  if (hasPenalty && hasLaws) {
    IPlayerCharacter* player = Player();
    if (player != nullptr) {
      player->CommitCrime(oStringA(CrimeTypeName(type)), penalty.fine, penalty.bounty, jurisdiction, controlling,
                          victimFaction);
      if (auto* messages = LookupInterface<ICockpitMessages>()) {
        messages->ShowMessage(1, EarnedToken(type, penalty.fine, penalty.bounty, victimName));
      }
    } else if (isBounty) {
      // For a pilot who is not a player only the bounty is kept; a fine without a bounty is not
      // recorded.
      AddToBountyMap(jurisdiction, penalty.bounty);
    }
    // The player's option to tell the AI of his own offences is always on.
    if (GetOwnerHandle().IsLive()) {
      if (auto* ai = LookupInterface<IAICrimeListener>()) {
        // Read after the charge above, so that a map entry already includes this offence. The cast
        // loses nothing, because without a player the value comes from a 32-bit entry.
        const uint32_t bounty = player != nullptr ? player->GetBounty(jurisdiction, true)
                                                  : static_cast<uint32_t>(GetBountyForFaction(jurisdiction));
        ai->OnOffence(type, victim, bounty);
      }
    }
  }
  // This stands outside the penalty test: a hostile kind such as assault calls responders even
  // where there are no laws, while a mere fine for a kind that is not hostile does not.
  if (IsHostileKind(type) || isBounty) {
    if (ILawRegistry* law = LawRegistry()) law->NotifyResponders(type, GetOwnerHandle());
  }
}

uint32_t CrimeAndLawComponent::GetLocalBounty() const {
  const uint64_t bounty = GetBountyForFaction(JurisdictionId());
  // The value is capped and not cut, since a plain cast would turn 4294967296 into 0.
  return bounty > ~0u ? ~0u : static_cast<uint32_t>(bounty);
}

uint64_t CrimeAndLawComponent::GetTotalBounty() const {
  if (const IPlayerCharacter* player = Player()) return player->GetTotalBounty();
  uint64_t total = 0;
  for (const auto& entry : bountyMap_) total += entry.second;
  return total;
}

uint64_t CrimeAndLawComponent::GetBountyForFaction(uint64_t faction) const {
  if (const IPlayerCharacter* player = Player()) return player->GetBounty(faction, true);
  const auto found = bountyMap_.find(faction);
  return found != bountyMap_.end() ? found->second : 0;
}

void CrimeAndLawComponent::ListBountyFactions(std::vector<uint64_t>& ids) const {
  if (const IPlayerCharacter* player = Player()) {
    player->CollectWantedFactions(ids);
    return;
  }
  for (const auto& entry : bountyMap_) {
    if (std::find(ids.begin(), ids.end(), entry.first) == ids.end()) ids.push_back(entry.first);
  }
}

// An observer for whom HasScanned holds gets the full list. One that is still scanning gets the
// local jurisdiction alone, and only while a bounty stands there. For other observers nothing is
// added to ids.
void CrimeAndLawComponent::ListWantedFactionsFor(std::vector<uint64_t>& ids, const GameObjectHandle& observer) const {
  const auto* results = LookupInterface<IWarrantScanResults>();
  if (results != nullptr && results->HasScanned(observer, 1)) {
    ListBountyFactions(ids);
    return;
  }
  const auto* awareness = observer.IsSet() ? observer.GetInterface<ICombatAwareness>() : nullptr;
  if (awareness != nullptr && awareness->IsScanning(GetOwnerHandle()) && GetLocalBounty() != 0) {
    ids.push_back(JurisdictionId());
  }
}

CrimeBountyMap CrimeAndLawComponent::GetBountyMap() const {
  const IPlayerCharacter* player = Player();
  if (player == nullptr) return bountyMap_;
  std::vector<uint64_t> factions;
  player->CollectWantedFactions(factions);
  CrimeBountyMap map;
  for (const uint64_t faction : factions) map[faction] = player->GetBounty(faction, true);
  return map;
}

// The amounts are used by ApplyAutoBounty during activation, so they must be set before it; a call
// on an active ship does not change the bounties already posted.
void CrimeAndLawComponent::SetAutoBounty(uint32_t local, uint32_t superpower, float factor) {
  localAutoBounty_ = local;
  superpowerAutoBounty_ = superpower;
  autoBountyFactor_ = factor;
}

void CrimeAndLawComponent::AddBountyForFaction(uint64_t faction, uint32_t amount) {
  // With a player as pilot the queries read the player object and would not see an entry made in
  // the map.
  if (Player() != nullptr) return;
  AddToBountyMap(faction, amount);
}

void CrimeAndLawComponent::AddLegitimateTarget(const GameObjectHandle& object) {
  const bool here = addLegitimateTarget_ == nullptr || addLegitimateTarget_->Call(object);
  if (here) LocalAddLegitimateTarget(object);
}

void CrimeAndLawComponent::LocalAddLegitimateTarget(const GameObjectHandle& object) {
  if (!object.IsSet()) return;
  if (assaulted_.size() < kMaxVictims) assaulted_.insert(object);
  if (killed_.size() < kMaxVictims) killed_.insert(object);
}

void CrimeAndLawComponent::RequestShipScan() {
  const bool here = requestShipScan_ == nullptr || requestShipScan_->Call();
  if (here) LocalRequestShipScan();
}

bool CrimeAndLawComponent::IsShipScanPending() const { return scanRequest_ != nullptr && scanRequest_->IsPending(); }

void CrimeAndLawComponent::LocalRequestShipScan() {
  // A request made while another is pending is dropped and not queued. The request object is
  // created on first use and then reused.
  if (!PilotedByLocalPlayer() || IsShipScanPending()) return;
  const uint64_t jurisdiction = JurisdictionId();
  if (!IsValidFactionId(jurisdiction)) return;
  if (scanRequest_ == nullptr)
    scanRequest_ = std::make_unique<GameWebRequest>(this, oWeb::kHttpPut, "1.5/vantor/ship/scan");
  scanRequest_->Send(WebRequestParams::ShipScan(BuildCommanderPrefix(scanRequest_->Context()), jurisdiction));
}

// The amounts come from the reply and not from the location's laws, so CommitCrime is bypassed,
// and its message, AI notice and call to responders are made here instead. A reply that cannot be
// read changes nothing.
void CrimeAndLawComponent::HandleShipScanReply(const oStringA& text) {
  IPlayerCharacter* player = Player();
  if (player == nullptr) return;
  const uint64_t jurisdiction = JurisdictionId();
  ShipScanResult result;
  if (!ReadShipScanReply(text, &result)) return;
  player->AddBountyAndFine(jurisdiction, result.newFines, result.newBounties);
  if (result.newFines != 0 || result.newBounties != 0) {
    if (auto* messages = LookupInterface<ICockpitMessages>()) {
      const bool bounty = result.newBounties != 0;
      messages->ShowMessage(
          1, oStringA::FromFormat("$INFO_earned_%s_for_illegal_cargo:#amount=%u;", bounty ? "bounty" : "fine",
                                  bounty ? result.newBounties : result.newFines));
    }
    if (GetOwnerHandle().IsLive()) {
      if (auto* ai = LookupInterface<IAICrimeListener>()) {
        ai->OnOffence(CrimeType_IllegalCargo, GameObjectHandle(), player->GetBounty(jurisdiction, true));
      }
    }
  }
  if (result.newBounties != 0) {
    if (ILawRegistry* law = LawRegistry()) law->NotifyResponders(CrimeType_IllegalCargo, GetOwnerHandle());
  }
}

void CrimeAndLawComponent::OnDockingOffence(int32_t kind, bool major) {
  if (!lawEnforced_) return;
  static constexpr int32_t kDocking[3][2] = {
      {CrimeType_DockingMinorBlockingAirlock, CrimeType_DockingMajorBlockingAirlock},
      {CrimeType_DockingMinorBlockingLandingPad, CrimeType_DockingMajorBlockingLandingPad},
      {CrimeType_DockingMinorTresspass, CrimeType_DockingMajorTresspass},
  };
  // The kind picks the row and major the column: kind 1 with major set gives
  // CrimeType_DockingMajorBlockingLandingPad. A kind outside 0 to 2 becomes the generic offence.
  const int32_t type = kind >= 0 && kind < 3 ? kDocking[kind][major ? 1 : 0] : CrimeType_Generic;
  CommitCrime(type, GameObjectHandle(), oStringA());
}

void CrimeAndLawComponent::OnCargoDumped(const CargoEntry& unit) {
  if (!lawEnforced_) return;
  // The two tests are independent, so one hazardous unit dropped inside a station's zone can bring
  // two offences. The hazard counts only where the law registry watches for it; the zone offence
  // does not ask the registry.
  if (crime_law_detail::IsHazardous(LookupInterface<IItemDatabase>(), unit)) {
    const ILawRegistry* law = LawRegistry();
    if (law != nullptr && law->IsCrimeWatched(CrimeType_DumpingRovezadad, GetOwnerHandle())) {
      CommitCrime(CrimeType_DumpingRovezadad, GameObjectHandle(), oStringA());
    }
  }
  if (zoneStation_.IsSet()) CommitCrime(CrimeType_DumpingNearStation, GameObjectHandle(), oStringA());
}

void CrimeAndLawComponent::OnDamageDealt(const GameObjectHandle& victim) {
  const bool here = damageDealt_ == nullptr || damageDealt_->Call(victim);
  if (here) EvaluateAssault(victim);
}

bool CrimeAndLawComponent::IsHostileTowards(const GameObjectHandle& object) const {
  const auto* awareness = LookupInterface<ICombatAwareness>();
  // Without combat awareness the level is taken as 3, the lowest that counts as hostile.
  bool hostile = (awareness != nullptr ? awareness->GetThreatLevel(object) : 3) >= 3;
  const IShipControl* control = Control();
  if (control != nullptr && control->owned) {
    if (const auto* record = LookupInterface<IAITargetRecord>()) {
      const int32_t u = record->GetTargetRecord(object);
      if (u != 0 && u != -1) hostile = true;
    }
  }
  return hostile;
}

void CrimeAndLawComponent::EvaluateAssault(const GameObjectHandle& victim) {
  const GameObjectHandle target = FindCrimeOwner(victim);
  if (!target.IsLive() || !lawEnforced_) return;
  const bool hostile = IsHostileTowards(target);
  const IShipControl* control = Control();
  const bool owned = control != nullptr && control->owned;
  if (owned) {
    const auto* awareness = LookupInterface<ICombatAwareness>();
    // An owned ship answers only for damage to its current target; a stray hit on something else
    // is no assault.
    if (awareness == nullptr || !(awareness->GetTarget() == target)) return;
  }
  auto* law = target.GetInterface<ICrimeAndLaw>();
  const uint32_t wanted = law != nullptr && target.IsGoingLiveOrLater() ? law->GetLocalBounty() : 0;
  // Goes on only if the target has no local bounty, or if this ship is neither owned nor hostile
  // towards it. A hostile ship may thus attack a target with a bounty of 500 without an offence,
  // but not one with a bounty of 0.
  if (!((!owned || wanted == 0) && (!hostile || wanted == 0))) return;
  if (assaulted_.count(target) != 0) return;
  // Tested before the target is remembered, so a target that takes up the law's protection later
  // can still become the victim of an offence.
  if (law != nullptr && !law->IsProtectedByLaw()) return;
  if (assaulted_.size() < kMaxVictims) assaulted_.insert(target);
  // Puts this ship on the victim's own lists, so that the victim can fire back without committing
  // an assault in turn.
  if (law != nullptr) law->AddLegitimateTarget(GetOwnerHandle());
  const auto* targetControl = target.GetInterface<IShipControl>();
  CommitCrime(CrimeType_Assault, target, targetControl != nullptr ? targetControl->GetPilotName() : oStringA());
  CountPilotStat(ICharacterStats::kNumAssaultsCommitted);
}

void CrimeAndLawComponent::OnObjectDestroyed(const GameObjectHandle& victim) {
  if (!lawEnforced_ || GameObject::FromHandle(victim) == nullptr) return;
  const auto* ship = victim.GetInterface<ISpaceShip>();
  if (ship == nullptr || !(ship->GetKillerShip() == GetOwnerHandle())) return;
  const bool hostile = IsHostileTowards(victim);
  auto* law = victim.GetInterface<ICrimeAndLaw>();
  const uint32_t wanted = law != nullptr ? law->GetLocalBounty() : 0;
  const auto* warrants = LookupInterface<IKillWarrantState>();
  const bool scanned = warrants != nullptr && warrants->GetScanLevel(1, victim, 0) >= 3;
  const auto* victimControl = victim.GetInterface<IShipControl>();
  const oStringA name = victimControl != nullptr ? victimControl->GetPilotName() : oStringA();
  if (Player() != nullptr && (scanned || hostile) && law != nullptr) {
    // A scan makes the victim's bounties from all factions count, while hostility alone brings in
    // the local one.
    const uint64_t bounty = scanned ? law->GetTotalBounty() : law->GetLocalBounty();
    auto* messages = LookupInterface<ICockpitMessages>();
    if (bounty != 0) {
      if (messages != nullptr) {
        messages->ShowMessage(3, oStringA::FromFormat("$INFO_earned_voucher_for_bounty:#amount=%llu:#victim=%s;",
                                                      static_cast<unsigned long long>(bounty), name.Text()));
      }
      CountPilotStat(ICharacterStats::kNumBountiesCollected);
    }
  }
  // The voucher above does not settle the matter: a victim that was scanned but is not hostile can
  // bring both a voucher and a murder charge. The kill is excused here by hostility and a local
  // bounty together.
  if (hostile && wanted > 0) return;
  // The set holds this ship and its legitimate targets, among them a ship charged with assaulting
  // this one.
  if (killed_.count(victim) != 0) return;
  if (law != nullptr && !law->IsProtectedByLaw()) return;
  CommitCrime(CrimeType_Murder, victim, name);
  CountPilotStat(ICharacterStats::kNumMurdersCommitted);
}

void CrimeAndLawComponent::OnWeaponFired(const GameObjectHandle& hardpoint) {
  if (!hardpoint.IsLive()) return;
  const auto* interior = LookupInterface<IStationInterior>();
  if (interior != nullptr && interior->IsInStrictNoFireZone()) {
    // Returning here during a cooldown also keeps a shot in the strict zone from being charged as
    // one in the outer zone. With a cooldown of 10, a new offence needs more than 10 seconds to
    // pass, since the timer must fall below zero.
    if (fireInStationTimer_ >= 0.0f) return;
    fireInStationTimer_ = cooldown_;
    CommitCrime(CrimeType_FireInStation, GameObjectHandle(), oStringA());
    if (zoneStation_.IsSet()) {
      if (auto* comms = LookupInterface<IStationComms>()) {
        comms->SendNotice(zoneStation_, 6, oStringA("$STATION_StrictNoFireZone_violated;"), GameObjectHandle());
      }
    }
    return;
  }
  if (zoneStation_.IsSet() && fireInZoneTimer_ < 0.0f) {
    fireInZoneTimer_ = cooldown_;
    CommitCrime(CrimeType_FireInNoFireZone, GameObjectHandle(), oStringA());
  }
}

// The pointer leads into the queue, so it must not be used after PopScanRecord.
const ScanRecord* CrimeAndLawComponent::FrontScanRecord() const {
  return scanRecords_.empty() ? nullptr : &scanRecords_.front();
}

void CrimeAndLawComponent::PopScanRecord() {
  if (!scanRecords_.empty()) scanRecords_.pop_front();
}

void CrimeAndLawComponent::CheckZones() {
  zoneCheckTimer_ = 0.0f;
  if (!PilotedByLocalPlayer()) return;
  const GameObjectHandle previous = zoneStation_;
  zoneStation_ = GameObjectHandle();
  GameObject* self = GetOwner();
  const auto* ownLocation = LookupInterface<ILocation>();
  if (self != nullptr && self->Parent() != nullptr && ownLocation != nullptr) {
    oMatrix44 own;
    ownLocation->GetTransform(&own);
    for (GameObject* other : self->Parent()->Children()) {
      const GameObjectHandle handle = other->Handle();
      if (!handle.IsLive()) continue;
      const auto* zone = static_cast<const INoFireZone*>(other->LookupInterface(InterfaceIdFor<INoFireZone>()));
      const auto* location = static_cast<const ILocation*>(other->LookupInterface(InterfaceIdFor<ILocation>()));
      if (zone == nullptr || location == nullptr) continue;
      oMatrix44 theirs;
      location->GetTransform(&theirs);
      const float dx = own.translation.x() - theirs.translation.x();
      const float dy = own.translation.y() - theirs.translation.y();
      const float dz = own.translation.z() - theirs.translation.z();
      // A ship exactly at the radius is outside. The loop does not stop at a match, so where zones
      // overlap the last one listed is kept.
      if (zone->GetRadius().x() > std::sqrt(dx * dx + dy * dy + dz * dz)) zoneStation_ = handle;
    }
  }
  const char* text = nullptr;
  GameObjectHandle sender;
  // Passing straight from one zone into another between two checks sends no message, as both
  // handles are then set.
  if (previous.IsSet() && !zoneStation_.IsSet()) {
    text = "$STATION_NoFireZone_exited;";
    sender = previous;
  } else if (!previous.IsSet() && zoneStation_.IsSet()) {
    const IShipControl* control = Control();
    text = control != nullptr && control->hardpointsDeployed ? "$STATION_NoFireZone_entered_deployed;"
                                                             : "$STATION_NoFireZone_entered;";
    sender = zoneStation_;
  }
  if (text == nullptr) return;
  const auto* interior = LookupInterface<IStationInterior>();
  // Only the message is held back: zoneStation_ is already up to date, and shots and dumped cargo
  // are judged by it.
  if (interior != nullptr && interior->SuppressesZoneMessages()) return;
  if (auto* comms = LookupInterface<IStationComms>()) comms->SendNotice(sender, 6, oStringA(text), GameObjectHandle());
}

void CrimeAndLawComponent::Tick(float seconds) {
  fireInStationTimer_ -= seconds;
  fireInZoneTimer_ -= seconds;
  zoneCheckTimer_ += seconds;
  if (zoneCheckTimer_ > kZoneCheckPeriod) CheckZones();
  if (!PilotedByLocalPlayer()) return;
  if (IsShipScanPending() && scanRequest_->Update()) {
    if (scanRequest_->Succeeded()) HandleShipScanReply(scanRequest_->GetReplyText());
    scanRequest_->Cancel();
  }
  if (const auto* options = LookupInterface<IPlayerOptions>()) {
    const bool report = options->GetReportCrimesAgainstMe();
    // The flag is marked for sending when it changes and not at each tick. Other ships ask for it
    // before they charge themselves with an assault on this one or its murder.
    if (report != protectedByLaw_) {
      protectedByLaw_ = report;
      if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
    }
  }
}

bool CrimeAndLawComponent::Update(float seconds) {
  Tick(seconds);
  return false;
}
