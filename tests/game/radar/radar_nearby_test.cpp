// The radar's nearby list over a scene octree of rocks and one item of no
// kind: rebuilt only once the timer exceeds half a second (or at once after
// a frame-of-reference shift), holding the rock items within current range
// x 1.25 + 550 m with their place, size and spin, the same identifier for
// the same rock each time; emptied by a rebuild without a tree. The
// records reach the display in the ship's frame, those at a place that is
// not a number left out.
#include "game/radar/radar_nearby.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "galaxy/bodyrender/cell_rock.h"
#include "galaxy/bodyrender/loose_octree.h"
#include "galaxy/bodyrender/ring_cell_rocks.h"
#include "game/radar/radar_display_update.h"

namespace radar_nearby_test {
namespace {

class RadarNearbyTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& item : rocks_) {
      if (item->IsLinked()) tree_.Remove(item.get());
    }
    if (plain_.IsLinked()) tree_.Remove(&plain_);
  }
  // A rock of box edge `size` at x metres along the x axis, spinning at
  // `rate` turns per minute.
  void Rock(float x, float size, float rate) {
    auto rock = std::make_unique<CellRock>();
    rock->Transform().translation = oVector4(x, 0.0f, 0.0f, 1.0f);
    rock->Spin() = oVector4(0.0f, 1.0f, 0.0f, rate);
    auto item = std::make_unique<RockSceneItem>();
    item->minimum = oVector4(x - size / 2, -size / 2, -size / 2, 0.0f);
    item->maximum = oVector4(x + size / 2, size / 2, size / 2, 0.0f);
    item->size = size;
    item->rock = rock.get();
    EXPECT_NE(tree_.InsertBox(item.get()), nullptr);
    cells_.push_back(std::move(rock));
    rocks_.push_back(std::move(item));
  }

  LooseOctree tree_{LooseOctree::Shape::kBox};
  std::vector<std::unique_ptr<CellRock>> cells_;
  std::vector<std::unique_ptr<RockSceneItem>> rocks_;
  SceneItem plain_;
};

TEST_F(RadarNearbyTest, RebuildsEveryHalfSecondWithTheRocksInReach) {
  // At a range of 1000 m the reach is 1800 m.
  Rock(1000.0f, 20.0f, 3.0f);
  Rock(1780.0f, 10.0f, 0.5f);
  Rock(2500.0f, 10.0f, 1.0f);
  plain_.minimum = oVector4(95.0f, -5.0f, -5.0f, 0.0f);
  plain_.maximum = oVector4(105.0f, 5.0f, 5.0f, 0.0f);
  plain_.size = 10.0f;
  ASSERT_NE(tree_.InsertBox(&plain_), nullptr);
  const oVector4 ship(0.0f, 0.0f, 0.0f, 1.0f);

  RadarNearbyList list;
  EXPECT_FALSE(list.Update(0.25f, &tree_, ship, 1000.0f));
  EXPECT_FALSE(list.Update(0.25f, &tree_, ship, 1000.0f)) << "half a second exactly is not past it";
  EXPECT_TRUE(list.Objects().empty());
  ASSERT_TRUE(list.Update(0.01f, &tree_, ship, 1000.0f));
  EXPECT_EQ(list.Timer(), 0.0f);
  ASSERT_EQ(list.Objects().size(), 2u) << "the far rock and the item of no kind are not listed";
  std::vector<RadarNearbyObject> found = list.Objects();
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.position.x() < b.position.x(); });
  EXPECT_EQ(found[0].position.x(), 1000.0f);
  EXPECT_EQ(found[0].a.x(), 20.0f) << "vector A: the item's size";
  EXPECT_EQ(found[0].b.x(), 3.0f) << "vector B: the spin rate";
  EXPECT_EQ(found[1].position.x(), 1780.0f);
  EXPECT_EQ(found[1].b.x(), 0.5f);
  EXPECT_NE(found[0].id, found[1].id);

  // A shift rebuilds at the next update; the same rocks keep their
  // identifiers. A longer range reaches the far rock.
  list.ForceRebuild();
  ASSERT_TRUE(list.Update(0.0f, &tree_, ship, 2000.0f));
  ASSERT_EQ(list.Objects().size(), 3u);
  for (const RadarNearbyObject& was : found) {
    EXPECT_TRUE(std::any_of(list.Objects().begin(), list.Objects().end(),
                            [&was](const RadarNearbyObject& now) { return now.id == was.id; }));
  }

  // Without a tree the rebuild leaves the list empty.
  list.ForceRebuild();
  EXPECT_TRUE(list.Update(0.0f, nullptr, ship, 2000.0f));
  EXPECT_TRUE(list.Objects().empty());
}

TEST(RadarNearbyRocksTest, TheDisplayTakesTheRocksInTheShipsFrame) {
  // The ship at (100, 0, 0), turned a quarter round about y: its z axis
  // points along world x.
  oMatrix44 own = oMatrix44::Identity();
  own.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  own.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  own.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<RadarNearbyObject> objects(2);
  objects[0].id = 7;
  objects[0].position = oVector4(600.0f, 0.0f, 0.0f, 1.0f);
  objects[0].a = oVector4(40.0f, 0.0f, 0.0f, 0.0f);
  objects[0].b = oVector4(2.0f, 0.0f, 0.0f, 0.0f);
  objects[1].id = 8;
  objects[1].position = oVector4(nan, 0.0f, 0.0f, 1.0f);
  std::vector<RadarNearbyRock> rocks(5);
  RadarRocksInShipFrame(objects, own, &rocks);
  ASSERT_EQ(rocks.size(), 1u) << "the list is refilled; a rock at no place is left out";
  EXPECT_EQ(rocks[0].id, 7u);
  EXPECT_NEAR(rocks[0].offset.x(), 0.0f, 1e-4f);
  EXPECT_NEAR(rocks[0].offset.z(), 500.0f, 1e-3f) << "500 m straight ahead";
  EXPECT_EQ(rocks[0].sizeA, 40.0f);
  EXPECT_EQ(rocks[0].spinB, 2.0f);
}

}  // namespace
}  // namespace radar_nearby_test
