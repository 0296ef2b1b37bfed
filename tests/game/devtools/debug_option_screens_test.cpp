// The asset viewer's options screen: its wait for location slot 0, the one
// combo row it shows, the name a confirmation writes and where each answer
// takes the state machine.
#include "game/devtools/debug_option_screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "engine/ui/ui_movie_interface.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/devtools/recording_locations.h"
#include "tests/game/screens/screen_test_fixture.h"

namespace debug_option_screens_test {

// The bits from 55 up are clear; the cinematic tests put a body number in there to get a body of
// this system.
constexpr uint64_t kSol = 0x0000123400005678ull;

class SolRegions final : public IGalacticRegion {
 public:
  bool IsReady() const override { return true; }
  bool IsNamingReady() const override { return namingReady; }
  // Only "Sol" is known. Another name, a null one, or any name while namingReady is false gives
  // address 0, which stands for no system.
  SystemAddress FindSystemByName(const char* name, bool) override {
    return SystemAddress(namingReady && name != nullptr && std::strcmp(name, "Sol") == 0 ? kSol : 0);
  }
  bool namingReady = true;
  void BuildSystemName(oStringA*, SystemAddress, uint16_t, uint16_t, uint16_t) const override {}
  void SearchNames(const char*, oArray<oStringA>*, uint32_t, SystemAddress, bool) override {}
  bool IsCellCentreInRegion(SystemAddress) const override { return false; }
  const RegionTree* GetRegionTree() const override { return nullptr; }
  bool IsOutsideUnflaggedRegions(SystemRequestRef) const override { return false; }
  uint16_t RegionOfPosition(const float*) const override { return 0; }
  uint16_t RegionOfRequest(SystemRequestRef) const override { return 0; }
};

class Here final : public ILocationContainer {
 public:
  BodyFrameLocation GetCurrentLocation() const override { return place; }
  BodyFrameLocation place;
};

class TimedSystems final : public KilnstarStub {
 public:
  // Keeps each time it is given, so a test checks both the value and that it was set once.
  void SetSimulationTime(double seconds) override { times.push_back(seconds); }
  std::vector<double> times;
};

// Answers for four services itself and passes the rest to the screen fixture's owner. inner has to
// be set before the first such lookup, as SetUp does.
class ViewerOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ILocationManager>()) return static_cast<ILocationManager*>(locations);
    if (id == InterfaceIdFor<IGalacticRegion>()) return static_cast<IGalacticRegion*>(regions);
    if (id == InterfaceIdFor<ILocationContainer>()) return static_cast<ILocationContainer*>(here);
    if (id == InterfaceIdFor<IKilnstar>()) return static_cast<IKilnstar*>(systems);
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  screens_test::Owner* inner = nullptr;
  devtools_test::RecordingLocations* locations = nullptr;
  SolRegions* regions = nullptr;
  Here* here = nullptr;
  TimedSystems* systems = nullptr;
};

