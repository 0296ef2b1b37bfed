/*
 * Steps particle effect instances, queues the follow-up work of each frame and destroys released
 * instances once the jobs are through with them. AdvanceInstance spawns and reserves blocks on the
 * calling thread, then hands the emitters' movement to a job as a ParticleAdvancePayload, or runs
 * that same payload inline. PostAdvance queues the return of spare blocks behind the advance
 * fence, then bounds and counts over runs of the live set, and stores the new fence.
 * ReleaseInstance only links an instance into a list; Finalise waits for the stored fence before
 * deleting what the list holds.
 */
#include "engine/particles/particle_manager.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/particles/emitter_state.h"
#include "engine/particles/particle_block_pool.h"
#include "engine/particles/particle_collision.h"
#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_renderer.h"
#include "engine/particles/particle_resource.h"
#include "engine/particles/particle_system.h"
#include "engine/particles/particles_log.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/debug_draw.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

struct FreeBlocksPayload {
  ParticleManager* manager;
};

using LiveIterator = std::set<ParticleEffectInstance*>::iterator;
// A half-open run of the live set. The set must not change until the job has run: erasing an
// element can invalidate an iterator, and an insertion would race with the walk.
struct PostAdvancePayload {
  ParticleManager* manager;
  LiveIterator first;
  LiveIterator end;
};
// Payloads are copied into queue records with memcpy, which is defined only for trivially copyable
// types.
static_assert(std::is_trivially_copyable_v<ParticleAdvancePayload>);
static_assert(std::is_trivially_copyable_v<PostAdvancePayload>);

class AdvanceJob : public JobDescriptor {
 public:
  AdvanceJob() : JobDescriptor("omParticleAdvanceJob", 0) {}
  void Run(void* payload) override { static_cast<const ParticleAdvancePayload*>(payload)->Run(); }
};

class RenderJob : public JobDescriptor {
 public:
  RenderJob() : JobDescriptor("omParticleRenderJob", 0) {}
  void Run(void* payload) override { static_cast<const ParticleRenderPayload*>(payload)->Run(); }
};

class CollisionJob : public JobDescriptor {
 public:
  CollisionJob() : JobDescriptor("omParticleCollisionJob", 0) {}
  void Run(void* payload) override { static_cast<const ParticleCollisionPayload*>(payload)->Run(); }
};

}  // namespace

// The manager's side of the two post-advance job types.
class ParticleManagerJobs {
 public:
  // ParticleManager names this class as a friend, which lets the job classes in the unnamed
  // namespace reach its private phases.
  static void FreeBlocks(ParticleManager* m) { m->FreeBlocks(); }
  static void PostAdvance(const PostAdvancePayload& p) { p.manager->PostAdvanceRun(p.first, p.end); }
};

namespace {

class FreeBlocksJob : public JobDescriptor {
 public:
  FreeBlocksJob() : JobDescriptor("omParticleFreeBlocksJob", 0) {}
  void Run(void* payload) override {
    ParticleManagerJobs::FreeBlocks(static_cast<FreeBlocksPayload*>(payload)->manager);
  }
};

class PostAdvanceJob : public JobDescriptor {
 public:
  PostAdvanceJob() : JobDescriptor("omParticlePostAdvanceJob", 0) {}
  void Run(void* payload) override { ParticleManagerJobs::PostAdvance(*static_cast<PostAdvancePayload*>(payload)); }
};

// Recurses through the children because the live set lists top-level instances; a child's batches
// are reached only through its parent.
void FreeSpares(ParticleEffectInstance* instance) {
  for (uint32_t i = 0; i < instance->batchCount; ++i) EmitterState::FreeSpareBlocks(instance->batches[i]);
  for (ParticleEffectInstance* c = instance->firstChild; c != nullptr; c = c->next) FreeSpares(c);
}

}  // namespace

