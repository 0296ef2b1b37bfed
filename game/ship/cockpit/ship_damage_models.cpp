/*
 * Shows extra models and particle effects on a ship as its damage passes the share set for each
 * entry of the ship item's damage-model list. The entries are copied from the resource arena on
 * attachment, or during readiness when the ship item arrives late. Once activated, two passes
 * share the per-entry states: the spawn pass makes a missing model, and the physics-step pass
 * places it, shows or hides it and drives its effects. Deactivation takes both passes off their
 * hubs before the effects are stopped.
 */
#include "game/ship/cockpit/ship_damage_models.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/space_ship.h"
#include "game/physics/physics_step_hubs.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/memory/resource_arena.h"

namespace {

const UpdatePass<ShipDamageModelsComponent, &ShipDamageModelsComponent::spawnSlot_, float,
                 &ShipDamageModelsComponent::Spawn>
    kSpawnPass;
const UpdatePass<ShipDamageModelsComponent, &ShipDamageModelsComponent::followSlot_, const PhysicsStepArgument&,
                 &ShipDamageModelsComponent::Follow>
    kFollowPass;

// Byte offset of the follow key in the component's data block.
constexpr uint32_t kFollowKeyOffset = 8;

}  // namespace

ShipDamageModelsComponent::ShipDamageModelsComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  spawnSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  if (owner != nullptr) owner->ResolveInParents(spawnSlot_.hub);
}

ShipDamageModelsComponent::~ShipDamageModelsComponent() {
  // Still set only when the component goes without a deactivation; the slots are members, so they
  // must leave the hubs before they are destroyed.
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(spawnSlot_, kSpawnPass);
  if (followHub_ != nullptr) SubscriberSlot::Unsubscribe(followSlot_, *followHub_, kFollowPass);
}

void ShipDamageModelsComponent::ReadEntries() {
  entries_.clear();
  const auto* ship = LookupInterface<ISpaceShip>();
  const ItemHandle item = ship != nullptr ? ship->GetShipItem() : ItemHandle();
  if (item.IsEmpty()) return;
  // Set before the list itself is looked at: an item with no list, or with one that does not fit,
  // counts as read and is not tried again in ReadinessPhase2.
  entriesRead_ = true;
  uint32_t listSlot = 0;
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || !item.ReadDefinitionWord(kShipRecord, kEntryListWord, &listSlot) || listSlot == 0) return;
  // The list header is two words: the arena slot of the first entry, then the entry count.
  const auto* list = static_cast<const uint32_t*>(arena->PointerAt(listSlot));
  if (list == nullptr || !arena->Contains(list, 2 * sizeof(uint32_t))) return;
  const uint32_t count = list[1];
  const void* first = list[0] != 0 ? arena->PointerAt(list[0]) : nullptr;
  if (count == 0) return;
  // The count is bounded before the byte range is checked, and a list that does not fit is dropped
  // whole rather than cut short.
  if (count > kMostEntries || first == nullptr || !arena->Contains(first, size_t{count} * sizeof(Entry))) {
    ObjectLogFormat(1, "%s: the damage-model list of %s (%u entries) does not fit its data; none shown", kClassName,
                    item.GetName().Text(), count);
    return;
  }
  entries_.resize(count);
  std::memcpy(entries_.data(), first, size_t{count} * sizeof(Entry));
}

void ShipDamageModelsComponent::OnAttached() {
  // The block must hold at least 12 bytes (offset 8 plus a 4-byte key); with a shorter one
  // followKey_ keeps its initial value.
  if (Data() != nullptr && DataBytes() >= kFollowKeyOffset + 4) {
    std::memcpy(&followKey_, static_cast<const uint8_t*>(Data()) + kFollowKeyOffset, sizeof followKey_);
  }
  ReadEntries();
  // states_ runs parallel to entries_ and both passes use one index for the two, so they must be
  // resized together.
  states_.assign(entries_.size(), EntryState());
}

bool ShipDamageModelsComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  const auto* location = LookupInterface<ILocation>();
  if (location == nullptr || !location->IsValid()) {
    return AppendInterfaceWait<ILocation>(reporter, *this, ServiceRef(InterfaceIdFor<ILocation>()));
  }
  // A ship whose item came after it was attached takes its entries now.
  if (!entriesRead_) {
    ReadEntries();
    states_.assign(entries_.size(), EntryState());
  }
  return true;
}

void ShipDamageModelsComponent::OnActivated() {
  if (subscribed_) return;
  SubscriberSlot::SubscribeLocal(spawnSlot_, kSpawnPass);
  const auto* steps = LookupInterface<IPhysicsStepHub>();
  followHub_ = steps != nullptr ? &steps->Hub() : nullptr;
  if (followHub_ != nullptr) {
    // The slot is given its list, chosen by followKey_, before it is subscribed to the hub.
    SubscriberSlot::MoveToList(followSlot_, *followHub_, kFollowPass, followKey_);
    SubscriberSlot::Subscribe(followSlot_, *followHub_, kFollowPass);
  }
  subscribed_ = true;
}

