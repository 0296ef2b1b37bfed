// The map renderer's resource sets on the recording device: the global set
// waits for every named material and is made once, per-view records by the
// view flags and their keys (the second view's near/far and single-colour
// pairs share their effects) and teardown
// releasing every item.
#include "game/galaxymap/map_resource_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <typeinfo>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "game/galaxymap/galaxy_map_renderer.h"
#include "game/galaxymap/galaxy_map_resources.h"
#include "game/galaxymap/map_render_items.h"
#include "tests/engine/renderer/material_test_support.h"
#include "tests/game/galaxymap/galaxy_map_fakes.h"

namespace map_resource_sets_test {
namespace {

using Record = GalaxyMapResourcesRecord;

class MapResourceSetsTest : public material_test::MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    renderer = std::make_unique<ItemFragmentRenderer>(manager.get(), device);
    renderer->Initialise();
    // Pairs of word index and name. Line_nodepth and StarMapDensityMap are missing here because no
    // word names them, yet the set asks for both, so they appear only in the material list below.
    const std::pair<uint32_t, const char*> names[] = {
        {2, "MapFullScreen"}, {4, "MapStars"},    {5, "MapStarsFar"}, {6, "MapSingle"},   {7, "MapSingleFar"},
        {8, "MapBlackHoles"}, {10, "MapSky"},     {11, "MapSprites"}, {13, "MapNebulae"}, {14, "MapNebulaeFlat"},
        {15, "MapSprites3"},  {18, "MapMarkers"}, {24, "Line"}};
    for (const auto& [word, name] : names) record.names[word] = name;
    for (const char* name : {"MapFullScreen", "MapStars", "MapStarsFar", "MapSingle", "MapSingleFar", "MapBlackHoles",
                             "MapSky", "MapSprites", "MapNebulae", "MapNebulaeFlat", "MapSprites3", "MapMarkers",
                             "Line", "Line_nodepth", "StarMapDensityMap"}) {
      // All names share one effect, so the tests tell items apart by position, requested name and
      // dynamic type, not by material.
      material_test::MaterialDescription d;
      d.effect = "StandInHull";
      records[name] = Material(d);
    }
  }
  void TearDown() override {
    // Users go before what they were built on: the sets hold a raw pointer from renderer, and the
    // renderer was made from the base fixture's manager.
    sets.reset();
    renderer.reset();
    MaterialTest::TearDown();
  }
  // Tests change record before calling this. The names in loaded may change afterwards too, since
  // the lookup reads them at each call.
  void Make(MapResourceSets::ModelLoader models = MapResourceSets::ModelLoader()) {
    sets = std::make_unique<MapResourceSets>(
        renderer.get(), device, record,
        [this](const char* name) {
          // Logged before the lookup, so requests that come back empty are counted as well.
          asked.push_back(name);
          // A name held in loaded, or one without a material, yields an empty handle, which the
          // set takes as not ready yet.
          const auto found = records.find(name);
          return found != records.end() && loaded.count(name) == 0 ? FragmentMaterialHandle(found->second)
                                                                   : FragmentMaterialHandle();
        },
        bindings, std::move(models));
  }
  // Counts filled positions. Position 7 stays empty even in a complete record, so the array's
  // length would not do.
  static uint32_t Count(const MapResourceSets::ViewRecord& r) {
    uint32_t n = 0;
    for (MapRenderItem* item : r.items) n += item != nullptr ? 1 : 0;
    return n;
  }

  std::unique_ptr<ItemFragmentRenderer> renderer;
  Record record;
  std::map<std::string, FragmentMaterial*> records;
  std::set<std::string> loaded;  // names still loading
  std::vector<std::string> asked;
  MaterialParameterFilter* bindings[MapResourceSets::kBindings] = {};
  std::unique_ptr<MapResourceSets> sets;
};

