/*
 * Keeps a second physics body in step with the rig's body, sharing its shape. Activation finds the
 * physics system and subscribes Follow, which creates the body when the rig can supply a shape,
 * queues it into the world and copies the transform each frame. Deactivation queues its removal
 * but keeps the body, so a later activation adds the same one again.
 */
#include "game/kinematics/standin_hull_body.h"

#include <new>

#include "engine/physics/body.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/physics/physics_system.h"

const UpdatePass<StandInHullBody, &StandInHullBody::slot_, float, &StandInHullBody::Follow>
    StandInHullBody::kFollowPass;

StandInHullBody::StandInHullBody(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StandInHullBody::~StandInHullBody() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kFollowPass);
  // Removal is a queued request, so the body is handed to the physics system's deferred deletion
  // instead of being deleted here.
  PhysicsSystem::DeleteBodyOnceRemoved(physics_, body_);
}

void StandInHullBody::OnActivated() {
  physics_ = LookupInterface<IPhysicsSystem>();
  if (physics_ == nullptr || subscribed_) return;
  subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kFollowPass) != nullptr;
}

void StandInHullBody::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kFollowPass);
  subscribed_ = false;
  Leave();
}

void StandInHullBody::Leave() {
  // The added_ flag pairs each queued removal with one earlier add.
  if (physics_ == nullptr || body_ == nullptr || !added_) return;
  oPhysics::Body* bodies[] = {body_};
  physics_->QueueRemoveBodies(bodies, 1);
  added_ = false;
}

bool StandInHullBody::Follow(float dt) {
  (void)dt;
  const IKinematicRig* rig = LookupInterface<IKinematicRig>();
  const oPhysics::RigidBody* rigBody = rig != nullptr ? rig->GetRigBody() : nullptr;
  if (rigBody == nullptr || physics_ == nullptr) return false;
  if (body_ == nullptr) {
    oPhysics::Shape* shape = rigBody->GetShape();
    // Nothing has been created yet, so the next frame simply tries again.
    if (shape == nullptr) return false;
    body_ = new (std::nothrow) oPhysics::BodyKind1(rigBody->transform);
    if (body_ == nullptr) return false;
    body_->SetShape(shape, rigBody->shapeLocal);
    // Set before the body is queued, so it enters the world already excluded from pairs.
    body_->objectFlags |= oPhysics::kObjectNoPairs;
    PhysicsBodies::SetOwner(body_, &bodyOwner_);
  }
  if (!added_) {
    oPhysics::Body* bodies[] = {body_};
    physics_->QueueAddBodies(bodies, 1);
    added_ = true;
  }
  // Runs on the frame of creation too. The notification follows the write, so it reports the new
  // place.
  body_->transform = rigBody->transform;
  body_->NotifyChanged();
  return false;
}
