// The small shared helpers.
#include <gtest/gtest.h>

#include "game/genericparams/shared_helpers.h"

namespace genericparams_test {
namespace {

// Pins the exact wording and length of the still-referenced message, and that requesting an
// overlay load for a null overlay simply returns.
TEST(SharedHelpers, StillReferencedText) {
  const oStringA text = MakeStillReferencedMessage();
  EXPECT_STREQ(text.Text(), "This object is still referenced by some other part of code.");
  EXPECT_EQ(text.Length(), 59);
}

TEST(SharedHelpers, RequestingANullOverlayDoesNothing) { RequestOverlayLoad(nullptr, true); }

}  // namespace
}  // namespace genericparams_test
