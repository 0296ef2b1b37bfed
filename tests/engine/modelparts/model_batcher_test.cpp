// The model batcher: per-view records that follow the frame's views, items
// of other frames, chunks of 32, bucket growth, start nodes past absent
// nodes and views not prepared this frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/modelparts/model_batcher.h"

namespace {

// Records the calls; parts are node-presence strings ("01": node 0 absent).
class RecordingBatch : public InstancedModelBatch {
 public:
  void Bind(uint64_t view, int32_t mask) override {
    calls.push_back("bind " + std::to_string(view) + " " + std::to_string(mask));
  }
  // The part pointer is read as a C string, so a key that is drawn through this class must be made
  // from one of the presence strings.
  void Begin(const void* part, uint32_t node, uintptr_t value, const void*) override {
    calls.push_back("begin " + std::string(static_cast<const char*>(part)) + " " + std::to_string(node) + " " +
                    std::to_string(value));
  }
  // Only the first entry's tag is noted, which is enough to show where each append starts. The
  // count must be at least 1.
  void AddInstances(const ModelInstanceEntry* e, uint32_t count) override {
    calls.push_back("add " + std::to_string(count) + " first " + std::to_string(e[0].words[0]));
  }
  void End() override { calls.push_back("end"); }
  uint32_t NodeCount(const void* part) const override {
    return static_cast<uint32_t>(std::string(static_cast<const char*>(part)).size());
  }
  // Indexes the string directly, so the node has to stay below NodeCount.
  bool NodePresent(const void* part, uint32_t node) const override {
    return static_cast<const char*>(part)[node] == '1';
  }
  std::vector<std::string> calls;
};

// The tag goes into word 0, where the tests read it back to follow the order of entries.
ModelInstanceEntry Entry(uint32_t n) { return ModelInstanceEntry{{n, 0, 0, 0, 0}}; }

ModelBatchFrameViews Views(uint32_t stamp, std::vector<uint64_t> ids) { return ModelBatchFrameViews{stamp, ids}; }

TEST(ModelBatcherTest, RecordsFollowTheFramesViewCount) {
  ModelBatcher batcher;
  batcher.BeginFrame(Views(1, {10, 20, 30}));
  EXPECT_EQ(batcher.ViewCount(), 3u);
  // Going from three views to one and back to two covers both shrinking and growing. Record 0 must
  // then carry the new view's identity, 40, and not the 10 it had before.
  batcher.BeginFrame(Views(2, {40}));
  EXPECT_EQ(batcher.ViewCount(), 1u);
  EXPECT_EQ(batcher.View(0)->viewIdentity, 40u);
  batcher.BeginFrame(Views(3, {1, 2}));
  EXPECT_EQ(batcher.ViewCount(), 2u);
  EXPECT_EQ(batcher.Stamp(), 3u);
}

TEST(ModelBatcherTest, ItemsOfAnotherFrameOrDisabledAddNothingAndEqualKeysMerge) {
  static const char kPart[] = "1";
  ModelBatcher batcher;
  // The sets borrow the batcher's pools, so they are declared after it and destroyed before it.
  ModelBatchSet a(&batcher.Pools()), b(&batcher.Pools());
  const ModelBatchKey key = ModelBatchKey::Make(kPart, 5, nullptr, 0);
  ASSERT_TRUE(a.Add(key, Entry(1)));
  ASSERT_TRUE(b.Add(key, Entry(2)));
  ASSERT_TRUE(b.Add(ModelBatchKey::Make(kPart, 6, nullptr, 0), Entry(3)));
  // Each item holds an enabled flag, a frame stamp and its sets. The item old is enabled but
  // stamped 6 against the frame's 7, and off has the right stamp but is disabled.
  ModelBatchProducerItem first{true, 7, {&a}}, second{true, 7, {&b}}, old{true, 6, {&a}}, off{false, 7, {&a}};
  ModelBatchFrameViews views = Views(7, {99});
  CombineModelBatchersJob job{&views, {&old, &first, &off, &second}, &batcher, nullptr};
  // One entry from a and two from b make 3. Both rejected items point at a as well, so letting
  // them in would give 5.
  EXPECT_EQ(job.Run(), 3u);
  // The two entries of value 5 share a batch and the entry of value 6 has its own. The job has
  // prepared the view itself, as no BeginFrame comes before it.
  ASSERT_EQ(batcher.View(0)->BatchCount(), 2u);
  EXPECT_EQ(batcher.View(0)->Find(key)->entries, 2u);
  a.Reset();
  b.Reset();
}

TEST(ModelBatcherTest, The33rdEntryStartsASecondChunkAndDrawsInTwoAppends) {
  static const char kPart[] = "0011";  // nodes 0 and 1 absent
  ModelBatcher batcher;
  ModelBatchSet producer(&batcher.Pools());
  const ModelBatchKey key = ModelBatchKey::Make(kPart, 1, nullptr, 0);
  for (uint32_t i = 0; i < 33; ++i) ASSERT_TRUE(producer.Add(key, Entry(i)));
  ModelBatchProducerItem item{true, 1, {&producer}};
  batcher.BeginFrame(Views(1, {5}));
  EXPECT_EQ(batcher.Merge(item), 33u);
  RecordingBatch out;
  // The result is 1 for the single batch, although its entries go out in two appends.
  EXPECT_EQ(batcher.Draw(5, &out), 1u);
  EXPECT_EQ(out.calls,
            (std::vector<std::string>{"bind 5 -1", "begin 0011 2 1", "add 32 first 0", "add 1 first 32", "end"}));
  // A view not prepared this frame emits nothing.
  RecordingBatch none;
  EXPECT_EQ(batcher.Draw(6, &none), 0u);
  EXPECT_TRUE(none.calls.empty());
  producer.Reset();
}

TEST(ModelBatcherTest, SeventeenBucketsGrowToTwentyNineWhenFull) {
  static const char kPart[] = "1";
  ModelBatchPools pools;
  ModelBatchSet set(&pools);
  EXPECT_EQ(set.BucketCount(), 17u);
  for (uint32_t i = 0; i < 16; ++i) set.Add(ModelBatchKey::Make(kPart, i, nullptr, 0), Entry(i));
  EXPECT_EQ(set.BucketCount(), 17u);
  // The 17th key would make as many keys as buckets, and this is where the table grows. Every key
  // must still be found afterwards, since its bucket depends on the table's size.
  set.Add(ModelBatchKey::Make(kPart, 16, nullptr, 0), Entry(16));
  EXPECT_EQ(set.BucketCount(), 29u);
  for (uint32_t i = 0; i < 17; ++i) EXPECT_NE(set.Find(ModelBatchKey::Make(kPart, i, nullptr, 0)), nullptr);
  // Reset returns everything; the next frame reuses the same chunks.
  const uint32_t made = pools.ChunksMade();
  set.Reset();
  for (uint32_t i = 0; i < 17; ++i) set.Add(ModelBatchKey::Make(kPart, i, nullptr, 0), Entry(i));
  // The same 17 keys fit in the chunks given back, so the number made does not move.
  EXPECT_EQ(pools.ChunksMade(), made);
  set.Reset();
}

TEST(ModelBatcherTest, KeysSharingABucketDrawInTheOrderTheyCameAcrossAGrowth) {
  // Three parts whose keys fall in one bucket (equal hashes), then enough
  // other keys to grow the table.
  static const char kA[] = "1", kB[] = "11", kC[] = "111", kOther[] = "1111";
  ModelBatcher batcher;
  batcher.BeginFrame(Views(1, {9}));
  ModelBatchSet* view = batcher.MutableView(0);
  for (const char* part : {kA, kB, kC}) {
    ModelBatchKey key = ModelBatchKey::Make(part, 0, nullptr, 0);
    // The hash is overwritten after Make, so only the rest of the key tells the three parts apart.
    // 34 mod 17 is 0 and 34 mod 29 is 5, so the three also move together when the table grows.
    key.hash = 34;  // bucket 0 of 17
    ModelBatchPools::Batch* batch = ModelBatcher::FindOrAddBatch(view, key);
    ASSERT_NE(batch, nullptr);
    // Asking again for a key returns the batch it already has and makes no second one.
    EXPECT_EQ(ModelBatcher::FindOrAddBatch(view, key), batch);
    // The string lengths 1, 2 and 3 serve as tags that record the order of insertion.
    ASSERT_TRUE(ModelBatcher::AppendInstance(view, batch, Entry(static_cast<uint32_t>(std::strlen(part)))));
  }
  for (uint32_t i = 0; i < 20; ++i) view->Add(ModelBatchKey::Make(kOther, i + 1, nullptr, 0), Entry(0));
  ASSERT_GT(view->BucketCount(), 17u);
  std::vector<uint32_t> order;
  view->ForEach([&](const ModelBatchPools::Batch& b) {
    if (b.key.hash == 34) order.push_back(b.first->entries[0].words[0]);
  });
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3}));
  // A null batch is refused with false.
  EXPECT_FALSE(ModelBatcher::AppendInstance(view, nullptr, Entry(0)));
}

