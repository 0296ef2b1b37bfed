// The mixer helpers over fake item databases and conditions: the readiness
// steps and their texts, the scheme taken from the item data's resources,
// the frame updates into global game parameters and states, named sources
// set through IAudioMixerHelper, a second activation after a deactivation,
// the release at shutdown, helpers without an item, and the global helper's
// own ways (it waits for the database and offers no interface).
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_mixer_helper.h"
#include "game/audio/audio_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/recording_audio.h"

namespace {

using audio_test::RecordingAudio;

// An item's data unit whose loading the test decides; once loaded it
// delivers an unrelated resource, then the scheme.
class SchemeUnit final : public ItemDataUnit {
 public:
  // The count starts at 0 and Release deletes nothing, because the unit is a member of the
  // fixture's database. A test can thus read straight off how many references the helper holds.
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path_; }
  // Counts each delivery, so a test can tell that the resources were handed out once or not at
  // all.
  void DeliverResources(ResourceVisitor* listener) const override {
    ++deliveries;
    // The unrelated resource comes first, so a helper that took the first one without looking at
    // its type would read the path string as a scheme.
    listener->VisitResource("Other", "plain", const_cast<void*>(static_cast<const void*>(&path_)), otherType);
    // The scheme type is asked for at delivery and not stored earlier, since it exists only while
    // the audio module is registered.
    if (record != nullptr) listener->VisitResource("Scheme", "mix", const_cast<void*>(record), AudioMixSchemeType());
  }
  int uses = 0;
  bool loaded = false;
  mutable int deliveries = 0;
  const void* record = nullptr;
  const ResourceTypeInfo* otherType = nullptr;

 private:
  oStringA path_{"Win32/Items/Scheme/Data"};
};

// One item, "ShipMix", whose data is the fake unit.
class SchemeItems final : public IItemDatabase {
 public:
  SchemeItems() {
    entry.name = oStringA("ShipMix");
    entry.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    // A null name is written down as text, because a std::string must not be built from a null
    // pointer.
    asked.push_back(name != nullptr ? name : "(null)");
    // Letter case is ignored, so "shipmix" finds "ShipMix".
    if (name == nullptr || strcasecmp(name, entry.name.Text()) != 0) return ItemHandle();
    return ItemHandle::FromEntry(&entry);
  }
  std::vector<ItemEntry*> Entries() const override { return {&entry}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return ready; }
  void HoldUnloads(bool) override {}

  // Mutable because the const lookups hand out a pointer through which the entry can be changed,
  // such as its use count.
  mutable ItemEntry entry;
  SchemeUnit unit;
  bool ready = true;
  mutable std::vector<std::string> asked;
};

using audio_test::SwitchConditions;

// MixServices is created from a prototype and its constructor takes just an owner and data, so the
// fakes reach it through these globals. SetUp fills them before a test creates its object.
RecordingAudio* gMixAudio = nullptr;
SchemeItems* gMixItems = nullptr;
SwitchConditions* gMixConditions = nullptr;

// Offers the test's services on its object.
class MixServices final : public ComponentBase {
 public:
  MixServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioService>(registry, gMixAudio, clearing);
    RegisterInterface<IItemDatabase>(registry, gMixItems, clearing);
    RegisterInterface<IAudioConditionManager>(registry, gMixConditions, clearing);
  }
};

class AudioMixerHelperTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The base goes first: this fixture starts no arena itself, yet Scheme below allocates in one.
    ObjectWorld::SetUp();
    gMixAudio = &audio_;
    gMixItems = &items_;
    gMixConditions = &conditions_;
    // Registered before any helper is made, as the helpers' factories and the scheme's resource
    // type come with the module.
    RegisterAudioModule();
    other_.reset(RegisterResourceType("Project", "PlainMix", 1, "plainmix"));
    items_.unit.otherType = other_.get();
    items_.unit.record = Scheme();
  }
  void TearDown() override {
    // The object world is taken down first, while the resource types, the module's factories and
    // the service pointers are still there for whatever it destroys.
    ObjectWorld::TearDown();
    other_.reset();
    UnregisterAudioModule();
    gMixAudio = nullptr;
    gMixItems = nullptr;
    gMixConditions = nullptr;
  }

  // Gives a zeroed array in the arena, where the 32-bit pointers of the scheme's records can reach
  // it. T must be valid as all zero bytes, since no constructor runs.
  template <class T>
  T* Array(size_t count) {
    auto* items = static_cast<T*>(ResourceArena::Get()->Allocate(sizeof(T) * count, 4));
    std::memset(static_cast<void*>(items), 0, sizeof(T) * count);
    return items;
  }
  Ptr32<const char> Text(const char* text) {
    char* copy = Array<char>(std::strlen(text) + 1);
    std::memcpy(copy, text, std::strlen(text) + 1);
    return Ptr32<const char>(copy);
  }
  // Sources "MixFocus" (named, alias "Focus") and "InCombat" (a
  // condition); parameters MixFocus -> "Scale 2" -> FocusOut (global
  // "Mix_Focus"), InCombat -> CombatOut (state group "Combat", default
  // "Calm", "Fight" from 0.5) and Missing -> FocusOut.
  const AudioMixSchemeRecord* Scheme() {
    auto* record = Array<AudioMixSchemeRecord>(1);
    auto* sources = Array<MixSourceEntry>(2);
    auto* alias = Array<MixAliasRecord>(1);
    alias->name = Text("Focus");
    sources[0] = {Text("MixFocus"), 1, Ptr32<const MixAliasRecord>(alias)};
    // The 0 marks a source that is not set by name but read from the condition manager, and it has
    // no alias.
    sources[1] = {Text("InCombat"), 0, Ptr32<const MixAliasRecord>()};
    auto* scale = Array<Ptr32<const char>>(1);
    scale[0] = Text("Scale 2");
    auto* parameters = Array<MixParameterEntry>(3);
    // The 1 after the scale pointer is the number of scale strings; the two parameters below have
    // none and pass their source on unscaled.
    parameters[0] = {Text("MixFocus"), Ptr32<const Ptr32<const char>>(scale), 1, Text("FocusOut")};
    parameters[1] = {Text("InCombat"), Ptr32<const Ptr32<const char>>(), 0, Text("CombatOut")};
    // This one shares its target with the first parameter, so if it were not skipped a second
    // Mix_Focus value would be sent.
    parameters[2] = {Text("Missing"), Ptr32<const Ptr32<const char>>(), 0, Text("FocusOut")};
    auto* rtpc = Array<MixRtpcRecord>(1);
    rtpc->rtpc = Text("Mix_Focus");
    rtpc->kind = 2;
    auto* thresholds = Array<MixThresholdEntry>(1);
    thresholds[0] = {Text("Fight"), 0.5f};
    auto* state = Array<MixStateRecord>(1);
    *state = {Text("Combat"), Text("Calm"), 0, Ptr32<const MixThresholdEntry>(thresholds), 1};
    auto* targets = Array<MixTargetEntry>(2);
    // Each target fills one of its two pointers: the first leads to a game parameter, the second
    // to a state group.
    targets[0] = {Text("FocusOut"), Ptr32<const MixRtpcRecord>(rtpc), Ptr32<const MixStateRecord>()};
    targets[1] = {Text("CombatOut"), Ptr32<const MixRtpcRecord>(), Ptr32<const MixStateRecord>(state)};
    *record = {Ptr32<const MixSourceEntry>(sources), 2, Ptr32<const MixParameterEntry>(parameters), 3,
               Ptr32<const MixTargetEntry>(targets), 2};
    return record;
  }

  // An object with the services and a helper of the key naming `item`
  // (null: no name).
  MixerHelperBase* Make(uint32_t key, const char* item) {
    // Reset on each call, so a scheme name from an earlier call does not remain when item is null.
    data_ = AudioMixerHelperData{};
    if (item != nullptr) data_.scheme = Text(item);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("MixRoot"));
    // The services are added first and the helper last; the cast at the end relies on the helper
    // being the object's last component.
    EXPECT_TRUE(prototypes_.back()->AddComponent("MixServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(key, &data_, sizeof(data_)));
    object_ = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object_ == nullptr) return nullptr;
    return static_cast<MixerHelperBase*>(object_->Components().back());
  }
  void Frame(float dt = 0.1f) { gFrameUpdateHub.Run(&dt); }

  RecordingAudio audio_;
  SchemeItems items_;
  SwitchConditions conditions_;
  std::unique_ptr<GenericResourceType> other_;
  AudioMixerHelperData data_{};
  GameObject* object_ = nullptr;
  // Makes the class known under the name that Make passes to AddComponent.
  ComponentType<MixServices> servicesType_{"MixServices", 1};
};

