/*
 * Collects the placements of one spherical body in layered lists and, for a view, drops those
 * outside the frustum, measures how finely the rest need the sphere drawn and rebuilds the shared
 * mesh to suit. Nodes and container are tied both ways: a node keeps a raw pointer to its
 * container, whose lists hold raw pointers back, so attaching and unlinking must keep list, count
 * and flag in step. Placement is a separate pass, which fills the packed records; a node takes
 * part in choosing the mesh resolution only after it has been placed. The radius block is shared
 * by reference count and outlives the nodes that measure against it.
 */
#include "galaxy/bodyrender/body_scene_container.h"

#include <new>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "engine/physics/world.h"
#include "engine/renderer/frustum_planes.h"
#include "engine/renderer/render_camera.h"
#include "galaxy/bodyrender/scaled_mesh_shape.h"

namespace {

// Maps -1..1 onto -32767..32767, clamping first so a quaternion lane slightly over 1 from rounding
// cannot wrap the integer. 0.5 gives 16383.5, which the default rounding mode takes to 16384. A
// NaN fails the comparison in the inner max and packs as -32767.
int16_t PackUnitComponent(float value) {
  const float clamped = std::min(1.0f, std::max(-1.0f, value));
  const float scaled = std::nearbyint(clamped * 32767.0f);
  return static_cast<int16_t>(std::min(32767.0f, std::max(-32768.0f, scaled)));
}

// Maps -1..1 onto 0..254 with 127 as zero: 1 gives 254, 0.5 gives 190.5 and rounds to 190, and -1
// gives 0. Larger inputs are cut to 1 first, so 255 is not reached.
uint8_t PackScaleByte(float value) {
  const float packed = std::nearbyint(std::min(value, 1.0f) * 127.0f + 127.0f);
  if (!(packed > 0.0f)) return 0;  // NaN and negatives saturate low
  return static_cast<uint8_t>(std::min(packed, 255.0f));
}

}  // namespace

// Lane x becomes the radius; the other three lanes are kept only so that Vector can give back the
// whole value. The count starts at 1, which belongs to the creator.
BodyRadius::BodyRadius(oVector4 value) : rest_{value.y(), value.z(), value.w()} { radius = value.x(); }

// --- BodySceneNode ---------------------------------------------------------------------

BodySceneNode::BodySceneNode(BodySceneContainer* container) : container_(container) {}

// Unlinking comes first and needs currentLayer_ to still name the list that holds the node. A node
// that was never attached skips it.
BodySceneNode::~BodySceneNode() {
  if (attached_ && container_ != nullptr) container_->Unlink(this);
  ReleaseBodies();
}

// Walks the addresses of the two members, not their values, so each pointer is cleared once its
// body is gone.
void BodySceneNode::ReleaseBodies() {
  for (oPhysics::Body** body : {&meshBody_, &sphereBody_}) {
    if (*body == nullptr) continue;
    // Asks the body for its world instead of using world_, which SetPhysicsWorld may have changed
    // since the body was added. Removal precedes the delete so the world keeps no pointer to a
    // freed body.
    if ((*body)->GetWorld() != nullptr) (*body)->GetWorld()->RemoveBodies(body, 1);
    delete *body;
    *body = nullptr;
  }
}

oPhysics::Body* BodySceneNode::MakeBody(const oMatrix44& placement) {
  auto* body = new oPhysics::Body(1, placement);
  body->SetEnabled(false);
  body->owner = this;
  return body;
}

// Can be called again to change the mesh or its scale. Only the mesh body's shape is replaced
// then: the placement computed here is used just for bodies that do not exist yet.
void BodySceneNode::BuildCollision(oVector4 meshScale, oPhysics::TriangleMesh* mesh, const oMatrix44& extra) {
  if (world_ == nullptr || mesh == nullptr) return;
  oMatrix44 own = oMatrix44::Identity();
  // Assigns only the 3x3 part of the 4x4 matrix; the translation is set separately with w = 1 so
  // it counts as a point.
  static_cast<oMatrix33&>(own) = rotation;
  own.translation = oVector4(translation.x(), translation.y(), translation.z(), 1.0f);
  const oMatrix44 placement = oPhysics::ComposeTransform(extra, own);

  auto* meshShape = new oPhysics::TriangleMeshShape(mesh);
  auto* scaled = new ScaledMeshShape(meshShape, meshScale);
  meshShape->Release();  // the scaled shape holds it
  if (meshBody_ != nullptr) {
    // The world lets the body go while its shape changes.
    world_->RemoveBodies(&meshBody_, 1);
  } else {
    meshBody_ = MakeBody(placement);
  }
  meshBody_->SetShape(scaled, oMatrix44::Identity());
  oPhysics::CollisionFilter meshFilter;
  meshFilter.category = 3;
  meshBody_->SetCollisionFilter(meshFilter);
  scaled->Release();  // the body holds it
  world_->AddBodies(&meshBody_, 1);

  // The sphere is made by the first build alone, so it keeps the radius of that moment; without a
  // container it gets radius 0.
  if (sphereBody_ == nullptr) {
    sphereBody_ = MakeBody(placement);
    auto* sphere = new oPhysics::SphereShape(container_ != nullptr ? container_->Radius() : 0.0f);
    sphereBody_->SetShape(sphere, oMatrix44::Identity());
    oPhysics::CollisionFilter sphereFilter;
    sphereFilter.category = 8;
    sphereBody_->SetCollisionFilter(sphereFilter);
    sphere->Release();
    world_->AddBodies(&sphereBody_, 1);
  }
}

