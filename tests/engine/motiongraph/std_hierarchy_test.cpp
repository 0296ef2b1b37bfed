/*
 * Builds StdHierarchy trees over a live animation instance and checks their shape, their listeners
 * and their bone weights. Leaves are made through the host interface, attached at a priority, and
 * the tree is then read back from the root down. Changes sit between BeginChanges and
 * PruneFinishedSources(true) on the instance; the fixture's helpers open and close that bracket
 * themselves, while some tests hold one open over several steps. The rebuild test relies instead
 * on the bracket that RequestRebuild opens. Links are bound by address, so a test reserves its
 * vector before it makes the first leaf.
 */
#include "engine/motiongraph/std_hierarchy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_log.h"
#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_instance.h"
#include "engine/motiongraph/motion_graph_runtime.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "tests/engine/motiongraph/motion_graph_anim_fixture.h"
#include "tests/engine/motiongraph/motion_graph_fixture.h"

namespace {

// Holds the hierarchy under test and the links to its leaves. The hierarchy is given a raw pointer
// to the base fixture's instance, so it is built after the base SetUp and destroyed before the
// base TearDown.
class StdHierarchyTest : public AnimInstanceTest {
 protected:
  void SetUp() override {
    AnimInstanceTest::SetUp();
    host = std::make_unique<StdHierarchy>(instance.get(), &context);
  }
  void TearDown() override {
    // Order matters here: the leaf links let go while the hierarchy and the instance both exist,
    // then the hierarchy goes, and last the instance it was built on.
    for (AnimListenerLink& link : nodes) link.Unlink();
    host.reset();
    AnimInstanceTest::TearDown();
  }
  // The activities reach the hierarchy only through the host interface.
  MotionGraphActivityHost& Host() { return *host; }
  // A leaf made through the host, inside a bracket.
  AnimListenerLink& Leaf(const char* name, void* listener = nullptr) {
    // The link is bound at its address inside the vector. Without an earlier reserve, growth here
    // would move links already bound and leave the references returned before dangling.
    nodes.emplace_back();
    instance->BeginChanges();
    EXPECT_TRUE(Host().CreateActivityNode(&nodes.back(), nullptr, oSymbol(oStringA(name)), kAnimLeafNode, listener));
    instance->PruneFinishedSources(true);
    return nodes.back();
  }
  // Opens and closes its own bracket, so the tree is settled on return and can be checked at once.
  // The last argument passes no group parent; the group test fills in a StdHierarchyAttach
  // instead.
  void Attach(AnimListenerLink& out, AnimListenerLink& node, uint32_t priority, bool additive = false) {
    instance->BeginChanges();
    Host().AttachToLayer(&out, node, priority, additive, false, nullptr);
    instance->PruneFinishedSources(true);
  }
  // The chain from the root down as names: a node, then its first input
  // (the base of an additive node), then the input of priority 0.
  std::vector<std::string> Chain() {
    // Follows a single path and ignores the leaves beside it. With layers 0 and 2 it yields the
    // root, additive 2, leftover 2, additive 0 and leftover 0. The lowest leftover node has no
    // input of priority 0, so next stays null and the walk ends.
    std::vector<std::string> out;
    omAnimNode* node = host->Root();
    while (node != nullptr) {
      out.push_back(node->name.Text());
      if (node->Kind() == kAnimHookNode) {
        node = node->GetChild(0);
      } else if (node->Kind() == kAnimAdditiveBlendNode) {
        auto* a = static_cast<AdditiveBlendNode*>(node);
        // An additive node with no base ends the walk here rather than being read through a null
        // link.
        node = a->base != nullptr ? a->base->node : nullptr;
      } else if (node->Kind() == kAnimLeftoverBlendNode) {
        omAnimNode* next = nullptr;
        for (BlendInputLink* input : static_cast<omAnimBlendNode*>(node)->inputs) {
          if (input->priority == 0) {
            // The lower layer must enter at full weight in all three values. How much of it shows
            // is decided by the inputs above it in the leftover node, not by this link.
            EXPECT_EQ(input->w0, 1.0f);
            EXPECT_EQ(input->w1, 1.0f);
            EXPECT_EQ(input->w2, 1.0f);
            next = input->node;
          }
        }
        node = next;
      } else {
        // Any other kind, such as a leaf or a normal blend node, ends the chain.
        node = nullptr;
      }
    }
    return out;
  }

