// ModelRenderView: one view as the model owners' submission pass sees it,
// handed (as the pass argument) once per view by the hub registered as
// "ModelViewSubmission": the model renderer's view context, the view's
// culling planes and, for views that draw a chosen set of objects, that
// set.
//
// Threads: the submission passes only read it (several views may be
// submitted in parallel).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"

class FrustumPlanes;
struct Model2ViewContext;

// The objects a view is restricted to (or excludes); used only while its
// active byte is set.
struct ViewObjectSet {
  uint8_t active = 0;
  std::vector<GameObjectHandle> objects;

  bool Contains(const GameObjectHandle& object) const {
    return std::find(objects.begin(), objects.end(), object) != objects.end();
  }
};

struct ModelRenderView {
  Model2ViewContext* context = nullptr;
  const FrustumPlanes* planes = nullptr;
  const ViewObjectSet* objects = nullptr;  // null: the view has no object set
};

// The hub of the per-view model submission (resolved in the object's
// parents like every update hub).
struct ModelViewSubmissionHub {
  static constexpr const char* kInterfaceName = "ModelViewSubmission";
};
