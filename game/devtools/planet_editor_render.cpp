/*
 * Gives the planet editor a sphere mesh, a lighting item and a placement to draw with. The object
 * owns the container and the mesh buffers it fills. The motion attaches itself to that container
 * as a node, so the object's culling works on the rows that the motion's Update wrote last.
 * RenderBlock then places the node for one view and copies its record out.
 */
#include "game/devtools/planet_editor_render.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/renderer/lighting_environment.h"

namespace {

// Relaxed order is enough, since only the increment has to be atomic for two objects to get
// different words.
std::atomic<uint32_t> gNextObjectId{1};

}  // namespace

// --- PlanetEditorRenderNode --------------------------------------------------------------

PlanetEditorRenderNode::PlanetEditorRenderNode(LightingEnvironment* lighting) : RenderItem(nullptr) {
  SetLightingEnvironment(lighting);
}

PlanetEditorRenderNode::~PlanetEditorRenderNode() { SetLightingEnvironment(nullptr); }

// --- PlanetEditorMotion ------------------------------------------------------------------

PlanetEditorMotion::PlanetEditorMotion(BodySceneContainer* container) : BodySceneNode(container) {
  if (container != nullptr) container->AttachNode(this);
}

void PlanetEditorMotion::SetPlacement(const oMatrix44& placement) { placement_ = placement; }

void PlanetEditorMotion::Update() {
  if (held) return;
  // The rows are directions, so their w is 0; the origin is a point, so its w is 1.
  for (int i = 0; i < 3; ++i) transform_.rows[i] = SetW(placement_.rows[i], 0.0f);
  transform_.translation = SetW(placement_.translation, 1.0f);
  current_ = transform_.translation;
  // The node's own rows follow, so the container culls it where it is.
  rotation = transform_;
  translation = oVector4(current_.x(), current_.y(), current_.z(), 0.0f);
  ++updates_;
}

void PlanetEditorMotion::RenderBlock(const uint32_t parameters[4], uint32_t out[7]) {
  BodySceneContainer* container = Container();
  if (container != nullptr) {
    container->PlaceAllNodes(parameters, transform_);
  } else {
    PlaceNode(parameters);
  }
  static_assert(sizeof(BodyInstanceRecord) == 7 * sizeof(uint32_t));
  std::memcpy(out, &InstanceRecord(), sizeof(BodyInstanceRecord));
}

// --- PlanetEditorRenderObject ------------------------------------------------------------

PlanetEditorRenderObject::PlanetEditorRenderObject(const char* name, float radius)
    : name_(name), id_(gNextObjectId.fetch_add(1, std::memory_order_relaxed)) {
  if (!(std::isfinite(radius) && radius > 0.0f)) return;
  container_ = MakeBodyContainer(radius);
  if (container_ == nullptr) return;
  vertices_.resize(size_t(kLargeSphereMeshVertices) * 3);
  indices_.resize(kLargeSphereMeshIndices);
  // These pointers are taken after the resizes and hold only while neither vector is resized
  // again.
  mesh_.vertices = vertices_.data();
  mesh_.indices = indices_.data();
  mesh_.vertexCapacity = kLargeSphereMeshVertices;
  mesh_.indexCapacity = kLargeSphereMeshIndices;
  container_->SetMeshBuffer(&mesh_);
  usable_ = container_->BuildCoarseSphereMesh();
  if (!usable_) container_->SetMeshBuffer(nullptr);
}

PlanetEditorRenderObject::~PlanetEditorRenderObject() {
  // Members are destroyed in reverse order, so the vertex and index vectors go before container_.
  // Detaching the mesh first keeps the container from holding pointers into freed buffers.
  if (container_ != nullptr) container_->SetMeshBuffer(nullptr);
}

bool PlanetEditorRenderObject::IsUsable() const { return usable_; }

oVector4 PlanetEditorRenderObject::ShapeSize() const {
  BodyRadius* radius = container_ != nullptr ? container_->RadiusHolder() : nullptr;
  return radius != nullptr ? radius->Vector() : oVector4(0.0f, 0.0f, 0.0f, 0.0f);
}

void PlanetEditorRenderObject::Update(RenderCamera& camera, float step, oVector4 viewportSize) {
  lastStep_ = step;
  ++updates_;
  if (usable_) container_->CullAndSelect(camera, viewportSize);
}
