/*
 * Keeps a mounted weapon turned on its target, lets an activity wait for the weapon to fire, and
 * feeds the weapon capacitor's drain to a part glow. The aiming activity looks up its interfaces
 * once on construction and seeds its angles on start. Each frame it then fills a fresh AimInputs,
 * runs WeaponAim on it and hands the result back to the weapon. Only the aim state, the last
 * report and the chaff poll carry over between frames, and Start resets them.
 */
#include "game/weapons/weapon_activities.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/countermeasures.h"
#include "game/interfaces/docking_bay.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_module.h"
#include "game/physics/physics_system_interface.h"
#include "game/weapons/weapon_records.h"
#include "game/weapons/weapon_services.h"
#include "src/core/memory/ptr32.h"

using namespace WeaponLayout;

const UpdatePass<AimWeaponAtTarget, &AimWeaponAtTarget::slot_, float, &AimWeaponAtTarget::Update>
    AimWeaponAtTarget::kPass;

namespace {

// A module is aimed at as its ship.
GameObjectHandle ResolvedTarget(const GameObjectHandle& target) {
  // Interfaces are asked for only once the object is going live; an earlier or empty handle is
  // passed on as it is and later counts as no live target.
  if (!target.IsGoingLiveOrLater()) return target;
  if (const auto* module = target.GetInterfacePlain<IModule>()) return module->GetShip();
  return target;
}

}  // namespace

// --- AimWeaponAtTarget -------------------------------------------------------

AimWeaponAtTarget::AimWeaponAtTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      physics_(weapon_services::InParents<IShipPhysics>(owner)),
      world_(weapon_services::InParents<IPhysicsSystem>(owner)),
      docking_(weapon_services::InParents<IShipDocking>(owner)),
      rig_(weapon_services::Own<IKinematicRig>(owner)),
      weapon_(weapon_services::Own<IWeaponControl>(owner)),
      hardpoint_(weapon_services::Own<IHardpoint>(owner)),
      consumer_(weapon_services::Own<IAmmoConsumer>(owner)),
      module_(weapon_services::Own<IModule>(owner)) {
  // Words past the record read 0.
  uint32_t* fields = reinterpret_cast<uint32_t*>(&parameters_);
  // Copies words 0 to 8, the nine fields of the record. Word 9 lies outside the struct, so Start
  // reads it through Param.
  for (uint32_t i = 0; i < sizeof(AimParameters) / 4; ++i) fields[i] = Param(i);
}

// Takes the slot out of the update hub before its memory goes; Stop does nothing if it has already
// run.
AimWeaponAtTarget::~AimWeaponAtTarget() { Stop(); }

bool AimWeaponAtTarget::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ == nullptr || !rig_->IsReady()) return reporter.AddReasonText("Waiting for the weapon's kinematic rig");
  return true;
}

void AimWeaponAtTarget::Start() {
  aim_.rateYaw = aim_.ratePitch = 0.0f;
  aim_.yaw = aim_.pitch = 0.0f;
  report_ = AimReport();
  float wobbleScale = 0.0f;
  if (weapon_ != nullptr) {
    // Seeding from the joints' present values makes the first update turn from where the weapon
    // stands. From zero, the joints would jump when the aim writes them back.
    AimBlock& block = weapon_->Aim();
    if (block.yaw != nullptr) aim_.yaw = WeaponAim::Wrap(block.yaw->value);
    if (block.pitch != nullptr) aim_.pitch = WeaponAim::Wrap(block.pitch->value);
    block.aimActivityFlag = Param(9) != 0;
    const WeaponItemRecord record(module_ != nullptr ? module_->GetItem() : ItemHandle());
    wobbleScale = record.Weapon<float>(kAimWobbleScale);
  }
  // Runs without a weapon too: the scale is then 0, so the wobble has no size.
  aim_.SetUpWobble(wobbleScale);
  // A spent timer and an empty ship handle make the first Gather poll the chaff at once.
  chaffPoll_ = 0.0f;
  chaff_ = false;
  chaffShip_ = GameObjectHandle();
  // A second Start without a Stop must not subscribe the same slot twice. The flag records whether
  // the hub accepted the slot, so a refused one is tried again at the next Start.
  if (!subscribed_) {
    // After the activities that give the weapon its target each frame.
    SubscriberSlot::MoveToList(slot_, gFrameUpdateHub, kPass, weapon_services::kTargetReaderList);
    subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
  }
}

