// The mix focus: the value it sets on the object's mixer helper frame by
// frame (the target focus while targeted plus the strongest decaying pulse),
// a change of target, pulses of no duration and missing settings, the
// player's own ship, and the directory it joins while active.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/audio/audio_module.h"
#include "game/audio/mix_focus.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// Answers the player's current target as the test sets it.
class TargetConditions final : public IAudioConditionManager {
 public:
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char*) override { return nullptr; }
  GameObjectHandle GetCurrentTarget() const override { return target; }
  GameObjectHandle target;
};

// Records every named source value set.
class RecordingMixer final : public IAudioMixerHelper {
 public:
  bool HasSource(const oStringA&) const override { return true; }
  bool HasTarget(const oStringA&) const override { return true; }
  void SetNamedSourceValue(const oStringA& name, float value) override { values.emplace_back(name.Text(), value); }
  std::vector<std::pair<std::string, float>> values;
};

class LocalShip final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return true; }
};

TargetConditions* gFocusConditions = nullptr;
RecordingMixer* gFocusMixer = nullptr;
LocalShip* gFocusShip = nullptr;

class FocusServices final : public ComponentBase {
 public:
  FocusServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioConditionManager>(registry, gFocusConditions, clearing);
    RegisterInterface<IAudioMixerHelper>(registry, gFocusMixer, clearing);
    if (gFocusShip != nullptr) RegisterInterface<IShipControl>(registry, gFocusShip, clearing);
  }
};

class MixFocusTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    gFocusConditions = &conditions_;
    gFocusMixer = &mixer_;
    RegisterAudioModule();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gFocusConditions = nullptr;
    gFocusMixer = nullptr;
    gFocusShip = nullptr;
  }
  template <class T>
  Ptr32<const T> Place(const T& value) {
    auto* copy = static_cast<T*>(ResourceArena::Get()->Allocate(sizeof(T), 4));
    std::memcpy(static_cast<void*>(copy), &value, sizeof(T));
    return Ptr32<const T>(copy);
  }
  struct Settings {
    bool targetFocus = true;  // 0.5 while targeted
    bool pulseA = true;       // {1, 2 s}
    MixFocusPulseSettings pulseB = {0.6f, 10.0f};
    bool hasPulseB = true;
  };
  // An object with the services, the directory and the focus, gone live.
  MixFocus* Make(const Settings& settings) {
    data_ = MixFocusData{};
    if (settings.targetFocus) data_.targetFocus = Place(0.5f);
    if (settings.pulseA) data_.pulseA = Place(MixFocusPulseSettings{1.0f, 2.0f});
    if (settings.hasPulseB) data_.pulseB = Place(settings.pulseB);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("FocusServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(MixFocusDirectory::kClassKey));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(MixFocus::kClassKey, &data_, sizeof(data_)));
    handle_ = Create(*prototypes_.back());
    object_ = GameObject::FromHandle(handle_);
    if (object_ == nullptr) return nullptr;
    object_->GoLive();
    PassUntil([this] { return object_->IsActive(); });
    EXPECT_TRUE(object_->IsActive());
    directory_ = static_cast<MixFocusDirectory*>(
        static_cast<IMixFocusDirectory*>(object_->QueryInterface(InterfaceIdFor<IMixFocusDirectory>())));
    return static_cast<MixFocus*>(static_cast<IMixFocus*>(object_->QueryInterface(InterfaceIdFor<IMixFocus>())));
  }
  // One frame; the value set in it (NaN when none was set).
  float Frame(float dt) {
    mixer_.values.clear();
    gFrameUpdateHub.Run(&dt);
    if (mixer_.values.empty()) return std::nanf("");
    EXPECT_EQ(mixer_.values.size(), 1u);
    EXPECT_EQ(mixer_.values.back().first, "MixFocus");
    return mixer_.values.back().second;
  }

  TargetConditions conditions_;
  RecordingMixer mixer_;
  MixFocusData data_{};
  GameObjectHandle handle_;
  GameObject* object_ = nullptr;
  MixFocusDirectory* directory_ = nullptr;
  ComponentType<FocusServices> servicesType_{"FocusServices", 1};
};

