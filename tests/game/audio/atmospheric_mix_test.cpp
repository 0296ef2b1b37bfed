// The atmospheric mix: the table of layer targets, the glide's timing, and
// the component over a recording audio service and switchable conditions
// (the pressure state sent at activation and on change, a breach outside and
// inside an atmosphere, the transition flag holding everything, the galaxy
// map and the main menu on the headset, the last state logged at
// deactivation).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/replication/object_log.h"
#include "game/audio/atmospheric_mix.h"
#include "game/audio/audio_condition.h"
#include "game/interfaces/supercruise_services.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/game/audio/recording_audio.h"

namespace {

// Answers each condition from a map of booleans keyed by its name. The component can keep the
// condition objects it was given, and a test changes what they say by writing to the map between
// frames.
class NamedConditions final : public IAudioConditionManager {
 public:
  class Named final : public AudioCondition {
   public:
    // The pointer leads into the states map. std::map does not move its elements when others are
    // added, so it stays good for as long as the manager lives and the entry is not erased.
    explicit Named(const bool* on) : on_(on) {}
    bool Evaluate() override { return *on_; }

   private:
    const bool* on_;
  };
  bool IsReady() const override { return ready; }
  AudioCondition* GetCondition(const char* text) override {
    // The names are kept in the order asked, which one test compares as a whole list.
    asked.push_back(text);
    // Looking a name up with operator[] creates it as false, so a condition that no test has set
    // evaluates to false rather than failing.
    auto* condition = new Named(&states[text]);
    // The reference is taken on behalf of the caller, who is then the one to release it.
    condition->AddRef();
    return condition;
  }
  bool IsAtAnyMenu() const override { return mainMenu; }
  // Only kind 1 can answer true, and it follows the same flag as IsAtAnyMenu, so the two cannot
  // disagree.
  bool IsAtMenu(int32_t kind) const override { return kind == 1 && mainMenu; }
  bool ready = true;
  bool mainMenu = false;
  std::map<std::string, bool> states;
  std::vector<std::string> asked;
};

// Only the flag matters here; the two calls that would change a transition do nothing.
class Transition final : public IFlightTransitionAudio {
 public:
  void EmergencyStop() override {}
  void SetTransition(int32_t) override {}
  bool IsTransitionFlagSet() const override { return flag; }
  bool flag = false;
};

TEST(AtmosphericMixTargetsTest, EachStateHasItsLayerTargets) {
  // The four inputs stand in the order in which AtmosphericMixTargetsFor takes them, and
  // targets[i] is the value expected for layer i.
  struct Case {
    bool life, breach, atmosphere, sound;
    float targets[4];
  };
  // Eleven of the sixteen input combinations. A breach outside an atmosphere with sound on gives
  // 0, 1, 1, 0 with or without life support, while a breach inside an atmosphere with sound off
  // gives 2, 2, 2, 0 with life support and 3, 3, 3, 1 without.
  const Case cases[] = {
      {true, true, true, false, {2, 2, 2, 0}},    {true, true, false, true, {0, 1, 1, 0}},
      {true, false, true, false, {2, 2, 2, 0}},   {true, false, false, false, {3, 3, 3, 1}},
      {true, false, false, true, {2, 2, 2, 0}},   {false, true, true, false, {3, 3, 3, 1}},
      {false, true, false, true, {0, 1, 1, 0}},   {false, false, true, true, {3, 3, 3, 1}},
      {false, false, false, true, {3, 3, 3, 1}},  {false, false, true, false, {2, 2, 3, 1}},
      {false, false, false, false, {0, 2, 3, 1}},
  };
  for (const Case& c : cases) {
    // The trace prints the inputs as four digits: 1101 is life support and breach, no atmosphere,
    // sound on.
    SCOPED_TRACE(testing::Message() << c.life << c.breach << c.atmosphere << c.sound);
    const AtmosphericMixTargets t = AtmosphericMixTargetsFor(c.life, c.breach, c.atmosphere, c.sound);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.values[i], c.targets[i]) << i;
  }
}

TEST(AtmosphericGlideTest, ZeroToThreeTakesAbout3Point46SecondsAndNeverOvershoots) {
  struct Case {
    float target, before, after;  // seconds: still short of it, there
  };
  // The speed is the square root of the distance left, so a glide over a distance d takes about 2
  // * sqrt(d) seconds: 3.46 for 3 and 2.0 for 1. Each pair of times brackets that figure closely
  // enough to catch a changed rate.
  for (const Case& c : {Case{3.0f, 3.35f, 3.50f}, Case{1.0f, 1.90f, 2.05f}}) {
    SCOPED_TRACE(c.target);
    float v = 0.0f;
    float t = 0.0f;
    const float dt = 1.0f / 60.0f;
    while (t < c.before) {
      v = AtmosphericGlide(v, c.target, dt);
      t += dt;
    }
    EXPECT_LT(v, c.target);
    // The value and the time carry on from the first loop, so this one only covers the short
    // stretch between the two limits.
    while (t < c.after) {
      v = AtmosphericGlide(v, c.target, dt);
      t += dt;
    }
    EXPECT_FLOAT_EQ(v, c.target);
    // Once there, a further step must leave the value alone; a glide that overshot would swing
    // around its target.
    EXPECT_FLOAT_EQ(AtmosphericGlide(v, c.target, dt), c.target);
  }
  EXPECT_FLOAT_EQ(AtmosphericGlide(1.0f, 0.0f, 0.5f), 0.5f) << "sqrt(1) * 0.5 down";
}

