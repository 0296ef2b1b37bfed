// The missions board over the live station world: the list (active groups
// by stage, takeable offers before blocked ones, row ids, rewards, the
// balance), the list deadline, an offer's and an active mission's detail
// (free space, terms, the cargo test), accepting (re-fetched once, or the
// refusal transition), handing in (the faction request, the summary of
// the first two effects with their change kinds, "&unknown" when the
// factions are not known, the list shown again afterwards) and the
// "factioninfo" reply reader.
#include "game/stationservices/missions_interaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/factions/faction_registry.h"
#include "tests/game/stationservices/live_station_fixture.h"

namespace missions_interaction_test {
namespace {

using namespace live_station_test;
using oWeb::test::WaitUntil;

// Used both to script the server's answer and to look up the requests that reached it, so it must
// equal the path the interaction asks for; otherwise the faction tests find no request.
constexpr const char* kFactionPath = "1.5/vantor/starsystem/factioninfo";
// These three kinds are the ones TestTerms treats specially; a parameter of another kind becomes a
// plain met entry.
constexpr uint8_t kMoney = 3;
constexpr uint8_t kFreeCargo = 8;
constexpr uint8_t kBlocking = 10;

MissionTextParameter Parameter(const char* name, const char* value, uint8_t kind) {
  MissionTextParameter parameter;
  parameter.name = name;
  parameter.value = value;
  parameter.kind = kind;
  return parameter;
}

// A board whose terms are one entry a parameter (label its name, detail its
// value), unmet for a blocking one; money gives the reward text and free
// cargo the need.
class FakeBoard final : public IMissionBoard {
 public:
  // Hands out the live vector, so a test that replaces offers changes what the interaction reads
  // the next time it asks.
  const std::vector<MissionOffer>& AvailableMissions() const override { return offers; }
  bool IsReady() const override { return ready; }
  // Only records the id and turns busy. Nothing in the fake ends the wait: the test plays the
  // board's answer by clearing busy and setting accepted.
  void AcceptMission(uint64_t missionId) override {
    accepts.push_back(missionId);
    busy = true;
  }
  bool IsBusy() const override { return busy; }
  // The list arrives at once unless told otherwise.
  void FetchMissions() override {
    // Counts each call, so a test can tell one fetch from a fetch every frame. With answers false
    // the call also takes readiness away from a board that was ready, and the list stays out until
    // the test sets ready itself.
    ++fetches;
    ready = answers;
  }
  // The pointers are borrowed from the test, which owns the missions. A listed mission has to
  // outlive the interaction's use of the board, or be taken off the list first.
  std::vector<IMissionHandInOffer*> ActiveMissions() const override { return active; }
  bool AcceptanceReported() const override { return accepted; }
  void AddBoardListener(MissionBoardListener* listener) override { listeners.push_back(listener); }
  // Removes every entry equal to the listener, and does nothing when it is not there.
  void RemoveBoardListener(MissionBoardListener* listener) override { std::erase(listeners, listener); }
  // Keeps the parameters' order, so the detail rows can be compared as one string. One unmet entry
  // makes allMet false for good, since each step ands onto the last. Of several money or cargo
  // parameters the last one counts. A money value of "1500" gives
  // "$MISSIONUTIL_MONEYIFY:#value=1500;".
  MissionTerms TestTerms(const std::vector<MissionTextParameter>& parameters) const override {
    MissionTerms terms;
    for (const MissionTextParameter& parameter : parameters) {
      const bool met = parameter.kind != kBlocking;
      terms.entries.push_back({parameter.name, parameter.value, met});
      terms.allMet = terms.allMet && met;
      if (parameter.kind == kMoney) {
        terms.rewardText = oStringA("$MISSIONUTIL_MONEYIFY:#value=").Append(parameter.value).AppendChar(';');
      }
      if (parameter.kind == kFreeCargo) terms.cargoNeed = ParseDecimalU32(parameter.value.Text());
    }
    return terms;
  }
  std::vector<MissionOffer> offers;
  std::vector<IMissionHandInOffer*> active;
  std::vector<MissionBoardListener*> listeners;
  std::vector<uint64_t> accepts;
  // The board's state as a test sets it: ready says the list is there, answers what the next fetch
  // makes of ready, while busy and accepted stand for an acceptance under way and its verdict.
  bool ready = true;
  bool answers = true;
  bool busy = false;
  bool accepted = false;
  int fetches = 0;
};

// A mission that notes who hands it in or withdraws and never answers by itself. The test gives
// the verdict by calling SetHandInResult on the interaction found in handedTo, which lets it look
// at the state in between.
class FakeMission final : public IMissionHandInOffer {
 public:
  // The key becomes the stem of the title and the contact, and the list joins the parameter text
  // to each: key "Cargo" is expected on screen as "$Cargo_Title_P;" and "$Cargo_Contact_P;".
  FakeMission(uint8_t stage, const char* key) : stage_(stage), title_(oStringA(key).AppendCString("_Title")) {
    contact_ = oStringA(key).AppendCString("_Contact");
  }
  void HandIn(IMissionHandInInteraction* interaction) override { handedTo.push_back(interaction); }
  void WithdrawHandIn(IMissionHandInInteraction* interaction) override { withdrawn.push_back(interaction); }
  // The stage picks the heading in the list: 0 is cargo to deliver, 1 a courier message, 2 a
  // return to the employer.
  uint8_t KindByte() const override { return stage_; }
  const oStringA& Text1() const override { return title_; }
  const oStringA& Text2() const override { return description_; }
  const oStringA& Text3() const override { return contact_; }
  const oStringA& Text4() const override { return parameter_; }
  const oStringA& Text5() const override { return commodity; }
  uint64_t Value1() const override { return quantity; }
  uint64_t Value2() const override { return missionId; }
  bool Flag() const override { return ownership; }
  const std::vector<MissionTextParameter>& TextParams() const override { return terms; }
  uint64_t Value3() const override { return icon; }

