// IThrusterVisuals: whether a ship's thrusters show as working (the ship's
// sound follows it with a state). Game thread.
#pragma once

class IThrusterVisuals {
 public:
  static constexpr const char* kInterfaceName = "IThrusterVisuals";

  virtual bool IsOn() const = 0;

 protected:
  ~IThrusterVisuals() = default;
};
