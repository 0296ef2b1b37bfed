/*
 * Exercises the cargo code on one machine: units are written to a bit stream and read back,
 * rounding and fill counts are compared with worked values, and inventory XML is turned into lines
 * that are then matched and sorted. Small helpers build the units, lines and documents. Read
 * errors are observed through a sink that the stream offers by interface lookup, so a test can
 * check both the result and the message. The sort test seeds the global random generator to make
 * its data repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/cargo/cargo_contents.h"
#include "game/cargo/cargo_fill.h"
#include "game/cargo/cargo_rounding.h"
#include "game/cargo/inventory_lines.h"
#include "src/core/serialisation/random.h"
#include "src/core/xml/xml_document.h"

namespace {

// Copies each message into a std::string, so the text outlives the reported oStringA.
class Sink final : public IStreamErrorSink {
 public:
  void ReportError(const oStringA& message) override { errors.push_back(message.Text()); }
  std::vector<std::string> errors;
};

class SinkStream final : public oBitStream {
 public:
  // The sink is not owned and must outlive the stream.
  SinkStream(uint32_t* words, uint32_t bits, Sink* sink) : oBitStream(words, bits), sink_(sink) {}
  void* FindInterface(InterfaceId id) override {
    // The cast comes before the conversion to void*, so a caller that converts back to
    // IStreamErrorSink* gets the right address. Other interfaces give null.
    return id == InterfaceIdOf<IStreamErrorSink>() ? static_cast<IStreamErrorSink*>(sink_) : nullptr;
  }

 private:
  Sink* sink_;
};

// Fills every field the round trip compares. The ids use the full 64 bits, so a value cut to 32
// bits would show.
CargoEntry Unit(uint64_t id, const char* commodity, const char* item, int32_t value, uint64_t mission = 0) {
  CargoEntry e;
  e.line.unitId = id;
  e.line.ownerId = 0x1122334455667788ull;
  e.line.secondaryId = ~0ull;
  e.line.commodityName = commodity;
  e.line.itemName = item;
  e.line.value = value;
  e.line.factor = 0.75f;
  e.line.missionId = mission;
  e.droneFlag = 1;
  return e;
}

TEST(CargoContents, UnitsTravelWithEveryField) {
  std::vector<uint32_t> words(512, 0);
  oArray<CargoEntry> contents;
  // A unit id near the top of the unsigned range, a negative value, and two names that differ only
  // in case, so mixing up the name fields would be noticed.
  contents.Append(Unit(0xFFFFFFFFFFFFFFF0ull, "Gold", "gold", -5, 77));
  contents.Append(Unit(2, "Grain", "Grain", 123456));
  {
    oBitStream out(words.data(), 512 * 32);
    WriteCargoContents(out, contents);
  }
  Sink sink;
  // The reader is given the whole buffer of 16,384 bits, not the length written, so it must find
  // the end from the count in the stream.
  SinkStream in(words.data(), 512 * 32, &sink);
  oArray<CargoEntry> read;
  read.Append(Unit(9, "Old", "Old", 1));  // emptied first
  ASSERT_TRUE(ReadCargoContents(in, read));
  ASSERT_EQ(read.Count(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const CommodityLine& a = contents[i].line;
    const CommodityLine& b = read[i].line;
    EXPECT_EQ(a.unitId, b.unitId);
    EXPECT_EQ(a.ownerId, b.ownerId);
    EXPECT_EQ(a.secondaryId, b.secondaryId);
    EXPECT_STREQ(a.commodityName.Text(), b.commodityName.Text());
    EXPECT_STREQ(a.itemName.Text(), b.itemName.Text());
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.factor, b.factor);
    EXPECT_EQ(a.missionId, b.missionId);
    EXPECT_EQ(read[i].droneFlag, 1);
  }
  EXPECT_TRUE(sink.errors.empty());
}

TEST(CargoContents, ACountTheBitsCannotHoldReadsNothing) {
  // A count of 3 units in a stream of 1,000 bits: at least 1,200 are needed.
  std::vector<uint32_t> words(32, 0);
  {
    oBitStream out(words.data(), 1000);
    // The count is written by hand, without units behind it; WriteCargoContents() would write
    // both.
    out.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
    out.WriteUInt32(3);
  }
  Sink sink;
  SinkStream in(words.data(), 1000, &sink);
  oArray<CargoEntry> read;
  read.Append(Unit(1, "Gold", "Gold", 1));
  EXPECT_FALSE(ReadCargoContents(in, read));
  // The direct read empties the target even when it refuses the count, unlike the replicated
  // variable below.
  EXPECT_EQ(read.Count(), 0u);
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_NE(sink.errors[0].find("T_CargoContents of 3 units"), std::string::npos);

  // Through the replicated variable the member keeps its value.
  oArray<CargoEntry> member;
  member.Append(Unit(5, "Gold", "Gold", 1));
  auto variable = MakeReplicatedVariable(&member);
  EXPECT_STREQ(variable->TypeName(), "T_CargoContents");
  SinkStream again(words.data(), 1000, &sink);
  variable->Read(again);
  ASSERT_EQ(member.Count(), 1u);
  EXPECT_EQ(member[0].line.unitId, 5u);
}

TEST(CargoRounding, HalvesGoToTheEvenNeighbour) {
  // 2.5 lies between 2 and 3 and goes to 2, 7.5 goes to 8, and negative halves mirror this. 1.49
  // and 9.9 are no halves and go to the nearest whole number. The halves are exact in a float, so
  // they are true ties.
  const struct {
    float value;
    int32_t rounded;
  } cases[] = {{2.5f, 2}, {7.5f, 8}, {3.5f, 4}, {0.5f, 0}, {1.49f, 1}, {-2.5f, -2}, {-7.5f, -8}, {0.0f, 0}, {9.9f, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RoundHalfEven(c.value), c.rounded);
  }
}

TEST(CargoRounding, SpillRangeOfTenSlotsAndSwappedFractions) {
  SpillRecord record{0.25f, 0.75f, 0, 100};
  // 10 × 0.25 = 2.5 gives 2 and 10 × 0.75 = 7.5 gives 8, both by rounding halves to even; rounding
  // halves up would make the lower bound 3.
  SpillRange range = SpillCountRange(10, record);
  EXPECT_EQ(range.lo, 2);
  EXPECT_EQ(range.hi, 8);
  record = SpillRecord{0.75f, 0.25f, 0, 100};  // min above max: swapped
  range = SpillCountRange(10, record);
  EXPECT_EQ(range.lo, 2);
  EXPECT_EQ(range.hi, 8);
}

TEST(InitialFill, CountsAndEventCommodities) {
  // Half of 10 slots gives a total of 5, and the shares are taken from that total, not from the
  // slots: 0.6 × 5 = 3 exports, and 0.2 × 5 = 1 each for illegal and unowned.
  const InitialFillCounts counts = InitialFillCountsOf(0.5f, 10, 0.6f, 0.2f, 0.2f);
  EXPECT_EQ(counts.total, 5);
  EXPECT_EQ(counts.exports, 3);
  EXPECT_EQ(counts.illegal, 1);
  EXPECT_EQ(counts.unowned, 1);
  EXPECT_EQ(InitialFillCountsOf(0.55f, 10, 1.0f, 0, 0).total, 6) << "ceil";

  // The state name matches in any case. The coin must be below 0.5: 0.49 still yields the list,
  // 0.5 yields nothing. A state without event goods yields nothing even at 0. The order of the
  // names is compared too.
  const struct {
    const char* state;
    float coin;
    std::vector<std::string> commodities;
  } cases[] = {
      {"famine", 0.2f, {"FruitAndVegetables", "Grain", "AnimalMeat", "Fish"}},
      {"FAMINE", 0.49f, {"FruitAndVegetables", "Grain", "AnimalMeat", "Fish"}},
      {"Outbreak", 0.1f, {"BasicMedicines"}},
      {"Famine", 0.5f, {}},
      {"Boom", 0.0f, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    std::vector<std::string> got;
    for (const char* name : EventCommodities(oStringA(c.state), c.coin)) got.push_back(name);
    EXPECT_EQ(got, c.commodities);
  }
}

// Inventory replies.

bool Read(const char* xml, uint32_t limit, oArray<CommodityLine>& lines) {
  XmlDocument document;
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void. The document is
  // destroyed on return, so the lines must not depend on it.
  EXPECT_TRUE(document.Parse(oStringA(xml), nullptr));
  return ReadInventoryLines(*document.Root(), limit, lines);
}

TEST(InventoryLines, QuantitiesBecomeSingleLinesOfTheUnitValue) {
  oArray<CommodityLine> lines;
  ASSERT_TRUE(
      Read("<inventory><c commodity=\"Gold\" qty=\"3\" owner=\"42\" value=\"100\"/>"
           "<c commodity=\"Grain\" qty=\"0\" owner=\"\" value=\"5\"/>"
           "<c commodity=\"Fish\" qty=\"1\" owner=\"\" value=\"7\" mission=\"9\"/></inventory>",
           100, lines));
  ASSERT_EQ(lines.Count(), 4u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(lines[i].commodityName.Text(), "Gold");
    EXPECT_STREQ(lines[i].itemName.Text(), "Gold");
    // The value of 100 is split over 3 units as whole numbers: 33 each, with the remainder
    // dropped.
    EXPECT_EQ(lines[i].value, 33);
    EXPECT_EQ(lines[i].ownerId, 42u);
    EXPECT_EQ(lines[i].unitId, 0u);
    EXPECT_EQ(lines[i].secondaryId, ~0ull);
    EXPECT_EQ(lines[i].missionId, 0u);
  }
  EXPECT_EQ(lines[3].ownerId, ~0ull) << "an empty owner";
  EXPECT_EQ(lines[3].missionId, 9u);

  oArray<CommodityLine> none;
  // An inventory without children is a success with no lines, not an error.
  EXPECT_TRUE(Read("<inventory/>", 100, none));
  EXPECT_EQ(none.Count(), 0u);
}

TEST(InventoryLines, AChildWithoutAnAttributeEndsTheReading) {
  // The mission attribute is not in this list: the test above reads children without it and gets
  // mission 0.
  for (const char* missing : {"commodity", "qty", "owner", "value"}) {
    SCOPED_TRACE(missing);
    std::string child = "<c";
    for (const char* a : {"commodity", "qty", "owner", "value"}) {
      if (std::strcmp(a, missing) != 0) child += std::string(" ") + a + "=\"1\"";
    }
    child += "/>";
    oArray<CommodityLine> lines;
    // The first child is complete, so the failure comes from the second, which lacks one
    // attribute.
    EXPECT_FALSE(
        Read(("<inventory><c commodity=\"Gold\" qty=\"1\" owner=\"1\" value=\"1\"/>" + child + "</inventory>").c_str(),
             100, lines));
  }
}

TEST(InventoryLines, AHugeQuantityStopsAtTheLimit) {
  oArray<CommodityLine> lines;
  // The quantities exceed a signed 32-bit integer and the value exceeds 32 bits. The limit covers
  // the whole reply, not each child, and reaching it still counts as success.
  ASSERT_TRUE(
      Read("<inventory><c commodity=\"Gold\" qty=\"4000000000\" owner=\"\" value=\"8000000000\"/>"
           "<c commodity=\"Fish\" qty=\"4294967295\" owner=\"\" value=\"1\"/></inventory>",
           25, lines));
  EXPECT_EQ(lines.Count(), 25u);
}

// Takes the item name before the commodity, the reverse of Unit().
CommodityLine Line(const char* item, const char* commodity, uint64_t owner, int32_t value = 0, float factor = 1.0f) {
  CommodityLine line;
  line.itemName = item;
  line.commodityName = commodity;
  line.ownerId = owner;
  line.value = value;
  line.factor = factor;
  return line;
}

// Each row changes one aspect. "grain" against "Grain" in the first row also shows that the item
// name matches without regard to case, while "Gol" against "Gold" shows that a shared beginning is
// not enough.
TEST(InventoryLines, MatchIgnoresOrderValueAndFactor) {
  const struct {
    const char* what;
    std::vector<CommodityLine> held, given;
    bool match;
  } cases[] = {
      {"order",
       {Line("Gold", "Gold", 1), Line("Grain", "Grain", 1)},
       {Line("grain", "Grain", 1), Line("Gold", "Gold", 1)},
       true},
      {"value and factor", {Line("Gold", "Gold", 1, 10, 1.0f)}, {Line("Gold", "Gold", 1, 99, 0.5f)}, true},
      {"owner", {Line("Gold", "Gold", 1)}, {Line("Gold", "Gold", 2)}, false},
      {"length", {Line("Gold", "Gold", 1)}, {Line("Gold", "Gold", 1), Line("Gold", "Gold", 1)}, false},
      {"prefix", {Line("Gol", "Gold", 1)}, {Line("Gold", "Gold", 1)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    oArray<CommodityLine> held;
    oArray<CommodityLine> given;
    for (const CommodityLine& l : c.held) held.Append(l);
    for (const CommodityLine& l : c.given) given.Append(l);
    EXPECT_EQ(InventoriesMatch(held, given), c.match);
  }
  // The item name decides first: "Gol" comes before "gold" although its commodity and owner are
  // the larger ones.
  EXPECT_TRUE(CommodityLine::Less(Line("Gol", "x", 9), Line("gold", "a", 0))) << "a prefix orders first";
  // Read as signed, ~0 would be -1 and come before 1.
  EXPECT_TRUE(CommodityLine::Less(Line("Gold", "x", 1), Line("Gold", "x", ~0ull))) << "ids as unsigned";
}

TEST(InventoryLines, SortOrdersLikeAStableReference) {
  SeedGlobalRandom(7);
  // Empty, a single line, the sizes around 16, and a long list. With at most 5 × 4 = 20 different
  // lines, the 200 must contain duplicates.
  for (uint32_t count : {0u, 1u, 15u, 16u, 17u, 200u}) {
    SCOPED_TRACE(count);
    oArray<CommodityLine> lines;
    std::vector<CommodityLine> reference;
    const char* names[] = {"Gold", "grain", "Fish", "gol", "Grain"};
    for (uint32_t i = 0; i < count; ++i) {
      CommodityLine l = Line(names[RandomIntRange(0, 4)], "c", static_cast<uint64_t>(RandomIntRange(0, 3)));
      lines.Append(l);
      reference.push_back(l);
    }
    SortLines(lines);
    std::stable_sort(reference.begin(), reference.end(), CommodityLine::Less);
    ASSERT_EQ(lines.Count(), reference.size());
    for (uint32_t i = 0; i < count; ++i) {
      // Neither being less than the other means equal rank. Lines of equal rank may therefore
      // differ from the reference, so SortLines() is not required to be stable.
      EXPECT_FALSE(CommodityLine::Less(lines[i], reference[i]) || CommodityLine::Less(reference[i], lines[i])) << i;
    }
  }
}

}  // namespace