  oStringA commodity = "Gold";
  // Units the hold must contain before a cargo mission can be handed in; they must also carry the
  // missionId below.
  uint64_t quantity = 0;
  uint64_t missionId = 0;
  // False asks for units owned by the commander, true for units he does not own.
  bool ownership = false;
  uint64_t icon = 0;
  std::vector<MissionTextParameter> terms;
  std::vector<IMissionHandInInteraction*> handedTo;
  std::vector<IMissionHandInInteraction*> withdrawn;

 private:
  uint8_t stage_;
  oStringA title_;
  oStringA description_ = "Brief";
  oStringA contact_;
  oStringA parameter_ = "_P";
};

// The id given here, not the row, is what AcceptMission must receive. The suffix has to turn up in
// each text built from the key, as in "$Courier_Name_Vague:#n=1;", and firstWord 7 matches the
// type 7 expected in an offer's detail.
MissionOffer MakeOffer(const char* key, uint64_t id, std::vector<MissionTextParameter> parameters) {
  MissionOffer offer;
  offer.missionKey = key;
  offer.keySuffix = ":#n=1";
  offer.firstId = id;
  offer.firstWord = 7;
  offer.textParams = std::move(parameters);
  return offer;
}

// The influence and reputation arguments are change kinds, not amounts, and so are the numbers
// beside the texts. They pass through ChangeOf before they are shown, so a 2 here is expected as
// change 3 and a 3 as change 2.
MissionReplyEntry Effect(uint64_t faction, std::vector<MissionNamedFlag> texts, uint8_t influence, uint8_t reputation) {
  MissionReplyEntry entry;
  entry.id = faction;
  entry.names = std::move(texts);
  entry.firstFlag = influence;
  entry.secondFlag = reputation;
  return entry;
}

// Runs the interaction against a fake board in a live station world. A test fills the board, calls
// Open, sends movie events with Call, moves frames on with Step and reads the logged movie calls.
// Board contents must be set before Open, because Open already fetches and shows the list.
class MissionsTest : public LiveStationWorld {
 protected:
  static constexpr uint32_t kListWait = 30;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        SetUpWorld(items_test::Pack(items_test::Item("Rock", nullptr, {}, "<Null/><U32>0</U32><Null/>")),
                   MissionsInteraction::kMovie, UIMethodLists::kStationServicesMenu));
    // The board has to be registered before Open creates the interaction, which is given this
    // owner to find its interfaces.
    owner.Add<IMissionBoard>(&board);
    type_ = std::make_unique<ActivityType<MissionsInteraction>>(MissionsInteraction::kClassName,
                                                                StationInteraction::kPoolElements);
  }
  void TearDown() override {
    // The order matters: the interaction was made by type_, so it goes before type_, and the world
    // that both rely on goes last. Close does nothing if the test has already closed the board.
    Close();
    type_.reset();
    LiveStationWorld::TearDown();
  }
  // The list wait, then the timeout and refusal transitions (state entries
  // 1 and 2).
  void Open() {
    // The block holds the three settings in the order the interaction reads them. State offsets 1
    // and 2 are what the tests later compare with data->State(1) and data->State(2).
    missions_ = static_cast<MissionsInteraction*>(type_->Create(
        &owner, data->Block(type_->ClassKey(), {kListWait, data->StateOffset(1), data->StateOffset(2)}), 4));
    ASSERT_NE(missions_, nullptr);
    ASSERT_TRUE(WaitReady(missions_));
    missions_->StartAll();
    // After these two steps a board that answers has its list on screen: both the empty list and
    // the filled one are already in the log when Open returns.
    Step();
    Step();
  }
  void Close() {
    // Lets a test close early to check what closing does, and TearDown call this again. The
    // pointer is cleared at the end because the object is gone after Destroy.
    if (missions_ == nullptr) return;
    missions_->StopAll();
    missions_->Destroy();
    missions_ = nullptr;
  }
  // The calls of a method since the last look, trees written out.
  std::vector<std::string> Sent(const char* method) {
    // The opening bracket belongs to the prefix, so a method whose name merely begins with the
    // same letters does not match.
    const std::string prefix = std::string("StationMenu.") + method + "(";
    std::vector<std::string> found;
    // Taking the log empties it, calls of other methods included. To look at several methods over
    // the same span, take Trees once and pick from it with Of.
    for (const std::string& call : loader.log.TakeTrees()) {
      // Cuts the prefix and the closing bracket, leaving the arguments:
      // "StationMenu.SwitchPanel(3)" becomes "3".
      if (call.rfind(prefix, 0) == 0) found.push_back(call.substr(prefix.size(), call.size() - prefix.size() - 1));
    }
    return found;
  }
  std::vector<std::string> Trees() { return loader.log.TakeTrees(); }
  // The same selection as Sent, over calls already taken, so it can be repeated for one method
  // after another.
  static std::vector<std::string> Of(const std::vector<std::string>& calls, const char* method) {
    const std::string prefix = std::string("StationMenu.") + method + "(";
    std::vector<std::string> found;
    for (const std::string& call : calls) {
      if (call.rfind(prefix, 0) == 0) found.push_back(call.substr(prefix.size(), call.size() - prefix.size() - 1));
    }
    return found;
  }
  void Call(const char* event, int32_t row) {
    // The movie's events carry one argument here, the row id as the list gave it out, not the
    // mission's or the offer's own id.
    UIRef<UIValueArray> arguments = UIValueArray::Create();
    arguments->Append(UIValue::MakeInt(row));
    Event(missions_->Movie(), event, arguments);
  }

