/*
 * Places the cockpit module on its mount node of the ship's rig, spawns a mask and up to two crew
 * figures, and switches a state machine between a normal and a breached state by the module's
 * health. OnAttached defines the machine and spawns the objects, ReadinessPhase2 seats the crew
 * and finds the node, and activation subscribes the rig and breach passes. The light pass is
 * subscribed separately, from OnSecondaryOn to OnSecondaryOff. Placement and lights share
 * cockpitNode_, which may be null, so its users check it. State names and tuning values are read
 * from words of the component's definition.
 */
#include "game/ship_modules/cockpit_component.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/breathing_mask.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_attach.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/player_character_check.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/space_ship.h"
#include "game/ship_modules/module_definition.h"
#include "game/ship_modules/module_rig_placement.h"

namespace {

const UpdatePass<CockpitComponent, &CockpitComponent::rigSlot_, float, &CockpitComponent::PlaceRig> kCockpitRigPass;
const UpdatePass<CockpitComponent, &CockpitComponent::breachSlot_, float, &CockpitComponent::WatchBreach>
    kCockpitBreachPass;
const UpdatePass<CockpitComponent, &CockpitComponent::lightSlot_, float, &CockpitComponent::PlaceLights>
    kCockpitLightPass;

constexpr const char* kLocationCamera = "Location";

// The ship parameters the cockpit's animation logic reads under the
// module's names: {the module's name, the ship's parameter, a float}.
struct SharedParameter {
  const char* name;
  const char* shipName;
  bool isFloat;
};
// Only the first row changes the name: the module's ShipDamage reads the ship's Damage. The others
// need an alias as well, since the module's name is qualified before it is entered.
constexpr SharedParameter kSharedParameters[] = {
    {"ShipDamage", "Damage", true},
    {"Warning_DangerProximity", "Warning_DangerProximity", false},
    {"Event_ShieldImpactActive", "Event_ShieldImpactActive", false},
    {"Warning_CloseProximity", "Warning_CloseProximity", false},
    {"Event_ImpactActive", "Event_ImpactActive", false},
    {"Event_TimeSinceLastImpact", "Event_TimeSinceLastImpact", true},
    {"ShieldDamageThisFrame", "ShieldDamageThisFrame", true},
    {"HighestShieldDamage", "HighestShieldDamage", true},
    {"IncrementingSequenceEffectsNearlyOver", "IncrementingSequenceEffectsNearlyOver", false},
    {"IncrementingSequenceEffectsNearlyOverChance", "IncrementingSequenceEffectsNearlyOverChance", true},
};

GameObjectHandle ParentOf(const ComponentBase& component) {
  return component.GetOwner() != nullptr ? GameObject::ParentHandleOf(component.GetOwnerHandle()) : GameObjectHandle();
}

// A handle whose object can't be found is passed over silently.
void GoLive(const GameObjectHandle& object) {
  if (GameObject* live = GameObject::FromHandle(object)) live->GoLive();
}

}  // namespace

CockpitComponent::CockpitComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The slots get their hub and list here; the subscribing calls come later, in OnActivated and
  // OnSecondaryOn.
  void* hub = LookupInterface(InterfaceIdFor<GamePhaseHubC>());
  rigSlot_.BindHub(hub);
  breachSlot_.BindHub(hub);
  lightSlot_.BindHub(hub);
  SubscriberSlot::MoveToList(rigSlot_, kCockpitRigPass, kRigList);
  SubscriberSlot::MoveToList(breachSlot_, kCockpitBreachPass, kBreachList);
  SubscriberSlot::MoveToList(lightSlot_, kCockpitLightPass, kLightList);
  if (owner != nullptr) {
    // The ship's rig and control values are looked for in the parents, the other interfaces on the
    // cockpit's own object.
    owner->ResolveInParents(shipRig_.ref);
    owner->ResolveInParents(shipValues_.ref);
    owner->Resolve(ownRig_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(health_.ref);
    owner->Resolve(machines_.ref);
    owner->Resolve(localTransform_.ref);
    owner->Resolve(itemBinding_.ref);
  }
}

CockpitComponent::~CockpitComponent() {
  SubscriberSlot::UnsubscribeLocal(rigSlot_, kCockpitRigPass);
  SubscriberSlot::UnsubscribeLocal(breachSlot_, kCockpitBreachPass);
  SubscriberSlot::UnsubscribeLocal(lightSlot_, kCockpitLightPass);
}

void CockpitComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICockpit>(registry, this, clearing);
  RegisterInterface<ICockpitState>(registry, this, clearing);
  // The registry gets the copy, not the cockpit itself: whoever reads control values from this
  // module sees what WatchBreach last copied from the ship.
  RegisterInterface<IShipControlValues>(registry, &controlCopy_, clearing);
}

const char* CockpitComponent::StateName(uint32_t word) const {
  const char* name = ModuleDefinition(Data(), DataBytes()).Text(word);
  // An absent word becomes an empty string, so the string comparisons in WatchBreach and
  // IsBreached never get a null.
  return name != nullptr ? name : "";
}

GameObjectHandle CockpitComponent::SpawnCrew(const char* prototype) {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  // An empty handle marks an unfilled crew place; the readiness loops skip it, so a cockpit
  // without crew still becomes ready.
  if (spawner == nullptr || prototype == nullptr || prototype[0] == '\0') return GameObjectHandle();
  const auto* flow = LookupInterface<IMainGameFlow>();
  const bool shared = flow != nullptr && flow->IsOnline();
  // A missing game flow counts as offline play, which makes the second argument true. The figure
  // isn't sent live here as the mask is, because ReadinessPhase2 has to seat it first.
  const GameObjectHandle crew = spawner->CreateObject(prototype, !shared, GetOwnerHandle());
  if (crew.IsSet()) crew.SetGoLiveFlag(true);
  return crew;
}

void CockpitComponent::OnAttached() {
  IModule* module = module_.Get();
  const ItemHandle item = module != nullptr ? module->GetItem() : ItemHandle();
  const oStringA itemName = item.IsEmpty() ? oStringA() : item.GetName();
  if (IStateMachineHost* machines = machines_.Get()) {
    machines->DefineFromNames(machine_, kMachineName, itemName.Text(), itemName.Text(),
                              breachedAtStart_ ? kBreachedAtStart : kNormalAtStart, nullptr);
  }
  if (auto* spawner = LookupInterface<IPrototypeSpawner>(); spawner != nullptr && GetOwner() != nullptr) {
    mask_ = spawner->CreateObject(kMaskPrototype, GetOwnerHandle().IsNullOrLocalOnly(), GetOwnerHandle());
    GoLive(mask_);
  }
  const GameObject* parent = GetOwner() != nullptr ? GetOwner()->Parent() : nullptr;
  if (auto* table = parent != nullptr ? parent->ProvideInterface<GenericParamTable>() : nullptr;
      table != nullptr && module != nullptr) {
    // The ship's parameter is looked up or inserted before the alias refers to it, so the module's
    // name has an entry to lead to even if the ship hasn't written a value yet.
    for (const SharedParameter& parameter : kSharedParameters) {
      if (parameter.isFloat) {
        table->GetOrInsertFloat(parameter.shipName, 0.0f);
      } else {
        table->GetOrInsertBool(parameter.shipName, false);
      }
      table->AddAlias(module->QualifyName(parameter.name).Text(), parameter.shipName);
    }
  }
  if (IRigItemBinding* binding = itemBinding_.Get()) binding->SetItem(item, itemName);
  if (const auto* players = LookupInterface<IPlayerService>()) {
    const GameObjectHandle pilot = players->GetLocalCharacter();
    // A local character that isn't going live yet leaves the first crew place empty, and no later
    // step here fills it.
    const auto* character = pilot.IsGoingLiveOrLater() ? pilot.GetInterfacePlain<IPlayerCharacter>() : nullptr;
    if (character != nullptr) crew_[0] = SpawnCrew(character->GetCrewPrototype().Text());
  }
  if (auto* check = LookupInterface<IPlayerCharacterCheck>()) {
    check->IncrementCockpitCount();
    // Remembers that this cockpit was counted, so that CountOut gives back exactly what was taken.
    countedIn_ = true;
  }
  crew_[1] = SpawnCrew(ModuleDefinition(Data(), DataBytes()).Text(kSecondCrewWord));
}

