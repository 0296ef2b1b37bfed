// Blend graph evaluation. A 64-bone pose through a LeftoverBlendNode of four
// raw LeafNodes, against a plain loop doing the same samples, corrected
// lerps and matrix conversions over the same key arrays (the goal: at most
// 3x the loop). And one frame of 100 such instances, their Animate jobs on
// four job threads (the goal: at most 2 ms wall).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_maths.h"
#include "engine/animation/anim_module.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_pose.h"
#include "engine/animation/anim_record.h"
#include "engine/model/model_skeleton.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

constexpr uint32_t kBones = 64;
constexpr int32_t kFrames = 30;
constexpr uint32_t kLeaves = 4;
constexpr float kStep = 1.0f / 60.0f;
// The leftover blend's inputs, highest priority first: each takes w0 of
// what the ones above left, so the four shares are 0.5, 0.25, 0.125 and
// 0.125 and nothing is left for the bind pose.
constexpr float kW0[kLeaves] = {0.5f, 0.5f, 0.5f, 1.0f};
constexpr float kShare[kLeaves] = {0.5f, 0.25f, 0.125f, 0.125f};

template <typename T>
Ptr32<const T> Arena(const std::vector<T>& values) {
  void* block = ResourceArena::Get()->Allocate(values.size() * sizeof(T), 16);
  std::memcpy(block, values.data(), values.size() * sizeof(T));
  return Ptr32<const T>(static_cast<const T*>(block));
}

// The world the benchmarks share: the job system with three workers
// besides the main thread, the animation layer, a 64-bone skeleton (a
// binary tree) and four raw animations moving every bone.
struct World {
  bool up = false;
  omModelSkeleton* skeleton = nullptr;
  omAnimation* anims[kLeaves] = {};

  World() {
    if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) return;
    if (!JobSystem::Acquire(4) || JobSystem::Instance()->StartWorkers(nullptr, 0, 3, nullptr) == 0) return;
    if (!omAnimStartUp()) return;
    modelblocks::SkeletonParams params;
    for (uint32_t i = 0; i < kBones; ++i) {
      params.nodes.push_back(oSymbol(oStringA(("bone" + std::to_string(i)).c_str())).Handle());
      params.parents.push_back(i == 0 ? 255 : static_cast<uint8_t>((i - 1) / 2));
      params.bindPose.insert(params.bindPose.end(), {0, i == 0 ? 0.0f : 0.5f, 0, 0, 0, 0, 0, 1});
    }
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    void* block = modelblocks::CopyToArena(bytes);
    skeleton = static_cast<omModelSkeleton*>(block);
    if (block == nullptr || !skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr)) return;
    for (uint32_t a = 0; a < kLeaves; ++a) anims[a] = Anim(a);
    up = true;
  }

  static omAnimation* Anim(uint32_t seed) {
    auto* anim = static_cast<omAnimation*>(ResourceArena::Get()->Allocate(sizeof(omAnimation), 16));
    std::memset(static_cast<void*>(anim), 0, sizeof(omAnimation));
    anim->duration = 1.0f;
    anim->frameCount = kFrames;
    anim->animFlags = omAnimation::kReady;
    anim->vectorTrackCount = anim->rotationTrackCount = kBones;
    anim->motionTranslationTrack = anim->motionRotationTrack = 255;
    std::vector<float> vectors;
    std::vector<int16_t> rotations;
    for (int32_t f = 0; f < kFrames; ++f) {
      for (uint32_t b = 0; b < kBones; ++b) {
        const float t = static_cast<float>(f) / kFrames + 0.1f * static_cast<float>(b) + static_cast<float>(seed);
        vectors.insert(vectors.end(), {0.1f * std::sin(3 * t), 0.5f + 0.1f * std::cos(2 * t), 0.05f * std::sin(t)});
        const float x = 0.2f * std::sin(4 * t), y = 0.3f * std::cos(3 * t), z = 0.25f * std::sin(5 * t + 1);
        const float w = std::sqrt(1 - x * x - y * y - z * z);
        for (float c : {x, y, z, w}) rotations.push_back(static_cast<int16_t>(std::lround(16384 * c)));
      }
    }
    anim->vectorKeys = Arena(vectors);
    anim->rotationKeys = Arena(rotations);
    std::vector<uint8_t> table(kBones);
    for (uint32_t b = 0; b < kBones; ++b) table[b] = static_cast<uint8_t>(b);
    anim->translationTable = Arena(table);
    anim->rotationTable = Arena(table);
    anim->translationBones[0] = anim->rotationBones[0] = 0;
    anim->translationBones[1] = anim->rotationBones[1] = kBones - 1;
    anim->scaleBones[0] = 255;
    return anim;
  }

  // A hierarchy instance: the root over a leftover blend of four leaves,
  // one animation each (the leaves a synchronisation group of their own).
  std::unique_ptr<omAnimInstance> Instance() const {
    std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton, true, false));
    instance->BeginChanges();
    AnimListenerLink link;
    instance->CreateNode(&link, nullptr, oSymbol(oStringA("blend")), kAnimLeftoverBlendNode);
    auto* blend = static_cast<omAnimBlendNode*>(link.Node());
    instance->Root()->AddChild(blend);
    for (uint32_t a = 0; a < kLeaves; ++a) {
      AnimListenerLink leafLink;
      instance->CreateNode(&leafLink, nullptr, oSymbol(oStringA(("leaf" + std::to_string(a)).c_str())), kAnimLeafNode);
      auto* leaf = static_cast<LeafNode*>(leafLink.Node());
      leaf->Setup(anims[a], LeafParams{}, oSymbol(oStringA(("anim" + std::to_string(a)).c_str())));
      blend->InsertChild(leaf, a);
      BlendInputLink* input = blend->FindInputLink(leaf);
      input->w0 = kW0[a];
      input->priority = static_cast<uint16_t>(30 - 10 * a);
    }
    instance->PruneFinishedSources(true);
    return instance;
  }
};