void AimWeaponAtTarget::Stop() {
  if (!subscribed_) return;
  aim_.rateYaw = aim_.ratePitch = 0.0f;
  chaffShip_ = GameObjectHandle();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

// Both ends of the index range count, and the walk ends at the first launcher found deploying. A
// ship that is not going live, or has no module provider, has no chaff.
bool AimWeaponAtTarget::IsChaffActive(const GameObjectHandle& ship) {
  if (!ship.IsGoingLiveOrLater()) return false;
  const auto* modules = ship.GetInterfacePlain<IModuleProvider>();
  if (modules == nullptr) return false;
  for (int32_t i = modules->GetFirstModuleIndex(); i <= modules->GetLastModuleIndex(); ++i) {
    const GameObjectHandle module = modules->GetModuleHandle(i);
    const auto* chaff = module.IsGoingLiveOrLater() ? module.GetInterfacePlain<IChaffLauncher>() : nullptr;
    if (chaff != nullptr && chaff->IsDeploying()) return true;
  }
  return false;
}

// Needs a weapon: weapon_ is used unchecked, so Update tests it first. Whatever cannot be found
// here keeps the default from AimInputs, such as zero velocity or an identity frame.
void AimWeaponAtTarget::Gather(float dt, AimInputs* in) {
  in->dt = dt;
  // Two clocks are passed on: dt moves the wobble, while step, the time physics really advanced,
  // turns the joints.
  in->step = world_ != nullptr ? world_->GetSteppedTime() : dt;
  // Without an aim node the current firing point gives the frame, so the weapon aims along the
  // barrel in use.
  if (const KinematicOutput* node =
          weapon_->GetAimNode() != nullptr ? weapon_->GetAimNode() : weapon_->GetCurrentFiringPointNode()) {
    in->node = KinematicOutputFrame(*node);
  }
  const GameObjectHandle target = ResolvedTarget(weapon_->Aim().target);
  in->targetLive = target.IsLive();
  const auto* location = in->targetLive ? target.GetInterfacePlain<ILocation>() : nullptr;
  in->targetHasLocation = location != nullptr;
  if (location != nullptr) {
    location->GetTransform(&in->targetWorld);
    location->GetVelocity(&in->targetVelocity);
  }
  // The jitter reads the target's (or its parent's) body velocity.
  if (in->targetLive) {
    const IShipPhysics* body = target.GetInterfacePlain<IShipPhysics>();
    if (body == nullptr) {
      const GameObjectHandle parent = GameObject::ParentHandleOf(target);
      if (parent.IsGoingLiveOrLater()) body = parent.GetInterfacePlain<IShipPhysics>();
    }
    if (body != nullptr) body->GetLinearVelocity(&in->targetWorldVelocity);
  }
  // Whether the target deploys chaff, asked anew for a new target and at
  // most every 0.2 s.
  chaffPoll_ -= dt;
  // The timer restarts at 0.2 without carrying the excess over, so the period rounds up to whole
  // frames. With frames of 0.0625 s it falls to 0.1375, 0.075, 0.0125 and -0.05, and the fourth
  // frame polls, 0.25 s after the last poll.
  if (!(target == chaffShip_) || chaffPoll_ <= 0.0f) {
    chaffShip_ = target;
    chaff_ = IsChaffActive(target);
    chaffPoll_ = kChaffPollSeconds;
  }
  in->targetChaff = chaff_;
  if (physics_ != nullptr) physics_->GetLinearVelocity(&in->shipVelocity);
  const ItemHandle ammunition = consumer_ != nullptr ? consumer_->GetAmmunition() : ItemHandle();
  // Read each frame, so a change of ammunition alters the lead at once. A speed of 0 makes
  // WeaponAim point straight at the target.
  in->leadSpeed = LeadSpeedOf(hardpoint_ != nullptr ? hardpoint_->GetKindBits() : 0, WeaponItemRecord(ammunition));
  // A ship inside a station flies in the station's turning frame.
  if (docking_ != nullptr && docking_->IsInsideStation()) {
    const GameObjectHandle station = docking_->GetStation();
    const auto* bay = station.IsGoingLiveOrLater() ? station.GetInterfacePlain<IDockingBay>() : nullptr;
    if (bay != nullptr) in->frameOmega = bay->GetAngularVelocity();
  }
  in->weaponMode = weapon_->GetWeaponMode();
  const WeaponItemRecord record(module_ != nullptr ? module_->GetItem() : ItemHandle());
  in->jitter.crossingHigh = record.Weapon<float>(kJitterCrossingHigh);
  in->jitter.crossingLow = record.Weapon<float>(kJitterCrossingLow);
  in->jitter.shrinkSpeed = record.Weapon<float>(kJitterShrinkSpeed);
  in->jitter.growRate = record.Weapon<float>(kJitterGrowRate);
  in->jitter.shrinkRate = record.Weapon<float>(kJitterShrinkRate);
  in->jitter.floor = record.Weapon<float>(kJitterFloor);
  in->jitter.amplitude = record.Weapon<float>(kJitterAmplitude);
}

// The aim writes the joints and the world direction through the weapon's own aim block; only the
// on-target flag and level go back by SetAimResult.
bool AimWeaponAtTarget::Update(float dt) {
  if (weapon_ == nullptr) return false;
  AimInputs in;
  Gather(dt, &in);
  report_ = aim_.Update(parameters_, in, weapon_->Aim());
  weapon_->SetAimResult(report_.onTarget, report_.level);
  return false;
}

// --- WaitForWeaponFiring -----------------------------------------------------

WaitForWeaponFiring::WaitForWeaponFiring(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      hardpoint_(weapon_services::Own<IHardpoint>(owner)),
      weapon_(weapon_services::Own<IWeaponControl>(owner)) {}

// The previous firing state counts too, so a weapon that has only just stopped still lets the wait
// end. Without a weapon control the wait never ends.
bool WaitForWeaponFiring::IsBlocking() const {
  return weapon_ == nullptr || !(weapon_->GetFiring() || weapon_->GetWasFiring());
}

// --- WeaponHeatEffect --------------------------------------------------------

WeaponHeatEffect::WeaponHeatEffect(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PartGlowActivity(owner, block, words), plant_(weapon_services::InParents<IPowerPlant>(owner)) {
  partSlot_ = Param(0);
  // The count is taken over only if a table of that many names is found; otherwise partCount_
  // keeps the value it had.
  if (DataTable<Ptr32<const char>>(Param(0), Param(1)) != nullptr) partCount_ = Param(1);
  glow_ = GlowFromRecord(Param(2));
}

bool WeaponHeatEffect::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ == nullptr || !rig_->IsReady()) return reporter.AddReasonText("Waiting for the weapon's kinematic rig");
  return true;
}

void WeaponHeatEffect::Start() { BeginGlow(nullptr); }

bool WeaponHeatEffect::IsReadyToDestroy(ReadinessReporter& reporter) {
  return Settled() || reporter.AddReasonText("Waiting for the weapon's heat glow to leave its parts");
}

// Returns false and leaves the target unwritten when there is no plant, distributor module or
// distributor. A full capacitor gives 0.2, a half-full one 0.6 and an empty one 1.
bool WeaponHeatEffect::GlowTarget(float* target) const {
  if (plant_ == nullptr || !plant_->GetDistributorModule().IsSet()) return false;
  const IPowerDistributor* distributor = plant_->GetDistributor();
  if (distributor == nullptr) return false;
  *target = TargetFor(distributor->ChargeFraction(0));
  return true;
}
