/*
 * Runs the debug options screen against small fakes and checks which rows it shows and what it
 * hands on when left. The fixture answers the screen's look-ups for input, regions and flow and
 * builds its record block. A test opens the screen, may send it messages, then stops it or applies
 * the choices directly, and reads the outcome from the flow and the character. The player must be
 * live before that point, or the character receives nothing. The fakes last for a whole test, so
 * loops reset what they check.
 */
#include "game/screens/debug_options_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input_manager_interface.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/ui/ui_movie_interface.h"
#include "galaxy/service/galactic_regions.h"
#include "screen_test_fixture.h"

namespace debug_options_test {
namespace {

using screens_test::ScreenTest;

// The control groups by name (the entries themselves are not read).
struct Input final : IInputManager {
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return {}; }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return {}; }
  InputControlRef GetControl(const char*) override { return {}; }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  ControlGroupTable::Map groups;
};

// Systems by exact name; every look-up is counted.
struct Regions final : IGalacticRegion {
  bool IsReady() const override { return true; }
  bool IsNamingReady() const override { return true; }
  // A miss is counted too, so a count of 0 proves that no name was looked up at all. An unknown
  // name gives a default address.
  SystemAddress FindSystemByName(const char* name, bool) override {
    ++lookups;
    auto it = systems.find(name);
    return it != systems.end() ? SystemAddress(it->second) : SystemAddress();
  }
  void BuildSystemName(oStringA*, SystemAddress, uint16_t, uint16_t, uint16_t) const override {}
  void SearchNames(const char*, oArray<oStringA>*, uint32_t, SystemAddress, bool) override {}
  bool IsCellCentreInRegion(SystemAddress) const override { return false; }
  const RegionTree* GetRegionTree() const override { return nullptr; }
  bool IsOutsideUnflaggedRegions(SystemRequestRef) const override { return true; }
  uint16_t RegionOfPosition(const float[3]) const override { return 0; }
  uint16_t RegionOfRequest(SystemRequestRef) const override { return 0; }
  std::map<std::string, uint64_t> systems;
  int lookups = 0;
};

// The flow's scheme name, ship texts, stored start and its randomness.
struct StartFlow final : IMainGameFlow {
  bool KeepsStartPosition() const override { return false; }
  void SetTextA(const oStringA& text) override { textA = text; }
  oStringA GetTextA() const override { return textA; }
  oStringA GetTextB() const override { return textB; }
  oStringA GetTextC() const override { return textC; }
  bool HasStartingLocation() const override { return hasStart; }
  void ClearStartingLocation() override { hasStart = false; }
  StartingLocation GetStartingLocation() const override { return start; }
  bool GetFlagC() const override { return startFlag; }
  void SetStartingLocationRandomness(const float value[4]) override {
    randomness.assign(value, value + 4);
    ++randomnessSets;
  }
  oStringA textA, textB, textC;
  bool hasStart = false;
  StartingLocation start;
  bool startFlag = false;
  // Begins as ones so that the zeros the screen writes differ from an untouched value.
  std::vector<float> randomness{1.0f, 1.0f, 1.0f, 1.0f};
  int randomnessSets = 0;
};

// Records what is handed over. starts and flags grow together, so the same index in both belongs
// to one call; a ship is kept as "first/second".
struct Character final : IPlayerCharacter {
  void SetStartingLocation(const StartingLocationRecord& record, uint32_t flag) override {
    starts.push_back(record);
    flags.push_back(flag);
  }
  void SetStartingShip(const oStringA& first, const oStringA& second) override {
    ships.push_back(std::string(first.Text()) + "/" + second.Text());
  }
  std::vector<StartingLocationRecord> starts;
  std::vector<uint32_t> flags;
  std::vector<std::string> ships;
};

using screens_test::Commander;
using screens_test::CommanderFactory;

// Answers for the three fakes and passes every other id to inner, which must be set before the
// first such look-up because it is followed without a null test. The fields have interface types,
// so the void pointer carries the interface's own address and can be cast straight back to it.
class DebugOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IInputManager>()) return input;
    if (id == InterfaceIdFor<IGalacticRegion>()) return regions;
    if (id == InterfaceIdFor<IMainGameFlow>()) return flow;
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  IActivityOwner* inner = nullptr;
  IInputManager* input = nullptr;
  IGalacticRegion* regions = nullptr;
  IMainGameFlow* flow = nullptr;
};

