/*
 * Puts equipment faults into effect as activities that read their figures from a block of data
 * words and act through interfaces looked up on the owner. The faults split into two kinds: some
 * do their work in a single call to Start, while the lasting ones subscribe Update to the frame
 * pass and return true from it once the fault is over. Interfaces are looked up once, in the
 * constructor, and may be missing, so later code tests the pointers before using them. What Start
 * changes on a weapon, launcher or generator is mostly undone in Stop, and the destructors of the
 * lasting faults drop the subscription again. The two launcher faults that follow launched objects
 * also register as listeners on the weapon control and work on each object as it is reported.
 */
#include "game/cockpit/malfunction_activities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/debris.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/launcher_faults.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/munition_records.h"
#include "game/interfaces/owner_audio.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/weapon_audio_state.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/serialisation/random.h"

namespace malfunctions {

// Uses the first three lanes only, so a translation's fourth lane never leaks into a length or a
// projection.
float Dot(const oVector4& a, const oVector4& b) {
  return a.Lane(0) * b.Lane(0) + a.Lane(1) * b.Lane(1) + a.Lane(2) * b.Lane(2);
}

// Right-handed order matters to Turned: Cross of (0,0,1) and (1,0,0) gives (0,1,0). Swapping the
// arguments would reverse the turn.
oVector4 Cross(const oVector4& a, const oVector4& b) {
  return oVector4(a.Lane(1) * b.Lane(2) - a.Lane(2) * b.Lane(1), a.Lane(2) * b.Lane(0) - a.Lane(0) * b.Lane(2),
                  a.Lane(0) * b.Lane(1) - a.Lane(1) * b.Lane(0), 0.0f);
}

// The fourth lane of the result is always 0, whatever v carried, so scaling by 1 serves to strip
// that lane.
oVector4 Along(const oVector4& v, float s) { return oVector4(v.Lane(0) * s, v.Lane(1) * s, v.Lane(2) * s, 0.0f); }

oVector4 Sum(const oVector4& a, const oVector4& b) {
  return oVector4(a.Lane(0) + b.Lane(0), a.Lane(1) + b.Lane(1), a.Lane(2) + b.Lane(2), 0.0f);
}

// A rig node's world transform: its local rows carried by its part.
oMatrix44 PartWorld(const KinematicOutput& node) {
  // With no part transform the node's local matrix is taken as the world one.
  if (node.partWorld == nullptr) return node.local;
  oMatrix44 world;
  // The rows are directions and the translation is a point, hence the two different transforms;
  // sending a row through TransformPoint would add the part's position to an axis.
  for (int r = 0; r < 3; ++r) world.rows[r] = node.partWorld->TransformVector(node.local.rows[r]);
  world.translation = node.partWorld->TransformPoint(node.local.translation);
  return world;
}

// The round's damage, its six amounts times the factor, dealt to the ship
// by itself.
void DealRound(IDamageable* ship, const DamageParams& damage, float factor) {
  if (ship == nullptr) return;
  // Scaling happens on a copy, so the caller's round keeps its own amounts and can be dealt again
  // with another factor.
  DamageParams scaled = damage;
  for (float& amount : scaled.amounts) amount *= factor;
  ship->AddDose(DamageInfo(scaled), 0);
}

// The ship's own damage receiver: that of the nearest object at or above
// the owner's that is a ship, not the receiver of the faulty module
// itself; for an owner outside any object, the owner's.
IDamageable* ShipReceiverOf(IActivityOwner* owner) {
  if (owner == nullptr) return nullptr;
  const ComponentBase* component = owner->GetComponent();
  if (GameObject* object = component != nullptr ? component->GetOwner() : nullptr) {
    GameObject* ship = GameObject::FindUpwardsWithInterface(object, InterfaceIdFor<ISpaceShip>());
    // Once a ship is found its answer is final, even if it is null. The owner's own receiver is
    // used only when no ship was found, which includes an owner whose object has no ship at or
    // above it.
    if (ship != nullptr) return static_cast<IDamageable*>(ship->ProvideInterface(InterfaceIdFor<IDamageable>()));
  }
  return owner->LookupInterface<IDamageable>();
}

}  // namespace malfunctions

// ---- ScramblingPowerDistributionActivity ----

const UpdatePassInvoker& ScramblingPowerDistributionActivity::PassKey() {
  static const UpdatePass<ScramblingPowerDistributionActivity, &ScramblingPowerDistributionActivity::slot_, float,
                          &ScramblingPowerDistributionActivity::Update>
      key;
  return key;
}

ScramblingPowerDistributionActivity::ScramblingPowerDistributionActivity(IActivityOwner* owner, const uint32_t* block,
                                                                         uint32_t words)
    : Activity(owner, block, words) {
  period_ = ParamFloat(0);
  if (owner == nullptr) return;
  distributor_ = owner->LookupInterface<IPowerDistributor>();
  // An owner that is not itself a distributor may be a power plant that has one, so the plant is
  // asked second. If neither is there the activity still runs, but has no channels to change.
  if (distributor_ == nullptr) {
    if (auto* plant = owner->LookupInterface<IPowerPlant>()) distributor_ = plant->GetDistributor();
  }
}

