// IAnchor: an object that anchors the objects near it (a station part): its
// anchor and exclusion spheres (the first float of each is the radius),
// its soft value and whether it is a hard anchor.
//
// IAnchorRegistry: the location's directory of anchors (the location
// container's AnchorRegistry): whether an object is anchored, a point kept
// out of every exclusion sphere, and the anchors' sign-in and sign-out.
//
// Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class IAnchor {
 public:
  static constexpr const char* kInterfaceName = "IAnchor";

  virtual void GetAnchorSphere(oVector4* sphere) const = 0;
  virtual void GetExclusionSphere(oVector4* sphere) const = 0;
  virtual float GetSoftValue() const = 0;
  virtual bool IsHard() const = 0;

 protected:
  ~IAnchor() = default;
};

class IAnchorRegistry {
 public:
  static constexpr const char* kInterfaceName = "IAnchorRegistry";

  // True when hard-anchored; softFactor (optional) receives the soft
  // factor, explanation (optional) the reasons, each ending in "); ".
  virtual bool TestAnchored(GameObjectHandle object, float* softFactor, oStringA* explanation) = 0;
  virtual oVector3d ClampOutsideAnchors(const oVector3d& point) = 0;
  virtual void AddAnchor(GameObjectHandle anchor) = 0;
  virtual void RemoveAnchor(GameObjectHandle anchor) = 0;

 protected:
  ~IAnchorRegistry() = default;
};
