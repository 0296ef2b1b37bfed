// Segments against a ring 10 to 20 m from its centre, 2 m thick, about the
// Y axis: entries through the solid, the caps and the hole, bands, margins
// and the far-origin cut-off.
#include "galaxy/collision/ring_segment_hit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

namespace {

class RingSegmentHitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    StarBody* star = body_factory::MakeStar(nullptr, nullptr, system_.get());
    ring_ = body_factory::MakeRing(kBodyRing, nullptr, star, system_.get(), 10.0, 20.0, 2.0, Orbit());
    flat_ = body_factory::MakeRing(kBodyRing, nullptr, star, system_.get(), 10.0, 20.0, 0.0, Orbit());
    system_->Link();
    system_->SetReference(BodyReference(star->Address(), oMatrix44d::Identity()));
  }
  std::unique_ptr<StarSystem> system_;
  RingBody* ring_;
  RingBody* flat_;
};

TEST_F(RingSegmentHitTest, SegmentsAgainstTheRing) {
  const float kNone = -1.0f;
  const struct {
    const char* what;
    oVector4 origin, displacement;
    float margin;
    float t;  // kNone: no hit
  } cases[] = {
      {"starts inside the solid", oVector4(15, 0, 0), oVector4(1, 0, 0), 0.0f, 0.0f},
      {"through the outer side", oVector4(30, 0, 0), oVector4(-20, 0, 0), 0.0f, 0.5f},
      {"reaches the side only at its end", oVector4(30, 0, 0), oVector4(-10, 0, 0), 0.0f, kNone},
      {"parallel to the axis through a cap", oVector4(15, 10, 0), oVector4(0, -20, 0), 0.0f, 0.45f},
      {"parallel to the axis down the hole", oVector4(0, 10, 0), oVector4(0, -20, 0), 0.0f, kNone},
      {"parallel to the axis outside", oVector4(25, 10, 0), oVector4(0, -20, 0), 0.0f, kNone},
      {"into the hole, out through the solid", oVector4(0, 2, 0), oVector4(24, -4, 0), 0.0f, 10.0f / 24.0f},
      {"into the hole, out through the far cap", oVector4(0, 10, 0), oVector4(5, -20, 0), 0.0f, kNone},
      {"moving away", oVector4(30, 0, 0), oVector4(10, 0, 0), 0.0f, kNone},
      {"inside the margin", oVector4(21, 0, 0), oVector4(5, 0, 0), 2.0f, 0.0f},
      {"outside the margin", oVector4(23, 0, 0), oVector4(5, 0, 0), 2.0f, kNone},
      {"origin far away, crossing the ring", oVector4(100, 0.5f, 0), oVector4(-200, 0, 0), 0.0f, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float t = -2.0f;
    oVector4 point;
    const bool hit = RingSegmentHit(RaySegment(c.origin, c.displacement), *ring_, c.margin, false, &t, &point);
    ASSERT_EQ(hit, c.t != kNone);
    if (!hit) continue;
    EXPECT_NEAR(t, c.t, 1e-4f);
    const oVector4 expected = c.origin + c.displacement * t;
    EXPECT_FLOAT_EQ(point.x(), expected.x());
    EXPECT_FLOAT_EQ(point.y(), expected.y());
  }
}

TEST_F(RingSegmentHitTest, AFlatRingWithoutMarginIsNeverHit) {
  float t = 0.0f;
  oVector4 point;
  EXPECT_FALSE(RingSegmentHit(RaySegment(oVector4(15, 5, 0), oVector4(0, -10, 0)), *flat_, 0.0f, false, &t, &point));
  EXPECT_FALSE(RingSegmentHit(RaySegment(oVector4(15, 0, 0), oVector4(1, 0, 0)), *flat_, 0.0f, false, &t, &point));
  // With a margin it has a thickness.
  EXPECT_TRUE(RingSegmentHit(RaySegment(oVector4(15, 5, 0), oVector4(0, -10, 0)), *flat_, 1.0f, false, &t, &point));
  EXPECT_NEAR(t, 0.4f, 1e-5f);
}

TEST_F(RingSegmentHitTest, BandsKeepTheNearestHit) {
  ring_->bands.Append(RingBody::Band{10.0, 12.0});
  ring_->bands.Append(RingBody::Band{16.0, 20.0});
  float t = 0.0f;
  oVector4 point;
  ASSERT_TRUE(RingSegmentHit(RaySegment(oVector4(30, 0, 0), oVector4(-30, 0, 0)), *ring_, 0.0f, true, &t, &point));
  EXPECT_NEAR(t, 1.0f / 3.0f, 1e-5f);
  // Down the gap between the bands: a hit only without them.
  const RaySegment gap(oVector4(14, 5, 0), oVector4(0, -10, 0));
  EXPECT_FALSE(RingSegmentHit(gap, *ring_, 0.0f, true, &t, &point));
  EXPECT_TRUE(RingSegmentHit(gap, *ring_, 0.0f, false, &t, &point));
}

TEST(RayCylinderHitTest, CapsSidesAndDegenerateInput) {
  const HitCylinder c{oVector4(0, 0, 0), oVector4(0, 0, 10), 2.0f};
  oVector4 out;
  EXPECT_TRUE(RayCylinderHit(RaySegment(oVector4(0, 0, -5), oVector4(0, 0, 10)), c, &out));
  EXPECT_FLOAT_EQ(out.x(), 0.5f);
  EXPECT_TRUE(RayCylinderHit(RaySegment(oVector4(5, 0, 5), oVector4(-10, 0, 0)), c, &out));
  EXPECT_FLOAT_EQ(out.x(), 0.3f);
  EXPECT_FALSE(RayCylinderHit(RaySegment(oVector4(5, 0, 12), oVector4(-10, 0, 0)), c, &out));
  EXPECT_TRUE(std::isnan(out.x()));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(RayCylinderHit(RaySegment(oVector4(nan, 0, 0), oVector4(1, 0, 0)), c, &out));
  EXPECT_FALSE(RayCylinderHit(RaySegment(oVector4(5, 0, 5), oVector4(0, 0, 0)), c, &out));
  oVector4 annulus;
  EXPECT_FALSE(AnnulusSegmentHit(RaySegment(oVector4(5, 0, 5), oVector4(-10, 0, 0)), oVector4(0, 0, 0),
                                 oVector4(0, 0, 0.00005f), oVector4::Splat(1.0f), oVector4::Splat(3.0f), &annulus));
}

}  // namespace