constexpr uint64_t kSol = 0x0000001234567890ull;
// The body number starts at bit 55, above the bits kSol uses, so body 3 of Sol is
// 0x0180001234567890.
constexpr uint64_t kBody3 = kSol | (uint64_t{3} << 55);

class DebugOptionsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    definitions.Add("OptionsScreen");
    loader.log.members = {"DisplayInfo", "ReleaseBindingLock", "SetData",     "SetItemSelectable",
                          "Show",        "UpdateData",         "UpdateOption"};
    // A failed ASSERT inside MakeOwner only leaves that helper; the wrapper makes it end SetUp
    // too.
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    owner.params = &params;
    owner.commanders = &commanders;
    debugOwner.inner = &owner;
    debugOwner.input = &input;
    debugOwner.regions = &regions;
    debugOwner.flow = &startFlow;
    // Two names pass the filter: flight, with exactly six characters, and flightDefault.
    // ShipFlight has a capital F, fligh is too short and Landing lacks the word.
    for (const char* name : {"ShipFlight", "flight", "flightDefault", "Landing", "fligh"}) {
      input.groups.emplace(oStringA(name), nullptr);
    }
    regions.systems = {{"Sol", kSol}};
  }
  void TearDown() override {
    // The player reference goes before its object. The parameters are emptied by hand because the
    // member is destroyed only after ScreenTest::TearDown and would hold on to its contents until
    // then.
    commanders.player.Release();
    object.reset();
    const GenericParamTable empty;
    params.Assign(empty);
    ScreenTest::TearDown();
  }
  // Lays out one start: name in word 0, system in 2, body in 3, the position as three doubles in
  // words 4 to 9, the turn in radians in 10 to 15, the flag in 16. A double spans two words, so it
  // is copied bytewise and not stored through a word pointer.
  std::vector<uint32_t> StartEntry(const char* name, const char* system, uint32_t body, double x, uint32_t flag) {
    std::vector<uint32_t> entry(DebugOptionsScreenActivity::kStartWords, 0);
    entry[0] = Text(name);
    entry[2] = Text(system);
    entry[3] = body;
    const double position[3] = {x, 20.0, 30.0};
    std::memcpy(&entry[4], position, sizeof position);
    const double turn[3] = {0.0, 0.0, M_PI / 2};
    std::memcpy(&entry[10], turn, sizeof turn);
    entry[16] = flag;
    return entry;
  }
  // Starts "Lost" (an unknown system), "Dock" (Sol body 3 at x 10, flag 1),
  // "Far" (Sol body 3 at x 200, flag 0); ships "Shearwater", "Egret", "".
  const std::vector<uint32_t>& Record() {
    std::vector<uint32_t> starts = StartEntry("Lost", "Nowhere", 0, 0.0, 0);
    for (const auto& more : {StartEntry("Dock", "Sol", 3, 10.0, 1), StartEntry("Far", "Sol", 3, 200.0, 0)}) {
      starts.insert(starts.end(), more.begin(), more.end());
    }
    const std::vector<uint32_t> ships = {Text("Shearwater"), Text("Egret"), Text("")};
    saveState = State();
    // The second word is the state Save goes to, followed by address and count of the starts, then
    // of the ships. The screen is given this length, 6, along with the data.
    return Block({0xbc0201e5u, saveState, Words(starts), 3, Words(ships), 3});
  }
  // Brings the player live; the steps build on each other, from record to object to live flag. The
  // object keeps a pointer to the fixture's character, so tests clear that by assignment, which
  // leaves its address unchanged.
  void MakeCommander() {
    commanders.player = context.FindOrCreateRecord(0x200000001ull, false);
    object.reset(static_cast<Commander*>(factory.Create(commanders.player)));
    object->FinaliseVariables();
    object->GoLive();
    commanders.player.Record()->ReportReady();
    commanders.player.SetGoLiveFlag(true);
    object->character = &character;
  }
  // Queues the message with its arguments in one array and delivers it at once, so a test can
  // check the effect right after the call.
  void Deliver(UiScreenActivity& screen, const char* message, std::initializer_list<UIValueRef> values) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (const UIValueRef& v : values) arguments->Append(v);
    screen.Binding().Interface()->QueueGameEvent(oSymbol(oStringA(message)), UIValueRef(arguments));
    screen.Binding().Interface()->DeliverGameEvents();
  }
  // kind is the row's callbackID: 0 for the scheme, 1 for the start, 2 for the ship. value is an
  // index into that row's list.
  void Choose(UiScreenActivity& screen, int32_t kind, uint32_t value) {
    Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(kind), UIValue::MakeUInt(value)});
  }
  // The shown screen's "SetData" tree (after "Open", before "Show").
  std::string Open(DebugOptionsScreenActivity& screen) {
    EXPECT_NO_FATAL_FAILURE(WaitReady(screen));
    TreeFrame();
    screen.StartAll();
    const std::vector<std::string> calls = TreeFrame();
    // ASSERT needs a function that returns void, so a wrong count is reported here, and too few
    // calls give an empty tree instead of a read past the end.
    EXPECT_EQ(calls.size(), 3u);
    return calls.size() > 1 ? calls[1] : std::string();
  }

  GenericParamTable params;
  screens_test::Commanders commanders;
  Input input;
  Regions regions;
  StartFlow startFlow;
  DebugOwner debugOwner;
  Character character;
  oNetObjectContext context;
  // Takes the context's address and so is declared after it; object follows and is destroyed
  // before both.
  CommanderFactory factory{&context};
  std::unique_ptr<Commander> object;
  uint32_t saveState = 0;
};

