/*
 * Refreshes a tracked point's world transform on each call while the target is live, keeping the
 * previous offset when node is null and the previous result when location is null.
 */
#include "game/radar/target_transform.h"

#include "engine/physics/shape.h"
#include "galaxy/systems/location_interface.h"

bool TargetTransform::Update() {
  if (target.IsGoingLiveOrLater()) {
    if (node != nullptr)
      offset = node->parent != nullptr ? oPhysics::ComposeTransform(node->local, *node->parent) : node->local;
    if (location != nullptr) {
      oMatrix44 world;
      location->GetTransform(&world);
      result = oPhysics::ComposeTransform(offset, world);
    }
    return true;
  }
  const int32_t state = target.GetState();
  if (state == 0 || state == 1) {
    target.Reset();
    location = nullptr;
  }
  return false;
}
