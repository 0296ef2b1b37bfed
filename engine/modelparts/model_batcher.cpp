/*
 * Groups instance records by key, copies them from the producers' sets into one set per view, and
 * replays those sets as draw calls. BeginFrame stores the stamp and empties the per-view sets,
 * Merge appends each producer batch's chunk list to the batch of the equal key, and Draw walks the
 * result. The sets hold plain pointers to batches and chunks that the pools own, so the pools must
 * outlive the sets built on them. A batch pointer is good only until its set is reset.
 */
#include "engine/modelparts/model_batcher.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Trial division up to the square root: for 29 the divisors 2 to 5 are tried, since 6 * 6 is
// already past it.
bool IsPrime(uint32_t n) {
  if (n < 2) return false;
  for (uint32_t d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

uint32_t PrimeNotBelow(uint32_t n) {
  while (!IsPrime(n)) ++n;
  return n;
}

// Asks for a chunk's lines (entries and link) ahead of their copy (for
// writing when `write`).
void PrefetchChunk(const ModelInstanceChunk* chunk, bool write) {
  const char* at = reinterpret_cast<const char*>(chunk);
  for (size_t line = 0; line < sizeof(ModelInstanceChunk); line += 64) {
    if (write) {
      __builtin_prefetch(at + line, 1, 3);
    } else {
      __builtin_prefetch(at + line, 0, 3);
    }
  }
}

// Folds the low half in first, then the high half, with unsigned wrap-around. A zero word still
// multiplies the hash twice, so the position of each word counts.
uint32_t Mix(uint32_t h, uint64_t word) {
  h = h * 33u + static_cast<uint32_t>(word);
  return h * 33u + static_cast<uint32_t>(word >> 32);
}

}  // namespace

// Leaves sameDrawValue null; a caller that wants draw values compared through a function sets it
// on the result.
ModelBatchKey ModelBatchKey::Make(const void* part, uintptr_t drawValue, const void* drawPointer, uint32_t startNode) {
  ModelBatchKey k;
  k.part = part;
  k.drawValue = drawValue;
  k.drawPointer = drawPointer;
  k.startNode = startNode;
  uint32_t h = 5381;
  h = Mix(h, reinterpret_cast<uintptr_t>(part));
  h = Mix(h, drawValue);
  h = Mix(h, reinterpret_cast<uintptr_t>(drawPointer));
  h = Mix(h, startNode);
  k.hash = h;
  return k;
}

// --- pools --------------------------------------------------------------------

ModelBatchPools::~ModelBatchPools() = default;

// A recycled record still carries its old count and links, so it is reset to a default Batch
// before it takes the key. The batch comes without a chunk; FindOrInsert adds the first one.
ModelBatchPools::Batch* ModelBatchPools::NewBatch(const ModelBatchKey& key) {
  std::lock_guard<std::mutex> guard(lock_);
  Batch* b = freeBatches_;
  if (b != nullptr) {
    freeBatches_ = b->nextInBucket;
  } else {
    auto made = std::unique_ptr<Batch>(new (std::nothrow) Batch());
    if (made == nullptr) return nullptr;
    b = made.get();
    batches_.push_back(std::move(made));
  }
  *b = Batch();
  b->key = key;
  return b;
}

// The caller must hold lock_, either through NewChunk or through a living ChunkSource. Freed
// chunks are used before fresh ones are cut from a block.
ModelInstanceChunk* ModelBatchPools::TakeChunkLocked() {
  ModelInstanceChunk* c = freeChunks_;
  if (c != nullptr) {
    freeChunks_ = c->next;
    // The next free chunk is most likely the next one written.
    if (freeChunks_ != nullptr) PrefetchChunk(freeChunks_, true);
  } else {
    // Only fresh chunks count against the limit; recycled ones were counted when first made, so a
    // pool at its limit still serves from its free list.
    if (chunkLimit_ != 0 && chunksMade_ >= chunkLimit_) return nullptr;
    // Fresh chunks come from blocks of 64, handed out in address order.
    if (blockUsed_ == kChunksPerBlock || chunks_.empty()) {
      auto block = std::unique_ptr<ModelInstanceChunk[]>(new (std::nothrow) ModelInstanceChunk[kChunksPerBlock]);
      if (block == nullptr) return nullptr;
      chunks_.push_back(std::move(block));
      blockUsed_ = 0;
    }
    c = &chunks_.back()[blockUsed_++];
    ++chunksMade_;
  }
  // A recycled chunk still points at its old neighbour and holds its old count. The entries stay
  // as they were, because count alone says which are valid.
  c->next = nullptr;
  c->count = 0;
  return c;
}

ModelInstanceChunk* ModelBatchPools::NewChunk() {
  std::lock_guard<std::mutex> guard(lock_);
  return TakeChunkLocked();
}

// Takes constant time however long the chain is. It overwrites nextInBucket, so a caller walking a
// bucket must read the next batch before this call, as Reset does.
void ModelBatchPools::FreeBatch(Batch* batch) {
  std::lock_guard<std::mutex> guard(lock_);
  // The chain is already linked: it goes back in one splice.
  if (batch->first != nullptr) {
    batch->last->next = freeChunks_;
    freeChunks_ = batch->first;
  }
  batch->first = batch->last = nullptr;
  batch->nextInBucket = freeBatches_;
  freeBatches_ = batch;
}

// --- batch sets ---------------------------------------------------------------

ModelBatchSet::ModelBatchSet(ModelBatchPools* pools) : pools_(pools), buckets_(kInitialBuckets, nullptr) {}

ModelBatchSet::~ModelBatchSet() { Reset(); }

const ModelBatchPools::Batch* ModelBatchSet::Find(const ModelBatchKey& key) const {
  for (ModelBatchPools::Batch* b = buckets_[key.hash % buckets_.size()]; b != nullptr; b = b->nextInBucket) {
    if (b->key == key) return b;
  }
  return nullptr;
}

ModelBatchPools::Batch* ModelBatchSet::FindOrInsert(const ModelBatchKey& key) {
  if (const ModelBatchPools::Batch* found = Find(key)) return const_cast<ModelBatchPools::Batch*>(found);
  ModelBatchPools::Batch* b = pools_->NewBatch(key);
  if (b == nullptr) return nullptr;
  ModelInstanceChunk* chunk = pools_->NewChunk();
  if (chunk == nullptr) {
    // Without this the new batch would belong to no bucket and no free list, and could not be
    // reused.
    pools_->FreeBatch(b);
    return nullptr;
  }
  b->first = b->last = chunk;
  // At the end of its bucket's chain, so that batches are drawn in the
  // order their keys first came.
  ModelBatchPools::Batch** link = &buckets_[key.hash % buckets_.size()];
  while (*link != nullptr) link = &(*link)->nextInBucket;
  *link = b;
  // The set grows when batches equal buckets: the 17th batch in 17 buckets triggers it. Batches
  // are relinked, not moved, so b stays valid.
  if (++count_ >= buckets_.size()) Rehash();
  return b;
}

void ModelBatchSet::Rehash() {
  const uint32_t n = BucketCount();
  // From 17 buckets: 17 + 8 = 25, plus 1 is 26, and the next prime is 29.
  const uint32_t grown = PrimeNotBelow(std::max(n + n / 2, 16u) + 1);
  std::vector<ModelBatchPools::Batch*> fresh(grown, nullptr);
  std::vector<ModelBatchPools::Batch*> tails(grown, nullptr);
  // Chains keep their relative order.
  for (ModelBatchPools::Batch* head : buckets_) {
    for (ModelBatchPools::Batch* b = head; b != nullptr;) {
      ModelBatchPools::Batch* next = b->nextInBucket;
      const size_t bucket = b->key.hash % grown;
      // The old link must be cut before the batch becomes a tail, or the new chain would run on
      // into batches of another bucket.
      b->nextInBucket = nullptr;
      (tails[bucket] != nullptr ? tails[bucket]->nextInBucket : fresh[bucket]) = b;
      tails[bucket] = b;
      b = next;
    }
  }
  buckets_.swap(fresh);
}

bool ModelBatchSet::Append(ModelBatchPools::Batch* batch, const ModelInstanceEntry& entry) {
  // A full last chunk is replaced only when another entry comes, so a batch of exactly 32 entries
  // keeps one chunk.
  if (batch->last == nullptr || batch->last->count == ModelInstanceChunk::kEntries) {
    ModelInstanceChunk* chunk = pools_->NewChunk();
    if (chunk == nullptr) return false;
    if (batch->last != nullptr) {
      batch->last->next = chunk;
    } else {
      batch->first = chunk;
    }
    batch->last = chunk;
  }
  batch->last->entries[batch->last->count++] = entry;
  ++batch->entries;
  return true;
}

// Append opens each new chunk with one entry and memcpy fills the rest. With 30 entries in the
// last chunk and 40 to add, the steps are 2, 1, 31, 1 and 5.
uint32_t ModelBatchSet::AppendRange(ModelBatchPools::Batch* batch, const ModelInstanceEntry* entries, uint32_t count) {
  uint32_t written = 0;
  while (written < count) {
    if (batch->last == nullptr || batch->last->count == ModelInstanceChunk::kEntries) {
      if (!Append(batch, entries[written])) break;  // opens the next chunk
      ++written;
      continue;
    }
    ModelInstanceChunk& chunk = *batch->last;
    const uint32_t n = std::min(count - written, ModelInstanceChunk::kEntries - chunk.count);
    std::memcpy(&chunk.entries[chunk.count], entries + written, n * sizeof(ModelInstanceEntry));
    chunk.count += n;
    batch->entries += n;
    written += n;
  }
  return written;
}

uint32_t ModelBatchSet::AppendChunks(ModelBatchPools::Batch* batch, const ModelInstanceChunk* source,
                                     uint32_t entries) {
  (void)entries;
  // The pools' lock is held for the whole list: each fresh chunk is taken
  // while the last one's copy is still in flight.
  ModelBatchPools::ChunkSource fresh(pools_);
  uint32_t written = 0;
  for (const ModelInstanceChunk* c = source; c != nullptr; c = c->next) {
    // A producer's chunks lie apart: the next one is fetched during this
    // one's copy.
    if (c->next != nullptr) PrefetchChunk(c->next, false);
    for (uint32_t at = 0; at < c->count;) {
      if (batch->last == nullptr || batch->last->count == ModelInstanceChunk::kEntries) {
        // Take relies on the lock that `fresh` holds. NewChunk, and so Append, would lock the same
        // non-recursive mutex again on this thread.
        ModelInstanceChunk* chunk = fresh.Take();
        if (chunk == nullptr) return written;  // no chunk left: the rest stops
        (batch->last != nullptr ? batch->last->next : batch->first) = chunk;
        batch->last = chunk;
      }
      ModelInstanceChunk& into = *batch->last;
      // Limited by what is left in the source chunk and by the room in the target. With 20 entries
      // in the target and source chunks of 32 and 10, the copies are 12, 20 and 10, which leaves
      // the last target chunk at 30.
      const uint32_t n = std::min(c->count - at, ModelInstanceChunk::kEntries - into.count);
      std::memcpy(&into.entries[into.count], &c->entries[at], n * sizeof(ModelInstanceEntry));
      into.count += n;
      batch->entries += n;
      written += n;
      at += n;
    }
  }
  return written;
}

bool ModelBatchSet::Add(const ModelBatchKey& key, const ModelInstanceEntry& entry) {
  ModelBatchPools::Batch* b = FindOrInsert(key);
  return b != nullptr && Append(b, entry);
}

// Keeps the grown bucket array and viewIdentity, so a set that is refilled with a like number of
// batches need not rehash.
void ModelBatchSet::Reset() {
  for (ModelBatchPools::Batch*& head : buckets_) {
    for (ModelBatchPools::Batch* b = head; b != nullptr;) {
      ModelBatchPools::Batch* next = b->nextInBucket;
      pools_->FreeBatch(b);
      b = next;
    }
    head = nullptr;
  }
  count_ = 0;
}

// --- batcher ------------------------------------------------------------------

void ModelBatcher::BeginFrame(const ModelBatchFrameViews& views) {
  // Merge compares each item with this stamp, so it has to be set before the frame's first merge.
  stamp_ = views.stamp;
  const size_t n = views.viewIdentities.size();
  while (views_.size() > n) views_.pop_back();  // reset as it goes
  while (views_.size() < n) views_.push_back(std::make_unique<ModelBatchSet>(&pools_));
  for (size_t i = 0; i < n; ++i) {
    views_[i]->viewIdentity = views.viewIdentities[i];
    views_[i]->Reset();
  }
}

uint32_t ModelBatcher::Merge(const ModelBatchProducerItem& item) {
  if (!item.enabled || item.stamp != stamp_) return 0;
  uint32_t added = 0;
  // Views are matched by index, not by identity: a producer must fill perView in the order of the
  // frame's viewIdentities. Surplus entries on either side are left out.
  const size_t n = std::min(item.perView.size(), views_.size());
  for (size_t i = 0; i < n; ++i) {
    if (item.perView[i] == nullptr) continue;
    ModelBatchSet& target = *views_[i];
    item.perView[i]->ForEach([&](const ModelBatchPools::Batch& q) {
      ModelBatchPools::Batch* into = target.FindOrInsert(q.key);
      // A batch that can't be made is skipped and the walk goes on, since later keys may already
      // have a batch with room. The answer counts only entries really copied.
      if (into != nullptr) added += target.AppendChunks(into, q.first, q.entries);
    });
  }
  return added;
}

uint32_t ModelBatcher::Draw(uint64_t viewIdentity, InstancedModelBatch* batch) const {
  if (batch == nullptr) return 0;
  const ModelBatchSet* view = nullptr;
  // With duplicate identities the first view wins.
  for (const auto& v : views_) {
    if (v->viewIdentity == viewIdentity) {
      view = v.get();
      break;
    }
  }
  if (view == nullptr) return 0;
  batch->Bind(viewIdentity, -1);
  uint32_t drawn = 0;
  view->ForEach([&](const ModelBatchPools::Batch& b) {
    uint32_t start = b.key.startNode;
    // The start moves forward to the first present node but stops at the last one, present or not:
    // with 4 nodes, start 1 and only node 3 present, it ends at 3. The test for zero nodes keeps
    // the unsigned nodes - 1 from wrapping.
    const uint32_t nodes = batch->NodeCount(b.key.part);
    while (nodes > 0 && start < nodes - 1 && !batch->NodePresent(b.key.part, start)) ++start;
    batch->Begin(b.key.part, start, b.key.drawValue, b.key.drawPointer);
    for (const ModelInstanceChunk* c = b.first; c != nullptr; c = c->next) {
      if (c->count != 0) batch->AddInstances(c->entries, c->count);
    }
    batch->End();
    ++drawn;
  });
  return drawn;
}

void ModelBatcher::Clear() { views_.clear(); }

// The item borrows the sets. They are emptied by this batcher's next BeginFrame and destroyed by
// Clear, so it must be merged before either.
ModelBatchProducerItem ModelBatcher::AsItem() const {
  ModelBatchProducerItem item;
  item.stamp = stamp_;
  for (const auto& v : views_) item.perView.push_back(v.get());
  return item;
}

uint32_t CombineModelBatchersJob::Run() const {
  if (batcher == nullptr || views == nullptr) return 0;
  // Stays empty when no lock is given; otherwise it is held from BeginFrame through the last
  // merge, so no other job using the same lock can reset the sets halfway.
  std::unique_lock<std::recursive_mutex> guard;
  if (lock != nullptr) guard = std::unique_lock<std::recursive_mutex>(*lock);
  // Drops whatever an earlier run merged, so all producers of a frame must be in one job's items.
  batcher->BeginFrame(*views);
  uint32_t added = 0;
  for (const ModelBatchProducerItem* item : items) {
    if (item != nullptr) added += batcher->Merge(*item);
  }
  return added;
}

void CombineModelBatchersJob::RunJob(void* context) {
  if (context != nullptr) static_cast<CombineModelBatchersJob*>(context)->Run();
}
