// The named job types: global JobDescriptor objects built at start-up with
// their name and value 0, in the order they are defined below, and destroyed
// at exit in the reverse order. The unit that owns the work gives a type its
// Run with Bind before it posts the first job of the type.
//
// They are defined here, in the header, so that only programs that use the
// job system build them (and link it).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "src/core/jobs/job_queue.h"

class StaticJobType final : public JobDescriptor {
 public:
  using RunFunction = void (*)(void* payload);

  explicit StaticJobType(const char* name) : JobDescriptor(name, 0) {}

  void Bind(RunFunction run) { run_.store(run, std::memory_order_release); }
  bool IsBound() const { return run_.load(std::memory_order_acquire) != nullptr; }
  // Runs the bound function; nothing while none is bound.
  void Run(void* payload) override {
    if (RunFunction run = run_.load(std::memory_order_acquire)) run(payload);
  }

 private:
  std::atomic<RunFunction> run_{nullptr};
};

inline StaticJobType gO3dAsyncSwapJob("o3dAsyncSwap");
inline StaticJobType gFileZlibJob("oFileZlib");
inline StaticJobType gFragmentCallbackJob("oFragmentCallbackJobHandler");
inline StaticJobType gFragmentPreRenderJob("oFragmentPipelineThreadPreRenderJob");
inline StaticJobType gFragmentRenderJob("oFragmentPipelineThreadRenderJob");
inline StaticJobType gBatchedProbeJob("BatchedProbe");
inline StaticJobType gMotionGraphDecisionJob("MotionGraph::DecisionJob");
inline StaticJobType gParticleAdvanceJob("omParticleAdvanceJob");
inline StaticJobType gParticleCollisionJob("omParticleCollisionJob");
inline StaticJobType gParticleFreeBlocksJob("omParticleFreeBlocksJob");
inline StaticJobType gParticlePostAdvanceJob("omParticlePostAdvanceJob");
inline StaticJobType gParticleRenderJob("omParticleRenderJob");
inline StaticJobType gModel2BoneBufferJob("omModel2UpdateBoneBuffers");
inline StaticJobType gModel2SimUpdateJob("Model2SimUpdate");
inline StaticJobType gModel2SkinningJob("Model2Skinning");
inline StaticJobType gOracleJob("OracleJob");

constexpr uint32_t kStaticJobTypeCount = 16;

// In construction order; null for an index not below kStaticJobTypeCount.
inline StaticJobType* StaticJobTypeAt(uint32_t index) {
  StaticJobType* const types[kStaticJobTypeCount] = {
      &gO3dAsyncSwapJob,      &gFileZlibJob,           &gFragmentCallbackJob,    &gFragmentPreRenderJob,
      &gFragmentRenderJob,    &gBatchedProbeJob,       &gMotionGraphDecisionJob, &gParticleAdvanceJob,
      &gParticleCollisionJob, &gParticleFreeBlocksJob, &gParticlePostAdvanceJob, &gParticleRenderJob,
      &gModel2BoneBufferJob,  &gModel2SimUpdateJob,    &gModel2SkinningJob,      &gOracleJob,
  };
  return index < kStaticJobTypeCount ? types[index] : nullptr;
}

// Exact name match; null when no job type has the name.
inline StaticJobType* FindStaticJobType(const char* name) {
  if (name == nullptr) return nullptr;
  for (uint32_t i = 0; i < kStaticJobTypeCount; ++i) {
    StaticJobType* type = StaticJobTypeAt(i);
    if (std::strcmp(type->Name(), name) == 0) return type;
  }
  return nullptr;
}