class AssetViewerOptions : public screens_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    definitions.Add("OptionsScreen");
    loader.log.members = {"DisplayInfo", "ReleaseBindingLock", "SetData",     "SetItemSelectable",
                          "Show",        "UpdateData",         "UpdateOption"};
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    owner.params = &params;
    viewerOwner.inner = &owner;
    viewerOwner.locations = &locations;
    viewerOwner.regions = &regions;
    viewerOwner.here = &here;
    viewerOwner.systems = &systems;
    locations.ready[0] = true;
  }
  void TearDown() override {
    const GenericParamTable empty;
    params.Assign(empty);
    ScreenTest::TearDown();
  }
  // The screen's data in one arena block: the class key, the table's slot
  // and count, the table, then the names.
  const uint32_t* Record(const std::vector<const char*>& names, uint32_t* words) {
    // Three head words and one a name, then the texts with their closing zeros. For Ship and
    // Station that is (3 + 2) * 4 = 20 bytes plus 5 and 8, 33 in all, handed on as (33 + 3) / 4 =
    // 9 words. The 4 spare bytes allocated keep that rounding up inside the block.
    size_t bytes = (3 + names.size()) * 4;
    for (const char* name : names) bytes += std::strlen(name) + 1;
    auto* block = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(bytes + 4, 4));
    std::memset(block, 0, bytes + 4);
    block[0] = AssetViewerActivity_OptionsScreen::kClassKey;
    block[1] = ResourceArena::Get()->OffsetOf(block + 3);
    block[2] = static_cast<uint32_t>(names.size());
    char* text = reinterpret_cast<char*>(block + 3 + names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      block[3 + i] = ResourceArena::Get()->OffsetOf(text);
      std::memcpy(text, names[i], std::strlen(names[i]) + 1);
      text += std::strlen(names[i]) + 1;
    }
    *words = static_cast<uint32_t>((bytes + 3) / 4);
    return block;
  }
  // The "SetData" tree of the opened screen.
  std::string Open(AssetViewerActivity_OptionsScreen& screen) {
    EXPECT_NO_FATAL_FAILURE(WaitReady(screen));
    // The frame before StartAll clears away calls that came earlier, so the next one holds the
    // opening's three, of which SetData is the second. With fewer than two the empty text makes
    // the caller's searches fail instead of reading past the end.
    TreeFrame();
    screen.StartAll();
    const std::vector<std::string> calls = TreeFrame();
    EXPECT_EQ(calls.size(), 3u);
    return calls.size() > 1 ? calls[1] : std::string();
  }
  // Packs the values into one array argument, then queues and delivers the message at once, so the
  // screen's answer has taken effect when this returns.
  void Deliver(UiScreenActivity& screen, const char* message, std::initializer_list<UIValueRef> values) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (const UIValueRef& v : values) arguments->Append(v);
    screen.Binding().Interface()->QueueGameEvent(oSymbol(oStringA(message)), UIValueRef(arguments));
    screen.Binding().Interface()->DeliverGameEvents();
  }
  // A missing parameter and one of another kind read the same; the kind is compared before the
  // cast, which checks nothing itself.
  std::string Written() const {
    const ParamValueRef value = params.Get(AssetViewerActivity_OptionsScreen::kPrototypeParameter);
    if (!value || &value->GetKind() != &ParamText::Kind()) return "<none>";
    return static_cast<const TypedParamValue<ParamText>*>(value.Get())->value.Text();
  }

  GenericParamTable params;
  devtools_test::RecordingLocations locations;
  SolRegions regions;
  Here here;
  TimedSystems systems;
  ViewerOwner viewerOwner;
};

// What varies between starts; Record gives every entry the same y of 20, z of 30 and quarter turn.
struct StartEntry {
  const char* name;
  const char* system;
  uint32_t body;
  double x;
  float time;
};

// The cinematic screen's record: the key, the entries' slot and count, the
// next state's slot, the 72-byte entries, a state record, then the texts.
class CinematicLocationOptions : public AssetViewerOptions {
 protected:
  const uint32_t* Record(const std::vector<StartEntry>& entries, uint32_t* words) {
    // Example with the one entry Dock in Sol: 16 of head, 72 of table, 16 of state and 5 + 4 of
    // text make 113 bytes, or 29 words. Block and entries sit on multiples of 8, so the doubles
    // inside are aligned.
    const size_t head = 4 * 4, table = entries.size() * 72, state = 16;
    size_t bytes = head + table + state;
    for (const StartEntry& e : entries) bytes += std::strlen(e.name) + std::strlen(e.system) + 2;
    auto* block = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(bytes + 8, 8));
    std::memset(block, 0, bytes + 8);
    auto word = [&](size_t at, uint32_t value) { std::memcpy(block + at, &value, 4); };
    word(0, dbgCinematicActivity_SetLocation::kClassKey);
    word(4, ResourceArena::Get()->OffsetOf(block + head));
    word(8, static_cast<uint32_t>(entries.size()));
    // The next state's record stays zeroed; only its address matters, which the save test compares
    // with what the machine was asked for.
    next = block + head + table;
    word(12, ResourceArena::Get()->OffsetOf(next));
    char* text = reinterpret_cast<char*>(block + head + table + state);
    // Copies a text with its closing zero, moves the write position past it and returns the offset
    // where it began.
    auto put = [&](const char* t) {
      const uint32_t slot = ResourceArena::Get()->OffsetOf(text);
      std::memcpy(text, t, std::strlen(t) + 1);
      text += std::strlen(t) + 1;
      return slot;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
      uint8_t* at = block + head + i * 72;
      const StartEntry& e = entries[i];
      const uint32_t name = put(e.name), system = put(e.system);
      // An entry holds the name's slot at 0, the system's slot at 8, the body at 12, three doubles
      // of position at 16, three angles at 40 and the time at 64. The words at 4 and 68 stay 0.
      std::memcpy(at + 0, &name, 4);
      std::memcpy(at + 8, &system, 4);
      std::memcpy(at + 12, &e.body, 4);
      const double position[3] = {e.x, 20.0, 30.0};
      std::memcpy(at + 16, position, sizeof position);
      // Half of pi as the third angle: a quarter turn about z, seen later as 1 and -1 in the
      // orientation.
      const double turn[3] = {0.0, 0.0, 1.5707963267948966};
      std::memcpy(at + 40, turn, sizeof turn);
      std::memcpy(at + 64, &e.time, 4);
    }
    *words = static_cast<uint32_t>((bytes + 3) / 4);
    return reinterpret_cast<const uint32_t*>(block);
  }
  // Same steps as the base class's Open, which this one hides, as Record hides its namesake; a
  // test on this fixture reaches the cinematic versions by the plain names.
  std::string Open(dbgCinematicActivity_SetLocation& screen) {
    EXPECT_NO_FATAL_FAILURE(WaitReady(screen));
    TreeFrame();
    screen.StartAll();
    const std::vector<std::string> calls = TreeFrame();
    EXPECT_EQ(calls.size(), 3u);
    return calls.size() > 1 ? calls[1] : std::string();
  }
  // Null when the name is missing or holds another kind of value. The pointer leads into the
  // stored value, so use it before that parameter is changed or removed.
  const BodyFrameLocation* Location(const char* name) const {
    const ParamValueRef value = params.Get(name);
    if (!value || &value->GetKind() != &BodyFrameLocationValue::TypeDescriptor()) return nullptr;
    return &static_cast<const BodyFrameLocationValue*>(value.Get())->Value();
  }
  const uint8_t* next = nullptr;
};