  // Its address is what counts: the hierarchy must hand the same pointer back as its owner
  // context.
  int context = 0;
  std::unique_ptr<StdHierarchy> host;
  // Owns the links behind the references that Leaf returns, so it must not reallocate while a test
  // holds one.
  std::vector<AnimListenerLink> nodes;
};

// Attaches in the order 2, 0, 1, 3, so the new layer lands in turn in an empty tree, at the
// bottom, in the middle and on top. After each step the whole chain is compared, which shows that
// inserting a layer also relinks its neighbours.
TEST_F(StdHierarchyTest, LayersChainSoThatHigherPrioritiesComeFirst) {
  nodes.reserve(8);  // links must not move once bound
  EXPECT_EQ(Host().GetOwnerContext(), &context);
  EXPECT_EQ(Host().GetAnimInstance(), instance.get());
  EXPECT_EQ(Host().GetSkeleton(), skeleton);
  AnimListenerLink root;
  Host().GetRootLink(&root);
  ASSERT_NE(root.Node(), nullptr);
  EXPECT_EQ(root.Node()->Kind(), static_cast<uint32_t>(kAnimHookNode));
  EXPECT_STREQ(root.Node()->name.Text(), "StdHierarchy_Root");

  struct Step {
    uint32_t priority;
    // The complete chain expected after this step, with the layers of the earlier steps included.
    std::vector<std::string> chain;
  };
  const Step steps[] = {
      {2, {"StdHierarchy_Root", "StdHierarchy_AdditiveBlend_2", "StdHierarchy_LeftoverBlend_2"}},
      {0,
       {"StdHierarchy_Root", "StdHierarchy_AdditiveBlend_2", "StdHierarchy_LeftoverBlend_2",
        "StdHierarchy_AdditiveBlend_0", "StdHierarchy_LeftoverBlend_0"}},
      {1,
       {"StdHierarchy_Root", "StdHierarchy_AdditiveBlend_2", "StdHierarchy_LeftoverBlend_2",
        "StdHierarchy_AdditiveBlend_1", "StdHierarchy_LeftoverBlend_1", "StdHierarchy_AdditiveBlend_0",
        "StdHierarchy_LeftoverBlend_0"}},
      {3,
       {"StdHierarchy_Root", "StdHierarchy_AdditiveBlend_3", "StdHierarchy_LeftoverBlend_3",
        "StdHierarchy_AdditiveBlend_2", "StdHierarchy_LeftoverBlend_2", "StdHierarchy_AdditiveBlend_1",
        "StdHierarchy_LeftoverBlend_1", "StdHierarchy_AdditiveBlend_0", "StdHierarchy_LeftoverBlend_0"}},
  };
  std::vector<AnimListenerLink> outs(4);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(steps[i].priority);
    AnimListenerLink& leaf = Leaf(("leaf" + std::to_string(i)).c_str());
    Attach(outs[i], leaf, steps[i].priority);
    EXPECT_EQ(Chain(), steps[i].chain);
    // The caller's link names the leaf's input, at priority 1, in its layer.
    ASSERT_NE(outs[i].Input(), nullptr);
    EXPECT_EQ(outs[i].Input()->node, leaf.Node());
    // Priority 1 puts the leaf above the lower layer, which enters the same leftover node at
    // priority 0.
    EXPECT_EQ(outs[i].Input()->priority, 1u);
    EXPECT_EQ(leaf.Node()->parents[0], host->Layer(steps[i].priority)->leftover.Node());
  }
  // The count is the highest priority in use plus one, here 3 + 1. That it is not the number of
  // attaches shows in the test with priority 255.
  EXPECT_EQ(host->LayerCount(), 4u);

