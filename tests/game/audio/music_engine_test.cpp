// The music engine component on an object: the readiness waits and the
// load of its track and pool items, a refused track left out, the clock
// that starts on the first frame, the queries by name and the option
// parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_module.h"
#include "game/audio/audio_settings_component.h"
#include "game/audio/music_engine.h"
#include "game/interfaces/resource_service.h"
#include "src/core/platform/time.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/music_data.h"
#include "tests/game/audio/recording_audio.h"

namespace {

using music_test::MusicLayout;
using music_test::TrackSpec;

// One item whose data delivers resources of the given types and offsets.
class MusicUnit final : public ItemDataUnit {
 public:
  // Counting does nothing because each unit is a member of MusicItems, inside the fixture's world,
  // and dies with it; a release must not delete it.
  void AddRef() override {}
  void Release() override {}
  // All three units point at the one flag in MusicItems, so a single assignment there loads every
  // item at once. The pointer is null until the MusicItems constructor sets it, and this method
  // must not run before then.
  bool IsLoadedDeep() const override { return *loaded; }
  const oStringA& DataPath() const override { return path_; }
  void DeliverResources(ResourceVisitor* listener) const override {
    for (const auto& [type, offset] : resources) {
      // Resources are kept as arena offsets and turned into pointers only here, so the arena has
      // to be running when an item is delivered.
      listener->VisitResource("music", "", Ptr32<uint8_t>::FromOffset(offset).Get(), type);
    }
  }
  const bool* loaded = nullptr;
  std::vector<std::pair<const ResourceTypeInfo*, uint32_t>> resources;

 private:
  oStringA path_{"Win32/Items/Music/Data"};
};

class MusicItems final : public IItemDatabase {
 public:
  // Items by name, each with a unit of its own.
  MusicItems() {
    // Entries point at units, and units at the flag, all within this same object. A copied or
    // moved MusicItems would keep pointing into the old one, so it has to stay where it was built.
    for (int i = 0; i < 3; ++i) {
      entries[i].dataUnit = &units[i];
      units[i].loaded = &loaded;
    }
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA&) const override { return ItemHandle(); }
  ItemHandle FindItem(const char* name) const override {
    // The name is recorded before it is looked up, so the list also shows names that match nothing
    // and names asked for more than once.
    asked.emplace_back(name);
    for (int i = 0; i < 3; ++i) {
      // The comparison is by text, since the left side is a std::string. The index ties kNames,
      // entries and units together: "PoolItem" is 2, so it yields entries[2], whose data is
      // units[2].
      if (asked.back() == kNames[i]) return ItemHandle::FromEntry(&entries[i]);
    }
    return ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return ready; }
  void HoldUnloads(bool) override {}
  bool ready = true;
  mutable std::vector<std::string> asked;
  static constexpr const char* kNames[3] = {"CalmItem", "BrokenItem", "PoolItem"};
  bool loaded = false;
  // Mutable because the const FindItem hands out a handle made from a non-const entry pointer.
  mutable ItemEntry entries[3];
  MusicUnit units[3];
};

class MusicResources final : public IResourceService {
 public:
  bool IsReady() const override { return ready; }
  bool ready = true;
};

class MusicSettings final : public IAudioSettings {
 public:
  bool IsReady() const override { return true; }
  void GetCustom(AudioSettingsValues& out) override { out = values; }
  void SetCustom(const AudioSettingsValues&) override {}
  void ApplyCustom() override {}
  void Reload() override {}
  void ReloadAndApply() override {}
  void Save() override {}
  void AttachVoiceListener(IShipVoiceSettingsListener*) override {}
  IShipVoiceSettingsListener* DetachVoiceListener(IShipVoiceSettingsListener*) override { return nullptr; }
  AudioSettingsValues values;
};

struct MusicWorld {
  MusicResources resources;
  audio_test::RecordingAudio audio;
  music_test::TextConditions conditions;
  MusicItems items;
  MusicSettings settings;
};
// Components are constructed from an owner and a data pointer only, so MusicServices reaches the
// fixture's services through this global. It has to be set before an object is created.
MusicWorld* gMusicWorld = nullptr;

class MusicServices final : public ComponentBase {
 public:
  MusicServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The same five registrations serve both directions, with the clearing flag passed through. Both
  // directions go through gMusicWorld, so it must still be set when the interfaces are taken back.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IResourceService>(registry, &gMusicWorld->resources, clearing);
    RegisterInterface<IAudioService>(registry, &gMusicWorld->audio, clearing);
    RegisterInterface<IAudioConditionManager>(registry, &gMusicWorld->conditions, clearing);
    RegisterInterface<IItemDatabase>(registry, &gMusicWorld->items, clearing);
    RegisterInterface<IAudioSettings>(registry, &gMusicWorld->settings, clearing);
  }
};

class MusicEngineTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    symbols_ = oSymbolTable::Acquire();
    InitPerformanceCounter();
    gMusicWorld = &world_;
    RegisterAudioModule();
    // The base set-up comes earlier because this block is taken from the arena; the layout then
    // writes its records into the block.
    block_ = std::make_unique<ArenaDataBlock>(65536);
    layout_ = std::make_unique<MusicLayout>(block_.get());
  }
  // The reverse of the set-up: the layout works on the block, so it goes first, and the block is
  // given back while the arena still runs.
  void BeforeArenaStops() override {
    layout_.reset();
    block_.reset();
  }
  void TearDown() override {
    // The base tears down first, while the audio module, the symbol table and gMusicWorld are all
    // still there for the objects it ends. The global is cleared last.
    ObjectWorld::TearDown();
    UnregisterAudioModule();
    oSymbolTable::ReleaseGlobal();
    gMusicWorld = nullptr;
  }
  // The data: tracks "Calm1" (plays while "calm" holds) and "Broken" (its
  // sections run out of the arena), pool "StandInCalm" of both at level 9.
  void Lay() {
    MusicLayout& l = *layout_;
    TrackSpec t;
    t.sections = {{"Main", "main"}};
    t.actions = {MusicLayout::Play(l.Text("Play"), l.Text("Main"))};
    // One rule with condition "calm" in mode 0, where all conditions must hold. When it does, the
    // then-list runs the action "Play"; the last 0 means there is no else-list.
    t.startRules = l.RuleList({{{"calm"}, 0, l.RuleList({}, {"Play"}), 0}}, {});
    const uint32_t calm = l.Track(t);
    // The spec is reused, so the second track differs from the first only in its name until its
    // record is patched.
    t.name = "Broken";
    const uint32_t broken = l.Track(t);
    // Word 6 of a track record is its section count. 0x1000000 is 16777216, the number the first
    // test looks for in the log, and far more sections than a 65536-byte block can hold. The cast
    // is needed because the arena pointer is to const data.
    const_cast<uint32_t*>(Ptr32<const uint32_t>::FromOffset(broken).Get())[6] = 0x1000000u;
    const uint32_t pool = l.Pool("StandInCalm", {"Calm1", "Broken"}, {9});
    // The unit indexes follow MusicItems::kNames: 0 is "CalmItem", 1 is "BrokenItem", 2 is
    // "PoolItem". A change of order there has to be made here too.
    world_.items.units[0].resources = {{AudioTrackType(), calm}};
    world_.items.units[1].resources = {{AudioTrackType(), broken}};
    world_.items.units[2].resources = {{AudioTrackPoolType(), pool}};
    // The position in this list is the option's index, the same one used for the seven context
    // flags and for Options().Current().
    const char* names[7] = {"MusicA", "MusicB", "MusicC", "MusicD", "MusicE", "MusicF", "MusicG"};
    data_.tracks = Ptr32<const Ptr32<const char>>::FromOffset(l.Texts({"CalmItem", "BrokenItem"}));
    data_.trackCount = 2;
    data_.pools = Ptr32<const Ptr32<const char>>::FromOffset(l.Texts({"PoolItem"}));
    data_.poolCount = 1;
    data_.optionNames = Ptr32<const Ptr32<const char>>::FromOffset(l.Texts(std::vector<const char*>(names, names + 7)));
  }
  MusicEngine* Make() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Music"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("MusicServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(MusicEngine::kClassKey, &data_, sizeof(data_)));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(MusicCompanionComponent::kClassKey));
    object_ = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object_ == nullptr) return nullptr;
    object_->GoLive();
    // The result is first read as the interface that was asked for and only then cast down to the
    // class, so that the compiler can adjust the address between the two.
    return static_cast<MusicEngine*>(
        static_cast<IMusicEngine*>(object_->QueryInterface(InterfaceIdFor<IMusicEngine>())));
  }

  oSymbolTable* symbols_ = nullptr;
  MusicWorld world_;
  std::unique_ptr<ArenaDataBlock> block_;
  std::unique_ptr<MusicLayout> layout_;
  MusicEngineData data_{};
  GameObject* object_ = nullptr;
  // Make() adds the services by this name, so the type has to exist for as long as the fixture
  // creates objects.
  ComponentType<MusicServices> servicesType_{"MusicServices", 1};
};

