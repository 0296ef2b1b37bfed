#include "galaxy/generatordata/generator_resource_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "pack_fixture.h"
#include "tools/standin_generator_data/pack_writer.h"

namespace generator_resource_file_test {

// Two items in two blocks; the first holds a text pointer and a pointer to
// its own second word.
LegacyPackWriter TwoItems() {
  LegacyPackWriter pack;
  BlockBuilder a;
  const uint32_t record = a.Reserve(12);
  a.PutU32(record + 8, 77);
  a.PointAtText(record, "hello");
  a.PointAt(record + 4, record + 8);
  pack.AddItemBlock("Alpha", "Project:Thing:thing", a);
  BlockBuilder b;
  b.PutU32(b.Reserve(4), 5);
  pack.AddItemBlock("Beta", "Project:Other:other", b);
  return pack;
}

TEST(GeneratorResourceFile, ItemsAndPointerSlotsArriveRelocated) {
  GeneratorResourceFile file;
  LoadPack(TwoItems(), &file);
  ASSERT_EQ(file.ItemCount(), 2u);
  const GeneratorResourceFile::Item* alpha = file.FindItem("alpha", "THING");
  ASSERT_NE(alpha, nullptr);
  EXPECT_STREQ(alpha->group.Text(), "Project");
  EXPECT_STREQ(alpha->typeName.Text(), "Thing");
  const RecordView view = file.Contents();
  const char* text = nullptr;
  ASSERT_TRUE(view.Text(alpha->dataOffset, &text));
  EXPECT_STREQ(text, "hello");
  // The writer marks every slot 0xA5A5A5A5: a relocated slot points at its target.
  EXPECT_EQ(view.U32(alpha->dataOffset + 4), alpha->dataOffset + 8);
  EXPECT_EQ(view.U32(view.U32(alpha->dataOffset + 4)), 77u);
  EXPECT_GE(alpha->dataOffset, 16u) << "offset 0 is null and the first 16 bytes are never used";
  const GeneratorResourceFile::Item* beta = file.FindItem("Beta", "other");
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(beta->dataSize, 4u);
  EXPECT_EQ(view.U32(beta->dataOffset), 5u);
  EXPECT_EQ(file.FindItem("Alpha", "other"), nullptr);
}

TEST(GeneratorResourceFile, RecordViewRefusesWhatLiesOutside) {
  const uint8_t bytes[8] = {0, 0, 0, 0, 'a', 'b', 'c', 'd'};
  const RecordView view(bytes, sizeof bytes);
  EXPECT_FALSE(view.Holds(0, 1)) << "offset 0 is null";
  EXPECT_TRUE(view.Holds(4, 4));
  EXPECT_FALSE(view.Holds(5, 4));
  EXPECT_FALSE(view.HoldsArray(4, 0x40000000u, 4)) << "the product is taken in 64 bits";
  const char* text = nullptr;
  EXPECT_FALSE(view.TextAt(4, &text)) << "text without its NUL";
  EXPECT_FALSE(view.TextAt(8, &text));
}

// Field offsets of the written file used to damage it.
constexpr size_t kVersion = 5;
constexpr size_t kStringsSize = 16;
constexpr size_t kHeaderData = 144;

TEST(GeneratorResourceFile, DamagedFilesFailWithAMessage) {
  const std::vector<uint8_t> good = TwoItems().Build();
  uint32_t stringsSize;
  std::memcpy(&stringsSize, good.data() + kStringsSize, 4);
  // The stream record follows the type (2 x 20), item (2 x 12) tables and the
  // stream name "Main"; its data follows the header data, padded to 4 bytes
  // (137 + 3).
  const size_t stream = kHeaderData + stringsSize + 2 * 20 + 2 * 12 + 5;
  const size_t streamData = stream + 68 + 3;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"fourth magic byte NUL", [](std::vector<uint8_t>& b) { b[3] = 0; },
       "Wrong header prefix ORE"},
      {"version 17", [](std::vector<uint8_t>& b) { b[kVersion] = 17; },
       "File version mismatch file=17 min supported=18 in damaged"},
      {"header cut short", [](std::vector<uint8_t>& b) { b.resize(60); },
       "Header: failed to seek to 0 and read header type of damaged pos=0 len=80"},
      {"strings past the end", [](std::vector<uint8_t>& b) { b[kStringsSize + 2] = 0x7F; },
       "Failed to read header string data in damaged"},
      {"zlib stream", [](std::vector<uint8_t>& b) { b[8] = 0x80; },
       "Unknown stream processor type 1 in damaged"},
      {"contents cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); },
       "failed to read structured data"},
      {"local relocation into another block's end",
       [streamData](std::vector<uint8_t>& b) {
         // Index: 1 group (4) + 2 blocks (40) + 2 item loads (32); block defs 2 x 12; then the locals.
         const size_t locals = streamData + 4 + 40 + 32 + 24;
         const uint32_t far = 1000;
         std::memcpy(b.data() + locals + 12, &far, 4);
       },
       "Local relocation targets a place outside its block"},
      {"block claiming 4 GiB",
       [streamData](std::vector<uint8_t>& b) {
         const uint32_t huge = 0xFFFFFF00u;
         std::memcpy(b.data() + streamData + 4 + 4, &huge, 4);  // first block record's size
       },
       "failed to read structured data"},
      {"block definition outside the item table",
       [streamData](std::vector<uint8_t>& b) {
         const size_t defs = streamData + 4 + 40 + 32;
         const uint32_t item = 9;
         std::memcpy(b.data() + defs, &item, 4);
       },
       "Block definition names an item outside the item table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    GeneratorResourceFile file;
    oStringA error;
    EXPECT_FALSE(file.LoadBytes(bytes.data(), bytes.size(), "damaged", &error));
    EXPECT_NE(std::strstr(error.Text(), c.message), nullptr) << error.Text();
    EXPECT_EQ(file.ItemCount(), 0u);
    EXPECT_FALSE(file.IsLoaded());
  }
}

TEST(GeneratorResourceFile, MissingFileIsAFailure) {
  GeneratorResourceFile file;
  oStringA error;
  EXPECT_FALSE(file.LoadFile("/nonexistent/folder/PeriodicTable.ovl", &error));
  EXPECT_NE(std::strstr(error.Text(), "PeriodicTable.ovl"), nullptr);
}

}  // namespace generator_resource_file_test
