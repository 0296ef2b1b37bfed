#include "src/core/containers/hash_map.h"
#include "src/core/text/string_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

TEST(HashUInt32Test, KnownValues) {
  struct Case {
    uint32_t key;
    uint32_t hash;
  };
  // Worked out independently from the eight multiply and shift steps.
  const Case cases[] = {
      {0u, 0u}, {1u, 0xAF227BB7u}, {2u, 0x5E54F76Fu}, {0xFFFFFFFFu, 0x047D84DFu}, {0x12345678u, 0x3AF08458u},
  };
  for (const Case& c : cases) EXPECT_EQ(HashUInt32(c.key), c.hash) << std::hex << c.key;
}

TEST(HashTableTest, GrownBucketCountSeries) {
  EXPECT_EQ(oHashTable::GrownBucketCount(0), 17u);
  EXPECT_EQ(oHashTable::GrownBucketCount(10), 17u);  // 15 < 16
  EXPECT_EQ(oHashTable::GrownBucketCount(11), 17u);  // 16 + 1 = 17
  uint32_t buckets = 17;
  const uint32_t series[] = {29, 47, 71, 107, 163, 251, 379, 569, 857, 1289};
  for (uint32_t expected : series) {
    buckets = oHashTable::GrownBucketCount(buckets);
    EXPECT_EQ(buckets, expected);
  }
}

TEST(HashTableTest, IsPrimeByTrialDivision) {
  const std::set<uint32_t> primes = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47};
  for (uint32_t n = 0; n < 50; ++n) EXPECT_EQ(oHashTable::IsPrime(n), primes.count(n) == 1) << n;
  EXPECT_TRUE(oHashTable::IsPrime(65521));
  EXPECT_FALSE(oHashTable::IsPrime(65521u * 3u));
}

// The walk (which leaves a chain where it links back to its slot) meets
// every node once, each findable by its key, and the count agrees.
template <typename Map>
::testing::AssertionResult ChainsAreSound(const Map& map) {
  uint32_t total = 0;
  for (auto* node = map.First(); node != nullptr; node = map.Next(node)) {
    ++total;
    if (map.Find(node->key) != node) return ::testing::AssertionFailure() << "node not found by its key";
  }
  if (total != map.Count()) return ::testing::AssertionFailure() << total << " nodes, count " << map.Count();
  return ::testing::AssertionSuccess();
}

TEST(HashMapTest, StartsWith17SelfPointingBucketsAndRehashesTo29OnThe17thElement) {
  oHashMap<uint32_t, uint32_t> map;
  EXPECT_EQ(map.BucketCount(), 0u);
  EXPECT_EQ(map.Find(3), nullptr);
  for (uint32_t key = 0; key < 16; ++key) map.FindOrInsert(key * 7)->value = key;
  EXPECT_EQ(map.BucketCount(), 17u);
  map.FindOrInsert(1000);
  EXPECT_EQ(map.Count(), 17u);
  EXPECT_EQ(map.BucketCount(), 29u);
  for (uint32_t key = 0; key < 16; ++key) {
    ASSERT_NE(map.Find(key * 7), nullptr);
    EXPECT_EQ(map.Find(key * 7)->value, key);
  }
  // Then 47 when the count reaches 29, 71 at 47.
  uint32_t key = 2000;
  while (map.Count() < 29) map.FindOrInsert(key++);
  EXPECT_EQ(map.BucketCount(), 47u);
  while (map.Count() < 47) map.FindOrInsert(key++);
  EXPECT_EQ(map.BucketCount(), 71u);
  EXPECT_TRUE(ChainsAreSound(map));
}

