/*
 * Turns the pilot's control values into force and torque on the ship, and publishes speed, boost,
 * stopping times and pad rumble. ReadinessPhase1 loads the ship's record, and OnActivated
 * subscribes three passes. The frame pass rebuilds the limits and fills input_; the sub-step pass
 * gives input_, the body and the lasting state_ to the flight model and applies output_; the pass
 * after the steps derives the telemetry from the body. Rumble reads output_ back in a later frame,
 * and the flight model sees characteristics_ through a pointer kept in input_.
 */
#include "game/ship/cockpit/flight_controller.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/physics/body.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/docking_bay.h"
#include "game/interfaces/flight_disturbance.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/items/ship_item_record.h"
#include "game/physics/physics_system_interface.h"

// One flag for all controllers, so a short settings block is reported once and not for each ship.
std::atomic<bool> FlightController::gShortSettingsReported{false};

const UpdatePass<FlightController, &FlightController::updateSlot_, float, &FlightController::Update>
    FlightController::kUpdatePass;
const UpdatePass<FlightController, &FlightController::modelSlot_, const PhysicsStepArgument&,
                 &FlightController::RunFlightModel>
    FlightController::kModelPass;
const UpdatePass<FlightController, &FlightController::telemetrySlot_, const PhysicsStepArgument&,
                 &FlightController::UpdateTelemetry>
    FlightController::kTelemetryPass;

namespace {

// The record's turn rates and accelerations are in degrees, the body's motion in radians; the
// telemetry converts the limits before it compares the two.
constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;

// A control arrives as a vector, of which the x lane alone is read.
float Demand(const oVector4& control) { return FlightController::TameDemand(control.x()); }

// The seconds an acceleration limit needs to take a lane's motion to rest:
// 0 at rest, the largest float for a limit of 0 or below.
float StoppingTime(float motion, float limit) {
  const float magnitude = std::fabs(motion);
  // Written as a negated comparison so that not-a-number also lands here, where a plain test for 0
  // would let it through.
  if (!(magnitude > 0.0f) || !std::isfinite(magnitude)) return 0.0f;
  if (!(limit > 0.0f)) return FLT_MAX;
  // A speed of 50 against a limit of 25 takes 2 seconds. A tiny limit can push the quotient to
  // infinity, which is held at the largest float.
  const float t = magnitude / limit;
  return std::isfinite(t) ? t : FLT_MAX;
}

// The ship-axis lanes of a world vector.
FlightVector InShipAxes(const oMatrix33& axes, oVector4 v) {
  // The dot product with an axis row is the vector's share along that axis, so x, y and z here
  // follow the ship and not the world.
  return {_mm_cvtss_f32(Dot3(v, axes.rows[0])), _mm_cvtss_f32(Dot3(v, axes.rows[1])),
          _mm_cvtss_f32(Dot3(v, axes.rows[2]))};
}

}  // namespace

float FlightController::TameDemand(float value) {
  // Tested first because not-a-number fails both comparisons below and would pass unchanged. An
  // infinite demand also gives 0, not full deflection, while 1.7 gives 1.
  if (!std::isfinite(value)) return 0.0f;
  return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

FlightController::FlightController(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  updateSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  if (owner != nullptr) owner->ResolveInParents(updateSlot_.hub);
  // Zeroed blocks make the top speeds read 0 until a record is loaded, a case PublishSpeed handles
  // by reporting proportions of 0.
  std::memset(&record_, 0, sizeof record_);
  std::memset(&characteristics_, 0, sizeof characteristics_);
  std::memset(&nominal_, 0, sizeof nominal_);
  // The flight model follows this pointer, so each recomputation reaches it without a copy. It
  // points into this same object, which must therefore stay where it is in memory.
  input_.characteristics = &characteristics_;
}

FlightController::~FlightController() = default;

void FlightController::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDriveProperties>(registry, this, clearing);
  RegisterInterface<IThrusterVisuals>(registry, static_cast<ShipThrusterVisuals*>(this), clearing);
}

void FlightController::RegisterVariables(MessageDispatcher& dispatcher) {
  // The handler merely raises a flag. RunBoost takes it up in the frame pass, so the boost state
  // changes in one place.
  requestBoost_ =
      dispatcher.AddRemoteHandler<>(1, kRequestBoostKind, std::function<void()>([this] { boostRequested_ = true; }));
}

