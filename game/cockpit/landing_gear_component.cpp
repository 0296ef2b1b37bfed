/*
 * Carries the landing gear flag out to the gear parts and keeps the ship's collision shape in step
 * with them. Two frame updates run from the same kind of hub: UpdateGearFlag settles the flag,
 * tells the parts about a change and passes the gear factor to the drive, while UpdateGearShapes
 * reads the states the parts report and adds, moves or removes their shapes. They share the gears_
 * array, whose marks on each part record what was put into the compound. RemoveGear relies on
 * those marks to take out a departing part's shape.
 */
#include "game/cockpit/landing_gear_component.h"

#include "engine/objects/game_object.h"
#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/items/ship_item_record.h"

const UpdatePass<LandingGearComponent, &LandingGearComponent::flagSlot_, float, &LandingGearComponent::UpdateGearFlag>
    LandingGearComponent::kFlagPass;
const UpdatePass<LandingGearComponent, &LandingGearComponent::shapeSlot_, float,
                 &LandingGearComponent::UpdateGearShapes>
    LandingGearComponent::kShapePass;

namespace {

// The ship body's compound shape (null without a body or a compound).
oPhysics::CompoundShape* CompoundOf(oPhysics::Body* body) {
  oPhysics::Shape* shape = body != nullptr ? body->GetShape() : nullptr;
  // The cast below is valid only for a compound, hence the type test.
  if (shape == nullptr || shape->Type() != oPhysics::ShapeType::Compound) return nullptr;
  return static_cast<oPhysics::CompoundShape*>(shape);
}

// The part's world transform in the body's frame.
oMatrix44 RelativeTo(const oMatrix44& part, const oMatrix44& body) {
  // The inverse rotation is applied to each axis row and to the difference of the positions. With
  // an unrotated body at (3, 0, 0), a part at (5, 0, 0) ends up at (2, 0, 0).
  const oMatrix33 inverse = static_cast<const oMatrix33&>(body).Inverse();
  oMatrix44 relative = oMatrix44::Identity();
  for (int i = 0; i < 3; ++i) relative.rows[i] = inverse.TransformVector(part.rows[i]);
  const oVector4 offset = inverse.TransformVector(part.translation - body.translation);
  relative.translation = oVector4(offset.x(), offset.y(), offset.z(), 1.0f);
  return relative;
}

// Holds a counted reference to the compound while its children change and
// tells the body its shape changed.
template <class Change>
void ChangeCompound(oPhysics::Body* body, oPhysics::CompoundShape* compound, Change change) {
  compound->AddReference();
  change();
  // The bounds come before the notice, so the body hears of the change once they match the new
  // children.
  compound->RecomputeBounds();
  body->NotifyChanged();
  compound->Release();
}

}  // namespace

LandingGearComponent::LandingGearComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  flagSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  shapeSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  if (owner != nullptr) {
    owner->ResolveInParents(flagSlot_.hub);
    owner->ResolveInParents(shapeSlot_.hub);
  }
}

LandingGearComponent::~LandingGearComponent() {
  // Covers destruction without a preceding OnDeactivated.
  SubscriberSlot::UnsubscribeLocal(flagSlot_, kFlagPass);
  SubscriberSlot::UnsubscribeLocal(shapeSlot_, kShapePass);
}

void LandingGearComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<LandingGearSet>(registry, this, clearing);
}

void LandingGearComponent::OnActivated() {
  SubscriberSlot::SubscribeLocal(shapeSlot_, kShapePass);
  SubscriberSlot::SubscribeLocal(flagSlot_, kFlagPass);
}

void LandingGearComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(flagSlot_, kFlagPass);
  SubscriberSlot::UnsubscribeLocal(shapeSlot_, kShapePass);
}

bool LandingGearComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  if (gears_.Count() == 0) return true;
  return reporter.AppendContainerWait("m_gears", gears_.Count());
}

void LandingGearComponent::AddGear(LandingGearPart* gear) { gears_.Append(Gear{gear, false, false}); }

void LandingGearComponent::RemoveShape(Gear& gear) {
  if (!gear.shapeAdded) return;
  // Cleared even for a part that had no child, so its shape is tried again the next time it
  // extends.
  gear.shapeAdded = false;
  if (!gear.childPresent) return;
  gear.childPresent = false;
  IShipPhysics* physics = LookupInterface<IShipPhysics>();
  oPhysics::Body* body = physics != nullptr ? physics->GetActiveBody() : nullptr;
  oPhysics::CompoundShape* compound = CompoundOf(body);
  oPhysics::Shape* shape = gear.part->GetCollisionShape();
  if (compound == nullptr || shape == nullptr) return;
  ChangeCompound(body, compound, [&] { compound->RemoveChild(shape); });
}

