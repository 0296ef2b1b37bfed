/*
 * Drives DamageDecalsService through its trail interface: creating handles, feeding points,
 * reading back the ring of points and the mesh made from it. A Trails fixture loads synthetic
 * settings, switches decals on and sizes the pool of trail groups, in that order, before a test
 * asks for a handle. Points then travel from a handle into one slot of its owner's group, where
 * the distance rule, corner copies and wrap-around shape what is stored. The later tests take
 * groups away by eviction, pool shrinking, owner removal or destruction of the service, and check
 * what the surviving handles still do.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/effects/damage_decals_component.h"

namespace decal_trails_test {

// Makes widths predictable: bounds of 1 and 3, for instance, give 2, and integer draws give 0.
class MiddleRandom final : public IDecalRandom {
 public:
  float Uniform(float low, float high) override { return 0.5f * (low + high); }
  uint32_t Below(uint32_t) override { return 0; }
};

// The transform is a public member so that a test can turn or move the owner after construction.
// The x given here also sets its distance when groups are contested.
class Owner final : public DamageDecalOwner {
 public:
  explicit Owner(float x, uint32_t kind = 0) : kind_(kind) {
    at = oMatrix44::Identity();
    at.translation = oVector4(x, 0.0f, 0.0f, 1.0f);
  }
  void GetDecalTransform(oMatrix44* out) const override { *out = at; }
  uint32_t DecalKind() const override { return kind_; }
  oMatrix44 at;

 private:
  uint32_t kind_;
};

// Every kind with sizes minimum to maximum (the trail width is their middle
// when they differ, else 1), no merging, four cells.
std::vector<uint8_t> Data(float minimum, float maximum) {
  // Zero-filled, so the fields not written below, among them the material names, stay zero.
  std::vector<uint8_t> bytes(DamageDecalsService::kDataBytes, 0);
  const float merge = 1.0f;
  const uint16_t cells = 4;
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
    // Records are 32 bytes long after an 8-byte header: kind 1 starts at byte 40 and its cell
    // count sits at byte 60.
    uint8_t* record = bytes.data() + 8 + 32 * k;
    std::memcpy(record, &minimum, 4);
    std::memcpy(record + 4, &maximum, 4);
    std::memcpy(record + 8, &merge, 4);
    std::memcpy(record + 20, &cells, 2);
  }
  return bytes;
}

// The service gets a raw pointer to random, so random is declared first and is destroyed last. The
// service sits in a unique_ptr because one test destroys it while a handle is still held.
struct Trails {
  MiddleRandom random;
  std::unique_ptr<DamageDecalsService> decals = std::make_unique<DamageDecalsService>(&random);

  explicit Trails(uint32_t groups = 2, float minimum = 1.0f, float maximum = 1.0f) {
    const std::vector<uint8_t> data = Data(minimum, maximum);
    EXPECT_TRUE(decals->ReadSettings(data.data(), data.size(), "Decals"));
    // Decals must be on before a trail is asked for, since CreateDecalTrail returns null while
    // they are off.
    decals->SetQuality(4, true);
    decals->SetTrailPool(groups);
  }
  // Dereferences the group without a check, so the owner must hold one. A group has five slots,
  // filled in the order the handles were created.
  const DecalTrail& TrailOf(const Owner& owner, uint32_t slot) const {
    return decals->TrailGroupOf(&owner)->trails[slot];
  }
  // Points along x, `step` apart, with normal +y.
  static void Feed(DecalTrailHandle* h, int count, float step, float from = 0.0f) {
    // Point i lands at x = from + step * i. With width 1 a step of 3 gives a squared distance of
    // 9, above the limit of 5, so such points are all stored.
    for (int i = 0; i < count; ++i) {
      h->AddPoint(oVector4(from + step * static_cast<float>(i), 0, 0, 1), oVector4(0, 1, 0, 0), oVector4::Zero());
    }
  }
  // Sums the active flags over the whole ring, so the result does not depend on where the ring
  // starts or writes next.
  static uint32_t ActivePoints(const DecalTrail& t) {
    uint32_t n = 0;
    for (const DecalTrailPoint& p : t.points) n += p.active;
    return n;
  }
};

TEST(DecalTrailsTest, PointsCloserThanTheWidthRuleAreIgnored) {
  struct Case {
    float gap;
    uint32_t points;
  };
  // Width 1.0: |d|^2 < 5 is ignored.
  for (const Case c : {Case{2.0f, 1}, Case{2.2f, 1}, Case{2.25f, 2}, Case{2.5f, 2}}) {
    // The squares bracket the limit closely: 2.2 gives 4.84 and is dropped, 2.25 gives 5.0625 and
    // is kept. The first point has no predecessor and is stored regardless.
    SCOPED_TRACE(c.gap);
    Trails t;
    Owner owner(0.0f);
    DecalTrailHandle* h = t.decals->CreateDecalTrail(&owner, nullptr);
    ASSERT_NE(h, nullptr);
    Trails::Feed(h, 2, c.gap);
    EXPECT_EQ(Trails::ActivePoints(t.TrailOf(owner, 0)), c.points);
    h->Release();
  }
}

TEST(DecalTrailsTest, AFullTrailDrawsItsNineNewestPointsWithCapsAtBothEnds) {
  Trails t;
  Owner owner(10.0f);
  DecalTrailHandle* h = t.decals->CreateDecalTrail(&owner, nullptr);
  // Moves the service's clock before the points are fed; the trail is drawn below without a
  // further update.
  t.decals->FrameUpdate(0.5f);
  Trails::Feed(h, 10, 3.0f);  // 3 apart along x, the path straight
  const DecalTrail& trail = t.TrailOf(owner, 0);
  // The tenth point takes the last of ten slots, so the write index wraps to 0 and the start moves
  // to 1. The point at x 0 drops out of the drawing, and the nine from x 3 to x 27 make eight
  // segments.
  EXPECT_EQ(trail.startIndex, 1u);
  EXPECT_EQ(trail.writeIndex, 0u);
  const std::vector<DecalTrailInstance> drawn = t.decals->DrawTrails(0);
  ASSERT_EQ(drawn.size(), 1u);
  const DecalTrailMesh& mesh = *drawn[0].mesh;
  ASSERT_EQ(mesh.segmentCount, 8u);
  for (uint32_t s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    // The strip's u range has three parts: the first segment runs from 0 to 0.3, the last from 0.6
    // to 1, and the six between them repeat 0.3 to 0.6.
    const float ua = s == 0 ? 0.0f : s == 7 ? 0.6f : 0.3f;
    const float ub = s == 0 ? 0.3f : s == 7 ? 1.0f : 0.6f;
    EXPECT_FLOAT_EQ(mesh.segments[s].uv[0][0], ua);
    EXPECT_FLOAT_EQ(mesh.segments[s].uv[0][1], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(mesh.segments[s].uv[1][1], 0.0f);
    EXPECT_FLOAT_EQ(mesh.segments[s].uv[2][0], ub);
    EXPECT_EQ(mesh.segments[s].face, 0u);  // normal +y
  }
  // The first segment runs from the second point fed (x 3) to the third
  // (x 6); tangent = direction x normal = (1,0,0) x (0,1,0) = (0,0,1), width 1.
  const DecalTrailSegment& first = mesh.segments[0];
  // Four corners one unit above the path come first, then four below. Within each four, the start
  // point precedes the end point, and each has its -z corner before its +z corner.
  const float corners[8][3] = {{3, 1, -1},  {3, 1, 1},  {6, 1, -1},  {6, 1, 1},
                               {3, -1, -1}, {3, -1, 1}, {6, -1, -1}, {6, -1, 1}};
  for (int c = 0; c < 8; ++c) {
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(first.corners[c][k], corners[c][k]) << c << " " << k;
  }
  // The instance: the owner's rows and position, the rectangle slot and
  // the owner's position.
  const float rect[4] = {333, 555, 555, 333};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(drawn[0].rect[k], rect[k]);
  // Element 12 is the x of the translation in a row-major matrix with the position in its last
  // row; elements 3 and 15 are the w values of the first and last rows.
  EXPECT_FLOAT_EQ(drawn[0].rows[12], 10.0f);
  EXPECT_FLOAT_EQ(drawn[0].rows[15], 1.0f);
  EXPECT_FLOAT_EQ(drawn[0].rows[3], 0.0f);
  EXPECT_FLOAT_EQ(drawn[0].extra[0], 0.0f);
  EXPECT_FLOAT_EQ(drawn[0].extra[1], 10.0f);
  h->Release();
}

TEST(DecalTrailsTest, APathThatDoublesBackGetsItsCornerTwice) {
  Trails t;
  Owner owner(0.0f);
  DecalTrailHandle* h = t.decals->CreateDecalTrail(&owner, nullptr);
  const oVector4 up(0, 1, 0, 0);
  h->AddPoint(oVector4(0, 0, 0, 1), up, oVector4::Zero());
  h->AddPoint(oVector4(3, 0, 0, 1), up, oVector4::Zero());
  h->AddPoint(oVector4(3, 0, 3, 1), up, oVector4::Zero());  // a right angle: dot 0
  const DecalTrail& trail = t.TrailOf(owner, 0);
  // Three points were fed but four are active, because the turn at (3,0,0) stores that position a
  // second time. One point could not carry both the incoming and the leaving tangent.
  ASSERT_EQ(Trails::ActivePoints(trail), 4u);
  // The copy at the corner keeps the corner's incoming tangent; the
  // leaving segment's tangent sits on the copy.
  EXPECT_FLOAT_EQ(trail.points[1].position[0], 3.0f);
  EXPECT_FLOAT_EQ(trail.points[2].position[0], 3.0f);
  EXPECT_FLOAT_EQ(trail.points[1].tangent[2], 1.0f);   // (1,0,0) x (0,1,0)
  EXPECT_FLOAT_EQ(trail.points[2].tangent[0], -1.0f);  // (0,0,1) x (0,1,0)
  // A straight continuation adds no copy.
  h->AddPoint(oVector4(3, 0, 6, 1), up, oVector4::Zero());
  // The fourth point continues along +z, so the count rises by exactly one.
  EXPECT_EQ(Trails::ActivePoints(trail), 5u);
  h->Release();
}

TEST(DecalTrailsTest, TheFaceIndexIsTheFirstAxisNearTheNormal) {
  struct Case {
    float n[3];
    uint32_t face;
  };
  // The last two cases fix order and tolerance. With 0.6 on both x and y, +y wins because it is
  // tested before +x; a y of 0.31 is too far from the axis, so 0.95 on x decides.
  const Case cases[] = {{{0, 1, 0}, 0}, {{0, 0, -1}, 1}, {{0, -1, 0}, 2},          {{0, 0, 1}, 3},
                        {{1, 0, 0}, 4}, {{-1, 0, 0}, 5}, {{0.6f, 0.6f, 0.53f}, 0}, {{0.95f, 0.31f, 0}, 4}};
  for (const Case& c : cases) EXPECT_EQ(DecalTrail::FaceIndex(c.n), c.face) << c.n[0] << c.n[1] << c.n[2];
}

TEST(DecalTrailsTest, TheSixthTrailOfAnOwnerTakesTheFirstSlotAgain) {
  Trails t;
  Owner owner(0.0f);
  // The counter belongs to the caller: creating a handle raises it and releasing that handle
  // lowers it, whichever slot the handle feeds.
  int32_t counter = 0;
  std::vector<DecalTrailHandle*> handles;
  for (int i = 0; i < 5; ++i) handles.push_back(t.decals->CreateDecalTrail(&owner, &counter));
  EXPECT_EQ(counter, 5);
  Trails::Feed(handles[0], 3, 3.0f);
  EXPECT_EQ(Trails::ActivePoints(t.TrailOf(owner, 0)), 3u);
  DecalTrailHandle* sixth = t.decals->CreateDecalTrail(&owner, &counter);
  EXPECT_EQ(Trails::ActivePoints(t.TrailOf(owner, 0)), 0u);  // cleared for the new trail
  EXPECT_EQ(t.TrailOf(owner, 0).writeIndex, 0u);
  // Both handles now feed slot 0.
  Trails::Feed(handles[0], 1, 3.0f);
  // Fed 10 away from the other handle's point at x 0, so the distance rule keeps both and the
  // shared slot ends with two.
  Trails::Feed(sixth, 1, 3.0f, 10.0f);
  EXPECT_EQ(Trails::ActivePoints(t.TrailOf(owner, 0)), 2u);
  // Six releases balance the six creations, although two of the handles share slot 0.
  for (DecalTrailHandle* h : handles) h->Release();
  sixth->Release();
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(Trails::ActivePoints(t.TrailOf(owner, 0)), 2u);  // the marks stay after the release
}

TEST(DecalTrailsTest, AnEvictedOwnersHandlesAreOrphanedAndHoldTheTeardownUntilReleased) {
  Trails t(1);
  // With a single group the owner at x 1 displaces the one at x 100. The old handle still reports
  // its owner, though that owner no longer has a group.
  Owner far(100.0f), near(1.0f);
  DecalTrailHandle* old = t.decals->CreateDecalTrail(&far, nullptr);
  Trails::Feed(old, 2, 3.0f);
  DecalTrailHandle* fresh = t.decals->CreateDecalTrail(&near, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(old->IsOrphaned());
  EXPECT_FALSE(fresh->IsOrphaned());
  EXPECT_EQ(old->GetOwner(), &far);
  EXPECT_EQ(t.decals->TrailGroupOf(&far), nullptr);
  ASSERT_EQ(t.decals->OrphanedTrails().size(), 1u);
  Trails::Feed(old, 2, 3.0f, 50.0f);  // ignored
  EXPECT_EQ(Trails::ActivePoints(t.TrailOf(near, 0)), 0u);
  // Clears the remaining owner first, so that the orphaned handle is what the shutdown reports
  // next.
  t.decals->RemoveOwner(&near);
  ReadinessReporter waiting(true);
  EXPECT_FALSE(t.decals->ShutdownReady(waiting));
  EXPECT_STREQ(waiting.Text().Text(),
               "Waiting for container 'm_orphanedTrails. DecalTrailNowUnrefernced() may not be getting called by "
               "object holding onto handle.' with 1 element.");
  old->Release();
  EXPECT_TRUE(t.decals->OrphanedTrails().empty());
  // The handle of an owner removed outright is not orphaned; its points are
  // dropped and its release finds nothing to remove.
  EXPECT_FALSE(fresh->IsOrphaned());
  Trails::Feed(fresh, 2, 3.0f);
  EXPECT_EQ(t.decals->TrailGroupOf(&near), nullptr);
  fresh->Release();
  ReadinessReporter done(true);
  EXPECT_TRUE(t.decals->ShutdownReady(done));
}

TEST(DecalTrailsTest, AShrinkingPoolKeepsTheNearestOwnersAndOrphansTheOthers) {
  Trails t(3);
  // Created in neither distance order, so keeping b at 10 shows that distance decides and not age.
  Owner a(30.0f), b(10.0f), c(20.0f);
  DecalTrailHandle* ha = t.decals->CreateDecalTrail(&a, nullptr);
  DecalTrailHandle* hb = t.decals->CreateDecalTrail(&b, nullptr);
  DecalTrailHandle* hc = t.decals->CreateDecalTrail(&c, nullptr);
  Trails::Feed(hb, 2, 3.0f);
  t.decals->SetTrailPool(1);
  EXPECT_EQ(t.decals->TrailGroupsInUse(), 1u);
  EXPECT_TRUE(ha->IsOrphaned());
  EXPECT_TRUE(hc->IsOrphaned());
  EXPECT_FALSE(hb->IsOrphaned());
  EXPECT_EQ(Trails::ActivePoints(t.TrailOf(b, 0)), 2u);  // kept with its points
  // Continues from the kept points at x 0 and 3, which shows that the handle still reaches its
  // trail after the pool was resized.
  Trails::Feed(hb, 1, 3.0f, 6.0f);
  EXPECT_EQ(Trails::ActivePoints(t.TrailOf(b, 0)), 3u);
  t.decals->SetTrailPool(0);
  EXPECT_TRUE(hb->IsOrphaned());
  EXPECT_EQ(t.decals->CreateDecalTrail(&b, nullptr), nullptr);  // no group to be had
  for (DecalTrailHandle* h : {ha, hb, hc}) h->Release();
  EXPECT_TRUE(t.decals->OrphanedTrails().empty());
}

TEST(DecalTrailsTest, WorldPointsAreTurnedIntoTheOwnersSpace) {
  Trails t;
  Owner owner(0.0f);
  // A quarter turn: the owner's x axis along world y.
  owner.at.rows[0] = oVector4(0, 1, 0, 0);
  owner.at.rows[1] = oVector4(-1, 0, 0, 0);
  owner.at.translation = oVector4(5, 5, 0, 1);
  DecalTrailHandle* h = t.decals->CreateDecalTrail(&owner, nullptr);
  // Relative to the owner the point is (0,3,0). Its product with row 0 is 3 and with row 1 is 0,
  // giving local (3,0,0). The normal (-1,0,0) matches row 1 and so becomes local +y, face 0.
  h->AddPointWorld(oVector4(5, 8, 0, 1), oVector4(-1, 0, 0, 0));
  const DecalTrailPoint& p = t.TrailOf(owner, 0).points[0];
  EXPECT_FLOAT_EQ(p.position[0], 3.0f);
  EXPECT_FLOAT_EQ(p.position[1], 0.0f);
  EXPECT_FLOAT_EQ(p.normal[1], 1.0f);
  EXPECT_EQ(p.face, 0u);
  h->Release();
}

TEST(DecalTrailsTest, NoTrailWhileDecalsAreOffAndHandlesMayOutliveTheService) {
  Trails t;
  Owner owner(0.0f);
  int32_t counter = 0;
  // A refused creation must leave the counter alone, because there is no handle whose release
  // could lower it again.
  t.decals->SetQuality(4, false);
  EXPECT_EQ(t.decals->CreateDecalTrail(&owner, &counter), nullptr);
  EXPECT_EQ(counter, 0);
  t.decals->SetQuality(4, true);
  DecalTrailHandle* h = t.decals->CreateDecalTrail(&owner, &counter);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(counter, 1);
  // The handle outlives the service here. Adding points does nothing, and the release still lowers
  // the counter, so the counter has to live as long as the handle.
  t.decals.reset();
  Trails::Feed(h, 2, 3.0f);  // nothing to reach
  h->Release();
  EXPECT_EQ(counter, 0);
}

}  // namespace decal_trails_test
