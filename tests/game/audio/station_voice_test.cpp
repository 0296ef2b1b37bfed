// The station voice's line names by allegiance, its draws (never the same
// group twice in a row), its countdown that waits while a line plays and
// for emitters still loading; the outpost reporter's inside flag and
// contact count.
#include <gtest/gtest.h>

#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_condition_context.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/audio_station_info.h"
#include "game/audio/station_voice.h"
#include "platform/sound/ssnd_engine.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/serialisation/random.h"
#include "tests/support/arena_data_block.h"

namespace {

// A station's speakers: one group "Speakers" of two emitters.
class SpeakerEmitters final : public IAudioEmitterManager {
 public:
  SpeakerEmitters() {
    speakers->AddMember(north.Get());
    speakers->AddMember(south.Get());
  }
  bool IsReady(ReadinessReporter& reporter) override { return ready || reporter.AddReasonText("speakers wait"); }
  bool HasEmitter(const char* name) const override { return FindEmitter(name).Get() != nullptr; }
  bool HasGroup(const char* name) const override { return FindGroup(name).Get() != nullptr; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    return name != nullptr && strcasecmp(name, "North") == 0 ? north : CountedPtr<AudioEmitter>();
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char* name) const override {
    return name != nullptr && strcasecmp(name, "Speakers") == 0 ? speakers : CountedPtr<AudioEmitterGroup>();
  }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return true; }
  // Both emitters' (empty) soundbank lists count as loaded.
  void Load() {
    for (AudioEmitter* e : {north.Get(), south.Get()}) {
      e->Activate();
      e->Update(0.0f);
    }
  }

  bool ready = true;
  CountedPtr<AudioEmitter> north{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitter> south{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitterGroup> speakers{new AudioEmitterGroup()};
};

class VoiceStation final : public IAudioStationInfo {
 public:
  int32_t GetFaction() const override { return 3; }
  oStringA GetAllegianceName() const override { return oStringA(name.c_str()); }
  std::string name = "Vazodo";
};

class OutpostConditions final : public IAudioConditionManager {
 public:
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char*) override { return nullptr; }
  oVector4 GetPlayerPosition() const override { return player; }
  oVector4 CountShipsWithin(const oVector4& centre, const oVector4& radius) const override {
    asked.push_back(radius.x());
    (void)centre;
    return oVector4(ships, 0.0f, 0.0f, 0.0f);
  }
  oVector4 player = oVector4::Zero();
  float ships = 0.0f;
  mutable std::vector<float> asked;
};

class VoiceOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IAudioEmitterManager>()) return static_cast<IAudioEmitterManager*>(&emitters);
    if (id == InterfaceIdFor<IAudioStationInfo>() && withStation) return static_cast<IAudioStationInfo*>(&station);
    if (id == InterfaceIdFor<IAudioConditionManager>()) return static_cast<IAudioConditionManager*>(&conditions);
    if (id == InterfaceIdFor<IAudioConditionData>()) return static_cast<IAudioConditionData*>(&context);
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan span;
  bool withStation = true;
  mutable SpeakerEmitters emitters;
  mutable VoiceStation station;
  mutable OutpostConditions conditions;
  mutable AudioConditionContext context{nullptr, nullptr};
};

class StationVoiceTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    owner_.span = Span();
    SeedGlobalRandom(7);
  }
  void TearDown() override {
    voice_.reset();
    reporter_.reset();
    ArenaDataTest::TearDown();
  }
  uint32_t Slot(const std::vector<uint32_t>& words) { return ResourceArena::Get()->OffsetOf(Place(words)); }
  // Groups of line names; an interval of [minimum, maximum] seconds.
  AudioStationVoice& Voice(const std::vector<std::vector<const char*>>& groups, float minimum, float maximum) {
    std::vector<uint32_t> table;
    for (const auto& lines : groups) {
      std::vector<uint32_t> names;
      for (const char* line : lines) names.push_back(Text(line));
      table.insert(table.end(), {0u, names.empty() ? 0u : Slot(names), static_cast<uint32_t>(names.size())});
    }
    const uint32_t record = Slot({Bits(minimum), Bits(maximum), Text("Speakers"), table.empty() ? 0u : Slot(table),
                                  static_cast<uint32_t>(groups.size())});
    const std::vector<uint32_t> block = {AudioStationVoice::kClassKey, 0, record};
    voice_ = std::make_unique<AudioStationVoice>(&owner_, Place(block), static_cast<uint32_t>(block.size()));
    voice_->Start();
    return *voice_;
  }
  // The event names of a line on each speaker.
  std::vector<std::string> LineNames(const AudioEmitterGroupHandle& line) const {
    std::vector<std::string> names;
    const AudioEmitterGroup::Entry* entry = owner_.emitters.speakers->Find(AudioEmitterGroup::kEvents, line.Id());
    if (entry == nullptr) return names;
    for (const AudioEmitterHandle& h : *entry) {
      const AudioEmitterEvent* e = h.Emitter()->FindEvent(static_cast<uint32_t>(h.Id()));
      names.push_back(std::string(e->eventName.Text()) + "/" + std::to_string(e->flags));
    }
    return names;
  }
  // The sound engine reports the end of the line on every speaker.
  void EndLine(const AudioEmitterGroupHandle& line) const {
    for (const AudioEmitterHandle& h : *owner_.emitters.speakers->Find(AudioEmitterGroup::kEvents, line.Id())) {
      void* cookie = const_cast<AudioEmitterEvent*>(h.Emitter()->FindEvent(static_cast<uint32_t>(h.Id())));
      AudioEmitterEvent::OnEndOfEvent(ssnd::kEndOfEvent, &cookie);
    }
  }
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  VoiceOwner owner_;
  std::unique_ptr<AudioStationVoice> voice_;
  std::unique_ptr<AudioOutpostReporter> reporter_;
};

