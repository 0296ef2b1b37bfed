// The owner of every live top-level particle effect instance: it advances
// them (on jobs or inline), takes released instances back and destroys them
// once no job can see them, runs the per-frame post-advance phase (spare
// blocks back to the pool, bounds and counts) and keeps the frame's
// statistics.
//
// Threads: the frame phases run on the RunLoop thread; instances are
// advanced and released on the update threads before them. The advance and
// post-advance jobs run on workers between the advance fence and the
// finalisation's wait. The list of instances outside passes is guarded by
// the manager's lock; the particles-advanced counter is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/particles/particle_job_block.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

class DebugDraw;
class EmitterState;
class JobDescriptor;
class JobQueue;
class ParticleEffectInstance;
struct AffectorRecord;
struct ParticleAttachmentRecord;
struct ParticleBatch;
struct ParticleEffectHeader;
struct ParticleEventRecord;

// The job payload of one instance step.
struct ParticleAdvancePayload {
  const ParticleEffectHeader* description;
  int32_t emitterCount;
  EmitterState* emitters;
  ParticleBatch* batches;
  const AffectorRecord* affectors;
  int32_t affectorCount;
  ParticleEventRecord* events;
  uint32_t eventCapacity;
  ParticleAttachmentRecord* attachments;
  uint32_t attachmentCapacity;
  float dt;
  uint32_t local;

  // The job body: every emitter's advance in order.
  void Run() const;
};

class ParticleManager {
 public:
  // Records per job reservation of the post-advance jobs and their bytes.
  static constexpr uint32_t kPostAdvanceRecords = 16;
  static constexpr uint32_t kPostAdvanceBytes = 768;
  // Instances per post-advance job.
  static constexpr uint32_t kPostAdvanceRun = 32;

  ParticleManager();
  ~ParticleManager();
  ParticleManager(const ParticleManager&) = delete;
  ParticleManager& operator=(const ParticleManager&) = delete;

  // One advance call of instance by dt: its pending pre-warm steps (at most
  // 40, inline) or one step, posted as a job through reservation or run
  // inline without one. Children are advanced in the same call.
  void AdvanceInstance(ParticleEffectInstance* instance, float dt, ParticleJobBlock* reservation);
  // Queues the collision work of instance and its children for a step of
  // dt: the world query, then one job per colliding batch (per block when
  // it meets world objects) within the frame's budget, posted through
  // reservation or run inline without one.
  void QueueCollision(ParticleEffectInstance* instance, float dt, ParticleJobBlock* reservation);
  // Appends instance to the release list (out of any parent's child list);
  // it is destroyed at the frame's finalisation.
  void ReleaseInstance(ParticleEffectInstance* instance);

  void SetJobQueue(JobQueue* queue) { queue_ = queue; }
  void SetAdvanceFence(uint32_t fence) { advanceFence_ = fence; }
  uint32_t AdvanceFence() const { return advanceFence_; }

  // Spare blocks back to the pool, bounds and counts of every live
  // instance (on jobs after the advance fence, or inline), then the
  // finalisation unless it is deferred.
  void PostAdvance();
  // A deferred finalisation that has not run yet, then a new frame may
  // finalise.
  void CompleteFrame();
  // Empties the per-frame instance lists (once per frame) and moves the
  // frame number on, skipping 0.
  void ResetPassLists();
  // Closes the particle frame: the vertex write offset moves on and, with
  // a debug output, the statistics line is drawn.
  void EndFrame();
  // "Particle Stats: ..." of the frame; raises the pool's total (from 1
  // when it is 0) by doubling until it covers the blocks used.
  oStringA StatisticsLine();

  // Instances drawn outside any render pass.
  void QueueOutsidePasses(ParticleEffectInstance* instance);

  // The table of attached children: a particle's link word holds a handle
  // (never 0) of its child.
  uint32_t AttachChild(ParticleEffectInstance* child);
  ParticleEffectInstance* AttachedChild(uint32_t handle) const;
  void DetachChild(uint32_t handle);

  bool IsLive(const ParticleEffectInstance* instance) const;
  size_t LiveCount() const { return live_.size(); }
  bool IsReleased(const ParticleEffectInstance* instance) const;

  float externalAcceleration[3] = {};
  float accelerationFactor = 0.0f;
  void* modelBatchWriter = nullptr;
  std::atomic<int32_t> particlesAdvanced{0};
  int32_t verticesRendered = 0;
  int32_t vertexWriteOffset = 0;
  uint32_t frameNumber = 1;
  uint8_t frameFinalised = 0;
  uint8_t passListsReset = 0;
  uint8_t vertexBufferUnmapped = 0;
  uint8_t renderJobs = 1;
  uint8_t deferredFinalisation = 0;
  // Where the statistics line goes each frame (null: not drawn).
  DebugDraw* debugText = nullptr;
  std::vector<ParticleEffectInstance*> outsidePasses;

 private:
  friend class ParticleEffectInstance;
  friend class ParticleManagerJobs;
  void ForgetAttached(const ParticleEffectInstance* child);
  void AddLive(ParticleEffectInstance* instance) { live_.insert(instance); }
  void RemoveLive(ParticleEffectInstance* instance) { live_.erase(instance); }
  void Finalise();
  void FreeBlocks();
  void PostAdvanceRun(std::set<ParticleEffectInstance*>::iterator first,
                      std::set<ParticleEffectInstance*>::iterator end);

  std::set<ParticleEffectInstance*> live_;
  ParticleEffectInstance* releasedFirst_ = nullptr;
  ParticleEffectInstance* releasedLast_ = nullptr;
  std::vector<ParticleEffectInstance*> attachedChildren_;
  std::vector<uint32_t> freeHandles_;
  JobQueue* queue_ = nullptr;
  uint32_t advanceFence_ = 0;
  oCriticalSection lock_;
};

namespace ParticleJobs {
JobDescriptor* Advance();
JobDescriptor* Collision();
JobDescriptor* FreeBlocks();
JobDescriptor* PostAdvance();
JobDescriptor* Render();
}  // namespace ParticleJobs
