#include "engine/physics/collision_jobs.h"

#include <algorithm>
#include <cstring>

#include "engine/physics/body.h"
#include "engine/physics/child_proxy.h"
#include "engine/physics/contact_store.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/persistent_manifold.h"
#include "engine/physics/world.h"
#include "src/core/memory/linear_block_allocator.h"

namespace oPhysics {

namespace {

constexpr uint32_t kMinimumPairs = 50;
constexpr uint32_t kMaximumPairs = 1000;
constexpr uint32_t kFrameTag = 0x50324331;  // the collision phase's frame block

bool RigidAwake(const Body* body) { return (body->flags & (kBodyRigid | kBodyAwake)) == (kBodyRigid | kBodyAwake); }

}  // namespace

void CollisionJob::RunPayload(const CollisionJobPayload& payload) {
  ContactStreamWriter writer(payload.area);
  const uint32_t n = std::min(payload.count, CollisionJobPayload::kMaxPairs);
  for (uint32_t i = 0; i < n; ++i) {
    const CollisionPairEntry& entry = payload.entries[i];
    BodyProxy a;
    BodyProxy b;
    if (!MakeObjectSide(entry.a, &a) || !MakeObjectSide(entry.b, &b)) continue;
    PairCollider::CollidePair(&writer, a, b, entry.manifold);
  }
  writer.Flush();
}

void CollisionJob::Run(void* payload) { RunPayload(*static_cast<const CollisionJobPayload*>(payload)); }

uint32_t CollisionJobManager::BytesPerPair() { return ManifoldRecordBytes(PersistentManifold::kSlots); }

CollisionJobManager::CollisionJobManager(World* world, int32_t jobsPerWait) : CollisionManager(world, jobsPerWait) {}

CollisionJobManager::~CollisionJobManager() { moved_.Free(); }

OverlapPairCache* CollisionJobManager::Cache() const { return static_cast<OverlapPairCache*>(world_->GetPairCache()); }

void CollisionJobManager::BeginCollisions() {
  LinearBlockAllocator* frame = World::FrameAllocator();
  const uint32_t n = Cache()->PairCount();
  const uint32_t perPair = BytesPerPair();
  const uint32_t wanted = std::clamp(n, kMinimumPairs, kMaximumPairs);
  block_ = frame != nullptr ? frame->Allocate(static_cast<size_t>(wanted) * perPair, kFrameTag) : nullptr;
  uint32_t granted = wanted;
  if (block_ == nullptr && frame != nullptr) {
    granted = kMinimumPairs;
    block_ = frame->Allocate(static_cast<size_t>(granted) * perPair, kFrameTag);
  }
  if (block_ == nullptr) granted = 0;
  capacity_ = granted;
  auto* start = static_cast<uint8_t*>(block_);
  area_.Reset(start, start + static_cast<size_t>(granted) * perPair);
  sinceConsume_ = 0;
}

void CollisionJobManager::OpenPayload() {
  JobQueue* queue = World::CollisionQueue();
  payload_ = static_cast<CollisionJobPayload*>(queue->Reserve(&job_, PayloadBytes(), 0));
  if (payload_ == nullptr) return;
  payload_->count = 0;
  payload_->area = &area_;
}

void CollisionJobManager::Publish() {
  JobQueue* queue = World::CollisionQueue();
  if (payload_ == nullptr) return;
  const uint32_t used =
      static_cast<uint32_t>(offsetof(CollisionJobPayload, entries) + sizeof(CollisionPairEntry) * payload_->count);
  queue->PublishSized(used);
  payload_ = nullptr;
  ++jobsPosted_;
  if (jobsPerWait_ > 0 && (jobsPosted_ + 1) % static_cast<uint32_t>(jobsPerWait_) == 0) {
    queue->WaitForFence(queue->CloseBatch(), 0);
  }
}

void CollisionJobManager::Consume() {
  JobQueue* queue = World::CollisionQueue();
  queue->WaitForFence(queue->CloseBatch(), 0);
  Cache()->ApplyContactStream(area_.begin, area_.Cursor());
  area_.Reset(area_.begin, area_.end);
  sinceConsume_ = 0;
}

CollisionPairEntry* CollisionJobManager::AllocPairEntry() {
  if (payload_ != nullptr && (payload_->count >= pairsPerJob_ || sinceConsume_ >= capacity_)) {
    const bool full = sinceConsume_ >= capacity_;
    Publish();
    if (full) Consume();
  }
  if (payload_ == nullptr) {
    if (sinceConsume_ >= capacity_) Consume();
    OpenPayload();
    if (payload_ == nullptr) return nullptr;
  }
  ++sinceConsume_;
  ++pairsPosted_;
  return &payload_->entries[payload_->count++];
}

void CollisionJobManager::MarkMoved(Body* body) { moved_.Append(body); }

void CollisionJobManager::FilterPair(Body* proxyA, Body* proxyB, PersistentManifold* manifold) {
  Body* a = ResolveBody(proxyA);
  Body* b = ResolveBody(proxyB);
  if (a == nullptr || b == nullptr) return;
  bool wanted = RigidAwake(a) || RigidAwake(b);
  const bool sensor = a->MotionType() == 2 || b->MotionType() == 2;
  if (sensor) {
    const bool movedA = (a->flags & kBodyMoved) != 0;
    const bool movedB = (b->flags & kBodyMoved) != 0;
    wanted = wanted || movedA || movedB;
    if (movedA) MarkMoved(a);
    if (movedB) MarkMoved(b);
  }
  if (!wanted) return;
  CollisionPairEntry* entry = AllocPairEntry();
  if (entry == nullptr) return;
  entry->a = proxyA;
  entry->b = proxyB;
  entry->manifold = sensor ? nullptr : manifold;
}

void CollisionJobManager::BatchCollisionJobs() {
  OverlapPairCache* cache = Cache();
  const uint32_t n = cache->PairCount();
  const uint32_t d = lastPassPairs_ != 0 ? lastPassPairs_ : n;
  const uint32_t e = std::max(std::min(capacity_, d), 1u) / 8;
  pairsPerJob_ = std::clamp(e, 4u, CollisionJobPayload::kMaxPairs);
  jobsPosted_ = 0;
  pairsPosted_ = 0;
  sinceConsume_ = 0;
  cache->SetCollisionPhase(true);
  JobQueue* queue = World::CollisionQueue();
  if (n > 0 && capacity_ > 0 && queue != nullptr) {
    for (uint32_t i = n; i-- > 0;) {
      PairCacheEntry* pair = cache->PairAt(i);
      FilterPair(pair->a, pair->b, pair->manifold);
    }
    Publish();
  }
  lastPassPairs_ = pairsPosted_;
  fence_ = queue != nullptr ? queue->CloseBatch() : 0;
}

void CollisionJobManager::EndCollisions() {
  JobQueue* queue = World::CollisionQueue();
  OverlapPairCache* cache = Cache();
  if (queue != nullptr) queue->WaitForFence(fence_, 0);
  if (area_.begin != nullptr) cache->ApplyContactStream(area_.begin, area_.Cursor());
  area_.Reset(area_.begin, area_.end);
  for (Body* body : moved_) body->flags &= ~kBodyMoved;
  moved_.Clear();
  cache->SetCollisionPhase(false);
  ContactStore& store = cache->Store();
  store.Manifolds().Compact();
  store.Constraints().Compact();
  if (block_ != nullptr) World::FrameAllocator()->Free(block_);
  block_ = nullptr;
  area_.Reset(nullptr, nullptr);
  capacity_ = 0;
}

}  // namespace oPhysics
