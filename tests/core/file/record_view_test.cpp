// RecordView: reads inside the view only, offset 0 null, offsets below the
// view's start outside, products in 64 bits, texts NUL-terminated inside.
#include "src/core/file/record_view.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordView, RefusesWhatLiesOutside) {
  const uint8_t bytes[12] = {0, 0, 0, 0, 'a', 'b', 'c', 'd', 'x', 0, 0, 0};
  const RecordView whole(bytes, 8);
  EXPECT_FALSE(whole.Holds(0, 1)) << "offset 0 is null";
  EXPECT_TRUE(whole.Holds(4, 4));
  EXPECT_FALSE(whole.Holds(5, 4));
  EXPECT_FALSE(whole.HoldsArray(4, 0x40000000u, 4)) << "the product is taken in 64 bits";
  const char* text = nullptr;
  EXPECT_FALSE(whole.TextAt(4, &text)) << "text without its NUL inside the view";
  EXPECT_FALSE(whole.TextAt(8, &text));

  // A block of a larger span: [8, 12) of the same bytes.
  const RecordView block(bytes, 12, 8);
  EXPECT_FALSE(block.Holds(4, 4)) << "below the block's start";
  EXPECT_TRUE(block.Holds(8, 4));
  EXPECT_FALSE(block.TextAt(4, &text));
  ASSERT_TRUE(block.TextAt(8, &text));
  EXPECT_STREQ(text, "x");
}

}  // namespace
