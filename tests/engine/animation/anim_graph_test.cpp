// Blend graphs of an animation instance: node creation and the root, change
// brackets and pruning, the release rule, listener links, the child
// operations of each kind, the walks (names, events, contributors) and the
// mask computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_bone_override.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_log.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_node_pools.h"
#include "engine/animation/anim_sampler.h"
#include "engine/model/model_skeleton.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

// Interns text through a temporary string, so it needs the symbol table that SetUp acquires. SetUp
// calls it indirectly through Skeleton, which is why the table comes before the skeleton there.
oSymbol Sym(const char* text) { return oSymbol(oStringA(text)); }

// A node with fixed masks that appends one event when asked, for the walks
// that need a leaf with data.
class FixtureNode : public omAnimNode {
 public:
  // The node is built by the test itself, on the stack or in a unique_ptr, and is not among the
  // instance's nodes. Tests declare such nodes after the instance, so they are destroyed while
  // their owner still exists. It reports the leaf kind and takes no children of its own.
  FixtureNode(omAnimInstance* owner, std::vector<uint32_t> bones, std::vector<uint32_t> channels = {})
      : omAnimNode(owner, kAnimLeafNode), bones_(std::move(bones)), channels_(std::move(channels)) {}
  // The weight starts at 1 so that the blends above can multiply into it. The local weight starts
  // at -1 as a mark for not set yet: the nearest blend input fills it in and blends further up
  // leave it alone. A leaf under weights 0.4 and then 0.5 ends with weight 0.2 and local weight
  // 0.4.
  void CollectEvents(std::vector<AnimEventRecord>& events) override {
    AnimEventRecord record{};
    record.weight = 1.0f;
    record.localWeight = -1.0f;
    events.push_back(record);
  }
  // Touches component 0 alone, so after a walk accumulator[0] reads as the sum of weight times
  // motion over the nodes reached, and the weights can be checked from one number.
  void AccumulateRootMotion(float weight, float* accumulator) override { accumulator[0] += weight * motion; }
  // Fills out even when predicts is false, so a parent can learn of the failure from the return
  // value only.
  bool PredictRootMotion(float* out, float) override {
    out[0] = motion;
    out[1] = out[2] = out[3] = 0.0f;
    return predicts;
  }
  // Rises once for each real mask computation. A node shared by two parents must still show 1,
  // which proves that the second parent got the stored result.
  int maskComputations = 0;
  float motion = 0.0f;
  bool predicts = true;

 protected:
  // Empties both masks before setting bits, so the result is exactly the listed bones and
  // channels, whatever the caller's masks held before.
  void ComputeOwnMasks(BoneMask& bones, BoneMask& channels, omAnimMaskScratch&) override {
    ++maskComputations;
    EmptyMasks(bones, channels);
    for (uint32_t b : bones_) bones.Set(b);
    for (uint32_t c : channels_) channels.Set(c);
  }

 private:
  std::vector<uint32_t> bones_;
  std::vector<uint32_t> channels_;
};

// Each test runs on a fresh arena, symbol table, set of node pools and six-bone skeleton. The
// instances are locals of the test bodies, so they are gone before TearDown counts what is left in
// the pools.
class AnimGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: the skeleton's block is copied into the arena and its names are symbols,
    // so both must be there before Skeleton is called. The ASSERT forms stop the setup at the
    // first part that fails.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(omAnimNodePools::Create());
    skeleton_ = Skeleton(6);
    ASSERT_NE(skeleton_, nullptr);
    // Throws away the lines logged so far, so a test that reads the log sees only what it caused
    // itself.
    TakeAnimLogLines();
  }
  void TearDown() override {
    // A node kind with a live node here means that a test, or the release rule it exercised, left
    // a node allocated. The pool index is printed to tell which kind it was.
    for (uint32_t pool = 0; pool < kAnimNodeKindCount; ++pool) EXPECT_EQ(omAnimNodePools::LiveCount(pool), 0u) << pool;
    omAnimNodePools::Destroy();
    // The skeleton blocks came from the arena, so they go back before the arena stops. They are
    // freed after the pools are destroyed, when no node that could use the skeleton remains.
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // bones nodes (parents in a chain), one group of two float channels and
  // one flag channel.
  omModelSkeleton* Skeleton(uint32_t bones) {
    modelblocks::SkeletonParams params;
    for (uint32_t i = 0; i < bones; ++i) {
      params.nodes.push_back(Sym(("bone" + std::to_string(i)).c_str()).Handle());
      // Parent 255 marks the first bone as having none; each later bone hangs from the one before
      // it. Six bones give 255, 0, 1, 2, 3, 4. The index is stored in one byte, so a chain of more
      // than 256 bones would produce 255 as a real parent and read as a second root.
      params.parents.push_back(i == 0 ? 255 : static_cast<uint8_t>(i - 1));
    }
    params.groups = {Sym("face").Handle()};
    params.members = {Sym("jaw").Handle(), Sym("brow").Handle()};
    params.extras = {Sym("visor").Handle()};
    params.ranges = {{0, 2}};
    const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
    void* block = modelblocks::CopyToArena(bytes);
    if (block == nullptr) return nullptr;
    // The block is recorded before FixUp runs, so TearDown frees it even when FixUp fails and the
    // caller gets null.
    blocks_.push_back(block);
    auto* skeleton = static_cast<omModelSkeleton*>(block);
    return skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr) ? skeleton : nullptr;
  }
  // A node made through the instance, held by the returned link.
  omAnimNode* Make(omAnimInstance& instance, uint32_t kind, const char* name = "") {
    // The link is local and lets go when the function returns, so the caller receives a bare
    // pointer that nothing empties if the node dies. The node has no parent yet. The tests call
    // this inside an open change bracket, where dead nodes stay allocated and can still be
    // inspected.
    AnimListenerLink link;
    if (!instance.CreateNode(&link, nullptr, Sym(name), kind)) return nullptr;
    return link.Node();
  }
  // Lists the set bits in ascending order, so a mask can be compared with a plain list. Bits at or
  // past bitCount are not looked at, and a mask of size 0 gives an empty list.
  static std::vector<uint32_t> Bits(const BoneMask& mask) {
    std::vector<uint32_t> bits;
    for (uint32_t i = 0; i < mask.bitCount; ++i) {
      if (mask.Test(i)) bits.push_back(i);
    }
    return bits;
  }

  // A borrowed pointer into one of the blocks below; the block list is what gets freed.
  omModelSkeleton* skeleton_ = nullptr;
  std::vector<void*> blocks_;
};

using Bones = std::vector<uint32_t>;

// --- The instance -------------------------------------------------------------------

TEST_F(AnimGraph, AHierarchyInstanceStartsWithItsNamedPoseNodeRootAndIsRegistered) {
  // The count before creation doubles as the index of the new instance, since a new one is
  // registered after those already there.
  const uint32_t before = omAnimInstance::RegisteredCount();
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(omAnimInstance::RegisteredCount(), before + 1);
  EXPECT_EQ(omAnimInstance::Registered(before), instance.get());
  // Create leaves no change bracket open, so the first BeginChanges of a test opens the outermost
  // one.
  EXPECT_EQ(instance->ChangeDepth(), 0u);
  ASSERT_NE(instance->Root(), nullptr);
  EXPECT_EQ(instance->Root()->Kind(), kAnimPoseNode);
  EXPECT_STREQ(instance->Root()->name.Text(), "omAnimManagerRoot");
  EXPECT_EQ(instance->Nodes().Count(), 1u);
  EXPECT_EQ(instance->channelState, 2u);
  EXPECT_EQ(instance->activeCounts[omAnimInstance::kUpdateId], 1u);
  EXPECT_EQ(Bits(instance->dirtyBones), (Bones{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Bits(instance->requestedBones), (Bones{0, 1, 2, 3, 4, 5}));
  // The frame mask is already sized for the six bones but holds none, while the dirty and
  // requested masks above start full.
  EXPECT_EQ(instance->frameBones.bitCount, 6u);
  EXPECT_FALSE(instance->frameBones.Any());
  EXPECT_EQ(instance->floatChannelMask.bitCount, 2u);
  EXPECT_EQ(Bits(instance->flagDefaults), (Bones{0}));
  EXPECT_EQ(instance->bindPose, skeleton_->BindPose());

  // This link outlives the instance on purpose. The reset below must empty it; otherwise its
  // destructor would later unlink itself from a ring inside a freed node.
  AnimListenerLink root;
  instance->GetRootNode(root);
  EXPECT_EQ(root.Node(), instance->Root());
  instance.reset();
  EXPECT_EQ(omAnimInstance::RegisteredCount(), before);
  EXPECT_TRUE(root.IsEmpty());
}

// With the second argument false, Create makes no nodes at all. GetRootNode then creates the root
// on demand, with the same kind and name that a hierarchy instance gets at once.
TEST_F(AnimGraph, ASourceListInstanceHasNoRootUntilOneIsAskedFor) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, false, false));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->Root(), nullptr);
  EXPECT_EQ(instance->Nodes().Count(), 0u);
  AnimListenerLink root;
  instance->GetRootNode(root);
  ASSERT_NE(root.Node(), nullptr);
  EXPECT_EQ(root.Node()->Kind(), kAnimPoseNode);
  EXPECT_STREQ(root.Node()->name.Text(), "omAnimManagerRoot");
}

TEST_F(AnimGraph, SkeletonsLargerThanTheMasksAreRefusedWithALine) {
  // 161 is the smallest bone count refused and 160, further down, the largest accepted, so the
  // pair pins the limit from both sides. The refusal must return null and log exactly one line.
  omModelSkeleton* big = Skeleton(161);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(omAnimInstance::Create(big, true, false), nullptr);
  const std::vector<std::string> lines = TakeAnimLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "animation instance: skeleton of 161 bones, 2 float and 1 flag channels is larger than the 160 "
            "a mask holds");
  omModelSkeleton* fits = Skeleton(160);
  ASSERT_NE(fits, nullptr);
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(fits, true, false));
  EXPECT_NE(instance, nullptr);
}

// Keeps the nodes it is told about, so a test can check creation without passing a link.
class Created : public AnimNodeCreatedListener {
 public:
  void OnNodeCreated(omAnimNode* node) override { nodes.push_back(node); }
  std::vector<omAnimNode*> nodes;
};

