// The galaxy map's sound: the nearest stars kept, nearest first, only while
// the camera has input; the input levels and the smoothed speed level; the
// condition context told whether the map shows; and through the activity,
// the objects it makes (none while the map is closed), the star emitters
// placed at the stars handed over, the events of the flag channels, the
// transition level and the square-root approach of the last channel, and
// the stop of a sound pair.
#include "game/audio/galaxy_map_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_component.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/game/galaxymap/standin_galaxy_services.h"
#include "tests/support/arena_data_block.h"

namespace {

using audio_test::H;

// The getters read the public fields on each call, so a test changes the camera between two frames
// by writing to them.
class Camera final : public IGalaxyMapCamera {
 public:
  void FlyTo(const oVector4&) override {}
  oVector4 CurrentFocus() const override { return oVector4::Zero(); }
  bool IsMoving() const override { return sound.moving; }
  bool IsFocusMoving() const override { return false; }
  // Below 1 the transition counts as running: 0.25 and 0.5 do, 1 does not.
  bool IsTransitionRunning() const override { return sound.transition < 1.0f; }
  float SnapRadius() const override { return 0.0f; }
  GalaxyMapCameraSound GetSoundState() const override { return sound; }
  bool IsAnyInputActive() const override { return input; }
  GalaxyMapCameraSound sound;
  bool input = true;
};

class Ui final : public IGalaxyMapUI {
 public:
  void ClearStatus() override {}
  void SetStatusProgress(float) override {}
  void SetStatusTexts(const char*, const char*, int32_t) override {}
  void SetStatusTextsNotFound(const char*, const char*) override {}
  bool GetDisplayFlag() const override { return display; }
  // Answers for state 1 alone; any other number gives false, so a channel that asked for the wrong
  // one would stay silent.
  bool GetUiState(int32_t which) const override { return which == 1 && second; }
  bool display = false;
  bool second = false;
};

class Inputs final : public IGalaxyMapSoundInputs {
 public:
  bool GetSoundFlag() const override { return flag; }
  bool GetSoundValue(oVector4* out) const override {
    // Without a value the output is left untouched, so the caller has to go by the result.
    if (!has) return false;
    *out = value;
    return true;
  }
  bool flag = false;
  bool has = false;
  oVector4 value = oVector4::Zero();
};

class View final : public GalaxyMapView {
 public:
  void GetMapCamera(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  // An empty request is reported as null, the way a test says that nothing is selected. Otherwise
  // the pointer leads into this view and shows whatever is assigned to the field later.
  const SystemRequestRef* GetSelectedSystem() const override { return selected ? &selected : nullptr; }
  SystemRequestRef selected;
};

// The component as the activity reaches it, with the audio description
// that its item would give.
class DescribedMap final : public IAudioGalaxyMap {
 public:
  explicit DescribedMap(GalaxyMapAudioComponent* map) : map_(map) { description.name = "Map"; }
  // The component in these tests has no item and is not ready by itself, so the flag decides.
  // Setting it to false makes the activity wait.
  bool IsReady() const override { return map_->IsReady() || describedReady; }
  void OpenMap() override { map_->OpenMap(); }
  void CloseMap() override { map_->CloseMap(); }
  bool IsClosed() const override { return map_->IsClosed(); }
  // With the name "Map" here, the activity's events end in "_Map", as in "MapLoop_b_Map".
  const void* GetAudioDescription() const override { return &description; }
  int32_t GetMaxStarEmitters() const override { return map_->GetMaxStarEmitters(); }
  float GetStarValue() const override { return map_->GetStarValue(); }
  const GalaxyMapStarRecord* GetStarsBegin() const override { return map_->GetStarsBegin(); }
  const GalaxyMapStarRecord* GetStarsEnd() const override { return map_->GetStarsEnd(); }
  void SetNearbyStars(GalaxyMapStarRecord* records, uint32_t count) override { map_->SetNearbyStars(records, count); }
  AudioDescription description;
  bool describedReady = true;

