/*
 * Round-trips a three-lane vector through a bit stream and checks that values which are not finite
 * are turned away. One variable writes the sent vector into a word buffer, and a second one, bound
 * to another vector, reads it back either directly or as a pending value applied later.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/interfaces/replicated_values.h"

namespace {

TEST(Vector3Data, ThreeLanesTravelInOrderAndTheFourthIsCleared) {
  uint32_t words[8] = {};
  oVector4 sent(1.5f, -2.0f, 3.25f, 7.0f);
  auto out = MakeVector3Variable(&sent);
  EXPECT_STREQ(out->TypeName(), "oVector3Data");
  // Three lanes of 32 bits each; the fourth is not sent.
  EXPECT_EQ(out->FixedBits(), 96u);
  {
    oBitStream stream(words, 256);
    out->Write(stream);
    EXPECT_EQ(stream.Position(), 96u);
  }
  EXPECT_EQ(words[0], sent.LaneBits(0));
  EXPECT_EQ(words[2], sent.LaneBits(2));

  oVector4 got(9.0f, 9.0f, 9.0f, 9.0f);
  auto in = MakeVector3Variable(&got);
  oBitStream stream(words, 256);
  ReplRef<PendingValue> pending = in->ReadPending(stream);
  ASSERT_TRUE(pending);
  EXPECT_EQ(got.x(), 9.0f);  // not until applied
  pending->Apply();
  EXPECT_EQ(got.x(), 1.5f);
  EXPECT_EQ(got.y(), -2.0f);
  EXPECT_EQ(got.z(), 3.25f);
  // The sender's 7 is not carried over and the receiver's old 9 does not survive.
  EXPECT_EQ(got.w(), 0.0f);
}

TEST(Vector3Data, AValueThatIsNotFiniteIsRefused) {
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  // Each bad value is tried in each lane, nine rounds in all, so a check that skips one lane is
  // caught.
  for (int lane = 0; lane < 3; ++lane) {
    for (float value : bad) {
      uint32_t words[8] = {};
      float lanes[3] = {1.0f, 2.0f, 3.0f};
      lanes[lane] = value;
      oVector4 sent(lanes[0], lanes[1], lanes[2], 0.0f);
      {
        oBitStream stream(words, 256);
        MakeVector3Variable(&sent)->Write(stream);
      }
      oVector4 kept(4.0f, 5.0f, 6.0f, 0.0f);
      auto in = MakeVector3Variable(&kept);
      oBitStream direct(words, 256);
      in->Read(direct);
      // One bad lane refuses the whole vector: with only z bad, x must still be 4 and not the 1
      // that was sent.
      EXPECT_EQ(kept.x(), 4.0f) << lane << " " << value;
      EXPECT_EQ(kept.z(), 6.0f) << lane << " " << value;
      // A second stream over the same words, because the direct read used the first one.
      oBitStream later(words, 256);
      EXPECT_FALSE(in->ReadPending(later)) << lane << " " << value;
    }
  }
}

}  // namespace
