#include "engine/physics/pair_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/grid_broad_phase.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "tests/engine/physics/physics_test_support.h"

using namespace oPhysics;
using physics_test::At;
using physics_test::UnitMass;

namespace {

// A cache that notes the manifolds it releases and the manifold records it
// is handed, with manifolds made up from fixed addresses.
class NotingCache : public OverlapPairCache {
 public:
  NotingCache() : OverlapPairCache(nullptr) {}
  void GiveManifold(Body* a, Body* b) { FindPair(a, b)->manifold = Fake(); }
  static PersistentManifold* Fake() {
    static int storage;
    return reinterpret_cast<PersistentManifold*>(&storage);
  }
  std::vector<PersistentManifold*> released;
  std::vector<uint32_t> manifoldRecords;

 protected:
  void ReleaseManifold(PersistentManifold* manifold) override { released.push_back(manifold); }
  void ApplyManifold(ContactStreamHeader* record) override { manifoldRecords.push_back(record->word); }
};

enum BodyKind { kDynamic, kDisabled, kSeedDisabled, kKinematic, kSensor };

std::unique_ptr<Body> Make(BodyKind kind) {
  std::unique_ptr<Body> body;
  switch (kind) {
    case kKinematic:
      body = std::make_unique<BodyKind1>(At(0, 0, 0));
      break;
    case kSensor:
      body = std::make_unique<BodyKind2>(At(0, 0, 0));
      break;
    default:
      body = std::make_unique<RigidBody>(At(0, 0, 0), UnitMass());
      if (kind != kDynamic) body->flags &= ~kBodyEnabled;
      if (kind == kSeedDisabled) body->flags |= kBodyIslandSeed;
      break;
  }
  return body;
}

TEST(PairCache, WhichMotionTypesPair) {
  struct Case {
    BodyKind a, b;
    bool pairs;
  };
  const Case cases[] = {
      {kKinematic, kKinematic, false}, {kKinematic, kDisabled, true},    {kDisabled, kKinematic, true},
      {kDisabled, kDisabled, false},   {kDisabled, kSeedDisabled, true}, {kSeedDisabled, kDisabled, true},
      {kDynamic, kDisabled, true},     {kSensor, kKinematic, true},      {kSensor, kSensor, true},
      {kDisabled, kSensor, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
    NotingCache cache;
    auto a = Make(c.a);
    auto b = Make(c.b);
    EXPECT_EQ(cache.AddPair(a.get(), b.get()), c.pairs);
    EXPECT_EQ(cache.PairCount(), c.pairs ? 1u : 0u);
    EXPECT_FALSE(cache.AddPair(b.get(), a.get()));  // present, or refused again
    if (c.pairs) {
      PairCacheEntry* entry = cache.FindPair(b.get(), a.get());
      ASSERT_NE(entry, nullptr);
      EXPECT_LT(entry->a->Id(), entry->b->Id());
      EXPECT_TRUE(cache.RemovePair(b.get(), a.get()));
    }
    EXPECT_FALSE(cache.RemovePair(a.get(), b.get()));
  }
}

TEST(PairCache, ExceptionsRemoveOverlapsAndCountTheirUses) {
  NotingCache cache;
  auto a = Make(kDynamic);
  auto b = Make(kDynamic);
  ASSERT_TRUE(cache.AddPair(a.get(), b.get()));
  cache.GiveManifold(a.get(), b.get());
  cache.AddException(b.get(), a.get());
  EXPECT_EQ(cache.PairCount(), 0u);
  EXPECT_EQ(cache.ExceptionCount(), 1u);
  ASSERT_EQ(cache.released.size(), 1u);
  EXPECT_EQ(cache.released[0], NotingCache::Fake());
  EXPECT_FALSE(cache.AddPair(a.get(), b.get()));
  EXPECT_FALSE(cache.RemovePair(a.get(), b.get()));  // an exception is not an overlap pair
  cache.AddException(a.get(), b.get());
  cache.RemoveException(a.get(), b.get());
  EXPECT_FALSE(cache.AddPair(a.get(), b.get()));
  cache.RemoveException(b.get(), a.get());
  EXPECT_EQ(cache.ExceptionCount(), 0u);
  EXPECT_EQ(cache.FindPair(a.get(), b.get()), nullptr);
  EXPECT_TRUE(cache.AddPair(a.get(), b.get()));
  cache.RemoveException(a.get(), b.get());  // absent as an exception: nothing
  EXPECT_EQ(cache.PairCount(), 1u);
}

// Many pairs and exceptions, some removed from the middle: every survivor
// is found, the growth doubles the table once the two parts fill it.
TEST(PairCache, GrowsPastItsFirstCapacityAndKeepsEveryPair) {
  NotingCache cache;
  std::vector<std::unique_ptr<Body>> bodies;
  for (int i = 0; i < 200; ++i) bodies.push_back(Make(kDynamic));
  struct MadePair {
    Body* a;
    Body* b;
    bool exception;
  };
  std::vector<MadePair> made;
  uint32_t n = 0;
  for (size_t i = 0; i < bodies.size() && n < OverlapPairCache::kInitialCapacity; ++i) {
    for (size_t j = i + 1; j < bodies.size() && n < OverlapPairCache::kInitialCapacity; ++j, ++n) {
      const bool exception = n % 7 == 0;
      if (exception) {
        cache.AddException(bodies[i].get(), bodies[j].get());
      } else {
        ASSERT_TRUE(cache.AddPair(bodies[i].get(), bodies[j].get()));
      }
      made.push_back({bodies[i].get(), bodies[j].get(), exception});
    }
  }
  EXPECT_EQ(cache.Capacity(), 16384u);
  ASSERT_TRUE(cache.AddPair(bodies[198].get(), bodies[199].get()));
  EXPECT_EQ(cache.Capacity(), 32768u);
  for (size_t k = 0; k < made.size(); k += 3) {
    if (made[k].exception) {
      cache.RemoveException(made[k].a, made[k].b);
    } else {
      ASSERT_TRUE(cache.RemovePair(made[k].a, made[k].b));
    }
  }
  for (size_t k = 0; k < made.size(); ++k) {
    PairCacheEntry* entry = cache.FindPair(made[k].b, made[k].a);
    if (k % 3 == 0) {
      EXPECT_EQ(entry, nullptr) << k;
    } else {
      ASSERT_NE(entry, nullptr) << k;
      EXPECT_EQ(cache.IsException(entry), made[k].exception) << k;
    }
  }
  for (uint32_t i = 0; i < cache.PairCount(); ++i)
    EXPECT_EQ(cache.FindPair(cache.PairAt(i)->a, cache.PairAt(i)->b), cache.PairAt(i));
}

class SensorNotes : public SensorListener {
 public:
  void OverlapBegan(Body* sensor, Body* partner) override { notes.push_back({true, sensor, partner}); }
  void OverlapEnded(Body* sensor, Body* partner) override { notes.push_back({false, sensor, partner}); }
  struct Note {
    bool began;
    Body* sensor;
    Body* partner;
  };
  std::vector<Note> notes;
};

TEST(SensorOverlap, TwoChildrenBeginOnceAndEndOnce) {
  BodyKind2 sensor(At(0, 0, 0));
  SensorNotes listener;
  sensor.overlapListener = &listener;
  auto compound = Make(kDynamic);
  UpdateSensorOverlapSides(compound.get(), &sensor, 0, true);
  UpdateSensorOverlapSides(&sensor, compound.get(), 1, true);
  UpdateSensorOverlapSides(&sensor, compound.get(), 1, true);
  ASSERT_EQ(listener.notes.size(), 1u);
  EXPECT_TRUE(listener.notes[0].began);
  EXPECT_EQ(listener.notes[0].sensor, &sensor);
  EXPECT_EQ(listener.notes[0].partner, compound.get());
  UpdateSensorOverlapSides(&sensor, compound.get(), 0, false);
  UpdateSensorOverlapSides(&sensor, compound.get(), 5, false);  // never touching: nothing
  EXPECT_EQ(listener.notes.size(), 1u);
  EXPECT_TRUE(sensor.IsOverlapping(compound.get()));
  UpdateSensorOverlapSides(&sensor, compound.get(), 1, false);
  ASSERT_EQ(listener.notes.size(), 2u);
  EXPECT_FALSE(listener.notes[1].began);
  EXPECT_FALSE(sensor.IsOverlapping(compound.get()));
  UpdateSensorOverlapSides(&sensor, compound.get(), 1, false);
  EXPECT_EQ(listener.notes.size(), 2u);
}

TEST(SensorOverlap, TwoSensorsTellBothListeners) {
  BodyKind2 s1(At(0, 0, 0));
  BodyKind2 s2(At(0, 0, 0));
  SensorNotes l1, l2;
  s1.overlapListener = &l1;
  s2.overlapListener = &l2;
  NotingCache cache;
  ASSERT_TRUE(cache.AddPair(&s1, &s2));
  UpdateSensorOverlap(&s1, &s2, true);
  ASSERT_EQ(l1.notes.size(), 1u);
  ASSERT_EQ(l2.notes.size(), 1u);
  EXPECT_EQ(l2.notes[0].sensor, &s2);
  EXPECT_EQ(l2.notes[0].partner, &s1);
  EXPECT_TRUE(s2.IsOverlapping(&s1));
  // The pair's end ends the overlap on both sides.
  EXPECT_TRUE(cache.RemovePair(&s2, &s1));
  ASSERT_EQ(l1.notes.size(), 2u);
  ASSERT_EQ(l2.notes.size(), 2u);
  EXPECT_FALSE(l1.notes[1].began);
  EXPECT_FALSE(s1.IsOverlapping(&s2));
  EXPECT_FALSE(s2.IsOverlapping(&s1));
  EXPECT_TRUE(cache.released.empty());
}

class StreamBuilder {
 public:
  void Add(uint16_t type, Body* a, Body* b, uint32_t word, uint16_t extra = 0) {
    ContactStreamHeader h{};
    h.type = type;
    h.size = static_cast<uint16_t>(sizeof(ContactStreamHeader) + extra);
    h.a = a;
    h.b = b;
    h.word = word;
    const size_t at = bytes.size();
    bytes.resize(at + h.size, 0);
    std::memcpy(bytes.data() + at, &h, sizeof(h));
  }
  std::vector<uint8_t> bytes;
};

TEST(ContactStreamReplay, RecordsActOnTheCache) {
  NotingCache cache;
  auto a = Make(kDynamic);
  auto b = Make(kDynamic);
  auto c = Make(kDynamic);
  BodyKind2 sensor(At(0, 0, 0));
  SensorNotes listener;
  sensor.overlapListener = &listener;
  ASSERT_TRUE(cache.AddPair(a.get(), b.get()));
  ASSERT_TRUE(cache.AddPair(a.get(), c.get()));
  ASSERT_TRUE(cache.AddPair(a.get(), &sensor));
  cache.GiveManifold(a.get(), c.get());
  StreamBuilder stream;
  stream.Add(kRecordManifold, a.get(), c.get(), 2, 160);
  stream.Add(kRecordPairFiltered, b.get(), a.get(), 0);
  stream.Add(kRecordContactsLost, a.get(), c.get(), 0);
  stream.Add(kRecordOverlapResult, &sensor, a.get(), 1);
  stream.Add(kRecordOverlapResult, a.get(), &sensor, 1);
  stream.Add(kRecordOverlapResult, &sensor, a.get(), 0);
  cache.ApplyContactStream(stream.bytes.data(), stream.bytes.data() + stream.bytes.size());
  EXPECT_EQ(cache.manifoldRecords, std::vector<uint32_t>{2});
  EXPECT_EQ(cache.FindPair(a.get(), b.get()), nullptr);
  ASSERT_NE(cache.FindPair(a.get(), c.get()), nullptr);
  EXPECT_EQ(cache.FindPair(a.get(), c.get())->manifold, nullptr);
  EXPECT_EQ(cache.released.size(), 1u);
  ASSERT_EQ(listener.notes.size(), 2u);
  EXPECT_TRUE(listener.notes[0].began);
  EXPECT_FALSE(listener.notes[1].began);
  // A filtered pair stays away while the grid keeps it (no new start).
  EXPECT_EQ(cache.PairCount(), 2u);
}

TEST(ContactStreamReplay, MalformedRecordsStopTheReplay) {
  NotingCache cache;
  auto a = Make(kDynamic);
  auto b = Make(kDynamic);
  ASSERT_TRUE(cache.AddPair(a.get(), b.get()));
  StreamBuilder stream;
  stream.Add(kRecordManifold, a.get(), b.get(), 9, 40);
  ContactStreamHeader h;
  std::memcpy(&h, stream.bytes.data(), sizeof(h));
  h.size = 4;  // shorter than a header
  std::vector<uint8_t> bad(stream.bytes);
  std::memcpy(bad.data(), &h, sizeof(h));
  cache.ApplyContactStream(bad.data(), bad.data() + bad.size());
  h.size = static_cast<uint16_t>(bad.size() + 16);  // past the end
  std::memcpy(bad.data(), &h, sizeof(h));
  cache.ApplyContactStream(bad.data(), bad.data() + bad.size());
  cache.ApplyContactStream(stream.bytes.data(), stream.bytes.data() + 8);  // cut header
  EXPECT_TRUE(cache.manifoldRecords.empty());
  EXPECT_EQ(cache.PairCount(), 1u);
}

// The world's own broad phase and pair cache together: overlapping bodies
// pair at the grid update, an exception parts them, and they pair again
// once the exception is gone and the body is re-inserted.
TEST(PairCacheInWorld, GridEventsAndExceptions) {
  World world(World::Params{});
  auto* box = new BoxShape(oVector4(1, 1, 1));
  RigidBody a(At(0, 0, 0), UnitMass());
  RigidBody b(At(0.5f, 0, 0), UnitMass());
  RigidBody far(At(100, 0, 0), UnitMass());
  for (RigidBody* r : {&a, &b, &far}) r->SetShape(box, oMatrix44::Identity());
  box->Release();
  Body* all[] = {&a, &b, &far};
  world.AddBodies(all, 3);
  auto* cache = static_cast<OverlapPairCache*>(world.GetPairCache());
  world.GetBroadPhase()->UpdatePairs();
  EXPECT_EQ(cache->PairCount(), 1u);
  EXPECT_NE(cache->FindPair(&a, &b), nullptr);
  a.AddCollisionException(&b);
  EXPECT_EQ(cache->PairCount(), 0u);
  a.GetMotionState();
  world.GetBroadPhase()->UpdatePairs();
  EXPECT_EQ(cache->PairCount(), 0u);
  a.RemoveCollisionException(&b);
  world.GetBroadPhase()->UpdatePairs();
  EXPECT_EQ(cache->PairCount(), 1u);
  world.RemoveBodies(all, 3);
  EXPECT_EQ(cache->PairCount(), 0u);
  for (RigidBody* r : {&a, &b, &far}) r->RemoveShape();
}

}  // namespace