TEST(HashMapTest, FindOrInsertZeroesANewValueAndReturnsAnExistingNode) {
  struct Value {
    uint32_t words[7];
  };
  oHashMap<uint32_t, Value> map;
  auto* node = map.FindOrInsert(42);
  ASSERT_NE(node, nullptr);
  for (uint32_t word : node->value.words) EXPECT_EQ(word, 0u);
  node->value.words[3] = 9;
  EXPECT_EQ(map.FindOrInsert(42), node);
  EXPECT_EQ(map.Count(), 1u);
  // The insert form keeps an existing value.
  auto result = map.Insert(42, Value{{1, 1, 1, 1, 1, 1, 1}});
  EXPECT_FALSE(result.inserted);
  EXPECT_EQ(result.node, node);
  EXPECT_EQ(node->value.words[3], 9u);
}

TEST(HashMapTest, NewNodesGoAtTheEndOfTheirChain) {
  oHashMap<uint32_t, int> map;
  // Keys that share bucket 0 of 17: find them by their hash.
  std::vector<uint32_t> sameBucket;
  for (uint32_t k = 1; sameBucket.size() < 4; ++k) {
    if (HashUInt32(k) % 17 == HashUInt32(0) % 17) sameBucket.push_back(k);
  }
  for (uint32_t k : sameBucket) map.FindOrInsert(k);
  std::vector<uint32_t> order;
  for (auto* node = map.First(); node != nullptr; node = map.Next(node)) order.push_back(node->key);
  EXPECT_EQ(order, sameBucket);
}

TEST(HashSetTest, EraseAnswersOneWhenRemovedAndZeroWhenAbsent) {
  oHashSet<uint32_t> set;
  EXPECT_EQ(set.Erase(5), 0u);  // no buckets yet
  for (uint32_t k = 0; k < 100; ++k) EXPECT_TRUE(set.FindOrInsert(k).inserted);
  EXPECT_FALSE(set.FindOrInsert(50).inserted);
  for (uint32_t k = 0; k < 100; k += 3) EXPECT_EQ(set.Erase(k), 1u);
  EXPECT_EQ(set.Erase(3), 0u);
  EXPECT_EQ(set.Erase(1000), 0u);
  EXPECT_EQ(set.Count(), 66u);
  for (uint32_t k = 0; k < 100; ++k) EXPECT_EQ(set.Find(k) != nullptr, k % 3 != 0) << k;
  EXPECT_TRUE(ChainsAreSound(set));
}

TEST(HashMapTest, ExplicitRehashKeepsEveryNode) {
  oHashMap<uint32_t, uint32_t> map;
  for (uint32_t k = 0; k < 40; ++k) map.FindOrInsert(k)->value = k + 1;
  ASSERT_TRUE(map.Rehash(101));
  EXPECT_EQ(map.BucketCount(), 101u);
  for (uint32_t k = 0; k < 40; ++k) EXPECT_EQ(map.Find(k)->value, k + 1);
  ASSERT_TRUE(map.Rehash(3));  // a load above 1 is allowed when asked for
  for (uint32_t k = 0; k < 40; ++k) EXPECT_EQ(map.Find(k)->value, k + 1);
  EXPECT_TRUE(ChainsAreSound(map));
}

// Erasing a key's node only when the node is the one meant: a node of
// another value stays, an absent key removes nothing.
TEST(HashMapTest, EraseFirstRemovesTheKeysNodeOnlyWhenItMatches) {
  oHashMap<uint64_t, uint32_t> map;
  for (uint64_t k = 0; k < 40; ++k) map.FindOrInsert(k)->value = static_cast<uint32_t>(k * 10);
  const auto valueIs = [](uint32_t value) { return [value](const auto& node) { return node.value == value; }; };
  EXPECT_EQ(map.EraseFirst(7, valueIs(71)), 0u);
  EXPECT_NE(map.Find(7), nullptr);
  EXPECT_EQ(map.EraseFirst(7, valueIs(70)), 1u);
  EXPECT_EQ(map.Find(7), nullptr);
  EXPECT_EQ(map.EraseFirst(7, valueIs(70)), 0u);
  EXPECT_EQ(map.EraseFirst(400, valueIs(0)), 0u);
  EXPECT_EQ(map.Count(), 39u);
  EXPECT_TRUE(ChainsAreSound(map));
}

