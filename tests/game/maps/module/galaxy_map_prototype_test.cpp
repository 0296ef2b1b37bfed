// The stand-in base data's galaxy map object "GalaxyMap", as the launcher
// spawns it: every listed component has its factory in the map module, and
// each description block reads whole through its component's own reader
// with the values the map is tuned to.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_prototype.h"
#include "game/galaxymap/galaxy_map_camera_controls.h"
#include "game/galaxymap/galaxy_map_filters.h"
#include "game/galaxymap/galaxy_map_input.h"
#include "game/galaxymap/galaxy_map_labels_component.h"
#include "game/galaxymap/galaxy_map_launcher.h"
#include "game/galaxymap/galaxy_map_renderer.h"
#include "game/galaxymap/galaxy_map_resources.h"
#include "game/galaxymap/galaxy_map_route_plotter.h"
#include "game/galaxymap/galaxy_map_ui_component.h"
#include "game/galaxymap/galaxy_map_view_component.h"
#include "game/galaxymap/map_camera_controller.h"
#include "game/galaxymap/map_labels.h"
#include "game/galaxymap/massive_star_queue.h"
#include "game/galaxymap/skybox_map_component.h"
#include "game/galaxymap/skybox_map_queue.h"
#include "game/galaxymap/visible_routes_component.h"
#include "game/maps/module/galaxy_map_module.h"
#include "game/maps/player/plotted_route_component.h"
#include "src/core/app/factory_registry.h"
#include "tests/game/gameflow/standin_world.h"

namespace galaxy_map_prototype_test {
namespace {

class GalaxyMapPrototype : public standin_test::StandInWorld {
 protected:
  void SetUp() override {
    StandInWorld::SetUp();
    ASSERT_TRUE(GalaxyMapModule::StartUp());
    moduleStarted_ = true;
    ASSERT_EQ(Mount(standin_test::StandInSource(), "StandInBase"), 2) << Note();
    prototype_ = source_->FindPrototype(oStringA(GalaxyMapLauncher::kPrototypeName));
    ASSERT_NE(prototype_, nullptr);
  }
  void TearDown() override {
    if (moduleStarted_) GalaxyMapModule::ShutDown();
    StandInWorld::TearDown();
  }
  // The block of the component with the key; null (bytes 0) when the
  // prototype has none.
  const uint8_t* Block(uint32_t key, uint32_t* bytes) const {
    for (const ObjectPrototype::ComponentEntry& entry : prototype_->Components()) {
      if (ObjectPrototype::KeyOf(entry) != key) continue;
      *bytes = entry.dataBytes;
      return entry.data.Get();
    }
    *bytes = 0;
    return nullptr;
  }

  const ObjectPrototype* prototype_ = nullptr;
  bool moduleStarted_ = false;
};

TEST_F(GalaxyMapPrototype, EveryComponentOfTheMapHasItsFactory) {
  const uint32_t keys[] = {GalaxyMapViewComponent::kClassKey,  GalaxyMapRenderer::kClassKey,
                           GalaxyMapCameraControls::kClassKey, ClassKeyOf(GalaxyMapLabelsComponent::kClassName),
                           VisibleRoutesComponent::kClassKey,  GalaxyMapRoutePlotter::kClassKey,
                           GalaxyMapInputComponent::kClassKey, GalaxyMapUIComponent::kClassKey,
                           SkyboxMapComponent::kClassKey,      SkyboxMapQueue::kClassKey,
                           MassiveStarQueue::kClassKey};
  for (uint32_t key : keys) {
    bool listed = false;
    for (const ObjectPrototype::ComponentEntry& entry : prototype_->Components()) {
      listed = listed || ObjectPrototype::KeyOf(entry) == key;
    }
    EXPECT_TRUE(listed) << std::hex << key << ": the prototype lists the component";
  }
  for (const ObjectPrototype::ComponentEntry& entry : prototype_->Components()) {
    const uint32_t key = ObjectPrototype::KeyOf(entry);
    EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr)
        << std::hex << key << ": a component the map module cannot make";
  }
}

// The map is reached from the root's launcher, and the route it plots is
// kept on the player character, both made by the map module.
TEST_F(GalaxyMapPrototype, TheRootHoldsTheLauncherAndThePlayerCharacterThePlottedRoute) {
  const struct {
    const char* prototype;
    uint32_t key;
  } cases[] = {{"RootGameObject", GalaxyMapLauncher::kClassKey}, {"PlayerCharacter", PlottedRouteComponent::kClassKey}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prototype);
    const ObjectPrototype* holder = source_->FindPrototype(oStringA(c.prototype));
    ASSERT_NE(holder, nullptr);
    uint32_t listed = 0;
    for (const ObjectPrototype::ComponentEntry& entry : holder->Components()) {
      listed += ObjectPrototype::KeyOf(entry) == c.key ? 1u : 0u;
    }
    EXPECT_EQ(listed, 1u) << "listed once";
    EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, c.key), nullptr);
  }
}

