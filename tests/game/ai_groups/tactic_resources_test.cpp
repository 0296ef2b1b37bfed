/*
 * Builds tactic and tactic set records word by word in the resource arena, then runs the checks
 * and the catalogue on them without loading any file. The fixture places the arrays first and the
 * record that names them last, and an edit function can spoil single words in between, so each bad
 * case differs from a good record in one respect. A check gives null for a good record and
 * otherwise the text of its reason. The later tests follow records through the resource types'
 * admission into the catalogue, where sets turn tactic names into pointers to the records
 * delivered so far.
 */
#include "game/ai_groups/tactic_resources.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace tactic_resources_test {

using Words = std::vector<uint32_t>;

class TacticResourcesTest : public ArenaDataTest {
 public:
  // Public because the edit functions reach the fixture through a TacticResourcesTest reference,
  // and C++ does not let a derived test class use protected members through a reference to its
  // base.
  uint32_t PlaceAt(const Words& words) { return At(Place(words)); }

 protected:
  // Records name their arrays and texts by 32-bit arena offsets, so each placed pointer is turned
  // into one before it is stored in a word.
  uint32_t At(const uint32_t* placed) const { return ResourceArena::Get()->OffsetOf(placed); }
  TacticBlock Block() const { return {Span().start, Span().bytes}; }
  // One condition is five words, or 20 bytes. The index keeps its bit pattern, so -1 is stored as
  // 0xFFFFFFFF and reads back as -1.
  static Words Condition(int32_t index, float lo, float fullLo, float fullHi, float hi) {
    return {static_cast<uint32_t>(index), Bits(lo), Bits(fullLo), Bits(fullHi), Bits(hi)};
  }
  // A tactic: two conditions, one interrupting name, one abort group of
  // one condition and two manoeuvres (the second unused), then `edit`.
  const TacticData* Tactic(void (*edit)(Words&, TacticResourcesTest&) = nullptr) {
    // Both conditions go into one run of ten words, because the record holds only the offset of
    // the first and a count.
    Words conditions = Condition(9, 0, 100, 500, 1000);
    const Words second = Condition(27, 0.2f, 0.5f, 1, 1);
    conditions.insert(conditions.end(), second.begin(), second.end());
    conditionsAt = At(Place(conditions));
    const uint32_t interruptName = Text("Evade");
    namesAt = At(Place({interruptName}));
    const uint32_t abortConditions = At(Place(Condition(2, 0.5f, 0.8f, 1, 1)));
    // An abort group is two words: the offset of its conditions and their count.
    groupsAt = At(Place({abortConditions, 1}));
    const uint32_t manoeuvreName = Text("BarrelRoll");
    // A manoeuvre is four words: name offset, weight, shortest and longest duration. The second
    // one has the name offset 0.
    manoeuvresAt = At(Place({manoeuvreName, Bits(2.0f), Bits(1.0f), Bits(3.0f), 0, Bits(1.0f), 0, 0}));
    // The bad cases edit these sixteen words by index: 0-1 weights, 2-3 smoothing times, 4 uses, 5
    // use window, 6 flags, 7 conditions, 8 interrupting names, 9 abort groups, 10 manoeuvres,
    // 11-14 the counts of those four arrays, 15 message.
    tactic = {Bits(1.0f), Bits(2.0f), Bits(0.5f),   Bits(0.25f), 3, Bits(20.0f), 1, conditionsAt,
              namesAt,    groupsAt,   manoeuvresAt, 2,           1, 1,           2, 77};
    // The edit runs after the arrays are placed and before the record is, so it can change any
    // word or place further data and point the record at it.
    if (edit != nullptr) edit(tactic, *this);
    return reinterpret_cast<const TacticData*>(Place(tactic));
  }
  // A set is nine words, with the name list in word 4, the extra tactic's name in word 5 and the
  // count in word 8. Without names or an extra tactic the offset is 0.
  const TacticSetData* Set(const std::vector<const char*>& names, const char* extra = nullptr) {
    Words slots;
    for (const char* name : names) slots.push_back(Text(name));
    const uint32_t list = slots.empty() ? 0 : At(Place(slots));
    const uint32_t extraAt = extra != nullptr ? Text(extra) : 0;
    return reinterpret_cast<const TacticSetData*>(
        Place({Bits(1.0f), Bits(1.0f), 0, 0, list, extraAt, 0, 0, static_cast<uint32_t>(names.size())}));
  }

