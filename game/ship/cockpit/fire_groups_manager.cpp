/*
 * Keeps a table of up to eight fire groups, each with a primary and a secondary set of module
 * slots, and turns the pilot's trigger state into one Fire call per triggerable module. Activation
 * fills in defaults, clears the slots that cannot fire and then subscribes the passes. Edits such
 * as SetAssignment, AddGroup and Step change groups_, count_ and current_ and mark the object
 * dirty. The same three members are registered for replication; the whole table travels as one
 * value, and OnVariablesReceived brings received numbers back into range before they are used as
 * indexes or divisors.
 */
#include "game/ship/cockpit/fire_groups_manager.h"

#include <algorithm>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/replicated_variable.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_module_list.h"

namespace {

// Start and Stop both name this pass object together with triggerSlot_, so what one adds the other
// can remove.
const UpdatePass<FireGroupsManagerComponent, &FireGroupsManagerComponent::triggerSlot_, float,
                 &FireGroupsManagerComponent::UpdateTriggers>
    kTriggerPass;
const UpdatePass<FireGroupsManagerComponent, &FireGroupsManagerComponent::secondSlot_, float,
                 &FireGroupsManagerComponent::Idle>
    kSecondPass;

// The bits of one record: 2 sets of 4 words of 32 bits, 256 in all. ReadValue uses it to test a
// count against the bits left.
constexpr uint32_t kRecordBits = 2 * 4 * 32;

using Groups = FireGroup[IFireGroups::kMaxGroups];

// A plain array cannot be assigned or swapped as one object in an expression such as *member_ =
// value; the struct makes the whole table one copyable value.
struct GroupsValue {
  Groups groups;
};

// A copy of the table as it stood when it was taken, so that later edits of the component do not
// change what is compared.
class GroupsSnapshot final : public ValueSnapshot {
 public:
  explicit GroupsSnapshot(const GroupsValue& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    // A snapshot of another variable type counts as different instead of being read as groups.
    const auto* same = dynamic_cast<const GroupsSnapshot*>(&other);
    if (same == nullptr) return false;
    // All eight records take part, also those at or above the group count, because Write sends all
    // eight.
    for (uint32_t i = 0; i < IFireGroups::kMaxGroups; ++i) {
      if (!(same->value_.groups[i] == value_.groups[i])) return false;
    }
    return true;
  }

 private:
  GroupsValue value_;
};

// A table already decoded from the stream but not yet visible in the component; it takes effect
// when Apply runs.
class GroupsPending final : public PendingValue {
 public:
  GroupsPending(GroupsValue* member, const GroupsValue& value) : member_(member), value_(value) {}
  // The swap leaves the former groups in this object, so a second Apply would put them back.
  void Apply() override { std::swap(*member_, value_); }

 private:
  GroupsValue* member_;
  GroupsValue value_;
};

// "FireGroups": the record count, then each record's two sets.
class FireGroupsVariable final : public ReplicatedVariable {
 public:
  // The member is the start of the component's groups_ array, the same address that
  // GatherChangesAsAuthority passes to MarkChanged.
  explicit FireGroupsVariable(GroupsValue* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override {
    ClearPendingOf(stream);
    // The count written is the table's size, not the component's count_, which is a variable of
    // its own. A value therefore has a fixed length of 32 + 8 * 256 = 2080 bits.
    stream.SetPendingWidth(32).WriteUInt32(IFireGroups::kMaxGroups);
    for (const FireGroup& group : member_->groups) {
      group.primary.Write(stream);
      group.secondary.Write(stream);
    }
  }
  void Read(oBitStream& stream) override {
    // Decoding goes into a local value, so a refused stream leaves the groups as they were. A
    // count below 8 still replaces the whole table: the records that were not sent come from this
    // local value, not from the groups held before.
    GroupsValue value;
    if (ReadValue(stream, &value)) *member_ = value;
  }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    GroupsValue value;
    // A refused value gives an empty reference, so there is nothing to apply later.
    if (!ReadValue(stream, &value)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new GroupsPending(member_, value));
  }
  const char* TypeName() const override { return "FireGroups"; }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new GroupsSnapshot(*member_)); }

 private:
  static bool ReadValue(oBitStream& stream, GroupsValue* value) {
    ClearPendingOf(stream);
    const uint32_t count = stream.SetPendingWidth(32).ReadUInt32();
    // Both tests run before a record is read. The first keeps the loop below inside the eight
    // groups; the second makes sure the stream holds them all: a count of 8 needs 8 * 256 = 2048
    // bits, and with 2047 left nothing is read.
    if (count > IFireGroups::kMaxGroups || static_cast<uint64_t>(count) * kRecordBits > stream.BitsLeft()) {
      ReportRead(stream,
                 oStringA::FromFormat("A FireGroups value of %u records cannot be read (at most %u, %u bits left)",
                                      count, IFireGroups::kMaxGroups, stream.BitsLeft()));
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      value->groups[i].primary.Read(stream);
      value->groups[i].secondary.Read(stream);
    }
    return true;
  }

  GroupsValue* member_;
};

}  // namespace

