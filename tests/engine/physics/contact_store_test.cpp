/*
 * Checks how manifold records become persistent contacts whose materials and constraints live in
 * relocating block pools. A record goes through the pair cache to the store, which files its
 * contacts in the slots of the pair's manifold; a contact's carried word names the material of an
 * earlier contact it continues. Slot, material and constraint point at one another, so a pool that
 * moves a record has to repair those links. The tests follow the links after applying, replacing,
 * releasing and compacting, and compare the world's constraint count with what should be live.
 */
#include "engine/physics/contact_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_constraint.h"
#include "engine/physics/contact_listener.h"
#include "engine/physics/contact_material.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/persistent_manifold.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;
using physics_test::UnitMass;

namespace {

// Holds the address of the one pointer that refers to it, so that pointer can be corrected when
// the pool moves the record.
struct Record {
  uint32_t value;
  Record** referrer;
};

// Relocation callback of the pool. It reads referrer from the new location, so the contents must
// already have been copied there when it runs.
void Repoint(void*, void*, void* moved) {
  auto* r = static_cast<Record*>(moved);
  *r->referrer = r;
}

TEST(BlockPool, TakesFreesAndCompactsByRelocating) {
  // With eight slots to a block, the 24 records below fill three blocks exactly.
  BlockPool pool(sizeof(Record), 8, &Repoint, nullptr, nullptr);
  Record* where[24];
  for (uint32_t i = 0; i < 24; ++i) {
    auto* r = static_cast<Record*>(pool.TakeSlot());
    *r = {i, &where[i]};
    where[i] = r;
  }
  EXPECT_EQ(pool.BlockCount(), 3u);
  // keep = max(2, ceil(live / 4)): three blocks stay while 9 or more are
  // live; the free that leaves 8 moves the survivors into two blocks.
  std::vector<uint32_t> freed;
  // This loop runs out of even indices first: twelve frees leave 12 live, and ceil(12 / 4) = 3
  // blocks. The next loop frees 1, 3, 5 and 7 to reach 8.
  for (uint32_t i = 0; i < 24 && pool.LiveCount() > 9; i += 2) {
    pool.Free(where[i]);
    where[i] = nullptr;
    EXPECT_EQ(pool.BlockCount(), 3u);
  }
  for (uint32_t i = 1; pool.LiveCount() > 8; i += 2) {
    pool.Free(where[i]);
    where[i] = nullptr;
  }
  EXPECT_EQ(pool.BlockCount(), 2u);
  uint32_t live = 0;
  for (uint32_t i = 0; i < 24; ++i) {
    if (where[i] == nullptr) continue;
    ++live;
    EXPECT_TRUE(pool.Contains(where[i]));
    // where[i] was rewritten by Repoint if its record moved, so a matching value shows that the
    // pointer follows the right record and not merely some live slot.
    EXPECT_EQ(where[i]->value, i);
  }
  EXPECT_EQ(live, 8u);
  // No compaction while the flag is set.
  pool.noShrink = true;
  for (uint32_t i = 0; i < 24; ++i) {
    if (where[i] != nullptr) pool.Free(where[i]);
  }
  EXPECT_EQ(pool.BlockCount(), 2u);
  // An address inside the local array lies in none of the pool's blocks.
  EXPECT_FALSE(pool.Contains(reinterpret_cast<uint8_t*>(&where[0]) + 4));
}

// Contacts of one shape pair in a world; records are built as the narrow
// phase would write them.
class StoreFixture : public ::testing::Test {
 protected:
  // The boxes have sides 1 and 2 with centres 0.5 apart, so they overlap on x from -0.5 to 0.5 and
  // UpdatePairs creates their pair. The helpers below dereference the FindPair result and depend
  // on that.
  StoreFixture() : world_(World::Params{}), a_(At(0, 0, 0), UnitMass()), b_(At(0.5f, 0, 0), UnitMass()) {
    shapeA_ = new BoxShape(oVector4(1, 1, 1));
    shapeB_ = new BoxShape(oVector4(2, 2, 2));
    a_.SetShape(shapeA_, oMatrix44::Identity());
    b_.SetShape(shapeB_, oMatrix44::Identity());
    Body* both[] = {&a_, &b_};
    world_.AddBodies(both, 2);
    world_.GetBroadPhase()->UpdatePairs();
    cache_ = static_cast<OverlapPairCache*>(world_.GetPairCache());
  }
  // The bodies are declared after world_ and so are destroyed before it; they have to leave the
  // world here. The shapes are detached before the references held since creation are released.
  ~StoreFixture() override {
    Body* both[] = {&a_, &b_};
    world_.RemoveBodies(both, 2);
    a_.RemoveShape();
    b_.RemoveShape();
    shapeA_->Release();
    shapeB_->Release();
  }

