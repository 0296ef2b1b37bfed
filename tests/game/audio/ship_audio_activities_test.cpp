// The breathing mask: the life-support module's oxygen time as the
// description's global RTPC every frame while it runs, nothing without the
// module or the RTPC name, no sound without the mask's item; with the item,
// its sound object on the audio service, the event started and stopped. The hyperspace
// effects activity. On a live exit object: the velocity
// RTPCs (each axis limited to [-1, 1], the largest of them), skipped at
// dt 0 and without a global audio object nothing is posted. On the audio
// service: "ExitProp"'s begin posted once per run, its value every frame,
// the end at the stop only after a begin.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/component_type.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/game_services.h"
#include "game/audio/flight_transition_state.h"
#include "game/audio/ship_audio_activities.h"
#include "game/interfaces/breathing_mask.h"
#include "game/interfaces/location_state.h"
#include "game/interfaces/placement.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/game/audio/audio_item.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace {

// Runs the two audio activities without the game around them. Each fixture builds a fake owner
// whose LookupInterface hands out the services, and an ArenaDataBlock for the activity's
// description words. A test starts the activity, runs frames by calling a hub's Run, reads what
// reached the audio side, then stops it and reads again. Two fixtures record RTPC lines as text,
// the other two run the audio service and count PostEvent lines in its log since a mark. Arena
// data, object handles and item handles are let go at fixed points of the teardown, before what
// they rest on is gone.
class ExitMarker final : public ComponentBase, public IPlacement {
 public:
  ExitMarker(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlacement>(registry, this, clearing);
  }
  const oMatrix44* GetWorldMatrix() const override { return &world; }
  oMatrix44 world = oMatrix44::Identity();
};

class ExitLocation final : public ILocationState {
 public:
  GameObjectHandle GetExitObject() const override { return exit; }
  GameObjectHandle exit;
};

class EffectsOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The result is a void pointer, so the fake location is turned into ILocationState* first; the
  // caller casts straight back to that interface. A member left null answers null, which is how a
  // test takes a service away: params stays null until a test sets it.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<AudioUpdateHubC>()) return hub;
    if (id == InterfaceIdFor<ILocationState>()) return static_cast<ILocationState*>(location);
    if (id == InterfaceIdFor<IAudioService>()) return audio;
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  AudioUpdateHubC* hub = nullptr;
  ExitLocation* location = nullptr;
  IAudioService* audio = nullptr;
  GenericParamTable* params = nullptr;
  ActivityDataSpan span;
};

// The description: the record of the four velocity RTPC names.
const uint32_t* Describe(ArenaDataBlock& data) {
  // The record of names is written first because the description stores its arena offset. Word 0
  // of the result is the class key, word 1 the offset of the four names.
  const uint32_t* names =
      data.Words({data.Text("exit_x"), data.Text("exit_y"), data.Text("exit_z"), data.Text("exit_m")});
  return data.Words({AudioHyperspaceEffectsControl::kClassKey, ResourceArena::Get()->OffsetOf(names)});
}

class HyperspaceVelocityTest : public object_test::ObjectWorld {
 protected:
  // The symbol table is taken before the world is set up and given back in TearDown after the
  // world has ended, so it outlives whatever the world makes.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    owner_.hub = &hub_;
    owner_.location = &location_;
    owner_.audio = &audio_;
    owner_.span = data_->Span();
  }
  // Drops the exit handle and the data block in the base's hook. TearDown would be too late, as it
  // calls ObjectWorld::TearDown first.
  void BeforeArenaStops() override {
    location_.exit = GameObjectHandle();
    data_.reset();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // Builds an object with one ExitMarker, takes it live, waits until it is active and points
  // location_ at it, which is where the activity finds the exit. IPlacement is the second base of
  // ExitMarker, so the looked-up void pointer goes to IPlacement* first and then down to the
  // component. Null when no object was created.
  ExitMarker* MakeExit() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Exit"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("ExitMarker"));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object == nullptr) return nullptr;
    object->GoLive();
    PassUntil([object] { return object->IsActive(); });
    location_.exit = object->Handle();
    return static_cast<ExitMarker*>(static_cast<IPlacement*>(object->LookupInterface(InterfaceIdFor<IPlacement>())));
  }
  // Takes the recorded "name=value" lines and leaves the recorder empty, so each call sees what
  // was set since the last one. "exit_z=-1.000000" becomes {"exit_z", -1}; a name set twice keeps
  // its later value.
  std::map<std::string, float> Rtpcs() {
    std::map<std::string, float> last;
    for (const std::string& line : std::exchange(audio_.rtpcs, {})) {
      const size_t eq = line.find('=');
      last[line.substr(0, eq)] = std::stof(line.substr(eq + 1));
    }
    return last;
  }
  void Frame(float dt) { hub_.Run(&dt); }

  // Ties the class to the name that MakeExit gives to its prototype; being a member, it exists
  // before any test body runs.
  ComponentType<ExitMarker> markerType_{"ExitMarker", 2};
  std::unique_ptr<ArenaDataBlock> data_;
  AudioUpdateHubC hub_;
  ExitLocation location_;
  audio_test::RecordingAudio audio_;
  EffectsOwner owner_;
};