  FakeBoard board;
  std::unique_ptr<ActivityType<MissionsInteraction>> type_;
  // Null while no board is open; Close depends on this. The object is released through Destroy,
  // not by the fixture's destructor.
  MissionsInteraction* missions_ = nullptr;
};

// Pins down the numbering of rows. Active missions take their place in the board's own order
// (Cargo 0, Back 1, Message 2) although the stages are shown in another order. Offers go on from
// there in the order shown, takeable ones first: Courier 3, Free 4, Blocked 5. Headings have no
// id.
TEST_F(MissionsTest, TheListGroupsActiveMissionsByStageThenTakeableAndBlockedOffers) {
  FakeMission cargo(0, "Cargo"), back(2, "Back"), message(1, "Message");
  cargo.icon = 4;
  board.active = {&cargo, &back, &message};
  board.offers = {MakeOffer("Blocked", 501, {Parameter("blocker", "$REASON;", kBlocking)}),
                  MakeOffer("Courier", 502, {Parameter("money", "1500", kMoney)}), MakeOffer("Free", 503, {})};
  commander_->credits = -300;
  Open();
  // Taken once and shared by the checks below, since a second look would find an empty log.
  const std::vector<std::string> made = Trees();
  const std::vector<std::string> lists = Of(made, "SetMissionsData");
  ASSERT_EQ(lists.size(), 2u);  // the empty one on opening, then the list
  EXPECT_EQ(lists[0], "[]");
  // The blocked offer still says selectable and isAcceptable; only its heading sets it apart in
  // the list. Whether it can be accepted is decided in its detail.
  EXPECT_EQ(lists[1],
            "[{type: 1, label: \"$MISSION_deliverCourierMessageSubHeading;\"}, "
            "{type: 3, id: 2, label: \"$Message_Title_P;\", contact: \"$Message_Contact_P;\", reward: \"\", "
            "selectable: true, icon: 0}, "
            "{type: 1, label: \"$MISSION_deliverCargoSubHeading;\"}, "
            "{type: 3, id: 0, label: \"$Cargo_Title_P;\", contact: \"$Cargo_Contact_P;\", reward: \"\", "
            "selectable: true, icon: 4}, "
            "{type: 1, label: \"$MISSION_returnToEmployerSubHeading;\"}, "
            "{type: 3, id: 1, label: \"$Back_Title_P;\", contact: \"$Back_Contact_P;\", reward: \"\", "
            "selectable: true, icon: 0}, "
            "{type: 1, label: \"$MISSION_availableMissionsSubHeading;\"}, "
            "{type: 2, id: 3, label: \"$Courier_Name_Vague:#n=1;\", contact: \"$Courier_Contact_Name:#n=1;\", "
            "reward: \"$MISSIONUTIL_MONEYIFY:#value=1500;\", selectable: true, icon: 0, isAcceptable: true}, "
            "{type: 2, id: 4, label: \"$Free_Name_Vague:#n=1;\", contact: \"$Free_Contact_Name:#n=1;\", "
            "reward: \"\", selectable: true, icon: 0, isAcceptable: true}, "
            "{type: 1, label: \"$MISSION_availableButBlockedMissionsSubHeading;\"}, "
            "{type: 2, id: 5, label: \"$Blocked_Name_Vague:#n=1;\", contact: \"$Blocked_Contact_Name:#n=1;\", "
            "reward: \"\", selectable: true, icon: 0, isAcceptable: true}]");
  // A negative balance goes into the token with its sign.
  EXPECT_EQ(Of(made, "SetCredits"), (std::vector<std::string>{"\"$STATION_SERVICES_BALANCE:#ammount=-300;\""}));
  EXPECT_EQ(Of(made, "SwitchPanel"), (std::vector<std::string>{"3"}));
  EXPECT_EQ(Of(made, "SetWaitState"), (std::vector<std::string>{"true", "false"}));
  EXPECT_EQ(missions_->ActiveCount(), 3u);
  EXPECT_EQ(missions_->AvailableCount(), 3u);
  EXPECT_EQ(board.fetches, 1);
  EXPECT_EQ(board.listeners, (std::vector<MissionBoardListener*>{missions_}));
  EXPECT_EQ(sounds_.events, (std::vector<std::string>{"voice 3 open"}));
  // Closed inside the test so that the listener's removal and the closing voice can be checked.
  Close();
  EXPECT_TRUE(board.listeners.empty());
  EXPECT_EQ(sounds_.events, (std::vector<std::string>{"voice 3 open", "voice 3 closed"}));
}

