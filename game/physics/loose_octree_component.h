// LooseOctreeComponent: the game component that owns a loose octree of
// scene items and an unbounded list, and offers them as ILooseOctree on its
// object. Made by its component type (LooseOctreeComponent::kClassName) on
// the game thread; see ILooseOctree for the threads of its operations.
//
// Items are not freed by the component: their creators remove and delete
// them before the object goes.
#pragma once

#include "engine/objects/component_base.h"
#include "engine/physics/loose_octree.h"
#include "game/physics/loose_octree_interface.h"
#include "src/core/containers/array.h"

class LooseOctreeComponent final : public ComponentBase, public ILooseOctree {
 public:
  static constexpr const char* kClassName = "LooseOctreeComponent";
  static constexpr uint32_t kPoolElements = 8;

  LooseOctreeComponent(GameObject* owner, const void* data);
  // Returns every node to the pool and frees the unbounded list.
  ~LooseOctreeComponent() override;

  int32_t GetInterfaceId() const override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  OctreeSceneItem* CreateItem(oVector4 position, oVector4 radius, OctreeItemArgs& args) override;
  void QuerySphere(oVector4 centre, oVector4 radius, IOctreeSceneVisitor* visitor) override;

  const oPhysics::LooseOctree& Octree() const { return octree_; }
  uint32_t UnboundedCount() const { return unbounded_.Count(); }

 private:
  oPhysics::LooseOctree octree_;
  oArray<OctreeSceneItem*> unbounded_;
};
