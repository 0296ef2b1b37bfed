/*
 * Turns each fire request into a snapshot of the weapon and ship, a scattered direction per shot,
 * and a request to the impact factory or the prototype spawner, followed by heat, effects and
 * round use. Continuous beams and launched munitions outlive the request: they are kept in two
 * lists that the frame update works through, while a second pass moves the beam effects.
 * Activation reads the ammunition's beam words into a shared support block, and projectile and
 * beam requests carry a pointer to that block, so it has to live as long as the emitter.
 */
#include "game/weapons/munition_emitter.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/space_ship.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "game/weapons/weapon_records.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/maths/scalar_functions.h"

using namespace WeaponLayout;

namespace {

// Each pass belongs to one slot; subscribing and unsubscribing must name the same pair.
const UpdatePass<MunitionEmitter, &MunitionEmitter::updateSlot_, float, &MunitionEmitter::FrameUpdate> kEmitterPass;
const UpdatePass<MunitionEmitter, &MunitionEmitter::effectSlot_, float, &MunitionEmitter::EffectFrameUpdate>
    kEmitterEffectPass;

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kSpreadHalfTurn = 3.14159265f;

// A missing node gives the identity, so a weapon without a firing point shoots from the origin
// along the unturned axes.
oMatrix44 WorldOf(const KinematicOutput* node) {
  if (node == nullptr) return oMatrix44::Identity();
  return KinematicOutputFrame(*node);
}

// The spread rows turned into the orientation's axes.
oMatrix44 Combine(const oMatrix33& spread, const oMatrix44& orientation) {
  // Starting from the orientation keeps its translation; only the three axes are replaced. An
  // identity spread gives the orientation's own axes back.
  oMatrix44 r = orientation;
  for (int i = 0; i < 3; ++i) r.rows[i] = orientation.TransformVector(spread.rows[i]);
  return r;
}

}  // namespace

oMatrix33 SpreadRotation(float theta, float phi) {
  oMatrix33 m = oMatrix33::Identity();
  m.RotateZ(oVector4::Splat(theta));
  m.RotateX(oVector4::Splat(phi));
  return m;
}

float SpreadTilt(float u, float exponent, float angleDegrees) {
  // The exponent shapes the scatter inside the cone. With u = 0.25 and an angle of 4 degrees,
  // exponent 2 gives 0.0625 * 4 = 0.25 degrees (about 0.0044 radians), close to the axis, while
  // exponent 0.5 gives 2 degrees.
  const float tilt = std::pow(u, exponent) * angleDegrees * kDegreesToRadians;
  // A u of 0 with a negative exponent makes pow infinite; such a shot goes straight ahead instead
  // of carrying a broken matrix onwards.
  return std::isfinite(tilt) ? tilt : 0.0f;
}

// Corrects for a muzzle mounted beside the aim line. With the aim point at the origin, the muzzle
// at (2, 0, 0), both facing +z, and the target at (0, 0, 100), the range is 100, the meeting point
// is (0, 0, 100), and the axes turn inwards by about 1.1 degrees. The target supplies only its
// distance: one that lies off the aim line does not pull the shot towards it.
void ConvergeOnAimLine(oMatrix44* matrix, oVector4 aimPoint, oVector4 target) {
  const float range = Length3f(aimPoint - target);
  const oVector4 point = aimPoint + oVector4::Splat(range) * matrix->rows[2];
  const oVector4 toPoint = point - matrix->translation;
  // The direction in the matrix's own axes (its rows are orthonormal).
  oVector4 local(Dot3f(toPoint, matrix->rows[0]), Dot3f(toPoint, matrix->rows[1]), Dot3f(toPoint, matrix->rows[2]),
                 0.0f);
  const float length = Length3f(local);
  // When the meeting point falls on the muzzle, or the numbers are not finite, there is no
  // direction to normalise; the local forward axis leaves the shot heading as it was.
  local = length > 0.0f && std::isfinite(length) ? local * oVector4::Splat(1.0f / length)
                                                 : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  oMatrix33 turn;
  turn.SetBasisFromZ(local);
  // Collected in a separate matrix because TransformVector reads the rows being replaced; writing
  // them in place would turn the later axes by already changed ones.
  oMatrix33 turned;
  for (int i = 0; i < 3; ++i) turned.rows[i] = matrix->TransformVector(turn.rows[i]);
  for (int i = 0; i < 3; ++i) matrix->rows[i] = turned.rows[i];
}

