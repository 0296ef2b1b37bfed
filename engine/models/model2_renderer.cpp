/*
 * Gathers the frame's pose sources, bindings and simulations and turns them into palettes, skinned
 * vertices and simulated pieces. BeginFrame opens submissions, EndSubmissions computes the needs,
 * Prepare does the updates and EndFrame unlinks everything. The lists are chained through
 * nextInFrame, and a frameStamp equal to frame_ means that the object is already listed. Bindings
 * and shared simulations are reference counted and reused by key; one deleted in mid-frame also
 * leaves its frame list, which would otherwise lead into freed memory.
 */
#include "engine/models/model2_renderer.h"
#include "engine/models/model2_matrix.h"

#include <cstring>

#include "engine/animation/anim_pose_source.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/model2_instance.h"
#include "engine/models/model2_simulation.h"
#include "engine/models/models_log.h"
#include "engine/renderer/fragment_render_manager.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/platform/scoped_lock.h"

omModel2Renderer::omModel2Renderer(o3dDevice* device, JobQueue* queue, oFragmentRenderManager* owner)
    : FragmentRenderer(owner), pass_(device, queue), device_(device) {
  fragmentCallback_.user = this;
  fragmentCallback_.callback = &omModel2Renderer::DrawFragmentRun;
}

// EndFrame runs before the deletes because it walks the bindings and simulations still on the
// frame lists.
omModel2Renderer::~omModel2Renderer() {
  if (manager != nullptr) manager->DetachRendererFromViews(this);
  views_.clear();
  EndFrame();
  pass_.Flush();
  for (Model2PoseBinding* b = ownBindings_; b != nullptr;) {
    Model2PoseBinding* next = b->next;
    delete b;
    b = next;
  }
  for (auto& [key, state] : simulations_) delete state;
  if (simulationBuffer_ != nullptr) simulationBuffer_->Release();
  if (simulationDeclaration_ != nullptr) simulationDeclaration_->Release();
}

void omModel2Renderer::SetOptions(uint32_t options) {
  options_ = options;
  pass_.motion = (options & kOptionMotion) != 0;
}

void omModel2Renderer::BeginFrame() {
  if (!resetDone_) EndFrame();
  resetDone_ = false;
  submissionsOpen_ = true;
}

void omModel2Renderer::EndSubmissions() {
  oScopedLock<oLockable> guard(lock_);
  submissionsOpen_ = false;
  Model2SkinningPass::ComputeNeeds(frameBindings_, frameSources_);
}

void omModel2Renderer::Prepare() {
  // Attached instances follow their parent's animated bone.
  for (omModel2Instance* i : attached_) {
    const omAnimPoseSource* s = i->parent->source;
    const uint16_t bone = i->ParentBone();
    // Without bone matrices the live matrix stays as it was. Each matrix takes 16 floats, so bone
    // 2 starts at float 32; the bone applies first, then the parent's world matrix.
    if (s != nullptr && s->frontBoneMatrices != nullptr) {
      Model2Multiply(s->frontBoneMatrices + 16ull * bone, i->parent->liveWorld, i->liveWorld);
    }
    i->FinishWorldUpdate();
  }
  attached_.clear();
  // Runs after the attached instances have moved, since a simulation with an owner reads that
  // owner's liveWorld.
  if (frameSimulations_ != nullptr) UpdateSimulation();
  Model2SkinningPass::UpdateVisibility(frameBindings_);
  pass_.UpdatePalettes(frameBindings_);
  pass_.Skin(frameBindings_);
  updated_ = true;
}

void omModel2Renderer::Flush() { pass_.Flush(); }

void omModel2Renderer::EndFrame() {
  // A second call does nothing, so the frame number advances once per frame.
  if (resetDone_) return;
  pass_.Flush();
  for (omAnimPoseSource* s = frameSources_; s != nullptr;) {
    omAnimPoseSource* next = s->nextInFrame;
    s->nextInFrame = nullptr;
    s = next;
  }
  for (Model2PoseBinding* b = frameBindings_; b != nullptr;) {
    Model2PoseBinding* next = b->nextInFrame;
    b->nextInFrame = nullptr;
    b = next;
  }
  for (omModel2_Simulation* s = frameSimulations_; s != nullptr;) {
    omModel2_Simulation* next = s->nextInFrame;
    s->nextInFrame = nullptr;
    s = next;
  }
  frameSimulations_ = nullptr;
  frameSources_ = nullptr;
  frameBindings_ = nullptr;
  frameBindingsTail_ = &frameBindings_;
  attached_.clear();
  previousFrame_ = frame_;
  // 0 and 0xFFFFFFFF are skipped as frame numbers: after 0xFFFFFFFE comes 1.
  do {
    ++frame_;
  } while (frame_ == 0 || frame_ == 0xFFFFFFFFu);
  resetDone_ = true;
}

