// The stand-in "SystemMapResources" package as the map's scene reads it:
// the unit loads with its model pack, and its scope finds every model the
// map names (each kind's, and the common station miniature), so the scene
// that waits for its miniatures and icons is not left waiting. The models
// load headless (names, collision data and CPU blocks; no buffers).
#include <gtest/gtest.h>

#include <string>

#include "engine/models/model2_records.h"
#include "engine/models/model2_resource.h"
#include "game/maps/system/map_model_kinds.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_ref.h"
#include "tests/game/items/item_fixture.h"

namespace system_map_package_test {
namespace {

using system_map::MapModelKind;

class StandInMapPackage : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_TRUE(RegisterHeadlessModelTypes());
  }
  void TearDown() override {
    ItemWorld::TearDown();
    UnregisterModelTypes();
  }
};

TEST_F(StandInMapPackage, ItsScopeFindsEveryModelTheMapNames) {
  NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
  ASSERT_NO_FATAL_FAILURE(Build());
  const ItemHandle item = database_->FindItem("SystemMapResources");
  ASSERT_FALSE(item.IsEmpty());
  ItemDataRef data = item.GetDataRef();
  for (int i = 0; i < 400 && !data.IsLoaded(); ++i) Frames(1);
  ASSERT_TRUE(data.IsLoaded());
  ASSERT_NE(data.Unit()->DataScope(), nullptr);

  std::vector<std::string> names{system_map::kFallbackStationMiniature};
  for (MapModelKind kind :
       {MapModelKind::kAsteroidMiniature, MapModelKind::kUnknownPlanet, MapModelKind::kMissionIcon,
        MapModelKind::kStoredShipIcon, MapModelKind::kBackground, MapModelKind::kGrid, MapModelKind::kCursor}) {
    names.push_back(system_map::MapModelName(kind));
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const ResourceRef model(oStringA((name + ":mdl2").c_str()), data.Unit()->DataScope());
    ASSERT_TRUE(model.HasData());
    // One material and geometry to draw.
    const auto* record = reinterpret_cast<const omModel2Model*>(model.DataAddress());
    EXPECT_EQ(record->materialSlotCount, 1u);
    ASSERT_GE(record->streamCount, 1u);
    EXPECT_GT(record->streams.Get()[0].indexCount, 0u);
  }
  // A name the package does not hold is not found.
  EXPECT_FALSE(ResourceRef(oStringA("Kestrel_Miniature:mdl2"), data.Unit()->DataScope()).HasData());
}

}  // namespace
}  // namespace system_map_package_test
