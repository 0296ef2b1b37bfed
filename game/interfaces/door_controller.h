// IDoorController: a station's doors as its docking controller reaches
// them: the index of the door with an id, the state of a door, and the
// command that moves one. Declared minimal for the station's door
// controller to implement. Game thread.
#pragma once

#include <cstdint>

class IDoorController {
 public:
  static constexpr const char* kInterfaceName = "IDoorController";
  static constexpr int32_t kNoDoor = -1;

  // The index of the door with that id; kNoDoor when none.
  virtual int32_t FindDoor(int32_t doorId) const = 0;
  virtual uint8_t GetDoorState(int32_t index) const = 0;
  virtual void Command(int32_t a, int32_t b, int32_t c) = 0;

 protected:
  ~IDoorController() = default;
};