// Only the schemes of at least six characters with "flight" in lower case
// are listed; the shown rows start at the flow's scheme (ignoring case), its
// ship and the start that matches its stored start.
TEST_F(DebugOptionsTest, TheRowsStartAtTheFlowsSchemeShipAndMatchingStart) {
  struct Case {
    const char* scheme;
    const char* ship;
    double storedX;
    bool storedFlag;
    const char* shownScheme;
    uint32_t shownShip;
    uint32_t shownStart;
  };
  // A start matches when its flag equals the stored one and it lies less than 100 away. From
  // 109.9, Dock is 99.9 away and Far 90.1: flag false picks Far, flag true picks Dock although Far
  // is nearer. From 110.0, Dock is exactly 100 away, which no longer counts, so entry 0 is shown.
  // An unlisted ship shows entry 0 as well.
  const Case cases[] = {
      {"FLIGHTDEFAULT", "egret", 109.9, false, "flightDefault", 1, 2},  // 99.9 from "Dock", whose flag differs
      {"flight", "Crane", 109.9, true, "flight", 0, 1},                 // "Dock" at 99.9
      {"Landing", "Petrel", 110.0, true, nullptr, 0, 0},                // "Dock" at 100: none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme + std::string(" ") + std::to_string(c.storedX));
    startFlow.textA = oStringA(c.scheme);
    startFlow.textB = oStringA(c.ship);
    startFlow.start.words[0] = kBody3;
    startFlow.start.rows[3][0] = c.storedX;
    startFlow.start.rows[3][1] = 20.0;
    startFlow.start.rows[3][2] = 30.0;
    startFlow.startFlag = c.storedFlag;
    DebugOptionsScreenActivity screen(&debugOwner, Record().data(), 6);
    const std::string data = Open(screen);
    std::vector<std::string> names;
    for (const oStringA& name : screen.Names()) names.push_back(name.Text());
    // The test leaves the order of the schemes open, hence the sort; for the unlisted Landing,
    // whichever name comes first is the one shown.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"flight", "flightDefault"}));
    ASSERT_LT(screen.NameChoice(), screen.Names().size());
    EXPECT_STREQ(screen.Names()[screen.NameChoice()].Text(), c.shownScheme ? c.shownScheme : screen.Names()[0].Text());
    EXPECT_EQ(screen.ShipChoice(), c.shownShip);
    EXPECT_EQ(screen.LocationChoice(), c.shownStart);
    EXPECT_NE(data.find("title: \"DEBUG OPTIONS\""), std::string::npos) << data;
    // The rows stand in the order scheme, ship, start, while their ids run 0, 2, 1.
    const size_t scheme = data.find("callbackID: 0, label: \"Flight Control Scheme\"");
    const size_t ship = data.find("callbackID: 2, label: \"Starting Ship\"");
    const size_t start = data.find("callbackID: 1, label: \"Start Location\"");
    ASSERT_NE(scheme, std::string::npos) << data;
    EXPECT_LT(scheme, ship);
    EXPECT_LT(ship, start);
    EXPECT_NE(
        data.find("initialValue: " + std::to_string(c.shownStart) + "u, comboList: [\"Lost\", \"Dock\", \"Far\"]"),
        std::string::npos)
        << data;
    // Leaving applies the shown choices to the flow, so each case sets scheme, ship and stored
    // start again before opening.
    screen.StopAll();
  }
}

