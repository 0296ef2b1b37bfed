/*
 * Turns activity records into ship spawners and ticks them from the update list. The entry, or the
 * item and its file, is checked before Start; Start then sets the spawners up, and the activities
 * that override Stop leave the list before destroying them. Each Update first asks
 * PopulationHostSettled, so spawners stand still while the host is not this machine's to run. The
 * choices for patrols and random traffic are free functions that take their state word, allegiance
 * or random source as arguments and keep nothing between calls.
 */
#include "game/ai_traffic/population_activities.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/objects/game_object.h"
#include "engine/objects/setup_handler.h"
#include "engine/objects/wildcard_match.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/replication/session.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/location_information.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_visitor.h"

namespace population_plan {

namespace {

bool Is(const oStringA& word, const char* text) { return word.CompareNoCaseCString(text) == 0; }

}  // namespace

bool IsMilitary(const oStringA& role) { return ObjectNames::WildcardMatchNoCase("*Military*", role.Text()); }

// The "Fennric" group always leads and at most one group follows it. In "Famine", kVazodo gives 3
// Fennric and 2 Varrow, while kOther gives 3 Fennric and 1 Pirsk; in "Lockdown", kOther gives 4
// Fennric alone, because its escort is 0.
std::vector<PatrolGroup> PatrolGroups(const oStringA& stateWord, PatrolAllegiance allegiance) {
  uint32_t patrol = 2, escort = 2, fighters = 4;
  if (Is(stateWord, "Lockdown")) {
    patrol = 4;
    escort = 0;
    fighters = 2;
  } else if (Is(stateWord, "Famine") || Is(stateWord, "Outbreak")) {
    patrol = 3;
    escort = 1;
    fighters = 2;
  }
  std::vector<PatrolGroup> groups = {{"Fennric", patrol}};
  if (allegiance != PatrolAllegiance::kOther) {
    groups.push_back({allegiance == PatrolAllegiance::kRivirerovi ? "Wisket" : "Varrow", fighters});
  } else if (escort != 0) {
    groups.push_back({"Pirsk", escort});
  }
  return groups;
}

// The leading group of PatrolGroups has at least 2 ships, so only that group, with 0 ships before
// it, gets the first role; the one after it gets the "No Scan" role.
const char* PatrolRole(uint32_t shipsBefore) {
  return shipsBefore < 2 ? "Police Patrol Station" : "Police Patrol Station No Scan";
}

// Weights are relative and need not add up to 1: the hungry lawless list sums to 1.3 and the war
// list to 1.5, which DrawTrafficRole allows for by summing them. War states change nothing in a
// lawless location, and hunger changes nothing in a lawful one.
std::vector<RoleWeight> TrafficRoleWeights(bool lawless, const oStringA& stateWord) {
  if (lawless) {
    const bool hungry = Is(stateWord, "Famine") || Is(stateWord, "Outbreak");
    return {{oStringA("Trader"), 0.3f},
            {oStringA("Bounty Hunter"), 0.1f},
            {oStringA("Smuggler"), 0.2f},
            {oStringA("Miner"), 0.1f},
            {oStringA("Pirate"), hungry ? 0.6f : 0.3f}};
  }
  std::vector<RoleWeight> weights = {{oStringA("Trader"), 0.4f},
                                     {oStringA("Bounty Hunter"), 0.2f},
                                     {oStringA("Smuggler"), 0.1f},
                                     {oStringA("Miner"), 0.2f},
                                     {oStringA("Commuter"), 0.1f}};
  if (Is(stateWord, "War") || Is(stateWord, "CivilWar")) weights.push_back({oStringA("Military"), 0.5f});
  return weights;
}

oStringA DrawTrafficRole(const std::vector<RoleWeight>& weights, float dockedChance, EncounterDraws& draws) {
  float total = 0.0f;
  for (const RoleWeight& w : weights) total += w.weight;
  // With the plain lawful weights and r = 0.65, Trader takes off 0.4 and leaves 0.25, Bounty
  // Hunter takes off 0.2 and leaves 0.05, and that is below Smuggler's 0.1, so Smuggler is drawn.
  float r = draws.FloatRange(0.0f, total);
  for (const RoleWeight& w : weights) {
    if (r < w.weight) {
      oStringA role = w.role;
      // The test for a military role comes first, so such a role uses up no second draw;
      // reordering the two would shift the results of later draws from the same source.
      if (!IsMilitary(role) && draws.Unit() < dockedChance)
        role = oStringA((std::string(role.Text()) + " Docked").c_str());
      return role;
    }
    r -= w.weight;
  }
  // Reached with an empty list, or when rounding in the subtractions leaves r not below the last
  // weight.
  return oStringA();
}

uint32_t TrafficGroupCount(uint32_t fewest, uint32_t most, EncounterDraws& draws) {
  // Equal or reversed bounds return without using up a draw.
  if (most <= fewest) return fewest;
  return static_cast<uint32_t>(draws.IntRange(static_cast<int32_t>(fewest), static_cast<int32_t>(most)));
}

}  // namespace population_plan