  Words tactic;
  uint32_t conditionsAt = 0, namesAt = 0, groupsAt = 0, manoeuvresAt = 0;
};

TEST_F(TacticResourcesTest, AWellFormedTacticPassesAndReadsInPlace) {
  const TacticData* t = Tactic();
  EXPECT_EQ(CheckTactic(t, Block()), nullptr);
  EXPECT_FLOAT_EQ(t->weight[1], 2.0f);
  EXPECT_EQ(t->usesAllowed, 3);
  EXPECT_EQ(t->flags & TacticData::kResetSituationWhenSpent, 1);
  ASSERT_EQ(t->conditionCount, 2u);
  // The record's offsets are followed where they lie; nothing is converted or copied between the
  // check and this read.
  EXPECT_EQ(t->conditions.Get()[1].index, 27);
  EXPECT_STREQ(t->interruptingTactics.Get()[0].Get(), "Evade");
  EXPECT_EQ(t->abortGroups.Get()[0].conditions.Get()[0].index, 2);
  EXPECT_STREQ(t->manoeuvres.Get()[0].name.Get(), "BarrelRoll");
  EXPECT_TRUE(t->manoeuvres.Get()[1].name.IsNull());
  EXPECT_EQ(t->messageId, 77u);
}

TEST_F(TacticResourcesTest, ABadTacticIsRefusedWithItsReason) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    void (*edit)(Words&, TacticResourcesTest&);
    const char* reason;
  };
  // The edits are plain function pointers, so their lambdas cannot capture the local nan and inf.
  // Static variables can be used without a capture.
  static float sNan, sInf;
  sNan = nan;
  sInf = inf;
  // In the wrapping case, 0x40000000 conditions of 20 bytes make 5 * 2^32 bytes, which is 0 in 32
  // bits; a size worked out in 32 bits would let that count through.
  const Case cases[] = {
      {"a weight not a number", [](Words& w, TacticResourcesTest&) { w[0] = Bits(sNan); }, "a weight is not finite"},
      {"an endless smoothing time", [](Words& w, TacticResourcesTest&) { w[3] = Bits(sInf); },
       "a duration is not finite"},
      {"an endless use window", [](Words& w, TacticResourcesTest&) { w[5] = Bits(sInf); }, "a duration is not finite"},
      {"a condition count past the block", [](Words& w, TacticResourcesTest&) { w[11] = 1000; },
       "conditions outside the block"},
      {"a count whose bytes wrap 32 bits", [](Words& w, TacticResourcesTest&) { w[11] = 0x40000000u; },
       "conditions outside the block"},
      {"conditions without a slot", [](Words& w, TacticResourcesTest&) { w[7] = 0; }, "conditions outside the block"},
      {"a value index of 47",
       [](Words& w, TacticResourcesTest& t) {
         // Only one condition is placed here, so the count drops from 2 to 1 to keep the index as
         // the sole reason for refusal.
         w[7] = t.PlaceAt(Condition(47, 0, 1, 2, 3));
         w[11] = 1;
       },
       "a condition's value index lies outside 0-46"},
      {"a negative value index",
       [](Words& w, TacticResourcesTest& t) {
         w[7] = t.PlaceAt(Condition(-1, 0, 1, 2, 3));
         w[11] = 1;
       },
       "a condition's value index lies outside 0-46"},
      {"bounds out of order",
       [](Words& w, TacticResourcesTest& t) {
         // The outer bounds are in order; only fullLo 2 above fullHi 1 breaks the rule.
         w[7] = t.PlaceAt(Condition(3, 0, 2, 1, 3));
         w[11] = 1;
       },
       "a condition's bounds are not in order"},
      {"a bound not a number",
       [](Words& w, TacticResourcesTest& t) {
         // Every ordered comparison with a NaN is false, so the check has to demand that the
         // bounds are in order; looking for a pair out of order would miss this one.
         w[7] = t.PlaceAt(Condition(3, 0, sNan, 1, 3));
         w[11] = 1;
       },
       "a condition's bounds are not in order"},
      {"an abort group's bad condition",
       [](Words& w, TacticResourcesTest& t) {
         // The tactic's own conditions stay good, so this is caught only if the check goes into
         // the abort groups as well.
         const uint32_t bad = t.PlaceAt(Condition(50, 0, 1, 2, 3));
         w[9] = t.PlaceAt(Words{bad, 1});
       },
       "a condition's value index lies outside 0-46"},
      {"a name slot outside the arena", [](Words& w, TacticResourcesTest& t) { w[8] = t.PlaceAt(Words{0xFFFFFF00u}); },
       "a tactic name does not end inside the block"},
      {"a null interrupting name", [](Words& w, TacticResourcesTest& t) { w[8] = t.PlaceAt(Words{0u}); },
       "a tactic name does not end inside the block"},
      {"manoeuvres past the block", [](Words& w, TacticResourcesTest&) { w[14] = 0x10000u; },
       "manoeuvres outside the block"},
      {"an endless manoeuvre duration",
       [](Words& w, TacticResourcesTest& t) {
         // The null name is allowed, which leaves the endless longest duration as the only reason.
         w[10] = t.PlaceAt(Words{0, Bits(1.0f), Bits(1.0f), Bits(sInf)});
         w[14] = 1;
       },
       "a manoeuvre duration is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* reason = CheckTactic(Tactic(c.edit), Block());
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, c.reason);
  }
}

