// The mix RTPC component: readings normalised to their ranges, the two
// values made of their terms and held to 0 to 1, sent times 100 under the
// description's names, the ship component's glide, the hit window, the two
// stored events, and descriptions that are short or name nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_mix_rtpc.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/audio/recording_audio.h"

namespace {

// Drives the mix component with faked conditions and a recording audio service, and compares the
// parameter strings it sends. The fixture fills a description whose names lie in the resource
// arena; Make binds the services, passes readiness and activates, and Frame runs the global frame
// hub once and returns what that run sent. Tests that need another description change desc_ before
// Make, while readings_ may change between frames. The component hangs on the shared hub, so the
// fixture destroys it before it stops the arena.
constexpr float kNone = 3.4028235e38f;  // the distance the conditions give when there is nothing near

TEST(NormaliseMixReadingTest, ReadingsAreHeldToTheirRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float reading, minimum, maximum, expected;
  };
  // The rows with unequal limits fit (reading - minimum) / (maximum - minimum), held to 0 to 1. So
  // 150 in 100..300 is 50 / 200 = 0.25, and 250 in 1000..0 is -750 / -1000 = 0.75. With equal
  // limits that would divide by zero; there a reading above the limit gives 1, while one on it or
  // below gives 0. A reading that is not a number gives 0.
  const Case cases[] = {
      {0.25f, 0.0f, 1.0f, 0.25f},      {-1.0f, 0.0f, 1.0f, 0.0f}, {3.0f, 0.0f, 1.0f, 1.0f},
      {150.0f, 100.0f, 300.0f, 0.25f},                            // an offset range
      {250.0f, 1000.0f, 0.0f, 0.75f},                             // turned round: near is loud
      {kNone, 1000.0f, 0.0f, 0.0f},                               // nothing near is silent
      {0.0f, 1000.0f, 0.0f, 1.0f},     {5.0f, 2.0f, 2.0f, 1.0f},  // equal limits: a step
      {1.0f, 2.0f, 2.0f, 0.0f},        {2.0f, 2.0f, 2.0f, 0.0f},  {nan, 0.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reading << " in " << c.minimum << ".." << c.maximum);
    EXPECT_FLOAT_EQ(NormaliseMixReading(c.reading, {c.minimum, c.maximum}), c.expected);
  }
}

// The conditions the component reads, answering what the test sets (lane 0
// only, the other lanes holding noise the component must not read).
class Readings final : public IAudioConditionManager {
 public:
  bool IsReady() const override { return ready; }
  AudioCondition* GetCondition(const char*) override { return nullptr; }
  oVector4 GetCockpitFeedbackValue() const override { return Four(cockpit); }
  oVector4 GetPlayerHullDamage() const override { return Four(hull); }
  // Answers with the flag the test set whatever window is asked for, and keeps the window so that
  // a test can check it afterwards.
  bool PlayerShipHitByShotWithin(const oVector4& seconds) const override {
    windows.push_back(seconds.x());
    return hit;
  }
  oVector4 GetShipComponentValue() const override { return Four(component); }
  oVector4 NearestNavBeaconDistance() const override { return Four(beacon); }
  oVector4 NearestForceFieldDistance() const override { return Four(forceField); }
  oVector4 NearestCommsTowerDistance() const override { return Four(tower); }
  oVector4 GetDriveVector() const override { return Four(drive); }

  bool ready = true;
  float cockpit = 0.0f, hull = 0.0f, component = 0.0f, drive = 0.0f;
  float beacon = kNone, forceField = kNone, tower = kNone;
  bool hit = false;
  // Mutable because the const query above appends to it.
  mutable std::vector<float> windows;

 private:
  // A 7 in the other lanes would show in the results: in a range of 0 to 1 it is held to 1, and in
  // 1000 to 0 it gives 0.993.
  static oVector4 Four(float lane0) { return oVector4(lane0, 7.0f, 7.0f, 7.0f); }
};

// An audio object that records the events posted on it.
class PostedEvents final : public IAudioObject {
 public:
  // Returns the running count, so the first post gives 1 and no post gives 0.
  uint32_t PostEvent(const char* event) override {
    posted.push_back(event);
    return static_cast<uint32_t>(posted.size());
  }
  void SetPositionVectors(const oVector4&) override {}
  void StopAll() override {}
  void Release() override {}
  std::vector<std::string> posted;
};