namespace ParticleJobs {
// Each of these functions builds its descriptor on the first call and answers the same pointer
// from then on, so a job type has one descriptor for the whole process.
JobDescriptor* Advance() {
  static AdvanceJob job;
  return &job;
}
JobDescriptor* Collision() {
  static CollisionJob job;
  return &job;
}
JobDescriptor* FreeBlocks() {
  static FreeBlocksJob job;
  return &job;
}
JobDescriptor* PostAdvance() {
  static PostAdvanceJob job;
  return &job;
}
JobDescriptor* Render() {
  static RenderJob job;
  return &job;
}
}  // namespace ParticleJobs

void ParticleAdvancePayload::Run() const {
  ParticleTables tables;
  tables.materials = description->materials.Get();
  // The block stores each table's place as a 16-bit byte offset from its own start: a word of 96
  // puts the table 96 bytes in. memcpy reads the word whatever its alignment.
  uint16_t word;
  std::memcpy(&word, description->block.Get() + ParticleOffsetTable::kColourKeyTable, 2);
  tables.colourKeys = reinterpret_cast<const ColourKey*>(description->block.Get() + word);
  std::memcpy(&word, description->block.Get() + ParticleOffsetTable::kFrameTable, 2);
  tables.frames = reinterpret_cast<const ParticleFrame*>(description->block.Get() + word);
  tables.affectors = affectors;
  // A negative count becomes 0; converted directly, -1 would turn into 4,294,967,295 affectors.
  tables.affectorCount = static_cast<uint32_t>(std::max(affectorCount, 0));
  ParticleAdvanceOutput out{events, eventCapacity, attachments, attachmentCapacity};
  for (int32_t i = 0; i < emitterCount; ++i) emitters[i].Advance(dt, tables, local != 0, &out);
}

ParticleManager::ParticleManager(oFragmentRenderManager* renderManager) : FragmentRenderer(renderManager) {}

namespace {
// An instance outliving its manager (its holder releases it later) must no
// longer reach the manager: it and its children forget it.
void ForgetManager(ParticleEffectInstance* instance) {
  instance->manager = nullptr;
  for (ParticleEffectInstance* c = instance->firstChild; c != nullptr; c = c->next) ForgetManager(c);
}
}  // namespace

ParticleManager::~ParticleManager() {
  for (ParticleEffectInstance* instance : live_) ForgetManager(instance);
  live_.clear();
  // Null for a manager made without a render manager, which has no views to leave.
  if (manager != nullptr) manager->DetachRendererFromViews(this);
  for (ParticlePassData* pass : passData_) {
    // The scene's node is cleared only while it still points at this record, so a node that has
    // since been replaced is left alone.
    if (pass->scene != nullptr && pass->scene->RendererNode(slot) == pass) {
      pass->scene->rendererNodes[static_cast<uint32_t>(slot)] = nullptr;
    }
    delete pass;
  }
  passData_.clear();
  for (ParticlePassSetup& setup : passSetups_) {
    if (setup.effect != nullptr) setup.effect->Release();
  }
  if (vertexBuffer_ != nullptr) {
    // The buffer stays locked between the gather and the unmapping, so a manager destroyed in that
    // span has to unlock it before letting it go.
    if (vertexBuffer_->IsLocked()) o3dStreamBuffer::Unlock(vertexBuffer_, 0xFFFFFFFFu);
    vertexBuffer_->Release();
  }
  if (declaration_ != nullptr) declaration_->Release();
  while (releasedFirst_ != nullptr) {
    ParticleEffectInstance* instance = releasedFirst_;
    releasedFirst_ = instance->next;
    delete instance;
  }
  releasedLast_ = nullptr;
}

