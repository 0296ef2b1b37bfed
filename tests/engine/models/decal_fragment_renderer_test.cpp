// The damage decal renderer in the fragment render manager's frame: a set
// per scene filled by the scene callback's writers, the sources flushed
// before any decal is drawn, plain runs drawn in their layer and decals of
// depth-sorted runs drawn through fragments.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/damage_decal_renderer.h"
#include "engine/renderer/render_view.h"
#include "tests/engine/renderer/view_fixture.h"

namespace decal_fragment_test {

// Runs real frames through a view and compares one ordered list of strings with the expected one.
// The fixture builds three layers and a renderer whose draw target is DrawLog; a test's onScene
// callback then writes decals into the scene's set, and Frame makes the renderer draw them.
// DrawLog and CountingSource append to the same lines_ vector, so the list shows the order between
// flushes, instance uploads, effect changes and draws. Calls that don't matter for that order have
// empty bodies.
class DrawLog : public Model2DrawTarget {
 public:
  explicit DrawLog(std::vector<std::string>* out) : lines(out) {}
  void SetPaletteSkinning(uint32_t) override {}
  void ApplyEffect(const Model2MaterialPass* m) override { lines->push_back("apply " + std::to_string(m->index)); }
  void SetIndexBuffer(o3dIndexBuffer*, uint32_t) override {}
  void SetDrawVectors(const float*, const float*) override {}
  void SetNormalDecode(float, float) override {}
  void SetStream(uint32_t, o3dVertexBuffer*, uint32_t, o3dVertexDeclaration*) override {}
  void SetWorld(const float*) override {}
  uint32_t PaletteCapacity() const override { return 17; }
  void SetSkinWindow(const float*, const float*, const float*, const float*, const uint32_t*, uint32_t,
                     uint32_t) override {}
  void SetLayerParameters(const float*) override {}
  void Draw(bool, uint32_t, uint32_t) override {}
  void SetInstancing(uint32_t, uint32_t) override {}
  void DrawInstanced(bool, uint32_t, uint32_t, uint32_t instances, uint32_t) override {
    lines->push_back("draw x" + std::to_string(instances));
  }
  // The returned memory belongs to space and holds until the next lock, whose assign may
  // reallocate it. The records start zeroed, so nothing of an earlier lock can show up in the log.
  void* LockTransientVertices(uint32_t, o3dVertexDeclaration*, uint32_t count) override {
    space.assign(count, DecalInstance{});
    return space.data();
  }
  // The records are logged here and not at the lock, because the renderer fills them in between.
  // The x that Decal puts in world[12] arrives in columns[0][3], so Decal(7) is logged as "decal
  // x=7".
  void UnlockTransientVertices(uint32_t) override {
    for (const DecalInstance& i : space) {
      char text[32];
      std::snprintf(text, sizeof text, "decal x=%g", i.columns[0][3]);
      lines->push_back(text);
    }
  }
  std::vector<std::string>* lines;
  std::vector<DecalInstance> space;
};

// Logs every flush.
class CountingSource : public DamageDecalSource {
 public:
  explicit CountingSource(std::vector<std::string>* out) : lines(out) {}
  // Writes no decals itself; the entry just marks the moment of the flush among the uploads and
  // draws.
  void FlushDecals(DamageDecalRenderer*) override { lines->push_back("flush"); }
  std::vector<std::string>* lines;
};

// An identity matrix with x as its translation in element 12; the other fields stay zero. The x
// serves as the decal's name in the log.
DecalRecord Decal(float x) {
  DecalRecord d{};
  d.world[0] = d.world[5] = d.world[10] = d.world[15] = 1.0f;
  d.world[12] = x;
  return d;
}

class DecalFragmentTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    // Has to come first: the pipeline, device, manager and layer list used below belong to the
    // base fixture.
    ViewTest::SetUp();
    kind_ = Kind(3, 0);
    layers.push_back(std::make_unique<RenderLayer>(kind_, "sorted", 0, 1, true));
    layers.push_back(std::make_unique<RenderLayer>(kind_, "plain", 1, 1, false));
    layers.push_back(std::make_unique<RenderLayer>(kind_, "second plain", 2, 1, false));
    view_ = std::make_unique<RenderView>(pipeline, kind_);
    view_->SetTargetSize(16, 16, o3dFormat_B8G8R8A8un_In32, 0);
    view_->SetLayerRange(0, 3);
    pipeline->SetRoot(view_.get(), nullptr);
    renderer_ = std::make_unique<DamageDecalRenderer>(device, manager.get());
    ASSERT_TRUE(renderer_->Initialise());
    renderer_->SetDrawTarget(&log_);
    // Material 0 is depth-sorted and goes to layer 0, material 1 is plain and goes to layer 1.
    // Layer 2 stays empty unless a test brings its own material for it.
    for (uint32_t m = 0; m < 2; ++m) {
      passes_[m].index = static_cast<uint16_t>(m);
      passes_[m].group = m;
      passes_[m].techniquePass = m;
      passes_[m].depthSorted = m == 0;
      materials_[m].passes[kind_->slot] = &passes_[m];
    }
  }
  // Overrides the base fixture's hook, which is spelled differently from gtest's TearDown. The
  // renderer and then the view are destroyed before the base's part runs, since both were built
  // from its objects.
  void Teardown() override {
    renderer_.reset();
    view_.reset();
    ViewTest::Teardown();
  }
  // Writes one run: a writer is opened on the scene's own set, takes a decal per x and is closed
  // again. An unclosed writer would show in the OpenWriters check of the first test.
  void Write(FragmentScene* scene, uint32_t m, std::initializer_list<float> xs) {
    DecalWriter* w =
        renderer_->BeginDecals(renderer_->SetOf(scene), 0, &materials_[m], nullptr, &object_, ~0u, nullptr);
    for (float x : xs) renderer_->AddDecal(w, Decal(x));
    renderer_->EndDecals(w);
  }

  PassKind* kind_ = nullptr;
  std::unique_ptr<RenderView> view_;
  std::unique_ptr<DamageDecalRenderer> renderer_;
  Model2MaterialPass passes_[2];
  Model2Material materials_[2];
  InstancedRenderObject object_;
  std::vector<std::string> lines_;
  DrawLog log_{&lines_};
};