TEST_F(AudioMixerHelperTest, ItWaitsAFrameThenForTheDataAndRunsTheDeliveredScheme) {
  // The lower-case name differs from the item's own spelling, so the database lookup has to ignore
  // case here.
  MixerHelperBase* helper = Make(AudioMixerHelper::kClassKey, "shipmix");
  ASSERT_NE(helper, nullptr);
  auto* mixer = static_cast<IAudioMixerHelper*>(object_->QueryInterface(InterfaceIdFor<IAudioMixerHelper>()));
  EXPECT_EQ(mixer, static_cast<IAudioMixerHelper*>(helper));

  ReadinessReporter first(true);
  // The first call already asks for the item, yet still answers false so that a frame goes by.
  EXPECT_FALSE(helper->ReadinessPhase2(first));
  EXPECT_STREQ(first.Text().Text(), Reason::OneFrame());
  EXPECT_TRUE(helper->ItemRequested());
  EXPECT_EQ(items_.asked, std::vector<std::string>{"shipmix"});
  // Two passes, to show that waiting again neither takes another data reference nor changes the
  // text.
  for (int pass = 0; pass < 2; ++pass) {
    ReadinessReporter waiting(true);
    EXPECT_FALSE(helper->ReadinessPhase2(waiting));
    EXPECT_STREQ(waiting.Text().Text(), "AudioMixerHelper is valid but has not yet loaded all data");
  }
  EXPECT_EQ(items_.unit.uses, 1);  // one data reference, taken once
  EXPECT_EQ(items_.unit.deliveries, 0);

  // From here the object's own readiness steps take over: GoLive starts them, and the passes run
  // until it is active.
  items_.unit.loaded = true;
  object_->GoLive();
  PassUntil([this] { return object_->IsActive(); });
  ASSERT_TRUE(object_->IsActive());
  EXPECT_TRUE(helper->DataDelivered());
  EXPECT_EQ(items_.unit.deliveries, 1);
  EXPECT_TRUE(helper->InUpdateList());
  // The state selector starts at its default.
  EXPECT_EQ(audio_.states, std::vector<std::string>{"Combat=Calm"});
  // The named source is not looked up among the conditions; only the other one is.
  EXPECT_EQ(conditions_.asked, std::vector<std::string>{"InCombat"});
  EXPECT_TRUE(mixer->HasSource(oStringA("MixFocus")));
  EXPECT_TRUE(mixer->HasSource(oStringA("Focus")));
  EXPECT_FALSE(mixer->HasSource(oStringA("Missing")));
  EXPECT_TRUE(mixer->HasTarget(oStringA("CombatOut")));

  // Named sources through either name, conditions from the manager; the
  // parameter from an unknown source is skipped.
  mixer->SetNamedSourceValue(oStringA("Focus"), 0.25f);
  // No source has this name, so the value must not show in the next frame.
  mixer->SetNamedSourceValue(oStringA("Unknown"), 9.0f);
  audio_.rtpcs.clear();
  Frame();
  // 0.25 set through the alias, times the scale of 2, is 0.5.
  EXPECT_EQ(audio_.rtpcs, std::vector<std::string>{"Mix_Focus=0.500000"});
  mixer->SetNamedSourceValue(oStringA("MixFocus"), 1.0f);
  mixer->SetNamedSourceValue(oStringA("InCombat"), 1.0f);  // a condition ignores it
  // Brings the condition to the 0.5 threshold or beyond, so the state group moves from its default
  // to "Fight".
  conditions_.on = true;
  audio_.rtpcs.clear();
  Frame();
  EXPECT_EQ(audio_.rtpcs, std::vector<std::string>{"Mix_Focus=2.000000"});
  // The states were never cleared, so the list covers the whole test. "Calm" stands there once,
  // which shows that the first frame did not send the unchanged state again.
  EXPECT_EQ(audio_.states, (std::vector<std::string>{"Combat=Calm", "Combat=Fight"}));
}

TEST_F(AudioMixerHelperTest, ASecondActivationBuildsTheSchemeAfreshAndShutdownReleasesTheItem) {
  items_.unit.loaded = true;
  MixerHelperBase* helper = Make(AudioMixerHelper::kClassKey, "ShipMix");
  ASSERT_NE(helper, nullptr);
  object_->GoLive();
  PassUntil([this] { return object_->IsActive(); });
  ASSERT_TRUE(object_->IsActive());
  // Three, as the parameter with the unknown source is kept in the scheme and merely skipped when
  // it runs.
  ASSERT_EQ(helper->Scheme().Parameters().size(), 3u);

  // The helper is called directly, so the object itself does not take part in this deactivation.
  helper->OnDeactivated();
  EXPECT_FALSE(helper->InUpdateList());
  EXPECT_TRUE(helper->Scheme().Parameters().empty());
  EXPECT_FALSE(helper->HasSource(oStringA("MixFocus")));
  audio_.rtpcs.clear();
  Frame();
  EXPECT_TRUE(audio_.rtpcs.empty());

  // The item and its data are still held, so the scheme can be built again without going through
  // readiness.
  helper->OnActivated();
  EXPECT_EQ(helper->Scheme().Parameters().size(), 3u);
  // The source has to be set after the activation, since the old scheme's sources went with the
  // deactivation.
  helper->SetNamedSourceValue(oStringA("MixFocus"), 1.0f);
  Frame();
  EXPECT_EQ(audio_.rtpcs, std::vector<std::string>{"Mix_Focus=2.000000"});

  ReadinessReporter reporter(true);
  // The shutdown step drops the item and its data together: the unit's references and the entry's
  // use count both return to 0.
  EXPECT_TRUE(helper->ReadinessPhase4(reporter));
  EXPECT_FALSE(helper->ItemRequested());
  EXPECT_FALSE(helper->DataDelivered());
  EXPECT_TRUE(helper->SchemeItem().IsEmpty());
  EXPECT_EQ(items_.unit.uses, 0);
  EXPECT_EQ(items_.entry.useCount.load(), 0);
}

