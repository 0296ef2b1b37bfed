// The global event control's posts on the global object (each begin ends
// both modes first) and its listener; its waits; the speaker configuration's
// masks and the RTPC it sets; the null component; the system faction's
// allegiance rules, its conditions and the visited systems.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systemscene/system_scene_interface.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/global_audio_components.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/location_state.h"
#include "platform/sound/ssnd_engine.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace {

using audio_test::H;

// Writes down each callback in the order it comes. The interface has callbacks for mode X, event 2
// and event 3 only, so mode Y, the ending of the modes and event 1 leave the list empty.
class CountingListener final : public IAudioGlobalEventListener {
 public:
  void OnModeXBegun() override { heard.push_back("modeX"); }
  void OnEvent3Posted() override { heard.push_back("event3"); }
  void OnEvent2Posted() override { heard.push_back("event2"); }
  std::vector<std::string> heard;
};

class AudioGlobalEventControlTest : public audio_test::AudioServiceTest {
 public:
  void SetUp() override {
    AudioServiceTest::SetUp();
    symbols_ = oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(1024);
    // Puts the text in the arena and wraps its offset, since the data refers to its names by
    // 32-bit offsets and not by plain pointers.
    auto text = [this](const char* t) { return Ptr32<const char>::FromOffset(block_->Text(t)); };
    data_.parameterName = text("GlobalLevel");
    data_.conditionName = text("PlayerInDanger");
    // The modes are given by their stem alone. The control adds the ending itself: Danger becomes
    // Danger_b for the begin and Danger_e for the end. The events below are posted under the names
    // as they stand.
    data_.modeX = text("Danger");
    data_.modeY = text("Calm");
    data_.event1 = text("Ping");
    data_.event2 = text("Chime");
    data_.event3 = text("Alarm");
    StartAndActivate();
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
  }
  void TearDown() override {
    // The control goes first, since it was given the data whose names lie in the block; the block
    // in turn must go before the arena stops.
    control_.reset();
    block_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
    AudioServiceTest::TearDown();
  }
  void Make() {
    control_ = std::make_unique<AudioGlobalEventControl>(nullptr, &data_);
    control_->SetDataBytes(sizeof(data_));
    // The services are bound before the activation, so the control has them when its start hook
    // runs.
    control_->BindServices(services_);
    control_->OnActivated();
  }
  // The events posted on the global object since the mark, in order.
  std::vector<std::string> Posted(const char* mark, const std::vector<const char*>& names) {
    AudioObject* global = service_->GetGlobalAudioObject();
    const uint64_t id = global->EngineId();
    global->Release();
    std::vector<std::string> posted;
    // The log lines form the outer loop, so the result follows the order of the posts and not that
    // of the names. Events that are not in names are left out, and a name posted twice appears
    // twice.
    for (const std::string& line : ssnd::log::LinesSince(mark)) {
      for (const char* name : names) {
        if (line.rfind(audio_test::Line("PostEvent", {H(name), id}) + " ", 0) == 0) posted.push_back(name);
      }
    }
    return posted;
  }

  oSymbolTable* symbols_ = nullptr;
  std::unique_ptr<ArenaDataBlock> block_;
  AudioGlobalEventData data_{};
  std::unique_ptr<AudioGlobalEventControl> control_;
};

