// ModelBatcher: merges the instance records that many producers (combined
// models, rig parts) collected this frame into one set of batches per
// view, keyed by model part and draw settings, so that each batch is drawn
// with one instanced draw. CombineModelBatchersJob merges; Draw hands a
// view's batches to an instanced batch.
//
// A batch holds its five-word instance records in chunks of 32. Batch sets
// are hash sets of 17 buckets at first that grow to the next prime above
// one and a half times their size when full. Batches and chunks come from
// pools reused every frame (memory is kept until the batcher goes).
//
// Threads: the merge runs on a worker (its optional lock serialises merges
// into one batcher); drawing runs in the render submission after the
// frame's merge. A producer's sets belong to the producer.
// Bad input: an item that is disabled or whose stamp is not the batcher's
// frame adds nothing; Draw for a view not prepared this frame emits nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The five 32-bit words of one instance (position and a 16-bit orientation
// quaternion, as the instanced renderer takes them).
struct ModelInstanceEntry {
  uint32_t words[5];
};
static_assert(sizeof(ModelInstanceEntry) == 20);

struct ModelBatchKey {
  const void* part = nullptr;  // the model part
  uintptr_t drawValue = 0;
  const void* drawPointer = nullptr;
  uint32_t startNode = 0;
  uint32_t hash = 0;
  // When set, draw values compare through it (two render states with equal
  // material instances draw alike); else the words compare.
  bool (*sameDrawValue)(uintptr_t a, uintptr_t b) = nullptr;

  bool operator==(const ModelBatchKey& o) const {
    if (part != o.part || drawPointer != o.drawPointer || startNode != o.startNode || hash != o.hash) return false;
    if (drawValue == o.drawValue) return true;
    return sameDrawValue != nullptr && sameDrawValue == o.sameDrawValue && sameDrawValue(drawValue, o.drawValue);
  }
  // The key with its hash over the other four words.
  static ModelBatchKey Make(const void* part, uintptr_t drawValue, const void* drawPointer, uint32_t startNode);
};

// The entries come first and fill ten whole cache lines, so that a merge
// copies from and into line-aligned storage.
struct alignas(64) ModelInstanceChunk {
  static constexpr uint32_t kEntries = 32;
  ModelInstanceEntry entries[kEntries];
  ModelInstanceChunk* next = nullptr;
  uint32_t count = 0;
};
static_assert(sizeof(ModelInstanceEntry) * ModelInstanceChunk::kEntries % 64 == 0);

// Pools of batch records and chunks, reused frame after frame.
class ModelBatchPools {
 public:
  struct Batch {
    Batch* nextInBucket = nullptr;
    ModelBatchKey key;
    ModelInstanceChunk* first = nullptr;
    ModelInstanceChunk* last = nullptr;
    uint32_t entries = 0;
  };

  ModelBatchPools() = default;
  ModelBatchPools(const ModelBatchPools&) = delete;
  ModelBatchPools& operator=(const ModelBatchPools&) = delete;
  ~ModelBatchPools();

  // Null when no memory is left (or the pool's limit is reached).
  Batch* NewBatch(const ModelBatchKey& key);
  ModelInstanceChunk* NewChunk();
  // Fresh chunks one after another under one hold of the pools' lock
  // (Take answers null when no memory is left).
  class ChunkSource {
   public:
    explicit ChunkSource(ModelBatchPools* pools) : pools_(pools), hold_(pools->lock_) {}
    ModelInstanceChunk* Take() { return pools_->TakeChunkLocked(); }

   private:
    ModelBatchPools* pools_;
    std::lock_guard<std::mutex> hold_;
  };
  void FreeBatch(Batch* batch);
  // Chunk limit for tests of exhaustion (0: none).
  void SetChunkLimit(uint32_t chunks) { chunkLimit_ = chunks; }
  uint32_t ChunksMade() const { return chunksMade_; }

 private:
  ModelInstanceChunk* TakeChunkLocked();

  std::mutex lock_;
  Batch* freeBatches_ = nullptr;
  ModelInstanceChunk* freeChunks_ = nullptr;
  std::vector<std::unique_ptr<Batch>> batches_;
  static constexpr uint32_t kChunksPerBlock = 64;
  std::vector<std::unique_ptr<ModelInstanceChunk[]>> chunks_;
  uint32_t blockUsed_ = 0;
  uint32_t chunkLimit_ = 0;
  uint32_t chunksMade_ = 0;
};

// A hash set of batches: a producer's list for one view, or the batcher's
// record of a view.
class ModelBatchSet {
 public:
  static constexpr uint32_t kInitialBuckets = 17;

  explicit ModelBatchSet(ModelBatchPools* pools);
  ~ModelBatchSet();
  ModelBatchSet(const ModelBatchSet&) = delete;
  ModelBatchSet& operator=(const ModelBatchSet&) = delete;

