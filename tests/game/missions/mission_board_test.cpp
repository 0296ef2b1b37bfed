// The station's mission board over a recording registry: fetching (the
// station id's words and the system address, an old request given up, a
// failed list), accepting (an unknown id, the answer, a failure), the
// hand-in offers telling the listeners, the admission test's terms and
// what the board gives up when it goes.
#include "game/missions/mission_board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mission_board_test {
namespace {

// Records the list requests and accepts the board makes.
class Registry final : public IMissionRegistry {
 public:
  void QueueMissionUpdate(uint64_t, MissionProgressionElement*) override {}
  void WithdrawMissionUpdate(uint64_t, MissionProgressionElement*) override {}
  MissionPanelListing AddPanelEntry(MissionPanelEntry*) override { return {}; }
  void RemovePanelEntry(MissionPanelEntry*) override {}
  uint32_t GetPanelEntryCount() const override { return 0; }
  void AbandonMission(uint64_t) override {}
  void AbandonMissionByCargo(uint64_t) override {}
  oStringA GetPanelEntryTitle(uint64_t) const override { return oStringA(); }
  std::vector<uint64_t> GetMissionIdsNaming(const oStringA&) const override { return {}; }
  std::vector<oStringA> GetMissionObjectNames() const override { return {}; }
  std::vector<oStringA> GetMissionObjectNamesFor(uint64_t) const override { return {}; }
  void RequestMissionList(MissionListListener* listener, uint32_t a, uint32_t b, uint64_t c) override {
    ++serial;
    calls.push_back("list " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    listListener = listener;
  }
  void FinishListRequest(uint8_t finished) override { calls.push_back("finish " + std::to_string(finished)); }
  uint8_t ListSerial() const override { return serial; }
  void AddPendingAccept(MissionAcceptListener* listener, const MissionItemRecord& mission) override {
    calls.push_back("accept " + std::string(mission.name.Text()));
    acceptListener = listener;
  }
  void RemovePendingAccept(MissionAcceptListener*) override { calls.push_back("withdraw"); }
  void RegisterMissionObject(IMissionObject*) override {}
  void UnregisterMissionObject(IMissionObject*) override {}
  void AddMissionListener(IMissionObject*, uint64_t) override {}
  void RemoveMissionListener(IMissionObject*, uint64_t) override {}

  std::vector<std::string> calls;
  uint8_t serial = 40;
  MissionListListener* listListener = nullptr;
  MissionAcceptListener* acceptListener = nullptr;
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

constexpr uint64_t kStation = 0x0000000500000007ull;
constexpr uint64_t kSystem = 123456789;

TEST(MissionBoard, FetchesThroughTheRegistryAndIsReadyOnceAListArrives) {
  Registry registry;
  MissionBoard board(&registry, kStation, kSystem, MissionTextContext());
  EXPECT_FALSE(board.IsReady());
  board.FetchMissions();
  board.FetchMissions();  // the first request is given up
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"list 7 5 123456789", "finish 41", "list 7 5 123456789"}));
  ASSERT_EQ(registry.listListener, &board);
  registry.calls.clear();
  board.OnMissionList({Offer("a", 1), Offer("b", 2)});
  EXPECT_TRUE(board.IsReady());
  EXPECT_FALSE(board.IsFetching());
  EXPECT_EQ(board.AvailableMissions().size(), 2u);
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"finish 42"}));

  board.FetchMissions();
  EXPECT_FALSE(board.IsReady());
  board.OnMissionListFailed();
  EXPECT_FALSE(board.IsReady());
  EXPECT_EQ(board.AvailableMissions().size(), 2u);  // the old list stays
}

TEST(MissionBoard, AcceptsAnOfferByItsFirstIdAndReportsTheAnswer) {
  Registry registry;
  MissionBoard board(&registry, kStation, kSystem, MissionTextContext());
  board.OnMissionList({Offer("courier", 10), Offer("bounty", 11)});
  registry.calls.clear();

  board.AcceptMission(99);  // not on the board: nothing to wait for
  EXPECT_FALSE(board.IsBusy());
  EXPECT_FALSE(board.AcceptanceReported());
  EXPECT_TRUE(registry.calls.empty());

  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted);
    registry.calls.clear();
    board.AcceptMission(11);
    EXPECT_TRUE(board.IsBusy());
    ASSERT_EQ(registry.acceptListener, &board);
    if (accepted) {
      board.OnMissionAccepted();
    } else {
      board.OnMissionAcceptFailed();
    }
    board.OnMissionAcceptFailed();  // told again before the withdrawal lands: ignored
    EXPECT_FALSE(board.IsBusy());
    EXPECT_EQ(board.AcceptanceReported(), accepted);
    EXPECT_EQ(registry.calls, (std::vector<std::string>{"accept bounty", "withdraw"}));
  }
}

TEST(MissionBoard, HandInOffersTellTheListenersOnceEach) {
  Registry registry;
  MissionBoard board(&registry, kStation, kSystem, MissionTextContext());
  Listener staying;
  Listener leaving(&board);
  board.AddBoardListener(&leaving);
  board.AddBoardListener(&staying);
  board.AddBoardListener(&staying);
  auto* first = reinterpret_cast<IMissionHandInOffer*>(0x10);
  auto* second = reinterpret_cast<IMissionHandInOffer*>(0x20);
  board.AddHandInOffer(first);
  board.AddHandInOffer(second);
  board.AddHandInOffer(first);  // already offered
  board.RemoveHandInOffer(first);
  board.RemoveHandInOffer(first);  // gone already
  EXPECT_EQ(board.ActiveMissions(), (std::vector<IMissionHandInOffer*>{second}));
  EXPECT_EQ(staying.told, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(leaving.told, (std::vector<bool>{true}));
}

TEST(MissionBoard, TheTermsGiveTheRewardTheCargoNeedAndWhetherAllAreMet) {
  Registry registry;
  MissionBoard board(&registry, kStation, kSystem, MissionTextContext());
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

TEST(MissionBoard, GoingGivesUpItsListRequestAndItsAccept) {
  Registry registry;
  {
    MissionBoard board(&registry, kStation, kSystem, MissionTextContext());
    board.OnMissionList({Offer("courier", 10)});
    board.FetchMissions();
    board.AcceptMission(10);
    registry.calls.clear();
  }
  EXPECT_EQ(registry.calls, (std::vector<std::string>{"finish 41", "withdraw"}));
  MissionBoard quiet(nullptr, kStation, kSystem, MissionTextContext());
  quiet.FetchMissions();
  quiet.AcceptMission(1);
  EXPECT_FALSE(quiet.IsBusy());
}

}  // namespace
}  // namespace mission_board_test