TEST_F(MusicEngineTest, WaitsForItsServicesAndItemsThenBuildsThePools) {
  Lay();
  MusicEngine* engine = Make();
  ASSERT_NE(engine, nullptr);
  // Each service in turn keeps it waiting, named.
  struct Wait {
    bool* ready;
    const char* name;
  };
  const Wait waits[] = {{&world_.resources.ready, "IResourceService"},
                        {&world_.audio.ready, "IAudioService"},
                        {&world_.items.ready, "IItemDatabase"}};
  // Only one service is unready at a time and its flag is restored before the next turn, so the
  // name found can only come from the service under test.
  for (const Wait& w : waits) {
    *w.ready = false;
    // A fresh reporter for each turn keeps the text of an earlier wait from satisfying the search.
    ReadinessReporter reporter(true);
    EXPECT_FALSE(engine->ReadinessPhase2(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find(w.name), std::string::npos) << reporter.Text().Text();
    *w.ready = true;
  }
  // The items are asked for once and waited for.
  for (int pass = 0; pass < 3; ++pass) {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(engine->ReadinessPhase2(reporter));
    EXPECT_NE(std::string(reporter.Text().Text()).find(MusicEngine::kLoadingText), std::string::npos);
  }
  // Exactly three entries after all these passes: the lookups are not repeated, and tracks are
  // asked for before pools.
  EXPECT_EQ(world_.items.asked, (std::vector<std::string>{"CalmItem", "BrokenItem", "PoolItem"}));
  EXPECT_FALSE(engine->IsMusicReady());
  world_.items.loaded = true;
  // Capture starts before the items are built into a score, since the refusal is logged during
  // activation.
  object_test::LogLines log;
  PassUntil([&] { return object_->IsActive(); });
  ASSERT_TRUE(object_->IsActive());
  EXPECT_TRUE(engine->IsMusicReady());
  EXPECT_EQ(log.CountContaining("Track 'Broken': 16777216 sections run past the block"), 1u);
  // The broken track is refused; the pool holds the other.
  EXPECT_EQ(engine->Manager().FindTrack(oSymbol(oStringA("Broken"))), nullptr);
  const MusicTrackPool* pool = engine->Manager().FindPool(oSymbol(oStringA("StandInCalm")));
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->tracks.Size(), 1u);
  EXPECT_TRUE(engine->InUpdateList());
  // The companion beside it finds the engine.
  auto* companion = static_cast<MusicCompanionComponent*>(
      static_cast<IMusicCompanion*>(object_->QueryInterface(InterfaceIdFor<IMusicCompanion>())));
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(companion->Engine(), static_cast<IMusicEngine*>(engine));
}

