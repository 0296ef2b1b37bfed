// The light masks of mesh items: which lights reach a single item (flag B,
// its world sphere against the light's planes) and the items of a list
// (flag A, size over distance or the radius itself against the threshold,
// the maximum distance).
#include "engine/graphics/mesh_light_mask.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/frame_light_set.h"

namespace mesh_light_mask_test {
namespace {

// A light bounded by the plane x <= 100, with the size threshold 2 × w
// (a spot light whose entry option is set).
FrameLight Light(int32_t kind, uint32_t bit, bool flagA, bool flagB, float thresholdHalf = 0.001f) {
  FrameLight light;
  light.transform = oMatrix44::Identity();
  light.kind = kind;
  light.maskBit = bit;
  light.flagA = flagA ? 1 : 0;
  light.flagB = flagB ? 1 : 0;
  light.kindFlags = 0x20;
  light.options = FrameLightSet::kEntryOption;
  light.firstVector = oVector4(0, 0, 0, thresholdHalf);
  light.planes.SetCounts(1, 0);
  light.planes.planes[0] = oVector4(1, 0, 0, 100);
  return light;
}

MeshLightTransform Placed(float ownX, float parentX) {
  MeshLightTransform t;
  t.own.translation = oVector4(ownX, 0, 0, 1);
  t.parent.translation = oVector4(parentX, 0, 0, 1);
  return t;
}

TEST(MeshLightMaskTest, ASingleItemTakesTheLightsWithFlagBItsWorldSphereReaches) {
  struct Case {
    const char* what;
    std::vector<FrameLight> lights;
    float ownX, parentX, radius;
    uint32_t present, itemFlags;
    uint32_t mask;
  };
  const Case cases[] = {
      {"two lights with flag B", {Light(1, 1, false, true), Light(2, 4, false, true)}, 0, 0, 1, 1, 1, 5},
      {"flag A alone lights no single item", {Light(1, 1, true, false)}, 0, 0, 1, 1, 1, 0},
      {"the parent moves the sphere across the plane", {Light(1, 1, false, true)}, 10, 95, 10, 1, 1, 1},
      {"the parent moves the sphere outside", {Light(1, 1, false, true)}, 10, 95, 4, 1, 1, 0},
      {"not present", {Light(1, 1, false, true)}, 0, 0, 1, 0, 1, 0},
      {"no item", {Light(1, 1, false, true)}, 0, 0, 1, 1, 0, 0},
      {"no lights", {}, 0, 0, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameLightSet set;
    set.Build(c.lights.data(), static_cast<uint32_t>(c.lights.size()), 0, oVector4(0, 0, 0, 0));
    const MeshLightTransform transform = Placed(c.ownX, c.parentX);
    MeshLightSingleRecord record;
    record.present = c.present;
    record.transform = &transform;
    record.itemFlags = c.itemFlags;
    record.sphere = oVector4(0, 0, 0, c.radius);
    record.mask = 0xDEAD;
    MeshLightMask::UpdateSingle(&record, set);
    EXPECT_EQ(record.mask, c.mask);
  }
}

TEST(MeshLightMaskTest, AListItemTakesTheLightsWithFlagAThatAreBigEnoughWithinItsMaximumDistance) {
  struct Case {
    const char* what;
    FrameLight light;
    float x, radius, maxDistance;
    uint32_t mask;
  };
  const Case cases[] = {
      {"exactly at the maximum distance", Light(0, 2, true, false), 10, 1, 10, 2},
      {"a little beyond it", Light(0, 2, true, false), 10, 1, 9.999f, 0},
      {"kind 0: radius over distance above the threshold", Light(0, 2, true, false, 0.04f), 10, 1, 50, 2},
      {"kind 0: radius over distance below the threshold", Light(0, 2, true, false, 0.06f), 10, 1, 50, 0},
      {"kind 3 scales by the distance too", Light(3, 2, true, false, 0.06f), 10, 1, 50, 0},
      {"kind 1: the radius itself against the threshold", Light(1, 2, true, false, 0.4f), 10, 1, 50, 2},
      {"kind 1: a radius below the threshold", Light(1, 2, true, false, 0.6f), 10, 1, 50, 0},
      {"flag B alone lights no list item", Light(0, 2, false, true), 10, 1, 50, 0},
      {"outside the light's planes, whatever its size", Light(1, 2, true, false), 150, 40, 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The key light (index 0) at the origin gives the set's position; it
    // reaches no list item itself.
    const FrameLight lights[] = {Light(1, 0x100, false, false), c.light};
    FrameLightSet set;
    set.Build(lights, 2, 0, oVector4(0, 0, 0, 0));
    const MeshLightTransform transform = Placed(c.x, 0);
    MeshLightListItem items[2];
    items[0].present = 0;
    items[0].mask = 0xDEAD;
    items[1].present = 1;
    items[1].transform = &transform;
    items[1].sphere = oVector4(0, 0, 0, c.radius);
    items[1].maxDistance = c.maxDistance;
    items[1].mask = 0xDEAD;  // last frame's: recomputed from nothing
    MeshLightListRecord record{2, items};
    MeshLightMask::UpdateList(&record, set);
    EXPECT_EQ(items[0].mask, 0u) << "an item not present";
    EXPECT_EQ(items[1].mask, c.mask);
  }
}

// A light (flags A and B, kind 1, the least threshold) whose planes bound the
// cube of half-size 1 around a point.
FrameLight BoxLightAround(oVector4 point, uint32_t bit) {
  FrameLight light = Light(1, bit, true, true);
  light.planes.SetCounts(6, 0);
  light.planes.planes[0] = oVector4(1, 0, 0, point.x() + 1);
  light.planes.planes[1] = oVector4(-1, 0, 0, 1 - point.x());
  light.planes.planes[2] = oVector4(0, 1, 0, point.y() + 1);
  light.planes.planes[3] = oVector4(0, -1, 0, 1 - point.y());
  light.planes.planes[4] = oVector4(0, 0, 1, point.z() + 1);
  light.planes.planes[5] = oVector4(0, 0, -1, 1 - point.z());
  return light;
}

oMatrix44 Frame(oVector4 x, oVector4 y, oVector4 z, oVector4 position) {
  oMatrix44 m;
  m.rows[0] = x;
  m.rows[1] = y;
  m.rows[2] = z;
  m.translation = position;
  return m;
}

// The world centre is the local centre through the item's own rows, then
// through its parent's: a light bounding a small cube around that point
// reaches the item, for a single item and for a list item alike.
TEST(MeshLightMaskTest, TheWorldCentreIsTheLocalCentreThroughTheItemsRowsThenItsParents) {
  const oVector4 x(1, 0, 0, 0), y(0, 1, 0, 0), z(0, 0, 1, 0);
  const oVector4 at0(0, 0, 0, 1);
  // A quarter turn about z (x onto y) and about x (y onto z).
  const oMatrix44 turnZ = Frame(y, -1.0f * x, z, at0);
  const oMatrix44 turnX = Frame(x, z, -1.0f * y, at0);
  struct Case {
    const char* what;
    oMatrix44 own, parent;
    oVector4 local;  // the sphere's local centre
    oVector4 world;  // where it lies in the world
  };
  const Case cases[] = {
      {"the local centre is offset by the item's position", Frame(x, y, z, oVector4(10, 0, 0, 1)),
       oMatrix44::Identity(), oVector4(0, 5, 0, 0), oVector4(10, 5, 0, 0)},
      {"the parent's axes turn the item's position", Frame(x, y, z, oVector4(0, -60, 0, 1)),
       Frame(y, -1.0f * x, z, oVector4(50, 0, 0, 1)), oVector4(0, 0, 0, 0), oVector4(110, 0, 0, 0)},
      {"the item's own axes turn the local centre before the parent's do", turnZ, turnX, oVector4(60, 0, 0, 0),
       oVector4(0, 0, 60, 0)},
      {"a scaled parent axis scales the item's position", Frame(x, y, z, oVector4(10, 0, 0, 1)),
       Frame(2.0f * x, y, z, oVector4(0, 0, 3, 1)), oVector4(0, 0, 0, 0), oVector4(20, 0, 3, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameLight lights[] = {Light(1, 0x100, false, false), BoxLightAround(c.world, 8)};
    FrameLightSet set;
    set.Build(lights, 2, 0, oVector4(0, 0, 0, 0));
    MeshLightTransform transform;
    transform.own = c.own;
    transform.parent = c.parent;
    const oVector4 sphere(c.local.x(), c.local.y(), c.local.z(), 0.25f);

    MeshLightSingleRecord single;
    single.present = 1;
    single.transform = &transform;
    single.itemFlags = 1;
    single.sphere = sphere;
    MeshLightMask::UpdateSingle(&single, set);
    EXPECT_EQ(single.mask, 8u) << "a single item";

    MeshLightListItem item;
    item.present = 1;
    item.transform = &transform;
    item.sphere = sphere;
    item.maxDistance = 1000;
    MeshLightListRecord list{1, &item};
    MeshLightMask::UpdateList(&list, set);
    EXPECT_EQ(item.mask, 8u) << "a list item";
  }
}

}  // namespace
}  // namespace mesh_light_mask_test