// A large table is rehashed through its gathered nodes; its chains must
// come out as the small tables' list gives them: each new chain holds its
// nodes in the order of the walk before the rehash (callers see that order
// when they walk the table).
TEST(HashMapTest, ALargeTablesRehashKeepsEveryNodeInTheWalksOrder) {
  oHashMap<uint64_t, uint32_t> map;
  const uint32_t count = 3 * oHashTable::kGatherFrom;
  for (uint32_t k = 0; k < count; ++k) map.FindOrInsert(uint64_t{k} * 7919u + 3u)->value = k;
  for (const uint32_t buckets : {20011u, 1009u}) {  // a load of 1 or less, and well above
    std::vector<uint64_t> before;
    for (auto* node = map.First(); node != nullptr; node = map.Next(node)) before.push_back(node->key);
    ASSERT_TRUE(map.Rehash(buckets));
    std::vector<std::vector<uint64_t>> expected(buckets);
    for (const uint64_t key : before) expected[oHashTraits<uint64_t>::Hash(key) % buckets].push_back(key);
    std::vector<uint64_t> walk, model;
    for (auto* node = map.First(); node != nullptr; node = map.Next(node)) walk.push_back(node->key);
    for (const auto& chain : expected) model.insert(model.end(), chain.begin(), chain.end());
    EXPECT_EQ(walk, model) << buckets;
    EXPECT_EQ(map.Count(), count);
    EXPECT_TRUE(ChainsAreSound(map));
  }
  for (uint32_t k = 0; k < count; ++k) ASSERT_EQ(map.Find(uint64_t{k} * 7919u + 3u)->value, k);
}

TEST(StringHashMapTest, KeysAreHashedWithDjb2AndReleasedOnClear) {
  oStringA key("shared key");
  oHashMap<oStringA, int> map;
  map.FindOrInsert(key)->value = 1;
  map.FindOrInsert("other")->value = 2;
  EXPECT_TRUE(map.Find(key)->key.SharesBufferWith(key));
  // Found through a different buffer with the same text.
  ASSERT_NE(map.Find(oStringA("shared key")), nullptr);
  EXPECT_EQ(map.Find(oStringA("SHARED KEY")), nullptr);
  const uint32_t buckets = map.BucketCount();
  map.ClearReleasingKeys();
  EXPECT_EQ(map.Count(), 0u);
  EXPECT_EQ(map.BucketCount(), buckets);
  EXPECT_EQ(map.First(), nullptr);
  // The map's reference is gone: the key is the buffer's only holder.
  char* before = key.Data();
  key.MakeUnique();
  EXPECT_EQ(key.Data(), before);
}

TEST(StringHashMapTest, AssignCopiesEveryNodeSharingKeys) {
  oHashMap<oStringA, int> source;
  for (int i = 0; i < 40; ++i) source.FindOrInsert(oStringA::FromFormat("name%d", i))->value = i;
  oHashMap<oStringA, int> target;
  target.FindOrInsert("stale")->value = -1;
  ASSERT_TRUE(target.Assign(source));
  EXPECT_EQ(target.Count(), 40u);
  EXPECT_EQ(target.Find("stale"), nullptr);
  for (auto* node = source.First(); node != nullptr; node = source.Next(node)) {
    auto* copy = target.Find(node->key);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->value, node->value);
    EXPECT_TRUE(copy->key.SharesBufferWith(node->key));
  }
  // Grown by the rule on the way: 17 -> 29 -> 47.
  EXPECT_EQ(target.BucketCount(), 47u);
}

TEST(CStringSetTest, FindOrInsertNoCaseReturnsTheExistingNode) {
  oCStringNoCaseSet set;
  const char* upper = "FOO";
  auto first = set.FindOrInsert(upper);
  EXPECT_TRUE(first.inserted);
  auto second = set.FindOrInsert("Foo");
  EXPECT_FALSE(second.inserted);
  EXPECT_EQ(second.node, first.node);
  EXPECT_EQ(second.node->key, upper);  // the text is not copied
  EXPECT_EQ(set.Count(), 1u);
  EXPECT_TRUE(set.FindOrInsert("foo2").inserted);
}

