/*
 * Follows map model objects from creation through loading to drawing, with a fake resource source
 * that records what is asked for and drawn. A model enters the list when made, gets its instance
 * in a later load pass once the resource is there, and is submitted by the list's render pass. The
 * fake keeps existence and loading apart, because the first decides a station's name and the
 * second decides whether a model can draw.
 */
#include "game/maps/system/map_model_objects.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/game/maps/system/system_map_tree_fixture.h"

namespace system_map_test {
namespace {

// What one instance was last told: the world matrix is overwritten by each call, while the views
// pile up, so their count is the number of draws.
struct DrawnModel {
  oMatrix44 world = oMatrix44::Identity();
  std::vector<const void*> views;
};

// Writes into a record owned by the source, so a test can still read what was drawn without
// reaching the instance inside the model.
struct ModelInstanceFake final : IMapModelInstance {
  explicit ModelInstanceFake(DrawnModel& into) : drawn(into) {}
  void SetWorld(const oMatrix44& world) override { drawn.world = world; }
  void Submit(const void* view) override { drawn.views.push_back(view); }
  DrawnModel& drawn;
};

// Resources by name: those that exist, and those of them that are loaded.
struct ModelResourcesFake final : IMapModelSource {
  bool Exists(const oStringA& name) override { return existing.count(name.Text()) != 0; }
  std::unique_ptr<IMapModelInstance> MakeInstance(const oStringA& name, float scale) override {
    // Recorded before the loaded check, so failed attempts count as well.
    made.push_back(std::string(name.Text()) + " " + std::to_string(scale));
    if (loaded.count(name.Text()) == 0) return nullptr;
    // The instance keeps a reference to this map entry. That works because std::map does not move
    // its entries when others are inserted; a vector or a rehashing flat map would leave it
    // dangling.
    return std::make_unique<ModelInstanceFake>(drawn[name.Text()]);
  }
  std::set<std::string> existing;
  std::set<std::string> loaded;
  std::vector<std::string> made;
  std::map<std::string, DrawnModel> drawn;
};

class MapModelObjectsTest : public SystemMapNodesTest {
 protected:
  ModelResourcesFake source_;
  // A model takes itself out of this list when destroyed, so the list has to outlive the models.
  // The tests hold them as locals, which go before the fixture's members.
  MapModelList list_;
};

TEST_F(MapModelObjectsTest, AStationWithoutItsMiniatureShowsTheCommonOneAtItsScale) {
  StarBody* star = Star(nullptr, 0.3f);
  StationBody* station = Station(star, "Coriolis");
  Build(star);
  SystemMapNode* node = NodeOf(station);
  ASSERT_NE(node, nullptr);
  struct Case {
    bool exists;
    const char* name;
  };
  // The order matters: the second case adds the station's own miniature to the same source, so the
  // fallback has to be tried first. Both names get the same scale.
  for (const Case& c : {Case{false, "Tessaron_Miniature"}, Case{true, "Coriolis_Miniature"}}) {
    if (c.exists) source_.existing.insert("Coriolis_Miniature");
    auto model = MapModelObject::Make(MapModelKind::kStationMiniature, node, oVector4::Zero(), source_, &list_);
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->Name().Text(), c.name);
    EXPECT_FLOAT_EQ(model->Scale(), 0.15f);
  }
  // Miniatures and icons need their node.
  EXPECT_EQ(MapModelObject::Make(MapModelKind::kMissionIcon, nullptr, oVector4::Zero(), source_, &list_), nullptr);
}

TEST_F(MapModelObjectsTest, ModelsLoadOnceTheirResourceIsThereAndDrawAtTheirScale) {
  StarBody* star = Star(nullptr, 0.3f);
  PlanetBody* planet = Planet(star, 0.1f);
  Build(star);
  SystemMapNode* node = NodeOf(planet);
  ASSERT_NE(node, nullptr);

  auto unknown = MapModelObject::Make(MapModelKind::kUnknownPlanet, node, oVector4::Zero(), source_, &list_);
  auto icon = MapModelObject::Make(MapModelKind::kStoredShipIcon, node, oVector4::Zero(), source_, &list_);
  const oVector4 focus(3.0f, 0.0f, 4.0f, 1.0f);
  auto background = MapModelObject::Make(MapModelKind::kBackground, nullptr, focus, source_, &list_);
  auto cursor = MapModelObject::Make(MapModelKind::kCursor, nullptr, focus, source_, &list_);
  ASSERT_TRUE(unknown && icon && background && cursor);
  EXPECT_FLOAT_EQ(unknown->Scale(), 2.0f * node->Radius(false));
  EXPECT_EQ(list_.Objects().size(), 4u);

  // Nothing is loaded: every frame asks again and nothing draws.
  const int view = 0;
  for (int frame = 0; frame < 2; ++frame) {
    list_.Load(source_);
    list_.Render(&view);
  }
  // Four models times two frames: a failed load is retried by the next pass and is not remembered
  // as final.
  EXPECT_EQ(source_.made.size(), 8u);
  EXPECT_FALSE(unknown->HasInstance());
  EXPECT_TRUE(source_.drawn.empty());

  for (const char* name : {"SystemMapUnknownPlanet", "StoredShipIcon", "SystemMapBackground", "CursorCircle"}) {
    source_.loaded.insert(name);
  }
  list_.Load(source_);
  EXPECT_TRUE(unknown->HasInstance());
  // Clearing the record first means that an empty list afterwards can only come from the second
  // pass asking for nothing.
  source_.made.clear();
  list_.Load(source_);
  EXPECT_TRUE(source_.made.empty()) << "a loaded model is not made again";

  oMatrix44 own = oMatrix44::Identity();
  // The w of 0 is deliberate input: the drawn matrix must still end with w 1.
  own.translation = oVector4(0.5f, 0.0f, -0.25f, 0.0f);
  icon->SetOwnTransform(own);
  list_.Render(&view);

  struct Expect {
    const char* name;
    oVector4 position;
    float scale;
  };
  const Expect expects[] = {
      {"SystemMapUnknownPlanet", node->Position(), unknown->Scale()},  // follows its node
      {"StoredShipIcon", own.translation, 0.09f},                      // placed by its node
      {"SystemMapBackground", oVector4(0.0f, -2.0f, 0.0f, 1.0f), 12.0f},
      {"CursorCircle", focus, 1.0f},  // the camera's focus when it was made
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.name);
    // Indexing creates an empty record for a name that never drew, so the count of views below
    // also catches a missing draw. It is 1 because the two earlier frames had no instances.
    const DrawnModel& drawn = source_.drawn[e.name];
    ASSERT_EQ(drawn.views.size(), 1u);
    EXPECT_EQ(drawn.views[0], &view);
    // Scale goes on the diagonal only and leaves the position alone: the icon stays at x 0.5, not
    // 0.5 x 0.09 = 0.045.
    EXPECT_FLOAT_EQ(drawn.world.rows[0].x(), e.scale);
    EXPECT_FLOAT_EQ(drawn.world.rows[1].y(), e.scale);
    EXPECT_FLOAT_EQ(drawn.world.rows[2].z(), e.scale);
    EXPECT_FLOAT_EQ(drawn.world.translation.x(), e.position.x());
    EXPECT_FLOAT_EQ(drawn.world.translation.y(), e.position.y());
    EXPECT_FLOAT_EQ(drawn.world.translation.z(), e.position.z());
    EXPECT_FLOAT_EQ(drawn.world.translation.w(), 1.0f);
  }

  // A destroyed model leaves the list.
  icon.reset();
  EXPECT_EQ(list_.Objects().size(), 3u);
}

}  // namespace
}  // namespace system_map_test
