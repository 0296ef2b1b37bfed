/*
 * Builds small element, compound and reaction packs in memory, loads them through the real file
 * reader and checks the tables built from them. Data flows from record writers to a pack, then a
 * LoadedPackedFile, then Build, and skipped records report through a shared note list. Compounds
 * resolve their parts against the element table, so that table has to be built first. The reaction
 * test stands alone and compares random-number consumption against a second generator with the
 * same seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "galaxy/generatordata/compound_table.h"
#include "galaxy/generatordata/periodic_table.h"
#include "galaxy/generatordata/reaction_table.h"
#include "pack_fixture.h"
#include "tools/standin_generator_data/record_writers.h"

namespace chemistry_tables_test {

using standin::ElementSource;

// Sets only the first of the averages. The others keep the defaults of ElementSource, so tests
// that need a known average look at index 0.
ElementSource Element(const char* name, const char* symbol, uint32_t number, float molar, uint32_t category,
                      float weight, float summed, float average0 = 0) {
  ElementSource e;
  e.name = name;
  e.symbol = symbol;
  e.number = number;
  e.molarMass = molar;
  e.category = category;
  e.weight = weight;
  e.summed = summed;
  e.average[0] = average0;
  return e;
}

// The seven records are chosen as edge cases: a repeated number, a category whose sole member
// weighs nothing, and two records that must be refused. Members are destroyed in reverse order, so
// elementFile_ outlives the table built from it.
class ChemistryTables : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordPackWriter pack;
    standin::AddElement(pack, Element("Hydrogen", "H", 1, 1.008f, 2, 1.0f, 74.0f, 10.0f));
    standin::AddElement(pack, Element("Deuterium", "D", 1, 2.014f, 2, 3.0f, 0.5f, 30.0f));  // claims number 1 again
    standin::AddElement(pack, Element("Oxygen", "O", 8, 15.999f, 3, 2.0f, 1.0f));
    standin::AddElement(pack, Element("Carbon", "C", 6, 12.011f, 3, 2.0f, 0.5f));
    // Weight 0 with a nonzero average: a plain weighted mean would compute 5 * 0 / 0, which is
    // NaN. Category 11 is also the highest one accepted.
    standin::AddElement(pack, Element("Tennessine", "Ts", 117, 294.0f, 11, 0.0f, 0.0f, 5.0f));
    standin::AddElement(pack, Element("Nothing", "Nx", 255, 1.0f, 0, 1.0f, 1.0f));
    standin::AddElement(pack, Element("Oddity", "Od", 200, 1.0f, 12, 1.0f, 1.0f));
    LoadPack(pack, &elementFile_);
    elements_.Build(elementFile_, &notes_);
  }

  LoadedPackedFile elementFile_;
  PeriodicTable elements_;
  std::vector<oStringA> notes_;
};

TEST_F(ChemistryTables, ElementsAreFoundByNameKeyAndNumber) {
  // Stops the test here when the lookup fails, since the next line dereferences the same record.
  // Three spellings of case (stored "Hydrogen", "hydrogen", "HYDROGEN") must lead to one element.
  ASSERT_NE(elements_.ElementByName("hydrogen"), nullptr);
  EXPECT_EQ(elements_.ElementByName("HYDROGEN")->number, 1u);
  EXPECT_STREQ(elements_.ElementBySecondKey("o")->name.Text(), "Oxygen");
  // Two records of one number: the first keeps the number, both keep their names.
  EXPECT_STREQ(elements_.ElementByNumber(1)->name.Text(), "Hydrogen");
  EXPECT_NE(elements_.ElementByName("Deuterium"), nullptr);
  // A number no record claims gives null, and so does 255, whose only claimant was skipped during
  // Build.
  EXPECT_EQ(elements_.ElementByNumber(2), nullptr);
  EXPECT_EQ(elements_.ElementByNumber(255), nullptr);
}

TEST_F(ChemistryTables, NumberAndCategoryOutsideTheTablesSkipTheRecordWithANote) {
  EXPECT_EQ(elements_.ElementByName("Nothing"), nullptr);
  EXPECT_EQ(elements_.ElementByName("Oddity"), nullptr);
  std::vector<std::string> notes;
  for (const oStringA& note : notes_) notes.push_back(note.Text());
  // Sorting makes the comparison independent of the order in which Build reports the skipped
  // records.
  std::sort(notes.begin(), notes.end());
  EXPECT_EQ(notes, (std::vector<std::string>{"Element \"Nothing\" skipped: atomic number 255",
                                             "Element \"Oddity\" skipped: category above 11"}));
}

TEST_F(ChemistryTables, CategoryAggregatesWeighTheirMembers) {
  // Category 2 holds Hydrogen (weight 1) and Deuterium (weight 3), so losing the number 1 to
  // Hydrogen doesn't remove Deuterium from the totals. Summed is a plain sum, 74 + 0.5 = 74.5,
  // while the average is weighted: (10 + 90) / 4 = 25.
  const ElementAggregate& hydrogen = elements_.Aggregate(2);
  EXPECT_FLOAT_EQ(hydrogen.totalWeight, 4.0f);
  EXPECT_FLOAT_EQ(hydrogen.summed, 74.5f);
  EXPECT_FLOAT_EQ(hydrogen.average[0], (10.0f * 1.0f + 30.0f * 3.0f) / 4.0f);
  // Members of weight 0 only: total 0 and all four averages 0.
  const ElementAggregate& superheavy = elements_.Aggregate(11);
  EXPECT_EQ(superheavy.totalWeight, 0.0f);
  for (float average : superheavy.average) EXPECT_EQ(average, 0.0f);
}

// Adds compounds on top of the element fixture. The base part is destroyed last, so elements_
// outlives compounds_, which was built against it.
class CompoundTables : public ChemistryTables {
 protected:
  void SetUp() override {
    // Must run before compounds_.Build: with an empty element table no ingredient would resolve
    // and the compounds would be skipped as unknown.
    ChemistryTables::SetUp();
    RecordPackWriter pack;
    // The lower-case "oxygen" is deliberate input: ingredients are matched to elements without
    // regard to case, though compound names themselves are compared with case.
    standin::AddCompound(pack, {"Water", 182.0f, {{"Hydrogen", 2}, {"oxygen", 1}}});
    standin::AddCompound(pack, {"Carbon dioxide", 72.0f, {{"Carbon", 1}, {"Oxygen", 2}}});
    standin::AddCompound(pack, {"Unobtainium", 500.0f, {{"Carbon", 1}, {"Kryptonite", 1}}});
    standin::AddCompound(pack, {"Hot water", 400.0f, {{"Hydrogen", 2}, {"Oxygen", 1}}});
    standin::AddCompound(pack, {"Water", 150.0f, {{"Hydrogen", 1}}});  // replaces the first in the map
    LoadPack(pack, &compoundFile_);
    // Drops the two notes left by the element build, so that the tests can count the compound
    // notes alone.
    notes_.clear();
    compounds_.Build(compoundFile_, elements_, &notes_);
  }

  LoadedPackedFile compoundFile_;
  CompoundTable compounds_;
};

TEST_F(CompoundTables, UnknownElementSkipsTheCompound) {
  EXPECT_EQ(compounds_.FindCompound("Unobtainium"), nullptr);
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_STREQ(notes_[0].Text(), "Compound \"Unobtainium\" skipped: unknown element");
  // Five records go in and one is refused. Both compounds called "Water" count, which gives 4.
  EXPECT_EQ(compounds_.Count(), 4u);
}

TEST_F(CompoundTables, ListRunsByDescendingOrderingValue) {
  // The records were added as 182, 72, 500, 400, 150, so this order can only come from sorting;
  // 500 belongs to the skipped compound.
  const float expected[] = {400.0f, 182.0f, 150.0f, 72.0f};
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(compounds_.At(k).ordering, expected[k]);
}

TEST_F(CompoundTables, LookupsByName) {
  // A later compound of one name replaces the earlier in the maps; both stay listed.
  EXPECT_EQ(compounds_.FindCompound("Water")->ordering, 150.0f);
  // The surviving "Water" has a single Hydrogen, hence 1.008 and not about 18. The factor 0.001
  // turns grams per mole into kilograms per mole.
  EXPECT_FLOAT_EQ(compounds_.MolarMass("Water"), 1.008f * 0.001f);
  EXPECT_FLOAT_EQ(compounds_.MolarMass("Carbon dioxide"), (12.011f + 2.0f * 15.999f) * 0.001f);
  EXPECT_EQ(compounds_.FindCompound("water"), nullptr) << "compound names compare with case";
  EXPECT_EQ(compounds_.FindCompound("Absent"), nullptr);
  // An unknown name yields 0 instead of an error, so callers can't tell it from a real mass of 0
  // without FindCompound.
  EXPECT_EQ(compounds_.MolarMass("Absent"), 0.0f);
}

TEST_F(CompoundTables, CompoundsBelowLeaveOutAnEqualOrderingValue) {
  struct Case {
    float x;
    std::vector<const char*> names;
  };
  // At 182 the compound with exactly that value is left out, so the one "Water" listed is the 150
  // entry. At 182.5 both appear, larger value first. At 72, the smallest value, nothing is left.
  const Case cases[] = {{182.0f, {"Water", "Carbon dioxide"}},
                        {182.5f, {"Water", "Water", "Carbon dioxide"}},
                        {72.0f, {}},
                        {1000.0f, {"Hot water", "Water", "Water", "Carbon dioxide"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    std::vector<const Compound*> out;
    compounds_.CompoundsBelow(&out, c.x);
    // Sizes are asserted first because the loop indexes both lists by the same k.
    ASSERT_EQ(out.size(), c.names.size());
    for (size_t k = 0; k < out.size(); ++k) EXPECT_STREQ(out[k]->name.Text(), c.names[k]);
  }
}

// The two generators start from one seed. The test replays on the reference the draws that
// ReactionsAt should make, then compares the next output of both, so one draw too many or too few
// shows up even when the resulting list is right.
TEST(ReactionTable, RangeIsStrictAndCertainReactionsDrawNothing) {
  RecordPackWriter pack;
  standin::AddReaction(pack, {"Certain", 100.0f, 200.0f, 1.0f});
  standin::AddReaction(pack, {"Never", 100.0f, 200.0f, 0.0f});
  standin::AddReaction(pack, {"Elsewhere", 300.0f, 400.0f, 0.5f});
  LoadedPackedFile file;
  LoadPack(pack, &file);
  ReactionTable table;
  table.Build(file, nullptr);
  ASSERT_EQ(table.Count(), 3u);

  // Each case: the value, whether "Certain" is in range, whether the
  // drawn reactions ("Never" and "Elsewhere") are in range.
  struct Case {
    float x;
    bool certain;
    bool drawn;
  };
  // Both ends of each range are excluded: 100 and 200 miss the first two reactions, 300 and 400
  // miss "Elsewhere". At 150 two reactions are in range but one draw is due, as probability 1
  // needs none.
  const Case cases[] = {{100.0f, false, false}, {200.0f, false, false}, {150.0f, true, true},
                        {300.0f, false, false}, {350.0f, false, true},  {400.0f, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    MersenneTwister generator, reference;
    generator.Seed(7);
    reference.Seed(7);
    std::vector<const Reaction*> out;
    table.ReactionsAt(&out, c.x, generator);
    std::vector<const char*> expected;
    if (c.certain) expected.push_back("Certain");
    // The order of the conditions matters: the reference draws only when x is 350, because &&
    // stops at the first false operand. "Elsewhere" is expected when the draw falls below its
    // probability of 0.5.
    if (c.drawn && c.x == 350.0f && MersenneTwisterNextDouble(reference) < 0.5) expected.push_back("Elsewhere");
    if (c.drawn && c.x == 150.0f) MersenneTwisterNextDouble(reference);  // "Never" draws and fails
    ASSERT_EQ(out.size(), expected.size());
    for (size_t k = 0; k < out.size(); ++k) EXPECT_STREQ(out[k]->name.Text(), expected[k]);
    EXPECT_EQ(generator.Next(), reference.Next()) << "one draw per in-range reaction whose probability is not 1";
  }
}

}  // namespace chemistry_tables_test
