#include "galaxy/systems/body_frame_location.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "galaxy/systems/star_system.h"

namespace {

constexpr uint64_t kEarth = 10477373803ull | (uint64_t{3} << 55);

BodyFrameLocation At(uint64_t address, double x, double y, double z) {
  BodyFrameLocation location;
  const double position[3] = {x, y, z};
  const double rotation[3] = {0.1, -0.2, 0.3};
  location.Init(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), position, rotation);
  return location;
}

TEST(BodyFrameLocationTest, UnsetLocationsCompareEqualAndSetOnesByEveryValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const BodyFrameLocation unset;
  const BodyFrameLocation set = At(kEarth, 1.0, 2.0, 3.0);
  BodyFrameLocation nanPosition = set;
  nanPosition.position[1] = nan;
  const BodyFrameLocation zeroAddress = At(0, 1.0, 2.0, 3.0);
  BodyFrameLocation turned = set;
  turned.orientation[2][1] += 1e-12;
  BodyFrameLocation moved = set;
  moved.position[2] = 3.5;
  BodyFrameLocation elsewhere = set;
  elsewhere.bodyAddress ^= uint64_t{1} << 55;

  EXPECT_FALSE(unset.IsSet());
  EXPECT_TRUE(std::isnan(unset.position[0]));
  EXPECT_TRUE(set.IsSet());
  EXPECT_FALSE(zeroAddress.IsSet());  // a finite frame without an address
  EXPECT_FALSE(nanPosition.IsSet());

  const struct {
    const char* what;
    const BodyFrameLocation& a;
    const BodyFrameLocation& b;
    bool equal;
  } cases[] = {
      {"two defaults", unset, BodyFrameLocation(), true},
      {"default and set", unset, set, false},
      {"a NaN position is unset whatever its address", nanPosition, unset, true},
      {"address 0 is unset", zeroAddress, nanPosition, true},
      {"the same", set, At(kEarth, 1.0, 2.0, 3.0), true},
      {"one rotation element", set, turned, false},
      {"one position element", set, moved, false},
      {"another body", set, elsewhere, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.Equals(c.b), c.equal);
    EXPECT_EQ(c.b.Equals(c.a), c.equal);
  }
}

TEST(BodyFrameLocationTest, InitTakesTheAddressHalvesAndARotationVectorThroughTheQuaternion) {
  BodyFrameLocation location;
  const double position[3] = {10.0, -20.0, 30.0};
  const double quarterTurnAboutY[3] = {0.0, M_PI / 2.0, 0.0};
  location.Init(0x89ABCDEFu, 0x01234567u, position, quarterTurnAboutY);
  EXPECT_EQ(location.bodyAddress, 0x0123456789ABCDEFull);
  EXPECT_EQ(location.BodyId(), static_cast<uint32_t>(0x0123456789ABCDEFull >> 55));
  EXPECT_EQ(location.position[3], 0.0);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(location.orientation[r][3], 0.0);
  // The rotation vector comes back from the rows, and the rows are a
  // rotation (orthonormal).
  const oVector3d back = location.RotationVector();
  EXPECT_NEAR(back.x, 0.0, 1e-12);
  EXPECT_NEAR(back.y, M_PI / 2.0, 1e-12);
  EXPECT_NEAR(back.z, 0.0, 1e-12);
  EXPECT_NEAR(location.orientation[1][1], 1.0, 1e-15);
  EXPECT_NEAR(std::fabs(location.orientation[0][2]), 1.0, 1e-15);

  // A vector no longer than 2^-52 is the identity.
  const double tiny[3] = {0x1p-54, 0.0, 0.0};
  location.Init(1u, 0u, position, tiny);
  EXPECT_EQ(location.orientation[0][0], 1.0);
  EXPECT_EQ(location.orientation[0][1], 0.0);
}

TEST(BodyFrameLocationTest, ConvertsToABodyReferenceAndBackUnchanged) {
  const BodyFrameLocation set = At(kEarth, 1.5, -2.5, 3.5);
  const BodyReference reference = set.ToReference();
  EXPECT_EQ(reference.address, kEarth);
  EXPECT_EQ(reference.frame.rows[3][1], -2.5);
  EXPECT_TRUE(BodyFrameLocation::FromReference(reference).Equals(set));
  // A reset reference is an unset location.
  EXPECT_FALSE(BodyFrameLocation::FromReference(BodyReference()).IsSet());
  EXPECT_TRUE(IsFiniteTransformD(reference.frame));
  EXPECT_FALSE(IsFiniteTransformD(BodyReference().frame));
}

// Each of the twelve used values alone decides: infinite or not a number
// (either sign, any payload) fails the transform; the largest and smallest
// finite values, zeros of both signs and the unused fourth column do not.
TEST(BodyFrameLocationTest, AnyOfTheTwelveUsedValuesNotFiniteFailsTheTransform) {
  const double notFinite[] = {HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""),
                              std::bit_cast<double>(uint64_t{0x7FF0000000000001ull})};
  const double finite[] = {std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(),
                           0.0,
                           -0.0,
                           1.0e300};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      SCOPED_TRACE(testing::Message() << "row " << r << ", column " << c);
      for (const double value : notFinite) {
        oMatrix44d m = oMatrix44d::Identity();
        m.rows[r][c] = value;
        EXPECT_EQ(IsFiniteTransformD(m), c == 3) << value;
      }
      for (const double value : finite) {
        oMatrix44d m = oMatrix44d::Identity();
        m.rows[r][c] = value;
        EXPECT_TRUE(IsFiniteTransformD(m)) << value;
      }
    }
  }
}

}  // namespace
