// The marker lists' models of the stand-in "GalaxyMapResources" package:
// the unit loads with its model pack and its scope gives each list its
// model, which the renderer takes in its start checks over the stand-in
// item set (as the client's map does) and lets go at shutdown. The models
// load headless (CPU blocks, no buffers), so none claims drawing data.
#include "game/galaxymap/map_marker_models.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/models/model2_records.h"
#include "engine/models/model2_resource.h"
#include "engine/objects/readiness_reporter.h"
#include "game/galaxymap/galaxy_map_renderer.h"
#include "game/galaxymap/galaxy_map_resources.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/symbol.h"
#include "tests/game/galaxymap/galaxy_map_fakes.h"
#include "tests/game/items/item_fixture.h"

namespace map_marker_models_test {
namespace {

class StandInMapMarkers : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(RegisterHeadlessModelTypes());
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
    ASSERT_NO_FATAL_FAILURE(Build());
  }
  void TearDown() override {
    ItemWorld::TearDown();
    UnregisterModelTypes();
    oSymbolTable::ReleaseGlobal();
  }
  // The package's data unit, loaded.
  ResourceObject* LoadedScope(ItemDataRef* data) {
    const ItemHandle item = database_->FindItem(GalaxyMapRenderer::kResourcesItem);
    EXPECT_FALSE(item.IsEmpty());
    *data = item.GetDataRef();
    for (int i = 0; i < 400 && !data->IsLoaded(); ++i) Frames(1);
    EXPECT_TRUE(data->IsLoaded());
    return data->IsLoaded() && data->Unit() != nullptr ? data->Unit()->DataScope() : nullptr;
  }
};

TEST_F(StandInMapMarkers, ThePackageGivesEachMarkerListItsModel) {
  ItemDataRef data;
  ResourceObject* scope = LoadedScope(&data);
  ASSERT_NE(scope, nullptr);
  MapMarkerModels markers;
  markers.Load(scope);
  for (uint32_t list = 0; list < MapMarkerModels::kLists; ++list) {
    const char* name = MapMarkerModels::kNames[list];
    SCOPED_TRACE(name);
    const ResourceRef model(oStringA(name) + ":mdl2", scope);
    ASSERT_TRUE(model.HasData());
    const omModelLods* lods = markers.Model(list);
    ASSERT_NE(lods, nullptr);
    EXPECT_EQ(lods->LodTable(), reinterpret_cast<const void*>(model.DataAddress()))
        << "the batch begins with the package's record";
    const auto* record = static_cast<const omModel2Model*>(lods->LodTable());
    EXPECT_EQ(record->materialSlotCount, 1u);
    ASSERT_GE(record->streamCount, 1u);
    EXPECT_GT(record->streams.Get()[0].indexCount, 0u);
    EXPECT_GE(lods->LodCount(), 1u);
    EXPECT_FALSE(lods->HasRenderData()) << "headless: no buffers";
  }
  // Without a scope (or after release) no list has a model.
  markers.Load(nullptr);
  for (uint32_t list = 0; list < MapMarkerModels::kLists; ++list) EXPECT_EQ(markers.Model(list), nullptr);
  EXPECT_EQ(markers.Model(MapMarkerModels::kLists), nullptr);
}

// The renderer over the stand-in item set: start check 2 passes once the
// package's data is loaded, with the three models taken; shutdown lets them
// go.
TEST_F(StandInMapMarkers, TheRendererTakesThemInItsStartChecksAndLetsThemGoAtShutdown) {
  const std::vector<uint8_t> description = galaxy_map_resources::Write(GalaxyMapResourcesRecord());
  GalaxyMapRenderer renderer(nullptr, description.data());
  renderer.SetDataBytes(static_cast<uint32_t>(description.size()));
  galaxy_map_fakes::Rendering rendering;
  galaxy_map_fakes::SkyMap sky;
  GalaxyMapRenderer::Services services;
  services.rendering = &rendering;
  services.skyboxMap = &sky;
  services.items = database_.get();
  renderer.UseServices(services);
  ReadinessReporter reporter(true);
  ASSERT_TRUE(renderer.ReadinessPhase1(reporter)) << reporter.Text().Text();
  bool ready = false;
  for (int i = 0; i < 400 && !ready; ++i) {
    ReadinessReporter again(true);
    ready = renderer.ReadinessPhase2(again);
    if (!ready) Frames(1);
  }
  ASSERT_TRUE(ready);
  ItemDataRef data;
  ResourceObject* scope = LoadedScope(&data);
  ASSERT_NE(scope, nullptr);
  for (uint32_t list = 0; list < MapMarkerModels::kLists; ++list) {
    SCOPED_TRACE(MapMarkerModels::kNames[list]);
    const omModelLods* model = renderer.MarkerModel(list);
    ASSERT_NE(model, nullptr);
    const ResourceRef found(oStringA(MapMarkerModels::kNames[list]) + ":mdl2", scope);
    EXPECT_EQ(model->LodTable(), reinterpret_cast<const void*>(found.DataAddress()));
  }
  ReadinessReporter stop(true);
  EXPECT_TRUE(renderer.ReadinessPhase4(stop));
  for (uint32_t list = 0; list < MapMarkerModels::kLists; ++list) EXPECT_EQ(renderer.MarkerModel(list), nullptr);
}

}  // namespace
}  // namespace map_marker_models_test