TEST_F(MapResourceSetsTest, TheGlobalSetWaitsForEveryMaterialThenIsMadeOnce) {
  loaded = {"Line_nodepth"};
  Make();
  EXPECT_FALSE(sets->LoadGlobalSet());
  ASSERT_EQ(sets->Records().size(), 1u) << "record 0 made with the set";
  // Position 8 is the one drawn from Line_nodepth, position 9 the one from Line, so withholding a
  // single name leaves exactly this gap.
  EXPECT_EQ(sets->Records()[0].items[8], nullptr);
  EXPECT_NE(sets->Records()[0].items[9], nullptr) << "the others are made anyway";
  EXPECT_NE(sets->DensityMap(), nullptr);
  loaded.clear();
  asked.clear();
  EXPECT_TRUE(sets->LoadGlobalSet());
  EXPECT_EQ(asked, std::vector<std::string>{"Line_nodepth"}) << "only what was missing";
  const MapResourceSets::ViewRecord& first = sets->Records()[0];
  // The casts below cover ten positions, 0 to 6 and 8 to 10. The count is what shows that an
  // eleventh item exists.
  EXPECT_EQ(Count(first), 11u);
  EXPECT_EQ(first.items[7], nullptr);
  // dynamic_cast gives null for a null pointer as well as for a wrong type, so each of these
  // checks both presence and kind.
  EXPECT_NE(dynamic_cast<BillboardBatchItem*>(first.items[0]), nullptr);
  for (uint32_t p : {1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u})
    EXPECT_NE(dynamic_cast<BillboardListItem*>(first.items[p]), nullptr) << p;
  EXPECT_NE(dynamic_cast<SpriteBatchItem*>(first.items[10]), nullptr);
  EXPECT_NE(dynamic_cast<ScreenPassItem*>(sets->FullScreenLayer()), nullptr);
  EXPECT_NE(dynamic_cast<DensityMapQuadItem*>(sets->DensityMap()), nullptr);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_NE(dynamic_cast<SpriteListItem*>(sets->SpriteLayer(i)), nullptr) << i;
  // Kept to show that a further load leaves the item in place and does not build a new one.
  MapRenderItem* sky = first.items[0];
  asked.clear();
  EXPECT_TRUE(sets->LoadGlobalSet());
  EXPECT_TRUE(asked.empty()) << "nothing new";
  EXPECT_EQ(sets->Records()[0].items[0], sky);
}

// A record whose name words are all null names no items: the set waits
// only for the density map, whose name the renderer gives itself, and a
// view record is made without asking for anything.
TEST_F(MapResourceSetsTest, ARecordWithoutNamesWaitsOnlyForTheDensityMap) {
  record = Record();
  loaded = {"StarMapDensityMap"};
  Make();
  EXPECT_FALSE(sets->LoadGlobalSet()) << "the density map still loading";
  EXPECT_EQ(asked, std::vector<std::string>{"StarMapDensityMap"});
  loaded.clear();
  asked.clear();
  ASSERT_TRUE(sets->LoadGlobalSet());
  // The failed attempt made nothing for this name, so it is asked for again.
  EXPECT_EQ(asked, std::vector<std::string>{"StarMapDensityMap"});
  EXPECT_NE(dynamic_cast<DensityMapQuadItem*>(sets->DensityMap()), nullptr);
  EXPECT_EQ(sets->FullScreenLayer(), nullptr);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(sets->SpriteLayer(i), nullptr) << i;
  // Record 0 is made even with no items to put in it. A load can therefore succeed with an empty
  // record.
  ASSERT_EQ(sets->Records().size(), 1u);
  EXPECT_EQ(Count(sets->Records()[0]), 0u);
  asked.clear();
  EXPECT_TRUE(sets->EnsureViewSet(5, 1, false));
  EXPECT_TRUE(asked.empty());
  ASSERT_NE(sets->RecordOf(5), nullptr);
  EXPECT_EQ(Count(*sets->RecordOf(5)), 0u);
}

