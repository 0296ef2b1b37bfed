// The track pool manager: pool requests (shared tracks, transitions through
// an exit section, requests during a transition, a pool a carried track
// left), requests by hostile level, the pool queries' fallback, refused pool
// resources and the option parameter ramps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/audio/track_pool_manager.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/music_data.h"
#include "tests/game/audio/recording_audio.h"

namespace {

using music_test::MusicLayout;
using music_test::TrackSpec;

oSymbol PoolSym(const char* text) { return oSymbol(oStringA(text)); }

class TrackPoolManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    symbols_ = oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(65536);
    layout_ = std::make_unique<MusicLayout>(block_.get());
    manager_ = std::make_unique<TrackPoolManager>(nullptr, &conditions_);
  }
  void TearDown() override {
    manager_.reset();
    layout_.reset();
    block_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  uint32_t BlockOffset() const { return ResourceArena::Get()->OffsetOf(block_->Span().start); }
  uint32_t BlockBytes() const { return static_cast<uint32_t>(block_->Span().bytes); }

  // A track that plays "Main" while "<name> start" holds, goes to its exits
  // "Exit1".."Exit3" (those given) and stops from an exit while "<name> end"
  // holds.
  void AddTrack(const char* name, uint32_t mode, int exits = 3) {
    MusicLayout& l = *layout_;
    const std::string start = std::string(name) + " start";
    const std::string end = std::string(name) + " end";
    TrackSpec t;
    t.name = name;
    const uint32_t stop = l.RuleList({{{l_keep(end)}, 0, l.RuleList({}, {"Stop"}), 0}}, {});
    t.sections = {{"Main", "main"}, {"Exit1", "exit1", stop}, {"Exit2", "exit2", stop}, {"Exit3", "exit3", stop}};
    t.actions = {MusicLayout::Play(l.Text("Play"), l.Text("Main")), {MusicActionKind::kStopTrack, {l.Text("Stop")}}};
    t.startRules = l.RuleList({{{l_keep(start)}, 0, l.RuleList({}, {"Play"}), 0}}, {});
    t.transitionMode = mode;
    const char* names[] = {"Exit1", "Exit2", "Exit3"};
    for (int i = 0; i < exits; ++i) t.exits.push_back(names[i]);
    std::string reason;
    ASSERT_TRUE(manager_->AddTrack(l.Track(t), BlockOffset(), BlockBytes(), &reason)) << reason;
  }
  const char* l_keep(const std::string& text) { return kept_.emplace_back(text).c_str(); }
  void AddPool(const char* name, std::vector<const char*> tracks, std::vector<uint32_t> levels) {
    std::string reason;
    ASSERT_TRUE(manager_->AddPool(layout_->Pool(name, tracks, levels), BlockOffset(), BlockBytes(), &reason)) << reason;
  }
  // Calm (Calm1, Shared; levels 9, 10), Combat (Fight1, Shared; 14, 21),
  // Other (Shared; 10).
  void Standard() {
    AddTrack("Calm1", 0);
    AddTrack("Fight1", 2);
    AddTrack("Shared", 1);
    AddPool("Calm", {"Calm1", "Shared", "NotLoaded"}, {9, 10});
    AddPool("Combat", {"Fight1", "Shared"}, {14, 21});
    AddPool("Other", {"Shared"}, {10});
    manager_->BuildPools();
  }
  void Hold(const char* text, bool on) { conditions_.holds[text] = on; }
  MusicTrack* Track(const char* name) { return manager_->FindTrack(PoolSym(name)); }
  MusicTrackPool* Pool(const char* name) { return manager_->FindPool(PoolSym(name)); }
  std::string Current() { return manager_->CurrentPool().Text(); }
  std::string PlayingIn(const char* pool) {
    MusicTrack* t = Pool(pool)->CurrentTrack();
    return t != nullptr ? t->Name().Text() : "";
  }

  oSymbolTable* symbols_ = nullptr;
  std::unique_ptr<ArenaDataBlock> block_;
  std::unique_ptr<MusicLayout> layout_;
  music_test::TextConditions conditions_;
  std::unique_ptr<TrackPoolManager> manager_;
  std::deque<std::string> kept_;
};

