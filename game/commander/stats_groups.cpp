/*
 * Feeds three groups of counters from frame updates and from game events. The character and player
 * groups subscribe their Update pass once their counters exist and unsubscribe when destroyed; the
 * combat group has no update and changes only when something is recorded. Kills take a detour
 * through a remote method, while deaths and shots are counted directly. Increments go through
 * pointers into the parameter table and are skipped when the pointer is null.
 */
#include "game/commander/stats_groups.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/objects/message_dispatcher.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "src/core/app/main_loop.h"
#include "src/core/serialisation/type_id.h"

// --- CharacterStatsComponent -------------------------------------------------------

const UpdatePass<CharacterStatsComponent, &CharacterStatsComponent::slot_, float, &CharacterStatsComponent::Update>
    CharacterStatsComponent::kPass;

CharacterStatsComponent::CharacterStatsComponent(GameObject* owner, const void* data)
    : StatsComponent(owner, data, "CharacterStats") {
  // Registration order fixes the indices, and each kind counts from 0 on its own:
  // MultiplayerTimeElapsed is timed 0 and NumAssaultsCommitted is count 0. The index constants
  // used with TimeAt and CountAt must follow this order, so moving a line would shift values to
  // other counters.
  RegisterCounter(Kind::kTimed, "MultiplayerTimeElapsed");
  RegisterCounter(Kind::kCount, "NumAssaultsCommitted");
  RegisterCounter(Kind::kCount, "NumMurdersCommitted");
  RegisterCounter(Kind::kCount, "NumTheftsCommitted");
  RegisterCounter(Kind::kCount, "NumBountiesCollected");
  RegisterCounter(Kind::kCount, "NumCanisterRewardsCollected");
}

CharacterStatsComponent::~CharacterStatsComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void CharacterStatsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICharacterStats>(registry, this, clearing);
  RegisterInterface<CharacterStatsComponent>(registry, this, clearing);
}

// Subscribing here rather than in the constructor means that Update runs only after the table is
// bound.
void CharacterStatsComponent::OnCountersReady() { SubscriberSlot::SubscribeFrameUpdate(slot_, kPass); }

bool CharacterStatsComponent::Update(float seconds) {
  // Multiplayer time is the local character's time in an online flow.
  const auto* flow = LookupInterface<IMainGameFlow>();
  const auto* character = LookupInterface<IPlayerCharacter>();
  // Worked out afresh every frame and kept for IsMultiplayer. A missing flow or character counts
  // as not multiplayer, and the time then stands still.
  multiplayer_ = flow != nullptr && flow->IsOnline() && character != nullptr && character->IsLocalCharacter();
  if (multiplayer_) {
    if (float* time = TimeAt(kMultiplayerTimeElapsed)) *time += seconds;
  }
  return false;
}

// --- CombatStatsComponent ----------------------------------------------------------

CombatStatsComponent::CombatStatsComponent(GameObject* owner, const void* data)
    : StatsComponent(owner, data, "CombatStats") {
  RegisterCounter(Kind::kCount, "NumEnvironDeaths");
  RegisterCounter(Kind::kCount, "NumHumanDeaths");
  RegisterCounter(Kind::kCount, "NumHumanKills");
  RegisterCounter(Kind::kCount, "NumNPCDeaths");
  RegisterCounter(Kind::kCount, "NumNPCKills");
}

void CombatStatsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICombatStats>(registry, this, clearing);
  RegisterInterface<CombatStatsComponent>(registry, this, clearing);
}

// The handler leads to ApplyKill and not to RecordKill, which would send the call out again.
void CombatStatsComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  kill_ = dispatcher.AddRemoteHandler<bool, oStringA>(
      1, kRouteAuthority,
      std::function<void(const bool&, const oStringA&)>(
          [this](const bool& human, const oStringA& type) { ApplyKill(human, type); }));
}

int32_t CombatStatsComponent::TotalKills() const { return CountValue(kNumHumanKills) + CountValue(kNumNPCKills); }

// Environment deaths are included here but have no ship type, so the per-ship-type death counters
// add up to this total less NumEnvironDeaths.
int32_t CombatStatsComponent::TotalDeaths() const {
  return CountValue(kNumHumanDeaths) + CountValue(kNumNPCDeaths) + CountValue(kNumEnvironDeaths);
}

void CombatStatsComponent::AddAt(uint32_t index) {
  if (int32_t* count = CountAt(index)) ++*count;
}

void CombatStatsComponent::Add(const char* prefix, const oStringA& name) {
  if (int32_t* count = CounterRefByName(prefix, name)) ++*count;
}

