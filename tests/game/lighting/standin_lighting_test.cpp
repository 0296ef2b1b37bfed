// The stand-in lighting items from the built stand-in item set: the lens
// flare renderer and the light cones wait for their items through the real
// item database, and the flares resolve the stand-in effects in the
// "LensFlare" item's data.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/items/item_database.h"
#include "game/lighting/lens_flares.h"
#include "game/lighting/light_cones_component.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"

namespace standin_lighting_test {
namespace {

// Builds an item database over the built item data for each test and lets lighting components poll
// it until they report ready. Loading moves forward only when WaitReady runs the resource queue
// and updates the database between checks. Both tests hand the database to a component as a
// service, wait for phase 1, and finish by asking phase 3 whether it can shut down. The components
// are locals of the tests, so they are gone before TearDown takes the database down.
class StandInLightingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    type_ = std::make_unique<LensFlareEffectType>();
    ASSERT_TRUE(RegisterItemDatabaseTypes());
    oStringA root;
    NormalisePath(root, oStringA(STANDIN_ITEMS_DATA));
    database_ = std::make_unique<ItemDatabase>(root);
    database_->LoadInstanceOverlays();
    // Gives the requested overlays a turn to load before the database is built.
    ResourceManager::Get()->ProcessQueue();
    ASSERT_TRUE(database_->BuildDatabase(nullptr));
  }
  void TearDown() override {
    bool done = false;
    // The database may need several asks before it reports that it is down. Eight is the limit,
    // after which the test fails instead of looping on.
    for (int ask = 0; ask < 8 && !done; ++ask) done = database_->TearDown(nullptr);
    EXPECT_TRUE(done);
    database_.reset();
    ResourceManager::Get()->ProcessQueue();
    UnregisterItemDatabaseTypes();
    type_.reset();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  // Readiness checks while the item data loads; a hang guard only.
  template <class Component>
  bool WaitReady(Component& component, std::string* text) {
    for (int frame = 0; frame < 600; ++frame) {
      // A new reporter for each frame, so that on a timeout the text describes the last check
      // alone.
      ReadinessReporter reporter(true);
      if (component.ReadinessPhase1(reporter)) return true;
      *text = reporter.Text().Text();
      ResourceManager::Get()->ProcessQueue();
      database_->UpdateAll();
    }
    return false;
  }

  std::unique_ptr<LensFlareEffectType> type_;
  std::unique_ptr<ItemDatabase> database_;
};

TEST_F(StandInLightingTest, TheFlareRendererFindsTheStandInEffectsInTheLensFlareItem) {
  LensFlares flares(nullptr, nullptr);
  LensFlares::Services services;
  // The services must be handed over before the first readiness check, which waits on the items.
  services.items = database_.get();
  flares.UseServices(services);
  std::string text;
  ASSERT_TRUE(WaitReady(flares, &text)) << text;
  EXPECT_TRUE(flares.IsInitialised());
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  const float white[3] = {1.0f, 1.0f, 1.0f};
  // The unknown name still yields a record, and the loop at the end writes to it like the others;
  // it is only left out of the gathered list.
  LensFlareRecord* records[3] = {flares.CreateFlare(origin, white, "StandInFlare"),
                                 flares.CreateFlare(origin, white, "PointOrSpotLight"),
                                 flares.CreateFlare(origin, white, "NoSuchFlare")};
  std::vector<DrawnLensFlare> drawn;
  flares.State().Records().Gather(&drawn);
  ASSERT_EQ(drawn.size(), 2u) << "the unknown effect never loads";
  EXPECT_EQ(drawn[0].effect->elementCount, 4u);
  // Checks the last element of each effect, index 3 of 4 here and index 1 of 2 below, so an array
  // read only in part would not pass.
  EXPECT_EQ(drawn[0].effect->elements.Get()[3].level, 1);
  EXPECT_EQ(drawn[1].effect->elementCount, 2u);
  EXPECT_EQ(drawn[1].effect->elements.Get()[1].kind, 1);
  for (LensFlareRecord* record : records) {
    // Gives the records up by hand, with no uses left, before phase 3 is asked to finish.
    record->flags |= kLensFlareDiscard;
    record->useCount = 0;
  }
  ReadinessReporter shutdown(true);
  EXPECT_TRUE(flares.ReadinessPhase3(shutdown)) << shutdown.Text().Text();
}

TEST_F(StandInLightingTest, TheLightConesWaitForTheirItemAndAreReadyHeadless) {
  LightCones cones(nullptr, nullptr);
  LightCones::Services services;
  services.items = database_.get();
  cones.UseServices(services);
  std::string text;
  ASSERT_TRUE(WaitReady(cones, &text)) << text;
  ReadinessReporter shutdown(true);
  EXPECT_TRUE(cones.ReadinessPhase3(shutdown));
}

}  // namespace
}  // namespace standin_lighting_test