TEST_F(MissionsTest, WithoutActiveMissionsTheFirstOfferIsRowZeroUnderItsHeadingAlone) {
  board.offers = {MakeOffer("Courier", 502, {})};
  Open();
  // The last call is the filled list; the one before it is the empty list sent on opening. No
  // heading appears for a stage without missions.
  EXPECT_EQ(Sent("SetMissionsData").back(),
            "[{type: 1, label: \"$MISSION_availableMissionsSubHeading;\"}, {type: 2, id: 0, label: "
            "\"$Courier_Name_Vague:#n=1;\", contact: \"$Courier_Contact_Name:#n=1;\", reward: \"\", selectable: "
            "true, icon: 0, isAcceptable: true}]");
}

// The list waits for the board until the deadline (the deadline itself
// still waits), then leaves by the timeout transition.
TEST_F(MissionsTest, AListThatDoesNotArriveBeforeTheDeadlineLeaves) {
  // Keeps the fetch made by Open from turning the board ready.
  board.answers = false;
  Open();
  // The test's clock moves only when the test sets it, so the deadline is exactly the opening time
  // plus 30.
  EXPECT_EQ(missions_->ListDeadline(), time_.seconds + kListWait);
  time_.seconds = missions_->ListDeadline();
  Step();
  EXPECT_TRUE(machine.went.empty());
  EXPECT_FALSE(missions_->ListShown());
  // The comparison is strict: opened at second t, the board still waits at t + 30 and leaves at t
  // + 31.
  time_.seconds += 1;
  Step();
  ASSERT_FALSE(machine.went.empty());
  EXPECT_EQ(machine.went.front(), data->State(1));
  // The wait state is lifted on this way out too, though no list was shown.
  EXPECT_EQ(Sent("SetWaitState"), (std::vector<std::string>{"true", "false"}));
  EXPECT_FALSE(missions_->ListShown());
}