void FlightController::OnAttached() {
  // The length is checked before the key is read from bytes 8 to 11. With a shorter block or none,
  // updateKey_ keeps the value it had.
  if (Data() != nullptr && DataBytes() >= kSettingsBytes) {
    std::memcpy(&updateKey_, static_cast<const uint8_t*>(Data()) + 8, 4);
  } else if (Data() != nullptr && !gShortSettingsReported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings block of %u bytes is shorter than its %u; the defaults are used", kClassName,
                    DataBytes(), kSettingsBytes);
  }
  // Comes after the settings are read, because the key decides the place in the update list.
  SubscriberSlot::MoveToList(updateSlot_, kUpdatePass, updateKey_);
  // The speed and boost cells of the ship's parameter table.
  if (auto* table = LookupInterface<GenericParamTable>()) {
    // The cells are looked up once and written through these pointers later. Without a parameter
    // table they are not set here, so each writer tests its pointer.
    absoluteSpeed_ = table->GetOrInsertFloat("AbsoluteSpeed", 0.0f);
    propOfMaxSpeed_ = table->GetOrInsertFloat("Prop_Of_MaxSpeed", 0.0f);
    propOfAvailSpeed_ = table->GetOrInsertFloat("Prop_Of_AvailSpeed", 0.0f);
    boostActivatedCell_ = table->GetOrInsertBool("BoostActivated", false);
    boostLevelCell_ = table->GetOrInsertFloat("BoostLevel", 0.0f);
  }
}

bool FlightController::ModulesReady(ReadinessReporter& reporter) const {
  // A ship with a module rack waits for the modules it starts with.
  const IModuleProvider* modules = LookupInterface<IModuleProvider>();
  if (modules == nullptr || modules->IsReady()) return true;
  return AppendInterfaceWait<IModuleProvider>(reporter, *this, ServiceRef(InterfaceIdFor<IModuleProvider>()));
}

bool FlightController::ReadinessPhase2(ReadinessReporter& reporter) { return ModulesReady(reporter); }

bool FlightController::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!ModulesReady(reporter)) return false;
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  const ItemHandle item = ship != nullptr ? ship->GetShipItem() : ItemHandle();
  if (item.IsEmpty()) return AppendInterfaceWait<ISpaceShip>(reporter, *this, ServiceRef(InterfaceIdFor<ISpaceShip>()));
  // Read into a local block, so a record that fails the check below leaves record_ and hasRecord_
  // untouched.
  FlightCharacteristics block;
  if (!ShipItemRecord::ReadFlightBlock(item, &block)) {
    return reporter.AppendFormat("Ship record %s: no flight block", item.GetName().Text());
  }
  const oStringA fault = ShipItemRecord::CheckFlightBlock(item.GetName().Text(), block);
  if (fault.Length() != 0) return reporter.AddReason(fault);
  record_ = block;
  hasRecord_ = true;
  ShipItemRecord::ReadBoost(item, &boost_);
  ShipItemRecord::ReadRumble(item, &rumble_);
  driveRating_ = ShipItemRecord::ReadDriveRating(item);
  // A blend target or an alternate block the record check refuses is not
  // used (the record's own block stands in for it).
  hasBlend_ = ShipItemRecord::ReadBlendTarget(item, &blend_) &&
              ShipItemRecord::CheckFlightBlock(item.GetName().Text(), blend_).IsEmpty();
  hasAlternate_ = ShipItemRecord::ReadAlternateBlock(item, &alternate_) &&
                  ShipItemRecord::CheckFlightBlock(item.GetName().Text(), alternate_).IsEmpty();
  // Starting values, so the limits are usable before the first RecomputeCharacteristics.
  characteristics_ = block;
  nominal_ = block;
  input_.nominalMaxSpeed = nominal_.scalars[FlightWords::kMaxSpeed];
  // The nominal turn rates come straight from the record here. RecomputeCharacteristics renews the
  // nominal top speed but does not touch these.
  input_.nominalRates[0] = nominal_.scalars[FlightWords::kPitchRate];
  input_.nominalRates[1] = nominal_.scalars[FlightWords::kYawRate];
  input_.nominalRates[2] = nominal_.scalars[FlightWords::kRollRate];
  return true;
}

