/*
 * Checks how a scene copy view gets its colour and depth sources and offers them to shaders
 * through global effect parameters. Connect links the sources to the view's ports and attaches a
 * user; during a frame the view sets the globals, tells the user, and clears them when it ends.
 * The globals hold their values only within that span, so the probe reads them inside its begin
 * callback and the tests compare its copies afterwards. Nodes and views are locals here, so the
 * links and the root are undone before they go out of scope.
 */
#include "engine/renderer/scene_copy_view.h"

#include <gtest/gtest.h>

#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "tests/engine/renderer/renderer_fixture.h"
#include "tests/engine/renderer/view_fixture.h"

namespace {

// Reads the scene-texture globals when the copy view tells its users.
class GlobalsProbe : public RenderViewUser {
 public:
  // The parameters are looked up once and kept, so the callback needs only their handles. The
  // effect has to outlive the probe.
  explicit GlobalsProbe(o3dxEffect* global) : effect(global) {
    colour = global->FindParameter("gSceneColourTexture");
    depth = global->FindParameter("gSceneDepthTexture");
    colourAvailable = global->FindParameter("gSceneColourTextureAvailable");
    depthAvailable = global->FindParameter("gSceneDepthTextureAvailable");
  }
  void OnViewBegin(uint32_t argument) override {
    ++begins;
    beginArgument = argument;
    seenColour = effect->ReadObject(colour->handle);
    seenDepth = effect->ReadObject(depth->handle);
    seenColourAvailable = effect->ReadInt(colourAvailable->handle);
    seenDepthAvailable = effect->ReadInt(depthAvailable->handle);
  }
  void OnViewEnd(uint32_t argument) override {
    ++ends;
    endArgument = argument;
  }

