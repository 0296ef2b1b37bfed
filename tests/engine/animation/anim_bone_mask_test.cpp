#include "engine/animation/anim_bone_mask.h"

#include <gtest/gtest.h>

namespace {

TEST(BoneMask, SizesAnyAndAll) {
  struct Case {
    uint32_t count;
    bool set;
    bool made;
    bool any;
    bool all;
  } cases[] = {
      {0, false, true, false, true},  // empty: "all", not "any"
      {0, true, true, false, true},    {1, true, true, true, true},   {32, true, true, true, true},
      {33, false, true, false, false}, {160, true, true, true, true}, {161, true, false, false, true},
  };
  for (const Case& c : cases) {
    BoneMask m;
    EXPECT_EQ(BoneMask::Make(c.count, c.set, &m), c.made) << c.count;
    EXPECT_EQ(m.Any(), c.any) << c.count;
    EXPECT_EQ(m.All(), c.all) << c.count;
  }
  // Bits at and above the count never count.
  BoneMask m;
  ASSERT_TRUE(BoneMask::Make(33, true, &m));
  EXPECT_EQ(m.words[1], 1u);
  m.Clear(32);
  m.words[1] |= 0x80000000u;  // stray bit beyond the count
  EXPECT_FALSE(m.All());
  EXPECT_FALSE(m.Test(63));
  m.Set(200);  // ignored
  EXPECT_EQ(m.words[4], 0u);
}

TEST(BoneMask, FromResourceWords) {
  // Two mask words on 40 bones and on 20 bones: the words the bone count
  // needs, bits beyond it cleared; one word on 40 bones leaves the second
  // clear.
  const uint32_t words[2] = {0xF000000Fu, 0xFFFFFFFFu};
  struct Case {
    uint32_t bones;
    uint32_t wordCount;
    uint32_t word0, word1;
  } cases[] = {
      {40, 2, 0xF000000Fu, 0xFFu},
      {20, 2, 0x0000000Fu, 0u},
      {40, 1, 0xF000000Fu, 0u},
  };
  for (const Case& c : cases) {
    BoneMask m;
    ASSERT_TRUE(BoneMask::FromWords(c.bones, words, c.wordCount, &m));
    EXPECT_EQ(m.words[0], c.word0) << c.bones;
    EXPECT_EQ(m.words[1], c.word1) << c.bones;
    BoneMask copy;
    copy.CopyFrom(m);
    EXPECT_EQ(copy.bitCount, c.bones);
    EXPECT_EQ(copy.words[1], c.word1);
  }
}

}  // namespace
