// Model instances: the binding named from the model's slots and resolved in
// construction, the render state taken over as the draw object, sources
// through the binding, the culling sphere and the pool.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/renderer/frustum_planes.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

class CountingSource : public MaterialParameterSource {
 public:
  void OnAttached(MaterialBinding*) override { ++attached; }
  void OnDetached(MaterialBinding*) override { ++detached; }
  void Contribute(MaterialParamBindings& p) override { p.Default().AddScalarParamB(&value); }
  int attached = 0, detached = 0;
  FloatParamValue value{"pPaint"};
};

class ModelInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    renderer_ = new omModel2Renderer(nullptr, nullptr);
    MaterialBinding::RunRebuildList(nullptr);
  }
  void TearDown() override {
    delete renderer_;
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  // A model of `n` named slots and a bounding sphere.
  const omModel2Model* Model(std::initializer_list<const char*> names, const float sphere[4]) {
    auto* model = static_cast<omModel2Model*>(ResourceArena::Get()->Allocate(sizeof(omModel2Model), 16));
    std::memset(static_cast<void*>(model), 0, sizeof(omModel2Model));
    auto* slots =
        static_cast<omModel2MaterialSlot*>(ResourceArena::Get()->Allocate(8 * sizeof(omModel2MaterialSlot), 16));
    std::memset(static_cast<void*>(slots), 0, 8 * sizeof(omModel2MaterialSlot));
    uint16_t i = 0;
    for (const char* n : names) {
      symbols_.emplace_back(oStringA(n));
      slots[i++].name = symbols_.back().Handle();
    }
    model->materialSlots = slots;
    model->materialSlotCount = i;
    std::memcpy(model->sphere, sphere, 16);
    return model;
  }

  MaterialBindingProvider provider_;
  omModel2Renderer* renderer_ = nullptr;
  std::vector<oSymbol> symbols_;
};

const float kUnitSphere[4] = {0, 0, 0, 1};

TEST_F(ModelInstanceTest, ConstructionNamesResolvesAndDrawsThroughTheRenderState) {
  CountingSource source;
  ModelInstance::SourceList sources;
  sources.Append(&source);
  ModelInstance* m = ModelInstance::Create(&provider_, renderer_, 42, nullptr, Model({"Hull", "Glass"}, kUnitSphere),
                                           nullptr, 3, &sources, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(ModelInstance::LiveCount(), 1u);
  EXPECT_EQ(m->RenderValue(), 42u);
  MaterialBinding* b = m->Binding();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->MaterialCount(), 2u);
  EXPECT_STREQ(b->MaterialName(0).Text(), "Hull");
  EXPECT_STREQ(b->MaterialName(1).Text(), "Glass");
  EXPECT_EQ(source.attached, 1);
  // Resolved in construction: off the rebuild list, values pushed once.
  EXPECT_FALSE(b->IsQueued());
  EXPECT_EQ(MaterialBinding::RunRebuildList(nullptr), 0u);
  EXPECT_EQ(m->SyncAll(), 0u);
  source.value.Set(0.5f);
  EXPECT_EQ(m->SyncAll(), 1u);
  // The binding's render state is the draw object (one reference each).
  EXPECT_EQ(m->DrawObject(), b->RenderState());
  EXPECT_EQ(m->DrawObject()->RefCount(), 2u);
  EXPECT_EQ(m->materials, &m->DrawObject()->DrawBlock());
  EXPECT_EQ(m->materials->table.size(), 2u);

  // A count change replaces the binding's state: the instance takes the new
  // one at its next sync and drops its hold on the old.
  b->SetMaterialCount(1, nullptr);
  m->SyncAll();
  EXPECT_EQ(m->DrawObject(), b->RenderState());
  EXPECT_EQ(m->DrawObject()->RefCount(), 2u);

  ModelInstance::Destroy(m);
  EXPECT_EQ(source.detached, 1);
  EXPECT_EQ(provider_.LiveBindings(), 0u);
  EXPECT_EQ(ModelInstance::LiveCount(), 0u);
}

TEST_F(ModelInstanceTest, NoMaterialsNoSourcesAndNoProviderAreAllInstances) {
  CountingSource source;
  ModelInstance::SourceList sources;
  sources.Append(&source);
  ModelInstance* none =
      ModelInstance::Create(&provider_, renderer_, 0, nullptr, Model({}, kUnitSphere), nullptr, 0, &sources, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Binding()->MaterialCount(), 0u);
  EXPECT_EQ(source.attached, 1);  // sources are still added
  ModelInstance::Destroy(none);

  ModelInstance* bare =
      ModelInstance::Create(&provider_, renderer_, 0, nullptr, Model({"Hull"}, kUnitSphere), nullptr, 0, nullptr, 0);
  EXPECT_TRUE(bare->Binding()->Sources().empty());
  ModelInstance::Destroy(bare);

  ModelInstance* unbound =
      ModelInstance::Create(nullptr, renderer_, 0, nullptr, Model({"Hull"}, kUnitSphere), nullptr, 0, nullptr, 0);
  ASSERT_NE(unbound, nullptr);
  EXPECT_EQ(unbound->Binding(), nullptr);
  unbound->AddParameterSource(&source);  // nothing to forward to
  EXPECT_EQ(source.attached, 1);
  EXPECT_EQ(unbound->SyncAll(), 0u);
  ModelInstance::Destroy(unbound);

  // Headless: no model manager, no instance.
  EXPECT_EQ(ModelInstance::Create(&provider_, nullptr, 0, nullptr, Model({}, kUnitSphere), nullptr, 0, nullptr, 0),
            nullptr);
}

TEST_F(ModelInstanceTest, TheCullingSphereMovesWithTheWorldMatrixButKeepsItsRadius) {
  // One plane: inside where x <= 0.
  FrustumPlanes planes;
  planes.SetCounts(1, 0);
  planes.planes[0] = oVector4(1, 0, 0, 0);
  const float sphere[4] = {1, 0, 0, 0.5f};
  ModelInstance* m =
      ModelInstance::Create(&provider_, renderer_, 0, nullptr, Model({}, sphere), nullptr, 0, nullptr, 0);
  struct Case {
    float x;
    float scale;
    bool visible;
  } cases[] = {{0, 1, false}, {-1.2f, 1, true}, {-0.6f, 1, true}, {-0.4f, 1, false}, {-0.4f, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    m->liveWorld[12] = c.x;
    // Scaling the axes moves the centre (1 * scale) but not the radius.
    m->SetUniformScale(c.scale);
    EXPECT_EQ(m->IsVisibleIn(planes), c.visible);
  }
  ModelInstance::Destroy(m);
}

}  // namespace
