/*
 * Builds physics instances from a description and moves them as a unit by tracking the root body.
 * Create validates the description and turns overrides into world poses before the constructor
 * runs. The constructor stores the inverse of the root's local pose, which CurrentTransform
 * combines with the root's world pose to recover the model transform. SetTransform relies on that
 * same inverse and may replace it after moving the bodies.
 */
#include "engine/models/model_instance.h"

#include <cmath>
#include <vector>

#include "engine/model/model_physics_builder.h"
#include "engine/model/model_physics_description.h"
#include "engine/models/models_log.h"

namespace {

// A zero-length vector is left as it is, which avoids a division by zero.
void Normalise(float* v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0.0f) {
    for (int c = 0; c < 3; ++c) v[c] /= length;
  }
}

// The result is built in a local array first, so out may overlap a or b.
void Cross(const float* a, const float* b, float* out) {
  const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  for (int c = 0; c < 3; ++c) out[c] = r[c];
}

}  // namespace

// The first row keeps its direction and the second is bent to be perpendicular to it. The
// translation in m[9] to m[11] is copied unchanged.
ModelTransform Orthonormalised(const ModelTransform& t) {
  ModelTransform r = t;
  Normalise(r.m);
  Normalise(r.m + 3);
  Cross(r.m, r.m + 3, r.m + 6);
  Normalise(r.m + 6);
  Cross(r.m + 6, r.m, r.m + 3);
  return r;
}

omModelInstance* omModelInstance::Create(const omModelSkeleton* skeleton, const omModelPhysicsDescription* description,
                                         void* world, const ModelTransform& transform, float scale,
                                         const Overrides* overrides, bool makeDynamic, uint64_t userValue) {
  if (description == nullptr || description->BodyCount() == 0 || description->RootBody() >= description->BodyCount()) {
    ModelsLog("omModelInstance: a physics description with %u bodies and root body %u makes no instance",
              description != nullptr ? description->BodyCount() : 0u,
              description != nullptr ? description->RootBody() : 0u);
    return nullptr;
  }
  // A template override is the body's rest pose, scaled and placed like
  // the description's own.
  std::vector<uint32_t> bodies;
  std::vector<ModelTransform> poses;
  if (overrides != nullptr) {
    for (const auto& [body, rest] : *overrides) {
      // Overrides for bodies the description lacks are dropped without failing the creation.
      if (body >= description->BodyCount()) continue;
      bodies.push_back(body);
      poses.push_back(rest.PositionScaled(scale).Then(transform));
    }
  }
  // InitialPoses points into the two vectors, so its pointers are valid only until Create returns.
  const InitialPoses initial{bodies.data(), poses.data(), static_cast<uint32_t>(bodies.size())};
  return new omModelInstance(skeleton, description, world, transform, scale, bodies.empty() ? nullptr : &initial,
                             makeDynamic, userValue);
}

omModelInstance::omModelInstance(const omModelSkeleton* skeleton, const omModelPhysicsDescription* description,
                                 void* world, const ModelTransform& transform, float scale, const InitialPoses* poses,
                                 bool makeDynamic, uint64_t userValue)
    : omModelPhysicsInstance(world, description, transform, scale, poses, makeDynamic, userValue),
      skeleton_(skeleton),
      parameters_(description->Parameters()),
      inverseScale_(1.0f / scale) {
  rootInverse_ = BodyLocal(description->RootBody()).RigidInverse();
  origin_[0] = transform.m[9];
  origin_[1] = transform.m[10];
  origin_[2] = transform.m[11];
  origin_[3] = 0.0f;
}

ModelTransform omModelInstance::CurrentTransform() const {
  void* root = Body(description_->RootBody());
  if (table_ == nullptr || root == nullptr) return ModelTransform::Identity();
  return rootInverse_.Then(table_->Pose(root));
}

void omModelInstance::SetTransform(const ModelTransform& target) {
  void* root = Body(description_->RootBody());
  if (table_ == nullptr || root == nullptr) return;
  const ModelTransform current = Orthonormalised(CurrentTransform());
  Place(current, Orthonormalised(target));
  const ModelTransform rootWorld = table_->Pose(root);
  // With constraints, the inverse is solved again from where the root now stands, so that
  // rootInverse_.Then(rootWorld) gives target and CurrentTransform answers the requested
  // transform.
  if (ConstraintCount() != 0) rootInverse_ = target.Then(rootWorld.RigidInverse());
  for (int c = 0; c < 3; ++c) origin_[c] += rootWorld.m[9 + c];
}