PopulationTexts::~PopulationTexts() {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return;
  for (void* text : held_) arena->Free(text);
}

const char* PopulationTexts::Copy(const char* text) {
  ResourceArena* arena = ResourceArena::Get();
  char* copy = arena != nullptr ? arena->CopyText(text) : nullptr;
  // Only copies that succeeded are held, so the destructor frees just what the arena gave out.
  if (copy != nullptr) held_.push_back(copy);
  return copy;
}

// A null owner, an owner without a host object and a host without local authority all count as not
// settled. A host without a net record has no sessions to wait for and counts as settled.
bool PopulationHostSettled(const IActivityOwner* owner) {
  GameObject* host = owner != nullptr ? owner->GetGameObject() : nullptr;
  if (host == nullptr) return false;
  const GameObjectHandle handle = host->Handle();
  if (!handle.HasLocalAuthority()) return false;
  if (const NetObjectRecord* record = handle.Record()) {
    for (Session* session : record->Sessions()) {
      if (session != nullptr && session->IsSettling()) return false;
    }
  }
  return true;
}

// MaintainShipPopulation.

MaintainShipPopulation::MaintainShipPopulation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words), world_(owner) {
  // The entry lies inline from +4.
  ResourceArena* arena = ResourceArena::Get();
  // The parameter count is in words and is widened to 64 bits before the multiplication, so the
  // product cannot wrap; a 68-byte entry needs at least 17 words. The arena is tested here because
  // the next step turns the entry's address into an arena offset.
  const bool whole = block != nullptr && arena != nullptr && uint64_t{ParamCount()} * 4 >= sizeof(ShipPopulationEntry);
  const auto* entry = whole ? static_cast<const ShipPopulationEntry*>(
                                  DataRecord(arena->OffsetOf(block + 1), sizeof(ShipPopulationEntry), 4))
                            : nullptr;
  const ActivityDataSpan& span = Data();
  const char* refused = entry == nullptr ? "the record holds no whole entry"
                                         : CheckPopulationEntry(*entry, ResourceBlock{span.start, span.bytes});
  // A refusal leaves spawner_ null, which Start and Update both take as nothing to do.
  if (refused != nullptr) {
    ObjectLogFormat(0, "MaintainShipPopulation: entry refused: %s", refused);
    return;
  }
  spawner_ = std::make_unique<ShipPopulationSpawner>(world_, entry, GlobalEncounterDraws());
}

void MaintainShipPopulation::Start() {
  if (spawner_ == nullptr) return;
  spawner_->Setup();
  JoinList();
}

bool MaintainShipPopulation::Update(float dt) {
  if (spawner_ != nullptr && PopulationHostSettled(Owner())) spawner_->Update(dt);
  return false;
}

// MaintainRandomShipPopulation.

MaintainRandomShipPopulation::MaintainRandomShipPopulation(IActivityOwner* owner, const uint32_t* block, uint32_t words,
                                                           EncounterDraws& draws)
    : UpdatingActivity(owner, block, words), draws_(&draws), world_(owner) {}

bool MaintainRandomShipPopulation::IsReadyToStart(ReadinessReporter& reporter) {
  const ILocationInformation* system = OwnerService<ILocationInformation>(Owner());
  // A missing service is reported with the same reason as one that has no data yet.
  if (system != nullptr && system->IsDescribed()) return true;
  reporter.AddReasonText(kNoDataReason);
  return false;
}