ScramblingPowerDistributionActivity::~ScramblingPowerDistributionActivity() {
  // The frame pass must not keep a slot that belongs to a destroyed object, so the subscription is
  // dropped here even if OnStopping was not called first.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

void ScramblingPowerDistributionActivity::OnStarted() { SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey()); }

void ScramblingPowerDistributionActivity::OnStopping() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool ScramblingPowerDistributionActivity::Update(float dt) {
  timer_ += dt;
  // A period not above 0 (or not a number) would make the remainder a NaN
  // and scramble every frame: it scrambles nothing.
  if (!(period_ > 0.0f)) return false;
  // Below the period fmod returns the timer unchanged, which means nothing is due yet. With a
  // period of 2, a timer of 1.9 and a frame of 0.2 the timer reaches 2.1, the rest is 0.1, and a
  // scramble happens with 0.1 carried over. A frame that spans several periods still gives one
  // scramble, since only the remainder is kept.
  const float rest = std::fmod(timer_, period_);
  if (rest == timer_) return false;
  timer_ = rest;
  ++scrambles_;
  const uint32_t channels = distributor_ != nullptr ? distributor_->ChannelCount() : 0;
  const int32_t steps = RandomIntRange(kFewestSteps, kMostSteps);
  // Each step draws its channel afresh, so one channel can be raised several times in a scramble.
  // The channels test keeps the upper bound below from becoming -1 when there is no distributor or
  // it has no channels.
  for (int32_t i = 0; i < steps && channels > 0; ++i) {
    distributor_->PipUp(RandomIntRange(0, static_cast<int32_t>(channels) - 1));
    ++steps_;
  }
  return false;
}

// ---- GlassBlowout ----

GlassBlowout::GlassBlowout(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  // A zero word means no item name was given, which is allowed. A word that is not zero but yields
  // no text is refused. Piece and part names in the table follow the same rule.
  const char* itemName = Param(0) != 0 ? DataText(Param(0)) : nullptr;
  if (Param(0) != 0 && itemName == nullptr) Refuse("the item name is not whole inside the data");
  const uint32_t count = Param(2);
  // With a count of zero the table word is not looked at, so an empty blowout is valid whatever
  // that word holds.
  const auto* table = count != 0 ? DataTable<GlassPiece>(Param(1), count) : nullptr;
  if (count != 0 && table == nullptr) Refuse("the piece table leaves the data");
  for (uint32_t i = 0; table != nullptr && i < count; ++i) {
    const char* name = table[i].pieceName != 0 ? DataText(table[i].pieceName) : nullptr;
    const char* part = table[i].partName != 0 ? DataText(table[i].partName) : nullptr;
    if ((table[i].pieceName != 0 && name == nullptr) || (table[i].partName != 0 && part == nullptr)) {
      Refuse("a piece's name is not whole inside the data");
      break;
    }
    pieces_.push_back({name, part});
  }
  vector_ = oVector4(ParamFloat(3), ParamFloat(4), ParamFloat(5), 0.0f);
  mode_ = static_cast<int32_t>(Param(6));
  speed_ = ParamFloat(7);
  spread_ = ParamFloat(8);
  spin_ = ParamFloat(9);
  // One bad entry voids the whole list, including the pieces read before it, so Start has nothing
  // to spawn rather than the front part of a damaged table.
  if (refused_ != nullptr) pieces_.clear();
  if (owner == nullptr) return;
  rig_ = owner->LookupInterface<IKinematicRig>();
  location_ = owner->LookupInterface<ILocation>();
  spawner_ = owner->LookupInterface<IDebrisSpawner>();
  supercruise_ = owner->LookupInterface<ISupercruise>();
  const auto* items = owner->LookupInterface<IItemDatabase>();
  if (items != nullptr && itemName != nullptr) item_ = items->FindItem(itemName);
}

// The rig supplies the positions the pieces start from, so its own report decides readiness once
// it is bound.
bool GlassBlowout::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
  return rig_->ReportState();
}

// Works in the ship's own axes. Mode 0 takes the vector as a direction scaled by speed, without
// normalising it. Mode 1 takes it as a point the pieces fly away from at exactly that speed:
// vector (0,0,-2), local (0,0,1) and speed 5 give an away of (0,0,3) and a result of (0,0,5). An
// all-zero vector gives no ejection in either mode, and so does any other mode.
oVector4 GlassBlowout::EjectionVelocity(int32_t mode, const oVector4& vector, float speed, const oVector4& local) {
  if (vector.Lane(0) == 0.0f && vector.Lane(1) == 0.0f && vector.Lane(2) == 0.0f) return oVector4::Zero();
  if (mode == 0) return malfunctions::Along(vector, speed);
  if (mode != 1) return oVector4::Zero();
  const oVector4 away(local.Lane(0) - vector.Lane(0), local.Lane(1) - vector.Lane(1), local.Lane(2) - vector.Lane(2),
                      0.0f);
  const float length = std::sqrt(malfunctions::Dot(away, away));
  oVector4 unit = malfunctions::Along(away, 1.0f / length);
  // A piece lying exactly on the point has length 0, and 0 times infinity makes the unit NaN. It
  // is then sent along the ship's third axis, since a NaN velocity would otherwise reach the
  // spawner.
  if (!(length > 0.0f) || !std::isfinite(unit.Lane(0)) || !std::isfinite(unit.Lane(1)) ||
      !std::isfinite(unit.Lane(2))) {
    unit = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  }
  return malfunctions::Along(unit, speed);
}