TEST_F(AudioMixerHelperTest, WithoutAnItemItIsReadyAfterTheFirstCallAndRunsNothing) {
  struct Case {
    const char* name;  // null: no name
    const char* why;
  };
  const Case cases[] = {{nullptr, "no name"}, {"", "empty name"}, {"NoSuchMix", "unknown item"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The fake database is shared by the three rows, so the names asked in an earlier row are
    // dropped.
    items_.asked.clear();
    MixerHelperBase* helper = Make(AudioMixerHelper::kClassKey, c.name);
    ASSERT_NE(helper, nullptr);
    ReadinessReporter reporter(true);
    // Even with nothing to load, the first call answers false and the second true.
    EXPECT_FALSE(helper->ReadinessPhase2(reporter));
    EXPECT_TRUE(helper->ReadinessPhase2(reporter));
    // A null or empty name must not reach the database at all; an unknown one is asked for once.
    EXPECT_EQ(items_.asked.size(), c.name != nullptr && *c.name != '\0' ? 1u : 0u);
    object_->GoLive();
    PassUntil([this] { return object_->IsActive(); });
    EXPECT_TRUE(object_->IsActive());
    // The object becomes active all the same, but a helper without a scheme takes no frame
    // updates.
    EXPECT_FALSE(helper->InUpdateList());
    EXPECT_FALSE(helper->HasTarget(oStringA("FocusOut")));
    EXPECT_EQ(items_.unit.deliveries, 0);
  }
}

TEST_F(AudioMixerHelperTest, ABrokenSchemeIsNotBuiltAndIsLogged) {
  object_test::LogLines log;
  // A copy of the good record with one count spoilt, so the refusal can only come from that count.
  // The parameters and targets stay valid.
  auto* broken = Array<AudioMixSchemeRecord>(1);
  *broken = *static_cast<const AudioMixSchemeRecord*>(items_.unit.record);
  broken->sourceCount = 0x10000000u;  // runs past the arena
  items_.unit.record = broken;
  items_.unit.loaded = true;
  MixerHelperBase* helper = Make(AudioMixerHelper::kClassKey, "ShipMix");
  ASSERT_NE(helper, nullptr);
  object_->GoLive();
  PassUntil([this] { return object_->IsActive(); });
  ASSERT_TRUE(object_->IsActive());
  EXPECT_TRUE(helper->Scheme().Parameters().empty());
  // Not even the state group's default is sent, so nothing of the broken scheme was run.
  EXPECT_TRUE(audio_.states.empty());
  EXPECT_EQ(log.CountContaining("AudioMixScheme 'ShipMix': "), 1u);
}

TEST_F(AudioMixerHelperTest, TheGlobalHelperWaitsForTheDatabaseSilentlyAndOffersNoInterface) {
  items_.ready = false;
  MixerHelperBase* helper = Make(GlobalAudioMixerHelper::kClassKey, "ShipMix");
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(object_->QueryInterface(InterfaceIdFor<IAudioMixerHelper>()), nullptr);
  object_->GoLive();
  // Three passes at most, as the object is expected to stay inactive while the database is not
  // ready.
  PassUntil([this] { return object_->IsActive(); }, 3);
  EXPECT_FALSE(object_->IsActive());

  // Each wait is silent: the database, the first frame, the data.
  ReadinessReporter reporter(true);
  EXPECT_FALSE(helper->ReadinessPhase2(reporter));
  // The item is not asked for until the database is ready.
  EXPECT_FALSE(helper->ItemRequested());
  items_.ready = true;
  EXPECT_FALSE(helper->ReadinessPhase2(reporter));
  EXPECT_TRUE(helper->ItemRequested());
  EXPECT_FALSE(helper->ReadinessPhase2(reporter));
  // The same reporter went through the three calls, so its empty text covers each of the waits.
  EXPECT_TRUE(reporter.Text().IsEmpty());

  items_.unit.loaded = true;
  PassUntil([this] { return object_->IsActive(); });
  ASSERT_TRUE(object_->IsActive());
  // Set on the helper itself, since there is no interface to go through. 0.5 times the scale of 2
  // gives 1.
  helper->SetNamedSourceValue(oStringA("Focus"), 0.5f);
  audio_.rtpcs.clear();
  Frame();
  EXPECT_EQ(audio_.rtpcs, std::vector<std::string>{"Mix_Focus=1.000000"});
}

}  // namespace