// Leaving without "Save" or "Cancel" applies the choices, "Save" goes to its
// state and applies them on leaving, "Cancel" goes back and applies nothing.
TEST_F(DebugOptionsTest, TheChoicesApplyOnLeavingUnlessCancelled) {
  MakeCommander();
  *params.GetOrInsertText("OptionsBackState") = oStringA("Options");
  struct Case {
    const char* message;
    bool applied;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"Save", true}, Case{"Cancel", false}}) {
    SCOPED_TRACE(c.message != nullptr ? c.message : "(none)");
    character = Character();
    machine.asked.clear();
    machine.byName.clear();
    // Emptied so that the scheme found after leaving can only come from the choice, and so that
    // Cancel can be seen to write none.
    startFlow.textA = oStringA();
    startFlow.randomnessSets = 0;
    DebugOptionsScreenActivity screen(&debugOwner, Record().data(), 6);
    Open(screen);
    const size_t flight = screen.Names()[0] == oStringA("flight") ? 0 : 1;
    Choose(screen, 0, static_cast<uint32_t>(flight));
    Choose(screen, 1, 1);
    Choose(screen, 2, 1);
    Choose(screen, 7, 2);  // no such choice
    if (c.message != nullptr) Deliver(screen, c.message, {});
    if (c.message != nullptr && std::string(c.message) == "Save") {
      EXPECT_EQ(machine.asked, (std::vector<const StateRecord*>{StateOf(saveState)}));
    }
    if (c.message != nullptr && std::string(c.message) == "Cancel") {
      EXPECT_EQ(machine.byName, (std::vector<std::string>{"Options"}));
    }
    // Even after Save nothing has been handed over; that waits for StopAll.
    EXPECT_TRUE(character.starts.empty());
    screen.StopAll();
    if (!c.applied) {
      EXPECT_TRUE(character.starts.empty());
      EXPECT_TRUE(character.ships.empty());
      EXPECT_EQ(startFlow.randomnessSets, 0);
      EXPECT_TRUE(startFlow.textA.IsEmpty());
      continue;
    }
    EXPECT_STREQ(startFlow.textA.Text(), "flight");
    ASSERT_EQ(character.starts.size(), 1u);
    EXPECT_EQ(character.starts[0].words[0], kBody3);
    EXPECT_EQ(character.flags, std::vector<uint32_t>({1u}));
    EXPECT_EQ(character.starts[0].rows[3][0], 10.0);
    // A quarter turn about z.
    EXPECT_NEAR(std::fabs(character.starts[0].rows[0][1]), 1.0, 1e-12);
    EXPECT_NEAR(character.starts[0].rows[2][2], 1.0, 1e-12);
    // The ship list holds one name per ship; the second is made from it by adding _Default.
    EXPECT_EQ(character.ships, std::vector<std::string>({"Egret/Egret_Default"}));
    EXPECT_EQ(startFlow.randomness, std::vector<float>({0.0f, 0.0f, 0.0f, 0.0f}));
  }
}

