/*
 * Drives a ship's attempt to pull another ship out of supercruise. While state_ is 0, each Update
 * picks a candidate, scores its distance and bearing, and compares headings; when both tests pass
 * it starts the interdiction on both ships and sets state_ to 1. From then on Update just watches
 * the ship's own IInterdiction and returns to searching when that is no longer active. The tuning
 * comes from the item record, which ReadData copies on attachment.
 */
#include "game/ship_modules/interdictor_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/targeting.h"

namespace {

const UpdatePass<FSDInterdictor, &FSDInterdictor::slot_, float, &FSDInterdictor::Update> kInterdictorPass;

// std::acos returns radians, while the record's cone angles are in degrees.
constexpr float kRadiansToDegrees = 57.29578f;

float Dot(const oVector4& a, const oVector4& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

}  // namespace

// The flight, targeting and message interfaces are sought among the parents, while the module and
// its power state sit on this same object.
FSDInterdictor::FSDInterdictor(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  if (owner != nullptr) {
    owner->ResolveInParents(supercruise_.ref);
    owner->ResolveInParents(interdiction_.ref);
    owner->ResolveInParents(targeting_.ref);
    owner->ResolveInParents(messages_.ref);
    owner->ResolveInParents(location_.ref);
    owner->ResolveInParents(calculator_.ref);
    owner->ResolveInParents(control_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(power_.ref);
  }
}

FSDInterdictor::~FSDInterdictor() {
  SubscriberSlot::UnsubscribeLocal(slot_, kInterdictorPass);
  targetLink_.Release();
}

void FSDInterdictor::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IModuleActivation>(registry, this, clearing);
  RegisterInterface<IInterdictorState>(registry, this, clearing);
}

void FSDInterdictor::OnAttached() { ReadData(); }

// The record is reset first, so a missing block leaves all zeros instead of old values. The weapon
// range is then 0, and a target at any distance scores 0.
void FSDInterdictor::ReadData() {
  const IModule* module = module_.Get();
  const ModuleItemRecord record(module != nullptr ? module->GetItem() : ItemHandle());
  const uint8_t* block = record.Block(kRecordOffset, sizeof(InterdictorData));
  data_ = InterdictorData();
  if (block != nullptr) std::memcpy(&data_, block, sizeof(InterdictorData));
}

void FSDInterdictor::OnActivated() {
  SubscriberSlot::SubscribeLocal(slot_, kInterdictorPass);
  if (ITargetCalculation* calculator = calculator_.Get()) {
    TargetCalcRef slot;
    calculator->AcquireSlot(slot, 1);
    targetLink_.Assign(slot);
  }
}

// The target calculator's slot stays linked here; the destructor releases it.
void FSDInterdictor::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kInterdictorPass); }

float FSDInterdictor::WeaponRange() const {
  const ISupercruise* supercruise = supercruise_.Get();
  return supercruise != nullptr ? supercruise->GetRangeFactor() * data_.rangeFactor : 0.0f;
}

// Blends from the start angles at k = 0 to the end angles at k = 1. With b = 0.5 and an exponent
// of 2, k is 0.25, so an inner angle running from 10 to 30 degrees reads 15.
void FSDInterdictor::ConeAngles(float* inner, float* outer) const {
  // A record without a time scale reads as the curve's start.
  const float t = data_.timeScale != 0.0f ? timeScale_ / data_.timeScale : 0.0f;
  float b = 0.0f;
  if (data_.curveMode == 0) {
    b = 1.0f - t;
  } else if (data_.curveMode == 1) {
    b = progress_;
  }
  const float k = std::pow(b, data_.curveExponent);
  *inner = data_.startInner + k * (data_.endInner - data_.startInner);
  *outer = data_.startOuter + k * (data_.endOuter - data_.startOuter);
}

// Measures the target's offset along this ship's own axes, where row 2 is the nose, then fades the
// score across the cone. With inner 10 and outer 30 degrees, a target 15 degrees off the nose
// scores 0.75; at 30 or more it scores 0.
float FSDInterdictor::Score(const GameObjectHandle& target) const {
  const ILocation* where = target.IsLive() ? target.GetInterface<ILocation>() : nullptr;
  const ILocation* own = location_.Get();
  if (where == nullptr || own == nullptr) return 0.0f;
  oMatrix44 ship, other;
  own->GetTransform(&ship);
  where->GetTransform(&other);
  const oVector4 offset = other.translation - ship.translation;
  const float x = Dot(offset, ship.rows[0]), y = Dot(offset, ship.rows[1]), z = Dot(offset, ship.rows[2]);
  const float d = std::sqrt(x * x + y * y + z * z);
  if (d > WeaponRange()) return 0.0f;
  // Rounding can push the ratio slightly past 1, where acos would give NaN, hence the clamp.
  const float angle = std::acos(std::clamp(z / d, -1.0f, 1.0f)) * kRadiansToDegrees;
  float inner, outer;
  ConeAngles(&inner, &outer);
  // Equal angles make the cone's edge a step.
  if (outer == inner) return angle <= inner ? 1.0f : 0.0f;
  return 1.0f - std::clamp((angle - inner) / (outer - inner), 0.0f, 1.0f);
}

