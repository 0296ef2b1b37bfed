// GroupController: the component of an AI group object. It keeps the
// group's member records (GroupMemberRecord), its leader, its formation and
// the configuration its members are made from, the set of objects the group
// fights, drives the group's state machine "GroupController" ("Move" or
// "Attack") and makes members leave. Members are ship objects reached
// through their handles and interfaces; a member missing an interface skips
// the step that needs it.
//
// Members: the parameter block's capital entry first (status "Flying"),
// then every entry of its array; at readiness phase 2 the configured
// GroupMembers entries (budget -1 all, 0 none, n: entries in a shuffled
// order, again and again, until the budget is used up; the loop ends when
// no listed entry's member count fits the budget that is left) or, without
// a GroupMembers name, one drawn ship for a positive budget. New records are
// "Docked", "Unallocated", slot -1.
//
// The update (authority machine, once a frame, in the activity update hub)
// marks dead members, turns launching members within 50 m of their launch
// point "Flying", places fully live members in the formation, makes members
// whose standing towards the leader is -80 or below leave, rebuilds the
// fighting set from the members' and the group's hostile contacts, switches
// "Attack" and "Move", finds a new leader by the keyed-text priorities,
// kills an empty group without capital entry or keep-alive word, and sends
// members asked to jump their pilot's "Jump".
//
// Replicated (dirty bits): leader 1, members 2, role lists 4, keyed texts
// 8, formation name 0x10, member configuration 0x20.
//
// Formation and group-members data come from the catalogue
// (GroupResourceCatalogue) that the item data named by the owner's
// parameters "Formations" and "GroupMembers" delivers into at readiness
// phase 2; only records their types passed reach it.
//
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "game/ai_groups/group_containers.h"
#include "game/ai_groups/group_resources.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/resource/resource_visitor.h"

class RandomService;

// The parameter block of a group prototype, read in place.
struct GroupParameterBlock {
  uint32_t unread[2];
  Ptr32<const GroupMembersEntry> entries;
  uint32_t entryCount;
  Ptr32<const GroupMembersEntry> capital;
  uint32_t keepAlive;
};
static_assert(sizeof(GroupParameterBlock) == 24, "the group parameter block is 24 bytes");

// Passed FormationData and GroupMembers records by item name (the later of
// a name wins).
class GroupResourceCatalogue final : public ResourceVisitor {
 public:
  bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo* type) override;
  void AddFormation(const char* name, const FormationData* data);
  void AddGroupMembers(const char* name, const GroupMembersData* data);
  // Names compared without case.
  const FormationData* FindFormation(const char* name) const;
  const GroupMembersData* FindGroupMembers(const char* name) const;

 private:
  std::map<std::string, const FormationData*> formations_;
  std::map<std::string, const GroupMembersData*> members_;
};

class GroupController final : public ComponentBase, public IGroupController {
 public:
  static constexpr const char* kClassName = "GroupController";
  static constexpr uint32_t kClassKey = 0x59340636u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kStateMachineName = "GroupController";
  static constexpr float kLaunchedDistance = 50.0f;
  static constexpr float kLeavingStanding = -80.0f;

  enum DirtyBit : uint32_t {
    kLeaderBit = 1,
    kMembersBit = 2,
    kRolesBit = 4,
    kKeyedTextsBit = 8,
    kFormationBit = 0x10,
    kConfigurationBit = 0x20,
    kAllBits = 0x3F
  };

  GroupController(GameObject* owner, const void* data);
  ~GroupController() override;

  // IGroupController.
  const GroupMemberSet& GetMembers() const override { return memberSet_; }
  int32_t AssignTaskByRole(MemberTask task, const char* role) override;
  int32_t AssignTask(MemberTask task) override;
  void ReleaseTask(int32_t index) override;
  GameObjectHandle GetMemberObject(int32_t index) const override;
  MemberStatus GetMemberStatus(int32_t index) const override;
  int32_t GetMemberFormationSlot(int32_t index) const override;
  oStringA GetMemberShipName(int32_t index) const override;
  oStringA GetMemberRole(int32_t index) const override;
  int32_t GetMemberCount() const override { return static_cast<int32_t>(members_.Count()); }
  GroupLaunchListener* GetLaunchListener(const void* key) override;
  void RemoveLaunchListener(const void* key) override;
  void SetGroupState(const char* name) override;
  bool HasFormation() const override { return formation_ != nullptr; }
  bool IsRoleFree(const char* role) const override;
  void SetMemberStatus(int32_t index, MemberStatus status) override;
  void SetMemberStatusByObject(const GameObjectHandle& member, MemberStatus status) override;
  bool MemberLaunched(const GameObjectHandle& member, const GameObjectHandle& launcher, int32_t argument) override;
  bool IsInGroup(const GameObjectHandle& object) const override;
  const GroupMemberSet* FightingSet() const override { return &fighting_; }
  int32_t IndexOfMember(const GameObjectHandle& member) const override;
  void SetHardpointsDeployed(bool deployed) override;
  bool IsFactionKind8() const override { return flagA_; }
  void SetKeyedText(const oStringA& text, int32_t key) override;
  void ClearKeyedTexts() override;
  void SetLeader(const GameObjectHandle& leader) override;
  GameObjectHandle GetLeader() const override { return leader_; }
  int32_t IndexOfLeader() const override { return IndexOfMember(leader_); }
  void SetFormation(const char* name) override;
  const void* GetFormationData() const override { return formation_; }
  void PlaceInFormation(int32_t index) override;
  void RemoveFromFormation(int32_t index) override;
  void AddRoleText(const char* role, const char* otherRole) override;
  void SetMemberConfiguration(const char* name, int32_t budget, bool lowerOnly, bool flagA) override;

