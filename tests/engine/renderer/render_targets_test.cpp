#include <gtest/gtest.h>

#include "renderer_fixture.h"
#include "src/core/o3d/o3d_surface.h"

namespace renderer_test {
namespace {

// A reads nothing; X samples A; B comes after X; Y samples B; Y is the root.
struct TwoReaders {
  TestNode* a;
  TestNode* x;
  TestNode* b;
  TestNode* y;
};

TwoReaders MakeTwoReaders(PipelineTest* test, RenderPipeline* pipeline, std::vector<std::unique_ptr<TestNode>>& nodes) {
  auto node = [&](uint32_t w) {
    nodes.push_back(std::make_unique<TestNode>(pipeline));
    nodes.back()->SetTargetSize(w, 32, o3dFormat_R8G8B8A8un_In32, 0);
    return nodes.back().get();
  };
  (void)test;
  TwoReaders r{node(32), node(32), node(32), node(32)};
  r.x->AddInputPort();
  r.y->AddInputPort();
  r.x->targetsReadByUsers = 0;
  pipeline->Link(r.a, 1, r.x, 2);
  pipeline->Link(r.b, 1, r.y, 2);
  pipeline->AddNodeInput(r.x, r.b);  // B after X
  pipeline->SetRoot(r.y, nullptr);
  return r;
}

TEST_F(PipelineTest, TexturesWhoseReadersAreDoneAreSharedUnlessExclusive) {
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    nodes.clear();
    TwoReaders r = MakeTwoReaders(this, pipeline, nodes);
    r.b->exclusiveTargets = exclusive ? 1 : 0;
    pipeline->BeginFrame();
    pipeline->EndFrame();
    ASSERT_TRUE(observer.results.back());
    ASSERT_EQ(Ordered(), (std::vector<RenderNode*>{r.a, r.x, r.b, r.y}));
    ASSERT_NE(r.a->targets[0].texture, nullptr);
    ASSERT_NE(r.b->targets[0].texture, nullptr);
    EXPECT_EQ(r.a->targets[0].texture == r.b->targets[0].texture, !exclusive);
    // The node that samples the texture gets it as A's output.
    EXPECT_EQ(r.a->targets[0].renderSurface->Texture(), r.a->targets[0].texture);
  }
}

// A chain A -> X -> Y, each sampling the one before: A's target is last
// used by X, at X's own execution index. A texture is free only after its
// last use, so X (which reads A's) never renders into it; a resolve texture
// is written after its node's reads, so X takes A's at that same index.
TEST_F(PipelineTest, ATargetIsReusedAtItsDonorsLastUseOnlyForAResolve) {
  struct Case {
    const char* what;
    uint32_t samples;
    bool shared;
  };
  const Case cases[] = {{"texture", 0, false}, {"resolve texture", 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nodes.clear();
    TestNode* a = Node(32, 32);
    TestNode* x = Node(32, 32);
    TestNode* y = Node(32, 32);
    a->SetTargetSize(32, 32, o3dFormat_R8G8B8A8un_In32, c.samples);
    x->SetTargetSize(32, 32, o3dFormat_R8G8B8A8un_In32, c.samples);
    x->AddInputPort();
    y->AddInputPort();
    pipeline->Link(a, 1, x, 2);
    pipeline->Link(x, 1, y, 2);
    pipeline->SetRoot(y, nullptr);
    pipeline->BeginFrame();
    pipeline->EndFrame();
    ASSERT_TRUE(observer.results.back());
    ASSERT_EQ(Ordered(), (std::vector<RenderNode*>{a, x, y}));
    if (c.samples == 0) {
      ASSERT_NE(a->targets[0].texture, nullptr);
      ASSERT_NE(x->targets[0].texture, nullptr);
      EXPECT_EQ(a->targets[0].texture == x->targets[0].texture, c.shared);
    } else {
      ASSERT_NE(a->targets[0].resolveTexture, nullptr);
      ASSERT_NE(x->targets[0].resolveTexture, nullptr);
      EXPECT_EQ(a->targets[0].resolveTexture == x->targets[0].resolveTexture, c.shared);
    }
  }
}

TEST_F(PipelineTest, MipChainsAreNeverReusedAndNarrowTexturesGetTheFullChain) {
  TwoReaders r = MakeTwoReaders(this, pipeline, nodes);
  r.a->generateMips = 1;
  r.b->generateMips = 1;
  pipeline->BeginFrame();
  pipeline->EndFrame();
  ASSERT_TRUE(observer.results.back());
  ASSERT_NE(r.a->targets[0].texture, nullptr);
  EXPECT_NE(r.a->targets[0].texture, r.b->targets[0].texture);
  // Width 32: halvings to 4..7 (32 → 16 → 8 → 4) plus one.
  EXPECT_EQ(r.a->targets[0].texture->Levels(), 4u);
  EXPECT_EQ(r.a->targets[0].mipSurfaces.Count(), 4u);

  nodes.clear();
  TestNode* narrow = Node(3, 16);
  narrow->mipPass = 1;
  TestNode* reader = Node(16, 16);
  reader->AddInputPort();
  pipeline->Link(narrow, 1, reader, 2);
  pipeline->SetRoot(reader, nullptr);
  pipeline->BeginFrame();
  pipeline->EndFrame();
  ASSERT_TRUE(observer.results.back());
  ASSERT_NE(narrow->targets[0].texture, nullptr);
  EXPECT_EQ(narrow->targets[0].texture->Levels(), o3dFullMipChainLength(16));
}

TEST_F(PipelineTest, TheLastNodeRendersStraightIntoTheRootSurface) {
  o3dSurface* root = device->GetBackBufferSurface();
  TestNode* first = Node(root->Width(), root->Height(), root->Format());
  first->targetsReadByUsers = 0;
  TestNode* last = Node(root->Width(), root->Height(), root->Format());
  pipeline->Link(first, 1, last, 1);
  pipeline->SetRoot(last, root);
  const uint32_t before = recorder.LiveObjects();
  pipeline->BeginFrame();
  pipeline->EndFrame();
  ASSERT_TRUE(observer.results.back());
  EXPECT_EQ(last->targets[0].renderSurface, root);
  EXPECT_EQ(first->targets[0].renderSurface, root);  // handed over
  EXPECT_EQ(last->targets[0].texture, nullptr);
  EXPECT_EQ(recorder.LiveObjects(), before);  // no texture was made
  // A size that differs keeps a target of its own.
  last->SetTargetSize(root->Width() / 2, root->Height(), root->Format(), 0);
  first->SetTargetSize(root->Width() / 2, root->Height(), root->Format(), 0);
  pipeline->BeginFrame();
  pipeline->EndFrame();
  EXPECT_NE(last->targets[0].renderSurface, root);
}

TEST_F(PipelineTest, AMultisampledSourceHandsOverThroughAResolveSurface) {
  TestNode* source = Node(64, 64);
  source->SetTargetSize(64, 64, o3dFormat_R8G8B8A8un_In32, 4);
  source->targetsReadByUsers = 0;
  TestNode* user = Node(64, 64);  // not multisampled, nobody reads it
  pipeline->Link(source, 1, user, 1);
  pipeline->SetRoot(user, nullptr);
  pipeline->BeginFrame();
  pipeline->EndFrame();
  ASSERT_TRUE(observer.results.back());
  ASSERT_NE(source->targets[0].resolveSurface, nullptr);
  EXPECT_EQ(source->targets[0].resolveSurface->MultisampleLevel(), 0u);
  EXPECT_EQ(user->targets[0].renderSurface, source->targets[0].resolveSurface);
  EXPECT_EQ(source->targets[0].renderSurface->MultisampleLevel(), 4u);
  // The lower count stays on the user; a user asking for more is lowered at once.
  EXPECT_EQ(user->actual.sampleCount, 0u);
  user->SetTargetSize(64, 64, o3dFormat_R8G8B8A8un_In32, 8);
  pipeline->BeginFrame();
  pipeline->EndFrame();
  EXPECT_EQ(user->actual.sampleCount, 4u);
  EXPECT_EQ(user->targets[0].renderSurface, source->targets[0].renderSurface);
}

}  // namespace
}  // namespace renderer_test