MunitionEmitter::MunitionEmitter(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  // The weapon's own interfaces are looked up on the owner, those of the ship and its surroundings
  // further up through the parents.
  owner->Resolve(module_.ref);
  owner->Resolve(heat_.ref);
  owner->Resolve(weapon_.ref);
  owner->Resolve(hardpoint_.ref);
  owner->Resolve(consumer_.ref);
  owner->Resolve(magazine_.ref);
  owner->ResolveInParents(control_.ref);
  owner->ResolveInParents(physics_.ref);
  owner->ResolveInParents(effects_.ref);
  owner->ResolveInParents(impacts_.ref);
  owner->ResolveInParents(ship_.ref);
}

MunitionEmitter::~MunitionEmitter() {
  // Unsubscribes first, so that neither frame pass stays registered while the beams are torn down.
  OnDeactivated();
  // StopBeam erases from beams_, which would invalidate an iterator over the map, so the ids are
  // copied out before the first stop.
  std::vector<int32_t> ids;
  for (const auto& [id, beam] : beams_) ids.push_back(id);
  for (int32_t id : ids) StopBeam(id);
}

void MunitionEmitter::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMunitionEmitter>(registry, this, clearing);
  RegisterInterface<ILauncherFaults>(registry, this, clearing);
}

bool MunitionEmitter::ReadinessPhase2(ReadinessReporter& reporter) {
  const IShipControl* control = control_.Get();
  // Only a ship flown by the local player has to wait for its cockpit camera; for others the phase
  // passes at once and cockpitNode_ is not looked up.
  if (control == nullptr || !control->IsFlownByLocalPlayer()) return true;
  const ISpaceShip* ship = ship_.Get();
  // Zero stands for no node yet, which also covers a missing ship interface, and the node is asked
  // for again on each call.
  cockpitNode_ = ship != nullptr ? ship->GetCockpitCameraNode() : 0;
  if (cockpitNode_ != 0) return true;
  return reporter.AddReasonText("Waiting for the ship's cockpit camera node");
}

bool MunitionEmitter::ReadinessPhase4(ReadinessReporter& reporter) {
  if (!beamSetUp_) {
    beamSetUp_ = true;
    beamSupport_.ready = true;
  }
  return beamSupport_.ready || reporter.AddReasonText("Waiting for the weapon's beam support");
}

void MunitionEmitter::OnActivated() {
  const ItemHandle ammunition = Ammunition();
  if (!ammunition.IsEmpty()) {
    const WeaponItemRecord record(ammunition);
    // The projectile record's beam words lie past its projectile values.
    constexpr uint32_t kBeamFirst = 196;
    constexpr uint32_t kBeamSecond = 192;
    // The length passed is 196 + 4 = 200 bytes, which reaches past both words, as the second lies
    // lower, at 192. Without such a record, the support block stays as it was.
    if (const uint8_t* r = record.Record().BlockArray(ModuleItemLayout::kAmmunitionRecord, kAmmoProjectileRecord,
                                                      kAmmoRecordBytes, kBeamFirst + 4)) {
      std::memcpy(&beamSupport_.first, r + kBeamFirst, 4);
      std::memcpy(&beamSupport_.second, r + kBeamSecond, 4);
      beamSupport_.configured = true;
    }
  }
  // The flag keeps a repeated activation from subscribing twice and lets the destructor call
  // OnDeactivated again after an ordinary deactivation.
  if (!subscribed_) {
    SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kEmitterPass);
    SubscriberSlot::SubscribeFrameUpdate(effectSlot_, kEmitterEffectPass);
    subscribed_ = true;
  }
}

void MunitionEmitter::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kEmitterPass);
  SubscriberSlot::UnsubscribeFrameUpdate(effectSlot_, kEmitterEffectPass);
  subscribed_ = false;
}

ItemHandle MunitionEmitter::Ammunition() const {
  const IAmmoConsumer* consumer = consumer_.Get();
  return consumer != nullptr ? consumer->GetAmmunition() : ItemHandle();
}

ItemHandle MunitionEmitter::Item() const {
  const IModule* module = module_.Get();
  return module != nullptr ? module->GetItem() : ItemHandle();
}