class AudioMixRtpcTest : public testing::Test {
 protected:
  void SetUp() override {
    // The arena has to run before the names below are set, since Name allocates in it.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    // Each fake is cast to the interface its id names, so the registered pointer is that
    // interface's.
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio_));
    services_.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&readings_));
    desc_.events[0] = Name("Mix_Pressure_Start");
    desc_.events[1] = Name("Mix_Hull_Start");
    desc_.rtpcs[0] = Name("Mix_Stress");
    desc_.rtpcs[1] = Name("Mix_Surroundings");
    desc_.hitWindow = 4.5f;
    desc_.glideRate = 1.0e6f;  // the ship component term follows at once unless a test slows it
    Range(AudioMixRtpcTerm::kCockpitFeedback, 0.0f, 1.0f);
    Range(AudioMixRtpcTerm::kHullDamage, 0.0f, 1.0f);
    // A hit counts as a reading of 1, so with an upper limit of 2 it adds 0.5 and leaves room to
    // see the other terms beside it.
    Range(AudioMixRtpcTerm::kHitByShot, 0.0f, 2.0f);
    Range(AudioMixRtpcTerm::kShipComponent, 0.0f, 1.0f);
    // The limits are turned round for the distances: 1000 away gives 0, 250 gives 0.75 and 0 gives
    // 1.
    Range(AudioMixRtpcTerm::kNavBeacon, 1000.0f, 0.0f);
    Range(AudioMixRtpcTerm::kForceField, 500.0f, 0.0f);
    Range(AudioMixRtpcTerm::kCommsTower, 2000.0f, 0.0f);
    Range(AudioMixRtpcTerm::kDrive, 0.0f, 2.0f);
  }
  void TearDown() override {
    // The component goes while the arena still holds the names its description points to.
    mix_.reset();
    ResourceArena::Stop();
  }
  static Ptr32<const char> Name(const char* name) {
    // A Ptr32 has 32 bits and refers into the arena, so a literal has to be copied there first.
    // The extra byte carries the terminator.
    char* text = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(name) + 1, 1));
    std::memcpy(text, name, std::strlen(name) + 1);
    return Ptr32<const char>(text);
  }
  void Range(AudioMixRtpcTerm term, float minimum, float maximum) {
    desc_.ranges[static_cast<uint32_t>(term)] = {minimum, maximum};
  }
  // The component over the description (of the given size), active.
  void Make(uint32_t bytes = sizeof(AudioMixRtpcDesc)) {
    mix_ = std::make_unique<AudioMixRtpcComponent>(nullptr, &desc_);
    // Set before activation, so that the component can compare the given size with the 88 bytes it
    // expects.
    mix_->SetDataBytes(bytes);
    mix_->BindServices(services_);
    ReadinessReporter reporter(true);
    ASSERT_TRUE(mix_->ReadinessPhase2(reporter));
    mix_->OnActivated();
  }
  // One frame: the parameters it sent.
  std::vector<std::string> Frame(float dt = 1.0f / 60.0f) {
    // Cleared first, so the returned list holds this frame's parameters and none from an earlier
    // one.
    audio_.rtpcs.clear();
    gFrameUpdateHub.Run(&dt);
    return audio_.rtpcs;
  }

  audio_test::RecordingAudio audio_;
  Readings readings_;
  ServiceRegistry services_;
  AudioMixRtpcDesc desc_{};
  std::unique_ptr<AudioMixRtpcComponent> mix_;
};

TEST_F(AudioMixRtpcTest, ItWaitsForTheAudioServiceAndThenTheConditions) {
  // Built by hand because Make asserts that readiness succeeds, and here it has to fail.
  mix_ = std::make_unique<AudioMixRtpcComponent>(nullptr, &desc_);
  mix_->BindServices(services_);
  // The conditions are still ready at this point, so the refusal can only come from the audio
  // service. The second half turns the two round.
  audio_.ready = false;
  ReadinessReporter first(true);
  EXPECT_FALSE(mix_->ReadinessPhase2(first));
  EXPECT_NE(std::string(first.Text().Text()).find("IAudioService"), std::string::npos);
  audio_.ready = true;
  readings_.ready = false;
  ReadinessReporter second(true);
  EXPECT_FALSE(mix_->ReadinessPhase2(second));
  EXPECT_NE(std::string(second.Text().Text()).find("IAudioConditionManager"), std::string::npos);
}

