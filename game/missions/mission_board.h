// MissionBoard: a docked station's mission board (IMissionBoard) over the
// station's missions (IStationMissions, the station object's component).
// The station holds the list request, the one accept and the hand-in
// offers the player's missions make there; the board reads them for the
// missions screen: it fetches through the station's list request, accepts
// an offer by its first id through the station's accept (the offer's
// common spec part), shows each hand-in offer once and tells its own
// listeners when the missions it shows change. Its admission test is
// BuildMissionTextEntries over the board's text context.
//
// A list that fails leaves the board not ready. The station outlives its
// board; requests still out stay the station's (it withdraws them when it
// goes).
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/mission_board.h"
#include "game/missions/mission_text_parameters.h"

class MissionBoard final : public IMissionBoard, private IStationMissionsListener {
 public:
  MissionBoard(IStationMissions* station, const MissionTextContext& context);
  ~MissionBoard();
  MissionBoard(const MissionBoard&) = delete;
  MissionBoard& operator=(const MissionBoard&) = delete;

  // IMissionBoard.
  const std::vector<MissionOffer>& AvailableMissions() const override;
  bool IsReady() const override;
  void AcceptMission(uint64_t missionId) override;
  bool IsBusy() const override;
  void FetchMissions() override;
  std::vector<IMissionHandInOffer*> ActiveMissions() const override { return shown_; }
  bool AcceptanceReported() const override;
  void AddBoardListener(MissionBoardListener* listener) override;
  void RemoveBoardListener(MissionBoardListener* listener) override;
  MissionTerms TestTerms(const std::vector<MissionTextParameter>& parameters) const override;

 private:
  // IStationMissionsListener.
  void OnEntriesChanged(uint32_t kind) override;

  // The station's hand-in offers, each once, in the order first offered.
  std::vector<IMissionHandInOffer*> DistinctOffers() const;
  void TellListeners();

  IStationMissions* station_;
  MissionTextContext context_;
  std::vector<IMissionHandInOffer*> shown_;
  std::vector<MissionBoardListener*> listeners_;
  // The station's accept still out or last answered is the board's.
  bool sent_ = false;
};

// StationMissionBoard: hosts the station's mission board on the station
// object, as the station's IMissionBoard. On activation the board is made
// over the station's missions (IStationMissions, found from the station)
// with the text context found there too (permits, player, server clock,
// item database); on deactivation it goes, before the station's missions
// do. While there is none (a station without missions, or not active) the
// board is an empty one: nothing on offer, never ready, accepts refused.
//
// Prototype data: none. Game thread.
class StationMissionBoard final : public ComponentBase, public IMissionBoard {
 public:
  static constexpr const char* kClassName = "StationMissionBoard";

  StationMissionBoard(GameObject* owner, const void* data);
  ~StationMissionBoard() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IMissionBoard, the hosted board's.
  const std::vector<MissionOffer>& AvailableMissions() const override { return Board().AvailableMissions(); }
  bool IsReady() const override { return Board().IsReady(); }
  void AcceptMission(uint64_t missionId) override { Board().AcceptMission(missionId); }
  bool IsBusy() const override { return Board().IsBusy(); }
  void FetchMissions() override { Board().FetchMissions(); }
  std::vector<IMissionHandInOffer*> ActiveMissions() const override { return Board().ActiveMissions(); }
  bool AcceptanceReported() const override { return Board().AcceptanceReported(); }
  void AddBoardListener(MissionBoardListener* listener) override;
  void RemoveBoardListener(MissionBoardListener* listener) override;
  MissionTerms TestTerms(const std::vector<MissionTextParameter>& parameters) const override {
    return Board().TestTerms(parameters);
  }

  bool HasBoard() const { return board_ != nullptr; }

 private:
  IMissionBoard& Board() const { return board_ != nullptr ? *board_ : idle_; }

  std::unique_ptr<MissionBoard> board_;
  mutable MissionBoard idle_{nullptr, MissionTextContext()};
  // Kept across the hosted board's making and going.
  std::vector<MissionBoardListener*> listeners_;
};