TEST_F(AudioGlobalEventControlTest, EachBeginEndsBothModesAndTheListenerHearsThree) {
  Make();
  CountingListener listener;
  const std::vector<const char*> names = {"Danger_b", "Danger_e", "Calm_b", "Calm_e", "Ping", "Chime", "Alarm"};
  // Each step holds the exact posts in order. Mode Y comes first, when no mode is on, and still
  // expects Danger_e, Calm_e and then Calm_b: the ends are posted without regard to what was
  // begun, and before the new begin.
  const struct {
    const char* what;
    void (*call)(IAudioGlobalEventControl&);
    std::vector<std::string> posted;
    std::vector<std::string> heard;
  } steps[] = {
      {"mode Y", [](IAudioGlobalEventControl& c) { c.BeginModeY(); }, {"Danger_e", "Calm_e", "Calm_b"}, {}},
      {"mode X", [](IAudioGlobalEventControl& c) { c.BeginModeX(); }, {"Danger_e", "Calm_e", "Danger_b"}, {"modeX"}},
      {"end", [](IAudioGlobalEventControl& c) { c.EndModes(); }, {"Danger_e", "Calm_e"}, {}},
      {"event 1", [](IAudioGlobalEventControl& c) { c.PostEvent1(); }, {"Ping"}, {}},
      {"event 2", [](IAudioGlobalEventControl& c) { c.PostEvent2(); }, {"Chime"}, {"event2"}},
      {"event 3", [](IAudioGlobalEventControl& c) { c.PostEvent3(); }, {"Alarm"}, {"event3"}},
  };
  control_->SetListener(&listener);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    listener.heard.clear();
    // Each step sets its own mark, so the posts of the steps before it are not counted.
    ssnd::log::Mark(s.what);
    s.call(*control_);
    EXPECT_EQ(Posted(s.what, names), s.posted);
    EXPECT_EQ(listener.heard, s.heard);
  }
  // Without a listener the operations only post.
  control_->ClearListener();
  // The last step left event3 in the list, and the check for an empty list at the end would fail
  // on it.
  listener.heard.clear();
  ssnd::log::Mark("alone");
  control_->BeginModeX();
  control_->PostEvent3();
  EXPECT_EQ(Posted("alone", names), (std::vector<std::string>{"Danger_e", "Calm_e", "Danger_b", "Alarm"}));
  EXPECT_TRUE(listener.heard.empty());
}

TEST_F(AudioGlobalEventControlTest, PhaseTwoWaitsForTheAudioServiceAndTheConditions) {
  // This control is made without Make, so it starts with no services at all. They are then added
  // one by one to show which is waited for: first the audio service, then the condition manager.
  AudioGlobalEventControl alone(nullptr, &data_);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(alone.ReadinessPhase2(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("IAudioService"), std::string::npos);
  ServiceRegistry onlyAudio;
  onlyAudio.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
  alone.BindServices(onlyAudio);
  ReadinessReporter second(true);
  EXPECT_FALSE(alone.ReadinessPhase2(second));
  EXPECT_NE(std::string(second.Text().Text()).find("IAudioConditionManager"), std::string::npos);
  // The fixture's services hold both interfaces, and binding them replaces the smaller set bound
  // before.
  alone.BindServices(services_);
  ReadinessReporter third(true);
  EXPECT_TRUE(alone.ReadinessPhase2(third));
}

TEST(AudioSpeakerConfig, MasksGiveModesAndOnlySurroundSetsTheRtpc) {
  const struct {
    uint32_t mask;
    int32_t previous, mode;
  } cases[] = {
      {3, 3, 1},   {15, 0, 1},   {8, 3, 0}, {12, 2, 0}, {51, 3, 2}, {63, 3, 2},
      {259, 1, 2}, {1599, 0, 2}, {4, 3, 3}, {4, 2, 2},  {0, 1, 1},  {1600, 0, 0},
  };
  // In the first eight rows the mode differs from the previous one, so it must come from the mask.
  // In the last four, with masks 4, 0 and 1600, the previous mode comes back unchanged: mask 4
  // gives 3 after 3 and 2 after 2. The neighbours 1599 and 1600 fall on different sides.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(AudioSpeakerConfig::ModeOf(c.mask, c.previous), c.mode);
  }

  // This test has no fixture, so it starts and stops the arena itself. The inner braces end the
  // block's life before the stop.
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  {
    ArenaDataBlock block(256);
    // The third word is the arena offset of the RTPC's name, which the component reads from there.
    // The size set below is that of all three words, 12 bytes.
    const uint32_t words[3] = {0, 0, block.Text("SurroundSpeakers")};
    audio_test::RecordingAudio audio;
    ServiceRegistry services;
    services.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio));
    AudioSpeakerConfig config(nullptr, words);
    config.SetDataBytes(sizeof(words));
    ReadinessReporter waiting(true);
    EXPECT_FALSE(config.ReadinessPhase2(waiting));
    config.BindServices(services);
    ReadinessReporter ready(true);
    EXPECT_TRUE(config.ReadinessPhase2(ready));
    // The stand-in kit's output is stereo.
    config.OnActivated();
    // The expected mode is worked out from the same mask the component reads, with 3 as the
    // previous mode. The next line then fixes the result to stereo, so that the two cannot agree
    // on some other mode.
    EXPECT_EQ(config.SpeakerMode(), AudioSpeakerConfig::ModeOf(ssnd::engine::GetSpeakerConfiguration(), 3));
    EXPECT_EQ(config.SpeakerMode(), AudioSpeakerConfig::kStereo);
    // Stereo does not leave the RTPC alone: it is set once, to 0.
    EXPECT_EQ(audio.rtpcs, (std::vector<std::string>{"SurroundSpeakers=0.000000"}));
  }
  ResourceArena::Stop();
}