TEST_F(AnimGraph, CreateNodeRefusesBadKindsAndCallsWithNoOneToTell) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  AnimListenerLink link;
  Created listener;
  struct Case {
    AnimListenerLink* link;
    AnimNodeCreatedListener* listener;
    bool makeRoot;
    uint32_t kind;
    bool created;
  };
  // Kinds 0 and 13 are refused even with a link to fill. A valid kind is refused when there is no
  // link, no listener and no request to make it the root, because nobody would learn of the node.
  // Any one of the three is enough, as the last three rows show.
  const Case cases[] = {
      {&link, nullptr, false, 0, false},
      {&link, nullptr, false, 13, false},
      {nullptr, nullptr, false, kAnimLeafNode, false},
      {nullptr, &listener, false, kAnimLeafNode, true},
      {&link, nullptr, false, kAnimSwitchNode, true},
      {nullptr, nullptr, true, kAnimPoseNode, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " makeRoot " << c.makeRoot);
    const uint32_t before = instance->Nodes().Count();
    EXPECT_EQ(instance->PlayAnimation(c.link, c.listener, c.makeRoot, Sym("n"), c.kind), c.created);
    // A refused call must not leave a node behind. The count also grows by one in the makeRoot
    // row: the replaced root is still listed right after the call.
    EXPECT_EQ(instance->Nodes().Count(), before + (c.created ? 1 : 0));
    if (c.link == nullptr && c.listener == nullptr && !c.makeRoot) {
      // CreateNode applies the same rule when called directly, not only by way of PlayAnimation.
      EXPECT_FALSE(instance->CreateNode(nullptr, nullptr, Sym("n"), kAnimLeafNode));
    }
  }
  // The listener was passed in one row only, so it must have heard of exactly one node. The shared
  // link names the switch because that was the last row to bind it, which also shows that the rows
  // after it left it alone.
  ASSERT_EQ(listener.nodes.size(), 1u);
  EXPECT_EQ(listener.nodes[0]->Kind(), kAnimLeafNode);
  EXPECT_EQ(link.Node()->Kind(), kAnimSwitchNode);
  EXPECT_STREQ(link.Node()->name.Text(), "n");
  EXPECT_EQ(instance->Root()->Kind(), kAnimPoseNode);
}

TEST_F(AnimGraph, ReplacingTheRootEmptiesItsLinksAtOnceAndFreesItAtTheOutermostClose) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  omAnimNode* oldRoot = instance->Root();
  AnimListenerLink onOld;
  // Nothing in the test clears this link by hand, so finding it empty later proves that the death
  // of the old root did it.
  onOld.Bind(oldRoot);
  instance->BeginChanges();
  omAnimNode* leaf = Make(*instance, kAnimLeafNode, "leaf");
  oldRoot->AddChild(leaf);
  AnimListenerLink leafLink;
  leafLink.Bind(leaf);
  // A leaf is refused as the root, and the refusal must leave the current root in place and alive.
  EXPECT_FALSE(instance->SetRootNode(leafLink));
  EXPECT_EQ(instance->Root(), oldRoot);

  AnimListenerLink newRoot;
  ASSERT_TRUE(instance->CreateNode(&newRoot, nullptr, Sym("second"), kAnimPoseNode));
  // Setting the root it already has keeps it alive.
  AnimListenerLink same;
  same.Bind(oldRoot);
  EXPECT_TRUE(instance->SetRootNode(same));
  EXPECT_FALSE(oldRoot->IsDead());
  EXPECT_FALSE(onOld.IsEmpty());

  EXPECT_TRUE(instance->SetRootNode(newRoot));
  EXPECT_EQ(instance->Root(), newRoot.Node());
  EXPECT_TRUE(onOld.IsEmpty());
  EXPECT_TRUE(same.IsEmpty());
  // The old root released its only child: dead too, still allocated.
  EXPECT_TRUE(leafLink.IsEmpty());
  EXPECT_TRUE(oldRoot->IsDead());
  // The old root, its leaf and the new root are all still listed although two of them are dead.
  // This is what lets the checks above read the old root through its bare pointer while the
  // bracket is open.
  EXPECT_EQ(instance->Nodes().Count(), 3u);
  EXPECT_EQ(omAnimNodePools::LiveCount(kAnimPoseNode), 2u);
  // Closes the bracket opened at the top, now the outermost one. The two dead nodes are freed
  // here, so oldRoot and leaf must not be followed from this point on.
  instance->PruneFinishedSources(true);
  EXPECT_EQ(instance->Nodes().Count(), 1u);
  EXPECT_EQ(instance->Nodes()[0], newRoot.Node());
  EXPECT_EQ(omAnimNodePools::LiveCount(kAnimPoseNode), 1u);
  EXPECT_EQ(omAnimNodePools::LiveCount(kAnimLeafNode), 0u);
}

TEST_F(AnimGraph, OnlyTheOutermostCloseRemovesDeadNodesAndSurvivorsKeepTheirOrder) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  omAnimNode* blend = Make(*instance, kAnimNormalBlendNode, "blend");
  omAnimNode* a = Make(*instance, kAnimLeafNode, "a");
  omAnimNode* b = Make(*instance, kAnimLeafNode, "b");
  omAnimNode* c = Make(*instance, kAnimLeafNode, "c");
  instance->Root()->AddChild(blend);
  for (omAnimNode* n : {a, b, c}) blend->AddChild(n);
  // A second bracket, nested in the first. Two closes are needed before anything is removed.
  instance->BeginChanges();
  blend->ReleaseChild(b);
  EXPECT_TRUE(b->IsDead());
  // This close only takes the depth from 2 to 1, so the root, the blend, a, the dead b and c are
  // all still listed: five nodes.
  instance->PruneFinishedSources(true);
  EXPECT_EQ(instance->Nodes().Count(), 5u);
  instance->PruneFinishedSources(true);
  // The outermost close drops b and moves nothing else. Order is part of the promise, hence the
  // check by index below, and the ASSERT keeps that loop within the list.
  ASSERT_EQ(instance->Nodes().Count(), 4u);
  const omAnimNode* expected[] = {instance->Root(), blend, a, c};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(instance->Nodes()[i], expected[i]) << i;
}

TEST_F(AnimGraph, DestroyingAnInstanceEmptiesEveryLinkOnItsNodesAndInputs) {
  // A plain pointer, because the test ends the instance itself through Destroy and then looks at
  // the links that survive it.
  auto* instance = omAnimInstance::Create(skeleton_, true, false);
  instance->BeginChanges();
  omAnimNode* blend = Make(*instance, kAnimPriorityBlendNode, "blend");
  omAnimNode* leaf = Make(*instance, kAnimLeafNode, "leaf");
  instance->Root()->AddChild(blend);
  blend->AddChild(leaf);
  instance->PruneFinishedSources(true);
  AnimListenerLink onLeaf;
  onLeaf.Bind(leaf);
  AnimListenerLink onInput;
  // This link is bound to the blend's input entry, not to the node below it, so it depends on the
  // blend's storage. Both sorts of link must be emptied when the instance goes.
  static_cast<omAnimBlendNode*>(blend)->BindToInput(onInput, leaf);
  ASSERT_NE(onInput.Input(), nullptr);
  omAnimInstance::Destroy(instance);
  EXPECT_TRUE(onLeaf.IsEmpty());
  EXPECT_TRUE(onInput.IsEmpty());
}

// --- The release rule and the child operations ---------------------------------------

TEST_F(AnimGraph, ASharedChildDiesWithItsLastParentAndReleasesItsOwnChildren) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  omAnimNode* first = Make(*instance, kAnimHookNode);
  omAnimNode* second = Make(*instance, kAnimNormalBlendNode);
  omAnimNode* shared = Make(*instance, kAnimCacheNode);
  omAnimNode* below = Make(*instance, kAnimLeafNode);
  // Neither parent is attached to the root: the release rule goes by parent entries and does not
  // ask whether the node can be reached from the root.
  ASSERT_TRUE(first->AddChild(shared));
  ASSERT_TRUE(second->AddChild(shared));
  ASSERT_TRUE(shared->AddChild(below));
  AnimListenerLink onShared;
  onShared.Bind(shared);
  EXPECT_EQ(shared->parents.Count(), 2u);

  // Takes away one of two parent entries. The child stays alive and the link on it stays bound.
  first->ReleaseChild(shared);
  EXPECT_FALSE(shared->IsDead());
  EXPECT_EQ(first->GetChildCount(), 0u);
  EXPECT_EQ(onShared.Node(), shared);

  // Takes away the last parent entry. The child is marked dead, its links are emptied and it
  // releases its own child in turn, so the leaf below dies in the same call. Nothing is freed
  // until the close, which is why both can still be read.
  second->ReleaseChild(shared);
  EXPECT_TRUE(shared->IsDead());
  EXPECT_TRUE(onShared.IsEmpty());
  EXPECT_TRUE(below->IsDead());
  EXPECT_EQ(shared->GetChildCount(), 0u);
  EXPECT_EQ(second->GetChildCount(), 0u);
  instance->PruneFinishedSources(true);
}

TEST_F(AnimGraph, AddChildKeepsTheSameChildAndReleasesAReplacedOne) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  omAnimNode* hook = Make(*instance, kAnimHookNode);
  omAnimNode* a = Make(*instance, kAnimLeafNode);
  omAnimNode* b = Make(*instance, kAnimLeafNode);
  // Null is refused. Adding the child that is already there succeeds but changes nothing: a second
  // parent entry would keep the child alive after its only parent let go.
  EXPECT_FALSE(hook->AddChild(nullptr));
  EXPECT_TRUE(hook->AddChild(a));
  EXPECT_TRUE(hook->AddChild(a));
  EXPECT_EQ(a->parents.Count(), 1u);
  EXPECT_FALSE(a->IsDead());
  // A hook has a single slot, so adding another child releases the one that was there. That was
  // its only parent, and it dies.
  EXPECT_TRUE(hook->AddChild(b));
  EXPECT_TRUE(a->IsDead());
  EXPECT_EQ(hook->GetChild(0), b);
  EXPECT_EQ(hook->GetChild(1), nullptr);
  EXPECT_EQ(b->parents.Count(), 1u);
  instance->PruneFinishedSources(true);
}

