// IFlareLauncher: a flare module as its faults reach it: the flare record
// its weapon holds (the decoy chance, 0..1, the effect names of a launched
// and of a stuck flare, and the launch speed in m/s) and whether the module
// is active. Null record: the weapon holds none. Game thread.
#pragma once

struct FlareRecord {
  float decoyChance = 0.0f;
  const char* launchedEffect = nullptr;
  const char* stuckEffect = nullptr;
  float launchSpeed = 0.0f;
};

class IFlareLauncher {
 public:
  static constexpr const char* kInterfaceName = "IFlareLauncher";
  virtual const FlareRecord* GetFlareRecord() const = 0;
  virtual bool IsActive() const = 0;

 protected:
  ~IFlareLauncher() = default;
};
