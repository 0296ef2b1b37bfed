// The renderer core end to end in the client with a display: the device job
// makes the fragment render manager from the built effects archive, and a
// four-node pipeline (two targets read by a later node, one of them with a
// mip pass and one multisampled and resolved, and a last node that renders
// into the back buffer) runs three frames through the client's frame: the
// stand-in device's calls of each frame, the pixels of the clears, blits and
// mips in the presented image, and a rebuild only after a change.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "client/client_application.h"
#include "client/client_graphics.h"
#include "engine/graphics/screen_draw.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/shader_globals.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_swap_chain.h"
#include "src/core/app/command_line.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/platform/main_thread_requests.h"
#include "src/core/window/window_system.h"
#include "tests/support/client_folder.h"
#include "tests/support/temp_folder.h"

namespace client_pipeline_frames_test {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A node that begins its pass (its clear), then blits each source's output
// over a rectangle of its target (corners in clip space).
class BlitNode final : public RenderNode {
 public:
  struct Source {
    RenderNode* node;
    float x0, y0, x1, y1;
  };
  BlitNode(RenderPipeline* owner, QuadRenderer* quads) : RenderNode(owner), quads_(quads) { outputSlot = 0; }
  void Render(oFragmentPipelineThreadManager*) override {
    o3dSurface* colour[8];
    o3dSurface* depth = nullptr;
    pipeline->Runner()->Begin(this, colour, &depth);
    for (const Source& s : sources) {
      quads_->BlitDefaultUV(oVector4(s.x0, s.y0, 0, 0), oVector4(s.x1, s.y1, 0, 0), oVector4(0, 0, 0, 0),
                            oVector4(1, 1, 0, 0), s.node->GetOutputTexture());
    }
    if (leftBlend != nullptr) o3dDeviceContext::Current()->SetBlendState(leftBlend);
  }
  std::vector<Source> sources;
  // A blend state the pass leaves set on the device (null: none).
  o3dBlendState* leftBlend = nullptr;

 private:
  QuadRenderer* quads_;
};

struct BuildCounter final : RenderPipelineObserver {
  void OnPipelineBuilt(bool succeeded) override { (succeeded ? built : failed) += 1; }
  int built = 0;
  int failed = 0;
};

uint32_t Pixel(o3dSurface* surface, uint32_t x, uint32_t y) {
  if (surface == nullptr) return 0xDEADBEEFu;
  const o3dLockedRect locked = surface->Lock(nullptr, 0);
  uint32_t value = 0xDEADBEEFu;
  if (locked.bits != nullptr) {
    std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + size_t{y} * locked.pitch + x * 4, 4);
    surface->Unlock();
  }
  return value;
}

uint32_t Texel(o3dTexture* texture, uint32_t level, uint32_t x, uint32_t y) {
  if (texture == nullptr) return 0xDEADBEEFu;
  o3dSurface* surface = texture->GetSurface(0, level);
  const uint32_t value = Pixel(surface, x, y);
  if (surface != nullptr) surface->Release();
  return value;
}

// Call texts with object numbers and ring offsets left out.
std::vector<std::string> Plain(std::vector<std::string> calls) {
  for (std::string& c : calls) {
    std::string plain;
    for (size_t i = 0; i < c.size(); ++i) {
      plain += c[i];
      if ((c[i] == '#' || c[i] == '/') && i + 1 < c.size()) {
        while (i + 1 < c.size() && std::isdigit(static_cast<unsigned char>(c[i + 1]))) ++i;
      }
    }
    c = plain;
  }
  return calls;
}

class ClientPipelineFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    test_support::PointUserFoldersInto(folder_);
    // The start-up set as the runs lay it out: the effects archive with it.
    std::error_code copied;
    std::filesystem::copy(STANDIN_STARTUP_DATA, folder_, std::filesystem::copy_options::recursive, copied);
    ASSERT_FALSE(copied) << copied.message();
    test_support::WriteClientAppConfig(folder_, "frames");
    CommandLine::Parse("");
    // The client's file root is its working folder, as in the runs.
    ASSERT_NE(getcwd(previousFolder_, sizeof previousFolder_), nullptr);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    app_ = std::make_unique<ClientApplication>();
    app_->SetBaseFolder(oStringA(folder_.c_str()));
    app_->SetProcessorCount(4);
  }
  void TearDown() override {
    if (running_) app_->FinishRun();
    if (initialised_) app_->ShutDown();
    app_.reset();
    if (requestsOpen_) MainThreadRequests::Close();
    if (previousFolder_[0] != '\0') {
      EXPECT_EQ(chdir(previousFolder_), 0);
    }
  }

  // The client run on one 640 x 480 monitor.
  void StartOnOneMonitor() {
    static const DisplayMode kModes[] = {{640, 480}};
    static const MonitorConfig kMonitor = {{0, 640, 0, 480}, true, kModes, 1};
    static DisplayConfiguration display;
    display.monitors = &kMonitor;
    display.monitorCount = 1;
    app_->SetDisplayConfiguration(&display);
    MainThreadRequests::Open();
    requestsOpen_ = true;
    ASSERT_EQ(app_->Init(), 0);
    initialised_ = true;
    app_->StartRun();
    running_ = true;
  }

  test_support::TempFolder temp_{"client_pipeline_frames_"};
  const std::string folder_ = temp_.Path() + "/";
  std::unique_ptr<ClientApplication> app_;
  bool initialised_ = false;
  bool running_ = false;
  bool requestsOpen_ = false;
  char previousFolder_[4096] = {};
};