// The offer needs 5 free units. In a hold of 10, 5 used leave 5, which is enough; 6 used leave 4,
// which is not. The last case has an empty hold, so only the unmet term can disable the button.
TEST_F(MissionsTest, AnOffersDetailNeedsFreeSpaceAndEveryTerm) {
  const struct {
    const char* name;
    int32_t capacity;
    uint32_t used;
    bool blocked;
    const char* enabled;
  } cases[] = {
      {"room for 5", 10, 5, false, "acceptEnabled: true"},
      {"room for 4", 10, 6, false, "acceptEnabled: false"},
      {"a term not met", 10, 0, true, "acceptEnabled: false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shipPart_->hold.capacity = c.capacity;
    // The hold is shared by the cases, so the units of the case before must go first.
    shipPart_->hold.units.clear();
    for (uint32_t i = 0; i < c.used; ++i) shipPart_->hold.Add("Rock", player_);
    std::vector<MissionTextParameter> parameters{Parameter("space", "5", kFreeCargo)};
    if (c.blocked) parameters.push_back(Parameter("blocker", "$NO;", kBlocking));
    board.offers = {MakeOffer("Courier", 502, parameters)};
    Open();
    // Drops the calls made on opening, so that what follows comes from the selection alone.
    Trees();
    Call("MissionSelected", 0);
    const std::vector<std::string> details = Sent("ShowMissionDetail");
    ASSERT_EQ(details.size(), 1u);
    // An unmet term is still listed, after the met one and marked as not met, so the player sees
    // why the offer cannot be taken.
    const std::string blockedRow = c.blocked ? ", {label: \"blocker\", detail: \"$NO;\", criteraNotMet: true, "
                                               "change: 0, type: 0}"
                                             : "";
    // The accept button stays visible in all three cases; only acceptEnabled changes.
    EXPECT_EQ(details[0], std::string("{id: 0, type: 7, contactName: \"$Courier_Contact_Name:#n=1;\", title: "
                                      "\"$Courier_Name:#n=1;\", subtitle: \"$Courier_Name_Vague:#n=1;\", "
                                      "description: \"$Courier_Description:#n=1;\", details: [{label: \"space\", "
                                      "detail: \"5\", criteraNotMet: false, change: 0, type: 0}") +
                              blockedRow +
                              "], acceptLabel: \"$STATION_SERVICES_MISSIONS_accept;\", declineLabel: "
                              "\"$STATION_SERVICES_MISSIONS_decline;\", " +
                              c.enabled + ", acceptVisible: true}");
    Close();
  }
}

// A cargo mission can be handed in with enough units of its commodity (any
// case) and mission, owned by the commander, or not owned by the commander
// when the mission says so.
TEST_F(MissionsTest, ACargoMissionIsHandedInOnlyWithItsUnitsAboard) {
  // The mission wants two units of Gold for mission 9. Apart from the letter case of the first
  // row, each refused case differs from an accepted one in a single point: the mission, the
  // commodity or the owner.
  const struct {
    const char* name;
    const char* commodity;
    uint64_t mission;
    bool owned;
    bool ownershipFlag;
    const char* enabled;
  } cases[] = {
      {"owned units", "GOLD", 9, true, false, "acceptEnabled: true"},
      {"another mission's", "Gold", 8, true, false, "acceptEnabled: false"},
      {"another commodity", "Iron", 9, true, false, "acceptEnabled: false"},
      {"not owned", "Gold", 9, false, false, "acceptEnabled: false"},
      {"not owned, flagged", "Gold", 9, false, true, "acceptEnabled: true"},
      {"owned, flagged", "Gold", 9, true, true, "acceptEnabled: false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMission cargo(0, "Cargo");
    cargo.quantity = 2;
    cargo.missionId = 9;
    cargo.ownership = c.ownershipFlag;
    board.active = {&cargo};
    shipPart_->hold.units.clear();
    // Exactly the quantity asked for, so both units have to count. An empty handle stands for an
    // owner that is nobody.
    for (int i = 0; i < 2; ++i) shipPart_->hold.Add(c.commodity, c.owned ? player_ : GameObjectHandle(), 50, c.mission);
    Open();
    Trees();
    Call("MissionSelected", 0);
    const std::vector<std::string> details = Sent("ShowMissionDetail");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_NE(details[0].find("acceptLabel: \"$STATION_SERVICES_MISSIONS_deliver_cargo;\""), std::string::npos);
    EXPECT_NE(details[0].find(c.enabled), std::string::npos) << details[0];
    // Sent even when the button is disabled: the interaction has to refuse by itself and may not
    // rely on the movie to hold the event back.
    Call("AcceptMission", 0);
    EXPECT_EQ(cargo.handedTo.size(), std::string(c.enabled) == "acceptEnabled: true" ? 1u : 0u);
    // The board still lists the address of cargo, which ends with this pass, so the interaction
    // has to be closed first.
    Close();
  }
}

// An accepted offer fetches the list once more; a refusal leaves by the
// refusal transition.
TEST_F(MissionsTest, AnAcceptWaitsForTheBoardThenFetchesOnceOrLeaves) {
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted);
    // The world and the board are shared by both passes, so the records are cleared and answers,
    // which the first pass turned off, is set again before opening.
    machine.went.clear();
    sounds_.events.clear();
    board.fetches = 0;
    board.accepts.clear();
    board.answers = true;
    board.offers = {MakeOffer("Courier", 502, {})};
    Open();
    Call("MissionSelected", 0);
    Trees();
    Call("AcceptMission", 0);
    // The offer's id goes to the board, not row 0.
    EXPECT_EQ(board.accepts, (std::vector<uint64_t>{502}));
    EXPECT_TRUE(missions_->WaitingForAcceptance());
    const std::vector<std::string> made = Trees();
    EXPECT_EQ(Of(made, "SetWaitState"), (std::vector<std::string>{"true"}));
    EXPECT_EQ(sounds_.events.back(), "offer cue 2");
    // Plays the board's verdict. With answers off, the next fetch leaves the board not ready, so
    // an interaction that fetched on every frame would show up in the count over the three steps.
    board.busy = false;
    board.accepted = accepted;
    board.answers = false;
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_FALSE(missions_->WaitingForAcceptance());
    if (accepted) {
      EXPECT_EQ(board.fetches, 2);  // once, not every frame
      EXPECT_TRUE(machine.went.empty());
      EXPECT_FALSE(missions_->ListShown());
      // The late list arrives; one step is enough to show it.
      board.ready = true;
      Step();
      EXPECT_TRUE(missions_->ListShown());
    } else {
      // Only the fetch made by Open: a refusal leaves without asking again, and the transition is
      // requested once although three frames pass.
      EXPECT_EQ(board.fetches, 1);
      EXPECT_EQ(machine.went, (std::vector<const StateRecord*>{data->State(2)}));
    }
    Close();
  }
}