TEST_F(AssetViewerOptions, TheScreenWaitsForSlotZeroThenShowsOneRowOfTheNames) {
  uint32_t words = 0;
  const uint32_t* block = Record({"StandInShip", "StandInStation", "StandInRock"}, &words);
  AssetViewerActivity_OptionsScreen screen(&viewerOwner, block, words);
  locations.ready[0] = false;
  ReadinessReporter reporter(true);
  EXPECT_FALSE(screen.IsReadyToStart(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for the test's location");
  locations.ready[0] = true;
  const std::string data = Open(screen);
  EXPECT_NE(data.find("title: \"ASSET VIEWER OPTIONS\""), std::string::npos) << data;
  EXPECT_NE(data.find("callbackID: 0, label: \"Starting Object\""), std::string::npos) << data;
  EXPECT_NE(data.find("initialValue: 0u, comboList: [\"StandInShip\", \"StandInStation\", \"StandInRock\"]"),
            std::string::npos)
      << data;
  screen.StopAll();
}

TEST_F(AssetViewerOptions, SaveWritesTheLastChosenNameAndGoesToTheInspection) {
  // Choices are indices into the names: 3 then 1 leaves entry 1, ShipA, and after 2 a change for
  // id 1 leaves Station. With no change the screen uses entry 0.
  struct Case {
    const char* name;
    std::vector<uint32_t> choices;  // of callback id 0, in order
    std::vector<std::pair<int32_t, uint32_t>> others;
    const char* written;
  } cases[] = {
      {"untouched: the first name", {}, {}, "Ship"},
      {"3 then 1: entry 1", {3, 1}, {}, "ShipA"},
      {"another id changes nothing", {2}, {{1, 0}}, "Station"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The machine and the parameters belong to the test, not to a case. Both are emptied between
    // rounds, or the check for nothing written would see the last round's name.
    machine.byName.clear();
    uint32_t words = 0;
    const uint32_t* block = Record({"Ship", "ShipA", "Station", "Rock"}, &words);
    AssetViewerActivity_OptionsScreen screen(&viewerOwner, block, words);
    Open(screen);
    for (uint32_t choice : c.choices)
      Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(0), UIValue::MakeUInt(choice)});
    for (const auto& [id, value] : c.others) {
      Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(id), UIValue::MakeUInt(value)});
    }
    EXPECT_EQ(Written(), "<none>") << "nothing is written before the confirmation";
    Deliver(screen, "Save", {});
    EXPECT_EQ(Written(), c.written);
    EXPECT_EQ(machine.byName, (std::vector<std::string>{"AssetViewer_Inspection"}));
    screen.StopAll();
    params.Remove(AssetViewerActivity_OptionsScreen::kPrototypeParameter);
  }
}

