// The map renderer's settings record: a full record reads back as written
// (names, triples, templates, values at their words), and every pointer
// that leaves the data refuses the whole record without touching the
// output. A record loaded into the resource arena holds its pointers as
// arena slots, outside its own bytes.
#include "game/galaxymap/galaxy_map_resources.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/arena_data_block.h"

namespace galaxy_map_resources_test {
namespace {

using Record = GalaxyMapResourcesRecord;

// Fills some entries of each group and leaves others at their defaults, so one record covers both
// present and absent data. The first star adjustment and the far stars' effect stay unset, while
// the second adjustment and the near stars' effect are set. The refusal test also patches the
// bytes written from this record, so its cases rely on it having two templates.
Record FullRecord() {
  Record r;
  r.names[Record::kFullScreenEffect] = "MapFullScreen";
  r.names[Record::kStarsNearEffect] = "MapStars";
  r.names[Record::kBlackHoleEffect] = "MapBlackHoles";
  r.names[Record::kLineEffect] = "Line";
  r.names[Record::kFirstModel] = "MilkyWayPlane";
  r.names[Record::kLastModel] = "dustball";
  r.names[Record::kVolumeEffectB] = "NebulaVolumeB";
  r.words[0] = 0xDEADBEEFu;  // a word the record keeps as stored
  r.massiveStarSize = 2.5f;
  r.backgroundBrightness = 0.75f;
  r.starAdjustment[1][0] = 0.3f;
  r.starAdjustment[1][2] = 0.7f;
  r.hasStarAdjustment[1] = true;
  r.templates = {{"DarkNebulaTall", 2.0f, 10.0f, 20.0f, 0.5f, 30}, {"DarkNebulaFlat", 1.0f, 0.0f, 90.0f, 0.1f, 50}};
  r.darkNebulaLevels[1][2] = 0.4f;
  r.darkNebulaLevels[3][3] = -2.0f;
  r.hasDarkNebulaLevels = true;
  r.fade[0] = 10.0f;
  r.fade[3] = 900.0f;
  r.bodyOffsetMin = 0.1f;
  r.bodyOffsetMax = 4.0f;
  r.bodyOffsetGain = 0.02f;
  r.display.nebulaSizeScale = 1.25f;
  r.display.hoverSectorMask = 1;
  r.display.maxDistanceToRenderImportantSysName = 300.0f;
  r.display.importantSystemPopulationThreshold = 1000000;
  r.display.planeStdMapScale[2] = 3.0f;
  return r;
}

// Here k counts 32-bit words, not bytes: word 3 starts at byte 12. The copy through memcpy avoids
// reading a byte buffer through a uint32_t pointer. Nothing checks the range, so the caller must
// keep k * 4 + 4 within the data.
uint32_t WordAt(const std::vector<uint8_t>& data, size_t k) {
  uint32_t v;
  std::memcpy(&v, data.data() + k * 4, 4);
  return v;
}

TEST(GalaxyMapResources, AFullRecordReadsBackAsWritten) {
  const Record written = FullRecord();
  const std::vector<uint8_t> data = galaxy_map_resources::Write(written);
  // Values sit at their words, little-endian.
  float f;
  std::memcpy(&f, data.data() + Record::kMassiveStarSize * 4, 4);
  EXPECT_EQ(f, 2.5f);
  // Word 22 of the display group is planeStdMapScale[2], the one value FullRecord sets to 3.
  std::memcpy(&f, data.data() + (Record::kDisplay + 22) * 4, 4);
  EXPECT_EQ(f, 3.0f);
  EXPECT_EQ(WordAt(data, Record::kDisplay + 2), 1u);
  EXPECT_EQ(WordAt(data, Record::kDisplay + 19), 1000000u);
  // An adjustment whose flag is false and a name that was never set are both stored as a zero
  // word, which Read later takes as absent.
  EXPECT_EQ(WordAt(data, Record::kStarAdjustNoVis), 0u);
  EXPECT_EQ(WordAt(data, Record::kStarsFarEffect), 0u);
  // In written data a name word is a byte offset from the start of the data, and the text there
  // ends in a zero byte.
  EXPECT_STREQ(reinterpret_cast<const char*>(data.data() + WordAt(data, Record::kStarsNearEffect)), "MapStars");

  Record read;
  std::string error;
  ASSERT_TRUE(galaxy_map_resources::Read(data.data(), data.size(), read, &error)) << error;
  EXPECT_EQ(read.names, written.names);
  EXPECT_EQ(read.Name(Record::kFirstModel), "MilkyWayPlane");
  EXPECT_EQ(read.Name(Record::kStarsFarEffect), "");
  // kWords is the number of words, so as an index it is one past the last. Name must answer it
  // with an empty string instead of indexing with it.
  EXPECT_EQ(read.Name(Record::kWords), "");
  EXPECT_EQ(read.words[0], 0xDEADBEEFu);
  EXPECT_EQ(read.massiveStarSize, 2.5f);
  EXPECT_EQ(read.backgroundBrightness, 0.75f);
  EXPECT_FALSE(read.hasStarAdjustment[0]);
  ASSERT_TRUE(read.hasStarAdjustment[1]);
  EXPECT_EQ(read.starAdjustment[1][0], 0.3f);
  EXPECT_EQ(read.starAdjustment[1][2], 0.7f);
  ASSERT_EQ(read.templates.size(), 2u);
  EXPECT_EQ(read.templates[1].name, "DarkNebulaFlat");
  EXPECT_EQ(read.templates[1].angleB, 90.0f);
  EXPECT_EQ(read.templates[0].flipPercentage, 30);
  ASSERT_TRUE(read.hasDarkNebulaLevels);
  EXPECT_EQ(read.darkNebulaLevels[1][2], 0.4f);
  EXPECT_EQ(read.darkNebulaLevels[3][3], -2.0f);
  EXPECT_EQ(read.darkNebulaLevels[0][0], 0.0f);
  EXPECT_EQ(read.fade[3], 900.0f);
  EXPECT_EQ(read.bodyOffsetGain, 0.02f);
  EXPECT_EQ(read.display.nebulaSizeScale, 1.25f);
  EXPECT_EQ(read.display.focusSectorMask, 0);
  EXPECT_EQ(read.display.hoverSectorMask, 1);
  EXPECT_EQ(read.display.maxDistanceToRenderImportantSysName, 300.0f);
  EXPECT_EQ(read.display.importantSystemPopulationThreshold, 1000000);
  // Writing the read record again must give identical bytes, which also covers the fields not
  // compared one by one above.
  EXPECT_EQ(galaxy_map_resources::Write(read), data);
}

TEST(GalaxyMapResources, APointerOutsideTheDataRefusesTheWholeRecord) {
  const std::vector<uint8_t> good = galaxy_map_resources::Write(FullRecord());
  const uint32_t end = static_cast<uint32_t>(good.size());
  // One damaged copy of the good data: cut to keep bytes, then word overwritten with value, then
  // tail appended.
  struct Case {
    const char* what;
    uint32_t word;
    uint32_t value;
    size_t keep;       // bytes kept of the data
    const char* tail;  // bytes appended, without a terminator
  };
  // The offset end is the first byte outside the good data. A triple takes 12 bytes, so starting
  // at end - 8 it lacks its last float; the levels reach index [3][3], at least 16 floats or 64
  // bytes, so end - 60 is too late. A template takes 24 bytes, and 0xAAAAAAAB * 24 wraps to 8 in
  // 32 bits, so a size check done in 32 bits would let that count through.
  const Case cases[] = {
      {"no data", 0, 0, 0, ""},
      {"one byte short of the word block", 0, 0, Record::kBlockBytes - 1, ""},
      {"name past the end", Record::kStarsNearEffect, end, good.size(), ""},
      {"name far past the end", Record::kFirstModel, 0xFFFFFFFFu, good.size(), ""},
      {"name without its terminator", Record::kLineEffect, end, good.size(), "Line"},
      {"triple across the end", Record::kStarAdjustNoVis, end - 8, good.size(), ""},
      {"level values across the end", Record::kDarkNebulaLevels, end - 60, good.size(), ""},
      {"more templates than the data holds", Record::kTemplateCount, 3, good.size(), ""},
      {"a count whose bytes overflow 32 bits", Record::kTemplateCount, 0xAAAAAAABu, good.size(), ""},
      {"templates past the end", Record::kTemplates, end, good.size(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> data(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.keep));
    // The two cases shorter than the word block are refused for their length alone. Patching them
    // could write outside the shortened buffer, so they are left as cut.
    if (c.keep >= Record::kBlockBytes) std::memcpy(data.data() + size_t{c.word} * 4, &c.value, 4);
    // In the case without a terminator the name word equals end, which is where this tail lands.
    // The pointer is then inside the data, and only the missing zero byte can refuse it.
    data.insert(data.end(), c.tail, c.tail + std::strlen(c.tail));
    Record out;
    // A marker set before the call: if Read filled the output before it had finished checking,
    // this name would be lost.
    out.names[2] = "untouched";
    std::string error;
    EXPECT_FALSE(galaxy_map_resources::Read(data.empty() ? nullptr : data.data(), data.size(), out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out.names[2], "untouched");
  }
}

TEST(GalaxyMapResources, AZeroTemplateCountIgnoresThePointerAndNullNamesAreEmpty) {
  std::vector<uint8_t> data(Record::kBlockBytes, 0);
  // The count word stays zero, so this pointer must never be followed. With any other count it
  // would refuse the record.
  const uint32_t wild = 0xFFFFFFF0u;
  std::memcpy(data.data() + Record::kTemplates * 4, &wild, 4);
  Record out;
  std::string error;
  ASSERT_TRUE(galaxy_map_resources::Read(data.data(), data.size(), out, &error)) << error;
  EXPECT_TRUE(out.templates.empty());
  // The loop asks for each word, not just the name words, so it also passes the wild templates
  // pointer, which must not be taken for a name.
  for (uint32_t k = 0; k < Record::kWords; ++k) EXPECT_EQ(out.Name(k), "");
}

// A description loaded into the arena keeps its names, triples and
// templates elsewhere in the arena: read as slots they are found, and a
// slot beyond the arena refuses the record.
class GalaxyMapResourcesInTheArena : public ArenaDataTest {};

TEST_F(GalaxyMapResourcesInTheArena, PointerWordsAreSlotsOutsideTheRecordsOwnBytes) {
  using galaxy_map_resources::PointerWords;
  const uint32_t name = Text("StandInMapStarSprites");
  const uint32_t* triple = Place({Bits(0.25f), Bits(0.5f), Bits(0.75f)});
  const uint32_t templateName = Text("DarkNebulaTall");
  // One template is six words in the order of the fields in FullRecord: name, four floats, flip
  // percentage. The floats go in as bit patterns because the words are integers, while the
  // percentage is a plain integer.
  const uint32_t* templates = Place({templateName, Bits(2.0f), Bits(10.0f), Bits(20.0f), Bits(0.5f), 30});
  std::vector<uint32_t> words(Record::kWords, 0);
  words[Record::kStarsNearEffect] = name;
  words[Record::kStarAdjustNoVis] = ResourceArena::Get()->OffsetOf(triple);
  words[Record::kTemplates] = ResourceArena::Get()->OffsetOf(templates);
  words[Record::kTemplateCount] = 1;
  const auto* data = reinterpret_cast<const uint8_t*>(Place(words));

  Record out;
  std::string error;
  // The size covers the record's own word block only, so name, triple and template all lie outside
  // it. Without the last argument the pointer words count as offsets into the data, as in the
  // tests above.
  ASSERT_TRUE(galaxy_map_resources::Read(data, Record::kBlockBytes, out, &error, PointerWords::kArenaSlots)) << error;
  EXPECT_EQ(out.names[Record::kStarsNearEffect], "StandInMapStarSprites");
  EXPECT_EQ(out.names[Record::kLineEffect], "") << "a null word";
  ASSERT_TRUE(out.hasStarAdjustment[0]);
  EXPECT_EQ(out.starAdjustment[0][2], 0.75f);
  ASSERT_EQ(out.templates.size(), 1u);
  EXPECT_EQ(out.templates[0].name, "DarkNebulaTall");
  EXPECT_EQ(out.templates[0].flipPercentage, 30);

  // Only the name slot changes. The triple and the templates still point at valid slots, so the
  // refusal comes from this word.
  words[Record::kStarsNearEffect] = 0xFFFFFFF0u;
  const auto* beyond = reinterpret_cast<const uint8_t*>(Place(words));
  Record untouched;
  EXPECT_FALSE(galaxy_map_resources::Read(beyond, Record::kBlockBytes, untouched, &error, PointerWords::kArenaSlots));
  EXPECT_EQ(untouched.names[Record::kLineEffect], "");
}

}  // namespace
}  // namespace galaxy_map_resources_test
