#include "engine/physics/pair_collider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_material.h"
#include "engine/physics/contact_operations.h"
#include "engine/physics/contact_store.h"
#include "engine/physics/contact_stream.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/persistent_manifold.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::UnitMass;

namespace {

// One job's writer over a shared area, and two sides.
class ColliderFixture : public ::testing::Test {
 protected:
  ColliderFixture() : area_(65536), rigid_(oMatrix44::Identity(), UnitMass()), kinematic_(oMatrix44::Identity()) {
    stream_.Reset(area_.data(), area_.data() + area_.size());
    writer_ = std::make_unique<ContactStreamWriter>(&stream_);
    kinematicSide_ = {&kinematic_, &kinematic_, nullptr, oMatrix44::Identity(), {}};
    rigidSide_ = {&rigid_, &rigid_, nullptr, oMatrix44::Identity(), {}};
  }
  // One substep of the pair: the kernel (kinematic as its side A) makes
  // contacts at the given x positions, depth 0.05, normal +y from B to A.
  void Substep(const std::vector<float>& xs, const PersistentManifold* previous) {
    PairCollider c;
    c.stream = writer_.get();
    c.previousManifold = previous;
    c.BeginManifold(kinematicSide_, rigidSide_);
    EXPECT_EQ(c.manifoldFirstBody, &rigid_);  // the rigid owner takes side A
    for (size_t i = 0; i < xs.size(); ++i) {
      InitContact(c.NextContact() + i, oVector4(xs[i], 0, 0), oVector4(0, -1, 0), 0.05f, 0, &kinematic_, &rigid_,
                  nullptr, nullptr, kinematic_.transform, rigid_.transform);
    }
    c.CommitContacts(kinematicSide_, rigidSide_, static_cast<uint32_t>(xs.size()));
    c.CloseManifold();
    writer_->Flush();
  }
  // The records written since the last call.
  std::vector<ContactStreamHeader*> Records() {
    std::vector<ContactStreamHeader*> out;
    uint8_t* end = stream_.Cursor();
    while (read_ < end) {
      auto* h = reinterpret_cast<ContactStreamHeader*>(read_);
      out.push_back(h);
      read_ += h->size;
    }
    return out;
  }
  // What the contact store would keep of a manifold record.
  PersistentManifold Keep(ContactStreamHeader* record, ContactMaterial* materials) {
    PersistentManifold m{};
    m.maxPointDistance = 0.09f;
    m.maxTangentialDrift = 0.005625f;
    m.separationAllowance = -0.0075f;
    m.count = record->word;
    m.mask = (1u << record->word) - 1;
    for (uint32_t i = 0; i < record->word; ++i) {
      m.slots[i] = RecordContacts(record)[i];
      m.slots[i].carried = &materials[i];
    }
    return m;
  }

  std::vector<uint8_t> area_;
  ContactStreamArea stream_;
  std::unique_ptr<ContactStreamWriter> writer_;
  RigidBody rigid_;
  BodyKind1 kinematic_;
  BodyProxy kinematicSide_;
  BodyProxy rigidSide_;
  uint8_t* read_ = nullptr;

  void SetUp() override { read_ = area_.data(); }
};

TEST_F(ColliderFixture, TouchingPersistingAndSeparating) {
  Substep({0.0f, 1.0f}, nullptr);
  auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0]->type, kRecordManifold);
  EXPECT_EQ(records[0]->word, 2u);
  EXPECT_EQ(records[0]->size, ManifoldRecordBytes(2));
  EXPECT_EQ(records[0]->a, &rigid_);
  const Contact& first = RecordContacts(records[0])[0];
  EXPECT_EQ(first.bodyA, &rigid_);  // swapped into the manifold's order
  EXPECT_NEAR(ContactDepth(first, rigid_.transform, kinematic_.transform), 0.05f, 1e-6f);

  ContactMaterial materials[15];
  PersistentManifold previous = Keep(records[0], materials);
  // Next substep: the first contact again 0.05 further along, the second
  // gone from the kernel but still valid, a third new.
  Substep({0.05f, 3.0f}, &previous);
  records = Records();
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0]->word, 3u);
  const Contact* now = RecordContacts(records[0]);
  EXPECT_EQ(now[0].carried, &materials[0]);
  EXPECT_EQ(now[1].carried, nullptr);
  EXPECT_EQ(now[2].carried, &materials[1]);  // carried over whole
  EXPECT_NEAR(now[2].pointA.x(), 1.0f, 1e-6f);

  // With no new contacts, old ones that still hold are carried alone.
  previous = Keep(records[0], materials);
  Substep({}, &previous);
  records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->type, kRecordManifold);
  EXPECT_EQ(records[0]->word, 3u);
}

TEST_F(ColliderFixture, LostContactsWriteOneRecordThenNothing) {
  Substep({0.0f}, nullptr);
  auto records = Records();
  ContactMaterial materials[15];
  PersistentManifold previous = Keep(records[0], materials);
  kinematic_.transform.translation = oVector4(0, 1, 0, 1);  // moved apart
  Substep({}, &previous);
  records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->type, kRecordContactsLost);
  EXPECT_EQ(records[0]->a, &rigid_);
  EXPECT_EQ(records[0]->b, &kinematic_);
  PersistentManifold empty{};
  Substep({}, &empty);
  EXPECT_TRUE(Records().empty());
  Substep({}, nullptr);
  EXPECT_TRUE(Records().empty());
}

TEST_F(ColliderFixture, SixContactsAreReducedAtTheClose) {
  Substep({0, 1, 2, 3, 4, 5}, nullptr);
  auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_LE(records[0]->word, 5u);
  EXPECT_EQ(records[0]->size, ManifoldRecordBytes(records[0]->word));
}

TEST_F(ColliderFixture, OverlapRecords) {
  PairCollider c;
  c.stream = writer_.get();
  c.stop = true;
  c.WriteOverlapRecord(kinematicSide_, rigidSide_);
  writer_->Flush();
  auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->type, kRecordOverlapResult);
  EXPECT_EQ(records[0]->word & 0xFFu, 1u);
  EXPECT_EQ(records[0]->a, &kinematic_);
}

}  // namespace