// Row 0 is the active mission and row 1 the offer behind it. The same event gives a different cue
// for each, so the row has to be resolved against the two lists. What is checked here is the cues.
TEST_F(MissionsTest, DeclineHidesTheDetailWithTheRowsCue) {
  FakeMission message(1, "Message");
  board.active = {&message};
  board.offers = {MakeOffer("Courier", 502, {})};
  Open();
  Call("DeclineMission", 0);
  Call("DeclineMission", 1);
  EXPECT_EQ(sounds_.events, (std::vector<std::string>{"voice 3 open", "mission cue 3", "offer cue 3"}));
}

// A hand-in of three effects asks for all three factions and summarises
// the first two; the reply names the first only. Afterwards the outcome is
// dropped: a change on the board lists the missions again.
TEST_F(MissionsTest, AHandInSummarisesTheFirstTwoFactionEffects) {
  webapi_standin::ScriptedReply reply;
  reply.body =
      "<reply><item><factionID>11</factionID><factionName>Alpha Union</factionName>"
      "<commanderReputation>30.5</commanderReputation><influence>0.25</influence>"
      "<majorFactionID>4</majorFactionID></item></reply>";
  server_->Script(kFactionPath, reply);
  FactionRegistry factions;
  // Faction 4 is the one the reply names as major faction, so its name must come out as the
  // affiliation "&Independent"; the other four would show a wrong lookup.
  for (uint32_t i = 0; i < 5; ++i) {
    factions.AddResourceFaction(i, oStringA(i == 4 ? "Independent" : "Other"), oStringA("Other"), true);
  }
  owner.Add<IFactionRegistry>(static_cast<IFactionRegistry*>(&factions));
  FakeMission message(1, "Message");
  message.icon = 6;
  board.active = {&message};
  Open();
  Call("MissionSelected", 0);
  Call("AcceptMission", 0);
  ASSERT_EQ(message.handedTo, (std::vector<IMissionHandInInteraction*>{missions_}));
  // Handing in gives no verdict yet; the value stays pending until the mission calls back.
  EXPECT_EQ(missions_->HandInResultValue(), MissionsInteraction::kHandInPending);
  Trees();
  const std::vector<MissionReplyEntry> effects{Effect(11, {{"$up;", 1}, {"$down;", 3}}, 2, 3), Effect(12, {}, 4, 2),
                                               Effect(13, {{"$x;", 1}}, 1, 1)};
  message.handedTo[0]->SetHandInResult(&message, true, &effects);
  Step();
  // The step has taken the verdict and holds the effects for the faction request. The value now
  // reads kHandInFailed although the mission reported success, so from here on it does not tell
  // the outcome.
  EXPECT_EQ(missions_->HandInResultValue(), MissionsInteraction::kHandInFailed);
  EXPECT_TRUE(missions_->HasFactionRequest());
  // The answer arrives over the server some frames later, and only stepping lets the interaction
  // pick it up.
  ASSERT_TRUE(WaitUntil([&] {
    Step();
    return !missions_->HasFactionRequest();
  }));
  // Qualified because the fixture's own Sent, which reads movie calls, hides the one that reads
  // requests.
  const auto requests = LiveStationWorld::Sent(kFactionPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query.rfind("cmdrId=42&factionIdList=11,12,13&", 0), 0u) << requests[0].query;
  const std::vector<std::string> made = Trees();
  EXPECT_EQ(Of(made, "SetMissionsData").size(), 2u);  // at the result and with the answer
  const std::vector<std::string> summary = Of(made, "ShowMissionDetail");
  ASSERT_EQ(summary.size(), 1u);
  // Faction 11 is in the reply, so its rows have values: influence kind 2 shows as change 3,
  // reputation kind 3 as change 2. Faction 12 is not, so its values read "&unknown", yet its
  // changes 4 and 3 remain, since they come from the effect. It has no texts and so no effect row.
  // Faction 13 gets no rows. The id -1 belongs to no row of the list.
  EXPECT_EQ(summary[0],
            "{id: -1, type: 6, contactName: \"\", title: \"$MISSIONUTIL_Interaction_Summary_Title;\", subtitle: "
            "\"\", description: \"\", details: ["
            "{label: \"$MissionUtil_Interaction_Summary_FactionName;\", detail: \"Alpha Union\", criteraNotMet: "
            "false, change: 0, type: 0}, "
            "{label: \"$MissionUtil_Interaction_Summary_Affiliation;\", detail: \"&Independent\", criteraNotMet: "
            "false, "
            "change: 0, type: 0}, "
            "{label: \"$MissionUtil_Interaction_Summary_Effect;\", detail: \"$up;\", criteraNotMet: false, change: "
            "1, type: 0}, "
            "{label: \"$MissionUtil_Interaction_Summary_Effect;\", detail: \"$down;\", criteraNotMet: false, "
            "change: 2, type: 0}, "
            "{label: \"$MissionUtil_Interaction_Summary_Influence;\", detail: "
            "\"$MissionUtil_Interaction_Summary_InfluenceValue:#influence=0.250000;\", criteraNotMet: false, "
            "change: 3, type: 0}, "
            "{label: \"$MissionUtil_Interaction_Summary_Reputation;\", detail: \"$Relation_Friendly;\", "
            "criteraNotMet: false, change: 2, type: 1}, "
            "{label: \"$MissionUtil_Interaction_Summary_FactionName;\", detail: \"&unknown\", criteraNotMet: "
            "false, change: 0, type: 0}, "
            "{label: \"$MissionUtil_Interaction_Summary_Affiliation;\", detail: \"&unknown\", criteraNotMet: "
            "false, change: 0, type: 0}, "
            "{label: \"$MissionUtil_Interaction_Summary_Influence;\", detail: \"&unknown\", criteraNotMet: false, "
            "change: 4, type: 0}, "
            "{label: \"$MissionUtil_Interaction_Summary_Reputation;\", detail: \"&unknown\", criteraNotMet: "
            "false, change: 3, type: 1}], "
            "acceptLabel: \"\", declineLabel: \"$MISSIONUTIL_Interaction_Summary_Back;\", acceptEnabled: false, "
            "acceptVisible: false}");
  EXPECT_EQ(Of(made, "SetWaitState"), (std::vector<std::string>{"false"}));
  EXPECT_FALSE(missions_->HasStoredOutcome());

  // The board changes: the list goes up again.
  board.listeners[0]->OnMissionBoardChanged(true);
  // The notice itself only marks the list as out of date; the next step sends it.
  EXPECT_FALSE(missions_->ListShown());
  Step();
  EXPECT_TRUE(missions_->ListShown());
  Close();
  // The registry is a local of this test. The interaction is closed and the owner's entry erased
  // before it ends, so that TearDown finds no pointer to a dead object.
  owner.extra.erase(InterfaceIdFor<IFactionRegistry>());
}