void ParticleManager::AdvanceInstance(ParticleEffectInstance* instance, float dt, ParticleJobBlock* reservation) {
  int32_t steps = 1;
  float step = dt;
  // Pre-warming replaces the normal step: dt is ignored and the life timer stands still. With 100
  // steps pending and 40 per advance, three calls run 40, 40 and 20 steps of kPreWarmStep.
  if (instance->pendingSteps > 0) {
    steps = std::min(instance->pendingSteps, instance->stepsPerAdvance);
    instance->pendingSteps -= steps;
    step = ParticleEffectInstance::kPreWarmStep;
    // Each pre-warm step builds on the result of the one before, so they must run inline; a posted
    // job might not have run when the next step starts. Children get the null reservation too.
    reservation = nullptr;
  } else {
    instance->lifeTimer -= dt;
  }
  const float acceleration[3] = {externalAcceleration[0] * accelerationFactor,
                                 externalAcceleration[1] * accelerationFactor,
                                 externalAcceleration[2] * accelerationFactor};
  instance->SetExternalAcceleration(acceleration);
  for (int32_t s = 0; s < steps; ++s) {
    uint64_t particles = 0;
    for (uint32_t i = 0; i < instance->emitterCount; ++i) {
      EmitterState& e = instance->emitters[i];
      if (instance->stopped == 0) {
        e.DistributeSpawns(step);
      } else {
        // A stopped instance spawns nothing this step, not even what an
        // earlier step could not place.
        e.spawnCount = 0;
        for (uint32_t k = 0; k < e.batchCount; ++k) e.batches[k].spawnCount = 0;
      }
      // Counts particles about to spawn as well as live ones, so an emitter with none alive and 5
      // due still gets its advance. The sum is 64-bit so that it cannot wrap.
      particles += uint64_t{e.liveCount} + e.spawnCount;
    }
    for (uint32_t i = 0; i < instance->planeCount; ++i) instance->planes[i].Advance(step);
    for (uint32_t i = 0; i < instance->affectorCount; ++i) instance->affectors[i].Advance(step);
    // Everything from here to the block reservation must come before the payload is posted: the
    // payload hands the instance's batches, events and attachments to a job, and this thread must
    // leave them alone until it has run.
    instance->SpawnParticleEventEffects();
    instance->SpawnImpactEffects();
    instance->UpdateAttachments();
    ReserveInstanceBlocks(instance);
    if (particles != 0) {
      // The payload holds pointers into the instance, not copies, so the instance must outlive the
      // job. That is why a release defers the deletion.
      ParticleAdvancePayload payload{instance->description,
                                     static_cast<int32_t>(instance->emitterCount),
                                     instance->emitters.get(),
                                     instance->batches.get(),
                                     instance->affectors.get(),
                                     static_cast<int32_t>(instance->affectorCount),
                                     instance->eventBuffer.get(),
                                     instance->eventCapacity,
                                     instance->attachmentBuffer.get(),
                                     instance->attachmentCapacity,
                                     step,
                                     (instance->flags & ParticleInstanceFlags::kLocalSpace) != 0 ? 1u : 0u};
      void* record = reservation != nullptr ? reservation->Reserve(ParticleJobs::Advance(), sizeof payload) : nullptr;
      if (record != nullptr) {
        std::memcpy(record, &payload, sizeof payload);
      } else {
        payload.Run();
      }
    } else {
      // With no particles left, the instance counts as done when every emitter's timing is
      // finished, at once if it has no emitters. One that is merely between spawns goes on, unless
      // it is timed and its life timer is below 0; exactly 0 is not yet timed out.
      bool done = true;
      for (uint32_t i = 0; i < instance->emitterCount && done; ++i) {
        done = instance->emitters[i].timing == EmitterTiming::kFinished;
      }
      const bool timedOut = (instance->flags & ParticleInstanceFlags::kTimed) != 0 && instance->lifeTimer < 0.0f;
      const ParticleFinishedCallback& callback = instance->finishedCallback;
      if ((done || timedOut) && callback.object != nullptr && callback.function != nullptr) {
        // Nothing records that the call was made, so it repeats on each later step that finds the
        // same state. An instance released from the callback through ReleaseInstance stays
        // allocated, and the child loop below can still use it.
        callback.function(callback.object, instance);
      }
    }
    for (ParticleEffectInstance* child = instance->firstChild; child != nullptr;) {
      // Read before the child is handled: ReleaseInstance sets next to null for the release list,
      // and following it afterwards would skip the remaining children.
      ParticleEffectInstance* following = child->next;
      if (!child->IsFinished()) {
        // The child gets the parent's step, so it is advanced once for each pre-warm step of the
        // parent.
        AdvanceInstance(child, step, reservation);
      } else if (child->attached == 0) {
        // A finished child that is still attached is neither advanced nor released here.
        ReleaseInstance(child);
      }
      child = following;
    }
  }
}

