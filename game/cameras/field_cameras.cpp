/*
 * Camera activities that each start a camera pass with CopyInput and then overwrite only the
 * fields they are about, leaving the rest as the input had it. The simpler ones set transforms,
 * field of view or clip planes from parameters or options. The placed, inspecting and ship-death
 * cameras get their target through CameraTargetTransforms. InspectCameraFixed and CameraShipDied
 * also prepare state in Start, which has to run before their passes; the latter moves in its
 * simulation pass and merely hands the result over in its camera pass.
 */
#include "game/cameras/field_cameras.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/graphics_options.h"
#include "engine/physics/scene_query.h"
#include "engine/physics/world.h"
#include "game/cameras/camera_stack_component.h"
#include "game/cameras/camera_stack_service.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/target_calculation.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/maths/scalar_functions.h"

void SpacedCamera::CameraPass() {
  CopyInput();
  CameraSettings& camera = Camera();
  // Every frame at the origin, each with a proper position row.
  camera.transform = oMatrix44::Identity();
  camera.secondTransform = oMatrix44::Identity();
  camera.thirdTransform = oMatrix44::Identity();
  camera.secondFlag = 0;
}

void FixedFOVCamera::CameraPass() {
  CopyInput();
  Camera().fieldOfView = ParamFloat(2) * kCameraDegreesToRadians;
}

void OverrideClipPlanes::CameraPass() {
  CopyInput();
  // Each plane has a switch followed by its value: parameter 4 enables the far distance in 5,
  // parameter 2 the near distance in 3. A switch of zero keeps the input's plane, so either can be
  // overridden alone.
  if (Param(4) != 0) Camera().farDistance = ParamFloat(5);
  if (Param(2) != 0) Camera().nearDistance = ParamFloat(3);
}

// Writes identity to both transforms before anything can fail, so callers that ignore the result
// still have usable matrices when there is no target state. In that case the target handle is left
// untouched, which is why callers pass in an empty one.
bool CameraTargetTransforms(const IActivityOwner* owner, GameObjectHandle* target, oMatrix44* world, oMatrix44* local) {
  *world = oMatrix44::Identity();
  *local = oMatrix44::Identity();
  auto* calculation = owner != nullptr ? owner->LookupInterface<ITargetCalculation>() : nullptr;
  ITargetState* state = calculation != nullptr ? calculation->GetTargetState(0) : nullptr;
  if (state == nullptr) return false;
  if (target != nullptr) *target = state->GetTargetObject();
  return state->GetTargetTransforms(world, local);
}

void PlacedCamera::CameraPass() {
  CopyInput();
  GameObjectHandle target;
  oMatrix44 world, local;
  CameraTargetTransforms(Owner(), &target, &world, &local);
  CameraSettings& camera = Camera();
  camera.transform = world;
  camera.thirdTransform = local;
  // The camera in the local frame: the local transform's inverse (rows
  // transposed, the position taken back through them) before the camera.
  oMatrix44 inverse;
  static_cast<oMatrix33&>(inverse) = local.Transposed();
  // Only the rotation may take part here, as the inverse's position is not set until the next
  // line. For an unrotated local transform at (0, 2, -5) the inverse position becomes (0, -2, 5).
  const oVector4 back = inverse.TransformVector(local.translation);
  inverse.translation = oVector4(-back.x(), -back.y(), -back.z(), 1.0f);
  camera.secondTransform = TransformFrame(world, inverse);

  const bool registerTarget = Param(2) != 0;
  const auto* targetService = Owner() != nullptr ? Owner()->LookupInterface<ICameraTargetShip>() : nullptr;
  // With a target service the weights are left entirely to it, hence the return before the
  // clearing below. Without the service the list is emptied and the target alone gets weight 1;
  // with registration off or no target it stays empty.
  if (targetService != nullptr && registerTarget && target.IsSet()) {
    targetService->FillObjectWeights(&camera);
    return;
  }
  camera.objectWeights.ClearReleasingKeys();
  if (targetService == nullptr && registerTarget && target.IsSet()) {
    if (auto* node = camera.objectWeights.FindOrInsert(target)) node->value = 1.0f;
  }
}

