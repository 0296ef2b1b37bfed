/*
 * Serves a list of three missions, filled in the constructor, to the missions tab. Rows are read
 * by index, while details, names and abandoning go by mission id through a linear search. The two
 * are unrelated: the ids in list order are 3, 1 and 2.
 */
#include "game/hud/standin_missions.h"

#include <algorithm>

namespace standin_missions {

MissionPanelRow Row(uint64_t id, const char* label, const char* location, const char* time, int32_t state,
                    int32_t alert) {
  MissionPanelRow row;
  row.id = id;
  row.label = oStringA(label);
  row.location = oStringA(location);
  row.time = oStringA(time);
  row.state = state;
  row.alert = alert;
  return row;
}

MissionDetail Detail(const char* description, const char* reward, bool abandonable) {
  MissionDetail detail;
  detail.description = oStringA(description);
  detail.rows.emplace_back(oStringA("$StandInMission_reward;"), oStringA(reward));
  // Otherwise abandonText stays empty, which is how a mission that cannot be given up is told
  // apart.
  if (abandonable) detail.abandonText = oStringA("$StandInMission_abandon;");
  return detail;
}

}  // namespace standin_missions

StandInMissionEntries::StandInMissionEntries() {
  using standin_missions::Detail;
  using standin_missions::Row;
  missions_.push_back({Row(3, "$StandInMission_courier;", "Sol", "$TIME_HOURS_MINUTES:#value=7200;", 0, 0),
                       Detail("$StandInMission_courier_desc;", "$PRICE:#value=12000;", true)});
  missions_.push_back({Row(1, "$StandInMission_bounty;", "Stand-In Reach", "$TIME_HOURS_MINUTES:#value=1800;", 0, 1),
                       Detail("$StandInMission_bounty_desc;", "$PRICE:#value=40000;", true)});
  missions_.push_back({Row(2, "$StandInMission_salvage;", "Sol", "", 1, 0),
                       Detail("$StandInMission_salvage_desc;", "$PRICE:#value=5000;", false)});
}

// The pointer goes into missions_ and is good only until an entry is erased; null means an unknown
// id.
const StandInMissionEntries::Mission* StandInMissionEntries::Find(uint64_t id) const {
  for (const Mission& m : missions_) {
    if (m.row.id == id) return &m;
  }
  return nullptr;
}

void StandInMissionEntries::FillEntry(uint32_t index, MissionPanelRow* row) const {
  // An index past the end leaves row untouched.
  if (index < missions_.size()) *row = missions_[index].row;
}

bool StandInMissionEntries::GetMissionDetail(uint64_t missionId, MissionDetail* out) const {
  const Mission* m = Find(missionId);
  if (m == nullptr) return false;
  *out = m->detail;
  return true;
}

oStringA StandInMissionEntries::GetMissionName(uint64_t missionId) const {
  const Mission* m = Find(missionId);
  return m != nullptr ? m->row.label : oStringA();
}

void StandInMissionEntries::AbandonMission(uint64_t missionId) {
  // Later entries move up: after abandoning id 1 the list is 3, 2, and index 1 now gives mission
  // 2. An unknown id removes nothing.
  missions_.erase(std::remove_if(missions_.begin(), missions_.end(),
                                 [missionId](const Mission& m) { return m.row.id == missionId; }),
                  missions_.end());
}