TEST_F(AssetViewerOptions, CancelGoesToTheMenuAndAChoiceOutsideTheListWritesNothingAndStays) {
  uint32_t words = 0;
  const uint32_t* block = Record({"Ship", "Station"}, &words);
  AssetViewerActivity_OptionsScreen screen(&viewerOwner, block, words);
  Open(screen);
  Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(0), UIValue::MakeUInt(2)});
  Deliver(screen, "Save", {});
  EXPECT_EQ(Written(), "<none>");
  EXPECT_TRUE(machine.byName.empty()) << "the screen stays";
  // The refused save left the screen open and working: Cancel is still heard.
  Deliver(screen, "Cancel", {});
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"DebugMenu"}));
  EXPECT_EQ(Written(), "<none>");
  screen.StopAll();

  AssetViewerActivity_OptionsScreen empty(&viewerOwner, Record({}, &words), words);
  Open(empty);
  Deliver(empty, "Save", {});
  EXPECT_EQ(Written(), "<none>") << "an empty list writes nothing";
  empty.StopAll();
}

TEST_F(AssetViewerOptions, NamesOutsideTheScreensDataAreLeftOut) {
  uint32_t words = 0;
  uint32_t* block = const_cast<uint32_t*>(Record({"Ship", "Station"}, &words));
  block[3] = 0xFFFFFFF0u;  // the first name's slot leaves the data
  AssetViewerActivity_OptionsScreen screen(&viewerOwner, block, words);
  // A bad name is dropped and the rest close up, so Station moves from index 1 to 0.
  ASSERT_EQ(screen.Names().size(), 1u);
  EXPECT_STREQ(screen.Names()[0].Text(), "Station");
  // Here the table itself does not fit, and the whole list is refused: not even Station is kept,
  // whose slot is still good.
  block[2] = 1000;  // a table that runs out of the data
  AssetViewerActivity_OptionsScreen outside(&viewerOwner, block, words);
  EXPECT_TRUE(outside.Names().empty());
}

