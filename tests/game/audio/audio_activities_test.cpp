// The simple audio activities over a recording audio service and a fake
// item database: a global parameter set at the start and kept after the
// stop, game-flow states by value, and a bus effect put on once its item
// loads and taken off at the stop; a start on an owner without a service the
// activity needs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_activities.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/named_value_table.h"
#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace {

// Counts references instead of owning itself: it is a member of the fake database and must not be
// deleted when the count reaches 0. The test decides when it counts as loaded.
class EffectUnit final : public ItemDataUnit {
 public:
  void AddRef() override { ++uses; }
  void Release() override { --uses; }
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path_; }
  int uses = 0;
  bool loaded = false;

 private:
  oStringA path_{"Win32/Items/Reverb/Data"};
};

// One item, key 77.
class EffectItems final : public IItemDatabase {
 public:
  // The entry points at the unit beside it, so a handle made from the entry leads to the unit
  // whose count and loaded flag the tests use.
  EffectItems() { entry.dataUnit = &unit; }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t key) const override {
    // Any other key gives an empty handle, which is how the tests make an unknown item. The entry
    // is mutable because this const method hands out its address.
    return key == 77 ? ItemHandle::FromEntry(&entry) : ItemHandle();
  }
  ItemHandle FindItemByName(const oStringA&) const override { return ItemHandle(); }
  ItemHandle FindItem(const char*) const override { return ItemHandle(); }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  mutable ItemEntry entry;
  EffectUnit unit;
};

// An owner whose services can be taken away one at a time. It knows just two interfaces, so an
// activity that asks for another one, such as IAudioEmitterManager or IGameAudio, gets null
// whatever the two switches say.
class AudioOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // The cast to the interface comes before the conversion to void*, because the caller can only
    // turn the void* back into the interface type, whose address may differ from that of the whole
    // object.
    if (id == InterfaceIdFor<IAudioService>()) return withAudio ? static_cast<IAudioService*>(&audio) : nullptr;
    if (id == InterfaceIdFor<IItemDatabase>()) return withItems ? static_cast<IItemDatabase*>(&items) : nullptr;
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  ActivityDataSpan span;  // the data its activities were loaded in
  using IActivityOwner::LookupInterface;
  mutable audio_test::RecordingAudio audio;
  mutable EffectItems items;
  bool withAudio = true;
  bool withItems = true;
};

// Gives each activity class a creation function of the same type, so that a table of cases can
// hold pointers to them.
template <class A>
std::unique_ptr<Activity> Make(IActivityOwner* owner, const uint32_t* block, uint32_t words) {
  return std::make_unique<A>(owner, block, words);
}

// The base class provides the arena block in which the names and words of the activity data are
// placed.
class AudioActivitiesTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    // Names are checked against the owner's span, so it has to be set before an activity reads its
    // data, and only after the base has set up the block it describes.
    owner_.span = Span();
  }
  static void Frame(float dt = 0.1f) { gFrameUpdateHub.Run(&dt); }

  AudioOwner owner_;
};