// The pointer must name the first of kMaxGroups groups in a row, since reads and writes cover them
// all. The variable keeps the pointer and does not own the groups, so they must outlive it.
ReplRef<ReplicatedVariable> MakeFireGroupsVariable(FireGroup* groups) {
  static_assert(sizeof(GroupsValue) == sizeof(FireGroup) * IFireGroups::kMaxGroups, "the groups as one value");
  return ReplRef<ReplicatedVariable>(new FireGroupsVariable(reinterpret_cast<GroupsValue*>(groups)));
}

// The hubs start as interface ids and are then looked up among the owner's parents. Without an
// owner they stay unresolved.
FireGroupsManagerComponent::FireGroupsManagerComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  triggerSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  secondSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) {
    owner->ResolveInParents(triggerSlot_.hub);
    owner->ResolveInParents(secondSlot_.hub);
  }
}

// Takes the passes off the hubs before the slots they use go away. After a normal deactivation
// this does nothing, since subscribed_ is already false.
FireGroupsManagerComponent::~FireGroupsManagerComponent() { Stop(); }

void FireGroupsManagerComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IFireGroups>(registry, this, clearing);
}

// The variables refer to the members themselves, and GatherChangesAsAuthority marks them by the
// same addresses. A member added here needs its line there too.
void FireGroupsManagerComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(&current_);
  dispatcher.AddVariable(&count_);
  dispatcher.AddVariable(MakeFireGroupsVariable(groups_));
}

void FireGroupsManagerComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&current_);
  dispatcher->MarkChanged(&count_);
  dispatcher->MarkChanged(&groups_[0]);
}

// The count is put right first because the current group is measured against it: 12 groups with
// current 9 become 8 and 0, and a count of 0 becomes 1. Step divides by the count, so it must not
// be 0.
void FireGroupsManagerComponent::ClampReceived(uint32_t* count, uint32_t* current) {
  *count = std::clamp<uint32_t>(*count, 1, kMaxGroups);
  if (*current >= *count) *current = 0;
}

void FireGroupsManagerComponent::OnVariablesReceived() { ClampReceived(&count_, &current_); }

void FireGroupsManagerComponent::MarkDirty() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

const IModuleProvider* FireGroupsManagerComponent::Modules() const { return LookupInterface<IModuleProvider>(); }

// One empty handle stands for a missing module provider, an empty slot and a module that is not
// going live yet, so callers need to test IsSet alone.
GameObjectHandle FireGroupsManagerComponent::ModuleOf(uint32_t slot) const {
  const IModuleProvider* modules = Modules();
  if (modules == nullptr) return GameObjectHandle();
  GameObjectHandle module = modules->ModuleInSlot(slot);
  return module.IsSet() && module.IsGoingLiveOrLater() ? module : GameObjectHandle();
}

// --- The groups -------------------------------------------------------------

void FireGroupsManagerComponent::SetGroupCount(uint32_t count) {
  // 0 becomes 1 and 12 becomes 8. The sets are not touched here, unlike in AddGroup, which clears
  // the group it opens.
  count_ = count == 0 ? 1 : std::min(count, kMaxGroups);
  MarkDirty();
}

