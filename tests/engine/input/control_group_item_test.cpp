/*
 * Checks the validation of a control group stored as raw bytes in an arena block. The fixture
 * composes a small valid image, a test may damage it, and Validate copies it into the arena, turns
 * the marked slots into arena offsets and runs ValidateControlGroupItem on the copy. The order is
 * Build, then changes, then Validate, because Build overwrites earlier damage. Block bounds and
 * node types reach the validator through two callbacks, so no real node tables are loaded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/input/control_group_item.h"
#include "engine/input/node_definitions.h"
#include "src/core/memory/resource_arena.h"

namespace {

// A control group in one arena block:
//   0    group {definitions -> 12, count 2, priority 4}
//   12   two definition slots -> 20, 56
//   20   "InputChord" (32 bytes): output and input -> "Thrust", must-down
//        names -> 80 (one: "Shift"), no must-up names
//   56   "ConstantValue" (20 bytes): output -> "A"
//   100  the texts
// Slots hold block offsets here and arena offsets once copied; the lookup
// answers the node type by its (made-up) cell offset.
class GroupItem : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted); }
  // The block belongs to the arena, so it is freed while the arena is still running.
  void TearDown() override {
    if (block_ != nullptr) ResourceArena::Get()->Free(block_);
    ResourceArena::Stop();
  }

  static constexpr uint32_t kChordCell = 0x111;
  static constexpr uint32_t kConstantCell = 0x222;
  // A null answer stands for a cell that names no node type, which the validator has to report.
  static const NodeLayout* Lookup(const void*, uint32_t cell) {
    if (cell == kChordCell) return FindNodeLayout("InputChord");
    if (cell == kConstantCell) return FindNodeLayout("ConstantValue");
    return nullptr;
  }
  // The lower bound is tested first because the subtraction is unsigned and would wrap for an
  // offset before the block. With start 1000 and size 128, offset 1127 is inside and 1128 is not.
  // An empty span means "no block here".
  static ArenaBlockSpan OneBlock(const void* context, uint32_t offset) {
    const auto* span = static_cast<const ArenaBlockSpan*>(context);
    return offset >= span->start && offset - span->start < span->size ? *span : ArenaBlockSpan();
  }

  // Builds the good item; bytes are then changed through Word / Byte.
  void Build() {
    bytes_.assign(128, 0);
    Put(0, 12, true);   // definitions
    Put(4, 2);          // count
    Put(8, 4);          // priority
    Put(12, 20, true);  // definition 0: the chord
    Put(16, 56, true);  // definition 1: the constant
    Put(20, kChordCell);
    Put(28, 100, true);  // output
    Put(32, 100, true);  // input
    Put(36, 80, true);   // must-down names
    Put(40, 1);
    Put(44, 0);  // no must-up names
    Put(48, 0);
    Put(56, kConstantCell);
    Put(64, 108, true);  // output
    Put(80, 110, true);  // the must-down name
    std::memcpy(&bytes_[100], "Thrust\0", 7);
    std::memcpy(&bytes_[108], "A\0", 2);
    std::memcpy(&bytes_[110], "Shift\0", 6);
  }
  // Writes four bytes and records whether they are a slot to relocate. The flag is overwritten
  // too, so a plain value put over a slot is no longer relocated. The four bytes from at must lie
  // within bytes_.
  void Put(uint32_t at, uint32_t value, bool slot = false) {
    slots_.resize(bytes_.size(), false);
    std::memcpy(&bytes_[at], &value, 4);
    slots_[at] = slot;
  }
  bool Validate(std::string* error) {
    ResourceArena* arena = ResourceArena::Get();
    // Frees the copy from the previous call, which lets one test validate many images.
    if (block_ != nullptr) arena->Free(block_);
    block_ = static_cast<uint8_t*>(arena->Allocate(bytes_.size(), 16));
    std::memcpy(block_, bytes_.data(), bytes_.size());
    span_ = {arena->OffsetOf(block_), static_cast<uint32_t>(bytes_.size())};
    // Flags are kept per byte offset, so the loop moves in single bytes, and the bound keeps the
    // four-byte read inside an image whose size is not a multiple of four.
    for (uint32_t at = 0; at + 4 <= bytes_.size(); ++at) {
      if (!slots_[at]) continue;
      uint32_t target;
      std::memcpy(&target, &bytes_[at], 4);
      // Zero stays zero; adding the block start would turn a null slot into a valid-looking offset
      // to the group itself.
      const uint32_t value = target == 0 ? 0 : span_.start + target;
      std::memcpy(block_ + at, &value, 4);
    }
    // The checker is handed the address of span_, which must already describe the new block.
    const ArenaItemChecker checker(&OneBlock, &span_);
    oStringA text;
    const bool ok = ValidateControlGroupItem(span_.start, checker, &Lookup, nullptr, &text);
    *error = text.Text();
    return ok;
  }

  // These members are public because the case table's functions change them through a GroupItem
  // reference.
  std::vector<uint8_t> bytes_;
  std::vector<bool> slots_;
  uint8_t* block_ = nullptr;
  ArenaBlockSpan span_;
};

TEST_F(GroupItem, AWholeGroupPasses) {
  Build();
  std::string error;
  EXPECT_TRUE(Validate(&error)) << error;
}

TEST_F(GroupItem, EveryBrokenPartIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    std::function<void(GroupItem&)> change;
    const char* error;
  };
  // The first count, 0x40000000, times four bytes per slot is exactly 2^32, which wraps to 0 in
  // 32-bit arithmetic; the check has to refuse it all the same.
  const Case cases[] = {
      {"count past the block", [](GroupItem& g) { g.Put(4, 0x40000000u); },
       "its 1073741824 definition slots run past their block"},
      {"a null definition", [](GroupItem& g) { g.Put(16, 0, true); },
       "definition 1 does not lie inside a loaded block"},
      {"an unknown type", [](GroupItem& g) { g.Put(56, 0x333); }, "definition 1 names no input node type"},
      {"a record past the block",
       [](GroupItem& g) {
         // The record starts inside the block, but 116 + 20 = 136 passes the end at 128.
         g.Put(116, kConstantCell);
         g.Put(16, 116, true);
       },
       "definition 1 (ConstantValue) is shorter than its 20 bytes"},
      {"an unterminated name",
       [](GroupItem& g) {
         std::memcpy(&g.bytes_[110], "ShiftXX", 7);
         // The seven letters fill bytes 110 to 116, so cutting the block to 117 bytes leaves no
         // room for a closing zero.
         g.bytes_.resize(117);
       },
       "definition 0 (InputChord): entry 0 names a text that does not end inside its block"},
      {"a name outside", [](GroupItem& g) { g.Put(28, 0x7FFFFF, true); },
       "definition 0 (InputChord): the name at offset 8 does not end inside its block"},
      {"an array past the block", [](GroupItem& g) { g.Put(40, 100000); },
       "definition 0 (InputChord): its 100000 entries at offset 16 run past their block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilding restores the size as well as the bytes, since one case shortens the image.
    Build();
    c.change(*this);
    std::string error;
    EXPECT_FALSE(Validate(&error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