// Rodrigues' rotation: the part of v along the axis stays and the rest turns by the angle, in
// radians. The axis must have unit length, or the result is scaled as well as turned. Turning
// (1,0,0) about (0,0,1) by a quarter turn gives (0,1,0).
oVector4 GlassBlowout::Turned(const oVector4& v, const oVector4& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const oVector4 a = malfunctions::Along(v, c);
  const oVector4 b = malfunctions::Along(malfunctions::Cross(axis, v), s);
  const oVector4 d = malfunctions::Along(axis, malfunctions::Dot(axis, v) * (1.0f - c));
  return malfunctions::Sum(malfunctions::Sum(a, b), d);
}

void GlassBlowout::Start() {
  using malfunctions::Along;
  using malfunctions::Sum;
  // The blowout is a single burst, so a spawner that is not ready at this moment, or a ship in
  // supercruise, means no pieces at all for this start.
  if (spawner_ == nullptr || !spawner_->IsReady()) return;
  if (supercruise_ != nullptr && supercruise_->IsSupercruising()) return;
  oMatrix44 ship = oMatrix44::Identity();
  oVector4 shipVelocity = oVector4::Zero();
  if (location_ != nullptr) {
    location_->GetTransform(&ship);
    location_->GetVelocity(&shipVelocity);
  }
  // Scaling by 1 clears the fourth lane of whatever the location wrote.
  shipVelocity = Along(shipVelocity, 1.0f);
  for (const Piece& piece : pieces_) {
    const KinematicOutput* node = rig_ != nullptr && piece.part != nullptr ? rig_->FindOutput(piece.part) : nullptr;
    oMatrix44 world = node != nullptr ? malfunctions::PartWorld(*node) : oMatrix44::Identity();
    if (node == nullptr) world.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);

    oVector4 spin = oVector4::Zero();
    // The random axis is given a rate between 1 and spin_: with spin_ at 3 and a draw of 0.5 the
    // rate is 1 + 0.5 * 2 = 2. At zero or below the pieces do not spin.
    if (spin_ > 0.0f) spin = Along(RandomUnitVector3(), 1.0f + RandomUnit() * (spin_ - 1.0f));

    const oVector4 offset(world.translation.Lane(0) - ship.translation.Lane(0),
                          world.translation.Lane(1) - ship.translation.Lane(1),
                          world.translation.Lane(2) - ship.translation.Lane(2), 0.0f);
    // Projecting the world offset on the ship's rows gives the piece's place in ship axes, the
    // space EjectionVelocity expects. This relies on the rows being perpendicular and of unit
    // length.
    const oVector4 local(malfunctions::Dot(offset, ship.rows[0]), malfunctions::Dot(offset, ship.rows[1]),
                         malfunctions::Dot(offset, ship.rows[2]), 0.0f);
    const oVector4 own = EjectionVelocity(mode_, vector_, speed_, local);
    // Takes the ejection back from ship axes to world axes. If the ship's third row is (1,0,0), an
    // own velocity of (0,0,5) becomes (5,0,0).
    oVector4 velocity =
        Sum(Sum(Along(ship.rows[0], own.Lane(0)), Along(ship.rows[1], own.Lane(1))), Along(ship.rows[2], own.Lane(2)));
    // The turn is always by the full spread_, but about a random axis, so the actual deviation
    // varies from none, with the axis along the velocity, up to spread_, with the axis across it.
    // It comes before the ship's velocity is added, so only the ejection is scattered and the
    // pieces still keep up with the ship.
    if (spread_ > 0.0f) velocity = Turned(velocity, RandomUnitVector3(), spread_);
    velocity = Sum(velocity, shipVelocity);

    DebrisChunkSpawn chunk;
    chunk.kind = oSymbol(oStringA(piece.name != nullptr ? piece.name : ""));
    chunk.item = item_;
    for (int r = 0; r < 3; ++r) chunk.orientation[r] = world.rows[r];
    chunk.position = world.translation;
    chunk.velocity = velocity;
    chunk.angularVelocity = spin;
    chunk.outwardVelocity = oVector4::Zero();
    chunk.spin = oVector4::Zero();
    DebrisChunkPart contact;
    // The bytes of the constant are copied as they are, with no numeric conversion between its
    // type and that of the field.
    std::memcpy(&contact.value, &kContactValue, sizeof(contact.value));
    chunk.parts.push_back(contact);
    spawner_->Spawn(chunk);
  }
}

// ---- HardpointJammedActivity ----

const UpdatePassInvoker& HardpointJammedActivity::PassKey() {
  static const UpdatePass<HardpointJammedActivity, &HardpointJammedActivity::slot_, float,
                          &HardpointJammedActivity::Update>
      key;
  return key;
}