void omModel2Renderer::ListSource(omAnimPoseSource* source) {
  if (source->frameStamp == frame_) return;
  source->frameStamp = frame_;
  source->requestedLevels = 0;
  source->requestedBoneCount = 0;
  source->nextInFrame = frameSources_;
  frameSources_ = source;
}

// Appends at the tail, so bindings keep the order in which they were first listed; sources and
// simulations are pushed at the head instead.
void omModel2Renderer::ListBinding(Model2PoseBinding* binding) {
  if (binding->frameStamp == frame_) return;
  binding->frameStamp = frame_;
  binding->levelMask = 0;
  binding->nextInFrame = nullptr;
  *frameBindingsTail_ = binding;
  frameBindingsTail_ = &binding->nextInFrame;
}

// A match on all three values gains a reference; otherwise a new binding with one reference goes
// to the list's end. Bindings without a source live on the renderer's own list.
Model2PoseBinding* omModel2Renderer::Acquire(const omModel2Model* model, const float* inverseBind,
                                             omAnimPoseSource* source) {
  Model2PoseBinding** list = source != nullptr ? &source->bindings : &ownBindings_;
  Model2PoseBinding** tail = list;
  for (Model2PoseBinding* b = *list; b != nullptr; b = b->next) {
    if (b->model == model && b->inverseBind == inverseBind && b->source == source) {
      ++b->refCount;
      return b;
    }
    tail = &b->next;
  }
  auto* b = new Model2PoseBinding();
  b->refCount = 1;
  b->model = model;
  b->inverseBind = inverseBind;
  b->source = source;
  // Marks the binding as not yet listed; with frame_ itself ListBinding would skip it.
  b->frameStamp = frame_ - 1;
  *tail = b;
  return b;
}

// Deletes without looking at refCount, so the last reference must be gone before the call. The
// list is chosen by the same test as in Acquire.
void omModel2Renderer::Return(Model2PoseBinding* binding) {
  oScopedLock<oLockable> guard(lock_);
  Model2PoseBinding** list = binding->source != nullptr ? &binding->source->bindings : &ownBindings_;
  for (Model2PoseBinding** link = list; *link != nullptr; link = &(*link)->next) {
    if (*link == binding) {
      *link = binding->next;
      break;
    }
  }
  // A binding listed this frame leaves the frame list too.
  if (binding->frameStamp == frame_) {
    // The tail is rebuilt during the walk: if the removed binding was last, the old tail would
    // point into deleted memory and the next ListBinding would write there.
    frameBindingsTail_ = &frameBindings_;
    for (Model2PoseBinding** link = &frameBindings_; *link != nullptr;) {
      if (*link == binding) {
        *link = binding->nextInFrame;
        continue;
      }
      frameBindingsTail_ = &(*link)->nextInFrame;
      link = &(*link)->nextInFrame;
    }
  }
  delete binding;
}

// A private state belongs to one owner and stays out of the map; a shared one has no owner and is
// found again by its model and source.
omModel2_Simulation* omModel2Renderer::AcquireSimulation(const omModel2Model* model, omAnimPoseSource* source,
                                                         omModel2Instance* owner, bool isPrivate) {
  if (isPrivate) {
    return new omModel2_Simulation(model, source, owner,
                                   omModel2_Simulation::kContinue | omModel2_Simulation::kWorldSpace);
  }
  omModel2_Simulation*& shared = simulations_[{model, source}];
  if (shared != nullptr) {
    ++shared->refCount;
  } else {
    shared = new omModel2_Simulation(model, source, nullptr, omModel2_Simulation::kContinue);
  }
  return shared;
}

void omModel2Renderer::ReleaseSimulation(omModel2_Simulation* state) {
  if (state == nullptr || --state->refCount > 0) return;
  oScopedLock<oLockable> guard(lock_);
  // Only ownerless states are in the map; a private one may have the same key as a shared one,
  // whose entry must stay.
  if (state->owner == nullptr) simulations_.erase({state->model, state->source});
  if (state->frameStamp == frame_) {
    for (omModel2_Simulation** link = &frameSimulations_; *link != nullptr; link = &(*link)->nextInFrame) {
      if (*link == state) {
        *link = state->nextInFrame;
        break;
      }
    }
  }
  delete state;
}