  // A manifold record of contacts; carried[i] gives contact i's carried word.
  std::vector<uint8_t>& Record(const std::vector<ContactMaterial*>& carried) {
    const uint32_t n = static_cast<uint32_t>(carried.size());
    bytes_.assign(ManifoldRecordBytes(n) + 16, 0);
    // Rounds the start up to a multiple of 16 within the 16 spare bytes. An address ending in 5
    // moves by 16 - 5 = 11; for an aligned one the outer mask turns 16 into 0.
    uint8_t* base = bytes_.data() + ((16 - (reinterpret_cast<uintptr_t>(bytes_.data()) & 15)) & 15);
    auto* header = reinterpret_cast<ContactStreamHeader*>(base);
    header->type = kRecordManifold;
    header->size = static_cast<uint16_t>(ManifoldRecordBytes(n));
    // The body with the lower id goes first, and the shapes and bodies of the contacts below
    // follow the same order.
    Body* first = a_.Id() < b_.Id() ? static_cast<Body*>(&a_) : &b_;
    Body* second = first == &a_ ? static_cast<Body*>(&b_) : &a_;
    header->a = first;
    header->b = second;
    header->word = n;
    Contact* contacts = RecordContacts(header);
    for (uint32_t i = 0; i < n; ++i) {
      Contact& c = contacts[i];
      c = Contact{};
      c.shapeA = first->GetShape();
      c.shapeB = second->GetShape();
      c.bodyA = first;
      c.bodyB = second;
      // Null presents the contact as new; a material pointer claims the slot that material already
      // occupies.
      c.carried = carried[i];
      // The x coordinate is the contact's index in the record, which lets a test tell which
      // contact ended up in a slot.
      c.pointA = oVector4(static_cast<float>(i), 0, 0, 0);
    }
    // Points into bytes_, so the next call to Record invalidates it.
    record_ = header;
    return bytes_;
  }
  void Apply(const std::vector<ContactMaterial*>& carried) {
    Record(carried);
    // The stream is passed as a begin and an end pointer; here it holds exactly one record.
    cache_->ApplyContactStream(reinterpret_cast<uint8_t*>(record_),
                               reinterpret_cast<uint8_t*>(record_) + record_->size);
  }
  // Looked up afresh on each call, because the manifold can be replaced or released between two
  // records. The pair itself must exist.
  PersistentManifold* Manifold() { return cache_->FindPair(&a_, &b_)->manifold; }
  ContactMaterial* MaterialOf(uint32_t slot) { return Manifold()->slots[slot].carried; }

  World world_;
  RigidBody a_;
  RigidBody b_;
  BoxShape* shapeA_;
  BoxShape* shapeB_;
  OverlapPairCache* cache_;
  std::vector<uint8_t> bytes_;
  ContactStreamHeader* record_ = nullptr;
};

TEST_F(StoreFixture, NewContactsGetSlotsMaterialsAndConstraints) {
  Apply({nullptr, nullptr, nullptr});
  PersistentManifold* m = Manifold();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->count, 3u);
  // One bit per occupied slot: slots 0, 1 and 2 give 1 + 2 + 4 = 7.
  EXPECT_EQ(m->mask, 7u);
  EXPECT_FLOAT_EQ(m->maxPointDistance, 0.09f);  // the smallest box side is 1
  EXPECT_FLOAT_EQ(m->separationAllowance, -0.0075f);
  EXPECT_EQ(world_.ConstraintCount(9), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    ContactMaterial* material = MaterialOf(i);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->slot, &m->slots[i]);
    ASSERT_NE(material->constraint, nullptr);
    EXPECT_EQ(material->constraint->contactSlot, &m->slots[i]);
    EXPECT_FLOAT_EQ(material->values[0], 0.8f);
    EXPECT_FLOAT_EQ(material->values[2], 0.2f);
    EXPECT_FLOAT_EQ(m->slots[i].pointA.x(), static_cast<float>(i));
  }
}