TEST_F(AnimGraph, ChildOperationsPerKind) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  omAnimNode* pose = Make(*instance, kAnimPoseNode);
  omAnimNode* sw = Make(*instance, kAnimSwitchNode);
  omAnimNode* leaf = Make(*instance, kAnimLeafNode);
  omAnimNode* x = Make(*instance, kAnimLeafNode);
  omAnimNode* y = Make(*instance, kAnimLeafNode);
  omAnimNode* z = Make(*instance, kAnimLeafNode);

  // A pose node has one slot, so index 0 is the only one accepted.
  EXPECT_FALSE(pose->InsertChild(x, 1));
  EXPECT_TRUE(pose->InsertChild(x, 0));
  EXPECT_FALSE(pose->RemoveChild(y));
  // Replacing fails when the old child is not held here or the new one is null. In both cases the
  // child that is held stays.
  EXPECT_FALSE(pose->ReplaceChild(y, z));
  EXPECT_FALSE(pose->ReplaceChild(x, nullptr));
  // ReplaceChild only unlinks the old child. Unlike AddChild and ReleaseChild it does not mark it
  // dead, so the caller can attach x elsewhere, as the switch does below.
  EXPECT_TRUE(pose->ReplaceChild(x, y));
  EXPECT_EQ(pose->GetChild(0), y);
  EXPECT_EQ(x->parents.Count(), 0u);
  EXPECT_FALSE(x->IsDead());  // replaced, not released
  EXPECT_EQ(y->parents.Count(), 1u);

  // A switch reports its two slots whether or not they are filled. Index 0 is the outside child
  // and index 1 the inside child, and a caller walking the children must expect null.
  EXPECT_EQ(sw->GetChildCount(), 2u);
  EXPECT_TRUE(sw->InsertChild(x, 1));
  EXPECT_FALSE(sw->InsertChild(z, 2));
  EXPECT_TRUE(sw->InsertChild(z, 0));
  EXPECT_EQ(sw->GetChild(1), x);
  EXPECT_EQ(sw->GetChild(0), z);
  EXPECT_EQ(sw->GetChild(2), nullptr);
  EXPECT_FALSE(sw->ReplaceChild(x, z));  // a node cannot be both children
  EXPECT_FALSE(sw->ReplaceChild(z, x));
  // Removing the child of slot 0 empties that slot and does not move the other child down, since
  // the slot number carries meaning.
  EXPECT_TRUE(sw->RemoveChild(z));
  EXPECT_EQ(sw->GetChild(0), nullptr);
  EXPECT_EQ(sw->GetChildCount(), 2u);
  // Slot 0 is empty at this point, yet null must not be taken as matching it.
  EXPECT_FALSE(sw->RemoveChild(nullptr));

  // A leaf refuses each child operation for real nodes and for null alike, so code that walks a
  // graph can call them without first testing the kind.
  for (omAnimNode* n : std::initializer_list<omAnimNode*>{x, y, nullptr}) {
    EXPECT_FALSE(leaf->AddChild(n));
    EXPECT_FALSE(leaf->InsertChild(n, 0));
    EXPECT_FALSE(leaf->RemoveChild(n));
    EXPECT_FALSE(leaf->ReplaceChild(n, z));
  }
  EXPECT_EQ(leaf->GetChildCount(), 0u);
  instance->PruneFinishedSources(true);
}

TEST_F(AnimGraph, ASwitchHoldingOneNodeInBothSlotsLetsGoOfOneSlotAtATime) {
  // Each step leaves the shared child with exactly one parent entry per
  // slot that still holds it, so destroying the instance afterwards finds
  // no entry naming a parent that no longer holds it.
  enum class Step { kReplaceOutside, kReplaceInside, kDetachAll, kDetachOutside };
  struct Case {
    Step step;
    bool sharedInside, sharedOutside;
  };
  for (const Case c : {Case{Step::kReplaceOutside, true, false}, Case{Step::kReplaceInside, false, true},
                       Case{Step::kDetachAll, false, false}, Case{Step::kDetachOutside, true, false}}) {
    std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
    instance->BeginChanges();
    auto* sw = static_cast<SwitchNode*>(Make(*instance, kAnimSwitchNode));
    omAnimNode* shared = Make(*instance, kAnimLeafNode);
    omAnimNode* other = Make(*instance, kAnimLeafNode);
    ASSERT_TRUE(sw->InsertChild(shared, 0));
    // InsertChild allows the same node in both slots, although ReplaceChild refuses it. The child
    // then carries two parent entries naming the same switch, one for each slot.
    ASSERT_TRUE(sw->InsertChild(shared, 1));
    ASSERT_EQ(shared->parents.Count(), 2u);
    switch (c.step) {
      case Step::kReplaceOutside:
        EXPECT_TRUE(sw->InsertChild(other, 0));
        break;
      case Step::kReplaceInside:
        EXPECT_TRUE(sw->InsertChild(other, 1));
        break;
      case Step::kDetachAll:
        sw->DetachChildren();
        break;
      case Step::kDetachOutside:
        sw->DetachSlot(0);
        break;
    }
    EXPECT_EQ(sw->insideChild == shared, c.sharedInside);
    EXPECT_EQ(sw->outsideChild == shared, c.sharedOutside);
    // The number of slots that still hold the child must equal its number of parent entries.
    // Replacing the outside child leaves the inside slot, so 1; detaching all leaves 0.
    const uint32_t held = (c.sharedInside ? 1u : 0u) + (c.sharedOutside ? 1u : 0u);
    EXPECT_EQ(shared->parents.Count(), held);
    EXPECT_FALSE(shared->IsDead());  // still held, or detached but not released
    instance->PruneFinishedSources(true);
  }
}

TEST_F(AnimGraph, DestroyingANodeWithParentsLeavesEachParentFirst) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  omAnimNode* blend = Make(*instance, kAnimNormalBlendNode);
  omAnimNode* sw = Make(*instance, kAnimSwitchNode);
  {
    // The inner scope ends this node while both parents live on. Its destructor must take out each
    // link to it: two in the blend and one in the switch, three parent entries in all. Otherwise
    // the parents would keep pointers to a node that is gone.
    FixtureNode fixture(instance.get(), {1});
    blend->InsertChild(&fixture, 0);
    blend->InsertChild(&fixture, 1);  // linked twice
    sw->InsertChild(&fixture, 0);
    EXPECT_EQ(fixture.parents.Count(), 3u);
  }
  EXPECT_EQ(blend->GetChildCount(), 0u);
  EXPECT_EQ(sw->GetChild(0), nullptr);
  instance->PruneFinishedSources(true);
}

TEST_F(AnimGraph, AdditiveBaseLinksAndTheInputLinkWalk) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  auto* add = static_cast<AdditiveBlendNode*>(Make(*instance, kAnimAdditiveBlendNode));
  omAnimNode* a = Make(*instance, kAnimLeafNode, "a");
  omAnimNode* b = Make(*instance, kAnimLeafNode, "b");
  omAnimNode* base = Make(*instance, kAnimLeafNode, "base");
  EXPECT_TRUE(add->AddChild(a));
  EXPECT_TRUE(add->AddChild(a));  // already linked
  // Adding the same node again succeeds without a second input. AddChild does not make the input
  // the base either, so child 0 reads null although the count is 1.
  EXPECT_EQ(add->GetChildCount(), 1u);
  EXPECT_EQ(add->GetChild(0), nullptr);  // no base yet
  EXPECT_TRUE(add->AddChild(b));
  // Inserting at 0 is what makes a node the base. The earlier inputs move up one place, so a and b
  // become children 1 and 2.
  EXPECT_TRUE(add->InsertChild(base, 0));
  ASSERT_NE(add->base, nullptr);
  EXPECT_EQ(add->base->node, base);
  EXPECT_EQ(add->GetChild(0), base);
  EXPECT_EQ(add->GetChild(1), a);
  EXPECT_EQ(add->GetChild(2), b);
  EXPECT_EQ(add->GetChild(3), nullptr);
  EXPECT_EQ(add->GetInputLink(0), add->base);
  EXPECT_EQ(add->GetInputLink(1)->node, a);
  EXPECT_EQ(add->GetInputLink(2)->node, b);
  EXPECT_EQ(add->GetInputLink(3), nullptr);

  const BlendInputLink* link = add->FindInputLink(a);
  // A new input starts with full weights, active, at 65535, the largest 16-bit priority, and with
  // exclusion masks sized for the six bones and two float channels. A blend that sorts by priority
  // therefore puts an untouched input first until its priority is set.
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->w0, 1.0f);
  EXPECT_EQ(link->w1, 1.0f);
  EXPECT_EQ(link->w2, 1.0f);
  EXPECT_EQ(link->priority, 65535);
  EXPECT_EQ(link->active, 1);
  EXPECT_EQ(link->excludedBones.bitCount, 6u);
  EXPECT_EQ(link->excludedChannels.bitCount, 2u);

  AnimListenerLink byName;
  const oSymbol wanted = Sym("b");
  add->BindToInputByName(byName, &wanted);
  ASSERT_NE(byName.Input(), nullptr);
  EXPECT_EQ(byName.Input()->node, b);
  AnimListenerLink onBase;
  add->BindToInput(onBase, base);
  EXPECT_EQ(onBase.Input(), add->base);
  const oSymbol missing = Sym("none");
  // A name that is not found empties the link; it does not stay bound to the input it named
  // before.
  add->BindToInputByName(byName, &missing);
  EXPECT_TRUE(byName.IsEmpty());
  AnimBlendNodeLink asBlend{onBase};
  EXPECT_TRUE(asBlend.IsEmpty());  // bound to an input, not a node
  AnimListenerLink onNode;
  onNode.Bind(add);
  AnimBlendNodeLink blendLink{onNode};
  EXPECT_EQ(blendLink.Node(), add);
  // The blend link accepts blend nodes only. Taking over a link that now names a leaf empties it,
  // so it can never hand out a leaf as a blend.
  onNode.Bind(a);
  blendLink.From(onNode);
  EXPECT_TRUE(blendLink.IsEmpty());

  // Removing the base clears it and empties its listeners; the others keep
  // their order.
  EXPECT_TRUE(add->RemoveChild(base));
  EXPECT_EQ(add->base, nullptr);
  EXPECT_TRUE(onBase.IsEmpty());
  EXPECT_EQ(add->GetChildCount(), 2u);
  // The list is now a, b. Child 1 is therefore b, where it was a while the base stood in front.
  EXPECT_EQ(add->GetChild(1), b);
  EXPECT_FALSE(add->RemoveChild(base));
  EXPECT_FALSE(base->IsDead());
  // The base's link object went back to its pool and those of a and b remain. The base node itself
  // was removed, not released, so it is alive without a parent.
  EXPECT_EQ(omAnimNodePools::LiveCount(omAnimNodePools::kLinkPool), 2u);
  instance->PruneFinishedSources(true);
}