TEST_F(TacticResourcesTest, RecordsAndArraysMustLieInsideTheirOwnBlock) {
  const TacticData* t = Tactic();
  const auto* start = reinterpret_cast<const uint8_t*>(t);
  // The record alone: every array it names lies before it, outside.
  EXPECT_STREQ(CheckTactic(t, {start, sizeof(TacticData)}), "conditions outside the block");
  // Four bytes short, the record's last word falls outside. The record's own extent has to be
  // checked first, since its counts and offsets cannot be read before that.
  EXPECT_STREQ(CheckTactic(t, {start, sizeof(TacticData) - 4}), "the record lies outside its block");
  EXPECT_STREQ(CheckTactic(nullptr, Block()), "the record lies outside its block");

  const TacticSetData* ok = Set({"A", "B"}, "C");
  EXPECT_EQ(CheckTacticSet(ok, Block()), nullptr);
  const auto* setStart = reinterpret_cast<const uint8_t*>(ok);
  EXPECT_STREQ(CheckTacticSet(ok, {setStart, sizeof(TacticSetData)}), "tactic names outside the block");
  // A name running to the end of the block without its terminator.
  const TacticSetData* cut = Set({"A"});
  // Placed after the set, so that this text is the last thing in the block and the block can be
  // cut inside it without losing the set or its name list.
  const uint32_t extraAt = Text("Extra");
  const_cast<TacticSetData*>(cut)->extraTactic = Ptr32<const char>::FromOffset(extraAt);
  const auto* extra = static_cast<const uint8_t*>(ResourceArena::Get()->PointerAt(extraAt));
  // With the whole block the patched set passes, so the refusal below comes from the cut alone.
  EXPECT_EQ(CheckTacticSet(cut, Block()), nullptr);
  // The shortened block ends after "Ext": the name starts inside it, but its terminating zero does
  // not lie there.
  EXPECT_STREQ(CheckTacticSet(cut, {Span().start, static_cast<size_t>(extra + 3 - Span().start)}),
               "the extra tactic's name does not end inside the block");
}