// The sky seen from the map is there for the renderer and the panels,
// gathered only when the map turns it on.
TEST_F(GalaxyMapPrototype, TheSkyOfTheMapIsOffWithNoPositions) {
  uint32_t bytes = 0;
  const uint8_t* block = Block(SkyboxMapComponent::kClassKey, &bytes);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(bytes, sizeof(SkyboxMapDescription));
  const auto* sky = reinterpret_cast<const SkyboxMapDescription*>(block);
  EXPECT_EQ(sky->skyEnabled, 0u);
  EXPECT_EQ(sky->positionCount, 0u);
}

TEST_F(GalaxyMapPrototype, TheViewStartsAtSolWithTheGalaxyMapSettings) {
  uint32_t bytes = 0;
  const uint8_t* block = Block(GalaxyMapViewComponent::kClassKey, &bytes);
  ASSERT_NE(block, nullptr);
  ASSERT_GE(bytes, sizeof(GalaxyMapViewData));
  const auto* view = reinterpret_cast<const GalaxyMapViewData*>(block);
  ASSERT_NE(view->defaultSystem.Get(), nullptr);
  ASSERT_NE(view->settingsName.Get(), nullptr);
  EXPECT_STREQ(view->defaultSystem.Get(), "Sol");
  EXPECT_STREQ(view->settingsName.Get(), GalaxyMapViewComponent::kDefaultSettingsName);
  EXPECT_GE(view->step, GalaxyMapViewComponent::kMinStep);
  EXPECT_LE(view->step, GalaxyMapViewComponent::kMaxStep);
}

TEST_F(GalaxyMapPrototype, TheRenderersSettingsRecordReadsWhole) {
  uint32_t bytes = 0;
  const uint8_t* block = Block(GalaxyMapRenderer::kClassKey, &bytes);
  ASSERT_NE(block, nullptr);
  GalaxyMapResourcesRecord record;
  std::string error;
  // The loaded block holds its names as arena slots.
  ASSERT_TRUE(galaxy_map_resources::Read(block, bytes, record, &error, galaxy_map_resources::PointerWords::kArenaSlots))
      << error;
  // The star batches' material of the package.
  for (uint32_t word : {GalaxyMapResourcesRecord::kStarsNearEffect, GalaxyMapResourcesRecord::kSingleColourNearEffect,
                        GalaxyMapResourcesRecord::kBlackHoleEffect}) {
    EXPECT_EQ(record.names[word], "StandInMapStarSprites") << word;
  }
  // The point batches' material (the Milky Way's sets, the massive stars).
  EXPECT_EQ(record.names[GalaxyMapResourcesRecord::kSpriteLayerEffect], "StandInMapPoints");
  const GalaxyMapRenderSettings& d = record.display;
  // Region names from the focus out to 100 LY, as the tool's run around Sol
  // expects them (Sirius and Procyon 31 to 43 LY from the camera).
  EXPECT_EQ(d.regionRenderDistanceMin, 0.0f);
  EXPECT_EQ(d.regionRenderDistanceMax, 100.0f);
  // A system drawn at all has a radius, the dark ones a smaller one.
  EXPECT_GT(d.systemRenderRadius, 0.0f);
  EXPECT_GT(d.darkSystemRenderRadius, 0.0f);
  EXPECT_LE(d.darkSystemRenderRadius, d.systemRenderRadius);
  EXPECT_LE(d.minSystemNameSize, d.maxSystemNameSize);
  for (float fade : record.fade) {
    EXPECT_GE(fade, 0.0f);
    EXPECT_LE(fade, 1.0f);
  }
  // The dark nebulae: both nebula batches over the package's material, one
  // template for each of the four shapes (equal weights), level values.
  EXPECT_EQ(record.names[GalaxyMapResourcesRecord::kNebulaDepthEffect], "StandInMapDarkNebulae");
  EXPECT_EQ(record.names[GalaxyMapResourcesRecord::kNebulaNoDepthEffect], "StandInMapDarkNebulae");
  ASSERT_EQ(record.templates.size(), 4u);
  const char* const shapes[4] = {"DarkNebulaTall", "DarkNebula_Artch", "DarkNebulaFlat", "DarkNebulaThick"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(record.templates[i].name, shapes[i]);
    EXPECT_EQ(record.templates[i].weight, 1.0f);
  }
  ASSERT_TRUE(record.hasDarkNebulaLevels);
  for (const auto& row : record.darkNebulaLevels) EXPECT_GT(row[3], 0.0f) << "a visible alpha";
}

