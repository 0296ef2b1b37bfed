/*
 * Connects the frame shift drive's state core to the ship that carries it. On a machine with
 * authority over a ship no AI flies, Update gathers a frame of requests, fuel, module state and
 * geometry, lets the core step with this component as its callback target, and copies the result
 * into the replicated members; otherwise those members drive a simpler path that advances the
 * phase and the clouds. Both paths end in WriteOutputs. A destination moves from the pending
 * members, filled at the request, to the destination members in PrepareLocation, and from there to
 * the pilot's character during the departure.
 */
#include "game/ship/flight/ship_hyperdrive_component.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/object_log.h"
#include "engine/replication/remote_method.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"
#include "galaxy/systemscene/system_scene_interface.h"
#include "game/commander/location_record.h"
#include "game/commander/ship_builder.h"
#include "game/commander/ship_record.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/cockpit_audio_events.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_tank.h"
#include "game/interfaces/hosted_location.h"
#include "game/interfaces/hyperspace_cloud.h"
#include "game/interfaces/hyperspace_wake.h"
#include "game/interfaces/kinematic_attach.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location_flow.h"
#include "game/interfaces/location_marker.h"
#include "game/interfaces/navigation_targets.h"
#include "game/interfaces/permit_registry.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/preflight_check.h"
#include "game/interfaces/prop_value.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/scanner_state.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_information.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/targeting.h"
#include "game/items/ship_item_record.h"
#include "src/core/file/path.h"
#include "src/core/maths/scalar_functions.h"

const UpdatePass<ShipHyperdriveComponent, &ShipHyperdriveComponent::slot_, float, &ShipHyperdriveComponent::Update>
    ShipHyperdriveComponent::kPass;
std::atomic<bool> ShipHyperdriveComponent::gBadCloudReported{false};

namespace {

// Masks of IShipMass::GetMass.
constexpr int32_t kAllMass = -1;
constexpr int32_t kFuelMass = 8;
constexpr int32_t kCargoMass = 4;
// The drive cloud notice runs on every machine of the session.
constexpr uint32_t kRouteEveryMachine = 14;
constexpr const char* kHeatSource = "Hyperdrive";
// The scan of a cloud that reveals its wake.
constexpr int32_t kCloudScanKind = 2;
// A followed ship made again next to its follower: how far away, the
// widest angle off the follower's forward axis (radians), its greeting
// when it had been interdicted, and the role that takes the follower as
// its interdiction target.
constexpr double kRecreationDistance = 500.0;
// About 46 degrees to either side.
constexpr float kRecreationAngle = 0.8f;
constexpr const char* kInterdictedGreeting = "OnArriveAfterBeingInterdicted";
constexpr const char* kInterdictorRole = "*Military*";
constexpr const char* kInterdictorParameter = "AIPilot:Interdictor";
// The pre-flight stage a departure raises its pilot to.
constexpr int32_t kDepartedPreflightStage = 100;

fsd::FrameShiftDriveSettings SettingsOf(const void* data, uint32_t bytes) {
  fsd::FrameShiftDriveSettings settings;
  fsd::FrameShiftDriveSettings::Read(data, bytes, &settings);
  return settings;
}

// Keeps a NaN or an infinity out of sums that would carry it on from frame to frame; used on
// received values, masses and fuel.
float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// A spawned object goes live once its go-live flag is set.
void LetGoLive(const GameObjectHandle& object) {
  // The flag is set through the handle whether or not the object can be resolved here; the direct
  // GoLive call needs the resolved object.
  object.SetGoLiveFlag(true);
  if (GameObject* made = GameObject::FromHandle(object)) made->GoLive();
}

// The body address travels as the frame key and the place within the body's frame as the matrix.
// FromWire must undo exactly this mapping.
DoubleTransform ToWire(const BodyFrameLocation& location) {
  DoubleTransform wire;
  wire.frameKey = location.bodyAddress;
  wire.matrix = location.Frame();
  return wire;
}

// Does no checking of its own: OnFsdCloud tests a received destination before it uses it.
BodyFrameLocation FromWire(const DoubleTransform& wire) {
  BodyFrameLocation location;
  location.bodyAddress = wire.frameKey;
  location.SetFrame(wire.matrix);
  return location;
}

}  // namespace

ShipHyperdriveComponent::ShipHyperdriveComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Defined in this source, where ShipBuilder is a complete type, since destroying what recreation_
// owns needs that.
ShipHyperdriveComponent::~ShipHyperdriveComponent() = default;

// Empty until RecreateFollowedShip has created the builder.
GameObjectHandle ShipHyperdriveComponent::RecreatedShip() const {
  return recreation_ != nullptr ? recreation_->GetShip() : GameObjectHandle();
}

void ShipHyperdriveComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
  RegisterInterface<IJumpRangeFunction>(registry, this, clearing);
}

// The seven members registered here are the ones GatherChangesAsAuthority marks by address. A new
// replicated member has to be added in both places, or its changes are not marked there.
void ShipHyperdriveComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&shownState_));
  dispatcher.AddVariable(MakeReplicatedVariable(&kind_));
  dispatcher.AddVariable(&charge_);
  dispatcher.AddVariable(&chargeRate_);
  dispatcher.AddVariable(&chargeDuration_);
  dispatcher.AddVariable(&chargeElapsed_);
  dispatcher.AddVariable(MakeReplicatedVariable(&ownWake_));
  // The handler captures this component, so it must not be called after the component is gone. The
  // method is kept in fsdCloudMethod_ for StartHyperspaceCloud to call.
  fsdCloudMethod_ = dispatcher.AddRemoteHandler<DoubleTransform>(
      1, kRouteEveryMachine, std::function<void(const DoubleTransform&)>([this](const DoubleTransform& destination) {
        OnFsdCloud(FromWire(destination));
      }));
}

// Marks all the members without comparing them with earlier values.
void ShipHyperdriveComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  for (const void* member :
       {static_cast<const void*>(&shownState_), static_cast<const void*>(&kind_), static_cast<const void*>(&charge_),
        static_cast<const void*>(&chargeRate_), static_cast<const void*>(&chargeDuration_),
        static_cast<const void*>(&chargeElapsed_), static_cast<const void*>(&ownWake_)}) {
    dispatcher->MarkChanged(member);
  }
}

// Received values are brought into range before anything else reads them. A shown state beyond
// departing becomes idle and an unknown kind becomes no jump, because both later pick cases and
// effect names; a charge duration that is not finite becomes 0, which GetChargeFraction answers
// with 0.
void ShipHyperdriveComponent::OnVariablesReceived() {
  if (shownState_ > fsd::kShownDeparting) shownState_ = fsd::kShownIdle;
  if (kind_ > fsd::kSupercruiseToNormal) kind_ = fsd::kNoJump;
  charge_ = FiniteOrZero(charge_);
  chargeRate_ = FiniteOrZero(chargeRate_);
  chargeDuration_ = FiniteOrZero(chargeDuration_);
  chargeElapsed_ = FiniteOrZero(chargeElapsed_);
}

// Takes the same path through OnVariablesReceived as network data does, so out-of-range input is
// corrected here too. The core is not touched.
void ShipHyperdriveComponent::SetReceivedForTest(uint8_t shown, uint8_t kind, float charge, float rate, float duration,
                                                 float elapsed) {
  shownState_ = shown;
  kind_ = kind;
  charge_ = charge;
  chargeRate_ = rate;
  chargeDuration_ = duration;
  chargeElapsed_ = elapsed;
  OnVariablesReceived();
}

// Null while there is no pilot or the pilot's object is not yet going live, so callers have to
// test it at each use. The handle comes from the ship control at attach and is taken again while
// departing.
IPlayerCharacter* ShipHyperdriveComponent::PilotCharacter() const {
  return pilot_.IsGoingLiveOrLater() ? pilot_.GetInterface<IPlayerCharacter>() : nullptr;
}

bool ShipHyperdriveComponent::IsLocalPlayersShip() const {
  const IShipControl* control = LookupInterface<IShipControl>();
  return control != nullptr && control->IsPilotedByLocalPlayer();
}

// The settings go to the core first, because the arrival started at the end of this method reads
// its cooldown from them. The parameter pointers and the state machine may stay unset;
// WriteOutputs tests for that.
void ShipHyperdriveComponent::OnAttached() {
  core_.SetSettings(SettingsOf(Data(), DataBytes()));
  if (auto* host = LookupInterface<IStateMachineHost>()) host->GetMachine(machine_, fsd::kJumpEffectsMachine);
  if (auto* params = LookupInterface<IGenericParams>()) {
    chargeParameter_ = params->GetOrInsertFloat(fsd::kChargeParameter);
    enterParameter_ = params->GetOrInsertFloat(fsd::kEnterParameter);
    exitParameter_ = params->GetOrInsertFloat(fsd::kExitParameter);
    enterExitParameter_ = params->GetOrInsertFloat(fsd::kEnterExitParameter);
  }
  if (const IShipControl* control = LookupInterface<IShipControl>()) pilot_ = control->pilot;
  // The arrival that brought the ship here.
  const IPlayerCharacter* character = PilotCharacter();
  // The order of the tests decides: a jump exit wins over the entry flag, and the supercruise
  // intro is what remains for a ship that has a supercruise interface, including one whose pilot
  // has no character yet. With none of the three no arrival is started.
  if (character != nullptr && character->IsJumpExit()) {
    BeginHyperspaceArrival();
  } else if (character != nullptr && character->GetEntryFlag()) {
    BeginSupercruiseOutro();
  } else if (LookupInterface<ISupercruise>() != nullptr) {
    BeginSupercruiseIntro();
  }
}

