// MissionBoard: a docked station's mission board (IMissionBoard) and its
// hand-in points (IStationMissions). It fetches the station's offers
// through the mission registry's list request (the station id's low and
// high words and the system address), accepts an offer through the
// registry's pending accepts (its common spec part), keeps the hand-in
// offers the player's missions make at the station and tells its
// listeners when they change. Its admission test is BuildMissionTextEntries
// over the board's text context.
//
// A fetch while a list is awaited gives the old request up; a list that
// fails leaves the board not ready. Destruction gives up the list request
// and the accept still waiting.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interfaces/mission_board.h"
#include "game/missions/mission_text_parameters.h"

class MissionBoard final : public IMissionBoard,
                           public IStationMissions,
                           public MissionListListener,
                           public MissionAcceptListener {
 public:
  MissionBoard(IMissionRegistry* registry, uint64_t stationId, uint64_t systemAddress,
               const MissionTextContext& context);
  ~MissionBoard();
  MissionBoard(const MissionBoard&) = delete;
  MissionBoard& operator=(const MissionBoard&) = delete;

  // IMissionBoard.
  const std::vector<MissionOffer>& AvailableMissions() const override { return offers_; }
  bool IsReady() const override { return ready_; }
  void AcceptMission(uint64_t missionId) override;
  bool IsBusy() const override { return accepting_; }
  void FetchMissions() override;
  std::vector<IMissionHandInOffer*> ActiveMissions() const override { return handIns_; }
  bool AcceptanceReported() const override { return accepted_; }
  void AddBoardListener(MissionBoardListener* listener) override;
  void RemoveBoardListener(MissionBoardListener* listener) override;
  MissionTerms TestTerms(const std::vector<MissionTextParameter>& parameters) const override;

  // IStationMissions.
  void AddHandInOffer(IMissionHandInOffer* offer) override;
  void RemoveHandInOffer(IMissionHandInOffer* offer) override;

  // MissionListListener.
  void OnMissionList(const std::vector<MissionOffer>& offers) override;
  void OnMissionListFailed() override;
  // MissionAcceptListener.
  void OnMissionAccepted() override;
  void OnMissionAcceptFailed() override;

  bool IsFetching() const { return fetching_; }

 private:
  void FinishList();
  void FinishAccept(bool accepted);
  void TellListeners();

  IMissionRegistry* registry_;
  uint64_t stationId_;
  uint64_t systemAddress_;
  MissionTextContext context_;
  std::vector<MissionOffer> offers_;
  std::vector<IMissionHandInOffer*> handIns_;
  std::vector<MissionBoardListener*> listeners_;
  uint8_t listSerial_ = 0;
  bool fetching_ = false;
  bool ready_ = false;
  bool accepting_ = false;
  bool accepted_ = false;
};
