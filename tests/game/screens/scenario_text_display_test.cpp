/*
 * Opens the scenario text screen against a fake set of location slots and checks which texts its
 * movie is told to show, where they are placed and that they are removed again. The tests set the
 * scenario name, the chosen mode and the next location, then read the movie's call log. Places are
 * made by a real network object factory, so going live takes the same steps as for other objects
 * of that kind. The owner here answers for the location manager and leaves other lookups to the
 * shared fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/location_state.h"
#include "game/screens/overlay_screens.h"
#include "screen_test_fixture.h"

namespace scenario_text_test {
namespace {

using screens_test::ScreenTest;

// A location object that may run its location states.
class Place final : public oNetObject {
 public:
  Place(Factory* factory, const GameObjectHandle& record) : oNetObject(factory, record) {}
  // Reports live at once, so a place has no loading phase of its own to wait for.
  void GoLiveNow() override { Record()->ReportLive(); }
  void Kill(int32_t) override { Record()->ResetForReuse(); }
  // Hands out the location states when the test has set them. The cast drops const because the
  // interface is returned as a plain void pointer.
  void* QueryInterface(InterfaceId id) const override {
    return id == InterfaceIdOf<ILocationState>() ? const_cast<ILocationState*>(states) : nullptr;
  }
  const ILocationState* states = nullptr;
};

class PlaceFactory final : public oNetObject::Factory {
 public:
  explicit PlaceFactory(oNetObjectContext* context) : Factory(context, "Place") {}
  // The caller owns the new object; MakeNext puts it into a unique_ptr.
  oNetObject* Create(const GameObjectHandle& record) override { return new Place(this, record); }
};

// Adds nothing to the interface: what counts is whether a place returns a pointer to it or null.
struct States final : ILocationState {};

// A location manager in which GetLocation does the work: slot 1 yields the place under test and
// other slots yield an empty handle. The remaining methods are there to satisfy the interface.
class Slots final : public ILocationManager {
 public:
  void PrepareLocation(uint32_t, const char*, bool, ILocationPreparedListener* const*, uint32_t, uint32_t) override {}
  void ClearLocation(uint32_t) override {}
  void StartLocation(uint32_t) override {}
  bool IsLocationReady(uint32_t, const char*, oStringA*) override { return true; }
  void GotoLocation(uint32_t, bool, GameObjectHandle*) override {}
  void CancelTransition() override {}
  void AddDelay(LocationDelay*, uint32_t, const char*) override {}
  void GetLocation(GameObjectHandle* out, uint32_t slot) const override {
    *out = slot == 1 ? next : GameObjectHandle();
  }
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }
  GameObjectHandle next;
};

// Puts the slots in front of the shared owner. Lookups for other interfaces go to inner, which
// must therefore be set before a screen is built.
class TextOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ILocationManager>()) return slots;
    return inner->LookupInterface(id);
  }
  using IActivityOwner::LookupInterface;
  IActivityOwner* inner = nullptr;
  ILocationManager* slots = nullptr;
};

// Copies the float's bytes into a record word, since a plain conversion would turn 0.5 into 0.
// With memcpy, 0.5f becomes 0x3F000000.
uint32_t Bits(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

class ScenarioTextTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    definitions.Add("TextDisplay");
    loader.log.members = {"CreateTextArea", "DestroyTextArea", "SetAlign", "SetText", "SetTransform"};
    ASSERT_NO_FATAL_FAILURE(MakeOwner());
    owner.scenario = &scenario;
    textOwner.inner = &owner;
    textOwner.slots = &slots;
  }
  // The handle is let go before the places are destroyed, and both happen while the context that
  // holds their records still exists.
  void TearDown() override {
    slots.next.Release();
    objects.clear();
    ScreenTest::TearDown();
  }
  // The location prepared as the next: going live, or live, and whether it
  // runs its location states.
  void MakeNext(bool goingLive, bool live, bool runsStates) {
    // The id grows with the number of places made so far, so the first gets 0x300000001 and the
    // second 0x300000002, and no two share a record.
    slots.next = context.FindOrCreateRecord(0x300000001ull + objects.size(), false);
    auto* place = static_cast<Place*>(factory.Create(slots.next));
    // Places are kept until TearDown, even after the slot has moved on to another one.
    objects.emplace_back(place);
    // Set before the place goes live, so the screen cannot meet a live place whose answer changes
    // later.
    place->states = runsStates ? &states : nullptr;
    place->FinaliseVariables();
    if (goingLive) place->GoLive();
    if (live) {
      // A live place needs both its record reported ready and the flag set on the handle that the
      // screen reads.
      slots.next.Record()->ReportReady();
      slots.next.SetGoLiveFlag(true);
    }
  }
  // Fourteen words: the class key, four floats and two alignments for the tutorial area, the flag
  // for the mode area, then four floats and two alignments for that area. The count passed to the
  // screen has to match.
  const std::vector<uint32_t>& Record(bool showMode) {
    return Block({0xa2504361u, Bits(0.1f), Bits(0.2f), Bits(0.3f), Bits(0.4f), 1, 2, showMode ? 1u : 0u, Bits(0.5f),
                  Bits(0.6f), Bits(0.7f), Bits(0.8f), 0, 3});
  }
  // The texts the screen shows when opened, then closed.
  std::vector<std::string> Shown(bool showMode) {
    ScenarioTextDisplayActivity display(&textOwner, Record(showMode).data(), 14);
    EXPECT_NO_FATAL_FAILURE(WaitReady(display));
    // Drops the calls logged while loading, so what follows comes from the start alone.
    TreeFrame();
    display.StartAll();
    std::vector<std::string> texts;
    for (const std::string& call : TreeFrame()) {
      // Keeps what follows the area id, so SetText(3u, "$X;") leaves "$X;") with the closing
      // bracket. The expected texts end in that bracket for this reason.
      if (call.rfind("TextDisplay.SetText(", 0) == 0) texts.push_back(call.substr(call.find(", ") + 2));
    }
    display.StopAll();
    destroyed = 0;
    // Adds one for a call that begins with the destroy name and nothing for others.
    for (const std::string& call : TreeFrame()) destroyed += call.rfind("TextDisplay.DestroyTextArea(", 0) == 0;
    return texts;
  }

  int destroyed = 0;  // "DestroyTextArea" calls of the last Shown
  screens_test::Scenario scenario;
  Slots slots;
  States states;
  TextOwner textOwner;
  oNetObjectContext context;
  PlaceFactory factory{&context};
  // Declared after the context and the factory, so it is destroyed before them.
  std::vector<std::unique_ptr<oNetObject>> objects;
};

// The tutorial text shows while a scenario runs and the next location does
// not yet run its states.
TEST_F(ScenarioTextTest, TheTutorialTextShowsUntilTheNextLocationRunsItsStates) {
  struct Case {
    const char* name;
    const char* scenario;  // "": none
    int next;              // 0 none, 1 not yet going live, 2 going live, 3 live without its states, 4 live
    bool shown;
  };
  // An empty scenario name makes the fake service report no scenario. The location going live is
  // enough to hide the text, even before it is live.
  const Case cases[] = {
      {"no next location", "Docking", 0, true},
      {"the next location not yet going live", "Docking", 1, true},
      {"the next location going live", "Docking", 2, false},
      {"the next location without its states", "Docking", 3, true},
      {"the next location runs its states", "Docking", 4, false},
      {"no scenario", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario.name = c.scenario;
    // Without this, a case with no next location would keep the place of the case before it.
    slots.next.Release();
    // Turns the number into the three switches: 1 gives a place that has states but is not going
    // live, 2 adds going live, 3 is live without states, and 4 is live with them.
    if (c.next != 0) MakeNext(c.next >= 2, c.next >= 3, c.next != 3);
    const std::vector<std::string> texts = Shown(false);
    const std::vector<std::string> expected =
        c.shown ? std::vector<std::string>{"\"$Tutorial_Desc_Docking;\")"} : std::vector<std::string>{};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(destroyed, c.shown ? 1 : 0) << "only the areas it made";
  }
}

// The game mode text names the chosen mode, the tutorials without one.
TEST_F(ScenarioTextTest, TheGameModeTextNamesTheChosenMode) {
  struct Case {
    bool chosen;
    uint32_t mode;
    const char* token;
  };
  // The mode number counts once a mode is chosen: 2 gives the tutorials before that and open play
  // after it. An unknown number such as 7 falls back to solo.
  const Case cases[] = {{false, 2, "$MENU_tutorials;"},
                        {true, 2, "$MENU_open_play;"},
                        {true, 1, "$MENU_private_group;"},
                        {true, 0, "$MENU_solo;"},
                        {true, 7, "$MENU_solo;"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    flow.modeChosen = c.chosen;
    flow.gameMode = c.mode;
    // No scenario is set in this test, so the mode text is the sole one. The token brings its own
    // semicolon and a second one closes the parameter.
    EXPECT_EQ(Shown(true),
              (std::vector<std::string>{"\"$MENU_current_game_mode:#modeName=" + std::string(c.token) + ";\")"}));
  }
}

// Both areas are placed from the record and destroyed at closing; a screen
// destroyed while open gives its ids back.
TEST_F(ScenarioTextTest, BothAreasArePlacedAndDestroyed) {
  // Needed for the tutorial area; without a scenario the screen would make one area instead of
  // two.
  scenario.name = "Docking";
  // Holding the shared pool keeps it alive past the screen, so the ids can be counted afterwards.
  const std::shared_ptr<UIData::TextAreaIds> pool = UIData::TextAreaIds::Share();
  {
    ScenarioTextDisplayActivity display(&textOwner, Record(true).data(), 14);
    ASSERT_NO_FATAL_FAILURE(WaitReady(display));
    TreeFrame();
    display.StartAll();
    const std::vector<std::string> shown = TreeFrame();
    ASSERT_EQ(display.TextAreas().size(), 2u);
    // The ids are read from the screen, so the test does not depend on which ones the pool hands
    // out.
    const std::string a = std::to_string(display.TextAreas()[0]) + "u";
    const std::string b = std::to_string(display.TextAreas()[1]) + "u";
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "TextDisplay.Open()",
                         "TextDisplay.CreateTextArea(" + a + ")",
                         "TextDisplay.SetTransform(" + a + ", 0.1, 0.2, 0.3, 0.4)",
                         "TextDisplay.SetText(" + a + ", \"$Tutorial_Desc_Docking;\")",
                         "TextDisplay.SetAlign(" + a + ", 1u, 2u)",
                         "TextDisplay.CreateTextArea(" + b + ")",
                         "TextDisplay.SetTransform(" + b + ", 0.5, 0.6, 0.7, 0.8)",
                         "TextDisplay.SetText(" + b + ", \"$MENU_current_game_mode:#modeName=$MENU_tutorials;;\")",
                         "TextDisplay.SetAlign(" + b + ", 0u, 3u)",
                     }));
    display.StopAll();
    EXPECT_EQ(TreeFrame(), (std::vector<std::string>{"TextDisplay.DestroyTextArea(" + a + ")",
                                                     "TextDisplay.DestroyTextArea(" + b + ")", "TextDisplay.Close()"}));
    // Started again and left open, so the end of the block destroys a running screen without
    // StopAll.
    display.StartAll();
    TreeFrame();
    EXPECT_EQ(display.TextAreas().size(), 2u);
  }
  TreeFrame();
  std::vector<int32_t> taken;
  // Taking as many ids as the pool has must succeed. Acquire gives -1 when none is left, so two
  // areas still held would show as two entries of -1.
  for (uint32_t i = 0; i < UIData::TextAreaIds::kIds; ++i) taken.push_back(pool->Acquire());
  EXPECT_EQ(std::count(taken.begin(), taken.end(), -1), 0) << "ids still held by the destroyed screen";
  // The pool is shared, so the ids go back for whoever uses it next.
  for (int32_t id : taken) pool->Release(id);
}

}  // namespace
}  // namespace scenario_text_test
