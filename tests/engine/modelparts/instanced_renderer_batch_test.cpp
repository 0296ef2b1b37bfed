// The batcher's draw target over the second-format instanced renderer:
// batches keyed by a model, a level and a binding's render state reach the
// renderer's instance set as runs of the first present level with each
// slot's material from the render state, and the manager's frame draws
// them with the batched records in the instance buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/modelparts/instanced_renderer_batch.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/model_batcher.h"
#include "engine/models/instanced_model2_renderer.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_vertex_format.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_view.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/engine/renderer/view_fixture.h"

namespace instanced_batch_test {

void* ArenaBlock(size_t bytes) {
  void* p = ResourceArena::Get()->Allocate(bytes, 16);
  std::memset(p, 0, bytes);
  return p;
}

// The instanced draws of the frame, with the instance buffer's offset.
class DrawLog : public Model2DrawTarget {
 public:
  void SetPaletteSkinning(uint32_t) override {}
  void ApplyEffect(const Model2MaterialPass* pass) override { applied = pass; }
  void SetIndexBuffer(o3dIndexBuffer*, uint32_t) override {}
  void SetDrawVectors(const float*, const float*) override {}
  void SetNormalDecode(float, float) override {}
  void SetStream(uint32_t slot, o3dVertexBuffer* buffer, uint32_t offset, o3dVertexDeclaration*) override {
    if (slot == 1 && buffer != nullptr) instanceOffset = offset;
  }
  void SetWorld(const float*) override {}
  uint32_t PaletteCapacity() const override { return 17; }
  void SetSkinWindow(const float*, const float*, const float*, const float*, const uint32_t*, uint32_t,
                     uint32_t) override {}
  void SetLayerParameters(const float*) override {}
  void Draw(bool, uint32_t, uint32_t) override {}
  void SetInstancing(uint32_t, uint32_t) override {}
  void DrawInstanced(bool strip, uint32_t, uint32_t primitives, uint32_t instances, uint32_t) override {
    char text[80];
    std::snprintf(text, sizeof text, "%s %u x%u at %u", strip ? "strip" : "list", primitives, instances,
                  instanceOffset);
    lines.emplace_back(text);
  }
  std::vector<std::string> lines;
  const Model2MaterialPass* applied = nullptr;
  uint32_t instanceOffset = 0;
};

ModelInstanceEntry Entry(float x, int16_t w) {
  ModelInstanceEntry e{};
  const float p[3] = {x, 2.0f, 3.0f};
  std::memcpy(e.words, p, 12);
  const int16_t q[4] = {0, 0, 0, w};
  std::memcpy(&e.words[3], q, 8);
  return e;
}

// A model of two levels: level 0 over part 0 links slot 0 to a list of 30
// indices, level 1 over part 1 links slot 1 to a strip of 10. Part 0 is
// absent unless a test loads it.
class InstancedBatchTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ViewTest::SetUp();
    RendererStartup(manager.get());
    const o3dVertexElement uv = {o3dFormat_R32G32f_In32, "uv", 0};
    declaration_ = device->GetVertexDeclaration(&uv, 1, 0, 8);
    ASSERT_NE(declaration_, nullptr);
    auto* part = static_cast<omModel2Part*>(ArenaBlock(sizeof(omModel2Part)));
    auto* streams = static_cast<omModel2Stream*>(ArenaBlock(2 * sizeof(omModel2Stream)));
    omModel2_VertexFormat* format = model2_formats::GetVertexFormat(device, declaration_, 0);
    ASSERT_NE(format, nullptr);
    for (uint32_t s = 0; s < 2; ++s) {
      streams[s].partWord = Ptr32<omModel2Part>(part).Offset();
      streams[s].formatWord = format->cell;
      streams[s].vertexCount = 4;
      streams[s].remapOffset = -1;
    }
    streams[0].indexCount = 30;
    streams[1].indexCount = 10;
    streams[1].flags = kModel2Strip;
    auto* links = static_cast<omModel2Link*>(ArenaBlock(2 * sizeof(omModel2Link)));
    links[0] = {0, 0};
    links[1] = {1, 1};
    auto* levels = static_cast<omModel2Level*>(ArenaBlock(2 * sizeof(omModel2Level)));
    levels[0].part = 0;
    levels[0].firstStreamLink = 0;
    levels[0].endStreamLink = 1;
    levels[1].part = 1;
    levels[1].firstStreamLink = 1;
    levels[1].endStreamLink = 2;
    auto* set = static_cast<omModel2SetHeader*>(ArenaBlock(sizeof(omModel2SetHeader) + 8));
    table_ = reinterpret_cast<uint32_t*>(set + 1);
    table_[0] = 0;
    table_[1] = omModel2SetHeader::kInFile;
    set->partCount = 2;
    set->partStreams = table_;
    model_ = static_cast<omModel2Model*>(ArenaBlock(sizeof(omModel2Model)));
    model_->set = set;
    model_->levelCount = 2;
    model_->levels = levels;
    model_->linkCount = 2;
    model_->links = links;
    model_->streamCount = 2;
    model_->streams = streams;
    streams_ = streams;

