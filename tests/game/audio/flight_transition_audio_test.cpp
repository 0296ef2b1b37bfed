// The flight transition audio over the real audio service (the stand-in
// kit logs every post on the global object) and a real condition context:
// the events of each entry in order, the emergency stop, the ship's
// transition effect before the entry from hyperspace, the transitions by
// pair, the reset, the between-states flag, the hubs by state, the
// "GalaxyMap" state, and the flight-state component and reset activity.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/audio/audio_condition_context.h"
#include "game/audio/flight_transition_audio.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/named_value_table.h"
#include "tests/game/audio/audio_fixture.h"

namespace {

using audio_test::H;
using audio_test::Line;

// Stands in for the ship and notes how many posts the log held when the restart came. A restart
// writes no log line of its own here, so this number is what places it among the posts.
class Effect final : public IShipTransitionEffect {
 public:
  void RestartTransitionEffect() override {
    ++restarts;
    postsBefore = ssnd::log::CountOf("PostEvent");
  }
  int restarts = 0;
  size_t postsBefore = 0;
};

// A subscriber of one flight-state hub.
struct HubListener {
  // Returning false does not end the subscription: a listener stepped through two frames counts 2.
  bool Tick(float) {
    ++ticks;
    return false;
  }
  SubscriberSlot slot;
  int ticks = 0;
};
// The same pass goes to Subscribe and Unsubscribe; it names the slot member and the method that
// the hub calls.
const UpdatePass<HubListener, &HubListener::slot, float, &HubListener::Tick> kHubPass;

class FlightTransitionAudioTest : public audio_test::AudioServiceTest {
 protected:
  void SetUp() override {
    AudioServiceTest::SetUp();
    StartAndActivate();
    context_.OnAttached();
    ReadinessReporter reporter(true);
    ASSERT_TRUE(context_.ReadinessPhase2(reporter));
    // The casts matter because a lookup hands the pointer back as void*: what goes in must already
    // point at the interface's own part of the object. The context goes in twice, once for each
    // interface it serves.
    finder_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
    finder_.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&context_));
    finder_.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(&context_));
    finder_.Register(InterfaceIdFor<IShipTransitionEffect>(), static_cast<IShipTransitionEffect*>(&effect_));
    flight_ = std::make_unique<FlightTransitionAudio>(nullptr, nullptr);
    // Binding comes after the four registrations, so that each service can be found.
    flight_->BindServices(finder_);
    ReadinessReporter ready(true);
    ASSERT_TRUE(flight_->ReadinessPhase2(ready));
    flight_->OnActivated();
    // Activation reports a state and sets "GalaxyMap" to Off, so the mark comes after it. Tests
    // set the same mark again to leave out the posts of their own preparation.
    ssnd::log::Mark("activated");
  }
  void TearDown() override {
    // The component goes first, while the context and the service it was bound to are still there.
    flight_.reset();
    context_.ReadinessPhase4(*std::make_unique<ReadinessReporter>(true));
    AudioServiceTest::TearDown();
  }
  // The events posted since the mark, by name, in order.
  std::vector<std::string> Posted(const std::vector<std::string>& names) {
    // The outer loop walks the log, so the result is in the order of posting, whatever the order
    // of the names. A post whose name is not in the list is dropped without notice.
    std::vector<std::string> out;
    for (const std::string& line : ssnd::log::LinesSince("activated")) {
      for (const std::string& name : names) {
        // The added space ends the event's number, so that an id such as 12 does not match a line
        // for 123.
        if (line.rfind(audio_test::Line("PostEvent", {H(name.c_str())}) + " ", 0) == 0) out.push_back(name);
      }
    }
    return out;
  }
  // Runs one frame of the global hub. The component counts the time in its state from it and runs
  // the hub of that state, so two steps of 0.1 give a state time of 0.2.
  static void Step(float dt = 0.1f) { gFrameUpdateHub.Run(&dt); }

  AudioConditionContext context_{nullptr, nullptr};
  ServiceRegistry finder_;
  Effect effect_;
  std::unique_ptr<FlightTransitionAudio> flight_;
};

// A check that nothing was posted covers just these names; an event added to the component has to
// be added here too, or the tests will not see it.
const std::vector<std::string> kAll = {"normalflight_enter",
                                       "normalflight_exit",
                                       "normalflight_enter_from_supercruise",
                                       "supercruise_enter",
                                       "supercruise_exit",
                                       "supercruise_enter_from_normalflight",
                                       "supercruise_enter_from_hyperspace",
                                       "supercruise_emergencystop",
                                       "hyperspace_enter",
                                       "hyperspace_exit",
                                       "hyperspace_enter_from_normalflight",
                                       "hyperspace_enter_from_supercruise",
                                       "normalflight_supercruise_transition_b",
                                       "supercruise_normalflight_transition_b",
                                       "hyperspace_supercruise_transition_b"};

