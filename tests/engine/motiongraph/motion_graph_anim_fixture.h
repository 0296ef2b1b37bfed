// An animation instance in hierarchy mode over a one-bone skeleton, with a
// two-frame animation record the tests bind leaves to.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_module.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_record.h"
#include "engine/model/model_skeleton.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tools/modelblocks/model_blocks.h"

class AnimInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(omAnimStartUp());
    oSymbolTable* table = oSymbolTable::Global();
    ASSERT_NE(table, nullptr);
    modelblocks::SkeletonParams params;
    params.nodes = {table->Intern("root", table->Hash("root"), true)};
    params.parents = {255};
    params.bindPose = {0, 0, 0, 0, 0, 0, 0, 1};
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    skeletonBlock = modelblocks::CopyToArena(bytes);
    skeleton = static_cast<omModelSkeleton*>(skeletonBlock);
    ASSERT_TRUE(skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr));

    anim = static_cast<omAnimation*>(Keep(sizeof(omAnimation)));
    anim->duration = 1.0f;
    anim->frameCount = 2;
    anim->animFlags = omAnimation::kReady;
    anim->vectorTrackCount = anim->rotationTrackCount = 1;
    anim->motionTranslationTrack = anim->motionRotationTrack = 255;
    auto* vectors = static_cast<float*>(Keep(6 * sizeof(float)));
    auto* rotations = static_cast<int16_t*>(Keep(8 * sizeof(int16_t)));
    rotations[3] = rotations[7] = 16384;
    auto* bones = static_cast<uint8_t*>(Keep(1));
    anim->vectorKeys = Ptr32<const float>(vectors);
    anim->rotationKeys = Ptr32<const int16_t>(rotations);
    anim->translationTable = anim->rotationTable = Ptr32<const uint8_t>(bones);
    anim->scaleBones[0] = 255;

    instance.reset(omAnimInstance::Create(skeleton, true, false));
    ASSERT_NE(instance, nullptr);
  }
  void TearDown() override {
    instance.reset();
    skeleton->OnDestroy();
    omAnimShutDown();
    JobSystem::Release();
    for (void* kept : blocks) ResourceArena::Get()->Free(kept);
    ResourceArena::Get()->Free(skeletonBlock);
    ResourceArena::Stop();
  }
  void* Keep(size_t bytes) {
    void* memory = ResourceArena::Get()->Allocate(bytes, 16);
    std::memset(memory, 0, bytes);
    blocks.push_back(memory);
    return memory;
  }

  void* skeletonBlock = nullptr;
  omModelSkeleton* skeleton = nullptr;
  omAnimation* anim = nullptr;
  std::vector<void*> blocks;
  std::unique_ptr<omAnimInstance> instance;
};
