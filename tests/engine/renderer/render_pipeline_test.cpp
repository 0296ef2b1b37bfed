/*
 * Builds small graphs of test nodes and checks how the pipeline validates, collects and orders
 * them. A graph is wired with Link and AddNodeInput, given a root with SetRoot and built in the
 * next BeginFrame; the observer then holds the build's result and the runner its program. Port 0
 * carries the chain, input port 1 takes targets handed over, and input ports from 2 up, added with
 * AddInputPort, take textures. One pipeline serves all cases of a table, so the loops drop the old
 * nodes and results first.
 */
#include <gtest/gtest.h>

#include "renderer_fixture.h"

namespace renderer_test {
namespace {

TEST_F(PipelineTest, WithoutARootTheBuildFailsToAnEmptyProgram) {
  Node();
  pipeline->BeginFrame();
  // The node exists but was never made the root, so the build runs once and fails. The program
  // left behind is a lone end-of-segment command, which keeps the rest of the frame runnable
  // without drawing any node.
  ASSERT_EQ(observer.results, std::vector<bool>{false});
  EXPECT_EQ(Opcodes(), std::vector<uint32_t>{kPassOpEndSegment});
  EXPECT_NE(o3dLastLogLine().find("no root"), std::string::npos);
  // Nothing is rebuilt until the graph changes.
  pipeline->EndFrame();
  pipeline->BeginFrame();
  EXPECT_EQ(observer.results.size(), 1u);
}

// The source feeds node a, and node b as well when twoTargets is set. A chain or handed-over
// target has one consumer, while a texture can be read by several: from output port 1, two nodes
// fail at input port 1 but pass at input port 2.
TEST_F(PipelineTest, LinkRulesOfTheValidation) {
  struct Case {
    const char* name;
    uint32_t sourcePort;
    uint32_t targetPortA;
    bool twoTargets;
    bool sideInput;
    bool ok;
  };
  const Case cases[] = {
      {"chain to one node", 0, 0, false, false, true},
      {"chain to two nodes", 0, 0, true, false, false},
      {"chain output into a hand-over input", 0, 1, false, false, false},
      {"chain output into a texture input", 0, 2, false, false, false},
      {"chain output into a texture input, allowed", 0, 2, false, true, true},
      {"hand-over output into a chain input", 1, 0, false, false, false},
      {"hand-over of one slot to two nodes", 1, 1, true, false, false},
      {"texture output to two nodes", 1, 2, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nodes.clear();
    observer.results.clear();
    TestNode* source = Node();
    // This switch alone decides whether output port 0 may feed a texture input: the same link from
    // port 0 to port 2 fails with 0 and builds with 1.
    source->chainToSideInput = c.sideInput ? 1 : 0;
    TestNode* a = Node();
    // The texture port has to exist before Link names it; ports 0 and 1 are there from the start.
    if (c.targetPortA >= 2) a->AddInputPort();
    pipeline->Link(source, c.sourcePort, a, c.targetPortA);
    TestNode* root = Node();
    // The root takes a as a plain dependency, which makes it reachable without adding a second
    // port link to the rules under test.
    pipeline->AddNodeInput(a, root);
    if (c.twoTargets) {
      TestNode* b = Node();
      if (c.targetPortA >= 2) b->AddInputPort();
      pipeline->Link(source, c.sourcePort, b, c.targetPortA);
      pipeline->AddNodeInput(b, root);
    }
    pipeline->SetRoot(root, nullptr);
    pipeline->BeginFrame();
    pipeline->EndFrame();
    ASSERT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(observer.results[0], c.ok);
  }
}

TEST_F(PipelineTest, InputKeysReplaceAndOutputsAreKeptOnce) {
  TestNode* a = Node();
  TestNode* b = Node();
  TestNode* target = Node();
  // The numbers are output port 1 with key 3 into input port 1 with key 2. The next link names the
  // same input port and key, so b takes a's place even though its output key, 5, differs.
  pipeline->Link(a, 1, 3, target, 1, 2);
  pipeline->Link(b, 1, 5, target, 1, 2);
  ASSERT_EQ(target->inputPorts[1].Count(), 1u);
  ASSERT_EQ(target->inputChanges.size(), 2u);
  EXPECT_EQ(target->inputChanges[1].oldNode, a);
  EXPECT_EQ(target->inputChanges[1].oldNodePort, 1u);
  EXPECT_EQ(target->inputChanges[1].oldNodeKey, 3);
  EXPECT_EQ(target->GetInput(1, 2).node, b);
  // No key-7 connection: the key -1 one answers, else none.
  EXPECT_EQ(target->GetInput(1, 7).node, nullptr);
  pipeline->Link(a, 1, target, 1);
  EXPECT_EQ(target->GetInput(1, 7).node, a);

  // The repeated call matches the first in ports, keys and target, so it is neither stored nor
  // reported to OnOutputAdded.
  a->AddOutput(0, -1, target, 0, -1);
  a->AddOutput(0, -1, target, 0, -1);
  EXPECT_EQ(a->outputPorts[0].Count(), 1u);
  EXPECT_EQ(a->outputsAdded, 3);  // two links above and this one
  // UnlinkAll goes by the two nodes and their ports and ignores keys. The link from b ends at the
  // same input port but has another source, so it stays.
  pipeline->UnlinkAll(a, 1, target, 1);
  EXPECT_FALSE(pipeline->IsLinked(a, 1, 3, target, 1, 2));
  EXPECT_FALSE(pipeline->IsLinked(a, 1, -1, target, 1, -1));
  EXPECT_TRUE(pipeline->IsLinked(b, 1, 5, target, 1, 2));
}

// The inputs are connected in exactly the reverse of the expected order, so insertion order cannot
// produce the result. The chain source comes last, with no other node drawn between it and its
// consumer.
TEST_F(PipelineTest, OrderPutsTexturesThenHandOverThenTheChainSource) {
  TestNode* chain = Node(64, 64, o3dFormat_R8G8B8A8un_In32, "chain");
  TestNode* handOver = Node(64, 64, o3dFormat_R8G8B8A8un_In32, "handover");
  TestNode* texture = Node(64, 64, o3dFormat_R8G8B8A8un_In32, "texture");
  TestNode* other = Node(64, 64, o3dFormat_R8G8B8A8un_In32, "dependency");
  TestNode* node = Node(64, 64, o3dFormat_R8G8B8A8un_In32, "node");
  node->AddInputPort();
  pipeline->Link(chain, 0, node, 0);
  pipeline->Link(handOver, 1, node, 1);
  pipeline->Link(texture, 1, node, 2);
  pipeline->AddNodeInput(other, node);
  pipeline->SetRoot(node, nullptr);
  pipeline->BeginFrame();
  ASSERT_EQ(observer.results, std::vector<bool>{true});
  EXPECT_EQ(Ordered(), (std::vector<RenderNode*>{other, texture, handOver, chain, node}));
}

// Each node is an input of the other. From root b the walk reaches a, meets b again and stops
// there, so both are collected once and a is placed before b. Only the end of the build is
// checked, not whether it succeeded.
TEST_F(PipelineTest, CyclesEndInCollectAndOrder) {
  TestNode* a = Node();
  TestNode* b = Node();
  pipeline->AddNodeInput(a, b);
  pipeline->AddNodeInput(b, a);
  pipeline->SetRoot(b, nullptr);
  pipeline->BeginFrame();
  ASSERT_EQ(observer.results.size(), 1u);
  EXPECT_EQ(pipeline->Graph().reachable.Count(), 2u);
  EXPECT_EQ(Ordered(), (std::vector<RenderNode*>{a, b}));
}

TEST_F(PipelineTest, BadSizesAndFormatsFailTheBuildNamingTheNode) {
  struct Case {
    const char* name;
    uint32_t w, h, format;
  };
  const Case cases[] = {
      {"zero width", 0, 16, o3dFormat_R8G8B8A8un_In32},
      {"zero height", 16, 0, o3dFormat_R8G8B8A8un_In32},
      {"format beyond the table", 16, 16, 200},
      {"format 134", 16, 16, 134},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    observer.results.clear();
    nodes.clear();
    TestNode* n = Node(c.w, c.h, c.format);
    pipeline->SetRoot(n, nullptr);
    pipeline->BeginFrame();
    pipeline->EndFrame();
    EXPECT_EQ(observer.results, std::vector<bool>{false});
    EXPECT_EQ(Opcodes(), std::vector<uint32_t>{kPassOpEndSegment});
    char address[32];
    // The log names a node by its address, so the expected text is printed from the same pointer.
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(n));
    EXPECT_NE(o3dLastLogLine().find(address), std::string::npos) << o3dLastLogLine();
  }
}

}  // namespace
}  // namespace renderer_test
