// IAnchor: an object that anchors the objects near it (a station part): its
// anchor and exclusion spheres (the first float of each is the radius),
// its soft value and whether it is a hard anchor. Declared here, minimal,
// for the station modules to implement. Game thread.
#pragma once

#include "src/core/maths/vector.h"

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
