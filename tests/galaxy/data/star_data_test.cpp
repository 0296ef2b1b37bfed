/*
 * Exercises StarData on small images built in memory: standin::WriteStarData turns a catalogue and
 * name tables into a block, ArenaImage places its bytes in the resource arena, and StarData::Bind
 * makes them a root to query. Tests that query the root get it from the fixture's Place, which
 * also prepares the name tables. The two Bind refusal tests build their images themselves, show
 * that the image binds, and then bind it with one thing broken. A last test runs generated names
 * through GalaxyModelQueries, which adds a number to them.
 */
#include "galaxy/data/star_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "density_fixture.h"
#include "tools/standin_galaxy/standin_catalogue.h"
#include "tools/standin_galaxy/star_data_writer.h"

namespace {

using standin::CatalogueStar;

// A companion carries its primary's ownId in primaryId, and -1 means no link: Sirius B below has
// ids 11 and 10, which points it at Sirius with ownId 10. A hip or hd of 0 stands for no number
// and stays out of the completion lists.
CatalogueStar Star(SystemAddress address, const char* name, uint32_t hip, uint32_t hd, const char* gliese = "",
                   int32_t ownId = -1, int32_t primaryId = -1) {
  CatalogueStar star;
  star.record.address = address.Value();
  star.record.hipparcos = hip;
  star.record.henryDraper = hd;
  star.record.ownId = ownId;
  star.record.primaryId = primaryId;
  star.record.source = 5;
  star.name = name;
  star.gliese = gliese;
  return star;
}

// Small name tables with worked values: A {B, A}, B {r, ry}, C {a, e},
// D {n, th}, E {a, o}, every weight 1 (the clamps keep them).
standin::NameTablesSource TinyNames() {
  standin::NameTablesSource names;
  names.parts[0] = {{"B", 1}, {"A", 1}};
  names.parts[1] = {{"r", 1}, {"ry", 1}};
  names.parts[2] = {{"a", 1}, {"e", 1}};
  names.parts[3] = {{"n", 1}, {"th", 1}};
  names.parts[4] = {{"a", 1}, {"o", 1}};
  // Each pair is a number of words and its weight, so class 0 asks for one word twice as often as
  // for three. Class 1 stays empty, and the generated-name test relies on that.
  names.wordCounts[0] = {{1, 2}, {3, 1}};
  names.wordCounts[2] = {{2, 1}};
  return names;
}

standin::NameTablesSource StandInNames() {
  standin::NameTablesSource names;
  std::string error;
  // EXPECT and not ASSERT, because gtest's fatal macros return without a value and do not compile
  // in a function that returns something.
  EXPECT_TRUE(standin::ReadNameTables(STANDIN_GALAXY_SOURCE "/name_parts.tsv", &names, &error)) << error;
  return names;
}

const SystemAddress kSiriusCell = SystemAddress::Pack(100, 200, 300, 4);

// The expected lists below are worked out from these rows, so a changed star means reworking them.
// HD 12, 120, 1200 and 13 tell text order from numeric order, and "15A" shows that a Gliese entry
// is text and not a number.
std::vector<CatalogueStar> Catalogue() {
  return {
      standin::MakeSol(),
      Star(SystemAddress::PackSystem(100, 200, 300, 4, 0), "Sirius", 32349, 48915, "", 10, -1),
      Star(SystemAddress::PackSystem(100, 200, 300, 4, 1), "Sirius B", 0, 0, "", 11, 10),
      Star(SystemAddress::PackSystem(8, 8, 8, 0, 0), "", 7, 12),
      Star(SystemAddress::PackSystem(8, 8, 8, 0, 1), "", 70, 120),
      Star(SystemAddress::PackSystem(8, 8, 16, 0, 0), "", 0, 1200, "551"),
      Star(SystemAddress::PackSystem(8, 8, 24, 0, 0), "", 0, 13, "15A"),
      // "Alcor" is listed primary first, "Mizar" companion first.
      Star(SystemAddress::PackSystem(16, 8, 8, 1, 0), "Alcor", 0, 0, "", 20, -1),
      Star(SystemAddress::PackSystem(16, 8, 8, 1, 1), "Alcor", 0, 0, "", 21, 20),
      Star(SystemAddress::PackSystem(16, 8, 16, 1, 1), "Mizar", 0, 0, "", 31, 30),
      Star(SystemAddress::PackSystem(16, 8, 16, 1, 0), "Mizar", 0, 0, "", 30, -1),
  };
}

// Holds the image for the whole test, because the root that Place returns lives in the image's
// bytes.
class StarDataTest : public DensityArenaTest {
 protected:
  // Writes, places, binds and prepares in that order, each step needing the one before. A failed
  // bind is reported and yields null, so callers follow up with ASSERT_NE before they use the
  // root.
  StarData* Place(const std::vector<CatalogueStar>& stars, const standin::NameTablesSource& names,
                  uint32_t buckets = 4) {
    BlockBuilder block;
    standin::StarDataLayout layout;
    layout.bucketsPerLevel = buckets;
    EXPECT_EQ(standin::WriteStarData(stars, names, layout, &block), 0u);
    EXPECT_TRUE(image_.Place(block));
    oStringA error;
    StarData* root = StarData::Bind(image_.Data(), image_.Size(), &error);
    EXPECT_NE(root, nullptr) << error.Text();
    if (root != nullptr) {
      EXPECT_TRUE(root->PrepareNameTables());
    }
    return root;
  }
  ArenaImage image_;
};

std::vector<std::string> Texts(const oArray<oStringA>& names) {
  std::vector<std::string> texts;
  // A null Text() becomes an empty string, since building a std::string from a null pointer is
  // undefined.
  for (const oStringA& name : names) texts.push_back(name.Text() ? name.Text() : "");
  return texts;
}

TEST_F(StarDataTest, DesignationsFindTheirStarsWhateverTheCaseAndBlanks) {
  const StarData* root = Place(Catalogue(), TinyNames());
  ASSERT_NE(root, nullptr);
  const SystemAddress hip7 = SystemAddress::PackSystem(8, 8, 8, 0, 0);
  const SystemAddress sirius = SystemAddress::PackSystem(100, 200, 300, 4, 0);
  // A default SystemAddress stands for no match. No star has Hipparcos number 8, "HDX" is no
  // catalogue prefix, and "Sirius" is a name, which this lookup does not consult.
  struct Case {
    const char* text;
    SystemAddress expected;
  } cases[] = {
      {"hip 7", hip7},
      {"HIP7", hip7},
      {"Hipparcos 7", hip7},
      {"HIP 05", SystemAddress()},
      {"HIP 8", SystemAddress()},
      {"HIP 32349", sirius},
      {"HD 48915", sirius},
      {"henry draper 48915", sirius},
      {"GL 15a", SystemAddress::PackSystem(8, 8, 24, 0, 0)},
      {"Gliese 551", SystemAddress::PackSystem(8, 8, 16, 0, 0)},
      {"HDX 5", SystemAddress()},
      {"", SystemAddress()},
      {"Sirius", SystemAddress()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(root->FindCatalogueDesignation(c.text), c.expected);
  }
}

TEST_F(StarDataTest, CompletionsChooseTheCatalogueAndListInTextOrder) {
  const StarData* root = Place(Catalogue(), TinyNames());
  ASSERT_NE(root, nullptr);
  // The typed prefix decides the catalogue and also its spelling in the results: "HD 12" answers
  // with "HD", "He" with "Henry Draper". An ambiguous "H" or an empty text lists Hipparcos alone.
  // Numbers compare as text, which puts 1200 before 13 and 32349 before 7.
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {
      {"HD 12", {"HD 12", "HD 120", "HD 1200"}},
      {"Henry Draper ",
       {"Henry Draper 12", "Henry Draper 120", "Henry Draper 1200", "Henry Draper 13", "Henry Draper 48915"}},
      {"He", {"Henry Draper 12", "Henry Draper 120", "Henry Draper 1200", "Henry Draper 13", "Henry Draper 48915"}},
      {"", {"Hipparcos 32349", "Hipparcos 7", "Hipparcos 70"}},
      {"H", {"Hipparcos 32349", "Hipparcos 7", "Hipparcos 70"}},
      {"hip 7", {"HIP 7", "HIP 70"}},
      {"G", {"Gliese 15A", "Gliese 551"}},
      {"GL 5", {"GL 551"}},
      {"HIP 9", {}},
      {"X", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    oArray<oStringA> names;
    root->CompleteCatalogueDesignations(c.text, &names);
    EXPECT_EQ(Texts(names), c.expected);
  }
}

TEST_F(StarDataTest, NamesFindPrimariesAndCompletionsSkipCompanions) {
  const StarData* root = Place(Catalogue(), TinyNames());
  ASSERT_NE(root, nullptr);
  // The second argument decides whether companions count: "Sirius B" is found with true and not
  // with false. "Siri" shows that a lookup needs the whole name.
  EXPECT_EQ(root->FindByName("sIRIUS", false), SystemAddress::PackSystem(100, 200, 300, 4, 0));
  EXPECT_EQ(root->FindByName("Sirius B", false), SystemAddress());
  EXPECT_EQ(root->FindByName("Sirius B", true), SystemAddress::PackSystem(100, 200, 300, 4, 1));
  EXPECT_EQ(root->FindByName("Siri", true), SystemAddress());
  EXPECT_EQ(root->FindByName("Sol", false).Value(), 10477373803ull);
  // A shared name finds its star only when the primary comes first.
  EXPECT_EQ(root->FindByName("Alcor", false), SystemAddress::PackSystem(16, 8, 8, 1, 0));
  EXPECT_EQ(root->FindByName("Mizar", false), SystemAddress());
  EXPECT_EQ(root->FindByName("Zeta", true), SystemAddress());
  oArray<oStringA> names;
  // Completion lists a shared name once and leaves out Sirius B. Mizar is offered here even though
  // the lookup above does not find it.
  root->CompleteNames("si", &names);
  EXPECT_EQ(Texts(names), std::vector<std::string>{"Sirius"});
  names.Clear();
  root->CompleteNames("", &names);
  EXPECT_EQ(Texts(names), (std::vector<std::string>{"Alcor", "Mizar", "Sirius", "Sol"}));
}

TEST_F(StarDataTest, CellEntriesWalkOnlyTheirCellInASharedBucket) {
  // One bucket per level: every cell of a level shares it.
  const StarData* root = Place(Catalogue(), TinyNames(), 1);
  ASSERT_NE(root, nullptr);
  // The returned range is not yet filtered by cell, so a walk passes each record through
  // RecordInCell.
  const CatalogueCellEntries sirius = root->FindCellEntries(kSiriusCell);
  ASSERT_NE(sirius.first, nullptr);
  EXPECT_EQ(sirius.cell, kSiriusCell.Value());
  std::vector<uint64_t> found;
  for (const SectorStar* s = sirius.first; s != sirius.end; ++s) {
    if (StarData::RecordInCell(*s, kSiriusCell)) found.push_back(s->address);
  }
  EXPECT_EQ(found, (std::vector<uint64_t>{SystemAddress::PackSystem(100, 200, 300, 4, 0).Value(),
                                          SystemAddress::PackSystem(100, 200, 300, 4, 1).Value()}));
  const CatalogueCellEntries sol = root->FindCellEntries(SystemAddress::Pack(4992, 4096, 2408, 3));
  ASSERT_NE(sol.first, nullptr);
  EXPECT_EQ(sol.first->address, 10477373803ull);
  // This cell falls into the same level 4 bucket as Sirius, as there is just one, yet it must get
  // nulls and not its neighbour's range.
  const CatalogueCellEntries none = root->FindCellEntries(SystemAddress::Pack(0, 0, 0, 4));
  EXPECT_EQ(none.first, nullptr);
  EXPECT_EQ(none.end, nullptr);
  EXPECT_EQ(none.cell, 0u);
}

TEST_F(StarDataTest, WordsEncodeAndDecodeWithWorkedValues) {
  StarData* root = Place({}, TinyNames());
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(root->PrepareNameTables());  // once per binding
  // A word is a mixed-radix number with its first part as the lowest digit, each digit being the
  // part's index in its table. Bath is B 0, a 0, th 1: 0 + 2 x (0 + 2 x 1) = 4. Ath is A 1, th 1:
  // 1 + 2 x 1 = 3.
  struct Case {
    uint32_t value;
    const char* word;
  } cases[] = {{0, "Ba"}, {1, "An"}, {2, "Bo"}, {3, "Ath"}, {4, "Bath"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    oStringA word;
    root->EncodeWord(c.value, &word);
    EXPECT_STREQ(word.Text(), c.word);
    oStringA wide;
    root->EncodeWord(uint64_t{c.value}, &wide);
    EXPECT_STREQ(wide.Text(), c.word);
    EXPECT_EQ(root->DecodeWord(c.word, static_cast<uint32_t>(strlen(c.word))), c.value);
  }
  // 'y' is a consonant: "ry" is one inner consonant run (A, B, E: 1 + 2 x (1 + 2 x 0)).
  EXPECT_EQ(root->DecodeWord("Arya", 4), 3u);
  // Decoding ignores case and is not one to one: Arya decodes to 3, although 3 encodes as Ath.
  EXPECT_EQ(root->DecodeWord("ARYA", 4), 3u);
  EXPECT_EQ(root->DecodeWord("Aria", 4), 0u);  // "ia" is no final part
  // 0 is the answer for an empty or unreadable word and also the value of Ba, so the result alone
  // does not tell the two apart.
  EXPECT_EQ(root->DecodeWord("", 0), 0u);
  EXPECT_EQ(root->DecodeWord("Q", 1), 0u);
}

TEST_F(StarDataTest, SectorNamesRoundTripForEverySectorNumber) {
  const StarData* root = Place({}, StandInNames());
  ASSERT_NE(root, nullptr);
  // Sector numbers have 21 bits, which makes 2,097,152 names. Below 2^14 = 16384 a name has to be
  // a single word.
  for (uint32_t s = 0; s < (1u << 21); ++s) {
    const oStringA name = root->SectorName(s);
    const char* text = name.Text();
    ASSERT_NE(text, nullptr) << s;
    if (s < 16384) {
      ASSERT_EQ(strchr(text, ' '), nullptr) << s << " " << text;
    }
    // The round trip also proves the names distinct: if two sectors shared one, it would parse to
    // the wrong number for one of them. ASSERT ends the loop at the first mismatch instead of
    // reporting up to two million.
    ASSERT_EQ(root->ParseSectorName(text, name.Length()), s) << text;
  }
}

TEST_F(StarDataTest, SectorNameParsingRefusesWhatNoTableSpells) {
  const StarData* root = Place({}, StandInNames());
  ASSERT_NE(root, nullptr);
  const char* cases[] = {"", " ", "   ", "Qqq", "Braa Brab Brac", "Bra Qx"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // A refusal gives 0, which is also the number of the first sector.
    EXPECT_EQ(root->ParseSectorName(text, static_cast<uint32_t>(strlen(text))), 0u);
  }
}

TEST_F(StarDataTest, GeneratedNamesUseTheClassWordCountsCappedByTheNumbersSize) {
  const StarData* root = Place({}, TinyNames());
  ASSERT_NE(root, nullptr);
  auto words = [](const oStringA& name) {
    uint32_t n = 1;
    for (const char* p = name.Text(); *p; ++p) n += *p == ' ';
    return n;
  };
  // Class 0 holds {1: 2, 3: 1}: e = v mod 3 picks 1 word for 0 and 1, 3 for 2.
  const uint64_t big = (uint64_t{1} << 40) * 3;  // e = 0
  // 3 x 2^40 is divisible by 3, so big + 2 leaves e = 2, and both numbers are large enough for
  // three words. The plain number 2 has e = 2 as well, but its size holds it to one word.
  EXPECT_EQ(words(root->NameFromNumberInClass(big, 0)), 1u);
  EXPECT_EQ(words(root->NameFromNumberInClass(big + 2, 0)), 3u);
  EXPECT_EQ(words(root->NameFromNumberInClass(2, 0)), 1u);  // below 2^14: one word at most
  EXPECT_EQ(words(root->NameFromNumberInClass(big + 2, 2)), 2u);
  EXPECT_EQ(words(root->NameFromNumberInClass(big + 2, 1)), 1u);  // an empty table
  EXPECT_EQ(words(root->NameFromNumberInClass(big + 2, 9)), 1u);  // no such class
  for (uint64_t v : {uint64_t{5}, uint64_t{1} << 20, uint64_t{0xFFFFFFFFFFull}, ~uint64_t{0}}) {
    const oStringA name = root->NameFromNumber(v);
    // The cap is one word below 2^14, two below 2^21 and three from there on, so 2^20 may have two
    // at most.
    EXPECT_LE(words(name), v < (1u << 14) ? 1u : v < (1u << 21) ? 2u : 3u) << name.Text();
  }
}

TEST(PermuteBitLengthTest, KeepsTheBitLengthAndPermutesEachLength) {
  EXPECT_EQ(PermuteBitLength(0), 0u);
  EXPECT_EQ(PermuteBitLength(1), 1u);
  // With bits = 3 the inputs are 4 to 7, and the results must be the same four values in some
  // order: the two asserts keep them in range, and a set size of 4 shows that none repeats.
  for (uint32_t bits = 2; bits <= 12; ++bits) {
    std::set<uint64_t> seen;
    for (uint64_t v = uint64_t{1} << (bits - 1); v < (uint64_t{1} << bits); ++v) {
      const uint64_t p = PermuteBitLength(v);
      ASSERT_GE(p, uint64_t{1} << (bits - 1)) << v;
      ASSERT_LT(p, uint64_t{1} << bits) << v;
      seen.insert(p);
    }
    EXPECT_EQ(seen.size(), size_t{1} << (bits - 1)) << bits;
  }
  for (uint64_t v : {~uint64_t{0}, uint64_t{1} << 63, uint64_t{0x123456789ABCDEFull}}) {
    const uint64_t p = PermuteBitLength(v);
    EXPECT_EQ(64 - __builtin_clzll(p), 64 - __builtin_clzll(v)) << v;
  }
}

TEST_F(StarDataTest, BindRefusesDamagedRootsWithAMessage) {
  // Each damage function edits the image in place. The message is a piece of the error text Bind
  // must give, so a refusal for some other reason does not pass.
  struct Case {
    const char* name;
    void (*damage)(StarData* root);
    const char* message;
  } cases[] = {
      {"cell tables", [](StarData* r) { r->cellTableCount = 7; }, "eight"},
      {"no buckets", [](StarData* r) { r->cellTables.Get()[4].count = 0; }, "without buckets"},
      {"wrong bucket", [](StarData* r) { r->cellTables.Get()[4].count = 3; }, "wrong bucket"},
      {"wrong level",
       [](StarData* r) {
         // The low three bits of an address hold the level. The record sits in the level 4 table,
         // so a 5 there contradicts its place while the other bits stay as they were.
         SectorStar* s = r->cellTables.Get()[4].buckets.Get()[0].records.Get();
         s->address = (s->address & ~uint64_t{7}) | 5;
       },
       "another level"},
      {"unsorted", [](StarData* r) { std::swap(r->byName.items.Get()[0], r->byName.items.Get()[2]); }, "order"},
      {"short table A", [](StarData* r) { r->parts[0].count = 1; }, "too few"},
      {"no final vowels", [](StarData* r) { r->parts[4].count = 0; }, "too few"},
      {"weight 0", [](StarData* r) { r->parts[1].entries.Get()[0].weight = 0; }, "weight 0"},
      {"word count 4", [](StarData* r) { r->wordCounts[3].entries.Get()[0].words = 4; }, "1 to 3"},
      {"list outside", [](StarData* r) { r->byHipparcos.count = 1000000; }, "outside"},
      {"text outside", [](StarData* r) { r->parts[2].entries.Get()[0].text = Ptr32<const char>::FromOffset(8); },
       "outside"},
      {"named star's name outside",
       [](StarData* r) {
         CatalogueNamedStar named;
         std::memcpy(&named, r->entries16.Get() + 16, sizeof(named));
         named.name = Ptr32<const char>::FromOffset(8);
         std::memcpy(r->entries16.Get() + 16, &named, sizeof(named));
       },
       "named star's name outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The image is rebuilt for each case, since the damage stays in its bytes. With one bucket per
    // level, bucket 0 of level 4 is sure to hold the Sirius records that some cases edit.
    BlockBuilder block;
    standin::StarDataLayout layout;
    layout.bucketsPerLevel = 1;
    standin::WriteStarData(Catalogue(), TinyNames(), layout, &block);
    ArenaImage image;
    ASSERT_TRUE(image.Place(block));
    oStringA error;
    // The intact image has to bind first, or the refusal below could have a cause other than the
    // damage.
    ASSERT_NE(StarData::Bind(image.Data(), image.Size(), &error), nullptr) << error.Text();
    c.damage(reinterpret_cast<StarData*>(image.Data()));
    EXPECT_EQ(StarData::Bind(image.Data(), image.Size(), &error), nullptr);
    EXPECT_NE(strstr(error.Text() ? error.Text() : "", c.message), nullptr) << error.Text();
  }
}

TEST_F(StarDataTest, BindRefusesTextsThatRunPastTheImage) {
  BlockBuilder block;
  standin::WriteStarData({}, TinyNames(), standin::StarDataLayout(), &block);
  block.AppendText("x");  // the last bytes: a text whose terminator we cut off
  // The letter x and its terminator are the last two bytes, so Size() - 2 is the offset of x.
  const uint32_t last = block.Size() - 2;
  ASSERT_TRUE(image_.Place(block));
  StarData* root = reinterpret_cast<StarData*>(image_.Data());
  // Ptr32 counts from the start of the arena and not of the image, hence the translation through
  // OffsetOf.
  root->parts[0].entries.Get()[0].text = Ptr32<const char>::FromOffset(ResourceArena::Get()->OffsetOf(image_.At(last)));
  oStringA error;
  // At full size the text ends on the last byte and binds. One byte less cuts off just the
  // terminator.
  EXPECT_NE(StarData::Bind(image_.Data(), image_.Size(), &error), nullptr) << error.Text();
  EXPECT_EQ(StarData::Bind(image_.Data(), image_.Size() - 1, &error), nullptr);
  EXPECT_NE(strstr(error.Text(), "not terminated"), nullptr) << error.Text();
}

}  // namespace

#include <algorithm>
#include <cstdlib>

#include "galaxy/data/galaxy_model_queries.h"

namespace {

TEST_F(StarDataTest, FormattedGeneratedNamesCarryTheClassNumberRange) {
  const StarData* root = Place({}, StandInNames());
  ASSERT_NE(root, nullptr);
  const GalaxyModelQueries model(nullptr, root);
  // The number after the last blank, or -1 when the name ends in a word.
  auto suffix = [](const oStringA& name) -> long long {
    // Names of several words contain blanks too, so a digit has to follow the last one; atoll
    // would turn a plain word into 0.
    const char* blank = strrchr(name.Text(), ' ');
    if (blank == nullptr || blank[1] < '0' || blank[1] > '9') return -1;
    return atoll(blank + 1);
  };
  // The ranges join up: class 1 has 128 numbers, class 2 has 16384 and ends at 128 + 16384 =
  // 16512, and class 3 has 2^20 from 16513 on. Class 0 adds no number, hence -1.
  struct Case {
    uint32_t nameClass;
    long long lo, hi;
  } cases[] = {{0, -1, -1}, {1, 1, 128}, {2, 129, 16512}, {3, 16513, 16513 + 0xFFFFF}};
  for (const Case& c : cases) {
    // -2 marks that nothing has been seen yet, as -1 is a real result for class 0.
    long long lowest = -2, highest = -2;
    for (uint64_t number = 1; number < 200000; number = number * 3 + 1) {
      const long long n = suffix(model.FormatGeneratedName(number, c.nameClass));
      lowest = lowest == -2 ? n : std::min(lowest, n);
      highest = highest == -2 ? n : std::max(highest, n);
      ASSERT_GE(n, c.lo) << number;
      ASSERT_LE(n, c.hi) << number;
    }
    // A suffix stuck at one value would pass the range asserts, so the numbered classes must show
    // at least two.
    if (c.nameClass != 0) {
      EXPECT_LT(lowest, highest);
    }
  }
  // A class-1 name of a 2-bit number: the permuted 2 or 3 keeps its value as the suffix - 1.
  const uint64_t v = PermuteBitLength(3);
  EXPECT_EQ(suffix(model.FormatGeneratedName(3, 1)), static_cast<long long>(v + 1));
  EXPECT_STREQ(model.GeneratedName(777).Text(), root->NameFromNumber(777).Text());
}

}  // namespace
