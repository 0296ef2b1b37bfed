// The frame cycle of a source-list instance: sources start, fade, layer by
// priority and stop; bone requests post Animate jobs through the scheduler;
// the swap publishes the pose buffers. Hierarchy instances: LeafNodes, the
// blend cases, and mapping documents bound to and captured from graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_bone_override.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_key_block.h"
#include "engine/animation/anim_mapping.h"
#include "engine/animation/anim_module.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_pose_buffers.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_ref_set.h"
#include "engine/animation/anim_scheduler.h"
#include "engine/animation/anim_source.h"
#include "engine/model/model_skeleton.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tests/engine/animation/anim_bits.h"
#include "tests/engine/animation/anim_resource_fakes.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

// Interns the text and answers its 16-bit handle, the form in which skeleton and animation data
// store names.
uint16_t Name(const char* text) {
  oSymbolTable* table = oSymbolTable::Global();
  return table->Intern(text, table->Hash(text), true);
}

// Per frame: bone 0's position x and rotation about z (radians), the
// float channel and the flag channel.
struct Key {
  float x;
  float turn;
  float value;
  uint8_t flag;
};

// Owns everything a test builds. Arena memory goes into blocks_ and is freed as the last step
// before the arena stops; skeletons that were fixed up are also listed in skeletons_, because they
// need OnDestroy before their memory goes. A test can therefore leave early on a failed ASSERT
// without cleaning up after itself.
class AnimFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The arena comes first because skeletons and animations live in it, then the job system, then
    // the animation module with its scheduler. TearDown takes them down in the opposite order.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(omAnimStartUp());
    ASSERT_NE(omAnimCurrentScheduler(), nullptr);
    skeleton_ = Skeleton(true);
    ASSERT_NE(skeleton_, nullptr);
  }
  void TearDown() override {
    // The instance refers to the skeleton and to the animations of its sources, so it goes before
    // either. The skeletons are destroyed while their blocks still exist, and the blocks are freed
    // while the arena still runs.
    instance_.reset();
    for (omModelSkeleton* skeleton : skeletons_) skeleton->OnDestroy();
    omAnimShutDown();
    JobSystem::Release();
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    ResourceArena::Stop();
  }
  template <typename T>
  Ptr32<const T> Arena(const std::vector<T>& values) {
    // The data structures hold 32-bit pointers, so key arrays have to be arena blocks and cannot
    // point into a std::vector. The copy is recorded in blocks_, and the caller does not free it.
    void* block = ResourceArena::Get()->Allocate(values.size() * sizeof(T), 16);
    blocks_.push_back(block);
    std::memcpy(block, values.data(), values.size() * sizeof(T));
    return Ptr32<const T>(static_cast<const T*>(block));
  }
  // Two bones: the root at the origin and its child at (0, 1, 0); with
  // channels, one float and one flag channel.
  omModelSkeleton* Skeleton(bool channels) {
    modelblocks::SkeletonParams params;
    params.nodes = {Name("root"), Name("child")};
    // 255 marks a bone without a parent. The bind pose has eight floats per bone, a translation
    // padded to four and a quaternion x, y, z, w: the child's are 0, 1, 0, 0 and 0, 0, 0, 1.
    params.parents = {255, 0};
    params.bindPose = {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1};
    if (channels) {
      params.groups = {Name("face")};
      params.members = {Name("jaw")};
      params.extras = {Name("gear")};
      params.ranges = {{0, 1}};
    }
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    void* block = modelblocks::CopyToArena(bytes);
    blocks_.push_back(block);
    auto* skeleton = static_cast<omModelSkeleton*>(block);
    // On failure the block is already in blocks_ and is still freed, but the skeleton is not
    // listed, so TearDown does not call OnDestroy on one that was not fixed up. Callers check for
    // null.
    if (!skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr)) return nullptr;
    skeletons_.push_back(skeleton);
    return skeleton;
  }
  // A raw animation of bone 0 (its own bone indices, one second long) with
  // a float and a flag channel.
  omAnimation* Anim(const std::vector<Key>& keys, bool additive = false, uint8_t bone = 0) {
    // Cleared to zero first, so that each pointer and count not set below reads as absent: no
    // curves, no contacts, no quantised data. Tests that need those add them to the returned
    // animation afterwards.
    auto* anim = static_cast<omAnimation*>(ResourceArena::Get()->Allocate(sizeof(omAnimation), 16));
    blocks_.push_back(anim);
    std::memset(static_cast<void*>(anim), 0, sizeof(omAnimation));
    const auto frames = static_cast<int32_t>(keys.size());
    anim->duration = 1.0f;
    anim->frameCount = frames;
    anim->animFlags = omAnimation::kReady | (additive ? omAnimation::kAdditive : 0u);
    anim->vectorTrackCount = anim->rotationTrackCount = 1;
    anim->floatChannelCount = anim->flagChannelCount = 1;
    // 255 stands for no motion track. Root motion in these tests comes from named curves instead,
    // which Curves adds.
    anim->motionTranslationTrack = anim->motionRotationTrack = 255;
    std::vector<float> vectors;
    std::vector<int16_t> rotations;
    std::vector<float> floats;
    std::vector<uint8_t> flags;
    for (const Key& key : keys) {
      vectors.insert(vectors.end(), {key.x, 0, 0});
      // Rotation keys are quaternions with 16384 as 1.0. A quarter turn about z has sin and cos of
      // 45 degrees, so it is stored as {0, 0, 11585, 11585}. The cast cuts the fraction off, which
      // is why rotated results are compared with wider tolerances than positions.
      rotations.insert(rotations.end(), {0, 0, static_cast<int16_t>(16384 * std::sin(key.turn / 2)),
                                         static_cast<int16_t>(16384 * std::cos(key.turn / 2))});
      floats.push_back(key.value);
      flags.push_back(key.flag);
    }
    anim->vectorKeys = Arena(vectors);
    anim->rotationKeys = Arena(rotations);
    anim->floatKeys = Arena(floats);
    anim->flagKeys = Arena(flags);
    anim->floatMap = Arena(std::vector<uint8_t>{0, 0});
    anim->flagMap = Arena(std::vector<uint8_t>{0});
    // The tables give the track of a bone, counted from the first bone of the range in
    // translationBones and rotationBones. Here the range is the one bone, so a single entry naming
    // track 0 is enough, whichever bone it is.
    const std::vector<uint8_t> table{0};
    anim->translationTable = Arena(table);
    anim->rotationTable = Arena(table);
    anim->translationBones[0] = anim->translationBones[1] = bone;
    anim->rotationBones[0] = anim->rotationBones[1] = bone;
    // 255 as the first bone means no bone has a scale track. The scale tests overwrite it together
    // with the scale keys and table.
    anim->scaleBones[0] = 255;
    return anim;
  }
  // Adds curves to an animation: event curves first (their names are their
  // ids), then named curves; values per frame.
  void Curves(omAnimation* anim, const std::vector<std::pair<uint16_t, std::vector<float>>>& events,
              const std::vector<std::pair<uint16_t, std::vector<float>>>& curves) {
    // Names and keys share one order, events before curves, and the two counts set below tell
    // where the events end. The keys are laid out frame by frame, so each value list needs at
    // least frameCount entries.
    std::vector<uint16_t> names;
    for (const auto& [name, values] : events) names.push_back(name);
    for (const auto& [name, values] : curves) names.push_back(name);
    std::vector<float> keys;
    for (int32_t f = 0; f < anim->frameCount; ++f) {
      for (const auto& [name, values] : events) keys.push_back(values[f]);
      for (const auto& [name, values] : curves) keys.push_back(values[f]);
    }
    anim->eventCurveCount = static_cast<uint16_t>(events.size());
    anim->curveCount = static_cast<uint16_t>(curves.size());
    anim->curveNames = Ptr32<uint16_t>::FromOffset(Arena(names).Offset());
    // Two parameters per event curve, all of them 5. The event test registers its handler under
    // that key and so receives the events of both curves.
    anim->eventCurveParams = Ptr32<uint16_t>::FromOffset(Arena(std::vector<uint16_t>(2 * events.size(), 5)).Offset());
    anim->curveKeys = Arena(keys);
  }
  omAnimInstance& Instance() {
    // Created on first use, so a test may replace skeleton_ before it. After instance_.reset() the
    // next call makes a fresh instance with no sources, which the tests looping over cases rely
    // on.
    if (!instance_) instance_.reset(omAnimInstance::Create(skeleton_, false, false));
    return *instance_;
  }
  // One frame: advance, every bone asked for, the swap.
  void Frame(float dt) {
    // The order matters. Advance moves the sources and settles their weights, RequestBones posts
    // the work that evaluates the pose, and SwapAll publishes the result; until the swap the front
    // buffers still show the frame before.
    Instance().Advance(dt);
    Instance().RequestBones(0, Instance().BoneCount());
    omAnimInstance::SwapAll();
  }
  // Sixteen floats per bone with the translation in elements 12 to 14. The pointer is into the
  // buffer that is in front at the time of the call, so it is fetched anew after each swap.
  const float* Bone(uint32_t b) { return Instance().FrontBoneMatrices() + 16 * b; }

  omModelSkeleton* skeleton_ = nullptr;
  // Handles the sources clear when they go: they outlive the instance (a
  // handle in a test's own frame would be written after the test body).
  omAnimSource* handles_[4] = {};
  std::unique_ptr<omAnimInstance> instance_;
  std::vector<void*> blocks_;
  std::vector<omModelSkeleton*> skeletons_;
};

TEST_F(AnimFrame, PoseBuffersStartAtTheBindPoseAndOutliveTheirInstance) {
  omAnimPoseBuffers* buffers = Instance().PoseBuffers();
  ASSERT_NE(buffers, nullptr);
  // All three bits are set because this skeleton has float and flag channels. The one built
  // without channels below has the bone matrix bit alone and null channel pointers.
  EXPECT_EQ(buffers->bufferFlags, 7);
  EXPECT_EQ(buffers->frontBoneMatrices, buffers->matrices[0]);
  EXPECT_NE(buffers->matrices[0], buffers->matrices[1]);
  // Both halves are checked, since either becomes the front one in turn: a reader before the first
  // evaluated frame must find the bind pose and not unset memory.
  for (const float* half : {buffers->matrices[0], buffers->matrices[1]}) {
    EXPECT_EQ(half[16 + 13], 1.0f);  // the child's y
    EXPECT_EQ(half[15], 1.0f);
  }
  EXPECT_EQ(buffers->frontFloats[0], 0.0f);
  EXPECT_EQ(buffers->frontFlags[0], 1);
  std::unique_ptr<omAnimInstance> plain(omAnimInstance::Create(Skeleton(false), false, false));
  EXPECT_EQ(plain->PoseBuffers()->bufferFlags, omAnimPoseSource::kBoneMatrices);
  EXPECT_EQ(plain->PoseBuffers()->frontFloats, nullptr);
  EXPECT_EQ(plain->PoseBuffers()->frontFlags, nullptr);

  // This reference keeps the buffers alive after the instance is gone. The instance clears owner
  // on its way out, which turns later requests into no-ops, and the final Release gives up the
  // last use the test has of them.
  buffers->AddRef();
  instance_.reset();
  EXPECT_EQ(buffers->owner, nullptr);
  buffers->RequestBones(0, 2);  // nothing without an owner
  EXPECT_TRUE(buffers->IsReady());
  buffers->Release();
}

TEST_F(AnimFrame, ASourcePlaysThroughTheScheduledJobsAndTheSwap) {
  // One second from x = 0 to x = 2 and from no turn to a quarter turn about z. Advancing by 0.5
  // lands half-way between the two frames, so every interpolated channel has a value that differs
  // from both keys.
  omAnimation* walk = Anim({{0, 0, 0.0f, 0}, {2, 1.5707964f, 1.0f, 1}});
  omAnimSource*& handle = handles_[0];
  SourceParams params;
  params.startFlags = SourceParams::kLoop | SourceParams::kForwards;
  ASSERT_TRUE(Instance().PlaySource(&handle, walk, params, "walk"));
  EXPECT_EQ(handle->weight, 1.0f);
  EXPECT_EQ(Instance().ActiveSourceCount(), 0u);  // pending until the advance
  Frame(0.5f);
  EXPECT_EQ(Instance().ActiveSourceCount(), 1u);
  // Halfway between the two keys: x 1, a turn of 45 degrees; the child at
  // (0, 1, 0) turned with it.
  EXPECT_NEAR(Bone(0)[12], 1.0f, 1e-5f);
  // Turned by 45 degrees about z, the child's offset (0, 1, 0) becomes (-0.7071, 0.7071, 0).
  // Adding the root's x of 1 gives about (0.2929, 0.7071, 0).
  EXPECT_NEAR(Bone(1)[12], 1.0f - 0.70710677f, 1e-3f);
  EXPECT_NEAR(Bone(1)[13], 0.70710677f, 1e-3f);
  EXPECT_NEAR(Instance().PoseBuffers()->frontFloats[0], 0.5f, 1e-6f);
  EXPECT_EQ(Instance().PoseBuffers()->frontFlags[0], 0);  // frame A's byte
  EXPECT_TRUE((Instance().stateFlags & omAnimInstance::kFrontHoldsPose) != 0);
  float matrix[16];
  Instance().GetBoneMatrix(matrix, 0);
  EXPECT_EQ(std::memcmp(matrix, Bone(0), sizeof matrix), 0);
}

TEST_F(AnimFrame, AFadeOverHalfASecondEndsInTheSixthAdvanceOfATenth) {
  omAnimation* idle = Anim({{0, 0, 0, 0}, {0, 0, 0, 0}});
  omAnimSource*& handle = handles_[0];
  SourceParams params;
  // Each advance of 0.1 adds 0.1 / 0.5 = 0.2 to the weight, starting from 0.
  params.fadeInTime = 0.5f;
  ASSERT_TRUE(Instance().PlaySource(&handle, idle, params, nullptr));
  EXPECT_EQ(handle->weight, 0.0f);
  const float weights[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    Instance().Advance(0.1f);
    EXPECT_NEAR(handle->weight, weights[i], 1e-6f);
    // The weight already reaches 1 in the fifth advance (i = 4), but the fading flag is still set
    // there and clears in the sixth. Code that waits for the flag therefore sees the end of a fade
    // one advance after the full weight.
    EXPECT_EQ((handle->playback.playFlags & omAnimPlayback::kFading) != 0, i < 5);
  }
}

TEST_F(AnimFrame, PriorityLayersShareTheWeightTheHigherOnesLeave) {
  omAnimation* still = Anim({{0, 0, 0, 0}});
  omAnimation* far = Anim({{10, 0, 0, 0}});
  struct Case {
    float upper[2];
    float expectedX;
  };
  // The two upper sources hold the bone at x = 0 and the lower one at 10, so x shows the lower
  // layer's share. Weights 0.7 + 0.3 leave nothing; 0.5 + 0.3 leave 0.2, and 0.2 * 10 = 2.
  const Case cases[] = {{{0.7f, 0.3f}, 0.0f}, {{0.5f, 0.3f}, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedX);
    instance_.reset();
    SourceParams params;
    params.priority = 1;
    params.weight = 1.0f;
    // The lowest priority is played first on purpose, so the descending order checked below comes
    // from sorting and not from the order of the calls.
    ASSERT_TRUE(Instance().PlaySource(nullptr, far, params, nullptr));
    params.priority = 5;
    for (float w : c.upper) {
      params.weight = w;
      ASSERT_TRUE(Instance().PlaySource(nullptr, still, params, nullptr));
    }
    Frame(0.1f);
    ASSERT_EQ(Instance().ActiveSourceCount(), 3u);
    EXPECT_EQ(Instance().ActiveSource(0)->priority, 5);  // sorted, highest first
    EXPECT_EQ(Instance().ActiveSource(2)->priority, 1);
    EXPECT_NEAR(Bone(0)[12], c.expectedX, 1e-5f);
  }
}