class AtmosphericMixTest : public testing::Test {
 protected:
  // All three services are registered before the component binds, so that it finds each of them.
  // The component itself is made without an owner.
  void SetUp() override {
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio_));
    services_.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&conditions_));
    services_.Register(InterfaceIdFor<IFlightTransitionAudio>(), static_cast<IFlightTransitionAudio*>(&transition_));
    mix_ = std::make_unique<AtmosphericMixComponent>(nullptr, nullptr);
    mix_->BindServices(services_);
  }
  // Takes the component through readiness and then activation. A failed ASSERT returns from this
  // helper only, so the calling test would carry on with a component that was not activated.
  void Activate() {
    ReadinessReporter reporter(true);
    ASSERT_TRUE(mix_->ReadinessPhase2(reporter));
    mix_->OnActivated();
  }
  // Time reaches the component through the global frame hub, not by a direct call, so it moves
  // only while it is subscribed there.
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }
  // Counts whole lines that match exactly, which lets a test tell a state sent once from one sent
  // every frame.
  size_t Count(const std::string& line) const {
    size_t n = 0;
    for (const std::string& s : audio_.states) n += s == line ? 1 : 0;
    return n;
  }
  // Returns a reference into the map, so assigning to it changes what a condition already handed
  // out will answer at its next evaluation.
  bool& State(const char* name) { return conditions_.states[name]; }

  audio_test::RecordingAudio audio_;
  NamedConditions conditions_;
  Transition transition_;
  ServiceRegistry services_;
  // Declared last and therefore destroyed first, while the services and conditions it was bound to
  // still exist.
  std::unique_ptr<AtmosphericMixComponent> mix_;
};

// Readiness names the service it is waiting for. With audio not ready the text must name the audio
// service; once that is ready, the condition manager is the next to hold it back.
TEST_F(AtmosphericMixTest, ItWaitsForTheAudioServiceAndThenTheConditions) {
  audio_.ready = false;
  ReadinessReporter first(true);
  EXPECT_FALSE(mix_->ReadinessPhase2(first));
  EXPECT_NE(std::string(first.Text().Text()).find("IAudioService"), std::string::npos);
  audio_.ready = true;
  conditions_.ready = false;
  // A new reporter, so the text searched below can only come from this second call.
  ReadinessReporter second(true);
  EXPECT_FALSE(mix_->ReadinessPhase2(second));
  EXPECT_NE(std::string(second.Text().Text()).find("IAudioConditionManager"), std::string::npos);
}

// Follows one flight through three situations: intact in space, breached in space, and breached
// inside an atmosphere.
TEST_F(AtmosphericMixTest, ABreachInSpaceDepressurisesTheCockpitAndOpensTheLayers) {
  State("PlayerHasLifeSupportActive") = true;
  Activate();
  // Both the set of conditions and the order in which they are asked for are fixed here.
  ASSERT_EQ(conditions_.asked, (std::vector<std::string>{"PlayerIsInAtmosphere", "PlayerHasBreachedCockpit",
                                                         "PlayerHasLifeSupportActive", "AtGalaxyMap"}));
  EXPECT_EQ(Count("cockpit_atmosphere=pressurised"), 1u) << "sent at activation";
  Frame(1.0f / 60.0f);
  EXPECT_GT(mix_->Layer(0), 0.0f);
  // The first step is about sqrt(2) / 60 = 0.024, far below the limit; a layer that jumped to its
  // target would fail.
  EXPECT_LT(mix_->Layer(0), 0.2f) << "a small step towards 2";
  ASSERT_GE(audio_.rtpcs.size(), 5u);
  // rfind with position 0 tests for a prefix: the parameter's name and place in the sequence are
  // checked, its value is not.
  EXPECT_EQ(audio_.rtpcs[1].rfind("AtmosphericMix_OutsideOther=", 0), 0u);
  EXPECT_EQ(audio_.rtpcs[4].rfind("AtmosphericMix_Headset=", 0), 0u);

  State("PlayerHasBreachedCockpit") = true;
  // Four seconds are enough for each layer to settle, as a distance of 1 takes about two. The
  // state line must still appear once in these 240 frames, because it is sent on a change and not
  // per frame.
  for (int i = 0; i < 4 * 60; ++i) Frame(1.0f / 60.0f);
  EXPECT_EQ(Count("cockpit_atmosphere=depressurised"), 1u);
  EXPECT_FLOAT_EQ(mix_->CockpitAtmosphere(), 0.0f);
  const float breached[4] = {0, 1, 1, 0};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(mix_->Layer(i), breached[i]) << i;

  State("PlayerIsInAtmosphere") = true;  // a breach inside an atmosphere stays pressurised
  // One frame is enough here: the pressure state switches at once, while the layers and the
  // cockpit value glide.
  Frame(0.1f);
  EXPECT_TRUE(mix_->Pressurised());
  // The first of the two was sent at activation, the second on this return to pressure.
  EXPECT_EQ(Count("cockpit_atmosphere=pressurised"), 2u);
}