// The item is fetched anew for each value and nothing is cached, so a read follows whatever item
// the module reports at that moment.
float MunitionEmitter::WeaponFloat(uint32_t offset) const { return WeaponItemRecord(Item()).Weapon<float>(offset); }

uint32_t MunitionEmitter::WeaponWord(uint32_t offset) const {
  return WeaponItemRecord(Item()).Weapon<uint32_t>(offset);
}

const char* MunitionEmitter::MuzzleEffect() const {
  const ItemHandle item = Item();
  if (item.IsEmpty()) return nullptr;
  const char* name =
      ModuleItemRecord(item).BlockText(ModuleItemLayout::kWeaponRecord, kMuzzleEffect, kMuzzleEffect + 4);
  // An empty name is turned into null, so callers need only the one test before using the effect.
  return name != nullptr && name[0] != '\0' ? name : nullptr;
}

void MunitionEmitter::AddHeat(float heat) {
  if (IModuleHeat* moduleHeat = heat_.Get()) moduleHeat->AddHeat(heat);
}

oVector4 MunitionEmitter::ShipVelocity() const {
  oVector4 velocity = oVector4::Zero();
  if (const IShipPhysics* physics = physics_.Get()) physics->GetLinearVelocity(&velocity);
  return velocity;
}

// Gathers what a shot needs at the moment of firing. The fire methods take it once per request, so
// all shots of a volley share the same firing point, velocity and target.
ShotContext MunitionEmitter::BuildContext() const {
  ShotContext context;
  const GameObjectHandle self = GetOwnerHandle();
  context.authority = self.HasLocalAuthority();
  context.ammunition = Ammunition();
  const IWeaponControl* weapon = weapon_.Get();
  context.firingNode = weapon != nullptr ? weapon->GetCurrentFiringPointNode() : nullptr;
  context.firingPoint = WorldOf(context.firingNode);
  context.shipVelocity = ShipVelocity();
  // Impacts read the damage scale, trigger and impact mix from the
  // hardpoint and report what they strike to it.
  context.source = self;
  // The firing ship is the nearest object at or above the weapon that is a
  // ship: a ship hangs below its location, whose other ships its shots
  // must not take for their own. Without one, the tree's root.
  if (const GameObject* ship = OwningShipOf(GetOwner())) context.ship = ship->Handle();
  if (const IShipControl* control = control_.Get()) {
    // The pilot is filled in only on the machine with authority over the weapon; elsewhere the
    // handle keeps its default, while playerPiloted is set either way.
    if (context.authority) context.pilot = control->pilot;
    context.playerPiloted = control->IsFlownByLocalPlayer();
  }
  if (weapon != nullptr && WeaponWord(kShootOwnTarget) != 0) context.target = weapon_.Get()->Aim().target;
  // The firing point's frame must be in place before ShotOrientation, which turns the matrix it is
  // given and leaves it alone when the weapon does not aim at its target.
  context.orientation = context.firingPoint;
  ShotOrientation(&context.orientation);
  return context;
}

oMatrix33 MunitionEmitter::RandomSpread() const {
  IWeaponControl* weapon = weapon_.Get();
  if (weapon != nullptr && weapon->Aim().explicitSpread) {
    // Explicit angles are taken as radians, theta first and then phi, and bypass the weapon's
    // spread angle and exponent.
    return SpreadRotation(weapon->Aim().spreadAngles[0], weapon->Aim().spreadAngles[1]);
  }
  // Theta covers the full turn from -pi to pi, so shots scatter evenly around the axis; how far
  // they stray from it is decided by the tilt alone.
  const float theta = RandomScalarRange(oVector4::Splat(-kSpreadHalfTurn), oVector4::Splat(kSpreadHalfTurn)).x();
  const float u = RandomScalar(oVector4::Splat(1.0f)).x();
  return SpreadRotation(theta, SpreadTilt(u, WeaponFloat(kSpreadExponent), WeaponFloat(kSpreadAngle)));
}

void MunitionEmitter::ShotOrientation(oMatrix44* matrix) const {
  if (matrix == nullptr || WeaponWord(kAimAtTarget) == 0) return;
  IWeaponControl* weapon = weapon_.Get();
  if (weapon == nullptr) return;
  const GameObjectHandle target = weapon->Aim().target;
  if (!target.IsLive()) return;
  oMatrix44 targetWorld = oMatrix44::Identity();
  if (const auto* location = target.GetInterfacePlain<ILocation>()) location->GetTransform(&targetWorld);
  const KinematicOutput* node = weapon->GetAimNode();
  // Without an aim node the aim line starts at the matrix's own origin. The meeting point then
  // lies on its own forward axis, and the heading does not change.
  const oVector4 aimPoint = node != nullptr ? WorldOf(node).translation : matrix->translation;
  ConvergeOnAimLine(matrix, aimPoint, targetWorld.translation);
}