TEST_F(AnimFrame, AnAdditiveSourceAddsOverTheBaseAndABoneWithoutSourcesKeepsItsBindPose) {
  omAnimation* base = Anim({{1, 0, 0, 0}});
  omAnimation* shake = Anim({{4, 1.5707964f, 0, 0}}, true);
  SourceParams params;
  ASSERT_TRUE(Instance().PlaySource(nullptr, base, params, nullptr));
  // The weight of an additive source is how far it moves the layer below and takes no share from
  // it. The base keeps its full weight: 1 + 0.5 * (4 - 1) = 2.5, not the average that two ordinary
  // sources would give.
  params.weight = 0.5f;
  ASSERT_TRUE(Instance().PlaySource(nullptr, shake, params, nullptr));
  Frame(0.1f);
  // Position: 1 moved half-way towards 4; rotation: half of a quarter turn.
  EXPECT_NEAR(Bone(0)[12], 2.5f, 1e-5f);
  EXPECT_NEAR(Bone(0)[0], std::cos(0.78539816f), 2e-2f);
  // The child has no track: its bind pose under the root.
  EXPECT_NEAR(Bone(1)[13], Bone(0)[13] + Bone(0)[5], 1e-5f);
}

TEST_F(AnimFrame, OneShotsStopThemselvesAndTheirHandlesReadNull) {
  omAnimation* wave = Anim({{0, 0, 0, 0}, {1, 0, 0, 0}});
  omAnimSource*& first = handles_[0];
  omAnimSource*& moved = handles_[1];
  SourceParams params;
  params.startFlags = SourceParams::kForwards;  // neither loop nor no-auto-stop
  ASSERT_TRUE(Instance().PlaySource(&first, wave, params, nullptr));
  EXPECT_TRUE((first->playback.playFlags & omAnimPlayback::kStopAtEnd) != 0);
  EXPECT_TRUE((first->playback.playFlags & omAnimPlayback::kClamp) != 0);
  omAnimSource* source = first;
  // A source keeps a list of the handle variables that name it, so that it can set them to null
  // when it stops. Each one must stay at its address until then, which is why they are members of
  // the fixture.
  source->AddHandle(&moved);
  EXPECT_EQ(moved, source);
  // A handle naming another source moves: the old one no longer clears it.
  omAnimSource*& other = handles_[2];
  ASSERT_TRUE(Instance().PlaySource(&other, wave, SourceParams{}, nullptr));
  // first now belongs to the other source. When the one-shot ends it clears moved, which it still
  // owns, and must leave first alone.
  other->AddHandle(&first);
  // Two steps of 0.6 pass the end of the one-second clip. The handles are cleared in the advance
  // that reaches the end, while the finished source leaves the active list in the advance after
  // it.
  Instance().Advance(0.6f);
  Instance().Advance(0.6f);
  EXPECT_EQ(moved, nullptr);
  EXPECT_EQ(first, other);
  Instance().Advance(0.1f);
  EXPECT_EQ(Instance().ActiveSourceCount(), 1u);  // the finished one went

  // A reversed one started at phase 0 shows the last frame first.
  omAnimSource*& reversed = handles_[3];
  params.startFlags = SourceParams::kLoop;
  ASSERT_TRUE(Instance().PlaySource(&reversed, wave, params, nullptr));
  // Without kForwards, phase 0 stands for the end of the clip: frame 1 of the two.
  EXPECT_EQ(reversed->playback.newPos.frameA, 1);
  EXPECT_FALSE(Instance().PlaySource(nullptr, nullptr, params, nullptr));
}

TEST_F(AnimFrame, ASecondRequestPostsOnlyTheNewBonesAndDisabledInstancesIgnoreRequests) {
  omAnimation* walk = Anim({{3, 0, 0, 0}});
  ASSERT_TRUE(Instance().PlaySource(nullptr, walk, SourceParams{}, nullptr));
  Instance().Advance(0.1f);
  // An advance with a source playing sets this state to 2; the test of an instance with nothing
  // playing shows that it is otherwise left alone.
  EXPECT_EQ(Instance().channelState, 2u);
  // A request for no bones still counts as the frame's request, so the flag is set while
  // requestedBones stays empty. It is the first request that the next one has to follow.
  Instance().RequestBones(0, 0);
  EXPECT_TRUE((Instance().stateFlags & omAnimInstance::kBonesRequested) != 0);
  EXPECT_FALSE(Instance().requestedBones.Any());
  BoneMask root;
  BoneMask::Make(2, false, &root);
  root.Set(0);
  // The second request of the frame is chained behind the first as a follow-up and carries its own
  // bones, so requestedBones, which belongs to the first, is unchanged.
  Instance().RequestBoneMask(root);
  EXPECT_TRUE((Instance().stateFlags & omAnimInstance::kFollowUpChained) != 0);
  EXPECT_FALSE(Instance().requestedBones.Any());  // not changed by a follow-up
  // The jobs write dirtyBones, so the test waits for them before reading it. Bone 0 was evaluated
  // and is no longer dirty; nobody asked for bone 1.
  omAnimCurrentScheduler()->WaitAll();
  EXPECT_FALSE(Instance().dirtyBones.Test(0));
  EXPECT_TRUE(Instance().dirtyBones.Test(1));
  omAnimInstance::SwapAll();
  EXPECT_NEAR(Bone(0)[12], 3.0f, 1e-6f);
  EXPECT_EQ(Instance().stateFlags & (omAnimInstance::kFollowUpChained | omAnimInstance::kFullJobPosted), 0u);

  const float before = Bone(0)[12];
  // kFrontHoldsPose is set by hand, so the check after the swap can tell that a disabled instance
  // clears it. resultsReady is forced in the same way below: even with results waiting, a disabled
  // instance must not exchange its buffers.
  Instance().stateFlags |= omAnimInstance::kDisabled | omAnimInstance::kFrontHoldsPose;
  Instance().RequestBones(0, 2);
  EXPECT_EQ(Instance().stateFlags & omAnimInstance::kRequestPosted, 0u);
  Instance().resultsReady = 1;
  const float* front = Instance().FrontBoneMatrices();
  Instance().SwapBuffers();
  EXPECT_EQ(Instance().FrontBoneMatrices(), front);
  EXPECT_EQ(Bone(0)[12], before);
  EXPECT_EQ(Instance().stateFlags & omAnimInstance::kFrontHoldsPose, 0u);
}

TEST_F(AnimFrame, AnInstanceWithNothingPlayingKeepsItsChannelState) {
  // Set to a value that an advance with sources would replace, so that an unwanted write shows.
  Instance().channelState = 0;
  Instance().Advance(0.1f);
  EXPECT_EQ(Instance().channelState, 0u);
  EXPECT_EQ(Instance().activeCounts[omAnimInstance::kUpdateId], 2u);
  // The highest value, so the next increment wraps. The counter passes over 0 and goes to 1; the
  // first advance above had moved it to 2.
  Instance().activeCounts[omAnimInstance::kUpdateId] = 0xFFFFFFFFu;
  Instance().Advance(0.1f);
  EXPECT_EQ(Instance().activeCounts[omAnimInstance::kUpdateId], 1u);  // 0 is skipped
}

// Takes the three outputs of ApplyRootMotion in one object. The listener's context pointer is used
// as a plain number that identifies the registration, and only the x component of a motion is
// kept.
class EventRecorder : public AnimEventCallback, public AnimEventHandler, public AnimRootMotionTarget {
 public:
  void Call(void* context, const AnimEventRecord* first, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i)
      calls.push_back({static_cast<int>(reinterpret_cast<intptr_t>(context)), first[i].eventId});
  }
  void Handle(omAnimInstance*, const AnimEventRecord& event) override { handled.push_back(event.eventId); }
  void TakeRootMotion(const float motion[4]) override { motions.push_back(motion[0]); }
  std::vector<std::pair<int, uint16_t>> calls;
  std::vector<uint16_t> handled;
  std::vector<float> motions;
};

TEST_F(AnimFrame, EventsOfAFrameReachTheirListenersInIdOrderAndTheHandlersOfTheirKey) {
  omAnimation* anim = Anim({{0, 0, 0, 0}, {0, 0, 0, 0}});
  // Both event curves rise from 0 to 2 over the clip and are crossed at its middle, inside the
  // advance of 0.6 below. They are listed as 7 before 3, so dispatch in the order 3, 7 shows that
  // the events were sorted.
  Curves(anim, {{7, {0, 2}}, {3, {0, 2}}}, {});
  ASSERT_TRUE(Instance().PlaySource(nullptr, anim, SourceParams{}, "blink"));
  EventRecorder recorder;
  Instance().AddEventListener(7, &recorder, reinterpret_cast<void*>(1));
  Instance().AddEventListener(3, &recorder, reinterpret_cast<void*>(2));
  // Listeners are registered by event id and handlers by an event parameter. Curves gives every
  // event the parameter 5, so this one registration receives both.
  Instance().AddEventHandler(5, &recorder);
  Instance().Advance(0.6f);
  omAnimBoneOverride definition;
  std::copy_n(std::array<float, 4>{1, 2, 3, 4}.data(), 4, definition.motionVector);
  // The instance keeps a plain pointer to this local object and outlives the test body, so the
  // pointer is cleared at the end of the test.
  Instance().boneOverride = &definition;
  float motion[4];
  Instance().ApplyRootMotion(motion, &recorder);
  // The post-physics update takes the simulated root's vector.
  EXPECT_EQ(std::vector<float>(Instance().overrideVector, Instance().overrideVector + 4),
            (std::vector<float>{1, 2, 3, 4}));
  const std::vector<std::pair<int, uint16_t>> expected = {{2, 3}, {1, 7}};
  EXPECT_EQ(recorder.calls, expected);
  EXPECT_EQ(recorder.handled, (std::vector<uint16_t>{3, 7}));
  ASSERT_EQ(recorder.motions.size(), 1u);
  EXPECT_EQ(motion[0], 0.0f);  // no motion tracks
  // Lets scheduled work finish before the instance's state is changed again below.
  omAnimCurrentScheduler()->WaitAll();

  // A disabled instance hands zero motion on and dispatches nothing.
  Instance().Advance(0.6f);
  Instance().stateFlags |= omAnimInstance::kDisabled;
  recorder.calls.clear();
  // A changed value, so a copy made in the disabled state would show: overrideVector must still
  // hold the 1 from the first call.
  definition.motionVector[0] = 9;
  Instance().ApplyRootMotion(nullptr, &recorder);
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(recorder.motions.back(), 0.0f);
  EXPECT_EQ(Instance().overrideVector[0], 1.0f);
  Instance().boneOverride = nullptr;
}

TEST_F(AnimFrame, RootMotionOfSourcesIsWeightedByPriorityLayers) {
  omAnimation* forward = Anim({{0, 0, 0, 0}, {0, 0, 0, 0}});
  omAnimation* backward = Anim({{0, 0, 0, 0}, {0, 0, 0, 0}});
  // Root motion is found by the curve's name. The curves run from 0 to 2 and from 0 to -2 over one
  // second, so an advance of 0.25 moves each by half a unit in its direction.
  const uint16_t x = oSymbol(oStringA("X Motion Track")).Handle();
  Curves(forward, {}, {{x, {0, 2}}});
  Curves(backward, {}, {{x, {0, -2}}});
  for (const float upper : {1.0f, 0.6f}) {
    SCOPED_TRACE(upper);
    instance_.reset();
    SourceParams params;
    params.priority = 1;
    ASSERT_TRUE(Instance().PlaySource(nullptr, backward, params, nullptr));
    params.priority = 2;
    params.weight = upper;
    ASSERT_TRUE(Instance().PlaySource(nullptr, forward, params, nullptr));
    Instance().Advance(0.25f);
    float motion[4];
    // GatherRootMotion reads the frame's motion without using it up: ApplyRootMotion hands the
    // same amount to the target afterwards. With an upper weight of 0.6 that is 0.6 * 0.5 - 0.4 *
    // 0.5 = 0.1.
    Instance().GatherRootMotion(motion);
    // 0.5 m a quarter cycle: the upper layer's share forward, the rest back.
    EXPECT_NEAR(motion[0], upper * 0.5f - (1 - upper) * 0.5f, 1e-5f);
    EventRecorder mover;
    Instance().ApplyRootMotion(nullptr, &mover);
    ASSERT_EQ(mover.motions.size(), 1u);
    EXPECT_NEAR(mover.motions[0], motion[0], 1e-6f);
    omAnimCurrentScheduler()->WaitAll();
  }
}

TEST_F(AnimFrame, AQuantisedSourceIsDecodedByTheSchedulerAheadOfItsAnimateJob) {
  // 40 frames in two blocks; the vector channel (bone 0's translation) at
  // about 0.5 of its range {10 + 2x} in both, the float channel too.
  omAnimation* anim = Anim({{0, 0, 0, 0}});
  // Turns the raw animation from Anim into a quantised one. What the hand-made blocks do not
  // contain, the rotation track and the flag channel, has to be removed from the counts as well,
  // or the stream and the counts would disagree.
  anim->frameCount = 40;
  anim->animFlags |= omAnimation::kQuantised;
  anim->rotationTrackCount = 0;
  anim->rotationTable = nullptr;
  anim->rotationBones[0] = 255;
  anim->flagChannelCount = 0;
  auto* info = static_cast<omAnimQuantInfo*>(ResourceArena::Get()->Allocate(sizeof(omAnimQuantInfo), 16));
  blocks_.push_back(info);
  std::memset(static_cast<void*>(info), 0, sizeof(omAnimQuantInfo));
  info->frameCount = 40;
  info->vectorCount = 1;
  info->scalarCount = 1;
  info->scalarScale = 4.0f;
  // The one vector channel uses range 1, the second group of three in the arrays below: offsets
  // 10, 20, 30 and scales 2, 2, 2. Range 0 is filled with other numbers, so reading the wrong
  // range gives a different x.
  info->vectorRanges = Arena(std::vector<uint8_t>{1});
  info->rangeOffsets = Arena(std::vector<float>{0, 0, 0, 10, 20, 30});
  info->rangeScales = Arena(std::vector<float>{1, 1, 1, 2, 2, 2});
  info->blockCount = 2;
  auto* keyBlocks = static_cast<omAnimKeyBlock*>(ResourceArena::Get()->Allocate(2 * sizeof(omAnimKeyBlock), 16));
  blocks_.push_back(keyBlocks);
  std::memset(static_cast<void*>(keyBlocks), 0, 2 * sizeof(omAnimKeyBlock));
  info->blocks = keyBlocks;
  for (int b = 0; b < 2; ++b) {
    // The stream is the vector's three start values, three zero bits, the scalar's start value and
    // one zero bit. Z15(8191) decodes to the key 16382, so x = 10 + 16382 / 32767 * 2, just under
    // 11, and the float is just under 2.
    anim_test::BitWriter main;
    main.Z15(8191);
    main.Z15(0);
    main.Z15(0);
    main.Bits(0, 3);
    main.Z15(8191);
    main.Bit(0);
    // With no mask bits the block's mask offset is 0 and no mask stream follows: 16 + 64 bits, ten
    // bytes in all.
    const std::vector<uint8_t> data = anim_test::Block(main, {});
    keyBlocks[b].owner = info;
    keyBlocks[b].data = Arena(data);
    keyBlocks[b].compressedSize = static_cast<uint32_t>(data.size());
  }
  info->animation = anim;
  anim->quantInfo = info;

  ASSERT_TRUE(Instance().PlaySource(nullptr, anim, SourceParams{}, nullptr));
  Frame(0.1f);
  const float half = 16382.0f / 32767.0f;
  // Nothing in the test decodes the block itself, so the flag shows that the request for bones led
  // to the decoding before the pose was evaluated.
  EXPECT_TRUE((keyBlocks[0].state & omAnimKeyBlock::kDecoded) != 0);
  EXPECT_NEAR(Bone(0)[12], 10.0f + half * 2.0f, 1e-4f);
  EXPECT_NEAR(Instance().PoseBuffers()->frontFloats[0], half * 4.0f, 1e-4f);
  // The instance goes first, since its source uses the blocks. They are then evicted because the
  // cache must not keep blocks whose memory TearDown is about to free.
  instance_.reset();
  omAnimBlockCache::Layer()->Evict(&keyBlocks[0]);
  omAnimBlockCache::Layer()->Evict(&keyBlocks[1]);
}