    // The stand-in materials' effects are named for the "HDR" technique.
    static const char* const kTechniques[] = {"HDR"};
    kinds.push_back(std::make_unique<PassKind>(manager.get(), "Lit", manager->passKindCount, 1, 1, kTechniques, 1));
    kind_ = kinds.back().get();
    layers.push_back(std::make_unique<RenderLayer>(kind_, "plain", 0, 1, false));
    view_ = std::make_unique<RenderView>(pipeline, kind_);
    view_->SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
    view_->SetLayerRange(0, 1);
    pipeline->SetRoot(view_.get(), nullptr);
    renderer_ = std::make_unique<omInstancedModel2Renderer>(device, manager.get());
    ASSERT_TRUE(renderer_->Initialise());
    renderer_->SetDrawTarget(&log_);
    batch_ = std::make_unique<InstancedRendererBatch>(renderer_.get());
    // The first frame numbers the layers, which a material's draw passes
    // are read from.
    Frame();
  }
  void Teardown() override {
    if (state_ != nullptr) state_->Release();
    state_ = nullptr;
    for (MaterialInstance* i : instances_) i->Release();
    instances_.clear();
    batch_.reset();
    renderer_.reset();
    view_.reset();
    for (auto& m : materials_) FragmentMaterial::Unload(m->record);
    materials_.clear();
    RendererShutdown();
    model2_formats::Clear();
    if (declaration_ != nullptr) declaration_->Release();
    declaration_ = nullptr;
    ViewTest::Teardown();
  }
  void TearDown() override {
    ViewTest::TearDown();
    ResourceArena::Stop();
  }
  // A render state of two slots, each with the instance of a stand-in
  // material (null entries leave a slot without one).
  MaterialRenderState* State(bool withMaterials) {
    MaterialRenderState* state = MaterialRenderState::Alloc(2);
    for (uint32_t i = 0; withMaterials && i < 2; ++i) {
      material_test::MaterialDescription d;
      d.effect = "StandInHull";
      materials_.push_back(material_test::Lay(d));
      material_test::BuiltMaterial& built = *materials_.back();
      std::string error;
      EXPECT_TRUE(FragmentMaterial::Check(built.record, built.blocks, built.names.data(), built.names.size(), &error))
          << error;
      FragmentMaterial::Fixup(built.record, built.names.data());
      MaterialInstance* instance =
          manager->GetMaterialInstance(FragmentMaterialHandle(built.record), nullptr, nullptr, 0, 0);
      EXPECT_NE(instance, nullptr);
      instances_.push_back(instance);
      state->SetEntry(i, instance);
    }
    return state;
  }
  // The batcher's frame for the scene: one batch per level given, with
  // instances at x = 1, 2, ...
  void Fill(ModelBatcher& batcher, FragmentScene* scene, const MaterialRenderState* state,
            std::initializer_list<std::pair<uint32_t, uint32_t>> levelCounts) {
    const ModelBatchFrameViews views{++stamp_, {reinterpret_cast<uintptr_t>(scene)}};
    batcher.BeginFrame(views);
    float x = 1.0f;
    for (const auto& [level, count] : levelCounts) {
      const ModelBatchKey key = ModelBatchKey::Make(model_, reinterpret_cast<uintptr_t>(state), &paint_, level);
      ModelBatchPools::Batch* b = ModelBatcher::FindOrAddBatch(batcher.MutableView(0), key);
      for (uint32_t i = 0; i < count; ++i) {
        ASSERT_TRUE(ModelBatcher::AppendInstance(batcher.MutableView(0), b, Entry(x, 32767)));
        x += 1.0f;
      }
    }
  }

  o3dVertexDeclaration* declaration_ = nullptr;
  omModel2Model* model_ = nullptr;
  omModel2Stream* streams_ = nullptr;
  uint32_t* table_ = nullptr;
  PassKind* kind_ = nullptr;
  std::unique_ptr<RenderView> view_;
  std::unique_ptr<omInstancedModel2Renderer> renderer_;
  std::unique_ptr<InstancedRendererBatch> batch_;
  std::vector<std::unique_ptr<material_test::BuiltMaterial>> materials_;
  std::vector<MaterialInstance*> instances_;
  MaterialRenderState* state_ = nullptr;
  int paint_ = 0;
  uint32_t stamp_ = 0;
  DrawLog log_;
};

TEST_F(InstancedBatchTest, NodesAreLevelsPresentWhileTheirPartIs) {
  EXPECT_TRUE(batch_->SecondFormat());
  EXPECT_EQ(batch_->NodeCount(model_), 2u);
  EXPECT_EQ(batch_->NodeCount(nullptr), 0u);
  EXPECT_FALSE(batch_->NodePresent(model_, 0));
  EXPECT_TRUE(batch_->NodePresent(model_, 1));
  EXPECT_FALSE(batch_->NodePresent(model_, 2));
  table_[0] = omModel2SetHeader::kInFile;
  EXPECT_TRUE(batch_->NodePresent(model_, 0));
}