// --- AudioSystemFaction ---

class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  bool IsInGameState() const override { return inGame; }
  // True at first, so a test that does not touch it runs as in the game.
  bool inGame = true;
};

class Scene final : public ISystemScene {
 public:
  void GetDistanceToSystem(oVector4*, const SystemRequestRef&, uint32_t) const override {}
  float GetCoreFocus(const oMatrix44&) const override { return 0.0f; }
  double GetGalacticCoreDistance(oVector3d*) const override { return 0.0; }
  // Gives the address of the member and not a copy, so record must be filled in before the faction
  // reads it, which SetUp does.
  const BodyFrameLocation* GetSystemAddress() const override { return &record; }
  BodyFrameLocation record;
};

class LocationState final : public ILocationState {
 public:
  oStringA GetAllegianceName() const override { return oStringA(allegiance.c_str()); }
  oStringA GetControllingFactionName() const override { return oStringA(controlling.c_str()); }
  float GetAllegianceMeasure() const override { return measure; }
  // The names are built from these strings at each call, so a test can change them between cases
  // without registering the object again.
  std::string allegiance, controlling;
  float measure = 0.0f;
};

class SystemFactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    symbols_ = oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(512);
    context_ = std::make_unique<AudioConditionContext>(nullptr, nullptr);
    // The context is attached and brought through its second readiness phase before the faction is
    // bound to it, because the faction reports its value there.
    context_->OnAttached();
    ReadinessReporter reporter(true);
    ASSERT_TRUE(context_->ReadinessPhase2(reporter));
    // Independent systems: "Harbour Guild" or "Free Crews" make them 3,
    // "Dockers" 0; otherwise the measure decides at 0.6.
    const uint32_t firstNames[2] = {block_->Text("Harbour Guild"), block_->Text("free crews")};
    const uint32_t secondNames[1] = {block_->Text("Dockers")};
    // The lists of names must lie in the arena too, not on the stack, since the table below refers
    // to them by arena offset.
    const uint32_t* first = block_->Words({firstNames[0], firstNames[1]});
    const uint32_t* second = block_->Words({secondNames[0]});
    // Two entries of three words each: the value, the offset of the list of names and its length.
    // So {3, first, 2} gives 3 for either of two names, and {0, second, 1} gives 0 for one.
    const uint32_t* table =
        block_->Words({3, ResourceArena::Get()->OffsetOf(first), 2, 0, ResourceArena::Get()->OffsetOf(second), 1});
    data_.overrides = Ptr32<const StationGovernmentOverride>::FromOffset(ResourceArena::Get()->OffsetOf(table));
    // Must equal the number of entries in the table, here six words divided by three.
    data_.overrideCount = 2;
    data_.threshold = 0.6f;
    // The top nine bits are the body part. Without them the address is 0x12345, the form in which
    // the faction passes the system on to the context.
    scene_.record.bodyAddress = 0xFF80000000012345ull;
    services_.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(context_.get()));
    services_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
    services_.Register(InterfaceIdFor<ISystemScene>(), static_cast<ISystemScene*>(&scene_));
    services_.Register(InterfaceIdFor<ILocationState>(), static_cast<ILocationState*>(&location_));
  }
  void TearDown() override {
    faction_.reset();
    context_.reset();
    block_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  AudioSystemFaction& Make() {
    // Each call replaces the faction of the case before, so every case starts from one that has
    // not been activated.
    faction_ = std::make_unique<AudioSystemFaction>(nullptr, &data_);
    faction_->SetDataBytes(sizeof(data_));
    faction_->BindServices(services_);
    return *faction_;
  }

  oSymbolTable* symbols_ = nullptr;
  std::unique_ptr<ArenaDataBlock> block_;
  std::unique_ptr<AudioConditionContext> context_;
  AudioSystemFactionData data_{};
  Flow flow_;
  Scene scene_;
  LocationState location_;
  ServiceRegistry services_;
  std::unique_ptr<AudioSystemFaction> faction_;
};

