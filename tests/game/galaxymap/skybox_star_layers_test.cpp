// The sky's layer rules: the octants a view shows through the galaxy
// orientation and the camera, the order of local-star candidates and their
// shader records, and the per-view layers (made once, reset, copied).
#include "game/galaxymap/skybox_star_layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/renderer/fragment_material.h"
#include "engine/renderer/frustum_planes.h"
#include "game/galaxymap/map_render_items.h"

namespace skybox_star_layers_test {
namespace {

using skybox_layers::LocalStarCandidate;

// A frustum with its apex at `apex`, looking along +z, 45 degrees each
// side, near 0.01 and far 100.
FrustumPlanes LookAlongZ(oVector4 apex) {
  // A point p is inside when n.p <= w for all six planes, so the normals point outwards. The near
  // plane has normal -z and offset -0.01, which means z >= 0.01; the side planes give |x| <= z and
  // |y| <= z.
  FrustumPlanes f;
  f.SetCounts(6, 0);
  const oVector4 normals[6] = {oVector4(0, 0, -1, 0),  oVector4(0, 0, 1, 0),  oVector4(1, 0, -1, 0),
                               oVector4(-1, 0, -1, 0), oVector4(0, 1, -1, 0), oVector4(0, -1, -1, 0)};
  const float offsets[6] = {-0.01f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 6; ++i) {
    const oVector4 n = normals[i];
    // Moving the apex adds n.apex to each offset. With the apex at z = 500 the near plane's w
    // becomes -500.01, which means z >= 500.01.
    const float w = offsets[i] + n.x() * apex.x() + n.y() * apex.y() + n.z() * apex.z();
    f.planes[i] = oVector4(n.x(), n.y(), n.z(), w);
  }
  return f;
}

// Turns an octant number into its corner direction, one bit per axis: 5 is binary 101 and gives
// (1, -1, 1).
oVector4 Signs(uint32_t octant) {
  return oVector4((octant & 1) ? 1.0f : -1.0f, (octant & 2) ? 1.0f : -1.0f, (octant & 4) ? 1.0f : -1.0f, 0.0f);
}

TEST(SkyboxOctants, AViewShowsTheOctantsItsFrustumReachesThroughTheOrientationAndFromTheCamera) {
  oMatrix33 turned = oMatrix33::Identity();  // half a turn about y: +z of the sky is -z of the galaxy
  // Negating the x and z rows together keeps this a rotation; negating z alone would mirror the
  // sky.
  turned.rows[0] = oVector4(-1, 0, 0, 0);
  turned.rows[2] = oVector4(0, 0, -1, 0);
  const oVector4 camera(30.0f, -4.0f, 7.0f, 1.0f);
  struct Case {
    const char* name;
    oMatrix33 orientation;
    oVector4 apex, camera;
    bool zPositiveShown;
  };
  // In the second case the frustum and the camera shift by the same amount, so the answer must
  // match the first: octants are centred on the camera and not on the world origin.
  const Case cases[] = {
      {"identity at the origin", oMatrix33::Identity(), oVector4::Zero(), oVector4::Zero(), true},
      {"identity, frustum and camera moved together", oMatrix33::Identity(), camera, camera, true},
      {"turned half about y", turned, oVector4::Zero(), oVector4::Zero(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrustumPlanes frustum = LookAlongZ(c.apex);
    for (uint32_t octant = 0; octant < skybox_layers::kOctants; ++octant) {
      const bool zPositive = (octant & 4) != 0;
      // The frustum opens evenly about +z, so it reaches into all four octants on that side, and
      // its near plane keeps it out of the other four.
      EXPECT_EQ(skybox_layers::OctantVisible(frustum, c.orientation, c.camera, Signs(octant)),
                zPositive == c.zPositiveShown)
          << octant;
    }
  }
  // A frustum far from the camera shows nothing.
  const FrustumPlanes away = LookAlongZ(oVector4(0, 0, 500.0f, 0));
  for (uint32_t octant = 0; octant < skybox_layers::kOctants; ++octant) {
    EXPECT_FALSE(skybox_layers::OctantVisible(away, oMatrix33::Identity(), oVector4::Zero(), Signs(octant)));
  }
}

TEST(SkyboxLocalStars, CandidatesSortLargestFirstAtEverySize) {
  std::mt19937 random(7);
  for (size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 64u, 257u}) {
    SCOPED_TRACE(n);
    std::vector<LocalStarCandidate> c(n);
    for (size_t i = 0; i < n; ++i) {
      // The address serves as an identity: after the sort, 0 to n - 1 must each turn up once,
      // which catches a candidate lost or doubled among equal keys, where the keys alone would
      // look right.
      c[i].address = i;
      c[i].key = static_cast<double>(random() % 40);  // many equal keys
    }
    std::vector<double> expected;
    for (const LocalStarCandidate& x : c) expected.push_back(x.key);
    std::sort(expected.begin(), expected.end(), std::greater<double>());
    skybox_layers::SortCandidates(c);
    std::vector<double> got;
    std::vector<uint64_t> addresses;
    for (const LocalStarCandidate& x : c) {
      got.push_back(x.key);
      addresses.push_back(x.address);
    }
    EXPECT_EQ(got, expected);
    std::sort(addresses.begin(), addresses.end());
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(addresses[i], i) << "each candidate once";
  }
}

TEST(SkyboxLocalStars, TheFirstThreeCandidatesBecomeTheShaderRecordsAndTheRestAreInactive) {
  // The list is given already in descending key order, as FillLocalStarRecords takes the first
  // three as they stand. The fourth entry is there to be dropped.
  std::vector<LocalStarCandidate> sorted = {
      {0x1234'0000'0005ull, 7.0e8f, oVector4(1, 2, 3, 0), 0.2},
      {6, 3.0e8f, oVector4(4, 5, 6, 0), 0.1},
      {7, 1.0e8f, oVector4(7, 8, 9, 0), 0.05},
      {8, 1.0e8f, oVector4(0, 0, 1, 0), 0.01},
  };
  std::vector<skybox_galaxy::LocalStarRecord> records;
  EXPECT_EQ(skybox_layers::FillLocalStarRecords(sorted, 4.0f, records), 3u);
  ASSERT_EQ(records.size(), 3u);
  const skybox_galaxy::LocalStarRecord& first = records[0];
  EXPECT_EQ(first.active, 1);
  EXPECT_EQ(first.directionSize.x(), 1.0f);
  EXPECT_EQ(first.directionSize.z(), 3.0f);
  // With a key of 0.2 the angle is 0.4, its tangent about 0.4228 and the stored square about
  // 0.1788.
  const float t = std::tan(0.5f * 4.0f * 0.2f);
  EXPECT_FLOAT_EQ(first.directionSize.w(), t * t) << "tan^2(0.5 x 4 x d)";
  EXPECT_EQ(first.extra[0], 7.0e8f);
  EXPECT_FLOAT_EQ(first.extra[1], 0.2f);
  // The 64-bit address is split into two 32-bit words, low half first: 0x123400000005 becomes 5
  // and 0x1234.
  EXPECT_EQ(first.words[0], 5u);
  EXPECT_EQ(first.words[1], 0x1234u);
  EXPECT_EQ(first.words[2], 0u);
  EXPECT_EQ(records[2].directionSize.y(), 8.0f);

  // The records still hold three active stars from the call before. With one candidate left, the
  // other two must be switched off, or stars from the last fill would go on being drawn.
  sorted.resize(1);
  EXPECT_EQ(skybox_layers::FillLocalStarRecords(sorted, 4.0f, records), 1u);
  EXPECT_EQ(records[0].active, 1);
  EXPECT_EQ(records[1].active, 0);
  EXPECT_EQ(records[2].active, 0);
  sorted.clear();
  records.clear();
  EXPECT_EQ(skybox_layers::FillLocalStarRecords(sorted, 4.0f, records), 0u);
  EXPECT_EQ(records.size(), 3u) << "three records, none active";
  for (const auto& r : records) EXPECT_EQ(r.active, 0);
}

TEST(SkyboxLayers, LayersAreMadeOnceResetAndCopiedWithTheirOctants) {
  int made = 0;
  uint32_t groupsAsked[2] = {0, 0};
  // Counts the items made and notes how many groups each kind asks for: 8 for the stars, one per
  // octant, and 1 for the local stars.
  const auto maker = [&](skybox_layers::SkyboxStarLayers::Kind kind, uint32_t groups) {
    ++made;
    groupsAsked[kind] = groups;
    return new StarSpriteItem(nullptr, FragmentMaterialHandle(), nullptr, nullptr, groups);
  };
  skybox_layers::SkyboxStarLayers source;
  const float values[2] = {0.5f, 2.0f};
  // The failed call must not store an empty layer for view 3, since the same request has to
  // succeed once a maker is set.
  EXPECT_EQ(source.GetOrCreate(skybox_layers::SkyboxStarLayers::kStars, 3, values), nullptr) << "no maker: no layer";
  source.SetMaker(maker);
  auto* stars = source.GetOrCreate(skybox_layers::SkyboxStarLayers::kStars, 3, values);
  ASSERT_NE(stars, nullptr);
  EXPECT_EQ(source.GetOrCreate(skybox_layers::SkyboxStarLayers::kStars, 3, values), stars);
  auto* local = source.GetOrCreate(skybox_layers::SkyboxStarLayers::kLocalStars, 3, values);
  ASSERT_NE(local, nullptr);
  // Three successful requests made two items, one per kind; the repeated request for the stars
  // returned the existing layer.
  EXPECT_EQ(made, 2);
  EXPECT_EQ(groupsAsked[0], 8u);
  EXPECT_EQ(groupsAsked[1], 1u);
  EXPECT_EQ(stars->values[1], 2.0f);
  // One record, a hidden group and a drawn mark are all put on octant 5. None of these is the
  // default state, so both the copy and the reset below have something to prove.
  stars->item->Add(5, MakeStarInstance(oVector4(0, 0, 1, 2), oVector4(1, 1, 1, 1), oVector4(0, 0, 1, 1)));
  stars->item->SetVisible(5, false);
  source.Octants(3)[5] = {1, 0};

  skybox_layers::SkyboxStarLayers copy;
  copy.SetMaker(maker);
  const float copied[2] = {3.0f, 4.0f};
  // The copy builds its own items through its own maker, then takes over records, visibility and
  // drawn marks. The two values come from the argument and not from the source, so values[0] is 3
  // and not 0.5.
  copy.CopyFrom(source, copied);
  auto* copiedStars = copy.Find(skybox_layers::SkyboxStarLayers::kStars, 3);
  ASSERT_NE(copiedStars, nullptr);
  EXPECT_EQ(copiedStars->item->Lists()[5].records.size(), 1u);
  EXPECT_FALSE(copiedStars->item->Lists()[5].visible);
  EXPECT_EQ(copiedStars->values[0], 3.0f);
  // A layer without any records is copied as well.
  EXPECT_NE(copy.Find(skybox_layers::SkyboxStarLayers::kLocalStars, 3), nullptr);
  EXPECT_EQ(copy.Octants(3)[5].drawn, 1);

  // The reset empties the layers but keeps them, so the stars pointer taken earlier is still used
  // here. The drawn marks must be cleared along with the records, or octants would count as filled
  // while holding no stars.
  source.ResetStars();
  EXPECT_TRUE(stars->item->Lists()[5].records.empty());
  EXPECT_TRUE(stars->item->Lists()[5].visible);
  EXPECT_EQ(source.Octants(3)[5].drawn, 0) << "every octant drawn again";
  // Release drops the layers themselves, so layer pointers obtained from source must not be used
  // after this call.
  source.Release();
  EXPECT_TRUE(source.Layers(skybox_layers::SkyboxStarLayers::kStars).empty());
  EXPECT_TRUE(source.AllOctants().empty());
}

}  // namespace
}  // namespace skybox_star_layers_test
