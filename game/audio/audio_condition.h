// Audio conditions: named game conditions ("AtGalaxyMap") that audio code
// asks whether they hold. The condition manager hands out counted condition
// objects by name. Game thread.
#pragma once

class IAudioCondition {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual bool Holds() const = 0;

 protected:
  ~IAudioCondition() = default;
};

class IAudioConditionManager {
 public:
  static constexpr const char* kInterfaceName = "IAudioConditionManager";

  // The condition of that name with one reference for the caller; unknown
  // names answer a condition that never holds.
  virtual IAudioCondition* GetCondition(const char* name) = 0;

 protected:
  ~IAudioConditionManager() = default;
};