// Two different failures: a faction request that fails costs only the names and values, and the
// player stays on the board; a hand-in that is refused leaves it.
TEST_F(MissionsTest, AFailedFactionRequestStillSummarisesAndAFailedHandInLeaves) {
  server_->ScriptOnce(kFactionPath, 500);
  FakeMission back(2, "Back");
  board.active = {&back};
  Open();
  Call("MissionSelected", 0);
  Call("AcceptMission", 0);
  ASSERT_EQ(back.handedTo.size(), 1u);
  const std::vector<MissionReplyEntry> effects{Effect(11, {}, 0, 5)};
  back.handedTo[0]->SetHandInResult(&back, true, &effects);
  // The request also counts as over when the server answers with an error, so this wait ends.
  ASSERT_TRUE(WaitUntil([&] {
    Step();
    return !missions_->HasFactionRequest();
  }));
  const std::vector<std::string> summary = Sent("ShowMissionDetail");
  ASSERT_EQ(summary.size(), 2u);  // the detail, then the summary
  // Reputation kind 5 lies outside the known kinds and shows as change 0; type 1 marks the row as
  // the reputation.
  EXPECT_NE(summary[1].find("detail: \"&unknown\", criteraNotMet: false, change: 0, type: 1}"), std::string::npos)
      << summary[1];
  EXPECT_TRUE(machine.went.empty());

  // A refused hand-in leaves by the refusal transition, the list shown.
  Call("MissionSelected", 0);
  Call("AcceptMission", 0);
  // The first outcome is used up, so the same mission can be handed in again.
  ASSERT_EQ(back.handedTo.size(), 2u);
  Trees();
  // A refusal comes without effects, and the interaction has to cope with the null pointer.
  back.handedTo[1]->SetHandInResult(&back, false, nullptr);
  Step();
  EXPECT_EQ(machine.went, (std::vector<const StateRecord*>{data->State(2)}));
  EXPECT_EQ(Sent("SetMissionsData").size(), 1u);
  // With nothing to summarise, no factions are asked for.
  EXPECT_FALSE(missions_->HasFactionRequest());
}

