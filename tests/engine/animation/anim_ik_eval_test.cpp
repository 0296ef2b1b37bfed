// IK and physics evaluation: the IK target set's solve, chains emitted
// under an IKNode, the merging of contributions in the blends, bone
// controllers, the prepare hook and the bones a PhysicsNode takes from the
// simulated bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_bone_override.h"
#include "engine/animation/anim_ik_targets.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_log.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_node_pools.h"
#include "engine/model/model_skeleton.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

struct P3 {
  float x, y, z;
};

// from + the unit y axis turned in the xy plane by weight's share of the
// angle towards target.
P3 AimedEnd(P3 from, P3 target, float weight) {
  const float goal = std::atan2(target.y - from.y, target.x - from.x);
  const float angle = 1.5707964f + weight * (goal - 1.5707964f);
  return {from.x + std::cos(angle), from.y + std::sin(angle), from.z};
}

// v turned by unit q.
P3 Rotate(const omAnimQuat& q, P3 v) {
  omAnimMatrix m = omAnimMatrix::Identity();
  omAnimRotationRows(q, m);
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

class AnimIKEval : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(omAnimNodePools::Create());
    // A chain of four bones: the root at (2, 0, 0), each child one unit up
    // its parent's y axis.
    modelblocks::SkeletonParams params;
    for (uint32_t i = 0; i < 4; ++i) {
      params.nodes.push_back(oSymbol(oStringA(("bone" + std::to_string(i)).c_str())).Handle());
      params.parents.push_back(i == 0 ? 255 : static_cast<uint8_t>(i - 1));
      params.bindPose.insert(params.bindPose.end(), {i == 0 ? 2.0f : 0.0f, i == 0 ? 0.0f : 1.0f, 0, 0, 0, 0, 0, 1});
    }
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    block_ = modelblocks::CopyToArena(bytes);
    ASSERT_NE(block_, nullptr);
    skeleton_ = static_cast<omModelSkeleton*>(block_);
    ASSERT_TRUE(skeleton_->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr));
    TakeAnimLogLines();
  }
  void TearDown() override {
    instance_.reset();
    for (uint32_t pool = 0; pool < kAnimNodeKindCount; ++pool) EXPECT_EQ(omAnimNodePools::LiveCount(pool), 0u) << pool;
    omAnimNodePools::Destroy();
    ResourceArena::Get()->Free(block_);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // A fresh hierarchy instance, its changes open.
  omAnimInstance& Fresh() {
    instance_.reset(omAnimInstance::Create(skeleton_, true, false));
    instance_->BeginChanges();
    open_ = true;
    return *instance_;
  }
  omAnimNode* Make(uint32_t kind) {
    AnimListenerLink link;
    if (!instance_->CreateNode(&link, nullptr, oSymbol(oStringA("node")), kind)) return nullptr;
    return link.Node();
  }
  IKEmitterNode* Emitter(const IKChainDef& chain) {
    auto* emitter = static_cast<IKEmitterNode*>(Make(kAnimIKEmitterNode));
    emitter->chains.Insert(chain.Key(), chain);
    return emitter;
  }
  static IKChainDef Aim(uint32_t bone, P3 target, float weight) {
    IKChainDef chain;
    chain.bone = bone;
    chain.boneVector[1] = 1.0f;
    chain.target[0] = target.x;
    chain.target[1] = target.y;
    chain.target[2] = target.z;
    chain.weight = weight;
    return chain;
  }
  PoseNode* Root() { return static_cast<PoseNode*>(instance_->Root()); }
  // One update: the reset, then every bone through the root.
  void Update() {
    if (open_) instance_->PruneFinishedSources(true);
    open_ = false;
    instance_->Advance(0.1f);
    BoneMask all;
    BoneMask::Make(4, true, &all);
    Root()->Fill(all);
  }
  P3 Position(uint32_t bone) {
    const omAnimMatrix m = Root()->ModelMatrix(bone);
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
  }
  std::vector<uint32_t> Touched() {
    std::vector<uint32_t> bits;
    for (uint32_t b = 0; b < 4; ++b) {
      if (Root()->TouchedBones().Test(b)) bits.push_back(b);
    }
    return bits;
  }
  static void ExpectNear(P3 actual, P3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
  }

  void* block_ = nullptr;
  omModelSkeleton* skeleton_ = nullptr;
  std::unique_ptr<omAnimInstance> instance_;
  bool open_ = false;
};

