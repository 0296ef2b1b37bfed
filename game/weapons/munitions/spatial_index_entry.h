// SpatialIndexEntryComponent: enters its object into the location's
// spatial index while the object is live (a scene item of kind 3 whose
// size is the first float of the component's data, 0 without one) and
// moves the entry to the object's position after each physics step.
// Leaving live removes and deletes the entry. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"

class OctreeSceneItem;
struct PhysicsStepArgument;

class SpatialIndexEntryComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "SpatialIndexEntryComponent";
  static constexpr uint32_t kClassKey = 0x4637E5D4u;
  static constexpr uint32_t kItemKind = 3;

  SpatialIndexEntryComponent(GameObject* owner, const void* data);
  ~SpatialIndexEntryComponent() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool Follow(const PhysicsStepArgument& step);

  const OctreeSceneItem* Entry() const { return item_; }

  UpdateSlot slot_;

 private:
  void Leave();
  OctreeSceneItem* item_ = nullptr;
  bool subscribed_ = false;
};
