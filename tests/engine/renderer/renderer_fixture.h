// Test nodes and a device-backed pipeline fixture for the renderer tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace renderer_test {

// A node that records what it saw when it drew.
class TestNode : public RenderNode {
 public:
  // The name is kept as a pointer and not copied, so it must outlive the node; the tests pass
  // string literals. The log is not owned either, and with a null log the node records only its
  // counters and fields.
  explicit TestNode(RenderPipeline* owner, std::vector<std::string>* log = nullptr, const char* name = "")
      : RenderNode(owner), log_(log), name_(name) {}
  // Counts and logs the draw, then calls the runner's Begin as a real node would and keeps the
  // surfaces it reports. With callBegin off, the surface and viewport fields keep their earlier
  // values.
  void Render(oFragmentPipelineThreadManager* threads) override {
    (void)threads;
    ++renders;
    if (log_ != nullptr) log_->push_back(std::string("render ") + name_);
    if (callBegin) {
      // Starting from null on each draw means depthSeen cannot keep a surface from an earlier
      // frame when Begin reports none.
      o3dSurface* depth = nullptr;
      beganCount = pipeline->Runner()->Begin(this, colourSeen, &depth);
      depthSeen = depth;
      // Read after Begin, so it is the viewport the node would draw with. With no current context
      // the old value stays.
      if (o3dDeviceContext* context = o3dDeviceContext::Current()) viewportSeen = context->Viewport();
    }
  }
  void OnTargetsBound() override {
    if (log_ != nullptr) log_->push_back(std::string("bound ") + name_);
  }
  // Stores what the connection was before the change. The new source is not passed in, so a test
  // reads it with GetInput.
  void OnInputChanged(uint32_t port, int32_t key, RenderNode* oldNode, uint32_t oldNodePort,
                      int32_t oldNodeKey) override {
    inputChanges.push_back({port, key, oldNode, oldNodePort, oldNodeKey});
  }
  void OnOutputAdded(uint32_t, int32_t, RenderNode*, uint32_t, int32_t) override { ++outputsAdded; }
  void OnOutputRemoved(uint32_t, int32_t, RenderNode*, uint32_t, int32_t) override { ++outputsRemoved; }

  struct Change {
    uint32_t port;
    int32_t key;
    RenderNode* oldNode;
    uint32_t oldNodePort;
    int32_t oldNodeKey;
  };
  std::vector<Change> inputChanges;
  int outputsAdded = 0;
  int outputsRemoved = 0;
  int renders = 0;
  bool callBegin = true;
  uint32_t beganCount = 0;
  o3dSurface* colourSeen[8] = {};
  o3dSurface* depthSeen = nullptr;
  o3dViewport viewportSeen{};

 private:
  std::vector<std::string>* log_;
  const char* name_;
};

class RecordingObserver : public RenderPipelineObserver {
 public:
  // Called once per build and not once per frame, so the length of results tells a test whether a
  // frame rebuilt the graph.
  void OnPipelineBuilt(bool succeeded) override { results.push_back(succeeded); }
  std::vector<bool> results;
};

// The pipeline effect as calls.
class RecordingEffect : public PipelineEffectBinder {
 public:
  void SetTexture(Parameter p, o3dTexture* texture) override {
    // The pointer itself is not logged, only whether there was one, so the expected text does not
    // depend on addresses.
    calls.push_back("texture " + std::to_string(p) + (texture != nullptr ? "" : " none"));
  }
  // Only x and y are kept, cut to whole numbers: 640 and 360.5 are logged as 640x360.
  void SetVector(Parameter p, float x, float y, float, float) override {
    calls.push_back("vector " + std::to_string(p) + " " + std::to_string(static_cast<int>(x)) + "x" +
                    std::to_string(static_cast<int>(y)));
  }
  void SetInt(Parameter p, int32_t value) override {
    calls.push_back("int " + std::to_string(p) + " " + std::to_string(value));
  }
  bool Apply(uint32_t pass) override {
    calls.push_back("apply " + std::to_string(pass));
    // Reporting success lets the caller go on to its draw, which is then recorded too.
    return true;
  }
  void DrawFullScreenTriangle() override { calls.push_back("draw"); }
  std::vector<std::string> calls;
};

class PipelineTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A failure here skips the test body, but TearDown still runs. The pipeline is null then, and
    // deleting null does nothing.
    ASSERT_TRUE(MakeDevice());
    pipeline = new RenderPipeline(nullptr, device);
    pipeline->AddObserver(&observer);
  }
  void TearDown() override {
    // The order matters: nodes point to their pipeline, and the pipeline uses the device, so each
    // goes before what it depends on.
    nodes.clear();
    delete pipeline;
    DeviceTest::TearDown();
  }
  // The nodes vector owns the result. The pointer stays valid while more nodes are added and ends
  // at nodes.clear(), which tests call to start a new graph on the same pipeline.
  TestNode* Node(uint32_t w = 64, uint32_t h = 64, uint32_t format = o3dFormat_R8G8B8A8un_In32, const char* name = "") {
    nodes.push_back(std::make_unique<TestNode>(pipeline, &log, name));
    nodes.back()->SetTargetSize(w, h, format, 0);
    return nodes.back().get();
  }
  // Returns the whole program with its end command, so a failed build gives a list of one entry,
  // not an empty list.
  std::vector<uint32_t> Opcodes() const {
    std::vector<uint32_t> ops;
    for (const PassCommand& c : pipeline->Runner()->Program()) ops.push_back(c.opcode);
    return ops;
  }
  std::vector<RenderNode*> Ordered() const {
    std::vector<RenderNode*> out;
    for (RenderNode* n : pipeline->Graph().ordered) out.push_back(n);
    return out;
  }

  RenderPipeline* pipeline = nullptr;
  RecordingObserver observer;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<TestNode>> nodes;
};

}  // namespace renderer_test
