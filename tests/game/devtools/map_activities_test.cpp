// The map activities: each map opened and closed once whichever way its
// activity stops, the waits while a map is missing or not ready, and the
// planet map test's stepping and selection latches.
#include "game/devtools/map_activities.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/activities/activity_owner.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/root_maps.h"
#include "tests/engine/input/scripted_input_manager.h"

namespace {

// Each map writes its calls into one log.
class RecordingMaps final : public IRootGalaxyMap, public IRootSystemMap, public IPlanetMap {
 public:
  bool IsReady() const override { return ready; }
  void Prepare() override { log += "prepare "; }
  void Open() override { log += "open "; }
  void Started() override { log += "started "; }
  void BeginClose() override { log += "begin-close "; }
  void Close() override { log += "close "; }
  void Start() override { log += "start "; }
  void Stop() override { log += "stop "; }
  void StepRight() override { log += "right "; }
  void StepLeft() override { log += "left "; }

  // Tests that need a waiting activity set this to false before asking IsReadyToStart; the others
  // find the map ready.
  bool ready = true;
  // One string for all three interfaces, each entry ending in a space. Comparing the whole string
  // checks the order of the calls and that none came twice, which separate counters would not
  // show.
  std::string log;
};

// Answers the activities' interface lookups. With maps left null it stands for an owner on which
// no map is bound, while the input manager can still be found.
class MapOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (maps == nullptr) return id == InterfaceIdFor<IInputManager>() ? input : nullptr;
    // The result travels as a void pointer, so the cast to the exact interface has to happen here.
    // RecordingMaps has three bases at different addresses; returning maps uncast would give the
    // caller the wrong subobject for at least two of them.
    if (id == InterfaceIdFor<IRootGalaxyMap>()) return static_cast<IRootGalaxyMap*>(maps);
    if (id == InterfaceIdFor<IRootSystemMap>()) return static_cast<IRootSystemMap*>(maps);
    if (id == InterfaceIdFor<IPlanetMap>()) return static_cast<IPlanetMap*>(maps);
    if (id == InterfaceIdFor<IInputManager>()) return input;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  RecordingMaps* maps = nullptr;
  IInputManager* input = nullptr;
};

const uint32_t kBlock[1] = {0};