  o3dxEffect* effect;
  const o3dxEffectParam* colour;
  const o3dxEffectParam* depth;
  const o3dxEffectParam* colourAvailable;
  const o3dxEffectParam* depthAvailable;
  int begins = 0, ends = 0;
  // The starting values 9 and -1 differ from any value the tests expect, so a callback or a read
  // that never happened cannot pass as a real 0.
  uint32_t beginArgument = 9, endArgument = 9;
  const void* seenColour = nullptr;
  const void* seenDepth = nullptr;
  int32_t seenColourAvailable = -1, seenDepthAvailable = -1;
};

class SceneCopyViewTest : public view_test::ViewTest {
 protected:
  o3dxEffect* Global() const { return manager->shaderGlobals->globalEffect; }
};

// Only the depth source is given a size here, and the copy view ends up with its 40 by 30 and 4
// samples. This shows that Connect takes the size and sample count from the depth source and not
// from the colour source.
TEST_F(SceneCopyViewTest, ConnectLinksTheSourcesAttachesTheUserAndDisconnectUndoesIt) {
  PassKind* kind = Kind(4, 4);
  renderer_test::TestNode colour(pipeline);
  renderer_test::TestNode depth(pipeline);
  renderer_test::TestNode between(pipeline);
  depth.SetTargetSize(40, 30, o3dFormat_B8G8R8A8un_In32, 4);
  GlobalsProbe user(Global());
  {
    SceneCopyView copy(pipeline, kind);
    EXPECT_EQ(copy.inputPorts.Count(), 4u);
    copy.Connect(SceneCopySources{&colour, &depth, &between, &user});
    // Both sources are read through their output port 1 with key -1 on both ends, the key that
    // Link uses when none is given.
    EXPECT_TRUE(pipeline->IsLinked(&colour, 1, -1, &copy, SceneCopyView::kColourPort, -1));
    EXPECT_TRUE(pipeline->IsLinked(&depth, 1, -1, &copy, SceneCopyView::kDepthPort, -1));
    // The node in between has no port link. It is a plain dependency that makes it run before the
    // copy.
    EXPECT_TRUE(pipeline->HasNodeInput(&between, &copy));
    EXPECT_TRUE(copy.IsAttached(&user));
    EXPECT_EQ(user.owner, copy.Attachment());
    EXPECT_EQ(copy.configured.width, 40u);
    EXPECT_EQ(copy.configured.height, 30u);
    EXPECT_EQ(copy.configured.sampleCount, 4u);

    // Connecting again lets the first sources go.
    RenderView other(pipeline, kind);
    // This form takes one view's attachment as both colour and depth source, and no user. The
    // earlier links, the dependency and the user's owner are all released first.
    copy.Connect(other.Attachment(), nullptr);
    EXPECT_FALSE(pipeline->IsLinked(&colour, 1, -1, &copy, SceneCopyView::kColourPort, -1));
    EXPECT_FALSE(pipeline->HasNodeInput(&between, &copy));
    EXPECT_FALSE(copy.IsAttached(&user));
    EXPECT_EQ(user.owner, nullptr);
    EXPECT_EQ(copy.Sources().colour, &other);
    EXPECT_EQ(copy.Sources().depth, &other);
    EXPECT_TRUE(pipeline->IsLinked(&other, 1, -1, &copy, SceneCopyView::kColourPort, -1));
    EXPECT_TRUE(pipeline->IsLinked(&other, 1, -1, &copy, SceneCopyView::kDepthPort, -1));
    copy.Disconnect();
    EXPECT_FALSE(pipeline->IsLinked(&other, 1, -1, &copy, SceneCopyView::kColourPort, -1));
    EXPECT_FALSE(pipeline->IsLinked(&other, 1, -1, &copy, SceneCopyView::kDepthPort, -1));
    EXPECT_EQ(copy.Sources().colour, nullptr);

    // Without both sources nothing is connected.
    copy.Connect(SceneCopySources{&colour, nullptr, nullptr, &user});
    EXPECT_FALSE(copy.IsAttached(&user));
    EXPECT_FALSE(pipeline->IsLinked(&colour, 1, -1, &copy, SceneCopyView::kColourPort, -1));
  }
}

// How the copy view finds its textures, and whether the shaders may read them.
enum class Wiring { kSources, kSourcesWithoutReadableDepth, kPorts, kNothing };

// The two availability flags move together. With an unreadable depth target the colour texture is
// still set, yet both flags stay 0, so a shader that tests either flag reads neither texture.
TEST_F(SceneCopyViewTest, TheCopyViewPublishesItsSourcesOnlyWhenBothTexturesAreReadable) {
  struct Case {
    const char* name;
    Wiring wiring;
    bool expectColour;
    bool expectDepth;
    int32_t available;
  };
  const Case cases[] = {
      {"sources", Wiring::kSources, true, true, 1},
      {"depth not readable", Wiring::kSourcesWithoutReadableDepth, true, false, 0},
      {"input ports", Wiring::kPorts, true, true, 1},
      {"nothing linked", Wiring::kNothing, false, false, 0},
  };
  PassKind* kind = Kind(2, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the inner block so that it outlives the copy view it is attached to.
    GlobalsProbe user(Global());
    {
      renderer_test::TestNode colour(pipeline);
      renderer_test::TestNode depth(pipeline);
      colour.callBegin = true;
      depth.callBegin = true;
      colour.SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
      depth.SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
      // What the pipeline builder sets up: the colour source publishes slot
      // 0, the depth source has a depth target, readable when asked.
      colour.outputSlot = 0;
      depth.SetSecondaryFlag(true);
      // The depth target exists in every case; only whether it can be read as a texture changes.
      depth.SetReadableDepth(c.wiring != Wiring::kSourcesWithoutReadableDepth);
      SceneCopyView copy(pipeline, kind);
      copy.SetLayerRange(0, 1);
      copy.SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
      if (c.wiring == Wiring::kSources || c.wiring == Wiring::kSourcesWithoutReadableDepth) {
        copy.Connect(SceneCopySources{&colour, &depth, nullptr, &user});
      } else {
        // Without Connect nothing attaches the user, so it is done by hand. In the port case the
        // view then has to find its textures through its linked inputs.
        copy.Attach(&user);
        if (c.wiring == Wiring::kPorts) {
          pipeline->Link(&colour, 1, &copy, SceneCopyView::kColourPort);
          pipeline->Link(&depth, 1, &copy, SceneCopyView::kDepthPort);
        }
      }
      pipeline->SetRoot(&copy, nullptr);
      Frame();
      EXPECT_EQ(user.begins, 1);
      EXPECT_EQ(user.ends, 1);
      // The probe starts at 9, so a 0 here was really passed by the view.
      EXPECT_EQ(user.beginArgument, 0u);
      EXPECT_EQ(user.endArgument, 0u);
      // Presence is compared first, because two of the cases expect a texture to be missing. The
      // identity checks below run only where one is expected.
      EXPECT_EQ(user.seenColour != nullptr, c.expectColour);
      EXPECT_EQ(user.seenDepth != nullptr, c.expectDepth);
      if (c.expectColour) {
        EXPECT_EQ(user.seenColour, colour.GetOutputTexture());
      }
      if (c.expectDepth) {
        EXPECT_EQ(user.seenDepth, depth.depthTexture);
      }
      EXPECT_EQ(user.seenColourAvailable, c.available);
      EXPECT_EQ(user.seenDepthAvailable, c.available);
      // Released at the end of the view.
      EXPECT_EQ(Global()->ReadObject(user.colour->handle), nullptr);
      EXPECT_EQ(Global()->ReadObject(user.depth->handle), nullptr);
      EXPECT_EQ(Global()->ReadInt(user.colourAvailable->handle), 0);
      EXPECT_EQ(manager->activeView, nullptr);
      // These links were made directly, so they are taken back directly before the nodes are
      // destroyed.
      if (c.wiring == Wiring::kPorts) {
        pipeline->Unlink(&colour, 1, &copy, SceneCopyView::kColourPort);
        pipeline->Unlink(&depth, 1, &copy, SceneCopyView::kDepthPort);
      }
      copy.Detach(&user);
      // The root is a local object of this block, so the pipeline must drop it before the block
      // ends and the next case sets its own.
      pipeline->SetRoot(nullptr, nullptr);
    }
  }
}

// One node is both colour and depth source and also hands its target to the copy view, so the
// texture to be read is the one being drawn into. Both textures are still set in the globals, but
// the flags stay 0.
TEST_F(SceneCopyViewTest, ItsOwnColourTargetIsNeverPublishedAndOtherNodesOnlyClearTheFlags) {
  PassKind* kind = Kind(2, 1);
  GlobalsProbe user(Global());
  renderer_test::TestNode colour(pipeline);
  colour.callBegin = true;
  colour.SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
  colour.outputSlot = 0;
  colour.SetSecondaryFlag(true);
  colour.SetReadableDepth(true);
  SceneCopyView copy(pipeline, kind);
  copy.SetLayerRange(0, 1);
  copy.SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
  // The view draws into the colour source's targets: the copy would read
  // what it writes.
  pipeline->Link(&colour, 1, &copy, 1);
  copy.Connect(SceneCopySources{&colour, &colour, nullptr, &user});
  pipeline->SetRoot(&copy, nullptr);
  Frame();
  ASSERT_EQ(user.begins, 1);
  ASSERT_NE(user.seenColour, nullptr);
  // Confirms that source and target really are the same texture; without that the zero flags would
  // prove nothing about this case.
  EXPECT_EQ(user.seenColour, copy.targets[0].texture);
  EXPECT_NE(user.seenDepth, nullptr);
  EXPECT_EQ(user.seenColourAvailable, 0);
  EXPECT_EQ(user.seenDepthAvailable, 0);

  // Run for another node, the begin callback only clears the flags.
  o3dxEffect* global = Global();
  // Set to 1 by hand, since the frame has left both at 0 and a further clear could not be seen.
  global->SetInt(user.colourAvailable, 1);
  global->SetInt(user.depthAvailable, 1);
  renderer_test::TestNode other(pipeline);
  // The callback is given a node that is not its view, so it clears the flags and stops there.
  // Neither Before nor After reaches the user, whose counts stay at 1 from the frame above.
  copy.PassCallbackObject()->Before(&other, nullptr);
  EXPECT_EQ(global->ReadInt(user.colourAvailable->handle), 0);
  EXPECT_EQ(global->ReadInt(user.depthAvailable->handle), 0);
  copy.PassCallbackObject()->After(&other, nullptr);
  EXPECT_EQ(user.begins, 1);
  EXPECT_EQ(user.ends, 1);
  EXPECT_EQ(manager->activeView, nullptr);
  copy.Disconnect();
  // Disconnect removes what Connect made. The link into port 1 was added by the test and needs its
  // own removal.
  pipeline->Unlink(&colour, 1, &copy, 1);
  pipeline->SetRoot(nullptr, nullptr);
}

}  // namespace