void FlightController::OnActivated() {
  // The body's interface for every sub-step (the ship's own, live as long as
  // the passes are subscribed).
  physics_ = LookupInterface<IShipPhysics>();
  const auto* substep = LookupInterface<IPhysicsSubstepHub>();
  const auto* stepsDone = LookupInterface<IPhysicsStepHub>();
  // The hub addresses are kept so that OnDeactivated leaves the very hubs joined here. A null one
  // means that its pass is not subscribed: without the sub-step hub no forces are applied, though
  // the frame pass still runs.
  substepHub_ = substep != nullptr ? &substep->Hub() : nullptr;
  stepsDoneHub_ = stepsDone != nullptr ? &stepsDone->Hub() : nullptr;
  SubscriberSlot::SubscribeLocal(updateSlot_, kUpdatePass);
  Bind(GetOwnerHandle(), GetOwnerHandle(), HalfTurnMount());
  if (auto* input = LookupInterface<IInputManager>()) vibrate_ = input->GetControl(kVibrateControl);
  if (substepHub_ != nullptr) {
    SubscriberSlot::MoveToList(modelSlot_, *substepHub_, kModelPass, kFlightModelKey);
    SubscriberSlot::Subscribe(modelSlot_, *substepHub_, kModelPass);
  }
  if (stepsDoneHub_ != nullptr) {
    SubscriberSlot::MoveToList(telemetrySlot_, *stepsDoneHub_, kTelemetryPass, kTelemetryKey);
    SubscriberSlot::Subscribe(telemetrySlot_, *stepsDoneHub_, kTelemetryPass);
  }
  // The lookups below serve the log line alone and are skipped when that level is off.
  if (ObjectLogEnabled(kLiveLogLevel)) {
    const IShipMass* mass = LookupInterface<IShipMass>();
    const IShipControl* control = LookupInterface<IShipControl>();
    const bool assist =
        control == nullptr || (control->state != 0 && !control->flightAssistOff && !control->flightAssistDisabled);
    const GameObject* owner = GetOwner();
    ObjectLogFormat(kLiveLogLevel, "Ship '%s' live: mass %g, MaxSpeed %g, assist %s",
                    owner != nullptr && owner->Name().Text() != nullptr ? owner->Name().Text() : "",
                    static_cast<double>(mass != nullptr ? mass->GetMass(kMassEverything) : 0.0f),
                    static_cast<double>(GetItemMaxSpeed().x()), assist ? "on" : "off");
  }
}

void FlightController::OnDeactivated() {
  // The pointer was taken for the time of activation. While it is null, methods such as
  // PublishSpeed look the interface up at each call.
  physics_ = nullptr;
  SubscriberSlot::UnsubscribeLocal(updateSlot_, kUpdatePass);
  if (substepHub_ != nullptr) SubscriberSlot::Unsubscribe(modelSlot_, *substepHub_, kModelPass);
  if (stepsDoneHub_ != nullptr) SubscriberSlot::Unsubscribe(telemetrySlot_, *stepsDoneHub_, kTelemetryPass);
  vibrate_.Reset();
}

oVector4 FlightController::GetItemMaxSpeed() const {
  // Taken from the record itself, so engine power, the drive module and the power scales do not
  // change it. It is zero until a record has been read.
  return hasRecord_ ? oVector4(record_.scalars[FlightWords::kMaxSpeed], 0.0f, 0.0f, 0.0f) : oVector4::Zero();
}

oVector4 FlightController::GetAssistFactor() const { return oVector4(state_.assistFactor, 1.0f, 1.0f, 1.0f); }

// These are the demands after UpdateFlight has shaped them, for example with full forward during a
// boost or zero with the engines off, not the raw controls.
void FlightController::GetDriveDemands(oVector4* l, oVector4* r) const {
  *l = oVector4(input_.linearDemand.x, input_.linearDemand.y, input_.linearDemand.z);
  *r = oVector4(input_.angularDemand.x, input_.angularDemand.y, input_.angularDemand.z);
}

bool FlightController::Update(float dt) {
  const bool done = UpdateFlight(dt);
  // The ship shows its thrust and moves its control surfaces from this
  // frame's demands.
  if (dt != 0.0f && IsBound() && GetOwnerHandle().IsLive()) {
    UpdateThrust(dt);
    UpdateControlSurfaces(dt);
  }
  return done;
}