TEST_F(TacticResourcesTest, TheCatalogueListsTacticsAndResolvesOnlyTheShipsSets) {
  // The three records have the same content, so the comparisons below tell them apart by address.
  const TacticData* first = Tactic();
  const TacticData* second = Tactic();
  const TacticData* again = Tactic();
  TacticCatalogue catalogue;
  oArray<oStringA> listed;
  listed.Append(oStringA("FighterSet"));
  catalogue.SetListedNames(listed);
  catalogue.AddTactic("Joust", first);
  catalogue.AddTactic("Strafe", second);
  catalogue.AddTactic("Joust", again);  // the later one of a name is found
  catalogue.AddTacticSet("fighterset", Set({"Strafe", "Missing", "Joust"}, "Strafe"));  // any letter case
  catalogue.AddTacticSet("OtherSet", Set({"Strafe"}));                                  // not the ship's

  // A repeated name replaces nothing: both "Joust" records stay in the list and can be reached by
  // position, while a search by name gives the later one.
  EXPECT_EQ(catalogue.TacticCount(), 3u);
  EXPECT_EQ(catalogue.TacticAt(0), first);
  EXPECT_STREQ(catalogue.TacticNameAt(2).Text(), "Joust");
  EXPECT_EQ(catalogue.FindTactic("Joust"), again);
  // Tactic names match only in their exact letter case, unlike the names of sets.
  EXPECT_EQ(catalogue.FindTactic("joust"), nullptr);
  ASSERT_EQ(catalogue.SetCount(), 1u);
  EXPECT_STREQ(catalogue.SetNameAt(0).Text(), "fighterset");
  ASSERT_EQ(catalogue.SetTacticsAt(0).Count(), 2u);  // "Missing" dropped
  EXPECT_EQ(catalogue.SetTacticsAt(0)[0], second);
  // The set was added after the second "Joust", so its name leads to that later record.
  EXPECT_EQ(catalogue.SetTacticsAt(0)[1], again);
  EXPECT_EQ(catalogue.SetExtraTacticAt(0), second);
  // A position past the end gives an empty list or null, so callers need not check the range
  // first.
  EXPECT_EQ(catalogue.SetTacticsAt(5).Count(), 0u);
  EXPECT_EQ(catalogue.TacticAt(9), nullptr);
  // A set delivered before its tactics resolves none of them.
  TacticCatalogue early;
  early.SetListedNames(listed);
  // Names are resolved once, when the set is added, so the tactic that follows does not fill the
  // gap. Tactics must therefore be delivered before the sets that name them.
  early.AddTacticSet("FighterSet", Set({"Joust"}));
  early.AddTactic("Joust", first);
  ASSERT_EQ(early.SetCount(), 1u);
  EXPECT_EQ(early.SetTacticsAt(0).Count(), 0u);
}

TEST_F(TacticResourcesTest, OnlyRecordsTheTypePassedReachTheCatalogueAndRefusalsAreLogged) {
  object_test::LogLines log;
  TacticResourceType tactics(false);
  TacticResourceType sets(true);
  EXPECT_STREQ(tactics.TypeName().Text(), "Tactic");
  EXPECT_STREQ(tactics.Tag().Text(), "tctc");
  EXPECT_STREQ(sets.TypeName().Text(), "TacticSet");
  EXPECT_STREQ(sets.Tag().Text(), "tacset");
  EXPECT_TRUE(tactics.WantsItemNotices());  // else the loader never hands items to the check
  const TacticData* good = Tactic();
  const TacticData* bad = Tactic([](Words& w, TacticResourcesTest&) { w[11] = 1000; });
  EXPECT_TRUE(tactics.Admit("Joust", good, Block()));
  EXPECT_FALSE(tactics.Admit("Broken", bad, Block()));
  EXPECT_EQ(log.CountContaining("Tactic 'Broken': conditions outside the block"), 1u);
  EXPECT_EQ(tactics.RefusalOf("Broken"), "conditions outside the block");
  // The set passes although it names a refused tactic, because its check looks only at the set's
  // own block. The name is dropped later, when the catalogue resolves it.
  const TacticSetData* set = Set({"Joust", "Broken"});
  EXPECT_TRUE(sets.Admit("FighterSet", set, Block()));

  TacticCatalogue catalogue;
  oArray<oStringA> listed;
  listed.Append(oStringA("FighterSet"));
  catalogue.SetListedNames(listed);
  // The type goes along with each record so that the catalogue can leave out what that type did
  // not pass; "Broken" is delivered too but is not counted. The casts are needed because a visitor
  // takes plain void pointers.
  catalogue.VisitResource("Joust", "tctc", const_cast<TacticData*>(good), &tactics);
  catalogue.VisitResource("Broken", "tctc", const_cast<TacticData*>(bad), &tactics);
  catalogue.VisitResource("FighterSet", "tacset", const_cast<TacticSetData*>(set), &sets);
  catalogue.VisitResource("FighterSet", "tacset", const_cast<TacticSetData*>(set), nullptr);  // not ours
  EXPECT_EQ(catalogue.TacticCount(), 1u);
  ASSERT_EQ(catalogue.SetCount(), 1u);
  ASSERT_EQ(catalogue.SetTacticsAt(0).Count(), 1u);
  EXPECT_EQ(catalogue.SetTacticsAt(0)[0], good);
  // The pass belongs to the record's address, not its name. Releasing the item ends it, so another
  // record placed there later needs a check of its own.
  tactics.ReleaseItem(reinterpret_cast<uintptr_t>(good));
  EXPECT_FALSE(tactics.Passed(good));
}

}  // namespace tactic_resources_test