TEST_F(StoreFixture, ThreeOfFourMatchedKeepTheirSlots) {
  Apply({nullptr, nullptr, nullptr, nullptr});
  // The material of slot 1 is left out, so nothing in the next record claims it and its contact
  // ends.
  ContactMaterial* kept[3] = {MaterialOf(0), MaterialOf(2), MaterialOf(3)};
  ContactConstraint* constraints[3] = {kept[0]->constraint, kept[1]->constraint, kept[2]->constraint};
  Apply({kept[0], nullptr, kept[1], kept[2]});
  PersistentManifold* m = Manifold();
  EXPECT_EQ(m->count, 4u);
  EXPECT_EQ(MaterialOf(0), kept[0]);
  EXPECT_EQ(MaterialOf(2), kept[1]);
  EXPECT_EQ(MaterialOf(3), kept[2]);
  // A matched contact keeps its constraint object as well as its slot, so whatever the constraint
  // has stored carries on.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kept[i]->constraint, constraints[i]);
  // Slot 1's old contact went; the new one took the lowest free slot.
  EXPECT_FLOAT_EQ(m->slots[1].pointA.x(), 1.0f);
  EXPECT_FLOAT_EQ(m->slots[2].pointA.x(), 2.0f);
  EXPECT_EQ(world_.ConstraintCount(9), 4u);
  // Taken-over contacts have their carried word cleared in the record.
  EXPECT_EQ(RecordContacts(record_)[0].carried, nullptr);
}

TEST_F(StoreFixture, ChangedMaterialMakesTheContactNew) {
  Apply({nullptr});
  ContactMaterial* old = MaterialOf(0);
  const uint32_t before = shapeB_->material;
  shapeB_->material = before ^ 0xE000u;  // bits 13-15 alone: the same surface
  Apply({old});
  EXPECT_EQ(MaterialOf(0), old);
  shapeB_->material = 7;
  Apply({MaterialOf(0)});
  ASSERT_NE(MaterialOf(0), nullptr);
  // The surface is checked because a replacement material could occupy the pool slot just freed,
  // which would make a pointer comparison meaningless. It sits on side B as long as a_ has the
  // lower id.
  EXPECT_EQ(MaterialOf(0)->surfaceB, 7u);
  EXPECT_EQ(Manifold()->count, 1u);
  EXPECT_EQ(world_.ConstraintCount(9), 1u);
  shapeB_->material = before;
}

TEST_F(StoreFixture, BodiesNotEnabledLoseEverySlot) {
  Apply({nullptr, nullptr});
  ContactMaterial* carried[2] = {MaterialOf(0), MaterialOf(1)};
  a_.flags &= ~kBodyEnabled;
  b_.flags &= ~kBodyEnabled;
  // Two contacts claim existing slots and one is new. With both bodies disabled none of them is
  // kept, yet the manifold itself remains, empty.
  Apply({carried[0], carried[1], nullptr});
  ASSERT_NE(Manifold(), nullptr);
  EXPECT_EQ(Manifold()->count, 0u);
  EXPECT_EQ(Manifold()->mask, 0u);
  EXPECT_EQ(world_.ConstraintCount(9), 0u);
  a_.flags |= kBodyEnabled;
  b_.flags |= kBodyEnabled;
}