bool FlightController::UpdateFlight(float dt) {
  if (!GetOwnerHandle().IsLive()) return false;
  // Runs before the test for a zero time step, so the limits stay current in a frame in which no
  // time passes.
  RecomputeCharacteristics();
  if (dt == 0.0f) return false;
  const IShipControl* control = LookupInterface<IShipControl>();
  if (control == nullptr) {
    // The flight model keeps running on the sub-steps, so the last demands must be cleared or the
    // ship would go on following them.
    input_.linearDemand = FlightVector{};
    input_.angularDemand = FlightVector{};
    return false;
  }
  // Landed: no demand and no flight model (on a rail the rail holds fully).
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  if (docking != nullptr && docking->IsLanded()) {
    input_.linearDemand = FlightVector{};
    input_.angularDemand = FlightVector{};
    // The first frame after take-off sets this again from the ship further down.
    input_.flightModelEnabled = false;
    if (control->state == 2) state_.railBlend = 1.0f;
    return false;
  }
  // The drive module's power state; without one the engines are on and work.
  bool enginesOn = true;
  bool disabled = false;
  if (const IModulePower* drive = driveModule_.GetInterface<IModulePower>()) {
    // The two states act differently: a drive that is switched off loses its demands, while one
    // that does not function gets thrustEnable and turnEnable of 0.
    enginesOn = drive->IsEnabled();
    disabled = !drive->IsFunctional();
  }
  const ISupercruise* supercruise = LookupInterface<ISupercruise>();
  // Set after this frame's recomputation. On entering supercruise the next sub-step recomputes by
  // itself, so the alternate block does not wait for the next frame.
  input_.alternateMode = supercruise != nullptr && supercruise->IsSupercruising();
  // The docking bay for the rail and the landing target.
  GameObjectHandle station;
  GameObjectHandle bay;
  // The bay is reset when no station is found, so nothing the search may have written to it is
  // kept.
  if (docking == nullptr || !docking->FindNearestStation(&station, &bay)) bay = GameObjectHandle();
  dockingBay_ = bay;
  railGuided_ = docking != nullptr && control->state == 2;
  // Must come before the speed cap below, which uses the currentSpeed_ measured here.
  PublishSpeed();
  const oVector4* c = control->controls;
  input_.linearDemand = {Demand(c[IShipControl::kDemandRight]), Demand(c[IShipControl::kDemandUp]),
                         Demand(c[IShipControl::kDemandForward])};
  input_.angularDemand = {Demand(c[IShipControl::kDemandPitch]), Demand(c[IShipControl::kDemandYaw]),
                          Demand(c[IShipControl::kDemandRoll])};
  // In supercruise only forward thrust.
  if (input_.alternateMode) {
    input_.linearDemand = {0.0f, 0.0f, input_.linearDemand.z > 0.0f ? input_.linearDemand.z : 0.0f};
  }
  // The boost state has to be advanced before the cells, the boosting flag and the speed cap are
  // taken from it.
  RunBoost(dt, *control, enginesOn);
  if (boostActivatedCell_ != nullptr) *boostActivatedCell_ = boostActivated_;
  if (boostLevelCell_ != nullptr) *boostLevelCell_ = boostLevel_;
  input_.boosting = boostState_ == kBoosting;
  // Set after the supercruise rule and before the engine test: a boost overrides the pilot's
  // forward demand, but engines switched off in mid-boost still bring it to 0.
  if (input_.boosting) input_.linearDemand.z = 1.0f;
  // The body's speed cap: the boost speed while boosting, else the top
  // speed, never below the speed the body has now.
  const float cap = characteristics_.scalars[input_.boosting ? FlightWords::kBoostSpeed : FlightWords::kMaxSpeed];
  // With a top speed of 200 and a ship still doing 300 after a boost, the hint is 300 and comes
  // down as the ship slows.
  speedCapHint_ = oVector4(std::max(cap, currentSpeed_), 0.0f, 0.0f, 0.0f);
  if (IShipPhysics* physics = physics_ != nullptr ? physics_ : LookupInterface<IShipPhysics>()) {
    physics->SetSpeedCapHint(speedCapHint_);
  }
  if (!enginesOn) {
    input_.linearDemand = FlightVector{};
    input_.angularDemand = FlightVector{};
  }
  // The pad rumbles only on the pilot's own machine.
  if (control->pilot.IsLive() && control->pilot.HasLocalAuthority()) Rumble(dt);
  // A factor of 0 or below, as in a record without one, becomes 1.
  input_.boostAccelerationFactor = boost_.accelerationFactor > 0.0f ? boost_.accelerationFactor : 1.0f;
  input_.boostResponseTime = boost_.responseTime;
  input_.thrustEnable = disabled ? 0.0f : 1.0f;
  input_.turnEnable = input_.thrustEnable;
  // Supercruise turns the assist on whatever the pilot has chosen. Otherwise the control state
  // must not be 0 and neither of the two off flags may be set.
  input_.assistEnabled =
      input_.alternateMode || (control->state != 0 && !control->flightAssistOff && !control->flightAssistDisabled);
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  // A ship without the ISpaceShip interface runs the flight model.
  input_.flightModelEnabled = ship == nullptr || !ship->IsFlightModelOff();
  const IFlightDisturbance* disturbance = LookupInterface<IFlightDisturbance>();
  input_.assistReduction = disturbance != nullptr ? disturbance->GetAssistReduction().x() : 0.0f;
  return false;
}

void FlightController::PublishSpeed() {
  const IShipPhysics* physics = physics_ != nullptr ? physics_ : LookupInterface<IShipPhysics>();
  oVector4 v = oVector4::Zero();
  if (physics != nullptr) physics->GetLinearVelocity(&v);
  float speed = std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
  // Very large lanes can overflow the squares to infinity; such a speed counts as 0 and does not
  // reach the cells.
  if (!std::isfinite(speed)) speed = 0.0f;
  currentSpeed_ = speed;
  const float nominal = nominal_.scalars[FlightWords::kMaxSpeed];
  const float available = characteristics_.scalars[FlightWords::kMaxSpeed];
  // A top speed of 0 gives proportions of 0.
  const float ofMax = nominal > 0.0f ? speed / nominal : 0.0f;
  const float ofAvailable = available > 0.0f ? speed / available : 0.0f;
  const float ratio = nominal > 0.0f ? available / nominal : 0.0f;
  availableSpeedRatio_ = std::isfinite(ratio) ? ratio : 0.0f;
  if (absoluteSpeed_ != nullptr) *absoluteSpeed_ = speed;
  if (propOfMaxSpeed_ != nullptr) *propOfMaxSpeed_ = ofMax < 0.0f ? 0.0f : (ofMax > 1.0f ? 1.0f : ofMax);
  if (propOfAvailSpeed_ != nullptr) *propOfAvailSpeed_ = std::isfinite(ofAvailable) ? ofAvailable : 0.0f;
}