TEST_F(DecalFragmentTest, SourcesFlushBeforeTheSortedDecalsAndThePlainRunsAreDrawn) {
  ASSERT_GE(renderer_->slot, 0);
  ASSERT_NE(renderer_->SetOf(view_->scene), nullptr);
  CountingSource source(&lines_);
  renderer_->RegisterSource(&source);
  // If the renderer kept a second entry, the log would begin with two flushes.
  renderer_->RegisterSource(&source);  // once only
  host.onScene = [&](FragmentScene* scene) {
    // The plain decals are written before the sorted one, the reverse of the expected drawing
    // order, so the result can't come from the order of the writes.
    Write(scene, 1, {1, 2});
    Write(scene, 0, {7});
  };
  Frame();
  // Layer 0 comes first with its one decal at 7, then layer 1 with both decals uploaded together
  // and drawn by a single call, "draw x2". In both layers the instances are written before the
  // effect is applied.
  EXPECT_EQ(lines_, (std::vector<std::string>{"flush", "decal x=7", "apply 0", "draw x1", "decal x=1", "decal x=2",
                                              "apply 1", "draw x2"}));
  EXPECT_EQ(renderer_->OpenWriters(), 0u);

  // Unregistered, the source is no longer called; an empty frame draws nothing.
  renderer_->UnregisterSource(&source);
  host.onScene = nullptr;
  lines_.clear();
  Frame();
  EXPECT_TRUE(lines_.empty());
}

// Runs of two plain layers whose materials' indices run against their
// layers' order (index 5 in the first, 0 in the second) are each drawn in
// their own layer: the keys span the material indices, so the runs sort by
// layer first.
TEST_F(DecalFragmentTest, RunsSortByLayerWhateverTheirMaterialIndices) {
  Model2MaterialPass passes[2];
  Model2Material materials[2];
  const uint16_t index[2] = {5, 0};
  for (uint32_t m = 0; m < 2; ++m) {
    passes[m].index = index[m];
    // Groups 1 and 2 are the two plain layers; the sorted layer 0 takes no part in this test.
    passes[m].group = m + 1;
    passes[m].techniquePass = m + 1;
    materials[m].passes[kind_->slot] = &passes[m];
  }
  host.onScene = [&](FragmentScene* scene) {
    for (uint32_t m = 0; m < 2; ++m) {
      DecalWriter* w =
          renderer_->BeginDecals(renderer_->SetOf(scene), 0, &materials[m], nullptr, &object_, ~0u, nullptr);
      renderer_->AddDecal(w, Decal(3.0f + static_cast<float>(m)));
      renderer_->EndDecals(w);
    }
  };
  Frame();
  // Sorting by material index alone would put index 0, and so the decal at 4, in front. Index 5
  // leads because its layer is drawn earlier.
  EXPECT_EQ(lines_, (std::vector<std::string>{"decal x=3", "apply 5", "draw x1", "decal x=4", "apply 0", "draw x1"}));
}

}  // namespace decal_fragment_test