void ShipHyperdriveComponent::OnActivated() {
  // The listener hears of later changes only, so OnModulesChanged is called by hand to pick up the
  // modules that are already fitted.
  provider_ = LookupInterface<IModuleProvider>();
  if (provider_ != nullptr) provider_->AddListener(this);
  OnModulesChanged();
  // ReadinessPhase2 may have made the effect object before the ship became active.
  if (jumpEffects_.IsSet() && !jumpEffects_.GetGoLiveFlag()) jumpEffects_.SetGoLiveFlag(true);
  IPlayerCharacter* character = PilotCharacter();
  uint64_t sessionId = 0;
  // The id stays 0 for ships other than the local player's, and 0 is not written to the followed
  // wake below.
  if (character != nullptr && IsLocalPlayersShip()) sessionId = SpawnOwnWake();
  // An arrival that followed another ship's wake: the wake is told the
  // session arrived in, its second flag says the ship was met from behind,
  // and the ship it holds a record of is made again here.
  bool fromBehind = false;
  const IShipControl* control = LookupInterface<IShipControl>();
  // AI ships are left out: the arrival object is consumed for other pilots only. A ship without a
  // control interface counts as not flown by AI.
  if (character != nullptr && (control == nullptr || !control->aiPiloted)) {
    const GameObjectHandle arrival = character->GetArrivalObject();
    IHyperspaceWake* wake = arrival.IsGoingLiveOrLater() ? arrival.GetInterface<IHyperspaceWake>() : nullptr;
    if (wake != nullptr) {
      if (sessionId != 0) wake->SetId(sessionId);
      fromBehind = wake->GetSecondFlag();
      if (wake->GetShipDescription() != nullptr) RecreateFollowedShip(*wake, fromBehind);
      // Clearing the arrival object keeps a later activation from making the followed ship a
      // second time.
      character->SetArrivalObject(GameObjectHandle());
    }
  }
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  // A ship without a supercruise interface is treated as being in normal space. The reset is left
  // out for a ship met from behind, while the state value is sent in both cases.
  if ((cruise == nullptr || !cruise->IsSupercruising()) && character != nullptr) {
    character->SendStateValue(0);
    if (!fromBehind) character->SendStateReset();
  }
  // The flag keeps a repeated activation from subscribing the slot twice; OnDeactivated tests the
  // same flag.
  if (!subscribed_) SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  subscribed_ = true;
}

// Answers the session id of the pilot's location even when no wake can be spawned, because
// OnActivated still has to pass it to the wake that was followed. It is 0 without a pilot
// character or while the location is not going live.
uint64_t ShipHyperdriveComponent::SpawnOwnWake() {
  IPlayerCharacter* character = PilotCharacter();
  if (character == nullptr) return 0;
  // The location's session (followers of the wake left behind join it)
  // and the session wakes are shared in, which outlives the location
  // while a wake in it lives.
  uint64_t sessionId = 0;
  SessionHandle wakeSession;
  const GameObjectHandle locationObject = character->GetLocationHandle();
  if (locationObject.IsGoingLiveOrLater()) {
    if (const auto* location = locationObject.GetInterface<IHostedLocation>()) {
      sessionId = location->GetPrimarySession().GetId();
      wakeSession = location->GetSecondarySession();
    }
  }
  // Read before SetOwnWake replaces it below: the wake left at the departure learns the id of the
  // session the ship has now reached.
  const GameObjectHandle previous = character->GetOwnWake();
  if (previous.IsGoingLiveOrLater()) {
    if (auto* wake = previous.GetInterface<IHyperspaceWake>()) wake->SetId(sessionId);
  }
  IPrototypeSpawner* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return sessionId;
  ownWake_ = spawner->Spawn(oStringA(fsd::kWakeObject), false, GameObjectHandle());
  if (!ownWake_.IsSet()) return sessionId;
  // The wake joins its session before it goes live, and the character is told of it last.
  wakeSession.AddObject(ownWake_);
  LetGoLive(ownWake_);
  character->SetOwnWake(ownWake_);
  return sessionId;
}

// Builds a copy of the ship described by the wake, close to this one, then starts its arrival and
// passes on what the wake knows about it. Gives up without an effect when there is no location, no
// description or no place to build from.
void ShipHyperdriveComponent::RecreateFollowedShip(const IHyperspaceWake& wake, bool fromBehind) {
  const ILocation* location = LookupInterface<ILocation>();
  const std::shared_ptr<const ShipRecord> description = wake.GetShipDescription();
  if (location == nullptr || description == nullptr) return;
  const BodyFrameLocation here = location->GetLocation();
  if (!here.IsSet()) {
    ObjectLogFormat(1, "%s: the followed ship is not made again: this ship has no place", kClassName);
    return;
  }
  // 500 m out along a direction up to 0.8 rad off the forward axis, in the
  // plane of the forward and x axes; behind when the wake says so.
  oMatrix44 axes;
  location->GetTransform(&axes);
  // One random angle is drawn from both limits, so the ship may appear on either side of the nose.
  const float angle =
      RandomScalarRange(oVector4::FromScalar(-kRecreationAngle), oVector4::FromScalar(kRecreationAngle)).x();
  oVector4 cosine;
  const float sine = SinCosScalar(oVector4::FromScalar(angle), &cosine).x();
  double direction[3];
  for (int i = 0; i < 3; ++i) {
    // Row 2 is the forward axis and row 0 the x axis. At the widest angle, 0.8, the cosine is
    // 0.697 and the sine 0.717, which puts the ship about 348 m ahead and 359 m to the side. From
    // behind, both parts change sign: 348 m back and 359 m to the other side.
    direction[i] =
        static_cast<double>(cosine.x()) * axes.rows[2].Lane(i) + static_cast<double>(sine) * axes.rows[0].Lane(i);
    if (fromBehind) direction[i] = -direction[i];
  }
  commander::LocationRecord plan;
  plan.frame.frameKey = here.bodyAddress;
  plan.frame.matrix = here.Frame();
  for (int i = 0; i < 3; ++i) plan.frame.matrix.rows[3][i] += kRecreationDistance * direction[i];
  plan.hullName = description->hullName;
  // The wake's record is shared and const, so the plan gets a copy of its own.
  plan.shipRecord = std::make_shared<ShipRecord>(*description);
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  GameObjectHandle frameObject;
  location->GetReferenceObject(&frameObject);
  // The builder is kept as a member because RecreatedShip asks it for the ship later; a second
  // call starts the same builder again.
  if (recreation_ == nullptr) recreation_ = std::make_unique<ShipBuilder>(this);
  recreation_->Start(oVector4::Zero(), RandomUnitVector3(), GameObjectHandle(), frameObject, GameObjectHandle(), plan,
                     cruise != nullptr && cruise->IsSupercruising(), 0.0f, -1.0f, false, -1);
  const GameObjectHandle ship = recreation_->GetShip();
  if (!ship.IsSet()) {
    ObjectLogFormat(1, "%s: the followed ship \"%s\" could not be made again", kClassName,
                    description->hullName.Text());
    return;
  }
  // BeginArrival ignores the call if the new ship is already arriving.
  if (auto* drive = ship.GetInterfacePlain<IFrameShiftDrive>()) drive->BeginHyperspaceArrival();
  if (auto* information = ship.GetInterfacePlain<IShipInformation>()) information->SetRecreatedFlag(true);
  if (wake.GetFirstFlag()) {
    if (auto* chatter = ship.GetInterfacePlain<IChatter>()) chatter->QueueSay(kInterdictedGreeting, GetOwnerHandle());
    // The pattern accepts the word anywhere in the role text, so a role such as "Elite Military
    // Pilot" matches. The handle written is this ship's, which makes the follower the target.
    if (WildcardMatch(kInterdictorRole, description->roleText.Text())) {
      if (auto* params = ship.GetInterfacePlain<GenericParamTable>()) {
        *params->GetOrInsertHandle(kInterdictorParameter) = GetOwnerHandle();
      }
    }
  }
}

// Undoes OnActivated. With hasDrive_ false, the range and fuel queries that depend on the fitted
// drive answer 0 from here on.
void ShipHyperdriveComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
  driveItem_ = ItemHandle();
  hasDrive_ = false;
  // A pending drive cloud outlives the ship.
  if (fsdCloud_.IsSet()) fsdCloud_.SetGoLiveFlag(true);
  // Null here if OnProviderShutdown came first, in which case there is no provider left to call.
  if (provider_ != nullptr) provider_->RemoveListener(this);
  provider_ = nullptr;
}

// Holds the ship back until its jump visuals are ready, so that an arrival does not begin without
// them. The effect name was chosen at attach by BeginArrival.
bool ShipHyperdriveComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (LookupInterface<IModuleProvider>() == nullptr) {
    return ReportText::AppendNamed(reporter, IModuleProvider::kInterfaceName, nullptr);
  }
  // Called here so that the effect object exists and can be waited for. If it cannot be spawned
  // its handle stays empty and readiness is not held up.
  UpdateEffectObject();
  if (!effectName_.IsEmpty() && jumpEffects_.IsSet() && !jumpEffects_.IsLive()) {
    return reporter.AppendServiceWait(jumpEffects_);
  }
  if (arrivalCloud_.IsSet() && !arrivalCloud_.IsFullyLive()) return reporter.AppendServiceWait(arrivalCloud_);
  return true;
}

