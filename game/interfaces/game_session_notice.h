// IGameSessionNotice: what the game flow hears of a ship's docking: a ship
// has begun to launch from its station. Game thread.
#pragma once

class IGameSessionNotice {
 public:
  static constexpr const char* kInterfaceName = "IGameSessionNotice";
  virtual void OnLaunch() = 0;

 protected:
  ~IGameSessionNotice() = default;
};
