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

// Each test gets its own arena, job system, animation module and skeleton, started in that order
// and taken down in reverse. The records are zeroed arena memory filled in by hand, and no
// constructor runs on them, so a field that is not set here is zero or null. A derived fixture has
// to call this SetUp before it uses Keep, because Keep allocates from the arena.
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
    // 255 cannot be an index into a skeleton of one bone, so it marks the root as having no
    // parent. The track and scale bone fields below use it in the same way.
    params.parents = {255};
    params.bindPose = {0, 0, 0, 0, 0, 0, 0, 1};
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    skeletonBlock = modelblocks::CopyToArena(bytes);
    // The skeleton is the block itself and not a copy. Both pointers name the same memory, which
    // is freed once, through skeletonBlock.
    skeleton = static_cast<omModelSkeleton*>(skeletonBlock);
    ASSERT_TRUE(skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr));

    anim = static_cast<omAnimation*>(Keep(sizeof(omAnimation)));
    anim->duration = 1.0f;
    anim->frameCount = 2;
    anim->animFlags = omAnimation::kReady;
    anim->vectorTrackCount = anim->rotationTrackCount = 1;
    anim->motionTranslationTrack = anim->motionRotationTrack = 255;
    // One vector track over two frames takes 2 * 3 floats, and one rotation track takes 2 * 4
    // integers.
    auto* vectors = static_cast<float*>(Keep(6 * sizeof(float)));
    auto* rotations = static_cast<int16_t*>(Keep(8 * sizeof(int16_t)));
    // Indices 3 and 7 are the fourth components of the two rotations. Setting them keeps either
    // frame from holding an all-zero quaternion.
    rotations[3] = rotations[7] = 16384;
    // One zero byte serves as both tables and maps track 0 to bone 0.
    auto* bones = static_cast<uint8_t*>(Keep(1));
    anim->vectorKeys = Ptr32<const float>(vectors);
    anim->rotationKeys = Ptr32<const int16_t>(rotations);
    anim->translationTable = anim->rotationTable = Ptr32<const uint8_t>(bones);
    anim->scaleBones[0] = 255;

    instance.reset(omAnimInstance::Create(skeleton, true, false));
    ASSERT_NE(instance, nullptr);
  }
  void TearDown() override {
    // The instance was created over the skeleton, so it goes first, while the skeleton and the
    // animation module are still there.
    instance.reset();
    skeleton->OnDestroy();
    omAnimShutDown();
    JobSystem::Release();
    // This frees anim and everything else that came from Keep, so tests must not free those blocks
    // themselves. The arena is stopped only after the last block is returned.
    for (void* kept : blocks) ResourceArena::Get()->Free(kept);
    ResourceArena::Get()->Free(skeletonBlock);
    ResourceArena::Stop();
  }
  // A three-frame animation over the fixture's bone with its own float
  // tracks: the float channels "Bulge" (second name "Morph", bone slot 0)
  // and "Glow" (its name twice, no bone), an event curve and the curve
  // "Thrust". Keys by frame: Bulge 0, 1, 4; Glow 10, 20, 40; Thrust 2, 3, 6.
  omAnimation* TrackedAnimation() {
    // Names are stored as 16-bit symbol ids, so they are interned in the global table that SetUp
    // has checked.
    oSymbolTable* table = oSymbolTable::Global();
    auto name = [table](const char* text) { return table->Intern(text, table->Hash(text), true); };
    auto* a = static_cast<omAnimation*>(Keep(sizeof(omAnimation)));
    a->duration = 1.0f;
    a->frameCount = 3;
    a->animFlags = omAnimation::kReady;
    a->vectorTrackCount = a->rotationTrackCount = 1;
    a->motionTranslationTrack = a->motionRotationTrack = 255;
    auto* rotations = static_cast<int16_t*>(Keep(12 * sizeof(int16_t)));
    rotations[3] = rotations[7] = rotations[11] = 16384;
    a->vectorKeys = Ptr32<const float>(static_cast<float*>(Keep(9 * sizeof(float))));
    a->rotationKeys = Ptr32<const int16_t>(rotations);
    a->translationTable = a->rotationTable = Ptr32<const uint8_t>(static_cast<uint8_t*>(Keep(1)));
    a->scaleBones[0] = 255;

    a->floatChannelCount = 2;
    auto* floatNames = static_cast<uint16_t*>(Keep(4 * sizeof(uint16_t)));
    const uint16_t glow = name("Glow");
    // Two names per channel, side by side: entries 0 and 1 belong to channel 0, entries 2 and 3 to
    // channel 1.
    floatNames[0] = name("Bulge");
    floatNames[1] = name("Morph");
    floatNames[2] = floatNames[3] = glow;
    // First byte the bone slot, second the skeleton's float channel (none).
    auto* floatMap = static_cast<uint8_t*>(Keep(4));
    const uint8_t map[4] = {0, 255, 255, 255};
    std::memcpy(floatMap, map, sizeof(map));
    auto* floatKeys = static_cast<float*>(Keep(6 * sizeof(float)));
    // Keys lie frame by frame with the channels side by side, so a key is at frame * 2 + channel.
    // Glow in frame 1 is at index 3 and reads 20.
    const float keys[6] = {0, 10, 1, 20, 4, 40};
    std::memcpy(floatKeys, keys, sizeof(keys));
    a->floatChannelNames = Ptr32<uint16_t>(floatNames);
    a->floatMap = Ptr32<const uint8_t>(floatMap);
    a->floatKeys = Ptr32<const float>(floatKeys);

    a->eventCurveCount = a->curveCount = 1;
    auto* params = static_cast<uint16_t*>(Keep(2 * sizeof(uint16_t)));
    params[0] = name("Canopy");
    params[1] = name("Open");
    auto* curveNames = static_cast<uint16_t*>(Keep(2 * sizeof(uint16_t)));
    // The event curve comes before the plain curve, in the names as in the keys. Thrust is
    // therefore curve 1, and its key for frame 2 is at 2 * 2 + 1 = 5, which is 6.
    curveNames[0] = name("Locked");
    curveNames[1] = name("Thrust");
    auto* curveKeys = static_cast<float*>(Keep(6 * sizeof(float)));
    const float curves[6] = {0, 2, 0, 3, 0, 6};  // the event curve, then Thrust
    std::memcpy(curveKeys, curves, sizeof(curves));
    a->eventCurveParams = Ptr32<uint16_t>(params);
    a->curveNames = Ptr32<uint16_t>(curveNames);
    a->curveKeys = Ptr32<const float>(curveKeys);
    return a;
  }
  // Memory is aligned to 16 bytes, zeroed and remembered in blocks, so it lasts until TearDown.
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
