#include "src/core/serialisation/service_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "src/core/serialisation/type_id.h"

namespace {

struct Recorder final : ServiceVisitor {
  void Visit(void* implementation) override { seen.push_back(implementation); }
  std::vector<void*> seen;
};

int gImplementations[64];

TEST(ServiceRegistry, NewestRegistrationIsFoundAndVisitedFirst) {
  ServiceRegistry registry;
  registry.Register(7, &gImplementations[0]);
  registry.Register(8, &gImplementations[1]);
  registry.Register(7, &gImplementations[2]);
  EXPECT_EQ(registry.FindNewest(7), &gImplementations[2]);
  EXPECT_EQ(registry.FindNewest(8), &gImplementations[1]);
  EXPECT_EQ(registry.FindNewest(9), nullptr);

  Recorder recorder;
  EXPECT_EQ(registry.Enumerate(7, &recorder), 2u);
  EXPECT_EQ(recorder.seen, (std::vector<void*>{&gImplementations[2], &gImplementations[0]}));
  EXPECT_EQ(registry.Enumerate(7, nullptr), 2u);
  EXPECT_EQ(registry.Enumerate(9, &recorder), 0u);
}

TEST(ServiceRegistry, BucketSeriesFollowsTheHashMapGrowthRule) {
  const struct { uint32_t from, to; } series[] = {{0, 17}, {10, 17}, {17, 29}, {29, 47}, {47, 71}, {1000, 1511}};
  for (const auto& s : series) EXPECT_EQ(ServiceRegistry::NextBucketCount(s.from), s.to) << s.from;
}

// Growing relinks every node; ids registered several times must still give
// their newest implementation first afterwards.
TEST(ServiceRegistry, GrowthKeepsNewestFirst) {
  ServiceRegistry registry;
  for (int round = 0; round < 3; ++round) {
    for (int id = 0; id < 20; ++id) registry.Register(id * 977, &gImplementations[(id + round * 20) % 64]);
  }
  EXPECT_EQ(registry.Count(), 60u);
  EXPECT_GT(registry.BucketCount(), 60u);  // rebuilt when the count reached the bucket count: 17, 29, 47, 71
  EXPECT_EQ(registry.BucketCount(), 71u);
  for (int id = 0; id < 20; ++id) {
    Recorder recorder;
    ASSERT_EQ(registry.Enumerate(id * 977, &recorder), 3u);
    EXPECT_EQ(recorder.seen[0], &gImplementations[(id + 40) % 64]);
    EXPECT_EQ(recorder.seen[1], &gImplementations[(id + 20) % 64]);
    EXPECT_EQ(recorder.seen[2], &gImplementations[id % 64]);
    EXPECT_EQ(registry.FindNewest(id * 977), &gImplementations[(id + 40) % 64]);
  }
}

// --- Resolver -----------------------------------------------------------------

// An owner in a small hierarchy: its registry, a parent and the global
// registry at the top.
class Owner : public ServiceResolver {
 public:
  Owner(Owner* parent, ServiceRegistry* global) : parents_(this), parent_(parent), global_(global) {}

  const ServiceFinder* OwnRegistry() override { return &registry; }
  const ServiceEnumerator* OwnEnumerator() override { return &registry; }
  const ServiceFinder* ParentsFinder() override { return &parents_; }
  const ServiceFinder* GlobalFinder() override { return global_; }

  ServiceRegistry registry;

