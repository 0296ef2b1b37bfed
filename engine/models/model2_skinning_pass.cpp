/*
 * Turns a frame's list of pose bindings into matrix palettes and skinned vertex streams.
 * ComputeNeeds decides what work a binding needs, UpdatePalettes lays out its matrices and posts
 * jobs that complete them, Skin places the outputs in two shared buffers and posts a job per
 * vertex range of the CPU-skinned streams, and Flush waits and unlocks. The calls must come in
 * that order, because the later steps read the work byte and palette pointers that the earlier
 * ones leave in the binding. Palettes alternate between two arrays, so the last update's matrices
 * stay readable for motion output.
 */
#include "engine/models/model2_skinning_pass.h"
#include "engine/models/model2_matrix.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/animation/anim_pose_source.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/model2_skinning.h"
#include "engine/models/model2_vertex_format.h"
#include "engine/models/models_log.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/static_job_types.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_stream_buffer.h"

namespace {

std::atomic<bool> gTooManyTargetsLogged{false};

// __builtin_ctz is undefined for zero, hence the separate -1 for an empty mask. A mask of binary
// 0110 gives level 1.
int32_t LowestLevel(uint16_t mask) { return mask != 0 ? __builtin_ctz(mask) : -1; }

void RunBoneBuffer(void* payload) { RunModel2BoneBufferJob(static_cast<Model2BoneBufferJob*>(payload)); }
void RunSkinning(void* payload) { model2_skinning::Run(static_cast<Model2SkinningJob*>(payload)); }

// One stream to skin. The key is the format id for CPU streams and the id plus twice the format
// count for GPU streams, so one sort groups streams by format and also puts the CPU ones first.
// With 5 formats, CPU keys are 0 to 4 and GPU keys 10 to 14.
struct WorkEntry {
  uint32_t key;
  Model2PoseBinding* binding;
  uint32_t stream;
  uint64_t bytes;
};

}  // namespace

// The identity fill has to come before the blending, since a blend entry may name a bone that the
// pose did not write.
void RunModel2BoneBufferJob(Model2BoneBufferJob* job) {
  const uint32_t bones = job->counts[0];
  for (uint32_t i = job->written; i < bones; ++i)
    std::memcpy(job->bones + 16ull * i, kModel2Identity, sizeof kModel2Identity);
  // The entries lie in one run, two-bone ones first, then three-bone, then four-bone. The entry
  // and output pointers advance together across the groups, so entry k of the run lands in blend
  // matrix k.
  const uint32_t groups[3] = {job->counts[1], job->counts[2], job->counts[3]};
  float* out = job->blends;
  const omModel2BlendEntry* e = job->entries;
  for (uint32_t g = 0; g < 3; ++g) {
    const uint32_t used = g + 2;
    for (uint32_t k = 0; k < groups[g]; ++k, ++e, out += 16) {
      for (int i = 0; i < 16; ++i) out[i] = 0.0f;
      for (uint32_t b = 0; b < used; ++b) {
        // A weight byte of 255 stands for one: 204 and 51 give 0.8 and 0.2. The sum is not
        // renormalised, so an entry's bytes must add up to 255 to keep the scale.
        const float w = e->weights[b] * (1.0f / 255.0f);
        const float* m = job->bones + 16ull * e->bones[b];
        for (int i = 0; i < 16; ++i) out[i] += w * m[i];
      }
    }
  }
}

Model2SkinningPass::Model2SkinningPass(o3dDevice* device, JobQueue* queue) : device_(device), queue_(queue) {
  gModel2BoneBufferJob.Bind(RunBoneBuffer);
  gModel2SkinningJob.Bind(RunSkinning);
}

// Flush has to come first, because queued jobs hold pointers into the palettes and the locked CPU
// buffer.
Model2SkinningPass::~Model2SkinningPass() {
  Flush();
  if (cpuBuffer_ != nullptr) cpuBuffer_->Release();
  if (gpuBuffer_ != nullptr) gpuBuffer_->Release();
}

