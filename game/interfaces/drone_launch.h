// What a drone launcher asks before its drones leave the ship:
//   IDroneLaunchMode     the ship's targeted-launch flag: while it is set, a
//                        drone leaving the ship gets one drift step and is
//                        released instead of being given its program;
//   IDroneLaunchBlocker  found from the launcher module's object through its
//                        parents: while it blocks, a launcher whose hatch
//                        has opened sends no drone out (the launch still
//                        ends in its cooldown).
// Declared minimal here for the ship and the session to implement; nothing
// answering reads as not set and not blocking. Game thread.
#pragma once

class IDroneLaunchMode {
 public:
  static constexpr const char* kInterfaceName = "IDroneLaunchMode";
  virtual bool IsTargetedLaunch() const { return false; }

 protected:
  ~IDroneLaunchMode() = default;
};

class IDroneLaunchBlocker {
 public:
  static constexpr const char* kInterfaceName = "IDroneLaunchBlocker";
  virtual bool IsBlocking() const { return false; }

 protected:
  ~IDroneLaunchBlocker() = default;
};