TEST_F(AnimGraph, ListenerLinksCopyAndUnlinkSafely) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  AnimListenerLink a;
  a.Bind(instance->Root());
  AnimListenerLink b(a);
  EXPECT_EQ(b.Node(), instance->Root());
  // Self-assignment must keep the binding. An assignment that unlinked first and then copied would
  // read an already empty source.
  AnimListenerLink& alias = b;
  b = alias;
  EXPECT_EQ(b.Node(), instance->Root());
  AnimListenerLink empty;
  b = empty;
  EXPECT_TRUE(b.IsEmpty());
  // Unlinking a link that is bound to nothing must do nothing, whether it was emptied by
  // assignment or never bound.
  b.Unlink();
  empty.Unlink();
  { AnimListenerLink scoped(a); }
  // The ring still holds a alone.
  EXPECT_EQ(instance->Root()->Listeners().next, &a);
  // With a single entry, next and previous both name it. The scoped copy or b, if still in the
  // ring, would show up in one of the two directions.
  EXPECT_EQ(instance->Root()->Listeners().previous, &a);
}

// --- Walks ----------------------------------------------------------------------------

TEST_F(AnimGraph, FindDescendantSearchesBelowTheNodeOnly) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  omAnimNode* hook = Make(*instance, kAnimHookNode, "hook");
  omAnimNode* sw = Make(*instance, kAnimSwitchNode, "switch");
  omAnimNode* outside = Make(*instance, kAnimLeafNode, "leaf");
  omAnimNode* blend = Make(*instance, kAnimNormalBlendNode, "blend");
  // Carries the same name as the hook at the top. Searching from the hook must give this node and
  // not the hook itself, and searching from here must give nothing.
  omAnimNode* deep = Make(*instance, kAnimLeafNode, "hook");
  omAnimNode* inside = Make(*instance, kAnimLeafNode, "leaf");
  hook->AddChild(sw);
  sw->InsertChild(outside, 0);
  // The blend sits in slot 1, so its two leaves are reached after the leaf in slot 0. That order
  // decides which of the two nodes named leaf is found from the top.
  sw->InsertChild(blend, 1);
  blend->AddChild(deep);
  blend->AddChild(inside);
  const oSymbol hookName = Sym("hook");
  const oSymbol leafName = Sym("leaf");
  const oSymbol blendName = Sym("blend");
  const oSymbol none = Sym("none");
  EXPECT_EQ(hook->FindDescendant(&hookName), deep);
  EXPECT_EQ(deep->FindDescendant(&hookName), nullptr);
  EXPECT_EQ(hook->FindDescendant(&leafName), outside);  // child 0 first
  EXPECT_EQ(blend->FindDescendant(&leafName), inside);
  EXPECT_EQ(hook->FindDescendant(&blendName), blend);
  EXPECT_EQ(hook->FindDescendant(&none), nullptr);
  instance->PruneFinishedSources(true);
}

TEST_F(AnimGraph, EventsThroughNestedBlendInputsTakeTheProductOfTheirWeights) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  auto* outer = static_cast<omAnimBlendNode*>(Make(*instance, kAnimNormalBlendNode));
  auto* inner = static_cast<omAnimBlendNode*>(Make(*instance, kAnimLeftoverBlendNode));
  auto* sw = static_cast<SwitchNode*>(Make(*instance, kAnimSwitchNode));
  FixtureNode leaf(instance.get(), {});
  FixtureNode quiet(instance.get(), {});
  FixtureNode insideLeaf(instance.get(), {});
  outer->AddChild(inner);
  inner->AddChild(&leaf);
  inner->AddChild(&quiet);
  outer->AddChild(sw);
  sw->InsertChild(&insideLeaf, 1);
  // The path to the first leaf carries 0.5 and then 0.4, so its event arrives with weight 0.2. The
  // local weight is that of the link right above it, 0.4.
  outer->FindInputLink(inner)->w0 = 0.5f;
  inner->FindInputLink(&leaf)->w0 = 0.4f;
  inner->FindInputLink(&quiet)->w0 = 0.001f;  // at the threshold: skipped
  outer->FindInputLink(sw)->w0 = 0.25f;

  std::vector<AnimEventRecord> events;
  outer->CollectEvents(events);
  // The switch's mask is empty: its inside child is not asked.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FLOAT_EQ(events[0].weight, 0.2f);
  EXPECT_FLOAT_EQ(events[0].localWeight, 0.4f);

  BoneMask all;
  BoneMask::Make(6, true, &all);
  // With every bone in the mask the inside child is asked. Switching off the inner blend's input
  // at the same time leaves one event, with the switch's own input weight of 0.25 as both its
  // weight and its local weight.
  sw->SetMask(all, 0.0f, 1.0f);
  outer->FindInputLink(inner)->active = 0;
  events.clear();
  outer->CollectEvents(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FLOAT_EQ(events[0].weight, 0.25f);
  EXPECT_FLOAT_EQ(events[0].localWeight, 0.25f);
  // The fixture nodes are locals, so the blends let go of them before the close. Detaching does
  // not release, and they are not marked dead.
  outer->DetachChildren();
  inner->DetachChildren();
  sw->DetachChildren();
  instance->PruneFinishedSources(true);
}

TEST_F(AnimGraph, ContributorsFollowEachKindsSelection) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  auto* priority = static_cast<PriorityBlendNode*>(Make(*instance, kAnimPriorityBlendNode));
  auto* leftover = static_cast<LeftoverBlendNode*>(Make(*instance, kAnimLeftoverBlendNode));
  auto* normal = static_cast<NormalBlendNode*>(Make(*instance, kAnimNormalBlendNode));
  auto* sw = static_cast<SwitchNode*>(Make(*instance, kAnimSwitchNode));
  FixtureNode p5(instance.get(), {}), p3(instance.get(), {}), l10(instance.get(), {}), l5(instance.get(), {}),
      l10b(instance.get(), {}), n1(instance.get(), {}), n2(instance.get(), {}), in(instance.get(), {}),
      out(instance.get(), {});
  const uint32_t b = 2;

  priority->AddChild(&p5);
  priority->AddChild(&p3);
  priority->FindInputLink(&p5)->priority = 5;
  // Bone 2 is excluded from the input of priority 5, so for that bone the choice falls to priority
  // 3. For bone 1, checked afterwards, priority 5 takes the whole and priority 3 adds nothing.
  priority->FindInputLink(&p5)->excludedBones.Set(b);
  priority->FindInputLink(&p3)->priority = 3;
  {
    omAnimNodeSet set;
    priority->CollectContributors(set, b);
    // The set lists the blend itself along with the one input it chose, hence 2.
    EXPECT_EQ(set.Count(), 2u);
    EXPECT_TRUE(set.Contains(&p3));
    EXPECT_FALSE(set.Contains(&p5));
  }
  {
    omAnimNodeSet set;
    priority->CollectContributors(set, 1);
    EXPECT_TRUE(set.Contains(&p5));
    EXPECT_FALSE(set.Contains(&p3));
  }

  leftover->AddChild(&l10);
  leftover->AddChild(&l5);
  leftover->FindInputLink(&l10)->priority = 10;
  // The first input takes 0.6 of the bone and leaves 0.4, so the input of priority 5 still
  // contributes. Once its group uses up the whole weight, the lower group drops out.
  leftover->FindInputLink(&l10)->w0 = 0.6f;
  leftover->FindInputLink(&l5)->priority = 5;
  {
    omAnimNodeSet set;
    leftover->CollectContributors(set, b);
    EXPECT_TRUE(set.Contains(&l10));
    EXPECT_TRUE(set.Contains(&l5));
  }
  leftover->InsertChild(&l10b, 1);
  leftover->FindInputLink(&l10b)->priority = 10;
  leftover->FindInputLink(&l10)->w0 = 1.0f;
  {
    // Two full inputs of priority 10 leave nothing for priority 5.
    omAnimNodeSet set;
    leftover->CollectContributors(set, b);
    EXPECT_TRUE(set.Contains(&l10));
    EXPECT_TRUE(set.Contains(&l10b));
    EXPECT_FALSE(set.Contains(&l5));
  }

  normal->AddChild(&n1);
  normal->AddChild(&n2);
  // An input whose weight is exactly 0.001 does not contribute: a weight must be above the
  // threshold to count.
  normal->FindInputLink(&n2)->w0 = 0.001f;
  normal->AddChild(sw);
  sw->InsertChild(&in, 1);
  sw->InsertChild(&out, 0);
  BoneMask mask;
  BoneMask::Make(6, false, &mask);
  // Bone 2 is inside the switch's mask and so comes from its inside child. Bone 0, asked for
  // further down, is outside the mask and comes from the other child.
  mask.Set(b);
  sw->SetMask(mask, 0.0f, 1.0f);
  {
    omAnimNodeSet set;
    normal->CollectContributors(set, b);
    EXPECT_EQ(set.Count(), 4u);  // normal, n1, the switch, its inside child
    EXPECT_TRUE(set.Contains(&in));
    EXPECT_FALSE(set.Contains(&out));
    EXPECT_FALSE(set.Contains(&n2));
  }
  {
    // A node reached twice is listed once; a node dying while listed reads
    // empty.
    omAnimNodeSet set;
    normal->CollectContributors(set, 0);
    // Insert reports false for a node already listed, which is how a walk can tell that it has
    // been here before.
    EXPECT_FALSE(set.Insert(&n1));
    EXPECT_TRUE(set.Contains(&out));
  }
  for (omAnimNode* node : std::initializer_list<omAnimNode*>{priority, leftover, normal, sw}) node->DetachChildren();
  instance->PruneFinishedSources(true);
}