TEST_F(AudioActivitiesTest, AGlobalParameterIsSetAtTheStartAndKeptAfterTheStop) {
  // The activity data is a row of 32-bit words: the class key, the arena offset of the parameter
  // name, and the bits of the float value.
  const std::vector<uint32_t> block = {AudioSetGlobalRTPC::kClassKey, Text("MusicVolume"), Bits(0.25f)};
  AudioSetGlobalRTPC activity(&owner_, Place(block), static_cast<uint32_t>(block.size()));
  // The service is present but not ready. This must hold the start back, unlike an absent service,
  // which a later test covers.
  owner_.audio.ready = false;
  ReadinessReporter reporter(true);
  EXPECT_FALSE(activity.IsReadyToStart(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("IAudioService"), std::string::npos);
  owner_.audio.ready = true;
  EXPECT_TRUE(activity.IsReadyToStart(reporter));
  activity.StartAll();
  activity.StopAll();
  // A single entry after both start and stop: the stop neither sends the value again nor resets
  // it. The recording writes floats with six decimals.
  EXPECT_EQ(owner_.audio.rtpcs, std::vector<std::string>{"MusicVolume=0.250000"});
  EXPECT_FALSE(activity.IsBlocking());
  // A name elsewhere in the arena, outside the data the activity was loaded
  // in, is not read: nothing is set.
  char* stray = static_cast<char*>(ResourceArena::Get()->Allocate(16, 4));
  // Six bytes: five letters and the terminator.
  std::memcpy(stray, "Stray", 6);
  // The offset is valid for the arena and leads to a proper string, so only the check against the
  // owner's span can reject it.
  const std::vector<uint32_t> outside = {AudioSetGlobalRTPC::kClassKey, ResourceArena::Get()->OffsetOf(stray),
                                         Bits(0.5f)};
  AudioSetGlobalRTPC elsewhere(&owner_, Place(outside), static_cast<uint32_t>(outside.size()));
  elsewhere.StartAll();
  elsewhere.StopAll();
  // The list still holds just the entry of the first activity, so the second sent neither its
  // value nor an empty name.
  EXPECT_EQ(owner_.audio.rtpcs, std::vector<std::string>{"MusicVolume=0.250000"});
  ResourceArena::Get()->Free(stray);
}

TEST_F(AudioActivitiesTest, GameflowValuesSetTheirStateNames) {
  struct Case {
    uint32_t value;
    const char* state;
  };
  // The last row is a value with no name in the table; a state is still set, with the fallback
  // name.
  const Case cases[] = {{0, "Flow=Menu"}, {3, "Flow=Pause"}, {4, "Flow=Dead"}, {7, "Flow=UNKNOWN_VALUE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Cleared per case, so that the comparison covers one start only.
    owner_.audio.states.clear();
    const std::vector<uint32_t> block = {AudioGameflowState::kClassKey, Text("Flow"), c.value};
    AudioGameflowState activity(&owner_, Place(block), static_cast<uint32_t>(block.size()));
    activity.Start();
    EXPECT_EQ(owner_.audio.states, std::vector<std::string>{c.state});
  }
  EXPECT_EQ(GameflowStateTable().ValueOf("gametransition"), 2);
  // A name the table does not know gives 5, an ordinary number, so a caller cannot tell it from a
  // match by its sign.
  EXPECT_EQ(GameflowStateTable().ValueOf("Nowhere"), 5);
}

TEST_F(AudioActivitiesTest, ABusEffectWaitsForItsItemAndComesOffAtTheStop) {
  // After the class key come the bus name, the effect name, the slot and the item key. Slot 2
  // shows up in the recorded "Cockpit/2", and 77 is the one key the fake database knows.
  const std::vector<uint32_t> block = {AudioSetBusEffect::kClassKey, Text("Cockpit"), Text("SmallRoom"), 2, 77};
  AudioSetBusEffect activity(&owner_, Place(block), static_cast<uint32_t>(block.size()));
  activity.Start();
  EXPECT_TRUE(activity.InUpdateList());
  // The start takes a reference to the item's data, and the stop has to give it back, as the count
  // of 0 below checks.
  EXPECT_EQ(owner_.items.unit.uses, 1) << "the data is asked for";
  // While the data is not loaded a frame applies nothing, and the activity stays in the list to
  // look again.
  Frame();
  EXPECT_TRUE(owner_.audio.effects.empty());
  owner_.items.unit.loaded = true;
  Frame();
  EXPECT_TRUE(activity.Applied());
  EXPECT_EQ(owner_.audio.effects, std::vector<std::string>{"Cockpit/2=SmallRoom"});
  // Two more frames after the effect is on; an activity that stayed in the list and applied it
  // each frame would add entries.
  Frame();
  Frame();
  EXPECT_EQ(owner_.audio.effects.size(), 1u) << "applied once, then out of the list";
  activity.Stop();
  EXPECT_EQ(owner_.audio.effects, (std::vector<std::string>{"Cockpit/2=SmallRoom", "Cockpit/2 cleared"}));
  EXPECT_EQ(owner_.items.unit.uses, 0);

  // Stopped before the item loaded, or with an unknown item: nothing to undo.
  owner_.audio.effects.clear();
  owner_.items.unit.loaded = false;
  AudioSetBusEffect early(&owner_, Place(block), static_cast<uint32_t>(block.size()));
  early.Start();
  Frame();
  // The effect never reached the bus, so the stop must not clear the slot, where another effect
  // might be sitting.
  early.Stop();
  // Key 78 is not in the fake database. With no item to wait for, the activity does not join the
  // update list at all.
  const std::vector<uint32_t> unknown = {AudioSetBusEffect::kClassKey, Text("Cockpit"), Text("SmallRoom"), 2, 78};
  AudioSetBusEffect nowhere(&owner_, Place(unknown), static_cast<uint32_t>(unknown.size()));
  nowhere.Start();
  EXPECT_FALSE(nowhere.InUpdateList());
  nowhere.Stop();
  EXPECT_TRUE(owner_.audio.effects.empty());
}

// Runs each activity twice on owners with different services. Where one it needs is absent, the
// start must do nothing beyond a single log line; the served rows prove that the same data does
// act when the services are there.
TEST_F(AudioActivitiesTest, AStartWithoutAServiceItNeedsDoesNothingAndIsLoggedOnce) {
  // Loaded from the beginning, so that a served bus effect can go on in the one frame each run
  // gets.
  owner_.items.unit.loaded = true;
  const std::vector<uint32_t> rtpc = {AudioSetGlobalRTPC::kClassKey, Text("MusicVolume"), Bits(0.25f)};
  const std::vector<uint32_t> bus = {AudioSetBusEffect::kClassKey, Text("Cockpit"), Text("SmallRoom"), 2, 77};
  struct Case {
    const char* name;
    std::unique_ptr<Activity> (*make)(IActivityOwner*, const uint32_t*, uint32_t);
    std::vector<uint32_t> block;
    bool audio;
    bool items;
    const char* line;   // null: the owner has what the activity needs, and nothing is logged
    // False by default, so a row that leaves it out expects silence on the audio service.
    bool acts = false;  // something reaches the audio service
  };
  // With neither service present the bus effect names only the item database, so that one is
  // checked first. The last row needs no service in its mode, and so logs nothing although the
  // owner has no IGameAudio.
  const Case cases[] = {
      {"rtpc", &Make<AudioSetGlobalRTPC>, rtpc, false, true, "AudioSetGlobalRTPC: started without IAudioService"},
      {"rtpc served", &Make<AudioSetGlobalRTPC>, rtpc, true, true, nullptr, true},
      {"game flow",
       &Make<AudioGameflowState>,
       {AudioGameflowState::kClassKey, Text("Flow"), 3},
       false,
       true,
       "AudioGameflowState: started without IAudioService"},
      {"bus effect, no items", &Make<AudioSetBusEffect>, bus, true, false,
       "AudioSetBusEffect: started without IItemDatabase"},
      {"bus effect, no audio", &Make<AudioSetBusEffect>, bus, false, true,
       "AudioSetBusEffect: started without IAudioService"},
      {"bus effect, neither", &Make<AudioSetBusEffect>, bus, false, false,
       "AudioSetBusEffect: started without IItemDatabase"},
      {"bus effect served", &Make<AudioSetBusEffect>, bus, true, true, nullptr, true},
      {"switch",
       &Make<AudioSwitchThreshold>,
       {AudioSwitchThreshold::kClassKey, Text("Heat"), Text("heat_level"), Text("Cold"), 0, 0},
       true,
       true,
       "AudioSwitchThreshold: started without IAudioEmitterManager"},
      {"submunition",
       &Make<AudioSubmunitionExplode>,
       {AudioSubmunitionExplode::kClassKey, 0},
       true,
       true,
       "AudioSubmunitionExplode: started without IGameAudio"},
      {"submunition, a mode that plays nothing",
       &Make<AudioSubmunitionExplode>,
       {AudioSubmunitionExplode::kClassKey, 2},
       true,
       true,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new collector per case, so each count covers one activity only.
    object_test::LogLines log;
    owner_.withAudio = c.audio;
    owner_.withItems = c.items;
    owner_.audio.rtpcs.clear();
    owner_.audio.states.clear();
    owner_.audio.effects.clear();
    const std::unique_ptr<Activity> activity = c.make(&owner_, Place(c.block), static_cast<uint32_t>(c.block.size()));
    bool asked = false;  // the item's data was asked for
    // The second start checks that the line is not repeated. Two rows expect the same bus effect
    // line once each, so the limit belongs to the activity object and not to its class.
    for (int run = 0; run < 2; ++run) {
      activity->StartAll();
      // Sampled between start and stop, because the stop gives the reference back and the count
      // would read 0 again.
      asked = asked || owner_.items.unit.uses > 0;
      Frame();
      activity->StopAll();
    }
    EXPECT_EQ(owner_.items.unit.uses, 0);
    // The three lists are added up, since the rows drive different calls of the audio service.
    const size_t sent = owner_.audio.rtpcs.size() + owner_.audio.states.size() + owner_.audio.effects.size();
    if (c.line == nullptr) {
      EXPECT_EQ(log.CountContaining("started without"), 0u);
      EXPECT_EQ(sent > 0, c.acts);
      continue;
    }
    EXPECT_EQ(log.CountContaining(c.line), 1u) << "once, for two starts";
    // Together with the check above this rules out a second line about another absent service.
    EXPECT_EQ(log.CountContaining("started without"), 1u);
    EXPECT_EQ(sent, 0u);
    EXPECT_FALSE(asked) << "nothing is loaded for it";
  }
}

}  // namespace