HardpointJammedActivity::HardpointJammedActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  clearChance_ = ParamFloat(1);
  duration_ = ParamFloat(2);
  // Only a word of exactly 1 switches this on, and the same goes for the next option; other
  // non-zero values count as off.
  timed_ = static_cast<int32_t>(Param(3)) == 1;
  onlyWhileActive_ = static_cast<int32_t>(Param(4)) == 1;
  if (owner == nullptr) return;
  weapon_ = owner->LookupInterface<IWeaponState>();
  fireControl_ = owner->LookupInterface<IModuleActivation>();
}

HardpointJammedActivity::~HardpointJammedActivity() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

void HardpointJammedActivity::Start() {
  // Remembers whether the flag was down before this jam, and must be read before the flag is set.
  // Stop uses it to leave alone a flag that something else had already raised.
  raisedFlag_ = weapon_ != nullptr && !weapon_->TestMalfunctionFlag(IWeaponState::kJammed);
  if (weapon_ != nullptr) weapon_->SetMalfunctionFlag(IWeaponState::kJammed);
  jammed_ = true;
  elapsed_ = 0.0f;
  // A trigger already held when the weapon jams is no new pull.
  triggerWasPulled_ = fireControl_ != nullptr && fireControl_->GetTrigger();
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void HardpointJammedActivity::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  // Stopped from outside (a repair, the fault's state left) while still
  // jammed: the flag this jam raised goes with it, or the weapon could
  // never fire again.
  if (jammed_ && raisedFlag_ && weapon_ != nullptr && weapon_->TestMalfunctionFlag(IWeaponState::kJammed)) Clear();
  jammed_ = false;
}

// Lowering jammed_ together with the flag tells a later Stop that the jam is over, so it does not
// clear the flag again if it has been raised anew in between.
void HardpointJammedActivity::Clear() {
  if (weapon_ != nullptr) weapon_->ClearMalfunctionFlag(IWeaponState::kJammed);
  jammed_ = false;
}

bool HardpointJammedActivity::Update(float dt) {
  elapsed_ += dt;
  // The flag is the shared truth about the jam: if anything else has cleared it, or there is no
  // weapon to carry it, this fault ends without touching it.
  if (weapon_ == nullptr || !weapon_->TestMalfunctionFlag(IWeaponState::kJammed)) {
    jammed_ = false;
    return true;
  }
  if (onlyWhileActive_ && weapon_->GetState() != kActiveState) {
    Clear();
    return true;
  }
  // With a duration of 5 the jam ends on the first frame where the summed time reaches 5. An
  // untimed jam ignores the duration and lasts until one of the other checks ends it.
  if (timed_ && elapsed_ >= duration_) {
    Clear();
    return true;
  }
  const bool pulled = fireControl_ != nullptr && fireControl_->GetTrigger();
  // Only the change from released to pulled gets a roll, so holding the trigger does not try again
  // every frame. With a chance of 0.25, a draw of 0.2 frees the weapon and one of 0.3 leaves it
  // jammed until the next pull.
  if (!triggerWasPulled_ && pulled && RandomUnit() < clearChance_) {
    Clear();
    return true;
  }
  triggerWasPulled_ = pulled;
  return false;
}

// ---- FireIntermittentlyActivity ----

const UpdatePassInvoker& FireIntermittentlyActivity::PassKey() {
  static const UpdatePass<FireIntermittentlyActivity, &FireIntermittentlyActivity::slot_, float,
                          &FireIntermittentlyActivity::Update>
      key;
  return key;
}

FireIntermittentlyActivity::FireIntermittentlyActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  shortest_ = ParamFloat(0);
  longest_ = ParamFloat(1);
  // A minimum above the maximum would draw from an inverted range.
  if (shortest_ > longest_) std::swap(shortest_, longest_);
  if (owner != nullptr) fireControl_ = owner->LookupInterface<IModuleActivation>();
}

FireIntermittentlyActivity::~FireIntermittentlyActivity() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

// Firing starts as enabled with the timer at zero, so the first Update flips it at once and the
// fault opens with a spell in which the weapon cannot fire.
void FireIntermittentlyActivity::Start() {
  firingEnabled_ = true;
  timer_ = 0.0f;
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void FireIntermittentlyActivity::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool FireIntermittentlyActivity::Update(float dt) {
  timer_ -= dt;
  if (timer_ <= 0.0f) {
    firingEnabled_ = !firingEnabled_;
    // Each spell gets a length of its own and starts from the frame it flips in, without carrying
    // over the overshoot. There is at most one flip a frame, however short the spells are.
    timer_ = RandomFloatRange(shortest_, longest_);
  }
  // Written every frame and not only on a flip, so a value set elsewhere in the meantime lasts no
  // longer than until the next Update.
  if (fireControl_ != nullptr) fireControl_->SetEnabledByte(firingEnabled_);
  return false;
}

// ---- WeaponReducedDamageActivity ----

WeaponReducedDamageActivity::WeaponReducedDamageActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  factor_ = ParamFloat(0);
  if (owner != nullptr) weapon_ = owner->LookupInterface<IWeaponState>();
}

