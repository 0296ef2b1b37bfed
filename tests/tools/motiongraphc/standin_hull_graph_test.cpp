// The stand-in hull's graph source as the build compiles it: accepted by the
// runtime's checks, and its native decision tree picks the state the hull's
// variables call for. The runs of the built pack, script module and all,
// are in standin_hull_pack_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/motiongraph/motion_graph_definition.h"
#include "engine/motiongraph/motion_graph_node.h"
#include "engine/motiongraph/motion_graph_validate.h"
#include "engine/motiongraph/motion_graph_variable_set.h"
#include "engine/motiongraph/motion_graph_variable_store.h"
#include "engine/motiongraph/node_graph_decision.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/support/wait_until.h"
#include "tools/motiongraphc/motion_graph_compiler.h"

namespace {

// One compiled item relocated into the arena.
struct HullBlock {
  // Each slot pairs a byte position in the block with a target, also counted from the block's
  // start. The word at that position becomes an arena offset: with the block at 4096, a slot {8,
  // 32} stores 4128 at byte 8. The patching must follow the copy, which would otherwise overwrite
  // it.
  explicit HullBlock(const motiongraphc::Block& block) : size(static_cast<uint32_t>(block.bytes.size())) {
    memory = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(size, 16));
    std::memcpy(memory, block.bytes.data(), size);
    start = ResourceArena::Get()->OffsetOf(memory);
    for (const auto& [at, target] : block.slots) {
      const uint32_t value = start + target;
      std::memcpy(memory + at, &value, 4);
    }
  }
  // Needs the arena still running, so a block has to be destroyed before ResourceArena::Stop.
  ~HullBlock() { ResourceArena::Get()->Free(memory); }
  HullBlock(const HullBlock&) = delete;
  HullBlock& operator=(const HullBlock&) = delete;
  // The base of the whole arena, not of this block; the checks take it together with start, which
  // is an offset from it.
  const uint8_t* Base() const { return reinterpret_cast<const uint8_t*>(ResourceArena::Get()->Base()); }

  uint8_t* memory = nullptr;
  uint32_t start = 0;
  uint32_t size = 0;
};

class StandInHullGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    std::ifstream in(std::string(STANDIN_MOTIONGRAPHS) + "/StandInHull.xml", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    ASSERT_TRUE(motiongraphc::CompileMotionGraphXml(text.str(), &items, &error)) << error;
    // Fatal because the indexing below and in the tests relies on this count and order.
    ASSERT_EQ(items.size(), 4u);  // the graph, its variables, the two canopy enumerations
    graph = std::make_unique<HullBlock>(items[0].block);
    vars = std::make_unique<HullBlock>(items[1].block);
  }
  // Runs even when an assertion ends SetUp early, so either pointer may still be null here. The
  // blocks go first because their destructors call into the arena.
  void TearDown() override {
    graph.reset();
    vars.reset();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  const MotionGraphData* Graph() const { return reinterpret_cast<const MotionGraphData*>(graph->memory); }

  std::vector<motiongraphc::Item> items;
  std::unique_ptr<HullBlock> graph;
  std::unique_ptr<HullBlock> vars;
};

TEST_F(StandInHullGraphTest, TheRuntimeChecksAcceptEveryItem) {
  oStringA reason;
  EXPECT_TRUE(ValidateMotionGraph(graph->Base(), graph->start, graph->size, graph->start,
                                  &MotionGraphComponentRecordRule, &reason))
      << reason.Text();
  EXPECT_TRUE(ValidateMotionGraphVariableDefs(vars->Base(), vars->start, vars->size, vars->start, &reason))
      << reason.Text();
  // Items 0 and 1 already have blocks from SetUp; each enumeration gets a temporary one, freed at
  // the end of its pass.
  for (size_t i = 2; i < items.size(); ++i) {
    HullBlock e(items[i].block);
    EXPECT_TRUE(ValidateMotionGraphActionEnum(e.Base(), e.start, e.size, e.start, &reason)) << reason.Text();
  }
  EXPECT_EQ(items[2].name, "Canopy_LoopEnum");
  EXPECT_EQ(items[3].name, "Canopy_OneShotEnum");
  ASSERT_EQ(Graph()->stateCount, 5u);
  PackWriterOutput out;
  std::string error;
  EXPECT_TRUE(motiongraphc::WriteMotionGraphPack(items, &out, &error)) << error;
}

TEST_F(StandInHullGraphTest, TheNativeDecisionFollowsGearAndSpeed) {
  // Declared before the store, definition and decision that are given its address, so it is
  // destroyed after them.
  MotionGraphVariableSet set;
  set.AddStandardVariables();
  set.AddDefinitions(*reinterpret_cast<const MotionGraphVariableDefsData*>(vars->memory));
  set.FinishBuilding();
  MotionGraphVariableStore store(&set);
  MotionGraphDefinition definition(Graph(), &set, kMotionGraphNativeEngine, nullptr);
  MotionGraphNodeRegistry registry;
  const auto* root = reinterpret_cast<const MotionGraphDecisionNode*>(Graph()->decisionRoot.Get());
  NodeGraphDecision decision(&registry, &definition, root, definition.NativeSettings(), &set);
  ASSERT_TRUE(test_support::WaitUntil([&] { return decision.IsReady(); }));
  // States in source order: Parked, GearDeploying, Taxiing, GearRetracting,
  // CanopyAction.
  const auto* states = Graph()->states.Get();
  // A row without a fourth value gets -1, no canopy action. Speed 0.5 still parks and 1.0 taxis,
  // so the switch lies above 0.5 and no higher than 1.0. With the gear up, GearRetracting wins
  // even at speed 0; action 0 wins over both parking and taxiing.
  struct Step {
    bool gearDown;
    float speed;
    uint32_t state;
    int32_t canopyAction = -1;  // the one-shot the action block asks for
  } const steps[] = {
      {true, 0.0f, 0},  {true, 0.5f, 0}, {true, 1.0f, 2},    {true, 100.0f, 2},  {false, 5.0f, 3},
      {false, 0.0f, 3}, {true, 0.0f, 0}, {true, 0.0f, 4, 0}, {true, 5.0f, 4, 0},
  };
  // A fixed start value keeps runs repeatable; the steps share it through the frame's pointer.
  uint32_t random = 11;
  for (const Step& s : steps) {
    // Every row writes all three variables, since the store is shared and would otherwise keep the
    // previous row's values.
    store.SetBool(store.Find("GearDown"), s.gearDown);
    store.SetFloat(store.Find("Speed"), s.speed);
    store.SetInt(store.Find("Canopy_Action"), s.canopyAction);
    MotionGraphDecision out;
    MotionGraphDecisionFrame frame;
    frame.store = &store;
    frame.random = &random;
    decision.Decide(out, frame);
    store.Age();
    // Compares addresses, which works because the definition and this table both come from the
    // same relocated block.
    EXPECT_EQ(out.target, states[s.state].Get()) << "gear " << s.gearDown << " speed " << s.speed;
  }
}

}  // namespace
