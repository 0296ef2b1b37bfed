#include "game/ship/flight/ship_hyperdrive_component.h"

#include <strings.h>
#include <algorithm>

#include <cmath>

#include "engine/objects/message_dispatcher.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_tank.h"
#include "game/interfaces/location_flow.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/supercruise.h"

const UpdatePass<ShipHyperdriveComponent, &ShipHyperdriveComponent::slot_, float, &ShipHyperdriveComponent::Update>
    ShipHyperdriveComponent::kPass;

namespace {

// Masks of IShipMass::GetMass.
constexpr int32_t kAllMass = -1;
constexpr int32_t kFuelMass = 8;
constexpr int32_t kCargoMass = 4;

fsd::FrameShiftDriveSettings SettingsOf(const void* data, uint32_t bytes) {
  fsd::FrameShiftDriveSettings settings;
  fsd::FrameShiftDriveSettings::Read(data, bytes, &settings);
  return settings;
}

float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

ShipHyperdriveComponent::ShipHyperdriveComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void ShipHyperdriveComponent::OnAttached() { core_.SetSettings(SettingsOf(Data(), DataBytes())); }

void ShipHyperdriveComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
}

void ShipHyperdriveComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&shownState_));
  dispatcher.AddVariable(MakeReplicatedVariable(&kind_));
  dispatcher.AddVariable(&charge_);
  dispatcher.AddVariable(&chargeRate_);
  dispatcher.AddVariable(&chargeDuration_);
  dispatcher.AddVariable(&chargeElapsed_);
}

void ShipHyperdriveComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  for (const void* member : {static_cast<const void*>(&shownState_), static_cast<const void*>(&kind_),
                             static_cast<const void*>(&charge_), static_cast<const void*>(&chargeRate_),
                             static_cast<const void*>(&chargeDuration_), static_cast<const void*>(&chargeElapsed_)}) {
    dispatcher->MarkChanged(member);
  }
}

void ShipHyperdriveComponent::OnVariablesReceived() {
  if (shownState_ > fsd::kShownDeparting) shownState_ = fsd::kShownIdle;
  if (kind_ > fsd::kSupercruiseToNormal) kind_ = fsd::kNoJump;
  charge_ = FiniteOrZero(charge_);
  chargeRate_ = FiniteOrZero(chargeRate_);
  chargeDuration_ = FiniteOrZero(chargeDuration_);
  chargeElapsed_ = FiniteOrZero(chargeElapsed_);
}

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

void ShipHyperdriveComponent::OnActivated() {
  provider_ = LookupInterface<IModuleProvider>();
  if (provider_ != nullptr) provider_->AddListener(this);
  OnModulesChanged();
  if (!subscribed_) SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  subscribed_ = true;
}

void ShipHyperdriveComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
  driveItem_ = ItemHandle();
  hasDrive_ = false;
  if (provider_ != nullptr) provider_->RemoveListener(this);
  provider_ = nullptr;
}

void ShipHyperdriveComponent::OnProviderShutdown(IModuleProvider* provider) {
  if (provider == provider_) provider_ = nullptr;
}

void ShipHyperdriveComponent::OnModulesChanged() {
  driveItem_ = ItemHandle();
  driveModule_ = GameObjectHandle();
  hasDrive_ = false;
  if (provider_ == nullptr) return;
  const int32_t slot = provider_->SlotIndexByName(kDriveSlot);
  if (slot >= 0) provider_->ItemInSlot(static_cast<uint32_t>(slot), &driveItem_);
  driveModule_ = provider_->ModuleInSlotByName(kDriveSlot);
  hasDrive_ = fsd::FrameShiftDriveData::Read(driveItem_, &data_);
  core_.SetDriveData(data_);
}

bool ShipHyperdriveComponent::IsJumping() const {
  const fsd::DriveState state = core_.State();
  return state == fsd::DriveState::kDeparting || state == fsd::DriveState::kArriving ||
         state == fsd::DriveState::kDropping;
}

bool ShipHyperdriveComponent::IsBusy() const {
  const fsd::DriveState state = core_.State();
  return (state == fsd::DriveState::kCharging || state == fsd::DriveState::kDeparting ||
          state == fsd::DriveState::kDropping) &&
         core_.Kind() != fsd::kSupercruiseDrop;
}