void WeaponReducedDamageActivity::Start() {
  if (weapon_ != nullptr) weapon_->SetDamageFactor(factor_);
}

// Puts back the neutral factor, not the one that was in force before Start.
void WeaponReducedDamageActivity::Stop() {
  if (weapon_ != nullptr) weapon_->SetDamageFactor(kNeutralFactor);
}

// ---- GeneratorReducedPowerActivity ----

GeneratorReducedPowerActivity::GeneratorReducedPowerActivity(IActivityOwner* owner, const uint32_t* block,
                                                             uint32_t words)
    : Activity(owner, block, words) {
  factor_ = ParamFloat(0);
  if (owner != nullptr) plant_ = owner->LookupInterface<IPowerPlantOutput>();
}

bool GeneratorReducedPowerActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // NaN, infinite and negative factors are stopped here, before Start hands the figure to the
  // plant. Zero is accepted.
  if (!std::isfinite(factor_) || factor_ < 0.0f) return reporter.AddReasonText(kBadFactor);
  return true;
}

void GeneratorReducedPowerActivity::Start() {
  if (plant_ != nullptr) plant_->SetOutputFactor(factor_);
}

void GeneratorReducedPowerActivity::Stop() {
  if (plant_ != nullptr) plant_->SetOutputFactor(IPowerPlantOutput::kNormalFactor);
}

// ---- ExplodeShipActivity ----

ExplodeShipActivity::ExplodeShipActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  event_ = Param(0) != 0 ? DataText(Param(0)) : nullptr;
  if (owner == nullptr) return;
  ship_ = owner->LookupInterface<ISpaceShip>();
  audio_ = owner->LookupInterface<IOwnerAudio>();
}

void ExplodeShipActivity::Start() {
  // The sound is posted ahead of Destroy, while the ship has not yet been told to go. A missing or
  // empty event name only skips the sound; the ship is destroyed all the same.
  if (audio_ != nullptr && event_ != nullptr && event_[0] != '\0') audio_->PostSoundEvent(event_);
  if (ship_ != nullptr) ship_->Destroy();
}

// ---- PointWeaponRandomlyActivity ----

const UpdatePassInvoker& PointWeaponRandomlyActivity::PassKey() {
  static const UpdatePass<PointWeaponRandomlyActivity, &PointWeaponRandomlyActivity::slot_, float,
                          &PointWeaponRandomlyActivity::Update>
      key;
  return key;
}

PointWeaponRandomlyActivity::PointWeaponRandomlyActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) weapon_ = owner->LookupInterface<IWeaponControl>();
}

PointWeaponRandomlyActivity::~PointWeaponRandomlyActivity() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

// Replaces the aim with random angles and removes anything that could pull it back: the target
// point becomes NaN and is marked unset, and the target handle is emptied. Start calls it once so
// the first frame is already off aim, and Update repeats it, so the angles jump every frame and a
// newly chosen target does not last.
void PointWeaponRandomlyActivity::Point() {
  if (weapon_ == nullptr) return;
  AimBlock& aim = weapon_->Aim();
  aim.explicitSpread = true;
  aim.spreadAngles[0] = RandomFloat(kTurnRange);
  aim.spreadAngles[1] = RandomFloat(kTiltRange);
  const float none = std::nanf("");
  aim.targetPoint = oVector4(none, none, none, 0.0f);
  aim.pointSet = false;
  aim.target = GameObjectHandle();
}

void PointWeaponRandomlyActivity::Start() {
  Point();
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void PointWeaponRandomlyActivity::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  // Only the flag is lowered; the last random angles stay in the block.
  if (weapon_ != nullptr) weapon_->Aim().explicitSpread = false;
}

bool PointWeaponRandomlyActivity::Update(float) {
  Point();
  return false;
}

// ---- ConfusedMissileLauncherActivity ----

const UpdatePassInvoker& ConfusedMissileLauncherActivity::PassKey() {
  static const UpdatePass<ConfusedMissileLauncherActivity, &ConfusedMissileLauncherActivity::slot_, float,
                          &ConfusedMissileLauncherActivity::Update>
      key;
  return key;
}

ConfusedMissileLauncherActivity::ConfusedMissileLauncherActivity(IActivityOwner* owner, const uint32_t* block,
                                                                 uint32_t words)
    : Activity(owner, block, words) {
  // The counts are read as signed numbers, so a word with its top bit set becomes negative and is
  // later raised to 0 by the clamp in Start.
  fewest_ = static_cast<int32_t>(Param(0));
  most_ = static_cast<int32_t>(Param(1));
  // An inverted range would wrap the draw round the whole integer range.
  if (fewest_ > most_) std::swap(fewest_, most_);
  turnRange_ = ParamFloat(3);
  rollRange_ = ParamFloat(4);
  earliest_ = ParamFloat(5);
  latest_ = ParamFloat(6);
  if (owner == nullptr) return;
  weapon_ = owner->LookupInterface<IWeaponState>();
  fireControl_ = owner->LookupInterface<IModuleActivation>();
  launcher_ = owner->LookupInterface<IWeaponControl>();
  faults_ = owner->LookupInterface<ILauncherFaults>();
  magazine_ = owner->LookupInterface<IMagazine>();
  store_ = owner->LookupInterface<IAmmoStore>();
}