// Starts from the stored blocks on each call, so the drive module's changes and the power scales
// do not pile up from one frame to the next.
void FlightController::RecomputeCharacteristics() {
  auto* plant = LookupInterface<IPowerPlant>();
  const IPowerDistributor* distributor = plant != nullptr ? plant->GetDistributor() : nullptr;
  const float share =
      distributor != nullptr ? distributor->GetShare(plant->GetChannelId(IPowerPlant::kEnginesChannel)) : 0.0f;
  // Without a distributor the share is 0, as it is for a value that is not finite. It is stored
  // even when no record has been read.
  enginePowerFactor_ = std::isfinite(share) ? share : 0.0f;
  if (!hasRecord_) return;
  // The alternate block stands for both sets and skips the blend. A ship in supercruise without
  // such a block goes on with the normal one.
  if (input_.alternateMode && hasAlternate_) {
    characteristics_ = alternate_;
    nominal_ = alternate_;
  } else {
    if (hasBlend_) {
      FlightCharacteristicsBlend(&characteristics_, record_, blend_, enginePowerFactor_);
      // The nominal figures are blended as if the engines had a share of 1, so the two top speeds
      // differ by what the present share costs.
      FlightCharacteristicsBlend(&nominal_, record_, blend_, 1.0f);
    } else {
      characteristics_ = record_;
      nominal_ = record_;
    }
    // The drive module's performance, once it is going live or later; never
    // in supercruise, which also recomputes from the step jobs.
    if (IDriveModule* drive = input_.alternateMode ? nullptr : driveModule_.GetInterface<IDriveModule>()) {
      drive->ApplyPerformance(&characteristics_);
      drive->ApplyPerformance(&nominal_);
    }
  }
  // The lesser of B and C counts, then A multiplies it: A 0.9, B 0.8 and C 0.5 give 0.45.
  const double lesser = powerScaleB_ < powerScaleC_ ? powerScaleB_ : powerScaleC_;
  const double s = lesser * powerScaleA_;
  if (s != 1.0) {
    if (input_.alternateMode) {
      // In supercruise the scaling depends on the present speed and the mode given with scale A,
      // and the nominal figures stay unscaled. Outside it both sets are scaled alike.
      characteristics_.ScaleByMode(s, currentSpeed_, powerScaleMode_);
    } else {
      characteristics_.ScaleSpeeds(s);
      nominal_.ScaleSpeeds(s);
    }
  }
  // input_ holds the nominal top speed as a copy, unlike the characteristics it points to, so it
  // has to be renewed here.
  input_.nominalMaxSpeed = nominal_.scalars[FlightWords::kMaxSpeed];
}

// The new module's performance shows from the next recomputation on.
void FlightController::SetDriveModule(const GameObjectHandle& module) { driveModule_ = module; }

// A scale that is not a finite number keeps the scale it had.
void FlightController::SetPowerScaleA(double value, int32_t mode) {
  if (!std::isfinite(value)) return;
  // Stored without recomputing; the next frame picks it up. B and C below recompute at once, so
  // getters such as GetBoostSpeed show the change straight away.
  powerScaleA_ = value;
  powerScaleMode_ = mode;
}

void FlightController::SetPowerScaleB(double value) {
  // An unchanged value returns early and saves a recomputation.
  if (!std::isfinite(value) || value == powerScaleB_) return;
  powerScaleB_ = value;
  RecomputeCharacteristics();
}

void FlightController::SetPowerScaleC(double value) {
  if (!std::isfinite(value) || value == powerScaleC_) return;
  powerScaleC_ = value;
  RecomputeCharacteristics();
}

void FlightController::SetMinimumForwardSpeed(float speed) {
  input_.minimumForwardSpeed = std::isfinite(speed) ? speed : 0.0f;
}

