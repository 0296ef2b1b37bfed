/*
 * Keeps one model instance attached to its pose binding, simulation and world matrices, and turns
 * submissions into view entries plus the frame's shared work. Binding a pose source replaces the
 * old binding, simulation and source reference together. A submission appends an entry under the
 * renderer's lock, and the first one in a frame also lists the source and binding and settles the
 * world matrix. An instance on an animated parent bone is queued on the renderer instead, its
 * matrix left unsettled. Frame stamps tell these cases apart.
 */
#include "engine/models/model2_instance.h"
#include "engine/models/model2_matrix.h"

#include <cmath>
#include <cstring>

#include "engine/animation/anim_pose_source.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/model2_renderer.h"
#include "engine/models/model2_skinning_pass.h"
#include "src/core/platform/scoped_lock.h"

namespace {

constexpr float kDefaultParameters[4] = {16, 16, 0, 0};

// A local pose record {position x, y, z, w, rotation x, y, z, w} as a
// row-vector matrix.
void PoseMatrix(const float* pose, float* out) {
  // The formula expects a unit quaternion, and pose[3] is not read. For z = w = 0.7071 the first
  // row becomes (0, 1, 0), so the x axis turns to y.
  const float x = pose[4], y = pose[5], z = pose[6], w = pose[7];
  const float m[16] = {1 - 2 * (y * y + z * z),
                       2 * (x * y + z * w),
                       2 * (x * z - y * w),
                       0,
                       2 * (x * y - z * w),
                       1 - 2 * (x * x + z * z),
                       2 * (y * z + x * w),
                       0,
                       2 * (x * z + y * w),
                       2 * (y * z - x * w),
                       1 - 2 * (x * x + y * y),
                       0,
                       pose[0],
                       pose[1],
                       pose[2],
                       1};
  std::memcpy(out, m, sizeof m);
}

// The bone's model-space rest matrix: its bind pose times its parents'.
void RestMatrix(const omModelSkeleton* skeleton, uint32_t bone, float* out) {
  // A missing skeleton, missing bind pose or out-of-range bone leaves this identity as the result.
  std::memcpy(out, kModel2Identity, sizeof kModel2Identity);
  if (skeleton == nullptr || bone >= skeleton->NodeCount() || skeleton->BindPose() == nullptr) return;
  const uint8_t* parents = skeleton->Parents();
  // Parents precede children, so the walk ends within the node count.
  for (uint32_t b = bone, steps = 0; b < skeleton->NodeCount() && steps <= skeleton->NodeCount(); ++steps) {
    float local[16];
    PoseMatrix(skeleton->BindPose() + 8ull * b, local);
    // With row vectors the child's matrix comes first: bone 5 under 2 under 0 gives L5 x L2 x L0.
    // The output is also an operand, so the multiply must allow that.
    Model2Multiply(out, local, out);
    const uint32_t up = parents != nullptr ? parents[b] : omModelSkeleton::kNoNode;
    if (up == omModelSkeleton::kNoNode || up >= b) break;
    b = up;
  }
}

// True when the source's bones can be read in the model's bone order (the
// same skeleton, or none named).
bool SameBoneOrder(const omModel2Model* model, const omAnimPoseSource* source) {
  // For two different skeletons only the node counts are compared, not the bones themselves.
  const omModelSkeleton* own = model->skeleton.Get();
  return source->skeleton == nullptr || source->skeleton == own ||
         (own != nullptr && source->skeleton->NodeCount() == own->NodeCount());
}

}  // namespace

// The stamps start one frame back so that a submission in the current frame still does the full
// update. The value keeps seven bits, at bits 16-22. Binding comes last because it reads the
// inverse bind matrices and the flags.
omModel2Instance::omModel2Instance(omModel2Renderer* owner, const omModel2Model* modelRecord,
                                   omAnimPoseSource* poseSource, uint8_t value)
    : renderer(owner),
      model(modelRecord),
      worldStamp(owner->Frame() - 1),
      motionStamp(owner->Frame() - 1),
      flags(kFollowParent | uint32_t{value & 0x7Fu} << 16) {
  std::memcpy(liveWorld, kModel2Identity, sizeof kModel2Identity);
  std::memcpy(frameWorld, kModel2Identity, sizeof kModel2Identity);
  std::memcpy(previousWorld, kModel2Identity, sizeof kModel2Identity);
  const omModelSkeleton* skeleton = model->skeleton.Get();
  inverseBind = skeleton != nullptr ? skeleton->InverseBindMatrices() : nullptr;
  if (omModel2SetHeader* set = model->set.Get()) ++set->liveInstances;
  ++renderer->instanceCount_;
  BindPoseSource(poseSource);
}

// The renderer and the model are both used here, so they must outlive the instance.
omModel2Instance::~omModel2Instance() {
  ReleaseBinding();
  if (omModel2SetHeader* set = model->set.Get()) --set->liveInstances;
  --renderer->instanceCount_;
}

// Rescales the three axis rows by the ratio to the old scale and leaves the translation: going
// from 2 to 3 multiplies by 1.5. Zero is refused because the next ratio would divide by it.
bool omModel2Instance::SetScale(float s) {
  if (!std::isfinite(s) || s == 0.0f) return false;
  const float factor = s / scale;
  for (int i = 0; i < 12; ++i) liveWorld[i] *= factor;
  scale = s;
  return true;
}