ConfusedMissileLauncherActivity::~ConfusedMissileLauncherActivity() {
  // The weapon must not call a listener that has gone.
  Listen(false);
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

bool ConfusedMissileLauncherActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // A short block is reported with both sizes, since the figures read in the constructor would
  // then not all come from the data.
  if (ParamCount() < kRecordWords) {
    return reporter.AppendFormat("%s: instance data of %u words, %u needed", kClassName, ParamCount(), kRecordWords);
  }
  // A release time that is not a number never comes: the missile would
  // tumble for good and the fault never end.
  if (!std::isfinite(turnRange_) || !std::isfinite(rollRange_) || !std::isfinite(earliest_) ||
      !std::isfinite(latest_)) {
    return reporter.AddReasonText(kBadFigures);
  }
  return true;
}

// listening_ mirrors the registration, so repeated calls neither add the listener twice nor remove
// one that is not there. Start, Stop, Update and the destructor can therefore all call this
// without asking first.
void ConfusedMissileLauncherActivity::Listen(bool on) {
  if (launcher_ == nullptr || listening_ == on) return;
  if (on) {
    launcher_->AddListener(this);
  } else {
    launcher_->RemoveListener(this);
  }
  listening_ = on;
}

void ConfusedMissileLauncherActivity::Start() {
  if (fireControl_ != nullptr) fireControl_->SetEnabledByte(true);
  confused_.clear();
  launched_ = 0;
  elapsed_ = 0.0f;
  settled_ = false;
  started_ = true;
  Listen(true);
  // What the launcher can still fire: its clip and its store.
  int64_t rounds = magazine_ != nullptr ? std::max(magazine_->RoundsLoaded(), 0) : 0;
  if (store_ != nullptr) rounds += store_->TotalRounds();
  const int64_t drawn = RandomIntRange(fewest_, most_);
  // The fault cannot wait for missiles the launcher does not have: a draw of 4 with 2 rounds left
  // gives 2, and a negative draw gives 0.
  count_ = static_cast<int32_t>(std::clamp<int64_t>(drawn, 0, rounds));
  if (faults_ != nullptr) faults_->SetConfusedCount(count_);
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void ConfusedMissileLauncherActivity::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  Listen(false);
  // The started_ test keeps a Stop without a Start from overwriting a count this activity never
  // set.
  if (started_ && faults_ != nullptr) faults_->SetConfusedCount(ILauncherFaults::kNormalConfusedCount);
  started_ = false;
}

void ConfusedMissileLauncherActivity::OnWeaponObject(const GameObjectHandle& object) {
  // The count is how many missiles this fault confuses; launches after it
  // are the launcher's own.
  if (launched_ >= count_) return;
  // Counted before the guidance is looked at, so a launched object that cannot be confused still
  // uses up one of the places.
  ++launched_;
  auto* guidance = object.IsLive() ? object.GetInterfacePlain<IMunitionSteering>() : nullptr;
  if (guidance == nullptr || !guidance->Steering().guided) return;
  MunitionSteeringRecord& steering = guidance->Steering();
  steering.guided = false;
  // The ranges are full widths centred on zero: a turn range of 2 gives rates from -1 to 1 on each
  // of the first two axes, with the roll range used for the third.
  steering.angularVelocity = oVector4(RandomFloatRange(-turnRange_ / 2.0f, turnRange_ / 2.0f),
                                      RandomFloatRange(-turnRange_ / 2.0f, turnRange_ / 2.0f),
                                      RandomFloatRange(-rollRange_ / 2.0f, rollRange_ / 2.0f), 0.0f);
  // The release time is measured on elapsed_, which runs from the start of the fault and not from
  // this missile's launch.
  confused_.push_back({object, RandomFloatRange(earliest_, latest_)});
}