TEST_F(AnimGraph, PhaseAndUnbindReachChildrenByEachKindsRule) {
  // Notes the calls that reach a child and passes nothing on, so the number of entries is the
  // number of calls forwarded by the parent.
  class Recorder : public FixtureNode {
   public:
    using FixtureNode::FixtureNode;
    void SetPhase(float phase, bool) override { phases.push_back(phase); }
    void SetPhaseRate(float rate, bool) override { rates.push_back(rate); }
    void Unbind(bool) override { ++unbinds; }
    std::vector<float> phases, rates;
    int unbinds = 0;
  };
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  struct Case {
    uint32_t kind;
    bool phaseAlways;
    bool unbindAlways;
  };
  // The two flags tell whether a kind forwards a call when its last argument is false. With true,
  // each listed kind forwards it. Pose and emitter nodes pass on both sorts of call regardless, a
  // cache node only the phase and rate, a hook only the unbind.
  const Case cases[] = {
      {kAnimPoseNode, true, true},
      {kAnimCacheNode, true, false},
      {kAnimIKNode, false, false},
      {kAnimHookNode, false, true},
      {kAnimPhysicsNode, false, false},
      {kAnimIKEmitterNode, true, true},
      {kAnimSwitchNode, false, false},
      {kAnimNormalBlendNode, false, false},
      {kAnimAdditiveBlendNode, false, false},
      {kAnimPriorityBlendNode, false, false},
      {kAnimLeftoverBlendNode, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(omAnimNodeKindName(c.kind));
    omAnimNode* node = Make(*instance, c.kind);
    // A fresh recorder for each kind, so its counts start at zero. It dies at the end of the pass,
    // which is why the node is detached from it there.
    Recorder recorder(instance.get(), {});
    ASSERT_TRUE(node->AddChild(&recorder));
    node->SetPhase(0.25f, false);
    node->SetPhaseRate(2.0f, false);
    node->Unbind(false);
    EXPECT_EQ(recorder.phases.size(), c.phaseAlways ? 1u : 0u);
    EXPECT_EQ(recorder.rates.size(), c.phaseAlways ? 1u : 0u);
    EXPECT_EQ(recorder.unbinds, c.unbindAlways ? 1 : 0);
    node->SetPhase(0.5f, true);
    node->SetPhaseRate(3.0f, true);
    node->Unbind(true);
    ASSERT_FALSE(recorder.phases.empty());
    EXPECT_EQ(recorder.phases.back(), 0.5f);
    EXPECT_EQ(recorder.rates.back(), 3.0f);
    // The forced call adds one to what the unforced call left: kinds that forward regardless reach
    // 2, the others 1.
    EXPECT_EQ(recorder.unbinds, c.unbindAlways ? 2 : 1);
    node->DetachChildren();
  }
  instance->PruneFinishedSources(true);
}

TEST_F(AnimGraph, ReadinessPerKind) {
  class Waiting : public FixtureNode {
   public:
    using FixtureNode::FixtureNode;
    bool IsReady() override { return false; }
  };
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  Waiting waiting(instance.get(), {});
  FixtureNode ready(instance.get(), {});
  omAnimNode* hook = Make(*instance, kAnimHookNode);
  omAnimNode* normal = Make(*instance, kAnimNormalBlendNode);
  omAnimNode* additive = Make(*instance, kAnimAdditiveBlendNode);
  omAnimNode* sw = Make(*instance, kAnimSwitchNode);
  // Without children the kinds differ: a hook is not ready, while a blend and a switch have
  // nothing to wait for and are.
  EXPECT_FALSE(hook->IsReady());
  EXPECT_TRUE(normal->IsReady());
  EXPECT_TRUE(sw->IsReady());
  hook->AddChild(&ready);
  EXPECT_TRUE(hook->IsReady());
  normal->AddChild(&ready);
  normal->AddChild(&waiting);
  EXPECT_TRUE(normal->IsReady());  // only the first input is asked
  // Putting the waiting node in front makes it the first input, the one a normal blend asks.
  normal->InsertChild(&waiting, 0);
  EXPECT_FALSE(normal->IsReady());
  // Added without an index, the waiting node is a plain input and not the base, so it does not
  // hold up the additive blend.
  additive->AddChild(&waiting);
  EXPECT_TRUE(additive->IsReady());
  sw->InsertChild(&ready, 1);
  EXPECT_TRUE(sw->IsReady());
  // A switch needs both of its children ready, so one waiting child is enough to hold it up.
  sw->InsertChild(&waiting, 0);
  EXPECT_FALSE(sw->IsReady());
  for (omAnimNode* node : {hook, normal, additive, sw}) node->DetachChildren();
  instance->PruneFinishedSources(true);
}

TEST_F(AnimGraph, RootMotionIsWeightedByEachKindsRule) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  struct Input {
    uint16_t priority;
    float w1;
    float motion;
  };
  struct Case {
    uint32_t kind;
    std::vector<Input> inputs;
    float expected;
  };
  // Priority blends average the highest group that has any weight: (0.5*2 + 1.5*4) / 2 = 3.5, and
  // a group of weight 0 gives way to the next. Leftover blends hand the rest down: 0.6*1 + 0.4*10
  // = 4.6. A group whose weights exceed 1 is scaled to 1, so two full inputs of 1 and 3 give 2 and
  // leave nothing. An additive blend adds its inputs to the base: 1 + 0.5*2 = 2.
  const Case cases[] = {
      // remaining 1: 0.7, then 0.5 whole (not clipped to what is left)
      {kAnimNormalBlendNode, {{0, 0.7f, 1}, {0, 0.5f, 10}}, 5.7f},
      {kAnimNormalBlendNode, {{0, 1.0f, 1}, {0, 0.5f, 10}}, 1.0f},
      // the first input is the base here only through InsertChild 0
      {kAnimAdditiveBlendNode, {{0, 1.0f, 1}, {0, 0.5f, 2}}, 2.0f},
      {kAnimPriorityBlendNode, {{5, 0.5f, 2}, {5, 1.5f, 4}, {3, 1.0f, 100}}, 3.5f},
      {kAnimPriorityBlendNode, {{5, 0.0f, 2}, {3, 1.0f, 100}}, 100.0f},
      {kAnimLeftoverBlendNode, {{10, 0.6f, 1}, {5, 1.0f, 10}}, 4.6f},
      {kAnimLeftoverBlendNode, {{10, 1.0f, 1}, {10, 1.0f, 3}, {5, 1.0f, 10}}, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << omAnimNodeKindName(c.kind) << " " << c.expected);
    instance->BeginChanges();
    auto* blend = static_cast<omAnimBlendNode*>(Make(*instance, c.kind));
    std::vector<std::unique_ptr<FixtureNode>> inputs;
    for (const Input& in : c.inputs) {
      inputs.push_back(std::make_unique<FixtureNode>(instance.get(), Bones{}));
      inputs.back()->motion = in.motion;
      // Inserting at the current count appends, so the inputs keep the order of the table.
      ASSERT_TRUE(blend->InsertChild(inputs.back().get(), blend->GetChildCount()));
      BlendInputLink* link = blend->FindInputLink(inputs.back().get());
      link->priority = in.priority;
      link->w1 = in.w1;
    }
    if (c.kind == kAnimAdditiveBlendNode) static_cast<AdditiveBlendNode*>(blend)->base = blend->inputs[0];
    float accumulator[4] = {};
    // With a weight of 1 the accumulator holds the blend's own result. The prediction below must
    // follow the same weighting, so both are checked against one expected value.
    blend->AccumulateRootMotion(1.0f, accumulator);
    EXPECT_NEAR(accumulator[0], c.expected, 1e-5f);
    float predicted[4];
    EXPECT_TRUE(blend->PredictRootMotion(predicted, 0.1f));
    EXPECT_NEAR(predicted[0], c.expected, 1e-5f);
    blend->DetachChildren();
    // The blend was never given a parent, so nothing would release it. Marking it dead by hand
    // lets the close remove it before the next kind is made.
    blend->MarkDead();
    instance->PruneFinishedSources(true);
  }
}

TEST_F(AnimGraph, SwitchesMixRootMotionAndTheRootGathersTheHierarchy) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  FixtureNode outside(instance.get(), {});
  FixtureNode inside(instance.get(), {});
  outside.motion = 4.0f;
  inside.motion = 8.0f;
  instance->BeginChanges();
  auto* sw = static_cast<SwitchNode*>(Make(*instance, kAnimSwitchNode));
  omAnimNode* hook = Make(*instance, kAnimHookNode);
  instance->Root()->AddChild(hook);
  hook->AddChild(sw);
  sw->InsertChild(&outside, 0);
  sw->InsertChild(&inside, 1);
  BoneMask mask;
  BoneMask::Make(6, false, &mask);
  // The second argument mixes root motion as a whole and does not depend on the bones: the mask is
  // empty here, yet the inside child still gets a quarter.
  sw->SetMask(mask, 0.25f, 1.0f);
  instance->PruneFinishedSources(true);
  instance->rootMotion[0] = 1.0f;  // accumulated by nodes since the last gather
  float motion[4];
  instance->GatherRootMotion(motion);
  // What the nodes left in rootMotion comes on top of the mix: 1 + 3 + 2 = 6. The gather then
  // clears it, so the same motion is not taken twice. The prediction that follows leaves it out
  // and gives 5.
  EXPECT_FLOAT_EQ(motion[0], 1.0f + 0.75f * 4.0f + 0.25f * 8.0f);
  EXPECT_EQ(instance->rootMotion[0], 0.0f);
  float predicted[4];
  EXPECT_TRUE(instance->Root()->PredictRootMotion(predicted, 0.1f));
  EXPECT_FLOAT_EQ(predicted[0], 5.0f);
  // A switch can predict only if the children it mixes can, so one failure makes the whole
  // prediction fail.
  inside.predicts = false;
  EXPECT_FALSE(sw->PredictRootMotion(predicted, 0.1f));

  // Without a child: the IK kinds and an unbound leaf cannot predict.
  instance->BeginChanges();
  struct Case {
    uint32_t kind;
    bool predicts;
  };
  for (const Case c : {Case{kAnimPoseNode, true}, Case{kAnimHookNode, true}, Case{kAnimIKNode, false},
                       Case{kAnimIKEmitterNode, false}, Case{kAnimLeafNode, false}}) {
    SCOPED_TRACE(omAnimNodeKindName(c.kind));
    // Filled with nines to show that the output is zeroed even when the node reports that it
    // cannot predict.
    float out[4] = {9, 9, 9, 9};
    EXPECT_EQ(Make(*instance, c.kind)->PredictRootMotion(out, 0.1f), c.predicts);
    EXPECT_EQ(out[0], 0.0f);
  }
  sw->DetachChildren();
  instance->PruneFinishedSources(true);
}