void LandingGearComponent::RemoveGear(LandingGearPart* gear) {
  for (uint32_t i = 0; i < gears_.Count(); ++i) {
    if (gears_[i].part != gear) continue;
    // The shape goes before the entry, because erasing the entry loses the marks that say whether
    // there is a child to remove.
    RemoveShape(gears_[i]);
    gears_.EraseAt(i);
    // One entry goes per call, so a part added twice has to be removed twice.
    return;
  }
}

bool LandingGearComponent::AllGearsDeployed() const {
  // No parts counts as not deployed, although the loop alone would answer true; a ship without
  // gear thus keeps a gear factor of 1.
  if (gears_.Count() == 0) return false;
  for (const Gear& gear : gears_) {
    if (!gear.part->IsDeployed()) return false;
  }
  return true;
}

bool LandingGearComponent::AllGearsDeploying() const {
  if (gears_.Count() == 0) return false;
  for (const Gear& gear : gears_) {
    if (!gear.part->IsDeploying()) return false;
  }
  return true;
}

bool LandingGearComponent::UpdateGearFlag(float dt) {
  (void)dt;
  IShipControl* control = LookupInterface<IShipControl>();
  if (control == nullptr) return false;
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  if (docking != nullptr) {
    const int32_t state = docking->GetDockingState();
    if (state >= 5 && state <= 8 && !control->landingGearDown) control->landingGearDown = true;
  }
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  // Tested after docking, so supercruise has the last word when both apply.
  if (cruise != nullptr && cruise->IsSupercruising() && control->landingGearDown) control->landingGearDown = false;
  const bool down = control->landingGearDown;
  // The comparison is with the flag after both overrides, so a change they cancel within this
  // update is neither passed on nor announced. lastGearDown_ starts false, so a flag already set
  // at the first update counts as a change.
  if (down != lastGearDown_) {
    for (Gear& gear : gears_) gear.part->SetDeployed(down);
    if (IShipMessages* messages = LookupInterface<IShipMessages>()) {
      messages->Broadcast(0, oStringA(down ? kDeployed : kRetracted));
    }
  }
  lastGearDown_ = down;
  // Worked out and handed over on every update, not just on a change. It stays 1 while a part is
  // still moving, and also when there is no ship interface or the record's value cannot be read.
  double factor = 1.0;
  if (AllGearsDeployed()) {
    const ISpaceShip* ship = LookupInterface<ISpaceShip>();
    float read = 0.0f;
    if (ship != nullptr && ShipItemRecord::ReadFloat(ship->GetShipItem(), ShipItemRecord::kGearDownFactor, &read)) {
      factor = read;
    }
  }
  if (IDriveProperties* drive = LookupInterface<IDriveProperties>()) drive->SetGearFactor(factor);
  return false;
}

bool LandingGearComponent::UpdateGearShapes(float dt) {
  (void)dt;
  IShipPhysics* physics = LookupInterface<IShipPhysics>();
  oPhysics::Body* body = physics != nullptr ? physics->GetActiveBody() : nullptr;
  oPhysics::CompoundShape* compound = CompoundOf(body);
  if (compound == nullptr) return false;
  // One copy serves the whole pass, so all parts are placed against the same body transform.
  const oMatrix44 bodyTransform = body->transform;
  for (Gear& gear : gears_) {
    const int32_t state = gear.part->GetGearState();
    // Parts in these two states are neither added nor moved here; retracted ones are dealt with by
    // the second loop.
    if (state == LandingGearPart::kRetracted || state == LandingGearPart::kNoCollision) continue;
    oPhysics::Shape* shape = gear.part->GetCollisionShape();
    const oMatrix44 relative = RelativeTo(gear.part->GetWorldTransform(), bodyTransform);
    if (!gear.shapeAdded) {
      const GearShapeDescription description = gear.part->GetShapeDescription();
      // Both a shape and a nonzero description count are needed before a child is added.
      if (shape != nullptr && description.count != 0) {
        const oPhysics::CollisionFilter filter{description.category, description.mask};
        ChangeCompound(body, compound, [&] { compound->AddChild(shape, relative, filter); });
        gear.childPresent = true;
      }
      // Set even when no child was added. Later frames then take neither branch, and the
      // description is not asked for again until RemoveShape clears the mark.
      gear.shapeAdded = true;
    } else if (gear.childPresent) {
      ChangeCompound(body, compound, [&] { compound->SetChildTransform(shape, relative); });
    }
  }
  // The test comes before the decrement, which lets an unsigned index count down to 0: two parts
  // are visited as 1, then 0, and an empty array ends at once.
  for (uint32_t i = gears_.Count(); i-- > 0;) {
    Gear& gear = gears_[i];
    if (gear.part->GetGearState() == LandingGearPart::kRetracted && gear.shapeAdded) RemoveShape(gear);
  }
  return false;
}