// The model handles stay in states_, so the spawn pass does not make a second set after a
// reactivation.
void ShipDamageModelsComponent::OnDeactivated() {
  if (subscribed_) {
    SubscriberSlot::UnsubscribeLocal(spawnSlot_, kSpawnPass);
    if (followHub_ != nullptr) SubscriberSlot::Unsubscribe(followSlot_, *followHub_, kFollowPass);
    subscribed_ = false;
  }
  // Both effects stop: an effect left running would stay on a ship that no
  // longer follows it.
  for (EntryState& state : states_) {
    if (state.effectA != nullptr) state.effectA->Stop();
    if (state.effectB != nullptr) state.effectB->Stop();
    state.effectA.reset();
    state.effectB.reset();
  }
}

// Damage is 1 minus health: health 0.7 gives 0.3. Without a damage status the ship counts as
// undamaged.
float ShipDamageModelsComponent::Damage() const {
  const auto* status = LookupInterface<IDamageStatus>();
  return status != nullptr ? 1.0f - status->GetHealth() : 0.0f;
}

// Composes the node's local frame with its part's world frame, or takes the local frame alone when
// there is no part. On false *out is left untouched, which lets Follow preset a fallback.
bool ShipDamageModelsComponent::NodeTransform(uint32_t node, oMatrix44* out) const {
  const auto* rig = LookupInterface<IKinematicRig>();
  const KinematicOutput* binding = rig != nullptr ? rig->GetNodeBinding(node) : nullptr;
  if (binding == nullptr) return false;
  *out = binding->partWorld != nullptr ? TransformFrame(binding->local, *binding->partWorld) : binding->local;
  return true;
}

void ShipDamageModelsComponent::SpawnModel(uint32_t index) {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  const GameObjectHandle model =
      spawner != nullptr ? spawner->Spawn(oStringA(kModelPrototype), true, GetOwnerHandle()) : GameObjectHandle();
  GameObject* object = GameObject::FromHandle(model);
  if (object == nullptr) {
    // The state's handle stays unset here, so each later spawn pass tries again; the flag keeps
    // the log to one line per component.
    if (!spawnFailureReported_) {
      spawnFailureReported_ = true;
      ObjectLogFormat(1, "%s: no \"%s\" object could be made", kClassName, kModelPrototype);
    }
    return;
  }
  const Entry& entry = entries_[index];
  ResourceArena* arena = ResourceArena::Get();
  const char* name = arena != nullptr && entry.resourceName != 0 ? arena->TextAt(entry.resourceName) : nullptr;
  // The new object's rig gets the ship's own item and the entry's resource name before it goes
  // live.
  if (auto* binding = model.GetInterfacePlain<IRigItemBinding>()) {
    const auto* ship = LookupInterface<ISpaceShip>();
    binding->SetItem(ship != nullptr ? ship->GetShipItem() : ItemHandle(), oStringA(name != nullptr ? name : ""));
  }
  object->GoLive();
  states_[index].model = model;
  oMatrix44 transform;
  auto* rig = model.GetInterfacePlain<IKinematicRig>();
  // Places the model at once, since Follow skips it until it is going live.
  if (rig != nullptr && NodeTransform(entry.node, &transform)) rig->SetRootTransform(transform);
}

bool ShipDamageModelsComponent::Spawn(float) {
  const float damage = Damage();
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    // The comparison is strict: with a share of 0.25, damage 0.25 makes nothing and 0.3 makes the
    // model. A set handle blocks a second spawn, even while the model is hidden after a repair.
    if (damage > entries_[i].share && !states_[i].model.IsSet()) SpawnModel(i);
  }
  return false;
}

bool ShipDamageModelsComponent::Follow(const PhysicsStepArgument&) {
  if (entries_.empty()) return false;
  const float damage = Damage();
  auto* effects = LookupInterface<IParticleEffects>();
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    EntryState& state = states_[i];
    if (!state.model.IsSet() || !state.model.IsGoingLiveOrLater()) continue;
    // Identity remains when the node has no binding.
    oMatrix44 transform = oMatrix44::Identity();
    NodeTransform(entry.node, &transform);
    const bool active = damage > entry.share;
    // Damage has fallen back to the share or below since the last step: the effects are released,
    // while the model is kept and hidden further down.
    if (state.active && !active) {
      state.effectA.reset();
      state.effectB.reset();
    }
    oMatrix44 effectTransform = transform;
    // Effect node 0 means the effects sit at the model's own node; a failed lookup falls back to
    // it as well.
    if (entry.effectNode != 0) NodeTransform(entry.effectNode, &effectTransform);
    if (active && effects != nullptr) {
      // Runs on each active step but creates an effect only while none is held, so a failed
      // creation is retried on the next step. Id 0 means the entry has no such effect.
      auto create = [&](SceneParticleEffectRef& effect, uint32_t id, uint32_t value) {
        if (effect != nullptr || id == 0) return;
        effect = effects->CreateEffectById(id, kClassName, effectTransform);
        if (effect != nullptr) effect->SetValue(value);
      };
      create(state.effectA, entry.effectA, entry.valueA);
      create(state.effectB, entry.effectB, entry.valueB);
    }
    // Stored after the comparison above, which needs the previous step's value.
    state.active = active;
    if (auto* rig = state.model.GetInterfacePlain<IKinematicRig>()) {
      rig->SetRootTransform(transform);
      rig->SetVisible(active);
    }
    if (active) {
      if (state.effectA != nullptr) state.effectA->SetTransform(effectTransform);
      if (state.effectB != nullptr) state.effectB->SetTransform(effectTransform);
    }
  }
  return false;
}
