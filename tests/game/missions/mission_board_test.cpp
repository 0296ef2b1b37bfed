// The station's mission board over the station's missions: fetching (not
// ready until a list comes), accepting (an unknown id, one
// accept at a time, the answer, an accept the station could not send), the
// hand-in offers shown once each with the listeners told of what the board
// shows, the admission test's terms and leaving the station when it goes.
#include "game/missions/mission_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/core/app/factory_registry.h"
#include "tests/game/missions/object_world.h"

namespace mission_board_test {
namespace {

// The station's missions: records the board's requests; the test answers
// them by setting the state.
class BoardStation final : public IStationMissions {
 public:
  void AddHandInOffer(IMissionHandInOffer* offer) override {
    offers.push_back(offer);
    Tell(IStationMissionsListener::kAdded);
  }
  void RemoveHandInOffer(IMissionHandInOffer* offer) override {
    const auto found = std::find(offers.begin(), offers.end(), offer);
    if (found != offers.end()) offers.erase(found);
    Tell(IStationMissionsListener::kRemoved);
  }
  std::vector<IMissionHandInOffer*> GetHandInOffers() const override { return offers; }
  const std::vector<MissionOffer>& GetMissionList() const override { return list; }
  bool HasMissionList() const override { return hasList; }
  void RequestMissionList() override {
    hasList = false;
    calls.push_back("list");
  }
  void SendRequest(const MissionItemRecord& record) override {
    calls.push_back("send " + std::string(record.name.Text()));
    pending = canSend;
  }
  bool IsRequestPending() const override { return pending; }
  bool WasRequestGranted() const override { return granted; }
  void AddListener(IStationMissionsListener* listener) override { listeners.push_back(listener); }
  void RemoveListener(IStationMissionsListener* listener) override {
    const auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) listeners.erase(found);
  }

  void Answer(bool accepted) {
    pending = false;
    granted = accepted;
  }

  std::vector<IMissionHandInOffer*> offers;
  std::vector<MissionOffer> list;
  bool hasList = false;
  bool canSend = true;
  bool pending = false;
  bool granted = false;
  std::vector<IStationMissionsListener*> listeners;
  std::vector<std::string> calls;

 private:
  void Tell(uint32_t kind) {
    const std::vector<IStationMissionsListener*> told = listeners;
    for (IStationMissionsListener* listener : told) listener->OnEntriesChanged(kind);
  }
};

class Listener final : public MissionBoardListener {
 public:
  explicit Listener(MissionBoard* board = nullptr) : board_(board) {}
  void OnMissionBoardChanged(bool changed) override {
    told.push_back(changed);
    // Leaves while it is told.
    if (board_ != nullptr) board_->RemoveBoardListener(this);
  }
  std::vector<bool> told;