TEST_F(GalaxyMapPrototype, TheCameraBlockReadsWholeWithTheMapsDistancesAndTimes) {
  uint32_t bytes = 0;
  const uint8_t* block = Block(GalaxyMapCameraControls::kClassKey, &bytes);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(bytes, GalaxyMapCameraParameters::kBlockBytes);
  GalaxyMapCameraParameters p;
  ASSERT_TRUE(GalaxyMapCameraParameters::Read(block, bytes, &p)) << "a block that does not read leaves every value 0";
  const float kDegree = 0.017453292f;
  const struct {
    const char* what;
    float value;
    float expected;
  } cases[] = {
      {"minDistance", p.minDistance, 5.0f},           {"maxDistance", p.maxDistance, 6000.0f},
      {"systemDistance", p.systemDistance, 40.0f},    {"homeTime", p.homeTime, 3.0f},
      {"reopenResetTime", p.reopenResetTime, 300.0f}, {"minPitch", p.minPitch, -89.0f * kDegree},
      {"maxPitch", p.maxPitch, 89.0f * kDegree},      {"defaultPitch", p.defaultPitch, 30.0f * kDegree},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-4f) << c.what;
  // The default view lies inside the limits it is clamped to.
  EXPECT_LT(p.minPitch, p.defaultPitch);
  EXPECT_LT(p.defaultPitch, p.maxPitch);
  EXPECT_LE(p.minDistance, p.systemDistance);
  EXPECT_LE(p.systemDistance, p.maxDistance);
  // Smoothing of 0 never moves the camera; above 1 it overshoots.
  for (float smoothing : {p.pitchSmoothing, p.yawSmoothing, p.focusSmoothing}) {
    EXPECT_GT(smoothing, 0.0f);
    EXPECT_LE(smoothing, 1.0f);
  }
}

TEST_F(GalaxyMapPrototype, TheLabelLayoutsHoldTheirLabelsInSeparateCellsOfTheMovieTexture) {
  uint32_t bytes = 0;
  const uint8_t* block = Block(ClassKeyOf(GalaxyMapLabelsComponent::kClassName), &bytes);
  ASSERT_NE(block, nullptr);
  map_labels::LabelLayout layouts[map_labels::kLayoutCount];
  std::string error;
  ASSERT_TRUE(map_labels::ReadLayouts(block, bytes, layouts, &error)) << error;
  EXPECT_EQ(layouts[map_labels::kStarLayout].count, 40u);
  EXPECT_EQ(layouts[map_labels::kRegionLayout].count, 16u);
  EXPECT_EQ(layouts[map_labels::kGridLayout].count, 13u);
  // Every cell inside the texture, and no cell of one layout over another's
  // (a shared cell would show one label's text on two labels).
  struct Box {
    float u0, v0, u1, v1;
  };
  std::vector<std::pair<uint32_t, Box>> boxes;
  for (uint32_t kind = 0; kind < map_labels::kLayoutCount; ++kind) {
    for (uint32_t i = 0; i < layouts[kind].count; ++i) {
      float cell[4];
      map_labels::CellOf(layouts[kind], i, cell);
      const Box box{cell[2], cell[3], cell[2] + cell[0], cell[3] + cell[1]};
      EXPECT_GE(box.u0, 0.0f) << kind << " " << i;
      EXPECT_GE(box.v0, 0.0f) << kind << " " << i;
      EXPECT_LE(box.u1, 1.0f + 1e-6f) << kind << " " << i;
      EXPECT_LE(box.v1, 1.0f + 1e-6f) << kind << " " << i;
      boxes.push_back({kind, box});
    }
  }
  const float kTouch = 1e-6f;
  for (size_t a = 0; a < boxes.size(); ++a) {
    for (size_t b = a + 1; b < boxes.size(); ++b) {
      const Box& p = boxes[a].second;
      const Box& q = boxes[b].second;
      const bool apart =
          p.u1 <= q.u0 + kTouch || q.u1 <= p.u0 + kTouch || p.v1 <= q.v0 + kTouch || q.v1 <= p.v0 + kTouch;
      EXPECT_TRUE(apart) << "cells " << a << " and " << b << " overlap";
    }
  }
}

TEST_F(GalaxyMapPrototype, TheVisibleRoutesSearchAtFifteenLightYearJumps) {
  uint32_t bytes = 0;
  const uint8_t* block = Block(VisibleRoutesComponent::kClassKey, &bytes);
  ASSERT_NE(block, nullptr);
  ASSERT_GE(bytes, 16u) << "shorter reads as ranges of 0";
  float words[4];
  std::memcpy(words, block, sizeof(words));
  EXPECT_EQ(words[2], 30.0f) << "route length (range B)";
  EXPECT_EQ(words[3], 15.0f) << "jump range (range A)";
}

