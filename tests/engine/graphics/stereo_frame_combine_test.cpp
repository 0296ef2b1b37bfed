/*
 * Tests how two eye pictures are placed and combined, and how small previews of them are drawn.
 * The first two tests need no device: one compares placement numbers, the other installs an
 * operator that logs its calls and uses made-up texture addresses that the log merely prints. The
 * preview test does need a device and a render manager, because it draws with the real quad
 * renderer and reads the pixels back.
 */
#include "engine/graphics/stereo_frame_combine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/file/file_system.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/platform/thread.h"
#include "src/core/text/symbol.h"
#include "tests/engine/postfx/device_images.h"

namespace {

// Turns the calls it receives into lines of text, so that order and arguments can be compared as
// one list. The log belongs to the test and must outlive the operator. The optional flag is set by
// the destructor, which makes a transfer of ownership visible.
class RecordingOperator final : public CombineOperator {
 public:
  explicit RecordingOperator(std::vector<std::string>* log, bool* destroyed = nullptr)
      : log_(log), destroyed_(destroyed) {}
  ~RecordingOperator() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }
  void Begin(void*, o3dSurface*) override { log_->push_back("begin"); }
  void SetSource(o3dTexture* eye, const oVector4& p) override {
    // The texture is written as a decimal address and never dereferenced, so made-up pointers such
    // as 16 and 32 will do.
    log_->push_back("source " + std::to_string(reinterpret_cast<uintptr_t>(eye)) + " " + Text(p));
  }
  void Draw(o3dSurface*, bool first) override { log_->push_back(first ? "draw first" : "draw second"); }
  void End(void*, o3dSurface*) override { log_->push_back("end"); }

 private:
  static std::string Text(const oVector4& p) {
    char text[64];
    // %g drops trailing zeros, so the lanes -0.5, 0, 0.5, 1 become "(-0.5 0 0.5 1)", the form the
    // expected list uses.
    std::snprintf(text, sizeof(text), "(%g %g %g %g)", p.Lane(0), p.Lane(1), p.Lane(2), p.Lane(3));
    return text;
  }
  std::vector<std::string>* log_;
  bool* destroyed_;
};

TEST(StereoFrameCombineTest, PlacementsByMode) {
  struct Row {
    int32_t mode;
    float first[4], second[4];
  };
  // Modes 3, 4 and 9 share one pair, mirrored in the first lane. Modes 7 and 8 are uneven: the eye
  // with 2 in its third lane is the first one in mode 7 and the second one in mode 8.
  const Row rows[] = {
      {7, {-1, 0, 2, 1}, {1, 0, 1, 1}},
      {8, {-2, 0, 1, 1}, {-1, 0, 2, 1}},
      {3, {-0.5f, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}},
      {4, {-0.5f, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}},
      {9, {-0.5f, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    oVector4 first, second;
    StereoFrameCombineNode::Placements(row.mode, &first, &second);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(first.Lane(i), row.first[i]) << i;
      EXPECT_EQ(second.Lane(i), row.second[i]) << i;
    }
  }
}

TEST(StereoFrameCombineTest, TheHmdModeUsesTheInstalledOperatorOtherModesTheDefault) {
  RenderPipeline pipeline(nullptr, nullptr);
  std::vector<std::string> log;
  bool destroyed = false;
  // The last argument picks the starting mode: true gives 9, false gives 3, as the node further
  // down shows.
  StereoFrameCombineNode hmd(&pipeline, nullptr, nullptr, true);
  EXPECT_EQ(hmd.Mode(), 9);
  // The second argument hands the operator over, so the node is the one to delete it.
  hmd.SetOperator(new RecordingOperator(&log, &destroyed), true);
  o3dTexture* left = reinterpret_cast<o3dTexture*>(uintptr_t{16});
  o3dTexture* right = reinterpret_cast<o3dTexture*>(uintptr_t{32});
  hmd.Combine(left, right, nullptr);
  // Begin and end occur once around both eyes, and each source is set before its own draw.
  const std::vector<std::string> expected = {
      "begin", "source 16 (-0.5 0 0.5 1)", "draw first", "source 32 (0.5 0 0.5 1)", "draw second", "end"};
  EXPECT_EQ(log, expected);

  log.clear();
  hmd.Combine(left, nullptr, nullptr);  // a missing eye: nothing
  EXPECT_TRUE(log.empty());

  hmd.SetLayout(7);  // not the HMD mode: the default operator, whatever is installed
  hmd.Combine(left, right, nullptr);
  // The installed operator logs every call it gets, so an empty log proves that it was bypassed,
  // even though it is still installed.
  EXPECT_TRUE(log.empty());

  hmd.SetOperator(nullptr, false);  // the owned operator is destroyed
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(hmd.CurrentOperator(), hmd.DefaultOperator());

  StereoFrameCombineNode plain(&pipeline, nullptr, nullptr, false);
  EXPECT_EQ(plain.Mode(), 3);
  EXPECT_EQ(plain.CurrentOperator(), plain.DefaultOperator());
  // Lives on the stack, so the node must not delete it. It is declared after the node and is
  // destroyed first, which is why it is taken out again before the test ends.
  RecordingOperator borrowed(&log);
  plain.SetOperator(&borrowed, false);
  plain.SetOperator(nullptr, false);  // not owned: left alone
  EXPECT_EQ(plain.CurrentOperator(), plain.DefaultOperator());
}

// The manager needs a host, but no scene is rendered here, so the callback stays empty.
class PreviewScenes : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// The eye images blitted into the lower-left corner of the target with the
// renderer's own quad effect.
class EyePreviewTest : public postfx_test::DeviceImageTest {
 protected:
  // File system, symbol table and thread registration are set up before the manager is created.
  // The quad renderer is asserted because the test passes it on to its node.
  void SetUp() override {
    DeviceImageTest::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, "Missing\\Effects.arc", 7, 24, 0x8000);
    ASSERT_NE(manager->quads, nullptr);
  }
  // The manager goes first, while the symbol table, file system and device set up before it are
  // still there.
  void TearDown() override {
    manager.reset();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    DeviceImageTest::TearDown();
  }
  PreviewScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
};