void ShipHyperdriveComponent::BeginArrival(int32_t kind, float seconds, bool cooldown) {
  if (core_.State() == fsd::DriveState::kArriving) return;
  core_.BeginArrival(kind, seconds, cooldown ? core_.Settings().cooldown : 0.0f);
  IShipControl* control = LookupInterface<IShipControl>();
  if (control != nullptr && control->IsPilotedByLocalPlayer()) control->rotationLocked = true;
  PublishState();
}

bool ShipHyperdriveComponent::SetShownStateByName(const char* name, bool hyperspace) {
  if (name == nullptr) return false;
  const uint8_t kind = hyperspace ? fsd::kNormalToHyperspace : fsd::kNormalToSupercruise;
  if (strcasecmp(name, "Arriving") == 0) {
    shownState_ = fsd::kShownArriving;
  } else if (strcasecmp(name, "Idle") == 0) {
    shownState_ = fsd::kShownIdle;
    chargeElapsed_ = -1.0f;
  } else if (strcasecmp(name, "Charging") == 0) {
    shownState_ = fsd::kShownCharging;
    if (hasDrive_) {
      chargeDuration_ = data_.hyperspaceChargeTime;
      chargeElapsed_ = 0.0f;
      kind_ = kind;
    }
  } else if (strcasecmp(name, "Departing") == 0) {
    shownState_ = fsd::kShownDeparting;
    kind_ = kind;
  } else {
    return false;
  }
  shownStateHeld_ = true;
  return true;
}

void ShipHyperdriveComponent::BeginHyperspaceArrival() {
  BeginArrival(fsd::kHyperspaceArrival, kHyperspaceArrivalSeconds, true);
}

void ShipHyperdriveComponent::BeginSupercruiseIntro() {
  BeginArrival(fsd::kSupercruiseArrival, kSupercruiseIntroSeconds, false);
}

void ShipHyperdriveComponent::BeginSupercruiseOutro() {
  BeginArrival(fsd::kNormalArrivalFromSupercruise, kSupercruiseOutroSeconds, true);
}

float ShipHyperdriveComponent::GetChargeFraction() const {
  if (!(chargeDuration_ > 0.0f)) return 0.0f;
  return std::clamp(charge_ / chargeDuration_, 0.0f, 1.0f);
}

float ShipHyperdriveComponent::GetPhase() const {
  if (GetOwnerHandle().HasLocalAuthority()) return core_.Phase();
  return std::clamp(peerPhase_, 0.0f, 1.0f);
}

bool ShipHyperdriveComponent::Update(float dt) {
  // A rack may fit its modules after the ship went live without telling
  // its listeners: while there is no drive, look again when the slot's
  // module changed.
  if (!hasDrive_ && provider_ != nullptr && provider_->ModuleInSlotByName(kDriveSlot) != driveModule_) {
    OnModulesChanged();
  }
  if (!hasDrive_ || !driveModule_.IsGoingLiveOrLater()) return false;
  if (GetOwnerHandle().HasLocalAuthority()) {
    IShipControl* control = LookupInterface<IShipControl>();
    const fsd::DriveFrame frame = GatherFrame(dt, control);
    if (core_.State() == fsd::DriveState::kCharging || core_.State() == fsd::DriveState::kIdle) conditions_ = frame;
    core_.Update(frame, *this);
    PublishState();
  } else {
    RunReplicatedPath(dt);
  }
  return false;
}

void ShipHyperdriveComponent::PublishState() {
  shownState_ = core_.ShownState();
  kind_ = static_cast<uint8_t>(core_.Kind());
  charge_ = core_.Charge();
  chargeRate_ = core_.ChargeRate();
  chargeDuration_ = core_.ChargeDuration();
  chargeElapsed_ = core_.ChargeElapsed();
}

void ShipHyperdriveComponent::RunReplicatedPath(float dt) {
  const float duration = core_.PhaseDuration();
  switch (shownState_) {
    case fsd::kShownArriving:
      if (duration > 0.0f) peerPhase_ -= dt / duration;
      break;
    case fsd::kShownIdle:
      peerPhase_ = 0.0f;
      break;
    case fsd::kShownDeparting:
      if (duration > 0.0f) peerPhase_ += dt / duration;
      break;
    default:
      break;
  }
}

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
    control->hyperSuperRequested = control->supercruiseRequested = control->hyperspaceRequested = false;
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
  // A supercruise destination lies in the current system: aligned and with
  // a clear path by definition.
  frame.aligned = true;
  frame.escapeAligned = true;
  frame.pathObstructed = false;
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