  // An additive attach goes to the additive node, beside its base.
  AnimListenerLink& extra = Leaf("additive");
  AnimListenerLink out;
  Attach(out, extra, 1, true);
  EXPECT_EQ(extra.Node()->parents[0], host->Layer(1)->additive.Node());
  auto* a1 = static_cast<AdditiveBlendNode*>(host->Layer(1)->additive.Node());
  // The additive attach must not displace the base, or everything from this layer's leftover node
  // down would drop out of the tree.
  EXPECT_EQ(a1->base->node, host->Layer(1)->leftover.Node());
  EXPECT_EQ(out.Input()->priority, 1u);
  // The links on the stack let go of their inputs while the nodes they point at still exist.
  for (AnimListenerLink& link : outs) link.Unlink();
  out.Unlink();
  root.Unlink();
}

// Follows one leaf from creation to destruction and checks that its links, its input in the layer
// and its listener entry all disappear together.
TEST_F(StdHierarchyTest, ActivityNodesKeepTheirListenerUntilDestroyed) {
  nodes.reserve(4);
  int listener = 0;
  AnimListenerLink& leaf = Leaf("walk", &listener);
  AnimListenerLink& quiet = Leaf("quiet");
  omAnimNode* node = leaf.Node();
  const MotionGraphListenerLookup* lookup = Host().GetListenerLookup();
  ASSERT_NE(lookup, nullptr);
  EXPECT_EQ(lookup->FindListener(node), &listener);
  // A node made with a null listener looks up as null, the same answer a destroyed node gives
  // further down.
  EXPECT_EQ(lookup->FindListener(quiet.Node()), nullptr);
  AnimListenerLink out;
  Attach(out, leaf, 0);
  ASSERT_EQ(node->parents.Count(), 1u);
  // Kept before the destroy, because the layer is needed afterwards to show that its input for the
  // leaf is gone.
  omAnimNode* layer = node->parents[0];

  instance->BeginChanges();
  // The checks that follow run before the bracket closes: links, layer input and listener entry
  // must be gone at once, not just after the prune.
  Host().DestroyActivityNode(&leaf);
  EXPECT_TRUE(leaf.IsEmpty());  // its links read empty
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(static_cast<omAnimBlendNode*>(layer)->FindInputLink(node), nullptr);
  EXPECT_EQ(lookup->FindListener(node), nullptr);
  instance->PruneFinishedSources(true);

  // A kind outside 1 to 12 makes nothing, and attaching it does nothing.
  AnimListenerLink none;
  EXPECT_FALSE(Host().CreateActivityNode(&none, nullptr, oSymbol(oStringA("x")), 99, &listener));
  EXPECT_TRUE(none.IsEmpty());
  // The empty link must not create layers either. The count stays at 1 from the attach at priority
  // 0; a layer made at 5 would have raised it to 6.
  Attach(out, none, 5);
  EXPECT_EQ(host->LayerCount(), 1u);
}

// 255 is the last priority accepted. The three values above it are all refused, yet one log line
// results, and it names 256, the first one refused.
TEST_F(StdHierarchyTest, PrioritiesAbove255AttachNothingAndAreReportedOnce) {
  struct Case {
    uint32_t priority;
    bool attached;
  };
  const Case cases[] = {{255, true}, {256, false}, {100000, false}, {0xFFFFFFFFu, false}};
  nodes.reserve(8);
  std::vector<AnimListenerLink> outs(4);
  // Drops what was logged so far, so that the line count below covers this loop alone.
  TakeAnimLogLines();
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].priority);
    AnimListenerLink& leaf = Leaf(("p" + std::to_string(i)).c_str());
    Attach(outs[i], leaf, cases[i].priority);
    // A refused attach must leave no trace: the leaf has no parent and the caller's link stays
    // empty.
    EXPECT_EQ(leaf.Node()->parents.Count(), cases[i].attached ? 1u : 0u);
    EXPECT_EQ(outs[i].IsEmpty(), !cases[i].attached);
  }
  // A single attach at 255 gives 255 + 1 layers, and the refused priorities add none.
  EXPECT_EQ(host->LayerCount(), 256u);
  const std::vector<std::string> lines = TakeAnimLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("priority 256 is outside 0-255"), std::string::npos) << lines[0];
  for (AnimListenerLink& link : outs) link.Unlink();
}