// disable is indexed from zero, so entry 2 refuses the last of three contacts and leaves slots 0
// and 1, mask 3. The ignoreA answer shows up as kIgnoreA on the constraints.
class DisableSecond : public ContactListener {
 public:
  void ContactsFound(Body*, Body*, Contact*, uint32_t count, uint8_t disable[15], uint8_t*, uint8_t* ignoreA,
                     uint8_t*) override {
    seen = count;
    disable[2] = 1;
    *ignoreA = 1;
  }
  uint32_t seen = 0;
};

TEST_F(StoreFixture, ListenerDisablesOneContact) {
  DisableSecond listener;
  world_.contactListener = &listener;
  Apply({nullptr, nullptr, nullptr});
  EXPECT_EQ(listener.seen, 0u);  // no island seed: not asked
  // Dropping and adding the pair again discards the first three contacts, so the next record meets
  // an empty manifold.
  cache_->RemovePair(&a_, &b_);
  cache_->AddPair(&a_, &b_);
  // The flag on one of the two bodies is enough for the listener to be asked.
  a_.flags |= kBodyIslandSeed;
  Apply({nullptr, nullptr, nullptr});
  EXPECT_EQ(listener.seen, 3u);
  EXPECT_EQ(Manifold()->count, 2u);
  EXPECT_EQ(Manifold()->mask, 3u);
  EXPECT_NE(MaterialOf(0)->constraint->flags & Constraint::kIgnoreA, 0u);
  // The listener is a local, so the world must let go of it before the fixture's teardown uses the
  // world again.
  world_.contactListener = nullptr;
  a_.flags &= ~kBodyIslandSeed;
}

TEST_F(StoreFixture, ContactsLostAndPairEndReleaseEverything) {
  Apply({nullptr, nullptr});
  ContactStreamHeader lost{};
  lost.type = kRecordContactsLost;
  // A record of this type has no contacts after it; its size is the header alone.
  lost.size = sizeof(ContactStreamHeader);
  lost.a = &a_;
  lost.b = &b_;
  cache_->ApplyContactStream(reinterpret_cast<uint8_t*>(&lost), reinterpret_cast<uint8_t*>(&lost) + sizeof(lost));
  // The pair entry is still there, since Manifold() reads through it; only its manifold has gone.
  EXPECT_EQ(Manifold(), nullptr);
  EXPECT_EQ(world_.ConstraintCount(9), 0u);
  EXPECT_EQ(cache_->Store().Materials().LiveCount(), 0u);
  Apply({nullptr});
  // The bodies are given in the opposite order to the other calls; the pair is found either way.
  EXPECT_TRUE(cache_->RemovePair(&b_, &a_));
  EXPECT_EQ(cache_->Store().Manifolds().LiveCount(), 0u);
  EXPECT_EQ(cache_->Store().Constraints().LiveCount(), 0u);
}

// Enough contacts for three blocks of materials and constraints; releasing
// most of them compacts both pools, and every moved record is found again.
// Inside the collision phase (jobs may be reading materials) a free never
// moves a material; leaving the phase shrinks the pool.
class ContactStoreCompaction : public ::testing::TestWithParam<bool> {};