bool ConfusedMissileLauncherActivity::Update(float dt) {
  // While the weapon is firing, the enable byte is held up each frame so the salvo can go on. The
  // first frame it is seen not firing, or with no weapon state at all, sets settled_, which then
  // stays set until the next Start.
  if (weapon_ != nullptr && weapon_->GetState() == kFiringState) {
    if (fireControl_ != nullptr) fireControl_->SetEnabledByte(true);
  } else {
    settled_ = true;
  }
  for (size_t i = 0; i < confused_.size();) {
    Missile& missile = confused_[i];
    // The index moves on only past missiles that are kept, because erasing shifts the next one
    // into the current place. The comparison is strict: a release of 1.0 is held at an elapsed
    // time of 1.0 and let go once it is beyond that.
    if (!(missile.release < elapsed_)) {
      ++i;
      continue;
    }
    // A missile that is no longer live is forgotten untouched.
    if (missile.object.GetState() == NetObjectRecord::kLive) {
      if (auto* guidance = missile.object.GetInterfacePlain<IMunitionSteering>()) {
        // Hands the missile back to its own guidance and stops the tumble given to it in
        // OnWeaponObject; without the second step the random turn rate would remain in the record.
        guidance->Steering().guided = true;
        guidance->Steering().angularVelocity = oVector4::Zero();
      }
    }
    confused_.erase(confused_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Once the count is used up no further launch concerns this fault, so it leaves the listener
  // list early while the confused missiles wait for their release.
  if (launched_ >= count_) Listen(false);
  elapsed_ += dt;
  return Done();
}

// ---- DummyMissileInLauncherActivity ----

const UpdatePassInvoker& DummyMissileInLauncherActivity::PassKey() {
  static const UpdatePass<DummyMissileInLauncherActivity, &DummyMissileInLauncherActivity::slot_, float,
                          &DummyMissileInLauncherActivity::Update>
      key;
  return key;
}

DummyMissileInLauncherActivity::DummyMissileInLauncherActivity(IActivityOwner* owner, const uint32_t* block,
                                                               uint32_t words)
    : Activity(owner, block, words) {
  value_ = Param(0);
  factor_ = ParamFloat(1);
  if (owner == nullptr) return;
  weapon_ = owner->LookupInterface<IWeaponState>();
  launcher_ = owner->LookupInterface<IWeaponControl>();
  emitter_ = owner->LookupInterface<IMunitionEmitter>();
  faults_ = owner->LookupInterface<ILauncherFaults>();
  ship_ = malfunctions::ShipReceiverOf(owner);
}

DummyMissileInLauncherActivity::~DummyMissileInLauncherActivity() {
  Listen(false);
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
}

bool DummyMissileInLauncherActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (!std::isfinite(factor_)) return reporter.AddReasonText(kBadFactor);
  return true;
}

void DummyMissileInLauncherActivity::Listen(bool on) {
  if (launcher_ == nullptr || listening_ == on) return;
  if (on) {
    launcher_->AddListener(this);
  } else {
    launcher_->RemoveListener(this);
  }
  listening_ = on;
}

void DummyMissileInLauncherActivity::Start() {
  // Both are zeroed first because the timing may not be supplied. Without launcher faults the
  // countdown then begins at 0 and the first Update takes the expiry branch, dealing no damage as
  // there is no round to read.
  time_ = 0.0f;
  rate_ = 0.0f;
  if (faults_ != nullptr) faults_->GetDummyTiming(&time_, &rate_);
  countdown_ = time_;
  fired_ = false;
  pending_ = false;
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void DummyMissileInLauncherActivity::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  Listen(false);
}

bool DummyMissileInLauncherActivity::Update(float dt) {
  // The rate sets how fast the countdown drains: a time of 3 at a rate of 1.5 is gone after 2
  // seconds.
  countdown_ -= rate_ * dt;
  // There are three ways on from here. If time runs out, the round goes off against the ship and
  // the jam is lifted. If the jam has already gone, the fault ends with no damage. If the weapon
  // is active, the stuck round is launched. Expiry is tested first, so it wins when several hold
  // in the same frame.
  if (countdown_ <= 0.0f) {
    ILauncherFaults::Round round;
    if (faults_ != nullptr && faults_->GetCurrentRound(&round)) {
      malfunctions::DealRound(ship_, round.damage, factor_);
    }
    if (faults_ != nullptr) faults_->PassDummyValue(value_);
    if (weapon_ != nullptr) weapon_->ClearMalfunctionFlag(kJammedFlag);
    fired_ = true;
  } else if (weapon_ == nullptr || !weapon_->TestMalfunctionFlag(kJammedFlag)) {
    fired_ = true;
  } else if (weapon_->GetState() == kActiveState) {
    // Listening has to begin before the launch, since the munition may be reported while
    // LaunchMunitions is still running.
    Listen(true);
    if (emitter_ != nullptr) emitter_->LaunchMunitions();
    pending_ = true;
  }
  return fired_;
}

void DummyMissileInLauncherActivity::OnWeaponObject(const GameObjectHandle& object) {
  if (auto* fuse = object.IsLive() ? object.GetInterfacePlain<IMunitionFuse>() : nullptr) {
    // The time spent stuck is added to the fuse's age: with a time of 3 and 1 left on the
    // countdown, the munition leaves 2 older. The amount is in countdown units, so it includes the
    // rate.
    fuse->Fuse().age += time_ - countdown_;
  }
  pending_ = false;
}

// ---- MisfirePrematureDetonationActivity ----

MisfirePrematureDetonationActivity::MisfirePrematureDetonationActivity(IActivityOwner* owner, const uint32_t* block,
                                                                       uint32_t words)
    : Activity(owner, block, words) {
  factor_ = ParamFloat(0);
  if (owner == nullptr) return;
  faults_ = owner->LookupInterface<ILauncherFaults>();
  ship_ = malfunctions::ShipReceiverOf(owner);
}

bool MisfirePrematureDetonationActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (!std::isfinite(factor_)) return reporter.AddReasonText(kBadFactor);
  return true;
}

