/*
 * Builds small contact manifolds by hand and checks how the reducer groups contacts by normal
 * direction and thins each group. The helper packs points into a header and a contact array and
 * resets the reducer on both. Reduction then works in place: survivors move to the front of the
 * array and the header word drops to their number, which is where the tests read the result.
 */
#include "engine/physics/contact_reducer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/contact.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/pair_cache.h"

using namespace oPhysics;

namespace {

struct Made {
  oVector4 point;
  float depth;
  oVector4 normal = oVector4(0, 1, 0, 0);
};

// A manifold header with contacts made from world points between two
// bodies at the origin (identity owners).
class Manifold {
 public:
  // contacts_ gets its full size before Reset is given its address, and it is not resized
  // afterwards, so the reducer's view stays valid. Copying a Manifold would leave the copy's
  // reducer working on the source's storage.
  explicit Manifold(const std::vector<Made>& made) : contacts_(made.size()) {
    header_.word = static_cast<uint32_t>(made.size());
    const oMatrix44 id = oMatrix44::Identity();
    for (size_t i = 0; i < made.size(); ++i) {
      contacts_[i] = Contact{};
      InitContact(&contacts_[i], made[i].point, made[i].normal, made[i].depth, 0, nullptr, nullptr, nullptr, nullptr,
                  id, id);
      contacts_[i].partIdA = static_cast<uint32_t>(i);  // remembers where it came from
    }
    reducer.Reset(&header_, contacts_.data());
  }
  uint32_t Count() const { return header_.word; }
  std::vector<uint32_t> Origins() const {
    std::vector<uint32_t> out;
    // Bounded by the header word and not by contacts_.size(), because the vector keeps its
    // original length after a reduction and its tail no longer belongs to the manifold.
    for (uint32_t i = 0; i < header_.word; ++i) out.push_back(contacts_[i].partIdA);
    return out;
  }
  ContactReducer reducer;