TEST_F(HyperspaceVelocityTest, TheExitObjectsVelocityGivesEachAxisWithinOneAndTheLargest) {
  ExitMarker* exit = MakeExit();
  ASSERT_NE(exit, nullptr);
  // Placed before Start, so the first frame has a position to measure from.
  exit->world.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
  const uint32_t* block = Describe(*data_);
  AudioHyperspaceEffectsControl effects(&owner_, block, 2);
  EXPECT_STREQ(effects.TypeName(), "AudioHyperspaceEffectsControl");
  effects.Start();
  EXPECT_TRUE(effects.InUpdateList());
  struct Step {
    float dt;
    oVector4 position;
    std::map<std::string, float> rtpcs;
    const char* what;
  };
  // First step: z goes from 30 to 28.5 in 0.5 s, -3 a second, limited to -1; exit_m is 1, so the
  // largest is taken without its sign. Last step: x is measured from 10 and not from the 50 of the
  // dt 0 frame, which would have given 0.25 instead of 1; y falls by 0.5 in one second.
  const Step steps[] = {
      {0.5f,
       oVector4(10.0f, 20.0f, 28.5f, 1.0f),
       {{"exit_x", 0.0f}, {"exit_y", 0.0f}, {"exit_z", -1.0f}, {"exit_m", 1.0f}},
       "-3 units a second along z"},
      {0.0f, oVector4(50.0f, 20.0f, 28.5f, 1.0f), {}, "dt 0: nothing set"},
      {1.0f,
       oVector4(50.25f, 19.5f, 28.5f, 1.0f),
       {{"exit_x", 1.0f}, {"exit_y", -0.5f}, {"exit_z", 0.0f}, {"exit_m", 1.0f}},
       "measured from the last frame that set them (40.25 along x: limited to 1)"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    exit->world.translation = step.position;
    Frame(step.dt);
    // The whole map is compared, so a name too many fails as well. The owner has no parameter
    // table here, which is why the exit prop's RTPC is not among the expected ones.
    EXPECT_EQ(Rtpcs(), step.rtpcs);
  }
  effects.Stop();
  EXPECT_FALSE(effects.InUpdateList());
  Frame(0.5f);
  EXPECT_TRUE(audio_.rtpcs.empty()) << "stopped";
}

TEST_F(HyperspaceVelocityTest, AnExitObjectThatIsGoneSetsNoVelocity) {
  GenericParamTable params;
  *params.GetOrInsertFloat(AudioHyperspaceEffectsControl::kParamName) = 0.5f;
  // location_.exit stays empty in this test, so the four velocity names must be missing from the
  // map while the parameter's 0.5 still arrives.
  owner_.params = &params;
  const uint32_t* block = Describe(*data_);
  AudioHyperspaceEffectsControl effects(&owner_, block, 2);
  effects.Start();
  Frame(0.5f);
  EXPECT_EQ(Rtpcs(), (std::map<std::string, float>{{"hyperspace_exit_prop", 0.5f}}));
  EXPECT_TRUE(effects.BeginPosted()) << "no global audio object: the post does nothing";
  effects.Stop();
}

class HyperspaceExitPropTest : public audio_test::AudioServiceTest {
 protected:
  // The data block needs a started arena, and owner_.audio can take its pointer only once the base
  // has made service_. TearDown undoes the steps in reverse: data, arena, service, symbols.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    AudioServiceTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    data_ = std::make_unique<ArenaDataBlock>();
    StartAndActivate();
    owner_.hub = &hub_;
    owner_.location = &location_;
    owner_.audio = service_.get();
    owner_.span = data_->Span();
  }
  void TearDown() override {
    data_.reset();
    ResourceArena::Stop();
    AudioServiceTest::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // Counts the posts of one event on the global audio object. The object comes with a reference
  // that must be released once its id is read. The trailing space in the prefix keeps an id of 1
  // from matching a line with 12, and rfind at position 0 is a starts-with test.
  int Posts(const char* mark, const char* event) {
    AudioObject* global = service_->GetGlobalAudioObject();
    const uint64_t id = global->EngineId();
    global->Release();
    int n = 0;
    for (const std::string& line : ssnd::log::LinesSince(mark)) {
      n += line.rfind(audio_test::Line("PostEvent", {audio_test::H(event), id}) + " ", 0) == 0;
    }
    return n;
  }
  // Reads the value back from the sound engine. It starts at -1, outside the 0 to 0.8 the test
  // writes, so an RTPC that was not written shows up.
  float Global(const char* name) {
    float value = -1.0f;
    EXPECT_EQ(ssnd::engine::GetRTPCValue(audio_test::H(name), ssnd::kGlobalObject, &value), ssnd::kSuccess);
    return value;
  }
  void Frame(float dt) { hub_.Run(&dt); }

  std::unique_ptr<ArenaDataBlock> data_;
  AudioUpdateHubC hub_;
  ExitLocation location_;
  EffectsOwner owner_;
};

TEST_F(HyperspaceExitPropTest, TheBeginIsPostedOncePerRunAndTheEndOnlyAfterIt) {
  GenericParamTable params;
  owner_.params = &params;
  const uint32_t* block = Describe(*data_);
  AudioHyperspaceEffectsControl effects(&owner_, block, 2);

  // The table is there but has no entry for the parameter yet, which is a different case from a
  // null params.
  ssnd::log::Mark("no parameter");
  effects.Start();
  Frame(0.1f);
  effects.Stop();
  EXPECT_EQ(Posts("no parameter", "hyperspace_exit_prop_b"), 0);
  EXPECT_EQ(Posts("no parameter", "hyperspace_exit_prop_e"), 0) << "no begin, no end";

  // This points at the table's own entry, so a write through it is what the activity reads in the
  // next frame.
  float* value = params.GetOrInsertFloat(AudioHyperspaceEffectsControl::kParamName);
  // The second pass proves that Stop clears the begin: were it kept, run 1 would count no begin.
  // The mark set in each pass starts the count again from 0.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ssnd::log::Mark("run");
    *value = 0.0f;
    effects.Start();
    Frame(0.1f);
    EXPECT_EQ(Posts("run", "hyperspace_exit_prop_b"), 0) << "not above 0 yet";
    // The value rises above 0 twice, at 0.4 and at 0.8, with a 0 between them that must not end or
    // restart the prop.
    for (float v : {0.4f, 0.0f, 0.8f}) {
      *value = v;
      Frame(0.1f);
      EXPECT_FLOAT_EQ(Global("hyperspace_exit_prop"), v);
    }
    EXPECT_EQ(Posts("run", "hyperspace_exit_prop_b"), 1) << "rising, falling and rising again";
    EXPECT_EQ(Posts("run", "hyperspace_exit_prop_e"), 0);
    effects.Stop();
    EXPECT_EQ(Posts("run", "hyperspace_exit_prop_e"), 1);
    EXPECT_FALSE(effects.BeginPosted());
  }
}