// Steps the boost through idle, charging, boosting and cooling down, with boostTimer_ starting
// again at 0 in each. With charge time 1, duration 4 and cooldown 3, a boost can be asked for
// again a little over 8 seconds after it was granted. Each stage ends in the first frame in which
// the timer exceeds its length.
void FlightController::RunBoost(float dt, const IShipControl& control, bool enginesOn) {
  // The level is 0 in every frame except those in which the boosting stage below sets it to 1.
  boostLevel_ = 0.0f;
  if (boost_.duration > 0.0f) {
    switch (boostState_) {
      case kBoostIdle: {
        auto* plant = LookupInterface<IPowerPlant>();
        IPowerDistributor* distributor = plant != nullptr ? plant->GetDistributor() : nullptr;
        // Without a distributor the request is dropped with no message, since there is no energy
        // to ask about.
        if (!control.boostInput || distributor == nullptr) break;
        const char* message = nullptr;
        // The engine test comes first, so a ship with its engines off hears of that and not of
        // missing energy.
        if (!enginesOn) {
          message = kBoostDeniedEngineOff;
        } else if (distributor->CanPay(plant->GetChannelId(IPowerPlant::kEnginesChannel), boost_.energyCost)) {
          StartBoost();
        } else {
          message = kBoostDeniedNotEnoughEnergy;
        }
        // The refusal is shown on the machine of the player who flies the ship and nowhere else.
        if (message != nullptr && control.IsFlownByLocalPlayer()) {
          if (auto* messages = LookupInterface<ICockpitMessages>()) messages->ShowMessage(1, oStringA(message));
        }
        break;
      }
      case kBoostCharging:
        // The flag was raised at the end of the call that accepted the request and published right
        // after it, so the BoostActivated cell is true for one frame.
        boostActivated_ = false;
        boostTimer_ += dt;
        if (boostTimer_ <= boost_.chargeTime) break;
        boostState_ = kBoosting;
        boostTimer_ = 0.0f;
        // The frame that ends the charge already counts as boost: it adds heat, and its dt is the
        // first on the new timer. Charging time beyond the limit is dropped.
        [[fallthrough]];
      case kBoosting:
        // A rate per second times dt, so the heat of a whole boost does not depend on the frame
        // rate.
        if (auto* heat = LookupInterface<IShipHeat>()) heat->AddHeat(boost_.heatRate * dt, kBoostHeatSource);
        if (GameObject* owner = GetOwner()) owner->AddReplicationUrgency(kBoostUrgencyRate * dt, 1.0f);
        boostTimer_ += dt;
        if (boostTimer_ > boost_.duration) {
          // In this last frame the level stays 0, though the heat has already been added.
          boostState_ = kBoostCoolingDown;
          boostTimer_ = 0.0f;
        } else {
          boostLevel_ = 1.0f;
        }
        break;
      case kBoostCoolingDown:
        boostTimer_ += dt;
        if (boostTimer_ > boost_.cooldown) {
          boostState_ = kBoostIdle;
          boostTimer_ = 0.0f;
        }
        break;
      default:
        break;
    }
  }
  // Handled after the switch, so charging begins to count in the next frame, also when StartBoost
  // raised the flag in this same call. The charge starts from 0 whatever stage the boost was in.
  if (boostRequested_) {
    boostRequested_ = false;
    boostState_ = kBoostCharging;
    boostActivated_ = true;
    boostTimer_ = 0.0f;
  }
}

void FlightController::StartBoost() {
  // There is no handler to call before RegisterVariables has run. When Call reports true, the
  // boost is also requested on this machine.
  if (requestBoost_ != nullptr && requestBoost_->Call()) boostRequested_ = true;
}

oVector4 FlightController::GetBoostSpeed() const {
  return oVector4(characteristics_.scalars[FlightWords::kBoostSpeed], 0.0f, 0.0f, 0.0f);
}

oVector4 FlightController::GetBoostChargeProgress() const {
  // Outside the charging stage the progress is 0, and a charge time of 0 is kept out of the
  // division. Half a second into a charge of 2 seconds gives 0.25 in every lane.
  if (boostState_ != kBoostCharging || !(boost_.chargeTime > 0.0f)) return oVector4::Zero();
  return oVector4::Splat(boostTimer_ / boost_.chargeTime);
}

namespace {

// A ship form whose motion is integrated without a rigid body (the
// supercruise form): its axes, velocities and mass as its physics reports
// them; false until it has a finite place.
bool BodyWithoutRigidBody(const IShipPhysics& physics, FlightBody* body) {
  oMatrix44 transform;
  physics.GetTransform(&transform);
  oVector4 velocity;
  oVector4 spin;
  physics.GetLinearVelocity(&velocity);
  physics.GetAngularVelocity(&spin);
  // All lanes are tested before the first one is stored, so a result of false leaves the caller's
  // body unchanged.
  const oVector4 lanes[] = {transform.rows[0],     transform.rows[1], transform.rows[2],
                            transform.translation, velocity,          spin};
  for (const oVector4& lane : lanes) {
    if (!std::isfinite(lane.x()) || !std::isfinite(lane.y()) || !std::isfinite(lane.z())) return false;
  }
  body->axes = transform;
  body->velocity = velocity;
  body->angularVelocity = spin;
  body->position = transform.translation;
  body->mass = physics.GetMass();
  // A form without inertia rows keeps the inertia that the body was created with.
  if (const oMatrix33* inertia = physics.GetInertiaRows()) body->inertia = *inertia;
  return true;
}

}  // namespace