TEST_F(AudioMixRtpcTest, EachValueIsItsTermsAddedAndHeldToOneSentTimesAHundred) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float cockpit, hull;
    bool hit;
    float component, beacon, forceField, tower, drive;
    const char* stress;
    const char* surroundings;
  };
  // The first value adds feedback, damage and hit; the second adds component, beacon, force field,
  // tower and drive. A beacon at 250 gives 0.75 and a force field at 437.5 gives 62.5 / 500 =
  // 0.125, together 0.875, sent as 87.5. A tower at 1500 gives 0.25, and with component 0.25 and
  // drive 0.5 / 2 = 0.25 that makes 75. Sums that stay below one are built from binary fractions,
  // so the printed decimals match exactly.
  const Case cases[] = {
      {"nothing", 0, 0, false, 0, kNone, kNone, kNone, 0, "Mix_Stress=0.000000", "Mix_Surroundings=0.000000"},
      {"feedback and damage", 0.25f, 0.5f, false, 0, kNone, kNone, kNone, 0, "Mix_Stress=75.000000",
       "Mix_Surroundings=0.000000"},
      {"a hit is half its range", 0, 0.125f, true, 0, kNone, kNone, kNone, 0, "Mix_Stress=62.500000",
       "Mix_Surroundings=0.000000"},
      {"the first held to one", 0.8f, 0.6f, true, 0, kNone, kNone, kNone, 0, "Mix_Stress=100.000000",
       "Mix_Surroundings=0.000000"},
      {"beacon and force field near", 0, 0, false, 0, 250, 437.5f, kNone, 0, "Mix_Stress=0.000000",
       "Mix_Surroundings=87.500000"},
      {"tower and drive", 0, 0, false, 0.25f, kNone, kNone, 1500, 0.5f, "Mix_Stress=0.000000",
       "Mix_Surroundings=75.000000"},
      {"the second held to one", 0, 0, false, 0.7f, kNone, kNone, kNone, 1.0f, "Mix_Stress=0.000000",
       "Mix_Surroundings=100.000000"},
      {"those below their ranges take nothing from the others", -2, 0.5f, false, -0.5f, 5000, 900, kNone, 1.0f,
       "Mix_Stress=50.000000", "Mix_Surroundings=50.000000"},
      {"all below their ranges", -2, -1, false, -0.5f, 5000, 900, kNone, -3, "Mix_Stress=0.000000",
       "Mix_Surroundings=0.000000"},
      {"not numbers", nan, 0.5f, false, nan, nan, kNone, kNone, 0.5f, "Mix_Stress=50.000000",
       "Mix_Surroundings=25.000000"},
  };
  // One component runs through all the rows, so its glide carries over from row to row. The
  // fixture's rate hides that: from 0.25 to 0.7 the gap is 0.45, while a step of sqrt(0.45) * 1e6
  // / 60 could cover more than 11000.
  Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    readings_.cockpit = c.cockpit;
    readings_.hull = c.hull;
    readings_.hit = c.hit;
    readings_.component = c.component;
    readings_.beacon = c.beacon;
    readings_.forceField = c.forceField;
    readings_.tower = c.tower;
    readings_.drive = c.drive;
    EXPECT_EQ(Frame(), (std::vector<std::string>{c.stress, c.surroundings}));
  }
  // With an empty list the loop below would pass without having checked anything.
  ASSERT_FALSE(readings_.windows.empty());
  for (float w : readings_.windows) EXPECT_EQ(w, 4.5f) << "the description's hit window";
}

TEST_F(AudioMixRtpcTest, TheShipComponentTermGlidesBySquareRootStepsWhileTheOthersFollowAtOnce) {
  desc_.glideRate = 2.0f;
  Make();
  readings_.component = 1.0f;
  readings_.drive = 0.5f;  // 0.25 of its range, at once
  struct Step {
    float term;
    const char* sent;
  };
  // From 0 towards 1 at dt 0.25: sqrt(1) * 2 * 0.25 = 0.5, then
  // sqrt(0.5) * 0.5 = 0.3536, then the rest of the gap (never past it).
  const Step steps[] = {{0.5f, "Mix_Surroundings=75.000000"},
                        {0.853553f, "Mix_Surroundings=100.000000"},
                        {1.0f, "Mix_Surroundings=100.000000"},
                        {1.0f, "Mix_Surroundings=100.000000"}};
  for (const Step& s : steps) {
    const std::vector<std::string> sent = Frame(0.25f);
    // Stops the test here if a parameter is absent, since sent[1] would then be read past the end.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], s.sent);
    // The term is checked directly because the sent value soon hides it: 0.8536 + 0.25 is already
    // held to one, so the later frames all send 100. In the third frame the gap is 0.1464 and the
    // step 0.1913, so the term lands on 1.
    EXPECT_NEAR(mix_->ShipComponentTerm(), s.term, 1e-5f);
  }
  readings_.component = 0.75f;  // and back down the same way: sqrt(0.25) * 0.5
  Frame(0.25f);
  EXPECT_FLOAT_EQ(mix_->ShipComponentTerm(), 0.75f) << "0.25 of a gap is within one step";
  // The gap is now 0.75, so the step is 0.866 * 0.5 = 0.433 and the term stops at about 0.317.
  readings_.component = 0.0f;
  Frame(0.25f);
  EXPECT_NEAR(mix_->ShipComponentTerm(), 0.75f - std::sqrt(0.75f) * 0.5f, 1e-6f);
}