TEST_F(TrackPoolManagerTest, PoolsSkipTracksThatAreNotLoaded) {
  Standard();
  EXPECT_TRUE(manager_->IsReady());
  EXPECT_EQ(Pool("Calm")->tracks.Size(), 2u);
  EXPECT_EQ(Pool("Combat")->hostileLevels, (std::vector<uint32_t>{14, 21}));
  // Silent until a request; a request makes the pool current and counts it.
  manager_->Update(0.5f);
  EXPECT_EQ(Current(), "");
  manager_->RequestPoolGroup(PoolSym("Calm"));
  manager_->RequestPoolGroup(PoolSym("Calm"));
  EXPECT_EQ(Current(), "Calm");
  EXPECT_EQ(Pool("Calm")->playCount, 1u);
  // Idle: the start rules are asked every frame until one plays.
  manager_->Update(0.5f);
  EXPECT_EQ(PlayingIn("Calm"), "");
  Hold("Calm1 start", true);
  Hold("Shared start", true);
  manager_->Update(0.5f);
  // Both start rules play: only the first track in the pool's order does.
  EXPECT_EQ(PlayingIn("Calm"), "Calm1");
  EXPECT_EQ(Track("Shared")->PlayCount(), 0u);
  EXPECT_FLOAT_EQ(Pool("Calm")->totalTime, 1.0f);
  EXPECT_FLOAT_EQ(Pool("Calm")->currentTime, 1.0f);
  EXPECT_FLOAT_EQ(manager_->Time(), 1.5f);
}

TEST_F(TrackPoolManagerTest, ASharedTrackCarriesOver) {
  Standard();
  Hold("Shared start", true);
  manager_->RequestPoolGroup(PoolSym("Other"));
  manager_->Update(0.1f);
  ASSERT_EQ(PlayingIn("Other"), "Shared");
  manager_->RequestPoolGroup(PoolSym("Combat"));
  EXPECT_EQ(Current(), "Combat");
  EXPECT_EQ(PlayingIn("Combat"), "Shared");
  EXPECT_EQ(Pool("Combat")->playCount, 1u);
  EXPECT_FALSE(manager_->IsTransitionPending());
  EXPECT_EQ(Track("Shared")->PlayCount(), 1u);
  EXPECT_EQ(Track("Shared")->CurrentSection(), PoolSym("Main"));
}

// The carried track leaves the pool it came from: once it has stopped
// elsewhere, going back to that pool starts its music again through the
// start rules instead of updating the stopped track.
TEST_F(TrackPoolManagerTest, APoolACarriedTrackLeftStartsAfreshOnItsReturn) {
  AddTrack("Shared", 1);
  AddTrack("Fight1", 2);
  AddPool("Other", {"Shared"}, {});
  AddPool("Combat", {"Shared"}, {});
  AddPool("Fights", {"Fight1"}, {});
  manager_->BuildPools();
  Hold("Shared start", true);
  manager_->RequestPoolGroup(PoolSym("Other"));
  manager_->Update(0.1f);
  manager_->RequestPoolGroup(PoolSym("Combat"));
  ASSERT_EQ(PlayingIn("Combat"), "Shared");
  EXPECT_EQ(PlayingIn("Other"), "");

  // Shared ends in Combat through a transition to Fights.
  Hold("Shared start", false);
  manager_->RequestPoolGroup(PoolSym("Fights"));
  Hold("Fight1 start", true);
  manager_->Update(0.1f);
  ASSERT_EQ(Track("Shared")->CurrentSection(), PoolSym("Exit3"));
  Hold("Shared end", true);
  manager_->Update(0.1f);
  manager_->Update(0.1f);
  ASSERT_FALSE(manager_->IsTransitionPending());
  ASSERT_EQ(PlayingIn("Combat"), "");

  Hold("Shared end", false);
  Hold("Fight1 start", false);
  Hold("Shared start", true);
  manager_->RequestPoolGroup(PoolSym("Other"));
  manager_->Update(0.1f);
  EXPECT_EQ(PlayingIn("Other"), "Shared");
  EXPECT_EQ(Track("Shared")->PlayCount(), 2u);
  EXPECT_EQ(Track("Shared")->CurrentSection(), PoolSym("Main"));
  // Shared's mode 1 sends Fight1 to its second exit.
  EXPECT_EQ(Track("Fight1")->CurrentSection(), PoolSym("Exit2"));
}

TEST_F(TrackPoolManagerTest, ATransitionSendsTheOldTrackToItsExit) {
  Standard();
  Hold("Calm1 start", true);
  manager_->RequestPoolGroup(PoolSym("Calm"));
  manager_->Update(0.1f);
  ASSERT_EQ(PlayingIn("Calm"), "Calm1");

  manager_->RequestPoolGroup(PoolSym("Combat"));
  EXPECT_EQ(Current(), "Combat");
  EXPECT_EQ(std::string(manager_->PendingPool().Text()), "Calm");
  EXPECT_TRUE(manager_->IsTransitionPending());
  // Combat has no track yet: requests are still taken.
  EXPECT_TRUE(manager_->CanAcceptRequest());
  manager_->Update(0.1f);
  EXPECT_EQ(Track("Calm1")->CurrentSection(), PoolSym("Main"));

  Hold("Fight1 start", true);
  manager_->Update(0.1f);
  EXPECT_EQ(PlayingIn("Combat"), "Fight1");
  // Fight1's mode 2 sends Calm1 to its third exit.
  EXPECT_EQ(Track("Calm1")->CurrentSection(), PoolSym("Exit3"));
  EXPECT_FALSE(manager_->CanAcceptRequest());
  // The old track's rules stop it; the next update ends the transition.
  Hold("Calm1 end", true);
  manager_->Update(0.1f);
  EXPECT_EQ(PlayingIn("Calm"), "");
  EXPECT_TRUE(manager_->IsTransitionPending());
  EXPECT_FALSE(manager_->CanAcceptRequest());
  manager_->Update(0.1f);
  EXPECT_FALSE(manager_->IsTransitionPending());
  EXPECT_TRUE(manager_->PendingPool().IsEmpty());
  EXPECT_TRUE(manager_->CanAcceptRequest());
  EXPECT_EQ(PlayingIn("Combat"), "Fight1");
}

