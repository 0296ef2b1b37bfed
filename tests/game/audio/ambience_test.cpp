// Ambiences over a fake owner (two emitters, a rig with two locators, a
// station's allegiance) and the real arbiter with a recording audio
// service and switchable conditions: the nearest positional ambience, its
// stop, location ambiences by mode with the allegiance suffix, the
// "player_location" states, a missing locator and a missing emitter.
#include <gtest/gtest.h>

#include <strings.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/audio/ambience.h"
#include "game/audio/audio_activities.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/named_value_table.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/game/audio/two_emitters.h"
#include "tests/support/arena_data_block.h"

namespace {

using audio_test::TwoEmitters;

// Conditions a test can switch by name. Each one keeps a pointer to its flag in the map, and
// std::map does not move its entries when others are added, so a flag changed later is seen at the
// next Evaluate.
class PlaceConditions final : public IAudioConditionManager {
 public:
  class Named final : public AudioCondition {
   public:
    explicit Named(const bool* on) : on_(on) {}
    bool Evaluate() override { return *on_; }

   private:
    const bool* on_;
  };
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char* text) override {
    // Asking for an unknown name creates its flag as false, so conditions a test never mentions
    // are simply off.
    auto* condition = new Named(&states[text]);
    // The reference is taken before the condition is handed out, since nothing here keeps it alive
    // for the caller.
    condition->AddRef();
    return condition;
  }
  std::map<std::string, bool> states;
};

// Three locators on the x axis: West 30 units from the origin, East and Twin 10 units from it on
// opposite sides, which gives the tie test its equal distances.
class LocatorRig final : public IKinematicRig {
 public:
  LocatorRig() {
    west.local.translation = oVector4(-30.0f, 0.0f, 0.0f, 1.0f);
    east.local.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
    twin.local.translation = oVector4(-10.0f, 0.0f, 0.0f, 1.0f);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    const std::string n = name != nullptr ? name : "";
    if (n == "West") return &west;
    if (n == "East") return &east;
    if (n == "Twin") return &twin;
    // A null or unknown name finds no output, which is how a test gets an ambience without a
    // locator.
    return nullptr;
  }
  KinematicOutput west, east, twin;
};

class Station final : public IAudioStationInfo {
 public:
  int32_t GetFaction() const override { return faction; }
  int32_t faction = 4;
};

class PlaceOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // Each pointer is cast to the interface asked for before it becomes void*, because the caller
    // casts it straight back to that type and a base part may lie at another address.
    if (id == InterfaceIdFor<IAudioAmbience>()) return static_cast<IAudioAmbience*>(ambience);
    if (id == InterfaceIdFor<IAudioEmitterManager>()) return static_cast<IAudioEmitterManager*>(&emitters);
    if (id == InterfaceIdFor<IKinematicRig>()) return static_cast<IKinematicRig*>(&rig);
    if (id == InterfaceIdFor<IAudioStationInfo>()) return static_cast<IAudioStationInfo*>(&station);
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan span;
  AudioAmbienceComponent* ambience = nullptr;
  // Mutable because the const lookup above hands out non-const interfaces to these members.
  mutable TwoEmitters emitters;
  mutable LocatorRig rig;
  mutable Station station;
};

class AmbienceTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    // Both services have to be registered before BindServices below, which takes them from this
    // registry, and the component is activated only once it is bound.
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio_));
    services_.Register(InterfaceIdFor<IAudioConditionManager>(), static_cast<IAudioConditionManager*>(&conditions_));
    component_ = std::make_unique<AudioAmbienceComponent>(nullptr, nullptr);
    component_->BindServices(services_);
    component_->OnActivated();
    owner_.ambience = component_.get();
    owner_.span = Span();
  }
  void TearDown() override {
    // The activities go first: they hold a pointer to the owner and reach the component through
    // it. The arena their data lies in is taken down last.
    activities_.clear();
    component_.reset();
    ArenaDataTest::TearDown();
  }
  // Places the words in the resource arena and returns their offset, because a data block refers
  // to its table by offset and not by pointer.
  uint32_t Slot(const std::vector<uint32_t>& words) { return ResourceArena::Get()->OffsetOf(Place(words)); }
  // A positional ambience at a locator, one event on "Hull".
  AudioAmbience& Positional(const char* locator, const char* event = "Hum") {
    const uint32_t table = Slot({Text(event), Text("Hull")});
    // The block holds the class key, the locator's name, the number of events and the table's
    // offset. Its length is passed on in words, here 4.
    const std::vector<uint32_t> block = {AudioAmbience::kClassKey, Text(locator), 1, table};
    activities_.push_back(std::make_unique<AudioAmbience>(&owner_, Place(block), static_cast<uint32_t>(block.size())));
    activities_.back()->Start();
    // The reference stays good when the vector grows, since the vector moves only the owning
    // pointers and not the activities.
    return static_cast<AudioAmbience&>(*activities_.back());
  }
  AudioAmbienceStation& Location(uint32_t mode, uint32_t suffix) {
    // Two rows of event and emitter: "Hangar" on "Vent", and "Air" on "Nowhere", an emitter the
    // owner does not have.
    const uint32_t table = Slot({Text("Hangar"), Text("Vent"), Text("Air"), Text("Nowhere")});
    const std::vector<uint32_t> block = {AudioAmbienceStation::kClassKey, mode, suffix, 2, table};
    activities_.push_back(
        std::make_unique<AudioAmbienceStation>(&owner_, Place(block), static_cast<uint32_t>(block.size())));
    ReadinessReporter reporter(true);
    // The readiness check comes before Start, and a location ambience must already be ready at its
    // first check.
    EXPECT_TRUE(activities_.back()->IsReadyToStart(reporter));
    activities_.back()->Start();
    return static_cast<AudioAmbienceStation&>(*activities_.back());
  }
  static void Frame() {
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
  }
  static int32_t State(const AudioAmbienceBase& ambience) {
    // Reads the first event only, so the ambience must have one; after Stop the list is empty and
    // this must not be called.
    const AudioEmitterHandle& h = ambience.Events().front();
    return h.Emitter()->FindEvent(static_cast<uint32_t>(h.Id()))->state;
  }

  audio_test::RecordingAudio audio_;
  PlaceConditions conditions_;
  ServiceRegistry services_;
  std::unique_ptr<AudioAmbienceComponent> component_;
  PlaceOwner owner_;
  std::vector<std::unique_ptr<Activity>> activities_;
};

TEST_F(AmbienceTest, OnlyTheNearestPositionalAmbienceSounds) {
  AudioAmbience& west = Positional("West");
  AudioAmbience& east = Positional("East");
  ASSERT_EQ(west.Events().size(), 1u);
  EXPECT_FALSE(west.Sounding()) << "made silent";
  // Starting an ambience only enters it for the choice. Nothing is asked to play until a frame has
  // compared the distances.
  EXPECT_EQ(State(west), AudioEmitterEvent::kIdle);
  Frame();
  EXPECT_EQ(component_->CurrentAmbience(), &east);
  EXPECT_TRUE(east.Sounding());
  EXPECT_EQ(State(east), AudioEmitterEvent::kStartRequested);
  EXPECT_FALSE(west.Sounding());

  // From x = -25 West is 5 units away and East 35, so the choice turns round and the former one is
  // asked to stop.
  audio_.listenerPosition = oVector4(-25.0f, 0.0f, 0.0f, 1.0f);
  Frame();
  EXPECT_TRUE(west.Sounding());
  EXPECT_FALSE(east.Sounding());
  EXPECT_EQ(State(east), AudioEmitterEvent::kStopRequested);

  // The sounding one stops: silence until the next update picks the other.
  west.Stop();
  EXPECT_EQ(component_->CurrentAmbience(), nullptr);
  EXPECT_TRUE(west.Events().empty());
  EXPECT_FALSE(east.Sounding());
  Frame();
  EXPECT_TRUE(east.Sounding());
}

TEST_F(AmbienceTest, OfTwoAtTheSameDistanceExactlyOneSounds) {
  AudioAmbience& east = Positional("East");
  AudioAmbience& twin = Positional("Twin");
  for (int i = 0; i < 3; ++i) Frame();
  // Which of the two wins is left open. Three frames are run so that the tie is compared
  // repeatedly, and at the end one must sound and the other be silent.
  EXPECT_NE(east.Sounding(), twin.Sounding());
}

