// The animated model of the cinematic tests: a skeleton built into the
// resource arena (by default two points, the root and a child at
// (0, 1, 0)), raw animations and curves on it, with the arena, job system
// and animation module they need.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_module.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_record.h"
#include "engine/model/model_skeleton.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tools/modelblocks/model_blocks.h"

namespace camera_test {

// A two-bone model (the root and a child at (0, 1, 0)) and raw animations
// that move the root along x, one key a frame over one second, with the
// animation module they need.
class ModelKit {
 public:
  // The model's points: their names, parents (255: the root) and bind
  // pose (translation and rotation quaternion, 8 floats a point).
  struct Points {
    std::vector<const char*> names{"root", "child"};
    std::vector<uint8_t> parents{255, 0};
    std::vector<float> bindPose{0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1};
  };

  bool Start() { return Start(Points{}); }
  bool Start(const Points& points) {
    if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) return false;
    arenaStarted_ = true;
    if (!JobSystem::Acquire(2)) return false;
    jobsAcquired_ = true;
    if (!omAnimStartUp()) return false;
    animStarted_ = true;
    modelblocks::SkeletonParams params;
    for (const char* name : points.names) params.nodes.push_back(Name(name));
    params.parents = points.parents;
    params.bindPose = points.bindPose;
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    void* block = modelblocks::CopyToArena(bytes);
    blocks_.push_back(block);
    auto* skeleton = static_cast<omModelSkeleton*>(block);
    if (!skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr)) return false;
    skeleton_ = skeleton;
    return true;
  }
  void Stop() {
    if (skeleton_ != nullptr) skeleton_->OnDestroy();
    skeleton_ = nullptr;
    if (animStarted_) omAnimShutDown();
    if (jobsAcquired_) JobSystem::Release();
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    blocks_.clear();
    if (arenaStarted_) ResourceArena::Stop();
    animStarted_ = jobsAcquired_ = arenaStarted_ = false;
  }
  omAnimInstance* NewInstance() const { return omAnimInstance::Create(skeleton_, true, false); }
  const omModelSkeleton* Skeleton() const { return skeleton_; }
  omAnimation* Anim(const std::vector<float>& xs) {
    auto* anim = static_cast<omAnimation*>(ResourceArena::Get()->Allocate(sizeof(omAnimation), 16));
    blocks_.push_back(anim);
    std::memset(static_cast<void*>(anim), 0, sizeof(omAnimation));
    anim->duration = 1.0f;
    anim->frameCount = static_cast<int32_t>(xs.size());
    anim->animFlags = omAnimation::kReady;
    anim->vectorTrackCount = anim->rotationTrackCount = 1;
    anim->motionTranslationTrack = anim->motionRotationTrack = 255;
    std::vector<float> vectors;
    std::vector<int16_t> rotations;
    for (const float x : xs) {
      vectors.insert(vectors.end(), {x, 0, 0});
      rotations.insert(rotations.end(), {0, 0, 0, 16384});
    }
    anim->vectorKeys = Arena(vectors);
    anim->rotationKeys = Arena(rotations);
    const std::vector<uint8_t> table{0};
    anim->translationTable = Arena(table);
    anim->rotationTable = Arena(table);
    anim->translationBones[0] = anim->translationBones[1] = 0;
    anim->rotationBones[0] = anim->rotationBones[1] = 0;
    anim->scaleBones[0] = 255;
    return anim;
  }
  // Gives the animation curves: event curves first (their names are their
  // ids), then named curves; each curve's values a frame.
  void Curves(omAnimation* anim, const std::vector<std::pair<uint16_t, std::vector<float>>>& events,
              const std::vector<std::pair<const char*, std::vector<float>>>& curves) {
    std::vector<uint16_t> names;
    for (const auto& [name, values] : events) names.push_back(name);
    for (const auto& [name, values] : curves) names.push_back(Name(name));
    std::vector<float> keys;
    for (int32_t f = 0; f < anim->frameCount; ++f) {
      for (const auto& [name, values] : events) keys.push_back(values[f]);
      for (const auto& [name, values] : curves) keys.push_back(values[f]);
    }
    anim->eventCurveCount = static_cast<uint16_t>(events.size());
    anim->curveCount = static_cast<uint16_t>(curves.size());
    anim->curveNames = Ptr32<uint16_t>::FromOffset(Arena(names).Offset());
    anim->eventCurveParams = Ptr32<uint16_t>::FromOffset(Arena(std::vector<uint16_t>(2 * events.size(), 5)).Offset());
    anim->curveKeys = Arena(keys);
  }
  // The actor's own animation: a normal blend named "Locomotion" under the
  // root over one leaf "Walk" playing anim.
  static void OwnAnimation(omAnimInstance& instance, const omAnimation* anim) {
    instance.BeginChanges();
    AnimListenerLink blend;
    AnimListenerLink leaf;
    EXPECT_TRUE(instance.CreateNode(&blend, nullptr, oSymbol(oStringA("Locomotion")), kAnimNormalBlendNode));
    EXPECT_TRUE(instance.CreateNode(&leaf, nullptr, oSymbol(oStringA("Walk")), kAnimLeafNode));
    auto* own = static_cast<LeafNode*>(leaf.Node());
    EXPECT_NE(own->Setup(anim, LeafParams{}, oSymbol(oStringA("walk"))), 0u);
    blend.Node()->AddChild(own);
    instance.Root()->AddChild(blend.Node());
    instance.PruneFinishedSources(true);
  }
  // The root bone's x after one frame of dt.
  static float RootX(omAnimInstance& instance, float dt = 0.0f) {
    instance.Advance(dt);
    instance.RequestBones(0, instance.BoneCount());
    omAnimInstance::SwapAll();
    return instance.FrontBoneMatrices()[12];
  }

  // A name interned for good (the skeleton's and curves' names).
  static uint16_t Name(const char* text) {
    oSymbolTable* table = oSymbolTable::Global();
    return table->Intern(text, table->Hash(text), true);
  }

 private:
  template <typename T>
  Ptr32<const T> Arena(const std::vector<T>& values) {
    void* block = ResourceArena::Get()->Allocate(values.size() * sizeof(T), 16);
    blocks_.push_back(block);
    std::memcpy(block, values.data(), values.size() * sizeof(T));
    return Ptr32<const T>(static_cast<const T*>(block));
  }

  omModelSkeleton* skeleton_ = nullptr;
  std::vector<void*> blocks_;
  bool arenaStarted_ = false;
  bool jobsAcquired_ = false;
  bool animStarted_ = false;
};

}  // namespace camera_test