void FireGroupsManagerComponent::SetAssignment(uint32_t group, uint32_t slot, int32_t trigger) {
  // Groups at or above the count are ignored, so the count has to be raised before a new group can
  // be filled.
  if (group >= count_ || slot >= kSlots) return;
  // Both sets are written on each call, which keeps a slot in at most one of them: kPrimary also
  // takes it out of the secondary set, and kNone takes it out of both.
  groups_[group].primary.Set(slot, trigger == kPrimary);
  groups_[group].secondary.Set(slot, trigger == kSecondary);
  MarkDirty();
}

int32_t FireGroupsManagerComponent::GetAssignment(uint32_t group, uint32_t slot) const {
  if (slot >= kSlots || group >= count_) return kNone;
  // Primary is asked first, so it wins should a received or copied group hold the slot in both
  // sets.
  if (groups_[group].primary.Test(slot)) return kPrimary;
  if (groups_[group].secondary.Test(slot)) return kSecondary;
  return kNone;
}

// The index counts entries of the ship's module list, not slots. The entry's module names its
// slot; a missing list, a hardpoint that is not live yet or a slot of -1 gives kNone.
int32_t FireGroupsManagerComponent::GetAssignmentForHardpoint(int32_t index) const {
  const auto* list = LookupInterface<IShipModuleList>();
  const GameObjectHandle hardpoint = list != nullptr ? list->GetObject(index) : GameObjectHandle();
  const auto* module =
      hardpoint.IsSet() && hardpoint.IsGoingLiveOrLater() ? hardpoint.GetInterfacePlain<IModule>() : nullptr;
  const int32_t slot = module != nullptr ? module->GetSlotIndex() : -1;
  return slot >= 0 ? GetCurrentAssignment(static_cast<uint32_t>(slot)) : kNone;
}

bool FireGroupsManagerComponent::ContainsModule(int32_t group, int32_t hardpointIndex) const {
  const auto* list = LookupInterface<IShipModuleList>();
  const GameObjectHandle hardpoint = list != nullptr ? list->GetObject(hardpointIndex) : GameObjectHandle();
  const auto* module =
      hardpoint.IsSet() && hardpoint.IsGoingLiveOrLater() ? hardpoint.GetInterfacePlain<IModule>() : nullptr;
  const int32_t slot = module != nullptr ? module->GetSlotIndex() : -1;
  // Negative numbers are turned away before the casts, where -1 would become 4294967295.
  return group >= 0 && slot >= 0 && GetAssignment(static_cast<uint32_t>(group), static_cast<uint32_t>(slot)) != kNone;
}

void FireGroupsManagerComponent::AddGroup() {
  if (count_ >= kMaxGroups) return;
  // The place may still hold sets from a time when the count was higher, so it is emptied before
  // the count takes it in.
  groups_[count_] = FireGroup();
  ++count_;
  MarkDirty();
}

// Closes the gap by moving the later groups down one place. With 4 groups, current 3 and index 1,
// groups 2 and 3 become 1 and 2, the count 3 and the current group 2. The last remaining group
// cannot be removed.
void FireGroupsManagerComponent::RemoveGroup(uint32_t index) {
  if (count_ <= 1 || index >= count_) return;
  for (uint32_t i = index; i + 1 < kMaxGroups; ++i) groups_[i] = groups_[i + 1];
  groups_[kMaxGroups - 1] = FireGroup();
  --count_;
  // The count is already lowered and is at least 1 here, so count_ - 1 cannot wrap round.
  current_ = std::min(current_, count_ - 1);
  // The current number may now stand for other sets, so the modules are told again.
  ApplyGroupMembership(current_);
  MarkDirty();
}

