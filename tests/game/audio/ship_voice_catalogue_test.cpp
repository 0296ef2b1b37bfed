// The ShipVoice resource check (each refused shape with its reason) and the
// catalogue: weighted picks, bands both ways, callout kinds, names and ids.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "game/audio/ship_voice_catalogue.h"
#include "src/core/serialisation/random.h"
#include "tests/game/audio/ship_voice_data.h"

namespace {

using namespace ship_voice_test;

// Views the words at an arena offset, so a case can patch one field of a laid-out record by its
// word index and follow offsets from record to record.
uint32_t* VoiceWordsAt(uint32_t offset) { return Ptr32<uint32_t>::FromOffset(offset).Get(); }

// Each test runs in an arena of its own. TearDown goes backwards through what depends on what: the
// layout holds a pointer to the block, and the block lies in the arena, which is stopped last.
class ShipVoiceCatalogueTest : public testing::Test {
 public:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted); }
  void TearDown() override {
    layout_.reset();
    block_.reset();
    ResourceArena::Stop();
  }
  // Builds the resource in a new block and returns the offset of its root. The old layout goes
  // first because it points into the block being replaced. Offsets from an earlier call must not
  // be used afterwards.
  uint32_t Lay(const VoiceSpec& resource) {
    layout_.reset();
    block_ = std::make_unique<ArenaDataBlock>(8192);
    layout_ = std::make_unique<VoiceLayout>(block_.get());
    return layout_->Build(resource);
  }
  // A text whose terminator lies past the block: its last byte.
  uint32_t Unterminated() {
    // The block's last byte becomes a character that is not zero, so a text starting there has no
    // terminator before the block ends. The cast is needed because the span hands out read-only
    // memory.
    auto* last = const_cast<uint8_t*>(static_cast<const uint8_t*>(block_->Span().start)) + block_->Span().bytes - 1;
    *last = 'x';
    return ResourceArena::Get()->OffsetOf(last);
  }
  // A resource that passes the check and has at least one record of each kind the cases patch. The
  // cases count on its order: "Hull" is list 0, "Fuel" is table 0 and "HullCallout" is callout 0
  // with one line.
  static VoiceSpec Whole() {
    VoiceSpec v;
    v.lists = {{"Hull", {{1.0f, "hull_a"}}}, {"Shields", {{3.0f, "shields_a"}, {1.0f, "shields_b"}}}};
    v.tables = {{"Fuel", 1, {{0.5f, {"FuelHalf", {{1.0f, "fuel_half"}}}}, {0.1f, {"FuelLow", {{1.0f, "fuel_low"}}}}}}};
    v.callouts = {{"HullCallout", {{"Hull", 0.0f, 1.0f, 5.0f, false, {"Shields"}, {"Fuel"}}}},
                  {"FuelCallout", {{"Fuel"}}}};
    v.bindings = {{{0, 3}, "HullCallout"}, {{0, 12}, "FuelCallout"}};
    return v;
  }

  std::unique_ptr<ArenaDataBlock> block_;
  std::unique_ptr<VoiceLayout> layout_;
};