bool CockpitComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  IKinematicRig* shipRig = shipRig_.Get();
  if (shipRig == nullptr || !shipRig->IsReady()) return AppendInterfaceWait(reporter, *this, shipRig_);
  IKinematicRig* ownRig = ownRig_.Get();
  if (ownRig == nullptr || !ownRig->IsReady()) return AppendInterfaceWait(reporter, *this, ownRig_);
  const IModule* module = module_.Get();
  if (module == nullptr || !module->IsItemDataReady()) return AppendInterfaceWait(reporter, *this, module_);
  for (const GameObjectHandle& crew : crew_) {
    // A figure already going live is passed over, so running this phase again after a wait doesn't
    // attach it twice.
    if (!crew.IsSet() || crew.IsGoingLiveOrLater()) continue;
    auto* attach = crew.GetInterfacePlain<IKinematicAttach>();
    // Both figures are attached to the same node of the cockpit's own rig, index 0. The attachment
    // comes before GoLive, so that no figure goes live unseated.
    const KinematicOutput* seat = ownRig->GetNodeBinding(0);
    if (attach == nullptr || seat == nullptr) return reporter.AppendServiceWait(crew);
    attach->AttachTo(GetOwnerHandle(), seat, nullptr, IKinematicAttach::kOverrideNone);
    GoLive(crew);
  }
  // A child goes live with its parent, so a crew figure that is ready
  // goes live with the cockpit.
  for (const GameObjectHandle& crew : crew_) {
    // A loop of its own, so that waiting for one figure to get ready doesn't hold back the start
    // of the other.
    if (crew.IsSet() && crew.GetState() < NetObjectRecord::kReadyToGoLive) return reporter.AppendServiceWait(crew);
  }
  const auto* ship = LookupInterface<ISpaceShip>();
  nodeName_ =
      module_rig::NodeNameForMount(module->GetMountName(), ship != nullptr ? ship->GetShipItem() : ItemHandle());
  // The node may not be found. The phase still completes; the rig then keeps its root transform
  // and GetCockpitNodeTransform returns identity.
  cockpitNode_ = shipRig->FindOutput(nodeName_.Text());
  PlaceOnNode();
  const ModuleDefinition definition(Data(), DataBytes());
  if (const char* light = definition.Text(kLightNameWord)) {
    if (auto* lighting = LookupInterface<ILocationLighting>()) {
      float first[3], second[3];
      // Each vector takes three consecutive definition words, starting at its base word.
      for (uint32_t i = 0; i < 3; ++i) {
        first[i] = definition.Float(kLightVectorAWord + i);
        second[i] = definition.Float(kLightVectorBWord + i);
      }
      lighting->SetItemSource(module->GetItem(), light, first, second);
    }
  }
  return true;
}

// Sets two transforms from one node: the cockpit rig's root gets the node's world transform, while
// the object's local transform gets the same placement relative to the ship's rig. Both have to
// follow the same node, or the rig and the object would part.
void CockpitComponent::PlaceOnNode() {
  if (IKinematicRig* ownRig = ownRig_.Get()) {
    ownRig->SetVisible(true);
    if (cockpitNode_ != nullptr) ownRig->SetRootTransform(module_rig::NodeWorld(*cockpitNode_));
  }
  const IKinematicRig* shipRig = shipRig_.Get();
  if (cockpitNode_ != nullptr && shipRig != nullptr && localTransform_.Get() != nullptr) {
    localTransform_.Get()->SetLocalTransform(
        module_rig::RelativeTo(module_rig::NodeWorld(*cockpitNode_), shipRig->GetWorldTransform()));
  }
}

void CockpitComponent::OnActivated() {
  // Placed at once, so the cockpit doesn't wait for the first rig pass to stand on its node.
  PlaceOnNode();
  if (auto* ship = LookupInterface<ISpaceShip>(); ship != nullptr && cockpitNode_ != nullptr) {
    ship->SetCockpitTransform(module_rig::NodeWorld(*cockpitNode_));
  }
  SubscriberSlot::SubscribeLocal(rigSlot_, kCockpitRigPass);
  SubscriberSlot::SubscribeLocal(breachSlot_, kCockpitBreachPass);
}

void CockpitComponent::OnSecondaryOn() {
  SubscriberSlot::SubscribeLocal(lightSlot_, kCockpitLightPass);
  const float value = ModuleDefinition(Data(), DataBytes()).Float(kLightingValueWord);
  // Zero in the definition means no value of its own: the location's lighting value is left as it
  // is.
  if (value != 0.0f) {
    if (auto* lighting = LookupInterface<ILocationLighting>()) lighting->SetLightingValue(value);
  }
}

void CockpitComponent::CountOut() {
  // Both ReadinessPhase3 and OnDeactivated come here. Whichever is first lowers the count and the
  // other does nothing, so a cockpit deactivated before it finished loading still gives its count
  // back.
  if (!countedIn_) return;
  if (auto* check = LookupInterface<IPlayerCharacterCheck>()) check->DecrementCockpitCount();
  countedIn_ = false;
}

bool CockpitComponent::ReadinessPhase3(ReadinessReporter&) {
  CountOut();
  return true;
}

