// IJumpStage: the stage of the hyperspace location a ship is jumping
// through (0, 1 and 2 while the jump runs). Declared minimal here for the
// hyperspace location to implement and extend. Game thread.
#pragma once

#include <cstdint>

class IJumpStage {
 public:
  static constexpr const char* kInterfaceName = "IJumpStage";

  virtual int32_t GetJumpStage() const = 0;

 protected:
  ~IJumpStage() = default;
};