bool FlightController::RunFlightModel(const PhysicsStepArgument& step) {
  IShipPhysics* physics = physics_ != nullptr ? physics_ : LookupInterface<IShipPhysics>();
  FlightBody body;
  const oPhysics::RigidBody* rigid = physics != nullptr ? physics->GetActiveBody() : nullptr;
  // The call in the condition also fills the body for a form without a rigid body. If neither way
  // yields one, the sub-step applies nothing.
  if (rigid == nullptr && !(physics != nullptr && BodyWithoutRigidBody(*physics, &body))) return false;
  // The alternate limits are rebuilt for each sub-step and not just once a frame.
  if (input_.alternateMode) RecomputeCharacteristics();
  const IDockingBay* bay = rigid != nullptr ? dockingBay_.GetInterface<IDockingBay>() : nullptr;
  // The bay pointer is fetched anew for each sub-step from the handle, so none is kept from a bay
  // that has gone. The flight model gets it only under rail guidance, while the landing target
  // further down is told in either case.
  input_.dockingBay = railGuided_ ? bay : nullptr;
  if (rigid != nullptr) {
    body.axes = rigid->transform;
    body.velocity = rigid->linearVelocity;
    body.angularVelocity = rigid->angularVelocity;
    body.position = rigid->transform.translation;
    body.mass = rigid->mass;
    body.inertia = rigid->inertia;
  }
  // The leading colons pick the free function over this method of the same name. state_ carries
  // the assist and rail values from one sub-step to the next.
  output_ = ::RunFlightModel(input_, body, step.seconds, &state_);
  physics->AddStepForceLocal(oVector4(output_.force.x, output_.force.y, output_.force.z, 0.0f));
  physics->AddStepTorqueLocal(oVector4(output_.torque.x, output_.torque.y, output_.torque.z, 0.0f));
  if (bay != nullptr) TellLandingTarget(*bay, *rigid);
  if (output_.angularVelocityChanged) {
    const FlightVector& spin = output_.angularVelocity;
    // The model gives the spin in ship axes; the body's axes turn it back into the world before it
    // is set.
    physics->SetAngularVelocity(body.axes.TransformVector(oVector4(spin.x, spin.y, spin.z, 0.0f)));
  }
  return false;
}

bool FlightController::UpdateTelemetry(const PhysicsStepArgument& step) {
  (void)step;
  IShipPhysics* physics = physics_ != nullptr ? physics_ : LookupInterface<IShipPhysics>();
  const oPhysics::RigidBody* rigid = physics != nullptr ? physics->GetActiveBody() : nullptr;
  FlightBody body;
  if (rigid != nullptr) {
    body.axes = rigid->transform;
    body.velocity = rigid->linearVelocity;
    body.angularVelocity = rigid->angularVelocity;
  } else if (physics == nullptr || !BodyWithoutRigidBody(*physics, &body)) {
    return false;
  }
  const float* w = characteristics_.scalars;
  const oMatrix33 axes = body.axes;
  // Linear: each lane by its thrust limit, backwards by the reverse thrust.
  const FlightVector v = InShipAxes(axes, body.velocity);
  // Drifting backwards at 30 with a reverse acceleration of 15 gives 2 seconds. Sideways and
  // vertical motion share the lateral limit.
  const float forwardLimit = v.z < 0.0f ? w[FlightWords::kReverseAcceleration] : w[FlightWords::kForwardAcceleration];
  linearStoppingTimes_ =
      oVector4(StoppingTime(v.x, w[FlightWords::kLateralAcceleration]),
               StoppingTime(v.y, w[FlightWords::kLateralAcceleration]), StoppingTime(v.z, forwardLimit), 0.0f);
  // Angular: the turn of one second as a rotation, taken apart into pitch,
  // yaw and roll angles, each by its turn acceleration.
  const FlightVector spin = InShipAxes(axes, body.angularVelocity);
  float angles[3] = {0.0f, 0.0f, 0.0f};
  const float rate = std::sqrt(spin.x * spin.x + spin.y * spin.y + spin.z * spin.z);
  // Below 2^-23 the ship counts as not turning and the angles stay 0, which keeps the division by
  // the rate away from 0.
  if (std::isfinite(rate) && rate >= 1.0f / 8388608.0f) {
    oVector4 axis(spin.x / rate, spin.y / rate, spin.z / rate, 0.0f);
    if (!std::isfinite(axis.x()) || !std::isfinite(axis.y()) || !std::isfinite(axis.z())) {
      axis = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    }
    // A quaternion is built from half the turn's angle, and over one second that angle equals the
    // rate. A spin of 0.2 about the pitch axis alone gives half 0.1 and comes back as a pitch
    // angle of 0.2.
    const float half = 0.5f * rate;
    const float sine = std::sin(half);
    const oQuaternion turn(axis.x() * sine, axis.y() * sine, axis.z() * sine, std::cos(half));
    // The aligned store below needs an address that is a multiple of 16.
    alignas(16) float euler[4];
    _mm_store_ps(euler, turn.ToEulerAngles());
    // (heading, pitch, roll) as (pitch, yaw, roll).
    angles[0] = std::fabs(euler[1]);
    angles[1] = std::fabs(euler[0]);
    angles[2] = std::fabs(euler[2]);
  }
  const float accelerations[3] = {w[FlightWords::kPitchAcceleration] * kRadiansPerDegree,
                                  w[FlightWords::kYawAcceleration] * kRadiansPerDegree,
                                  w[FlightWords::kRollAcceleration] * kRadiansPerDegree};
  angularStoppingTimes_ = oVector4(StoppingTime(angles[0], accelerations[0]), StoppingTime(angles[1], accelerations[1]),
                                   StoppingTime(angles[2], accelerations[2]), 0.0f);
  // The turn rates as fractions of the limits scaled by the pitch and yaw
  // rate curve at the speed's proportion.
  const float maxSpeed = w[FlightWords::kMaxSpeed];
  const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A top speed of 0 or a speed that is not finite reads the curve at its start.
  const float curve = SpeedCurve(&w[FlightWords::kPitchYawRateCurve],
                                 maxSpeed > 0.0f && std::isfinite(speed) ? speed / maxSpeed : 0.0f);
  const float limits[3] = {w[FlightWords::kPitchRate], w[FlightWords::kYawRate], w[FlightWords::kRollRate]};
  float rates[3];
  for (int i = 0; i < 3; ++i) {
    // The curve scales all three limits, roll included. A limit of 30 degrees at a curve value of
    // 0.5 is about 0.262 radians, so a turn of 0.131 reads 0.5. The result is not held at 1.
    const float limit = limits[i] * kRadiansPerDegree * curve;
    const float r = limit > 0.0f ? angles[i] / limit : 0.0f;
    rates[i] = std::isfinite(r) ? r : 0.0f;
  }
  rotationRates_ = oVector4(rates[0], rates[1], rates[2], 0.0f);
  return false;
}