TEST_F(StdHierarchyTest, ARebuildOpensOneBracketUntilTheRuntimeClosesIt) {
  // With no rebuild requested there is no bracket to close, and the return value says so.
  EXPECT_FALSE(host->CloseRebuild());
  host->RequestRebuild();
  host->RequestRebuild();  // nothing more
  EXPECT_TRUE(host->RebuildRequested());
  // Nodes made inside the bracket wait for its close.
  nodes.reserve(2);
  nodes.emplace_back();
  // No BeginChanges is needed here, as the bracket opened by RequestRebuild covers both the
  // creation and the destruction.
  ASSERT_TRUE(host->CreateActivityNode(&nodes.back(), nullptr, oSymbol(oStringA("late")), kAnimLeafNode, nullptr));
  host->DestroyActivityNode(&nodes.back());
  EXPECT_TRUE(host->CloseRebuild());  // the one close destroys the dead node
  EXPECT_FALSE(host->RebuildRequested());
  EXPECT_FALSE(host->CloseRebuild());
}

// Here the layer does not simply join the chain under the root. A dummy blend node is made for it
// under the caller's own node, and the next lower layer is fed into that dummy.
TEST_F(StdHierarchyTest, AGroupRequestPutsTheLayerUnderADummyOfTheGroupParent) {
  nodes.reserve(4);
  AnimListenerLink& low = Leaf("low");
  AnimListenerLink lowOut;
  Attach(lowOut, low, 0);
  // The group parent: a normal blend node of the caller's.
  AnimListenerLink parent;
  instance->BeginChanges();
  ASSERT_TRUE(instance->CreateNode(&parent, nullptr, oSymbol(oStringA("group")), kAnimNormalBlendNode));
  // Leaf opens and closes a bracket of its own inside the one opened above, so brackets nest and
  // the outer one stays open for the attach.
  AnimListenerLink& high = Leaf("high");
  StdHierarchyAttach attach;
  AnimListenerLink out, groupOut;
  attach.out = &out;
  attach.node = &high;
  attach.groupParent = &parent;
  // Leaves priority 1 without an attach, so the nearest lower layer checked below is layer 0.
  attach.priority = 2;
  attach.group = true;
  // Receives the link between the dummy and the group parent, while out still receives the leaf's
  // own input.
  attach.groupOut = &groupOut;
  host->AttachToLayer(attach);
  instance->PruneFinishedSources(true);

  const StdHierarchyLayer* layer = host->Layer(2);
  ASSERT_NE(layer, nullptr);
  omAnimNode* dummy = layer->group.Node();
  ASSERT_NE(dummy, nullptr);
  EXPECT_STREQ(dummy->name.Text(), "StdHierarchy_Dummy_2");
  EXPECT_EQ(dummy->Kind(), static_cast<uint32_t>(kAnimNormalBlendNode));
  ASSERT_NE(groupOut.Input(), nullptr);
  EXPECT_EQ(groupOut.Input()->node, dummy);
  EXPECT_NE(static_cast<omAnimBlendNode*>(parent.Node())->FindInputLink(dummy), nullptr);
  // The nearest lower layer's additive node feeds the group.
  EXPECT_NE(static_cast<omAnimBlendNode*>(dummy)->FindInputLink(host->Layer(0)->additive.Node()), nullptr);
  EXPECT_EQ(out.Input()->node, high.Node());
  out.Unlink();
  groupOut.Unlink();
  lowOut.Unlink();
  parent.Unlink();
}

}  // namespace