void InspectCamera::CameraPass() {
  CopyInput();
  GameObjectHandle target;
  oMatrix44 world, local;
  CameraTargetTransforms(Owner(), &target, &world, &local);
  CameraSettings& camera = Camera();
  camera.secondFlag = 0;
  camera.objectWeights.ClearReleasingKeys();
  // The eye lies along direction_ from the target, so the view axis is its negative. With
  // direction (0, 0, 1), distance 10 and a target at the origin, the eye is at (0, 0, 10) and
  // looks along (0, 0, -1).
  static_cast<oMatrix33&>(camera.transform).SetBasisZX(-direction_, oVector4(0.0f, 1.0f, 0.0f));
  const oVector4 eye = world.translation + direction_ * ParamFloat(2);
  camera.transform.translation = oVector4(eye.x(), eye.y(), eye.z(), 1.0f);
}

void InspectCameraFixed::Start() {
  // Cleared first so that a restart cannot use the node of an earlier target; -1 makes CameraPass
  // use the offset from the parameters.
  node_ = -1;
  GameObjectHandle target;
  oMatrix44 world, local;
  CameraTargetTransforms(Owner(), &target, &world, &local);
  const char* suffix = DataText(Param(2));
  if (suffix != nullptr) {
    const auto* rig = target.GetInterface<IKinematicRig>();
    const auto* ship = target.GetInterface<ISpaceShip>();
    const ItemHandle item = ship != nullptr ? ship->GetShipItem() : ItemHandle();
    uint32_t node = 0;
    // The node's name is the ship's item name with the suffix appended: item "Hull" and suffix
    // "_View" would look for "Hull_View". The search is done once per start, and the rig's owner
    // is kept with the index because the index has meaning only in that rig.
    if (rig != nullptr && !item.IsEmpty() &&
        rig->FindNodesByName((item.GetName() + oStringA(suffix)).Text(), &node, 1) != 0) {
      node_ = static_cast<int32_t>(node);
      rigOwner_ = target;
    }
  }
  JoinAndSubscribe();
}

void InspectCameraFixed::CameraPass() {
  CopyInput();
  GameObjectHandle target;
  oMatrix44 world, local;
  CameraTargetTransforms(Owner(), &target, &world, &local);
  CameraSettings& camera = Camera();
  camera.secondFlag = 0;
  camera.objectWeights.ClearReleasingKeys();
  // The offset runs along the target's own axes, so the eye turns with the target. It also remains
  // in use when the node's binding cannot be read below.
  oVector4 eye =
      world.translation + world.rows[0] * ParamFloat(3) + world.rows[1] * ParamFloat(4) + world.rows[2] * ParamFloat(5);
  if (node_ >= 0) {
    // The rig is fetched through the handle in every pass instead of keeping a pointer, so a rig
    // that can no longer be found simply leaves the offset eye in place.
    const auto* rig = rigOwner_.GetInterface<IKinematicRig>();
    const KinematicOutput* output = rig != nullptr ? rig->GetNodeBinding(static_cast<uint32_t>(node_)) : nullptr;
    if (output != nullptr) {
      eye = output->partWorld != nullptr ? output->partWorld->TransformPoint(output->local.translation)
                                         : output->local.translation;
    }
  }
  const oVector4 toTarget = world.translation - eye;
  const float length = Length3f(toTarget);
  const oVector4 forward = length > 0.0f && std::isfinite(length) ? toTarget * (1.0f / length) : oVector4(0, 0, 1);
  // The double cross product leaves the part of the target's second row that is perpendicular to
  // forward. With forward (0, 0, 1) and a row of (0, 0.6, 0.8) it gives (0, 0.6, 0), which is then
  // scaled to (0, 1, 0).
  oVector4 up = Cross3(Cross3(forward, world.rows[1]), forward);
  const float upLength = Length3f(up);
  up = upLength > 0.0f && std::isfinite(upLength) ? up * (1.0f / upLength) : oVector4(0.0f, 0.0f, 1.0f);
  static_cast<oMatrix33&>(camera.transform).SetBasisZX(forward, up);
  camera.transform.translation = oVector4(eye.x(), eye.y(), eye.z(), 1.0f);
}

