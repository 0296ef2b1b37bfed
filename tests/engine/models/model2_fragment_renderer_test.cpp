// The second-format renderer in the fragment render manager's frame: its
// slot, the per-scene view records the scene callbacks submit to, layers
// drawn by ordinal and depth-sorted layers drawn through fragments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/model2_draw.h"
#include "engine/models/model2_instance.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/models/model2_vertex_format.h"
#include "engine/renderer/render_view.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/engine/renderer/view_fixture.h"

namespace model2_fragment_test {

// Needs ResourceArena::Start to have run. The zero fill matters because BuildModel sets only the
// fields it needs and relies on the others reading 0. Blocks are not freed singly; they last until
// ResourceArena::Stop in TearDown.
void* Arena(size_t bytes) {
  void* p = ResourceArena::Get()->Allocate(bytes, 16);
  std::memset(p, 0, bytes);
  return p;
}

// Keeps the world translation and primitive count of every draw.
class DrawLog : public Model2DrawTarget {
 public:
  void SetPaletteSkinning(uint32_t) override {}
  void ApplyEffect(const Model2MaterialPass*) override {}
  void SetIndexBuffer(o3dIndexBuffer*, uint32_t) override {}
  void SetDrawVectors(const float*, const float*) override {}
  void SetNormalDecode(float, float) override {}
  void SetStream(uint32_t, o3dVertexBuffer*, uint32_t, o3dVertexDeclaration*) override {}
  // Element 12 is the x translation, the same element Add writes into liveWorld, so each logged
  // line tells which instance was drawn. The value is kept until the next call, so a draw logs the
  // last world set before it.
  void SetWorld(const float world[16]) override { x_ = world[12]; }
  uint32_t PaletteCapacity() const override { return 17; }
  void SetSkinWindow(const float*, const float*, const float*, const float*, const uint32_t*, uint32_t,
                     uint32_t) override {}
  void SetLayerParameters(const float*) override {}
  // The 300 list indices of the test model make 300 / 3 = 100 triangles, and %g prints 2.0f
  // without decimals, so an instance at x = 2 logs "x=2 100".
  void Draw(bool, uint32_t, uint32_t primitives) override {
    char text[64];
    std::snprintf(text, sizeof text, "x=%g %u", x_, primitives);
    lines.emplace_back(text);
  }
  void SetInstancing(uint32_t, uint32_t) override {}
  // Instanced draws leave no line, so the expected logs hold only while each instance is drawn
  // through Draw.
  void DrawInstanced(bool, uint32_t, uint32_t, uint32_t, uint32_t) override {}

  std::vector<std::string> lines;

 private:
  float x_ = 0.0f;
};

class Model2FragmentTest : public view_test::ViewTest {
 protected:
  // The order matters: the queue needs the job system, the declaration needs the device from
  // ViewTest::SetUp, and BuildModel needs both the arena and the declaration.
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(JobSystem::Init(2));
    queue_ = JobSystem::Instance()->CreateQueueNamed("Model2FragmentTest", 1u << 16, 0xFFFFFFFFu, 0);
    ASSERT_NE(queue_, nullptr);
    ViewTest::SetUp();
    const o3dVertexElement uv = {o3dFormat_R32G32f_In32, "uv", 0};
    declaration_ = device->GetVertexDeclaration(&uv, 1, 0, 8);
    ASSERT_NE(declaration_, nullptr);
    BuildModel();
  }
  // A different virtual from TearDown below, told apart only by the case of one letter. Instances
  // go before the renderer whose pointer they were given, and the cached vertex formats go before
  // the declaration they were made from.
  void Teardown() override {
    instances_.clear();
    views_.clear();
    renderer_.reset();
    model2_formats::Clear();
    if (declaration_ != nullptr) declaration_->Release();
    declaration_ = nullptr;
    ViewTest::Teardown();
  }
  // The base class goes first. The queue was handed to the renderer, so it may be destroyed only
  // after that, then the job system, and last the arena that holds the model.
  void TearDown() override {
    ViewTest::TearDown();
    DestroyJobQueue(queue_, kJobWaitHelp);
    JobSystem::Shutdown();
    ResourceArena::Stop();
  }

  // One part, one level, one list stream of 300 indices through slot 0.
  void BuildModel() {
    auto* part = static_cast<omModel2Part*>(Arena(sizeof(omModel2Part)));
    auto* stream = static_cast<omModel2Stream*>(Arena(sizeof(omModel2Stream)));
    auto* slots = static_cast<omModel2MaterialSlot*>(Arena(sizeof(omModel2MaterialSlot)));
    auto* links = static_cast<omModel2Link*>(Arena(sizeof(omModel2Link)));
    auto* level = static_cast<omModel2Level*>(Arena(sizeof(omModel2Level)));
    model_ = static_cast<omModel2Model*>(Arena(sizeof(omModel2Model)));
    // The 4 extra bytes hold the one-entry part table directly behind the header, which is where
    // set + 1 points.
    auto* set = static_cast<omModel2SetHeader*>(Arena(sizeof(omModel2SetHeader) + 4));
    auto* table = reinterpret_cast<uint32_t*>(set + 1);
    *table = omModel2SetHeader::kInFile;
    set->partCount = 1;
    set->partStreams = table;
    model_->set = set;
    model_->levelCount = 1;
    model_->levels = level;
    model_->streams = stream;
    model_->streamCount = 1;
    model_->links = links;
    model_->linkCount = 1;
    model_->materialSlots = slots;
    model_->materialSlotCount = 1;
    omModel2_VertexFormat* format = model2_formats::GetVertexFormat(device, declaration_, 0);
    ASSERT_NE(format, nullptr);
    // This is the form a stream has after loading: an arena offset for the part and a format cell,
    // where a set file holds plain indices.
    stream->partWord = Ptr32<omModel2Part>(part).Offset();
    stream->formatWord = format->cell;
    stream->indexCount = 300;
    stream->levelMask = 1;
    stream->remapOffset = -1;
    links[0] = {0, 0};
    // The end is exclusive: with the start left at 0 by the zero fill, the level covers link 0
    // alone.
    level->endStreamLink = 1;
  }