void Model2SkinningPass::ComputeNeeds(Model2PoseBinding* bindings, omAnimPoseSource* sources) {
  for (Model2PoseBinding* b = bindings; b != nullptr; b = b->nextInFrame) {
    const omModel2Model* m = b->model;
    const int32_t level = LowestLevel(b->levelMask);
    // A level outside the model gives zero bones, which also makes the binding count as not posed
    // below.
    b->boneCount = level >= 0 && level < m->levelCount ? m->levels.Get()[level].boneCount : 0;
    const bool posed =
        b->boneCount != 0 && b->source != nullptr && (b->source->bufferFlags & omAnimPoseSource::kBoneMatrices) != 0;
    uint8_t work = 0;
    bool anyCpuSkinned = false;
    for (uint32_t s = 0; s < m->streamCount; ++s) {
      const omModel2Stream& stream = m->streams.Get()[s];
      if (stream.SkinMode() == 2) anyCpuSkinned = true;
      if ((stream.levelMask & b->levelMask) == 0 || !posed) continue;
      work |= stream.SkinMode() == 3 ? Model2PoseBinding::kWorkGpu : Model2PoseBinding::kWorkCpuPalette;
    }
    // Without a usable pose, a model with CPU-skinned streams still needs vertices to draw, so it
    // gets a palette of identity matrices.
    if (work == 0 && anyCpuSkinned) work = Model2PoseBinding::kWorkCpuPalette | Model2PoseBinding::kWorkIdentity;
    b->work = work;
    b->flags = b->source != nullptr && (b->source->bufferFlags & omAnimPoseSource::kFlagChannels) != 0
                   ? Model2PoseBinding::kFlagChannelsUsable
                   : 0;
    // Bindings may share a source, so their levels are merged and the largest bone count is kept:
    // needs of 40 and 65 bones become one request for 65. The requests themselves wait until this
    // loop has seen the whole list.
    if (b->source != nullptr) {
      b->source->requestedLevels |= b->levelMask;
      if (b->boneCount > b->source->requestedBoneCount) b->source->requestedBoneCount = b->boneCount;
    }
  }
  for (omAnimPoseSource* s = sources; s != nullptr; s = s->nextInFrame) {
    s->RequestBones(LowestLevel(s->requestedLevels), s->requestedBoneCount);
  }
}

void Model2SkinningPass::UpdateVisibility(Model2PoseBinding* bindings) {
  for (Model2PoseBinding* b = bindings; b != nullptr; b = b->nextInFrame) {
    // The flag is set in ComputeNeeds only when there is a source, so the source must not be
    // cleared between the two calls.
    b->visibility = (b->flags & Model2PoseBinding::kFlagChannelsUsable) != 0 ? b->source->frontFlags : nullptr;
  }
}

void Model2SkinningPass::UpdatePalettes(Model2PoseBinding* bindings) {
  constexpr uint8_t kPalette = Model2PoseBinding::kWorkCpuPalette | Model2PoseBinding::kWorkIdentity;
  // The array taken now was last filled two updates ago; the one left behind holds the matrices
  // that previousPalette will point into.
  current_ ^= 1;
  uint64_t need = 0;
  for (Model2PoseBinding* b = bindings; b != nullptr; b = b->nextInFrame) {
    if ((b->work & kPalette) != 0) need += uint64_t{b->PaletteBones()} + b->BlendCount();
  }
  std::vector<float>& palette = palettes_[current_];
  // Growth happens before a pointer into this array is handed out, since assigning may move it.
  // The other array is left alone because previous palettes still point there. Sizes are rounded
  // up to the step: a need of 1500 matrices allocates 2048.
  if (palette.size() / 16 < need) {
    const uint64_t other = palettes_[current_ ^ 1].size() / 16;
    const uint64_t matrices = (std::max(need, other) + kPaletteStep - 1) / kPaletteStep * kPaletteStep;
    palette.assign(matrices * 16, 0.0f);
  }
  const uint32_t before = counter_;
  // Zero is skipped on wrap-around because it is the stamp of a binding that has not had a palette
  // yet.
  counter_ = counter_ + 1 != 0 ? counter_ + 1 : 1;
  uint64_t place = 0;
  for (Model2PoseBinding* b = bindings; b != nullptr; b = b->nextInFrame) {
    if ((b->work & kPalette) == 0) {
      b->currentPalette = nullptr;
      b->previousPalette = nullptr;
      continue;
    }
    // Blend matrices come first and bones follow directly. With 3 blends and 60 bones the binding
    // takes 63 matrices, and bone 0 is matrix 3.
    float* blends = palette.data() + 16 * place;
    float* bones = blends + 16ull * b->BlendCount();
    place += uint64_t{b->BlendCount()} + b->PaletteBones();
    const float* front = b->source != nullptr ? b->source->frontBoneMatrices : nullptr;
    for (uint32_t i = 0; i < b->boneCount; ++i) {
      float* out = bones + 16ull * i;
      if ((b->work & Model2PoseBinding::kWorkIdentity) != 0 || front == nullptr) {
        std::memcpy(out, kModel2Identity, sizeof kModel2Identity);
      } else if (b->inverseBind != nullptr) {
        Model2Multiply(b->inverseBind + 16ull * i, front + 16ull * i, out);
      } else {
        std::memcpy(out, front + 16ull * i, sizeof kModel2Identity);
      }
    }
    // The old pointer is usable only if the binding took part in the update just before this one;
    // an older one would lead into the array being rewritten. Otherwise the current bones serve as
    // the previous ones, so the pose adds no motion. This must run before currentPalette is
    // replaced.
    b->previousPalette = b->paletteStamp == before && b->currentPalette != nullptr ? b->currentPalette : bones;
    b->currentPalette = bones;
    b->paletteStamp = counter_;
    // The record borrows pointers into the palette and the model, so both must stay in place until
    // the bone jobs have finished.
    Model2BoneBufferJob record{b->boneCount, bones, blends, &b->model->paletteBoneCount, b->model->blendEntries.Get()};
    auto* job = static_cast<Model2BoneBufferJob*>(queue_->Reserve(&gModel2BoneBufferJob, sizeof record, 0));
    if (job == nullptr) {
      RunModel2BoneBufferJob(&record);  // no room in the queue: done here
      continue;
    }
    *job = record;
    queue_->Publish();
  }
  boneFence_ = queue_->CloseBatch();
  queue_->PostBarrier(boneFence_);
}