// Compares headings alone, not positions; that the target lies ahead is settled earlier by a score
// above 0. With a limit of 30 degrees, noses 20 degrees apart pass and noses exactly 30 apart do
// not.
bool FSDInterdictor::IsBehind(const GameObjectHandle& target) const {
  const ILocation* where = target.GetInterface<ILocation>();
  const ILocation* own = location_.Get();
  if (where == nullptr || own == nullptr) return false;
  oMatrix44 ship, other;
  own->GetTransform(&ship);
  where->GetTransform(&other);
  // The product of both axis lengths, so scaled axes still give a true cosine. The negated test
  // below also rejects NaN.
  const float lengths = std::sqrt(Dot(ship.rows[2], ship.rows[2]) * Dot(other.rows[2], other.rows[2]));
  if (!(lengths > 0.0f)) return false;
  const float angle = std::acos(std::clamp(Dot(ship.rows[2], other.rows[2]) / lengths, -1.0f, 1.0f));
  return angle < data_.behindAngle * kDegreesToRadians;
}

// The calculator's slot comes first. If it is invalid, or its ship has no IInterdiction or is
// already engaged, the choice falls through to the trigger path; with the trigger released the
// result is an unset handle.
GameObjectHandle FSDInterdictor::Candidate() const {
  const IShipControl* control = control_.Get();
  const ITargetState* slot = targetLink_.state;
  if (control != nullptr && control->owned && slot != nullptr && slot->IsValid()) {
    const GameObjectHandle target = slot->GetTargetObject();
    const IInterdiction* other = target.GetInterface<IInterdiction>();
    if (other != nullptr && !other->IsInterdictionActive()) return target;
  }
  if (trigger_ != 0) {
    if (const ITargeting* targeting = targeting_.Get()) return targeting->GetTargetShip();
  }
  return GameObjectHandle();
}

bool FSDInterdictor::Update(float dt) {
  const ISupercruise* supercruise = supercruise_.Get();
  const IModulePowerState* power = power_.Get();
  // Leaving here also freezes the message cooldown and state_ until the ship is in supercruise
  // with the module on.
  if (supercruise == nullptr || !supercruise->IsSupercruising() || power == nullptr || !power->IsOn()) return false;
  messageCooldown_ -= dt;
  if (state_ == 0) {
    const GameObjectHandle candidate = Candidate();
    if (!candidate.IsSet()) return false;
    const float score = Score(candidate);
    if (score > 0.0f && candidate.GetInterface<ILocation>() != nullptr) {
      if (IsBehind(candidate)) {
        target_ = candidate;
        // Both sides pull along this ship's nose.
        oMatrix44 ship = oMatrix44::Identity();
        if (const ILocation* own = location_.Get()) own->GetTransform(&ship);
        const oVector4 pull(ship.rows[2].x(), ship.rows[2].y(), ship.rows[2].z(), 0.0f);
        // The module's object is a child of the ship, so the parent handle is what names the
        // interdicting ship to the victim.
        const GameObjectHandle self = GameObject::ParentHandleOf(GetOwnerHandle());
        if (IInterdiction* victim = target_.GetInterface<IInterdiction>()) victim->BeingInterdicted(pull, self);
        if (IInterdiction* own = interdiction_.Get()) own->BeginInterdiction(pull, target_);
        state_ = 1;
        timeScale_ = data_.timeScale;
        progress_ = 0.0f;
      } else if (messageCooldown_ <= 0.0f) {
        if (IShipMessages* messages = messages_.Get()) {
          messages->Broadcast(3, oStringA("$Interdiction_GetBehindTarget;"));
        }
        // Restarted even when no message interface exists; the countdown runs on dt, so the
        // interval does not depend on the frame rate.
        messageCooldown_ = kMessageInterval;
      }
    }
  }
  // This also runs in the frame that started the interdiction, so if the ship's own side did not
  // become active, state_ drops straight back to 0. target_ keeps the last ship.
  if (state_ >= 1 && state_ <= 3) {
    const IInterdiction* own = interdiction_.Get();
    if (own == nullptr || !own->IsInterdictionActive()) state_ = 0;
  }
  return false;
}