// The result tells CullAndSelect whether the node may supply the resolution; an override returning
// false keeps the node out of that choice.
bool BodySceneNode::UpdateForView(const RenderCamera& camera, oVector4 viewportSize) {
  UpdateTolerance(camera.transform.translation, camera.fieldOfView, viewportSize);
  return true;
}

void BodySceneNode::UpdateTolerance(oVector4 cameraPosition, float fieldOfView, oVector4 viewportSize) {
  if (container_ == nullptr) return;
  const oVector4 offset = cameraPosition - translation;
  // Dotting the offset with each rotation row expresses it along the node's own axes. With
  // identity rows, a camera at (10, 0, 0) and a node at (4, 0, 0), the local position is (6, 0,
  // 0).
  const oVector3 local(Dot3f(rotation.rows[0], offset), Dot3f(rotation.rows[1], offset),
                       Dot3f(rotation.rows[2], offset));
  if (!tolerance_) tolerance_ = std::make_shared<SilhouetteTolerance>(container_->RadiusHolder());
  tolerance_->Update(local, fieldOfView, viewportSize.y());
}

oVector4 BodySceneNode::GetWorldPosition() const {
  return oVector4(worldPosition_.x(), worldPosition_.y(), worldPosition_.z(), 0.0f);
}

bool BodySceneNode::IsNodeVisible(const FrustumPlanes& planes) const {
  if (container_ == nullptr) return true;
  const oVector4 centre(worldPosition_.x(), worldPosition_.y(), worldPosition_.z(), 1.0f);
  // Only -1 means wholly outside; other results count as visible, so a sphere that straddles a
  // plane is kept.
  return planes.SphereVisible(centre, container_->Radius() * radiusScale) != -1;
}

// Reads rotation and translation as they stand, so a caller about to replace them must call this
// first. With the default identity parent the world position is simply the node's translation. Any
// earlier radius scale is overwritten with 1.
void BodySceneNode::PlaceWorldPosition(const uint32_t parameters[4]) {
  radiusScale = 1.0f;
  std::copy(parameters, parameters + 4, parameters_);
  const oVector4 parent = GetParentTransform().translation;
  worldPosition_ = rotation.TransformVector(parent) + translation;
  placed_ = true;
}

void BodySceneNode::PlaceNode(const uint32_t parameters[4]) { PlaceWorldPosition(parameters); }

// Own-transform mode packs the node's rows and translation; the other mode turns the rows by the
// parent and uses the stored world position, so PlaceWorldPosition must have run before it.
void BodySceneNode::PackInstanceRecord(bool ownTransform) {
  oMatrix33 frame = rotation;
  if (ownTransform) {
    record_.position[0] = translation.x();
    record_.position[1] = translation.y();
    record_.position[2] = translation.z();
    record_.fourth = 1;
  } else {
    const oMatrix44 parent = GetParentTransform();
    for (int i = 0; i < 3; ++i) frame.rows[i] = parent.TransformVector(rotation.rows[i]);
    record_.position[0] = worldPosition_.x();
    record_.position[1] = worldPosition_.y();
    record_.position[2] = worldPosition_.z();
    // Copies the float's bits, not its value: a radius scale of 1 is stored as 0x3F800000, while
    // the other mode stores the integer 1.
    std::memcpy(&record_.fourth, &radiusScale, sizeof(float));
  }
  const oQuaternion q = oQuaternion::FromMatrix(frame);
  for (int i = 0; i < 4; ++i) record_.rotation[i] = PackUnitComponent(q.Lane(i));
  record_.scale[0] = PackScaleByte(scale.z());
  record_.scale[1] = PackScaleByte(scale.y());
  record_.scale[2] = PackScaleByte(scale.x());
  record_.scale[3] = PackScaleByte(pendingValue);
}

// --- BodySceneContainer ----------------------------------------------------------------

std::unique_ptr<BodySceneContainer> MakeBodyContainer(double radius) {
  std::unique_ptr<BodySceneContainer> container;
  // The block's count goes 1 on creation, 2 when the container takes its use, and back to 1 on the
  // release. If the container cannot be allocated, that same release drops the last use and frees
  // the block.
  if (auto* block = new (std::nothrow) BodyRadius(oVector4(static_cast<float>(radius), 0.0f, 0.0f, 0.0f))) {
    container.reset(new (std::nothrow) BodySceneContainer(block));
    block->Release();  // the container holds its own use
  }
  return container;
}