void ParticleManager::ReleaseInstance(ParticleEffectInstance* instance) {
  // The released flag makes a second release do nothing; linking an instance twice would corrupt
  // the list and lead to a double delete.
  if (instance == nullptr || instance->released != 0) return;
  if (instance->parent != nullptr) {
    // Still in its parent's child list unless the parent let it go.
    for (ParticleEffectInstance* c = instance->parent->firstChild; c != nullptr; c = c->next) {
      if (c == instance) {
        instance->parent->UnlinkChild(instance);
        break;
      }
    }
  }
  instance->released = 1;
  // The release list reuses the links of the child list, which is why the instance has to leave
  // its parent first.
  instance->next = nullptr;
  instance->previous = releasedLast_;
  if (releasedLast_ != nullptr) {
    releasedLast_->next = instance;
  } else {
    releasedFirst_ = instance;
  }
  releasedLast_ = instance;
}

bool ParticleManager::IsReleased(const ParticleEffectInstance* instance) const {
  // Compares addresses without reading through the argument, so asking about an instance already
  // destroyed is harmless to the walk.
  for (const ParticleEffectInstance* i = releasedFirst_; i != nullptr; i = i->next) {
    if (i == instance) return true;
  }
  return false;
}

bool ParticleManager::IsLive(const ParticleEffectInstance* instance) const {
  return live_.count(const_cast<ParticleEffectInstance*>(instance)) != 0;
}

void ParticleManager::FreeBlocks() {
  for (ParticleEffectInstance* instance : live_) FreeSpares(instance);
}

void ParticleManager::PostAdvanceRun(LiveIterator first, LiveIterator end) {
  int32_t total = 0;
  for (LiveIterator it = first; it != end; ++it) {
    (*it)->UpdateBounds();
    total += static_cast<int32_t>((*it)->CountParticles(true));
  }
  // One atomic add per run instead of one per instance. The sum does not depend on the order of
  // the runs, so relaxed ordering is enough.
  particlesAdvanced.fetch_add(total, std::memory_order_relaxed);
}

void ParticleManager::PostAdvance() {
  particlesAdvanced.store(0, std::memory_order_relaxed);
  if (queue_ != nullptr && advanceFence_ != 0) {
    // Keeps the freeing job behind the advance jobs, which still work on the blocks it looks
    // through.
    queue_->PostBarrier(advanceFence_);
    if (void* p = queue_->Reserve(ParticleJobs::FreeBlocks(), sizeof(FreeBlocksPayload), 0); p != nullptr) {
      const FreeBlocksPayload payload{this};
      std::memcpy(p, &payload, sizeof payload);
    } else {
      FreeBlocks();
    }
    queue_->Publish();
    // Puts the freeing job in a batch of its own, so that the runs queued next do not read an
    // instance's blocks while spare ones are being taken out.
    queue_->CloseBatchAndBarrier();
    ParticleJobBlock reservation{queue_, kPostAdvanceRecords, kPostAdvanceBytes, kPostAdvanceRecords,
                                 kPostAdvanceBytes};
    for (LiveIterator it = live_.begin(); it != live_.end();) {
      LiveIterator runEnd = it;
      // A set's iterators move only one element at a time, hence the counted walk. 70 live
      // instances give runs of 32, 32 and 6, each starting where the last one ended.
      for (uint32_t n = 0; n < kPostAdvanceRun && runEnd != live_.end(); ++n) ++runEnd;
      const PostAdvancePayload payload{this, it, runEnd};
      if (void* p = reservation.Reserve(ParticleJobs::PostAdvance(), sizeof payload); p != nullptr) {
        std::memcpy(p, &payload, sizeof payload);
      } else {
        PostAdvanceRun(it, runEnd);
      }
      it = runEnd;
    }
    queue_->Publish();
    // Replaces the advance fence, so the wait in Finalise covers these jobs too.
    advanceFence_ = queue_->CloseBatch();
  } else {
    FreeBlocks();
    PostAdvanceRun(live_.begin(), live_.end());
  }
  if (deferredFinalisation == 0 && frameFinalised == 0) Finalise();
}

