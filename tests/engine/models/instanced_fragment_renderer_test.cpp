// The instanced second-format renderer in the fragment render manager's
// frame: a set per scene filled by the scene callback's batches, plain runs
// drawn in their layer from the uploaded buffers, depth-sorted instances
// drawn through fragments with their records in transient vertices.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/instanced_model2_renderer.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_vertex_format.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_view.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/engine/renderer/view_fixture.h"

namespace instanced_fragment_test {

void* ArenaBlock(size_t bytes) {
  void* p = ResourceArena::Get()->Allocate(bytes, 16);
  std::memset(p, 0, bytes);
  return p;
}

// Logs instanced draws and transient locks; a lock gives the record space
// unless told to fail, and the records written are logged by x at unlock.
class DrawLog : public Model2DrawTarget {
 public:
  void SetPaletteSkinning(uint32_t) override {}
  void ApplyEffect(const Model2MaterialPass*) override {}
  void SetIndexBuffer(o3dIndexBuffer*, uint32_t) override {}
  void SetDrawVectors(const float*, const float*) override {}
  void SetNormalDecode(float, float) override {}
  void SetStream(uint32_t slot, o3dVertexBuffer* buffer, uint32_t, o3dVertexDeclaration*) override {
    if (slot == 1 && buffer == nullptr) Log("unbind 1");
  }
  void SetWorld(const float*) override {}
  uint32_t PaletteCapacity() const override { return 17; }
  void SetSkinWindow(const float*, const float*, const float*, const float*, const uint32_t*, uint32_t,
                     uint32_t) override {}
  void SetLayerParameters(const float*) override {}
  void Draw(bool, uint32_t, uint32_t) override {}
  void SetInstancing(uint32_t, uint32_t) override {}
  void DrawInstanced(bool, uint32_t, uint32_t primitives, uint32_t instances, uint32_t) override {
    Log("draw %u x%u", primitives, instances);
  }
  void* LockTransientVertices(uint32_t slot, o3dVertexDeclaration* declaration, uint32_t count) override {
    if (failLocks || declaration == nullptr) return nullptr;
    space.assign(uint64_t{count} * 24, 0);
    locked = count;
    Log("lock %u %u", slot, count);
    return space.data();
  }
  void UnlockTransientVertices(uint32_t) override {
    for (uint32_t i = 0; i < locked; ++i) {
      float x;
      std::memcpy(&x, space.data() + 24ull * i, 4);
      Log("record x=%g", x);
    }
  }

  bool failLocks = false;
  std::vector<std::string> lines;

 private:
  __attribute__((format(printf, 2, 3))) void Log(const char* format, ...) {
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.emplace_back(text);
  }
  std::vector<uint8_t> space;
  uint32_t locked = 0;
};

std::vector<uint8_t> Record24(float x) {
  std::vector<uint8_t> r(24, 0);
  std::memcpy(r.data(), &x, 4);
  const float scale = 1.0f;
  std::memcpy(r.data() + 12, &scale, 4);
  const int16_t w = 32767;  // the identity rotation
  std::memcpy(r.data() + 22, &w, 2);
  return r;
}

class InstancedFragmentTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ViewTest::SetUp();
    const o3dVertexElement uv = {o3dFormat_R32G32f_In32, "uv", 0};
    declaration_ = device->GetVertexDeclaration(&uv, 1, 0, 8);
    ASSERT_NE(declaration_, nullptr);
    // One level, one list stream of 30 indices over 4 vertices.
    auto* part = static_cast<omModel2Part*>(ArenaBlock(sizeof(omModel2Part)));
    auto* stream = static_cast<omModel2Stream*>(ArenaBlock(sizeof(omModel2Stream)));
    omModel2_VertexFormat* format = model2_formats::GetVertexFormat(device, declaration_, 0);
    ASSERT_NE(format, nullptr);
    stream->partWord = Ptr32<omModel2Part>(part).Offset();
    stream->formatWord = format->cell;
    stream->vertexCount = 4;
    stream->indexCount = 30;
    stream->remapOffset = -1;
    auto* link = static_cast<omModel2Link*>(ArenaBlock(sizeof(omModel2Link)));
    *link = {0, 0};
    auto* level = static_cast<omModel2Level*>(ArenaBlock(sizeof(omModel2Level)));
    level->endStreamLink = 1;
    auto* set = static_cast<omModel2SetHeader*>(ArenaBlock(sizeof(omModel2SetHeader) + 4));
    auto* table = reinterpret_cast<uint32_t*>(set + 1);
    *table = omModel2SetHeader::kInFile;
    set->partCount = 1;
    set->partStreams = table;
    model_ = static_cast<omModel2Model*>(ArenaBlock(sizeof(omModel2Model)));
    model_->set = set;
    model_->levelCount = 1;
    model_->levels = level;
    model_->linkCount = 1;
    model_->links = link;
    model_->streamCount = 1;
    model_->streams = stream;