TEST_F(FlightTransitionAudioTest, EachEntryPostsItsEventsInOrder) {
  EXPECT_EQ(context_.CurrentTransitionState(), 0) << "reported at activation";
  // State 0 is already reported, yet the component counts as between states until the first entry.
  EXPECT_TRUE(flight_->IsBetweenFlightStates());
  flight_->EnterFlightState(0);
  EXPECT_FALSE(flight_->IsBetweenFlightStates());
  EXPECT_TRUE(flight_->ExitFlightState(0));
  flight_->EnterFlightState(1);
  EXPECT_EQ(context_.CurrentTransitionState(), 1);
  EXPECT_EQ(flight_->GetPreviousFlightState(), 0);
  // The request posts nothing by itself. It is held until normal flight is entered, where the stop
  // event falls between "normalflight_enter" and "normalflight_enter_from_supercruise".
  flight_->RequestEmergencyStop();
  flight_->ExitFlightState(1);
  flight_->EnterFlightState(0);
  EXPECT_EQ(Posted(kAll),
            (std::vector<std::string>{"normalflight_enter", "normalflight_exit", "supercruise_enter",
                                      "supercruise_enter_from_normalflight", "supercruise_exit", "normalflight_enter",
                                      "supercruise_emergencystop", "normalflight_enter_from_supercruise"}));
  EXPECT_FALSE(flight_->IsBetweenFlightStates());
  EXPECT_EQ(ssnd::log::CountOf(Line("SetState", {H("FrameShiftState"), H("supercruise")})), 1u);
}

TEST_F(FlightTransitionAudioTest, TheShipsEffectRestartsBeforeTheEntryFromHyperspace) {
  flight_->EnterFlightState(2);
  ssnd::log::Mark("activated");
  flight_->EnterFlightState(1);
  EXPECT_EQ(effect_.restarts, 1);
  EXPECT_EQ(Posted(kAll), (std::vector<std::string>{"supercruise_enter", "supercruise_enter_from_hyperspace"}));
  // The entry makes two posts. One of them after the restart means that "supercruise_enter" came
  // before it and "supercruise_enter_from_hyperspace" after it.
  EXPECT_EQ(ssnd::log::CountOf("PostEvent") - effect_.postsBefore, 1u) << "one post after the restart";
}