 private:
  struct Parents final : ServiceFinder {
    explicit Parents(Owner* ownerObject) : owner(ownerObject) {}
    void* FindNewest(InterfaceId id) const override {
      for (Owner* o = owner->parent_; o != nullptr; o = o->parent_) {
        if (void* p = o->registry.FindNewest(id)) return p;
      }
      return owner->global_->FindNewest(id);
    }
    Owner* owner;
  } parents_;
  Owner* parent_;
  ServiceRegistry* global_;
};

struct ResolverTest : testing::Test {
  ServiceRegistry global;
  Owner root{nullptr, &global};
  Owner child{&root, &global};
};

TEST_F(ResolverTest, ReferencesWaitForTheOwnRegistryToComplete) {
  child.registry.Register(3, &gImplementations[3]);
  ServiceRef early(3);
  child.Resolve(early);
  EXPECT_EQ(early.id, 3);
  EXPECT_EQ(early.pointer, nullptr);
  child.CompleteOwn();
  EXPECT_TRUE(early.IsResolved());
  EXPECT_EQ(early.pointer, &gImplementations[3]);

  ServiceRef late(3);
  child.Resolve(late);
  EXPECT_EQ(late.id, ServiceRef::kResolved);
  EXPECT_EQ(late.pointer, &gImplementations[3]);

  ServiceRef missing(44);
  child.Resolve(missing);
  EXPECT_EQ(missing.id, -1);
  EXPECT_EQ(missing.pointer, nullptr);
}

TEST_F(ResolverTest, SearchOrders) {
  root.registry.Register(1, &gImplementations[10]);
  child.registry.Register(1, &gImplementations[11]);
  global.Register(1, &gImplementations[12]);
  global.Register(2, &gImplementations[13]);
  ServiceRef hierarchy(1), parents(1), fromGlobal(2), own(2);
  child.ResolveInHierarchy(hierarchy);
  child.ResolveInParents(parents);
  child.ResolveInHierarchy(fromGlobal);
  child.Resolve(own);
  EXPECT_FALSE(hierarchy.IsResolved());
  child.CompleteParents();
  EXPECT_EQ(hierarchy.pointer, &gImplementations[11]);  // own registry first
  EXPECT_EQ(parents.pointer, &gImplementations[10]);    // parent before global
  EXPECT_EQ(fromGlobal.pointer, &gImplementations[13]);
  EXPECT_FALSE(own.IsResolved());  // the own list still waits
  EXPECT_TRUE(child.HasOpenBatch());
  child.CompleteOwn();
  EXPECT_TRUE(own.IsResolved());
  EXPECT_EQ(own.pointer, nullptr);
  EXPECT_FALSE(child.HasOpenBatch());  // all three complete: the batch is given back
}

TEST_F(ResolverTest, DestroyingAResolverLeavesPendingReferencesUnresolved) {
  int marker = 0;
  ServiceRef pending(5);
  pending.pointer = &marker;
  {
    Owner temporary(&root, &global);
    temporary.registry.Register(5, &gImplementations[5]);
    temporary.ResolveInParents(pending);
  }
  EXPECT_EQ(pending.id, 5);
  EXPECT_EQ(pending.pointer, &marker);
}

// --- Type ids -------------------------------------------------------------------

TEST(TypeId, FamiliesNumberDenselyFromZero) {
  static TypeIdFamily family;
  EXPECT_EQ(family.Last(), -1);
  TypeId a(family), b(family), c(family);
  EXPECT_EQ(a.Value(), 0);
  EXPECT_EQ(b.Value(), 1);
  EXPECT_EQ(c.Value(), 2);

  std::vector<std::thread> threads;
  std::vector<int32_t> ids(8 * 1000);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) ids[t * 1000 + i] = family.Next();
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::sort(ids.begin(), ids.end());
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], static_cast<int32_t>(i + 3));
}

struct FirstInterface {};
struct SecondInterface {};

TEST(TypeId, EachInterfaceTypeHasOneDistinctId) {
  const int32_t first = InterfaceIdOf<FirstInterface>();
  const int32_t second = InterfaceIdOf<SecondInterface>();
  EXPECT_NE(first, second);
  EXPECT_EQ(InterfaceIdOf<FirstInterface>(), first);
  EXPECT_GE(first, 0);
  EXPECT_LE(std::max(first, second), gInterfaceIdFamily.Last());
}

}  // namespace
