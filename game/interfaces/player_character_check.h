// IPlayerCharacterCheck: the player character's answer to whether the local
// player's completed scans are reported to the scanned ship's law (the
// scanner asks it). Declared minimal here for the player character to
// implement; without one, reports go. Game thread.
#pragma once

class IPlayerCharacterCheck {
 public:
  static constexpr const char* kInterfaceName = "IPlayerCharacterCheck";
  virtual bool Allows() const { return true; }

 protected:
  ~IPlayerCharacterCheck() = default;
};