// Dropping the pointer keeps OnDeactivated from calling RemoveListener on a provider that has shut
// down. The comparison ignores news of a provider other than the one in use.
void ShipHyperdriveComponent::OnProviderShutdown(IModuleProvider* provider) {
  if (provider == provider_) provider_ = nullptr;
}

// Starts from nothing each time, so removing the drive or losing the provider leaves the ship
// without one. Remembering driveModule_ also lets Update notice a module that changed without a
// notice.
void ShipHyperdriveComponent::OnModulesChanged() {
  driveItem_ = ItemHandle();
  driveModule_ = GameObjectHandle();
  hasDrive_ = false;
  if (provider_ == nullptr) return;
  const int32_t slot = provider_->SlotIndexByName(kDriveSlot);
  if (slot >= 0) provider_->ItemInSlot(static_cast<uint32_t>(slot), &driveItem_);
  driveModule_ = provider_->ModuleInSlotByName(kDriveSlot);
  // hasDrive_ records whether the item could be read as a drive, and is the test to make before
  // data_ is used.
  hasDrive_ = fsd::FrameShiftDriveData::Read(driveItem_, &data_);
  core_.SetDriveData(data_);
}

// Charging does not count: the ship can still cancel and has not begun to move between places.
bool ShipHyperdriveComponent::IsJumping() const {
  const fsd::DriveState state = core_.State();
  return state == fsd::DriveState::kDeparting || state == fsd::DriveState::kArriving ||
         state == fsd::DriveState::kDropping;
}

// Differs from IsJumping in two ways: charging counts and arriving does not. A drop out of
// supercruise is left out whatever its state.
bool ShipHyperdriveComponent::IsBusy() const {
  const fsd::DriveState state = core_.State();
  return (state == fsd::DriveState::kCharging || state == fsd::DriveState::kDeparting ||
          state == fsd::DriveState::kDropping) &&
         core_.Kind() != fsd::kSupercruiseDrop;
}

// Depends on UpdateEscapePoint, which leaves the point empty unless the ship is too near a body
// that has to be escaped.
bool ShipHyperdriveComponent::NeedsEscape() const {
  return IsBusy() && core_.Kind() == fsd::kNormalToSupercruise && escapePoint_.IsSet();
}

// The common start of the three arrivals. The core gets the kind, the length in seconds and a
// cooldown, which is 0 when the caller asks for none and otherwise one of two settings, chosen by
// a flag on the pilot's character.
void ShipHyperdriveComponent::BeginArrival(int32_t kind, float seconds, bool cooldown) {
  // A second request while an arrival is running is ignored, so its timer is not restarted.
  if (core_.State() == fsd::DriveState::kArriving) return;
  const fsd::FrameShiftDriveSettings& settings = core_.Settings();
  const IPlayerCharacter* character = PilotCharacter();
  const float length =
      character != nullptr && character->GetSecondCooldownFlag() ? settings.secondCooldown : settings.cooldown;
  core_.BeginArrival(kind, seconds, cooldown ? length : 0.0f);
  IShipControl* control = LookupInterface<IShipControl>();
  if (control != nullptr && control->IsPilotedByLocalPlayer()) {
    // The lock stays until ReleaseControls clears it.
    control->rotationLocked = true;
    effectName_ = oStringA(fsd::EffectNameForKind(kind));
  }
  PublishState();
  // This must come after PublishState, which has just written the core's own shown state. An AI
  // ship takes the replicated path, where the shown state arriving is what spawns the arrival
  // cloud.
  if (kind == fsd::kHyperspaceArrival && control != nullptr && control->aiPiloted) shownState_ = fsd::kShownArriving;
}

// Sets the shown state by name, ignoring case, and answers false with nothing changed for null or
// an unknown name. The core is not involved; only the replicated members and the state machine
// change.
bool ShipHyperdriveComponent::SetShownStateByName(const char* name, bool hyperspace) {
  if (name == nullptr) return false;
  const uint8_t kind = hyperspace ? fsd::kNormalToHyperspace : fsd::kNormalToSupercruise;
  const char* state = nullptr;
  // The literal is passed on instead of the caller's text, so the machine gets one spelling
  // whatever case was used.
  if (strcasecmp(name, "Arriving") == 0) {
    state = "Arriving";
    shownState_ = fsd::kShownArriving;
  } else if (strcasecmp(name, "Idle") == 0) {
    state = "Idle";
    shownState_ = fsd::kShownIdle;
    chargeElapsed_ = -1.0f;
  } else if (strcasecmp(name, "Charging") == 0) {
    state = "Charging";
    shownState_ = fsd::kShownCharging;
    // The duration comes from the drive's data, so without a drive only the shown state changes.
    if (hasDrive_) {
      chargeDuration_ = data_.hyperspaceChargeTime;
      chargeElapsed_ = 0.0f;
      kind_ = kind;
    }
  } else if (strcasecmp(name, "Departing") == 0) {
    state = "Departing";
    shownState_ = fsd::kShownDeparting;
    kind_ = kind;
  } else {
    return false;
  }
  machine_.Invoke(state);
  // From here on WriteOutputs no longer picks the machine's state, which would otherwise replace
  // the one named here on the next frame.
  shownStateHeld_ = true;
  return true;
}

void ShipHyperdriveComponent::BeginHyperspaceArrival() {
  BeginArrival(fsd::kHyperspaceArrival, kHyperspaceArrivalSeconds, true);
}

// Unlike the other two arrivals this one passes no cooldown, so the drive is not held back by one
// after entering supercruise.
void ShipHyperdriveComponent::BeginSupercruiseIntro() {
  BeginArrival(fsd::kSupercruiseArrival, kSupercruiseIntroSeconds, false);
}

void ShipHyperdriveComponent::BeginSupercruiseOutro() {
  BeginArrival(fsd::kNormalArrivalFromSupercruise, kSupercruiseOutroSeconds, true);
}

// Has an effect only while charging; a departure that has begun cannot be stopped here.
void ShipHyperdriveComponent::CancelCharge() {
  if (core_.State() != fsd::DriveState::kCharging) return;
  core_.CancelCharge(*this);
  PublishState();
  // With the name cleared, UpdateEffectObject kills the effect object now instead of at the next
  // frame's update.
  effectName_ = oStringA();
  UpdateEffectObject();
}

// A charge of 6 against a duration of 15 gives 0.4. The negated comparison also catches a NaN
// duration, as well as zero and negative ones, before the division.
float ShipHyperdriveComponent::GetChargeFraction() const {
  if (!(chargeDuration_ > 0.0f)) return 0.0f;
  return std::clamp(charge_ / chargeDuration_, 0.0f, 1.0f);
}

// Off the authority path the phase is estimated by RunReplicatedPath, whose sum is not limited
// there and may run past either end; the clamp here keeps readers within 0 to 1.
float ShipHyperdriveComponent::GetPhase() const {
  if (UsesAuthorityPath()) return core_.Phase();
  return std::clamp(peerPhase_, 0.0f, 1.0f);
}

// Authority alone is not enough: an AI ship is sent down the replicated path even on the machine
// that owns it, which is why RunReplicatedPath has a branch for local authority.
bool ShipHyperdriveComponent::UsesAuthorityPath() const {
  if (!GetOwnerHandle().HasLocalAuthority()) return false;
  const IShipControl* control = LookupInterface<IShipControl>();
  return control == nullptr || !control->aiPiloted;
}

// Runs once a frame. Without a live drive module it leaves early, and the parameters and the state
// machine keep what was last written to them.
bool ShipHyperdriveComponent::Update(float dt) {
  // A rack may fit its modules after the ship went live without telling
  // its listeners: while there is no drive, look again when the slot's
  // module changed.
  if (!hasDrive_ && provider_ != nullptr && provider_->ModuleInSlotByName(kDriveSlot) != driveModule_) {
    // Comparing with the module seen last time keeps an empty slot, or one whose item is not a
    // drive, from being read again every frame.
    OnModulesChanged();
  }
  if (!hasDrive_ || !driveModule_.IsGoingLiveOrLater()) return false;
  if (UsesAuthorityPath()) {
    IShipControl* control = LookupInterface<IShipControl>();
    // Gathering comes first because it consumes the control's requests and, for a new request,
    // resolves the destination that the core's callbacks will use.
    const fsd::DriveFrame frame = GatherFrame(dt, control);
    // The state is tested before the core steps, so conditions_ still includes the frame that
    // starts a departure and then stays as it was until the drive is idle or charging again.
    if (core_.State() == fsd::DriveState::kCharging || core_.State() == fsd::DriveState::kIdle) conditions_ = frame;
    core_.Update(frame, *this);
    PublishState();
    // The handle stays set after the spawn, so later frames of the arrival do not add a second
    // cloud. An arrival into supercruise gets none.
    if (core_.State() == fsd::DriveState::kArriving && !arrivalCloud_.IsSet()) {
      const ISupercruise* cruise = LookupInterface<ISupercruise>();
      if (cruise == nullptr || !cruise->IsSupercruising()) arrivalCloud_ = SpawnCloudAtShip(fsd::kArrivalCloud);
    }
    ChooseEffect();
    UpdateEffectObject();
  } else {
    RunReplicatedPath(dt);
  }
  WriteOutputs();
  return false;
}