TEST_F(ShipVoiceCatalogueTest, TheCheckRefusesEveryBrokenShapeWhole) {
  // Patches of a whole resource: root words, then the records under them.
  struct Case {
    const char* what;
    std::function<void(ShipVoiceCatalogueTest&, uint32_t root)> patch;
    const char* reason;
  };
  // Root word 3 leads to the sound record, whose word 0 leads to the lists and word 2 to the
  // threshold tables. A list record takes three words, so word 2 of the lists is list 0's entry
  // count and word 3 is already list 1's name.
  auto sounds = [](uint32_t root) { return VoiceWordsAt(VoiceWordsAt(root)[3]); };
  auto callouts = [](uint32_t root) { return VoiceWordsAt(VoiceWordsAt(root)[4]); };
  const Case cases[] = {
      {"whole", [](ShipVoiceCatalogueTest&, uint32_t) {}, ""},
      {"items past the block",
       [](ShipVoiceCatalogueTest&, uint32_t r) { VoiceWordsAt(r)[1] = r, VoiceWordsAt(r)[2] = 1u << 28; },
       "the items (268435456) run past the block"},
      {"sound record outside", [](ShipVoiceCatalogueTest&, uint32_t r) { VoiceWordsAt(r)[3] = 0x7FFFFFF0u; },
       "the sound record lies outside the block"},
      {"entry count past the block",
       [&](ShipVoiceCatalogueTest&, uint32_t r) { VoiceWordsAt(sounds(r)[0])[2] = 100000; },
       "sound list 0 'Hull''s entries (100000) run past the block"},
      {"unterminated list name",
       [&](ShipVoiceCatalogueTest& t, uint32_t r) { VoiceWordsAt(sounds(r)[0])[3] = t.Unterminated(); },
       "sound list 1's name is unterminated or outside the block"},
      {"direction out of range", [&](ShipVoiceCatalogueTest&, uint32_t r) { VoiceWordsAt(sounds(r)[2])[1] = 3; },
       "threshold table 0 'Fuel''s direction 3 is not 0, 1 or 2"},
      {"band without a list",
       [&](ShipVoiceCatalogueTest&, uint32_t r) { VoiceWordsAt(VoiceWordsAt(sounds(r)[2])[2])[1] = 0; },
       "threshold table 0 'Fuel''s band 0 has no sound list"},
      {"line count past the block",
       [&](ShipVoiceCatalogueTest&, uint32_t r) { VoiceWordsAt(callouts(r)[0])[2] = 1u << 30; },
       "callout 0 'HullCallout''s lines (1073741824) run past the block"},
      {"unterminated cancels name",
       [&](ShipVoiceCatalogueTest& t, uint32_t r) {
         // Word 1 of a callout record leads to its lines, and word 7 of a line to the array of
         // names it cancels. The patch replaces the first name in that array.
         const uint32_t line = VoiceWordsAt(callouts(r)[0])[1];
         VoiceWordsAt(VoiceWordsAt(line)[7])[0] = t.Unterminated();
       },
       "callout 0 'HullCallout''s line 0's cancels names 0 is unterminated or outside the block"},
      {"unterminated binding slot",
       [](ShipVoiceCatalogueTest& t, uint32_t r) {
         // Root word 5 leads to the binding groups. Word 0 there is group 0, and its word 3 is
         // slot 3, the one Whole() binds to "HullCallout".
         VoiceWordsAt(VoiceWordsAt(VoiceWordsAt(r)[5])[0])[3] = t.Unterminated();
       },
       "binding group 0's slot 3 is unterminated or outside the block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The patches write into the block itself, so the resource is laid out anew for each case.
    // Otherwise a fault from one case would still be there in the next and could be reported
    // first.
    const uint32_t root = Lay(Whole());
    c.patch(*this, root);
    std::string reason;
    const bool passed = ShipVoiceCheck::Check(root, layout_->BlockOffset(), layout_->BlockBytes(), &reason);
    // An empty expected reason marks the case that must pass. The comparison after it also
    // requires that a passing check leaves the reason empty.
    EXPECT_EQ(passed, *c.reason == '\0');
    EXPECT_EQ(reason, c.reason);
  }
  // The root itself must lie inside.
  const uint32_t root = Lay(Whole());
  std::string reason;
  // The block length is cut to end 8 bytes after the root's start. The root begins inside but its
  // record is longer (the patches above reach its word 5), so a check of the start offset alone
  // would not be enough.
  EXPECT_FALSE(ShipVoiceCheck::Check(root, layout_->BlockOffset(), root - layout_->BlockOffset() + 8, &reason));
  EXPECT_EQ(reason, "the root lies outside the block");
}

TEST_F(ShipVoiceCatalogueTest, PicksFollowTheWeightsAndBandsFollowTheDirection) {
  VoiceSpec v;
  v.lists = {{"Pick", {{1.0f, "rare"}, {3.0f, "common"}}}, {"Empty", {}}};
  v.tables = {{"Down", 1, {{0.25f, {"Quarter", {}}}, {0.5f, {"Half", {}}}, {0.1f, {"Tenth", {}}}}},
              {"Up", 0, {{0.75f, {"ThreeQ", {}}}, {0.25f, {"OneQ", {}}}, {0.5f, {"TwoQ", {}}}}},
              {"Loose", 2, {{0.5f, {"Any", {}}}}}};
  ShipVoiceCatalogue catalogue;
  catalogue.Build(RootAt(Lay(v)));
  const ShipVoiceSoundList* pick = catalogue.FindSoundList("Pick");
  ASSERT_NE(pick, nullptr);
  // The resource lists "rare" first, but the built list starts with "common", the heavier entry.
  EXPECT_STREQ(pick->entries[0].event.Text(), "common");
  SeedGlobalRandom(7);
  int common = 0;
  // The expected share is 3 / (1 + 3) = 0.75. Over 4000 picks the standard deviation is about
  // 0.007, so the tolerance of 0.03 is more than four of them, and the fixed seed makes the picks
  // repeatable.
  for (int i = 0; i < 4000; ++i) common += ShipVoiceCatalogue::PickEvent(*pick) == oStringA("common");
  EXPECT_NEAR(common / 4000.0, 0.75, 0.03);
  EXPECT_TRUE(ShipVoiceCatalogue::PickEvent(*catalogue.FindSoundList("Empty")).IsEmpty());

  // Direction 1 counts downwards: above the highest threshold there is no band, then the highest
  // threshold not above the value wins, so 0.3 gives "Quarter" (0.25), and 0.05 stays in the last
  // band. Direction 0 mirrors this: 0.1 has no band, 0.3 gives "TwoQ" (0.5) and 0.9 stays in
  // "ThreeQ". Direction 2 gives none even on its threshold.
  const struct {
    const char* table;
    float value;
    const char* band;  // null: none
  } cases[] = {
      {"Down", 0.6f, nullptr},  {"Down", 0.5f, "Half"}, {"Down", 0.3f, "Quarter"},
      {"Down", 0.05f, "Tenth"}, {"Up", 0.1f, nullptr},  {"Up", 0.25f, "OneQ"},
      {"Up", 0.3f, "TwoQ"},     {"Up", 0.9f, "ThreeQ"}, {"Loose", 0.5f, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.table << " " << c.value);
    const ShipVoiceThresholdTable* table = catalogue.FindThresholdTable(c.table);
    ASSERT_NE(table, nullptr);
    const ShipVoiceBand* band = ShipVoiceCatalogue::FindBand(*table, c.value);
    if (c.band == nullptr) {
      EXPECT_EQ(band, nullptr);
    } else {
      ASSERT_NE(band, nullptr);
      EXPECT_EQ(band->id, ShipVoiceNameId(c.band));
    }
  }
}

TEST_F(ShipVoiceCatalogueTest, CalloutsAreSimpleOrThresholdOrLeftOutAndNamesDifferOnlyInCaseShareAnId) {
  VoiceSpec v;
  v.lists = {{"Hull", {{1.0f, "first"}}},
             {"hull", {{1.0f, "lower"}}},
             {"Twice", {{1.0f, "early"}}},
             {"Twice", {{1.0f, "late"}}}};
  v.tables = {{"Heat", 0, {{0.5f, {"Hot", {{1.0f, "hot"}}}}}}};
  v.callouts = {{"Plain", {{"Hull"}, {"hull"}}},
                {"Banded", {{"Heat"}, {"NotThere"}}},
                {"Mixed", {{"Hull"}, {"Heat"}}},
                {"Silent", {}},
                {"Unknown", {{"NotThere"}}}};
  ShipVoiceCatalogue catalogue;
  catalogue.Build(RootAt(Lay(v)));
  const ShipVoiceSimpleCallout* plain = catalogue.FindSimpleCallout("Plain");
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(plain->lines.size(), 2u);
  // "Hull" and "hull" stay two lists, each found by its exact spelling, though they share one id.
  // The id ignores case and the hash does not, so an id alone cannot tell these lists apart.
  EXPECT_NE(plain->lines[0].list, plain->lines[1].list);
  EXPECT_EQ(plain->lines[0].list->id, plain->lines[1].list->id);
  EXPECT_EQ(ShipVoiceNameId("Hull"), ShipVoiceNameId("hull"));
  EXPECT_NE(ShipVoiceNameHash("Hull"), ShipVoiceNameHash("hull"));
  // Only the first line of a threshold callout counts, and it needs all to
  // be tables: "Banded" has a line naming nothing.
  EXPECT_EQ(catalogue.FindThresholdCallout("Banded"), nullptr);
  // One line names a list and the other a table, so the callout fits neither kind and is found as
  // neither.
  EXPECT_EQ(catalogue.FindSimpleCallout("Mixed"), nullptr);
  EXPECT_EQ(catalogue.FindThresholdCallout("Mixed"), nullptr);
  EXPECT_EQ(catalogue.FindSimpleCallout("Unknown"), nullptr);
  // A callout without lines is kept as a simple one with nothing to say, unlike "Unknown", whose
  // one line names nothing and which is left out.
  ASSERT_NE(catalogue.FindSimpleCallout("Silent"), nullptr);
  EXPECT_TRUE(catalogue.FindSimpleCallout("Silent")->lines.empty());
  // The later of two same-named lists wins.
  EXPECT_STREQ(catalogue.FindSoundList("Twice")->entries[0].event.Text(), "late");
  // Both lists named "Twice" are counted, though a lookup reaches just the later one. The list
  // "Hot" inside the table's band is not counted.
  EXPECT_EQ(catalogue.SoundListCount(), 4u);

  VoiceSpec t;
  t.lists = v.lists;
  t.tables = v.tables;
  t.callouts = {{"Banded", {{"Heat"}, {"Heat"}}}};
  // Lay() releases the block the first build read, and the catalogue is filled again, so pointers
  // found before this call, such as plain, are not used after it.
  catalogue.Build(RootAt(Lay(t)));
  ASSERT_NE(catalogue.FindThresholdCallout("Banded"), nullptr);
  EXPECT_EQ(catalogue.FindThresholdCallout("Banded")->line.table, catalogue.FindThresholdTable("Heat"));
  catalogue.Clear();
  EXPECT_EQ(catalogue.FindSoundList("Hull"), nullptr);
}

}  // namespace