TEST_F(AudioMixRtpcTest, TheStoredEventsArePostedInOrderAndTheFlagClearedOnRequest) {
  Make();
  PostedEvents object;
  EXPECT_EQ(mix_->Flags(), 0u);
  mix_->PostStoredEvents(object);
  EXPECT_EQ(object.posted, (std::vector<std::string>{"Mix_Pressure_Start", "Mix_Hull_Start"}));
  EXPECT_EQ(mix_->Flags(), AudioMixRtpcComponent::kFlagEventsPosted);
  // Clearing drops the flag and nothing more. The flag does not hold back a later post, as the
  // next call shows.
  mix_->ClearFlag();
  EXPECT_EQ(mix_->Flags(), 0u);
  mix_->PostStoredEvents(object);
  EXPECT_EQ(object.posted.size(), 4u) << "posted again on every call";
}

TEST_F(AudioMixRtpcTest, ANameOutsideTheArenaIsNoName) {
  // This offset is not null but lies near the top of the 32-bit range, so a test for null alone
  // would let it through. The second event covers the null case.
  desc_.events[0] = Ptr32<const char>::FromOffset(0xFFFFFFF0u);
  desc_.rtpcs[1] = Ptr32<const char>::FromOffset(0xFFFFFFF0u);
  desc_.events[1] = Ptr32<const char>();
  Make();
  readings_.cockpit = 0.5f;
  // The full reading of its range, so the second value would be sent as 100 if its parameter had a
  // name.
  readings_.drive = 2.0f;
  EXPECT_EQ(Frame(), (std::vector<std::string>{"Mix_Stress=50.000000"}));
  EXPECT_FLOAT_EQ(mix_->SecondValue(), 1.0f) << "still made, only not sent";
  PostedEvents object;
  mix_->PostStoredEvents(object);
  EXPECT_TRUE(object.posted.empty());
}

TEST_F(AudioMixRtpcTest, AShortDescriptionSendsNothingAndSaysSoOnce) {
  std::vector<std::string> log;
  SetObjectLogObserver([](uint32_t, const oStringA& line,
                          void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line.Text()); },
                       &log);
  // Four bytes short: 84 instead of 88, the two sizes the log line must give.
  Make(sizeof(AudioMixRtpcDesc) - 4);
  readings_.cockpit = 1.0f;
  EXPECT_TRUE(Frame().empty());
  // A second activation finds the same short description; it must neither start sending nor log
  // the line again.
  mix_->OnDeactivated();
  mix_->OnActivated();
  EXPECT_TRUE(Frame().empty());
  // The observer holds a pointer to the local log, so it is removed before the test returns.
  SetObjectLogObserver(nullptr, nullptr);
  size_t said = 0;
  for (const std::string& line : log) {
    said += line.find("AudioMixRtpc: its description is 84 bytes, not 88: no mix values are sent") != std::string::npos
                ? 1
                : 0;
  }
  EXPECT_EQ(said, 1u);
}

TEST_F(AudioMixRtpcTest, NothingIsSentOnceTheComponentIsInactive) {
  Make();
  readings_.hull = 0.5f;
  EXPECT_EQ(Frame().size(), 2u);
  mix_->OnDeactivated();
  EXPECT_TRUE(Frame().empty());
  mix_->OnActivated();
  // The reading set before the deactivation still stands, so sending resumes with 0.5 * 100
  // without a new call of Make.
  EXPECT_EQ(Frame(), (std::vector<std::string>{"Mix_Stress=50.000000", "Mix_Surroundings=0.000000"}));
}

}  // namespace