TEST_F(GalaxyMapPrototype, ThePanelsSettingsBuildRampsThatShowEveryStarAndTellEveryCategoryApart) {
  uint32_t bytes = 0;
  const uint8_t* block = Block(GalaxyMapUIComponent::kClassKey, &bytes);
  ASSERT_NE(block, nullptr);
  GalaxyMapFilters filters;
  std::vector<oStringA> notes;
  EXPECT_TRUE(filters.ReadSettings(ActivityDataSpan{block, bytes}, &notes));
  for (const oStringA& note : notes) ADD_FAILURE() << note.Text();
  EXPECT_GT(filters.GetSettings().maximumPopulation, 0.0f) << "the population filter's range ends above 0";

  // Every size filter but population sizes a star by its radius along its
  // ramp: the smallest and the largest star must both still be drawn.
  for (uint32_t r = 0; r < GalaxyMapFilters::kRampCount; ++r) {
    if (r == GalaxyMapFilters::kPopulation) continue;
    const FilterRamp& ramp = filters.Ramp(r);
    EXPECT_GT(ramp.base[0], 0.0f) << "ramp " << r << ": the smallest star is hidden";
    EXPECT_GT(ramp.base[0] + ramp.scale[0], 0.0f) << "ramp " << r << ": the largest star is hidden";
  }
  const FilterRamp& population = filters.Ramp(GalaxyMapFilters::kPopulation);
  EXPECT_TRUE(population.logarithmic);
  EXPECT_NE(std::memcmp(population.low, population.high, sizeof population.low), 0)
      << "one colour for every population";

  // Each enum filter's categories (as the star style finds them) take
  // colours of their own.
  const struct {
    uint32_t ramp;
    std::vector<uint32_t> categories;
  } cases[] = {
      {GalaxyMapFilters::kFaction, {0, 1, 2, 3, 4, 5, 6, 7}},
      {GalaxyMapFilters::kGovernment, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {GalaxyMapFilters::kEconomy, {1, 2, 3, 4, 5, 6, 7, 8, 12, 20}},
      {GalaxyMapFilters::kExploration, {0, 1, 3}},
      {GalaxyMapFilters::kTradeData, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    std::vector<std::array<float, 4>> seen;
    for (uint32_t category : c.categories) {
      float colour[4];
      filters.Ramp(c.ramp).PaletteColour(category, colour);
      const std::array<float, 4> entry{colour[0], colour[1], colour[2], colour[3]};
      EXPECT_EQ(std::find(seen.begin(), seen.end(), entry), seen.end())
          << "ramp " << c.ramp << ": category " << category << " shares its colour";
      seen.push_back(entry);
    }
  }
}

TEST_F(GalaxyMapPrototype, ThePanelsComponentTakesItsRampsFromItsDescription) {
  // The panels alone, over the prototype's own description.
  ObjectPrototype panels("Panels");
  for (const ObjectPrototype::ComponentEntry& entry : prototype_->Components()) {
    if (ObjectPrototype::KeyOf(entry) == GalaxyMapUIComponent::kClassKey) panels.AddLoadedComponent(entry);
  }
  ASSERT_EQ(panels.Components().size(), 1u);
  GameObjectHandle object = factory_->CreateFromPrototype(panels, true, GameObjectHandle());
  ASSERT_NE(GameObject::FromHandle(object), nullptr);
  GameObject::FromHandle(object)->GoLive();
  const auto* ui = object.GetInterface<IGalaxyMapUI>();
  ASSERT_NE(ui, nullptr);
  // A system without a star record takes the top of the none filter's
  // ramp; without ramps it would be hidden (size 0).
  float size[3] = {}, colour[4] = {};
  ASSERT_TRUE(ui->GetStarStyle(SystemRequestRef(), false, false, size, colour));
  uint32_t bytes = 0;
  const uint8_t* block = Block(GalaxyMapUIComponent::kClassKey, &bytes);
  FilterSettingsRecord record;
  ASSERT_GE(bytes, sizeof record);
  std::memcpy(&record, block, sizeof record);
  EXPECT_FLOAT_EQ(size[0], record.defaults.sizes[0][1]);
  EXPECT_GT(size[0], 0.0f);
  object.KillObject(0);
  EXPECT_TRUE(FramesUntil([&] { return system_->ObjectCount() == 0; }));
}

}  // namespace
}  // namespace galaxy_map_prototype_test