// Makes the buffer hold at least total bytes, rounded up to whole steps: 1,500,000 bytes become
// 2,097,152. Old contents are dropped, which suits Skin because it places its outputs anew. A
// total of zero succeeds and may leave the buffer null.
bool Model2SkinningPass::GrowBuffer(o3dVertexBuffer** buffer, uint64_t total, uint16_t usage, const char* name) {
  if (total == 0 || (*buffer != nullptr && (*buffer)->ByteWidth() >= total)) return true;
  const uint64_t bytes = (total + kBufferStep - 1) / kBufferStep * kBufferStep;
  if (bytes > 0xFFFFFFFFu) return false;
  if (*buffer != nullptr) (*buffer)->Release();
  *buffer = device_->CreateVertexBuffer(nullptr, static_cast<uint32_t>(bytes), usage, name);
  return *buffer != nullptr && (*buffer)->EnsureResource();
}

void Model2SkinningPass::Skin(Model2PoseBinding* bindings) {
  jobsPosted_ = 0;
  std::vector<WorkEntry> entries;
  const uint32_t formats = model2_formats::VertexFormatCount();
  for (Model2PoseBinding* b = bindings; b != nullptr; b = b->nextInFrame) {
    if (b->work == 0) continue;
    const omModel2Model* m = b->model;
    b->outputs.assign(m->streamCount, Model2StreamOutput{nullptr, 0});
    for (uint32_t s = 0; s < m->streamCount; ++s) {
      const omModel2Stream& stream = m->streams.Get()[s];
      const omModel2_VertexFormat* f = stream.Format();
      if ((stream.levelMask & b->levelMask) == 0 || f == nullptr) continue;
      const uint64_t bytes = uint64_t{motion ? f->outputMotionStride : f->outputStride} * stream.vertexCount;
      if (stream.SkinMode() == 2) {
        entries.push_back({f->formatId, b, s, bytes});
      } else if (stream.SkinMode() == 3 && (b->work & Model2PoseBinding::kWorkGpu) != 0) {
        entries.push_back({f->formatId + 2 * formats, b, s, bytes});
      }
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const WorkEntry& a, const WorkEntry& c) { return a.key < c.key; });
  uint64_t totals[2] = {0, 0};
  for (const WorkEntry& e : entries) totals[e.key >= 2 * formats ? 1 : 0] += e.bytes;
  if (!GrowBuffer(&cpuBuffer_, totals[0], kO3dBufferDynamic, "omModel2_CPUSkinning") ||
      !GrowBuffer(&gpuBuffer_, totals[1], 8, "omModel2_GPUSkinning")) {
    ModelsLog("omModel2Renderer: no skinning buffer for %llu and %llu bytes",
              static_cast<unsigned long long>(totals[0]), static_cast<unsigned long long>(totals[1]));
    return;
  }
  uint64_t offsets[2] = {0, 0};
  // Outputs are assigned after both buffers have grown, since growing replaces the buffer objects.
  // The offsets fit 32 bits because GrowBuffer refuses larger totals.
  for (const WorkEntry& e : entries) {
    const int gpu = e.key >= 2 * formats ? 1 : 0;
    e.binding->outputs[e.stream] = {gpu ? gpuBuffer_ : cpuBuffer_, static_cast<uint32_t>(offsets[gpu])};
    offsets[gpu] += e.bytes;
  }
  if (totals[0] == 0) return;
  auto* base = static_cast<uint8_t*>(cpuBuffer_->Lock(0, cpuBuffer_->Count(), 3));
  if (base == nullptr) return;
  cpuLocked_ = true;
  for (const WorkEntry& e : entries) {
    // The sort put the GPU streams last, so the first one ends the CPU work.
    if (e.key >= 2 * formats) break;
    Model2PoseBinding* b = e.binding;
    const omModel2Stream& stream = b->model->streams.Get()[e.stream];
    const omModel2Part* part = stream.Part();
    const uint8_t* cpu = part != nullptr ? part->cpu.Get() : nullptr;
    const omModel2_VertexFormat* f = stream.Format();
    if (cpu == nullptr || b->currentPalette == nullptr) continue;
    const uint32_t outStride = motion ? f->outputMotionStride : f->outputStride;
    const uint32_t blends = b->BlendCount();
    const omAnimPoseSource* source = b->source;
    const bool floats = source != nullptr && (source->bufferFlags & omAnimPoseSource::kFloatChannels) != 0 &&
                        source->frontFloats != nullptr;
    const uint32_t floatCount = floats && source->skeleton != nullptr ? source->skeleton->FloatChannelCount() : 0;
    uint32_t start = 0;
    for (uint32_t r = 0; r < stream.vertexRangeCount; ++r) {
      omModel2VertexRange range;
      // A range stores its exclusive end, and its start is the end of the one before: ends of 256
      // and 400 give jobs of 256 and 144 vertices.
      std::memcpy(&range, cpu + stream.vertexRangeOffset + 16ull * r, sizeof range);
      const uint32_t end = static_cast<uint32_t>(range.endVertex);
      // The morph count is not known yet, so the full record is reserved; publishing trims it to
      // the entries in use.
      auto* job = static_cast<Model2SkinningJob*>(queue_->Reserve(&gModel2SkinningJob, sizeof(Model2SkinningJob), 0));
      if (job == nullptr) break;
      job->destination = base + e.binding->outputs[e.stream].offset + uint64_t{start} * outStride;
      job->source = cpu + stream.packedOffset + uint64_t{start} * f->sourceStride;
      // The kernels count palette indices from the first blend matrix, so the pointer steps back
      // from the bones over the blends.
      job->currentPalette = b->currentPalette - 16ull * blends;
      job->previousPalette = motion ? b->previousPalette - 16ull * blends : nullptr;
      job->format = f;
      job->vertexCount = end - start;
      job->boneCount = b->boneCount;
      job->deltaScale = range.deltaScale;
      job->paletteCount = blends + b->PaletteBones();
      job->morphCount = 0;
      if (range.morphSet != -1 && floats) {
        for (uint32_t t = 0; t < range.targetCount; ++t) {
          omModel2MorphTarget target;
          std::memcpy(&target, cpu + range.targetTableOffset + 8ull * t, sizeof target);
          if (target.weightIndex >= floatCount) continue;
          const float w = source->frontFloats[target.weightIndex];
          // Weights nearer to zero than the threshold are skipped, while larger negative ones
          // count. Written as a negated test, it drops NaN as well.
          if (!(w >= kMinMorphWeight || w <= -kMinMorphWeight)) continue;
          if (job->morphCount == Model2SkinningJob::kMaxMorphs) {
            if (!gTooManyTargetsLogged.exchange(true)) {
              ModelsLog("omModel2Renderer: more than %u morph targets weigh in; the first %u are taken",
                        Model2SkinningJob::kMaxMorphs, Model2SkinningJob::kMaxMorphs);
            }
            break;
          }
          job->morphs[job->morphCount++] = {cpu + target.deltaOffset, w};
        }
      }
      queue_->PublishSized(Model2SkinningJob::BytesFor(job->morphCount));
      ++jobsPosted_;
      start = end;
    }
  }
  skinFence_ = queue_->CloseBatch();
}

// The jobs write into the locked buffer, so both waits must precede the unlock. The lock flag lets
// a call without locked memory skip it.
void Model2SkinningPass::Flush() {
  if (skinFence_ != 0) queue_->WaitForFence(skinFence_, kJobWaitHelp);
  if (boneFence_ != 0) queue_->WaitForFence(boneFence_, kJobWaitHelp);
  if (cpuLocked_ && cpuBuffer_ != nullptr) o3dStreamBuffer::Unlock(cpuBuffer_, 0xFFFFFFFFu);
  cpuLocked_ = false;
}