TEST_F(AnimFrame, ManyInstancesAnimateOnTheJobThreadsInOneFrame) {
  // Puts two workers on the jobs, so the instances below are evaluated in parallel while this
  // thread goes on posting requests.
  ASSERT_NE(JobSystem::Instance()->StartWorkers(nullptr, 0, 2, nullptr), 0u);
  std::vector<std::unique_ptr<omAnimInstance>> instances;
  std::vector<omAnimation*> anims;
  for (int i = 0; i < 40; ++i) {
    // Every instance gets an x of its own, so a job that wrote into the wrong instance's buffer
    // would show as another instance's number.
    anims.push_back(Anim({{static_cast<float>(i), 0, 0, 0}}));
    instances.emplace_back(omAnimInstance::Create(skeleton_, false, false));
    ASSERT_TRUE(instances.back()->PlaySource(nullptr, anims.back(), SourceParams{}, nullptr));
  }
  // More than two frames, so that both halves of each double buffer have been filled and
  // published.
  for (int frame = 0; frame < 3; ++frame) {
    for (auto& instance : instances) {
      instance->Advance(1 / 60.0f);
      instance->RequestBones(0, 2);
    }
    omAnimInstance::SwapAll();
    for (int i = 0; i < 40; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(instances[i]->FrontBoneMatrices()[12], static_cast<float>(i));
      EXPECT_EQ(instances[i]->FrontBoneMatrices()[16 + 13], 1.0f);
    }
  }
}

// --- LeafNodes ----------------------------------------------------------------------

class AnimLeaf : public AnimFrame {
 protected:
  // Like Instance, but a node graph. scales_ is read when the instance is created, so a test sets
  // it before the first call or before a reset.
  omAnimInstance& Hierarchy() {
    if (!hierarchy_) hierarchy_.reset(omAnimInstance::Create(skeleton_, true, scales_));
    return *hierarchy_;
  }
  void TearDown() override {
    // Nodes refer to animations and the skeleton, so the graph is destroyed before the base class
    // frees them.
    hierarchy_.reset();
    AnimFrame::TearDown();
  }
  LeafNode* Leaf(const char* name) {
    // The node arrives through this link, which ends with the function, so what the caller gets is
    // a plain pointer without a hold on the node. Tests that assemble a graph open a change
    // bracket first and attach the leaf to a parent.
    AnimListenerLink link;
    if (!Hierarchy().CreateNode(&link, nullptr, oSymbol(oStringA(name)), kAnimLeafNode)) return nullptr;
    return static_cast<LeafNode*>(link.Node());
  }
  std::unique_ptr<omAnimInstance> hierarchy_;
  bool scales_ = false;  // the hierarchy evaluates bone scales
};

TEST_F(AnimLeaf, LeavesOfOneGroupShareTheirChannelAndPlayInStep) {
  omAnimation* walk = Anim({{0, 0, 0, 0}, {2, 0, 0, 0}});
  const uint16_t x = oSymbol(oStringA("X Motion Track")).Handle();
  Curves(walk, {{9, {0, 2}}}, {{x, {0, 2}}});
  Hierarchy().BeginChanges();
  LeafNode* left = Leaf("left");
  LeafNode* right = Leaf("right");
  // Joins the sync group but is not attached to the blend. It therefore counts as a user of the
  // shared channel and not as an active leaf: three users against two active leaves below.
  LeafNode* mirrored = Leaf("mirrored");
  omAnimNode* blend = nullptr;
  {
    AnimListenerLink link;
    ASSERT_TRUE(Hierarchy().CreateNode(&link, nullptr, oSymbol(oStringA("blend")), kAnimNormalBlendNode));
    blend = link.Node();
  }
  Hierarchy().Root()->AddChild(blend);
  blend->AddChild(left);
  blend->AddChild(right);
  LeafParams params;
  params.syncGroup = oSymbol(oStringA("gait"));
  // Setup answers the index of the leaf's phase channel plus one, and 0 when it fails. Both leaves
  // answering 1 means that they share phaseChannels[0].
  EXPECT_EQ(left->Setup(walk, params, oSymbol(oStringA("Hull_Walk"))), 1u);
  EXPECT_EQ(right->Setup(walk, params, oSymbol(oStringA("Hull_Walk"))), 1u);
  params.flags |= LeafParams::kMirrored;
  EXPECT_EQ(mirrored->Setup(walk, params, oSymbol(oStringA("Hull_Walk"))), 1u);
  ASSERT_EQ(Hierarchy().phaseChannels.size(), 1u);
  EXPECT_EQ(Hierarchy().phaseChannels[0].target, 3u);
  EXPECT_EQ(Hierarchy().phaseChannels[0].length, 1.0f);
  // The mirrored looping leaf of the group runs half a cycle away.
  EXPECT_NEAR(mirrored->playback.phase, 0.5f, 1e-6f);
  // Goes with the BeginChanges above. The sets of bones and channels reached by the graph are read
  // after it.
  Hierarchy().PruneFinishedSources(true);
  // Bound: the bone its tracks reach, and the float channel.
  EXPECT_TRUE(Hierarchy().GraphBones().Test(0));
  EXPECT_FALSE(Hierarchy().GraphBones().Test(1));
  EXPECT_TRUE(Hierarchy().GraphChannels().Test(0));

  Hierarchy().Advance(0.25f);
  EXPECT_NEAR(Hierarchy().phaseChannels[0].phase, 0.25f, 1e-6f);
  EXPECT_NEAR(left->playback.phase, 0.25f, 1e-6f);
  EXPECT_NEAR(right->playback.phase, 0.25f, 1e-6f);
  EXPECT_EQ(left->lastUpdateId, Hierarchy().activeCounts[omAnimInstance::kUpdateId]);
  // The two leaves under the blend. The mirrored one has a parent nowhere and is not visited.
  EXPECT_EQ(Hierarchy().activeCounts[omAnimInstance::kActiveLeaves], 2u);
  // A quarter cycle's 0.5 m; the first input of weight 1 takes all of the
  // blend's root-motion weight.
  float motion[4];
  // The curve rises by 2 a second, so a quarter second gives 0.5. Both inputs play the same clip;
  // were their full weights summed, the result would be 1.
  Hierarchy().GatherRootMotion(motion);
  EXPECT_NEAR(motion[0], 0.5f, 1e-5f);

  // A prediction leaves the playback as it was.
  const float phase = left->playback.phase;
  float predicted[4];
  // Looks a quarter second ahead, which is again 0.5, without moving the phase. Callers may
  // predict as often as they like within a frame.
  EXPECT_TRUE(left->PredictRootMotion(predicted, 0.25f));
  EXPECT_NEAR(predicted[0], 0.5f, 1e-5f);
  EXPECT_EQ(left->playback.phase, phase);

  // A phase set on one leaf moves the group at the next advance.
  right->SetPhase(0.75f, false);
  // SetPhase only marks the shared channel. The leaves' own playback follows in the next advance,
  // even one of zero length, so the whole group jumps together.
  EXPECT_TRUE((Hierarchy().phaseChannels[0].phaseFlags & omAnimPhaseChannel::kPhaseSet) != 0);
  Hierarchy().Advance(0.0f);
  EXPECT_NEAR(left->playback.phase, 0.75f, 1e-6f);
  EXPECT_NEAR(right->playback.phase, 0.75f, 1e-6f);

  // Events carry the node's name; the crossing of the event curve at 0.5.
  Hierarchy().Advance(0.0f);
  std::vector<AnimEventRecord> events;
  // The phase is set to 0.25 and taken over by an advance of zero, then 0.5 more carries it to
  // 0.75. Only this last stretch passes the curve's crossing at the middle, so exactly one event
  // is expected.
  left->SetPhase(0.25f, false);
  Hierarchy().Advance(0.0f);
  Hierarchy().Advance(0.5f);
  left->CollectEvents(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].eventId, 9);
  EXPECT_EQ(events[0].nodeName, left->name.Handle());
  EXPECT_EQ(events[0].tag, oSymbol(oStringA("Hull_Walk")).Handle());

  // Unbinding leaves the shared channel to the other two leaves, and its user count drops from 3
  // to 2. The unbound leaf must then add no motion and no events, whatever it last played.
  left->Unbind(false);
  EXPECT_FALSE(left->IsBound());
  EXPECT_EQ(Hierarchy().phaseChannels[0].target, 2u);
  float none[4] = {};
  left->AccumulateRootMotion(1.0f, none);
  EXPECT_EQ(none[0], 0.0f);
  events.clear();
  left->CollectEvents(events);
  EXPECT_TRUE(events.empty());
}

TEST_F(AnimLeaf, AReversedLeafIsFlippedOnceByTheFrameConversion) {
  // Five frames whose x equals their index, so frame numbers are easy to follow: reversed, phase
  // 0.25 is 0.75 of the way forwards, and 0.75 * 4 = 3.
  omAnimation* wave = Anim({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}});
  LeafNode* leaf = Leaf("wave");
  LeafParams params;
  params.flags = LeafParams::kLoop;  // not forwards
  ASSERT_EQ(leaf->Setup(wave, params, oSymbol(oStringA("wave"))), 1u);
  // Started at phase 0: the last frame first.
  EXPECT_EQ(leaf->playback.newPos.frameA, 4);
  leaf->SetPhase(0.25f, false);
  // The channel keeps the phase as it was set, not flipped. The reversal is applied once, where
  // the phase becomes frames; flipping it in the channel too would cancel out and give frame 1.
  EXPECT_EQ(Hierarchy().phaseChannels[0].phase, 0.25f);
  Hierarchy().Advance(0.0f);
  EXPECT_EQ(leaf->playback.newPos.frameA, 3);  // a quarter of the way back
  // Another leaf without a group gets a channel of its own.
  LeafNode* other = Leaf("other");
  // The second channel, so index 1 plus one. Setup with a null animation answers 0 and also drops
  // the old binding, which leaves that channel without users.
  EXPECT_EQ(other->Setup(wave, LeafParams{}, oSymbol(oStringA("wave"))), 2u);
  EXPECT_EQ(other->Setup(nullptr, LeafParams{}, oSymbol()), 0u);
  EXPECT_FALSE(other->IsBound());
  EXPECT_EQ(Hierarchy().phaseChannels[1].target, 0u);
}

TEST_F(AnimLeaf, APoseNodeTakesItsFlagChannelsOnTheFirstFillOfAnUpdate) {
  omAnimation* gear = Anim({{0, 0, 0, 1}});
  Hierarchy().BeginChanges();
  LeafNode* leaf = Leaf("gear");
  Hierarchy().Root()->AddChild(leaf);
  ASSERT_NE(leaf->Setup(gear, LeafParams{}, oSymbol(oStringA("gear"))), 0u);
  Hierarchy().PruneFinishedSources(true);
  auto* root = static_cast<PoseNode*>(Hierarchy().Root());
  ASSERT_NE(root->OwnFlags(), nullptr);
  EXPECT_EQ(root->OwnFlags()[0], 0);
  BoneMask bones;
  BoneMask::Make(2, false, &bones);
  bones.Set(0);
  // Advance begins a new update. Flags are taken at a node's first Fill of each update, so the
  // result of the fills below depends on which side of an advance they stand.
  Hierarchy().Advance(0.0f);
  root->Fill(bones);
  EXPECT_EQ(root->OwnFlags()[0], 1);  // the animation's
  // An override set after the first fill is not taken by a later fill of
  // the same update, but by the first fill of the next.
  Hierarchy().flagOverrideMask.Set(0);
  bones.Set(1);
  root->Fill(bones);
  EXPECT_EQ(root->OwnFlags()[0], 1);
  Hierarchy().Advance(0.0f);
  root->Fill(bones);
  EXPECT_EQ(root->OwnFlags()[0], 0);
  // A skeleton without flag channels gives the node no buffer.
  std::unique_ptr<omAnimInstance> plain(omAnimInstance::Create(Skeleton(false), true, false));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(static_cast<PoseNode*>(plain->Root())->OwnFlags(), nullptr);
}