void ConfiguredFOVCamera::CameraPass() {
  CopyInput();
  auto* graphics = Owner() != nullptr ? Owner()->LookupInterface<IGraphicsManager>() : nullptr;
  const DisplayOptions* options = graphics != nullptr ? graphics->GetDisplayOptions() : nullptr;
  // Read in every pass, so a changed option shows at the next one; without options the input's
  // field of view stays.
  if (options != nullptr) Camera().fieldOfView = options->fieldOfView * kCameraDegreesToRadians;
}

CameraShipDied::CameraShipDied(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : CameraActivity(owner, block, words) {
  UseSimulationPass(0);
  own_.translation = oVector4::Zero();
}

// Returns how far a sphere can travel from the point before it hits something, at most kReach.
// Without a physics world the way counts as free over the full reach.
float CameraShipDied::NearestHit(oVector4 from, oVector4 direction) const {
  const auto* physics = Owner() != nullptr ? Owner()->LookupInterface<IPhysicsSystem>() : nullptr;
  oPhysics::World* world = physics != nullptr ? physics->GetWorld() : nullptr;
  if (world == nullptr) return kReach;
  oPhysics::SweepHit hit;
  const int32_t hits =
      world->SweepSphere(from, from + direction * kReach, oVector4::Splat(kSweepRadius), &hit, 1, 0xFFFFFFFFu, 1);
  return hits > 0 ? std::min(hit.distance, kReach) : kReach;
}

void CameraShipDied::Start() {
  oMatrix44 world, local;
  CameraTargetTransforms(Owner(), nullptr, &world, &local);
  // Both points are fixed here: the camera flies away from the place where the target was at the
  // start and keeps looking at it, even if the target moves on.
  start_ = lookAt_ = world.translation;
  distance_ = 0.0f;
  elapsed_ = 0.0f;
  const oVector4 d(ParamFloat(5), ParamFloat(6), ParamFloat(7));
  float best = 0.0f;
  // A configured direction is given in the target's frame, so it is turned by the target's rows
  // and then normalized. All zeros cannot be normalized and select the random search instead.
  if (d.x() != 0.0f || d.y() != 0.0f || d.z() != 0.0f) {
    const oVector4 turned = world.rows[0] * d.x() + world.rows[1] * d.y() + world.rows[2] * d.z();
    direction_ = turned * (1.0f / Length3f(turned));
    best = NearestHit(start_, direction_);
  } else {
    for (uint32_t i = 0; i < kTries; ++i) {
      const oVector4 candidate = RandomUnitVector3();
      const float reach = NearestHit(start_, candidate);
      // The candidate with the longest free way wins: reaches of 5, 12 and 9 pick the second. The
      // test for the first try ensures that direction_ is set even if every reach is 0.
      if (i == 0 || reach > best) {
        best = reach;
        direction_ = candidate;
      }
    }
  }
  maximum_ = MaximumDistance(best);
  own_.translation = oVector4(start_.x(), start_.y(), start_.z(), 1.0f);
  JoinAndSubscribe();
}

void CameraShipDied::SimulationPass(float dt) {
  elapsed_ += dt;
  const float ramp = ParamFloat(4);
  const float finalSpeed = ParamFloat(2);
  // The speed goes linearly from parameter 3 to parameter 2 over the ramp time: from 2 to 10 over
  // 4 seconds, it is 4 after 1 second. A ramp of 0 takes the final speed at once, without dividing
  // by it.
  const float speed = elapsed_ < ramp ? ParamFloat(3) + (elapsed_ / ramp) * (finalSpeed - ParamFloat(3)) : finalSpeed;
  // The limit comes from the free way measured in Start; once it is reached the camera stands
  // still.
  distance_ = std::min(distance_ + dt * speed, maximum_);
  const oVector4 position = start_ + direction_ * distance_;
  oVector4 forward = lookAt_ - position;
  const float length = Length3f(forward);
  // While the camera has not yet left the start point the vector has no length, so a fixed axis
  // stands in for it and avoids a division by zero.
  forward = length > 0.0f && std::isfinite(length) ? forward * (1.0f / length) : oVector4(0.0f, 0.0f, 1.0f);
  static_cast<oMatrix33&>(own_).SetBasisFromZ(forward);
  own_.translation = oVector4(position.x(), position.y(), position.z(), 1.0f);
}

void CameraShipDied::CameraPass() {
  CopyInput();
  Camera().secondFlag = 0;
  Camera().transform = own_;
  Camera().objectWeights.ClearReleasingKeys();
}