TEST(HashMapTest, WalkVisitsBucketsInArrayOrder) {
  oHashMap<uint32_t, int> map;
  for (uint32_t k = 0; k < 16; ++k) map.FindOrInsert(k);
  uint32_t lastBucket = 0;
  uint32_t visited = 0;
  for (auto* node = map.First(); node != nullptr; node = map.Next(node)) {
    const uint32_t bucket = HashUInt32(node->key) % map.BucketCount();
    EXPECT_GE(bucket, lastBucket);
    lastBucket = bucket;
    ++visited;
  }
  EXPECT_EQ(visited, 16u);
}

// Keys whose traits keep the hash in the node. The hash is chosen by the
// test: keys below 1000 share one hash (so the stored hash cannot tell them
// apart and the keys must be compared), the rest hash to themselves.
struct CountedKeyTraits {
  static constexpr bool kStoresHash = true;
  static uint32_t Hash(uint32_t key) {
    ++hashes;
    return key < 1000 ? 7u : key;
  }
  static bool Equal(uint32_t a, uint32_t b) {
    ++compares;
    return a == b;
  }
  static inline int hashes = 0;
  static inline int compares = 0;
};

TEST(HashMapTest, StoredHashesAreComparedBeforeKeysAndReusedByRehash) {
  oHashMap<uint32_t, uint32_t, CountedKeyTraits> map;
  // Four keys of one bucket of 17 with distinct hashes, and three keys
  // sharing one hash in another bucket.
  const uint32_t chain[] = {1007, 1024, 1041, 1058, 1, 2, 3};
  for (uint32_t key : chain) map.FindOrInsert(key)->value = key * 10;
  struct Case {
    uint32_t key;
    bool found;
    int compares;  // only nodes of the same hash are compared
  };
  const Case cases[] = {{1058, true, 1}, {1075, false, 0}, {3, true, 3}, {4, false, 3}, {1, true, 1}};
  for (const Case& c : cases) {
    CountedKeyTraits::compares = 0;
    auto* node = map.Find(c.key);
    EXPECT_EQ(node != nullptr, c.found) << c.key;
    if (node != nullptr) {
      EXPECT_EQ(node->value, c.key * 10);
    }
    EXPECT_EQ(CountedKeyTraits::compares, c.compares) << c.key;
  }
  // Growth re-links every node by its stored hash, without hashing again.
  CountedKeyTraits::hashes = 0;
  for (uint32_t key = 2000; key < 2020; ++key) map.FindOrInsert(key)->value = key * 10;
  EXPECT_EQ(CountedKeyTraits::hashes, 20);
  EXPECT_GT(map.BucketCount(), 17u);
  for (uint32_t key : chain) ASSERT_EQ(map.Find(key)->value, key * 10) << key;
  EXPECT_EQ(map.Erase(2), 1u);
  EXPECT_EQ(map.Find(2), nullptr);
  EXPECT_EQ(map.Find(3)->value, 30u);
}

TEST(HashMapTest, AKnownHashPlacesAKeyWithoutHashingItAgain) {
  oHashMap<uint32_t, uint32_t, CountedKeyTraits> from;
  for (uint32_t key : {1, 2, 1500, 1517}) from.Insert(key, key * 10);
  oHashMap<uint32_t, uint32_t, CountedKeyTraits> to;
  to.Insert(2, 99);
  CountedKeyTraits::hashes = 0;
  for (auto* node = from.First(); node != nullptr; node = from.Next(node)) {
    const auto slot = to.InsertHashed(node->key, decltype(from)::NodeHash(node), node->value);
    ASSERT_NE(slot.node, nullptr);
    // A key already present keeps its node and value.
    EXPECT_EQ(slot.inserted, node->key != 2) << node->key;
  }
  EXPECT_EQ(CountedKeyTraits::hashes, 0);
  // Found by their own hashes afterwards.
  const uint32_t expected[][2] = {{1, 10}, {2, 99}, {1500, 15000}, {1517, 15170}};
  for (const auto& [key, value] : expected) {
    ASSERT_NE(to.Find(key), nullptr) << key;
    EXPECT_EQ(to.Find(key)->value, value) << key;
  }
}