 private:
  // Not owned; calls may be forwarded only while the component lives.
  GalaxyMapAudioComponent* map_;
};

// Lets the activity find its services in the fixture's registry, as it has no game object to ask.
class RegistryOwner final : public IActivityOwner {
 public:
  explicit RegistryOwner(const ServiceRegistry* registry) : registry_(registry) {}
  GameObject* GetGameObject() const override { return nullptr; }
  // The newest registration wins, which the fixture relies on to put its wrapper in front of the
  // component. This override hides the base's other overloads of the name, and the using line
  // brings them back.
  void* LookupInterface(InterfaceId id) const override { return registry_->FindNewest(id); }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan span;

 private:
  const ServiceRegistry* registry_;
};

// Each field is derived from the distance, so a star can be recognized after sorting: 5 gives the
// position (5, 10, 0), the distance 5 and the carried values 5, 0, 0.
std::vector<GalaxyMapStarRecord> Stars(std::initializer_list<float> distances) {
  std::vector<GalaxyMapStarRecord> stars;
  for (float d : distances) stars.push_back({oVector4(d, 2.0f * d, 0.0f, 1.0f), d, {d, 0.0f, 0.0f}});
  return stars;
}

TEST(GalaxyMapAudioRulesTest, InputLevelsAndTheSmoothedSpeed) {
  const struct {
    float value, scale;
    bool active;
    float level;
  } levels[] = {{0.1f, 400.0f, true, 40.0f},
                {0.3f, 400.0f, true, 100.0f},
                {0.1f, 400.0f, false, 0.0f},
                {-2.0f, 10.0f, true, 0.0f},
                {4.5f, 10.0f, true, 45.0f}};
  for (const auto& l : levels) {
    // The level is value times scale, held between 0 and 100, and 0 while the input is not active:
    // 0.1 x 400 is 40, 0.3 x 400 is 120 and held to 100, -2 x 10 is held to 0.
    EXPECT_FLOAT_EQ(GalaxyMapInputLevel(l.value, l.scale, l.active), l.level) << l.value << " x " << l.scale;
  }
  // A steady 0.06 goes 30, 45, 52.5 towards 60; -0.06 counts the same.
  float s = 0.0f;
  for (float expected : {30.0f, 45.0f, 52.5f, 56.25f}) {
    // Each call goes half of the way from the old level to the target, which is the size of the
    // speed times 1000: from 30 towards 60 gives 45, then 52.5. The result must be fed back in, as
    // the function gets its old level from the caller.
    s = GalaxyMapSpeedLevel(s, 0.06f, true);
    EXPECT_FLOAT_EQ(s, expected);
  }
  EXPECT_FLOAT_EQ(GalaxyMapSpeedLevel(30.0f, -0.06f, true), 45.0f);
  // 0.5 would aim at 500; with the target held to 100 the middle between 1 and 100 is 50.5.
  EXPECT_FLOAT_EQ(GalaxyMapSpeedLevel(1.0f, 0.5f, true), 50.5f);  // held to 100
  // Without input the level falls to 0 at once instead of halving to 26.25.
  EXPECT_EQ(GalaxyMapSpeedLevel(52.5f, 0.06f, false), 0.0f);
}

class GalaxyMapAudioTest : public audio_test::AudioServiceTest {
 public:
  void SetUp() override {
    AudioServiceTest::SetUp();
    // The arena has to run before the data block is made, as the description and the activity
    // refer to their texts by offsets into it.
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(2048);
    StartAndActivate();
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
    services_.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(&context_));
    services_.Register(InterfaceIdFor<IGalaxyMapCamera>(), static_cast<IGalaxyMapCamera*>(&camera_));
    services_.Register(InterfaceIdFor<IGalaxyMapUI>(), static_cast<IGalaxyMapUI*>(&ui_));
    services_.Register(InterfaceIdFor<GalaxyMapView>(), static_cast<GalaxyMapView*>(&view_));
    services_.Register(InterfaceIdFor<IGalaxyMapSoundInputs>(), static_cast<IGalaxyMapSoundInputs*>(&inputs_));
    // Three star emitters at most and a star value of 0.25; the tests below count on both.
    desc_ = GalaxyMapAudioDesc{Ptr32<const char>::FromOffset(block_->Text("MapSound")), 3, 0.25f};
    map_ = std::make_unique<GalaxyMapAudioComponent>(nullptr, &desc_);
    map_->SetDataBytes(sizeof desc_);
    map_->BindServices(services_);
    // The component may register itself here, so the wrapper's registration below has to come
    // later to be the newest and the one the activity finds.
    map_->RegisterInterfaces(services_, false);
    described_ = std::make_unique<DescribedMap>(map_.get());
    services_.Register(InterfaceIdFor<IAudioGalaxyMap>(), static_cast<IAudioGalaxyMap*>(described_.get()));
    owner_ = std::make_unique<RegistryOwner>(&services_);
    // The owner needs the block's span before an activity is made, since the activity's names lie
    // in that block.
    owner_->span = block_->Span();
  }
  // Taken down from user to provider: the activity uses the component and the block's names, the
  // block lies in the arena, and the audio objects need the service until the end.
  void TearDown() override {
    activity_.reset();
    map_.reset();
    block_.reset();
    ResourceArena::Stop();
    AudioServiceTest::TearDown();
  }
  // The activity with its eighteen names; position 15 is not read.
  void MakeActivity() {
    const char* names[18] = {"StarLoop",  "MapLoop", "Selected", "Display", "Transition", "TransitionLevel",
                             "ZoomInput", "Zoom",    "InputA",   "InputC",  "InputB",     "Speed",
                             "Movement",  "AtRest",  "Sound",    "",        "Record",     "RecordLevel"};
    // The class key comes first and the names follow in a fixed order, nineteen words in all.
    // "InputC" stands before "InputB", so the order of this list decides which level goes to which
    // parameter.
    std::vector<uint32_t> words = {AudioGalaxyMap::kClassKey};
    for (const char* name : names) words.push_back(block_->Text(name));
    activity_ =
        std::make_unique<AudioGalaxyMap>(owner_.get(), block_->Words(words), static_cast<uint32_t>(words.size()));
  }
  // Updates the component alone. The activity does its work for the frame from there, which is why
  // a frame after its stop sets no parameter.
  void Frame(float dt = 0.1f) { map_->Update(dt); }
  // Counts the posts of one event on one object since the mark, so the same event on another
  // object, such as a second star emitter, does not count.
  size_t Posted(const std::string& mark, const char* event, uint64_t object) const {
    size_t n = 0;
    const std::string prefix = audio_test::Line("PostEvent", {H(event), object}) + " ";
    for (const std::string& line : ssnd::log::LinesSince(mark)) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  static float Global(const char* name) {
    // If the engine writes no value, NaN stays, and since NaN equals nothing the comparison fails
    // instead of passing on a chance 0.
    float value = std::numeric_limits<float>::quiet_NaN();
    ssnd::engine::GetRTPCValue(H(name), ssnd::kGlobalObject, &value);
    return value;
  }
  // Gives 0 while the activity has no main object. The reference taken to read the id is given
  // back at once, so that the helper does not keep the object alive past a stop.
  uint64_t MainId() {
    AudioObject* object = activity_->Main().GetAudioObject();
    if (object == nullptr) return 0;
    const uint64_t id = object->EngineId();
    object->Release();
    return id;
  }

  std::unique_ptr<ArenaDataBlock> block_;
  AudioConditionContext context_{nullptr, nullptr};
  Camera camera_;
  Ui ui_;
  View view_;
  Inputs inputs_;
  GalaxyMapAudioDesc desc_{};
  std::unique_ptr<GalaxyMapAudioComponent> map_;
  std::unique_ptr<DescribedMap> described_;
  std::unique_ptr<RegistryOwner> owner_;
  std::unique_ptr<AudioGalaxyMap> activity_;
};

TEST_F(GalaxyMapAudioTest, TheNearestStarsAreKeptNearestFirstWhileTheCameraHasInput) {
  std::vector<GalaxyMapStarRecord> ten = Stars({9, 4, 7, 1, 8, 3, 10, 2, 6, 5});
  map_->SetNearbyStars(ten.data(), static_cast<uint32_t>(ten.size()));
  // Ten stars come in and the description's limit of 3 decides how many stay: those at 1, 2 and 3.
  ASSERT_EQ(map_->GetStarsEnd() - map_->GetStarsBegin(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(map_->GetStarsBegin()[i].distance, static_cast<float>(i + 1));
    EXPECT_EQ(map_->GetStarsBegin()[i].carried[0], static_cast<float>(i + 1));  // carried along
  }
  EXPECT_EQ(ten[0].distance, 1.0f);  // the caller's records are sorted in place

  camera_.input = false;
  std::vector<GalaxyMapStarRecord> two = Stars({20, 30});
  // Without input the call is ignored as a whole: the three old stars stay, though the two new
  // ones would have replaced them.
  map_->SetNearbyStars(two.data(), 2);
  EXPECT_EQ(map_->GetStarsEnd() - map_->GetStarsBegin(), 3);  // unchanged
  camera_.input = true;
  map_->SetNearbyStars(two.data(), 2);
  EXPECT_EQ(map_->GetStarsEnd() - map_->GetStarsBegin(), 2);
  // A count of 0 with a null pointer is valid and empties the list while the camera has input.
  map_->SetNearbyStars(nullptr, 0);
  EXPECT_EQ(map_->GetStarsBegin(), map_->GetStarsEnd());
  EXPECT_EQ(map_->GetMaxStarEmitters(), 3);
  EXPECT_FLOAT_EQ(map_->GetStarValue(), 0.25f);
}

TEST_F(GalaxyMapAudioTest, TheConditionContextHearsWhetherTheMapShows) {
  // The rows build on each other, so their order counts. The context hears true only when the
  // component is active and the map open: activating it while closed still gives false, and
  // opening it then gives true.
  const struct {
    const char* what;
    void (*step)(GalaxyMapAudioComponent&);
    bool atMap;
  } steps[] = {
      {"activated", [](GalaxyMapAudioComponent& m) { m.OnActivated(); }, true},
      {"closed", [](GalaxyMapAudioComponent& m) { m.CloseMap(); }, false},
      {"deactivated while closed", [](GalaxyMapAudioComponent& m) { m.OnDeactivated(); }, false},
      {"activated while closed", [](GalaxyMapAudioComponent& m) { m.OnActivated(); }, false},
      {"opened", [](GalaxyMapAudioComponent& m) { m.OpenMap(); }, true},
      {"deactivated", [](GalaxyMapAudioComponent& m) { m.OnDeactivated(); }, false},
  };
  for (const auto& s : steps) {
    s.step(*map_);
    EXPECT_EQ(context_.IsAtGalaxyMap(), s.atMap) << s.what;
  }
  // Without its item the component is not ready, and the activity waits.
  EXPECT_FALSE(map_->IsReady());
  described_->describedReady = false;
  MakeActivity();
  ReadinessReporter reporter(true);
  EXPECT_FALSE(activity_->IsReadyToStart(reporter));
  // The report names the interface the activity waits for, so a stuck start can be traced to the
  // map.
  EXPECT_NE(std::string(reporter.Text().Text()).find("IAudioGalaxyMap"), std::string::npos);
}

TEST_F(GalaxyMapAudioTest, AClosedMapStartsNothingAndAnOpenOneMakesTheMainObjectAndStarEmitters) {
  map_->CloseMap();
  MakeActivity();
  // Starting on a closed map is allowed and does nothing. The same activity can be started again
  // once the map is open, as happens below.
  activity_->Start();
  EXPECT_FALSE(activity_->Started());
  EXPECT_EQ(activity_->StarEmitterCount(), 0u);
  EXPECT_EQ(MainId(), 0u);

  map_->OpenMap();
  ssnd::log::Mark("open");
  activity_->Start();
  ASSERT_TRUE(activity_->Started());
  ASSERT_NE(MainId(), 0u);
  // The name is put together from the activity's own name, "_b_" for the start and the
  // description's name; the matching stop has "_e_" instead.
  EXPECT_EQ(Posted("open", "MapLoop_b_Map", MainId()), 1u);
  ASSERT_EQ(activity_->StarEmitterCount(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    AudioObject* star = activity_->StarEmitter(i).GetAudioObject();
    ASSERT_NE(star, nullptr);
    EXPECT_STREQ(star->Name().Text(), "Map__Star");
    // 26 is 2 + 8 + 16, and all three bits must be set; other bits are not checked. The main
    // object is checked for bit 2 alone.
    EXPECT_EQ(star->Flags() & 26u, 26u);
    EXPECT_EQ(Posted("open", "StarLoop_b_Map", star->EngineId()), 1u);
    // Each GetAudioObject in this test is paired with a Release; a missed one would leave a
    // reference behind after the activity stops.
    star->Release();
  }
  AudioObject* main = activity_->Main().GetAudioObject();
  EXPECT_EQ(main->Flags() & 2u, 2u);
  main->Release();

  // Two stars handed over: emitters 0 and 1 move to them, 2 stays.
  std::vector<GalaxyMapStarRecord> two = Stars({5, 3});
  map_->SetNearbyStars(two.data(), 2);
  camera_.sound.position = oVector4(7.0f, 8.0f, 9.0f, 1.0f);
  Frame();
  // The stars come in as 5 and 3 and are sorted, so emitter 0 goes to x = 3 and emitter 1 to x =
  // 5, with y at twice that. Emitter 2 has no star and keeps its 0.
  const float placed[] = {3.0f, 5.0f, 0.0f};
  for (size_t i = 0; i < 3; ++i) {
    AudioObject* star = activity_->StarEmitter(i).GetAudioObject();
    EXPECT_FLOAT_EQ(star->Position().x(), placed[i]) << i;
    EXPECT_FLOAT_EQ(star->Position().y(), 2.0f * placed[i]) << i;
    star->Release();
  }
  main = activity_->Main().GetAudioObject();
  // The main object follows the position in the camera's sound state, not a star.
  EXPECT_FLOAT_EQ(main->Position().z(), 9.0f);
  main->Release();

  ssnd::log::Mark("stop");
  activity_->Stop();
  EXPECT_FALSE(activity_->Started());
  EXPECT_EQ(activity_->StarEmitterCount(), 0u);
  EXPECT_EQ(MainId(), 0u);
  // Nothing listens any more: a frame sets no parameter.
  ssnd::log::Mark("stopped");
  // The component still updates after the activity's stop, so a subscription left behind would
  // show up here as a parameter being set.
  Frame();
  for (const std::string& line : ssnd::log::LinesSince("stopped")) EXPECT_NE(line.rfind("SetRTPCValue", 0), 0u) << line;
}

TEST_F(GalaxyMapAudioTest, FlagChannelsPlayOnChangeAndTheLevelsFollowTheCamera) {
  map_->OnActivated();
  MakeActivity();
  activity_->Start();
  ASSERT_TRUE(activity_->Started());
  const uint64_t main = MainId();
  struct Step {
    const char* what;
    void (*change)(Camera&, Ui&, Inputs&);
    std::vector<const char*> posts;
  };
  // A change stays in place for the rows after it, so each row lists just what is new. "still in
  // it" expects nothing, because a channel posts when its flag flips and not while it holds.
  const Step steps[] = {
      {"nothing changes", [](Camera&, Ui&, Inputs&) {}, {"AtRest_b_Map"}},
      {"a transition", [](Camera& c, Ui&, Inputs&) { c.sound.transition = 0.25f; }, {"Transition_b_Map"}},
      {"still in it", [](Camera& c, Ui&, Inputs&) { c.sound.transition = 0.5f; }, {}},
      {"it ends", [](Camera& c, Ui&, Inputs&) { c.sound.transition = 1.0f; }, {"Transition_e_Map"}},
      {"the display", [](Camera&, Ui& u, Inputs&) { u.display = true; }, {"Display_b_Map"}},
      {"the fourth input", [](Camera& c, Ui&, Inputs&) { c.sound.amounts[3] = 1.0f; }, {"ZoomInput_b_Map"}},
      {"drifting", [](Camera& c, Ui&, Inputs&) { c.sound.drift = oVector4(0.2f, 0, 0, 0); }, {"AtRest_e_Map"}},
      {"the sound flag", [](Camera&, Ui&, Inputs& i) { i.flag = true; }, {"Sound_b_Map"}},
      {"the record flag", [](Camera&, Ui& u, Inputs&) { u.second = true; }, {"Record_b_Map"}},
  };
  // Each row looks for every event in the list, so a post that was not expected fails as surely as
  // a missing one.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ssnd::log::Mark(s.what);
    s.change(camera_, ui_, inputs_);
    Frame();
    for (const char* event : {"AtRest_b_Map", "AtRest_e_Map", "Transition_b_Map", "Transition_e_Map", "Display_b_Map",
                              "ZoomInput_b_Map", "Sound_b_Map", "Record_b_Map"}) {
      const bool expected =
          std::any_of(s.posts.begin(), s.posts.end(), [event](const char* p) { return std::string(p) == event; });
      EXPECT_EQ(Posted(s.what, event, main), expected ? 1u : 0u) << event;
    }
    if (std::string(s.what) == "still in it") {
      // A transition at 0.5 reads as 50; once it has ended, the level is back at 0.
      EXPECT_FLOAT_EQ(Global("TransitionLevel"), 50.0f);
    }
    if (std::string(s.what) == "it ends") {
      EXPECT_FLOAT_EQ(Global("TransitionLevel"), 0.0f);
    }
  }

  // The levels: the first input at 0.1 is 40, the second's 4.5 is 45; the
  // speed level climbs.
  camera_.sound.amounts[0] = 1.0f;
  camera_.sound.valueA = 0.1f;
  camera_.sound.amounts[1] = 1.0f;
  camera_.sound.vectorB = oVector4(4.5f, 0.0f, 0.0f, 0.0f);
  camera_.sound.vectorC = oVector4(9.0f, 0.0f, 0.0f, 0.0f);  // its input is not active
  // The speed counts because the fourth amount is still 1 from the table above. Its level climbs
  // once per frame, hence three frames before the other levels are read.
  camera_.sound.speed = 0.06f;
  camera_.sound.rate = 0.3f;
  camera_.sound.moving = true;
  for (float expected : {30.0f, 45.0f, 52.5f}) {
    Frame();
    EXPECT_FLOAT_EQ(Global("Speed"), expected);
  }
  EXPECT_FLOAT_EQ(Global("InputA"), 40.0f);
  EXPECT_FLOAT_EQ(Global("InputB"), 45.0f);
  EXPECT_FLOAT_EQ(Global("InputC"), 0.0f);
  EXPECT_FLOAT_EQ(Global("Zoom"), 30.0f);
  // Movement matches the highest of the levels: 52.5 from the speed now, and 45 from "InputB" once
  // the speed has dropped out.
  EXPECT_FLOAT_EQ(Global("Movement"), 52.5f);
  // Taking the fourth amount away silences the speed in the very next frame, without a fade.
  camera_.sound.amounts[3] = 0.0f;
  Frame();
  EXPECT_EQ(Global("Speed"), 0.0f);
  EXPECT_FLOAT_EQ(Global("Movement"), 45.0f);
  // With the camera at rest Movement is 0, although the inputs behind the other levels are still
  // set.
  camera_.sound.moving = false;
  Frame();
  EXPECT_EQ(Global("Movement"), 0.0f);
}

TEST_F(GalaxyMapAudioTest, TheSelectedSystemIsHeardWhenTheSelectionChanges) {
  map_test::StandInGalaxyServices galaxy;
  std::string error;
  ASSERT_TRUE(galaxy.Build(&error)) << error;
  SystemAddress sol;
  SystemAddress sirius;
  ASSERT_TRUE(galaxy.world->FindSystem("Sol", &sol));
  ASSERT_TRUE(galaxy.world->FindSystem("Sirius", &sirius));
  map_->OnActivated();
  MakeActivity();
  activity_->Start();
  const uint64_t main = MainId();
  // A start is posted when a system becomes selected and a stop when the selection goes away.
  // Handing over the same system again posts nothing, even though the request is fetched anew for
  // each row.
  const struct {
    const char* what;
    SystemAddress* selected;  // null: none
    size_t starts, stops;
  } steps[] = {
      {"nothing selected", nullptr, 0, 0}, {"Sol", &sol, 1, 0},
      {"Sol again", &sol, 0, 0},           {"none", nullptr, 0, 1},
      {"Sirius", &sirius, 1, 0},           {"Sirius again", &sirius, 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    ssnd::log::Mark(s.what);
    view_.selected = s.selected != nullptr ? galaxy.requests->GetSystem(*s.selected) : SystemRequestRef();
    Frame();
    EXPECT_EQ(Posted(s.what, "Selected_b_Map", main), s.starts);
    EXPECT_EQ(Posted(s.what, "Selected_e_Map", main), s.stops);
  }
  // The requests go before the galaxy that made them.
  activity_.reset();
  map_.reset();
  view_.selected = SystemRequestRef();
  galaxy.Release();
}

TEST_F(GalaxyMapAudioTest, TheLastChannelApproachesItsTargetByTheSquareRootRule) {
  map_->OnActivated();
  MakeActivity();
  activity_->Start();
  inputs_.has = true;
  // An x of 1 stands for a target of 100: the first step covers 5 x 10 x 0.1 = 5, the second
  // starts from a gap of 95 and adds about 4.87.
  inputs_.value = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  Frame(0.1f);
  EXPECT_FLOAT_EQ(Global("RecordLevel"), 5.0f);  // 5 x sqrt(100) x 0.1
  Frame(0.1f);
  EXPECT_FLOAT_EQ(Global("RecordLevel"), 5.0f + 5.0f * std::sqrt(95.0f) * 0.1f);
  // No value: the target is 0 and the level comes back down.
  inputs_.has = false;
  Frame(0.1f);
  const float down = Global("RecordLevel");
  // The bounds ask for a gradual return: below the last level of about 9.87, but not at 0 after a
  // single frame.
  EXPECT_LT(down, 5.0f + 5.0f * std::sqrt(95.0f) * 0.1f);
  EXPECT_GT(down, 0.0f);
  // The activity's own level and the parameter the engine holds have to agree.
  EXPECT_FLOAT_EQ(activity_->Smoothed(), down);
}

TEST_F(GalaxyMapAudioTest, StoppingASoundPairStopsBothAndLetsOnlyTheSecondGo) {
  map_->OnActivated();
  MakeActivity();
  activity_->Start();
  ASSERT_TRUE(activity_->Started());
  const uint64_t main = MainId();
  for (const bool withSecond : {true, false}) {
    SCOPED_TRACE(withSecond ? "with a second event" : "without one");
    GalaxyMapSoundPair pair;
    pair.first = activity_->Main().CreateEvent(oStringA("PairFirst"), AudioEvent::kLatched);
    ASSERT_NE(pair.first, nullptr);
    // A name that no event here uses, so the counts for it stay 0 in the round without a second
    // event.
    std::string secondStop = "none";
    if (withSecond) {
      pair.second = activity_->Main().CreateEvent(oStringA("PairSecond"), AudioEvent::kLatched);
      ASSERT_NE(pair.second, nullptr);
      pair.second->Play();
      // The stop name is read now, because the stop below clears the second pointer.
      secondStop = pair.second->StopName().Text();
    }
    pair.first->Play();
    const std::string firstStart = pair.first->FullName().Text();
    const std::string firstStop = pair.first->StopName().Text();
    // Each round has a mark of its own, so the posts of the first round do not enter the counts of
    // the second.
    const std::string mark = withSecond ? "pair stop 2" : "pair stop 1";
    ssnd::log::Mark(mark);
    StopGalaxyMapSoundPair(pair);
    EXPECT_EQ(Posted(mark, firstStop.c_str(), main), 1u);
    EXPECT_EQ(Posted(mark, secondStop.c_str(), main), withSecond ? 1u : 0u);
    // The stop gives up the pair's hold on the second event and nulls the pointer, so the test
    // must not release it. The first stays with the caller.
    EXPECT_EQ(pair.second, nullptr);
    // The first is still held: it plays again, and a second stop stops it once more.
    ASSERT_NE(pair.first, nullptr);
    pair.first->Play();
    // The start made before the mark is not counted, so the replay is the one post expected.
    EXPECT_EQ(Posted(mark, firstStart.c_str(), main), 1u);
    StopGalaxyMapSoundPair(pair);
    EXPECT_EQ(Posted(mark, firstStop.c_str(), main), 2u);
    // The second event's count does not grow with the second stop: its pointer is null by then and
    // is passed over.
    EXPECT_EQ(Posted(mark, secondStop.c_str(), main), withSecond ? 1u : 0u);
    // The pair does not release its first event, so the reference from CreateEvent is given back
    // by hand before the next round.
    pair.first->Release();
  }
}

}  // namespace