// The core is the source of these members on the authority path. Code that changes the core must
// call this afterwards, or other machines keep showing the earlier state.
void ShipHyperdriveComponent::PublishState() {
  shownState_ = core_.ShownState();
  kind_ = static_cast<uint8_t>(core_.Kind());
  charge_ = core_.Charge();
  chargeRate_ = core_.ChargeRate();
  chargeDuration_ = core_.ChargeDuration();
  chargeElapsed_ = core_.ChargeElapsed();
}

// Works from the replicated members instead of the core's state. It serves ships owned by another
// machine and AI ships, and takes only the phase length from the core.
void ShipHyperdriveComponent::RunReplicatedPath(float dt) {
  const float duration = core_.PhaseDuration();
  const IShipControl* control = LookupInterface<IShipControl>();
  const bool aiPiloted = control != nullptr && control->aiPiloted;
  switch (shownState_) {
    case fsd::kShownArriving:
      // With a phase length of 5 s, a frame of 0.05 s moves the phase by 0.01. Arriving counts
      // down and departing counts up; a length of 0 leaves the phase alone and avoids the
      // division.
      if (duration > 0.0f) peerPhase_ -= dt / duration;
      if (!arrivalCloud_.IsSet()) {
        arrivalCloud_ = SpawnCloudAtShip(fsd::kArrivalCloud);
        // An AI ship shows arriving just long enough to ask for its cloud, and goes idle whether
        // or not the spawn worked. For other ships a failed spawn is tried again next frame.
        if (aiPiloted) shownState_ = fsd::kShownIdle;
      }
      break;
    case fsd::kShownIdle:
      peerPhase_ = 0.0f;
      break;
    case fsd::kShownCharging:
      // No core runs for an AI ship, so the owning machine adds up the charge here; elsewhere the
      // replicated values are left as received.
      if (aiPiloted && GetOwnerHandle().HasLocalAuthority()) {
        // The timer is set to 1 and falls at twice the frame time, so the mass lock is evaluated
        // about every half second, not every frame.
        massLockTimer_ -= dt * 2.0f;
        if (massLockTimer_ < 0.0f) {
          float factor = 1.0f;
          MassLockQuery* query = LookupInterface<MassLockQuery>();
          const bool hard = query != nullptr && query->Evaluate(GetOwnerHandle(), &factor, nullptr);
          // A hard lock stops the charge. Otherwise the factor slows it: 4 gives a rate of 0.25,
          // while a factor below 1 or one that is not finite gives the full rate.
          aiChargeRate_ = hard ? 0.0f : (std::isfinite(factor) && factor >= 1.0f ? 1.0f / factor : 1.0f);
          massLockTimer_ = 1.0f;
        }
        // A hyperspace jump ignores the slowing factor and charges at 1, but a hard lock, seen as
        // a rate of exactly 0, stops it as well.
        chargeRate_ = aiChargeRate_ == 0.0f ? 0.0f : (fsd::IsHyperspaceKind(kind_) ? 1.0f : aiChargeRate_);
        charge_ += chargeRate_ * dt;
        chargeElapsed_ += dt;
      }
      break;
    case fsd::kShownDeparting:
      if (duration > 0.0f) peerPhase_ += dt / duration;
      // An AI ship's departure cloud is spawned by StartHyperspaceCloud or OnFsdCloud instead,
      // because those know the destination its wake has to carry.
      if (!aiPiloted && !fsdCloud_.IsSet()) {
        if (const char* name = fsd::FsdCloudForKind(kind_)) fsdCloud_ = SpawnCloudAtShip(name);
      }
      break;
    default:
      break;
  }
}

// Only picks the name; UpdateEffectObject compares it with the one applied. On a ship the local
// player does not fly the name is empty, which removes an effect left from before.
void ShipHyperdriveComponent::ChooseEffect() {
  effectName_ = oStringA();
  if (!IsLocalPlayersShip()) return;
  if (const char* name = fsd::EffectNameForKind(core_.Kind())) effectName_ = oStringA(name);
}

// Brings the effect object in line with effectName_. It is cheap to call every frame, since
// nothing happens while the wanted and the applied names agree.
void ShipHyperdriveComponent::UpdateEffectObject() {
  if (effectName_ == appliedEffectName_) return;
  if (jumpEffects_.IsSet()) jumpEffects_.KillObject(0);
  jumpEffects_ = GameObjectHandle();
  // Stays empty until the new object is complete. If the camera node, the spawner or the object is
  // missing, the names still differ and the next call tries again.
  appliedEffectName_ = oStringA();
  if (effectName_.IsEmpty()) return;
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  const uint32_t node = ship != nullptr ? ship->GetCockpitCameraNode() : 0;
  IPrototypeSpawner* spawner = LookupInterface<IPrototypeSpawner>();
  if (node == 0 || spawner == nullptr) return;
  jumpEffects_ = spawner->Spawn(effectName_, true, GameObjectHandle());
  if (!jumpEffects_.IsSet()) return;
  // The object is placed, attached to the cockpit camera's node and linked to the ship's
  // properties before it goes live, so it does not appear elsewhere first.
  oMatrix44 transform = oMatrix44::Identity();
  if (const ILocation* location = LookupInterface<ILocation>()) location->GetTransform(&transform);
  if (auto* writer = jumpEffects_.GetInterfacePlain<ILocationControl>()) {
    writer->SetTransformInScene(GetOwnerHandle(), transform);
  }
  const IKinematicRig* rig = LookupInterface<IKinematicRig>();
  const KinematicOutput* camera = rig != nullptr ? rig->GetNodeBinding(node) : nullptr;
  if (auto* attach = jumpEffects_.GetInterfacePlain<IKinematicAttach>()) {
    attach->AttachTo(GetOwnerHandle(), camera, nullptr, IKinematicAttach::kOverrideNone);
  }
  if (auto* mirror = jumpEffects_.GetInterfacePlain<IPropMirror>()) mirror->SetLinkedObject(GetOwnerHandle());
  LetGoLive(jumpEffects_);
  appliedEffectName_ = effectName_;
}

// The last step for both paths: turns charge and phase into the material parameters, keeps the
// jump effects machine in the matching state and moves the departure cloud along with the ship.
void ShipHyperdriveComponent::WriteOutputs() {
  const bool authority = UsesAuthorityPath();
  const bool arriving = authority ? IsArriving() : shownState_ == fsd::kShownArriving;
  // Off the authority path this relies on the order of the shown states: charging and departing
  // have to be the highest values, with idle and arriving below them.
  const bool busy = authority ? IsBusy() : shownState_ >= fsd::kShownCharging;
  const fsd::JumpParameters p = fsd::ParametersFor(GetChargeFraction(), GetPhase(), arriving, busy);
  if (chargeParameter_ != nullptr) *chargeParameter_ = p.charge;
  if (enterParameter_ != nullptr) *enterParameter_ = p.enter;
  if (exitParameter_ != nullptr) *exitParameter_ = p.exit;
  if (enterExitParameter_ != nullptr) *enterExitParameter_ = p.enterExit;
  if (!shownStateHeld_ && machine_.IsBound()) {
    const char* state = fsd::JumpEffectsState(shownState_, IsLocalPlayersShip());
    const char* current = machine_.GetName();
    // Invoked only on a change, so a running state is not started again each frame. The object is
    // marked dirty only where the ship is owned.
    if (current == nullptr || std::strcmp(current, state) != 0) {
      machine_.Invoke(state);
      if (GetOwnerHandle().HasLocalAuthority()) {
        if (oNetObject* object = GetOwnerHandle().GetObject()) object->MarkDirty();
      }
    }
  }
  // The departure cloud travels with the ship until it goes; the arrival cloud is not moved and
  // stays where it was spawned.
  if (fsdCloud_.IsGoingLiveOrLater()) {
    const ILocation* location = LookupInterface<ILocation>();
    auto* writer = fsdCloud_.GetInterfacePlain<ILocationControl>();
    if (location != nullptr && writer != nullptr) {
      oMatrix44 transform;
      location->GetTransform(&transform);
      writer->SetTransformAndSmooth(transform, -1.0f, true);
    }
  }
}

// Spawns a named cloud in the ship's reference frame. Position, tints, wake link and trails are
// set before the cloud goes live. An empty handle means that the spawn failed, and the callers
// that test the handle then try again.
GameObjectHandle ShipHyperdriveComponent::SpawnCloudAtShip(const char* name) {
  IPrototypeSpawner* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return GameObjectHandle();
  const GameObjectHandle cloud = spawner->Spawn(oStringA(name), true, GameObjectHandle());
  if (!cloud.IsSet()) return cloud;
  if (const ILocation* location = LookupInterface<ILocation>()) {
    oMatrix44 transform;
    location->GetTransform(&transform);
    GameObjectHandle frame;
    location->GetReferenceObject(&frame);
    if (auto* writer = cloud.GetInterfacePlain<ILocationControl>()) writer->SetTransformInScene(frame, transform);
  }
  ConfigureCloud(cloud);
  LetGoLive(cloud);
  return cloud;
}