using Bones = std::vector<uint32_t>;

TEST_F(AnimIKEval, ATwoBoneTargetBendsTheKneeOrStraightensTheChainTowardsAnOutOfReachTarget) {
  // A root at the origin with segments of length 1 down its y axis; the
  // reachable target (1.2, -1.2, 0) puts the possible knees on the circle
  // about (0.6, -0.6, 0) of radius sqrt(0.28) square to (1, -1, 0).
  const float r = std::sqrt(0.28f);
  const float h = r / std::sqrt(2.0f);
  const P3 outer{0.6f + h, -0.6f + h, 0.0f};
  const P3 inner{0.6f - h, -0.6f - h, 0.0f};  // nearer the knee's start at (0, -1, 0)
  struct Case {
    const char* name;
    P3 target;
    float hintNormal;  // the hint plane's normal z (0: no hint); the plane holds the chain
    float weight;
    P3 knee;
  };
  const Case cases[] = {
      {"out of reach: straight at the target", {3, 0, 0}, 0, 1, {1, 0, 0}},
      {"out of reach at half weight: half the turn", {3, 0, 0}, 0, 0.5f, {0.70710677f, -0.70710677f, 0}},
      {"no hint: the knee nearest where it was", {1.2f, -1.2f, 0}, 0, 1, inner},
      {"a hint picks the side bending against its normal", {1.2f, -1.2f, 0}, 1, 1, outer},
      {"the opposite hint, the other side", {1.2f, -1.2f, 0}, -1, 1, inner},
      {"a weight above 1 does not turn past the solve", {3, 0, 0}, 0, 2, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    omAnimIKTargets targets;
    targets.Init(4);
    const float upper[3] = {0, -1, 0};
    const float lower[3] = {0, -1, 0};
    const float target[3] = {c.target.x, c.target.y, c.target.z};
    const IKChainHint hint{{0, 0, c.hintNormal, 0}, 0.0f};
    targets.AddTwoBone(1, upper, 2, lower, target, c.hintNormal != 0 ? &hint : nullptr, c.weight);
    EXPECT_TRUE(targets.twoBoneBones.Test(1));
    omAnimQuat rotation{0, 0, 0, 1};
    omAnimVector translation{0, 0, 0, 0};
    ASSERT_TRUE(targets.Solve(1, omAnimMatrix::Identity(), &rotation, &translation));
    ExpectNear(Rotate(rotation, {0, -1, 0}), c.knee);
    EXPECT_NEAR(translation.x, 0.0f, 1e-6f);
    // A bone without a target is left alone, and a cleared one has none.
    omAnimQuat other{0, 0, 0, 1};
    EXPECT_FALSE(targets.Solve(2, omAnimMatrix::Identity(), &other, &translation));
    targets.Clear(1);
    EXPECT_FALSE(targets.Solve(1, omAnimMatrix::Identity(), &other, &translation));
    EXPECT_EQ(other.w, 1.0f);
  }
}

TEST_F(AnimIKEval, AnEmittedChainAimsItsBoneAtItsTargetAndMarksTheBoneTouched) {
  // bone 1 stands at (2, 1, 0) and its child one unit up from it.
  struct Case {
    const char* name;
    IKChainDef chain;
    bool throughCache;
    P3 end;  // bone 2
    Bones touched;
  };
  IKChainDef referenced = Aim(1, {0, 0, 0}, 1.0f);
  referenced.referenceBone = 0;  // at (2, 0, 0): the target (3, 1, 0)
  referenced.offset[0] = 1.0f;
  referenced.offset[1] = 1.0f;
  IKChainDef facing;  // bone 1's z axis along x, its y axis kept up
  facing.bone = 1;
  facing.orientationTarget = 1;
  facing.target[0] = 1.0f;
  facing.offset[1] = 1.0f;
  const Case cases[] = {
      {"a fixed target", Aim(1, {1, 1, 0}, 1.0f), false, {1, 1, 0}, {1}},
      {"a target placed by its reference bone", referenced, false, {3, 1, 0}, {1}},
      {"half the weight, half the turn", Aim(1, {1, 1, 0}, 0.5f), false, AimedEnd({2, 1, 0}, {1, 1, 0}, 0.5f), {1}},
      {"through a cache, which passes the touched bone on", Aim(1, {1, 1, 0}, 1.0f), true, {1, 1, 0}, {1}},
      {"an orientation target turns the bone without a solve", facing, false, {2, 2, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    auto* ik = static_cast<IKNode*>(Make(kAnimIKNode));
    IKEmitterNode* emitter = Emitter(c.chain);
    ik->AddChild(emitter);
    if (c.throughCache) {
      omAnimNode* cache = Make(kAnimCacheNode);
      cache->AddChild(ik);
      Root()->AddChild(cache);
    } else {
      Root()->AddChild(ik);
    }
    for (int update = 0; update < 2; ++update) {
      Update();
      ExpectNear(Position(2), c.end);
      ExpectNear(Position(1), {2, 1, 0});
      EXPECT_EQ(Touched(), c.touched);
    }
    if (c.chain.orientationTarget != 0) {
      const omAnimMatrix m = Root()->ModelMatrix(1);
      ExpectNear({m.m[2][0], m.m[2][1], m.m[2][2]}, {1, 0, 0});
    }
    // The targets last for their bone only.
    EXPECT_FALSE(ik->targets.singleBones.Any());
    EXPECT_FALSE(ik->targets.twoBoneBones.Any());
  }
}

TEST_F(AnimIKEval, AnIKNodeReadsThisUpdatesParentWhileThePoseFills) {
  // The root comes from its body, which moves between the updates; bone 1
  // aims at a fixed point, so its turn depends on where the root stands in
  // this update.
  RagdollBodies bodies;
  bodies.bodyOfBone = {0, -1, -1, -1};
  bodies.transforms = {omAnimMatrix::Identity()};
  omAnimBoneOverride definition;
  definition.bodies = &bodies;
  Fresh().boneOverride = &definition;
  auto* ik = static_cast<IKNode*>(Make(kAnimIKNode));
  IKEmitterNode* emitter = Emitter(Aim(1, {5, 2, 0}, 1.0f));
  Root()->AddChild(ik);
  ik->AddChild(emitter);
  emitter->AddChild(Make(kAnimPhysicsNode));
  for (float x : {1.0f, 4.0f, -2.0f}) {
    SCOPED_TRACE(x);
    bodies.previousRoot[0] = bodies.currentRoot[0] = x;
    Update();
    ExpectNear(Position(0), {x, 0, 0});
    ExpectNear(Position(1), {x, 1, 0});
    ExpectNear(Position(2), AimedEnd({x, 1, 0}, {5, 2, 0}, 1.0f));
  }
  instance_->boneOverride = nullptr;
}

TEST_F(AnimIKEval, BlendsMergeTheContributionsOfTheirInputsByWeight) {
  const P3 left{1, 1, 0};
  const P3 up{2, 3, 0};
  const auto mix = [](P3 a, float wa, P3 b, float wb) {
    const float t = wa + wb;
    return P3{(wa * a.x + wb * b.x) / t, (wa * a.y + wb * b.y) / t, (wa * a.z + wb * b.z) / t};
  };
  struct Input {
    float chainWeight;
    P3 target;
    float w0;
    uint16_t priority;
  };
  struct Case {
    const char* name;
    uint32_t kind;
    Input a, b;
    P3 target;  // merged
    float weight;
  };
  const Case cases[] = {
      {"normal: by the chains' weights",
       kAnimNormalBlendNode,
       {0.25f, left, 0.5f, 0},
       {0.75f, up, 0.5f, 0},
       mix(left, 0.25f, up, 0.75f),
       1.0f},
      {"normal: weights adding past 1 aim no further than the target",
       kAnimNormalBlendNode,
       {1, left, 0.5f, 0},
       {1, up, 0.5f, 0},
       mix(left, 1, up, 1),
       1.0f},
      {"leftover: the lower level's entry by the share it has left",
       kAnimLeftoverBlendNode,
       {0.5f, left, 0.6f, 10},
       {1, up, 1.0f, 5},
       mix(left, 0.5f, up, 0.4f),
       0.9f},
  };
  omAnimBoneOverride definition;
  BoneMask::Make(4, true, &definition.simulatedBones);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each emitter reads a childless PhysicsNode, whose mask (bone 0 and
    // the simulated bones: all four) keeps the leftover blend from
    // excluding the bones; without bodies it gives the bind pose.
    Fresh().boneOverride = &definition;
    auto* ik = static_cast<IKNode*>(Make(kAnimIKNode));
    auto* blend = static_cast<omAnimBlendNode*>(Make(c.kind));
    Root()->AddChild(ik);
    ik->AddChild(blend);
    IKEmitterNode* emitters[2];
    const Input* inputs[2] = {&c.a, &c.b};
    for (uint32_t i = 0; i < 2; ++i) {
      emitters[i] = Emitter(Aim(1, inputs[i]->target, inputs[i]->chainWeight));
      emitters[i]->AddChild(Make(kAnimPhysicsNode));
      ASSERT_TRUE(blend->InsertChild(emitters[i], i));
      BlendInputLink* link = blend->FindInputLink(emitters[i]);
      link->w0 = inputs[i]->w0;
      link->priority = inputs[i]->priority;
    }
    for (int update = 0; update < 2; ++update) {
      Update();
      ExpectNear(Position(2), AimedEnd({2, 1, 0}, c.target, c.weight));
    }
    // The emitters' own definitions keep their weights.
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(emitters[i]->chains.Find(1)->value.weight, inputs[i]->chainWeight);
    instance_->boneOverride = nullptr;
  }
}

TEST_F(AnimIKEval, AControllerAloneDecidesItsBone) {
  struct Recorder : IKBoneController {
    void Apply(float matrix[16], const float ref[16]) override {
      std::copy_n(ref, 16, reference);
      std::copy_n(place, 3, matrix + 12);
      ++calls;
    }
    float place[3] = {};
    float reference[16] = {};
    int calls = 0;
  };
  struct Case {
    const char* name;
    uint32_t bone;
    uint8_t modelSpace;
    bool withTarget;
    P3 place;
    P3 moved;            // the driven bone's model position
    float reference[3];  // the translation row the controller was handed
  };
  const Case cases[] = {
      {"local space, a root: the identity as reference", 0, 0, false, {5, 0, 0}, {5, 0, 0}, {0, 0, 0}},
      {"local space: the parent's model matrix", 1, 0, false, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}},
      {"model space: the inverse bind-pose matrix", 1, 1, false, {0, 4, 0}, {0, 4, 0}, {-2, -1, 0}},
      {"a target on the bone is ignored", 1, 0, true, {0, 1, 0}, {2, 1, 0}, {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    auto* ik = static_cast<IKNode*>(Make(kAnimIKNode));
    Root()->AddChild(ik);
    ik->AddChild(c.withTarget ? static_cast<omAnimNode*>(Emitter(Aim(1, {1, 1, 0}, 1.0f))) : Make(kAnimHookNode));
    Recorder controller;
    controller.modelSpace = c.modelSpace;
    controller.place[0] = c.place.x;
    controller.place[1] = c.place.y;
    controller.place[2] = c.place.z;
    ik->SetBoneController(c.bone, &controller);
    Update();
    EXPECT_EQ(controller.calls, 1);
    ExpectNear(Position(c.bone), c.moved);
    ExpectNear({controller.reference[12], controller.reference[13], controller.reference[14]},
               {c.reference[0], c.reference[1], c.reference[2]});
    // Unturned: the child stays one unit up.
    const P3 child = Position(c.bone + 1);
    ExpectNear(child, {c.moved.x, c.moved.y + 1, c.moved.z});
    EXPECT_EQ(Touched(), Bones{c.bone});
    ik->SetBoneController(c.bone, nullptr);
  }
}

TEST_F(AnimIKEval, ThePrepareHookRunsOncePerUpdateWithItsChildsPose) {
  struct Case {
    const char* name;
    uint32_t childKind;  // 0: none
    bool hook;
    int calls;  // over two updates
    uint8_t prepared;
  };
  const Case cases[] = {
      {"a PoseNode child: its pose", kAnimPoseNode, true, 2, 1},
      {"a PhysicsNode child: a pose of identities", kAnimPhysicsNode, true, 2, 1},
      {"another child: no call, still prepared", kAnimHookNode, true, 0, 1},
      {"no hook: never prepared", kAnimPoseNode, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    auto* ik = static_cast<IKNode*>(Make(kAnimIKNode));
    Root()->AddChild(ik);
    omAnimNode* child = Make(c.childKind);
    ik->AddChild(child);
    int calls = 0;
    if (c.hook) {
      ik->prepareHook = [&](omAnimPoseCache& pose, IKNode& node) {
        ++calls;
        EXPECT_EQ(&node, ik);
        EXPECT_EQ(pose.boneCount, 4u);
        if (c.childKind == kAnimPoseNode) {
          EXPECT_EQ(&pose, &static_cast<PoseNode*>(child)->Pose());
        } else {
          EXPECT_EQ(PoseCacheModelMatrix(pose, 3).m[3][1], 0.0f);  // every bone at the identity
        }
      };
    }
    for (int update = 0; update < 2; ++update) Update();
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(ik->prepared, c.prepared);
  }
}

TEST_F(AnimIKEval, APhysicsNodeTakesSimulatedBonesFromTheBodiesAndTheRestFromAReadyInput) {
  // Bodies for bones 0 and 1: the root turned a quarter about z with its
  // position a quarter of the way from (0, 0, 0) to (4, 0, 0); bone 1's
  // body at (1, 5, 0) unturned.
  RagdollBodies bodies;
  bodies.bodyOfBone = {0, 1, -1, -1};
  omAnimMatrix quarter = omAnimRigidMatrix({0, 0, 0.70710677f, 0.70710677f}, 9, 9, 9);
  bodies.transforms = {quarter, omAnimRigidMatrix({0, 0, 0, 1}, 1, 5, 0)};
  bodies.currentRoot[0] = 4.0f;
  bodies.interpolation = 0.25f;
  omAnimBoneOverride definition;
  definition.bodies = &bodies;
  struct Case {
    const char* name;
    uint32_t inputKind;  // 0: none
    P3 bone2;            // model position of the first bone without a body
  };
  const Case cases[] = {
      {"a ready input: its pose (a childless switch leaves zero)", kAnimSwitchNode, {1, 5, 0}},
      {"an input not ready: the bind pose", kAnimHookNode, {1, 6, 0}},
      {"no input: the bind pose", 0, {1, 6, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh().boneOverride = &definition;
    omAnimNode* physics = Make(kAnimPhysicsNode);
    Root()->AddChild(physics);
    if (c.inputKind != 0) physics->AddChild(Make(c.inputKind));
    Update();
    ExpectNear(Position(0), {1, 0, 0});
    const omAnimMatrix root = Root()->ModelMatrix(0);
    ExpectNear({root.m[0][0], root.m[0][1], root.m[0][2]}, {0, 1, 0});
    ExpectNear(Position(1), {1, 5, 0});
    const omAnimMatrix one = Root()->ModelMatrix(1);
    ExpectNear({one.m[0][0], one.m[0][1], one.m[0][2]}, {1, 0, 0});
    ExpectNear(Position(2), c.bone2);
    EXPECT_EQ(Touched(), (Bones{0, 1}));
    instance_->boneOverride = nullptr;
  }
  // Without bodies every bone is the input's.
  Fresh();
  omAnimNode* physics = Make(kAnimPhysicsNode);
  Root()->AddChild(physics);
  Update();
  ExpectNear(Position(1), {2, 1, 0});
  EXPECT_EQ(Touched(), Bones{});
}

}  // namespace
