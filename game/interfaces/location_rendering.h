// ILocationRendering: the location state machine's switch for drawing the
// location in a slot of the location system (0: the current one), minimal
// for the location subsystem to implement. Front-end screens that cover
// the whole view turn the drawing off while they show. Game thread.
#pragma once

#include <cstdint>

class ILocationRendering {
 public:
  static constexpr const char* kInterfaceName = "ILocationRendering";
  virtual void SetLocationRenderingSuppressed(uint32_t slot, bool suppressed) = 0;

 protected:
  ~ILocationRendering() = default;
};
