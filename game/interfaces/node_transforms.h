// INodeTransforms: the transforms of an object's named nodes (the cameras
// and rigs answer it); the object's own transform for a name it has no node
// of. Declared here, minimal, for its owners to extend. Game thread.
#pragma once

#include "src/core/maths/matrix.h"

class INodeTransforms {
 public:
  static constexpr const char* kInterfaceName = "INodeTransforms";

  virtual oMatrix44 GetNodeTransform(const char* name) const = 0;
  // The transform of the node (a view such as "MainView") of that name;
  // false, leaving *transform, when there is none.
  virtual bool FindNode(const char* name, oMatrix44* transform) const {
    (void)name;
    (void)transform;
    return false;
  }

 protected:
  ~INodeTransforms() = default;
};