TEST_F(MapResourceSetsTest, ViewsGetRecordsByTheirFlagsAndKeys) {
  Make();
  ASSERT_TRUE(sets->LoadGlobalSet());
  struct Case {
    const char* what;
    uint32_t key, flags;
    bool singleView, made;
    size_t records;  // afterwards, record 0 included
  };
  // The rows run in order on one set and build on each other. Flags 8 has only bit 3, 1 only bit
  // 0, and 9 both. Key 7 is refused twice, made in the third row, then found again in the fourth
  // with flags 1, which keeps the count at 2. Key 9 raises it to 3.
  const Case cases[] = {
      {"flag bit 0 clear", 7, 8, false, false, 1},
      {"single-view mode without bit 3", 7, 1, true, false, 1},
      {"single-view mode with bit 3", 7, 9, true, true, 2},
      {"the same key again", 7, 1, false, true, 2},
      {"a second key", 9, 1, false, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sets->EnsureViewSet(c.key, c.flags, c.singleView), c.made);
    EXPECT_EQ(sets->Records().size(), c.records);
    // Holds because of the row order: the first two rows leave key 7 without a record, and from
    // the third on the row's own key has one.
    EXPECT_EQ(sets->RecordOf(c.key) != nullptr, c.records > 1);
  }
  const MapResourceSets::ViewRecord* second = sets->RecordOf(9);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Count(*second), 11u);
  EXPECT_EQ(second->items[7], nullptr);
  // The near and far positions use the same material name in a view record but are still separate
  // items.
  EXPECT_NE(second->items[1], second->items[2]);
  EXPECT_NE(sets->RecordOf(7), second);
}

TEST_F(MapResourceSetsTest, AViewRecordTakesItsNamesInCreationOrderWithPositionsTwoAndFourSharingEffects) {
  Make();
  ASSERT_TRUE(sets->LoadGlobalSet());
  asked.clear();
  ASSERT_TRUE(sets->EnsureViewSet(3, 1, false));
  // Creation order: 0, 1, 2, 3, 4, 5, 6, 9, 8, 10, 11.
  const std::vector<std::string> expected = {"MapSky",       "MapStars",      "MapStars",      "MapSingle",
                                             "MapSingle",    "MapBlackHoles", "MapMarkers",    "Line",
                                             "Line_nodepth", "MapNebulae",    "MapNebulaeFlat"};
  // Positions 2 and 4 repeat MapStars and MapSingle in place of the Far names. Line comes before
  // Line_nodepth because position 9 is made before 8. The full-screen, sprite and density map
  // names are absent, as those layers belong to the global set alone.
  EXPECT_EQ(asked, expected);
  asked.clear();
  ASSERT_TRUE(sets->EnsureViewSet(3, 1, false));
  EXPECT_TRUE(asked.empty()) << "a made record asks for nothing";
}

TEST_F(MapResourceSetsTest, TeardownReleasesEveryItem) {
  Make();
  ASSERT_TRUE(sets->LoadGlobalSet());
  ASSERT_TRUE(sets->EnsureViewSet(1, 1, false));
  MapRenderItem* kept = sets->RecordOf(1)->items[5];
  // The extra reference keeps the item alive through Teardown so that its count can be read. A
  // count of 1 afterwards means only the test's own reference is left.
  kept->AddRef();
  MapRenderItem* layer = sets->FullScreenLayer();
  layer->AddRef();
  sets->Teardown();
  EXPECT_TRUE(sets->Records().empty());
  EXPECT_EQ(sets->FullScreenLayer(), nullptr);
  EXPECT_EQ(sets->DensityMap(), nullptr);
  EXPECT_EQ(sets->RecordOf(1), nullptr);
  EXPECT_EQ(kept->RefCount(), 1);
  EXPECT_EQ(layer->RefCount(), 1);
  kept->Release();
  layer->Release();
}

