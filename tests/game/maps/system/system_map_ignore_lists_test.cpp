// The system map's ignore lists: lists written in an item's data read back
// entry for entry by name (a missing list or unloaded data gives none);
// records that run outside their block, hold too many entries or entries
// that are null, unended or too long are refused whole with a reason; and
// the stand-in item "SystemMapResources" holds both lists the stations use.
#include "game/maps/system/system_map_ignore_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/prototype_item.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/game/items/item_fixture.h"

namespace system_map_ignore_lists_test {
namespace {

using system_map::FindIgnoreList;
using system_map::ReadIgnoreList;

// Copies the entries into standard strings so that a whole list can be compared, and printed on
// failure, in one expectation.
std::vector<std::string> Texts(const std::vector<oStringA>& entries) {
  std::vector<std::string> out;
  for (const oStringA& entry : entries) out.emplace_back(entry.Text());
  return out;
}

// A list's source: its count word, then the table of its entries.
std::string List(const char* name, uint32_t count, const std::vector<std::string>& entries) {
  std::string s = "<SystemMapIgnoreList name=\"" + std::string(name) + "\"><U32>" + std::to_string(count) + "</U32>";
  if (entries.empty()) {
    s += "<Null/>";
  } else {
    s += "<Block>";
    for (const std::string& entry : entries) s += "<Text>" + entry + "</Text>";
    s += "</Block>";
  }
  return s + "</SystemMapIgnoreList>";
}

// Adds the ignore list's resource type and hand-made arena blocks to the item world. The first
// tests read lists through loaded item data; the refusal test builds its records byte by byte in
// blocks of its own.
class IgnoreLists : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // As the map module registers it.
    type_.reset(RegisterResourceType("Project", system_map::kIgnoreListType, 1, "SystemMapData"));
    ASSERT_NE(type_, nullptr);
  }
  void TearDown() override {
    // The blocks go back to the arena before the base class tears down, and the type is dropped
    // only after that, so it stays registered for as long as the item world exists.
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    blocks_.clear();
    ItemWorld::TearDown();
    type_.reset();
  }
  // Returns false both for an unknown item and for data that has not arrived in time. The caller's
  // reference is what the tests read through, so it must stay in scope while its unit is in use.
  bool Load(const char* name, ItemDataRef* data) {
    const ItemHandle item = database_->FindItem(name);
    if (item.IsEmpty()) return false;
    *data = item.GetDataRef();
    // Loading moves on as frames run, so this steps one frame at a time. The limit of 200 turns a
    // load that never finishes into a failed test rather than a hang.
    for (int i = 0; i < 200 && !data->IsLoaded(); ++i) Frames(1);
    return data->IsLoaded();
  }
  // The block is zeroed, and the refusal test relies on that: a table slot left unwritten is a
  // null entry, and text copied without a terminator still ends at the next untouched byte.
  // TearDown frees the block.
  uint8_t* Block(uint32_t bytes) {
    void* block = ResourceArena::Get()->Allocate(bytes, 16);
    std::memset(block, 0, bytes);
    blocks_.push_back(block);
    return static_cast<uint8_t*>(block);
  }

  std::unique_ptr<GenericResourceType> type_;
  std::vector<void*> blocks_;
};

