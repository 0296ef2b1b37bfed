// The global event activity (at start, or at stop only), the state activity
// (its wait and its state) and the cue service: on its own object when the
// player has no ship, on the ship's emitter of the cue's key when it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/game_services.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/global_audio_activities.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace {

using audio_test::H;

// Gives an activity its owner without a game object. The audio pointer is handed out only for the
// id of IAudioService, and a lookup of another id gives null. A test changes the service by
// setting audio before it makes the activity.
class ServiceOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IAudioService>() ? audio : nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  IAudioService* audio = nullptr;
  ActivityDataSpan span;
};

class GlobalAudioActivitiesTest : public audio_test::AudioServiceTest {
 public:
  // The block is made only once the arena has started, and TearDown drops it before the arena
  // stops. The service is started before owner_ takes its pointer, so a test finds the owner ready
  // to use.
  void SetUp() override {
    AudioServiceTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(1024);
    StartAndActivate();
    owner_.audio = service_.get();
    owner_.span = block_->Span();
  }
  void TearDown() override {
    block_.reset();
    ResourceArena::Stop();
    AudioServiceTest::TearDown();
  }
  // Posts of the event on the object since the mark.
  static int Posts(const char* mark, const char* event, uint64_t object) {
    int n = 0;
    for (const std::string& line : ssnd::log::LinesSince(mark)) {
      // A find from position 0 that gives 0 means the line begins with the prefix, and the bool
      // adds 1 or 0. The added space ends the last argument: without it a post on object 12 would
      // also count for object 1.
      n += line.rfind(audio_test::Line("PostEvent", {H(event), object}) + " ", 0) == 0;
    }
    return n;
  }
  uint64_t GlobalId() {
    AudioObject* global = service_->GetGlobalAudioObject();
    const uint64_t id = global->EngineId();
    // The id is read first because the reference taken by GetGlobalAudioObject is given back here,
    // and the pointer is not used after that.
    global->Release();
    return id;
  }

  std::unique_ptr<ArenaDataBlock> block_;
  ServiceOwner owner_;
};

TEST_F(GlobalAudioActivitiesTest, TheGlobalEventIsPostedAtStartOrOnlyAtStop) {
  // Any value of atStop other than 0 moves the post from the start to the stop, so 7 must act as 1
  // does. Each row expects one post in all, never one at both ends.
  const struct {
    uint32_t atStop;
    int atStart, atEnd;
  } cases[] = {{0, 1, 0}, {1, 0, 1}, {7, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.atStop);
    // The data is three words: the class key, the arena offset of the event's name and the flag.
    // The 3 given to the activity is that count of words.
    const uint32_t block[] = {AudioPostGlobalEvent::kClassKey, block_->Text("Menu_Open"), c.atStop};
    AudioPostGlobalEvent activity(&owner_, block_->Words({block[0], block[1], block[2]}), 3);
    ssnd::log::Mark("start");
    activity.StartAll();
    EXPECT_EQ(Posts("start", "Menu_Open", GlobalId()), c.atStart);
    // A second mark keeps the two counts apart. With atStop 0 the start has already posted once,
    // and the count from here must still be 0.
    ssnd::log::Mark("stop");
    activity.StopAll();
    EXPECT_EQ(Posts("stop", "Menu_Open", GlobalId()), c.atEnd);
    EXPECT_FALSE(activity.IsBlocking());
  }
}

TEST_F(GlobalAudioActivitiesTest, TheStateWaitsForTheAudioAndStaysSetAfterTheStop) {
  audio_test::RecordingAudio recording;
  // Set before the activity is made, so the wait and the state go to the recorder and not to the
  // service of the fixture.
  owner_.audio = &recording;
  const uint32_t* block = block_->Words({AudioState::kClassKey, block_->Text("Location"), block_->Text("Station")});
  AudioState activity(&owner_, block, 3);
  // While the service is not ready the activity must refuse to start and name what it waits for in
  // the reporter. The later check uses a new reporter, so its text starts empty.
  recording.ready = false;
  ReadinessReporter waiting(true);
  EXPECT_FALSE(activity.IsReadyToStart(waiting));
  EXPECT_NE(std::string(waiting.Text().Text()).find("IAudioService"), std::string::npos);
  recording.ready = true;
  ReadinessReporter ready(true);
  EXPECT_TRUE(activity.IsReadyToStart(ready));
  activity.StartAll();
  activity.StopAll();
  // One entry after both calls shows that the start sets the state once and that the stop sets
  // neither another state nor the same one again.
  EXPECT_EQ(recording.states, std::vector<std::string>{"Location=Station"});
}