BodySceneContainer::BodySceneContainer(BodyRadius* radius) : radius_(radius), resolution_(radius) {
  if (radius_ != nullptr) radius_->AddRef();
}

// The loop ends only because deleting a node makes it unlink itself and shorten the list. Nodes go
// before the radius is released because their tolerances read it.
BodySceneContainer::~BodySceneContainer() {
  for (uint8_t layer = 0; layer < kLayerCount; ++layer) {
    while (!layers_[layer].empty()) delete layers_[layer].front();  // each node unlinks itself
  }
  if (radius_ != nullptr) radius_->Release();
}

bool BodySceneContainer::BuildCoarseSphereMesh() {
  if (mesh_ == nullptr) return false;
  // The leading :: picks the free function; without it the name would resolve to this member.
  return ::BuildCoarseSphereMesh(Radius(), mesh_);
}

// A null or already attached node is ignored, so a node sits in one list at a time.
void BodySceneContainer::AttachNode(BodySceneNode* node) {
  if (node == nullptr || node->attached_) return;
  const uint8_t layer = node->currentLayer_ % kLayerCount;
  layers_[layer].push_back(node);
  ++counts_[layer];
  node->attached_ = true;
}

void BodySceneContainer::Unlink(BodySceneNode* node) {
  const uint8_t layer = node->currentLayer_ % kLayerCount;
  const size_t before = layers_[layer].size();
  layers_[layer].remove(node);
  // Subtracts what the list really lost, so the count matches the list even if the node was not in
  // it.
  counts_[layer] -= static_cast<uint32_t>(before - layers_[layer].size());
  node->attached_ = false;
}

void BodySceneContainer::CullAndSelect(RenderCamera& camera, oVector4 viewportSize) {
  if (mesh_ == nullptr) return;
  BodySceneNode* best = nullptr;
  float bestKey = FLT_MAX;
  for (uint8_t layer = 0; layer < kLayerCount; ++layer) {
    if (counts_[layer] == 0) continue;
    for (BodySceneNode* node : layers_[layer]) {
      // Tested inside the loop, so the planes are recomputed only when there is a node to check
      // against them.
      if ((camera.dirty & RenderCamera::kDirtyFrustum) != 0) camera.UpdateFrustum();
      const FrustumPlanes planes = camera.frustum;
      if (!node->IsNodeVisible(planes)) continue;
      const bool updated = node->UpdateForView(camera, viewportSize);
      // The lowest sort key wins across all nine layers, and the strict comparison lets the first
      // of equals stay: keys 5, 3, 3 choose the second node. The null test admits a first node
      // whose key is not below FLT_MAX.
      if (node->placed_ && updated && (best == nullptr || node->sortKey < bestKey)) {
        best = node;
        bestKey = node->sortKey;
      }
    }
  }
  if (best != nullptr && best->tolerance_) resolution_.SetSphereResolution(*best->tolerance_);

  // Nodes whose wanted layer changed move to the end of it.
  for (uint8_t layer = 0; layer < kLayerCount; ++layer) {
    for (auto it = layers_[layer].begin(); it != layers_[layer].end();) {
      BodySceneNode* node = *it;
      // A wanted layer of 9 or more is no valid index, so the node stays where it is.
      if (node->wantedLayer == node->currentLayer_ || node->wantedLayer >= kLayerCount) {
        ++it;
        continue;
      }
      // erase returns the next element, and appending to a std::list leaves that iterator valid. A
      // node moved to a higher layer is met again there, but its wanted and current layers then
      // agree and it is passed over.
      it = layers_[layer].erase(it);
      --counts_[layer];
      node->currentLayer_ = node->wantedLayer;
      node->currentValue = node->pendingValue;
      layers_[node->currentLayer_].push_back(node);
      ++counts_[node->currentLayer_];
    }
  }
  // std::list::sort is a stable merge sort.
  for (uint8_t layer = 0; layer < kSortedLayers; ++layer) {
    layers_[layer].sort([](const BodySceneNode* a, const BodySceneNode* b) { return a->sortKey < b->sortKey; });
  }
  // Runs last so that the mesh follows the tolerance chosen in this call.
  resolution_.Update(mesh_);
}

void BodySceneContainer::PlaceAllNodes(const uint32_t parameters[4], const oMatrix44& world) {
  for (uint8_t layer = 0; layer < kSortedLayers; ++layer) {
    for (BodySceneNode* node : layers_[layer]) {
      // The order matters: the world position comes from the old rows and translation, the record
      // from what is set afterwards. With an identity parent, an old translation of (1, 0, 0) and
      // a world translation of (5, 0, 0), the record holds (5, 0, 0) when packingMode is nonzero
      // and (1, 0, 0) when it is 0.
      node->PlaceWorldPosition(parameters);
      node->rotation = world;
      node->translation = world.translation;
      node->PackInstanceRecord(packingMode != 0);
    }
  }
}