// Mirrored playback on four bones: the hips (the root, its own partner),
// left and right (each other's partners, one unit either side along the
// mirror axis) and a tip, its own partner, above the hips. One frame keys
// the hips, left and the tip, and scales left; right has no tracks.
class AnimMirror : public AnimLeaf {
 protected:
  static constexpr uint32_t kBones = 4;
  // mode: the mirror mode of the skeleton and of every bone but the tip.
  void UseSkeleton(uint16_t mode, uint16_t tipMode, uint16_t tipPartner, uint16_t rootMode = 255) {
    // Both instances refer to the old skeleton, so they go before skeleton_ changes. The old
    // skeleton itself stays in skeletons_ until TearDown.
    hierarchy_.reset();
    instance_.reset();
    modelblocks::SkeletonParams params;
    params.nodes = {Name("hips"), Name("left"), Name("right"), Name("tip")};
    params.parents = {255, 0, 0, 0};
    float side[3] = {0, 0, 0};
    // Mirror modes 1, 2 and 3 stand for the axes x, y and z. mode must therefore be at least 1
    // here, since 0 would index before the array; the tip's and the root's modes may be 0.
    side[mode - 1] = 1.0f;
    params.bindPose = {0,        0,        0,        0, 0, 0, 0, 1, side[0], side[1], side[2], 0, 0, 0, 0, 1,
                       -side[0], -side[1], -side[2], 0, 0, 0, 0, 1, 0,       1,       0,       0, 0, 0, 0, 1};
    // Two numbers per bone, its partner and its mirror mode: the hips with themselves, left with
    // 2, right with 1, then the tip as the case asks.
    params.mirrors = {0, mode, 2, mode, 1, mode, tipPartner, tipMode};
    params.rootMirrorMode = rootMode == 255 ? mode : rootMode;
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    void* block = modelblocks::CopyToArena(bytes);
    blocks_.push_back(block);
    auto* skeleton = static_cast<omModelSkeleton*>(block);
    ASSERT_TRUE(skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr));
    skeletons_.push_back(skeleton);
    skeleton_ = skeleton;
  }
  static std::vector<int16_t> Key(float x, float y, float z, float angle) {
    // Makes a key from an axis and an angle. The axis need not have unit length, because it is
    // divided by its own, but it must not be zero.
    const float n = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(angle / 2) / n;
    return {static_cast<int16_t>(16384 * x * s), static_cast<int16_t>(16384 * y * s),
            static_cast<int16_t>(16384 * z * s), static_cast<int16_t>(16384 * std::cos(angle / 2))};
  }
  omAnimation* Animation() {
    auto* anim = static_cast<omAnimation*>(ResourceArena::Get()->Allocate(sizeof(omAnimation), 16));
    blocks_.push_back(anim);
    std::memset(static_cast<void*>(anim), 0, sizeof(omAnimation));
    anim->duration = 1.0f;
    anim->frameCount = 1;
    anim->animFlags = omAnimation::kReady;
    anim->vectorTrackCount = anim->rotationTrackCount = 3;
    anim->motionTranslationTrack = anim->motionRotationTrack = 255;
    // Three tracks of three floats, for the hips, left and the tip in that order. No two
    // components that a mirror could exchange are alike, so a mixed-up bone or axis changes the
    // result.
    anim->vectorKeys = Arena(std::vector<float>{0.5f, 2.0f, 3.0f, 1.5f, 0.2f, 0.3f, 0.1f, 1.0f, 0.4f});
    std::vector<int16_t> rotations = Key(0.3f, 1.0f, 0.2f, 0.8f);
    for (const auto& k : {Key(1.0f, 2.0f, 3.0f, 0.7f), Key(-0.5f, 0.2f, 1.0f, 1.1f)}) {
      rotations.insert(rotations.end(), k.begin(), k.end());
    }
    anim->rotationKeys = Arena(rotations);
    // Indexed by bone: the hips use track 0, left track 1 and the tip track 2, while 255 leaves
    // right without a track. The range of bones 0 to 3 is set below.
    const std::vector<uint8_t> table{0, 1, 255, 2};
    anim->translationTable = Arena(table);
    anim->rotationTable = Arena(table);
    anim->translationBones[0] = anim->rotationBones[0] = 0;
    anim->translationBones[1] = anim->rotationBones[1] = 3;
    anim->scaleTrackCount = 1;
    // Three different factors with a product of 24. The mirror test looks for that product as the
    // determinant of the bone that took over the scales.
    anim->scaleVectorKeys = Arena(std::vector<float>{2.0f, 3.0f, 4.0f});
    anim->scaleRotationKeys = Arena(Key(0.2f, -1.0f, 0.5f, 0.9f));
    anim->scaleTable = Arena(std::vector<uint8_t>{0});
    anim->scaleBones[0] = anim->scaleBones[1] = 1;
    return anim;
  }
  // The model-space matrices of one frame of the animation, played by a
  // LeafNode under the root (hierarchy) or as a source.
  std::vector<float> Pose(omAnimation* anim, bool hierarchy, bool mirrored) {
    // Both kinds of instance are dropped, so every pose starts from phase 0 with nothing else
    // playing. If the animation cannot be started the result is empty, which the callers catch by
    // its size.
    hierarchy_.reset();
    instance_.reset();
    const float* matrices = nullptr;
    if (hierarchy) {
      Hierarchy().BeginChanges();
      LeafNode* leaf = Leaf("leaf");
      Hierarchy().Root()->AddChild(leaf);
      LeafParams params;
      if (mirrored) params.flags |= LeafParams::kMirrored;
      if (leaf->Setup(anim, params, oSymbol(oStringA("anim"))) == 0) return {};
      Hierarchy().PruneFinishedSources(true);
      // An advance of zero still updates the weights and frames that the evaluation reads, without
      // moving the phase.
      Hierarchy().Advance(0.0f);
      Hierarchy().RequestBones(0, kBones);
      omAnimInstance::SwapAll();
      matrices = Hierarchy().FrontBoneMatrices();
    } else {
      SourceParams params;
      params.startFlags = SourceParams::kLoop | SourceParams::kForwards | (mirrored ? SourceParams::kMirrored : 0u);
      if (!Instance().PlaySource(&handles_[0], anim, params, "anim")) return {};
      Frame(0.0f);
      matrices = Instance().FrontBoneMatrices();
    }
    // Copied, because the matrices belong to the instance and the next call destroys it.
    return std::vector<float>(matrices, matrices + 16 * kBones);
  }
};

TEST_F(AnimMirror, AMirroredPoseIsThePlainPoseReflectedWithEachBoneInItsPartnersPlace) {
  // Reflected through the axis's plane: S M(partner) S, S negating the
  // axis. The pairs swap, the hips reflect in place, right takes left's
  // scales, and left (its partner has no tracks) keeps its bind pose.
  struct Case {
    const char* name;
    uint16_t mode;
    bool hierarchy;
    bool scales;
  };
  const Case cases[] = {
      {"x, a leaf", 1, true, false},
      {"x, a leaf evaluating scales", 1, true, true},
      {"z, a leaf evaluating scales", 3, true, true},
      {"y, a source", 2, false, false},
      {"x, a source", 1, false, false},
  };
  // The pose read for each mirrored bone: hips from hips, left from right, right from left, tip
  // from tip.
  const uint32_t partner[kBones] = {0, 2, 1, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseSkeleton(c.mode, c.mode, 3);
    scales_ = c.scales;
    omAnimation* anim = Animation();
    const std::vector<float> plain = Pose(anim, c.hierarchy, false);
    const std::vector<float> mirrored = Pose(anim, c.hierarchy, true);
    ASSERT_EQ(plain.size(), 16u * kBones);
    ASSERT_EQ(mirrored.size(), 16u * kBones);
    const uint32_t axis = c.mode - 1u;
    for (uint32_t b = 0; b < kBones; ++b) {
      for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
          // Reflecting on both sides negates an element when exactly one of its indices is the
          // axis. For x that is element (3, 0), the x translation, and (0, 1), but not (0, 0),
          // where the two signs cancel.
          const float sign = (i == axis) != (j == axis) ? -1.0f : 1.0f;
          EXPECT_NEAR(mirrored[16 * b + 4 * i + j], sign * plain[16 * partner[b] + 4 * i + j], 3e-3f)
              << "bone " << b << " element " << i << ", " << j;
        }
      }
    }
    // The scaled bone: left's scales (2 x 3 x 4) on right, none on left.
    const auto volume = [&](uint32_t b) {
      const float* m = mirrored.data() + 16 * b;
      return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
             m[2] * (m[4] * m[9] - m[5] * m[8]);
    };
    EXPECT_NEAR(volume(2), c.scales ? 24.0f : 1.0f, 1e-2f);
    EXPECT_NEAR(volume(1), 1.0f, 1e-4f);
  }
  scales_ = false;
}

TEST_F(AnimMirror, AMirroredLeafReadsItsPartnersTracksAndMirrorsOnlyMirroredBones) {
  // Compares rotations by the absolute cosine between the quaternions, divided by their lengths.
  // That accepts q for -q and the slight loss of unit length from rounding keys to 16 bits.
  const auto near = [](const omAnimQuat& a, const omAnimQuat& b) {
    const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const float aa = a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w;
    const float bb = b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w;
    return std::fabs(d) / std::sqrt(aa * bb) > 1.0f - 1e-5f;
  };
  const float k = 1.0f / 16384.0f;
  // The same numbers as the tip's and the hips' keys in Animation, converted back by the 1 / 16384
  // scale. The expected rotations thus include the rounding of the stored keys.
  const std::vector<int16_t> tipKey = Key(-0.5f, 0.2f, 1.0f, 1.1f);
  const omAnimQuat tip{tipKey[0] * k, tipKey[1] * k, tipKey[2] * k, tipKey[3] * k};
  const std::vector<int16_t> hipsKey = Key(0.3f, 1.0f, 0.2f, 0.8f);
  const omAnimQuat hips{hipsKey[0] * k, hipsKey[1] * k, hipsKey[2] * k, hipsKey[3] * k};
  struct Case {
    const char* name;
    uint16_t tipMode;
    uint16_t tipPartner;
    omAnimQuat tipRotation;
    omAnimVector tipTranslation;
  };
  const Case cases[] = {
      {"a tip of mode 0 keeps its own sample", 0, 3, tip, {0.1f, 1.0f, 0.4f, 0}},
      {"a tip of mode 3 under the hips of mode 2: M(3) R M(2)",
       3,
       3,
       // Two reflections make the half turns about z and y either side.
       omAnimQuatMultiply(omAnimQuatMultiply({0, 1, 0, 0}, tip), {0, 0, 1, 0}),
       {0.1f, -1.0f, 0.4f, 0}},
      {"a partner outside the skeleton reads as the bone itself",
       2,
       200,
       {-tip.x, tip.y, -tip.z, tip.w},
       {0.1f, -1.0f, 0.4f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseSkeleton(2, c.tipMode, c.tipPartner);
    omAnimation* anim = Animation();
    ASSERT_EQ(Pose(anim, true, true).size(), 16u * kBones);
    // Local gives a bone relative to its parent, before the matrices are combined, so the sampled
    // and mirrored values are seen without the hips' rotation mixed in.
    auto* root = static_cast<PoseNode*>(Hierarchy().Root());
    EXPECT_TRUE(near(root->Local(3).rotation, c.tipRotation));
    EXPECT_NEAR(root->Local(3).translation.x, c.tipTranslation.x, 1e-6f);
    EXPECT_NEAR(root->Local(3).translation.y, c.tipTranslation.y, 1e-6f);
    EXPECT_NEAR(root->Local(3).translation.z, c.tipTranslation.z, 1e-6f);
    // The centre bone reflects in place (y: the turns about x and z
    // reverse); right takes left's translation with y negated.
    EXPECT_TRUE(near(root->Local(0).rotation, {-hips.x, hips.y, -hips.z, hips.w}));
    EXPECT_NEAR(root->Local(0).translation.y, -2.0f, 1e-6f);
    EXPECT_NEAR(root->Local(2).translation.x, 1.5f, 1e-6f);
    EXPECT_NEAR(root->Local(2).translation.y, -0.2f, 1e-6f);
    // Mirrored, the leaf reaches the bones whose partners it has tracks for.
    std::vector<uint32_t> reached;
    // Left is missing from the list because its partner, right, has no tracks; right is in it
    // because of left's.
    for (uint32_t b = 0; b < kBones; ++b) {
      if (Hierarchy().GraphBones().Test(b)) reached.push_back(b);
    }
    EXPECT_EQ(reached, (std::vector<uint32_t>{0, 2, 3}));
  }
  {
    SCOPED_TRACE("hips of mode 2 on a skeleton of mode 0: the reflection's rotation part, the translation kept");
    // The last argument sets the skeleton's own mirror mode to 0 while its bones keep mode 2. The
    // other cases leave it out and get the same mode for both.
    UseSkeleton(2, 2, 3, 0);
    omAnimation* anim = Animation();
    ASSERT_EQ(Pose(anim, true, true).size(), 16u * kBones);
    auto* root = static_cast<PoseNode*>(Hierarchy().Root());
    // -(M(2) R) = R turned first by a half turn about y.
    EXPECT_TRUE(near(root->Local(0).rotation, omAnimQuatMultiply(hips, {0, 1, 0, 0})));
    EXPECT_NEAR(root->Local(0).translation.x, 0.5f, 1e-6f);
    EXPECT_NEAR(root->Local(0).translation.y, 2.0f, 1e-6f);
  }
}

// A leg: hip (root), thigh, shin and foot, with three contact definitions
// written into the skeleton's record list: "FootL" and "FootR" on the foot,
// mirror partners, and "Tail" on the hip, its own partner.
class AnimContacts : public AnimLeaf {
 protected:
  // mirror is an index into the list of definitions, and bone an index into the skeleton.
  struct Def {
    const char* name;
    uint16_t mirror;
    uint16_t bone;
  };
  omModelSkeleton* LegSkeleton(const std::vector<Def>& defs) {
    modelblocks::SkeletonParams params;
    params.nodes = {Name("hip"), Name("thigh"), Name("shin"), Name("foot")};
    params.parents = {255, 0, 1, 2};
    // In bone order: the hip at the origin, the thigh 0.1 to its side, the shin 0.5 below the
    // thigh and the foot 0.4 below the shin. The contact tests expect these offsets and lengths.
    params.bindPose = {0, 0,     0, 0, 0, 0, 0, 1, 0.1f, 0,     0, 0, 0, 0, 0, 1,
                       0, -0.5f, 0, 0, 0, 0, 0, 1, 0,    -0.4f, 0, 0, 0, 0, 0, 1};
    params.listCount = static_cast<uint32_t>(defs.size());
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    void* block = modelblocks::CopyToArena(bytes);
    blocks_.push_back(block);
    auto* skeleton = static_cast<omModelSkeleton*>(block);
    if (!skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr)) return nullptr;
    skeletons_.push_back(skeleton);
    // The builder only reserves room for the records. They are filled in after FixUp, as the
    // record list is reached through the finished skeleton: name, mirror partner, bone and 255,
    // two bytes each.
    for (uint32_t i = 0; i < defs.size(); ++i) {
      uint8_t* record = skeleton->RecordList()->records.Get() + i * SkeletonRecordList::kRecordBytes;
      const uint16_t words[4] = {Name(defs[i].name), defs[i].mirror, defs[i].bone, 255};
      std::memcpy(record, words, sizeof(words));
    }
    return skeleton;
  }
  struct Entry {
    const char* name;
    const char* reference;  // null: no reference bone
  };
  // Gives anim a contact table of entries without keys.
  void ContactTable(omAnimation* anim, const std::vector<Entry>& entries) {
    // An entry has 20 bytes: the name at 0, the reference bone's name at 2 and a flag that there
    // is one at 4. The counts of plant and placement keys at 6 and 8 and their offsets at 12 and
    // 16 stay 0 here; tests that need keys write them in afterwards.
    std::vector<uint8_t> bytes(20 * entries.size(), 0);
    for (uint32_t e = 0; e < entries.size(); ++e) {
      const uint16_t words[3] = {Name(entries[e].name), Name(entries[e].reference ? entries[e].reference : "none"),
                                 static_cast<uint16_t>(entries[e].reference != nullptr ? 1 : 0)};
      std::memcpy(bytes.data() + 20 * e, words, sizeof(words));
    }
    // The table itself is two words, the number of entries and the arena offset of the first.
    // Without the flag set below, the animation would not declare that it has one.
    const uint32_t table[2] = {static_cast<uint32_t>(entries.size()), Arena(bytes).Offset()};
    anim->contacts = Ptr32<uint8_t>::FromOffset(Arena(std::vector<uint32_t>(table, table + 2)).Offset());
    anim->animFlags |= omAnimation::kHasContacts;
  }
};

TEST_F(AnimContacts, BindingBuildsOneRecordPerContactOfTheAnimation) {
  skeleton_ = LegSkeleton({{"FootL", 1, 3}, {"FootR", 0, 3}, {"Tail", 2, 0}});
  ASSERT_NE(skeleton_, nullptr);
  omAnimation* walk = Anim({{0, 0, 0, 0}});
  // Listed in another order than on the skeleton, with one name it lacks and one reference bone
  // that does not exist. This way an index into the animation's contacts cannot pass for an index
  // into the skeleton's.
  ContactTable(walk, {{"FootR", "hip"}, {"Paw", nullptr}, {"FootL", nullptr}, {"Tail", "nothing"}});
  LeafNode* leaf = Leaf("walk");
  ASSERT_NE(leaf->Setup(walk, LeafParams{}, oSymbol(oStringA("walk"))), 0u);
  ASSERT_EQ(leaf->contacts.size(), 4u);

  // The expected bones are skeleton indices, with 255 for none. mirrorContact counts the
  // animation's own contacts: FootR at 0 names FootL at 2 and the other way round, and a contact
  // without another partner names itself.
  struct Expected {
    uint16_t skeletonContact;
    uint16_t mirrorContact;
    uint16_t referenceBone;
    uint32_t middle;     // legA's and legB's bone
    uint32_t root;       // their root bone
    uint32_t placement;  // the placement's bone
    float lower[3];      // boneVector: the contact bone's bind position
    float upper[3];      // rootVector: the middle joint's bind position
  };
  const Expected expected[] = {
      {1, 2, 0, 2, 1, 3, {0, -0.4f, 0}, {0, -0.5f, 0}},       // FootR, referenced to the hip
      {0xFFFF, 1, 255, 255, 255, 255, {0, 0, 0}, {0, 0, 0}},  // Paw: not on the skeleton, disabled
      {0, 0, 255, 2, 1, 3, {0, -0.4f, 0}, {0, -0.5f, 0}},     // FootL, mirrored by FootR's record
      {2, 3, 255, 255, 255, 0, {0, 0, 0}, {0, 0, 0}},         // Tail: the root has no parent to bend
  };
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const omAnimContact& c = leaf->contacts[i];
    const Expected& e = expected[i];
    EXPECT_EQ(c.skeletonContact, e.skeletonContact);
    EXPECT_EQ(c.mirrorContact, e.mirrorContact);
    EXPECT_EQ(c.referenceBone, e.referenceBone);
    // Both legs are built alike for every contact, bendable or not; a contact that cannot bend
    // keeps the defaults with 255 as its bones.
    for (const IKChainDef* leg : {&c.legA, &c.legB}) {
      EXPECT_EQ(leg->bone, e.middle);
      EXPECT_EQ(leg->rootBone, e.root);
      EXPECT_EQ(leg->weight, 1.0f);
      EXPECT_EQ(leg->orientationTarget, 0);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(leg->boneVector[k], e.lower[k]);
        EXPECT_EQ(leg->rootVector[k], e.upper[k]);
      }
      EXPECT_EQ(leg->boneVector[3], 0.0f);
      ASSERT_NE(leg->hint, nullptr);
      EXPECT_EQ(std::vector<float>(leg->hint->plane, leg->hint->plane + 4), (std::vector<float>{0, 0, 1, 0}));
      EXPECT_EQ(leg->hint->value, 1.0f);
    }
    EXPECT_NE(c.legA.hint, c.legB.hint);  // each leg has its own hint
    EXPECT_EQ(c.placement.bone, e.placement);
    EXPECT_EQ(c.placement.rootBone, 255u);
    EXPECT_EQ(c.placement.orientationTarget, e.skeletonContact != 0xFFFF ? 1 : 0);
    EXPECT_EQ(c.placement.hint, nullptr);
    // Planted nowhere and weightless until an owner says otherwise.
    EXPECT_EQ(std::vector<float>(c.anchorPosition, c.anchorPosition + 4), (std::vector<float>{0, 0, 100, 0}));
    EXPECT_EQ(c.anchorRotation.w, 1.0f);
    EXPECT_EQ(c.contactWeight, 0.0f);
    EXPECT_EQ(c.liftTime, 0.0f);
  }

  // Rebinding to an animation without contacts, and unbinding, free them.
  omAnimation* still = Anim({{0, 0, 0, 0}});
  // Setup on a bound leaf replaces the old binding, so records of the previous animation must not
  // stay behind.
  ASSERT_NE(leaf->Setup(still, LeafParams{}, oSymbol(oStringA("still"))), 0u);
  EXPECT_TRUE(leaf->contacts.empty());
  ASSERT_NE(leaf->Setup(walk, LeafParams{}, oSymbol(oStringA("walk"))), 0u);
  EXPECT_EQ(leaf->contacts.size(), 4u);
  leaf->Unbind(false);
  EXPECT_TRUE(leaf->contacts.empty());
}

