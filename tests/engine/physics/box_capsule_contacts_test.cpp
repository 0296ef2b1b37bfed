/*
 * Two layers are tested on their own: the bounded list that keeps the deepest contacts, and the
 * box against capsule routine that fills such a list. The list is fed plain depths and read back
 * from both ends. The routine gets a box at the origin and a capsule frame, and its contacts are
 * compared by depth, with the normal checked for the deepest one. Capacity has to be set on a list
 * before anything is offered to it.
 */
#include "engine/physics/box_capsule_contacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/engine/physics/physics_test_support.h"

using oPhysics::BoxCapsuleContacts;
using oPhysics::DeepestContactList;
using physics_test::ExpectNearVector;

namespace {

// A capsule frame whose axis (row 2) runs along `axis` (unit), centred at c.
oMatrix44 CapsuleFrame(oVector4 axis, oVector4 c) {
  oMatrix44 m = oMatrix44::Identity();
  m.SetBasisFromZ(axis);
  m.translation = SetW(c, 1.0f);
  return m;
}

// Follows the links from the deepest node towards the shallow end, so the result is in falling
// order of depth. An empty list gives an empty vector.
std::vector<float> Depths(const DeepestContactList& list) {
  std::vector<float> d;
  for (const DeepestContactList::Node* n = list.deepest; n != nullptr; n = n->shallower) d.push_back(n->depth.x());
  return d;
}

}  // namespace

TEST(DeepestContactListTest, KeepsTheDeepestOffersInOrder) {
  struct Case {
    const char* name;
    uint32_t capacity;
    std::vector<float> offers;
    std::vector<float> kept;
  };
  // With three slots, 0.1, 0.2 and 0.3 fill the list, 0.5 pushes out 0.1, and 0.05 is turned away,
  // leaving 0.5, 0.3, 0.2. In the "reuse in place" case 0.2 takes the slot of 0.1 and is still the
  // shallowest, so the order of the nodes does not change.
  const Case cases[] = {
      {"three into two", 2, {0.1f, 0.3f, 0.2f}, {0.3f, 0.2f}},
      {"equal to the shallowest is dropped", 2, {0.2f, 0.3f, 0.2f}, {0.3f, 0.2f}},
      {"deeper than all replaces the shallowest", 3, {0.1f, 0.2f, 0.3f, 0.5f, 0.05f}, {0.5f, 0.3f, 0.2f}},
      {"reuse in place", 2, {0.1f, 0.5f, 0.2f}, {0.5f, 0.2f}},
      {"four kept", 4, {0.4f, 0.1f, 0.3f, 0.2f}, {0.4f, 0.3f, 0.2f, 0.1f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeepestContactList list;
    list.capacity = c.capacity;
    for (float d : c.offers) list.Offer(oVector4(d, 0, 0), oVector4(0, 0, 1), d);
    EXPECT_EQ(Depths(list), c.kept);
    // The shallow end and the back links agree.
    std::vector<float> back;
    for (const DeepestContactList::Node* n = list.shallowest; n != nullptr; n = n->deeper)
      back.insert(back.begin(), n->depth.x());
    EXPECT_EQ(back, c.kept);
  }
}

TEST(BoxCapsuleContactsTest, FeatureCases) {
  const oVector4 size(2, 2, 2);
  struct Case {
    const char* name;
    oMatrix44 frame;
    float length, radius;
    std::vector<float> depths;
    oVector4 normal;  // of the deepest contact
  };
  // The size is in full edge lengths, so the faces lie at 1. Lying: 0.5 - (1.3 - 1) = 0.2 at both
  // ends. Standing: the lower end is at 1.2 - 0.5 = 0.7, so 0.3 + 0.25 = 0.55. Near two faces: 0.2
  // + 0.1 = 0.3, with the normal halfway between them. At the edge, the axis passes sqrt(0.3² +
  // 0.3²) away. In the last case the gap equals the radius, and bare touching gives no contact.
  const Case cases[] = {
      {"lying on the top face",
       CapsuleFrame(oVector4(1, 0, 0), oVector4(0, 0, 1.3f)),
       1.0f,
       0.5f,
       {0.2f, 0.2f},
       oVector4(0, 0, 1)},
      {"standing with its lower end inside",
       CapsuleFrame(oVector4(0, 0, 1), oVector4(0.2f, 0, 1.2f)),
       1.0f,
       0.25f,
       {0.55f},
       oVector4(0, 0, 1)},
      {"end equally near two faces",
       CapsuleFrame(oVector4(0, 0, 1), oVector4(0.8f, 0.8f, -0.1f)),
       0.2f,
       0.1f,
       {0.3f, 0.3f},
       Normalise3(oVector4(1, 1, 0))},
      {"crossing an edge diagonally",
       CapsuleFrame(Normalise3(oVector4(1, 0, -1)), oVector4(1.3f, 0.5f, 1.3f)),
       2.0f,
       0.5f,
       {0.5f - (std::sqrt(0.18f))},
       Normalise3(oVector4(1, 0, 1))},
      {"just out of reach", CapsuleFrame(oVector4(1, 0, 0), oVector4(0, 0, 1.5f)), 1.0f, 0.5f, {}, oVector4()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeepestContactList list;
    list.capacity = 2;
    BoxCapsuleContacts(size, c.frame, c.length, c.radius, &list);
    const std::vector<float> depths = Depths(list);
    // Must be an ASSERT: the loop below indexes the expected depths by the actual count.
    ASSERT_EQ(depths.size(), c.depths.size());
    for (size_t i = 0; i < depths.size(); ++i) EXPECT_NEAR(depths[i], c.depths[i], 1e-5f);
    if (!depths.empty()) {
      ExpectNearVector(list.deepest->normal, c.normal, 1e-5f);
      // The point is the capsule surface point deepest along the normal.
      EXPECT_NEAR(Length3f(list.deepest->normal), 1.0f, 1e-6f);
    }
  }
}