TEST_F(AtmosphericMixTest, TheTransitionFlagHoldsTheMixAndThePressure) {
  State("PlayerHasLifeSupportActive") = true;
  Activate();
  // After one second layer 0 is still on its way to 2, which takes about 2.8 seconds. A mix that
  // kept running under the flag would therefore visibly move it.
  for (int i = 0; i < 60; ++i) Frame(1.0f / 60.0f);
  const float held = mix_->Layer(0);
  transition_.flag = true;
  // Without the flag this breach would turn the target of layer 0 to 0 and send the depressurised
  // state.
  State("PlayerHasBreachedCockpit") = true;
  for (int i = 0; i < 30; ++i) Frame(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(mix_->Layer(0), held);
  EXPECT_TRUE(mix_->Pressurised());
  EXPECT_EQ(Count("cockpit_atmosphere=depressurised"), 0u);
  transition_.flag = false;
  // The change that came during the hold is not lost: the state is compared again as soon as the
  // flag is down.
  Frame(1.0f / 60.0f);
  EXPECT_EQ(Count("cockpit_atmosphere=depressurised"), 1u) << "sent on the first frame after the flag";
}

TEST_F(AtmosphericMixTest, TheMainMenuOpensTheHeadsetEvenOverTheGalaxyMap) {
  State("AtGalaxyMap") = true;  // no life support, no breach, sound in space: headset target 1, map 0
  Activate();
  // Three seconds would bring the headset from 0 to its target of 1 in about two, so a 0 here
  // shows that the galaxy map holds it down.
  for (int i = 0; i < 3 * 60; ++i) Frame(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(mix_->Layer(3), 0.0f);
  // The map condition stays true, so both apply from here on and the menu has to win.
  conditions_.mainMenu = true;
  for (int i = 0; i < 3 * 60; ++i) Frame(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(mix_->Layer(3), 1.0f);

  // After deactivation the queries fall back to fixed answers: sound in space on, and not in an
  // atmosphere.
  mix_->OnDeactivated();
  EXPECT_TRUE(mix_->IsSoundInSpaceOn());
  EXPECT_FALSE(mix_->IsPlayerInAtmosphere()) << "no conditions held";
  Activate();
  // The state did not change between the two activations, yet it is sent again, since activation
  // sends it without comparing.
  EXPECT_EQ(Count("cockpit_atmosphere=pressurised"), 2u) << "once per activation";
}

TEST_F(AtmosphericMixTest, DeactivationLogsTheLastPressureStateSent) {
  // The last state sent, not the one the conditions give now: a breach in
  // space held by the transition flag is still "pressurised"; after the
  // next activation has sent it, "depressurised".
  struct Step {
    bool flag;
    const char* logged;
  };
  State("PlayerHasBreachedCockpit") = true;
  State("PlayerIsInAtmosphere") = true;
  // Breached but inside an atmosphere, so activation sends "pressurised". Leaving the atmosphere
  // on the next line makes the conditions call for "depressurised", which the flag of the first
  // step keeps from being sent.
  Activate();
  State("PlayerIsInAtmosphere") = false;
  std::vector<std::string> log;
  // The observer receives the address of the local log as its user pointer and appends each line
  // to it.
  SetObjectLogObserver([](uint32_t, const oStringA& line,
                          void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line.Text()); },
                       &log);
  for (const Step& step : {Step{true, "Audio state cockpit_atmosphere: pressurised"},
                           Step{false, "Audio state cockpit_atmosphere: depressurised"}}) {
    SCOPED_TRACE(step.logged);
    transition_.flag = step.flag;
    Frame(1.0f / 60.0f);
    // Drops what earlier frames and activations logged, so the comparison sees the lines of the
    // deactivation alone.
    log.clear();
    mix_->OnDeactivated();
    EXPECT_EQ(log, std::vector<std::string>{step.logged});
    // Activation sends the state it finds.
    Activate();
  }
  // The observer holds the address of a local vector, so it has to be removed before that vector
  // goes out of scope.
  SetObjectLogObserver(nullptr, nullptr);
}

}  // namespace