 private:
  MissionBoard* board_;
};

MissionOffer Offer(const char* spec, uint64_t id) {
  MissionOffer offer;
  offer.offerSpec.name = spec;
  offer.firstId = id;
  return offer;
}

TEST(MissionBoard, FetchesThroughTheStationAndIsReadyOnceAListArrives) {
  BoardStation station;
  MissionBoard board(&station, MissionTextContext());
  EXPECT_FALSE(board.IsReady());
  board.FetchMissions();
  board.FetchMissions();  // the station withdraws the first itself
  EXPECT_EQ(station.calls, (std::vector<std::string>{"list", "list"}));
  station.list = {Offer("a", 1), Offer("b", 2)};
  station.hasList = true;
  EXPECT_TRUE(board.IsReady());
  EXPECT_EQ(board.AvailableMissions().size(), 2u);

  board.FetchMissions();
  EXPECT_FALSE(board.IsReady()) << "waiting again";
  EXPECT_EQ(board.AvailableMissions().size(), 2u) << "the old offers shown meanwhile";

  MissionBoard quiet(nullptr, MissionTextContext());
  quiet.FetchMissions();
  quiet.AcceptMission(1);
  EXPECT_FALSE(quiet.IsReady());
  EXPECT_FALSE(quiet.IsBusy());
  EXPECT_FALSE(quiet.AcceptanceReported());
  EXPECT_TRUE(quiet.AvailableMissions().empty());
  EXPECT_TRUE(quiet.ActiveMissions().empty());
}

TEST(MissionBoard, AcceptsAnOfferByItsFirstIdAndReportsTheAnswer) {
  BoardStation station;
  MissionBoard board(&station, MissionTextContext());
  station.list = {Offer("courier", 10), Offer("bounty", 11)};
  station.hasList = true;

  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted);
    station.calls.clear();
    board.AcceptMission(11);
    EXPECT_TRUE(board.IsBusy());
    EXPECT_FALSE(board.AcceptanceReported()) << "no answer yet, whatever the last one was";
    board.AcceptMission(10);  // one at a time
    station.Answer(accepted);
    EXPECT_FALSE(board.IsBusy());
    EXPECT_EQ(board.AcceptanceReported(), accepted);
    EXPECT_EQ(station.calls, (std::vector<std::string>{"send bounty"}));
  }

  // A granted accept, then an id not on the board: nothing is sent and the
  // old grant is not reported for it.
  board.AcceptMission(10);
  station.Answer(true);
  ASSERT_TRUE(board.AcceptanceReported());
  station.calls.clear();
  board.AcceptMission(99);
  EXPECT_TRUE(station.calls.empty());
  EXPECT_FALSE(board.IsBusy());
  EXPECT_FALSE(board.AcceptanceReported());

  // The station could not send it (no mission service): nothing waits and
  // the station's earlier grant is not this one's.
  station.canSend = false;
  board.AcceptMission(11);
  EXPECT_EQ(station.calls, (std::vector<std::string>{"send bounty"}));
  EXPECT_FALSE(board.IsBusy());
  EXPECT_FALSE(board.AcceptanceReported());
}

TEST(MissionBoard, ShowsEachHandInOfferOnceAndTellsTheListenersWhenThatChanges) {
  BoardStation station;
  auto* first = reinterpret_cast<IMissionHandInOffer*>(0x10);
  auto* second = reinterpret_cast<IMissionHandInOffer*>(0x20);
  auto* never = reinterpret_cast<IMissionHandInOffer*>(0x30);
  station.AddHandInOffer(first);  // before the board: shown at once
  MissionBoard board(&station, MissionTextContext());
  EXPECT_EQ(board.ActiveMissions(), (std::vector<IMissionHandInOffer*>{first}));

  Listener staying;
  Listener leaving(&board);
  board.AddBoardListener(&leaving);
  board.AddBoardListener(&staying);
  board.AddBoardListener(&staying);
  struct Step {
    const char* what;
    bool add;
    IMissionHandInOffer* offer;
    std::vector<IMissionHandInOffer*> shown;
    size_t told;
  };
  const Step steps[] = {
      {"a second offer", true, second, {first, second}, 1},
      {"the first offered again", true, first, {first, second}, 1},
      {"one never offered removed", false, never, {first, second}, 1},
      {"the second removed", false, second, {first}, 2},
      {"the first still offered once", false, first, {first}, 2},
      {"the first gone", false, first, {}, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.add) {
      station.AddHandInOffer(step.offer);
    } else {
      station.RemoveHandInOffer(step.offer);
    }
    EXPECT_EQ(board.ActiveMissions(), step.shown);
    EXPECT_EQ(staying.told, std::vector<bool>(step.told, true));
  }
  EXPECT_EQ(leaving.told, (std::vector<bool>{true}));
}