TEST_F(ClientPipelineFramesTest, FourNodesRunThreeFramesIntoThePresentedImage) {
  static const DisplayMode kModes[] = {{1024, 768}};
  static const MonitorConfig kMonitor = {{0, 1024, 0, 768}, true, kModes, 1};
  DisplayConfiguration display;
  display.monitors = &kMonitor;
  display.monitorCount = 1;
  app_->SetDisplayConfiguration(&display);
  MainThreadRequests::Open();  // this thread serves the window layer
  requestsOpen_ = true;
  ASSERT_EQ(app_->Init(), 0);
  initialised_ = true;
  app_->StartRun();
  running_ = true;
  ClientGraphics* graphics = app_->Graphics();
  ASSERT_NE(graphics, nullptr);
  o3dDevice* device = graphics->Device();
  ASSERT_NE(device, nullptr);

  // The device job made the manager from the built archive.
  oFragmentRenderManager* manager = GetFragmentRenderManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->shaderGlobals, nullptr);
  ASSERT_NE(manager->shaderGlobals->globalEffect, nullptr);
  ASSERT_NE(manager->quads, nullptr);
  ASSERT_NE(manager->quads->Effect(), nullptr);

  RenderPipeline* pipeline = manager->Pipelines()[0];
  BuildCounter builds;
  pipeline->AddObserver(&builds);
  o3dSurface* backBuffer = device->GetBackBufferSurface();
  ASSERT_NE(backBuffer, nullptr);
  const uint32_t width = backBuffer->Width(), height = backBuffer->Height();

  // Red with a mip pass; green, multisampled and resolved for its reader;
  // the reader puts them side by side over its white clear (left half red,
  // the right quarter green); the last node clears the back buffer blue and
  // blits the reader's output over its left half.
  auto mipped = std::make_unique<BlitNode>(pipeline, manager->quads);
  mipped->SetTargetSize(32, 32, o3dFormat_B8G8R8A8un_In32, 0);
  mipped->mipPass = 1;
  mipped->SetClearValues(0x1, kRed, 1.0f, 0, false);
  auto multisampled = std::make_unique<BlitNode>(pipeline, manager->quads);
  multisampled->SetTargetSize(32, 32, o3dFormat_B8G8R8A8un_In32, 4);
  multisampled->SetClearValues(0x1, kGreen, 1.0f, 0, false);
  auto reader = std::make_unique<BlitNode>(pipeline, manager->quads);
  reader->SetTargetSize(32, 32, o3dFormat_B8G8R8A8un_In32, 0);
  reader->SetClearValues(0x1, kWhite, 1.0f, 0, false);
  reader->AddInputPort();
  reader->AddInputPort();
  pipeline->Link(mipped.get(), 1, reader.get(), 2);
  pipeline->Link(multisampled.get(), 1, reader.get(), 3);
  reader->sources = {{mipped.get(), -1, -1, 0, 1}, {multisampled.get(), 0.5f, -1, 1, 1}};
  auto last = std::make_unique<BlitNode>(pipeline, manager->quads);
  last->SetTargetSize(width, height, backBuffer->Format(), 0);
  last->SetClearValues(0x1, kBlue, 1.0f, 0, false);
  last->AddInputPort();
  pipeline->Link(reader.get(), 1, last.get(), 2);
  last->sources = {{reader.get(), -1, -1, 0, 1}};
  pipeline->SetRoot(last.get(), backBuffer);

  const sd3d::Recorder& calls = graphics->DeviceCalls();
  sd3d::SwapChain* swapChain = device->GetSwapChain();
  std::vector<std::vector<std::string>> frames;  // every call
  std::vector<std::vector<std::string>> work;    // the clears, copies, draws and presents
  for (int frame = 0; frame < 3; ++frame) {
    const uint64_t mark = calls.Mark();
    const uint32_t presents = swapChain->PresentCount();
    app_->UpdateFrame(1.0 / 60.0);
    ASSERT_EQ(swapChain->PresentCount(), presents + 1) << frame;
    frames.push_back(Plain(calls.Texts(mark)));
    work.push_back(Plain(calls.Texts(
        mark, {sd3d::Call::CreateTexture2D, sd3d::Call::ClearRenderTargetView, sd3d::Call::CopySubresourceRegion,
               sd3d::Call::ResolveSubresource, sd3d::Call::Draw, sd3d::Call::Present})));
  }
  // Built once, on the first frame.
  EXPECT_EQ(builds.built, 1);
  EXPECT_EQ(builds.failed, 0);
  EXPECT_EQ(last->targets[0].renderSurface, backBuffer);

  // Pixels: the mip chain of the red target, the resolved green target, the
  // reader's halves and the presented image.
  ASSERT_NE(mipped->targets[0].texture, nullptr);
  ASSERT_EQ(mipped->targets[0].texture->Levels(), 4u);  // 32, 16, 8, 4
  for (uint32_t level = 0; level < 4; ++level) {
    EXPECT_EQ(Texel(mipped->targets[0].texture, level, 0, 0), kRed) << level;
  }
  ASSERT_NE(multisampled->targets[0].resolveTexture, nullptr);
  EXPECT_EQ(Texel(multisampled->targets[0].resolveTexture, 0, 9, 9), kGreen);
  ASSERT_NE(reader->targets[0].texture, nullptr);
  EXPECT_EQ(Texel(reader->targets[0].texture, 0, 3, 20), kRed);
  EXPECT_EQ(Texel(reader->targets[0].texture, 0, 20, 20), kWhite);
  EXPECT_EQ(Texel(reader->targets[0].texture, 0, 28, 5), kGreen);
  EXPECT_EQ(Pixel(backBuffer, 1, 1), kRed);
  EXPECT_EQ(Pixel(backBuffer, width / 2 - 2, height / 2), kGreen);
  EXPECT_EQ(Pixel(backBuffer, width / 4 + width / 16, height / 2), kWhite);
  EXPECT_EQ(Pixel(backBuffer, width - 2, height - 2), kBlue);

  // The calls of each frame. Every frame: the red clear, the mip pass (a
  // copy of level 0, then one draw a lower level), the green clear and its
  // resolve, the white clear with the two blits, the blue clear of the back
  // buffer with the last blit, the present. The first frame also makes the
  // targets; the steady frames send the same calls, all of them.
  const std::string mipCopy =
      "CreateTexture2D(32x32, levels 1, slices 1, format 90, samples 1, usage 0, bind 0x28, "
      "cpu 0x0, misc 0x0) -> tex2d#";
  const std::vector<std::string> steady = {"ClearRenderTargetView(rtv#, 1 0 0 1)",
                                           mipCopy,
                                           "CopySubresourceRegion(tex2d#, 0, 0 0 0, tex2d#, 0, whole)",
                                           "Draw(3, 0)",
                                           "Draw(3, 0)",
                                           "Draw(3, 0)",
                                           "ClearRenderTargetView(rtv#, 0 1 0 1)",
                                           "ResolveSubresource(tex2d#, 0, tex2d#, 0, 87)",
                                           "ClearRenderTargetView(rtv#, 1 1 1 1)",
                                           "Draw(4, 0)",
                                           "Draw(4, 0)",
                                           "ClearRenderTargetView(rtv#, 0 0 1 1)",
                                           "Draw(4, 0)",
                                           "Present(swapchain#, 1, 0)"};
  EXPECT_EQ(work[1], steady);
  EXPECT_EQ(work[2], steady);
  EXPECT_EQ(frames[1], frames[2]);
  // The first frame makes the textures of the mipped target (four levels),
  // of the resolve and of the reader, then the multisampled surface when
  // its node first binds it.
  const std::string texture =
      "CreateTexture2D(32x32, levels %, slices 1, format 90, samples 1, usage 0, bind 0x28, "
      "cpu 0x0, misc 0x0) -> tex2d#";
  auto levels = [&](const char* n) {
    return texture.substr(0, texture.find('%')) + n + texture.substr(texture.find('%') + 1);
  };
  std::vector<std::string> first = {levels("4"), levels("1"), levels("1")};
  first.insert(first.end(), steady.begin(), steady.begin() + 6);
  first.push_back(
      "CreateTexture2D(32x32, levels 1, slices 1, format 87, samples 4, usage 0, bind 0x28, cpu 0x0, "
      "misc 0x0) -> tex2d#");
  first.insert(first.end(), steady.begin() + 6, steady.end());
  EXPECT_EQ(work[0], first);

  // A change of size rebuilds once, on the next frame only.
  reader->SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
  app_->UpdateFrame(1.0 / 60.0);
  app_->UpdateFrame(1.0 / 60.0);
  EXPECT_EQ(builds.built, 2);
  EXPECT_EQ(Pixel(backBuffer, width / 2 - 2, height / 2), kGreen);

  pipeline->RemoveObserver(&builds);
  pipeline->SetRoot(nullptr, nullptr);
  last.reset();
  reader.reset();
  multisampled.reset();
  mipped.reset();
}

