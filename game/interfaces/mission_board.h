// IMissionBoard: a docked station's mission board as its missions screen
// sees it: the missions on offer there (fetched from the server through the
// station's missions, IStationMissions), the player's missions that can be
// handed in there, accepting an offer, and the admission test that turns a
// mission's text parameters into its terms. A service of the station; the
// missions subsystem implements it (game/missions/MissionBoard).
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interfaces/mission_records.h"
#include "game/interfaces/mission_services.h"
#include "src/core/text/string.h"

// Told when the missions a board shows have changed (true) and the screen
// should list them again.
class MissionBoardListener {
 public:
  virtual void OnMissionBoardChanged(bool changed) = 0;

 protected:
  ~MissionBoardListener() = default;
};

// A mission's terms as the admission test reads its text parameters: one
// entry per shown parameter with whether the player meets it, the reward
// text ("$MISSIONUTIL_MONEYIFY:#value=<money>;", empty without money above
// 0) and the free cargo space the mission needs (0 when it names none).
struct MissionTerms {
  std::vector<MissionTextEntry> entries;
  bool allMet = true;
  oStringA rewardText;
  uint32_t cargoNeed = 0;
};

class IMissionBoard {
 public:
  static constexpr const char* kInterfaceName = "IMissionBoard";
  // The missions on offer, as the last list answer gave them.
  virtual const std::vector<MissionOffer>& AvailableMissions() const = 0;
  // True once a list has arrived since the last fetch.
  virtual bool IsReady() const = 0;
  // Accepts the offer whose first id is the mission id.
  virtual void AcceptMission(uint64_t missionId) = 0;
  // True while an accept waits for its answer.
  virtual bool IsBusy() const = 0;
  // Asks the server for the station's missions again.
  virtual void FetchMissions() = 0;
  // The player's missions that can be handed in here, in the order they
  // were offered.
  virtual std::vector<IMissionHandInOffer*> ActiveMissions() const = 0;
  // The last accept's answer: true when the server accepted the mission.
  virtual bool AcceptanceReported() const = 0;
  virtual void AddBoardListener(MissionBoardListener* listener) = 0;
  virtual void RemoveBoardListener(MissionBoardListener* listener) = 0;
  // The admission test over a mission's text parameters.
  virtual MissionTerms TestTerms(const std::vector<MissionTextParameter>& parameters) const = 0;

 protected:
  ~IMissionBoard() = default;
};