  // A pass kind with a depth-sorted layer 0 and a plain layer 1, a view on
  // it, and the renderer.
  void MakeFrame() {
    kind_ = Kind(2, 0);
    layers.push_back(std::make_unique<RenderLayer>(kind_, "sorted", 0, 1, true));
    layers.push_back(std::make_unique<RenderLayer>(kind_, "plain", 1, 1, false));
    views_.push_back(std::make_unique<RenderView>(pipeline, kind_));
    views_.back()->SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
    views_.back()->SetLayerRange(0, 2);
    pipeline->SetRoot(views_.back().get(), nullptr);
    scene_ = views_.back()->scene;
    renderer_ = std::make_unique<omModel2Renderer>(device, queue_, manager.get());
    ASSERT_TRUE(renderer_->Initialise());
    // The renderer gets only the address. The log is a fixture member and outlives the renderer,
    // which Teardown resets.
    renderer_->SetDrawTarget(&log_);
    // Technique group = layer ordinal: 0 for the sorted layer, 1 for the plain one.
    for (uint32_t m = 0; m < 2; ++m) {
      passes_[m].group = m;
      // Passes are indexed by the pass kind's slot, so a material has a pass for this kind alone.
      // The pointers lead from block to material to pass, all fixture members that stay in place.
      materials_[m].passes[kind_->slot] = &passes_[m];
      blocks_[m].table = {&materials_[m]};
    }
  }
  // An instance at x drawing with material m (0: sorted layer, 1: plain).
  omModel2Instance* Add(float x, uint32_t m) {
    instances_.push_back(std::make_unique<omModel2Instance>(renderer_.get(), model_, nullptr, 0));
    omModel2Instance* i = instances_.back().get();
    i->materials = &blocks_[m];
    i->liveWorld[12] = x;
    return i;
  }

  JobQueue* queue_ = nullptr;
  o3dVertexDeclaration* declaration_ = nullptr;
  omModel2Model* model_ = nullptr;
  PassKind* kind_ = nullptr;
  FragmentScene* scene_ = nullptr;
  std::vector<std::unique_ptr<RenderView>> views_;
  std::unique_ptr<omModel2Renderer> renderer_;
  std::vector<std::unique_ptr<omModel2Instance>> instances_;
  Model2MaterialPass passes_[2];
  Model2Material materials_[2];
  Model2MaterialBlock blocks_[2];
  DrawLog log_;
};

TEST_F(Model2FragmentTest, TheSceneCallbackSubmissionsAreDrawnInTheirLayersAndTheSlotIsGivenBack) {
  MakeFrame();
  ASSERT_GE(renderer_->slot, 0);
  EXPECT_EQ(manager->Renderer(static_cast<uint32_t>(renderer_->slot)), renderer_.get());
  ASSERT_NE(renderer_->View(scene_), nullptr);
  // The sorted instance is added between the two plain ones, so the expected order 2, 1, 3 differs
  // from the submission order 1, 2, 3 and cannot come about by drawing in the order of arrival.
  Add(1, 1);
  Add(2, 0);
  Add(3, 1);
  host.onScene = [&](FragmentScene* scene) {
    for (auto& i : instances_) i->Submit(renderer_->View(scene), 0);
  };
  Frame();
  // The sorted layer first (its fragment), then the plain layer in key order.
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"x=2 100", "x=1 100", "x=3 100"}));
  EXPECT_TRUE(renderer_->Updated());

  // A frame without submissions draws nothing: the view starts empty.
  host.onScene = nullptr;
  log_.lines.clear();
  Frame();
  EXPECT_TRUE(log_.lines.empty());

  // The slot number is copied out because the renderer that holds it is gone when the manager is
  // asked about it.
  const auto slot = static_cast<uint32_t>(renderer_->slot);
  instances_.clear();
  renderer_.reset();
  EXPECT_EQ(manager->Renderer(slot), nullptr);
}

TEST_F(Model2FragmentTest, OnlyTheLayersWithEntriesAreAskedToDraw) {
  MakeFrame();
  Add(5, 1);
  host.onScene = [&](FragmentScene* scene) { instances_[0]->Submit(renderer_->View(scene), 0); };
  // The frame is stepped by hand instead of through Frame so that PrepareItems can be called
  // between BeginFrame and EndFrame. The only instance uses material 1, whose group is 1, so the
  // mask must hold layer 1 and leave out layer 0.
  manager->SubmitScenes(false);
  manager->BeginFrame();
  EXPECT_EQ(renderer_->PrepareItems(scene_, kind_), layers[1]->mask);
  manager->EndFrame();
  // Without a view record (a scene it was never told of) nothing is collected.
  FragmentScene other(pipeline);
  renderer_->OnSceneRemoved(&other);
  EXPECT_EQ(renderer_->PrepareItems(&other, kind_), 0u);
}

}  // namespace model2_fragment_test