// The runs the scene's set holds after the batcher drew into it: the
// level's link, its slot's material from the render state, every pass,
// and the records byte for byte.
TEST_F(InstancedBatchTest, BatchesBecomeRunsOfThePresentLevelWithTheRenderStatesMaterials) {
  state_ = State(false);
  FragmentScene* scene = view_->scene;
  struct Case {
    const char* name;
    bool part0;      // part 0 loaded
    bool nullState;  // the key names no render state
    uint32_t level;  // the batch's level
    const omModel2Stream* item;
    uint32_t slot;
  };
  const Case cases[] = {
      {"level 0 absent draws level 1", false, false, 0, &streams_[1], 1},
      {"level 0 present", true, false, 0, &streams_[0], 0},
      {"level 1", true, false, 1, &streams_[1], 1},
      {"no render state: runs without materials", true, true, 1, &streams_[1], 1},
  };
  for (const Case& c : cases) {
    table_[0] = c.part0 ? omModel2SetHeader::kInFile : 0;
    ModelBatcher batcher;
    Fill(batcher, scene, c.nullState ? nullptr : state_, {{c.level, 33}});
    renderer_->BeginFrame();
    EXPECT_EQ(batcher.Draw(reinterpret_cast<uintptr_t>(scene), batch_.get()), 1u) << c.name;
    const InstanceSet* set = renderer_->SetOf(scene);
    ASSERT_NE(set, nullptr);
    // 33 records arrive as chunks of 32 and 1 but make one run.
    ASSERT_EQ(set->fragments.size(), 1u) << c.name;
    const InstanceFragment& f = set->fragments[0];
    EXPECT_EQ(f.drawItem, c.item) << c.name;
    EXPECT_EQ(f.binding, c.nullState ? nullptr : state_->DrawBlock().table[c.slot]) << c.name;
    EXPECT_EQ(f.renderObject, nullptr) << c.name;
    EXPECT_EQ(f.passMask, 0xFFFFFFFFu) << c.name;
    EXPECT_EQ(f.stream, 1u) << c.name;
    EXPECT_EQ(f.first, 0u) << c.name;
    EXPECT_EQ(f.end, 33u) << c.name;
    ASSERT_EQ(set->Count(1), 33u) << c.name;
    for (uint32_t i = 0; i < 33; ++i) {
      const ModelInstanceEntry want = Entry(static_cast<float>(i + 1), 32767);
      EXPECT_EQ(std::memcmp(set->Record(1, i), want.words, 20), 0) << c.name << " record " << i;
    }
    renderer_->EndFrame(nullptr, 0);
    renderer_->SetOf(scene)->fragments.clear();
    for (auto& s : renderer_->SetOf(scene)->streams) s.clear();
  }
}

// Through the manager's frame: the scene callback draws the batcher into
// the renderer, which uploads the records camera-relative and draws each
// level's stream with its material's pass.
TEST_F(InstancedBatchTest, TheFrameDrawsTheBatchesFromTheInstanceBuffer) {
  state_ = State(true);
  const Model2MaterialPass* slot1 = state_->DrawBlock().table[1]->passes[kind_->slot];
  ASSERT_NE(slot1, nullptr) << "the stand-in material has no pass in the view's pass kind";
  FragmentScene* scene = view_->scene;
  scene->mainCamera->transform.translation = oVector4(1.0f, 0.0f, 0.0f, 1.0f);
  table_[0] = omModel2SetHeader::kInFile;
  ModelBatcher batcher;
  host.onScene = [&](FragmentScene* s) {
    Fill(batcher, s, state_, {{1, 3}, {0, 2}});
    batcher.Draw(reinterpret_cast<uintptr_t>(s), batch_.get());
  };
  Frame();
  // Both levels drawn (the list of level 0 and the strip of level 1), one
  // instanced draw each, in the order of their keys.
  ASSERT_EQ(log_.lines.size(), 2u);
  std::vector<std::string> sorted = log_.lines;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_TRUE(sorted[0].rfind("list 10 x2 at ", 0) == 0) << sorted[0];
  EXPECT_TRUE(sorted[1].rfind("strip 8 x3 at ", 0) == 0) << sorted[1];
  o3dVertexBuffer* buffer = renderer_->InstanceBuffer(1);
  ASSERT_NE(buffer, nullptr);
  const uint8_t* bytes = buffer->Holder()->buffer->Bytes();
  // Five records, camera-relative (x - 1), rotations unchanged.
  std::vector<float> xs;
  for (uint32_t i = 0; i < 5; ++i) {
    float p[3];
    std::memcpy(p, bytes + 20 * i, 12);
    EXPECT_EQ(p[1], 2.0f);
    EXPECT_EQ(p[2], 3.0f);
    int16_t w;
    std::memcpy(&w, bytes + 20 * i + 18, 2);
    EXPECT_EQ(w, 32767);
    xs.push_back(p[0]);
  }
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 3, 4}));
  host.onScene = nullptr;
}

}  // namespace instanced_batch_test