bool ShipHyperdriveComponent::WithinCone(const oVector4& direction) const {
  oMatrix44 transform = oMatrix44::Identity();
  if (const ILocation* location = LookupInterface<ILocation>()) location->GetTransform(&transform);
  const float dot = std::clamp(Dot3f(direction, transform.rows[2]), -1.0f, 1.0f);
  const float degrees = std::acos(dot) * kDegreesPerRadian;
  return degrees <= core_.Settings().alignmentConeDegrees;
}

bool ShipHyperdriveComponent::Deployables(const IShipControl* control) const {
  if (control != nullptr && control->hardpointsDeployed) return true;
  bool hatchOpen = false;
  if (provider_ != nullptr) {
    const GameObjectHandle hatch = provider_->ModuleInSlotByName(kCargoHatchSlot);
    if (hatch.IsGoingLiveOrLater()) {
      if (const auto* doors = hatch.GetInterface<ICargoHatch>()) hatchOpen = doors->AreDoorsOpen();
    }
  }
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

float ShipHyperdriveComponent::GetRangeFor(float cargo, float fuel) const {
  if (!hasDrive_) return 0.0f;
  const float mass = Mass(kAllMass) - Mass(kFuelMass) - Mass(kCargoMass) + cargo + fuel;
  return GetRange(mass, fuel);
}

float ShipHyperdriveComponent::GetCurrentRange() const { return GetRangeFor(Mass(kCargoMass), Mass(kFuelMass)); }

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

float ShipHyperdriveComponent::GetMaxJumpFuel() const {
  if (!hasDrive_) return 0.0f;
  const IFuelTank* tank = FuelTank();
  return std::min(data_.maxFuelPerJump, tank != nullptr ? tank->GetCapacity() : 0.0f);
}

bool ShipHyperdriveComponent::QueryMassLock(float* factor) {
  *factor = 1.0f;
  massLockReasons_ = oStringA();
  MassLockQuery* query = LookupInterface<MassLockQuery>();
  return query != nullptr && query->Evaluate(GetOwnerHandle(), factor, &massLockReasons_);
}

void ShipHyperdriveComponent::ShowMessage(int32_t channel, const oStringA& text) {
  if (ICockpitMessages* messages = LookupInterface<ICockpitMessages>()) messages->ShowMessage(channel, text);
}

void ShipHyperdriveComponent::PrepareLocation(int32_t kind, const char* locationName) {
  // Supercruise leads on from where the ship is.
  if (!fsd::IsHyperspaceKind(kind)) {
    const ILocation* location = LookupInterface<ILocation>();
    destination_ = location != nullptr ? location->GetLocation() : BodyFrameLocation();
  }
  if (ILocationFlow* flow = LookupInterface<ILocationFlow>()) flow->PrepareLocation(destination_, locationName);
}

void ShipHyperdriveComponent::CancelPreparedLocation() {
  if (ILocationFlow* flow = LookupInterface<ILocationFlow>()) flow->CancelPreparedLocation();
}

void ShipHyperdriveComponent::RequestDrop() {
  if (IShipControl* control = LookupInterface<IShipControl>()) control->exitRequest = true;
}

void ShipHyperdriveComponent::BeginDeparture(int32_t kind, float fuelNeeded) {
  if (IFuelTank* tank = FuelTank()) {
    const float taken = std::min(fuelNeeded, FiniteOrZero(tank->GetFuel()));
    if (taken > 0.0f) tank->ConsumeFuel(taken);
  }
  if (!fsd::IsHyperspaceKind(kind)) {
    const ILocation* location = LookupInterface<ILocation>();
    if (location != nullptr) destination_ = location->GetLocation();
  }
  if (IShipControl* control = LookupInterface<IShipControl>()) control->hyperspaceDeparting = true;
}

void ShipHyperdriveComponent::NotifyFlow(const char* event) {
  IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  if (flow == nullptr) return;
  flow->PostFlowEvent(event);
  flow->SetTransitionParameter(oVector4(core_.Settings().announcementValue, 0.0f, 0.0f, 0.0f));
}

void ShipHyperdriveComponent::ClearDeparting() {
  if (IShipControl* control = LookupInterface<IShipControl>()) control->hyperspaceDeparting = false;
}

void ShipHyperdriveComponent::ReleaseControls() {
  if (IShipControl* control = LookupInterface<IShipControl>()) control->rotationLocked = false;
}
