// BodySceneContainer: what a planet or star visual keeps of its body for
// the renderer: the body's radius, the sphere mesh buffer with its
// resolution state, and nine layers of scene nodes. A node is one placement
// of the body (the in-flight object and each map layer make one): its
// transform, the packed instance record the body renderer reads, and the
// silhouette tolerance of the view it was last updated for.
//
// Once per view and frame CullAndSelect tests every node against the
// view's frustum, lets the visible nodes measure their silhouette
// tolerance, hands the finest placed one's tolerance to the resolution
// state, moves nodes whose wanted layer changed, sorts layers 0-7 by sort
// key (stable; layer 8 keeps its order) and rebuilds the mesh when the
// resolution changed. Without a mesh buffer it does nothing.
//
// Ownership: the visual owns the container; the render object that made a
// node owns the node. A node unlinks itself when destroyed; the container
// destroys the nodes still linked when it goes.
//
// Threads: the scene's render update only; there is no lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "galaxy/bodydata/planet_sphere_mesh.h"
#include "src/core/maths/matrix.h"
#include "src/core/serialisation/service_registry.h"

class FrustumPlanes;
class RenderCamera;
namespace oPhysics {
class Body;
class TriangleMesh;
class World;
}  // namespace oPhysics

// The body's radius in metres (first lane of its vector), counted: the
// container and every node's tolerance read it.
class BodyRadius : public SphereRadius {
 public:
  explicit BodyRadius(oVector4 value);
  BodyRadius(const BodyRadius&) = delete;
  BodyRadius& operator=(const BodyRadius&) = delete;

  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  oVector4 Vector() const { return oVector4(radius, rest_[0], rest_[1], rest_[2]); }

 private:
  ~BodyRadius() = default;
  float rest_[3];
  std::atomic<uint32_t> count_{1};
};

// The 28 bytes the body renderer reads of a placed node.
struct BodyInstanceRecord {
  float position[3];
  uint32_t fourth;      // 1 (own-transform mode) or the float radius scale
  int16_t rotation[4];  // quaternion x, y, z, w times 32767
  uint8_t scale[4];     // scale z, y, x, then the node's pending value
};
static_assert(sizeof(BodyInstanceRecord) == 28);

class BodySceneContainer;

class BodySceneNode {
 public:
  static constexpr uint8_t kLayerCount = 9;

  explicit BodySceneNode(BodySceneContainer* container);
  virtual ~BodySceneNode();
  BodySceneNode(const BodySceneNode&) = delete;
  BodySceneNode& operator=(const BodySceneNode&) = delete;

  // The interfaces the node's owner registers on it.
  ServiceRegistry& Interfaces() { return interfaces_; }

  // Measures the tolerance from the camera's position, its vertical field
  // of view and the viewport (lane 1 the height); true.
  virtual bool UpdateForView(const RenderCamera& camera, oVector4 viewportSize);
  // The camera in the node's frame; the tolerance made on first use
  // (2 pixels) and updated. Nothing without the container's resolution
  // state.
  virtual void UpdateTolerance(oVector4 cameraPosition, float fieldOfView, oVector4 viewportSize);
  virtual oMatrix44 GetParentTransform() const { return oMatrix44::Identity(); }
  // The world position with w = 0.
  virtual oVector4 GetWorldPosition() const;

  // True without a container, else the sphere at the world position of
  // radius R x radius scale is not wholly outside the planes.
  bool IsNodeVisible(const FrustumPlanes& planes) const;
  // Places this node alone: the parent's translation carried through the
  // node's rows plus its translation, radius scale 1, the parameters kept.
  void PlaceNode(const uint32_t parameters[4]);

  // The physics world the node's collision bodies live in (not owned;
  // null: none, and BuildCollision does nothing). Set before building.
  void SetPhysicsWorld(oPhysics::World* world) { world_ = world; }
  oPhysics::World* PhysicsWorld() const { return world_; }
  // With a world and a mesh: the first body takes the mesh scaled by
  // `meshScale` (a new shape when the body exists, else a new disabled body of
  // motion type 1 at the extra transform times the node's placement, filter
  // category 3); the second body, made once, a sphere of the container's
  // radius (filter category 8). Both carry the node as their owner.
  void BuildCollision(oVector4 meshScale, oPhysics::TriangleMesh* mesh, const oMatrix44& extra);
  oPhysics::Body* MeshBody() const { return meshBody_; }
  oPhysics::Body* SphereBody() const { return sphereBody_; }