TEST_F(TrackPoolManagerTest, ExitSectionOfTheNewTracksMode) {
  struct Case {
    uint32_t mode;  // of the new track
    int exits;      // of the old track
    const char* section;
  };
  const Case cases[] = {{0, 3, "Exit1"}, {1, 3, "Exit2"}, {1, 1, "Exit1"}, {2, 2, "Exit2"}, {2, 1, "Exit1"}};
  for (const Case& c : cases) {
    manager_ = std::make_unique<TrackPoolManager>(nullptr, &conditions_);
    conditions_.holds.clear();
    AddTrack("Old", 0, c.exits);
    AddTrack("New", c.mode);
    AddPool("A", {"Old"}, {});
    AddPool("B", {"New"}, {});
    manager_->BuildPools();
    Hold("Old start", true);
    manager_->RequestPoolGroup(PoolSym("A"));
    manager_->Update(0.1f);
    manager_->RequestPoolGroup(PoolSym("B"));
    Hold("New start", true);
    manager_->Update(0.1f);
    EXPECT_EQ(std::string(Track("Old")->CurrentSection().Text()), c.section) << c.mode << "/" << c.exits;
  }
}

TEST_F(TrackPoolManagerTest, RequestsDuringATransition) {
  Standard();
  AddPool("Third", {"Fight1"}, {});
  Hold("Calm1 start", true);
  manager_->RequestPoolGroup(PoolSym("Calm"));
  manager_->Update(0.1f);
  manager_->RequestPoolGroup(PoolSym("Combat"));
  Hold("Fight1 start", true);
  manager_->Update(0.1f);
  ASSERT_EQ(PlayingIn("Combat"), "Fight1");
  // A third pool: Combat's track stops (its name stays), the third pool is
  // current, Calm stays pending.
  manager_->RequestPoolGroup(PoolSym("Elsewhere"));
  EXPECT_EQ(Current(), "Elsewhere");
  EXPECT_EQ(std::string(manager_->PendingPool().Text()), "Calm");
  EXPECT_EQ(Track("Fight1")->CurrentTime(), 0.0f);
  EXPECT_EQ(PlayingIn("Combat"), "Fight1");
  EXPECT_FLOAT_EQ(Pool("Combat")->currentTime, 0.0f);
  // The empty pool never plays: the old track is no longer sent anywhere
  // and runs on until its own rules stop it.
  Hold("Calm1 end", false);
  manager_->Update(0.1f);
  EXPECT_EQ(PlayingIn("Elsewhere"), "");
  EXPECT_TRUE(manager_->CanAcceptRequest());

  // Back to the pending pool: it is both current and pending, and updated twice.
  manager_->RequestPoolGroup(PoolSym("Calm"));
  EXPECT_EQ(Current(), "Calm");
  EXPECT_EQ(std::string(manager_->PendingPool().Text()), "Calm");
  const float before = Pool("Calm")->totalTime;
  manager_->Update(0.5f);
  EXPECT_FLOAT_EQ(Pool("Calm")->totalTime, before + 1.0f);
  EXPECT_EQ(Track("Calm1")->CurrentSection(), PoolSym("Exit1"));
}

TEST_F(TrackPoolManagerTest, RequestsByHostileLevel) {
  Standard();
  struct Case {
    uint32_t level;
    const char* current;  // after the request
  };
  // The first pool that lists a level wins (Calm before Other for 10); a
  // level the current pool lists, or no pool lists, changes nothing.
  const Case cases[] = {{10, "Calm"}, {9, "Calm"}, {99, "Calm"}, {21, "Combat"}, {14, "Combat"}, {10, "Calm"}};
  for (const Case& c : cases) {
    manager_->RequestPoolGroupByLevel(c.level);
    EXPECT_EQ(Current(), c.current) << c.level;
  }
  EXPECT_EQ(Pool("Calm")->playCount, 2u);
  EXPECT_EQ(Pool("Other")->playCount, 0u);
}

