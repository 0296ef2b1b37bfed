// LoadedPackedFile: a file's blocks placed in the resource arena with every
// kind of pointer slot written (local, symbol, import), in either byte order;
// damaged files refused with a message, nothing kept and the arena start
// given back.
#include "src/core/resource/loaded_packed_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "tools/packwriter/pack_writer.h"

namespace {

// Alpha's block: {slot -> "hello", slot -> its third word, 77} then the text.
// Beta's block (group alignment 64): {5, slot -> Alpha's data (symbol
// relocation), slot of an import}.
PackWriter TwoItems() {
  PackWriter w;
  const uint32_t thing = w.AddType("Project:Thing:thing", 1, 1);
  const uint32_t other = w.AddType("Project:Other:other", 2, 1);
  const uint32_t alpha = w.AddItem("Alpha", thing);
  const uint32_t beta = w.AddItem("Beta", other);
  PackWriterStream main;
  main.name = "STATIC";
  PackWriterBlock a;
  // Three 32-bit words come first, so the text starts at offset 12. With "hello" and its
  // terminator the block is 18 bytes, a size that later checks rely on.
  a.bytes.resize(12, 0);
  const uint32_t value = 77;
  std::memcpy(a.bytes.data() + 8, &value, 4);
  for (char c : std::string("hello")) a.bytes.push_back(static_cast<uint8_t>(c));
  a.bytes.push_back(0);
  a.pointerSlots = {0, 4};
  PackWriterBlock b;
  b.alignment = 64;
  b.bytes.resize(12, 0);
  const uint32_t five = 5;
  std::memcpy(b.bytes.data(), &five, 4);
  b.pointerSlots = {4, 8};
  main.blocks = {a, b};
  // Each entry gives the block and offset of a slot, then the block and offset it points to: slot
  // 0 leads to the text at 12, slot 4 to the third word at 8.
  main.locals = {{0, 0, 0, 12}, {0, 4, 0, 8}};
  // The slot at offset 4 of block 1 receives the place of Alpha's data. It names the item, not a
  // block and offset as the local entries do.
  main.symbolRelocations = {{1, 4, alpha}};
  // Ties each item to the block and offset where its data begins.
  main.blockDefs = {{alpha, 0, 0}, {beta, 1, 0}};
  w.AddStream(main);
  // The last two arguments are the block and the offset of the slot, here the third word of Beta's
  // block.
  w.AddImport("Elsewhere:thing", 0, 1, 8);
  return w;
}

// The writer is taken by value, so the caller's copy can be built again. The optional output also
// hands back the layout, which the damage test needs to find its fields.
std::vector<uint8_t> Build(PackWriter w, PackWriterOutput* written = nullptr) {
  PackWriterOutput out;
  std::string error;
  // EXPECT is used because ASSERT can only be used in functions that return void.
  EXPECT_TRUE(w.Build(out, &error)) << error;
  if (written != nullptr) *written = out;
  return out.main;
}

TEST(LoadedPackedFile, BlocksLieInTheArenaWithEverySlotWrittenInEitherByteOrder) {
  for (bool otherOrder : {false, true}) {
    SCOPED_TRACE(otherOrder ? "other byte order" : "native byte order");
    PackWriter w = TwoItems();
    w.otherByteOrder = otherOrder;
    const std::vector<uint8_t> bytes = Build(w);
    // Something else in the process may already hold the arena up, so the state afterwards is
    // compared with this one and not with null.
    const bool arenaWasUp = ResourceArena::Get() != nullptr;
    {
      // The inner scope destroys the file before the arena is checked again at the end of the
      // round.
      LoadedPackedFile file;
      oStringA error;
      ASSERT_TRUE(file.LoadBytes(bytes.data(), bytes.size(), "two", &error)) << error.Text();
      ASSERT_NE(ResourceArena::Get(), nullptr) << "a loaded file holds the arena up";
      ASSERT_EQ(file.ItemCount(), 2u);
      // Names and types are matched without regard to case, and both must match: Alpha under the
      // type "other" is not found.
      const LoadedPackedFile::Item* alpha = file.FindItem("alpha", "THING");
      const LoadedPackedFile::Item* beta = file.FindItem("Beta", "other");
      ASSERT_NE(alpha, nullptr);
      ASSERT_NE(beta, nullptr);
      EXPECT_EQ(file.FindItem("Alpha", "other"), nullptr);
      EXPECT_STREQ(alpha->group.Text(), "Project");
      EXPECT_STREQ(alpha->typeName.Text(), "Thing");
      EXPECT_EQ(alpha->dataSize, 18u);
      EXPECT_EQ(beta->dataSize, 12u);
      EXPECT_EQ(beta->dataOffset % 64, 0u) << "the group's alignment";
      EXPECT_EQ(file.Data(*alpha), ResourceArena::Get()->PointerAt(alpha->dataOffset));

      // Every slot holds an arena offset (the writer filled each with 0xA5).
      const RecordView a = file.View(*alpha);
      const char* text = nullptr;
      // Text follows the slot at the given offset and yields the string it leads to, so this
      // covers both the slot's value and its target.
      ASSERT_TRUE(a.Text(alpha->dataOffset, &text));
      EXPECT_STREQ(text, "hello");
      // Slots hold offsets from the arena's start, not addresses, so the stored value can be
      // compared directly and passed back to U32 to reach the 77.
      EXPECT_EQ(a.U32(alpha->dataOffset + 4), alpha->dataOffset + 8);
      EXPECT_EQ(a.U32(a.U32(alpha->dataOffset + 4)), 77u);
      const RecordView b = file.View(*beta);
      EXPECT_EQ(b.U32(beta->dataOffset), 5u);
      EXPECT_EQ(b.U32(beta->dataOffset + 4), alpha->dataOffset) << "symbol relocation";
      // Zero shows that the loader wrote this slot too, replacing the writer's fill; the import is
      // then counted as unbound.
      EXPECT_EQ(b.U32(beta->dataOffset + 8), 0u) << "an import is not bound";
      EXPECT_EQ(file.UnboundImports(), 1u);
      // A view reads inside its item's block only.
      EXPECT_FALSE(b.Holds(alpha->dataOffset, 4));
      // Beta's block has 12 bytes, so 13 is the first length that must be refused.
      EXPECT_FALSE(b.Holds(beta->dataOffset, 13));
    }
    EXPECT_EQ(ResourceArena::Get() != nullptr, arenaWasUp) << "the arena start goes with the file";
  }
}

// Field offsets of the written file used to damage it.
constexpr size_t kVersion = 5;
constexpr size_t kFlags = 8;
constexpr size_t kStringsSize = 16;

// Where the stream's block records, block definitions and local relocations
// lie in the main file, from its stream record.
struct StreamPlaces {
  size_t blockRecords;
  size_t blockDefs;
  size_t locals;
};
StreamPlaces PlacesOf(const PackWriterOutput& out) {
  // The record is copied out because the byte buffer gives no guarantee of its alignment.
  ResourceStreamRecord stream;
  std::memcpy(&stream, out.main.data() + out.FieldOffset(kPackedStreams, 0, sizeof stream, 0), sizeof stream);
  const size_t data = out.headerDataStart + out.layout.headerDataBytes + stream.dataOffset;
  // The tables follow one another without gaps: 4 bytes per block group, then 20 per block, 16 per
  // item load, 8 per load step, the symbol relocations, 12 per block definition and last the local
  // relocations. If the format changes a size or the order, these sums must change with it.
  const size_t blocks = data + size_t{stream.blockGroupCount} * 4;
  const size_t defs = blocks + size_t{stream.blockCount} * 20 + size_t{stream.itemLoadCount} * 16 +
                      size_t{stream.loadStepCount} * 8 + stream.symbolRelocationBytes;
  return {blocks, defs, defs + size_t{stream.blockDefRelocationCount} * 12};
}

TEST(LoadedPackedFile, DamagedFilesFailWithAMessageAndKeepNothing) {
  PackWriterOutput out;
  const std::vector<uint8_t> good = Build(TwoItems(), &out);
  const StreamPlaces places = PlacesOf(out);
  {
    // The places are those of the file: the first block record has the
    // first block's size, the first local relocation its slot.
    uint32_t size = 0, slot = 1;
    // The variables start with values other than the expected 18 and 0, so a match has to come
    // from the file. Without this check a wrong place would damage some other field and test the
    // wrong refusal.
    std::memcpy(&size, good.data() + places.blockRecords + 4, 4);
    std::memcpy(&slot, good.data() + places.locals + 4, 4);
    ASSERT_EQ(size, 18u);
    ASSERT_EQ(slot, 0u);
  }
  // Writes four bytes in native order, the order in which the check above has just read the file.
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t value) { std::memcpy(b.data() + at, &value, 4); };
  PackWriter twoStreams = TwoItems();
  PackWriterStream second;
  second.name = "Second";
  second.blocks.resize(1);
  second.blocks[0].bytes.resize(4, 0);
  twoStreams.AddStream(second);
  const std::vector<uint8_t> twoStreamBytes = Build(twoStreams);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  };
  // The bad offsets miss by little, to test the exact limit. A 4-byte slot at 15 would end at 19
  // in Alpha's 18-byte block, and a placement at 19 starts one past its end. The message is
  // searched for as a part of the error, so text around it may vary.
  const Case cases[] = {
      {"fourth magic byte NUL", [](std::vector<uint8_t>& b) { b[3] = 0; }, "Wrong header prefix ORE"},
      {"version 17", [](std::vector<uint8_t>& b) { b[kVersion] = 17; },
       "File version mismatch file=17 min supported=18 in damaged"},
      {"header cut short", [](std::vector<uint8_t>& b) { b.resize(60); },
       "Header: failed to seek to 0 and read header type of damaged pos=0 len=80"},
      {"strings past the end", [](std::vector<uint8_t>& b) { b[kStringsSize + 2] = 0x7F; },
       "Bad header table header strings in damaged"},
      {"zlib stream", [](std::vector<uint8_t>& b) { b[kFlags] = 0x80; }, "Compressed streams are not read in damaged"},
      {"processor type 2", [](std::vector<uint8_t>& b) { b[kFlags + 1] = 0x01; },
       "Unknown stream processor type 2 in damaged stream 0"},
      {"two streams", [&](std::vector<uint8_t>& b) { b = twoStreamBytes; },
       "Only files with one stream are read in damaged"},
      {"contents cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); },
       "Failed to seek to stream at 0 in damaged stream 0"},
      {"block claiming 4 GiB", [&](std::vector<uint8_t>& b) { put(b, places.blockRecords + 4, 0xFFFFFF00u); },
       "Bad stream table sizes in damaged stream 0"},
      {"local relocation slot past its block", [&](std::vector<uint8_t>& b) { put(b, places.locals + 4, 15); },
       "Bad stream table local relocation source in damaged stream 0"},
      {"local relocation target past its block", [&](std::vector<uint8_t>& b) { put(b, places.locals + 12, 1000); },
       "Bad stream table local relocation target in damaged stream 0"},
      {"placement past its block", [&](std::vector<uint8_t>& b) { put(b, places.blockDefs + 8, 19); },
       "Bad stream table placement in damaged stream 0"},
      {"import slot past its block",
       [&](std::vector<uint8_t>& b) {
         // A slot at 9 would end at 13, one byte past Beta's 12-byte block.
         put(b, out.FieldOffset(kPackedImports, 0, sizeof(ResourceImportRecord), 16), 9);
       },
       "Bad import slot 0 in damaged stream 0"},
  };
  const bool arenaWasUp = ResourceArena::Get() != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so no damage carries over to the next.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    LoadedPackedFile file;
    oStringA error;
    EXPECT_FALSE(file.LoadBytes(bytes.data(), bytes.size(), "damaged", &error));
    EXPECT_NE(std::strstr(error.Text(), c.message), nullptr) << error.Text();
    EXPECT_EQ(file.ItemCount(), 0u);
    EXPECT_FALSE(file.IsLoaded());
    // The file object still exists here, so a refused load must give the arena start back itself
    // and not leave it to the destructor.
    EXPECT_EQ(ResourceArena::Get() != nullptr, arenaWasUp);
  }
}

TEST(LoadedPackedFile, AMissingFileIsAFailureNamingIt) {
  LoadedPackedFile file;
  oStringA error;
  // The path must reach the error text, since the caller gets only false otherwise.
  EXPECT_FALSE(file.LoadFile("/nonexistent/folder/PeriodicTable.ovl", &error));
  EXPECT_NE(std::strstr(error.Text(), "/nonexistent/folder/PeriodicTable.ovl"), nullptr) << error.Text();
}

}  // namespace