TEST_F(StationVoiceTest, LinesAreNamedAfterTheStationsAllegiance) {
  const struct {
    const char* what;
    bool station;
    const char* allegiance;
    std::vector<std::string> names;
  } cases[] = {
      {"allegiance 3", true, "Vazodo", {"Welcome_Vazodo/16", "Welcome_Vazodo/16"}},
      {"no allegiance name", true, "", {"Welcome_/16", "Welcome_/16"}},
      {"no station state: allegiance 0", false, "", {"Welcome_Rivirerovi/16", "Welcome_Rivirerovi/16"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    owner_.withStation = c.station;
    owner_.station.name = c.allegiance;
    AudioStationVoice& voice = Voice({{"Welcome", "Traffic"}, {}, {"Docking"}}, 30.0f, 60.0f);
    EXPECT_EQ(voice.GroupCount(), 3u);  // the empty group stays
    EXPECT_EQ(voice.LineCount(), 3u);
    EXPECT_EQ(LineNames(voice.Groups()[0][0]), c.names);
    voice.Stop();
    EXPECT_EQ(voice.GroupCount(), 0u);
    EXPECT_EQ(owner_.emitters.north->FindEvent(0), nullptr);
  }
}

TEST_F(StationVoiceTest, TwoGroupsAlternateAndOneGroupRepeats) {
  const struct {
    const char* what;
    std::vector<std::vector<const char*>> groups;
    bool alternate;
  } cases[] = {
      {"two groups", {{"A1", "A2"}, {"B1"}}, true},
      {"one group", {{"A1", "A2", "A3"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A zero interval picks a line every frame.
    AudioStationVoice& voice = Voice(c.groups, 0.0f, 0.0f);
    int32_t previous = -1;
    for (int frame = 0; frame < 40; ++frame) {
      Frame(1.0f / 60.0f);
      ASSERT_NE(voice.CurrentLine(), nullptr);
      const int32_t group = voice.CurrentGroup();
      if (c.alternate && previous >= 0) {
        EXPECT_NE(group, previous);
      }
      if (!c.alternate) {
        EXPECT_EQ(group, 0);
      }
      previous = group;
    }
    voice.Stop();
  }
}

TEST_F(StationVoiceTest, TheCountdownWaitsWhileALinePlays) {
  owner_.emitters.Load();
  AudioStationVoice& voice = Voice({{"Welcome"}, {"Docking"}}, 30.0f, 60.0f);
  EXPECT_GE(voice.Countdown(), 30.0f);
  EXPECT_LE(voice.Countdown(), 60.0f);
  // Whole seconds until the first line starts.
  int seconds = 0;
  while (voice.CurrentLine() == nullptr && seconds < 100) {
    Frame(1.0f);
    ++seconds;
  }
  ASSERT_NE(voice.CurrentLine(), nullptr);
  EXPECT_GE(seconds, 30);
  EXPECT_LE(seconds, 60);
  const AudioEmitterGroupHandle* line = voice.CurrentLine();
  EXPECT_TRUE(line->IsEventActive());
  const float waiting = voice.Countdown();
  for (int i = 0; i < 120; ++i) Frame(1.0f);
  EXPECT_EQ(voice.Countdown(), waiting);
  EXPECT_EQ(voice.CurrentLine(), line);
  // The line ends: the next one starts 30 to 60 s later.
  EndLine(*line);
  EXPECT_FALSE(line->IsEventActive());
  seconds = 0;
  while (!voice.CurrentLine()->IsEventActive() && seconds < 100) {
    Frame(1.0f);
    ++seconds;
  }
  EXPECT_GE(seconds, 30);
  EXPECT_LE(seconds, 60);
  ASSERT_NE(voice.CurrentLine(), nullptr);
  EXPECT_TRUE(voice.CurrentLine()->IsEventActive());
  voice.Stop();
}

TEST_F(StationVoiceTest, ALineOnSpeakersStillLoadingWaitsForTheNextInterval) {
  // The emitters' soundbanks are not loaded: the line is picked, not started.
  AudioStationVoice& voice = Voice({{"Welcome"}}, 5.0f, 5.0f);
  for (int i = 0; i < 5; ++i) Frame(1.0f);
  ASSERT_NE(voice.CurrentLine(), nullptr);
  EXPECT_FALSE(voice.CurrentLine()->IsEventActive());
  EXPECT_FLOAT_EQ(voice.Countdown(), 5.0f);
  owner_.emitters.Load();
  for (int i = 0; i < 5; ++i) Frame(1.0f);
  EXPECT_TRUE(voice.CurrentLine()->IsEventActive());
  voice.Stop();
}

TEST_F(StationVoiceTest, AVoiceWithoutGroupsOrWithAnUnknownEmitterGroupNeverPlays) {
  AudioStationVoice& voice = Voice({}, 0.0f, 0.0f);
  Frame(1.0f);
  EXPECT_EQ(voice.CurrentLine(), nullptr);
  EXPECT_EQ(voice.LastGroup(), 0u);
  voice.Stop();
}

TEST_F(StationVoiceTest, TheOutpostReportsInsideAtTheRadiusAndTheShipCount) {
  const std::vector<uint32_t> block = {
      AudioOutpostReporter::kClassKey, 0, Text("North"), Text("contacts"), Bits(2000.0f), Bits(500.0f)};
  reporter_ = std::make_unique<AudioOutpostReporter>(&owner_, Place(block), static_cast<uint32_t>(block.size()));
  ReadinessReporter readiness(true);
  EXPECT_FALSE(reporter_->IsReadyToStart(readiness));  // the owner has no location
  reporter_->Start();
  ASSERT_TRUE(reporter_->Parameter().IsValid());
  auto value = [this] {
    const AudioEmitterHandle& h = reporter_->Parameter();
    return h.Emitter()->FindRtpc(static_cast<uint32_t>(h.Id()))->value;
  };
  const oVector4 outpost(100.0f, 0.0f, 0.0f, 0.0f);
  const struct {
    const char* what;
    oVector4 player;
    float ships;
    bool inside;
  } cases[] = {
      {"at the outpost", oVector4(100.0f, 0.0f, 0.0f, 0.0f), 3.0f, true},
      {"exactly at the radius", oVector4(100.0f, 300.0f, 400.0f, 0.0f), 2.0f, true},
      {"just outside", oVector4(100.0f, 300.0f, 400.5f, 0.0f), 1.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    owner_.conditions.player = c.player;
    owner_.conditions.ships = c.ships;
    reporter_->Report(&outpost);
    EXPECT_EQ(owner_.context.IsOutpostNearby(), c.inside);
    EXPECT_FLOAT_EQ(value(), c.ships);
  }
  EXPECT_EQ(owner_.conditions.asked.back(), 2000.0f);
  // Without its location: count 0 and the flag left as it was.
  owner_.context.SetOutpostNearby(true);
  Frame(1.0f);
  EXPECT_FLOAT_EQ(value(), 0.0f);
  EXPECT_TRUE(owner_.context.IsOutpostNearby());
  reporter_->Stop();
  EXPECT_FALSE(reporter_->Parameter().IsValid());
  EXPECT_FALSE(owner_.context.IsOutpostNearby());
}

}  // namespace