// --- The advance -----------------------------------------------------------------------

TEST_F(AnimGraph, PhaseChannelsStepWrapAndClamp) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  struct Case {
    float phase;
    float length;
    uint32_t flags;
    uint32_t target;
    float delta;
    float expected;
  };
  // The step is rate times time over length: 3 * 0.1 / 1 = 0.3. From 0.9 that gives 1.2, which
  // wraps to 0.2 or stops at 1 when clamped. A length of 0 gives a step of 0 instead of a division
  // by zero. The delta stays at -1 in the rows where the channel is not touched.
  const Case cases[] = {
      {0.9f, 1.0f, 0, 1, 0.3f, 0.2f},                               // wraps
      {0.9f, 1.0f, omAnimPhaseChannel::kClamp, 1, 0.3f, 1.0f},      // clamps
      {0.9f, 1.0f, omAnimPhaseChannel::kReversed, 1, 0.3f, 0.2f},   // the flip is the frame conversion's
      {0.5f, 0.0f, 0, 1, 0.0f, 0.5f},                               // no length: no step
      {0.5f, 1.0f, omAnimPhaseChannel::kPaused, 1, -1.0f, 0.5f},    // paused: untouched
      {0.5f, 1.0f, omAnimPhaseChannel::kPhaseSet, 0, -1.0f, 0.5f},  // no user: not stepped
  };
  for (const Case& c : cases) {
    omAnimPhaseChannel channel;
    channel.phase = c.phase;
    channel.rate = 3.0f;
    channel.length = c.length;
    channel.phaseFlags = c.flags;
    channel.target = c.target;
    // A value that no step here produces, so a channel that was skipped can be told from one that
    // was stepped by 0.
    channel.delta = -1.0f;
    instance->phaseChannels.push_back(channel);
  }
  instance->Advance(0.1f);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const omAnimPhaseChannel& channel = instance->phaseChannels[i];
    EXPECT_NEAR(channel.delta, cases[i].delta, 1e-6f);
    EXPECT_NEAR(channel.phase, cases[i].expected, 1e-6f);
    // Both flags are cleared for each channel, the paused and the unused ones included, so that
    // they do not carry over into the next update.
    EXPECT_EQ(channel.phaseFlags & (omAnimPhaseChannel::kPhaseSet | omAnimPhaseChannel::kStepped), 0u);
  }
}

TEST_F(AnimGraph, TheAdvanceMarksWhatReachesTheRootAndCountsEachLeafOnce) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  omAnimNode* normal = Make(*instance, kAnimNormalBlendNode, "normal");
  omAnimNode* additive = Make(*instance, kAnimAdditiveBlendNode);
  omAnimNode* priority = Make(*instance, kAnimPriorityBlendNode);
  auto* sw = static_cast<SwitchNode*>(Make(*instance, kAnimSwitchNode));
  omAnimNode* heavy = Make(*instance, kAnimLeafNode, "heavy");    // w0 1
  omAnimNode* silent = Make(*instance, kAnimLeafNode, "silent");  // all weights 0
  omAnimNode* floats = Make(*instance, kAnimLeafNode, "floats");  // w0 0, w2 0.5
  omAnimNode* edge = Make(*instance, kAnimLeafNode, "edge");      // w0 exactly 0.001 under the additive
  omAnimNode* top = Make(*instance, kAnimLeafNode, "top");        // priority 5
  omAnimNode* low = Make(*instance, kAnimLeafNode, "low");        // priority 3
  omAnimNode* inside = Make(*instance, kAnimLeafNode, "inside");  // the switch's empty mask
  omAnimNode* follower = Make(*instance, kAnimPoseNode, "follower");
  omAnimNode* pending = Make(*instance, kAnimLeafNode, "pending");
  instance->Root()->AddChild(normal);
  for (omAnimNode* n : {heavy, silent, floats, additive, priority, static_cast<omAnimNode*>(sw)}) normal->AddChild(n);
  auto link = [](omAnimNode* parent, omAnimNode* child) {
    return static_cast<omAnimBlendNode*>(parent)->FindInputLink(child);
  };
  // Neither its w0 nor its w2 is above zero, and that is enough to leave this leaf unmarked; w1 is
  // not touched here and does not bring it back. The next input shows that w2 alone is enough to
  // be marked.
  link(normal, silent)->w0 = 0.0f;
  link(normal, silent)->w2 = 0.0f;
  link(normal, floats)->w0 = 0.0f;
  link(normal, floats)->w2 = 0.5f;
  additive->AddChild(edge);
  additive->AddChild(heavy);  // shared: counted once
  // An additive blend still marks an input at exactly 0.001, the weight at which a normal blend
  // already drops one.
  link(additive, edge)->w0 = 0.001f;
  link(additive, edge)->w2 = 0.0f;
  priority->AddChild(low);
  priority->AddChild(top);
  // The leaf of priority 5 has full weight and takes everything, so the one of priority 3 is not
  // reached, although it was added first.
  link(priority, top)->priority = 5;
  link(priority, low)->priority = 3;
  sw->InsertChild(inside, 1);
  instance->PruneFinishedSources(true);
  // A follower is marked because the node it is paired with is, without being a child of anything
  // here. The pending node is in no graph at all and is marked from its list, which the advance
  // then empties.
  instance->followerPairs.emplace_back(normal, follower);
  instance->pendingMarks.push_back(pending);

  auto* root = static_cast<PoseNode*>(instance->Root());
  // Both states are set to 0 first, so finding 2 afterwards proves that the advance wrote them and
  // that they are not left over from creation.
  root->state = 0;
  instance->channelState = 0;
  instance->Advance(0.1f);
  // Read after the advance, since the advance moves the id on. A node counts as marked in this
  // update when its own last id equals it.
  const uint32_t id = instance->activeCounts[omAnimInstance::kUpdateId];
  struct Expect {
    omAnimNode* node;
    bool marked;
  };
  const Expect expected[] = {{normal, true},   {heavy, true},   {silent, false},  {floats, true},
                             {additive, true}, {edge, true},    {priority, true}, {top, true},
                             {low, false},     {inside, false}, {follower, true}, {pending, true}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.node->name.Text());
    EXPECT_EQ(e.node->lastUpdateId == id, e.marked);
  }
  // heavy, floats, edge and top; the pending leaf's count went to a copy.
  EXPECT_EQ(instance->activeCounts[omAnimInstance::kActiveLeaves], 4u);
  EXPECT_EQ(instance->channelState, 2u);
  EXPECT_EQ(root->state, 2u);
  EXPECT_TRUE(instance->pendingMarks.empty());
  instance.reset();
}

TEST_F(AnimGraph, APoseNodeMarksTheBonesItFillsAsWrittenAndValidUntilTheNextUpdate) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  omAnimNode* hook = Make(*instance, kAnimHookNode, "hook");
  // Stays without child and parent, to show that filling such a node makes no bone valid.
  auto* childless = static_cast<PoseNode*>(Make(*instance, kAnimPoseNode, "childless"));
  // The hook has nothing below it, yet it is a child, and that is enough for the root to evaluate
  // the bones asked for.
  instance->Root()->AddChild(hook);
  instance->PruneFinishedSources(true);
  auto* root = static_cast<PoseNode*>(instance->Root());
  auto request = [](std::initializer_list<uint32_t> bones) {
    BoneMask mask;
    BoneMask::Make(6, false, &mask);
    for (uint32_t b : bones) mask.Set(b);
    return mask;
  };
  // Construction leaves nothing written or valid.
  EXPECT_EQ(Bits(root->Pose().writtenBones), Bones{});
  EXPECT_EQ(Bits(root->Pose().validBones), Bones{});
  EXPECT_EQ(root->Pose().validBones.bitCount, 6u);

  struct Step {
    std::initializer_list<uint32_t> requested;
    bool advanceFirst;
    Bones expected;
  };
  const Step steps[] = {
      {{1, 3}, false, {1, 3}},     // a first request
      {{3, 4}, false, {1, 3, 4}},  // a second one adds only its new bones
      {{0}, true, {0}},            // the update's reset forgets the last update's bones
  };
  for (const Step& step : steps) {
    if (step.advanceFirst) instance->Advance(0.1f);
    // Fill works on top of what this update has already computed. After bones 1 and 3, a request
    // for 3 and 4 adds only 4. Only the advance clears the record, so without it the third step
    // would still show the earlier bones.
    root->Fill(request(step.requested));
    EXPECT_EQ(Bits(root->Pose().writtenBones), step.expected);
    EXPECT_EQ(Bits(root->Pose().validBones), step.expected);
    EXPECT_EQ(Bits(root->computedBones), step.expected);
  }
  instance->Advance(0.1f);
  EXPECT_EQ(Bits(root->Pose().writtenBones), Bones{});
  EXPECT_EQ(Bits(root->Pose().validBones), Bones{});
  EXPECT_EQ(root->state, 2u);

  // Without a child nothing is evaluated, so nothing becomes valid.
  childless->Fill(request({0, 1, 2}));
  EXPECT_EQ(Bits(childless->Pose().validBones), Bones{});
  EXPECT_EQ(Bits(childless->Pose().writtenBones), Bones{});
  instance.reset();
}

// --- Masks -------------------------------------------------------------------------------