// Reads shownState_ and wakeDestination_, so a caller that wants a followable AI wake has to set
// both before it spawns the cloud.
void ShipHyperdriveComponent::ConfigureCloud(const GameObjectHandle& cloud) {
  IHyperspaceCloud* target = cloud.GetInterfacePlain<IHyperspaceCloud>();
  if (target == nullptr) return;
  const fsd::FrameShiftDriveSettings& settings = core_.Settings();
  target->SetCloudTint(oVector4(settings.cloudTint, 0.0f, 0.0f, 0.0f));
  target->SetTrailTint(oVector4(settings.trailTint, 0.0f, 0.0f, 0.0f));
  // The ship's own wake is the starting link, and stays if the AI wake below is not made.
  target->SetLinkedHandle(ownWake_);
  // An AI ship leaves a wake others can follow.
  const IShipControl* control = LookupInterface<IShipControl>();
  IPrototypeSpawner* spawner = LookupInterface<IPrototypeSpawner>();
  if (control != nullptr && control->aiPiloted && shownState_ == fsd::kShownDeparting &&
      fsd::IsFollowableDestination(wakeDestination_) && spawner != nullptr) {
    const GameObjectHandle wakeObject = spawner->Spawn(oStringA(fsd::kWakeObject), false, GameObjectHandle());
    if (wakeObject.IsSet()) {
      LetGoLive(wakeObject);
      if (auto* wake = wakeObject.GetInterfacePlain<IHyperspaceWake>()) {
        // The description is what lets a follower's machine build this ship again:
        // RecreateFollowedShip reads it back from the wake.
        wake->SetShipDescription(ShipRecord::CaptureFromShip(GetOwnerHandle(), false, false));
        const ISpaceShip* ship = LookupInterface<ISpaceShip>();
        wake->SetShipName(ship != nullptr ? ship->GetShipType() : oStringA());
        wake->SetLocation(wakeDestination_);
        if (SystemAccess* access = LookupInterface<SystemAccess>()) {
          wake->SetDepartureSystem(access->GetSystem(wakeDestination_.System()));
        }
        target->SetLinkedHandle(wakeObject);
      }
    }
  }
  // One departure trail from each active module slot.
  if (provider_ == nullptr) return;
  for (uint32_t slot = 0; slot < provider_->SlotCount(); ++slot) {
    // Slots without the lowest flag bit leave no trail.
    if ((provider_->SlotFlags(slot) & 1u) == 0) continue;
    const GameObjectHandle module = provider_->ModuleInSlot(slot);
    oMatrix44 transform = oMatrix44::Identity();
    if (module.IsGoingLiveOrLater()) {
      if (auto* attach = module.GetInterface<IKinematicAttach>()) transform = attach->GetAttachWorldTransform();
    }
    target->AddDeparture(transform);
  }
}

void ShipHyperdriveComponent::StartHyperspaceCloud(const BodyFrameLocation& destination) {
  if (!fsdCloud_.IsSet()) {
    // Set before the spawn, because ConfigureCloud copies it into the wake while the cloud is
    // being made.
    wakeDestination_ = destination;
    fsdCloud_ = SpawnCloudAtShip(fsd::kNormalToHyperCloud);
  }
  // The notice is handled directly when there is no remote method or when Call answers true. On
  // the owning machine OnFsdCloud returns at once, so the cloud made above is not doubled.
  if (fsdCloudMethod_ == nullptr || fsdCloudMethod_->Call(ToWire(destination))) OnFsdCloud(destination);
}

void ShipHyperdriveComponent::SetJumpDestination(uint64_t systemAddress, const oMatrix44d& transform) {
  BodyFrameLocation destination;
  destination.bodyAddress = systemAddress;
  destination.SetFrame(transform);
  StartHyperspaceCloud(destination);
}

// Shows an AI or remote ship's jump on machines that do not own it. The notice comes from the
// network, so the destination is checked before it is stored.
void ShipHyperdriveComponent::OnFsdCloud(const BodyFrameLocation& destination) {
  if (GetOwnerHandle().HasLocalAuthority()) return;
  if (!fsd::IsFollowableDestination(destination)) {
    // The exchange lets only the first bad notice write to the log; the flag is shared by all
    // ships.
    if (!gBadCloudReported.exchange(true)) {
      ObjectLogFormat(1, "%s: a drive cloud notice without a finite destination and address is ignored", kClassName);
    }
    return;
  }
  // A cloud that exists already makes the notice a duplicate, and a ship that is not fully live is
  // left alone.
  if (fsdCloud_.IsSet() || !GetOwnerHandle().IsFullyLive()) return;
  wakeDestination_ = destination;
  // Departing has to be shown before the spawn: ConfigureCloud gives an AI ship's cloud its wake
  // only in that state.
  shownState_ = fsd::kShownDeparting;
  fsdCloud_ = SpawnCloudAtShip(fsd::kNormalToHyperCloud);
}

// Collects what the core needs to decide one step. The order matters: the state tests use the core
// as the last frame left it, and the geometry relies on the destination and escape point worked
// out just before it.
fsd::DriveFrame ShipHyperdriveComponent::GatherFrame(float dt, IShipControl* control) {
  fsd::DriveFrame frame;
  frame.dt = dt;
  if (const ISupercruise* cruise = LookupInterface<ISupercruise>()) {
    frame.inSupercruise = cruise->IsSupercruising();
    frame.exiting = cruise->IsExiting();
  }
  if (control != nullptr) {
    frame.combinedRequest = control->hyperSuperRequested;
    frame.supercruiseRequest = control->supercruiseRequested;
    frame.hyperspaceRequest = control->hyperspaceRequested;
    // Requests are one-shot: clearing them here means a request is offered to the core for one
    // frame, also when the core turns it down.
    control->hyperSuperRequested = control->supercruiseRequested = control->hyperspaceRequested = false;
    // The cancel flag is read and cleared only in this state; in other states it is left as it is.
    if (core_.State() == fsd::DriveState::kCharging) {
      frame.cancelRequest = control->cancelJump;
      control->cancelJump = false;
    }
  }
  frame.fuelLevel = GetFuelLevel();
  frame.maxFuelPerJump = data_.maxFuelPerJump;
  if (driveModule_.IsGoingLiveOrLater()) {
    if (const auto* power = driveModule_.GetInterface<IModulePower>()) frame.moduleEnabled = power->IsEnabled();
    if (const auto* health = driveModule_.GetInterface<IModuleHealth>()) {
      frame.malfunctioning = health->IsMalfunctioning();
    }
  }
  frame.deployables = Deployables(control);
  const bool anyRequest = frame.combinedRequest || frame.supercruiseRequest || frame.hyperspaceRequest;
  // The destination is fixed when the request is made from idle. Selecting another target while
  // the drive charges does not change the pending jump.
  if (core_.State() == fsd::DriveState::kIdle && anyRequest) ResolveDestination(&frame);
  // An idle drive with no request needs no escape point, which saves the body lookup on most
  // frames.
  if (core_.State() != fsd::DriveState::kIdle || anyRequest) UpdateEscapePoint();
  EvaluateGeometry(&frame);
  frame.speedCondition = EvaluateSpeedCondition();
  oVector4 velocity(0.0f, 0.0f, 0.0f, 0.0f);
  if (const ILocation* location = LookupInterface<ILocation>()) location->GetVelocity(&velocity);
  const float speed = Length3f(velocity);
  const oVector4 direction =
      std::isfinite(speed) && speed >= 1.1920929e-7f ? velocity * (1.0f / speed) : oVector4(1.0f, 0.0f, 0.0f);
  frame.velocityAligned = WithinCone(direction);
  if (const IMainGameFlow* flow = LookupInterface<IMainGameFlow>()) {
    frame.flowHeld = flow->IsHeld();
    frame.inGameState = flow->IsInGameState();
  }
  return frame;
}

