// The condition context's question side: condition texts to shared, cached
// conditions, bound once with their argument words; unknown names share one
// condition that never holds; phase 2 says how many names and data items
// it holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/atmospheric_mix.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_module.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/recording_audio.h"

namespace {

// Each test gets a fresh context built with a null owner and null data, so no object drives its
// life. The fixture therefore calls OnAttached itself, and a test that needs a later step, such as
// a readiness phase, calls that step by hand.
class AudioConditionContextTest : public testing::Test {
 protected:
  void SetUp() override { context_.OnAttached(); }
  AudioConditionContext context_{nullptr, nullptr};
};

TEST_F(AudioConditionContextTest, TextsSharingNameAndCaseGiveOneConditionAndBlanksMatter) {
  struct Case {
    const char* first;
    const char* second;
    bool same;
    bool holds;
  };
  // The cache key is the whole text with case folded, arguments included, so "x" and "X" meet in
  // one condition. Blanks are kept in the key: one blank against two before 0.5 gives two
  // conditions that answer alike. Two different unknown names still yield the same pointer.
  const Case cases[] = {
      {"AlwaysTrue", "alwaystrue", true, true},
      {"  AlwaysTrue", "AlwaysTrue", false, true},  // another key, the same kind
      {"AlwaysTrue 0.5", "AlwaysTrue  0.5", false, true},
      {"ALWAYSFALSE x", "alwaysfalse X", true, false},
      {"NoSuchCondition", "AnotherUnknown", true, false},  // the shared "AlwaysFalse"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    AudioCondition* a = context_.GetCondition(c.first);
    AudioCondition* b = context_.GetCondition(c.second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a == b, c.same);
    EXPECT_EQ(a->Evaluate(), c.holds);
    EXPECT_EQ(b->Evaluate(), c.holds);
    // The comparison is made on the interface pointer, because a base's address may differ from
    // that of the whole context.
    EXPECT_EQ(a->Owner(), static_cast<IAudioConditionManager*>(&context_));
    // Every GetCondition call hands its caller a reference, so both are released even where the
    // two pointers are the same condition.
    a->Release();
    b->Release();
  }
}

// A condition class of the test's, in the table as the real ones are.
struct Recording final : AudioCondition {
  // The list is static because the context makes the instances through the factory and the test
  // sees them only as AudioCondition. It outlives a single test, so it has to be cleared before
  // use.
  static inline std::vector<std::string> bound;
  void Bind(const oStringA& arguments) override { bound.emplace_back(arguments.Text()); }
  bool Evaluate() override { return true; }
};
AudioCondition* MakeRecording() { return new Recording; }

TEST_F(AudioConditionContextTest, ConditionsAreBoundOnceWithTheirArgumentWords) {
  context_.RegisterFactory("Recording", MakeRecording);
  Recording::bound.clear();
  // Runs and edges of blanks make no empty words; tabs are no blanks.
  const char* const texts[] = {"Recording", "  recording   3  4 ", "Recording a\tb"};
  // Releasing at once leaves only the cache's reference, which is what the later "RECORDING"
  // request relies on.
  for (const char* text : texts) context_.GetCondition(text)->Release();
  // Asked again (another case): cached, not bound again.
  context_.GetCondition("RECORDING")->Release();
  // "  recording   3  4 " loses its name and the spare blanks, and its words are joined again with
  // one blank as "3 4". A second Bind for "RECORDING" would show up as a fourth entry.
  EXPECT_EQ(Recording::bound, (std::vector<std::string>{"", "3 4", "a\tb"}));
}

TEST_F(AudioConditionContextTest, ReadyInPhaseTwoAndShutdownDropsTheCache) {
  EXPECT_FALSE(context_.IsReady());
  ReadinessReporter reporter;
  {
    object_test::LogLines log;
    EXPECT_TRUE(context_.ReadinessPhase2(reporter));
    // The whole line is compared, so a change in the number of names or data items has to be made
    // here too.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Audio conditions: 85 names, 43 data items"});
  }
  EXPECT_TRUE(context_.IsReady());
  AudioCondition* held = context_.GetCondition("AlwaysTrue");
  EXPECT_EQ(held->References(), 2) << "the caller's and the cache's";
  // Phase 4 takes the context out of the ready state and gives up the cache's reference, so the
  // count of the held condition goes from 2 to 1 and the condition outlives the cache.
  EXPECT_TRUE(context_.ReadinessPhase4(reporter));
  EXPECT_FALSE(context_.IsReady());
  EXPECT_EQ(context_.CachedCount(), 0u);
  EXPECT_EQ(held->References(), 1) << "callers keep their own";
  held->Release();
}

// The context on an object with the audio service and the atmospheric mix:
// it holds both once the object is live.
audio_test::RecordingAudio* gContextAudio = nullptr;

// The constructor's signature leaves no room for the fake, so the component takes it from
// gContextAudio. That pointer must be set before an object registers its interfaces.
class ContextAudioService final : public ComponentBase {
 public:
  ContextAudioService(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioService>(registry, gContextAudio, clearing);
  }
};

class AudioConditionContextBindingTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    RegisterAudioModule();
    gContextAudio = &audio_;
  }
  // The world goes down first, while the module is still registered and gContextAudio still set,
  // because the components of its objects may use both until then.
  void TearDown() override {
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    gContextAudio = nullptr;
  }
  // Walks the components in order and returns the first that casts to the wanted class, or null
  // when there is none.
  template <class T>
  static T* Find(GameObject* object) {
    for (ComponentBase* component : object->Components()) {
      if (auto* found = dynamic_cast<T*>(component)) return found;
    }
    return nullptr;
  }

  audio_test::RecordingAudio audio_;
  ComponentType<ContextAudioService> servicesType_{"ContextAudioService", 1};
};

TEST_F(AudioConditionContextBindingTest, TheContextHoldsTheAudioServiceAndTheAtmosphericMixOfItsObject) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("AudioServices"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("ContextAudioService"));
  ASSERT_TRUE(prototypes_.back()->AddComponent(AtmosphericMixComponent::kClassName));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(AudioConditionContext::kClassKey));
  GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
  ASSERT_NE(object, nullptr);
  // The bindings are checked only after GoLive, since the context is expected to hold its services
  // once the object is live.
  object->GoLive();
  ASSERT_EQ(object->Components().size(), 3u);
  const AudioConditionContext* context = Find<AudioConditionContext>(object);
  AtmosphericMixComponent* mix = Find<AtmosphericMixComponent>(object);
  ASSERT_NE(context, nullptr);
  ASSERT_NE(mix, nullptr);
  EXPECT_EQ(context->BoundAudioService(), &audio_);
  EXPECT_EQ(context->BoundAtmosphericMix(), static_cast<IAtmosphericMix*>(mix));

  // The second object shares the world with the first but carries only the context. Its null
  // bindings show that services are looked up on the context's own object and not borrowed from
  // another.
  prototypes_.push_back(std::make_unique<ObjectPrototype>("ContextAlone"));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(AudioConditionContext::kClassKey));
  GameObject* alone = GameObject::FromHandle(Create(*prototypes_.back()));
  ASSERT_NE(alone, nullptr);
  alone->GoLive();
  EXPECT_EQ(Find<AudioConditionContext>(alone)->BoundAtmosphericMix(), nullptr);
  EXPECT_EQ(Find<AudioConditionContext>(alone)->BoundAudioService(), nullptr);
}

}  // namespace