TEST_F(AnimGraph, MasksAreComputedOncePerBracketAndCombinedByKind) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  FixtureNode legs(instance.get(), {0, 1, 2}, {0});
  FixtureNode arms(instance.get(), {3, 4}, {1});
  FixtureNode head(instance.get(), {5});
  instance->BeginChanges();
  auto* priority = static_cast<PriorityBlendNode*>(Make(*instance, kAnimPriorityBlendNode));
  auto* sw = static_cast<SwitchNode*>(Make(*instance, kAnimSwitchNode));
  auto* normal = static_cast<NormalBlendNode*>(Make(*instance, kAnimNormalBlendNode));
  auto* pose = static_cast<PoseNode*>(instance->Root());
  pose->AddChild(normal);
  normal->AddChild(priority);
  normal->AddChild(sw);
  priority->AddChild(&legs);
  priority->AddChild(&arms);
  priority->AddChild(&head);
  priority->FindInputLink(&legs)->priority = 1;
  priority->FindInputLink(&arms)->priority = 7;
  priority->FindInputLink(&head)->priority = 3;
  // Legs now hangs under two parents, so its masks are wanted twice in one computation; the count
  // checked after the close must still be 1.
  sw->InsertChild(&legs, 1);  // shared with the priority blend
  sw->InsertChild(&head, 0);
  BoneMask mask;
  BoneMask::Make(6, false, &mask);
  mask.Set(0);
  mask.Set(5);
  sw->SetMask(mask, 0.5f, 0.0f);
  pose->boneMask.Clear(4);
  // The outermost close computes the masks, so weights, priorities and switch masks must be set
  // before it for the checks below to see them.
  instance->PruneFinishedSources(true);

  // The pose node drops bone 4; the switch takes bone 0 from legs and none
  // from head (5 is inside the mask), and only the outside channels.
  EXPECT_EQ(Bits(instance->GraphBones()), (Bones{0, 1, 2, 3, 5}));
  EXPECT_EQ(Bits(instance->GraphChannels()), (Bones{0, 1}));
  EXPECT_EQ(legs.maskComputations, 1);
  // Sorted highest first; exclusions are the complements.
  ASSERT_EQ(priority->inputs.Count(), 3u);
  // The inputs were added as legs, arms, head with priorities 1, 7 and 3. The close sorts the list
  // itself, so positions from before it no longer hold, and FindInputLink is the way to find an
  // input again.
  EXPECT_EQ(priority->inputs[0]->node, &arms);
  EXPECT_EQ(priority->inputs[1]->node, &head);
  EXPECT_EQ(priority->inputs[2]->node, &legs);
  EXPECT_EQ(Bits(priority->inputs[0]->excludedBones), (Bones{0, 1, 2, 5}));
  EXPECT_EQ(Bits(priority->inputs[0]->excludedChannels), (Bones{0}));
  EXPECT_EQ(priority->inputs[0]->active, 1);

  // A switch mask of every bone: bones from inside only, channels from
  // inside with channelBlend 1.
  instance->BeginChanges();
  // A mask index of -1 marks a node as not computed yet. It must be reset before a new scratch is
  // used, or the node would pass for computed.
  for (FixtureNode* node : {&legs, &arms, &head}) node->maskIndex = -1;  // not among the instance's nodes
  BoneMask all;
  BoneMask::Make(6, true, &all);
  sw->SetMask(all, 0.0f, 1.0f);
  EXPECT_EQ(sw->maskAll, 1);
  EXPECT_EQ(sw->maskEmpty, 0);
  BoneMask bones;
  BoneMask channels;
  omAnimMaskScratch scratch;
  sw->ComputeMasks(bones, channels, scratch);
  EXPECT_EQ(Bits(bones), (Bones{0, 1, 2}));
  EXPECT_EQ(Bits(channels), (Bones{0}));
  // A second call with the same scratch must find the stored results and add no entry.
  sw->ComputeMasks(bones, channels, scratch);
  EXPECT_EQ(scratch.entries.size(), 3u);  // legs, head and the switch, once each
  priority->DetachChildren();
  sw->DetachChildren();
  instance->PruneFinishedSources(true);
}

// Each kind hands a bone's weight down by its rule, and every PhysicsNode
// keeps the part that reaches it (-1: never called).
TEST_F(AnimGraph, BoneWeightsReachThePhysicsNodesByEachKindsRule) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  struct Input {
    float w0;
    uint16_t priority;
    bool active;
    bool excluded;
  };
  struct Case {
    const char* what;
    uint32_t kind;
    std::vector<Input> inputs;
    std::vector<float> expected;
  };
  // The expected values are shares of the weight given to the blend, and -1 means that the child
  // is not called at all. Normal and additive blends skip an input without calling it; priority
  // and leftover blends call it with 0. Two inputs of 0.8 in one leftover group sum to 1.6 and are
  // scaled to 0.5 each. The first normal row shows that this kind ignores the exclusion mask.
  const Case cases[] = {
      {"normal: active inputs above 0.001",
       kAnimNormalBlendNode,
       {{0.5f, 0, true, true}, {0.3f, 0, false, false}, {0.0005f, 0, true, false}},
       {0.5f, -1, -1}},
      {"additive: the base alone",
       kAnimAdditiveBlendNode,
       {{0.7f, 0, true, false}, {0.4f, 0, true, false}},
       {0.7f, -1}},
      {"additive: an excluded base", kAnimAdditiveBlendNode, {{0.7f, 0, true, true}, {0.4f, 0, true, false}}, {0, -1}},
      {"priority: the highest group",
       kAnimPriorityBlendNode,
       {{0.6f, 5, true, false}, {0.3f, 5, true, false}, {1, 3, true, false}},
       {0.6f, 0.3f, 0}},
      {"priority: an excluded link gives way",
       kAnimPriorityBlendNode,
       {{0.6f, 5, true, true}, {1, 3, true, false}},
       {0, 1}},
      {"leftover: the rest to the lower group",
       kAnimLeftoverBlendNode,
       {{0.6f, 5, true, false}, {1, 3, true, false}},
       {0.6f, 0.4f}},
      {"leftover: a group over 1 scaled, nothing left",
       kAnimLeftoverBlendNode,
       {{0.8f, 5, true, false}, {0.8f, 5, true, false}, {1, 3, true, false}},
       {0.5f, 0.5f, 0}},
      {"leftover: an inactive link counts 0",
       kAnimLeftoverBlendNode,
       {{0.6f, 5, false, false}, {1, 3, true, false}},
       {0, 1}},
  };
  const uint32_t bone = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* blend = static_cast<omAnimBlendNode*>(Make(*instance, c.kind, "blend"));
    std::vector<PhysicsNode*> bodies;
    for (uint32_t i = 0; i < c.inputs.size(); ++i) {
      bodies.push_back(static_cast<PhysicsNode*>(Make(*instance, kAnimPhysicsNode, "body")));
      ASSERT_TRUE(blend->InsertChild(bodies.back(), i));
      BlendInputLink* link = blend->FindInputLink(bodies.back());
      link->w0 = c.inputs[i].w0;
      link->priority = c.inputs[i].priority;
      link->active = c.inputs[i].active ? 1 : 0;
      if (c.inputs[i].excluded) link->excludedBones.Set(bone);
      // Puts a mark in the slot before the blend runs, so that being given 0 can be told from not
      // being called.
      bodies.back()->SetBoneWeight(bone, -1.0f);
    }
    blend->SetBoneWeight(bone, 0.5f);
    for (uint32_t i = 0; i < bodies.size(); ++i) {
      const float expected = c.expected[i] < 0 ? -1.0f : 0.5f * c.expected[i];
      EXPECT_NEAR(bodies[i]->boneWeights[bone], expected, 1e-6f) << i;
    }
  }

  // A switch by its mask; single-child kinds pass the weight on unchanged,
  // and a bone past the skeleton's does nothing at all.
  auto* sw = static_cast<SwitchNode*>(Make(*instance, kAnimSwitchNode, "switch"));
  omAnimNode* hook = Make(*instance, kAnimHookNode, "hook");
  auto* outside = static_cast<PhysicsNode*>(Make(*instance, kAnimPhysicsNode, "outside"));
  auto* inside = static_cast<PhysicsNode*>(Make(*instance, kAnimPhysicsNode, "inside"));
  auto* below = static_cast<PhysicsNode*>(Make(*instance, kAnimPhysicsNode, "below"));
  sw->InsertChild(outside, 0);
  sw->InsertChild(hook, 1);
  hook->AddChild(inside);
  inside->AddChild(below);
  BoneMask mask;
  BoneMask::Make(6, false, &mask);
  mask.Set(1);
  sw->SetMask(mask, 0.0f, 1.0f);
  // Bone 1 is in the mask, so its weight goes through the hook to the inside node and on to the
  // one below. Bone 0 is not, and goes to the outside node.
  sw->SetBoneWeight(1, 0.5f);
  sw->SetBoneWeight(0, 0.25f);
  EXPECT_EQ(inside->boneWeights[1], 0.5f);
  EXPECT_EQ(below->boneWeights[1], 0.5f);
  EXPECT_EQ(outside->boneWeights[1], 0.0f);
  EXPECT_EQ(outside->boneWeights[0], 0.25f);
  EXPECT_EQ(inside->boneWeights[0], 0.0f);
  ASSERT_EQ(inside->boneWeights.size(), 6u);
  // Index 6 is one past the last bone. The call must neither write nor pass the weight on, so the
  // node below keeps its six values.
  inside->SetBoneWeight(6, 1.0f);
  EXPECT_EQ(below->boneWeights, std::vector<float>({0, 0.5f, 0, 0, 0, 0}));
  instance->PruneFinishedSources(true);
}

