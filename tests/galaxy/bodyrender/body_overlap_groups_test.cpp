#include "galaxy/bodyrender/body_overlap_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Place(BodyGroupNode* node, float x, float radius) {
  node->centre = oVector4(x, 0.0f, 0.0f, 1.0f);
  node->position = node->centre;
  node->radius = radius;
}

// Parents from every node end within the node count (no cycle).
bool Acyclic(const std::vector<BodyGroupNode*>& nodes) {
  for (BodyGroupNode* n : nodes) {
    size_t steps = 0;
    for (BodyGroupNode* p = n->parent; p != nullptr; p = p->parent) {
      if (++steps > nodes.size()) return false;
    }
  }
  return true;
}

TEST(BodyOverlapGroupsTest, SubmittedBodiesAreDrawnFarFirstInFourPassesEach) {
  BodyGroupNode near, far;
  Place(&near, 51.0f, 1.0f);   // 50 to its surface from the origin
  Place(&far, -101.0f, 1.0f);  // 100
  const std::vector<BodyGroupNode*> ordered = OrderFarToNear({&near, &far}, oVector4(0.0f, 0.0f, 0.0f, 1.0f), 7);
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0], &far);
  EXPECT_EQ(near.frameStamp, 7u);
  std::string log;
  DrawGroups(ordered, 7,
             [&](BodyGroupNode* n, uint32_t pass) { log += (n == &far ? "F" : "N") + std::to_string(pass) + " "; });
  EXPECT_EQ(log, "F0 F1 F2 F3 N0 N1 N2 N3 ");
  // Inside a body the distance is 0.
  EXPECT_EQ(near.DistanceToSurface(oVector4(51.5f, 0.0f, 0.0f, 1.0f)), 0.0f);
}

TEST(BodyOverlapGroupsTest, AGroupIsDrawnThroughItsRootOnceAndAMemberAloneByItself) {
  BodyOverlapGroups groups;
  BodyGroupNode planet, moon;
  Place(&planet, 10.0f, 2.0f);
  Place(&moon, 13.0f, 1.5f);
  groups.JoinOverlapGroup(&planet);
  groups.JoinOverlapGroup(&moon);
  groups.JoinOverlapGroup(&moon);  // once only
  EXPECT_EQ(groups.Registered().size(), 2u);
  EXPECT_EQ(moon.parent, &planet);
  EXPECT_EQ(moon.root, &planet);
  std::string log;
  auto draw = [&](BodyGroupNode* n, uint32_t pass) { log += (n == &planet ? "P" : "M") + std::to_string(pass) + " "; };
  // Both submitted: the moon comes with the planet only.
  DrawGroups(OrderFarToNear({&moon, &planet}, oVector4(0.0f, 0.0f, 0.0f, 1.0f), 1), 1, draw);
  EXPECT_EQ(log, "P0 M0 P1 M1 P2 M2 P3 M3 ");
  // The moon alone (its root not submitted this frame) is drawn by itself.
  log.clear();
  DrawGroups(OrderFarToNear({&moon}, oVector4(0.0f, 0.0f, 0.0f, 1.0f), 2), 2, draw);
  EXPECT_EQ(log, "M0 M1 M2 M3 ");
  // The planet goes: the moon becomes a root of its own.
  groups.Remove(&planet);
  EXPECT_EQ(moon.parent, nullptr);
  EXPECT_EQ(moon.root, &moon);
  EXPECT_TRUE(planet.children.empty());
}

TEST(BodyOverlapGroupsTest, ANodeOverlappingAMemberAndItsRootNeverHangsTheRootBelowItself) {
  // A and B overlap (B under A); C overlaps both and takes the group (C, A,
  // B); D overlaps B first, then the root C, not A. Hanging C under D would
  // close the loop D - C - A - B - D.
  BodyOverlapGroups groups;
  BodyGroupNode a, b, c, d;
  Place(&a, 0.0f, 1.0f);
  Place(&b, 1.5f, 1.0f);
  Place(&c, 0.75f, 1.0f);
  Place(&d, 2.6f, 1.0f);
  for (BodyGroupNode* n : {&a, &b, &c}) groups.JoinOverlapGroup(n);
  EXPECT_EQ(c.parent, nullptr);
  EXPECT_EQ(a.parent, &c);
  EXPECT_EQ(b.parent, &a);
  groups.JoinOverlapGroup(&d);
  const std::vector<BodyGroupNode*> all = {&a, &b, &c, &d};
  ASSERT_TRUE(Acyclic(all));
  EXPECT_EQ(d.parent, &b);
  EXPECT_EQ(d.root, &c);
  // Drawing the whole group ends, every node once a pass.
  int draws = 0;
  DrawGroups(OrderFarToNear(all, oVector4(100.0f, 0.0f, 0.0f, 1.0f), 3), 3, [&](BodyGroupNode*, uint32_t) { ++draws; });
  EXPECT_EQ(draws, 16);

  // A member overlapping the new node later makes that node the root of the
  // whole group above it.
  BodyGroupNode e;
  Place(&e, 0.9f, 0.3f);  // overlaps C first (registered order a, b, c, d)
  groups.JoinOverlapGroup(&e);
  ASSERT_TRUE(Acyclic({&a, &b, &c, &d, &e}));
  for (BodyGroupNode* n : {&a, &b, &c, &d, &e}) {
    BodyGroupNode* top = n;
    while (top->parent != nullptr) top = top->parent;
    EXPECT_EQ(n->root, top) << "every node names its tree's top as root";
  }
}

TEST(BodyOverlapGroupsTest, DistantRingsAreHeldOncePerKeysAndOrderedNearestFirst) {
  std::vector<DistantRingRequest> list;
  auto request = [](uint32_t a, uint32_t b, float x) {
    DistantRingRequest r;
    r.keys[0] = a;
    r.keys[1] = b;
    r.centre = oVector4(x, 0.0f, 0.0f, 1.0f);
    return r;
  };
  EXPECT_TRUE(SubmitDistantRing(&list, request(1, 2, 30.0f)));
  EXPECT_FALSE(SubmitDistantRing(&list, request(1, 2, 5.0f)));  // the same keys: held once
  EXPECT_TRUE(SubmitDistantRing(&list, request(2, 1, -10.0f)));
  EXPECT_TRUE(SubmitDistantRing(&list, request(3, 0, 10.0f)));
  EXPECT_TRUE(SubmitDistantRing(&list, request(4, 0, 20.0f)));
  ASSERT_EQ(list.size(), 4u);
  NearestFirstOrder(oVector4(12.0f, 0.0f, 0.0f, 1.0f), &list);
  const uint32_t order[] = {3, 4, 1, 2};  // 2, 8, 18 and 22 away
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(list[i].keys[0], order[i]) << i;
}

}  // namespace
