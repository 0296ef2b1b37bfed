// The system map's sound: selections by key (a repeated key does nothing),
// body sounds by the most specific class entry, rings 2 and 3 alike, the
// station before the selection, the interface sounds, the opening sound and
// the condition context's flag, and the zoom RTPC.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/audio/audio_condition_context.h"
#include "game/audio/system_map_audio.h"
#include "game/interfaces/system_map.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

using audio_test::H;

// Stands in for the map's camera so the zoom test can drive it by hand. The tests rely on
// GetZoomFraction alone, which carries the value in x; the other members return fixed, inert
// answers.
class ZoomCamera final : public ISystemMapCamera {
 public:
  void RegisterMap(ISystemMapHover*) override {}
  void EnterScene() override {}
  void LeaveScene() override {}
  bool IsCentred() const override { return false; }
  oVector4 CurrentFocus() const override { return oVector4(0.0f, 0.0f, 0.0f, 1.0f); }
  float CurrentDistance() const override { return 0.0f; }
  oMatrix44 Transform() const override { return oMatrix44::Identity(); }
  void FocusOn(const oVector4&) override {}
  bool ViewerPosition(oVector4*) const override { return false; }
  oVector4 GetZoomFraction() const override { return oVector4(zoom, 0.0f, 0.0f, 0.0f); }
  // Public and mutable so that a test can change it between frames; the next GetZoomFraction call
  // sees the new value.
  float zoom = 0.25f;
};

// Sets the three fields the selection tests vary and leaves the rest of the key at its defaults.
// Body(4, 2, 3) and Body(4, 0, 3) differ in atmosphere alone, yet the first must give the rich
// atmosphere sound and the second the volcanic one.
PlanetAudioKey Body(uint8_t kind, uint8_t atmosphere, uint8_t volcanism) {
  PlanetAudioKey key;
  key.classCode = kind;
  key.atmosphere = atmosphere;
  key.volcanism = volcanism;
  return key;
}

class SystemMapAudioTest : public audio_test::AudioServiceTest {
 public:
  void SetUp() override {
    AudioServiceTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    // The description's names are stored as 32-bit offsets into this block, so it is made after
    // the arena starts and has to outlive the component that reads them.
    block_ = std::make_unique<ArenaDataBlock>(1024);
    auto text = [this](const char* t) { return Ptr32<const char>::FromOffset(block_->Text(t)); };
    desc_.openEvent = text("Open");
    desc_.selectionEvent = text("Select");
    desc_.events[0] = text("ClickA");
    desc_.events[1] = text("ClickB");
    desc_.events[2] = text("ClickC");
    desc_.events[3] = text("ClickD");
    desc_.rtpc = text("MapZoom");
    BuildPlanetAudioClassTable();
    StartAndActivate();
    // All three interfaces must be registered before BindServices below, which is handed this
    // registry.
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
    services_.Register(InterfaceIdFor<IAudioConditionData>(), static_cast<IAudioConditionData*>(&context_));
    services_.Register(InterfaceIdFor<ISystemMapCamera>(), static_cast<ISystemMapCamera*>(&camera_));
    map_ = std::make_unique<SystemMapAudioComponent>(nullptr, &desc_);
    map_->SetDataBytes(sizeof(desc_));
    map_->BindServices(services_);
    // The object the map's item would describe.
    audioDesc_.name = "Map";
    map_->Audio().CreateAudioObject(&audioDesc_, 0, nullptr);
    ASSERT_NE(map_->Audio().GetAudioObject(), nullptr);
    AudioObject* object = map_->Audio().GetAudioObject();
    // Only the engine id is kept, for matching log lines; the object pointer is not used after
    // Release.
    object_ = object->EngineId();
    object->Release();
    map_->OnAttached();
  }
  // Undoes SetUp in reverse: the component goes before the class table and the text block it was
  // set up with, and the arena stops only once its block is gone.
  void TearDown() override {
    map_.reset();
    FreePlanetAudioClassTable();
    block_.reset();
    ResourceArena::Stop();
    AudioServiceTest::TearDown();
  }
  // The posts on the map's object since the mark, in order.
  std::vector<std::string> Posts(const char* mark) {
    std::vector<std::string> names;
    // Only names in this list are reported; any other post is dropped silently. A test that
    // expects a new sound, or wants to prove its absence, must add the name here first. The suffix
    // is the object's name, "Map", with _b_ and _e_ marking a sound's begin and end.
    const char* known[] = {"Open_b_Map",
                           "Open_e_Map",
                           "Select_b_Map",
                           "Select_e_Map",
                           "ClickA_Map",
                           "ClickD_Map",
                           "TerrestrialRockyWithRichAtmosphere_b_Map",
                           "TerrestrialRockyWithRichAtmosphere_e_Map",
                           "TerrestrialVolcanic_b_Map",
                           "TerrestrialVolcanic_e_Map",
                           "TerrestrialHeavyMetal_b_Map",
                           "RingMetalic_b_Map",
                           "RingMetalic_e_Map",
                           "StationSpindral_b_Map",
                           "StationSpindral_e_Map",
                           "StarGeneric_b_Map"};
    for (const std::string& line : ssnd::log::LinesSince(mark)) {
      for (const char* name : known) {
        // rfind with position 0 is a prefix test. The added space ends the object id, so an id of
        // 1 does not also match a line for 12.
        if (line.rfind(audio_test::Line("PostEvent", {H(name), object_}) + " ", 0) == 0) names.push_back(name);
      }
    }
    return names;
  }