TEST_F(GlobalAudioActivitiesTest, WithoutAShipEveryCuePlaysOnTheServicesOwnObject) {
  const AudioCueServiceData data{Ptr32<const char>::FromOffset(block_->Text("Cues"))};
  AudioCueService cues(nullptr, &data);
  cues.SetDataBytes(sizeof(data));
  // No player service is registered here, so the service has no way to a ship. That is why the cue
  // with the key Cockpit lands on its own object too.
  ServiceRegistry finder;
  finder.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
  cues.BindServices(finder);
  ReadinessReporter reporter(true);
  ASSERT_TRUE(cues.ReadinessPhase2(reporter));
  // Before the start hook there is no object: a list plays nothing.
  cues.PlayCueList({{"Click", "Cockpit"}}, "");
  cues.OnActivated();
  ASSERT_NE(cues.Object(), nullptr);
  EXPECT_STREQ(cues.Object()->Name().Text(), "Cues");
  // Taken while the object exists, because Object() is null again after OnDeactivated and the
  // posts are matched by this id.
  const uint64_t own = cues.Object()->EngineId();
  // The counts start here, after the activation, so the one Click expected below is that of the
  // second list.
  ssnd::log::Mark("cues");
  cues.PlayCue("Beep", "Cockpit");
  cues.PlayCueList({{"Click", ""}, {"Tick", "Radar"}}, "");
  EXPECT_EQ(Posts("cues", "Beep", own), 1);
  EXPECT_EQ(Posts("cues", "Click", own), 1);
  EXPECT_EQ(Posts("cues", "Tick", own), 1);
  cues.OnDeactivated();
  EXPECT_EQ(cues.Object(), nullptr);
}

// The ship's emitters: the names it has (any case) and each post on them.
class CueEmitters final : public IAudioEmitterManager {
 public:
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char* name) const override {
    // Null counts as the empty name, which matches no emitter. The copy is put in lower case, so
    // Cockpit and cockpit are the same emitter.
    std::string lower = name != nullptr ? name : "";
    // The cast to unsigned char is needed because tolower is undefined for a negative char other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "cockpit" || lower == "hatch";
  }
  bool HasGroup(const char*) const override { return false; }
  // Keeps the emitter name as it was passed, not in lower case, so a test can see that the cue's
  // key arrives with its own spelling.
  void PostEvent(const char* emitter, const char* event) override {
    posts.push_back(std::string(emitter) + ":" + event);
  }
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char*) const override { return {}; }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return true; }
  std::vector<std::string> posts;
};
// The factory makes the ship's component from an owner and data only, so the fixture's emitters
// reach it through this global. It must be set before a ship is made.
CueEmitters* gCueEmitters = nullptr;

class CueShipServices final : public ComponentBase {
 public:
  CueShipServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAudioEmitterManager>(registry, gCueEmitters, clearing);
  }
};

class CuePlayers final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return GameObjectHandle(); }
  GameObjectHandle GetLocalShip() const override { return ship; }
  // An empty handle until a test assigns one, which is the case of a player without a ship.
  GameObjectHandle ship;
};

// The cue service beside a world that makes the player's ship.
class AudioCueShipTest : public GlobalAudioActivitiesTest {
 public:
  void SetUp() override {
    GlobalAudioActivitiesTest::SetUp();
    gCueEmitters = &emitters_;
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    prototype_ = std::make_unique<ObjectPrototype>("CueShip");
    ASSERT_TRUE(prototype_->AddComponent("CueShipServices"));
  }
  // Takes things down from the user to the used: the cue service, the ship's handle, then the
  // prototype, the factory, the system and the context. The global pointer is cleared after the
  // system, because RegisterInterfaces reads it when clearing as well.
  void TearDown() override {
    cues_.reset();
    players_.ship.Release();
    prototype_.reset();
    factory_.reset();
    system_.reset();
    context_.reset();
    gCueEmitters = nullptr;
    GlobalAudioActivitiesTest::TearDown();
  }
  // The player's ship, taken live or left before its going live.
  GameObjectHandle Ship(bool live) {
    GameObjectHandle ship = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(ship);
    if (object == nullptr || !live) return ship;
    object->GoLive();
    // The object may need several passes to become active. The limit of 20 passes, 20 x 0.016 =
    // 0.32 seconds of game time, ends the loop if it never does, so a caller that needs a live
    // ship must check the handle.
    for (int pass = 0; pass < 20 && !object->IsActive(); ++pass) system_->RunPass(0.016f);
    return ship;
  }
  AudioCueService& Cues() {
    // Kept in a member because the service is given its address and is used after this method
    // returns.
    data_ = AudioCueServiceData{Ptr32<const char>::FromOffset(block_->Text("Cues"))};
    cues_ = std::make_unique<AudioCueService>(nullptr, &data_);
    cues_->SetDataBytes(sizeof(data_));
    // This registry is gone when the method returns, so the service has to take the pointers it
    // needs during BindServices.
    ServiceRegistry finder;
    finder.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
    finder.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
    cues_->BindServices(finder);
    return *cues_;
  }

  CueEmitters emitters_;
  CuePlayers players_;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::unique_ptr<ObjectPrototype> prototype_;
  // A member, so the type exists before SetUp adds a component to the prototype by this same name.
  ComponentType<CueShipServices> shipType_{"CueShipServices", 2};
  AudioCueServiceData data_{};
  std::unique_ptr<AudioCueService> cues_;
};