// Model index is the word less 26: Model28 is index 2 and the empty word 33 is index 7. Nine words
// less the empty one give eight requests.
TEST_F(MapResourceSetsTest, TheGlobalSetMakesTheRecordsModelsAndTeardownDestroysThem) {
  // Words 26 to 34 name the models; word 33 is left empty (no such model).
  for (uint32_t w = 26; w <= 34; ++w) record.names[w] = w == 33 ? "" : "Model" + std::to_string(w);
  omModel2Renderer models(nullptr, nullptr);
  MaterialBindingProvider provider;
  omModel2Model model;
  std::memset(static_cast<void*>(&model), 0, sizeof(model));
  std::vector<std::string> modelsAsked;
  std::set<std::string> modelsLoading = {"Model28"};
  Make([&](const char* name, ModelInstance** out) {
    modelsAsked.push_back(name);
    // False means still loading, and out is left untouched. The name has already been logged by
    // then.
    if (modelsLoading.count(name) != 0) return false;
    *out = ModelInstance::Create(&provider, &models, 0, nullptr, &model, nullptr, 0, nullptr, 0);
    if (*out != nullptr) (*out)->SetUniformScale(1.0f);
    return true;
  });
  // The live count is shared by all instances, so the test compares against this baseline taken
  // before the first load.
  const uint32_t live = ModelInstance::LiveCount();
  EXPECT_FALSE(sets->LoadGlobalSet()) << "a model still loading";
  EXPECT_EQ(modelsAsked.size(), 8u);
  EXPECT_EQ(modelsAsked.front(), "Model26");
  EXPECT_EQ(modelsAsked.back(), "Model34");
  EXPECT_EQ(sets->Model(2), nullptr);
  EXPECT_EQ(sets->Model(7), nullptr) << "no name, no model";
  modelsLoading.clear();
  modelsAsked.clear();
  EXPECT_TRUE(sets->LoadGlobalSet());
  EXPECT_EQ(modelsAsked, std::vector<std::string>{"Model28"}) << "only the missing one";
  // Seven instances come from the first attempt and one from the second. A higher count would mean
  // that models already made were created again.
  EXPECT_EQ(ModelInstance::LiveCount(), live + 8);
  ASSERT_NE(sets->Model(0), nullptr);
  modelsAsked.clear();
  EXPECT_TRUE(sets->LoadGlobalSet());
  EXPECT_TRUE(modelsAsked.empty()) << "made once";
  // Called inside the test body, while the provider, renderer and model that the instances were
  // created from still exist. The fixture resets the sets only after these locals are gone.
  sets->Teardown();
  EXPECT_EQ(ModelInstance::LiveCount(), live);
  for (uint32_t i = 0; i < MapResourceSets::kModels; ++i) EXPECT_EQ(sets->Model(i), nullptr) << i;
}

// With a renderer manager the renderer's second start check also waits for
// the global set: the package here holds none of its materials.
TEST_F(MapResourceSetsTest, TheRendererWaitsForTheGlobalSetsMaterialsAndReleasesTheSetAtShutdown) {
  galaxy_map_fakes::Rendering rendering;
  rendering.device = device;
  rendering.manager = manager.get();
  galaxy_map_fakes::Items items(GalaxyMapRenderer::kResourcesItem);
  items.unit.loaded = true;
  galaxy_map_fakes::SkyMap skyMap;
  // The fixture's record is written out as the bytes the renderer starts from. The constructor
  // gets only a pointer and the size follows separately, so the vector is declared before the map
  // and outlives it.
  const std::vector<uint8_t> description = galaxy_map_resources::Write(record);
  GalaxyMapRenderer map(nullptr, description.data());
  map.SetDataBytes(static_cast<uint32_t>(description.size()));
  GalaxyMapRenderer::Services services;
  services.rendering = &rendering;
  services.items = &items;
  services.skyboxMap = &skyMap;
  map.UseServices(services);
  ReadinessReporter reporter(true);
  ASSERT_TRUE(map.ReadinessPhase1(reporter));
  EXPECT_FALSE(map.ReadinessPhase2(reporter));
  EXPECT_FALSE(map.EffectsCreated());
  // The set object exists although its load has not finished, and it stays empty until the
  // materials arrive. The assertion also guards the dereference that follows.
  ASSERT_NE(map.ResourceSets(), nullptr);
  EXPECT_EQ(map.ResourceSets()->FullScreenLayer(), nullptr);
  EXPECT_EQ(map.Fragments().size(), 14u) << "the blocks exist meanwhile";
  // This phase is the shutdown: it drops the set even though loading never completed.
  EXPECT_TRUE(map.ReadinessPhase4(reporter));
  EXPECT_EQ(map.ResourceSets(), nullptr);
}

}  // namespace
}  // namespace map_resource_sets_test