void ParticleManager::Finalise() {
  // The pass lists hold plain pointers to instances and must be empty before any instance is
  // deleted below.
  if (passListsReset == 0) ResetPassLists();
  frameFinalised = 1;
  passListsReset = 0;
  if (advanceFence_ != 0 && queue_ != nullptr) {
    // Posted jobs may still point into released instances, so the wait has to precede the
    // deletions. The fence is then set to 0, which means nothing is outstanding.
    queue_->WaitForFence(advanceFence_, 0);
    advanceFence_ = 0;
  }
  while (releasedFirst_ != nullptr) {
    ParticleEffectInstance* instance = releasedFirst_;
    releasedFirst_ = instance->next;
    if (releasedFirst_ != nullptr) releasedFirst_->previous = nullptr;
    // The instance is out of the list, with its links cleared, before its destructor runs.
    instance->next = instance->previous = nullptr;
    delete instance;
  }
  releasedLast_ = nullptr;
  Particles::CollisionWork().store(0, std::memory_order_relaxed);
}

void ParticleManager::CompleteFrame() {
  // Without deferral PostAdvance has normally finalised already, and only the flag is cleared
  // here.
  if (frameFinalised == 0) Finalise();
  frameFinalised = 0;
}

void ParticleManager::ResetPassLists() {
  if (passListsReset != 0) return;
  passListsReset = 1;
  for (ParticlePassData* pass : passData_) {
    pass->instances.clear();
    pass->items.clear();
    pass->sortedHead = pass->directHead = nullptr;
    // Slot 0 stands for a scale of 1.0, so numbering restarts at 1.
    pass->nextScaleSlot = 1;
  }
  lock_.Lock();
  outsidePasses.clear();
  lock_.Unlock();
  ++frameNumber;
  if (frameNumber == 0) frameNumber = 1;
}

void ParticleManager::ReserveInstanceBlocks(ParticleEffectInstance* instance) {
  for (uint32_t i = 0; i < instance->batchCount; ++i) {
    // A batch that gets no blocks does not stop the others from being tried.
    if (EmitterState::ReserveBlocks(instance->batches[i])) continue;
    ParticleBlockPool* pool = Particles::Pool();
    // Only the ceiling is reported; an allocator out of memory is not.
    if (pool == nullptr || pool->Used() < pool->MaxBlocks()) continue;
    ceilingLock_.Lock();
    // insert tells whether the effect is new to the set, so one thread alone logs it however many
    // instances are held back. Looking up the name and logging happen outside the lock.
    const bool first = ceilingReported_.insert(instance->description).second;
    ceilingLock_.Unlock();
    if (first) {
      const std::string name = ParticleResources::NameOf(instance->description);
      ParticlesLog(
          "Particle '%s': the pool holds its ceiling of %u blocks (\"Particles\"/\"MaxBlocks\"); fewer "
          "particles are spawned",
          name.empty() ? "(unnamed)" : name.c_str(), pool->MaxBlocks());
    }
  }
}

void ParticleManager::QueueOutsidePasses(ParticleEffectInstance* instance) {
  lock_.Lock();
  outsidePasses.push_back(instance);
  lock_.Unlock();
}