// A screen drawer blitting a texture over a rectangle of the presented
// image (corners in clip space), keeping the target it was given.
class BlitDrawer final : public IScreenDrawer {
 public:
  BlitDrawer(o3dTexture* texture, float x0, float y0, float x1, float y1)
      : texture_(texture), x0_(x0), y0_(y0), x1_(x1), y1_(y1) {}
  void DrawOnScreen(const ScreenDrawTarget& target) override {
    seen = target;
    ++runs;
    target.quads->BlitDefaultUV(oVector4(x0_, y0_, 0, 0), oVector4(x1_, y1_, 0, 0), oVector4(0, 0, 0, 0),
                                oVector4(1, 1, 0, 0), texture_);
  }
  ScreenDrawTarget seen;
  int runs = 0;

 private:
  o3dTexture* texture_;
  float x0_, y0_, x1_, y1_;
};

// The screen drawers draw onto the presented image after the pipeline, in
// the order they were added, until they are removed.
TEST_F(ClientPipelineFramesTest, ScreenDrawersDrawOverThePresentedImageInTheirOrderUntilRemoved) {
  ASSERT_NO_FATAL_FAILURE(StartOnOneMonitor());
  ClientGraphics* graphics = app_->Graphics();
  ASSERT_NE(graphics, nullptr);
  o3dDevice* device = graphics->Device();
  ASSERT_NE(device, nullptr);
  oFragmentRenderManager* manager = GetFragmentRenderManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->quads, nullptr);
  RenderPipeline* pipeline = manager->Pipelines()[0];
  o3dSurface* backBuffer = device->GetBackBufferSurface();
  ASSERT_NE(backBuffer, nullptr);
  const uint32_t width = backBuffer->Width(), height = backBuffer->Height();

  // Red and green targets the last node reads (and does not draw); the
  // last node clears the back buffer blue.
  auto red = std::make_unique<BlitNode>(pipeline, manager->quads);
  red->SetTargetSize(32, 32, o3dFormat_B8G8R8A8un_In32, 0);
  red->SetClearValues(0x1, kRed, 1.0f, 0, false);
  auto green = std::make_unique<BlitNode>(pipeline, manager->quads);
  green->SetTargetSize(32, 32, o3dFormat_B8G8R8A8un_In32, 0);
  green->SetClearValues(0x1, kGreen, 1.0f, 0, false);
  auto last = std::make_unique<BlitNode>(pipeline, manager->quads);
  last->SetTargetSize(width, height, backBuffer->Format(), 0);
  last->SetClearValues(0x1, kBlue, 1.0f, 0, false);
  last->AddInputPort();
  last->AddInputPort();
  pipeline->Link(red.get(), 1, last.get(), 2);
  pipeline->Link(green.get(), 1, last.get(), 3);
  pipeline->SetRoot(last.get(), backBuffer);
  app_->UpdateFrame(1.0 / 60.0);  // builds the pipeline and its targets
  ASSERT_NE(red->GetOutputTexture(), nullptr);
  ASSERT_NE(green->GetOutputTexture(), nullptr);

  // The red drawer covers the left half, the green one (added after it)
  // the left quarter.
  BlitDrawer leftHalf(red->GetOutputTexture(), -1, -1, 0, 1);
  BlitDrawer leftQuarter(green->GetOutputTexture(), -1, -1, -0.5f, 1);
  screen_draw::Add(&leftHalf);
  screen_draw::Add(&leftQuarter);
  screen_draw::Add(&leftHalf);  // keeps its place
  const struct {
    IScreenDrawer* removed;  // before the frame (null: none)
    uint32_t atQuarter, atHalf, right;
  } frames[] = {
      {nullptr, kGreen, kRed, kBlue},
      {&leftQuarter, kRed, kRed, kBlue},
      {&leftHalf, kBlue, kBlue, kBlue},
  };
  for (const auto& f : frames) {
    if (f.removed != nullptr) screen_draw::Remove(f.removed);
    app_->UpdateFrame(1.0 / 60.0);
    EXPECT_EQ(Pixel(backBuffer, width / 8, height / 2), f.atQuarter);
    EXPECT_EQ(Pixel(backBuffer, width * 3 / 8, height / 2), f.atHalf);
    EXPECT_EQ(Pixel(backBuffer, width - 2, height - 2), f.right);
  }
  EXPECT_EQ(leftHalf.runs, 2);
  EXPECT_EQ(leftQuarter.runs, 1);
  EXPECT_EQ(leftHalf.seen.quads, manager->quads);
  EXPECT_EQ(leftHalf.seen.width, width);
  EXPECT_EQ(leftHalf.seen.height, height);

  pipeline->SetRoot(nullptr, nullptr);
  last.reset();
  green.reset();
  red.reset();
}