TEST_F(AnimContacts, AContactWithoutReferenceIsSampledInTheFrameOfTheRootMotion) {
  skeleton_ = LegSkeleton({{"FootL", 1, 3}, {"FootR", 0, 3}});
  ASSERT_NE(skeleton_, nullptr);
  omAnimation* walk = Anim({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  // The root moves 0, 2, 4 along z over the three frames, so it stands at 2 at phase 0.5. A
  // contact without a reference bone is given relative to the moved root: 5 - 2 = 3.
  Curves(walk, {}, {{Name("Z Motion Track"), {0, 2, 4}}});
  ContactTable(walk, {{"FootL", nullptr}, {"FootR", "hip"}});
  // One placement key each: FootL at (1, 0, 5) turned a quarter about y,
  // FootR at (3, 0, 5).
  const int16_t quarter = static_cast<int16_t>(16384 * std::sqrt(0.5f));
  for (uint32_t e = 0; e < 2; ++e) {
    // A placement key has 24 bytes: time, x, y and z as floats, then a quaternion of four 16-bit
    // numbers. y and w both hold sqrt(0.5), which is a quarter turn about y.
    std::vector<uint8_t> key(24, 0);
    const float record[4] = {0.0f, e == 0 ? 1.0f : 3.0f, 0.0f, 5.0f};
    const int16_t q[4] = {0, quarter, 0, quarter};
    std::memcpy(key.data(), record, sizeof(record));
    std::memcpy(key.data() + 16, q, sizeof(q));
    // Finds entry e through the offset in the table's second word. Below, the count of placement
    // keys goes to byte 8 and their offset to byte 16; the plant keys stay absent.
    uint8_t* entry =
        Ptr32<uint8_t>::FromOffset(reinterpret_cast<const uint32_t*>(walk->contacts.Get())[1]).Get() + 20 * e;
    const uint16_t count = 1;
    std::memcpy(entry + 8, &count, 2);
    const uint32_t at = Arena(key).Offset();
    std::memcpy(entry + 16, &at, 4);
  }
  LeafNode* leaf = Leaf("walk");
  ASSERT_NE(leaf->Setup(walk, LeafParams{}, oSymbol(oStringA("walk"))), 0u);
  ASSERT_EQ(leaf->contacts.size(), 2u);
  LeafNode::ContactSample sample;
  // Two contacts, so index 2 is one past the end and is refused.
  EXPECT_FALSE(leaf->SampleContact(2, 0.0f, &sample));
  // Half way through, the root has moved (0, 0, 2) without turning.
  ASSERT_TRUE(leaf->SampleContact(0, 0.5f, &sample));
  EXPECT_EQ(sample.referenceBone, 255u);
  EXPECT_NEAR(sample.position[0], 1.0f, 1e-5f);
  EXPECT_NEAR(sample.position[2], 3.0f, 1e-5f);
  EXPECT_NEAR(sample.rotation.y, std::sqrt(0.5f), 1e-4f);
  EXPECT_EQ(sample.plant, 1.0f);  // no plant keys
  // A referenced contact keeps its key's own placement.
  ASSERT_TRUE(leaf->SampleContact(1, 0.5f, &sample));
  EXPECT_EQ(sample.referenceBone, 0u);
  EXPECT_NEAR(sample.position[2], 5.0f, 1e-5f);
  // Mirrored, FootL reads FootR's record: x negated, the turn reversed,
  // and in the reference bone's frame.
  LeafParams mirrored;
  mirrored.flags |= LeafParams::kMirrored;
  // Binding again with the mirror flag changes which record each contact samples. x turns from 3
  // to -3, and z stays 5 because FootR has a reference bone, so the root's movement is not taken
  // out.
  ASSERT_NE(leaf->Setup(walk, mirrored, oSymbol(oStringA("walk"))), 0u);
  ASSERT_TRUE(leaf->SampleContact(0, 0.5f, &sample));
  EXPECT_EQ(sample.referenceBone, 0u);
  EXPECT_NEAR(sample.position[0], -3.0f, 1e-5f);
  EXPECT_NEAR(sample.position[2], 5.0f, 1e-5f);
  EXPECT_NEAR(sample.rotation.y, -std::sqrt(0.5f), 1e-4f);
  leaf->Unbind(false);
  // Without a binding there are no contacts, so even index 0 is refused.
  EXPECT_FALSE(leaf->SampleContact(0, 0.0f, &sample));
}

TEST_F(AnimContacts, PlantedAndLiftedContactsBringTheFootToItsTargetUnderAnIKNode) {
  // The leg: the thigh at (0.1, 0, 0), the shin 0.5 and the foot 0.4 below
  // it, so the foot stands at (0.1, -0.9, 0) and the chain reaches 0.9.
  skeleton_ = LegSkeleton({{"FootL", 0, 3}});
  ASSERT_NE(skeleton_, nullptr);
  // The reach of 0.9 divided by the distance from the thigh to the far target, which lies 0.9
  // below it and 100 ahead. Scaling that offset gives y = -0.9 * far, about -0.008, and z = 100 *
  // far, about 0.9.
  const float far = 0.9f / std::sqrt(0.81f + 100.0f * 100.0f);
  struct Case {
    const char* name;
    const char* contact;
    float weight;
    float plant;  // the one plant key's value; negative: no keys (1)
    float liftTime;
    std::array<float, 3> anchor;
    std::array<float, 3> foot;
  };
  // Planted, the target is the anchor plus the animated foot: (0, 0.3, 0.1) + (0.1, -0.9, 0) =
  // (0.1, -0.6, 0.1). Lifted, the anchor plays no part: the foot rises by 0.4 of the 0.9 to the
  // thigh, from -0.9 to -0.54.
  const Case cases[] = {
      {"planted: the anchor plus where the animation has the foot",
       "FootL",
       1,
       -1,
       0,
       {0, 0.3f, 0.1f},
       {0.1f, -0.6f, 0.1f}},
      {"lifted after 0.4: 40% of the way towards the thigh", "FootL", 1, 0, 0.4f, {0, 0.3f, 0.1f}, {0.1f, -0.54f, 0}},
      {"out of reach: the leg straight towards the planted point",
       "FootL",
       1,
       -1,
       0,
       {0, 0, 100},
       {0.1f, -0.9f * far, 0.9f * 100.0f * far / 0.9f}},
      {"no contact weight: the animation's pose", "FootL", 0, -1, 0, {0, 0.3f, 0.1f}, {0.1f, -0.9f, 0}},
      {"a contact the skeleton lacks: the animation's pose", "Paw", 1, -1, 0, {0, 0.3f, 0.1f}, {0.1f, -0.9f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hierarchy_.reset();
    omAnimation* stand = Anim({{0, 0, 0, 0}});
    ContactTable(stand, {{c.contact, nullptr}});
    // Writes one plant key, its count at byte 6 of the entry and its offset at byte 12. This has
    // to happen before Setup binds the animation.
    if (c.plant >= 0.0f) {
      const float key[2] = {0.0f, c.plant};
      uint8_t* entry = Ptr32<uint8_t>::FromOffset(reinterpret_cast<const uint32_t*>(stand->contacts.Get())[1]).Get();
      const uint16_t count = 1;
      std::memcpy(entry + 6, &count, 2);
      const uint32_t at = Arena(std::vector<float>(key, key + 2)).Offset();
      std::memcpy(entry + 12, &at, 4);
    }
    Hierarchy().BeginChanges();
    AnimListenerLink link;
    ASSERT_TRUE(Hierarchy().CreateNode(&link, nullptr, oSymbol(oStringA("ik")), kAnimIKNode));
    omAnimNode* ik = link.Node();
    Hierarchy().Root()->AddChild(ik);
    LeafNode* leaf = Leaf("stand");
    ASSERT_NE(leaf->Setup(stand, LeafParams{}, oSymbol(oStringA("stand"))), 0u);
    // The leaf hangs under the IK node, because its contacts only set up targets. The node above
    // is what bends the leg towards them.
    ik->AddChild(leaf);
    ASSERT_EQ(leaf->contacts.size(), 1u);
    omAnimContact& contact = leaf->contacts[0];
    // Set after Setup, which builds the records with weight 0 and no lift time. Anything written
    // earlier would be replaced.
    contact.contactWeight = c.weight;
    contact.liftTime = c.liftTime;
    std::copy(c.anchor.begin(), c.anchor.end(), contact.anchorPosition);
    Hierarchy().PruneFinishedSources(true);
    Hierarchy().Advance(0.0f);
    Hierarchy().RequestBones(0, 4);
    omAnimInstance::SwapAll();
    const float* foot = Hierarchy().FrontBoneMatrices() + 16 * 3;
    EXPECT_NEAR(foot[12], c.foot[0], 1e-3f);
    EXPECT_NEAR(foot[13], c.foot[1], 1e-3f);
    EXPECT_NEAR(foot[14], c.foot[2], 1e-3f);
    if (c.weight > 0.0f && c.plant < 0.0f && std::strcmp(c.contact, "FootL") == 0) {
      // Planted, the foot keeps the orientation the animation gives it.
      EXPECT_NEAR(foot[0], 1.0f, 1e-3f);
      EXPECT_NEAR(foot[5], 1.0f, 1e-3f);
      EXPECT_NEAR(foot[10], 1.0f, 1e-3f);
    }
    // The thigh and the shin keep their lengths.
    const float* thigh = Hierarchy().FrontBoneMatrices() + 16;
    const float* shin = Hierarchy().FrontBoneMatrices() + 32;
    const auto distance = [](const float* a, const float* b) {
      return std::sqrt((a[12] - b[12]) * (a[12] - b[12]) + (a[13] - b[13]) * (a[13] - b[13]) +
                       (a[14] - b[14]) * (a[14] - b[14]));
    };
    // Solving for the foot may only turn the bones. If a joint were moved instead, the foot could
    // be right while one of these two distances changed.
    EXPECT_NEAR(distance(thigh, shin), 0.5f, 1e-3f);
    EXPECT_NEAR(distance(shin, foot), 0.4f, 1e-3f);
  }
}

TEST_F(AnimContacts, ASkeletonWithoutContactDefinitionsGivesNoRecords) {
  skeleton_ = LegSkeleton({});
  ASSERT_NE(skeleton_, nullptr);
  omAnimation* walk = Anim({{0, 0, 0, 0}});
  ContactTable(walk, {{"FootL", nullptr}});
  LeafNode* leaf = Leaf("walk");
  ASSERT_NE(leaf->Setup(walk, LeafParams{}, oSymbol(oStringA("walk"))), 0u);
  // A contact unknown to a skeleton with definitions gets a disabled record, but a skeleton
  // without any definitions gets no records at all. Code using the list must therefore not assume
  // one record per entry of the animation.
  EXPECT_TRUE(leaf->contacts.empty());
}

// --- Hierarchy evaluation ------------------------------------------------------------

class AnimBlend : public AnimLeaf {
 protected:
  // w0 is the weight of the input in the pose. The channel weight w2 is left at its default here
  // and is tested on its own further down.
  struct Input {
    omAnimation* anim;
    float w0;
    uint16_t priority;
  };
  // The root over one blend of the kind over a LeafNode per input (an
  // additive blend's first input is its base); the front pose after one
  // frame.
  void Evaluate(uint32_t kind, const std::vector<Input>& inputs) {
    // Starts from a new graph each time, so weights and nodes of the case before have no effect.
    // It also means that bone0_ and bone1_ point into the current graph and become invalid with
    // the next call.
    hierarchy_.reset();
    Hierarchy().BeginChanges();
    AnimListenerLink link;
    ASSERT_TRUE(Hierarchy().CreateNode(&link, nullptr, oSymbol(oStringA("blend")), kind));
    auto* blend = static_cast<omAnimBlendNode*>(link.Node());
    Hierarchy().Root()->AddChild(blend);
    for (size_t i = 0; i < inputs.size(); ++i) {
      LeafNode* leaf = Leaf("leaf");
      ASSERT_NE(leaf->Setup(inputs[i].anim, LeafParams{}, oSymbol(oStringA("anim"))), 0u);
      ASSERT_TRUE(blend->InsertChild(leaf, static_cast<uint32_t>(i)));
      // Weight and priority belong to the link between the blend and its child, not to the leaf,
      // so they can be set only after the child has been inserted.
      BlendInputLink* input = blend->FindInputLink(leaf);
      input->w0 = inputs[i].w0;
      input->priority = inputs[i].priority;
    }
    Hierarchy().PruneFinishedSources(true);
    Hierarchy().Advance(0.0f);
    Hierarchy().RequestBones(0, 2);
    omAnimInstance::SwapAll();
    bone0_ = Hierarchy().FrontBoneMatrices();
    bone1_ = bone0_ + 16;
    value_ = Hierarchy().PoseBuffers()->frontFloats[0];
    flag_ = Hierarchy().PoseBuffers()->frontFlags[0];
  }
  float value_ = 0.0f;
  uint8_t flag_ = 0;
  const float* bone0_ = nullptr;
  const float* bone1_ = nullptr;
};

TEST_F(AnimBlend, TheBlendCasesOfEachKind) {
  omAnimation* two = Anim({{2, 0, 0, 0}});
  omAnimation* four = Anim({{4, 0, 0, 0}});
  omAnimation* hundred = Anim({{100, 0, 0, 0}});
  omAnimation* turn = Anim({{0, 1.5707964f, 0, 0}});
  omAnimation* childOnly = Anim({{7, 0, 0, 0}}, false, 1);
  const float cos45 = 0.70710677f;
  {
    SCOPED_TRACE("normal, one input of 0.5: half the input, half the bind pose");
    Evaluate(kAnimNormalBlendNode, {{two, 0.5f, 0}});
    EXPECT_NEAR(bone0_[12], 1.0f, 1e-5f);
  }
  {
    SCOPED_TRACE("normal, a half turn of the rotation towards the bind pose");
    Evaluate(kAnimNormalBlendNode, {{turn, 0.5f, 0}});
    EXPECT_NEAR(bone0_[0], std::cos(0.78539816f), 1e-3f);
  }
  {
    SCOPED_TRACE("normal, two inputs of 0.8: no bind pose, 1.6 times the average");
    // The weights add up to more than 1, so the bind pose gets no share and the sum is not scaled
    // back: 0.8 * 2 + 0.8 * 4 = 4.8.
    Evaluate(kAnimNormalBlendNode, {{two, 0.8f, 0}, {four, 0.8f, 0}});
    EXPECT_NEAR(bone0_[12], 4.8f, 1e-5f);
  }
  {
    SCOPED_TRACE("normal skips an input of exactly 0.001");
    // The limit is exclusive for a normal blend: at exactly 0.001 the input is left out and the
    // bone stays at its bind pose. The additive blend below does use an input of the same weight.
    Evaluate(kAnimNormalBlendNode, {{four, 0.001f, 0}});
    EXPECT_NEAR(bone0_[12], 0.0f, 1e-6f);
  }
  {
    SCOPED_TRACE("additive uses an input of exactly 0.001");
    Evaluate(kAnimAdditiveBlendNode, {{two, 1.0f, 0}, {four, 0.001f, 0}});
    EXPECT_NEAR(bone0_[12], 2.0f + 0.004f, 1e-5f);
  }
  {
    SCOPED_TRACE("additive: the base turned by half of the input's rotation");
    Evaluate(kAnimAdditiveBlendNode, {{two, 1.0f, 0}, {turn, 0.5f, 0}});
    EXPECT_NEAR(bone0_[12], 2.0f, 1e-5f);
    // Half of a quarter turn is 45 degrees, for which both the cosine in element 0 and the sine in
    // element 1 are 0.7071. The base has no turn of its own to mix in.
    EXPECT_NEAR(bone0_[0], cos45, 1e-3f);
    EXPECT_NEAR(bone0_[1], cos45, 1e-3f);
  }
  {
    SCOPED_TRACE("priority: the excluded bone from the lower group");
    // The upper input has no track for the child and the lower one has none for the root. Each
    // bone is therefore taken from the highest group that has something for it.
    Evaluate(kAnimPriorityBlendNode, {{two, 1.0f, 5}, {childOnly, 1.0f, 3}});
    EXPECT_NEAR(bone0_[12], 2.0f, 1e-5f);
    EXPECT_NEAR(bone1_[12], 2.0f + 7.0f, 1e-5f);  // its own x under the root's
  }
  {
    SCOPED_TRACE("leftover: 0.6 on top leaves 0.4 for the lower input, none for the bind pose");
    Evaluate(kAnimLeftoverBlendNode, {{two, 0.6f, 10}, {four, 1.0f, 5}});
    EXPECT_NEAR(bone0_[12], 0.6f * 2 + 0.4f * 4, 1e-5f);
  }
  {
    SCOPED_TRACE("leftover: two full inputs of one group share it, the lower gets nothing");
    // The upper group alone adds up to 2, and its two inputs share the bone equally: (2 + 4) / 2 =
    // 3. Any part of the lower input's 100 would show at once.
    Evaluate(kAnimLeftoverBlendNode, {{two, 1.0f, 10}, {four, 1.0f, 10}, {hundred, 1.0f, 5}});
    EXPECT_NEAR(bone0_[12], 3.0f, 1e-5f);
  }
}

TEST_F(AnimBlend, BoneScalesOfEachKind) {
  // Animations of bone 0 scaled evenly by s (about the identity rotation);
  // the child at (0, 1, 0) is carried out to y = s.
  const auto scaled = [this](float s) {
    omAnimation* anim = Anim({{0, 0, 0, 0}});
    // Replaces the 255 that Anim leaves in scaleBones: one track, covering bone 0 alone. The scale
    // rotation is the identity, so the three factors act along the bone's own axes.
    anim->scaleTrackCount = 1;
    anim->scaleVectorKeys = Arena(std::vector<float>{s, s, s});
    anim->scaleRotationKeys = Arena(std::vector<int16_t>{0, 0, 0, 16384});
    anim->scaleTable = Arena(std::vector<uint8_t>{0});
    anim->scaleBones[0] = anim->scaleBones[1] = 0;
    return anim;
  };
  omAnimation* three = scaled(3.0f);
  omAnimation* two = scaled(2.0f);
  omAnimation* half = scaled(0.5f);
  omAnimation* plain = Anim({{0, 0, 0, 0}});
  struct Case {
    const char* name;
    uint32_t kind;
    std::vector<Input> inputs;
    bool scales;
    float scale;
    float childY = 1.0f;  // the child's own y before its parent's scale
  };
  // Normal: 0.5 * 3 + 0.5 * 1 = 2. Additive: the factor 0.5 at weight 0.5 becomes 0.75, so the
  // base's 2 shrinks to 1.5 and the child's y is 1.5 * 1.5 = 2.25. Leftover: 0.6 * 3 + 0.4 * 2 =
  // 2.6. The priority case yields the full 3 although its weight is 0.2.
  const Case cases[] = {
      {"normal: half of 3, the rest towards 1", kAnimNormalBlendNode, {{three, 0.5f, 0}}, true, 2.0f},
      {"additive: the base shrunk by the input's share",
       kAnimAdditiveBlendNode,
       {{two, 1.0f, 0}, {half, 0.5f, 0}},
       true,
       2.0f * (1.0f - 0.5f * 0.5f),
       1.5f},  // the child's y gains half the input's
      {"priority: the higher group alone", kAnimPriorityBlendNode, {{three, 0.2f, 5}, {two, 1.0f, 3}}, true, 3.0f},
      {"leftover: 0.6 of 3 and what is left of 2",
       kAnimLeftoverBlendNode,
       {{three, 0.6f, 10}, {two, 1.0f, 5}},
       true,
       0.6f * 3.0f + 0.4f * 2.0f},
      {"no scale track: the identity scale", kAnimNormalBlendNode, {{plain, 1.0f, 0}}, true, 1.0f},
      {"an instance that does not evaluate scales", kAnimNormalBlendNode, {{three, 1.0f, 0}}, false, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before Evaluate, which creates the graph and thereby fixes whether it evaluates
    // scales.
    scales_ = c.scales;
    Evaluate(c.kind, c.inputs);
    EXPECT_NEAR(bone0_[0], c.scale, 1e-4f);
    EXPECT_NEAR(bone0_[5], c.scale, 1e-4f);
    EXPECT_NEAR(bone0_[10], c.scale, 1e-4f);
    EXPECT_NEAR(bone1_[13], c.scale * c.childY, 1e-4f);
  }
  scales_ = false;
}

TEST_F(AnimBlend, BoneScalesPassThroughTheSingleInputKindsAndNotThroughSimulatedBones) {
  omAnimation* three = Anim({{0, 0, 0, 0}});
  three->scaleTrackCount = 1;
  three->scaleVectorKeys = Arena(std::vector<float>{3, 3, 3});
  three->scaleRotationKeys = Arena(std::vector<int16_t>{0, 0, 0, 16384});
  three->scaleTable = Arena(std::vector<uint8_t>{0});
  three->scaleBones[0] = three->scaleBones[1] = 1;  // the child's
  RagdollBodies bodies;
  // Indexed by bone, with -1 for a bone without a body: the root is animated and the child follows
  // body 0, which stands at the child's bind position. The child's position is thus the same in
  // all cases, and only its scale can differ.
  bodies.bodyOfBone = {-1, 0};
  bodies.transforms = {omAnimRigidMatrix({0, 0, 0, 1}, 0, 1, 0)};
  omAnimBoneOverride definition;
  definition.bodies = &bodies;
  struct Case {
    const char* name;
    uint32_t kind;
    bool simulated;  // the child has a body
    float scale;
  };
  const Case cases[] = {
      {"hook", kAnimHookNode, false, 3},
      {"IK", kAnimIKNode, false, 3},
      {"IK emitter", kAnimIKEmitterNode, false, 3},
      {"cache", kAnimCacheNode, false, 3},
      {"pose", kAnimPoseNode, false, 3},
      {"physics, a bone without a body: its input's", kAnimPhysicsNode, false, 3},
      {"physics over a simulated bone: the identity", kAnimPhysicsNode, true, 1},
      {"switch with the bone inside: the inside child's", kAnimSwitchNode, false, 3},
  };
  scales_ = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hierarchy_.reset();
    Hierarchy().boneOverride = c.simulated ? &definition : nullptr;
    Hierarchy().BeginChanges();
    AnimListenerLink link;
    ASSERT_TRUE(Hierarchy().CreateNode(&link, nullptr, oSymbol(oStringA("node")), c.kind));
    omAnimNode* node = link.Node();
    Hierarchy().Root()->AddChild(node);
    LeafNode* leaf = Leaf("leaf");
    ASSERT_NE(leaf->Setup(three, LeafParams{}, oSymbol(oStringA("anim"))), 0u);
    if (c.kind == kAnimSwitchNode) {
      BoneMask mask;
      BoneMask::Make(2, true, &mask);
      // The mask holds both bones, and input 1 is the one for bones inside it. Input 0 stays
      // empty, so the leaf must be inserted at 1 and not appended.
      static_cast<SwitchNode*>(node)->SetMask(mask, 1.0f, 1.0f);
      ASSERT_TRUE(node->InsertChild(leaf, 1));
    } else {
      ASSERT_TRUE(node->AddChild(leaf));
    }
    Hierarchy().PruneFinishedSources(true);
    Hierarchy().Advance(0.0f);
    Hierarchy().RequestBones(0, 2);
    omAnimInstance::SwapAll();
    const float* child = Hierarchy().FrontBoneMatrices() + 16;
    EXPECT_NEAR(child[0], c.scale, 1e-4f);
    EXPECT_NEAR(child[10], c.scale, 1e-4f);
    // A bone's own scale does not move it, only its children, so the child stays at y = 1 even
    // when scaled by 3.
    EXPECT_NEAR(child[13], 1.0f, 1e-4f);
    // The graph may point at definition and bodies, which are locals of this test, so it is
    // destroyed before they go out of scope.
    hierarchy_.reset();
  }
  scales_ = false;
}

TEST_F(AnimBlend, ChannelsOfEachKind) {
  omAnimation* quarter = Anim({{0, 0, 0.25f, 1}});
  omAnimation* half = Anim({{0, 0, 0.5f, 0}});
  struct Case {
    uint32_t kind;
    std::vector<Input> inputs;
    float w2;
    float value;
    uint8_t flag;
  };
  // First case: 0.5 * 0.25 + 0.5 * 0.5 = 0.375. With w2 = 1 the first input uses up all the weight
  // and the value is 0.25, yet the flag still comes from the second input, because flags are
  // overwritten in order and not weighted.
  const Case cases[] = {
      // w2 each, in order while weight remains; the last input's flags win
      {kAnimNormalBlendNode, {{quarter, 1, 0}, {half, 1, 0}}, 0.5f, 0.375f, 0},
      {kAnimNormalBlendNode, {{quarter, 1, 0}, {half, 1, 0}}, 1.0f, 0.25f, 0},
      // only the base's channels
      {kAnimAdditiveBlendNode, {{half, 1, 0}, {quarter, 1, 0}}, 0.5f, 0.25f, 1},
      // the top group; flags lowest priority first, so the top writes last
      {kAnimPriorityBlendNode, {{quarter, 1, 9}, {half, 1, 1}}, 1.0f, 0.25f, 1},
      // the lower group gets what the top one left: 0.5 of its 0.5
      {kAnimLeftoverBlendNode, {{quarter, 1, 9}, {half, 1, 1}}, 0.5f, 0.5f * 0.25f + 0.25f * 0.5f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << omAnimNodeKindName(c.kind) << " " << c.w2);
    hierarchy_.reset();
    Hierarchy();
    // Evaluate with the channel weights set before the frame.
    Hierarchy().BeginChanges();
    AnimListenerLink link;
    ASSERT_TRUE(Hierarchy().CreateNode(&link, nullptr, oSymbol(oStringA("blend")), c.kind));
    auto* blend = static_cast<omAnimBlendNode*>(link.Node());
    Hierarchy().Root()->AddChild(blend);
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      LeafNode* leaf = Leaf("leaf");
      ASSERT_NE(leaf->Setup(c.inputs[i].anim, LeafParams{}, oSymbol(oStringA("anim"))), 0u);
      ASSERT_TRUE(blend->InsertChild(leaf, static_cast<uint32_t>(i)));
      BlendInputLink* input = blend->FindInputLink(leaf);
      // Floats and flags are weighted by w2, apart from the pose weight w0, which is left at its
      // default.
      input->w2 = c.w2;
      input->priority = c.inputs[i].priority;
    }
    Hierarchy().PruneFinishedSources(true);
    Hierarchy().Advance(0.0f);
    Hierarchy().RequestBones(0, 2);
    omAnimInstance::SwapAll();
    EXPECT_NEAR(Hierarchy().PoseBuffers()->frontFloats[0], c.value, 1e-6f);
    EXPECT_EQ(Hierarchy().PoseBuffers()->frontFlags[0], c.flag);
  }
}

TEST_F(AnimBlend, ASwitchTakesEachBoneFromOneChild) {
  omAnimation* two = Anim({{2, 0, 0, 0}});
  omAnimation* childOnly = Anim({{7, 0, 0, 0}}, false, 1);
  Hierarchy().BeginChanges();
  AnimListenerLink link;
  ASSERT_TRUE(Hierarchy().CreateNode(&link, nullptr, oSymbol(oStringA("switch")), kAnimSwitchNode));
  auto* sw = static_cast<SwitchNode*>(link.Node());
  Hierarchy().Root()->AddChild(sw);
  LeafNode* outside = Leaf("outside");
  LeafNode* inside = Leaf("inside");
  ASSERT_NE(outside->Setup(two, LeafParams{}, oSymbol(oStringA("two"))), 0u);
  ASSERT_NE(inside->Setup(childOnly, LeafParams{}, oSymbol(oStringA("child"))), 0u);
  // Input 0 serves the bones outside the mask and input 1 those inside it. The mask holds bone 1
  // only, so the root comes from the first leaf and the child from the second.
  sw->InsertChild(outside, 0);
  sw->InsertChild(inside, 1);
  BoneMask mask;
  BoneMask::Make(2, false, &mask);
  mask.Set(1);
  sw->SetMask(mask, 0.0f, 1.0f);
  Hierarchy().PruneFinishedSources(true);
  Hierarchy().Advance(0.0f);
  Hierarchy().RequestBones(0, 2);
  omAnimInstance::SwapAll();
  EXPECT_NEAR(Hierarchy().FrontBoneMatrices()[12], 2.0f, 1e-5f);
  // The child's own x of 7 under a root at 2. The two bones come from different leaves but are
  // combined into one hierarchy after the choice.
  EXPECT_NEAR(Hierarchy().FrontBoneMatrices()[16 + 12], 9.0f, 1e-5f);
  float matrix[16];
  Hierarchy().GetBoneMatrix(matrix, 1);
  EXPECT_NEAR(matrix[12], 9.0f, 1e-5f);
}

// --- Mapping documents -----------------------------------------------------------

class AnimBind : public AnimLeaf {
 protected:
  void SetUp() override {
    AnimLeaf::SetUp();
    // Documents refer to animations through the resource system, so it starts after the arena and
    // before the set that resolves names on the shelf.
    ASSERT_TRUE(ResourceSystem::Init(16));
    shelf_ = new anim_test::ItemShelf();
    set_ = std::make_unique<omAnimRefSet>(shelf_);
  }
  void TearDown() override {
    // Graphs go first, as their leaves use the animations. The set that works on the shelf
    // follows, then the shelf's own reference is released, and only then does the resource system
    // stop. The base class frees the animations' memory last.
    hierarchy_.reset();
    copy_.reset();
    set_.reset();
    shelf_->Release();
    ResourceSystem::Shutdown();
    AnimLeaf::TearDown();
  }
  static oSymbol Sym(const char* text) { return oSymbol(oStringA(text)); }
  static std::vector<uint32_t> MaskBits(const BoneMask& mask) {
    std::vector<uint32_t> bits;
    for (uint32_t i = 0; i < mask.bitCount; ++i) {
      if (mask.Test(i)) bits.push_back(i);
    }
    return bits;
  }
  static omAnimNode* Make(omAnimInstance& instance, uint32_t kind, const char* name) {
    AnimListenerLink link;
    if (!instance.CreateNode(&link, nullptr, oSymbol(oStringA(name)), kind)) return nullptr;
    return link.Node();
  }
  // root -> SwitchNode "upper" {inside: PriorityBlendNode "mix" over the
  // leaves "walk" and "wave"; outside: IKEmitterNode "reach" over the leaf
  // "idle"}, inside an open change bracket.
  struct Shape {
    omAnimNode* root;
    SwitchNode* upper;
    omAnimBlendNode* mix;
    LeafNode* walk;
    LeafNode* wave;
    IKEmitterNode* reach;
    LeafNode* idle;
  };
  static Shape MakeShape(omAnimInstance& instance) {
    // The bracket is left open for the caller, who first sets up or binds the new nodes and closes
    // it with PruneFinishedSources(true) at the end of the test.
    instance.BeginChanges();
    Shape s{};
    s.root = instance.Root();
    s.upper = static_cast<SwitchNode*>(Make(instance, kAnimSwitchNode, "upper"));
    s.mix = static_cast<omAnimBlendNode*>(Make(instance, kAnimPriorityBlendNode, "mix"));
    s.walk = static_cast<LeafNode*>(Make(instance, kAnimLeafNode, "walk"));
    s.wave = static_cast<LeafNode*>(Make(instance, kAnimLeafNode, "wave"));
    s.reach = static_cast<IKEmitterNode*>(Make(instance, kAnimIKEmitterNode, "reach"));
    s.idle = static_cast<LeafNode*>(Make(instance, kAnimLeafNode, "idle"));
    s.root->AddChild(s.upper);
    // Slots have a fixed meaning on a switch, so the inside child goes to 1 although slot 0 is
    // still empty at this point.
    s.upper->InsertChild(s.mix, 1);
    s.upper->InsertChild(s.reach, 0);
    s.mix->AddChild(s.walk);
    s.mix->AddChild(s.wave);
    s.reach->AddChild(s.idle);
    return s;
  }
  static IKChainDef Chain(uint32_t bone, uint32_t rootBone, uint32_t referenceBone, float x) {
    IKChainDef def;
    def.bone = bone;
    def.rootBone = rootBone;
    def.referenceBone = referenceBone;
    def.target[0] = x;
    return def;
  }
  omAnimInstance& Copy() {
    // Uses the same skeleton as the first graph, so that bone masks and chains keep their meaning
    // when a document is carried over.
    if (!copy_) copy_.reset(omAnimInstance::Create(skeleton_, true, false));
    return *copy_;
  }

  anim_test::ItemShelf* shelf_ = nullptr;
  std::unique_ptr<omAnimRefSet> set_;
  std::unique_ptr<omAnimInstance> copy_;
};

// A configured graph captured into a document and bound to a fresh copy of
// its shape: the copy plays the same animations with the same phases, rates
// and flags, and takes the weights, priorities, mask, blend and chains.
TEST_F(AnimBind, CapturingAGraphAndBindingTheDocumentToACopyReproducesIt) {
  omAnimation* walk = Anim({{0, 0, 0, 0}, {1, 0, 0, 0}});
  omAnimation* wave = Anim({{0, 0, 0, 0}, {2, 0, 0, 0}});
  omAnimation* idle = Anim({{3, 0, 0, 0}});
  // Binding finds animations by these names. The third is registered without the ":variant" that
  // the leaf is given below, so it can be found only if the capture cuts the name there.
  shelf_->Put("walk", walk);
  shelf_->Put("wave", wave);
  shelf_->Put("hull_idle", idle);

  const Shape a = MakeShape(Hierarchy());
  LeafParams forwards;
  forwards.phase = 0.25f;
  forwards.rate = 2.0f;
  ASSERT_NE(a.walk->Setup(walk, forwards, Sym("walk")), 0u);
  LeafParams reversed;
  reversed.flags = LeafParams::kLoop | LeafParams::kMirrored;
  reversed.phase = 0.5f;
  ASSERT_NE(a.wave->Setup(wave, reversed, Sym("wave")), 0u);
  LeafParams held;
  held.flags = LeafParams::kForwards | LeafParams::kPaused;  // clamped
  held.phase = 0.3f;
  held.rate = 1.5f;
  ASSERT_NE(a.idle->Setup(idle, held, Sym("hull_idle:variant")), 0u);
  BlendInputLink* walkLink = a.mix->FindInputLink(a.walk);
  BlendInputLink* waveLink = a.mix->FindInputLink(a.wave);
  // Every weight is different, so a document that exchanged two of the fields or the two links
  // would be noticed.
  walkLink->w0 = 0.6f;
  walkLink->w1 = 0.5f;
  walkLink->w2 = 0.4f;
  walkLink->priority = 7;
  waveLink->w0 = 0.9f;
  waveLink->w1 = 0.2f;
  waveLink->w2 = 0.3f;
  waveLink->priority = 3;
  // An inactive link is captured with w0 = 0, while its other weights are kept. In the copy those
  // make the link active again, so the flag itself does not survive the round trip, but the input
  // still has no share in the pose.
  waveLink->active = 0;
  BoneMask mask;
  BoneMask::Make(2, false, &mask);
  mask.Set(1);
  // The document carries the mask and the first blend value. The second, 0.5, is not carried: the
  // copy ends up with a channel blend of 1.
  a.upper->SetMask(mask, 0.25f, 0.5f);
  IKChainDef chain = Chain(1, 0, IKChainDef::kNoBone, 4.0f);
  chain.hint = new IKChainHint{{0, 1, 0, 0}, 0.5f};
  a.reach->chains.Insert(chain.Key(), chain);
  a.mix->bindingName = Sym("Upper");

  omAnimMapping document(nullptr, nullptr, set_.get());
  EXPECT_TRUE(a.root->CaptureMapping(document));

  // What the document holds.
  ASSERT_NE(document.FindBinding(a.root->name.Handle()), nullptr);
  // A node without a binding name is written as the text "NULL", and nodes bound from that entry
  // take the text over. Readers of a captured document have to expect it in place of an empty
  // name.
  EXPECT_STREQ(document.FindBinding(a.root->name.Handle())->bindingName.Text(), "NULL");
  EXPECT_EQ(document.FindBinding(a.mix->name.Handle())->bindingName, Sym("Upper"));
  EXPECT_EQ(document.FindBinding(a.idle->name.Handle())->node, a.idle);
  const LeafParams* idleEntry = document.FindLeaf(a.idle->name.Handle());
  ASSERT_NE(idleEntry, nullptr);
  EXPECT_STREQ(idleEntry->animName.Text(), "hull_idle");  // the name up to its ":"
  EXPECT_EQ(idleEntry->flags, LeafParams::kClampCopy | LeafParams::kForwards | LeafParams::kPaused);
  EXPECT_EQ(idleEntry->anim, idle);
  EXPECT_EQ(document.FindLeaf(a.wave->name.Handle())->flags, LeafParams::kLoop | LeafParams::kMirrored);
  const omAnimMapping::BlendEntry* mixEntry = document.FindBlend(a.mix->name.Handle());
  ASSERT_NE(mixEntry, nullptr);
  ASSERT_EQ(mixEntry->inputs.size(), 2u);
  EXPECT_EQ(mixEntry->inputs[0].childName, a.walk->name);
  EXPECT_EQ(mixEntry->inputs[1].childName, a.wave->name);
  EXPECT_EQ(mixEntry->inputs[1].w0, 0.0f);  // the link was not active
  EXPECT_FLOAT_EQ(mixEntry->inputs[1].w1, 0.2f);
  ASSERT_NE(document.FindSwitch(a.upper->name.Handle()), nullptr);
  EXPECT_FLOAT_EQ(document.FindSwitch(a.upper->name.Handle())->blend, 0.25f);
  ASSERT_NE(document.FindIK(a.reach->name.Handle()), nullptr);
  EXPECT_EQ(document.FindIK(a.reach->name.Handle())->chains.size(), 1u);
  EXPECT_EQ(set_->UseCount("hull_idle"), 1u);

  // The same shape and node names with nothing bound yet. The nodes of a document are matched by
  // name, so this is all the two graphs need to have in common.
  const Shape b = MakeShape(Copy());
  oStringA errors;
  EXPECT_TRUE(b.root->Bind(document, &errors));

  for (const auto& [from, to] : {std::pair{a.walk, b.walk}, {a.wave, b.wave}, {a.idle, b.idle}}) {
    SCOPED_TRACE(from->name.Text());
    ASSERT_TRUE(to->IsBound());
    EXPECT_EQ(to->anim, from->anim);
    EXPECT_FLOAT_EQ(to->Channel()->phase, from->Channel()->phase);
    EXPECT_FLOAT_EQ(to->Channel()->rate, from->Channel()->rate);
    EXPECT_EQ(to->Channel()->phaseFlags & (omAnimPhaseChannel::kClamp | omAnimPhaseChannel::kPaused),
              from->Channel()->phaseFlags & (omAnimPhaseChannel::kClamp | omAnimPhaseChannel::kPaused));
    // The flags of direction and mirroring as well as clamping must match, which covers the
    // reversed, mirrored leaf and the held one.
    EXPECT_EQ(to->playback.playFlags, from->playback.playFlags);
  }
  EXPECT_STREQ(b.idle->boundName.Text(), "hull_idle");
  const BlendInputLink* walkCopy = b.mix->FindInputLink(b.walk);
  const BlendInputLink* waveCopy = b.mix->FindInputLink(b.wave);
  EXPECT_FLOAT_EQ(walkCopy->w0, 0.6f);
  EXPECT_FLOAT_EQ(walkCopy->w1, 0.5f);
  EXPECT_FLOAT_EQ(walkCopy->w2, 0.4f);
  EXPECT_EQ(walkCopy->priority, 7);
  EXPECT_EQ(waveCopy->w0, 0.0f);
  EXPECT_EQ(waveCopy->priority, 3);
  EXPECT_EQ(waveCopy->active, 1);  // its root-motion and channel weights still count
  EXPECT_EQ(MaskBits(b.upper->mask), (std::vector<uint32_t>{1}));
  EXPECT_EQ(b.upper->mask.bitCount, 2u);
  EXPECT_FLOAT_EQ(b.upper->blend, 0.25f);
  EXPECT_EQ(b.upper->channelBlend, 1.0f);
  ASSERT_EQ(b.reach->chains.Count(), 1u);
  const IKChainDef& copied = b.reach->chains.AsNode(b.reach->chains.Begin())->value;
  EXPECT_EQ(copied.bone, 1u);
  EXPECT_EQ(copied.target[0], 4.0f);
  ASSERT_NE(copied.hint, nullptr);
  // The hint is copied along with the chain. If both graphs shared one, a change or release on one
  // side would reach the other.
  EXPECT_NE(copied.hint, chain.hint);
  EXPECT_EQ(copied.hint->value, 0.5f);
  EXPECT_EQ(b.mix->bindingName, Sym("Upper"));
  EXPECT_STREQ(b.upper->bindingName.Text(), "NULL");
  EXPECT_TRUE(b.root->bindingName.IsEmpty());  // a PoseNode takes no binding name
  Hierarchy().PruneFinishedSources(true);
  Copy().PruneFinishedSources(true);
}

// A document applied by hand: the default name for every node it does not
// list, weights only where it has entries, the later of two entries for
// one child on the first link to that child, the active rule at 0.001 and
// priorities only on the priority kinds.
TEST_F(AnimBind, BlendEntriesSetTheFirstLinkOfTheirChildAndTheDefaultNameFillsTheRest) {
  omAnimInstance& instance = Hierarchy();
  instance.BeginChanges();
  omAnimNode* root = instance.Root();
  auto* normal = static_cast<omAnimBlendNode*>(Make(instance, kAnimNormalBlendNode, "normal"));
  auto* priority = static_cast<omAnimBlendNode*>(Make(instance, kAnimPriorityBlendNode, "priority"));
  auto* unlisted = static_cast<omAnimBlendNode*>(Make(instance, kAnimLeftoverBlendNode, "unlisted"));
  omAnimNode* physics = Make(instance, kAnimPhysicsNode, "physics");
  omAnimNode* hook = Make(instance, kAnimHookNode, "hook");
  root->AddChild(normal);
  normal->AddChild(priority);
  normal->AddChild(physics);
  physics->AddChild(hook);
  hook->AddChild(unlisted);
  hook->bindingName = Sym("kept");
  // Two siblings share the name "a", and a third leaf of that name hangs under another blend. An
  // entry must affect the first of the siblings and neither of the others.
  const std::vector<const char*> names = {"a", "a", "b", "c", "d"};
  std::vector<omAnimNode*> leaves;
  for (const char* name : names) {
    leaves.push_back(Make(instance, kAnimLeafNode, name));
    priority->AddChild(leaves.back());
  }
  omAnimNode* other = Make(instance, kAnimLeafNode, "a");
  unlisted->AddChild(other);
  // This blend has no entry in the document, so its weight must still be 0.4 after Bind.
  unlisted->FindInputLink(other)->w0 = 0.4f;

  omAnimMapping document;
  document.name = Sym("Doc");
  document.BindingEntry(Sym("priority")).bindingName = Sym("Arms");
  auto input = [](const char* child, float w0, float w1, float w2, uint16_t p) {
    BlendInputEntry entry;
    entry.childName = Sym(child);
    entry.w0 = w0;
    entry.w1 = w1;
    entry.w2 = w2;
    entry.priority = p;
    return entry;
  };
  // Two entries name "a" and one names a child that does not exist. The later of the two is used,
  // and the missing child is passed over without making Bind fail.
  document.BlendEntryFor(Sym("priority")).inputs = {input("a", 0.2f, 1, 1, 1), input("a", 0.7f, 1, 1, 2),
                                                    input("b", 0, 0, 0, 3),    input("c", 0.001f, 0.001f, 0.001f, 4),
                                                    input("d", 0, 0, 0.5f, 5), input("missing", 1, 1, 1, 6)};
  document.BlendEntryFor(Sym("normal")).inputs = {input("priority", 0.3f, 1, 1, 9)};
  EXPECT_TRUE(root->Bind(document, nullptr));

  struct Expected {
    uint32_t leaf;
    float w0;
    uint8_t active;
    uint16_t priority;
  };
  // 65535 is the priority of a link that no entry has set. A link is active when at least one of
  // its three weights is above 0.001, so "c" with exactly 0.001 in each is not, while "d" is,
  // through its channel weight alone.
  const Expected expected[] = {
      {0, 0.7f, 1, 2},      // the later entry wins on the first link to "a"
      {1, 1.0f, 1, 65535},  // the second link to "a" is untouched
      {2, 0.0f, 0, 3},      // all weights 0
      {3, 0.001f, 0, 4},    // 0.001 is not above 0.001
      {4, 0.0f, 1, 5},      // a channel weight alone keeps it active
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.leaf);
    const BlendInputLink* link = priority->GetInputLink(e.leaf);
    ASSERT_EQ(link->node, leaves[e.leaf]);
    EXPECT_FLOAT_EQ(link->w0, e.w0);
    EXPECT_EQ(link->active, e.active);
    EXPECT_EQ(link->priority, e.priority);
  }
  const BlendInputLink* normalInput = normal->FindInputLink(priority);
  EXPECT_FLOAT_EQ(normalInput->w0, 0.3f);
  EXPECT_EQ(normalInput->priority, 65535);  // a normal blend takes no priority
  EXPECT_FLOAT_EQ(unlisted->FindInputLink(other)->w0, 0.4f);

  EXPECT_EQ(priority->bindingName, Sym("Arms"));
  for (omAnimNode* node : {static_cast<omAnimNode*>(normal), static_cast<omAnimNode*>(unlisted), physics, leaves[0]})
    EXPECT_EQ(node->bindingName, Sym("Doc")) << node->name.Text();
  // The default name fills only empty names: the hook had one before and keeps it.
  EXPECT_EQ(hook->bindingName, Sym("kept"));
  EXPECT_TRUE(root->bindingName.IsEmpty());

  // An additive blend's capture lists its base once more at the end.
  omAnimNode* additive = Make(instance, kAnimAdditiveBlendNode, "additive");
  omAnimNode* base = Make(instance, kAnimLeafNode, "base");
  omAnimNode* layer = Make(instance, kAnimLeafNode, "layer");
  // The base is slot 0 of an additive blend, so it is inserted there by index and the layer is
  // appended after it.
  ASSERT_TRUE(additive->InsertChild(base, 0));
  ASSERT_TRUE(additive->AddChild(layer));
  omAnimMapping captured;
  EXPECT_TRUE(additive->CaptureMapping(captured));
  std::vector<oSymbol> children;
  for (const BlendInputEntry& entry : captured.FindBlend(additive->name.Handle())->inputs)
    children.push_back(entry.childName);
  EXPECT_EQ(children, (std::vector<oSymbol>{base->name, layer->name, base->name}));
  instance.PruneFinishedSources(true);
}

// Which failures Bind and CaptureMapping report: leaves whose animation is
// unresolved, not loaded or not ready (the others still bind), the kinds
// that need their child, and two nodes sharing a name (a child reached
// twice is one node).
TEST_F(AnimBind, FailuresAreReportedWhileTheOtherNodesStillBind) {
  omAnimation* ready = Anim({{1, 0, 0, 0}});
  omAnimation* unready = Anim({{1, 0, 0, 0}});
  // Clears kReady. The animation is found and loaded, but a leaf must not bind to it.
  unready->animFlags = 0;
  shelf_->Put("ready", ready);
  shelf_->Put("unready", unready);
  shelf_->Put("unloaded", nullptr);

  struct LeafCase {
    const char* node;
    const char* animation;  // null: an entry that names nothing resolved
    bool bound;
  };
  const LeafCase cases[] = {
      {"good", "ready", true},
      {"unresolved", nullptr, false},
      {"unloaded", "unloaded", false},
      {"unready", "unready", false},
  };
  omAnimInstance& instance = Hierarchy();
  instance.BeginChanges();
  omAnimNode* blend = Make(instance, kAnimNormalBlendNode, "blend");
  instance.Root()->AddChild(blend);
  omAnimMapping document(nullptr, nullptr, set_.get());
  std::vector<LeafNode*> leaves;
  for (const LeafCase& c : cases) {
    leaves.push_back(static_cast<LeafNode*>(Make(instance, kAnimLeafNode, c.node)));
    blend->AddChild(leaves.back());
    LeafParams& entry = document.LeafEntry(Sym(c.node));
    if (c.animation != nullptr) {
      entry.animName = Sym(c.animation);
      entry.animRef = set_->Acquire(c.animation);
    }
  }
  omAnimNode* unlisted = Make(instance, kAnimLeafNode, "unlisted");
  blend->AddChild(unlisted);
  // Three of the four listed leaves cannot bind, so the answer is false, but the walk goes on past
  // a failure: the good leaf is bound. Callers cannot conclude from false that nothing has
  // changed.
  EXPECT_FALSE(instance.Root()->Bind(document, nullptr));
  for (size_t i = 0; i < leaves.size(); ++i) EXPECT_EQ(leaves[i]->IsBound(), cases[i].bound) << cases[i].node;
  EXPECT_EQ(leaves[0]->anim, ready);

  // The single-child kinds without their child, and the two-child switch.
  struct KindCase {
    uint32_t kind;
    bool binds;
    bool captures;
  };
  // Here no document entry exists for any node. A leaf without an entry is no failure, so it binds
  // and captures. The kinds with one child still bind without it, except for the IK emitter, but
  // they cannot be captured.
  const KindCase kinds[] = {
      {kAnimPoseNode, true, false},  {kAnimCacheNode, true, false},   {kAnimHookNode, true, false},
      {kAnimIKNode, true, false},    {kAnimPhysicsNode, true, false}, {kAnimIKEmitterNode, false, false},
      {kAnimSwitchNode, true, true}, {kAnimLeafNode, true, true},
  };
  for (const KindCase& k : kinds) {
    SCOPED_TRACE(omAnimNodeKindName(k.kind));
    omAnimNode* lone = Make(instance, k.kind, "lone");
    omAnimMapping empty;
    EXPECT_EQ(lone->Bind(empty, nullptr), k.binds);
    omAnimMapping captured;
    EXPECT_EQ(lone->CaptureMapping(captured), k.captures);
    EXPECT_EQ(captured.FindBinding(lone->name.Handle())->node, lone);
    EXPECT_TRUE(captured.leaves.empty());  // an unbound leaf writes no entry
  }

  // A CacheNode shared by two inputs is captured once; a second node named
  // like the first fails the capture.
  omAnimNode* shared = Make(instance, kAnimCacheNode, "shared");
  omAnimNode* pair = Make(instance, kAnimNormalBlendNode, "pair");
  // The same node is attached to two slots of the blend. The document then has three bindings, for
  // pair, shared and under, while the blend lists two inputs, one for each slot.
  pair->AddChild(shared);
  pair->InsertChild(shared, 1);
  shared->AddChild(Make(instance, kAnimLeafNode, "under"));
  omAnimMapping once;
  EXPECT_TRUE(pair->CaptureMapping(once));
  EXPECT_EQ(once.bindings.size(), 3u);
  EXPECT_EQ(once.FindBlend(pair->name.Handle())->inputs.size(), 2u);
  // A different node that shares the name "under". Entries are found by name, so the second would
  // take the place of the first, and the capture reports failure instead.
  pair->AddChild(Make(instance, kAnimLeafNode, "under"));
  omAnimMapping twice;
  EXPECT_FALSE(pair->CaptureMapping(twice));
  instance.PruneFinishedSources(true);
}

// Chains reach an emitter by their key (the largest bone they name): a
// later chain of the same key replaces the earlier, a second document adds
// to the first, a capture lists them in key order and Unbind drops them.
TEST_F(AnimBind, EmitterChainsAreKeyedByTheirLargestBoneAndGoWithUnbind) {
  // kNoBone does not count as a large bone number: it is skipped as long as one of the three names
  // a bone. Only a chain without any bone has it as its key.
  EXPECT_EQ(Chain(1, 0, IKChainDef::kNoBone, 0).Key(), 1u);
  EXPECT_EQ(Chain(0, IKChainDef::kNoBone, 1, 0).Key(), 1u);
  EXPECT_EQ(Chain(IKChainDef::kNoBone, IKChainDef::kNoBone, IKChainDef::kNoBone, 0).Key(), IKChainDef::kNoBone);

  omAnimInstance& instance = Hierarchy();
  instance.BeginChanges();
  auto* emitter = static_cast<IKEmitterNode*>(Make(instance, kAnimIKEmitterNode, "reach"));
  instance.Root()->AddChild(emitter);
  emitter->AddChild(Make(instance, kAnimLeafNode, "leaf"));

  omAnimMapping first;
  // Both chains have the key 1, the first by its bone and the second by its reference bone. They
  // share one place on the emitter, and the second, with target 2, is the one that remains.
  first.IKEntryFor(Sym("reach")).chains = {Chain(1, 0, IKChainDef::kNoBone, 1.0f),
                                           Chain(0, IKChainDef::kNoBone, 1, 2.0f)};
  EXPECT_TRUE(instance.Root()->Bind(first, nullptr));
  ASSERT_EQ(emitter->chains.Count(), 1u);
  EXPECT_EQ(emitter->chains.Find(1)->value.target[0], 2.0f);

  omAnimMapping second;
  // Key 0, so it joins the chain of key 1 instead of replacing it. Binding does not clear what an
  // earlier document has set.
  second.IKEntryFor(Sym("reach")).chains = {Chain(0, IKChainDef::kNoBone, IKChainDef::kNoBone, 3.0f)};
  EXPECT_TRUE(emitter->Bind(second, nullptr));
  EXPECT_EQ(emitter->chains.Count(), 2u);

  omAnimMapping captured;
  // An entry left over from before, which the capture has to empty. Otherwise the list would have
  // three chains.
  captured.IKEntryFor(Sym("reach")).chains = {Chain(1, 1, 1, 9.0f)};  // emptied first
  EXPECT_TRUE(emitter->CaptureMapping(captured));
  const std::vector<IKChainDef>& chains = captured.FindIK(emitter->name.Handle())->chains;
  ASSERT_EQ(chains.size(), 2u);
  // The chain of key 0 was added last but is listed first, as the capture follows the order of the
  // keys.
  EXPECT_EQ(chains[0].target[0], 3.0f);
  EXPECT_EQ(chains[1].target[0], 2.0f);

  instance.Root()->Unbind(false);  // the emitter drops its chains whatever deep says
  EXPECT_EQ(emitter->chains.Count(), 0u);
  instance.PruneFinishedSources(true);
}

TEST(AnimEventSort, RecordsAreOrderedByEventId) {
  // The empty list and a single record, the lengths around 16, and a long list.
  for (const uint32_t count : {0u, 1u, 15u, 16u, 17u, 200u}) {
    SCOPED_TRACE(count);
    std::vector<AnimEventRecord> records(count);
    uint32_t seed = 12345;
    for (AnimEventRecord& record : records) {
      // A fixed seed gives the same ids on every run, and the unsigned product may wrap. The ids
      // lie between 0 and 22, so the longer lists are full of duplicates. Only ids are compared,
      // which leaves the order among records of equal id open.
      seed = seed * 1103515245u + 12345u;
      record.eventId = static_cast<uint16_t>((seed >> 16) % 23);
    }
    std::vector<uint16_t> expected;
    for (const AnimEventRecord& record : records) expected.push_back(record.eventId);
    std::sort(expected.begin(), expected.end());
    omAnimInstance::SortEvents(records.data(), count);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(records[i].eventId, expected[i]) << i;
  }
}

}  // namespace