void FlightController::GetStoppingTimes(oVector4* linear, oVector4* angular) const {
  *linear = linearStoppingTimes_;
  *angular = angularStoppingTimes_;
}

oVector4 FlightController::GetNormalisedAngularVelocity() const {
  // The value is that of the last sub-step that ran the flight model.
  const FlightVector& n = output_.normalisedAngularVelocity;
  return oVector4(n.x, n.y, n.z, 0.0f);
}

oVector4 FlightController::GetRailCorrection() const {
  const FlightVector& c = state_.railCorrection;
  return oVector4(c.x, c.y, c.z, 0.0f);
}

void FlightController::TellLandingTarget(const IDockingBay& bay, const oPhysics::RigidBody& body) {
  // The bay picks the marker by the ship's place, so the target told can change while the ship
  // moves. A marker without a landing target is passed over.
  const GameObjectHandle marker = bay.GetEntranceMarker(body.transform);
  if (auto* target = marker.GetInterface<ILandingTarget>()) target->SetShipOver(GetOwnerHandle(), body.transform);
}

void FlightController::Rumble(float dt) {
  // The levels fall steadily and may go below 0; the output is floored at 0 further down, so no
  // clamp is needed here.
  kickLevel_ -= rumble_.kickDecay * dt;
  eventLevels_[0] -= rumble_.eventDecay[0] * dt;
  eventLevels_[1] -= rumble_.eventDecay[1] * dt;
  // The efforts come from the last sub-step that ran, since the physics passes write output_ and
  // the frame pass reads it.
  const float linear = output_.linearEffort;
  const float angular = output_.angularEffort;
  if (rumble_.kickPresent) {
    // The threshold is a rise per second: 2 at a dt of 0.02 asks for a jump of more than 0.04
    // since the last call. Either effort can set off the kick, which starts again at its full
    // level and does not add up.
    const float rise = rumble_.kickThreshold * dt;
    if (rise < linear - lastLinearEffort_ || rise < angular - lastAngularEffort_) kickLevel_ = rumble_.kickLevel;
    lastLinearEffort_ = linear;
    lastAngularEffort_ = angular;
  }
  if (rumble_.eventsPresent) {
    for (int i = 0; i < 2; ++i) {
      // An event must exceed its threshold to restart its level; one that equals it does nothing.
      if (pendingEvents_[i] > rumble_.eventThreshold[i]) eventLevels_[i] = rumble_.eventLevel[i];
    }
  }
  // The strongest of the three levels is used and they are not summed.
  const float output = std::max(0.0f, std::max(kickLevel_, std::max(eventLevels_[0], eventLevels_[1])));
  // Events count for one call, whether or not they reached their threshold, so weak ones do not
  // gather until they pass it.
  pendingEvents_[0] = 0.0f;
  pendingEvents_[1] = 0.0f;
  // The largest of the writers' values wins.
  if (vibrate_ && std::fabs(output) > std::fabs(vibrate_->value)) vibrate_->value = output;
}