TEST(MapActivities, EachMapClosesOnceWhicheverWayItsActivityStops) {
  // The log is the same with and without OnStopping. Stop must therefore begin the close itself
  // when nobody announced it, and must not repeat "begin-close" when OnStopping has already done
  // it.
  struct Case {
    const char* name;
    bool galaxy;
    bool onStopping;
    const char* log;
  } cases[] = {
      {"galaxy map, stopping announced", true, true, "prepare open begin-close close "},
      {"galaxy map, stopped at once", true, false, "prepare open begin-close close "},
      {"system map, stopping announced", false, true, "prepare started begin-close close "},
      {"system map, stopped at once", false, false, "prepare started begin-close close "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that every log starts empty and the expected text can be
    // compared whole.
    RecordingMaps maps;
    MapOwner owner;
    owner.maps = &maps;
    ReadinessReporter reporter(true);
    if (c.galaxy) {
      ActivateGalaxyMap activity(&owner, kBlock, 1);
      ASSERT_TRUE(activity.IsReadyToStart(reporter));
      activity.Start();
      EXPECT_TRUE(activity.Active());
      if (c.onStopping) activity.OnStopping();
      activity.Stop();
      EXPECT_FALSE(activity.Active());
    } else {
      ActivateSystemMap activity(&owner, kBlock, 1);
      ASSERT_TRUE(activity.IsReadyToStart(reporter));
      activity.Start();
      // The system case is taken through OnStarted as well. The galaxy case goes without it and
      // still has "open" in its log, so its map opens from Start.
      activity.OnStarted();
      if (c.onStopping) activity.OnStopping();
      activity.Stop();
    }
    EXPECT_EQ(maps.log, c.log);
    // A map that is ready leaves no reason behind, even in a reporter that collects text.
    EXPECT_EQ(reporter.Text().Length(), 0u);
  }
}

// Two causes give two texts: an interface the owner does not know at all, and one that is found
// but whose IsReady says false. Both keep the activity from starting.
TEST(MapActivities, AMissingOrUnreadyMapIsWaitedForWithItsReason) {
  RecordingMaps maps;
  maps.ready = false;
  MapOwner bound;
  bound.maps = &maps;
  MapOwner unbound;
  struct Case {
    const char* name;
    const char* interfaceName;
  } cases[] = {{"galaxy", "IRootGalaxyMap"}, {"system", "IRootSystemMap"}, {"planet", "IPlanetMap"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The unbound owner has no maps and answers null; the bound one returns the map with ready set
    // to false.
    for (MapOwner* owner : {&unbound, &bound}) {
      std::unique_ptr<Activity> activity;
      if (std::string(c.name) == "galaxy") activity = std::make_unique<ActivateGalaxyMap>(owner, kBlock, 1);
      if (std::string(c.name) == "system") activity = std::make_unique<ActivateSystemMap>(owner, kBlock, 1);
      if (std::string(c.name) == "planet") activity = std::make_unique<TestPlanetMapConstruct>(owner, kBlock, 1);
      ReadinessReporter reporter(true);
      EXPECT_FALSE(activity->IsReadyToStart(reporter));
      // The second text ends in a space because MapOwner has no game object, so no name follows
      // it.
      const std::string expected = owner == &unbound
                                       ? std::string("Waiting for interface ") + c.interfaceName + " that isn't bound"
                                       : std::string("Waiting for interface ") + c.interfaceName + " on game object ";
      EXPECT_EQ(reporter.Text().Text(), expected);
      // Made with false, the reporter stays empty although the answer is still no: the decision
      // does not depend on whether a reason is wanted.
      ReadinessReporter quiet(false);
      EXPECT_FALSE(activity->IsReadyToStart(quiet));
      EXPECT_EQ(quiet.Text().Length(), 0u);
    }
  }
}

TEST(TestPlanetMapConstruct, SectorsStepAndTheSelectionsLatchWhileTheBoxIsNotClicked) {
  RecordingMaps maps;
  input_test::ScriptedInput input;
  MapOwner owner;
  owner.maps = &maps;
  owner.input = &input;
  TestPlanetMapConstruct activity(&owner, kBlock, 1);
  activity.Start();
  // Start leaves one reference for each control, and the loop below checks that every index got
  // one.
  EXPECT_EQ(input.refs.size(), TestPlanetMapConstruct::kControlCount);
  for (uint32_t i = 0; i < TestPlanetMapConstruct::kControlCount; ++i) EXPECT_TRUE(activity.Control(i));
  EXPECT_EQ(maps.log, "start ");

  // Clears all scripted input before applying the new one, then runs a single update. A press thus
  // lasts one frame, and a control meant to stay held has to have its value set again in each
  // frame.
  auto frame = [&](auto set) {
    input.ClearAll();
    set();
    activity.Update(0.016f);
  };
  // Drops the "start " entry, so that only the steps of the next two frames are compared.
  maps.log.clear();
  // With both pressed only "right " is logged. Had the left step run too, the log after the second
  // frame would read "right left left ".
  frame([&] {
    input["SectorRight"].presses = 1;
    input["SectorLeft"].presses = 1;  // right wins
  });
  frame([&] { input["SectorLeft"].presses = 1; });
  EXPECT_EQ(maps.log, "right left ");

  // A press latches; held (value above 0) it stays; released it clears.
  frame([&] {
    input["SelectNormal"].presses = 1;
    input["SelectNormal"].value = 1.0f;
    input["SelectControl"].presses = 1;
    input["SelectControl"].value = 1.0f;
  });
  EXPECT_TRUE(activity.SelectNormalLatched());
  EXPECT_FALSE(activity.SelectShiftLatched());
  EXPECT_TRUE(activity.SelectControlLatched());
  // No press in this frame, only the values, so the latches can stay set only because the controls
  // are still held.
  frame([&] {
    input["SelectNormal"].value = 1.0f;
    input["SelectControl"].value = 1.0f;
  });
  EXPECT_TRUE(activity.SelectNormalLatched());
  EXPECT_TRUE(activity.SelectControlLatched());
  // While the box is clicked nothing latches or unlatches.
  frame([&] {
    // ClearAll has put SelectNormal back to 0, which would clear its latch in an ordinary frame.
    // It stays set below because the box is clicked, and the new press of SelectShift is ignored
    // for the same reason.
    input["BoxClick"].value = 1.0f;
    input["SelectShift"].presses = 1;
  });
  EXPECT_FALSE(activity.SelectShiftLatched());
  EXPECT_TRUE(activity.SelectNormalLatched());
  // A frame without any input: the box is no longer clicked and both values are 0, so the release
  // that was held back now takes effect.
  frame([] {});
  EXPECT_FALSE(activity.SelectNormalLatched());
  EXPECT_FALSE(activity.SelectControlLatched());

  maps.log.clear();
  activity.Stop();
  EXPECT_EQ(maps.log, "stop ");
  // Stop gives up every control that Start took, so the lookup by index fails again.
  for (uint32_t i = 0; i < TestPlanetMapConstruct::kControlCount; ++i) EXPECT_FALSE(activity.Control(i));
}

}  // namespace
