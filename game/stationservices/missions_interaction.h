// MissionsInteraction: the station's mission board on panel 3 of the
// "StationMenu" movie. It lists the player's missions that can be handed in
// here (grouped by stage) and the station's offers (those the player can
// take first, then the blocked ones), shows a selected mission's detail
// with its terms, accepts an offer or hands a mission in through the
// station's IMissionBoard, and after a successful hand-in shows a summary
// of the faction standings it changed, with the factions' names and the
// commander's standing asked from the web API ("factioninfo").
//
// Creation record words after the machine's: 1 the list wait in server
// seconds, 2 the transition when no list arrives in time, 3 the transition
// when the board refuses an accept or a hand-in fails (state entries).
//
// Construction asks the board to fetch and arms the list deadline. Each
// frame: the list is shown once the board is ready (or the interaction
// leaves once the deadline has passed), an accept's answer re-fetches or
// leaves, a hand-in's result shows the list again and asks for the
// factions of its effects, and their answer (or its failure: "&unknown")
// gives the summary. The hand-in's outcome is dropped once its summary has
// been shown, so the list shows again after a later accept or board change.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "engine/ui/ui_value.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/interfaces/faction_record.h"
#include "game/interfaces/mission_board.h"
#include "game/stationservices/station_interaction.h"

class ICargoContainer;

// One faction of a "factioninfo" reply.
struct FactionInfoEntry {
  int64_t factionId = -1;
  oStringA name;
  int64_t majorFactionId = -1;
  float influence = 0.0f;
  FactionRelation reputation;
};

// The "item" elements of a "factioninfo" reply under its root, in order; an
// item with a child that does not read is left out.
std::vector<FactionInfoEntry> ReadFactionInfoReply(const oStringA& reply);

class MissionsInteraction final : public StationScreen<MissionsInteraction, StationMenuProxy>,
                                  public MissionBoardListener,
                                  public IMissionHandInInteraction {
 public:
  static constexpr const char* kClassName = "MissionsInteraction";
  static constexpr const char* kMovie = "StationMenu";
  static constexpr int32_t kPanel = 3;
  static constexpr uint32_t kVoiceMode = 3;
  enum Word : uint32_t {
    kListWait = 0,
    kListTimeout = 1,
    kRefused = 2,
  };
  enum HandInResult : uint32_t {
    kHandInPending = 0,
    kHandInSucceeded = 1,
    kHandInFailed = 2,
  };
  // Mission stages.
  static constexpr uint8_t kDeliverCargo = 0;
  static constexpr uint8_t kDeliverMessage = 1;
  static constexpr uint8_t kReturnToEmployer = 2;

  MissionsInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~MissionsInteraction() override;

  void OpenScreen() override;
  bool Update(float seconds) override;
  void CloseScreen() override;

  // MissionBoardListener.
  void OnMissionBoardChanged(bool changed) override;
  // IMissionHandInInteraction.
  void SetHandInResult(IMissionHandInOffer* offer, bool accepted, const std::vector<MissionReplyEntry>* reply) override;

  // The movie's callbacks.
  void SelectMission(int32_t row);
  void AcceptSelected();
  void DeclineMission(int32_t row);

  // Builds "SetMissionsData"'s rows from the board and sends them with the
  // balance.
  void ShowList();
  UIRef<UIValueArray> BuildRows();
  UIValueRef BuildDetail(uint32_t row);
  UIValueRef BuildSummary() const;

  // "SetMissionsData"'s row of an offer, "ShowMissionDetail"'s object and
  // one of its detail rows.
  static UIValueRef MakeMissionRow(int32_t id, const oStringA& label, const oStringA& contact, const oStringA& reward,
                                   int32_t icon);
  static UIValueRef MakeMissionDetail(int32_t id, int32_t type, const oStringA& contactName, const oStringA& title,
                                      const oStringA& subtitle, const oStringA& description, UIValueRef details,
                                      const char* acceptLabel, const char* declineLabel, bool acceptEnabled,
                                      bool acceptVisible);
  static UIValueRef MakeDetailRow(const oStringA& label, const oStringA& detail, bool criteriaNotMet, int32_t change,
                                  int32_t type);
  // The change a standing change kind shows: 1 -> 1, 2 -> 3, 3 -> 2, 4 -> 4,
  // anything else 0.
  static int32_t ChangeOf(uint8_t kind);

  bool ListShown() const { return listShown_; }
  bool WaitingForAcceptance() const { return waitingForAcceptance_; }
  bool HasStoredOutcome() const { return outcomeStored_; }
  uint32_t HandInResultValue() const { return handInResult_; }
  uint64_t ListDeadline() const { return listDeadline_; }
  bool HasFactionRequest() const { return factionRequest_ != nullptr; }
  const std::vector<FactionInfoEntry>& FactionInfo() const { return factionInfo_; }
  uint32_t ActiveCount() const { return activeCount_; }
  uint32_t AvailableCount() const { return availableCount_; }

 private:
  class Handlers final : public StationServicesHandler {
   public:
    explicit Handlers(MissionsInteraction* board) : board_(board) {}
    void OnMissionSelected(int32_t row) override { board_->SelectMission(row); }
    void OnAcceptMission(int32_t) override { board_->AcceptSelected(); }
    void OnDeclineMission(int32_t row) override { board_->DeclineMission(row); }

   private:
    MissionsInteraction* board_;
  };

  IMissionBoard* Board() const;
  GameObjectHandle Commander() const;
  ICargoContainer* Hold() const;
  uint64_t Now() const;
  void ArmListDeadline();
  void SetWait(bool waiting);
  void Invoke(const char* method, UIValueRef value);
  void HideDetail();
  // True when the hold carries the mission's cargo for its hand-in.
  bool HoldsCargoFor(const IMissionHandInOffer& mission) const;
  void AddTermRows(UIValueArray& rows, const MissionTerms& terms) const;
  void SendFactionRequest();
  void FinishFactionRequest();

  Handlers handlers_;
  GameObjectHandle ship_;
  GameObjectHandle shipToo_;
  uint32_t availableCount_ = 0;
  uint32_t activeCount_ = 0;
  uint32_t selectedRow_ = 0;
  bool hasSelection_ = false;
  IMissionHandInOffer* handingIn_ = nullptr;
  uint32_t handInResult_ = kHandInFailed;
  bool handInArrived_ = false;
  bool listShown_ = false;
  bool waitingForAcceptance_ = false;
  bool waitState_ = false;
  bool waitStateSent_ = false;
  uint64_t listDeadline_ = 0;
  bool outcomeStored_ = false;
  std::vector<MissionReplyEntry> outcome_;
  uint64_t summaryIcon_ = 0;
  std::unique_ptr<GameWebRequest> factionRequest_;
  std::vector<FactionInfoEntry> factionInfo_;
  // The active missions and offers in the order last listed.
  std::vector<IMissionHandInOffer*> active_;
  std::vector<MissionOffer> available_;
};
