/*
 * Runs the location shown during a jump or a supercruise change, from building a copy of the
 * player's ship to handing over the real one. OnAttached reads the data block, makes the ship copy
 * and the intra effect and starts the effects machine; ReadinessPhase2 then holds the location
 * until item, camera, ship and machine are ready. OnActivated lets the ship go live and starts the
 * per-frame Update, which runs the frame hub and watches the game flow. playerShip_ links these
 * steps: it is set on attach, copied from, and cleared in ArrivedFrom.
 */
#include "game/transition/hyperspace_component.h"

#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/camera_service.h"
#include "game/interfaces/cockpit_feedback.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/space_ship.h"
#include "game/items/item_load_waits.h"

namespace {

const UpdatePass<HyperspaceComponent, &HyperspaceComponent::updateSlot_, float, &HyperspaceComponent::Update>
    kHyperspacePass;

// Widens the three-component rows and position to a 4x4 matrix: the basis rows get w 0 and the
// translation w 1, so translation moves points but not directions.
oMatrix44 SceneMatrix(const RenderTransform& transform) {
  oMatrix44 m = oMatrix44::Identity();
  for (int row = 0; row < 3; ++row) {
    m.rows[row] = oVector4(transform.rows[row][0], transform.rows[row][1], transform.rows[row][2], 0.0f);
  }
  m.translation = oVector4(transform.position[0], transform.position[1], transform.position[2], 1.0f);
  return m;
}

}  // namespace

HyperspaceComponent::HyperspaceComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

HyperspaceComponent::~HyperspaceComponent() { Unsubscribe(); }

void HyperspaceComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHyperspaceTransition>(registry, this, clearing);
  RegisterInterface<ILocationTransitionListener>(registry, this, clearing);
  // The four hubs share one C++ type, so only the interface id tells them apart; the ids must stay
  // in the order in which callers index LocationHub. Clearing registers null in place of each hub.
  const InterfaceId hubs[kLocationHubCount] = {
      InterfaceIdFor<ObjectViewAdvanceHub>(), InterfaceIdFor<ObjectFORShiftNotificationHub>(),
      InterfaceIdFor<ObjectFORShiftHub>(), InterfaceIdFor<ObjectProcessFORShiftHub>()};
  for (uint32_t i = 0; i < kLocationHubCount; ++i) registry.Register(hubs[i], clearing ? nullptr : &locationHubs_[i]);
  registry.Register(InterfaceIdFor<TransitionFrameHub>(), clearing ? nullptr : &frameHub_);
}

uint32_t HyperspaceComponent::GetTransitionKind() const {
  if (intro_) return kSupercruiseIntro;
  return outro_ ? kSupercruiseOutro : kHyperspace;
}

void HyperspaceComponent::OnAttached() {
  // The item name up to its NUL within the block, then the two flags.
  const auto* bytes = static_cast<const char*>(Data());
  const uint32_t size = bytes != nullptr ? DataBytes() : 0;
  // The search is bounded by the block size, so text without a NUL sets neither name nor flags.
  // With the bytes 'A', 'B', 0, 1, 0 the size is 5 and the length 2: byte 3 sets intro_ and byte 4
  // leaves outro_ false. A block that ends earlier leaves the flags it lacks at false.
  const void* end = size > 0 ? std::memchr(bytes, 0, size) : nullptr;
  if (end != nullptr) {
    const auto length = static_cast<uint32_t>(static_cast<const char*>(end) - bytes);
    itemName_ = oStringA(bytes);
    if (length + 1 < size) intro_ = bytes[length + 1] != 0;
    if (length + 2 < size) outro_ = bytes[length + 2] != 0;
  }

  if (const auto* items = LookupInterface<IItemDatabase>()) {
    item_ = items->FindItem(itemName_.Text());
    itemData_ = item_.GetDataRef();
  }
  if (const auto* players = LookupInterface<IPlayerService>()) {
    GameObjectHandle character;
    if (players->GetLocalCharacter(&character)) {
      if (const auto* player = character.GetInterfacePlain<IPlayerCharacter>()) playerShip_ = player->GetCurrentShip();
    }
  }

  auto* spawner = LookupInterface<IPrototypeSpawner>();
  const bool localOnly = GetOwnerHandle().IsNullOrLocalOnly();
  if (spawner != nullptr) ship_ = spawner->CreateObject(kShipPrototype, localOnly, GetOwnerHandle());
  // The copy is filled before it goes live, and its go-live flag is cleared before GoLive is
  // called; the other way round the ship could go live before OnActivated allows it.
  CopyPlayerShip();
  if (GameObject* ship = GameObject::FromHandle(ship_)) {
    ship_.SetGoLiveFlag(false);
    ship->GoLive();
  }

  if (auto* cameras = LookupInterface<ICameraService>()) {
    if (auto* camera = cameras->GetCamera().GetInterfacePlain<IGameCamera>()) camera->SetTarget(ship_);
  }

  // Tested in the same order as in GetTransitionKind, so with both flags set the effect and the
  // reported kind are both the intro.
  const char* effect = intro_   ? "SupercruiseIntraEffect_Intro"
                       : outro_ ? "SupercruiseIntraEffect_Outro"
                                : "HyperspaceIntraEffect";
  if (spawner != nullptr) effect_ = spawner->CreateObject(effect, localOnly, GetOwnerHandle());
  if (GameObject* made = GameObject::FromHandle(effect_)) {
    if (auto* link = effect_.GetInterfacePlain<IHyperspaceShipLink>()) link->SetOwner(GetOwnerHandle());
    made->GoLive();
  }

  // The location is ready only once this machine stands at its entry
  // state, but a host starts its machines when the object goes live: a
  // bound machine that is not running yet starts now, in its own initial
  // state.
  if (auto* host = LookupInterface<IStateMachineHost>()) {
    if (host->GetMachine(effects_, kMachine) && !effects_.IsRunning()) {
      host->StartMachine(effects_, kMachine, nullptr, nullptr, nullptr);
    }
  }
}