World& TheWorld() {
  static World world;
  return world;
}

omAnimQuat RawQuat(const omAnimation& a, int32_t frame, uint32_t bone) {
  const int16_t* k = a.rotationKeys.Get() + 4 * (static_cast<uint32_t>(frame) * kBones + bone);
  const float s = 1.0f / 16384.0f;
  return {k[0] * s, k[1] * s, k[2] * s, k[3] * s};
}

const float* RawVector(const omAnimation& a, int32_t frame, uint32_t bone) {
  return a.vectorKeys.Get() + 3 * (static_cast<uint32_t>(frame) * kBones + bone);
}

// The same work by hand: per bone the four samples (both keys, the
// corrected lerp, the vector lerp), their blend by the leftover shares, the
// local matrix and its product with the parent's.
void PlainPose(const World& world, float phase, omAnimMatrix* model) {
  const uint8_t* parents = world.skeleton->Parents();
  const omAnimPosition at = omAnimPositionToFrames(phase, static_cast<float>(kFrames), 0);
  for (uint32_t b = 0; b < kBones; ++b) {
    omAnimQuat rotation{0, 0, 0, 1};
    float position[3] = {0, 0, 0};
    float total = 0.0f;
    for (uint32_t a = 0; a < kLeaves; ++a) {
      const omAnimation& anim = *world.anims[a];
      const omAnimQuat q = omAnimRotationLerp(RawQuat(anim, at.frameA, b), RawQuat(anim, at.frameB, b), at.fraction);
      const float* va = RawVector(anim, at.frameA, b);
      const float* vb = RawVector(anim, at.frameB, b);
      total += kShare[a];
      rotation = a == 0 ? q : omAnimRotationLerp(rotation, q, kShare[a] / total);
      for (int i = 0; i < 3; ++i) position[i] += kShare[a] * omAnimLerp(va[i], vb[i], at.fraction);
    }
    const omAnimMatrix local = omAnimRigidMatrix(rotation, position[0], position[1], position[2]);
    model[b] = parents[b] == 255 ? local : omAnimMatrixMultiply(local, model[parents[b]]);
  }
}

// The pose through the graph: the advance (phases, marks, the frame
// reset), every bone through the root, the conversion to model space.
void BM_LeftoverBlendOfFourLeaves(benchmark::State& state) {
  World& world = TheWorld();
  if (!world.up) {
    state.SkipWithError("no animation layer");
    return;
  }
  std::unique_ptr<omAnimInstance> instance = world.Instance();
  auto* root = static_cast<PoseNode*>(instance->Root());
  BoneMask all;
  BoneMask::Make(kBones, true, &all);
  // The graph and the loop must make the same pose, or the two would not
  // be doing the same work.
  instance->Advance(kStep);
  root->Fill(all);
  std::vector<omAnimMatrix> plain(kBones);
  PlainPose(world, kStep, plain.data());
  const omAnimMatrix* graph = PoseCacheAllModelMatrices(root->Pose());
  for (uint32_t b = 0; b < kBones; ++b) {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 3; ++j) {
        if (std::fabs(graph[b].m[i][j] - plain[b].m[i][j]) > 1e-3f) {
          state.SkipWithError("the graph's pose differs from the loop's");
          return;
        }
      }
    }
  }
  float sink = 0.0f;
  for (auto _ : state) {
    instance->Advance(kStep);
    root->Fill(all);
    const omAnimMatrix* model = PoseCacheAllModelMatrices(root->Pose());
    sink += model[kBones - 1].m[3][1];
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_LeftoverBlendOfFourLeaves)->Unit(benchmark::kMicrosecond);

void BM_PlainLoopOfTheSameSamples(benchmark::State& state) {
  World& world = TheWorld();
  if (!world.up) {
    state.SkipWithError("no animation layer");
    return;
  }
  std::vector<omAnimMatrix> model(kBones);
  float phase = 0.0f;
  float sink = 0.0f;
  for (auto _ : state) {
    phase += kStep;
    phase -= std::floor(phase);
    PlainPose(world, phase, model.data());
    sink += model[kBones - 1].m[3][1];
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_PlainLoopOfTheSameSamples)->Unit(benchmark::kMicrosecond);

// One frame of 100 instances: each advances and asks for every bone (its
// Animate job goes to the queues), then the frame end waits for the jobs
// on the four job threads and swaps.
void BM_HundredInstancesOneFrame(benchmark::State& state) {
  World& world = TheWorld();
  if (!world.up) {
    state.SkipWithError("no animation layer");
    return;
  }
  std::vector<std::unique_ptr<omAnimInstance>> instances;
  for (int i = 0; i < 100; ++i) instances.push_back(world.Instance());
  for (auto _ : state) {
    for (auto& instance : instances) {
      instance->Advance(kStep);
      instance->RequestBones(0, kBones);
    }
    omAnimInstance::SwapAll();
  }
  benchmark::DoNotOptimize(instances.back()->FrontBoneMatrices()[16 * (kBones - 1) + 13]);
}
BENCHMARK(BM_HundredInstancesOneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