TEST_P(ContactStoreCompaction, MovedMaterialsAndConstraintsStayReachable) {
  const bool inPhase = GetParam();
  World world(World::Params{});
  auto* sphere = new SphereShape(1.0f);
  std::vector<std::unique_ptr<RigidBody>> bodies;
  const uint32_t pairs = 140;  // 15 contacts each: 2100 records
  // Makes 141 bodies at the same place. The test uses the 140 pairs that body 0 forms with the
  // others.
  for (uint32_t i = 0; i <= pairs; ++i) {
    bodies.push_back(std::make_unique<RigidBody>(At(0, 0, 0), UnitMass()));
    bodies.back()->SetShape(sphere, oMatrix44::Identity());
    Body* one = bodies.back().get();
    world.AddBodies(&one, 1);
  }
  // The bodies hold their own references by now, so the creator's can go.
  sphere->Release();
  auto* cache = static_cast<OverlapPairCache*>(world.GetPairCache());
  world.GetBroadPhase()->UpdatePairs();
  std::vector<uint8_t> bytes(ManifoldRecordBytes(15) + 16);
  auto* header = reinterpret_cast<ContactStreamHeader*>(bytes.data() +
                                                        ((16 - (reinterpret_cast<uintptr_t>(bytes.data()) & 15)) & 15));
  for (uint32_t p = 1; p <= pairs; ++p) {
    PairCacheEntry* entry = cache->FindPair(bodies[0].get(), bodies[p].get());
    ASSERT_NE(entry, nullptr);
    // The buffer is reused for each pair. Clearing it also nulls the carried words, which makes
    // all fifteen contacts new.
    std::memset(static_cast<void*>(header), 0, ManifoldRecordBytes(15));
    header->type = kRecordManifold;
    header->size = static_cast<uint16_t>(ManifoldRecordBytes(15));
    header->a = entry->a;
    header->b = entry->b;
    header->word = 15;
    for (uint32_t i = 0; i < 15; ++i) {
      Contact& c = RecordContacts(header)[i];
      c.shapeA = entry->a->GetShape();
      c.shapeB = entry->b->GetShape();
    }
    cache->Store().ApplyManifold(header);
  }
  ContactStore& store = cache->Store();
  EXPECT_EQ(store.Materials().BlockCount(), 3u);
  EXPECT_EQ(store.Constraints().BlockCount(), 3u);
  EXPECT_EQ(world.ConstraintCount(9), pairs * 15);
  // Release pairs until at most 960 records are live.
  cache->SetCollisionPhase(inPhase);
  EXPECT_EQ(cache->InCollisionPhase(), inPhase);
  // The last pair is not reached by the release loop, so its first material serves as a witness
  // for whether materials move.
  ContactMaterial* first = cache->FindPair(bodies[0].get(), bodies[pairs].get())->manifold->slots[0].carried;
  uint32_t p = 1;
  // Each removal frees 15 records: (2100 - 960) / 15 = 76 pairs go, and p stops at 77.
  while (store.Materials().LiveCount() > 960) {
    ASSERT_TRUE(cache->RemovePair(bodies[0].get(), bodies[p].get()));
    ++p;
  }
  // The surplus block is held back while the phase lasts, and clearing the phase performs the
  // postponed compaction. Outside the phase the frees above have already done it.
  if (inPhase) {
    EXPECT_EQ(store.Materials().BlockCount(), 3u);
    EXPECT_EQ(cache->FindPair(bodies[0].get(), bodies[pairs].get())->manifold->slots[0].carried, first);
    cache->SetCollisionPhase(false);
  }
  EXPECT_FALSE(cache->InCollisionPhase());
  EXPECT_EQ(store.Materials().BlockCount(), 2u);
  EXPECT_EQ(store.Constraints().BlockCount(), 2u);
  EXPECT_EQ(world.ConstraintCount(9), store.Constraints().LiveCount());
  // Continues with the first pair not released: pairs 77 to 140 are 64 manifolds, which accounts
  // for the 960 live records.
  for (; p <= pairs; ++p) {
    PersistentManifold* m = cache->FindPair(bodies[0].get(), bodies[p].get())->manifold;
    ASSERT_NE(m, nullptr);
    for (uint32_t i = 0; i < 15; ++i) {
      ContactMaterial* material = m->slots[i].carried;
      // Asserted before the pointer is followed, so a link into a released block fails here and is
      // not read.
      ASSERT_TRUE(store.Materials().Contains(material));
      EXPECT_EQ(material->slot, &m->slots[i]);
      ASSERT_TRUE(store.Constraints().Contains(material->constraint));
      EXPECT_EQ(material->constraint->contactSlot, &m->slots[i]);
      EXPECT_EQ(material->constraint->world, &world);
    }
  }
  // Bodies leave the world before they drop their shape; the vector then destroys them while the
  // world still exists.
  for (auto& body : bodies) {
    Body* one = body.get();
    world.RemoveBodies(&one, 1);
    body->RemoveShape();
  }
  EXPECT_EQ(world.ConstraintCount(9), 0u);
}

INSTANTIATE_TEST_SUITE_P(CollisionPhase, ContactStoreCompaction, ::testing::Bool());

}  // namespace
