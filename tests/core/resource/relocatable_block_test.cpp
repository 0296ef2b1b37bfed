// Relocatable blocks: slots become arena offsets; bad sizes, slots and
// stored values are refused with nothing allocated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/file/memory_stream.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/relocatable_block.h"

namespace {

// Builds serialized blocks in memory, reads each through ReadRelocatableBlock, and checks either
// the rewritten words in the arena or the refusal message. The fixture starts the process-wide
// arena before each test and stops it afterwards, so a block must be read and freed within its own
// test. A failed start ends the test before its body runs.
class Relocatable : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted); }
  void TearDown() override { ResourceArena::Stop(); }
};

std::vector<uint8_t> Block(uint32_t size, uint32_t count, const std::vector<uint32_t>& data,
                           const std::vector<uint32_t>& offsets, bool swap = false) {
  // Eight filler bytes come first, so with size and count the header takes 16 bytes and the data
  // starts 8-aligned.
  std::vector<uint8_t> bytes(8, 0x77);
  auto word = [&](uint32_t v, bool swapped) {
    if (swapped) v = __builtin_bswap32(v);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + 4);
  };
  // Only size and count follow the stream's byte order; data words and slot offsets stay native
  // even when swap is set.
  word(size, swap);
  word(count, swap);
  for (uint32_t v : data) word(v, false);
  while (bytes.size() % 8 != 0) bytes.push_back(0);
  for (uint32_t v : offsets) word(v, false);
  while (bytes.size() % 8 != 0) bytes.push_back(0);
  return bytes;
}

TEST_F(Relocatable, SlotsBecomeArenaOffsetsInEitherByteOrder) {
  for (bool swap : {false, true}) {
    // Slot 0 -> byte 8, slot 4 -> byte 0; word 2 is plain data; slot 0 is
    // listed twice and still moves once.
    std::vector<uint8_t> bytes = Block(12, 3, {8, 0, 0x1234}, {0, 4, 0}, swap);
    oMemoryStream stream(bytes.data(), bytes.size(), bytes.size(), swap);
    uint32_t size = 0;
    oStringA message;
    auto* block = static_cast<uint8_t*>(ReadRelocatableBlock(stream, &size, &message));
    ASSERT_NE(block, nullptr) << message.Text();
    EXPECT_EQ(size, 12u);
    ResourceArena* arena = ResourceArena::Get();
    const uint32_t base = arena->OffsetOf(block);
    uint32_t words[3];
    std::memcpy(words, block, 12);
    // Slot 0 held 8, so one move gives base + 8; moving it again for the duplicate entry would add
    // base twice.
    EXPECT_EQ(words[0], base + 8);
    EXPECT_EQ(words[1], base);
    EXPECT_EQ(words[2], 0x1234u);
    arena->Free(block);
  }
}

TEST_F(Relocatable, BadBlocksAreRefused) {
  // A slot is four bytes wide: with S = 8 the last one that fits starts at 4, so 5 would cover
  // bytes 5 to 8. With S = 3 not even slot 0 fits, and an unsigned S - 4 would wrap.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"cut header", std::vector<uint8_t>(12, 0), "header cut short"},
      {"size beyond the stream", Block(1000, 0, {1, 2}, {}), "sizes beyond the stream"},
      {"count beyond the stream", Block(8, 100, {0, 0}, {0}), "sizes beyond the stream"},
      {"slot at S - 3", Block(8, 1, {0, 0}, {5}), "pointer slot beyond the data"},
      {"slot in a 3-byte block", Block(3, 1, {0}, {0}), "pointer slot beyond the data"},
      {"stored value above S", Block(8, 1, {9, 0}, {0}), "pointer beyond the data"},
  };
  ResourceArena* arena = ResourceArena::Get();
  const size_t freeBefore = arena->FreeBytes();
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    oMemoryStream stream(c.bytes.data(), c.bytes.size(), c.bytes.size());
    oStringA message;
    EXPECT_EQ(ReadRelocatableBlock(stream, nullptr, &message), nullptr);
    EXPECT_NE(std::string(message.Text()).find(c.message), std::string::npos) << message.Text();
  }
  // Compared once after all cases, so a leak in any of them shows here.
  EXPECT_EQ(arena->FreeBytes(), freeBefore);
}

}  // namespace