  std::unique_ptr<ArenaDataBlock> block_;
  SystemMapAudioDesc desc_{};
  AudioDescription audioDesc_;
  AudioConditionContext context_{nullptr, nullptr};
  ZoomCamera camera_;
  std::unique_ptr<SystemMapAudioComponent> map_;
  uint64_t object_ = 0;
};

TEST_F(SystemMapAudioTest, SelectionsFollowTheKeyAndTheMostSpecificClass) {
  // Read before any selection, so the count comes from setup alone; the other test expects it to
  // fall to 0 after deactivation.
  EXPECT_EQ(map_->BodySoundCount(), 29u);
  using BodyNames = std::vector<std::string>;
  // The steps share one component and run in order, so each expected list depends on what the
  // earlier steps left playing. Ring 2 ends the volcanic sound begun three steps before, since
  // both "no class" steps left it running, while ring 3 has nothing to end because ring 7 had
  // already stopped everything. Inserting or moving a step changes the lists after it.
  const struct {
    // Serves as both the failure trace and the log mark, so keep each label distinct.
    const char* what;
    std::function<void(SystemMapAudioComponent&)> call;
    // Compared in full and in order; an empty list means none of the known names was posted.
    BodyNames posted;
  } steps[] = {
      {"rich atmosphere",
       [](SystemMapAudioComponent& m) { m.SelectBody(1, Body(4, 2, 3)); },
       {"Select_b_Map", "TerrestrialRockyWithRichAtmosphere_b_Map"}},
      {"same key, other class", [](SystemMapAudioComponent& m) { m.SelectBody(1, Body(4, 0, 3)); }, {}},
      {"volcanic",
       [](SystemMapAudioComponent& m) { m.SelectBody(2, Body(4, 0, 3)); },
       {"Select_e_Map", "TerrestrialRockyWithRichAtmosphere_e_Map", "Select_b_Map", "TerrestrialVolcanic_b_Map"}},
      // No entry for class 2: the sound goes on and the key is taken.
      {"no class", [](SystemMapAudioComponent& m) { m.SelectBody(3, Body(2, 0, 0)); }, {}},
      {"no class, again", [](SystemMapAudioComponent& m) { m.SelectBody(3, Body(4, 0, 0)); }, {}},
      {"ring 2",
       [](SystemMapAudioComponent& m) { m.SelectRing(4, 2); },
       {"Select_e_Map", "TerrestrialVolcanic_e_Map", "Select_b_Map", "RingMetalic_b_Map"}},
      {"ring 7 stops and plays nothing",
       [](SystemMapAudioComponent& m) { m.SelectRing(5, 7); },
       {"Select_e_Map", "RingMetalic_e_Map"}},
      {"ring 3 is metallic too",
       [](SystemMapAudioComponent& m) { m.SelectRing(6, 3); },
       {"Select_b_Map", "RingMetalic_b_Map"}},
      {"station before the selection",
       [](SystemMapAudioComponent& m) { m.SelectStation(7); },
       {"Select_e_Map", "RingMetalic_e_Map", "StationSpindral_b_Map", "Select_b_Map"}},
      {"star",
       [](SystemMapAudioComponent& m) { m.SelectStar(8); },
       {"Select_e_Map", "StationSpindral_e_Map", "StarGeneric_b_Map", "Select_b_Map"}},
      {"interface sounds",
       [](SystemMapAudioComponent& m) { m.PlayA(), m.PlayA(), m.PlayD(); },
       {"ClickA_Map", "ClickA_Map", "ClickD_Map"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // The mark has to precede the call, because Posts reads only the lines logged after it.
    ssnd::log::Mark(s.what);
    s.call(*map_);
    EXPECT_EQ(Posts(s.what), s.posted);
  }
}

TEST_F(SystemMapAudioTest, ActivationOpensFlagsTheMapAndFeedsTheZoom) {
  ssnd::log::Mark("open");
  map_->OnActivated();
  EXPECT_EQ(Posts("open"), std::vector<std::string>{"Open_b_Map"});
  EXPECT_TRUE(context_.IsAtSystemMap());
  // Every frame of the update list, not just the first, follows the zoom.
  for (const float fraction : {0.25f, 0.5f, 0.75f}) {
    // Set before the hub runs, as the component samples the camera during the update. The first
    // value equals the camera's default; the later two show that the parameter keeps following.
    camera_.zoom = fraction;
    float dt = 0.016f;
    gFrameUpdateHub.Run(&dt);
    // Lies outside the expected values, so a query that left it untouched would fail the
    // comparison.
    float zoom = -1.0f;
    // Read on the global object, not on the map's own object_.
    ASSERT_EQ(ssnd::engine::GetRTPCValue(H("MapZoom"), ssnd::kGlobalObject, &zoom), ssnd::kSuccess);
    // The fraction is scaled to a percentage: 0.25 gives 25, 0.5 gives 50 and 0.75 gives 75.
    EXPECT_FLOAT_EQ(zoom, 100.0f * fraction);
  }
  ssnd::log::Mark("close");
  // Must reverse activation: the opening sound gets its end event, the context's flag clears and
  // the body sounds are dropped.
  map_->OnDeactivated();
  EXPECT_EQ(Posts("close"), std::vector<std::string>{"Open_e_Map"});
  EXPECT_FALSE(context_.IsAtSystemMap());
  EXPECT_EQ(map_->BodySoundCount(), 0u);
}

}  // namespace