// The faction with jurisdiction counts before the controlling one, which is used only when the
// first reference has expired or was never set. Whatever cannot be resolved on the way ends as
// kOther, which gives the patrol an escort instead of a major faction's fighters.
population_plan::PatrolAllegiance MaintainRandomShipPopulation::Allegiance() const {
  using population_plan::PatrolAllegiance;
  const ILocationInformation* system = OwnerService<ILocationInformation>(Owner());
  const IFactionRegistry* registry = OwnerService<IFactionRegistry>(Owner());
  if (system == nullptr || registry == nullptr) return PatrolAllegiance::kOther;
  const ControllingFactionRecord polity = system->GetControllingFaction();
  FactionRecordRef faction = polity.jurisdiction.lock();
  if (faction == nullptr) faction = polity.controlling.lock();
  if (faction == nullptr) return PatrolAllegiance::kOther;
  FactionID id = faction->id;
  // A record with fromServer set is not compared itself: its major faction is looked up and stands
  // in for it. When the registry does not know that faction, the id becomes kFactionIdNone.
  if (faction->fromServer != 0) {
    const FactionRecordRef major = registry->FindById(faction->majorFaction).lock();
    id = major != nullptr ? major->id : kFactionIdNone;
  }
  // Invalid ids leave here, so they cannot match whatever IdByName returns for a name.
  if (!IsValidFactionId(id)) return PatrolAllegiance::kOther;
  if (id == registry->IdByName("Rivirerovi")) return PatrolAllegiance::kRivirerovi;
  if (id == registry->IdByName("Vazodo")) return PatrolAllegiance::kVazodo;
  return PatrolAllegiance::kOther;
}

// Builds an entry in code, where the other activities read theirs from data. `name` is a format
// with one unsigned number in it, and a null model leaves the spawner without an explicit one.
void MaintainRandomShipPopulation::AddSpawner(const char* name, uint32_t number, const char* role, uint32_t ships,
                                              float semiAxis, bool arrival, const char* model) {
  char group[64];
  std::snprintf(group, sizeof group, name, number);
  auto entry = std::make_unique<ShipPopulationEntry>();
  // The entry refers to these copies rather than owning them. texts_ is declared before spawners_,
  // so it is destroyed after them and the texts outlast each entry that uses them.
  entry->groupName = texts_.Copy(group);
  entry->role = texts_.Copy(role);
  entry->basePopulation = static_cast<int32_t>(ships);
  entry->spawnsPerCycle = static_cast<int32_t>(ships);
  // Three equal semi-axes make the ellipsoid a sphere.
  entry->ellipsoid[0] = entry->ellipsoid[1] = entry->ellipsoid[2] = semiAxis;
  entry->clearance = 1.0f;
  entry->interval = 60.0f;
  entry->hyperspaceArrival = arrival ? 1 : 0;
  auto spawner = std::make_unique<ShipPopulationSpawner>(world_, std::move(entry), *draws_);
  // The model is set ahead of Setup, so it is already in place when the spawner is set up.
  if (model != nullptr) spawner->SetExplicitModel(oStringA(model));
  spawner->Setup();
  spawners_.push_back(std::move(spawner));
}

void MaintainRandomShipPopulation::Start() {
  const IMainGameFlow* flow = OwnerService<IMainGameFlow>(Owner());
  // Offline, the activity draws nothing and does not join the list, so no traffic comes either.
  if (flow == nullptr || !flow->IsOnline()) return;
  const uint32_t fewest = Param(0);
  const uint32_t most = Param(1);
  groupsLeft_ = population_plan::TrafficGroupCount(fewest, most, *draws_);
  // Joined ahead of the patrol conditions below, because the ambient traffic also runs in lawless
  // locations and where the patrol flag is not 1.
  JoinList();
  const ILocationInformation* system = OwnerService<ILocationInformation>(Owner());
  if (system == nullptr || system->HasNoLaws()) return;
  if (static_cast<int32_t>(Param(3)) != 1) return;
  uint32_t before = 0;
  for (const population_plan::PatrolGroup& group :
       population_plan::PatrolGroups(system->GetMinorFactionState(), Allegiance())) {
    // The count of ships so far serves both as the number in the name and as the input for the
    // role, so the names skip numbers: in a plain state with kVazodo they are PatrolTraffic_0 with
    // 2 ships and PatrolTraffic_2 with 4.
    AddSpawner("PatrolTraffic_%u", before, population_plan::PatrolRole(before), group.ships, 2000.0f, false,
               group.model);
    before += group.ships;
  }
}