  // The batch of the key, made (with one empty chunk, at the end of its
  // bucket's chain) when missing; null when no memory is left.
  ModelBatchPools::Batch* FindOrInsert(const ModelBatchKey& key);
  // Appends one entry; false (nothing written) when no chunk can be had.
  bool Append(ModelBatchPools::Batch* batch, const ModelInstanceEntry& entry);
  // Appends `count` entries chunk by chunk; answers how many were written
  // (fewer when a chunk could not be had).
  uint32_t AppendRange(ModelBatchPools::Batch* batch, const ModelInstanceEntry* entries, uint32_t count);
  // Appends every entry of a chunk list (`entries` in all) under one hold
  // of the pools' lock; answers how many were written (fewer when chunks
  // could not be had).
  uint32_t AppendChunks(ModelBatchPools::Batch* batch, const ModelInstanceChunk* source, uint32_t entries);
  bool Add(const ModelBatchKey& key, const ModelInstanceEntry& entry);
  // Returns every batch and chunk to the pools.
  void Reset();

  uint32_t BucketCount() const { return static_cast<uint32_t>(buckets_.size()); }
  uint32_t BatchCount() const { return count_; }
  // Bucket order, chain order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (ModelBatchPools::Batch* head : buckets_) {
      for (ModelBatchPools::Batch* b = head; b != nullptr; b = b->nextInBucket) visit(*b);
    }
  }
  const ModelBatchPools::Batch* Find(const ModelBatchKey& key) const;

  uint64_t viewIdentity = 0;

 private:
  void Rehash();

  ModelBatchPools* pools_;
  std::vector<ModelBatchPools::Batch*> buckets_;
  uint32_t count_ = 0;
};

// The renderer's view list of the frame as the batcher reads it.
struct ModelBatchFrameViews {
  uint32_t stamp = 0;
  std::vector<uint64_t> viewIdentities;
};

// What a producer hands to the merge: one batch set per view of the frame.
struct ModelBatchProducerItem {
  bool enabled = true;
  uint32_t stamp = 0;
  std::vector<ModelBatchSet*> perView;
};

// Where a view's batches go (the instanced model renderer through
// InstancedRendererBatch, a recorder in tests).
class InstancedModelBatch {
 public:
  virtual ~InstancedModelBatch() = default;
  virtual void Bind(uint64_t viewIdentity, int32_t passMask) = 0;
  virtual void Begin(const void* part, uint32_t startNode, uintptr_t drawValue, const void* drawPointer) = 0;
  virtual void AddInstances(const ModelInstanceEntry* entries, uint32_t count) = 0;
  virtual void End() = 0;
  // The part's node table: how many nodes and whether one is present.
  virtual uint32_t NodeCount(const void* part) const = 0;
  virtual bool NodePresent(const void* part, uint32_t node) const = 0;
};

class ModelBatcher {
 public:
  ModelBatcher() = default;
  ~ModelBatcher() { Clear(); }
  ModelBatcher(const ModelBatcher&) = delete;
  ModelBatcher& operator=(const ModelBatcher&) = delete;

  // Stores the stamp and makes one reset record per view (surplus records
  // go, missing ones are made).
  void BeginFrame(const ModelBatchFrameViews& views);
  // Adds the item's batches view by view; answers the entries added.
  uint32_t Merge(const ModelBatchProducerItem& item);
  // Emits the batches of the view's record; answers the batches drawn.
  uint32_t Draw(uint64_t viewIdentity, InstancedModelBatch* batch) const;
  void Clear();

  // A producer's steps into one of its per-view records: the batch of an
  // equal key (made when missing; null when no memory is left), and one
  // instance appended to it (a new chunk when the last holds 32; false,
  // nothing written, when none can be had).
  static ModelBatchPools::Batch* FindOrAddBatch(ModelBatchSet* view, const ModelBatchKey& key) {
    return view != nullptr ? view->FindOrInsert(key) : nullptr;
  }
  static bool AppendInstance(ModelBatchSet* view, ModelBatchPools::Batch* batch, const ModelInstanceEntry& entry) {
    return view != nullptr && batch != nullptr && view->Append(batch, entry);
  }

  uint32_t Stamp() const { return stamp_; }
  uint32_t ViewCount() const { return static_cast<uint32_t>(views_.size()); }
  const ModelBatchSet* View(uint32_t i) const { return i < views_.size() ? views_[i].get() : nullptr; }
  // The record a producer of this batcher fills for view i this frame.
  ModelBatchSet* MutableView(uint32_t i) { return i < views_.size() ? views_[i].get() : nullptr; }
  // This batcher's records as a producer item of the frame.
  ModelBatchProducerItem AsItem() const;
  ModelBatchPools& Pools() { return pools_; }

 private:
  ModelBatchPools pools_;
  std::vector<std::unique_ptr<ModelBatchSet>> views_;
  uint32_t stamp_ = 0;
};

// The payload of one merge job: the frame's views, the producers' items in
// order, the batcher and an optional lock.
struct CombineModelBatchersJob {
  const ModelBatchFrameViews* views = nullptr;
  std::vector<const ModelBatchProducerItem*> items;
  ModelBatcher* batcher = nullptr;
  std::recursive_mutex* lock = nullptr;

  // Begins the batcher's frame and merges every item; answers the entries.
  uint32_t Run() const;
  // The job queue's entry (context: a CombineModelBatchersJob).
  static void RunJob(void* context);
};