  // A member departs: its group link, formation, docking and launch
  // parameters cleared; with the jump request its pilot is sent "Jump"
  // (unless it is jumping already or the group holds its members),
  // without it the exclusion tokens for it are released; status "Dead".
  void Leave(int32_t index, bool jumpRequest);
  // A member's ship exists: the record takes its object (the group object
  // itself for a capital entry), the ship's sensors learn the group, the
  // record is marked for customising, and the members of roles linked
  // through the role lists are kept out of each other's obstacle avoidance
  // (in both directions). Out of range or an empty handle: nothing.
  void MemberJoined(int32_t index, const GameObjectHandle& object);

  // Member spawning: the ship of a member record without a formation slot
  // whose role has a formation entry. Index -1 takes the first record of
  // the role without an object and places the ship at its slot transform
  // followed by the transform; an explicit index places it at the transform
  // and launches it (listeners told, a formation offset from the launch
  // pad, kept out of the group object's avoidance, status "Launching").
  // The entry's customisation records run on the new ship with the group
  // object as context; the ship is then set up with the customisation
  // steps those records did not cover. A ship that cannot be made frees the
  // slot again.
  bool SpawnMember(const char* role, const oMatrix44& transform, int32_t index) override;

  // Customisation handler kinds a member spawn watches: the ones whose
  // record stands for a set-up step (pilot, bounty, cargo, loadout, tags),
  // and two that stand for none.
  static constexpr uint32_t kBountyHandlerKey = 0x6FD42671u;
  static constexpr uint32_t kLawHandlerKey = 0x7455EDA5u;
  static constexpr uint32_t kCargoHandlerKey = 0x05BB2281u;
  static constexpr uint32_t kLoadoutHandlerKey = 0x62AEB639u;
  static constexpr uint32_t kBodyHandlerKey = 0xB2FD7C8Cu;
  static constexpr uint32_t kTagsHandlerKey = 0xFBAA9E70u;
  // The group's frame on the authority machine; never ends the entry.
  bool Update(float dt);

  // Readiness phase 2's member building over the configured entries (the
  // shuffle draws from random).
  void AddConfiguredMembers(const GroupMembersData* data, RandomService& random);

  const GroupMemberArray& Members() const { return members_; }
  const GroupRoleLists& RoleLists() const { return roleLists_; }
  const GroupKeyedTexts& KeyedTexts() const { return keyedTexts_; }
  const oStringA& FormationName() const { return formationName_; }
  uint32_t DirtyMask() const { return dirty_; }
  void ClearDirty() { dirty_ = 0; }
  GroupResourceCatalogue& Resources() { return resources_; }
  bool IsSubscribed() const;
  uint32_t ExclusionCount(int32_t index) const;

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  UpdateSlot slot_;
  static const UpdatePass<GroupController, &GroupController::slot_, float, &GroupController::Update> kPass;

 private:
  struct Exclusion {
    GameObjectHandle object;
    std::shared_ptr<void> token;
  };

  void AddEntry(const GroupMembersEntry& entry, int32_t entryIndex, bool fromPrototype);
  void AddRecord(const char* ship, const char* role, bool optional, int32_t entryIndex, bool fromPrototype,
                 MemberStatus status);
  void MarkDirty(uint32_t bits) { dirty_ |= bits; }
  bool Valid(int32_t index) const { return index >= 0 && static_cast<uint32_t>(index) < members_.Count(); }
  void ReleaseExclusionsFor(const GameObjectHandle& object);
  // A token keeping other out of member index's avoidance, kept in its list.
  void AddExclusion(int32_t index, const GameObjectHandle& member, const GameObjectHandle& other);
  // The entry a record's ship was listed in (null when none).
  const GroupMembersEntry* EntryOf(const GroupMemberRecord& record) const;
  // Runs the entry's customisation records on the ship; the answer holds a
  // bit for each watched kind that ran.
  uint32_t ApplyCustomisations(const GroupMembersEntry* entry, const GameObjectHandle& ship);
  void StartLaunch(int32_t index, const GameObjectHandle& ship);
  void ReleaseExclusion(int32_t index, const GameObjectHandle& object);
  void GiveFormationParameters(int32_t index);
  // With the leader's object not fully live, the first fully live member
  // whose role is the first listed leader priority (in the texts' order)
  // leads.
  void ChooseLeader();
  void MergeHostiles(const GameObjectHandle& object);
  void Subscribe();
  void Unsubscribe();
  void RebuildMemberSet();
  void RebuildSlots();
  void AddDrawnShip(int32_t budget, RandomService& random);

  const GroupParameterBlock* block_ = nullptr;
  GroupMemberArray members_;
  std::vector<std::vector<Exclusion>> exclusions_;
  GroupMemberSet memberSet_;
  GameObjectHandle leader_;
  GroupRoleLists roleLists_;
  GroupKeyedTexts keyedTexts_;
  oStringA formationName_;
  oStringA membersName_;
  int32_t budget_ = -1;
  bool flagA_ = false;
  bool ratingFilter_ = false;
  GroupResourceCatalogue resources_;
  const FormationData* formation_ = nullptr;
  std::map<std::string, std::set<int32_t>> slotsInUse_;
  GroupMemberSet fighting_;
  std::map<const void*, std::unique_ptr<GroupLaunchListener>> launchListeners_;
  BoundInterface machine_;
  bool attacking_ = false;
  bool authority_ = false;
  bool membersMade_ = false;
  uint32_t dirty_ = kAllBits;
  int32_t deployMode_ = 2;
  ItemDataRef formationsData_;
  ItemDataRef membersData_;
  oStringA formationsItem_;
  oStringA membersItem_;
  MessageDispatcher* dispatcher_ = nullptr;
};
