// The view selection: the kind filter, the current location within the
// 0.975 cone (12 degrees in, 13 out), children merged into a parent seen
// from far, and the in-view list with the selected and current locations.
#include "game/travel/shipcomponents/location_view_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

using namespace location_view;

oVector3d Off(double degrees, double distance) {
  const double r = degrees * 3.14159265358979 / 180.0;
  return oVector3d{distance * std::sin(r), 0.0, distance * std::cos(r)};
}

struct Tree {
  LocationRecord root, parent, child, grandchild;
  std::map<const LocationRecord*, oVector3d> at;
  Tree() {
    root.id = 12000;
    root.kind = 1;
    parent.id = 12001;
    parent.kind = 2;
    child.id = 12002;
    child.kind = 5;
    grandchild.id = 12003;
    grandchild.kind = 6;
    root.children = {&parent};
    parent.parent = &root;
    parent.children = {&child};
    child.parent = &parent;
    child.children = {&grandchild};
    grandchild.parent = &child;
  }
  ViewInputs Inputs() {
    ViewInputs in;
    in.position = [this](const LocationRecord& r) { return at.at(&r); };
    in.passes = [](const LocationRecord& r) { return PassesKindFilter(r.kind, true); };
    return in;
  }
};

TEST(LocationViewSelectionTest, KindsPassByTheirNumberAndThePilotsKnowledge) {
  const struct {
    int32_t kind;
    bool known, passes;
  } cases[] = {{7, false, true}, {8, false, true}, {1, true, true},  {2, false, false}, {5, true, true},
               {6, true, true},  {9, true, true},  {0, true, false}, {3, true, false},  {4, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(PassesKindFilter(c.kind, c.known), c.passes);
  }
}

TEST(LocationViewSelectionTest, TheCurrentLocationLiesWithinTwelveDegreesOfTheAxis) {
  for (const auto& [degrees, current] : {std::pair{12.0, true}, std::pair{13.0, false}}) {
    SCOPED_TRACE(degrees);
    Tree t;
    t.at[&t.root] = Off(90.0, 1e9);
    t.at[&t.parent] = Off(degrees, 1e8);
    t.at[&t.child] = Off(60.0, 2e8);
    t.at[&t.grandchild] = Off(70.0, 3e8);
    const ViewResult r = WalkViewTree(t.root, t.Inputs());
    EXPECT_EQ(r.currentId, current ? 12001 : -1);
  }
}

TEST(LocationViewSelectionTest, AChildTooCloseToItsParentForTheDistanceMergesWithItsSubtree) {
  const struct {
    double parentDistance;
    size_t visible;
  } cases[] = {{2.0e7, 2}, {5.0e6, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parentDistance);
    Tree t;
    t.at[&t.root] = Off(90.0, 1e12);
    t.at[&t.parent] = oVector3d{0.0, 0.0, c.parentDistance};
    // 1000 km beside the parent, the grandchild far beyond.
    t.at[&t.child] = oVector3d{1.0e6, 0.0, c.parentDistance};
    t.at[&t.grandchild] = oVector3d{5.0e6, 0.0, c.parentDistance};
    const ViewResult r = WalkViewTree(t.root, t.Inputs());
    EXPECT_EQ(r.visible.size(), c.visible) << "the root, the parent, then the child and its subtree when near";
  }
  // The first child of a grouping record is always walked.
  Tree t;
  t.at[&t.root] = Off(90.0, 1e12);
  t.at[&t.parent] = oVector3d{0.0, 0.0, 2.0e7};
  t.at[&t.child] = oVector3d{1.0e6, 0.0, 2.0e7};
  t.at[&t.grandchild] = oVector3d{1.0e6, 1.0, 2.0e7};
  ViewInputs in = t.Inputs();
  in.grouping = [&](const LocationRecord& r) { return &r == &t.parent; };
  const ViewResult r = WalkViewTree(t.root, in);
  ASSERT_EQ(r.visible.size(), 2u) << "the root and the child; the grouping parent is no marker";
  EXPECT_EQ(r.visible[1], &t.child);
}

// At the limit itself: a child merges exactly when its separation's
// length, as a square root, lies below a tenth of its parent's distance,
// one rounding step either side of it included.
TEST(LocationViewSelectionTest, AChildAtItsParentsLimitMergesOnlyBelowIt) {
  const double parentDistance = 3.0e7;
  const double limit = kChildSeparation * parentDistance;
  int merged = 0, kept = 0;
  for (const double separation : {std::nextafter(limit, 0.0), limit, std::nextafter(limit, 1e300),
                                  limit * (1.0 - 1e-12), limit * (1.0 + 1e-12), limit * 0.5, limit * 2.0}) {
    for (const bool diagonal : {false, true}) {
      SCOPED_TRACE(testing::Message() << separation << (diagonal ? " diagonal" : " along x"));
      Tree t;
      t.at[&t.root] = Off(90.0, 1e12);
      t.at[&t.parent] = oVector3d{0.0, 0.0, parentDistance};
      const double side = diagonal ? separation / std::sqrt(3.0) : separation;
      const oVector3d child =
          diagonal ? oVector3d{side, side, parentDistance + side} : oVector3d{separation, 0.0, parentDistance};
      t.at[&t.child] = child;
      t.at[&t.grandchild] = oVector3d{child.x, child.y + 1.0e7, child.z};
      const oVector3d apart{child.x, child.y, child.z - parentDistance};
      const bool merges = std::sqrt(apart.x * apart.x + apart.y * apart.y + apart.z * apart.z) < limit;
      merges ? ++merged : ++kept;
      const ViewResult r = WalkViewTree(t.root, t.Inputs());
      EXPECT_EQ(r.visible.size(), merges ? 2u : 4u);
    }
  }
  EXPECT_GT(merged, 2);
  EXPECT_GT(kept, 2);

  // A separation whose square rounds below the limit's square while its
  // square root does not lie below the limit: the child stays.
  Tree t;
  const double far = 206555995.53741;
  t.at[&t.root] = Off(90.0, 1e12);
  t.at[&t.parent] = oVector3d{0.0, 0.0, far};
  t.at[&t.child] = oVector3d{11823246.680861965, -12562195.34366827, 195195719.17653254};
  t.at[&t.grandchild] = oVector3d{11823246.680861965, 1.0e8, 195195719.17653254};
  const oVector3d apart{11823246.680861965, -12562195.34366827, 195195719.17653254 - far};
  const double squared = apart.x * apart.x + apart.y * apart.y + apart.z * apart.z;
  const double farLimit = kChildSeparation * std::sqrt(far * far);
  ASSERT_LT(squared, farLimit * farLimit) << "the squares alone would merge it";
  ASSERT_FALSE(std::sqrt(squared) < farLimit);
  EXPECT_EQ(WalkViewTree(t.root, t.Inputs()).visible.size(), 4u);
}

// A child whose radius is its separation (a ring about its planet's
// centre) merges by that radius alone: neither its position nor any of its
// subtree's is asked for, and one that stays is placed as any other.
TEST(LocationViewSelectionTest, AChildMergedByItsRadiusIsNeverPlaced) {
  const double parentDistance = 2.0e7;
  const double limit = kChildSeparation * parentDistance;
  for (const double radius : {0.5 * limit, std::nextafter(limit, 0.0), limit, 2.0 * limit}) {
    SCOPED_TRACE(radius);
    Tree t;
    t.at[&t.root] = Off(90.0, 1e12);
    t.at[&t.parent] = oVector3d{0.0, 0.0, parentDistance};
    // At the parent's centre, as a ring's frame is.
    t.at[&t.child] = t.at[&t.parent];
    t.at[&t.grandchild] = oVector3d{5.0e6, 0.0, parentDistance};
    std::map<const LocationRecord*, int> asked;
    ViewInputs in = t.Inputs();
    in.position = [&](const LocationRecord& r) {
      ++asked[&r];
      return t.at.at(&r);
    };
    in.usesRadius = [&](const LocationRecord& r, double* out) {
      if (&r != &t.child) return false;
      *out = radius;
      return true;
    };
    const ViewResult r = WalkViewTree(t.root, in);
    const bool merges = radius < limit;
    EXPECT_EQ(r.visible.size(), merges ? 2u : 4u);
    EXPECT_EQ(asked[&t.child], merges ? 0 : 1);
    EXPECT_EQ(asked[&t.grandchild], merges ? 0 : 1);
    EXPECT_EQ(asked[&t.parent], 1) << "each walked record is placed once";
  }
}

TEST(LocationViewSelectionTest, TheInViewListTakesTheFiveBestAndMakesRoomForSelectedAndCurrent) {
  const std::vector<ViewCandidate> six = {{1, 0.81f}, {2, 0.99f}, {3, 0.95f}, {4, 0.90f}, {5, 0.85f}, {6, 0.83f}};
  EXPECT_EQ(BuildInViewList(six, -1, -1), (std::vector<uint32_t>{2, 3, 4, 5, 6}));
  EXPECT_EQ(BuildInViewList(six, 1, -1), (std::vector<uint32_t>{2, 3, 4, 5, 1})) << "the selection takes place 5";
  EXPECT_EQ(BuildInViewList(six, 1, 77), (std::vector<uint32_t>{2, 3, 4, 77, 1})) << "the current one place 4";
  EXPECT_EQ(BuildInViewList(six, 2, 3), (std::vector<uint32_t>{2, 3, 4, 5, 6})) << "already in the list";
  EXPECT_EQ(BuildInViewList({{1, 0.8f}, {2, 0.9f}}, 9, -1), (std::vector<uint32_t>{2, 9}))
      << "0.8 is not in view; a short list grows";
}

// The list is the head of the in-view candidates stably sorted by their
// alignments, best first, for lists of every length with ties (equal
// alignments, 0 and -0), values at and below 0.8 and not a number.
TEST(LocationViewSelectionTest, TheInViewListIsTheHeadOfTheStableSortOfTheInViewCandidates) {
  const float alignments[] = {0.9f, 0.95f, 0.8f, 0.85f, 0.9f, 1.0f, 0.81f, std::nanf(""), 0.95f, -0.0f, 0.0f, 0.99f};
  std::mt19937 random(144);
  for (size_t count = 0; count <= 40; ++count) {
    for (int round = 0; round < 25; ++round) {
      std::vector<ViewCandidate> candidates;
      for (size_t k = 0; k < count; ++k) {
        candidates.push_back(ViewCandidate{static_cast<uint32_t>(k + 1), alignments[random() % std::size(alignments)]});
      }
      std::vector<ViewCandidate> sorted;
      for (const ViewCandidate& c : candidates) {
        if (c.alignment > kInViewAlignment) sorted.push_back(c);
      }
      std::stable_sort(sorted.begin(), sorted.end(),
                       [](const ViewCandidate& a, const ViewCandidate& b) { return a.alignment > b.alignment; });
      std::vector<uint32_t> want;
      for (size_t k = 0; k < sorted.size() && k < kInViewCount; ++k) want.push_back(sorted[k].id);
      SCOPED_TRACE(testing::Message() << count << " candidates, round " << round);
      EXPECT_EQ(BuildInViewList(candidates, -1, -1), want);
    }
  }
}

}  // namespace
