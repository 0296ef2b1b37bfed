/*
 * Checks where motion graph nodes and their arrays get their memory. Nodes are made by name
 * through a registry, asked for their source, and released, while the pool's live count has to
 * follow. The node pool is state shared by all cases, so the fixture stops it before and after
 * each one and the cases start it themselves. The array pools are checked by length, without
 * starting the node pool.
 */
#include "engine/motiongraph/motion_graph_node_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/motiongraph/motion_graph_node.h"
#include "engine/motiongraph/motion_graph_sequence_nodes.h"

namespace {

class MotionGraphNodePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    MotionGraphNodePool::Stop();  // each case starts without a pool
  }
  void TearDown() override {
    MotionGraphNodePool::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  // Takes one reference for the caller, so a single Release gives the node back. A name the
  // registry can't make fails the test and returns null.
  MotionGraphNode* Make(const char* name) {
    MotionGraphNode* node = registry.Create(name);
    EXPECT_NE(node, nullptr) << name;
    if (node != nullptr) node->AddReference();
    return node;
  }
  MotionGraphNodeRegistry registry;
};

TEST_F(MotionGraphNodePoolTest, TheCommonNodeTypesComeFromThePoolAndOthersFromTheHeap) {
  struct Case {
    const char* name;
    bool pooled;
  };
  const Case cases[] = {
      {"MotionGraphEventHandling.EndDecisionScope", true},
      {"MotionGraph.ConstResult", true},
      {"MotionGraph.CutToStateOutput", true},
      {"MotionGraph.StateOutput", true},
      {"MotionGraph.VariableResultBool", true},
      {"MotionGraph.VariableResultEnum", true},
      {"MotionGraphEventHandling.OnEntryBeginDecisionScope", true},
      {"MotionGraphEventHandling.RandomChoiceEndDecisionScope", true},
      {"MotionGraphEventHandling.LinearSequenceEndDecisionScopeBeginDecisionScope", true},
      {"MotionGraphEventHandling.RandomSequenceBeginDecisionScope", true},
      {"MotionGraphActions.ActionHandlerNoDecisionScopes", true},
      {"MotionGraphActions.ActionHandlerWithDecisionScopes", true},
      {"MotionGraph.VariableResultFloat", false},
      {"MotionGraphEventHandling.LinearSequenceEndDecisionScope", false},
  };
  ASSERT_TRUE(MotionGraphNodePool::Start());
  MotionGraphNodePool* pool = MotionGraphNodePool::Get();
  ASSERT_NE(pool, nullptr);
  std::vector<MotionGraphNode*> nodes;
  int64_t pooled = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two of each: distinct objects from the same source.
    MotionGraphNode* a = Make(c.name);
    MotionGraphNode* b = Make(c.name);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // SourceOf gives an index from 0 up for a pooled node and -1 for a heap node.
    EXPECT_EQ(MotionGraphNodePool::SourceOf(a) >= 0, c.pooled);
    EXPECT_EQ(MotionGraphNodePool::SourceOf(a), MotionGraphNodePool::SourceOf(b));
    // Twelve of the names are pooled, so the live count below must be 24; the four heap nodes
    // don't enter it.
    if (c.pooled) pooled += 2;
    nodes.push_back(a);
    nodes.push_back(b);
  }
  EXPECT_EQ(pool->Live(), pooled);
  // Make took the only reference, so each Release here ends a node and the count falls back to 0.
  for (MotionGraphNode* node : nodes) node->Release();
  EXPECT_EQ(pool->Live(), 0);
  // Freed elements are used again.
  MotionGraphNode* again = Make("MotionGraph.ConstResult");
  EXPECT_GE(MotionGraphNodePool::SourceOf(again), 0);
  again->Release();
}

TEST_F(MotionGraphNodePoolTest, NodesGoBackWhereTheyCameFromAcrossStartAndStop) {
  // The starting count is kept because LiveCount covers nodes from both sources; the end of the
  // case compares against it rather than against 0.
  const int64_t live = MotionGraphNode::LiveCount();
  // Made while no pool exists: the heap, also once a pool has started.
  MotionGraphNode* early = Make("MotionGraph.ConstResult");
  EXPECT_EQ(MotionGraphNodePool::SourceOf(early), -1);
  ASSERT_TRUE(MotionGraphNodePool::Start());
  MotionGraphNode* pooled = Make("MotionGraph.ConstResult");
  EXPECT_GE(MotionGraphNodePool::SourceOf(pooled), 0);
  // A heap node released while a pool runs must not be counted against that pool: Live stays at 1,
  // for the pooled node.
  early->Release();
  EXPECT_EQ(MotionGraphNodePool::Get()->Live(), 1);

  // A pool stopped while one of its nodes lives keeps it valid until it goes.
  MotionGraphNodePool::Stop();
  // Get is null at once after Stop, although the pool's memory is still needed by one node.
  EXPECT_EQ(MotionGraphNodePool::Get(), nullptr);
  EXPECT_EQ(pooled->References(), 1u);
  MotionGraphNode* late = Make("MotionGraph.ConstResult");
  EXPECT_EQ(MotionGraphNodePool::SourceOf(late), -1);
  // This release comes after Stop and must still find the pool the node was made from, while the
  // next one goes to the heap.
  pooled->Release();
  late->Release();
  EXPECT_EQ(MotionGraphNode::LiveCount(), live);
}

TEST_F(MotionGraphNodePoolTest, ArraysTakeTheShortestClassThatHoldsThemAndLongerOnesTheGeneralHeap) {
  struct Case {
    MotionGraphArrayPool* pool;
    uint32_t n;
    int32_t cls;
  };
  MotionGraphArrayPool& inputs = MotionGraphInputArrays();
  MotionGraphArrayPool& weights = MotionGraphWeightArrays();
  // The cases fix the class lengths: 1, 2, 4 and 8 for inputs, 2, 4 and 8 for weights. Three
  // inputs take class 2, which holds 4; nine fit no class and give -1.
  const Case cases[] = {
      {&inputs, 0, -1}, {&inputs, 1, 0},  {&inputs, 2, 1},  {&inputs, 3, 2},  {&inputs, 4, 2},
      {&inputs, 5, 3},  {&inputs, 8, 3},  {&inputs, 9, -1}, {&weights, 1, 0}, {&weights, 2, 0},
      {&weights, 3, 1}, {&weights, 4, 1}, {&weights, 7, 2}, {&weights, 8, 2}, {&weights, 9, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.pool->ClassOf(c.n), c.cls);
    void* array = c.pool->Alloc(c.n);
    // Only length 0 gives null. Nine elements still get memory, but Holds denies it below because
    // it isn't the pool's.
    EXPECT_EQ(array != nullptr, c.n != 0);
    if (array == nullptr) continue;
    EXPECT_EQ(c.pool->Holds(array), c.cls >= 0);
    c.pool->Free(array, c.n);
  }
  // A random node's weights come from the weight pool.
  MotionGraphNode* node = Make("MotionGraph.RandomSequence");
  ASSERT_NE(node, nullptr);
  node->SetInputCount(3, 3);
  // The cast is unchecked, so the name above must make a node derived from RandomNodeBase.
  auto* random = static_cast<RandomNodeBase*>(node);
  EXPECT_EQ(random->InputCount(), 3);
  EXPECT_EQ(random->Weight(2), 1.0f);  // an input without a weight weighs 1
  // Index 3 is one past the last of three inputs and weighs 0.
  EXPECT_EQ(random->Weight(3), 0.0f);
  node->Release();
}

}  // namespace
