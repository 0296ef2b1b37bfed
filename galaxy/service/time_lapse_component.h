// TimeLapseComponent: the time-lapse service. It registers ITimeLapse,
// whose factor says how much faster than the game clock the simulated time
// of star systems runs; the level is 1 (real time) from construction on,
// and nothing changes it. The two input actions "KN_TimeLapse_Greater" and
// "KN_TimeLapse_Lesser" are held from activation to deactivation through an
// ITimeLapseInput when the owner offers one (inert otherwise); nothing reads
// them.
//
// Game thread for the hooks; GetFactor may be read from any thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"

class ITimeLapse {
 public:
  static constexpr const char* kInterfaceName = "ITimeLapse";
  virtual float GetFactor() const = 0;

 protected:
  ~ITimeLapse() = default;
};

// Where the component acquires and releases its two actions (the input
// manager when one is built); handles are opaque.
class ITimeLapseInput {
 public:
  static constexpr const char* kInterfaceName = "InputManager";
  virtual void* GetAction(const char* name) = 0;
  virtual void ReleaseAction(void* action) = 0;

 protected:
  ~ITimeLapseInput() = default;
};

class TimeLapseComponent final : public ComponentBase, public ITimeLapse {
 public:
  static constexpr const char* kClassName = "TimeLapseComponent";
  static constexpr uint32_t kLevelCount = 9;

  TimeLapseComponent(GameObject* owner, const void* data);
  ~TimeLapseComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  float GetFactor() const override { return FactorOfLevel(level_); }
  int32_t Level() const { return level_; }
  // The factor of a level; a level outside 0-8 answers the nearest end of
  // the table.
  static float FactorOfLevel(int32_t level);

 private:
  void ReleaseActions();

  int32_t level_ = 1;
  ITimeLapseInput* input_ = nullptr;
  void* greater_ = nullptr;
  void* lesser_ = nullptr;
};
