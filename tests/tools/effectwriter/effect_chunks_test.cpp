// Effect chunks as the writer lays them out, read back through the file
// layer's streams and the relocatable-block reader.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/core/file/deflate_stream.h"
#include "src/core/file/memory_stream.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/relocatable_block.h"
#include "src/core/text/string.h"
#include "tools/effectwriter/effect_chunks.h"

namespace {

using namespace effectwriter;

// Runs the real writers on empty input and compares their first eight bytes with a fixed table, so
// a change to a tag constant or to the byte order it is written in fails here, even if reader and
// writer still agree with each other.
TEST(EffectChunks, TagsAreStoredWithTheirLettersReversed) {
  struct Case {
    uint64_t tag;
    uint8_t disk[8];
  } cases[] = {
      {kDeflateChunkTag, {0x00, 0x01, 0x74, 0x61, 0x6C, 0x66, 0x65, 0x64}},
      {kEffectChunkTag, {0x05, 0x02, 0x78, 0x66, 0x78, 0x64, 0x33, 0x6F}},
      {kRelocatableBlockTag, {0x00, 0x01, 'v', 'o', 'M', 'r', 't', 'P'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    RelocatableBlockWriter empty;
    // The tag picks the writer, and a tag that is neither of the two named falls through to the
    // deflate writer. A new row in the table needs its own branch here.
    const std::vector<uint8_t> chunk = c.tag == kRelocatableBlockTag ? empty.Serialize()
                                       : c.tag == kEffectChunkTag    ? WriteEffectChunk(empty, empty)
                                                                     : WriteDeflateChunk({});
    // Stops the test before the comparison could read past the end of a short chunk.
    ASSERT_GE(chunk.size(), 8u);
    EXPECT_EQ(std::memcmp(chunk.data(), c.disk, 8), 0);
  }
}

class EffectChunkRoundTrip : public ::testing::Test {
 protected:
  // The arena is shared by the whole process, so each test must find it stopped. TearDown stops it
  // again even when this assertion fails and the test body is skipped.
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted); }
  void TearDown() override { ResourceArena::Stop(); }
};

// Takes two blocks through writing, deflating, inflating and loading, and checks the layout at
// each stage.
TEST_F(EffectChunkRoundTrip, DeflatedEffectChunksReadBackWithRelocatedPointers) {
  RelocatableBlockWriter definition;
  // Reserved before the string and the array are appended, because the checks below read the
  // header's fields from the start of the loaded block.
  const uint32_t header = definition.Reserve(104);
  definition.PutPointer(header + 0, definition.AppendString("Tinted"));
  const uint16_t handles[3] = {0x10, 0x22, 3};
  definition.PutPointer(header + 8, definition.Append(handles, sizeof(handles), 4));
  definition.PutU32(header + 12, 3);
  RelocatableBlockWriter loadInfo;
  loadInfo.Reserve(40);
  const std::vector<uint8_t> effect = WriteEffectChunk(definition, loadInfo);
  std::vector<uint8_t> content = effect;
  // Two identical chunks back to back show that reading one leaves the stream exactly at the tag
  // of the next.
  content.insert(content.end(), effect.begin(), effect.end());
  std::vector<uint8_t> archive = WriteDeflateChunk(content);
  ASSERT_FALSE(archive.empty());

  oMemoryStream file(archive.data(), archive.size(), archive.size());
  EXPECT_EQ(file.ReadU64(), kDeflateChunkTag);
  const uint32_t compressed = file.ReadU32();
  // The 16 bytes are the header: an 8-byte tag and two 4-byte sizes, compressed then inflated.
  EXPECT_EQ(compressed, archive.size() - 16);
  EXPECT_EQ(file.ReadU32(), content.size());
  DeflateStream inflating(false, false, &file, compressed);
  // Eight spare bytes let a stream that inflates too much show it in the count Read returns.
  std::vector<uint8_t> inflated(content.size() + 8);
  EXPECT_EQ(inflating.Read(inflated.data(), inflated.size()), content.size());
  inflated.resize(content.size());
  EXPECT_EQ(inflated, content);

  oMemoryStream chunks(inflated.data(), inflated.size(), inflated.size());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chunks.ReadU64(), kEffectChunkTag);
    // This size covers the chunk with its own header, unlike the compressed size in the deflate
    // header.
    EXPECT_EQ(chunks.ReadU32(), effect.size());
    EXPECT_EQ(chunks.ReadU32(), 0u);
    uint32_t size = 0;
    oStringA message;
    auto* block = static_cast<uint8_t*>(ReadRelocatableBlock(chunks, &size, &message));
    ASSERT_NE(block, nullptr) << message.Text();
    EXPECT_EQ(size, definition.Size());
    uint32_t name = 0;
    // A loaded pointer field is a 4-byte value that the arena turns into an address, not a native
    // pointer.
    std::memcpy(&name, block, 4);
    EXPECT_STREQ(static_cast<const char*>(ResourceArena::Get()->PointerAt(name)), "Tinted");
    uint32_t array = 0;
    std::memcpy(&array, block + 8, 4);
    EXPECT_EQ(std::memcmp(ResourceArena::Get()->PointerAt(array), handles, sizeof(handles)), 0);
    // The definition block comes first and the load info second, in the order they were given to
    // WriteEffectChunk.
    void* info = ReadRelocatableBlock(chunks, &size, &message);
    ASSERT_NE(info, nullptr) << message.Text();
    EXPECT_EQ(size, 40u);
    // Freed only after the name and the array have been checked through the block's pointers.
    ResourceArena::Get()->Free(block);
    ResourceArena::Get()->Free(info);
  }
  EXPECT_TRUE(chunks.AtEnd());
}

}  // namespace