TEST_F(FlightTransitionAudioTest, TransitionsPlayByTheirPairOfStates) {
  struct Case {
    int32_t from, to;
    const char* event;  // null: nothing
    int restarts;
  };
  // Among these pairs, 0 to 1 alone restarts the ship's effect. Pairs without an event, such as 2
  // to 0 or a state to itself, must leave both the log and the effect alone.
  const Case cases[] = {
      {0, 1, "normalflight_supercruise_transition_b", 1},
      {1, 0, "supercruise_normalflight_transition_b", 0},
      {2, 1, "hyperspace_supercruise_transition_b", 0},
      {2, 0, nullptr, 0},
      {1, 1, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    // Entering 3 clears what the last case left and serves a start from 0 as it stands: the first
    // case expects the normal flight transition with no further entry.
    flight_->EnterFlightState(3);
    if (c.from != 0) flight_->EnterFlightState(c.from);
    // The entries above post events of their own, so the log mark and the restart count both start
    // afresh just before the transition.
    ssnd::log::Mark("activated");
    effect_.restarts = 0;
    flight_->SetTransition(c.to);
    const std::vector<std::string> posted = Posted(kAll);
    if (c.event == nullptr) {
      EXPECT_TRUE(posted.empty());
    } else {
      EXPECT_EQ(posted, (std::vector<std::string>{c.event}));
    }
    EXPECT_EQ(effect_.restarts, c.restarts);
  }
}

TEST_F(FlightTransitionAudioTest, AResetForcesNormalFlightWithoutEventsAndNoHubRunsUntilTheNextEntry) {
  HubListener normal, supercruise;
  SubscriberSlot::Subscribe(normal.slot, flight_->Hub(0), kHubPass);
  SubscriberSlot::Subscribe(supercruise.slot, flight_->Hub(1), kHubPass);
  flight_->EnterFlightState(2);
  // The activity's data is a single word, its class key, which is why the count passed below is 1.
  const std::vector<uint32_t> block = {AudioTransitionResetState::kClassKey};
  struct Owner final : IActivityOwner {
    GameObject* GetGameObject() const override { return nullptr; }
    void* LookupInterface(InterfaceId id) const override {
      return id == InterfaceIdFor<IFlightTransitionControl>() ? static_cast<IFlightTransitionControl*>(control)
                                                              : nullptr;
    }
    IFlightTransitionControl* control = nullptr;
  } owner;
  owner.control = flight_.get();
  ssnd::log::Mark("activated");
  AudioTransitionResetState reset(&owner, block.data(), 1);
  reset.StartAll();
  EXPECT_EQ(flight_->GetFlightState(), 0);
  // The state before the reset was 2, but 3 is what remains as the previous one. The next entry
  // still counts as coming from normal flight, as its events show.
  EXPECT_EQ(flight_->GetPreviousFlightState(), 3);
  EXPECT_TRUE(Posted(kAll).empty());
  Step();
  // The current state is 0 and a frame has run, but hub 0 stays silent because no entry has
  // followed the reset.
  EXPECT_EQ(normal.ticks, 0) << "between states";
  flight_->EnterFlightState(1);
  EXPECT_EQ(Posted(kAll), (std::vector<std::string>{"supercruise_enter", "supercruise_enter_from_normalflight"}));
  Step();
  Step();
  EXPECT_EQ(supercruise.ticks, 2);
  EXPECT_EQ(normal.ticks, 0);
  // Two steps of 0.1 since the entry; the step taken before it does not count.
  EXPECT_FLOAT_EQ(flight_->GetFlightStateTime().x(), 0.2f);
  // Two exits in a row leave the flag where it was.
  const bool before = flight_->IsBetweenFlightStates();
  flight_->ExitFlightState(1);
  flight_->ExitFlightState(1);
  EXPECT_EQ(flight_->IsBetweenFlightStates(), before);
  // The listeners are locals and the component outlives them, so they must leave the hubs before
  // the test returns.
  SubscriberSlot::Unsubscribe(normal.slot, flight_->Hub(0), kHubPass);
  SubscriberSlot::Unsubscribe(supercruise.slot, flight_->Hub(1), kHubPass);
}

TEST_F(FlightTransitionAudioTest, TheGalaxyMapStateFollowsBothMaps) {
  EXPECT_EQ(ssnd::log::CountOf(Line("SetState", {H("GalaxyMap"), H("Off")})), 1u);
  // This local type hides the fixture's Step, hence the qualified call in the loop.
  struct Step {
    bool galaxy, system;
    bool on;
  };
  for (const Step& s :
       {Step{false, true, true}, Step{true, true, true}, Step{true, false, true}, Step{false, false, false}}) {
    context_.SetAtGalaxyMap(s.galaxy);
    context_.SetAtSystemMap(s.system);
    // The context is updated before the frame runs, so that the component sees the flags of this
    // step.
    context_.Update(0.1f);
    FlightTransitionAudioTest::Step();
    EXPECT_EQ(flight_->GalaxyMapOn(), s.on);
  }
  EXPECT_EQ(ssnd::log::CountOf(Line("SetState", {H("GalaxyMap"), H("On")})), 1u);
  // The state is sent on change, not on each frame: three steps with a map showing give one On,
  // and the last step adds one Off to the one from activation.
  EXPECT_EQ(ssnd::log::CountOf(Line("SetState", {H("GalaxyMap"), H("Off")})), 2u);
}

TEST_F(FlightTransitionAudioTest, TheContextAsksHowLongThePlayerHasBeenInTheState) {
  context_.UseFlightTransition(flight_.get());
  AudioCondition* condition = context_.GetCondition("CurrentLocationDuration 0.25 seconds");
  flight_->EnterFlightState(1);
  // 0.2 seconds is short of the 0.25 asked for; the next step brings it to 0.3 and the condition
  // holds.
  Step(0.2f);
  EXPECT_FALSE(condition->Evaluate());
  Step(0.1f);
  EXPECT_TRUE(condition->Evaluate());
  flight_->ExitFlightState(1);
  flight_->EnterFlightState(0);
  EXPECT_FALSE(condition->Evaluate()) << "a new state starts at 0";
  // The condition came with a reference that the test has to give back.
  condition->Release();
}

TEST(FlightStateTableTest, NamesAndValues) {
  EXPECT_STREQ(FlightStateTable().NameOf(1), "SuperCruise");
  // The lookup ignores case, as the table spells this name "HyperSpace". An unknown name gives 3
  // rather than an error.
  EXPECT_EQ(FlightStateTable().ValueOf("hyperspace"), 2);
  EXPECT_EQ(FlightStateTable().ValueOf("Nowhere"), 3);
  // The state is the third value of the data, so 2 here; the size is set before the component
  // attaches.
  const int32_t data[3] = {0, 0, 2};
  FlightStateAudioComponent component(nullptr, data);
  component.SetDataBytes(sizeof(data));
  component.OnAttached();
  EXPECT_EQ(component.State(), 2);
  EXPECT_STREQ(component.StateName().Text(), "HyperSpace");
}

}  // namespace
