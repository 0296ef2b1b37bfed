// The scenario steps that act on the scenario's named objects.
//
// dbgKillScenarioObject (activity key 0xC50FC3E9): its words 1 and 2 are a
// table of scenario names and its count. It kills nothing while it runs;
// when it stops it asks the director (IScenarioDirector, found through its
// owner) to kill every name, in order. A table or name outside the
// activity's data is skipped (logged once).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/activities/activity.h"
#include "src/core/text/string.h"

class IScenarioDirector;

class dbgKillScenarioObject final : public Activity {
 public:
  static constexpr const char* kClassName = "dbgKillScenarioObject";
  static constexpr uint32_t kClassKey = 0xC50FC3E9u;
  static constexpr uint32_t kPoolBlock = 20;

  dbgKillScenarioObject(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Stop() override;

  const std::vector<oStringA>& Names() const { return names_; }

 private:
  IScenarioDirector* director_ = nullptr;
  std::vector<oStringA> names_;
};
