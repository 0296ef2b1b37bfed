/*
 * Checks how a packed particle record in arena memory is read into a configuration, for whole,
 * empty, damaged and truncated records. Build lays the record out in a plain byte buffer with
 * block-relative offsets, and a test may then overwrite single words with Put. Read copies the
 * buffer into a fresh arena block, turns the marked offsets into arena offsets and calls
 * ReadRecord with a checker that knows just that block, so edits to the buffer count only if made
 * before Read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "galaxy/bodyrender/star_texgen_data.h"
#include "src/core/memory/resource_arena.h"

namespace {

// The record of "StarTexGen" in one arena block:
//   0    record {0, 0, 512, 256, settings -> 24, count 2}
//   24   two settings entries of 19 words ("Granules", 300 particles;
//        "Spots", 40 particles)
//   176  the names
// Slots hold block offsets here and arena offsets once copied.
class StarTexGenRecordTest : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted); }
  void TearDown() override {
    if (block_ != nullptr) ResourceArena::Get()->Free(block_);
    ResourceArena::Stop();
  }

  // Context is the fixture's span_. Testing the lower bound first keeps the unsigned subtraction
  // from wrapping, and comparing the difference avoids an overflow in start + size. An offset
  // outside the block gives a default span.
  static ArenaBlockSpan OneBlock(const void* context, uint32_t offset) {
    const auto* span = static_cast<const ArenaBlockSpan*>(context);
    return offset >= span->start && offset - span->start < span->size ? *span : ArenaBlockSpan();
  }
  static uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
  }

  void Build() {
    bytes_.assign(192, 0);
    slots_.assign(bytes_.size(), false);
    Put(8, 512);
    Put(12, 256);
    Put(16, 24, true);
    Put(20, 2);
    PutEntry(24, 176, 300, 0.25f);
    PutEntry(24 + 76, 185, 40, 2.0f);
    std::memcpy(&bytes_[176], "Granules\0", 9);
    std::memcpy(&bytes_[185], "Spots\0", 6);
  }
  void PutEntry(uint32_t at, uint32_t name, uint32_t count, float fadeIn) {
    Put(at, name, true);
    Put(at + 4, count);
    Put(at + 8, Bits(1.0f));
    Put(at + 12, Bits(0.5f));
    Put(at + 16, Bits(0.25f));
    Put(at + 68, Bits(fadeIn));  // word 17: fade-in
    Put(at + 72, Bits(fadeIn));  // word 18: fade-out
  }
  // Leaving out slot also clears an earlier mark at this position, so a test can replace an offset
  // with a number that Read leaves unrelocated.
  void Put(uint32_t at, uint32_t value, bool slot = false) {
    std::memcpy(&bytes_[at], &value, 4);
    slots_[at] = slot;
  }
  bool Read(star_texgen::Config* config, std::string* reason) {
    ResourceArena* arena = ResourceArena::Get();
    if (block_ != nullptr) arena->Free(block_);
    block_ = static_cast<uint8_t*>(arena->Allocate(bytes_.size(), 16));
    std::memcpy(block_, bytes_.data(), bytes_.size());
    span_ = {arena->OffsetOf(block_), static_cast<uint32_t>(bytes_.size())};
    for (uint32_t at = 0; at + 4 <= bytes_.size(); ++at) {
      if (!slots_[at]) continue;
      uint32_t target;
      std::memcpy(&target, &bytes_[at], 4);
      // Zero stays zero so that a null offset is still null in the arena; adding the start would
      // turn it into a reference to the record itself.
      const uint32_t value = target == 0 ? 0 : span_.start + target;
      std::memcpy(block_ + at, &value, 4);
    }
    const ArenaItemChecker checker(&OneBlock, &span_);
    oStringA why;
    const bool read = star_texgen::ReadRecord(span_.start, checker, config, &why);
    *reason = why.Text() != nullptr ? why.Text() : "";
    return read;
  }

  std::vector<uint8_t> bytes_;
  std::vector<bool> slots_;
  uint8_t* block_ = nullptr;
  ArenaBlockSpan span_;
};

TEST_F(StarTexGenRecordTest, AWholeRecordGivesTheTargetSizeAndEverySetInOrder) {
  Build();
  star_texgen::Config config;
  std::string reason;
  ASSERT_TRUE(Read(&config, &reason)) << reason;
  EXPECT_EQ(config.targetWidth, 512u);
  EXPECT_EQ(config.targetHeight, 256u);
  ASSERT_EQ(config.sets.size(), 2u);
  EXPECT_STREQ(config.sets[0].name.Text(), "Granules");
  EXPECT_EQ(config.sets[0].settings.count, 300u);
  EXPECT_FLOAT_EQ(config.sets[0].settings.colour[1], 0.5f);
  EXPECT_FLOAT_EQ(config.sets[0].settings.fadeInTime, 0.25f);
  EXPECT_STREQ(config.sets[1].name.Text(), "Spots");
  EXPECT_EQ(config.sets[1].settings.count, 40u);
  EXPECT_FLOAT_EQ(config.sets[1].settings.fadeOutTime, 2.0f);
}

TEST_F(StarTexGenRecordTest, ARecordWithoutSetsIsWholeAndANullNameIsEmpty) {
  Build();
  Put(24, 0, false);  // the first set has no name
  star_texgen::Config config;
  std::string reason;
  ASSERT_TRUE(Read(&config, &reason)) << reason;
  EXPECT_EQ(config.sets[0].name.Length(), 0u);

  // A null table is accepted with a count of 0, though not with a count of 2. Config still holds
  // two sets from the first read, so the empty list also shows that old sets are replaced.
  Put(20, 0);
  Put(16, 0, false);
  ASSERT_TRUE(Read(&config, &reason)) << reason;
  EXPECT_TRUE(config.sets.empty());
  EXPECT_EQ(config.targetWidth, 512u);
}

// Each fault leaves the caller's configuration as it was.
TEST_F(StarTexGenRecordTest, RecordsThatLeaveTheirBlockOrAskTooMuchAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(StarTexGenRecordTest&);
    const char* reason;
  };
  // Three sets would end at 24 + 3 x 76 = 252, past the 192 bytes. The wrapping count gives
  // 56,512,728 x 76 = 2^32 + 32, which cut to 32 bits looks like a table that fits. Offset 26
  // leaves room for both sets (26 + 152 = 178), so alignment alone decides. The seven x bytes run
  // from 185 to the block's last byte, 191.
  const Case cases[] = {
      {"a count whose sets run past the block", [](StarTexGenRecordTest& t) { t.Put(20, 3); }, "do not fit"},
      {"a count whose bytes wrap 32 bits", [](StarTexGenRecordTest& t) { t.Put(20, 56512728u); }, "do not fit"},
      {"a settings offset of 0", [](StarTexGenRecordTest& t) { t.Put(16, 0, false); }, "do not fit"},
      {"a misaligned settings table", [](StarTexGenRecordTest& t) { t.Put(16, 26, true); }, "do not fit"},
      {"an unterminated name", [](StarTexGenRecordTest& t) { std::memset(&t.bytes_[185], 'x', 7); }, "not terminated"},
      {"a name outside the block", [](StarTexGenRecordTest& t) { t.Put(24, 0x00FFFFF0u, false); }, "not terminated"},
      {"a set of 65,537 particles", [](StarTexGenRecordTest& t) { t.Put(24 + 76 + 4, 65537); }, "at most 65536"},
  };
  for (const Case& c : cases) {
    Build();
    c.spoil(*this);
    star_texgen::Config config;
    // 7 differs from the record's 512, so a width stored before the fault is found would show.
    config.targetWidth = 7;
    std::string reason;
    EXPECT_FALSE(Read(&config, &reason)) << c.what;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    EXPECT_EQ(config.targetWidth, 7u) << c.what;
    EXPECT_TRUE(config.sets.empty()) << c.what;
  }
  // 65,536 particles are still taken.
  Build();
  Put(24 + 76 + 4, 65536);
  star_texgen::Config config;
  std::string reason;
  EXPECT_TRUE(Read(&config, &reason)) << reason;
}

TEST_F(StarTexGenRecordTest, ARecordCutShortIsRefused) {
  Build();
  // The header takes 24 bytes; 20 cut off its last word, the count.
  bytes_.resize(20);
  slots_.resize(20);
  star_texgen::Config config;
  std::string reason;
  EXPECT_FALSE(Read(&config, &reason));
  EXPECT_NE(reason.find("outside its block"), std::string::npos) << reason;
}

}  // namespace
