// The small shared helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/genericparams/shared_helpers.h"

namespace genericparams_test {
namespace {

TEST(SharedHelpers, StillReferencedText) {
  const oStringA text = MakeStillReferencedMessage();
  EXPECT_STREQ(text.Text(), "This object is still referenced by some other part of code.");
  EXPECT_EQ(text.Length(), 59);
}

TEST(SharedHelpers, BodyFrameLocationsNeedABodyAndAFiniteTransform) {
  BodyFrameLocation location;
  for (int i = 0; i < 4; ++i) location.transform.rows[i][i] = 1.0;
  EXPECT_FALSE(location.IsValid()) << "body address 0";
  location.body = 0x1234;
  EXPECT_TRUE(location.IsValid());
  struct Case {
    int row, column;
    double value;
  };
  for (const Case& c : {Case{0, 1, std::numeric_limits<double>::infinity()}, Case{3, 2, std::nan("")},
                        Case{2, 0, -std::numeric_limits<double>::infinity()}}) {
    BodyFrameLocation bad = location;
    bad.transform.rows[c.row][c.column] = c.value;
    EXPECT_FALSE(bad.IsValid()) << c.row << "," << c.column;
  }
  BodyFrameLocation unused = location;
  unused.transform.rows[1][3] = std::nan("");  // the fourth column is not used
  EXPECT_TRUE(unused.IsValid());
}

TEST(SharedHelpers, RequestingANullOverlayDoesNothing) { RequestOverlayLoad(nullptr, true); }

}  // namespace
}  // namespace genericparams_test
