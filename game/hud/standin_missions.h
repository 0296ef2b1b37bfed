// StandInMissionEntries stands for the commander's missions (the missions
// subsystem is not built yet) as the cockpit's missions tab reads them:
// three missions, one with an alert and one no longer active, each with
// its description, detail rows and abandon text, and its name for the
// couriered-cargo note. Giving a mission up (either way) takes it off the
// list. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/hud/missions_list.h"

class StandInMissionEntries final : public MissionPanelEntrySource {
 public:
  StandInMissionEntries();

  uint32_t GetEntryCount() const override { return static_cast<uint32_t>(missions_.size()); }
  void FillEntry(uint32_t index, MissionPanelRow* row) const override;
  bool GetMissionDetail(uint64_t missionId, MissionDetail* out) const override;
  oStringA GetMissionName(uint64_t missionId) const override;
  void AbandonMission(uint64_t missionId) override;
  void AbandonMissionForCargo(uint64_t missionId) override { AbandonMission(missionId); }

 private:
  struct Mission {
    MissionPanelRow row;
    MissionDetail detail;
  };
  const Mission* Find(uint64_t id) const;

  std::vector<Mission> missions_;
};