// The pipeline's last pass may leave any blend state on the device (one
// writing alpha only, one adding): the screen drawers draw with the
// device's defaults whatever it left, so a blit covers what is under it.
TEST_F(ClientPipelineFramesTest, ScreenDrawersDrawWithTheDefaultBlendWhateverThePipelineLeft) {
  ASSERT_NO_FATAL_FAILURE(StartOnOneMonitor());
  o3dDevice* device = app_->Graphics()->Device();
  ASSERT_NE(device, nullptr);
  oFragmentRenderManager* manager = GetFragmentRenderManager();
  ASSERT_NE(manager, nullptr);
  RenderPipeline* pipeline = manager->Pipelines()[0];
  o3dSurface* backBuffer = device->GetBackBufferSurface();
  ASSERT_NE(backBuffer, nullptr);
  const uint32_t width = backBuffer->Width(), height = backBuffer->Height();

  o3dBlendDesc alphaOnly = o3dDefaultBlendDesc();
  alphaOnly.writeMask[0] = 0x8;
  o3dBlendDesc adding = o3dDefaultBlendDesc();
  adding.enable[0] = 1;
  adding.srcBlend = adding.srcBlendAlpha = o3dBlend_One;
  adding.destBlend = adding.destBlendAlpha = o3dBlend_One;
  const struct {
    const char* what;
    o3dBlendDesc desc;
  } rows[] = {{"alpha only", alphaOnly}, {"adding", adding}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    o3dBlendState* left = device->GetBlendState(row.desc);
    ASSERT_NE(left, nullptr);
    auto red = std::make_unique<BlitNode>(pipeline, manager->quads);
    red->SetTargetSize(32, 32, o3dFormat_B8G8R8A8un_In32, 0);
    red->SetClearValues(0x1, kRed, 1.0f, 0, false);
    auto last = std::make_unique<BlitNode>(pipeline, manager->quads);
    last->SetTargetSize(width, height, backBuffer->Format(), 0);
    last->SetClearValues(0x1, kBlue, 1.0f, 0, false);
    last->AddInputPort();
    last->leftBlend = left;
    pipeline->Link(red.get(), 1, last.get(), 2);
    pipeline->SetRoot(last.get(), backBuffer);
    app_->UpdateFrame(1.0 / 60.0);  // builds the pipeline and its targets
    ASSERT_NE(red->GetOutputTexture(), nullptr);
    BlitDrawer leftHalf(red->GetOutputTexture(), -1, -1, 0, 1);
    screen_draw::Add(&leftHalf);
    app_->UpdateFrame(1.0 / 60.0);
    EXPECT_EQ(Pixel(backBuffer, width / 4, height / 2), kRed);
    EXPECT_EQ(Pixel(backBuffer, width * 3 / 4, height / 2), kBlue);
    screen_draw::Remove(&leftHalf);
    pipeline->SetRoot(nullptr, nullptr);
    last.reset();
    red.reset();
    left->Release();
  }
}

}  // namespace
}  // namespace client_pipeline_frames_test