void MunitionEmitter::FireVolley() {
  const ShotContext context = BuildContext();
  const ItemHandle ammunition = context.ammunition;
  ShotRequest shot;
  shot.item = Item();
  shot.parameter = ammunition.IsEmpty() ? 0 : WeaponItemRecord(ammunition).Ammunition<uint32_t>(kAmmoVolleyParameter);
  shot.beam = &beamSupport_;
  const uint32_t volley = WeaponWord(kShotsPerVolley);
  IImpactFactory* impacts = impacts_.Get();
  // A missing factory skips the shots but not the bookkeeping below, which runs once per volley: a
  // volley of 6 makes six impacts, yet adds heat once and calls UseRound once.
  for (uint32_t i = 0; i < volley && impacts != nullptr; ++i) {
    // The spread is drawn anew for each shot; with explicit angles all shots of the volley take
    // the same direction.
    shot.direction = Combine(RandomSpread(), context.orientation);
    impacts->CreateProjectileImpact(context, shot);
  }
  AddHeat(WeaponFloat(kHeatPerShot));
  IWeaponControl* weapon = weapon_.Get();
  if (weapon == nullptr) return;
  weapon->KickRecoil();
  if (const char* effect = MuzzleEffect()) weapon->AddEffect(effect);
  weapon->FireShot();
  weapon->UseRound();
  weapon->SetFiring(true);
}

void MunitionEmitter::FireSingle(float duration) {
  const ShotContext context = BuildContext();
  ShotRequest shot;
  shot.item = Item();
  shot.parameter = context.ammunition.IsEmpty()
                       ? 0
                       : WeaponItemRecord(context.ammunition).Ammunition<uint32_t>(kAmmoSingleParameter);
  shot.speed = WeaponFloat(kShotValue);
  shot.direction = Combine(RandomSpread(), context.orientation);
  shot.duration = duration;
  shot.pulse = true;
  shot.beam = &beamSupport_;
  IImpactFactory* impacts = impacts_.Get();
  IBeamObject* beam = impacts != nullptr ? impacts->CreateBeamImpact(context, shot) : nullptr;
  IWeaponControl* weapon = weapon_.Get();
  if (weapon != nullptr) {
    if (const char* effect = MuzzleEffect()) weapon->AddEffect(effect);
    weapon->UseRound();
  }
  AddHeat(WeaponFloat(kHeatPerShot));
  if (weapon != nullptr) weapon->FireShot();
  // This beam is not entered in beams_, so Update and StopBeam do not reach it; its remaining time
  // is cleared here instead.
  if (beam != nullptr && beam->RemainingTime() > 0.0f) beam->SetRemainingTime(0.0f);
  if (weapon != nullptr) weapon->SetFiring(true);
}

int32_t MunitionEmitter::StartBeam(float duration) {
  const ShotContext context = BuildContext();
  ShotRequest shot;
  shot.item = Item();
  shot.parameter = context.ammunition.IsEmpty()
                       ? 0
                       : WeaponItemRecord(context.ammunition).Ammunition<uint32_t>(kAmmoSingleParameter);
  shot.speed = WeaponFloat(kShotValue);
  shot.direction = Combine(RandomSpread(), context.orientation);
  shot.duration = duration;
  shot.beam = &beamSupport_;
  IImpactFactory* impacts = impacts_.Get();
  IBeamObject* object = impacts != nullptr ? impacts->CreateBeamImpact(context, shot) : nullptr;
  IWeaponControl* weapon = weapon_.Get();
  const char* effect = MuzzleEffect();
  if (weapon != nullptr) {
    if (effect != nullptr) weapon->AddEffect(effect);
    weapon->UseRound();
  }
  // Charges the heat value as a rate over the given duration: 10 for 0.1 seconds adds 1. Update
  // goes on charging at the same rate from the next frame.
  AddHeat(WeaponFloat(kHeatPerShot) * duration);
  if (weapon != nullptr) weapon->FireShot();
  // Ids count up from 1 and are not handed out again after a stop, so an old id cannot end a newer
  // beam.
  beamCount_ += 1;
  Beam beam;
  beam.object = object;
  if (effect != nullptr) {
    if (IEffectService* effects = effects_.Get()) {
      beam.effect = effects->CreateEffectInstance(effect, context.firingPoint);
    }
  }
  // Entered even when no beam object was made: the returned id still works with StopBeam, and the
  // entry counts as burning for heat and the firing flag.
  beams_[beamCount_] = beam;
  if (weapon != nullptr) weapon->SetFiring(true);
  return beamCount_;
}

