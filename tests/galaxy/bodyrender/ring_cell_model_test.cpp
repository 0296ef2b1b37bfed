/*
 * Checks the reader that copies a ring cell model out of a raw memory block and refuses one whose
 * parts leave that block. The fixture builds a valid model by hand in the resource arena, writing
 * counts, slots and values at fixed offsets. One test reads it as it stands and passes the
 * contents on to a cell entry. The other spoils one word, name or size per case and expects a
 * reason in the error and untouched contents.
 */
#include "galaxy/bodyrender/ring_cell_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "src/core/memory/resource_arena.h"

namespace ring_cell_model_test {

// A model laid out in one arena block: the record at 0, two rocks at 48,
// two variants at 96, one size class at 120, one pocket at 128 and the item
// names from 136. Slots are arena offsets, as the loader leaves them.
class CellModelBlockFixture : public ::testing::Test {
 public:
  // The second name starts at 152 and ends with its terminator at 160, which leaves zeros up to
  // the block's end.
  static constexpr uint32_t kSize = 176;
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    bytes_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kSize, 16));
    ASSERT_NE(bytes_, nullptr);
    std::memset(bytes_, 0, kSize);
    // Slots count from the arena's start and not the block's, so the block's own offset is kept to
    // be added to each of them.
    base_ = ResourceArena::Get()->OffsetOf(bytes_);
    // The record holds four pairs of count and slot, for rocks, variants, size classes and
    // pockets, followed by the two fog sizes and the fog flag.
    Word(0, 2), Slot(4, 48), Word(8, 2), Slot(12, 96), Word(16, 1), Slot(20, 120), Word(24, 1), Slot(28, 128);
    Float(32, 150.0f), Float(36, 900.0f), Word(40, 1);
    // Only elements 0, 3 and 4 are used, as weight, maximum spin rate and spin spread; kind and
    // flags are integers and are written as words below.
    const float rock0[] = {0.75f, 0, 0, 0.5f, 0.1f};
    const float rock1[] = {0.25f, 0, 0, 2.0f, 0.0f};
    Slot(48, 136), Float(52, rock0[0]), Word(56, 3), Word(60, 0x10), Float(64, rock0[3]), Float(68, rock0[4]);
    Slot(72, 152), Float(76, rock1[0]), Word(80, 1), Word(84, 0), Float(88, rock1[3]), Float(92, rock1[4]);
    // Six words running from 10 to 15 make two variants of three, so the last word of the second
    // variant is 15.
    for (uint32_t i = 0; i < 6; ++i) Word(96 + 4 * i, 10 + i);
    Float(120, 12.5f), Word(124, 40), Float(128, 2.0f), Float(132, 0.5f);
    // Nine bytes are the eight letters and the terminator.
    std::memcpy(bytes_ + 136, "IceRockA", 9);
    std::memcpy(bytes_ + 152, "IceRockB", 9);
  }
  void TearDown() override {
    ResourceArena::Get()->Free(bytes_);
    ResourceArena::Stop();
  }
  void Word(uint32_t at, uint32_t v) { std::memcpy(bytes_ + at, &v, 4); }
  void Float(uint32_t at, float v) { std::memcpy(bytes_ + at, &v, 4); }
  // Turns an offset within the block into an arena offset. A test that needs a zero slot or one
  // before the block writes it with Word instead.
  void Slot(uint32_t at, uint32_t blockOffset) { Word(at, base_ + blockOffset); }
  // The size can be given smaller than the block really is, which lets a case present a record
  // that does not fit.
  bool Read(RingCellModelContents* out, oStringA* error, uint32_t size = kSize) {
    return ReadRingCellModel(bytes_, size, bytes_, out, error);
  }

  uint8_t* bytes_ = nullptr;
  uint32_t base_ = 0;
};

