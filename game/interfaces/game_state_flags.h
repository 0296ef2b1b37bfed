// IGameStateFlags: the shared game-state flag the galaxy map raises while
// the game is in a state in which the ship's body and discovery scanners
// stand still (declared minimal here for the galaxy map to implement).
// Absent: the scanners run. Game thread.
#pragma once

class IGameStateFlags {
 public:
  static constexpr const char* kInterfaceName = "IGameStateFlags";

  virtual bool ScannersSuspended() const = 0;

 protected:
  ~IGameStateFlags() = default;
};