TEST_F(CinematicLocationOptions, TheEntryNearerThanOneHundredAtTheCurrentBodyIsPreselected) {
  // The body's number sits in the address from bit 55 up; the entries give it apart, as 3, and the
  // screen has to join it to the system's address to match this.
  const uint64_t body3 = kSol | (uint64_t{3} << 55);
  struct Case {
    // Dock, entry 2, lies at x 10. From 109.9 it is 99.9 away and taken; from 110.0 it is exactly
    // 100 away, which is not nearer, so 0 is shown. At 500 entries 3 and 4 tie and the lower index
    // wins.
    const char* name;
    double currentX;
    uint32_t shown;
  } cases[] = {
      {"99.9 from entry 2", 109.9, 2},
      {"100.0 from entry 2: none", 110.0, 0},
      {"two entries at one place: the first", 500.0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    here.place.bodyAddress = body3;
    here.place.position[0] = c.currentX;
    here.place.position[1] = 20.0;
    here.place.position[2] = 30.0;
    uint32_t words = 0;
    // Lost names an unknown system and Other body another body, both at Dock's position: a
    // comparison of positions alone would stop at entry 0.
    const uint32_t* block = Record({{"Lost", "Nowhere", 3, 10.0, 0.0f},
                                    {"Other body", "Sol", 4, 10.0, 0.0f},
                                    {"Dock", "Sol", 3, 10.0, 0.0f},
                                    {"Ring A", "Sol", 3, 500.0, 0.0f},
                                    {"Ring B", "Sol", 3, 500.0, 0.0f}},
                                   &words);
    dbgCinematicActivity_SetLocation screen(&viewerOwner, block, words);
    const std::string data = Open(screen);
    EXPECT_EQ(screen.Selected(), c.shown);
    EXPECT_NE(data.find("title: \"DEBUG OPTIONS\""), std::string::npos) << data;
    EXPECT_NE(data.find("callbackID: 0, label: \"Start Location\""), std::string::npos) << data;
    EXPECT_NE(data.find("initialValue: " + std::to_string(c.shown) +
                        "u, comboList: [\"Lost\", \"Other body\", \"Dock\", \"Ring A\", \"Ring B\"]"),
              std::string::npos)
        << data;
    screen.StopAll();
  }
}

// Before the galaxy's names are loaded every start would be at no system:
// the screen waits for them.
TEST_F(CinematicLocationOptions, TheScreenWaitsForTheGalaxysSystemNames) {
  uint32_t words = 0;
  const uint32_t* block = Record({{"Dock", "Sol", 3, 10.0, 0.0f}}, &words);
  dbgCinematicActivity_SetLocation screen(&viewerOwner, block, words);
  regions.namingReady = false;
  ReadinessReporter reporter(true);
  EXPECT_FALSE(screen.IsReadyToStart(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "dbgCinematicActivity_SetLocation: waiting for the galaxy's system names");
  regions.namingReady = true;
  const std::string data = Open(screen);
  EXPECT_NE(data.find("comboList: [\"Dock\"]"), std::string::npos) << data;
  screen.StopAll();
}

TEST_F(CinematicLocationOptions, SaveWritesTheStartLoadsTheDeveloperSlotThereAndMovesOn) {
  uint32_t words = 0;
  const uint32_t* block = Record({{"Dock", "Sol", 3, 10.0, 120.5f}, {"Far", "Sol", 5, 900.0, 7.25f}}, &words);
  locations.objects[2] = GameObjectHandle();
  dbgCinematicActivity_SetLocation screen(&viewerOwner, block, words);
  Open(screen);
  Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(0), UIValue::MakeUInt(1)});
  EXPECT_EQ(Location(dbgCinematicActivity_SetLocation::kStartParameter), nullptr) << "nothing before the choice";
  EXPECT_TRUE(locations.log.empty());
  Deliver(screen, "Save", {});
  // Both parameters get the same start, that of the chosen entry 1 and not of entry 0.
  for (const char* name :
       {dbgCinematicActivity_SetLocation::kStartParameter, dbgCinematicActivity_SetLocation::kFlyCameraParameter}) {
    SCOPED_TRACE(name);
    const BodyFrameLocation* written = Location(name);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->bodyAddress, kSol | (uint64_t{5} << 55));
    EXPECT_EQ(written->position[0], 900.0);
    EXPECT_EQ(written->position[2], 30.0);
    // Row 0 turns to +y and row 1 to -x. The values come out of floating-point trigonometry, so a
    // small tolerance is allowed.
    EXPECT_NEAR(written->orientation[0][1], 1.0, 1e-12) << "a quarter turn about z";
    EXPECT_NEAR(written->orientation[1][0], -1.0, 1e-12);
  }
  // One call, with Far's time and not Dock's 120.5; 7.25 passes from float to double without loss,
  // so the exact comparison holds.
  EXPECT_EQ(systems.times, (std::vector<double>{7.25}));
  EXPECT_EQ(locations.log, "prepare 2 Location 0 0 1; start 2; ");
  ASSERT_EQ(machine.asked.size(), 1u);
  // The state asked for is the record itself, by address, where Cancel goes by a name.
  EXPECT_EQ(static_cast<const void*>(machine.asked[0]), static_cast<const void*>(next));
  screen.StopAll();
}

TEST_F(CinematicLocationOptions, CancelReturnsAndAChoicePastTheListWritesNothing) {
  *params.GetOrInsertText(OptionsScreen::kBackStateName) = oStringA("DebugMenu");
  uint32_t words = 0;
  const uint32_t* block = Record({{"Dock", "Sol", 3, 10.0, 0.0f}}, &words);
  dbgCinematicActivity_SetLocation screen(&viewerOwner, block, words);
  Open(screen);
  // One entry has index 0 alone, so 1 is past the list: no parameter, no load, no next state.
  Deliver(screen, "UintOptionChanged", {UIValue::MakeInt(0), UIValue::MakeUInt(1)});
  Deliver(screen, "Save", {});
  EXPECT_EQ(Location(dbgCinematicActivity_SetLocation::kStartParameter), nullptr);
  EXPECT_TRUE(locations.log.empty());
  EXPECT_TRUE(machine.asked.empty()) << "the screen stays";
  // The target here is the name stored in the back-state parameter at the top; the asset viewer's
  // screen reaches the same menu in its test without that parameter being set.
  Deliver(screen, "Cancel", {});
  EXPECT_EQ(machine.byName, (std::vector<std::string>{"DebugMenu"}));
  screen.StopAll();
}

}  // namespace debug_option_screens_test