TEST_F(MusicEngineTest, TheFirstFrameOnlyStartsTheClock) {
  Lay();
  world_.items.loaded = true;
  // Set before the engine is made, so that music is already enabled in the settings when it
  // starts.
  for (uint32_t& flag : world_.settings.values.musicEnabled) flag = 1;
  MusicEngine* engine = Make();
  ASSERT_NE(engine, nullptr);
  PassUntil([&] { return object_->IsActive(); });
  ASSERT_TRUE(object_->IsActive());
  world_.conditions.holds["calm"] = true;
  // With no pool current yet, the request takes effect at once, before any frame has run.
  engine->RequestPoolGroup(oStringA("StandInCalm"));
  EXPECT_TRUE(engine->HasCurrentPoolGroup());
  // Only option 0 is switched off, so option 1 serves as the control that must stay at 1.
  uint32_t flags[7] = {0, 1, 1, 1, 1, 1, 1};
  engine->SetMusicContextFlags(flags);

  const int64_t start = 5000000;
  const int64_t ticks = 250000000;
  // Converted with the platform's own function, so the expected times hold whatever the counter's
  // frequency is.
  const float step = static_cast<float>(TicksToSeconds(ticks));
  engine->Advance(start);
  EXPECT_FLOAT_EQ(engine->TrackPoolTotalTime(oStringA("StandInCalm")).x(), 0.0f);
  EXPECT_FALSE(engine->IsTrackPlaying(oStringA("Calm1")));
  // Still at full level although its flag is off: no time has passed, so the fade has not moved.
  EXPECT_FLOAT_EQ(engine->Options().Current(0), 1.0f);
  engine->Advance(start + ticks);
  EXPECT_FLOAT_EQ(engine->TrackPoolTotalTime(oStringA("StandInCalm")).x(), step);
  EXPECT_TRUE(engine->IsTrackPlaying(oStringA("Calm1")));
  EXPECT_TRUE(engine->IsTrackPoolPlaying(oStringA("StandInCalm")));
  // The option falls by 1 per second and stops at 0: a step of 0.25 s would leave 0.75, and a step
  // of 2 s would leave 0.
  EXPECT_FLOAT_EQ(engine->Options().Current(0), std::max(0.0f, 1.0f - step));
  EXPECT_FLOAT_EQ(engine->Options().Current(1), 1.0f);
  // A counter that goes back steps nothing.
  engine->Advance(start);
  EXPECT_FLOAT_EQ(engine->TrackPoolTotalTime(oStringA("StandInCalm")).x(), step);
  // A name no pool carries answers for the current pool; unknown tracks
  // and sections answer nothing.
  EXPECT_FLOAT_EQ(engine->TrackPoolTotalTime(oStringA("Nowhere")).x(), step);
  EXPECT_EQ(engine->TrackPoolPlayCount(oStringA("Nowhere")), 1u);
  // Unlike the time and the play count, this query does not fall back to the current pool, so an
  // unknown name gives false.
  EXPECT_FALSE(engine->IsTrackPoolPlaying(oStringA("Nowhere")));
  EXPECT_TRUE(engine->HasSection(oStringA("Calm1"), oStringA("Main")));
  EXPECT_FALSE(engine->HasSection(oStringA("Calm1"), oStringA("Nowhere")));
  EXPECT_FALSE(engine->HasSection(oStringA("Nowhere"), oStringA("Main")));
  EXPECT_EQ(engine->SectionPlayCount(oStringA("Calm1"), oStringA("Main")), 1u);
  EXPECT_EQ(engine->TrackPlayCount(oStringA("Nowhere")), 0u);
  EXPECT_FALSE(engine->TrackHasEntryCallback(oStringA("Nowhere")));

  // Deactivation stops the music and empties the score.
  object_->Deactivate();
  EXPECT_FALSE(engine->IsMusicReady());
  EXPECT_FALSE(engine->HasCurrentPoolGroup());
}