void FireGroupsManagerComponent::RemoveUntriggerable() {
  const IModuleProvider* modules = Modules();
  if (modules == nullptr) return;
  for (uint32_t slot = 0; slot < modules->EndSlot(); ++slot) {
    const GameObjectHandle module = ModuleOf(slot);
    bool untriggerable = !module.IsSet() || module.GetInterfacePlain<IFireGroupTrigger>() == nullptr;
    if (!untriggerable) {
      // A module without a hardpoint interface has nothing that could keep it out, and its trigger
      // alone decides.
      const auto* hardpoint = module.GetInterfacePlain<IHardpoint>();
      untriggerable = hardpoint != nullptr && hardpoint->IsKeptOutOfFireGroups();
    }
    if (!untriggerable) continue;
    for (uint32_t group = 0; group < count_; ++group) SetAssignment(group, slot, kNone);
  }
}

bool FireGroupsManagerComponent::IsGroupEmpty(uint32_t group) const {
  // A group that does not exist counts as empty.
  return group >= count_ || groups_[group].IsEmpty();
}

void FireGroupsManagerComponent::RemoveEmptyGroups() {
  std::vector<uint32_t> empty;
  for (uint32_t group = 0; group < count_; ++group) {
    if (groups_[group].IsEmpty()) empty.push_back(group);
  }
  // Removal goes from the highest index down, so the indexes still to come stay right: with 1 and
  // 3 empty, 3 goes first and 1 has not moved. If all are empty, the loop stops at a count of 1
  // and group 0 stays.
  for (auto it = empty.rbegin(); it != empty.rend() && count_ > 1; ++it) RemoveGroup(*it);
}

bool FireGroupsManagerComponent::HasLiveTrigger(uint32_t group) const {
  const IModuleProvider* modules = Modules();
  if (group >= count_ || modules == nullptr) return false;
  // The sets are tested directly here, without the range check of GetAssignment, so the slots are
  // held below kSlots.
  const uint32_t end = std::min(modules->EndSlot(), kSlots);
  for (uint32_t slot = 0; slot < end; ++slot) {
    if (!groups_[group].primary.Test(slot) && !groups_[group].secondary.Test(slot)) continue;
    const GameObjectHandle module = ModuleOf(slot);
    if (module.IsSet() && module.GetInterfacePlain<IFireGroupTrigger>() != nullptr) return true;
  }
  return false;
}

void FireGroupsManagerComponent::CopyTo(oArray<FireGroup>* groups, uint32_t* current) const {
  groups->Clear();
  for (uint32_t i = 0; i < count_; ++i) groups->Append(groups_[i]);
  *current = current_;
}

void FireGroupsManagerComponent::CopyFrom(const oArray<FireGroup>& groups, uint32_t current) {
  const uint32_t n = std::min(groups.Count(), kMaxGroups);
  for (uint32_t i = 0; i < n; ++i) groups_[i] = groups[i];
  // The count must be set before RemoveEmptyGroups, which looks at the groups below it. An empty
  // list still leaves one group.
  count_ = n == 0 ? 1 : n;
  RemoveEmptyGroups();
  defaultsBuilt_ = true;
  // Measured against the count left after the empty groups are gone; a number at or above it
  // leaves current_ alone.
  if (current < count_) current_ = current;
}

// --- Activation and the trigger pass ----------------------------------------

void FireGroupsManagerComponent::BuildDefaults() {
  const IModuleProvider* modules = Modules();
  if (modules == nullptr) return;
  for (uint32_t slot = 0; slot < modules->EndSlot(); ++slot) {
    if (simpleDefaults_) {
      const GameObjectHandle module = ModuleOf(slot);
      const auto* hardpoint = module.IsSet() ? module.GetInterfacePlain<IHardpoint>() : nullptr;
      // One shared bit is enough: kind bits 0x04 meet the mask 0x27, while 0x08 does not.
      if (hardpoint != nullptr && (hardpoint->GetKindBits() & kSimpleDefaultKinds) != 0) {
        SetAssignment(0, slot, kPrimary);
      }
      continue;
    }
    const std::vector<DefaultFireGroupEntry>* entries = modules->GetDefaultFireGroups(slot);
    if (entries == nullptr) continue;
    for (const DefaultFireGroupEntry& entry : *entries) {
      // The count only grows here and has to grow first, because SetAssignment ignores groups at
      // or above it. An entry for group 2 makes the count at least 3.
      SetGroupCount(std::max(count_, entry.group + 1));
      SetAssignment(entry.group, slot, entry.primary ? kPrimary : kSecondary);
    }
  }
}