// Leaving the board before a hand-in's verdict withdraws the interaction
// from the mission, unless the mission is no longer offered.
TEST_F(MissionsTest, LeavingBeforeTheVerdictWithdrawsTheHandIn) {
  for (const bool stillOffered : {true, false}) {
    SCOPED_TRACE(stillOffered);
    FakeMission message(1, "Message");
    board.active = {&message};
    Open();
    Call("MissionSelected", 0);
    Call("AcceptMission", 0);
    ASSERT_EQ(message.handedTo.size(), 1u);
    // Kept before Close, which clears missions_. Afterwards the pointer is only compared, never
    // followed.
    IMissionHandInInteraction* interaction = message.handedTo[0];
    // The mission drops off the board between the hand-in and the closing; the interaction must
    // then leave it alone, even though it was handed in there.
    if (!stillOffered) board.active.clear();
    Close();
    EXPECT_EQ(message.withdrawn, stillOffered ? std::vector<IMissionHandInInteraction*>{interaction}
                                              : std::vector<IMissionHandInInteraction*>{});
  }
}

// Of six elements two survive. The one named other is passed over, "high" is no number, 1e50 is
// beyond a float's range of about 3.4e38, and faction 9 has no name element. Faction 10 stays: its
// name element is there, though empty. Negative ids are accepted for the faction and its major
// faction alike.
TEST(FactionInfoReply, ItemsReadInOrderAndOnesThatDoNotReadAreLeftOut) {
  const std::vector<FactionInfoEntry> entries = ReadFactionInfoReply(oStringA(
      "<r><item><factionID>-5</factionID><factionName>A</factionName><commanderReputation>-80</commanderReputation>"
      "<influence>0.5</influence><majorFactionID>2</majorFactionID></item>"
      "<other><factionID>6</factionID></other>"
      "<item><factionID>7</factionID><factionName>B</factionName><commanderReputation>high</commanderReputation>"
      "<influence>0.5</influence><majorFactionID>2</majorFactionID></item>"
      "<item><factionID>8</factionID><factionName>C</factionName><commanderReputation>1e50</commanderReputation>"
      "<influence>0.5</influence><majorFactionID>2</majorFactionID></item>"
      "<item><factionID>9</factionID><commanderReputation>1</commanderReputation>"
      "<influence>0.5</influence><majorFactionID>2</majorFactionID></item>"
      "<item><factionID>10</factionID><factionName></factionName><commanderReputation>25</commanderReputation>"
      "<influence>1</influence><majorFactionID>-1</majorFactionID></item></r>"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].factionId, -5);
  EXPECT_STREQ(entries[0].name.Text(), "A");
  EXPECT_EQ(entries[0].reputation.Value(), -80.0f);
  EXPECT_TRUE(entries[0].reputation.IsHostile());
  EXPECT_EQ(entries[0].majorFactionId, 2);
  EXPECT_EQ(entries[1].factionId, 10);
  EXPECT_EQ(entries[1].majorFactionId, -1);
  // Text that does not parse and empty text both give an empty list, the same as a reply without
  // items.
  EXPECT_TRUE(ReadFactionInfoReply(oStringA("not xml")).empty());
  EXPECT_TRUE(ReadFactionInfoReply(oStringA()).empty());
}

// Kinds 0, 1 and 4 map to themselves, 2 and 3 change places, and the kinds tested above 4 become
// 0, up to the largest a byte can hold.
TEST(MissionChange, KindsTwoAndThreeSwap) {
  const int32_t expected[] = {0, 1, 3, 2, 4, 0, 0};
  // The index into the table is the kind. The plus sign turns the byte into an int, so a failure
  // prints a number and not a character.
  for (uint8_t kind = 0; kind < 7; ++kind) EXPECT_EQ(MissionsInteraction::ChangeOf(kind), expected[kind]) << +kind;
  EXPECT_EQ(MissionsInteraction::ChangeOf(255), 0);
}

}  // namespace
}  // namespace missions_interaction_test