void MaintainRandomShipPopulation::Stop() {
  // Leaving the list comes first, so that no update is due for this activity once its spawners are
  // gone.
  LeaveList();
  spawners_.clear();
}

bool MaintainRandomShipPopulation::Update(float dt) {
  if (!PopulationHostSettled(Owner())) return false;
  if (groupsLeft_ > 0) {
    // The timer starts at -1, so the first group is due at the first settled update. It keeps
    // falling while the player's ship is not live, and an overdue group then comes in the first
    // update that finds the ship live.
    timer_ -= dt;
    const IPlayerService* players = OwnerService<IPlayerService>(Owner());
    const GameObjectHandle ship = players != nullptr ? players->GetLocalShip() : GameObjectHandle();
    if (timer_ < 0.0f && ship.IsLive()) {
      const ILocationInformation* system = OwnerService<ILocationInformation>(Owner());
      // The weights are taken once and kept, so a later change of the state word does not alter
      // the mix. Without location information the location counts as lawless with an empty state
      // word.
      if (!weighted_) {
        weighted_ = true;
        weights_ = population_plan::TrafficRoleWeights(system == nullptr || system->HasNoLaws(),
                                                       system != nullptr ? system->GetMinorFactionState() : oStringA());
      }
      const oStringA role = population_plan::DrawTrafficRole(weights_, ParamFloat(2), *draws_);
      const bool military = population_plan::IsMilitary(role);
      // The number in the name is the count of groups left, so three groups are named
      // AmbientTraffic_3, AmbientTraffic_2 and AmbientTraffic_1. Military ships get a much smaller
      // sphere than the others.
      AddSpawner("AmbientTraffic_%u", groupsLeft_, role.Text(), 1, military ? 4000.0f : 15000.0f, true, nullptr);
      --groupsLeft_;
      timer_ = draws_->FloatRange(5.0f, 15.0f);
    }
  }
  // Runs whether or not groups are left, since patrols and earlier arrivals still need their
  // updates. A spawner added just above gets this dt as well.
  for (const std::unique_ptr<ShipPopulationSpawner>& spawner : spawners_) spawner->Update(dt);
  return false;
}

// MaintainShipPopulationFromFile.

namespace {

// The population file of that name (without case) among the resources the
// item's data delivers; only a file that passed its checks.
class PopulationFileFinder final : public ResourceVisitor {
 public:
  explicit PopulationFileFinder(const oStringA& name) : name_(name) {}
  // Anything that is not the wanted file returns true; the first match that passed its checks is
  // stored and returns false. A file with the right name that failed its checks is passed over
  // like any other resource.
  bool VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo* type) override {
    const auto* files = dynamic_cast<const PopulationFileType*>(type);
    if (files == nullptr || data == nullptr || name == nullptr || name_.CompareNoCaseCString(name) != 0) return true;
    const void* record = CheckedResourceType::RecordOf(data);
    if (!files->Passed(record)) return true;
    found = static_cast<const ShipPopulationFile*>(record);
    return false;
  }
  const ShipPopulationFile* found = nullptr;

 private:
  oStringA name_;
};

}  // namespace

MaintainShipPopulationFromFile::MaintainShipPopulationFromFile(IActivityOwner* owner, const uint32_t* block,
                                                               uint32_t words)
    : UpdatingActivity(owner, block, words), world_(owner) {}