TEST_F(TrackPoolManagerTest, PoolQueriesFallBackToTheCurrentPool) {
  Standard();
  EXPECT_EQ(manager_->PoolOrCurrent(PoolSym("Nowhere")), nullptr);
  manager_->RequestPoolGroup(PoolSym("Combat"));
  manager_->Update(0.25f);
  const MusicTrackPool* p = manager_->PoolOrCurrent(PoolSym("Nowhere"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p->name.Text()), "Combat");
  EXPECT_FLOAT_EQ(p->totalTime, 0.25f);
  EXPECT_EQ(std::string(manager_->PoolOrCurrent(PoolSym("Calm"))->name.Text()), "Calm");
}

TEST_F(TrackPoolManagerTest, ResetStopsAndEmpties) {
  Standard();
  Hold("Calm1 start", true);
  manager_->RequestPoolGroup(PoolSym("Calm"));
  manager_->Update(0.1f);
  manager_->Reset();
  EXPECT_FALSE(manager_->IsReady());
  EXPECT_TRUE(manager_->CurrentPool().IsEmpty());
  EXPECT_EQ(manager_->FindTrack(PoolSym("Calm1")), nullptr);
  EXPECT_EQ(manager_->FindPool(PoolSym("Calm")), nullptr);
}

TEST_F(TrackPoolManagerTest, RefusedPoolResources) {
  MusicLayout& l = *layout_;
  constexpr uint32_t kBeyond = 0xFFFFF0u;
  auto patched = [&](uint32_t record, uint32_t word, uint32_t value) {
    const_cast<uint32_t*>(Ptr32<const uint32_t>::FromOffset(record).Get())[word] = value;
    return record;
  };
  struct Case {
    const char* what;
    uint32_t record;
    const char* reason;
  };
  const Case cases[] = {
      {"a track count past the block", patched(l.Pool("Calm", {"A"}, {1}), 2, 0x1000000),
       "TrackPool 'Calm': 16777216 track names run past the block"},
      {"a level count past the block", patched(l.Pool("Calm", {"A"}, {1}), 4, 0x1000000),
       "TrackPool 'Calm': 16777216 hostile levels run past the block"},
      {"a name outside the block", patched(l.Pool("Calm", {"A"}, {1}), 0, kBeyond),
       "TrackPool '': the name is unterminated"},
      {"a track name outside the block",
       [&] {
         const uint32_t r = l.Pool("Calm", {"A"}, {1});
         const uint32_t slots = Ptr32<const uint32_t>::FromOffset(r).Get()[1];
         patched(slots, 0, kBeyond);
         return r;
       }(),
       "TrackPool 'Calm': track name 0 is unterminated"},
      {"a record outside the block", kBeyond, "TrackPool '': the pool record lies outside the block"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(manager_->AddPool(c.record, BlockOffset(), BlockBytes(), &reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
  manager_->BuildPools();
  EXPECT_EQ(manager_->Pools().Size(), 0u);
}

TEST(MusicOptionParametersTest, OptionsRampOverOneSecond) {
  audio_test::RecordingAudio audio;
  MusicOptionParameters options(&audio);
  const uint32_t off[7] = {0, 0, 0, 0, 0, 0, 0};
  const uint32_t on[7] = {1, 1, 1, 1, 1, 1, 1};
  // Before activation an option change does nothing.
  options.SetOptions(off);
  const char* names[7] = {"M1", "M2", "M3", "M4", "M5", "M6", "M7"};
  options.Activate(names, on);
  EXPECT_FLOAT_EQ(options.Current(0), 1.0f);
  uint32_t changed[7] = {1, 0, 1, 1, 1, 1, 1};
  options.SetOptions(changed);
  const struct {
    float step;
    float second;  // parameter 2 after the step
  } steps[] = {{0.0f, 1.0f}, {0.25f, 0.75f}, {0.5f, 0.25f}, {0.5f, 0.0f}, {0.5f, 0.0f}};
  for (const auto& s : steps) {
    audio.rtpcs.clear();
    options.Update(s.step);
    EXPECT_FLOAT_EQ(options.Current(1), s.second) << s.step;
    EXPECT_FLOAT_EQ(options.Current(0), 1.0f);
    ASSERT_EQ(audio.rtpcs.size(), 7u);
    EXPECT_EQ(audio.rtpcs[1], "M2=" + std::to_string(s.second));
  }
  // And back on: up again over one second.
  options.SetOptions(on);
  options.Update(0.5f);
  EXPECT_FLOAT_EQ(options.Current(1), 0.5f);
  options.Update(0.75f);
  EXPECT_FLOAT_EQ(options.Current(1), 1.0f);
}

}  // namespace
