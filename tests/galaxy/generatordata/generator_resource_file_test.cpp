/*
 * Builds a small two-item pack in memory, loads it through GeneratorResourceFile and checks
 * lookup, pointer relocation and failure messages. The failure cases start from one good byte
 * image: PlacesOf works out where the stream's tables lie, a sanity check confirms those places,
 * and then a fresh copy is altered per case and loaded. A refused load has to give the expected
 * message and leave the file object empty.
 */
#include "galaxy/generatordata/generator_resource_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "pack_fixture.h"
#include "src/core/file/packed_file.h"
#include "src/core/file/packed_records.h"
#include "tools/standin_generator_data/pack_writer.h"

namespace generator_resource_file_test {

// Two items in two blocks; the first holds a text pointer and a pointer to
// its own second word.
RecordPackWriter TwoItems() {
  RecordPackWriter pack;
  BlockBuilder a;
  // Word 0 will point at the text, word 1 at word 2, and word 2 holds 77. With the 6 bytes of
  // "hello" and its NUL the block comes to 18 bytes, a size the failure test relies on.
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
  // Both the name and the type match without regard to case: the pack says "Alpha" and "Thing".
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
  // Name and type have to match on the same item; "Alpha" and "other" both exist, but on different
  // ones.
  EXPECT_EQ(file.FindItem("Alpha", "other"), nullptr);
}

// Field offsets of the written file used to damage it.
constexpr size_t kVersion = 5;
// Writing 0x7F into the third byte of this little-endian length makes it at least 0x7F0000, over 8
// million bytes, far more than the file holds.
constexpr size_t kStringsSize = 16;

// Where the stream's block records, block definitions and local relocations
// lie in the main file, from its stream record.
struct StreamPlaces {
  // These are byte offsets from the start of the main file, so they index the byte vector
  // directly.
  size_t blockRecords;
  size_t blockDefs;
  size_t locals;
};
// The tables follow one another without a stored offset for each, so every place is the previous
// one plus count times record size. The counts are widened to size_t before multiplying, which
// keeps the products from wrapping at 32 bits.
StreamPlaces PlacesOf(const PackWriterOutput& out) {
  ResourceStreamRecord stream;
  std::memcpy(&stream, out.main.data() + out.FieldOffset(kPackedStreams, 0, sizeof stream, 0), sizeof stream);
  const size_t data = out.headerDataStart + out.layout.headerDataBytes + stream.dataOffset;
  const size_t blocks = data + size_t{stream.blockGroupCount} * 4;
  // For example, 1 block group, 2 blocks, 2 item loads, 1 load step and no symbol bytes give
  // blocks = data + 4 and defs = blocks + 40 + 32 + 8 = data + 84.
  const size_t defs = blocks + size_t{stream.blockCount} * 20 + size_t{stream.itemLoadCount} * 16 +
                      size_t{stream.loadStepCount} * 8 + stream.symbolRelocationBytes;
  return {blocks, defs, defs + size_t{stream.blockDefRelocationCount} * 12};
}

TEST(GeneratorResourceFile, DamagedFilesFailWithAMessage) {
  PackWriterOutput out;
  std::string built;
  ASSERT_TRUE(TwoItems().BuildPacked(out, &built)) << built;
  const std::vector<uint8_t> good = out.main;
  const StreamPlaces places = PlacesOf(out);
  {
    // The places are those of the file: the first block definition names an
    // item of the table, the first block record has the first block's size.
    GeneratorResourceFile file;
    oStringA error;
    ASSERT_TRUE(file.LoadBytes(good.data(), good.size(), "good", &error)) << error.Text();
    uint32_t item = 0, size = 0;
    // If the layout moved, the cases below would overwrite unrelated bytes and fail for other
    // reasons, so the places are checked on the good file first.
    std::memcpy(&item, good.data() + places.blockDefs, 4);
    std::memcpy(&size, good.data() + places.blockRecords + 4, 4);
    ASSERT_LT(item, 2u);
    ASSERT_EQ(size, 18u);  // 12 bytes and "hello"
  }
  struct Case {
    const char* what;
    // The vector is passed by reference because a case may shorten it as well as overwrite bytes.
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
       [&places](std::vector<uint8_t>& b) {
         // The larger of the two blocks has 18 bytes, so 1000 is outside either one.
         const uint32_t far = 1000;
         std::memcpy(b.data() + places.locals + 12, &far, 4);
       },
       "Local relocation targets a place outside its block"},
      {"block claiming 4 GiB",
       [&places](std::vector<uint8_t>& b) {
         // This is 256 bytes short of 4 GiB, so adding an offset of 256 or more in 32 bits would
         // wrap to a small number. The load has to end in the same read failure as a shortened
         // file.
         const uint32_t huge = 0xFFFFFF00u;
         std::memcpy(b.data() + places.blockRecords + 4, &huge, 4);
       },
       "failed to read structured data"},
      {"block definition outside the item table",
       [&places](std::vector<uint8_t>& b) {
         const uint32_t item = 9;
         std::memcpy(b.data() + places.blockDefs, &item, 4);
       },
       "Block definition names an item outside the item table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the good bytes, so the changes do not add up.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    GeneratorResourceFile file;
    oStringA error;
    EXPECT_FALSE(file.LoadBytes(bytes.data(), bytes.size(), "damaged", &error));
    EXPECT_NE(std::strstr(error.Text(), c.message), nullptr) << error.Text();
    // Some cases fail only after the header has been read, yet no items may remain visible from
    // the part already handled.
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