// A stored start in the flow goes over instead of the lists (which are not
// read) and is cleared; an empty ship name gives "_Default"; choices outside
// their lists and a start of an unknown system are skipped; without a live
// player nothing is handed over, but the randomness is still reset.
TEST_F(DebugOptionsTest, AStoredStartWinsAndChoicesOutsideTheListsAreSkipped) {
  MakeCommander();
  {
    startFlow.hasStart = true;
    startFlow.start.words[0] = 0x77;
    startFlow.startFlag = true;
    startFlow.textB = oStringA("Crane");
    startFlow.textC = oStringA("Crane_Trader");
    DebugOptionsScreenActivity screen(&debugOwner, Record().data(), 6);
    Open(screen);
    // Reset after opening, so that only look-ups made by ApplyChoices count.
    regions.lookups = 0;
    screen.ApplyChoices();
    EXPECT_EQ(regions.lookups, 0);
    EXPECT_FALSE(startFlow.hasStart);
    ASSERT_EQ(character.starts.size(), 1u);
    EXPECT_EQ(character.starts[0].words[0], 0x77u);
    EXPECT_EQ(character.flags, std::vector<uint32_t>({1u}));
    EXPECT_EQ(character.ships, std::vector<std::string>({"Crane/Crane_Trader"}));
    // The choices are already applied; Cancel keeps StopAll from applying them again.
    Deliver(screen, "Cancel", {});
    screen.StopAll();
  }
  struct Case {
    uint32_t start, ship;
    size_t starts;
    const char* ships;
  };
  // The stored start was cleared above, so the lists count again, and start and ship are skipped
  // independently. Start 1 with ship 2 hands over Dock and the empty ship name. Start 0 is Lost
  // and ship 9 is outside the list, so neither goes over. Start 3 is one past the end, yet ship 0
  // still goes over.
  for (const Case& c :
       {Case{1, 2, 1, "/_Default"}, Case{0, 9, 0, nullptr}, Case{3, 0, 0, "Shearwater/Shearwater_Default"}}) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.ship));
    character = Character();
    DebugOptionsScreenActivity screen(&debugOwner, Record().data(), 6);
    Open(screen);
    // Set after opening, so it differs from anything the screen read; scheme choice 5 is beyond
    // the two names and must leave it alone.
    startFlow.textA = oStringA("kept");
    Choose(screen, 0, 5);
    Choose(screen, 1, c.start);
    Choose(screen, 2, c.ship);
    screen.ApplyChoices();
    EXPECT_STREQ(startFlow.textA.Text(), "kept");
    EXPECT_EQ(character.starts.size(), c.starts);
    EXPECT_EQ(character.ships, c.ships ? std::vector<std::string>({c.ships}) : std::vector<std::string>());
    Deliver(screen, "Cancel", {});
    screen.StopAll();
  }

  // No live player: nothing is handed over.
  commanders.player.Release();
  character = Character();
  startFlow.randomnessSets = 0;
  DebugOptionsScreenActivity screen(&debugOwner, Record().data(), 6);
  Open(screen);
  // Without Cancel this applies the choices. object still exists, but with the player reference
  // released there is no one to hand them to.
  screen.StopAll();
  EXPECT_TRUE(character.starts.empty());
  EXPECT_TRUE(character.ships.empty());
  EXPECT_EQ(startFlow.randomnessSets, 1);
}

// A block outside the arena leaves the screen not ready with the reason.
TEST_F(DebugOptionsTest, ARecordBlockOutsideTheArenaLeavesTheScreenNotReady) {
  // The ship list has count 0, so the starts' address is what the reason must name.
  const std::vector<uint32_t>& record = Block({0xbc0201e5u, 0, 0x7FFFFFF0u, 3, 0, 0});
  DebugOptionsScreenActivity screen(&debugOwner, record.data(), 6);
  ReadinessReporter reporter(true);
  // Asked directly, since Open waits for readiness that never comes here. The screen is not
  // started, so it needs no StopAll.
  EXPECT_FALSE(screen.IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("its 3 starts do not lie in the resource arena"),
            std::string::npos)
      << reporter.Text().Text();
}

}  // namespace
}  // namespace debug_options_test