TEST(ModelBatcherTest, MergedBatchesFillTheLastChunkThenOpenNewOnesInOrder) {
  static const char kPart[] = "1";
  struct Case {
    uint32_t first, second;        // entries of two producers of one key
    std::vector<uint32_t> chunks;  // chunk fill after the merge
  } cases[] = {
      {26, 40, {32, 32, 2}}, {32, 32, {32, 32}}, {1, 31, {32}},
      {0, 70, {32, 32, 6}},  {5, 0, {5}},        {70, 45, {32, 32, 32, 19}},
  };
  // Take 26 + 40: the first six of the second producer top the open chunk up to 32, and the other
  // 34 fill one chunk and leave 2 in another. 70 + 45 makes 115, which is three full chunks and
  // 19.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second));
    ModelBatcher batcher;
    ModelBatchSet a(&batcher.Pools()), b(&batcher.Pools());
    const ModelBatchKey key = ModelBatchKey::Make(kPart, 0, nullptr, 0);
    // The count runs on from a into b, so a merge that keeps the order gives entry i the tag i.
    uint32_t n = 0;
    for (uint32_t i = 0; i < c.first; ++i) ASSERT_TRUE(a.Add(key, Entry(n++)));
    for (uint32_t i = 0; i < c.second; ++i) ASSERT_TRUE(b.Add(key, Entry(n++)));
    // The second frame merges into chunks the first frame gave back.
    for (uint32_t frame = 1; frame <= 2; ++frame) {
      SCOPED_TRACE(frame);
      batcher.BeginFrame(Views(frame, {5}));
      std::vector<ModelBatchProducerItem> items;
      if (c.first != 0) items.push_back({true, frame, {&a}});
      if (c.second != 0) items.push_back({true, frame, {&b}});
      uint32_t added = 0;
      for (const auto& item : items) added += batcher.Merge(item);
      // The second frame must reach the same total from the same sets, so a merge has to leave its
      // producers' entries in place.
      EXPECT_EQ(added, c.first + c.second);
      const ModelBatchPools::Batch* merged = batcher.View(0)->Find(key);
      ASSERT_NE(merged, nullptr);
      std::vector<uint32_t> fill, order;
      for (const ModelInstanceChunk* k = merged->first; k != nullptr; k = k->next) {
        fill.push_back(k->count);
        for (uint32_t i = 0; i < k->count; ++i) order.push_back(k->entries[i].words[0]);
      }
      EXPECT_EQ(fill, c.chunks);
      for (uint32_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
      EXPECT_EQ(merged->entries, c.first + c.second);
    }
    batcher.Clear();
    a.Reset();
    b.Reset();
  }
}

TEST(ModelBatcherTest, AChunkPoolThatRunsOutStopsTheEntryWithoutWriting) {
  static const char kPart[] = "1";
  ModelBatcher batcher;
  ModelBatchSet producer(&batcher.Pools());
  const ModelBatchKey key = ModelBatchKey::Make(kPart, 0, nullptr, 0);
  for (uint32_t i = 0; i < 40; ++i) ASSERT_TRUE(producer.Add(key, Entry(i)));  // two chunks
  // The producer already holds its two chunks, so this leaves room for exactly one more.
  batcher.Pools().SetChunkLimit(batcher.Pools().ChunksMade() + 1);
  batcher.BeginFrame(Views(1, {5}));
  ModelBatchProducerItem item{true, 1, {&producer}};
  // 40 entries need two chunks in the view and only one can be had. The first 32 are written, the
  // other 8 are dropped, and the result counts only what was written.
  EXPECT_EQ(batcher.Merge(item), 32u);
  EXPECT_EQ(batcher.View(0)->Find(key)->entries, 32u);
  producer.Reset();
}

}  // namespace
