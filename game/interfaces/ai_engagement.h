// IAIEngagement: whether an AI ship is engaged in firing at a target (set
// while a fire style runs). Implemented by the ship's unit controller.
// Game thread.
#pragma once

class IAIEngagement {
 public:
  static constexpr const char* kInterfaceName = "IAIEngagement";
  virtual void SetEngaged(bool engaged) = 0;
  virtual bool IsEngaged() const = 0;

 protected:
  ~IAIEngagement() = default;
};
