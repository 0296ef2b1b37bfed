// IInterdictorState: a frame shift drive interdictor module's state as the
// cockpit reads it: 0 while it searches, 1 to 3 while its interdiction
// runs, and the interdiction's progress. Game thread.
#pragma once

#include <cstdint>

class IInterdictorState {
 public:
  static constexpr const char* kInterfaceName = "IInterdictorState";

  virtual int32_t GetState() const = 0;
  virtual float GetProgress() const = 0;

 protected:
  ~IInterdictorState() = default;
};