bool MaintainShipPopulationFromFile::IsReadyToStart(ReadinessReporter& reporter) {
  if (file_ != nullptr) return true;
  // The lookup is repeated in each call until the item is found; the data reference and the file
  // name are then set along with it and not worked out again.
  if (item_.IsEmpty()) {
    const IItemDatabase* items = OwnerService<IItemDatabase>(Owner());
    if (items != nullptr) item_ = items->FindItemByKey(Param(0));
    if (!item_.IsEmpty() && item_.Entry()->dataUnit != nullptr) {
      data_ = ItemDataRef(item_.Entry()->dataUnit);
      const char* named = DataText(Param(1));
      fileName_ = oStringA(named != nullptr && named[0] != '\0' ? named : item_.Entry()->name.Text());
    }
  }
  if (item_.IsEmpty() || !data_.IsLoaded()) {
    reporter.AppendFormat("Waiting for the item data of the population item %08x", Param(0));
    return false;
  }
  PopulationFileFinder finder(fileName_);
  data_.DeliverResources(&finder);
  // The file lies in the resources that data_ delivers, so data_ has to be held for as long as
  // file_ or a spawner's entry is in use.
  file_ = finder.found;
  if (file_ == nullptr) {
    // The log gets this once, while the reporter gets its reason in each call that fails here.
    if (!logged_) ObjectLogFormat(0, "MaintainShipPopulationFromFile: no population file '%s'", fileName_.Text());
    logged_ = true;
    reporter.AppendFormat("Waiting for the population file '%s'", fileName_.Text());
    return false;
  }
  return true;
}

void MaintainShipPopulationFromFile::TellCallbacks(const GameObjectHandle& ship) {
  const uint32_t count = Param(7);
  const auto* callbacks = DataTable<Ptr32<const uint32_t>>(Param(6), count);
  GameObject* host = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  for (uint32_t i = 0; callbacks != nullptr && i < count; ++i) {
    // Each table element leads to a set-up record whose first word selects the handler. A record
    // that cannot be reached or has no handler is skipped, and the rest are still told.
    const uint32_t* record = static_cast<const uint32_t*>(DataRecord(callbacks[i].Offset(), sizeof(uint32_t), 4));
    ISetupHandler* handler = record != nullptr ? FindSetupHandler(*record) : nullptr;
    if (handler == nullptr) continue;
    const ActivityDataSpan& span = Data();
    // The record's own length is not known here, so the handler is given the bytes from the record
    // to the end of the activity's data: with 200 bytes of data and a record at 120, that is 80.
    const size_t left = span.start + span.bytes - reinterpret_cast<const uint8_t*>(record);
    handler->Apply(host, ship, record, static_cast<uint32_t>(std::min<size_t>(left, UINT32_MAX)));
  }
}

void MaintainShipPopulationFromFile::Start() {
  if (file_ == nullptr) return;
  const ShipPopulationEntry* entries = file_->entries.Get();
  spawners_.reserve(file_->count);
  const int32_t base = static_cast<int32_t>(Param(2));
  const int32_t extra = static_cast<int32_t>(Param(3));
  const int32_t perCycle = static_cast<int32_t>(Param(4));
  const float interval = ParamFloat(5);
  for (uint32_t i = 0; entries != nullptr && i < file_->count; ++i) {
    const ShipPopulationEntry& entry = entries[i];
    // The spawner gets a pointer to the entry inside the file and a callback that captures this
    // activity, so it must outlive neither; Stop clears the spawners for that reason before it
    // lets go of the file.
    auto spawner = std::make_unique<ShipPopulationSpawner>(
        world_, &entry, GlobalEncounterDraws(), [this](const GameObjectHandle& ship) { TellCallbacks(ship); });
    // Zero is a real override and only negative values keep the entry's: a parameter of 0 sets the
    // base population to 0, while 0xFFFFFFFF reads as -1 and leaves entry.basePopulation.
    spawner->SetCounts(base > -1 ? base : entry.basePopulation, extra > -1 ? extra : entry.randomPopulation,
                       perCycle > -1 ? perCycle : entry.spawnsPerCycle);
    if (interval >= 0.0f) spawner->SetInterval(interval);
    spawner->Setup();
    spawners_.push_back(std::move(spawner));
  }
  JoinList();
}

void MaintainShipPopulationFromFile::Stop() {
  LeaveList();
  // The order matters: the spawners point at entries in the file, and the file lies in the item's
  // data, so each goes before what it depends on. With file_ null and item_ empty, IsReadyToStart
  // has to go through the whole lookup again before the next Start can build anything.
  spawners_.clear();
  file_ = nullptr;
  data_.Reset();
  item_.Reset();
}

bool MaintainShipPopulationFromFile::Update(float dt) {
  // The time of an update held back here is dropped, not saved up, so the spawners do not catch up
  // afterwards.
  if (!PopulationHostSettled(Owner())) return false;
  for (const std::unique_ptr<ShipPopulationSpawner>& spawner : spawners_) spawner->Update(dt);
  return false;
}