TEST_F(AmbienceTest, LocationAmbiencesFollowTheStationByTheirMode) {
  AudioAmbienceStation& outside = Location(1, 1);
  AudioAmbienceStation& inside = Location(0, 0);
  EXPECT_EQ(outside.StationFaction(), 4);
  ASSERT_EQ(outside.Events().size(), 1u) << "no emitter \"Nowhere\": no event";
  const AudioEmitterHandle& h = outside.Events().front();
  // The name is built as event, allegiance, ending: "Hangar" with "_Rivirerovi" and "_bo". With
  // the suffix switched off, as for the inside ambience, the middle part is left out.
  EXPECT_STREQ(h.Emitter()->FindEvent(static_cast<uint32_t>(h.Id()))->startName.Text(), "Hangar_Rivirerovi_bo")
      << "Independent takes the first allegiance's name";
  const AudioEmitterHandle& plain = inside.Events().front();
  EXPECT_STREQ(plain.Emitter()->FindEvent(static_cast<uint32_t>(plain.Id()))->startName.Text(), "Hangar_bo");

  struct Step {
    bool inStation;
    bool outsideSounds, insideSounds;
  };
  // Mode 1 sounds outside the station and mode 0 inside. Going out, in and out again makes both
  // ambiences change in each direction.
  for (const Step& step : {Step{false, true, false}, Step{true, false, true}, Step{false, true, false}}) {
    SCOPED_TRACE(step.inStation);
    conditions_.states["PlayerIsInStation"] = step.inStation;
    Frame();
    EXPECT_EQ(outside.Sounding(), step.outsideSounds);
    EXPECT_EQ(inside.Sounding(), step.insideSounds);
  }
  outside.Stop();
  EXPECT_FALSE(outside.Sounding());
  EXPECT_TRUE(outside.Events().empty());
}

TEST_F(AmbienceTest, ThePlayersLocationIsSentOnChange) {
  struct Step {
    bool outpost, station, bay;
    const char* sent;  // null: nothing new
  };
  // The bay wins over the other two flags, and the outpost over the station. With the bay set, the
  // outpost only changes the name that is sent, as in the last step.
  const Step steps[] = {
      {false, false, false, "player_location=outside_station"},
      {false, false, false, nullptr},
      {false, true, true, "player_location=inside_docking_bay"},  // both at once: one update
      {false, true, false, "player_location=inside_station"},
      {true, true, false, "player_location=nearby_outpost"},
      {true, false, true, "player_location=inside_docking_bay_outpost"},
  };
  size_t sent = 0;
  for (const Step& step : steps) {
    conditions_.states["PlayerIsNearOutpost"] = step.outpost;
    conditions_.states["PlayerIsInStation"] = step.station;
    conditions_.states["PlayerIsInDockingBay"] = step.bay;
    Frame();
    if (step.sent != nullptr) {
      ++sent;
      // Stops before back() if nothing was recorded, and also catches a step that sends more than
      // one state.
      ASSERT_EQ(audio_.states.size(), sent);
      EXPECT_EQ(audio_.states.back(), step.sent);
    }
    // Checked for the quiet steps too: an unchanged location must not be sent again.
    EXPECT_EQ(audio_.states.size(), sent);
  }
}

TEST_F(AmbienceTest, DeactivationLogsTheLastLocationSent) {
  struct Step {
    bool station, bay;
    int frames;
    const char* logged;
  };
  const Step steps[] = {
      {false, false, 0, "Audio state player_location: unknown"},  // nothing sent yet
      {true, true, 1, "Audio state player_location: inside_docking_bay"},
      {false, false, 0, "Audio state player_location: inside_docking_bay"},  // changed, not sent
      {false, false, 1, "Audio state player_location: outside_station"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.logged);
    conditions_.states["PlayerIsInStation"] = step.station;
    conditions_.states["PlayerIsInDockingBay"] = step.bay;
    for (int i = 0; i < step.frames; ++i) Frame();
    // Started after the frames, so the lines counted come from the deactivation alone.
    object_test::LogLines log;
    component_->OnDeactivated();
    EXPECT_EQ(log.CountContaining("Audio state player_location: "), 1u);
    EXPECT_EQ(log.CountContaining(step.logged), 1u);
    // Switched on again for the next step. The last location sent survives this, as the step with
    // no frames shows.
    component_->OnActivated();
  }
}

TEST_F(AmbienceTest, AnAmbienceWithoutItsLocatorDoesNotRegister) {
  object_test::LogLines log;
  AudioAmbience& lost = Positional("Attic");
  AudioAmbience& east = Positional("East");
  Frame();
  EXPECT_FALSE(lost.Sounding());
  EXPECT_TRUE(east.Sounding());
  lost.Stop();
  // A second Start looks for the same missing locator but must not log it again, so the count
  // stays at one.
  lost.Start();
  EXPECT_EQ(log.CountContaining("AudioAmbience: no locator 'Attic'"), 1u);
}

TEST(AllegianceTableTest, NamesAndValues) {
  EXPECT_STREQ(AllegianceTable().NameOf(3), "Vazodo");
  EXPECT_EQ(AllegianceNameToValue(oStringA("reveduze")), 1);
  // An empty name and an unknown one both give 6, so a caller gets a usable value and no error.
  EXPECT_EQ(AllegianceNameToValue(oStringA("")), 6);
  EXPECT_EQ(AllegianceNameToValue(oStringA("Nobody")), 6);
}

}  // namespace