TEST_F(CellModelBlockFixture, AModelInsideItsBlockIsCopiedOut) {
  RingCellModelContents model;
  oStringA error;
  ASSERT_TRUE(Read(&model, &error)) << error.Text();
  ASSERT_EQ(model.rocks.size(), 2u);
  EXPECT_STREQ(model.rocks[0].itemName.Text(), "IceRockA");
  EXPECT_EQ(model.rocks[0].weight, 0.75f);
  EXPECT_EQ(model.rocks[0].kind, 3u);
  EXPECT_EQ(model.rocks[0].flags, 0x10u);
  EXPECT_EQ(model.rocks[0].maxSpinRate, 0.5f);
  EXPECT_EQ(model.rocks[0].spinSpread, 0.1f);
  EXPECT_STREQ(model.rocks[1].itemName.Text(), "IceRockB");
  ASSERT_EQ(model.variants.size(), 2u);
  EXPECT_EQ(model.variants[1].words[2], 15u);
  ASSERT_EQ(model.sizeClasses.size(), 1u);
  EXPECT_EQ(model.sizeClasses[0].radius, 12.5f);
  EXPECT_EQ(model.sizeClasses[0].baseCount, 40u);
  ASSERT_EQ(model.pockets.size(), 1u);
  EXPECT_EQ(model.pockets[0].yScale, 0.5f);
  EXPECT_EQ(model.fogNearSize, 150.0f);
  EXPECT_EQ(model.fogFarSize, 900.0f);
  EXPECT_TRUE(model.fogWanted);

  // The entry's count comes from the number of rocks read.
  RingCellModelEntry entry;
  FillCellModelEntry(model, &entry);
  EXPECT_EQ(entry.count, 2u);
  EXPECT_EQ(entry.variants.size(), 2u);
  EXPECT_STREQ(entry.models[1].itemName.Text(), "IceRockB");
}

// Each case breaks one bound and names the part that the error has to mention.
TEST_F(CellModelBlockFixture, ModelsThatLeaveTheirBlockAreRefused) {
  struct Case {
    const char* name;
    std::function<void(CellModelBlockFixture*)> spoil;
    uint32_t size;
    const char* reason;
  };
  // Six rocks would end at 48 + 6 * 24 = 192, past 176. The count near 2^32 is there for overflow:
  // times 12 in 32 bits it wraps to -12, so the variants would seem to end at 84, inside the
  // block. The last case overwrites everything from 152 on, leaving no terminator before the end.
  const Case cases[] = {
      {"a record larger than the block", [](CellModelBlockFixture*) {}, 40, "the record lies outside"},
      {"rocks counted past the block", [](CellModelBlockFixture* f) { f->Word(0, 6); }, kSize, "rock entries"},
      {"a count near 2^32", [](CellModelBlockFixture* f) { f->Word(8, 0xFFFFFFFFu); }, kSize, "variant records"},
      {"size classes with no slot", [](CellModelBlockFixture* f) { f->Word(20, 0); }, kSize, "size classes"},
      {"pockets before the block", [](CellModelBlockFixture* f) { f->Word(28, f->base_ - 8); }, kSize, "pockets"},
      {"a rock without a name", [](CellModelBlockFixture* f) { f->Word(72, 0); }, kSize, "names no item"},
      {"a name outside the block", [](CellModelBlockFixture* f) { f->Slot(48, kSize); }, kSize, "item name"},
      {"a name running off the block's end",
       [](CellModelBlockFixture* f) { std::memset(f->bytes_ + 152, 'x', kSize - 152); }, kSize, "item name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // a fresh block for each case
    c.spoil(this);
    RingCellModelContents model;
    // A value the block does not hold, so any write to the contents before the refusal would show.
    model.fogNearSize = -1.0f;
    oStringA error;
    EXPECT_FALSE(Read(&model, &error, c.size));
    EXPECT_NE(std::strstr(error.Text(), c.reason), nullptr) << error.Text();
    EXPECT_EQ(model.fogNearSize, -1.0f);  // untouched
    EXPECT_TRUE(model.rocks.empty());
    TearDown();
  }
  SetUp();  // for the fixture's own TearDown
}

}  // namespace ring_cell_model_test
