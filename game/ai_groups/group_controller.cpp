#include "game/ai_groups/group_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/random_service.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/objects/setup_handler.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/code_response.h"
#include "game/ai_pilots/pilot_creation.h"
#include "game/ai_pilots/record_text.h"
#include "game/interfaces/ai_group_member.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/carrier_bays.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location_stations.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_customisation.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/station_docking.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/memory/resource_arena.h"

// What a launch listener is kept under: the listener the key names.
struct GroupLaunchListener {
  IGroupLaunchListener* listener = nullptr;
};

const UpdatePass<GroupController, &GroupController::slot_, float, &GroupController::Update> GroupController::kPass;

namespace group_controller_detail {

// Lower-cased, for names compared without case.
std::string Lowered(const char* name) {
  std::string out = name != nullptr ? name : "";
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool SameText(const oStringA& a, const char* b) { return b != nullptr && std::strcmp(a.Text(), b) == 0; }

// The entries of a slot when they lie wholly in the arena.
const GroupMembersEntry* ArenaEntries(Ptr32<const GroupMembersEntry> slot, uint32_t count) {
  const GroupMembersEntry* entries = slot.Get();
  ResourceArena* arena = ResourceArena::Get();
  if (entries == nullptr || count == 0 || arena == nullptr) return nullptr;
  if (!arena->Contains(entries, static_cast<size_t>(uint64_t{count} * sizeof(GroupMembersEntry)))) return nullptr;
  return entries;
}

// The hostile ships a member's (or the group's) sensors list.
template <class Visit>
void ForEachHostile(const ISensorContacts* contacts, Visit visit) {
  const RadarContactMap* map = contacts != nullptr ? contacts->GetShipContactMap() : nullptr;
  if (map == nullptr) return;
  for (const auto* node = map->First(); node != nullptr; node = map->Next(node)) {
    if (IsHostileRelation(node->value.relation)) visit(node->key);
  }
}

// The customisation kinds a member spawn watches, and the set-up step each
// stands for (0: none).
enum AppliedKind : uint32_t {
  kPilotApplied = 1u << 0,
  kBountyApplied = 1u << 1,
  kCargoApplied = 1u << 2,
  kLoadoutApplied = 1u << 3,
  kTagsApplied = 1u << 4
};
struct WatchedKind {
  uint32_t key;
  uint32_t bit;
};
constexpr WatchedKind kWatchedKinds[] = {{PilotCreationHandler::kKey, kPilotApplied},
                                         {GroupController::kBountyHandlerKey, kBountyApplied},
                                         {GroupController::kLawHandlerKey, 0},
                                         {GroupController::kCargoHandlerKey, kCargoApplied},
                                         {GroupController::kLoadoutHandlerKey, kLoadoutApplied},
                                         {GroupController::kBodyHandlerKey, 0},
                                         {GroupController::kTagsHandlerKey, kTagsApplied}};

bool SameTextNoCase(const char* a, const char* b) { return Lowered(a) == Lowered(b); }

const PilotResponse& JumpResponse() {
  static const CodeResponse response(0, 0, nullptr, "Jump", nullptr);
  return response.Get();
}

// The drawn ship of a group that is given a budget but no GroupMembers.
struct WeightedShip {
  const char* ship;
  float weight;
};
constexpr WeightedShip kEscortShips[] = {
    {"Skarrow", 0.6f}, {"BrakkelMkIII", 0.3f}, {"Vossik", 0.05f}, {"Quarn", 0.05f}};

}  // namespace group_controller_detail

bool GroupResourceCatalogue::VisitResource(const char* name, const char*, void* data, const ResourceTypeInfo* type) {
  const auto* groupType = dynamic_cast<const GroupResourceType*>(type);
  if (groupType == nullptr || data == nullptr || name == nullptr) return true;
  const void* record = CheckedResourceType::RecordOf(data);
  if (!groupType->Passed(record)) return true;
  if (groupType->GetKind() == GroupResourceType::Kind::kFormationData) {
    AddFormation(name, static_cast<const FormationData*>(record));
  } else {
    AddGroupMembers(name, static_cast<const GroupMembersData*>(record));
  }
  return true;
}

void GroupResourceCatalogue::AddFormation(const char* name, const FormationData* data) {
  formations_[group_controller_detail::Lowered(name)] = data;
}

void GroupResourceCatalogue::AddGroupMembers(const char* name, const GroupMembersData* data) {
  members_[group_controller_detail::Lowered(name)] = data;
}

const FormationData* GroupResourceCatalogue::FindFormation(const char* name) const {
  const auto found = formations_.find(group_controller_detail::Lowered(name));
  return found != formations_.end() ? found->second : nullptr;
}

const GroupMembersData* GroupResourceCatalogue::FindGroupMembers(const char* name) const {
  const auto found = members_.find(group_controller_detail::Lowered(name));
  return found != members_.end() ? found->second : nullptr;
}

GroupController::GroupController(GameObject* owner, const void* data)
    : ComponentBase(owner, data), block_(static_cast<const GroupParameterBlock*>(data)) {
  namespace d = group_controller_detail;
  ResourceArena* arena = ResourceArena::Get();
  if (block_ != nullptr && (arena == nullptr || !arena->Contains(block_, sizeof(GroupParameterBlock)))) {
    ObjectLogFormat(0, "GroupController: the parameter block lies outside the resource data");
    block_ = nullptr;
  }
  if (block_ == nullptr) return;
  if (const GroupMembersEntry* capital = d::ArenaEntries(block_->capital, 1)) {
    AddEntry(*capital, -1, false);
    if (members_.Count() != 0) members_[0].status = MemberStatus::kFlying;
  }
  const GroupMembersEntry* entries = d::ArenaEntries(block_->entries, block_->entryCount);
  if (entries == nullptr && block_->entryCount != 0) {
    ObjectLogFormat(0, "GroupController: %u member entries lie outside the resource data", block_->entryCount);
  }
  for (uint32_t i = 0; entries != nullptr && i < block_->entryCount; ++i) {
    AddEntry(entries[i], static_cast<int32_t>(i), true);
  }
}

GroupController::~GroupController() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void GroupController::AddEntry(const GroupMembersEntry& entry, int32_t entryIndex, bool fromPrototype) {
  const char* ship = RecordText(entry.shipName);
  const char* role = RecordText(entry.role);
  for (uint32_t n = 0; n < entry.memberCount; ++n) {
    if (members_.Count() >= GroupContainers::kMaxMembers) {
      ObjectLogFormat(0, "GroupController: a group keeps at most %u members", GroupContainers::kMaxMembers);
      return;
    }
    AddRecord(ship, role, entry.optional != 0, entryIndex, fromPrototype, MemberStatus::kDocked);
  }
}

void GroupController::AddRecord(const char* ship, const char* role, bool optional, int32_t entryIndex,
                                bool fromPrototype, MemberStatus status) {
  GroupMemberRecord record;
  record.shipName = oStringA(ship != nullptr ? ship : "");
  record.role = oStringA(role != nullptr ? role : "");
  record.optional = optional;
  record.entryIndex = entryIndex;
  record.fromPrototype = fromPrototype;
  record.status = status;
  members_.Append(record);
  exclusions_.emplace_back();
  MarkDirty(kMembersBit);
}

int32_t GroupController::AssignTaskByRole(MemberTask task, const char* role) {
  for (uint32_t i = 0; i < members_.Count(); ++i) {
    GroupMemberRecord& m = members_[i];
    if (m.status == MemberStatus::kDead || m.task != MemberTask::kUnallocated) continue;
    if (role != nullptr && !group_controller_detail::SameText(m.role, role)) continue;
    m.task = task;
    MarkDirty(kMembersBit);
    return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t GroupController::AssignTask(MemberTask task) { return AssignTaskByRole(task, nullptr); }

void GroupController::ReleaseTask(int32_t index) {
  if (!Valid(index)) return;
  members_[static_cast<uint32_t>(index)].task = MemberTask::kUnallocated;
  MarkDirty(kMembersBit);
}

GameObjectHandle GroupController::GetMemberObject(int32_t index) const {
  return Valid(index) ? members_[static_cast<uint32_t>(index)].object : GameObjectHandle();
}

MemberStatus GroupController::GetMemberStatus(int32_t index) const {
  return Valid(index) ? members_[static_cast<uint32_t>(index)].status : MemberStatus::kDead;
}

int32_t GroupController::GetMemberFormationSlot(int32_t index) const {
  return Valid(index) ? members_[static_cast<uint32_t>(index)].formationSlot : -1;
}

oStringA GroupController::GetMemberShipName(int32_t index) const {
  return Valid(index) ? members_[static_cast<uint32_t>(index)].shipName : oStringA();
}

oStringA GroupController::GetMemberRole(int32_t index) const {
  return Valid(index) ? members_[static_cast<uint32_t>(index)].role : oStringA();
}

GroupLaunchListener* GroupController::GetLaunchListener(const void* key) {
  std::unique_ptr<GroupLaunchListener>& slot = launchListeners_[key];
  if (!slot) {
    slot = std::make_unique<GroupLaunchListener>();
    slot->listener = static_cast<IGroupLaunchListener*>(const_cast<void*>(key));
  }
  return slot.get();
}

void GroupController::RemoveLaunchListener(const void* key) { launchListeners_.erase(key); }

void GroupController::SetGroupState(const char* name) {
  if (name != nullptr) machine_.Invoke(name);
}

bool GroupController::IsRoleFree(const char* role) const {
  for (const GroupMemberRecord& m : members_) {
    if (!m.object.IsFullyLive() && group_controller_detail::SameText(m.role, role)) return false;
  }
  return true;
}

void GroupController::SetMemberStatus(int32_t index, MemberStatus status) {
  if (!Valid(index)) return;
  members_[static_cast<uint32_t>(index)].status = status;
  MarkDirty(kMembersBit);
}

void GroupController::SetMemberStatusByObject(const GameObjectHandle& member, MemberStatus status) {
  SetMemberStatus(IndexOfMember(member), status);
}

bool GroupController::MemberLaunched(const GameObjectHandle& member, const GameObjectHandle& launcher,
                                     int32_t argument) {
  const int32_t index = IndexOfMember(member);
  if (!Valid(index) || members_[static_cast<uint32_t>(index)].status != MemberStatus::kLaunching) return false;
  members_[static_cast<uint32_t>(index)].status = MemberStatus::kFlying;
  if (ITacticSets* tactics = member.GetInterface<ITacticSets>()) {
    tactics->SetLaunchParameters(10.0f, GetOwnerHandle(), launcher, 0, false);
  }
  MarkDirty(kMembersBit);
  (void)argument;
  for (const auto& [key, record] : launchListeners_) {
    if (record->listener != nullptr) record->listener->OnMemberLaunched(index);
  }
  return true;
}

bool GroupController::IsInGroup(const GameObjectHandle& object) const {
  if (!object.IsSet()) return false;
  if (object == GetOwnerHandle() || object == leader_) return true;
  return IndexOfMember(object) >= 0;
}

int32_t GroupController::IndexOfMember(const GameObjectHandle& member) const {
  if (!member.IsSet()) return -1;
  for (uint32_t i = 0; i < members_.Count(); ++i) {
    if (members_[i].object == member) return static_cast<int32_t>(i);
  }
  return -1;
}

void GroupController::SetHardpointsDeployed(bool deployed) {
  if (!deployed && deployMode_ == 1) return;
  for (const GroupMemberRecord& m : members_) {
    if (IShipControl* control = m.object.GetInterface<IShipControl>()) control->hardpointsDeployed = deployed;
  }
}

void GroupController::SetKeyedText(const oStringA& text, int32_t key) {
  GroupKeyedTexts::Node* node = keyedTexts_.FindOrInsert(static_cast<uint32_t>(key));
  if (node != nullptr) node->value = text;
  MarkDirty(kKeyedTextsBit);
}

void GroupController::ClearKeyedTexts() {
  keyedTexts_.ClearReleasingKeys();
  MarkDirty(kKeyedTextsBit);
}

void GroupController::SetLeader(const GameObjectHandle& leader) {
  if (leader.IsSet() && !IsInGroup(leader)) {
    AddRecord("", "Lead", false, -1, false, MemberStatus::kFlying);
    members_[members_.Count() - 1].object = leader;
    RebuildMemberSet();
    if (ISensorContacts* contacts = leader.GetInterface<ISensorContacts>()) contacts->SetGroupObject(GetOwnerHandle());
  }
  leader_ = leader;
  MarkDirty(kLeaderBit);
}

void GroupController::SetFormation(const char* name) {
  if (name != nullptr) {
    if (formation_ != nullptr && formationName_.CompareNoCaseCString(name) == 0) return;
    const FormationData* data = resources_.FindFormation(name);
    if (data == nullptr) {
      ObjectLogFormat(0, "GroupController: no formation '%s' is loaded", name);
      return;
    }
    for (uint32_t i = 0; i < members_.Count(); ++i) {
      const GroupMemberRecord& m = members_[i];
      if (m.formationSlot < 0) continue;
      const FormationEntry* entry = FindFormationEntry(*data, m.role.Text());
      const bool fits =
          entry != nullptr && (entry->hasMaximum == 0 || static_cast<uint32_t>(m.formationSlot) < entry->maximum);
      if (!fits) RemoveFromFormation(static_cast<int32_t>(i));
    }
    formationName_ = oStringA(name);
    formation_ = data;
  } else {
    for (uint32_t i = 0; i < members_.Count(); ++i) RemoveFromFormation(static_cast<int32_t>(i));
    formationName_ = oStringA();
    formation_ = nullptr;
  }
  MarkDirty(kFormationBit);
}

void GroupController::GiveFormationParameters(int32_t index) {
  GroupMemberRecord& m = members_[static_cast<uint32_t>(index)];
  const FormationEntry* entry = formation_ != nullptr ? FindFormationEntry(*formation_, m.role.Text()) : nullptr;
  if (entry == nullptr) return;
  if (ITacticSets* tactics = m.object.GetInterface<ITacticSets>()) {
    tactics->SetFormationParameters(1.0f, 0.0f, -1.0f, GetOwnerHandle(), leader_,
                                    FormationSlotTransform(*formation_, *entry, m.formationSlot), entry->kind == 3,
                                    false, false);
  }
  m.placed = true;
  MarkDirty(kMembersBit);
}

void GroupController::PlaceInFormation(int32_t index) {
  if (!Valid(index) || formation_ == nullptr) return;
  GroupMemberRecord& m = members_[static_cast<uint32_t>(index)];
  if (m.formationSlot >= 0) return;
  const FormationEntry* entry = FindFormationEntry(*formation_, m.role.Text());
  if (entry == nullptr) return;
  std::set<int32_t>& used = slotsInUse_[m.role.Text()];
  const int32_t slot = FirstFreeFormationSlot(*entry, [&used](int32_t i) { return used.count(i) != 0; });
  if (slot < 0) return;
  used.insert(slot);
  m.formationSlot = slot;
  MarkDirty(kMembersBit);
  if (m.object.IsGoingLiveOrLater()) GiveFormationParameters(index);
}

void GroupController::RemoveFromFormation(int32_t index) {
  if (!Valid(index)) return;
  GroupMemberRecord& m = members_[static_cast<uint32_t>(index)];
  if (m.formationSlot < 0) return;
  if (m.object.IsFullyLive()) {
    if (ITacticSets* tactics = m.object.GetInterface<ITacticSets>()) {
      tactics->ClearFormationParameters(GetOwnerHandle());
    }
  }
  m.placed = false;
  const auto used = slotsInUse_.find(m.role.Text());
  if (used != slotsInUse_.end()) used->second.erase(m.formationSlot);
  m.formationSlot = -1;
  MarkDirty(kMembersBit);
}

void GroupController::AddRoleText(const char* role, const char* otherRole) {
  if (role == nullptr || otherRole == nullptr) return;
  GroupRoleLists::Node* node = roleLists_.FindOrInsert(oStringA(role));
  if (node == nullptr) return;
  node->value.Append(oStringA(otherRole));
  MarkDirty(kRolesBit);
  if (exclusions_.size() != members_.Count()) exclusions_.resize(members_.Count());
  for (uint32_t i = 0; i < members_.Count(); ++i) {
    const GroupMemberRecord& m = members_[i];
    if (!group_controller_detail::SameText(m.role, role) || !m.object.IsGoingLiveOrLater()) continue;
    IObstacleAvoidance* avoidance = m.object.GetInterface<IObstacleAvoidance>();
    if (avoidance == nullptr) continue;
    for (const GroupMemberRecord& other : members_) {
      if (!other.object.IsFullyLive() || !group_controller_detail::SameText(other.role, otherRole)) continue;
      if (std::shared_ptr<void> token = avoidance->ExcludeObject(other.object)) {
        exclusions_[i].push_back(Exclusion{other.object, token});
      }
    }
  }
}

void GroupController::SetMemberConfiguration(const char* name, int32_t budget, bool lowerOnly, bool flagA) {
  membersName_ = oStringA(name != nullptr ? name : "");
  budget_ = budget;
  ratingFilter_ = lowerOnly;
  flagA_ = flagA;
  MarkDirty(kConfigurationBit);
}

void GroupController::ReleaseExclusionsFor(const GameObjectHandle& object) {
  for (std::vector<Exclusion>& list : exclusions_) {
    list.erase(std::remove_if(list.begin(), list.end(), [&object](const Exclusion& e) { return e.object == object; }),
               list.end());
  }
}

void GroupController::ReleaseExclusion(int32_t index, const GameObjectHandle& object) {
  if (!Valid(index) || static_cast<size_t>(index) >= exclusions_.size()) return;
  std::vector<Exclusion>& list = exclusions_[static_cast<size_t>(index)];
  list.erase(std::remove_if(list.begin(), list.end(), [&object](const Exclusion& e) { return e.object == object; }),
             list.end());
}

uint32_t GroupController::ExclusionCount(int32_t index) const {
  return Valid(index) && static_cast<size_t>(index) < exclusions_.size()
             ? static_cast<uint32_t>(exclusions_[static_cast<size_t>(index)].size())
             : 0;
}

void GroupController::MergeHostiles(const GameObjectHandle& object) {
  group_controller_detail::ForEachHostile(object.GetInterface<ISensorContacts>(),
                                          [this](const GameObjectHandle& hostile) { fighting_.FindOrInsert(hostile); });
}

void GroupController::Leave(int32_t index, bool jumpRequest) {
  if (!Valid(index)) return;
  GroupMemberRecord& m = members_[static_cast<uint32_t>(index)];
  const GameObjectHandle object = m.object;
  const GameObjectHandle own = GetOwnerHandle();
  if (object.IsFullyLive()) {
    if (ISensorContacts* contacts = object.GetInterface<ISensorContacts>())
      contacts->SetGroupObject(GameObjectHandle());
  }
  ITacticSets* tactics = object.GetInterface<ITacticSets>();
  if (tactics != nullptr) {
    tactics->ClearDockingParameters(own);
    tactics->ClearFormationParameters(own);
    tactics->ClearLaunchParameters(own);
  }
  m.placed = false;
  m.needsCustomising = false;
  if (jumpRequest) {
    const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
    if (flow != nullptr && flow->IsInGameState() && !IsFactionKind8()) {
      if (tactics != nullptr) tactics->ClearAttackSlot(own, 0);
      const IUnitController* unit = object.GetInterface<IUnitController>();
      IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr;
      if (pilot != nullptr) {
        GameObjectHandle pilotObject;
        pilot->GetPilotObject(&pilotObject);
        const GenericParamTable* table = pilotObject.GetInterface<GenericParamTable>();
        const bool* ongoing = table != nullptr ? PayloadOf<ParamBool>(table->Get("AIJumpAway:Ongoing").Get()) : nullptr;
        if (ongoing == nullptr || !*ongoing) pilot->Respond(group_controller_detail::JumpResponse());
      }
    }
  } else {
    ReleaseExclusionsFor(object);
  }
  members_[static_cast<uint32_t>(index)].status = MemberStatus::kDead;
  MarkDirty(kMembersBit);
}

void GroupController::ChooseLeader() {
  if (leader_.IsFullyLive()) return;
  GameObjectHandle chosen;
  for (const auto* node = keyedTexts_.First(); node != nullptr && !chosen.IsSet(); node = keyedTexts_.Next(node)) {
    for (const GroupMemberRecord& m : members_) {
      if (m.object.IsFullyLive() && m.role == node->value) {
        chosen = m.object;
        break;
      }
    }
  }
  if (!chosen.IsSet()) return;
  leader_ = chosen;
  MarkDirty(kLeaderBit);
  // The new leader holds no place of its own any more, and the others
  // take their places again on it (their formations followed the old
  // leader, or nobody).
  for (GroupMemberRecord& m : members_) {
    if (!m.placed) continue;
    m.placed = false;
    MarkDirty(kMembersBit);
    if (m.object != leader_ || !m.object.IsFullyLive()) continue;
    if (ITacticSets* tactics = m.object.GetInterface<ITacticSets>()) {
      tactics->ClearFormationParameters(GetOwnerHandle());
    }
  }
}

bool GroupController::Update(float) {
  const uint32_t count = members_.Count();
  if (exclusions_.size() != count) {
    exclusions_.resize(count);
    return false;
  }
  // The leader is settled before anyone is placed, so that members take
  // their places on the leader of this frame.
  ChooseLeader();
  fighting_.ClearNodes();
  for (uint32_t i = 0; i < count; ++i) {
    GroupMemberRecord& m = members_[i];
    if (m.status == MemberStatus::kFlying && m.object.GetState() < 2) {
      ReleaseExclusionsFor(m.object);
      m.status = MemberStatus::kDead;
      MarkDirty(kMembersBit);
    } else if (m.status == MemberStatus::kLaunching) {
      const ILocation* location = m.object.GetInterface<ILocation>();
      ITargetCalculation* targeting = m.object.GetInterface<ITargetCalculation>();
      if (location != nullptr && targeting != nullptr) {
        oMatrix44 own = oMatrix44::Identity();
        location->GetTransform(&own);
        oVector4 reference = oVector4::Zero();
        if (ITargetState* state = targeting->GetTargetState(0)) {
          oMatrix44 world, local;
          if (state->GetTargetTransforms(&world, &local)) reference = world.translation;
        }
        const float dx = own.translation.x() - reference.x();
        const float dy = own.translation.y() - reference.y();
        const float dz = own.translation.z() - reference.z();
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < kLaunchedDistance) {
          // The hold on the pad ends: its record is the one the launch
          // set, under the group's own handle.
          if (ITacticSets* tactics = m.object.GetInterface<ITacticSets>()) {
            tactics->ClearFormationParameters(GetOwnerHandle());
          }
          if (IShipPhysics* physics = m.object.GetInterface<IShipPhysics>()) physics->OnLaunchEnded();
          m.status = MemberStatus::kFlying;
          ReleaseExclusion(static_cast<int32_t>(i), leader_);
          MarkDirty(kMembersBit);
        }
      } else {
        ReleaseExclusionsFor(m.object);
        m.status = MemberStatus::kDead;
        MarkDirty(kMembersBit);
      }
    }
    // A member that left the group keeps its ship but is no longer placed
    // or listened to.
    if (members_[i].status != MemberStatus::kDead && members_[i].object.IsFullyLive()) {
      MergeHostiles(members_[i].object);
      GroupMemberRecord& live = members_[i];
      if (live.formationSlot >= 0 && live.object != leader_ && !live.placed && formation_ != nullptr) {
        GiveFormationParameters(static_cast<int32_t>(i));
      }
    }
  }
  for (uint32_t i = 0; i < members_.Count(); ++i) {
    const GroupMemberRecord& m = members_[i];
    if (m.status == MemberStatus::kDead || m.formationSlot < 0 || m.object == leader_ || !m.object.IsFullyLive()) {
      continue;
    }
    const IFactionRelations* relations = m.object.GetInterface<IFactionRelations>();
    if (relations != nullptr && relations->GetStandingTowards(leader_) <= kLeavingStanding) {
      Leave(static_cast<int32_t>(i), false);
    }
  }
  MergeHostiles(GetOwnerHandle());
  const ITargeting* leaderTargeting = leader_.GetInterface<ITargeting>();
  const bool leaderTarget = leaderTargeting != nullptr && leaderTargeting->GetTarget().IsFullyLive();
  if (fighting_.Count() != 0 || leaderTarget) {
    if (!attacking_) {
      SetGroupState("Attack");
      attacking_ = true;
    }
  } else if (attacking_) {
    SetGroupState("Move");
    attacking_ = false;
  }
  if (block_ != nullptr && block_->capital.IsNull() && block_->keepAlive == 0) {
    bool allDead = true;
    for (const GroupMemberRecord& m : members_) allDead = allDead && m.status == MemberStatus::kDead;
    if (allDead) {
      if (GameObject* object = GetGameObject()) object->Kill(0);
      return false;
    }
  }
  for (uint32_t i = 0; i < members_.Count(); ++i) {
    const GroupMemberRecord& m = members_[i];
    if (m.status != MemberStatus::kJumpingRequested || !m.object.IsFullyLive()) continue;
    const IUnitController* unit = m.object.GetInterface<IUnitController>();
    IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr;
    if (pilot == nullptr) continue;
    pilot->Respond(group_controller_detail::JumpResponse());
    SetMemberStatusByObject(m.object, MemberStatus::kFlying);
  }
  return false;
}

void GroupController::AddConfiguredMembers(const GroupMembersData* data, RandomService& random) {
  namespace d = group_controller_detail;
  if (budget_ == 0) return;
  if (data == nullptr) {
    if (budget_ > 0) AddDrawnShip(budget_, random);
    return;
  }
  const GroupMembersEntry* entries = d::ArenaEntries(data->entries, data->count);
  if (entries == nullptr) return;
  if (budget_ < 0) {
    for (uint32_t i = 0; i < data->count; ++i) AddEntry(entries[i], static_cast<int32_t>(i), false);
    return;
  }
  std::vector<uint32_t> list(data->count);
  for (uint32_t i = 0; i < data->count; ++i) list[i] = i;
  for (uint32_t i = 0; i + 1 < list.size(); ++i) {
    const int32_t j = random.IntRange(static_cast<int32_t>(i), static_cast<int32_t>(list.size()));
    std::swap(list[i], list[static_cast<uint32_t>(j)]);
  }
  int64_t left = budget_;
  while (!list.empty() && left > 0 && members_.Count() < GroupContainers::kMaxMembers) {
    // The loop ends once no listed entry fits what is left of the budget.
    bool anyFits = false;
    for (uint32_t index : list) {
      const uint32_t n = entries[index].memberCount;
      anyFits = anyFits || (n > 0 && n <= left);
    }
    if (!anyFits) break;
    const uint32_t index = list.front();
    list.erase(list.begin());
    const uint32_t n = entries[index].memberCount;
    list.push_back(index);
    if (n == 0 || n > left) continue;
    AddEntry(entries[index], static_cast<int32_t>(index), false);
    left -= n;
  }
}

void GroupController::AddDrawnShip(int32_t budget, RandomService& random) {
  namespace d = group_controller_detail;
  const char* ship = "Skarrow";
  const char* role = "EscortNoRotate";
  if (LookupInterface<IStationDocking>() != nullptr) {
    role = "Capital";
    ship = "BrakkelMkIII";
    if (const IFactionMember* faction = LookupInterface<IFactionMember>()) {
      const oStringA name = faction->GetFactionName();
      if (name == oStringA("Velmara")) ship = "Velmara_Fighter";
      if (name == oStringA("Dravosk")) ship = "Dravosk_Fighter";
    }
  } else {
    float total = 0.0f;
    for (const d::WeightedShip& s : d::kEscortShips) total += s.weight;
    float r = random.FloatRange(0.0f, total);
    for (const d::WeightedShip& s : d::kEscortShips) {
      if (s.weight > r) {
        ship = s.ship;
        break;
      }
      r -= s.weight;
    }
  }
  const int32_t count = std::min<int32_t>(budget, static_cast<int32_t>(GroupContainers::kMaxMembers));
  for (int32_t n = 0; n < count && members_.Count() < GroupContainers::kMaxMembers; ++n) {
    AddRecord(ship, role, false, -1, false, MemberStatus::kDocked);
  }
}

void GroupController::MemberJoined(int32_t index, const GameObjectHandle& object) {
  if (!Valid(index) || !object.IsSet()) return;
  GroupMemberRecord& joined = members_[static_cast<uint32_t>(index)];
  joined.object = object;
  joined.needsCustomising = true;
  const oStringA role = joined.role;
  RebuildMemberSet();
  MarkDirty(kMembersBit);
  if (ISensorContacts* contacts = object.GetInterfacePlain<ISensorContacts>())
    contacts->SetGroupObject(GetOwnerHandle());
  if (exclusions_.size() != members_.Count()) exclusions_.resize(members_.Count());
  // Members of the roles this member's role lists: out of its avoidance.
  if (const GroupRoleLists::Node* own = roleLists_.Find(role)) {
    for (const oStringA& linked : own->value) {
      for (uint32_t i = 0; i < members_.Count(); ++i) {
        const GroupMemberRecord& other = members_[i];
        if (static_cast<int32_t>(i) == index || !other.object.IsFullyLive() || !(other.role == linked)) continue;
        AddExclusion(index, object, other.object);
      }
    }
  }
  // Members of the roles whose lists name this member's role: it is kept
  // out of theirs.
  for (const auto* list = roleLists_.First(); list != nullptr; list = roleLists_.Next(list)) {
    bool names = false;
    for (const oStringA& linked : list->value) names = names || linked == role;
    if (!names) continue;
    for (uint32_t i = 0; i < members_.Count(); ++i) {
      const GroupMemberRecord& other = members_[i];
      if (static_cast<int32_t>(i) == index || !other.object.IsFullyLive() || !(other.role == list->key)) continue;
      AddExclusion(static_cast<int32_t>(i), other.object, object);
    }
  }
}

void GroupController::AddExclusion(int32_t index, const GameObjectHandle& member, const GameObjectHandle& other) {
  IObstacleAvoidance* avoidance = member.GetInterfacePlain<IObstacleAvoidance>();
  if (avoidance == nullptr || !Valid(index)) return;
  if (std::shared_ptr<void> token = avoidance->ExcludeObject(other)) {
    exclusions_[static_cast<size_t>(index)].push_back(Exclusion{other, token});
  }
}

const GroupMembersEntry* GroupController::EntryOf(const GroupMemberRecord& record) const {
  namespace d = group_controller_detail;
  if (record.entryIndex < 0) return nullptr;
  const auto at = static_cast<uint32_t>(record.entryIndex);
  if (record.fromPrototype) {
    if (block_ == nullptr || at >= block_->entryCount) return nullptr;
    const GroupMembersEntry* entries = d::ArenaEntries(block_->entries, block_->entryCount);
    return entries != nullptr ? &entries[at] : nullptr;
  }
  const GroupMembersData* data = membersName_.IsEmpty() ? nullptr : resources_.FindGroupMembers(membersName_.Text());
  if (data == nullptr || at >= data->count) return nullptr;
  const GroupMembersEntry* entries = d::ArenaEntries(data->entries, data->count);
  return entries != nullptr ? &entries[at] : nullptr;
}

uint32_t GroupController::ApplyCustomisations(const GroupMembersEntry* entry, const GameObjectHandle& ship) {
  namespace d = group_controller_detail;
  ResourceArena* arena = ResourceArena::Get();
  if (entry == nullptr || entry->customiserCount == 0 || arena == nullptr) return 0;
  const Ptr32<const uint32_t>* slots = entry->customisers.Get();
  if (slots == nullptr ||
      !arena->Contains(slots, static_cast<size_t>(uint64_t{entry->customiserCount} * sizeof(uint32_t)))) {
    ObjectLogFormat(0, "GroupController: %u customisation records lie outside the resource data",
                    entry->customiserCount);
    return 0;
  }
  uint32_t applied = 0;
  for (uint32_t i = 0; i < entry->customiserCount; ++i) {
    const uint32_t* record = slots[i].Get();
    if (record == nullptr || !arena->Contains(record, sizeof(uint32_t))) continue;
    const uint32_t key = *record;
    ISetupHandler* handler = FindSetupHandler(key);
    if (handler == nullptr) {
      ObjectLogFormat(0, "GroupController: no customisation handler %08x", key);
      continue;
    }
    const size_t left = arena->CapacityBytes() - arena->OffsetOf(record);
    handler->Apply(GetGameObject(), ship, record, static_cast<uint32_t>(std::min<size_t>(left, UINT32_MAX)));
    for (const d::WatchedKind& kind : d::kWatchedKinds) {
      if (kind.key == key) applied |= kind.bit;
    }
  }
  return applied;
}

bool GroupController::SpawnMember(const char* role, const oMatrix44& transform, int32_t index) {
  namespace d = group_controller_detail;
  if (members_.Count() == 0 || formation_ == nullptr) return false;
  const bool launch = index != -1;
  if (!launch) {
    for (uint32_t i = 0; i < members_.Count() && index < 0; ++i) {
      if (!members_[i].object.IsSet() && d::SameText(members_[i].role, role)) index = static_cast<int32_t>(i);
    }
  }
  if (!Valid(index)) return false;
  if (exclusions_.size() != members_.Count()) exclusions_.resize(members_.Count());
  const auto at = static_cast<uint32_t>(index);
  const FormationEntry* entry = FindFormationEntry(*formation_, members_[at].role.Text());
  if (members_[at].formationSlot != -1 || entry == nullptr) return false;
  PlaceInFormation(index);
  const int32_t slot = members_[at].formationSlot;
  const oMatrix44 slotTransform = slot >= 0 ? FormationSlotTransform(*formation_, *entry, slot) : oMatrix44::Identity();

  IPrototypeSpawner* spawner = LookupInterface<IPrototypeSpawner>();
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  const bool stored = flow != nullptr && flow->GetStoredFlag();
  const GameObjectHandle parent = GameObject::ParentHandleOf(GetOwnerHandle());
  const GameObjectHandle ship =
      spawner != nullptr ? spawner->CreateObject(members_[at].shipName.Text(), !stored, parent) : GameObjectHandle();
  if (!ship.IsSet()) {
    // The slot goes back, so that a later spawn can take the record again.
    ObjectLogFormat(0, "GroupController: no ship '%s' was made for member %d", members_[at].shipName.Text(), index);
    RemoveFromFormation(index);
    return false;
  }
  members_[at].object = ship;
  if (stored) {
    if (ISessionMap* sessions = LookupInterface<ISessionMap>()) sessions->AddObjectToAll(ship);
  }

  if (ILocationControl* place = ship.GetInterfacePlain<ILocationControl>()) {
    GameObjectHandle frame;
    if (const ILocation* location = LookupInterface<ILocation>()) location->GetReferenceObject(&frame);
    place->SetTransformInScene(frame, launch ? transform : RowProduct(slotTransform, transform));
  }
  if (const GenericParamTable* table = LookupInterface<GenericParamTable>()) {
    const bool* warzone = PayloadOf<ParamBool>(table->Get("CustomiseFaction:Warzone").Get());
    if (warzone != nullptr && *warzone) {
      if (GenericParamTable* shipTable = ship.GetInterfacePlain<GenericParamTable>()) {
        if (bool* value = shipTable->GetOrInsertBool("CustomiseFaction:Warzone")) *value = true;
      }
    }
  }
  const uint32_t applied = ApplyCustomisations(EntryOf(members_[at]), ship);
  if (IShipCustomisation* setup = ship.GetInterfacePlain<IShipCustomisation>()) {
    const bool capitalFighter = role != nullptr && d::SameTextNoCase(role, "CapitalFighter");
    const auto missing = [applied](uint32_t bit) { return (applied & bit) == 0; };
    setup->Customise(this, oStringA(capitalFighter ? "Military" : "Escort"), missing(d::kPilotApplied),
                     missing(d::kBountyApplied), missing(d::kCargoApplied), missing(d::kLoadoutApplied), false, false,
                     missing(d::kTagsApplied), true, false, oStringA());
  }
  members_[at].status = MemberStatus::kFlying;
  MemberJoined(index, ship);
  if (members_[at].optional) {
    if (IAIGroupMember* member = ship.GetInterfacePlain<IAIGroupMember>()) member->MarkOptionalMember();
  }
  if (GameObject* object = GameObject::FromHandle(ship)) object->GoLive();
  if (launch) StartLaunch(index, ship);
  MarkDirty(kMembersBit);
  return true;
}

void GroupController::StartLaunch(int32_t index, const GameObjectHandle& ship) {
  for (const auto& [key, record] : launchListeners_) {
    if (record->listener != nullptr) record->listener->OnMemberLaunched(index);
  }
  oMatrix44 pad;
  const ICarrierLaunchBays* bays = LookupInterface<ICarrierLaunchBays>();
  if (bays != nullptr && bays->GetLaunchPad(&pad)) {
    oMatrix44 group = oMatrix44::Identity();
    if (const ILocation* location = LookupInterface<ILocation>()) location->GetTransform(&group);
    if (ITacticSets* tactics = ship.GetInterfacePlain<ITacticSets>()) {
      tactics->SetFormationParameters(4.0f, 0.0f, -1.0f, GetOwnerHandle(), leader_, RowProduct(pad, group.Inverse()),
                                      false, false, false);
    }
  }
  AddExclusion(index, ship, GetOwnerHandle());
  if (IShipPhysics* physics = ship.GetInterfacePlain<IShipPhysics>()) physics->OnLaunchStarted();
  members_[static_cast<uint32_t>(index)].status = MemberStatus::kLaunching;
}

void GroupController::RebuildMemberSet() {
  memberSet_.ClearNodes();
  for (const GroupMemberRecord& m : members_) {
    if (m.object.IsSet()) memberSet_.FindOrInsert(m.object);
  }
}

void GroupController::RebuildSlots() {
  slotsInUse_.clear();
  for (const GroupMemberRecord& m : members_) {
    if (m.formationSlot >= 0) slotsInUse_[m.role.Text()].insert(m.formationSlot);
  }
}

bool GroupController::IsSubscribed() const {
  const uint32_t state = slot_.slot.GetState();
  return state == SubscriberSlot::kLive || state == SubscriberSlot::kPending;
}

void GroupController::Subscribe() {
  slot_.BindHub(LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void GroupController::Unsubscribe() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void GroupController::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IGroupController>(registry, this, clearing);
}

void GroupController::RegisterVariables(MessageDispatcher& dispatcher) {
  if (IStateMachineHost* machines = LookupInterface<IStateMachineHost>()) {
    machines->GetMachine(machine_, kStateMachineName);
  }
  dispatcher.AddVariable(MakeReplicatedVariable(&leader_));
  dispatcher.AddVariable(&formationName_);
  dispatcher.AddVariable(&membersName_);
  dispatcher.AddVariable(MakeReplicatedVariable(&budget_));
  dispatcher.AddVariable(MakeReplicatedVariable(&flagA_));
  dispatcher.AddVariable(MakeReplicatedVariable(&ratingFilter_));
  dispatcher.AddVariable(MakeGroupMembersVariable(&members_));
  dispatcher.AddVariable(MakeGroupRoleListsVariable(&roleLists_));
  dispatcher.AddVariable(MakeGroupKeyedTextsVariable(&keyedTexts_));
  dispatcher_ = &dispatcher;
  dirty_ = kAllBits;
}

void GroupController::OnAttached() {
  authority_ = GetOwnerHandle().HasLocalAuthority();
  const GenericParamTable* table = LookupInterface<GenericParamTable>();
  const oStringA* members = table != nullptr ? PayloadOf<ParamText>(table->Get("GroupMembers").Get()) : nullptr;
  const oStringA* formations = table != nullptr ? PayloadOf<ParamText>(table->Get("Formations").Get()) : nullptr;
  const IItemDatabase* items = LookupInterface<IItemDatabase>();
  if (members != nullptr && !members->IsEmpty()) {
    membersItem_ = *members;
    const ItemHandle item = items != nullptr ? items->FindItem(members->Text()) : ItemHandle();
    if (!item.IsEmpty()) membersData_ = ItemDataRef(item.Entry()->dataUnit);
  }
  if (formations != nullptr && !formations->IsEmpty()) {
    formationsItem_ = *formations;
    const ItemHandle item = items != nullptr ? items->FindItem(formations->Text()) : ItemHandle();
    if (!item.IsEmpty()) formationsData_ = ItemDataRef(item.Entry()->dataUnit);
  }
}

bool GroupController::ReadinessPhase2(ReadinessReporter& reporter) {
  if (membersMade_) return true;
  if (!formationsItem_.IsEmpty() && formationsData_.Unit() != nullptr && !formationsData_.IsLoaded()) {
    reporter.AppendFormat("Waiting for the formations '%s' to load", formationsItem_.Text());
    return false;
  }
  if (!membersName_.IsEmpty() && !membersItem_.IsEmpty() && membersData_.Unit() != nullptr &&
      !membersData_.IsLoaded()) {
    reporter.AppendFormat("Waiting for the group members '%s' to load", membersItem_.Text());
    return false;
  }
  if (formationsData_.Unit() != nullptr) formationsData_.Unit()->DeliverResources(&resources_);
  if (membersData_.Unit() != nullptr) membersData_.Unit()->DeliverResources(&resources_);
  RandomService fallback;
  RandomService* random = LookupInterface<RandomService>();
  const GroupMembersData* data = membersName_.IsEmpty() ? nullptr : resources_.FindGroupMembers(membersName_.Text());
  if (!membersName_.IsEmpty() && data == nullptr) {
    ObjectLogFormat(0, "GroupController: no group members '%s' are loaded", membersName_.Text());
  } else {
    AddConfiguredMembers(data, random != nullptr ? *random : fallback);
  }
  membersMade_ = true;
  return true;
}

void GroupController::OnActivated() {
  if (!authority_) return;
  if (block_ != nullptr && !block_->capital.IsNull() && members_.Count() != 0) {
    // The group object is the capital ship: it joins as member 0.
    MemberJoined(0, GetOwnerHandle());
  }
  RebuildMemberSet();
  if (members_.Count() > 1) Subscribe();
}

void GroupController::OnDeactivated() {
  for (uint32_t i = 0; i < members_.Count(); ++i) {
    if (members_[i].object.IsSet()) Leave(static_cast<int32_t>(i), true);
  }
  for (std::vector<Exclusion>& list : exclusions_) list.clear();
  Unsubscribe();
}

void GroupController::GatherChangesAsAuthority() {
  if (dispatcher_ == nullptr || dirty_ == 0) return;
  if (dirty_ & kLeaderBit) dispatcher_->MarkChanged(&leader_);
  if (dirty_ & kMembersBit) dispatcher_->MarkChanged(&members_);
  if (dirty_ & kRolesBit) dispatcher_->MarkChanged(&roleLists_);
  if (dirty_ & kKeyedTextsBit) dispatcher_->MarkChanged(&keyedTexts_);
  if (dirty_ & kFormationBit) dispatcher_->MarkChanged(&formationName_);
  if (dirty_ & kConfigurationBit) {
    for (const void* field : {static_cast<const void*>(&membersName_), static_cast<const void*>(&budget_),
                              static_cast<const void*>(&flagA_), static_cast<const void*>(&ratingFilter_)}) {
      dispatcher_->MarkChanged(field);
    }
  }
  dirty_ = 0;
}

void GroupController::OnVariablesReceived() {
  if (exclusions_.size() != members_.Count()) exclusions_.resize(members_.Count());
  RebuildMemberSet();
}

void GroupController::OnAuthorityGained() {
  authority_ = true;
  RebuildSlots();
  formation_ = formationName_.IsEmpty() ? nullptr : resources_.FindFormation(formationName_.Text());
  RebuildMemberSet();
  if (members_.Count() > 1) Subscribe();
}

void GroupController::OnAuthorityLost() {
  Unsubscribe();
  authority_ = false;
}