void MunitionEmitter::StopBeam(int32_t id) {
  auto it = beams_.find(id);
  // An unknown id, or one already stopped, is ignored.
  if (it == beams_.end()) return;
  if (IEffectInstance* effect = it->second.effect) effect->SetVisible(false);
  if (IBeamObject* object = it->second.object; object != nullptr && !object->IsStopped()) object->Stop();
  // The pointer is taken out before the erase, which ends the life of the map entry. The emitter
  // releases the effect instance itself, whereas the beam object is only told to stop.
  IEffectInstance* effect = it->second.effect;
  beams_.erase(it);
  if (effect != nullptr) effect->Release();
}

void MunitionEmitter::LaunchMunitions() {
  const ShotContext context = BuildContext();
  const ItemHandle ammunition = context.ammunition;
  const char* name = ammunition.IsEmpty() ? nullptr
                                          : ModuleItemRecord(ammunition)
                                                .BlockText(ModuleItemLayout::kAmmunitionRecord, kAmmoHeatsinkResource,
                                                           kAmmoHeatsinkResource + 4);
  IMagazine* magazine = magazine_.Get();
  IWeaponControl* weapon = weapon_.Get();
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  const bool online = flow != nullptr && flow->IsOnline();
  GameObjectHandle target;
  // A target is passed on only while the aim is on it and it is Live; otherwise the munitions get
  // an empty handle.
  if (weapon != nullptr && weapon->Aim().onTarget && weapon->Aim().target.IsLive()) target = weapon->Aim().target;
  // At most the rounds loaded now: a magazine that a round does not empty
  // would never end the launch.
  const int32_t loaded = magazine != nullptr ? magazine->RoundsLoaded() : 0;
  for (int32_t launched = 0; launched < loaded && magazine->RoundsLoaded() > 0; ++launched) {
    // Read again for each round, because NextFiringPoint below moves the weapon on between
    // launches.
    const KinematicOutput* node = weapon != nullptr ? weapon->GetCurrentFiringPointNode() : nullptr;
    GameObjectHandle object;
    if (name != nullptr && name[0] != '\0' && spawner != nullptr) {
      // A munition flies in the ship's location, not on the ship.
      object = spawner->CreateObject(name, !online, GameObject::ParentHandleOf(context.ship));
    }
    auto* launch = object.IsSet() ? object.GetInterfacePlain<IMunitionLaunch>() : nullptr;
    if (launch == nullptr) {
      // A munition that cannot be made ends the launch; its round stays.
      ReportToChannel(kReportWarning, 0,
                      oStringA::FromFormat("Weapon %s could not launch munition %s", Item().GetName().Text(),
                                           name != nullptr ? name : "(none)"),
                      "MunitionEmitter");
      if (object.IsSet()) object.KillObject(0);
      break;
    }
    // The munition gets its ammunition, heading, shooter, velocity and target before it is added
    // to any session or told to go live.
    launch->SetAmmunition(ammunition);
    launch->SetOrientation(Combine(RandomSpread(), context.orientation));
    launch->SetLaunchNode(node);
    launch->SetShooter(context.ship, context.pilot);
    launch->SetVelocity(context.shipVelocity);
    launch->SetTarget(target);
    launch->SetLauncher(GetOwnerHandle());
    if (online && !object.IsNullOrLocalOnly()) {
      if (const std::vector<Session*>* sessions = context.ship.GetEntryMember()) {
        // Iterates over a copy, so that a change to the ship's session list during AddObject
        // cannot disturb the loop.
        const std::vector<Session*> joined = *sessions;
        for (Session* session : joined) session->AddObject(object);
      }
    }
    if (GameObject* spawned = GameObject::FromHandle(object)) spawned->GoLive();
    // Keeps the node this munition left from, so Update can hold it there even after the weapon
    // has moved to another firing point.
    munitions_.push_back({node, object, oMatrix44::Identity(), false});
    if (weapon != nullptr) {
      weapon->KickRecoil();
      weapon->UseRound();
    }
    // Advances only when another round will follow: with 3 loaded and one used per launch, the
    // firing point moves after the first and second, not after the third.
    if (weapon != nullptr && launched + 1 < loaded && magazine->RoundsLoaded() > 0) weapon->NextFiringPoint();
  }
  // Added once per request, however many munitions left.
  AddHeat(WeaponFloat(kHeatPerShot));
  if (weapon != nullptr) weapon->SetFiring(true);
}