void FireGroupsManagerComponent::Start() {
  if (!defaultsBuilt_) {
    BuildDefaults();
    defaultsBuilt_ = true;
  }
  // Runs after the defaults and on every activation, so it also cleans a copied-in set and slots
  // whose modules have changed since.
  RemoveUntriggerable();
  const auto* control = LookupInterface<IShipControl>();
  // A second Start without a Stop must not subscribe twice. A ship without ship control still
  // subscribes; UpdateTriggers then returns early.
  if (subscribed_ || (control != nullptr && control->aiPiloted)) return;
  SubscriberSlot::SubscribeLocal(triggerSlot_, kTriggerPass);
  SubscriberSlot::SubscribeLocal(secondSlot_, kSecondPass);
  subscribed_ = true;
}

void FireGroupsManagerComponent::Stop() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(triggerSlot_, kTriggerPass);
  SubscriberSlot::UnsubscribeLocal(secondSlot_, kSecondPass);
  subscribed_ = false;
}

bool FireGroupsManagerComponent::Idle(float dt) {
  (void)dt;
  return false;
}

void FireGroupsManagerComponent::ApplyGroupMembership(uint32_t group) {
  const IModuleProvider* modules = Modules();
  if (modules == nullptr || group >= kMaxGroups) return;
  for (uint32_t slot = 0; slot < modules->EndSlot(); ++slot) {
    const GameObjectHandle module = ModuleOf(slot);
    auto* trigger = module.IsSet() ? module.GetInterfacePlain<IFireGroupTrigger>() : nullptr;
    if (trigger == nullptr) continue;
    // Modules outside the group are told false, which is how those of the former group learn that
    // they have left it.
    trigger->SetInCurrentGroup(groups_[group].primary.Test(slot) || groups_[group].secondary.Test(slot));
  }
}

void FireGroupsManagerComponent::Step(bool forward) {
  // The count is added before 1 is taken off, since the numbers are unsigned: back from group 0 of
  // 3 is (0 + 3 - 1) % 3 = 2. Forward from group 2 of 3 gives 0.
  current_ = forward ? (current_ + 1) % count_ : (current_ + count_ - 1) % count_;
  ApplyGroupMembership(current_);
  MarkDirty();
}

bool FireGroupsManagerComponent::UpdateTriggers(float dt) {
  (void)dt;
  // Other machines leave both the requests and the triggers alone; the current group reaches them
  // as a replicated variable.
  if (!GetOwnerHandle().HasLocalAuthority()) return false;
  auto* control = LookupInterface<IShipControl>();
  if (control == nullptr) return false;
  if (control->fireGroupNext) {
    // Both requests are used up before the step, so the block below does not see the other one and
    // step straight back.
    control->fireGroupNext = false;
    control->fireGroupPrevious = false;
    Step(true);
  }
  if (control->fireGroupPrevious) {
    control->fireGroupNext = false;
    control->fireGroupPrevious = false;
    Step(false);
  }
  const bool primary = control->firePrimary;
  const bool secondary = control->fireSecondary;
  const IModuleProvider* modules = Modules();
  if (modules == nullptr) return false;
  for (uint32_t slot = 0; slot < modules->EndSlot(); ++slot) {
    const GameObjectHandle module = ModuleOf(slot);
    auto* trigger = module.IsSet() ? module.GetInterfacePlain<IFireGroupTrigger>() : nullptr;
    if (trigger == nullptr || !trigger->IsTriggerable()) continue;
    // Read after any step above, so a newly chosen group already counts in this frame.
    const int32_t assignment = GetAssignment(current_, slot);
    // Fire is called with false as well, so a trigger is let go when the pilot releases it or
    // changes to a group without the slot.
    trigger->Fire(assignment == kPrimary ? primary : assignment == kSecondary ? secondary : false);
  }
  return false;
}