oStringA ParticleManager::StatisticsLine() {
  ParticleBlockPool* pool = Particles::Pool();
  const uint32_t used = pool != nullptr ? pool->Used() : 0;
  uint64_t total = pool != nullptr ? pool->Total() : 0;
  // Only reached with a pool, since used is 0 without one. A total of 100 with 350 blocks used
  // doubles to 200, then 400.
  if (total < used) {
    // Doubling 0 would never reach the count.
    if (total == 0) total = 1;
    while (total < used) total *= 2;
    // The doubling is done in 64 bits and can pass the 32-bit range: 3,000,000,000 doubles to
    // 6,000,000,000, which is cut to the largest value SetTotal is given.
    if (total > 0xFFFFFFFFu) total = 0xFFFFFFFFu;
    pool->SetTotal(static_cast<uint32_t>(total));
  }
  const int32_t advanced = particlesAdvanced.load(std::memory_order_relaxed);
  // Four vertices count as one rendered particle, and a block as 32 particles and 3088 bytes.
  // Memory is rounded down to whole KB, so 10 blocks show as [320] and 30 KB.
  return oStringA::FromFormat(
      "Particle Stats: Render/Advance/Alloc: %d / %d [%llu] Blocks: %u / %llu ;  Mem: %llu / %llu KB ",
      verticesRendered / 4, advanced, static_cast<unsigned long long>(uint64_t{used} * 32), used,
      static_cast<unsigned long long>(total), static_cast<unsigned long long>(uint64_t{used} * 3088 / 1024),
      static_cast<unsigned long long>(total * 3088 / 1024));
}

void ParticleManager::EndFrame() {
  if (verticesRendered > 0 && vertexBufferUnmapped == 0) FinishRenderJobs();
  // Moves the offset past this frame's vertices, so the next frame writes behind them.
  vertexWriteOffset += verticesRendered;
  if (debugText != nullptr) {
    // Building the line can also raise the pool's total, so without a debug output EndFrame leaves
    // that total as it is.
    const oStringA line = StatisticsLine();
    debugText->DrawCountedText(&line, 32.0f, DebugVector{64.0f, 32.0f, 0.0f, 0.0f}, 0xFFFFFFFFu);
  }
}

uint32_t ParticleManager::AttachChild(ParticleEffectInstance* child) {
  // Handles are the table index plus 1, which keeps 0 free to mean no child: a fourth child
  // appended to a table of three gets handle 4. The handle freed last is reused first.
  if (!freeHandles_.empty()) {
    const uint32_t handle = freeHandles_.back();
    freeHandles_.pop_back();
    attachedChildren_[handle - 1] = child;
    return handle;
  }
  attachedChildren_.push_back(child);
  return static_cast<uint32_t>(attachedChildren_.size());
}

ParticleEffectInstance* ParticleManager::AttachedChild(uint32_t handle) const {
  if (handle == 0 || handle > attachedChildren_.size()) return nullptr;
  // Null for a detached slot. A handle must be dropped once detached, because AttachChild may give
  // the same number to another child.
  return attachedChildren_[handle - 1];
}

void ParticleManager::DetachChild(uint32_t handle) {
  // An empty slot is refused because its handle is already on the free list; pushed twice, it
  // would be given to two children.
  if (handle == 0 || handle > attachedChildren_.size() || attachedChildren_[handle - 1] == nullptr) return;
  // The slot is emptied rather than erased, so the handles of the other children keep their
  // meaning.
  attachedChildren_[handle - 1] = nullptr;
  freeHandles_.push_back(handle);
}

void ParticleManager::ForgetAttached(const ParticleEffectInstance* child) {
  // Goes through the whole table, so a child held under several handles loses them all.
  // DetachChild never resizes the table, which keeps the index valid.
  for (size_t i = 0; i < attachedChildren_.size(); ++i) {
    if (attachedChildren_[i] == child) DetachChild(static_cast<uint32_t>(i + 1));
  }
}