TEST(HashMapTest, EraseIfRemovesTheChosenNodesOfEveryChainInOneWalk) {
  oHashMap<uint32_t, uint32_t, CountedKeyTraits> map;
  // Keys below 1000 share one chain; the others spread.
  for (uint32_t key : {1, 2, 3, 4, 1001, 1002, 1018, 1035}) map.Insert(key, key);
  struct Case {
    const char* name;
    bool (*remove)(uint32_t key);
    std::vector<uint32_t> left;
  };
  const Case cases[] = {
      {"nothing", [](uint32_t) { return false; }, {1, 2, 3, 4, 1001, 1002, 1018, 1035}},
      // The head, a middle and the tail of the shared chain, and a chain's
      // only node.
      {"odd", [](uint32_t key) { return key % 2 == 1; }, {2, 4, 1002, 1018}},
      {"every", [](uint32_t) { return true; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t before = map.Count();
    const uint32_t removed = map.EraseIf([&c](const auto& node) { return c.remove(node.key); });
    EXPECT_EQ(removed, before - static_cast<uint32_t>(c.left.size()));
    EXPECT_EQ(map.Count(), c.left.size());
    std::vector<uint32_t> walked;
    for (auto* node = map.First(); node != nullptr; node = map.Next(node)) walked.push_back(node->key);
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, c.left);
    for (uint32_t key : c.left) EXPECT_NE(map.Find(key), nullptr) << key;
  }
  // The buckets stay usable.
  map.Insert(7, 70);
  EXPECT_EQ(map.Find(7)->value, 70u);
}

}  // namespace

// A node source that hands out heap memory and keeps what is out.
struct CountingNodes {
  std::set<void*>* out = nullptr;
  uint32_t refuseAfter = 1000;
  void* Alloc(size_t size) {
    if (out->size() >= refuseAfter) return nullptr;
    void* node = oHashHeapNodes::Alloc(size);
    out->insert(node);
    return node;
  }
  void Free(void* node) {
    EXPECT_EQ(out->erase(node), 1u) << "a node freed that the source never gave";
    oHashHeapNodes::Free(node);
  }
};

TEST(HashMapTest, EveryNodeComesFromAndGoesBackToTheTablesNodeSource) {
  std::set<void*> out;
  {
    oHashMap<uint32_t, int, oHashTraits<uint32_t>, CountingNodes> map;
    map.Nodes().out = &out;
    for (uint32_t k = 0; k < 40; ++k) map.Insert(k, static_cast<int>(k));  // past a rehash
    EXPECT_EQ(out.size(), 40u);
    EXPECT_EQ(map.Erase(7), 1u);
    EXPECT_EQ(out.size(), 39u);
    map.ClearNodes();
    EXPECT_TRUE(out.empty());

    oHashMap<uint32_t, int, oHashTraits<uint32_t>, CountingNodes> copy;
    copy.Nodes().out = &out;
    map.FindOrInsert(1);
    map.FindOrInsert(2);
    EXPECT_TRUE(copy.Assign(map));
    EXPECT_EQ(out.size(), 4u);
    // A source with nothing left: the insertion answers no node and the
    // map stays as it was.
    copy.Nodes().refuseAfter = 4;
    EXPECT_EQ(copy.Insert(3, 3).node, nullptr);
    EXPECT_EQ(copy.Count(), 2u);
    EXPECT_EQ(copy.Find(3), nullptr);
  }
  // The destructors gave back the rest.
  EXPECT_TRUE(out.empty());
}