TEST_F(MixFocusTest, TheValueIsTheTargetFocusPlusTheStrongestPulse) {
  struct Step {
    float dt;
    float value;
  };
  struct Case {
    const char* what;
    Settings settings;
    bool targeted;
    const char* pulses;  // started before the first frame: 'A', 'B'
    std::vector<Step> steps;
    size_t pulsesLeft;
  };
  const Case cases[] = {
      {"targeted with pulse A", {}, true, "A", {{0.5f, 1.25f}, {0.5f, 1.0f}, {1.0f, 0.5f}}, 0},
      {"two pulses overlap: the larger counts", {}, false, "AB", {{1.0f, 0.54f}, {1.0f, 0.48f}}, 1},
      {"targeted alone", {}, true, "", {{0.1f, 0.5f}, {5.0f, 0.5f}}, 0},
      {"no target focus", {false, true, {0.6f, 10.0f}, true}, true, "", {{0.1f, 0.0f}}, 0},
      {"a pulse of no duration adds nothing", {true, true, {0.8f, 0.0f}, true}, false, "B", {{0.1f, 0.0f}}, 0},
      {"a negative duration too", {true, true, {0.8f, -1.0f}, true}, false, "B", {{0.1f, 0.0f}}, 0},
      {"missing pulse settings start nothing", {true, false, {}, false}, false, "AB", {{0.1f, 0.0f}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MixFocus* focus = Make(c.settings);
    ASSERT_NE(focus, nullptr);
    conditions_.target = c.targeted ? handle_ : GameObjectHandle();
    for (const char* p = c.pulses; *p != '\0'; ++p) *p == 'A' ? focus->StartPulseA() : focus->StartPulseB();
    for (const Step& step : c.steps) EXPECT_NEAR(Frame(step.dt), step.value, 1e-5f);
    EXPECT_EQ(focus->Pulses().size(), c.pulsesLeft);
    focus->OnDeactivated();  // out of the frame list before the next case
  }
}

TEST_F(MixFocusTest, ANewTargetLeavesTheOldOneItsPulsesAlone) {
  MixFocus* focus = Make({});
  ASSERT_NE(focus, nullptr);
  conditions_.target = handle_;
  focus->StartPulseB();
  EXPECT_NEAR(Frame(1.0f), 0.5f + 0.54f, 1e-5f);
  conditions_.target = GameObjectHandle();
  EXPECT_NEAR(Frame(1.0f), 0.48f, 1e-5f);
}

TEST_F(MixFocusTest, OnThePlayersShipItSetsNothingAndIgnoresPulses) {
  LocalShip ship;
  gFocusShip = &ship;
  MixFocus* focus = Make({});
  ASSERT_NE(focus, nullptr);
  conditions_.target = handle_;
  EXPECT_TRUE(focus->OnPlayersShip());
  focus->StartPulseA();
  focus->StartPulseB();
  EXPECT_TRUE(focus->Pulses().empty());
  EXPECT_TRUE(std::isnan(Frame(0.1f)));
  EXPECT_FALSE(focus->InUpdateList());
  EXPECT_EQ(directory_->Find(handle_), nullptr);
}

TEST_F(MixFocusTest, TheDirectoryHoldsEachActiveFocusUnderItsOwnersHandle) {
  MixFocus* focus = Make({});
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(directory_->Find(handle_), static_cast<IMixFocus*>(focus));
  EXPECT_EQ(directory_->Count(), 1u);
  // An unknown handle is left alone; registering again replaces.
  directory_->Unregister(focus, GameObjectHandle());
  directory_->Register(focus, handle_);
  EXPECT_EQ(directory_->Count(), 1u);

  focus->StartPulseA();
  focus->OnDeactivated();
  EXPECT_EQ(directory_->Find(handle_), nullptr);
  EXPECT_EQ(directory_->Count(), 0u);
  EXPECT_FALSE(focus->InUpdateList());
  EXPECT_TRUE(focus->Pulses().empty());
  EXPECT_TRUE(std::isnan(Frame(0.1f)));
}

}  // namespace
