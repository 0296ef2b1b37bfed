// IPlayerCharacterCheck: the player character's counters and answers that
// other parts of the game ask it: whether the local player's completed
// scans are reported to the scanned ship's law (the scanner asks it;
// without one, reports go), and the cockpits that count themselves in
// while they exist. Declared minimal here for the player character to
// implement. Game thread.
#pragma once

class IPlayerCharacterCheck {
 public:
  static constexpr const char* kInterfaceName = "IPlayerCharacterCheck";
  virtual bool Allows() const { return true; }
  virtual void IncrementCockpitCount() {}
  virtual void DecrementCockpitCount() {}

 protected:
  ~IPlayerCharacterCheck() = default;
};