TEST(MissionBoard, TheTermsGiveTheRewardTheCargoNeedAndWhetherAllAreMet) {
  BoardStation station;
  MissionBoard board(&station, MissionTextContext());
  const auto parameter = [](const char* name, const char* value, uint8_t kind) {
    MissionTextParameter p;
    p.name = name;
    p.value = value;
    p.kind = kind;
    return p;
  };
  MissionTerms terms = board.TestTerms({parameter("reward", "1500", 3), parameter("note", "ALPHA", 1)});
  EXPECT_STREQ(terms.rewardText.Text(), "$MISSIONUTIL_MONEYIFY:#value=1500;");
  EXPECT_TRUE(terms.allMet);
  EXPECT_EQ(terms.cargoNeed, 0u);
  ASSERT_EQ(terms.entries.size(), 2u);

  // Free cargo space without a ship is not met; a blocking text never is.
  terms = board.TestTerms({parameter("space", "12", 8), parameter("block", "$NO;", 10), parameter("r", "-300", 3)});
  EXPECT_EQ(terms.cargoNeed, 12u);
  EXPECT_FALSE(terms.allMet);
  EXPECT_TRUE(terms.rewardText.IsEmpty());
}

TEST(MissionBoard, GoingLeavesTheStationWithItsRequests) {
  BoardStation station;
  station.list = {Offer("courier", 10)};
  {
    MissionBoard board(&station, MissionTextContext());
    ASSERT_EQ(station.listeners.size(), 1u);
    board.FetchMissions();
    board.AcceptMission(10);
    station.calls.clear();
  }
  EXPECT_TRUE(station.listeners.empty());
  EXPECT_TRUE(station.calls.empty()) << "the station withdraws its requests when it goes";
  EXPECT_TRUE(station.pending);
  station.AddHandInOffer(reinterpret_cast<IMissionHandInOffer*>(0x10));  // tells no board
}

// The board hosted on the station object: made over the station's missions
// once live (listeners joined before are kept), an empty board without
// them, and gone from the station's listeners when the station goes.
class StationBoardTest : public mission_test::ObjectWorld {
 protected:
  ~StationBoardTest() override { Dismantle(); }
  IMissionBoard* SpawnBoard() { return Spawn<IMissionBoard>(ClassKeyOf(StationMissionBoard::kClassName), nullptr, 0); }
  ComponentType<StationMissionBoard> type_{StationMissionBoard::kClassName, 4};
  BoardStation station_;
};

TEST_F(StationBoardTest, TheStationsBoardIsMadeOverItsMissionsOnceLive) {
  ProvideGlobally<IStationMissions>(&station_);
  IMissionBoard* board = SpawnBoard();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(station_.listeners.size(), 1u);
  board->FetchMissions();
  EXPECT_EQ(station_.calls, std::vector<std::string>{"list"});
  station_.list = {Offer("courier", 9001)};
  station_.hasList = true;
  EXPECT_TRUE(board->IsReady());
  ASSERT_EQ(board->AvailableMissions().size(), 1u);
  Listener listener;
  board->AddBoardListener(&listener);
  board->AddBoardListener(&listener);
  station_.AddHandInOffer(reinterpret_cast<IMissionHandInOffer*>(0x20));
  EXPECT_EQ(listener.told, std::vector<bool>{true});
  board->RemoveBoardListener(&listener);
  station_.RemoveHandInOffer(reinterpret_cast<IMissionHandInOffer*>(0x20));
  EXPECT_EQ(listener.told, std::vector<bool>{true});
  Dismantle();
  EXPECT_TRUE(station_.listeners.empty());
}

TEST_F(StationBoardTest, WithoutTheStationsMissionsTheBoardIsEmpty) {
  IMissionBoard* board = SpawnBoard();
  ASSERT_NE(board, nullptr);
  board->FetchMissions();
  board->AcceptMission(9001);
  EXPECT_FALSE(board->IsReady());
  EXPECT_FALSE(board->IsBusy());
  EXPECT_TRUE(board->AvailableMissions().empty());
  EXPECT_TRUE(board->ActiveMissions().empty());
  EXPECT_EQ(board->TestTerms({}).cargoNeed, 0u);
  EXPECT_TRUE(station_.calls.empty());
}

}  // namespace
}  // namespace mission_board_test