void HyperspaceComponent::CopyPlayerShip() {
  if (!ship_.IsSet()) return;
  // The player's ship as the copy needs it; each missing interface skips
  // its step.
  const auto* rig = playerShip_.GetInterfacePlain<IKinematicRig>();
  const auto* spaceShip = playerShip_.GetInterfacePlain<ISpaceShip>();
  const auto* modules = playerShip_.GetInterfacePlain<IModuleProvider>();
  const auto* location = playerShip_.GetInterfacePlain<ILocation>();
  const auto* sensors = playerShip_.GetInterfacePlain<ISensorContacts>();
  const GameObjectHandle cockpit = modules != nullptr ? modules->GetModuleByName("ShipCockpit") : GameObjectHandle();
  const GameObjectHandle lifeSupport =
      modules != nullptr ? modules->GetModuleByName("LifeSupport") : GameObjectHandle();
  const auto* cockpitState = cockpit.GetInterfacePlain<ICockpitState>();
  const auto* lifeState = lifeSupport.GetInterfacePlain<ILifeSupportState>();

  if (auto* copySensors = ship_.GetInterfacePlain<ISensorContacts>(); copySensors != nullptr && sensors != nullptr) {
    copySensors->SetSensorValue(sensors->GetSensorValue());
  }
  if (auto* model = ship_.GetInterfacePlain<IModelComponent>(); model != nullptr && rig != nullptr) {
    const ItemHandle rigItem = rig->GetItem();
    model->ShowModel(rigItem, rigItem.IsEmpty() ? oStringA() : oStringA(rigItem.GetName()));
  }
  if (auto* control = ship_.GetInterfacePlain<IShipControl>()) {
    if (const auto* players = LookupInterface<IPlayerService>()) {
      GameObjectHandle character;
      if (players->GetLocalCharacter(&character)) control->pilot = character;
    }
  }
  if (auto* shipItem = ship_.GetInterfacePlain<IHyperspaceShipItem>(); shipItem != nullptr && spaceShip != nullptr) {
    shipItem->SetShipItem(spaceShip->GetShipItem());
  }
  if (auto* link = ship_.GetInterfacePlain<IHyperspaceShipLink>(); link != nullptr && location != nullptr) {
    oMatrix44 transform;
    location->GetTransform(&transform);
    // Current and previous transform start out equal, so no movement is implied between them.
    link->SetTransform(transform);
    link->SetPreviousTransform(transform);
  }
  if (auto* source = ship_.GetInterfacePlain<IHyperspaceShipSource>()) source->SetSourceShip(playerShip_);
  if (auto* feedback = ship_.GetInterfacePlain<CockpitFeedbackBinder>()) feedback->BindShip(playerShip_);
  if (auto* copyModules = ship_.GetInterfacePlain<IModuleProvider>(); copyModules != nullptr && cockpit.IsSet()) {
    copyModules->AddModuleEntry("ShipCockpit", cockpit);
  }
  const auto* copyProvider = ship_.GetInterfacePlain<IModuleProvider>();
  auto* copyCockpit = (copyProvider != nullptr ? copyProvider->GetModuleByName("ShipCockpit") : GameObjectHandle())
                          .GetInterfacePlain<ICockpitState>();
  if (copyCockpit == nullptr) copyCockpit = ship_.GetInterfacePlain<ICockpitState>();
  // The entry added above can make this lookup return the real ship's own cockpit; then there is
  // nothing to copy and its state is left alone. Without a cockpit module, the copy ship's own
  // cockpit state is used, if it has one.
  if (copyCockpit != nullptr && copyCockpit != cockpitState) {
    if (cockpitState != nullptr) copyCockpit->SetBreachState(cockpitState->GetBreachState());
    // The life support state is inverted here: a state of true turns breathing off.
    if (lifeState != nullptr) copyCockpit->SetBreathing(!lifeState->GetState());
    if (cockpitState != nullptr) copyCockpit->SetValue(cockpitState->GetValue());
  }
}