namespace {

// A started instance hangs its hierarchy under the hook node of its start
// name; the runtime's activities are hosted by that hierarchy.
TEST_F(StdHierarchyTest, AStartedGraphHangsItsRootUnderTheNamedHook) {
  GraphBlock block(1024);
  GraphMaker g(block);
  const uint32_t idle = g.State({g.Activity("Idle")});
  const uint32_t graph = g.Graph();
  (void)idle;
  MotionGraphVariableSet set;
  set.AddStandardVariables();
  set.FinishBuilding();
  AnimListenerLink hook;
  instance->BeginChanges();
  ASSERT_TRUE(instance->CreateNode(&hook, nullptr, oSymbol(oStringA("GraphHook")), kAnimHookNode));
  // The hook is in the instance's tree before any graph starts, and all three rounds below use
  // this same node.
  ASSERT_TRUE(instance->Root()->AddChild(hook.Node()));
  instance->PruneFinishedSources(true);

  struct Case {
    const char* hookName;
    bool attached;
  };
  // An unknown name and a null name are not errors: the hierarchy is still built on the instance,
  // but its root is left without a parent.
  const Case cases[] = {{"GraphHook", true}, {"NoSuchHook", false}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hookName != nullptr ? c.hookName : "no name");
    // Built anew in each round and declared before the graph instance, so it outlives the instance
    // that binds to it.
    MotionGraphDefinition definition(block.At<const MotionGraphData>(graph), &set, 0, nullptr);
    MotionGraphInstance graphInstance(nullptr);
    ASSERT_TRUE(graphInstance.Bind("Hull", nullptr, 0, &set, &definition, nullptr));
    MotionGraphStartArgs args;
    args.hookName = c.hookName;
    args.animation = instance.get();
    graphInstance.Start(args);
    StdHierarchy* hierarchy = graphInstance.Runtime()->Hierarchy();
    ASSERT_NE(hierarchy, nullptr);
    EXPECT_EQ(hierarchy->GetAnimInstance(), instance.get());
    EXPECT_EQ(hook.Node()->GetChild(0) == hierarchy->Root(), c.attached);
    EXPECT_EQ(hierarchy->Root()->parents.Count(), c.attached ? 1u : 0u);
    // Released while the definition and the hook both still exist; the next round starts a new
    // graph against the same hook.
    graphInstance.Release();
  }
  hook.Unlink();
}

}  // namespace

namespace {

// A leaf at priority 1 weighted 0.6 over a leaf at priority 0: the higher
// takes 0.6 of the bone, the lower what is left.
TEST_F(StdHierarchyTest, BoneInfluenceFollowsTheLayersLeftoverRule) {
  nodes.reserve(4);
  AnimListenerLink& high = Leaf("high");
  AnimListenerLink& low = Leaf("low");
  AnimListenerLink& unbound = Leaf("unbound");
  instance->BeginChanges();
  // high and low get an animation, while unbound is left without one and so has no bones to
  // influence.
  ASSERT_EQ(static_cast<LeafNode*>(high.Node())->Setup(anim, LeafParams{}, oSymbol(oStringA("a"))), 1u);
  ASSERT_EQ(static_cast<LeafNode*>(low.Node())->Setup(anim, LeafParams{}, oSymbol(oStringA("b"))), 2u);
  instance->PruneFinishedSources(true);
  AnimListenerLink highOut, lowOut, unboundOut;
  Attach(highOut, high, 1);
  Attach(lowOut, low, 0);
  // unbound shares layer 0 with low. As low is still expected to get the full 0.4, a node without
  // bones must take no share of the weight.
  Attach(unboundOut, unbound, 0);
  // Set after the attach because the input link does not exist before it. With 0.6 used by layer
  // 1, 1 - 0.6 = 0.4 is left for layer 0.
  highOut.Input()->w0 = 0.6f;
  struct Case {
    const char* what;
    AnimListenerLink* node;
    const char* bone;
    float influence;
  };
  const Case cases[] = {
      {"the higher layer", &high, "root", 0.6f},
      {"the lower layer", &low, "root", 0.4f},
      {"a node without bones", &unbound, "root", 0.0f},
      {"a bone the skeleton lacks", &high, "tail", 0.0f},
  };
  const MotionGraphBoneInfluence& influence = *host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tolerance is needed because 1 - 0.6f in floats is not exactly 0.4f.
    EXPECT_NEAR(influence.BoneInfluence(*c.node, c.bone), c.influence, 1e-6f);
  }
  highOut.Unlink();
  lowOut.Unlink();
  unboundOut.Unlink();
}

}  // namespace