 private:
  ContactStreamHeader header_{};
  std::vector<Contact> contacts_;
};

TEST(ContactReducer, CutsClustersToExtremesAndTheDeepest) {
  const oMatrix44 id = oMatrix44::Identity();
  struct Case {
    const char* name;
    std::vector<Made> contacts;
    std::vector<uint32_t> kept;
  };
  // The point at (i, j) has index 3 * i + j, so the corners are 0, 2, 6 and 8. The deepest point
  // is corner 8 itself, which is why four survive and not five.
  std::vector<Made> grid;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      grid.push_back({oVector4(static_cast<float>(i), 0, static_cast<float>(j)), i == 2 && j == 2 ? 0.05f : 0.01f});
  }
  // In the first case 4 survives by depth, while 5 is neither extreme nor deepest. In the last
  // case the points differ only along the normal, so they coincide in the contact plane: one
  // extreme remains, plus the deepest.
  const Case cases[] = {
      {"six with one normal",
       {{oVector4(0, 0, 0), 0.01f},
        {oVector4(2, 0, 0), 0.01f},
        {oVector4(2, 0, 2), 0.01f},
        {oVector4(0, 0, 2), 0.01f},
        {oVector4(1, 0, 1), 0.05f},
        {oVector4(1, 0, 0.5f), 0.01f}},
       {0, 1, 2, 3, 4}},
      {"three by three grid, deepest corner", grid, {0, 2, 6, 8}},
      {"a row along the normal",
       {{oVector4(0, 0, 0), 0.01f},
        {oVector4(0, 1, 0), 0.01f},
        {oVector4(0, 2, 0), 0.02f},
        {oVector4(0, 3, 0), 0.09f},
        {oVector4(0, 4, 0), 0.01f},
        {oVector4(0, 5, 0), 0.01f}},
       {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manifold m(c.contacts);
    const uint32_t removed = m.reducer.Reduce(id, id);
    EXPECT_EQ(removed, c.contacts.size() - c.kept.size());
    EXPECT_EQ(m.Count(), c.kept.size());
    EXPECT_EQ(m.Origins(), c.kept);
  }
  // Four or fewer in a cluster are never cut.
  Manifold four(
      {{oVector4(0, 0, 0), 0.01f}, {oVector4(1, 0, 0), 0.01f}, {oVector4(2, 0, 0), 0.01f}, {oVector4(3, 0, 0), 0.01f}});
  EXPECT_EQ(four.reducer.Reduce(id, id), 0u);
  EXPECT_EQ(four.Count(), 4u);
}

TEST(ContactReducer, NormalsTenDegreesApartFormClusters) {
  const oMatrix44 id = oMatrix44::Identity();
  auto at = [](float degrees) {
    const float r = degrees * 3.14159265f / 180.0f;
    return oVector4(std::sin(r), std::cos(r), 0, 0);
  };
  // 10.05 and 20.1 degrees each lie just over ten from the previous seed, so both start a cluster.
  // 12 degrees is 1.95 from the second seed and 8.1 from the third.
  Manifold m({{oVector4(0, 0, 0), 0.01f, at(0)},
              {oVector4(1, 0, 0), 0.01f, at(10.05f)},
              {oVector4(2, 0, 0), 0.01f, at(20.1f)},
              {oVector4(3, 0, 0), 0.01f, at(12)},
              {oVector4(4, 0, 0), 0.01f, at(9.0f)}});
  EXPECT_EQ(m.reducer.ClusterNormals(id), 3u);
  EXPECT_EQ(m.reducer.Label(0), 0u);
  EXPECT_EQ(m.reducer.Label(1), 1u);
  EXPECT_EQ(m.reducer.Label(2), 2u);
  EXPECT_EQ(m.reducer.Label(3), 1u);  // a fourth direction joins the nearest
  // Within the seeding distance of the first: the first cluster.
  Manifold near({{oVector4(0, 0, 0), 0.01f, at(0)}, {oVector4(1, 0, 0), 0.01f, at(9.5f)}});
  EXPECT_EQ(near.reducer.ClusterNormals(id), 1u);
}

// Three clusters of six: each is cut to five at most, the total to fifteen.
TEST(ContactReducer, EveryClusterIsCutOnItsOwn) {
  const oMatrix44 id = oMatrix44::Identity();
  std::vector<Made> made;
  const oVector4 normals[3] = {oVector4(0, 1, 0, 0), oVector4(1, 0, 0, 0), oVector4(0, 0, 1, 0)};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 6; ++i) {
      // Steps of 60 degrees place six points on a circle of radius 2 in the cluster's plane, with
      // depths rising from 0.010 to 0.015.
      const float a = static_cast<float>(i) * 1.0471976f;
      const oVector4 inPlane =
          c == 0 ? oVector4(std::cos(a), 0, std::sin(a))
                 : (c == 1 ? oVector4(0, std::cos(a), std::sin(a)) : oVector4(std::cos(a), std::sin(a), 0));
      made.push_back({inPlane * 2.0f + normals[c] * 5.0f, 0.01f + 0.001f * static_cast<float>(i), normals[c]});
    }
  }
  Manifold m(made);
  const uint32_t removed = m.reducer.Reduce(id, id);
  EXPECT_EQ(m.Count() + removed, 18u);
  EXPECT_LE(m.Count(), 15u);
  EXPECT_GT(removed, 0u);
  const std::vector<uint32_t> origins = m.Origins();
  for (size_t i = 1; i < origins.size(); ++i) EXPECT_LT(origins[i - 1], origins[i]);  // order kept
  // Labels must be compacted together with the contacts. Contacts were made six per normal, so
  // origin 13 belongs to cluster 13 / 6 = 2.
  for (uint32_t i = 0; i < m.Count(); ++i) EXPECT_EQ(m.reducer.Label(i), origins[i] / 6);
}

}  // namespace
