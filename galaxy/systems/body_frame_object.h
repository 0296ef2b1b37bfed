// IBodyFrameObject: an object that sits in the frame of a body of the star
// system (a location's anchor): its location record and the body it is
// bound to. The star-system scene (galaxy/systemscene) answers it on the
// location's object.
// Game thread.
#pragma once

#include "galaxy/systems/body_frame_location.h"
#include "galaxy/systems/system_body.h"

class IBodyFrameObject {
 public:
  static constexpr const char* kInterfaceName = "IBodyFrameObject";

  virtual BodyFrameLocation GetFrameLocation() const = 0;
  // The bound body; empty when there is none.
  virtual SystemBodyRef GetBody() const = 0;
  // The system the object sits in.
  virtual SystemAddress GetSystemAddress() const { return GetFrameLocation().System(); }

 protected:
  ~IBodyFrameObject() = default;
};