// Every call tests from the top, and the first condition not met ends it. The last one, the
// machine's state, returns false without adding a reason.
bool HyperspaceComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (!item_.IsEmpty() && !itemData_.IsLoaded()) {
    return AppendItemDataWait(&reporter, item_, itemData_);
  }
  if (const auto* cameras = LookupInterface<ICameraService>()) {
    const GameObjectHandle camera = cameras->GetCamera();
    if (camera.IsSet() && !camera.IsLive()) {
      reporter.AddReason(oStringA("Waiting for the game camera ") + camera.GetName());
      return false;
    }
  }
  // The copy ship waits with its go-live flag clear until activation, so
  // ready to go live is as far as it gets before then.
  if (ship_.GetState() < NetObjectRecord::kReadyToGoLive) {
    reporter.AddReason(oStringA("Waiting for the HyperspaceShip ") + ship_.GetName());
    return false;
  }
  if (!effects_.IsActive() || std::strcmp(effects_.GetName(), kReadyState) != 0) return false;
  // The effect's parts are bound to the cockpit camera node once, after the machine has reached
  // its entry state; entryDone_ bars a second attachment. A node of 0 is taken as none: the flag
  // stays clear and the location still counts as ready.
  if (!entryDone_ && effect_.IsSet()) {
    const auto* spaceShip = ship_.GetInterfacePlain<ISpaceShip>();
    const uint32_t node = spaceShip != nullptr ? spaceShip->GetCockpitCameraNode() : 0;
    if (node != 0) {
      const auto* rig = ship_.GetInterfacePlain<IKinematicRig>();
      const KinematicOutput* binding = rig != nullptr ? rig->GetNodeBinding(node) : nullptr;
      if (auto* parts = effect_.GetInterfacePlain<IHyperspaceIntraEffect>(); parts != nullptr && binding != nullptr) {
        parts->AttachPart(0, *binding);
        if (parts->HasSecondPart()) parts->AttachPart(1, *binding);
      }
      entryDone_ = true;
    }
  }
  return true;
}

void HyperspaceComponent::OnActivated() {
  // For supercruise the transform copied on attach is replaced with the ship's current place in
  // the rendered scene, before the ship may go live. A missing service, character or location
  // leaves the copied one in force, and a plain jump keeps it too.
  if (intro_ || outro_) {
    const auto* players = LookupInterface<IPlayerService>();
    auto* kilnstar = LookupInterface<IKilnstar>();
    GameObjectHandle character;
    if (players != nullptr && kilnstar != nullptr && players->GetLocalCharacter(&character)) {
      if (const auto* player = character.GetInterfacePlain<IPlayerCharacter>()) {
        const BodyFrameLocation place = player->GetShipLocation();
        if (place.IsSet()) {
          const oMatrix44 transform = SceneMatrix(kilnstar->GetRenderTransform(place.ToReference()));
          if (auto* link = ship_.GetInterfacePlain<IHyperspaceShipLink>()) {
            link->SetTransform(transform);
            link->SetPreviousTransform(transform);
          }
        }
      }
    }
  }
  ship_.SetGoLiveFlag(true);
  effects_.Invoke("InHyperspace");
  // The flag records success, so a failed subscription is tried again at the next activation and a
  // repeated activation does not subscribe twice.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kHyperspacePass) != nullptr;
}

void HyperspaceComponent::OnSecondaryOn() {
  if (auto* model = LookupInterface<IItemModel>()) model->SetItem(itemName_);
}

void HyperspaceComponent::OnDeactivated() { Unsubscribe(); }

// Reached from both OnDeactivated and the destructor; the flag lets the second call do nothing,
// and the slot has left the hub before its memory goes.
void HyperspaceComponent::Unsubscribe() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kHyperspacePass);
  subscribed_ = false;
}

bool HyperspaceComponent::Update(float dt) {
  // The hub gets the address of the local dt, so subscribers may read it during the call but must
  // not keep the pointer.
  if (!frameHub_.IsIdle()) frameHub_.Run(&dt);
  if (!leftHyperspace_) {
    const auto* flow = LookupInterface<IMainGameFlow>();
    const char* state = flow != nullptr ? flow->GetCurrentStateName() : nullptr;
    if (state != nullptr && std::strcmp(state, "EnteringLocation") == 0) {
      // Set along with the message, so that LeaveHyperspace is sent once although the flow may
      // stay in this state for many frames.
      leftHyperspace_ = true;
      effects_.Invoke("LeaveHyperspace");
    }
  }
  return false;
}

void HyperspaceComponent::ArrivedFrom(const GameObjectHandle&) {
  if (auto* panels = ship_.GetInterfacePlain<ICockpitPanelProvider>()) panels->SetSourceShip(playerShip_);
  if (auto* source = ship_.GetInterfacePlain<IHyperspaceShipSource>()) source->SetSourceShip(playerShip_);
  // Dropped last, since both calls above need it; from here on PlayerShip() returns an empty
  // handle.
  playerShip_ = GameObjectHandle();
}