// Decides where a request leads: to the place a targeted drive cloud's wake names, or to the
// selected navigation entry. The result goes into the pending members, and the frame gets the
// flags, fuel and permit text that the core judges. Supercruise requests pass through here too,
// since a low energy cloud supplies the address to join.
void ShipHyperdriveComponent::ResolveDestination(fsd::DriveFrame* frame) {
  // Everything pending is cleared first, so a request that finds no destination cannot leave with
  // that of an earlier one.
  pendingHyperspace_ = BodyFrameLocation();
  pendingSystemAddress_ = 0;
  pendingAddress_ = 0;
  pendingWake_ = GameObjectHandle();
  permitDenial_ = oStringA();
  followedWake_ = GameObjectHandle();
  const INavigationTargets* navigation = LookupInterface<INavigationTargets>();
  selectedIndex_ = navigation != nullptr ? navigation->GetSelectedIndex() : -1;
  const NavigationEntry* entry = navigation != nullptr ? navigation->GetSelectedEntry() : nullptr;
  const ILocation* location = LookupInterface<ILocation>();
  const uint64_t here = location != nullptr ? location->GetSystemAddress() : 0;
  // A drive cloud as the target: its wake tells where its ship went.
  const ITargeting* targeting = LookupInterface<ITargeting>();
  const GameObjectHandle target = targeting != nullptr ? targeting->GetTarget() : GameObjectHandle();
  const IHyperspaceCloud* cloud = target.IsGoingLiveOrLater() ? target.GetInterface<IHyperspaceCloud>() : nullptr;
  const IHyperspaceWake* wake = cloud != nullptr ? cloud->GetWake() : nullptr;
  const bool hyperspace = frame->combinedRequest || frame->hyperspaceRequest;
  if (cloud != nullptr && cloud->IsHighEnergy()) {
    frame->highEnergyCloud = true;
    const IScannerState* scanner = LookupInterface<IScannerState>();
    const bool scanned =
        scanner != nullptr && scanner->GetScanState(target, kCloudScanKind) == IScannerState::kComplete;
    // A high energy cloud gives nothing away until its scan is complete; a low energy one can be
    // followed without a scan.
    if (scanned && wake != nullptr) {
      const BodyFrameLocation went = wake->GetLocation();
      const uint64_t id = wake->GetId();
      // Two ways to follow: a wake with a place and an id is joined by its address, and one that
      // has only a ship name is followed by its handle, which WhileDeparting gives to the pilot's
      // character.
      if (went.IsSet() && id != 0) {
        frame->cloudFollowable = true;
        pendingAddress_ = id;
      } else if (!wake->GetShipName().IsEmpty()) {
        frame->cloudFollowable = true;
        pendingWake_ = cloud->GetLinkedHandle();
      }
      if (frame->cloudFollowable) {
        pendingHyperspace_ = went;
        // The mask drops the part of the address that names a body and leaves the system.
        pendingSystemAddress_ = went.bodyAddress & BodyAddress::kSystemMask;
      }
    }
  } else if (cloud != nullptr) {
    frame->lowEnergyCloud = true;
    if (wake != nullptr && (wake->GetId() != 0 || !wake->GetShipName().IsEmpty())) {
      frame->cloudFollowable = true;
      pendingAddress_ = wake->GetId();
    }
  }
  // The cloud replaces the navigation entry only for a hyperspace request at a high energy cloud.
  // In the other cases the selected entry counts, and one inside the current system is no
  // hyperspace destination.
  if (!(frame->highEnergyCloud && hyperspace)) {
    if (entry == nullptr || (entry->bodyAddress & BodyAddress::kSystemMask) == here) return;
    frame->hyperspaceDestination = true;
    pendingSystemAddress_ = entry->bodyAddress & BodyAddress::kSystemMask;
    pendingHyperspace_.bodyAddress = entry->bodyAddress;
    for (int i = 0; i < 4; ++i) pendingHyperspace_.position[i] = 0.0;
  } else if (!frame->cloudFollowable) {
    return;
  }
  frame->hyperspaceFuelNeeded = FuelForJumpTo(pendingSystemAddress_);
  // The permit check: the commander holds the system's permits, else the
  // missing one's denial text.
  SystemAccess* access = LookupInterface<SystemAccess>();
  if (access == nullptr) return;
  const IPlayerCharacter* character = PilotCharacter();
  // Missing permit lists are read as empty, so a ship without a pilot character holds no permits.
  static const std::vector<uint16_t> kNone;
  const std::vector<uint16_t>* systems = character != nullptr ? character->GetSystemPermits() : nullptr;
  const std::vector<uint16_t>* regions = character != nullptr ? character->GetRegionPermits() : nullptr;
  if (systems == nullptr) systems = &kNone;
  if (regions == nullptr) regions = &kNone;
  SystemRequestRef request = access->GetSystem(SystemAddress(pendingSystemAddress_));
  const SectorStar* star = request ? request->Star() : nullptr;
  const uint16_t systemPermit = star != nullptr ? star->permitId : 0;
  if (access->IsAccessibleWithPermits(request, *systems, *regions)) return;
  // The region id is known once the access test has computed it.
  const uint16_t regionPermit = star != nullptr && star->regionId != 0xFFFF ? star->regionId : 0;
  const IPermitRegistry* permits = LookupInterface<IPermitRegistry>();
  PermitRecordRef record;
  // When both are missing the region's permit is reported ahead of the system's. Region 0 and
  // 0xFFFF both count as having no region.
  if (regionPermit != 0 && std::find(regions->begin(), regions->end(), regionPermit) == regions->end()) {
    if (permits != nullptr) record = permits->FindRegionPermitById(regionPermit);
  } else if (permits != nullptr) {
    record = permits->FindSystemPermitById(systemPermit);
  }
  // Without a registry, a record or a text of its own, the general denial text is used, so a
  // refusal has a message in each case.
  permitDenial_ = record && !record->deniedToken.IsEmpty() ? record->deniedToken : oStringA(fsd::kNeedPermit);
  // The text is kept in a member because the frame uses it after this call has returned.
  frame->permitDenial = permitDenial_.Text();
}

// Finds out whether the ship must first climb away from a body it is close to. The point is
// cleared at the start, so a missing service, an unsuitable body or enough distance all leave it
// empty, which means that no escape is needed.
void ShipHyperdriveComponent::UpdateEscapePoint() {
  escapePoint_ = BodyFrameLocation();
  const ILocation* location = LookupInterface<ILocation>();
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  if (location == nullptr || kilnstar == nullptr) return;
  const BodyFrameLocation here = location->GetLocation();
  if (!here.IsSet()) return;
  const SystemBodyRef body = kilnstar->FindBody(here.Body());
  if (!body || !fsd::IsEscapeBodyKind(body->Kind())) return;
  // The position is relative to the body's centre, so its length is the distance from that centre.
  const double distance = std::sqrt(here.position[0] * here.position[0] + here.position[1] * here.position[1] +
                                    here.position[2] * here.position[2]);
  if (!fsd::MustEscape(distance, kilnstar->ApproachRadius(*body.Get()), core_.Settings().escapeRadiusFactor)) return;
  escapePoint_ = here;
  // Doubling the position gives a point straight above the ship: from (0, 7000, 0) it is (0,
  // 14000, 0).
  for (int i = 0; i < 3; ++i) escapePoint_.position[i] = here.position[i] * 2.0;
}

void ShipHyperdriveComponent::EvaluateGeometry(fsd::DriveFrame* frame) {
  // An idle core has no kind to go by, so the destination found for this frame decides. That is
  // why GatherFrame resolves the destination first.
  const bool hyperspace = fsd::IsHyperspaceKind(core_.State() == fsd::DriveState::kIdle
                                                    ? (frame->hyperspaceDestination ? fsd::kNormalToHyperspace : 0)
                                                    : core_.Kind());
  const float cone = core_.Settings().alignmentConeDegrees;
  const ILocation* location = LookupInterface<ILocation>();
  oMatrix44 transform = oMatrix44::Identity();
  if (location != nullptr) location->GetTransform(&transform);
  const float forward[3] = {transform.rows[2].x(), transform.rows[2].Lane(1), transform.rows[2].Lane(2)};
  // A destination in this system (supercruise) is aligned and clear.
  frame->aligned = true;
  frame->pathObstructed = false;
  float direction[3] = {0.0f, 0.0f, 0.0f};
  const INavigationTargets* navigation = LookupInterface<INavigationTargets>();
  const NavigationEntry* entry = navigation != nullptr ? navigation->GetSelectedEntry() : nullptr;
  if (hyperspace) {
    // If the direction is unknown the ship counts as not aligned, and the path is not tested.
    const bool known = entry != nullptr && navigation->GetJumpDirection(*entry, direction);
    frame->aligned = known && fsd::WithinCone(direction, forward, cone);
    if (known) {
      const float ship[3] = {transform.translation.x(), transform.translation.Lane(1), transform.translation.Lane(2)};
      frame->pathObstructed = JumpLineBlocked(ship, direction);
    }
  }
  // Escape alignment: towards the point straight out from the body, in
  // the body's own axes.
  frame->escapeAligned = true;
  if (!hyperspace && escapePoint_.IsSet() && location != nullptr) {
    // Both vectors are taken from the body's frame: the way out is the normalised position and the
    // nose is row 2 of the orientation there. Using the scene transform's forward axis instead
    // would compare different axes.
    const BodyFrameLocation here = location->GetLocation();
    const double* p = here.position;
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // At the exact centre there is no way out to normalise, and the ship stays marked as aligned.
    if (length > 0.0) {
      const float out[3] = {static_cast<float>(p[0] / length), static_cast<float>(p[1] / length),
                            static_cast<float>(p[2] / length)};
      const float nose[3] = {static_cast<float>(here.orientation[2][0]), static_cast<float>(here.orientation[2][1]),
                             static_cast<float>(here.orientation[2][2])};
      frame->escapeAligned = fsd::WithinCone(out, nose, cone);
    }
  }
}

// Tests the jump line against the stars and planets of the current system and stops at the first
// one in the way. Without the services or the system nothing can be tested, and the line counts as
// clear.
bool ShipHyperdriveComponent::JumpLineBlocked(const float ship[3], const float direction[3]) const {
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  const ILocation* location = LookupInterface<ILocation>();
  if (kilnstar == nullptr || location == nullptr) return false;
  const StarSystemRef system = kilnstar->FindStarSystem(SystemAddress(location->GetSystemAddress()));
  if (!system) return false;
  const StarSystem::BodyMap& bodies = system->Bodies();
  for (const StarSystem::BodyMap::Node* node = bodies.First(); node != nullptr; node = bodies.Next(node)) {
    const SystemBody* body = node->value;
    if (body == nullptr || (body->Kind() != kBodyStar && body->Kind() != kBodyPlanet)) continue;
    const oMatrix44d frame = body->GetFrame();
    // The vector from the ship to the body's centre; the direction starts at the ship as well.
    const float v[3] = {static_cast<float>(frame.rows[3][0]) - ship[0], static_cast<float>(frame.rows[3][1]) - ship[1],
                        static_cast<float>(frame.rows[3][2]) - ship[2]};
    if (fsd::JumpLineObstructed(v, direction, body->GetRadius())) return true;
  }
  return false;
}

