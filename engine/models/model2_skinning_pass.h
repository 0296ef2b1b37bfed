// Bone palettes and skinning passes of second-format models, run once a
// frame by the model2 renderer after the scene is submitted: the per-frame
// needs of the listed pose bindings, their visibility bytes, the
// double-buffered palettes (completed with identity bones and blend entries
// by "omModel2UpdateBoneBuffers" jobs), the work list of skinned streams,
// the two skinning buffers and the "Model2Skinning" jobs, all posted to one
// job queue with a barrier between the palette and the skinning jobs.
//
// Threads: one thread runs the passes (the renderer's update); the jobs run
// on the queue's threads; Flush waits for them before anything draws.
// Bad input: morph weight indices past the pose source's float channels
// and targets beyond the 64 a job holds are skipped (the latter logged
// once); palette indices past a palette are clamped by the kernels.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/models/model2_records.h"

class JobQueue;
class o3dDevice;
class o3dVertexBuffer;
class omAnimPoseSource;

struct Model2StreamOutput {
  o3dVertexBuffer* buffer;
  uint32_t offset;
};

// One {model, inverse bind matrices, pose source}, shared by its instances.
struct Model2PoseBinding {
  enum : uint8_t {
    kFlagChannelsUsable = 0x2,
  };
  enum : uint8_t {
    kWorkCpuPalette = 0x1,
    kWorkGpu = 0x2,
    kWorkIdentity = 0x4,
  };

  Model2PoseBinding* next = nullptr;
  Model2PoseBinding* nextInFrame = nullptr;
  int32_t refCount = 0;
  const omModel2Model* model = nullptr;
  const float* inverseBind = nullptr;
  omAnimPoseSource* source = nullptr;
  uint8_t flags = 0;
  uint8_t work = 0;
  uint16_t levelMask = 0;
  uint16_t boneCount = 0;
  std::vector<Model2StreamOutput> outputs;  // per stream, this frame
  const uint8_t* visibility = nullptr;
  uint32_t frameStamp = 0;
  uint32_t paletteStamp = 0;
  float* currentPalette = nullptr;   // the first bone
  float* previousPalette = nullptr;  // the first bone

  uint32_t BlendCount() const { return model != nullptr ? model->BlendEntryCount() : 0; }
  // Bones of the palette: max(bone count, the model's palette bone count).
  uint32_t PaletteBones() const {
    const uint32_t own = model != nullptr ? model->paletteBoneCount : 0;
    return boneCount > own ? boneCount : own;
  }
};

// "omModel2UpdateBoneBuffers": identity for the bones from `written` up to
// the model's palette bone count, then the blend entries in front of the
// bones.
struct Model2BoneBufferJob {
  uint32_t written;
  float* bones;
  float* blends;
  const uint16_t* counts;  // palette bones, two-, three-, four-bone entries
  const omModel2BlendEntry* entries;
};
void RunModel2BoneBufferJob(Model2BoneBufferJob* job);

class Model2SkinningPass {
 public:
  static constexpr uint32_t kPaletteStep = 1024;        // matrices
  static constexpr uint32_t kBufferStep = 1024 * 1024;  // bytes
  static constexpr float kMinMorphWeight = 0.002f;

  Model2SkinningPass(o3dDevice* device, JobQueue* queue);
  ~Model2SkinningPass();
  Model2SkinningPass(const Model2SkinningPass&) = delete;
  Model2SkinningPass& operator=(const Model2SkinningPass&) = delete;

  // Step 1: each binding's bone count and work byte from its lowest level;
  // the sources' requests; RequestBones on every listed source.
  static void ComputeNeeds(Model2PoseBinding* bindings, omAnimPoseSource* sources);
  // Step 2.
  static void UpdateVisibility(Model2PoseBinding* bindings);
  // Step 3 (and the bone buffer jobs, then a barrier).
  void UpdatePalettes(Model2PoseBinding* bindings);
  // Steps 4 to 6: the work list, the buffers and the skinning jobs.
  void Skin(Model2PoseBinding* bindings);
  // Waits for the skinning jobs and unlocks the CPU skinning buffer.
  void Flush();

  bool motion = false;  // output with motion positions
  uint32_t PaletteUpdate() const { return counter_; }
  uint32_t PaletteCapacity() const { return static_cast<uint32_t>(palettes_[current_].size() / 16); }
  o3dVertexBuffer* CpuBuffer() const { return cpuBuffer_; }
  o3dVertexBuffer* GpuBuffer() const { return gpuBuffer_; }
  uint32_t SkinningJobsPosted() const { return jobsPosted_; }

 private:
  bool GrowBuffer(o3dVertexBuffer** buffer, uint64_t total, uint16_t usage, const char* name);

  o3dDevice* device_;
  JobQueue* queue_;
  std::vector<float> palettes_[2];
  uint32_t current_ = 0;
  uint32_t counter_ = 1;
  o3dVertexBuffer* cpuBuffer_ = nullptr;
  o3dVertexBuffer* gpuBuffer_ = nullptr;
  uint32_t boneFence_ = 0;
  uint32_t skinFence_ = 0;
  bool cpuLocked_ = false;
  uint32_t jobsPosted_ = 0;
};