// The first listing in a frame overwrites the mask left from an earlier one, later listings add to
// it: bits 1 and 4 give 5.
void omModel2Renderer::ListSimulation(omModel2_Simulation* state, uint16_t levelBit) {
  if (state->frameStamp != frame_) {
    state->frameStamp = frame_;
    state->levelMask = levelBit;
    state->nextInFrame = frameSimulations_;
    frameSimulations_ = state;
  } else {
    state->levelMask |= levelBit;
  }
}

void omModel2Renderer::UpdateSimulation() {
  const uint32_t steps = Model2SimulationSteps(&simulationAccumulator, simulationStep, simulationMaxSteps);
  uint64_t total = 0;
  for (omModel2_Simulation* s = frameSimulations_; s != nullptr; s = s->nextInFrame) {
    for (uint32_t p = 0; p < s->model->simPieceCount; ++p) {
      const omModel2SimPiece& piece = s->model->simPieces.Get()[p];
      if ((piece.levelMask & s->levelMask) == 0) continue;
      // Offsets count vertices, not bytes: pieces of 100 and 50 vertices get 0 and 100, total 150.
      // Pieces outside the level mask take no room.
      s->pieces[p].outputOffset = static_cast<uint32_t>(total);
      total += piece.vertexCount;
    }
  }
  uint8_t* output = nullptr;
  if (total != 0) {
    if (simulationCapacity_ < total) {
      // Rounded up to whole blocks of 4096 vertices, so small growth does not recreate the buffer:
      // 5000 becomes 8192.
      const uint64_t vertices = (total + 4095) / 4096 * 4096;
      if (vertices * omModel2_Simulation::kOutputStride > 0xFFFFFFFFu) return;
      if (simulationBuffer_ != nullptr) simulationBuffer_->Release();
      simulationBuffer_ =
          device_->CreateVertexBuffer(nullptr, static_cast<uint32_t>(vertices * omModel2_Simulation::kOutputStride),
                                      kO3dBufferDynamic, "omModel2_Simulation");
      simulationCapacity_ =
          simulationBuffer_ != nullptr && simulationBuffer_->EnsureResource() ? static_cast<uint32_t>(vertices) : 0;
      simulationRing_ = 0;
    }
    if (simulationCapacity_ < total) {
      ModelsLog("omModel2Renderer: no simulation buffer for %llu vertices", static_cast<unsigned long long>(total));
      return;
    }
    // The frame's output is one contiguous range, so it starts over at 0 when the rest is too
    // short: at 6000 of 8192, 3000 vertices do not fit.
    if (simulationRing_ + total > simulationCapacity_) simulationRing_ = 0;
    simulationBase_ = simulationRing_;
    simulationRing_ += static_cast<uint32_t>(total);
    output = static_cast<uint8_t*>(simulationBuffer_->Lock(
        simulationBase_ * omModel2_Simulation::kOutputStride,
        static_cast<uint32_t>(total) * omModel2_Simulation::kOutputStride, simulationBase_ == 0 ? 3 : 4));
  }
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (omModel2_Simulation* s = frameSimulations_; s != nullptr; s = s->nextInFrame) {
    Model2SimParams p{};
    // A state without an owner runs with the identity matrix and scale 1.
    std::memcpy(p.world, s->owner != nullptr ? s->owner->liveWorld : identity, sizeof p.world);
    std::memcpy(p.gravity, gravity, sizeof p.gravity);
    if (windEnabled) {
      std::memcpy(p.windA, windA, sizeof p.windA);
      std::memcpy(p.windB, windB, sizeof p.windB);
    }
    p.scale = s->owner != nullptr ? s->owner->scale : 1.0f;
    p.tension = s->tensionFactor;
    p.step = static_cast<float>(simulationStep);
    p.steps = steps;
    p.frame = frame_;
    p.previousFrame = previousFrame_;
    p.levelMask = s->levelMask;
    p.flags = s->flags;
    const bool posed = s->source != nullptr && (s->source->bufferFlags & omAnimPoseSource::kBoneMatrices) != 0;
    p.pose = posed ? s->source->frontBoneMatrices : nullptr;
    const omModelSkeleton* skeleton = s->model->skeleton.Get();
    p.inverseBind = skeleton != nullptr ? skeleton->InverseBindMatrices() : nullptr;
    s->Simulate(p, output);
  }
  // Unlocked only after the loop, as the states share the one locked range.
  if (output != nullptr) o3dStreamBuffer::Unlock(simulationBuffer_, 0xFFFFFFFFu);
}
