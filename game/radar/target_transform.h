// TargetTransform: the world transform of a tracked point on a target, as
// the camera, cinematic and shield components keep it. Its owner sets the
// target, the target's ILocation, an offset transform and, optionally, a
// node whose local transform inside its parent's gives the offset; Update
// once a frame keeps the result current:
//   - the target going live or later: offset = node local x node parent
//     (when there is a node), result = offset x the target's world
//     transform (when there is a location);
//   - the target's lifecycle state 0 or 1 (an empty handle reports 1): the
//     handle is reset and the location dropped;
//   - states 2 to 4 (before going live): nothing changes, so tracking
//     resumes once the target goes live.
// Transforms are row-vector: rows 0-2 the axes, row 3 the position.
// Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"

class ILocation;

struct TargetTransformNode {
  oMatrix44 local = oMatrix44::Identity();
  const oMatrix44* parent = nullptr;  // none: the local transform alone
};

struct TargetTransform {
  GameObjectHandle target;
  const ILocation* location = nullptr;
  oMatrix44 offset = oMatrix44::Identity();
  oMatrix44 result = oMatrix44::Identity();
  const TargetTransformNode* node = nullptr;

  // Whether the target is going live or later.
  bool Update();
};
