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
#include "tests/game/devtools/recording_locations.h"
#include "tests/game/screens/screen_test_fixture.h"

namespace debug_option_screens_test {

class ViewerOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ILocationManager>()) return static_cast<ILocationManager*>(locations);
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  screens_test::Owner* inner = nullptr;
  devtools_test::RecordingLocations* locations = nullptr;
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
    TreeFrame();
    screen.StartAll();
    const std::vector<std::string> calls = TreeFrame();
    EXPECT_EQ(calls.size(), 3u);
    return calls.size() > 1 ? calls[1] : std::string();
  }
  void Deliver(UiScreenActivity& screen, const char* message, std::initializer_list<UIValueRef> values) {
    UIRef<UIValueArray> arguments = UIValueArray::Create(static_cast<uint32_t>(values.size()));
    for (const UIValueRef& v : values) arguments->Append(v);
    screen.Binding().Interface()->QueueGameEvent(oSymbol(oStringA(message)), UIValueRef(arguments));
    screen.Binding().Interface()->DeliverGameEvents();
  }
  std::string Written() const {
    const ParamValueRef value = params.Get(AssetViewerActivity_OptionsScreen::kPrototypeParameter);
    if (!value || &value->GetKind() != &ParamText::Kind()) return "<none>";
    return static_cast<const TypedParamValue<ParamText>*>(value.Get())->value.Text();
  }

  GenericParamTable params;
  devtools_test::RecordingLocations locations;
  ViewerOwner viewerOwner;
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
  ASSERT_EQ(screen.Names().size(), 1u);
  EXPECT_STREQ(screen.Names()[0].Text(), "Station");
  block[2] = 1000;  // a table that runs out of the data
  AssetViewerActivity_OptionsScreen outside(&viewerOwner, block, words);
  EXPECT_TRUE(outside.Names().empty());
}

}  // namespace debug_option_screens_test