void MisfirePrematureDetonationActivity::Start() {
  ILauncherFaults::Round round;
  // With no current round there is nothing to detonate, and the launcher is left as it is, without
  // a reset.
  if (faults_ == nullptr || !faults_->GetCurrentRound(&round)) return;
  faults_->SetDetonation((round.flags & ILauncherFaults::kDetonatesFlag) != 0);
  // The round was read above, before this reset, so its damage can still be dealt afterwards.
  faults_->ResetLauncher();
  malfunctions::DealRound(ship_, round.damage, factor_);
}

// ---- FlareStuckToLauncherActivity ----

const UpdatePassInvoker& FlareStuckToLauncherActivity::PassKey() {
  static const UpdatePass<FlareStuckToLauncherActivity, &FlareStuckToLauncherActivity::slot_, float,
                          &FlareStuckToLauncherActivity::Update>
      key;
  return key;
}

FlareStuckToLauncherActivity::FlareStuckToLauncherActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  releaseChance_ = ParamFloat(1);
  // A NaN chance would fail every comparison in Update and the flare would never come loose, so
  // the activity is refused before it can start.
  if (!std::isfinite(releaseChance_)) refused_ = kBadChance;
  if (Param(2) != 0) {
    part_ = DataText(Param(2));
    if (part_ == nullptr) refused_ = kBadPart;
  }
  if (owner == nullptr) return;
  rig_ = owner->LookupInterface<IKinematicRig>();
  weapon_ = owner->LookupInterface<IWeaponState>();
  flares_ = owner->LookupInterface<IFlareLauncher>();
  location_ = owner->LookupInterface<ILocation>();
  control_ = owner->LookupInterface<IShipControl>();
  effects_ = owner->LookupInterface<IEffectService>();
  contacts_ = owner->LookupInterface<ISensorContacts>();
}

FlareStuckToLauncherActivity::~FlareStuckToLauncherActivity() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  // The effect instance is kept across Stop and given up only here.
  if (effect_ != nullptr) effect_->Release();
}

bool FlareStuckToLauncherActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (refused_ != nullptr) return reporter.AddReasonText(refused_);
  return true;
}

// Follows the named part when the rig has it, then falls back to the ship's transform, and to
// identity when there is no location either, so callers always get a usable matrix.
oMatrix44 FlareStuckToLauncherActivity::PartTransform() const {
  const KinematicOutput* node = rig_ != nullptr && part_ != nullptr ? rig_->FindOutput(part_) : nullptr;
  if (node != nullptr) return malfunctions::PartWorld(*node);
  oMatrix44 ship = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&ship);
  return ship;
}

bool FlareStuckToLauncherActivity::Active() const {
  return weapon_ != nullptr && weapon_->GetState() == kActiveState && flares_ != nullptr && flares_->IsActive();
}

void FlareStuckToLauncherActivity::Start() {
  // Starts from a blank record and copies the launcher's, so the figures stay the same for the
  // whole fault and a launcher without a record leaves the defaults.
  record_ = FlareRecord();
  if (flares_ != nullptr && flares_->GetFlareRecord() != nullptr) record_ = *flares_->GetFlareRecord();
  // The effect is created once and reused by later starts. It has to be shown again below because
  // Update hides it when the flare comes loose.
  if (effect_ == nullptr && effects_ != nullptr && record_.stuckEffect != nullptr) {
    effect_ = effects_->CreateEffectInstance(record_.stuckEffect, PartTransform());
  }
  if (effect_ != nullptr) {
    effect_->SetVisible(true);
    effect_->SetTransform(PartTransform());
  }
  stuck_ = true;
  // Unlike the trigger in a jammed hardpoint, a control already held at the start counts as a new
  // press, so the first Update can roll for release.
  armed_ = false;
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void FlareStuckToLauncherActivity::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool FlareStuckToLauncherActivity::Update(float) {
  const oMatrix44 part = PartTransform();
  if (effect_ != nullptr) effect_->SetTransform(part);
  // The launcher being active is part of the condition, so making the weapon active with the
  // control already held also counts as a press.
  const bool armed = control_ != nullptr && control_->flaresHeld && Active();
  // One roll for each press: armed_ holds last frame's state, so keeping the control down gives no
  // further chances.
  if (armed && !armed_ && RandomUnit() < releaseChance_) stuck_ = false;
  armed_ = armed;
  if (stuck_) return false;
  if (effect_ != nullptr) effect_->SetVisible(false);
  if (Active()) {
    oVector4 shipVelocity = oVector4::Zero();
    if (location_ != nullptr) location_->GetVelocity(&shipVelocity);
    // The flare leaves along the part's third axis on top of the ship's own motion: a launch speed
    // of 30 on a ship doing 100 the same way gives 130.
    const oVector4 velocity = malfunctions::Sum(malfunctions::Along(part.rows[2], record_.launchSpeed), shipVelocity);
    if (effects_ != nullptr && record_.launchedEffect != nullptr) {
      effects_->CreateActiveEffect(record_.launchedEffect, part, velocity);
    }
    // Decoying does not depend on the launch effect, so it still happens when the record names no
    // effect or there is no effect service.
    if (contacts_ != nullptr) contacts_->DecoyIncomingMissiles(record_.decoyChance);
  }
  return true;
}