TEST_F(AudioCueShipTest, ACueWithAKeyTheShipHasPlaysOnThatEmitterAndEveryOtherOnTheServicesObject) {
  players_.ship = Ship(true);
  // Without a live ship each cue would go to the service's own object, so the cases below would
  // not test the emitters.
  ASSERT_TRUE(players_.ship.IsLive());
  AudioCueService& cues = Cues();
  ReadinessReporter reporter(true);
  ASSERT_TRUE(cues.ReadinessPhase2(reporter));
  // Before the start hook a list plays nowhere, not even on the ship.
  cues.PlayCueList({{"Early", "Cockpit"}}, "");
  EXPECT_TRUE(emitters_.posts.empty());
  cues.OnActivated();
  ASSERT_NE(cues.Object(), nullptr);
  const uint64_t own = cues.Object()->EngineId();
  struct Case {
    const char* what;
    std::vector<IAudioCueService::Cue> list;  // empty: one PlayCue of `event` and `key`
    const char* event;
    const char* key;
    const char* defaultKey;
    std::vector<std::string> onShip;
    std::vector<const char*> onOwn;
  };
  const Case cases[] = {
      {"a key the ship has", {}, "Beep", "Cockpit", "", {"Cockpit:Beep"}, {}},
      {"its case does not count", {}, "Beep", "cockpit", "", {"cockpit:Beep"}, {}},
      {"a key the ship lacks", {}, "Beep", "Radar", "", {}, {"Beep"}},
      {"no key", {}, "Beep", "", "", {}, {"Beep"}},
      {"a list: own keys, the default for an empty one, a key the ship lacks",
       {{"Click", ""}, {"Tick", "Radar"}, {"Tock", "Hatch"}},
       nullptr,
       nullptr,
       "Cockpit",
       {"Cockpit:Click", "Hatch:Tock"},
       {"Tick"}},
      {"a list with no default", {{"Click", ""}, {"Tock", "Hatch"}}, nullptr, nullptr, "", {"Hatch:Tock"}, {"Click"}},
  };
  // In the long list Click has no key and takes the default Cockpit, Tock goes to its own key
  // Hatch, and Tick asks for Radar, which the ship lacks, so it falls to the service's object. The
  // default does not replace a key that is given but not found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emitters_.posts.clear();
    ssnd::log::Mark("cue");
    // The list cases leave event and key null, so those two may be read only in this branch.
    if (c.list.empty()) {
      cues.PlayCue(oStringA(c.event), oStringA(c.key));
    } else {
      cues.PlayCueList(c.list, oStringA(c.defaultKey));
    }
    EXPECT_EQ(emitters_.posts, c.onShip);
    // All four names are checked in each case, so a cue played on the ship is also shown not to
    // play a second time on the service's object.
    for (const char* event : {"Beep", "Click", "Tick", "Tock"}) {
      const bool expected = std::find_if(c.onOwn.begin(), c.onOwn.end(),
                                         [event](const char* e) { return std::string(e) == event; }) != c.onOwn.end();
      EXPECT_EQ(Posts("cue", event, own), expected ? 1 : 0) << event;
    }
  }
  cues.OnDeactivated();
}

TEST_F(AudioCueShipTest, AShipNotYetLiveHasNoEmittersForTheCues) {
  players_.ship = Ship(false);
  // The handle is set but its object has not gone live. Both keys below are ones HasEmitter would
  // accept, so only the state of the ship can send the cues to the service's object.
  ASSERT_TRUE(players_.ship.IsSet());
  AudioCueService& cues = Cues();
  cues.OnActivated();
  ASSERT_NE(cues.Object(), nullptr);
  const uint64_t own = cues.Object()->EngineId();
  ssnd::log::Mark("cue");
  cues.PlayCue(oStringA("Beep"), oStringA("Cockpit"));
  cues.PlayCueList({{"Click", "Hatch"}}, oStringA());
  EXPECT_TRUE(emitters_.posts.empty());
  EXPECT_EQ(Posts("cue", "Beep", own), 1);
  EXPECT_EQ(Posts("cue", "Click", own), 1);
  cues.OnDeactivated();
}

TEST(AudioStubComponentTest, OffersItsInterfaceUntilCleared) {
  AudioStubComponent stub(nullptr, nullptr);
  ServiceRegistry registry;
  stub.RegisterInterfaces(registry, false);
  auto* offered = static_cast<IAudioStub*>(registry.FindNewest(InterfaceIdFor<IAudioStub>()));
  // The registry is searched by interface, so the pointer it holds must be that of the interface
  // part of the stub, which need not equal the address of the whole object.
  ASSERT_EQ(offered, static_cast<IAudioStub*>(&stub));
  stub.RegisterInterfaces(registry, true);
  EXPECT_EQ(registry.FindNewest(InterfaceIdFor<IAudioStub>()), nullptr);
}

}  // namespace