TEST_F(SystemFactionTest, AllegianceFromTheLocationAndItsFallBacks) {
  struct Case {
    const char* name;
    bool inGame;
    const char* allegiance;
    const char* controlling;
    float measure;
    int32_t value;
  };
  // The system's own faction data has no entries: its rule gives 2.
  const Case cases[] = {
      {"0 as named", true, "Rivirerovi", "Dockers", 0.0f, 0},
      {"1, any case", true, "reveduze", "", 0.0f, 1},
      {"2 as named", true, "Anarchy", "", 0.0f, 2},
      {"3 as named", true, "VAZODO", "", 0.0f, 3},
      {"independent, first override", true, "Independent", "FREE CREWS", 0.0f, 3},
      {"independent, second override", true, "Independent", "dockers", 1.0f, 0},
      {"independent, no match, at the threshold", true, "Independent", "Miners", 0.6f, 1},
      {"independent, no match, below", true, "Independent", "Miners", 0.59f, 2},
      {"undefined: the system's rule", true, "Undefined", "Dockers", 1.0f, 2},
      {"a name not in the table: the system's rule", true, "Tessellated", "Dockers", 1.0f, 2},
      {"outside the game: the system's rule", false, "Rivirerovi", "", 0.0f, 2},
  };
  // The order of the rules shows in the rows. For an independent system the names come before the
  // measure: dockers with 1.0 gives 0, though 1.0 is over the threshold. The threshold itself
  // counts as reached, so 0.6 gives 1 and 0.59 gives 2. For other names the controlling faction is
  // not asked: Undefined with Dockers gives 2, not 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flow_.inGame = c.inGame;
    location_.allegiance = c.allegiance;
    location_.controlling = c.controlling;
    location_.measure = c.measure;
    AudioSystemFaction& faction = Make();
    EXPECT_FALSE(faction.IsActive());
    // The value 5 means that no allegiance is set. It must hold before the activation, even though
    // the location already has a name.
    EXPECT_EQ(faction.GetAllegiance(), 5);
    faction.OnActivated();
    EXPECT_TRUE(faction.IsActive());
    EXPECT_EQ(faction.GetAllegiance(), c.value);
    EXPECT_EQ(context_->CurrentSystemFaction(), c.value);
  }
}

TEST_F(SystemFactionTest, TheSystemAddressWithoutItsBodyPartAndTheVisitedSystems) {
  struct Case {
    const char* name;
    uint32_t visitMode;
    bool visited;
  };
  const Case cases[] = {{"mode 0", 0, true}, {"mode 1", 1, true}, {"mode 2", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The context remembers visited systems, so each case needs a new one. With the old one, mode
    // 2 would find the system already visited by the cases before it.
    context_ = std::make_unique<AudioConditionContext>(nullptr, nullptr);
    context_->OnAttached();
    // Registered again so that the faction made below is bound to the new context and not to the
    // one it replaced.
    services_.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(context_.get()));
    data_.visitMode = c.visitMode;
    location_.allegiance = "Vazodo";
    AudioSystemFaction& faction = Make();
    // Deactivation reports 5 even before any activation.
    faction.OnDeactivated();
    EXPECT_EQ(context_->CurrentSystemFaction(), 5);
    faction.OnActivated();
    // The faction itself keeps the whole address, body part included; only what it hands to the
    // context is masked.
    EXPECT_EQ(faction.System().bodyAddress, 0xFF80000000012345ull);
    // The activation alone does not count as a visit. The system is marked when the faction is
    // deactivated, and with mode 2 not even then.
    EXPECT_FALSE(context_->HasVisitedCurrentSystemBefore());
    faction.OnDeactivated();
    EXPECT_FALSE(faction.IsActive());
    EXPECT_EQ(context_->CurrentSystemFaction(), 5);
    // The current system and the visited one are the masked address.
    EXPECT_EQ(context_->HasVisitedCurrentSystemBefore(), c.visited);
    // Setting the masked address by hand must change nothing, which shows that it is the one
    // already in use.
    context_->SetCurrentSystem(0x12345ull);
    EXPECT_EQ(context_->HasVisitedCurrentSystemBefore(), c.visited);
    // The full address is not found even in modes 0 and 1. The context compares addresses as they
    // are given, so whoever passes one must mask it first.
    context_->SetCurrentSystem(0xFF80000000012345ull);
    EXPECT_FALSE(context_->HasVisitedCurrentSystemBefore());
  }
}

}  // namespace