void CockpitComponent::OnDeactivated() {
  CountOut();
  SubscriberSlot::UnsubscribeLocal(rigSlot_, kCockpitRigPass);
  SubscriberSlot::UnsubscribeLocal(breachSlot_, kCockpitBreachPass);
}

void CockpitComponent::OnSecondaryOff() { SubscriberSlot::UnsubscribeLocal(lightSlot_, kCockpitLightPass); }

bool CockpitComponent::PlaceRig(float) {
  // Repeated every pass because the node's world transform changes as the ship moves.
  PlaceOnNode();
  return false;
}

bool CockpitComponent::WatchBreach(float) {
  // This cockpit registers controlCopy_ under the same interface, so the lookup could yield the
  // copy itself; the comparison avoids copying it onto itself.
  if (const IShipControlValues* values = shipValues_.Get(); values != nullptr && values != &controlCopy_) {
    controlCopy_.CopyFrom(*values);
  }
  // The state the machine heads for counts as the one it is in: a machine
  // takes a requested state only when it next runs, and until then the
  // breach would be asked for and announced again every frame.
  const char* heading = machine_.GetTargetState();
  const bool inState = machine_.IsBound() && std::strcmp(heading != nullptr ? heading : machine_.GetName(),
                                                         StateName(kBreachedStateWord)) == 0;
  const IModuleHealth* health = health_.Get();
  const float threshold = ModuleDefinition(Data(), DataBytes()).Float(kThresholdWord);
  // The comparison is strict: with a threshold of 0.25, health of 0.25 is still normal and 0.24 is
  // breached. Without a health interface the cockpit counts as unbreached.
  const bool breached = health != nullptr && threshold > health->GetHealth();
  // Acts on a change only. When health falls below the threshold, the first pass requests the
  // breached state and broadcasts the message; on the next, the target state already matches and
  // nothing is sent. Recovery requests the normal state without a message.
  if (breached != inState) {
    machine_.Invoke(StateName(breached ? kBreachedStateWord : kNormalStateWord));
    if (breached) {
      if (auto* messages = LookupInterface<IShipMessages>()) {
        messages->Broadcast(kBreachMessageKind, oStringA(kBreachMessage));
      }
    }
  }
  if (auto* conditions = LookupInterface<IAudioConditions>()) {
    // Goes by the state the machine is really in, not the one it heads for, and any state other
    // than normal counts as lost atmosphere. After a recovery the condition therefore holds until
    // the machine has actually returned to normal.
    conditions->SetAtmosphereLost(ParentOf(*this), strcasecmp(machine_.GetName(), StateName(kNormalStateWord)) != 0);
  }
  return false;
}

bool CockpitComponent::PlaceLights(float) {
  const auto* cameras = LookupInterface<ICameraStackService>();
  const ICameraStack* stack = cameras != nullptr ? cameras->FindStack(kLocationCamera) : nullptr;
  const oMatrix44* location = stack != nullptr ? stack->TopCameraTransform() : nullptr;
  auto* lighting = LookupInterface<ILocationLighting>();
  if (location == nullptr || lighting == nullptr) return false;
  // The cockpit's transform is expressed relative to the camera's. Clearing the translation leaves
  // the orientation alone, and the position reaches the lighting through the camera transform
  // passed beside it.
  oMatrix44 rotation = module_rig::RelativeTo(GetCockpitNodeTransform(), *location);
  rotation.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  lighting->PlaceCockpitLights(rotation, *location);
  return false;
}

IBreathingMask* CockpitComponent::GetBreathingMask() const {
  // Null until the mask is going live, so callers have to check the result even though the mask is
  // spawned at attach.
  return mask_.IsGoingLiveOrLater() ? mask_.GetInterfacePlain<IBreathingMask>() : nullptr;
}

bool CockpitComponent::IsBreached() const {
  // Reads the current state, unlike the test in WatchBreach: just after a breach is requested this
  // is still false, until the machine has run.
  return machine_.IsBound() && std::strcmp(machine_.GetName(), StateName(kBreachedStateWord)) == 0;
}

oMatrix44 CockpitComponent::GetCockpitNodeTransform() const {
  return cockpitNode_ != nullptr ? module_rig::NodeWorld(*cockpitNode_) : oMatrix44::Identity();
}

void CockpitComponent::CollectCrew(std::vector<GameObjectHandle>* crew) const {
  if (crew == nullptr) return;
  // Both places are appended, filled or not, so the caller gets two handles in a fixed order and
  // has to test each for being set.
  crew->push_back(crew_[0]);
  crew->push_back(crew_[1]);
}