TEST_F(IgnoreLists, ListsWrittenInTheItemsDataReadBackByName) {
  WritePack("Win32/Items/Maps_Instance",
            items_test::Pack(items_test::Item("SystemMapResources", "SystemMapResources")));
  WritePack("Win32/Items/SystemMapResources/Data",
            items_test::Pack(List("Facilities", 2, {"dock", "refuel"}) +
                             List("Prohibited", 3, {"Slaves", "Narcotics", "BattleWeapons"}) + List("Empty", 0, {})));
  ASSERT_NO_FATAL_FAILURE(Build());
  ItemDataRef data;
  ASSERT_TRUE(Load("SystemMapResources", &data));

  const struct {
    const char* name;
    std::vector<std::string> entries;
  } cases[] = {
      {"Facilities", {"dock", "refuel"}},
      {"Prohibited", {"Slaves", "Narcotics", "BattleWeapons"}},
      {"Empty", {}},
      {"Facilit", {}},  // a name that only begins another's
      {"Missing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    oStringA reason;
    EXPECT_EQ(Texts(FindIgnoreList(data.Unit(), c.name, &reason)), c.entries);
    // A name that is not there is an ordinary empty result, not a refusal, so no reason may be
    // given for "Facilit" or "Missing" either.
    EXPECT_TRUE(reason.IsEmpty()) << reason.Text();
  }
  oStringA reason;
  EXPECT_TRUE(FindIgnoreList(nullptr, "Facilities", &reason).empty());
  EXPECT_TRUE(reason.IsEmpty());
}

// The stand-in set's package: the black market is left out of a station's
// facilities and narcotics out of its prohibited goods.
TEST_F(IgnoreLists, TheStandInSystemMapPackageHoldsBothListsTheStationsRead) {
  // The root has to be set before Build, just as the other test writes its packs before building.
  NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
  ASSERT_NO_FATAL_FAILURE(Build());
  ItemDataRef data;
  ASSERT_TRUE(Load("SystemMapResources", &data));
  oStringA reason;
  EXPECT_EQ(Texts(FindIgnoreList(data.Unit(), "Facilities", &reason)), std::vector<std::string>{"BLACKMARKET"});
  EXPECT_EQ(Texts(FindIgnoreList(data.Unit(), "Prohibited", &reason)), std::vector<std::string>{"Narcotics"});
  EXPECT_TRUE(reason.IsEmpty()) << reason.Text();
}

// Blocks the checker knows: one, [start, start + size).
struct KnownBlock {
  uint32_t start = 0;
  uint32_t size = 0;
};
// Offsets below the start are turned away first, because the unsigned subtraction would otherwise
// wrap. With start 4096 and size 512, offset 4607 is inside and 4608 gives the empty span.
ArenaBlockSpan FindKnownBlock(const void* context, uint32_t offset) {
  const auto* block = static_cast<const KnownBlock*>(context);
  if (offset < block->start || offset - block->start >= block->size) return {};
  return {block->start, block->size};
}

// Each case lays out one 512-byte block: the record at the shift (a count word, then the 4-byte
// table pointer), the table at 32, the first text at 64 and the second at 128. A case spoils one
// thing and expects the matching reason. The 1025-entry table would also overrun the block, so
// that case shows the count is judged before the table.
TEST_F(IgnoreLists, ARecordTheListCannotTrustIsRefusedWhole) {
  ResourceArena* arena = ResourceArena::Get();
  // This block is real arena memory with a properly ended text, but the checker is never told
  // about it. An entry pointing here can therefore be refused only for where it lies.
  uint8_t* elsewhere = Block(16);
  std::memcpy(elsewhere, "Elsewhere", 10);
  enum Entry { kGood, kNull, kOutside, kUnended, kLong };
  const struct {
    const char* what;
    uint32_t shift;  // the record's offset in its block
    uint32_t count;
    bool tableOutside;
    Entry second;        // the second of two entries
    const char* reason;  // null: read
  } cases[] = {
      {"two good entries", 0, 2, false, kGood, nullptr},
      {"an entry of 256 characters", 0, 2, false, kLong, nullptr},
      {"a record off its boundary", 2, 2, false, kGood, "does not lie wholly inside its block"},
      {"a record at the block's end", 508, 2, false, kGood, "does not lie wholly inside its block"},
      {"1025 entries", 0, 1025, false, kGood, "holds 1025 entries, more than 1024"},
      {"a table in another block", 0, 2, true, kGood, "entry table"},
      {"a table longer than the block", 0, 200, false, kGood, "entry table"},
      {"a null entry", 0, 2, false, kNull, "entry 1 that does not end"},
      {"an entry in another block", 0, 2, false, kOutside, "entry 1 that does not end"},
      {"an entry running to the block's end", 0, 2, false, kUnended, "entry 1 that does not end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t* block = Block(512);
    KnownBlock known{arena->OffsetOf(block), 512};
    uint8_t* record = block + c.shift;
    // Entries take 4 bytes each, so a count of 200 would need 800 bytes from offset 32 and end at
    // 832, past the block's 512.
    auto* table = reinterpret_cast<Ptr32<const char>*>(block + 32);
    char* first = reinterpret_cast<char*>(block + 64);
    std::memcpy(first, "dock", 5);
    char* second = reinterpret_cast<char*>(block + 128);
    std::string longText(c.second == kLong ? 256 : 0, 'x');
    // The sizes include the terminator: 257 bytes for the longest accepted text, which fills 128
    // to 384, and 7 for "refuel".
    std::memcpy(second, c.second == kLong ? longText.c_str() : "refuel", c.second == kLong ? 257 : 7);
    table[0] = Ptr32<const char>(first);
    // For kNull none of these three conditions holds, so the second slot keeps the zero it got
    // from Block.
    if (c.second == kGood || c.second == kLong) table[1] = Ptr32<const char>(second);
    if (c.second == kOutside) table[1] = Ptr32<const char>(reinterpret_cast<const char*>(elsewhere));
    if (c.second == kUnended) {
      // These are the block's last four bytes, all filled, so no terminator is found before the
      // block ends.
      char* end = reinterpret_cast<char*>(block + 508);
      std::memset(end, 'x', 4);
      table[1] = Ptr32<const char>(end);
    }
    // A record at 508 would need bytes up to 516, so nothing is written for it; writing would
    // spill past the allocation. The record at shift 2 is written with memcpy because its words
    // are not aligned.
    if (c.shift + 8 <= 512) {
      std::memcpy(record, &c.count, 4);
      const Ptr32<const Ptr32<const char>> slot(c.tableOutside ? reinterpret_cast<const Ptr32<const char>*>(elsewhere)
                                                               : table);
      std::memcpy(record + 4, &slot, 4);
    }
    const ArenaItemChecker checker(&FindKnownBlock, &known);
    // The list starts with an old entry to show that a read replaces what was there, leaving 2
    // entries and not 3, and that a refusal empties it.
    std::vector<oStringA> entries = {oStringA("stale")};
    oStringA reason;
    const bool read = ReadIgnoreList(checker, arena->OffsetOf(record), "Facilities", &entries, &reason);
    if (c.reason == nullptr) {
      ASSERT_TRUE(read) << reason.Text();
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_STREQ(entries[0].Text(), "dock");
      EXPECT_EQ(entries[1].Length(), c.second == kLong ? 256u : 6u);
    } else {
      EXPECT_FALSE(read);
      EXPECT_TRUE(entries.empty()) << "a refused list leaves nothing out";
      // FindCString gives -1 when the text is absent, so the expected words may stand anywhere in
      // the reason.
      EXPECT_NE(reason.FindCString(c.reason), -1) << reason.Text();
      EXPECT_NE(reason.FindCString("'Facilities'"), -1) << "the reason names the list";
    }
  }
  // One character past the bound.
  uint8_t* block = Block(512);
  KnownBlock known{arena->OffsetOf(block), 512};
  auto* table = reinterpret_cast<Ptr32<const char>*>(block + 32);
  char* text = reinterpret_cast<char*>(block + 64);
  // The terminator is the zero byte that follows at offset 321, so this text is properly ended and
  // fails on its length of 257 alone.
  std::memset(text, 'y', 257);
  table[0] = Ptr32<const char>(text);
  const uint32_t one = 1;
  std::memcpy(block, &one, 4);
  const Ptr32<const Ptr32<const char>> slot(table);
  std::memcpy(block + 4, &slot, 4);
  const ArenaItemChecker checker(&FindKnownBlock, &known);
  std::vector<oStringA> entries;
  oStringA reason;
  EXPECT_FALSE(ReadIgnoreList(checker, arena->OffsetOf(block), "Prohibited", &entries, &reason));
  EXPECT_NE(reason.FindCString("entry 0 of 257 characters, more than 256"), -1) << reason.Text();
}

}  // namespace
}  // namespace system_map_ignore_lists_test