namespace {

// Points are row vectors: each coordinate scales its row and row 3 adds the origin. With unrotated
// axes and origin (10, 0, 0), the point (1, 2, 3) becomes (11, 2, 3).
oVector3d ToReference(const oMatrix44d& frame, const oVector3d& p) {
  const auto& r = frame.rows;
  return {p.x * r[0][0] + p.y * r[1][0] + p.z * r[2][0] + r[3][0],
          p.x * r[0][1] + p.y * r[1][1] + p.z * r[2][1] + r[3][1],
          p.x * r[0][2] + p.y * r[1][2] + p.z * r[2][2] + r[3][2]};
}

// Undoes ToReference by taking off the origin and projecting on the axes. This is an inverse only
// while the rows are unit length and at right angles, so a scaled frame would not come back right.
oVector3d FromReference(const oMatrix44d& frame, const oVector3d& p) {
  const auto& r = frame.rows;
  const double d[3] = {p.x - r[3][0], p.y - r[3][1], p.z - r[3][2]};
  return {d[0] * r[0][0] + d[1] * r[0][1] + d[2] * r[0][2], d[0] * r[1][0] + d[1] * r[1][1] + d[2] * r[1][2],
          d[0] * r[2][0] + d[1] * r[2][1] + d[2] * r[2][2]};
}

}  // namespace

// Moves a place out of a planet's ring so that supercruise does not begin among its rocks. The
// place is returned unchanged when it is not near a planet's ring or when the ship's size cannot
// be read.
BodyFrameLocation ShipHyperdriveComponent::LiftedOutOfRing(const BodyFrameLocation& at) const {
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  if (!at.IsSet() || kilnstar == nullptr || ship == nullptr) return at;
  const SystemBodyRef body = kilnstar->FindBody(at.Body());
  float size = 0.0f;
  if (!body || body->Kind() != kBodyPlanet || !ShipItemRecord::ReadShipSize(ship->GetShipItem(), &size)) return at;
  const oMatrix44d planetFrame = body->GetFrame();
  const oVector3d p = ToReference(planetFrame, {at.position[0], at.position[1], at.position[2]});
  for (SystemBody* child : body->Children()) {
    if (child == nullptr || child->Kind() != kBodyRing) continue;
    const auto* ring = static_cast<const RingBody*>(child);
    const oMatrix44d ringFrame = child->GetFrame();
    // The point goes from the planet's frame through the shared frame into the ring's, because a
    // ring may be tilted against its planet.
    oVector3d q = FromReference(ringFrame, p);
    const oVector3d nearest = ring->NearestPointInFrame(q);
    const double dx = q.x - nearest.x, dy = q.y - nearest.y, dz = q.z - nearest.z;
    // A ship of size 60 is lifted when it is within 90 of the ring. Written as a negated
    // comparison, the test also skips a distance that is NaN.
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= 1.5 * static_cast<double>(size))) continue;
    // Only y changes, which is the axis across the ring in its own frame, so the ship keeps its
    // place along the ring.
    q.y = fsd::LiftOutOfRing(q.y, size, static_cast<float>(ring->thickness));
    const oVector3d lifted = FromReference(planetFrame, ToReference(ringFrame, q));
    // Copied from the input, so the body address and the orientation are kept. The first ring in
    // reach settles the result.
    BodyFrameLocation out = at;
    out.position[0] = lifted.x;
    out.position[1] = lifted.y;
    out.position[2] = lifted.z;
    return out;
  }
  return at;
}

float ShipHyperdriveComponent::FuelForJumpTo(uint64_t systemAddress) const {
  if (!hasDrive_ || systemAddress == 0) return 0.0f;
  return FuelForDistance(LightYearsTo(systemAddress));
}

// Answers 0 for whatever cannot be measured: no address, missing services, an unresolved system,
// or a distance that is negative or not finite. The fuel estimate and the wear of a jump both
// build on this value.
float ShipHyperdriveComponent::LightYearsTo(uint64_t systemAddress) const {
  SystemAccess* access = LookupInterface<SystemAccess>();
  const ISystemScene* scene = LookupInterface<ISystemScene>();
  if (access == nullptr || scene == nullptr || systemAddress == 0) return 0.0f;
  const SystemRequestRef request = access->GetSystem(SystemAddress(systemAddress));
  if (!request) return 0.0f;
  oVector4 distance = oVector4::Zero();
  scene->GetDistanceToSystem(&distance, request, 0);
  const double lightYears = static_cast<double>(distance.x()) / fsd::kLightYearMetres;
  return std::isfinite(lightYears) && lightYears > 0.0 ? static_cast<float>(lightYears) : 0.0f;
}

// In supercruise the throttle demand is compared with the threshold, in normal space the speed the
// ship has reached. A missing interface counts as 0.
bool ShipHyperdriveComponent::EvaluateSpeedCondition() const {
  const float threshold = core_.Settings().speedThreshold;
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  if (cruise != nullptr && cruise->IsSupercruising()) {
    const IShipControl* control = LookupInterface<IShipControl>();
    const float demand = control != nullptr ? control->controls[IShipControl::kDemandForward].x() : 0.0f;
    return threshold <= demand;
  }
  const IDriveProperties* drive = LookupInterface<IDriveProperties>();
  return (drive != nullptr ? drive->GetSignedSpeedProportion() : 0.0f) >= threshold;
}

// Expects a direction of unit length.
bool ShipHyperdriveComponent::WithinCone(const oVector4& direction) const {
  oMatrix44 transform = oMatrix44::Identity();
  if (const ILocation* location = LookupInterface<ILocation>()) location->GetTransform(&transform);
  // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN
  // and the comparison would fail for a perfectly aligned ship.
  const float dot = std::clamp(Dot3f(direction, transform.rows[2]), -1.0f, 1.0f);
  const float degrees = std::acos(dot) * kDegreesPerRadian;
  return degrees <= core_.Settings().alignmentConeDegrees;
}

// True while something sticks out of the ship: hardpoints, or the cargo hatch by either of two
// accounts.
bool ShipHyperdriveComponent::Deployables(const IShipControl* control) const {
  if (control != nullptr && control->hardpointsDeployed) return true;
  bool hatchOpen = false;
  if (provider_ != nullptr) {
    const GameObjectHandle hatch = provider_->ModuleInSlotByName(kCargoHatchSlot);
    if (hatch.IsGoingLiveOrLater()) {
      if (const auto* doors = hatch.GetInterface<ICargoHatch>()) hatchOpen = doors->AreDoorsOpen();
    }
  }
  // The second part is reached only when the hatch reads as shut, so it is true exactly when the
  // control says the doors are open. That covers a hatch that has not caught up or cannot be
  // asked.
  return hatchOpen || (control != nullptr && control->cargoBayDoorsOpen != hatchOpen);
}

IFuelTank* ShipHyperdriveComponent::FuelTank() const {
  const IFuelManager* manager = LookupInterface<IFuelManager>();
  if (manager == nullptr) return nullptr;
  const GameObjectHandle tank = manager->GetFuelTank();
  return tank.IsGoingLiveOrLater() ? tank.GetInterface<IFuelTank>() : nullptr;
}

float ShipHyperdriveComponent::Mass(int32_t mask) const {
  const IShipMass* mass = LookupInterface<IShipMass>();
  return mass != nullptr ? FiniteOrZero(mass->GetMass(mask)) : 0.0f;
}

// Uses the whole current mass, fuel and cargo included, so the same distance costs more with a
// loaded ship. Without a tank the cost multiplier is 1.
float ShipHyperdriveComponent::FuelForDistance(float lightYears) const {
  if (!hasDrive_) return 0.0f;
  const IFuelTank* tank = FuelTank();
  return fsd::FuelForDistance(data_, lightYears, Mass(kAllMass), tank != nullptr ? tank->GetCostMultiplier() : 1.0f);
}

float ShipHyperdriveComponent::GetRange(float mass, float fuel) const {
  if (!hasDrive_) return 0.0f;
  const IFuelTank* tank = FuelTank();
  return fsd::JumpRange(data_, mass, fuel, tank != nullptr ? tank->GetCapacity() : 0.0f,
                        tank != nullptr ? tank->GetCostMultiplier() : 1.0f);
}

// Replaces the current fuel and cargo by the given amounts. With 300 in all, of which 16 is fuel
// and 20 cargo, asking for no cargo and 5 fuel gives 300 - 16 - 20 + 0 + 5 = 269.
float ShipHyperdriveComponent::GetRangeFor(float cargo, float fuel) const {
  if (!hasDrive_) return 0.0f;
  const float mass = Mass(kAllMass) - Mass(kFuelMass) - Mass(kCargoMass) + cargo + fuel;
  return GetRange(mass, fuel);
}

// Works on data read from the given item, so a drive can be compared without being fitted and
// hasDrive_ plays no part. The tank is still the ship's own.
float ShipHyperdriveComponent::GetRangeWith(const ItemHandle& drive, float mass, float fuel) const {
  fsd::FrameShiftDriveData data;
  if (!fsd::FrameShiftDriveData::Read(drive, &data)) return 0.0f;
  const IFuelTank* tank = FuelTank();
  return fsd::JumpRange(data, mass, fuel, tank != nullptr ? tank->GetCapacity() : 0.0f,
                        tank != nullptr ? tank->GetCostMultiplier() : 1.0f);
}

float ShipHyperdriveComponent::GetCurrentRange() const { return GetRangeFor(Mass(kCargoMass), Mass(kFuelMass)); }

// No cargo, and just the fuel for one largest jump: more fuel would only add mass, since a jump
// cannot burn it.
float ShipHyperdriveComponent::GetMaxRange() const {
  return hasDrive_ ? GetRangeFor(0.0f, data_.maxFuelPerJump) : 0.0f;
}