TEST_F(EyePreviewTest, BothEyesArePreviewedSideBySideInTheLowerLeftCorner) {
  RenderPipeline pipeline(manager.get(), device);
  StereoFrameCombineNode node(&pipeline, manager->quads, nullptr, false);
  EXPECT_FALSE(node.eyePreview) << "off at the start";
  constexpr uint32_t kEdge = 64;
  // Each picture uses one pure channel, so a probe shows at once whether it hit the first eye, the
  // second eye or the untouched background.
  o3dTexture* first = Uniform(8, 8, {1, 0, 0, 1});
  o3dTexture* second = Uniform(8, 8, {0, 1, 0, 1});
  o3dTexture* output = Uniform(kEdge, kEdge, {0, 0, 1, 1});
  o3dSurface* target = output->GetSurface(0, 0);
  context->SetRenderTarget(0, target);
  // Draws into whatever target is bound at the moment. Calling it directly works although the
  // eyePreview flag is off.
  node.DrawEyePreview(first, second);
  // Unbinds the target before its texture is read back.
  context->SetRenderTarget(0, nullptr);
  target->Release();
  const postfx_test::DeviceImage image = ReadImage(output);
  // Clip x -1 to -0.75 is columns 0-7, -0.75 to -0.5 columns 8-15; clip y
  // -1 to -0.675 is rows 54-63 (row 0 at the top).
  struct Probe {
    uint32_t x, y;
    float r, g, b;
  };
  // The first four probes are opposite corners of the two previews, the others lie outside. The
  // upper edge falls at (1 + 0.675) / 2 * 64 = 53.6, very close to the centre of row 53 at 53.5,
  // so the outside probe uses row 52.
  const Probe probes[] = {{0, 63, 1, 0, 0},  {7, 54, 1, 0, 0}, {8, 63, 0, 1, 0},  {15, 54, 0, 1, 0},
                          {16, 63, 0, 0, 1}, {0, 52, 0, 0, 1}, {40, 20, 0, 0, 1}, {63, 63, 0, 0, 1}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    // Texels are stored row by row from the top: (7, 54) is entry 54 * 64 + 7 = 3463.
    const std::array<float, 4>& texel = image[size_t{p.y} * kEdge + p.x];
    EXPECT_EQ(texel[0], p.r);
    EXPECT_EQ(texel[1], p.g);
    EXPECT_EQ(texel[2], p.b);
  }
}

}  // namespace
