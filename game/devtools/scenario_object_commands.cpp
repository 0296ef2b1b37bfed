#include "game/devtools/scenario_object_commands.h"

#include <atomic>

#include "engine/replication/object_log.h"
#include "game/devtools/scenario_director.h"

dbgKillScenarioObject::dbgKillScenarioObject(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) director_ = owner->LookupInterface<IScenarioDirector>();
  const uint32_t count = Param(1);
  const uint32_t* table = DataTable<uint32_t>(Param(0), count);
  uint32_t skipped = count != 0 && table == nullptr ? count : 0;
  for (uint32_t i = 0; table != nullptr && i < count; ++i) {
    const char* name = DataText(table[i]);
    if (name == nullptr) {
      ++skipped;
      continue;
    }
    names_.emplace_back(name);
  }
  static std::atomic<bool> reported{false};
  if (skipped != 0 && !reported.exchange(true)) {
    ObjectLogFormat(1, "dbgKillScenarioObject: %u of %u names do not lie in the activity's data", skipped, count);
  }
}

void dbgKillScenarioObject::Stop() {
  if (director_ == nullptr) return;
  for (const oStringA& name : names_) director_->KillObject(name);
}