float ShipHyperdriveComponent::GetFuelLevel() const {
  const IFuelTank* tank = FuelTank();
  return tank != nullptr ? FiniteOrZero(tank->GetFuel()) : 0.0f;
}

float ShipHyperdriveComponent::GetJumpFuelAvailable() const {
  return hasDrive_ ? std::min(GetFuelLevel(), data_.maxFuelPerJump) : 0.0f;
}

// Limited by the drive or by the tank's capacity, whichever is smaller, unlike
// GetJumpFuelAvailable, which goes by the fuel left now.
float ShipHyperdriveComponent::GetMaxJumpFuel() const {
  if (!hasDrive_) return 0.0f;
  const IFuelTank* tank = FuelTank();
  return std::min(data_.maxFuelPerJump, tank != nullptr ? tank->GetCapacity() : 0.0f);
}

// The factor must point to a float, as it is written at once. The reasons are emptied first so
// that those of an earlier query do not remain, and without a query service the ship is not
// locked.
bool ShipHyperdriveComponent::QueryMassLock(float* factor) {
  *factor = 1.0f;
  massLockReasons_ = oStringA();
  MassLockQuery* query = LookupInterface<MassLockQuery>();
  return query != nullptr && query->Evaluate(GetOwnerHandle(), factor, &massLockReasons_);
}

void ShipHyperdriveComponent::ShowMessage(int32_t channel, const oStringA& text) {
  if (ICockpitMessages* messages = LookupInterface<ICockpitMessages>()) messages->ShowMessage(channel, text);
}

// Asked for at each event and not stored. It is null until the cockpit is fully live, and the
// callbacks then make no sound.
ICockpitAudioEvents* ShipHyperdriveComponent::CockpitAudio() const {
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  const GameObjectHandle cockpit = ship != nullptr ? ship->GetCockpitObject() : GameObjectHandle();
  return cockpit.IsFullyLive() ? cockpit.GetInterface<ICockpitAudioEvents>() : nullptr;
}

void ShipHyperdriveComponent::OnChargeStarted() {
  if (ICockpitAudioEvents* audio = CockpitAudio()) audio->OnJumpChargeStarted();
}

void ShipHyperdriveComponent::OnChargeCancelled() {
  if (ICockpitAudioEvents* audio = CockpitAudio()) audio->OnJumpChargeCancelled();
}

void ShipHyperdriveComponent::OnDenied(bool deployables) {
  if (ICockpitAudioEvents* audio = CockpitAudio()) audio->OnJumpDenied(deployables);
}

void ShipHyperdriveComponent::ReportActivation() {
  if (!driveModule_.IsGoingLiveOrLater()) return;
  if (auto* health = driveModule_.GetInterface<IModuleHealth>()) health->ReportActivation(2, 1.0f, 0);
}

void ShipHyperdriveComponent::AddHeat(float amount) {
  if (ShipHeatControl* heat = LookupInterface<ShipHeatControl>()) heat->AddHeat(amount, kHeatSource);
}

// Fixes the destination of the jump that is starting. The pending values are copied because the
// next request clears them, and the location flow is told last, once the destination is complete.
void ShipHyperdriveComponent::PrepareLocation(int32_t kind, const char* locationName) {
  if (fsd::IsHyperspaceKind(kind)) {
    destination_ = pendingHyperspace_;
    destinationSystemAddress_ = pendingSystemAddress_;
    destinationAddress_ = pendingAddress_;
    followedWake_ = pendingWake_;
  } else {
    // Supercruise leads on from where the ship is, lifted out of a ring.
    const ILocation* location = LookupInterface<ILocation>();
    destination_ = LiftedOutOfRing(location != nullptr ? location->GetLocation() : BodyFrameLocation());
    destinationSystemAddress_ = 0;
    // Set when the request was aimed at a low energy cloud: the address of the session to join.
    destinationAddress_ = pendingAddress_;
    navigationIndex_ = selectedIndex_;
  }
  // Makes WhileDeparting save the location once for this jump.
  locationReported_ = false;
  if (ILocationFlow* flow = LookupInterface<ILocationFlow>()) flow->PrepareLocation(destination_, locationName);
}

void ShipHyperdriveComponent::CancelPreparedLocation() {
  if (ILocationFlow* flow = LookupInterface<ILocationFlow>()) flow->CancelPreparedLocation();
}

void ShipHyperdriveComponent::RequestDrop() {
  if (IShipControl* control = LookupInterface<IShipControl>()) control->exitRequest = true;
}

// Carries out what a jump costs and records, once at its start: wear, fuel, the saved ship and,
// for supercruise, the saved location. Supercruise passes 0 light years, so it adds no wear.
void ShipHyperdriveComponent::BeginDeparture(int32_t kind, float fuelNeeded) {
  // Wear for every light year jumped.
  const float lightYears = fsd::IsHyperspaceKind(kind) ? LightYearsTo(destinationSystemAddress_) : 0.0f;
  if (IDefenceSystem* defence = LookupInterface<IDefenceSystem>()) {
    defence->AddWear(lightYears * core_.Settings().wearPerLightYear, 0);
  }
  IPlayerCharacter* character = PilotCharacter();
  if (character != nullptr) character->OnEvent("On Hyperdrive Depart");
  if (IFuelTank* tank = FuelTank()) {
    // Takes no more than the tank holds: a need of 5 with 3 left burns 3.
    const float taken = std::min(fuelNeeded, FiniteOrZero(tank->GetFuel()));
    if (taken > 0.0f) tank->ConsumeFuel(taken);
  }
  // Saved after the fuel has been taken, so the saved ship does not get it back.
  if (character != nullptr) character->SaveShipState(1);
  if (kind == fsd::kNormalToSupercruise) {
    // The ship may have moved while charging, so its place now replaces the one chosen in
    // PrepareLocation.
    if (const ILocation* location = LookupInterface<ILocation>()) destination_ = location->GetLocation();
    if (character != nullptr) {
      character->SetSavedLocation(destination_, destinationAddress_, oStringA(), true, false, false, false);
      character->SetLastLocationId(navigationIndex_);
    }
    // Keeps WhileDeparting from replacing the exact place just saved by the bare system address.
    locationReported_ = true;
  }
  if (jumpEffects_.IsSet()) jumpEffects_.SetGoLiveFlag(true);
  if (ownWake_.IsGoingLiveOrLater()) {
    // The ship's own wake learns where the ship is going, which is what others read from it.
    if (auto* wake = ownWake_.GetInterface<IHyperspaceWake>()) wake->SetLocation(destination_);
  }
  if (IShipControl* control = LookupInterface<IShipControl>()) control->hyperspaceDeparting = true;
}

// Repeats its upkeep for as long as the core calls it; only the saved location is guarded to
// happen once.
void ShipHyperdriveComponent::WhileDeparting(int32_t kind) {
  UpdateEscapePoint();
  // Refreshed before PilotCharacter is called, so the rest of the method deals with whoever flies
  // the ship now.
  if (const IShipControl* control = LookupInterface<IShipControl>()) pilot_ = control->pilot;
  IPlayerCharacter* character = PilotCharacter();
  const GameObjectHandle locationObject = character != nullptr ? character->GetLocationHandle() : GameObjectHandle();
  // A departing pilot is past any pre-flight check.
  if (auto* check = pilot_.GetInterface<IPreflightCheck>()) check->RaiseStage(kDepartedPreflightStage);
  if (locationObject.IsFullyLive()) {
    if (auto* marker = locationObject.GetInterface<ILocationMarker>()) {
      if (marker->GetMarker()) marker->ClearMarker(false);
    }
  }
  if (!locationReported_ && character != nullptr) {
    // Hyperspace saves the system with a zero position, since the exact place of arrival is not
    // taken from the wake here.
    BodyFrameLocation arrival;
    arrival.bodyAddress = destinationSystemAddress_;
    for (int i = 0; i < 3; ++i) arrival.position[i] = 0.0;
    character->SetSavedLocation(arrival, destinationAddress_, oStringA(), true, fsd::IsHyperspaceKind(kind), false,
                                false);
    locationReported_ = true;
  }
  // The character carries the wake across the jump; OnActivated reads it on arrival, uses it and
  // clears it.
  if (character != nullptr && followedWake_.IsSet()) character->SetArrivalObject(followedWake_);
}

// Does nothing without a game flow. The location's marker is cleared before the event is posted,
// so whatever answers the event no longer finds it.
void ShipHyperdriveComponent::NotifyFlow(const char* event) {
  IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  if (flow == nullptr) return;
  const IPlayerCharacter* character = PilotCharacter();
  const GameObjectHandle locationObject = character != nullptr ? character->GetLocationHandle() : GameObjectHandle();
  if (locationObject.IsGoingLiveOrLater()) {
    if (auto* marker = locationObject.GetInterface<ILocationMarker>()) marker->ClearMarker(true);
  }
  flow->PostFlowEvent(event);
  flow->SetTransitionParameter(oVector4(core_.Settings().announcementValue, 0.0f, 0.0f, 0.0f));
}

// Ends what BeginDeparture set; until then the control reports the ship as departing.
void ShipHyperdriveComponent::ClearDeparting() {
  if (IShipControl* control = LookupInterface<IShipControl>()) control->hyperspaceDeparting = false;
}

// Lifts the rotation lock that BeginArrival puts on the local player's ship.
void ShipHyperdriveComponent::ReleaseControls() {
  if (IShipControl* control = LookupInterface<IShipControl>()) control->rotationLocked = false;
}