  BodySceneContainer* Container() const { return container_; }
  const std::shared_ptr<SilhouetteTolerance>& Tolerance() const { return tolerance_; }
  const BodyInstanceRecord& InstanceRecord() const { return record_; }
  bool IsAttached() const { return attached_; }
  bool IsPlaced() const { return placed_; }
  uint8_t CurrentLayer() const { return currentLayer_; }
  const uint32_t* InstanceParameters() const { return parameters_; }

  float sortKey = 0.0f;
  float currentValue = 0.0f;
  float pendingValue = 0.0f;
  uint8_t wantedLayer = 0;
  // Placement in the body frame (rotation rows, translation).
  oMatrix33 rotation = oMatrix33::Identity();
  oVector4 translation = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 scale = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  float radiusScale = 1.0f;

 private:
  friend class BodySceneContainer;
  void PlaceWorldPosition(const uint32_t parameters[4]);
  void PackInstanceRecord(bool ownTransform);

  oPhysics::Body* MakeBody(const oMatrix44& placement);
  void ReleaseBodies();

  ServiceRegistry interfaces_;
  BodySceneContainer* container_;
  oPhysics::World* world_ = nullptr;
  oPhysics::Body* meshBody_ = nullptr;
  oPhysics::Body* sphereBody_ = nullptr;
  uint8_t currentLayer_ = 0;
  std::shared_ptr<SilhouetteTolerance> tolerance_;
  bool attached_ = false;
  uint32_t parameters_[4] = {};
  oVector4 worldPosition_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  bool placed_ = false;
  BodyInstanceRecord record_ = {};
};

class BodySceneContainer {
 public:
  static constexpr uint8_t kLayerCount = BodySceneNode::kLayerCount;
  // Layers 0-7 are sorted and placed; layer 8 keeps its insertion order.
  static constexpr uint8_t kSortedLayers = 8;

  // Takes one use of the radius.
  explicit BodySceneContainer(BodyRadius* radius);
  virtual ~BodySceneContainer();
  BodySceneContainer(const BodySceneContainer&) = delete;
  BodySceneContainer& operator=(const BodySceneContainer&) = delete;

  // The sphere mesh buffer (the texture builder's; not owned). Null until
  // set: the container then culls and selects nothing.
  void SetMeshBuffer(DynamicMeshWriteSet* mesh) { mesh_ = mesh; }
  DynamicMeshWriteSet* MeshBuffer() const { return mesh_; }
  // The resolution 8 sphere through the resolution state's buffer.
  bool BuildCoarseSphereMesh();

  // Appends the node at the end of its current layer.
  void AttachNode(BodySceneNode* node);
  // The per-view update (see the file comment).
  void CullAndSelect(RenderCamera& camera, oVector4 viewportSize);
  // Places the nodes of layers 0-7 for a view: each takes the submission's
  // parameters and its world position from its rows as they were, then the
  // world matrix as its rows, then packs its record.
  void PlaceAllNodes(const uint32_t parameters[4], const oMatrix44& world);

  float Radius() const { return radius_ != nullptr ? radius_->radius : 0.0f; }
  BodyRadius* RadiusHolder() const { return radius_; }
  SphereResolutionState& Resolution() { return resolution_; }
  uint32_t LayerCount(uint8_t layer) const { return layer < kLayerCount ? counts_[layer] : 0; }
  const std::list<BodySceneNode*>& Layer(uint8_t layer) const { return layers_[layer % kLayerCount]; }
  // 1: nodes pack from their own transform; 0: from the view's.
  uint32_t packingMode = 1;
  float tuning[4] = {1000.0f, 2000.0f, 0.0f, 25.0f};

 private:
  friend class BodySceneNode;
  void Unlink(BodySceneNode* node);

  std::list<BodySceneNode*> layers_[kLayerCount];
  uint32_t counts_[kLayerCount] = {};
  DynamicMeshWriteSet* mesh_ = nullptr;
  BodyRadius* radius_;
  SphereResolutionState resolution_;
};

// The container of a body visual: a radius block of the radius, which the
// container holds its own use of (null when either cannot be made).
std::unique_ptr<BodySceneContainer> MakeBodyContainer(double radius);