class OxygenSupply final : public ComponentBase, public ILifeSupport {
 public:
  OxygenSupply(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILifeSupport>(registry, this, clearing);
  }
  bool IsWorking() const override { return true; }
  float GetOxygenTimeLeft() const override { return seconds; }
  float seconds = 300.0f;
};

// The two lists run in parallel: the index found in names is used on modules, so both must be
// filled together, as AddModule does. GetModuleHandle expects an index from 0 to
// GetLastModuleIndex(), which is -1 while there are no modules.
class NamedModules final : public IModuleProvider {
 public:
  int32_t GetModuleIndex(const char* name) const override {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return static_cast<int32_t>(i);
    }
    return -1;
  }
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()) - 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override { return modules[static_cast<size_t>(index)]; }
  std::vector<std::string> names;
  std::vector<GameObjectHandle> modules;
};

// Overrides nothing and so answers with the interface's own GetItem, which the tests rely on to
// mean no item.
class MaskWithoutItem final : public IBreathingMask {};

class MaskOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // No update hub is offered here, unlike in EffectsOwner: this activity takes its frames from
  // gFrameUpdateHub, which Frame runs.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IModuleProvider>()) return static_cast<IModuleProvider*>(modules);
    if (id == InterfaceIdFor<IBreathingMask>()) return static_cast<IBreathingMask*>(mask);
    if (id == InterfaceIdFor<IAudioService>()) return audio;
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  NamedModules* modules = nullptr;
  IBreathingMask* mask = nullptr;
  IAudioService* audio = nullptr;
  ActivityDataSpan span;
};

class MaskControlTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    owner_.modules = &modules_;
    owner_.mask = &mask_;
    owner_.audio = &audio_;
    owner_.span = data_->Span();
  }
  void BeforeArenaStops() override {
    modules_.modules.clear();
    data_.reset();
  }
  // Gives every module an OxygenSupply whatever its name, so the name alone decides which one the
  // activity reads. The lists are extended only after the object is active.
  OxygenSupply* AddModule(const char* name) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent("OxygenSupply"));
    GameObject* object = GameObject::FromHandle(Create(*prototypes_.back()));
    if (object == nullptr) return nullptr;
    object->GoLive();
    PassUntil([object] { return object->IsActive(); });
    modules_.names.push_back(name);
    modules_.modules.push_back(object->Handle());
    return static_cast<OxygenSupply*>(
        static_cast<ILifeSupport*>(object->LookupInterface(InterfaceIdFor<ILifeSupport>())));
  }
  // Word 0 the event name, word 1 the RTPC name (0: none).
  const uint32_t* Describe(const char* rtpc) {
    return data_->Words(
        {AudioMaskControl::kClassKey, data_->Text("mask_breath"), rtpc != nullptr ? data_->Text(rtpc) : 0});
  }
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  ComponentType<OxygenSupply> supplyType_{"OxygenSupply", 4};
  std::unique_ptr<ArenaDataBlock> data_;
  NamedModules modules_;
  MaskWithoutItem mask_;
  audio_test::RecordingAudio audio_;
  MaskOwner owner_;
};

TEST_F(MaskControlTest, TheLifeSupportModulesOxygenTimeIsTheRtpcEveryFrameWhileItRuns) {
  // Puts another module at index 0. It has an oxygen supply of 300 s too, so the 42.5 and 0 below
  // can come only from the module found by name.
  AddModule("Cockpit");
  OxygenSupply* supply = AddModule("LifeSupport");
  ASSERT_NE(supply, nullptr);
  AudioMaskControl mask(&owner_, Describe("mask_oxygen"), 3);
  EXPECT_STREQ(mask.TypeName(), "AudioMaskControl");
  mask.Start();
  EXPECT_TRUE(mask.InUpdateList());
  EXPECT_EQ(mask.Event(), nullptr) << "the mask has no item: no sound object, no event";
  for (float seconds : {300.0f, 42.5f, 0.0f}) {
    supply->seconds = seconds;
    Frame(0.1f);
  }
  // Three frames give exactly three lines in order; the empty supply is sent as 0 and not left
  // out.
  EXPECT_EQ(audio_.rtpcs,
            (std::vector<std::string>{"mask_oxygen=300.000000", "mask_oxygen=42.500000", "mask_oxygen=0.000000"}));
  mask.Stop();
  EXPECT_FALSE(mask.InUpdateList());
  Frame(0.1f);
  EXPECT_EQ(audio_.rtpcs.size(), 3u) << "nothing after the stop";
}