bool MunitionEmitter::GetCurrentRound(Round* out) const {
  const MunitionItemRecord record(Ammunition());
  if (out == nullptr || !record.IsPresent()) return false;
  out->flags = record.Word(MunitionLayout::kContactFlag);
  out->damage = record.Damage();
  return true;
}

void MunitionEmitter::ResetLauncher() {
  IWeaponControl* weapon = weapon_.Get();
  if (weapon == nullptr) return;
  weapon->UseRound();
  weapon->SetFireState(0);
}

bool MunitionEmitter::GetDummyTiming(float* time, float* rate) const {
  MunitionFlightData flight;
  // Every check comes before the first write, so on false both outputs keep their values.
  if (time == nullptr || rate == nullptr || !MunitionItemRecord(Ammunition()).Flight(&flight)) return false;
  *time = flight.burnLimit;
  *rate = flight.burnRate;
  return true;
}

bool MunitionEmitter::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

bool MunitionEmitter::EffectFrameUpdate(float) {
  EffectUpdate();
  return false;
}

void MunitionEmitter::Update(float dt) {
  const oVector4 velocity = ShipVelocity();
  // The index moves on only when an entry is kept; after an erase the next entry has already slid
  // into place i.
  for (size_t i = 0; i < munitions_.size();) {
    Munition& munition = munitions_[i];
    const int32_t state = munition.object.GetState();
    if (state == NetObjectRecord::kAwaitingReadyToGoLive || state == NetObjectRecord::kGoingLive) {
      const oMatrix44 node = WorldOf(munition.node);
      oMatrix44 placed = node;
      // A node at z = 10 facing +z holds its munition at z = 12.
      placed.translation = node.translation + oVector4::Splat(kLaunchLead) * node.rows[2];
      // Compares the bytes with the last placement, so a munition on a resting node is not sent
      // the same transform each frame. The first placement goes out regardless.
      const bool moved = !munition.hasPlaced || std::memcmp(&placed, &munition.placed, sizeof placed) != 0;
      auto* launch = static_cast<IMunitionLaunch*>(munition.object.QueryInterface(InterfaceIdFor<IMunitionLaunch>()));
      if (moved && launch != nullptr) launch->SetTransform(placed, velocity);
      munition.placed = placed;
      munition.hasPlaced = true;
      ++i;
      continue;
    }
    // Listeners hear of a munition once, when it is found Live, and it is then dropped from the
    // list. One in any other state, such as already destroyed, is dropped without notice.
    if (state == NetObjectRecord::kLive) {
      if (IWeaponControl* weapon = weapon_.Get()) weapon->NotifyListeners(munition.object);
    }
    munitions_.erase(munitions_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  const float perSecond = WeaponFloat(kHeatPerShot);
  for (auto& [id, beam] : beams_) {
    // Charged for each beam: two beams at 10 per second over a frame of 0.02 seconds add 0.4.
    AddHeat(perSecond * dt);
    if (beam.object != nullptr && beam.object->RemainingTime() > 0.0f) beam.object->SetRemainingTime(0.0f);
  }
  // The flag set by a volley, single shot or launch therefore lasts only until the next update,
  // unless a beam is burning.
  if (IWeaponControl* weapon = weapon_.Get()) weapon->SetFiring(!beams_.empty());
}

void MunitionEmitter::EffectUpdate() {
  for (auto& [id, beam] : beams_) {
    // Keeps the muzzle effect on the beam's moving source; an entry lacking either the effect or
    // the beam object is passed over.
    if (beam.effect != nullptr && beam.object != nullptr) beam.effect->SetTransform(beam.object->SourceTransform());
  }
}