// An item the database does not hold can never load: it is named once and
// left out, and the engine builds the rest of its score.
TEST_F(MusicEngineTest, AnItemTheDatabaseDoesNotHoldIsNamedAndLeftOut) {
  Lay();
  // Replaces the names Lay() set but keeps trackCount at 2, so the new list must also hold two
  // names.
  data_.tracks = Ptr32<const Ptr32<const char>>::FromOffset(layout_->Texts({"CalmItem", "NoSuchItem"}));
  world_.items.loaded = true;
  object_test::LogLines log;
  MusicEngine* engine = Make();
  ASSERT_NE(engine, nullptr);
  PassUntil([&] { return object_->IsActive(); });
  ASSERT_TRUE(object_->IsActive()) << "waiting for an item that is not there";
  EXPECT_EQ(log.CountContaining("MusicEngine: no item 'NoSuchItem' in the item database; its tracks and pools are "
                                "left out"),
            1u);
  EXPECT_NE(engine->Manager().FindTrack(oSymbol(oStringA("Calm1"))), nullptr);
  const MusicTrackPool* pool = engine->Manager().FindPool(oSymbol(oStringA("StandInCalm")));
  ASSERT_NE(pool, nullptr);
  // The pool still lists "Broken", but "BrokenItem" is no longer asked for, so that track is never
  // delivered and only "Calm1" remains.
  EXPECT_EQ(pool->tracks.Size(), 1u);
}

// What plays is logged once its track plays a section, and again only when
// the current pool or its track changes: a second pool sharing the track
// takes it over.
TEST_F(MusicEngineTest, LogsThePoolItsTrackAndSectionWhenEitherChanges) {
  Lay();
  const uint32_t combat = layout_->Pool("StandInCombat", {"Calm1"}, {14});
  // The one pool item now delivers two pools, so no further item name or count is needed in data_.
  world_.items.units[2].resources.push_back({AudioTrackPoolType(), combat});
  world_.items.loaded = true;
  for (uint32_t& flag : world_.settings.values.musicEnabled) flag = 1;
  MusicEngine* engine = Make();
  ASSERT_NE(engine, nullptr);
  PassUntil([&] { return object_->IsActive(); });
  ASSERT_TRUE(object_->IsActive());
  world_.conditions.holds["calm"] = true;
  // Capture starts after activation, which keeps the refusal of "Broken" out of the log; the
  // checks below compare all captured lines exactly.
  object_test::LogLines log;
  const std::string calm = "Music: pool 'StandInCalm' current, track 'Calm1' section 'Main'";
  const std::string shared = "Music: pool 'StandInCombat' current, track 'Calm1' section 'Main'";
  engine->RequestPoolGroup(oStringA("StandInCalm"));
  int64_t now = 5000000;
  const int64_t tick = 16666667;
  engine->Advance(now);
  EXPECT_EQ(log.CountContaining("Music: "), 0u) << "nothing plays before the clock has run";
  for (int frame = 0; frame < 10; ++frame) engine->Advance(now += tick);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{calm});
  engine->RequestPoolGroup(oStringA("StandInCombat"));
  // The requested pool takes over in a later frame, not at the request. The limit of 600 frames
  // ends the loop if it never does, and the assertion after it then fails.
  for (int frame = 0; frame < 600 && engine->Manager().CurrentPool() != oSymbol(oStringA("StandInCombat")); ++frame) {
    engine->Advance(now += tick);
  }
  ASSERT_EQ(engine->Manager().CurrentPool(), oSymbol(oStringA("StandInCombat")));
  // Ten more frames on the new pool must add just one line, although the track and its section are
  // the same as before.
  for (int frame = 0; frame < 10; ++frame) engine->Advance(now += tick);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{calm, shared}));
}

}  // namespace
