// TutorialGalaxyActivity: while it runs, the galaxy's access tests answer in
// restricted mode (only the systems of list B are open). It finds
// ISystemAccess through its owner when made; Start sets the restriction and
// Stop clears it. Factory key 0xB06B914C, pool of one. Runs on the thread
// of its state machine (the game thread).
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"

class SystemAccess;

class TutorialGalaxyActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "TutorialGalaxyActivity";
  static constexpr uint32_t kFactoryKey = 0xB06B914Cu;

  TutorialGalaxyActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  int32_t GetInt() const override { return 0; }
  void Stop() override;

 private:
  SystemAccess* access_ = nullptr;
};