// The lookup goes through CounterRefByName, so asking for a name not yet in the table also creates
// it with 0.
int32_t CombatStatsComponent::NamedCount(const char* prefix, const oStringA& name) {
  if (Table() == nullptr) return 0;
  int32_t* count = CounterRefByName(prefix, name);
  return count != nullptr ? *count : 0;
}

// An empty ship type marks a death without a killer's ship; killerIsHuman is then ignored.
// Otherwise two counters grow: type "Viper" with a non-human killer adds 1 to NumNPCDeaths and 1
// to "CombatStats.NumDeathsByShipType.Viper".
void CombatStatsComponent::RecordDeath(const oStringA& shipType, bool killerIsHuman) {
  if (shipType.IsEmpty()) {
    AddAt(kNumEnvironDeaths);
    return;
  }
  AddAt(killerIsHuman ? kNumHumanDeaths : kNumNPCDeaths);
  Add("NumDeathsByShipType.", shipType);
}

// kill_ is null until RegisterVariables has run, and the kill is then applied directly. Otherwise
// the result of Call decides: true applies it here as well, false leaves the counting to the
// remote handler.
void CombatStatsComponent::RecordKill(bool victimIsHuman, const oStringA& shipType) {
  // Without a replicated object the statistics are this machine's.
  if (kill_ == nullptr || kill_->Call(victimIsHuman, shipType)) ApplyKill(victimIsHuman, shipType);
}

// A human victim raises three counters and any other victim two, since NumKillsByShipType covers
// both. Kills of non-humans for one type are therefore its NumKillsByShipType less its
// NumHumanKillsByShipType.
void CombatStatsComponent::ApplyKill(bool victimIsHuman, const oStringA& shipType) {
  if (victimIsHuman) {
    AddAt(kNumHumanKills);
    Add("NumHumanKillsByShipType.", shipType);
  } else {
    AddAt(kNumNPCKills);
  }
  Add("NumKillsByShipType.", shipType);
}

void CombatStatsComponent::RecordShotFired(const oStringA& itemName) { Add("NumShotsFired.", itemName); }

void CombatStatsComponent::RecordShotHit(const oStringA& itemName) { Add("NumShotsHit.", itemName); }

// --- PlayerStatsComponent ----------------------------------------------------------

namespace {

// The groups that count locations entered.
std::vector<PlayerStatsComponent*>& LocationMembers() {
  static std::vector<PlayerStatsComponent*> members;
  return members;
}

}  // namespace

const UpdatePass<PlayerStatsComponent, &PlayerStatsComponent::slot_, float, &PlayerStatsComponent::Update>
    PlayerStatsComponent::kPass;

PlayerStatsComponent::PlayerStatsComponent(GameObject* owner, const void* data)
    : StatsComponent(owner, data, "PlayerStats") {
  RegisterCounter(Kind::kTimed, "ElapsedGameTime");
  RegisterCounter(Kind::kTimed, "ElapsedRealTime");
  RegisterCounter(Kind::kCount, "NumTimesEnteredLocations");
}

PlayerStatsComponent::~PlayerStatsComponent() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  std::vector<PlayerStatsComponent*>& members = LocationMembers();
  // Without this, CountLocationEnteredForAll would call into a destroyed group. For a group that
  // was never listed the erase removes nothing.
  members.erase(std::remove(members.begin(), members.end(), this), members.end());
}

void PlayerStatsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPlayerStats>(registry, this, clearing);
  RegisterInterface<PlayerStatsComponent>(registry, this, clearing);
}

void PlayerStatsComponent::OnCountersReady() {
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  // The flag keeps a group from being listed twice, which would count each location entered twice
  // for it.
  if (!listed_) LocationMembers().push_back(this);
  listed_ = true;
}

void PlayerStatsComponent::CountLocationEntered() {
  if (int32_t* count = CountAt(kNumTimesEnteredLocations)) ++*count;
}

void PlayerStatsComponent::CountLocationEnteredForAll() {
  // Listed groups are already bound, so counting does not trigger OnCountersReady and the list
  // does not grow during the loop.
  for (PlayerStatsComponent* member : LocationMembers()) member->CountLocationEntered();
}

// The two times part when the clock is paused: game time stops while real time goes on by the
// clock's own frame time. Without a clock, both grow by the seconds passed in.
bool PlayerStatsComponent::Update(float seconds) {
  const auto* clock = static_cast<const ApplicationClock*>(LookupInterface(InterfaceIdOf<ApplicationClock>()));
  if (float* game = TimeAt(kElapsedGameTime)) {
    if (clock == nullptr || !clock->IsPaused()) *game += seconds;
  }
  if (float* real = TimeAt(kElapsedRealTime)) *real += clock != nullptr ? clock->GetFrameTime() : seconds;
  return false;
}
