// RecordPackWriter::Join: packs joined into one file (each pack one block, the
// layout of the client's stand-in files) keep every item's data, type and
// pointer slots as the packs' own files have them, in the same item order.
#include "tools/standin_generator_data/pack_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/resource/loaded_packed_file.h"

namespace {

// An item's block: {slot -> its value, value}.
BlockBuilder ValueBlock(uint32_t value) {
  BlockBuilder block;
  const uint32_t at = block.Reserve(8);
  block.PutU32(at + 4, value);
  block.PointAt(at, at + 4);
  return block;
}

void Load(const RecordPackWriter& pack, LoadedPackedFile* file) {
  const std::vector<uint8_t> bytes = pack.Build();
  oStringA error;
  ASSERT_TRUE(file->LoadBytes(bytes.data(), bytes.size(), "pack", &error)) << error.Text();
}

TEST(RecordPackWriterJoin, JoinedPacksKeepTheirItemsDataAndSlotsInTheirOrder) {
  // Names whose hashes sort differently from this order, of two types; one
  // block shared by two items at different offsets, and an empty block.
  RecordPackWriter first;
  first.AddItemBlock("Zeta", "Project:Thing:thing", ValueBlock(1));
  first.AddItemBlock("Alpha", "Project:Other:other", ValueBlock(2));
  BlockBuilder shared = ValueBlock(3);
  shared.Align(16);
  const uint32_t second = shared.Reserve(8);
  shared.PutU32(second + 4, 4);
  shared.PointAt(second, second + 4);
  const uint32_t sharedIndex = first.AddBlock(shared);
  first.AddItem("Mu", "Project:Thing:thing", sharedIndex, 0);
  first.AddItem("Beta", "Project:Thing:thing", sharedIndex, second);
  first.AddBlock(BlockBuilder());
  RecordPackWriter other;
  other.AddItemBlock("Omega", "Project:Other:other", ValueBlock(5));
  const RecordPackWriter joined = RecordPackWriter::Join({&first, &other});

  LoadedPackedFile separate, together;
  Load(first, &separate);
  Load(joined, &together);
  ASSERT_EQ(together.ItemCount(), separate.ItemCount() + 1);
  for (uint32_t i = 0; i < together.ItemCount(); ++i) {
    const LoadedPackedFile::Item& item = together.ItemAt(i);
    SCOPED_TRACE(item.name.Text());
    if (i < separate.ItemCount()) {
      EXPECT_STREQ(item.name.Text(), separate.ItemAt(i).name.Text()) << "item order";
    }
    // Each pack is one block led by 16 zero bytes, its blocks at multiples
    // of 16 inside it.
    const LoadedPackedFile::Item& lead = together.ItemAt(i < separate.ItemCount() ? 0 : separate.ItemCount());
    EXPECT_EQ(item.blockStart, lead.blockStart);
    EXPECT_GE(item.dataOffset - item.blockStart, 16u);
    const RecordView view = together.View(item);
    ASSERT_TRUE(view.Holds(item.dataOffset, 8));
    EXPECT_EQ(view.U32(item.dataOffset), item.dataOffset + 4) << "the slot is relocated";
    const LoadedPackedFile::Item* own = separate.FindItem(item.name.Text(), item.tag.Text());
    if (own == nullptr) {
      EXPECT_STREQ(item.name.Text(), "Omega");
      EXPECT_EQ(view.U32(item.dataOffset + 4), 5u);
      continue;
    }
    EXPECT_STREQ(item.typeName.Text(), own->typeName.Text());
    EXPECT_EQ(view.U32(item.dataOffset + 4), separate.View(*own).U32(own->dataOffset + 4));
    EXPECT_EQ((item.dataOffset - item.blockStart) % 16, (own->dataOffset - own->blockStart) % 16);
  }
  EXPECT_NE(together.FindItem("Omega", "other")->blockStart, together.FindItem("Zeta", "thing")->blockStart);
}

}  // namespace