    kind_ = Kind(2, 0);
    layers.push_back(std::make_unique<RenderLayer>(kind_, "sorted", 0, 1, true));
    layers.push_back(std::make_unique<RenderLayer>(kind_, "plain", 1, 1, false));
    view_ = std::make_unique<RenderView>(pipeline, kind_);
    view_->SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
    view_->SetLayerRange(0, 2);
    pipeline->SetRoot(view_.get(), nullptr);
    renderer_ = std::make_unique<omInstancedModel2Renderer>(device, manager.get());
    ASSERT_TRUE(renderer_->Initialise());
    renderer_->SetDrawTarget(&log_);
    // Layer ordinals: 0 the sorted layer, 1 the plain one.
    for (uint32_t m = 0; m < 2; ++m) {
      passes_[m].group = m;
      passes_[m].techniquePass = m;
      passes_[m].index = static_cast<uint16_t>(m);
      passes_[m].depthSorted = m == 0;
      materials_[m].passes[kind_->slot] = &passes_[m];
      parameters_[m].bindings = {&materials_[m]};
    }
  }
  void Teardown() override {
    renderer_.reset();
    view_.reset();
    model2_formats::Clear();
    if (declaration_ != nullptr) declaration_->Release();
    declaration_ = nullptr;
    ViewTest::Teardown();
  }
  void TearDown() override {
    ViewTest::TearDown();
    ResourceArena::Stop();
  }
  // A batch of instances at the given x with material m.
  void Batch(FragmentScene* scene, uint32_t m, std::initializer_list<float> xs) {
    renderer_->Bind(scene, 0xFFFFFFFFu);
    renderer_->Begin(model_, 0, &parameters_[m], &object_);
    for (float x : xs) renderer_->AddInstance(Record24(x).data());
    renderer_->End();
  }

  o3dVertexDeclaration* declaration_ = nullptr;
  omModel2Model* model_ = nullptr;
  PassKind* kind_ = nullptr;
  std::unique_ptr<RenderView> view_;
  std::unique_ptr<omInstancedModel2Renderer> renderer_;
  Model2MaterialPass passes_[2];
  Model2Material materials_[2];
  InstancedParameters parameters_[2];
  InstancedRenderObject object_;
  DrawLog log_;
};

TEST_F(InstancedFragmentTest, PlainRunsDrawInTheirLayerAndSortedInstancesThroughTransientVertices) {
  ASSERT_GE(renderer_->slot, 0);
  EXPECT_EQ(manager->Renderer(static_cast<uint32_t>(renderer_->slot)), renderer_.get());
  FragmentScene* scene = view_->scene;
  ASSERT_NE(renderer_->SetOf(scene), nullptr);
  // The camera at x = 100: records arrive camera-relative.
  scene->mainCamera->transform.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  host.onScene = [&](FragmentScene* s) {
    Batch(s, 1, {1, 2, 3});
    Batch(s, 0, {105});
  };
  struct Case {
    bool failLocks;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      // The sorted layer first: its one instance in transient vertices;
      // the plain layer unbinds its streams after its draws.
      {false, {"lock 1 1", "record x=5", "draw 10 x1", "draw 10 x3", "unbind 1"}},
      // No transient space: that group is skipped with slot 1 unbound.
      {true, {"unbind 1", "draw 10 x3", "unbind 1"}},
  };
  for (const Case& c : cases) {
    log_.lines.clear();
    log_.failLocks = c.failLocks;
    Frame();
    EXPECT_EQ(log_.lines, c.want) << c.failLocks;
    // The frame's sets are emptied at its end.
    EXPECT_TRUE(renderer_->SetOf(scene)->fragments.empty());
  }
  ASSERT_NE(renderer_->InstanceBuffer(2), nullptr);
  EXPECT_EQ(renderer_->DynamicBuffer(), nullptr);  // this renderer has none

  const auto slot = static_cast<uint32_t>(renderer_->slot);
  renderer_.reset();
  EXPECT_EQ(manager->Renderer(slot), nullptr);
}

}  // namespace instanced_fragment_test
