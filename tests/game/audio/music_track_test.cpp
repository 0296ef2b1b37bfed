// Music tracks: the refused resources, rule evaluation order, the actions
// (random section among the least played, fades, section changes), exit
// jumps and what a track sends to its audio object.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/audio/music_track.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/game/audio/music_data.h"

namespace {

using music_test::MusicLayout;
using music_test::SectionSpec;
using music_test::TextConditions;
using music_test::TrackSpec;

oSymbol Sym(const char* text) { return oSymbol(oStringA(text)); }

class MusicTrackTest : public testing::Test {
 protected:
  void SetUp() override {
    symbols_ = oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(262144);
    layout_ = std::make_unique<MusicLayout>(block_.get());
  }
  void TearDown() override {
    layout_.reset();
    block_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  uint32_t BlockOffset() const { return ResourceArena::Get()->OffsetOf(block_->Span().start); }
  uint32_t BlockBytes() const { return static_cast<uint32_t>(block_->Span().bytes); }
  std::shared_ptr<MusicTrack> Make(uint32_t record, IAudioService* audio = nullptr) {
    std::string reason;
    auto track = MusicTrack::Create(record, BlockOffset(), BlockBytes(), audio, &conditions_, &reason);
    EXPECT_TRUE(track) << reason;
    return track;
  }
  // A pool holding the track under its name.
  MusicTrackPool PoolOf(const std::shared_ptr<MusicTrack>& track) {
    MusicTrackPool pool;
    pool.name = Sym("Pool");
    pool.tracks.Put(track->Name(), track);
    return pool;
  }

  oSymbolTable* symbols_ = nullptr;
  std::unique_ptr<ArenaDataBlock> block_;
  std::unique_ptr<MusicLayout> layout_;
  TextConditions conditions_;
};

uint32_t* WordsAt(uint32_t offset) { return const_cast<uint32_t*>(Ptr32<const uint32_t>::FromOffset(offset).Get()); }

TEST_F(MusicTrackTest, RefusedResourcesNameTheTrackAndTheReason) {
  MusicLayout& l = *layout_;
  constexpr uint32_t kBeyond = 0xFFFFF0u;  // an arena offset past the block
  // A list whose only rule leads back to the list itself.
  const uint32_t loop = l.RuleList({{{"A"}}}, {});
  WordsAt(WordsAt(loop)[0])[2] = loop;
  // Lists nested n deep (the outermost counts 1).
  auto nested = [&](int n) {
    uint32_t inner = l.RuleList({}, {"Play"});
    for (int i = 1; i < n; ++i) inner = l.RuleList({{{"A"}, 0, inner, 0}}, {});
    return inner;
  };
  TrackSpec base;
  base.sections = {{"Intro", "intro"}};
  auto with = [&](auto change) {
    TrackSpec t = base;
    change(t);
    return l.Track(t);
  };
  auto patched = [&](uint32_t record, uint32_t word, uint32_t value) {
    WordsAt(record)[word] = value;
    return record;
  };
  const uint32_t withExit = with([](TrackSpec& t) { t.exits = {"Intro"}; });
  WordsAt(WordsAt(withExit)[7])[2] = kBeyond;

  struct Case {
    const char* what;
    uint32_t record;
    const char* reason;  // a part of the reason; empty: accepted
  };
  const Case cases[] = {
      {"a plain track", with([](TrackSpec&) {}), ""},
      {"32 levels of lists", with([&](TrackSpec& t) { t.startRules = nested(32); }), ""},
      {"33 levels of lists", with([&](TrackSpec& t) { t.startRules = nested(33); }),
       "Track 'Calm1': the start-rule list's rule 0's then-list"},
      {"33 levels of lists", with([&](TrackSpec& t) { t.startRules = nested(33); }),
       "then-list nests deeper than 32 rule lists"},
      {"a list that refers back to itself", with([&](TrackSpec& t) { t.sections[0].rules = loop; }),
       "Track 'Calm1': section 0's rule list's rule 0's then-list refers back to itself"},
      {"a list shared by two rules at each of 13 levels", with([&](TrackSpec& t) {
         // 2^13 lists to build from 14 records.
         uint32_t inner = l.RuleList({}, {"Play"});
         for (int i = 0; i < 13; ++i) inner = l.RuleList({{{"A"}, 0, inner, inner}}, {});
         t.startRules = inner;
       }),
       "makes more than 4096 rule lists"},
      {"one list shared by two rules", with([&](TrackSpec& t) {
         const uint32_t shared = l.RuleList({}, {"Play"});
         t.startRules = l.RuleList({{{"A"}, 0, shared, shared}}, {});
       }),
       ""},
      {"a section count past the block", patched(with([](TrackSpec&) {}), 6, 100000),
       "Track 'Calm1': 100000 sections run past the block"},
      {"a name outside the block", patched(with([](TrackSpec&) {}), 0, kBeyond), "Track '': the name is unterminated"},
      {"event slots outside the block", patched(with([](TrackSpec&) {}), 2, kBeyond),
       "Track 'Calm1': the event names lie outside the block"},
      {"an action name outside the block", with([&](TrackSpec& t) {
         t.actions = {{MusicActionKind::kStopTrack, {kBeyond}}};
       }),
       "Track 'Calm1': action array 2 entry 0 has an unterminated name"},
      {"random section names past the block", with([&](TrackSpec& t) {
         t.actions = {{MusicActionKind::kRandomSection, {l.Text("Pick"), l.Texts({"Intro"}), 0x100000, 0}}};
       }),
       "Track 'Calm1': action array 4 entry 0's section names run past the block"},
      {"an exit slot outside the block", withExit, "Track 'Calm1': exit section 1 is not a terminated name"},
      {"a record outside the block", kBeyond, "the track record lies outside the block"},
  };
  for (const Case& c : cases) {
    std::string reason;
    auto track = MusicTrack::Create(c.record, BlockOffset(), BlockBytes(), nullptr, &conditions_, &reason);
    if (c.reason[0] == '\0') {
      EXPECT_TRUE(track) << c.what << ": " << reason;
    } else {
      EXPECT_FALSE(track) << c.what;
      EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
  }
}

// A refused track names itself only from a name inside its block: a name
// slot past the block's end is not followed into other data.
TEST_F(MusicTrackTest, ARefusedTracksNameIsReadOnlyInsideItsBlock) {
  MusicLayout& l = *layout_;
  TrackSpec t;
  t.sections = {{"Intro", "intro"}};
  const uint32_t record = l.Track(t);
  l.Text("Bytes between the record and the foreign text");
  const uint32_t foreign = l.Text("Foreign");
  ASSERT_GE(foreign, record + sizeof(TrackRecord) + 8);
  WordsAt(record)[0] = foreign;
  // The block ends 8 bytes before the foreign text.
  const uint32_t blockBytes = foreign - 8 - BlockOffset();
  std::string reason;
  EXPECT_FALSE(MusicTrack::Create(record, BlockOffset(), blockBytes, nullptr, &conditions_, &reason));
  EXPECT_EQ(reason.rfind("Track '': ", 0), 0u) << reason;
}

// Actions run before the rules of their list, and the first action that
// marks the evaluation done ends it, including the lists above.
TEST_F(MusicTrackTest, ADoneActionEndsTheWholeEvaluation) {
  MusicLayout& l = *layout_;
  const uint32_t inner = l.RuleList({{{"Inner"}}}, {"Quiet", "Play"});
  const uint32_t start = l.RuleList({{{"First"}, 0, inner, 0}, {{"Second"}}}, {"Quiet"});
  TrackSpec t;
  t.sections = {{"Intro", "intro"}};
  t.actions = {MusicLayout::Play(l.Text("Play"), l.Text("Intro")), {MusicActionKind::kNoOp, {l.Text("Quiet"), 0}}};
  t.startRules = start;
  conditions_.holds["First"] = true;
  conditions_.holds["Inner"] = true;
  auto track = Make(l.Track(t));
  MusicTrackPool pool = PoolOf(track);
  track->EvaluateStartRules(0.1f, &pool);
  EXPECT_EQ(pool.currentTrack, track->Name());
  EXPECT_EQ(track->CurrentSection(), Sym("Intro"));
  EXPECT_EQ(track->PlayCount(), 1u);
  // The play in the inner list's actions ended everything: neither the
  // inner rule nor the outer second rule was asked.
  EXPECT_EQ(conditions_.evaluated["First"], 1);
  EXPECT_EQ(conditions_.evaluated["Inner"], 0);
  EXPECT_EQ(conditions_.evaluated["Second"], 0);

  // Without the first condition the else-list (none) is taken and the second
  // rule is asked.
  conditions_.holds["First"] = false;
  pool.currentTrack = oSymbol();
  track->EvaluateStartRules(0.1f, &pool);
  EXPECT_EQ(conditions_.evaluated["Second"], 1);
  EXPECT_TRUE(pool.currentTrack.IsEmpty());
}

TEST_F(MusicTrackTest, ConditionSetModes) {
  MusicLayout& l = *layout_;
  struct Case {
    uint32_t mode;
    std::vector<const char*> texts;
    bool holds;
  };
  conditions_.holds["Yes"] = true;
  const Case cases[] = {
      {0, {}, true},       {0, {"Yes", "Yes"}, true}, {0, {"Yes", "No"}, false},
      {1, {}, false},      {1, {"No", "Yes"}, true},  {1, {"No"}, false},
      {2, {"Yes"}, false},
  };
  for (const Case& c : cases) {
    const uint32_t then = l.RuleList({}, {"Play"});
    TrackSpec t;
    t.sections = {{"Intro", "intro"}};
    t.actions = {MusicLayout::Play(l.Text("Play"), l.Text("Intro"))};
    t.startRules = l.RuleList({{c.texts, c.mode, then, 0}}, {});
    auto track = Make(l.Track(t));
    MusicTrackPool pool = PoolOf(track);
    track->EvaluateStartRules(0.0f, &pool);
    EXPECT_EQ(!pool.currentTrack.IsEmpty(), c.holds) << "mode " << c.mode << " with " << c.texts.size();
  }
}

class MusicTrackPlayTest : public MusicTrackTest {
 protected:
  // A playing track with sections A (played twice), B and C (once each) and
  // the given actions in A's rule list.
  std::shared_ptr<MusicTrack> Playing(std::vector<music_test::ActionSpec> actions, const char* sectionAction) {
    MusicLayout& l = *layout_;
    TrackSpec t;
    const uint32_t rules = l.RuleList({}, {sectionAction});
    t.sections = {{"A", "a", rules}, {"B", "b"}, {"C", "c"}};
    t.actions = std::move(actions);
    auto track = Make(l.Track(t));
    pool_ = PoolOf(track);
    pool_.currentTrack = track->Name();
    track->Play(Sym("B"));
    track->SetSection(Sym("C"));
    track->SetSection(Sym("A"));
    track->SetSection(Sym("B"));
    track->SetSection(Sym("A"));
    return track;
  }
  void Step(MusicTrack& track, float step) {
    MusicRuleContext context{step, &pool_, &track, false};
    track.Update(context);
  }
  MusicTrackPool pool_;
};

TEST_F(MusicTrackPlayTest, RandomSectionTakesOnlyTheLeastPlayed) {
  MusicLayout& l = *layout_;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SeedGlobalRandom(static_cast<int32_t>(seed));
    auto track = Playing(
        {{MusicActionKind::kRandomSection, {l.Text("Pick"), l.Texts({"A", "B", "C", "Nowhere"}), 4, 0}}}, "Pick");
    // A 2, B 2, C 1 after the set-up: C is the only candidate.
    Step(*track, 0.1f);
    EXPECT_EQ(track->CurrentSection(), Sym("C"));
  }
  std::set<std::string> chosen;
  SeedGlobalRandom(7);
  for (int run = 0; run < 40; ++run) {
    // From all sections: after A again and back, A 3, B 2, C 2 - B and C tie.
    auto track = Playing({{MusicActionKind::kRandomSection, {l.Text("Pick"), 0, 0, 1}}}, "Pick");
    track->SetSection(Sym("C"));
    track->SetSection(Sym("A"));
    Step(*track, 0.1f);
    const std::string section = track->CurrentSection().Text();
    EXPECT_TRUE(section == "B" || section == "C") << section;
    chosen.insert(section);
    // The other of the two is the only candidate next.
    track->SetSection(Sym("A"));
    Step(*track, 0.1f);
    EXPECT_NE(track->CurrentSection().Text(), section);
    EXPECT_NE(std::string(track->CurrentSection().Text()), "A");
  }
  EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(MusicTrackPlayTest, RandomSectionWithoutCandidatesChangesNothing) {
  MusicLayout& l = *layout_;
  auto track = Playing({{MusicActionKind::kRandomSection, {l.Text("Pick"), l.Texts({"Nowhere"}), 1, 0}}}, "Pick");
  const uint32_t plays = track->FindSection(Sym("A"))->playCount;
  Step(*track, 0.1f);
  EXPECT_EQ(track->CurrentSection(), Sym("A"));
  EXPECT_EQ(track->FindSection(Sym("A"))->playCount, plays);
  EXPECT_EQ(track->FindSection(Sym("Nowhere")), nullptr);
}

TEST_F(MusicTrackPlayTest, SectionChangesCountAndClearCallbacks) {
  auto track = Playing({}, "None");
  EXPECT_EQ(track->PlayCount(), 1u);
  EXPECT_EQ(track->FindSection(Sym("A"))->playCount, 2u);
  EXPECT_EQ(track->PreviousSection(), Sym("B"));
  // An entry callback is cleared by a section change, not by a play.
  void* cookie = track.get();
  MusicTrack::OnMusicCallback(MusicTrack::kEntryCallback | MusicTrack::kUserCallback, &cookie);
  track->Play(Sym("A"));
  EXPECT_EQ(track->entryCallbacks, 1u);
  EXPECT_EQ(track->userCallbacks, 1u);
  // The same section again changes nothing.
  track->SetSection(Sym("A"));
  EXPECT_EQ(track->entryCallbacks, 1u);
  EXPECT_EQ(track->FindSection(Sym("A"))->playCount, 3u);
  track->SetSection(Sym("B"));
  EXPECT_EQ(track->entryCallbacks, 0u);
  EXPECT_EQ(track->userCallbacks, 0u);
  // A section the track lacks is made empty and entered.
  track->SetSection(Sym("Missing"));
  ASSERT_NE(track->FindSection(Sym("Missing")), nullptr);
  EXPECT_FALSE(track->FindSection(Sym("Missing"))->enabled);
  EXPECT_EQ(track->FindSection(Sym("Missing"))->playCount, 1u);
  // Stop keeps the section name and forgets the previous one.
  track->Stop();
  EXPECT_EQ(track->CurrentSection(), Sym("Missing"));
  EXPECT_TRUE(track->PreviousSection().IsEmpty());
  EXPECT_EQ(track->CurrentTime(), 0.0f);
}

TEST_F(MusicTrackTest, ExitSectionByMode) {
  MusicLayout& l = *layout_;
  struct Case {
    std::vector<const char*> exits;
    uint32_t mode;
    const char* section;  // where the track ends up
  };
  const Case cases[] = {
      {{"X1"}, 0, "X1"},
      {{"X1"}, 1, "X1"},
      {{"X1"}, 2, "X1"},
      {{"X1", "X2"}, 1, "X2"},
      {{"X1", "X2"}, 2, "X2"},
      {{"X1", nullptr, "X3"}, 1, "X1"},
      {{"X1", nullptr, "X3"}, 2, "X3"},
      {{"X1", "X2", "X3"}, 0, "X1"},
      {{"X1", "X2", "X3"}, 3, "Intro"},
      {{nullptr, "X2"}, 0, "Intro"},
  };
  for (const Case& c : cases) {
    TrackSpec t;
    t.sections = {{"Intro", "intro"}, {"X1", "x1"}, {"X2", "x2"}, {"X3", "x3"}};
    t.exits = c.exits;
    auto track = Make(l.Track(t));
    track->Play(Sym("Intro"));
    track->JumpToSection(c.mode);
    EXPECT_EQ(std::string(track->CurrentSection().Text()), c.section)
        << "mode " << c.mode << " over " << c.exits.size();
  }
}

// The track on a real audio object of the stand-in kit: the play event and
// its callback kinds, section switches (none for "_" values), fades and
// the stop.
class MusicTrackObjectTest : public audio_test::AudioServiceTest {
 protected:
  void SetUp() override {
    AudioServiceTest::SetUp();
    symbols_ = oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(8192);
    layout_ = std::make_unique<MusicLayout>(block_.get());
    StartAndActivate();
  }
  void TearDown() override {
    track_.reset();
    layout_.reset();
    block_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
    AudioServiceTest::TearDown();
  }
  float Rtpc(const char* name) {
    float value = -1.0f;
    ssnd::engine::GetRTPCValue(audio_test::H(name), track_->Object()->EngineId(), &value);
    return value;
  }
  void Step(float step) {
    MusicRuleContext context{step, &pool_, track_.get(), false};
    track_->Update(context);
  }

  oSymbolTable* symbols_ = nullptr;
  std::unique_ptr<ArenaDataBlock> block_;
  std::unique_ptr<MusicLayout> layout_;
  music_test::TextConditions conditions_;
  std::shared_ptr<MusicTrack> track_;
  MusicTrackPool pool_;
};

TEST_F(MusicTrackObjectTest, PlaySwitchesFadesAndStops) {
  MusicLayout& l = *layout_;
  TrackSpec t;
  t.sections = {{"Intro", "intro", l.RuleList({}, {"FadeOut", "Level"})},
                {"Quiet", "_none", l.RuleList({}, {"FadeIn", "Snap"})}};
  t.actions = {{MusicActionKind::kFadeRtpc, {l.Text("FadeOut"), l.Text("OutLevel"), 1, music_test::Bits(4.0f)}},
               {MusicActionKind::kFadeRtpc, {l.Text("FadeIn"), l.Text("InLevel"), 0, music_test::Bits(4.0f)}},
               {MusicActionKind::kSetRtpc, {l.Text("Level"), l.Text("Fixed"), music_test::Bits(0.25f)}},
               // A fade of no duration is at its end at once.
               {MusicActionKind::kFadeRtpc, {l.Text("Snap"), l.Text("SnapLevel"), 0, music_test::Bits(0.0f)}}};
  std::string reason;
  const uint32_t block = ResourceArena::Get()->OffsetOf(block_->Span().start);
  track_ = MusicTrack::Create(l.Track(t), block, static_cast<uint32_t>(block_->Span().bytes), service_.get(),
                              &conditions_, &reason);
  ASSERT_TRUE(track_) << reason;
  ASSERT_NE(track_->Object(), nullptr);
  pool_.name = Sym("Pool");
  pool_.tracks.Put(track_->Name(), track_);
  pool_.currentTrack = track_->Name();
  const uint64_t object = track_->Object()->EngineId();

  ssnd::log::Mark("play");
  track_->Play(Sym("Intro"));
  const auto played = ssnd::log::LinesSince("play");
  const std::string post = audio_test::Line("PostEvent", {audio_test::H("Music_Play"), object});
  const std::string sw = audio_test::Line("SetSwitch", {audio_test::H("MusicSection"), audio_test::H("intro"), object});
  bool posted = false;
  bool switched = false;
  for (const std::string& line : played) {
    posted = posted || line.rfind(post + " ", 0) == 0;
    switched = switched || line == sw;
  }
  EXPECT_TRUE(posted);
  EXPECT_TRUE(switched);

  // Fade-out over 4 s: 50 after 2 s, 0 from 4 s on.
  const struct {
    float step;
    float out;
  } fades[] = {{1.0f, 75.0f}, {1.0f, 50.0f}, {2.0f, 0.0f}, {1.0f, 0.0f}};
  for (const auto& f : fades) {
    Step(f.step);
    EXPECT_FLOAT_EQ(Rtpc("OutLevel"), f.out);
    EXPECT_FLOAT_EQ(Rtpc("Fixed"), 25.0f);
  }
  // A "_" section sets no switch; its fade-in starts from 0: 25 after 1 s,
  // 100 from 4 s on.
  ssnd::log::Mark("quiet");
  track_->SetSection(Sym("Quiet"));
  for (const std::string& line : ssnd::log::LinesSince("quiet")) EXPECT_NE(line.rfind("SetSwitch", 0), 0u) << line;
  Step(1.0f);
  EXPECT_FLOAT_EQ(Rtpc("InLevel"), 25.0f);
  EXPECT_FLOAT_EQ(Rtpc("SnapLevel"), 100.0f);
  Step(3.0f);
  EXPECT_FLOAT_EQ(Rtpc("InLevel"), 100.0f);
  Step(1.0f);
  EXPECT_FLOAT_EQ(Rtpc("InLevel"), 100.0f);

  ssnd::log::Mark("stop");
  track_->Stop();
  bool stopped = false;
  bool postedStop = false;
  for (const std::string& line : ssnd::log::LinesSince("stop")) {
    stopped = stopped || line == audio_test::Line("StopAll", {object});
    postedStop = postedStop || line.rfind(audio_test::Line("PostEvent", {audio_test::H("Music_Stop"), object}), 0) == 0;
  }
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(postedStop);
  EXPECT_EQ(track_->PlayingId(), 0u);
}

}  // namespace