TEST_F(MaskControlTest, WithoutTheModuleOrTheRtpcNameTheMaskIsSilent) {
  struct Case {
    bool withModule;
    const char* rtpc;
    bool subscribed;
  };
  // A missing module is met frame by frame, so the activity still subscribes. Without an RTPC name
  // there is nothing to send, so it does not subscribe at all.
  for (const Case& c : {Case{false, "mask_oxygen", true}, Case{true, nullptr, false}}) {
    SCOPED_TRACE(c.withModule ? "no RTPC name" : "no life-support module");
    if (c.withModule && modules_.modules.empty()) AddModule("LifeSupport");
    AudioMaskControl mask(&owner_, Describe(c.rtpc), 3);
    mask.Start();
    EXPECT_EQ(mask.InUpdateList(), c.subscribed);
    Frame(0.1f);
    EXPECT_TRUE(audio_.rtpcs.empty());
    mask.Stop();
  }
}

class ItemMask final : public IBreathingMask {
 public:
  ItemHandle GetItem() const override { return item; }
  ItemHandle item;
};

class MaskSoundTest : public audio_test::AudioServiceTest {
 protected:
  void SetUp() override {
    AudioServiceTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    data_ = std::make_unique<ArenaDataBlock>();
    item_ = std::make_unique<audio_test::AudioItem>("Breathing Mask", "Mask");
    StartAndActivate();
    mask_.item = item_->Handle();
    owner_.modules = &modules_;
    owner_.mask = &mask_;
    owner_.audio = service_.get();
    owner_.span = data_->Span();
  }
  // The mask's handle is dropped before the item it refers to, and the data block before the arena
  // stops.
  void TearDown() override {
    mask_.item = ItemHandle();
    item_.reset();
    data_.reset();
    ResourceArena::Stop();
    AudioServiceTest::TearDown();
  }
  // Matches the event's hash alone, whatever object it was posted on, since the mask's sound
  // object has an id the test does not know beforehand.
  size_t Posts(const char* mark, const char* event) const {
    size_t n = 0;
    for (const std::string& line : ssnd::log::LinesSince(mark)) {
      n += line.rfind("PostEvent " + std::to_string(audio_test::H(event)) + " ", 0) == 0;
    }
    return n;
  }

  std::unique_ptr<ArenaDataBlock> data_;
  std::unique_ptr<audio_test::AudioItem> item_;
  NamedModules modules_;
  ItemMask mask_;
  MaskOwner owner_;
};

TEST_F(MaskSoundTest, TheMasksItemGivesTheSoundObjectWhoseEventPlaysUntilTheStop) {
  // Word 2 is 0, so there is no RTPC name and the sound has to work without any frame. The events
  // expected below are the name from word 1 with "_b_" or "_e_" and the item's "Mask".
  const uint32_t* block = data_->Words({AudioMaskControl::kClassKey, data_->Text("mask_breath"), 0});
  const size_t objects = service_->LiveObjectCount();
  ssnd::log::Mark("start");
  AudioMaskControl mask(&owner_, block, 3);
  mask.Start();
  ASSERT_NE(mask.Event(), nullptr);
  EXPECT_EQ(service_->LiveObjectCount(), objects + 1) << "the mask's own sound object";
  AudioObject* object = mask.Sound().GetAudioObject();
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->Name().Text(), "Mask");
  // GetAudioObject handed out a reference. If it were kept, the object would survive the stop and
  // the live count at the end would be one too high.
  object->Release();
  EXPECT_EQ(Posts("start", "mask_breath_b_Mask"), 1u);
  EXPECT_FALSE(mask.InUpdateList()) << "no RTPC name: no frame work";

  ssnd::log::Mark("stop");
  mask.Stop();
  EXPECT_EQ(mask.Event(), nullptr);
  EXPECT_EQ(mask.Sound().GetAudioObject(), nullptr);
  EXPECT_EQ(Posts("stop", "mask_breath_e_Mask"), 1u);
  EXPECT_EQ(service_->LiveObjectCount(), objects) << "the object goes with the event's last reference";
}

}  // namespace