// A source with another bone order is treated as none, yet the instance still gets a binding.
void omModel2Instance::BindPoseSource(omAnimPoseSource* poseSource) {
  ReleaseBinding();
  omAnimPoseSource* used = poseSource != nullptr && SameBoneOrder(model, poseSource) ? poseSource : nullptr;
  binding = renderer->Acquire(model, inverseBind, used);
  if (used != nullptr) {
    used->AddRef();
    source = used;
    if ((used->bufferFlags & omAnimPoseSource::kBoneMatrices) != 0) flags |= kAnimatedPose;
  }
  if (model->simPieceCount != 0) {
    simulation = renderer->AcquireSimulation(model, used, this, (flags & kPrivateSimulation) != 0);
  }
}

void omModel2Instance::ReleaseBinding() {
  flags &= ~kAnimatedPose;
  if (binding != nullptr && --binding->refCount == 0) renderer->Return(binding);
  binding = nullptr;
  renderer->ReleaseSimulation(simulation);
  simulation = nullptr;
  if (source != nullptr) source->Release();
  source = nullptr;
}

// Replaces only the low 16 flag bits. No reference is taken, so the parent must stay alive while
// it is set.
void omModel2Instance::SetParent(omModel2Instance* parentInstance, uint16_t bone) {
  parent = parentInstance;
  flags = (flags & ~0xFFFFu) | bone;
}

const float* omModel2Instance::Parameters(uint32_t a, uint32_t slot) const {
  if (a > 1 || parameters[a].size() < 4ull * (slot + 1)) return kDefaultParameters;
  return parameters[a].data() + 4ull * slot;
}

// The first write fills the whole array with defaults, so slots not yet set still read as before.
void omModel2Instance::SetParameters(uint32_t a, uint32_t slot, const float value[4]) {
  if (a > 1 || slot >= model->materialSlotCount) return;
  std::vector<float>& array = parameters[a];
  if (array.empty()) {
    for (uint32_t s = 0; s < model->materialSlotCount; ++s)
      array.insert(array.end(), kDefaultParameters, kDefaultParameters + 4);
  }
  std::memcpy(array.data() + 4ull * slot, value, 16);
}

// After an update in the previous frame, that frame's matrix becomes the previous one; after a gap
// the current matrix is used, so no motion appears. The old frame matrix must be read before it is
// overwritten.
void omModel2Instance::FinishWorldUpdate() {
  std::memcpy(previousWorld, motionStamp == renderer->PreviousFrame() ? frameWorld : liveWorld, sizeof previousWorld);
  std::memcpy(frameWorld, liveWorld, sizeof frameWorld);
  worldStamp = renderer->Frame();
  motionStamp = renderer->Frame();
}

void omModel2Instance::SubmitAtLevel(Model2ViewContext* view, uint32_t levelIndex, uint32_t passMask,
                                     int32_t layerCount) {
  // The level mask has 16 bits, hence the second limit.
  if (levelIndex >= model->levelCount || levelIndex >= 16) return;
  const uint16_t bit = static_cast<uint16_t>(1u << levelIndex);
  oScopedLock<oLockable> guard(renderer->Lock());
  view->submissions.push_back(
      {this, model->levels.Get() + levelIndex, levelIndex, passMask,
       layerCount < 0 ? omModel2Renderer::kDefaultLayerCount : static_cast<uint32_t>(layerCount)});
  // Done before the stamp test so that repeated submissions in a frame also pass on their level.
  if (simulation != nullptr) renderer->ListSimulation(simulation, bit);
  if (worldStamp == renderer->Frame()) {
    binding->levelMask |= bit;
    return;
  }
  if (source != nullptr) renderer->ListSource(source);
  renderer->ListBinding(binding);
  binding->levelMask |= bit;
  if (parent != nullptr) {
    const uint16_t bone = ParentBone();
    if (bone == kFollowParent) {
      // The parent's matrix is taken as it stands, so a parent that is itself attached must be
      // submitted first.
      std::memcpy(liveWorld, parent->liveWorld, sizeof liveWorld);
    } else if (parent->source != nullptr && parent->HasAnimatedPose()) {
      // Bone 5 needs a count of six; a larger request from another child is kept.
      if (parent->source->requestedBoneCount < bone + 1u) parent->source->requestedBoneCount = bone + 1u;
      renderer->attached_.push_back(this);
      // Stops a second submission from queuing the instance again. The motion stamp stays old, so
      // FinishWorldUpdate can still tell whether the last frame was updated.
      worldStamp = renderer->Frame();
      return;
    } else {
      const omModelSkeleton* skeleton = parent->source != nullptr && parent->source->skeleton != nullptr
                                            ? parent->source->skeleton
                                            : parent->model->skeleton.Get();
      float rest[16];
      RestMatrix(skeleton, bone, rest);
      Model2Multiply(rest, parent->liveWorld, liveWorld);
    }
  }
  FinishWorldUpdate();
}

// Clamps the level, then steps to higher indices while the part is absent. With four levels, 9
// becomes 3, and 1 with parts 1 and 2 absent also becomes 3; the last level is taken unchecked.
void omModel2Instance::Submit(Model2ViewContext* view, uint32_t levelIndex) {
  if (model->levelCount == 0) return;
  const omModel2SetHeader* set = model->set.Get();
  uint32_t level = levelIndex < model->levelCount ? levelIndex : model->levelCount - 1u;
  while (level + 1 < model->levelCount && (set == nullptr || !set->PartPresent(model->levels.Get()[level].part))) {
    ++level;
  }
  SubmitAtLevel(view, level, 0xFFFFFFFFu, -1);
}