// A PhysicsNode's root motion: the override definition's step since the
// last post-physics update, turned into the owner's frame, the turn reduced
// to one revolution (ties to even), zero when not finite or without a
// definition; computed once per update and not added while the owner's
// physics override is set. A destroyed node leaves the physics side's list
// joined. Its masks without a child: bone 0 and the simulated bones.
TEST_F(AnimGraph, PhysicsNodesTakeTheSimulatedStepAndLeaveTheirListWhenTheyGo) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  auto* physics = static_cast<PhysicsNode*>(Make(*instance, kAnimPhysicsNode, "ragdoll"));
  // Rows (0, 1, 0), (1, 0, 0), (0, 0, 1): x and y change places.
  const float transform[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy_n(transform, 16, instance->transform);
  const float pi = 3.14159265f;
  struct Case {
    const char* what;
    bool definition;
    float vector[4];
    float taken[4];
    uint32_t physicsOverride;
    float expected[4];
  };
  // The difference is taken first and turned afterwards: (1, 2, 3) less (1, 1, 1) is (0, 1, 2),
  // which becomes (1, 0, 2). A turn of 3 pi is one and a half revolutions; the tie rounds to 2, so
  // 4 pi comes off and -pi is left.
  const Case cases[] = {
      {"no definition", false, {1, 2, 3, 0.5f}, {}, 0, {0, 0, 0, 0}},
      {"the step in the owner's frame", true, {1, 2, 3, 0.5f}, {}, 0, {2, 1, 3, 0.5f}},
      {"less what the last update took", true, {1, 2, 3, 0.5f}, {1, 1, 1, 0.25f}, 0, {1, 0, 2, 0.25f}},
      {"a turn reduced to one revolution", true, {0, 0, 0, 7}, {}, 0, {0, 0, 0, 7 - 2 * pi}},
      {"a half revolution rounds to even", true, {0, 0, 0, 3 * pi}, {}, 0, {0, 0, 0, -pi}},
      {"not finite", true, {std::nanf(""), 0, 0, 0}, {}, 0, {0, 0, 0, 0}},
      {"the physics override set", true, {1, 2, 3, 0.5f}, {}, 1, {0, 0, 0, 0}},
  };
  omAnimBoneOverride definition;
  BoneMask::Make(6, false, &definition.simulatedBones);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::copy_n(c.vector, 4, definition.motionVector);
    std::copy_n(c.taken, 4, instance->overrideVector);
    instance->boneOverride = c.definition ? &definition : nullptr;
    instance->physicsOverride = c.physicsOverride;
    // The step is computed once and kept until this reset. Without it each row would see the
    // result of the first one.
    physics->ResetMotion();
    float accumulator[4] = {};
    physics->AccumulateRootMotion(0.5f, accumulator);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(accumulator[i], 0.5f * c.expected[i], 1e-5f) << i;
    float predicted[4] = {9, 9, 9, 9};
    // The prediction succeeds only while the physics override is set, but the output is cleared in
    // both cases.
    EXPECT_EQ(physics->PredictRootMotion(predicted, 0.1f), c.physicsOverride != 0);
    EXPECT_EQ(predicted[0], 0.0f);
  }

  // Once per update: a later step counts from the next reset on.
  instance->boneOverride = &definition;
  instance->physicsOverride = 0;
  std::fill_n(instance->overrideVector, 4, 0.0f);
  std::copy_n(std::array<float, 4>{1, 0, 0, 0}.data(), 4, definition.motionVector);
  physics->ResetMotion();
  float first[4] = {};
  physics->AccumulateRootMotion(1.0f, first);
  // Changes the source without a reset, so the second call must still return the first result.
  // Component 1 is the one compared, because the transform moves x into y.
  definition.motionVector[0] = 5;
  float again[4] = {};
  physics->AccumulateRootMotion(1.0f, again);
  EXPECT_EQ(again[1], first[1]);
  physics->ResetMotion();
  float next[4] = {};
  physics->AccumulateRootMotion(1.0f, next);
  EXPECT_EQ(next[1], 5.0f);

  // The physics side's list: a node destroyed in the middle leaves it
  // joined.
  omAnimPhysicsLink* head = nullptr;
  std::vector<PhysicsNode*> listed;
  // Taken straight from the pool, so these nodes are not in the instance's list and the test
  // deletes them itself.
  for (int i = 0; i < 3; ++i)
    listed.push_back(static_cast<PhysicsNode*>(omAnimNodePools::CreateNode(kAnimPhysicsNode, instance.get())));
  // Pushes to the front from last to first, so the list reads 0, 1, 2. Each back link holds the
  // address of the pointer that names the entry, either head or the next field before it, so an
  // entry can leave without a search. The old head's back link must be moved before head changes.
  for (int i = 2; i >= 0; --i) {
    omAnimPhysicsLink& link = listed[i]->physicsLink;
    EXPECT_EQ(link.node, listed[i]);
    link.next = head;
    link.backLink = &head;
    if (head != nullptr) head->backLink = &link.next;
    head = &link;
  }
  // The middle node writes its successor through its back link and gives the successor that same
  // back link. The first one, deleted below, goes through the same steps and changes head itself.
  delete listed[1];
  ASSERT_EQ(head, &listed[0]->physicsLink);
  EXPECT_EQ(head->next, &listed[2]->physicsLink);
  EXPECT_EQ(listed[2]->physicsLink.backLink, &listed[0]->physicsLink.next);
  delete listed[0];
  EXPECT_EQ(head, &listed[2]->physicsLink);
  EXPECT_EQ(listed[2]->physicsLink.backLink, &head);
  delete listed[2];
  EXPECT_EQ(head, nullptr);

  definition.simulatedBones.Set(2);
  definition.simulatedBones.Set(4);
  BoneMask bones;
  BoneMask channels;
  omAnimMaskScratch scratch;
  physics->ComputeMasks(bones, channels, scratch);
  EXPECT_EQ(Bits(bones), (Bones{0, 2, 4}));
  EXPECT_FALSE(channels.Any());
  // The instance only borrows the definition, which is a local of this test and is destroyed
  // before the instance, so the pointer is cleared first.
  instance->boneOverride = nullptr;
  instance->PruneFinishedSources(true);
}

// An IKNode's bone mask gains the bones it drives through controllers; with
// useChildMasks cleared only those. Its target pose is one follower pair of
// the owner's, replaced by a new one and gone with the node.
TEST_F(AnimGraph, IKNodesMaskTheirDrivenBonesAndKeepOneFollowerPairForTheirTargetPose) {
  // Its Apply does nothing, since only the presence of a controller on a bone counts for the
  // masks.
  struct Controller : IKBoneController {
    void Apply(float*, const float*) override {}
  } controller;
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  instance->BeginChanges();
  auto* ik = static_cast<IKNode*>(Make(*instance, kAnimIKNode, "ik"));
  FixtureNode child(instance.get(), {0, 1}, {0});
  ik->AddChild(&child);
  ik->SetBoneController(4, &controller);
  ik->SetBoneController(6, &controller);  // past the skeleton's bones: ignored
  // The list grows just far enough for the highest bone set: bone 4 needs five entries. The
  // ignored call for bone 6 must not lengthen it.
  EXPECT_EQ(ik->boneControllers.size(), 5u);
  struct Case {
    uint8_t useChildMasks;
    Bones bones;
    Bones channels;
  };
  // With the flag set, the child's bones 0 and 1 join the driven bone 4 and its channel is passed
  // on. With it cleared, bone 4 is left alone and no channel remains.
  for (const Case& c : {Case{1, {0, 1, 4}, {0}}, Case{0, {4}, {}}}) {
    SCOPED_TRACE(c.useChildMasks);
    ik->useChildMasks = c.useChildMasks;
    // Both nodes go back to not computed, because each pass uses a new scratch.
    ik->maskIndex = -1;
    child.maskIndex = -1;
    BoneMask bones;
    BoneMask channels;
    omAnimMaskScratch scratch;
    ik->ComputeMasks(bones, channels, scratch);
    EXPECT_EQ(Bits(bones), c.bones);
    EXPECT_EQ(Bits(channels), c.channels);
  }

  auto* first = static_cast<PoseNode*>(Make(*instance, kAnimPoseNode, "first"));
  auto* second = static_cast<PoseNode*>(Make(*instance, kAnimPoseNode, "second"));
  using Pairs = std::vector<std::pair<omAnimNode*, omAnimNode*>>;
  ik->SetTargetPose(first);
  EXPECT_EQ(instance->followerPairs, (Pairs{{ik, first}}));
  // The pair is replaced and not added to, or the first pose would go on being marked along with
  // the IK node.
  ik->SetTargetPose(second);
  EXPECT_EQ(instance->followerPairs, (Pairs{{ik, second}}));
  ik->prepared = 1;
  ik->ResetPrepared();
  EXPECT_EQ(ik->prepared, 0);
  // The node needs a parent before it can lose its last one: release works through parent entries,
  // and so far it has none.
  instance->Root()->AddChild(ik);
  instance->Root()->ReleaseChildren();  // the IKNode dies with its last parent
  instance->PruneFinishedSources(true);
  EXPECT_TRUE(instance->followerPairs.empty());
}

TEST_F(AnimGraph, AnInputWithoutBonesBecomesInactiveInAPriorityBlend) {
  std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton_, true, false));
  FixtureNode some(instance.get(), {1});
  FixtureNode none(instance.get(), {});
  instance->BeginChanges();
  auto* leftover = static_cast<LeftoverBlendNode*>(Make(*instance, kAnimLeftoverBlendNode));
  omAnimNode* physics = Make(*instance, kAnimPhysicsNode);
  omAnimNode* ik = Make(*instance, kAnimIKNode);
  instance->Root()->AddChild(leftover);
  leftover->AddChild(&some);
  leftover->AddChild(&none);
  leftover->AddChild(physics);
  leftover->AddChild(ik);
  // The same leaf now hangs under the leftover blend and the IK node. Its bone 1 must reach the
  // result through the blend only, since the IK node is told to ignore its child's masks and has
  // no controllers of its own.
  ik->AddChild(&some);
  static_cast<IKNode*>(ik)->useChildMasks = 0;
  instance->PruneFinishedSources(true);
  EXPECT_EQ(leftover->FindInputLink(&some)->active, 1);
  // An input that drives nothing is switched off, and its exclusion mask covers all bones. The
  // value is written by the close, over the 1 that a new input starts with.
  EXPECT_EQ(leftover->FindInputLink(&none)->active, 0);
  EXPECT_TRUE(leftover->FindInputLink(&none)->excludedBones.All());
  // A physics node without a child drives the root bone.
  EXPECT_EQ(Bits(leftover->FindInputLink(physics)->excludedBones), (Bones{1, 2, 3, 4, 5}));
  // An IK node not using its child's masks reports none of them.
  EXPECT_EQ(leftover->FindInputLink(ik)->active, 0);
  // Bone 0 comes from the physics node and bone 1 from the leaf; the two inactive inputs add
  // nothing.
  EXPECT_EQ(Bits(instance->GraphBones()), (Bones{0, 1}));
  // A new bracket for taking the graph apart. The two fixtures are destroyed when the test
  // returns, so both parents let go of them before that.
  instance->BeginChanges();
  leftover->DetachChildren();
  ik->DetachChildren();
  instance->PruneFinishedSources(true);
}

}  // namespace
