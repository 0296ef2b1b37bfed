// The global event activity (at start, or at stop only), the state activity
// (its wait and its state) and the cue service on its own object when the
// player has no ship.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/global_audio_activities.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

namespace {

using audio_test::H;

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
      n += line.rfind(audio_test::Line("PostEvent", {H(event), object}) + " ", 0) == 0;
    }
    return n;
  }
  uint64_t GlobalId() {
    AudioObject* global = service_->GetGlobalAudioObject();
    const uint64_t id = global->EngineId();
    global->Release();
    return id;
  }

  std::unique_ptr<ArenaDataBlock> block_;
  ServiceOwner owner_;
};

TEST_F(GlobalAudioActivitiesTest, TheGlobalEventIsPostedAtStartOrOnlyAtStop) {
  const struct {
    uint32_t atStop;
    int atStart, atEnd;
  } cases[] = {{0, 1, 0}, {1, 0, 1}, {7, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.atStop);
    const uint32_t block[] = {AudioPostGlobalEvent::kClassKey, block_->Text("Menu_Open"), c.atStop};
    AudioPostGlobalEvent activity(&owner_, block_->Words({block[0], block[1], block[2]}), 3);
    ssnd::log::Mark("start");
    activity.StartAll();
    EXPECT_EQ(Posts("start", "Menu_Open", GlobalId()), c.atStart);
    ssnd::log::Mark("stop");
    activity.StopAll();
    EXPECT_EQ(Posts("stop", "Menu_Open", GlobalId()), c.atEnd);
    EXPECT_FALSE(activity.IsBlocking());
  }
}

TEST_F(GlobalAudioActivitiesTest, TheStateWaitsForTheAudioAndStaysSetAfterTheStop) {
  audio_test::RecordingAudio recording;
  owner_.audio = &recording;
  const uint32_t* block = block_->Words({AudioState::kClassKey, block_->Text("Location"), block_->Text("Station")});
  AudioState activity(&owner_, block, 3);
  recording.ready = false;
  ReadinessReporter waiting(true);
  EXPECT_FALSE(activity.IsReadyToStart(waiting));
  EXPECT_NE(std::string(waiting.Text().Text()).find("IAudioService"), std::string::npos);
  recording.ready = true;
  ReadinessReporter ready(true);
  EXPECT_TRUE(activity.IsReadyToStart(ready));
  activity.StartAll();
  activity.StopAll();
  EXPECT_EQ(recording.states, std::vector<std::string>{"Location=Station"});
}

TEST_F(GlobalAudioActivitiesTest, WithoutAShipEveryCuePlaysOnTheServicesOwnObject) {
  const AudioCueServiceData data{Ptr32<const char>::FromOffset(block_->Text("Cues"))};
  AudioCueService cues(nullptr, &data);
  cues.SetDataBytes(sizeof(data));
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
  const uint64_t own = cues.Object()->EngineId();
  ssnd::log::Mark("cues");
  cues.PlayCue("Beep", "Cockpit");
  cues.PlayCueList({{"Click", ""}, {"Tick", "Radar"}}, "");
  EXPECT_EQ(Posts("cues", "Beep", own), 1);
  EXPECT_EQ(Posts("cues", "Click", own), 1);
  EXPECT_EQ(Posts("cues", "Tick", own), 1);
  cues.OnDeactivated();
  EXPECT_EQ(cues.Object(), nullptr);
}

TEST(AudioStubComponentTest, OffersItsInterfaceUntilCleared) {
  AudioStubComponent stub(nullptr, nullptr);
  ServiceRegistry registry;
  stub.RegisterInterfaces(registry, false);
  auto* offered = static_cast<IAudioStub*>(registry.FindNewest(InterfaceIdFor<IAudioStub>()));
  ASSERT_EQ(offered, static_cast<IAudioStub*>(&stub));
  stub.RegisterInterfaces(registry, true);
  EXPECT_EQ(registry.FindNewest(InterfaceIdFor<IAudioStub>()), nullptr);
}

}  // namespace
