// Rock model holders and what a cell's rocks do with them: levels of
// detail and drawing data from the record, model instances with physics
// bodies at the rocks' places, the bodies' mass and wakefulness, the frame
// shift, the bodies following the spun rocks, the instance records and a
// body's deferred transform.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/world.h"
#include "galaxy/bodydata/mineral_table.h"
#include "galaxy/bodyrender/loose_octree.h"
#include "galaxy/bodyrender/ring_cell_objects.h"
#include "galaxy/bodyrender/ring_cell_rocks.h"
#include "galaxy/bodyrender/ring_rock_model.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tests/galaxy/bodyrender/rock_model_fixture.h"

namespace ring_cell_rock_models_test {

using rock_model_fixture::kBodyRadius;
// Checks rocks from their model holder through to their physics bodies. The fixture makes one
// model with a physics description and one without, and its cells place rocks of both about x =
// 100. Updating a cell turns its rocks only; the bodies follow when they are synchronised, at once
// outside a world and as a pending target inside one. Tests that use a local world or octree take
// bodies and items out again before it goes, because the fixture's cells live until TearDown. This
// radius belongs to the size class and must differ from the body's radius for the box checks to
// mean anything.
constexpr float kClassRadius = 5.0f;

// Compares x, y and z of the three axis rows and the translation. The w lanes are left out, so
// tests that depend on them check them separately. The default tolerance of 0 demands equal
// values.
void ExpectSameRows(const oMatrix44& got, const oMatrix44& want, float tolerance = 0.0f) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.Row(r).Lane(c), want.Row(r).Lane(c), tolerance) << r << "," << c;
  }
}

class RingCellRockModelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { rock_model_fixture::RockModels::AcquireGlobals(); }
  static void TearDownTestSuite() { rock_model_fixture::RockModels::ReleaseGlobals(); }
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    blocks_.Start();
    lods_.count = 2;
    lods_.distances[0] = 100.0f;
    lods_.distances[1] = 400.0f;
    // The light value has its top three bits set, so the holder's answer of 0x0123 shows that they
    // are masked off.
    rock_ = RingRockModel(Record(2, true, true), lods_, 0xE123);
    still_ = RingRockModel(Record(1, true, false), lods_, 0);
  }
  void TearDown() override {
    // Cells go first because their holders refer to records that belong to blocks_.
    cells_.clear();
    blocks_.Stop();
    oSymbolTable::ReleaseGlobal();
  }
  ModelRecord* Record(uint16_t levels, bool loaded, bool physics) { return blocks_.Record(levels, loaded, physics); }
  // Entry 0 without a physics description, entry 1 with one.
  std::vector<CellModelEntry> Entries() {
    std::vector<CellModelEntry> entries(2);
    entries[0].holder = std::make_shared<RingRockModel>(still_);
    entries[1].holder = std::make_shared<RingRockModel>(rock_);
    for (uint32_t i = 0; i < 2; ++i) {
      // Points into the object the holder owns, so moving the entry list into a cell leaves it
      // valid.
      entries[i].model = entries[i].holder.get();
      entries[i].modelIndex = i;
      // The lowest rate is the maximum divided by the spread, 6 / 2 = 3, so rocks turn at 3 to 6
      // turns a minute and none stands still.
      entries[i].maxSpinRate = 6.0f;
      entries[i].spinSpread = 2.0f;
    }
    return entries;
  }
  // Rocks of entry `entry` at the positions, in a frame moved by (100, 0, 0).
  void Place(RingCellRocks* cell, uint32_t entry, const std::vector<oVector4>& positions) {
    oMatrix44 frame = oMatrix44::Identity();
    frame.translation = oVector4(100, 0, 0, 1);
    // The entry index travels as a float in the second lane of the group, beside the class radius
    // in the first.
    cell->PlaceRockGroup(oVector4(kClassRadius, static_cast<float>(entry), 0, 0), positions, minerals_, frame, &kiss_);
  }
  RingCellRocks& Cell(bool withStill = false) {
    // Each cell has its own heap block, so the returned reference survives later additions to
    // cells_.
    cells_.push_back(std::make_unique<RingCellRocks>(77, true));
    RingCellRocks& cell = *cells_.back();
    cell.SetModelEntries(Entries());
    cell.StartPlacement();
    // With the frame's offset the rocks stand at x 100 and 130, and the optional one at 160. The
    // rock without a body comes last, so indices 0 and 1 always have one.
    Place(&cell, 1, {oVector4(0, 0, 0, 0), oVector4(30, 0, 0, 0)});
    if (withStill) Place(&cell, 0, {oVector4(60, 0, 0, 0)});
    return cell;
  }

  rock_model_fixture::RockModels blocks_;
  LODTable lods_;
  RingRockModel rock_;
  RingRockModel still_;
  MineralTable minerals_{{{oSymbol(oStringA("Bauxite")), 1.0f}}, 1.0f, 2.0f};
  KissRandom kiss_;
  std::vector<std::unique_ptr<RingCellRocks>> cells_;
};

TEST_F(RingCellRockModelsTest, TheHolderGivesTheRecordsLevelsDistancesDrawingDataAndLightType) {
  struct Case {
    const char* name;
    RingRockModel model;
    uint32_t levels;
    bool drawable;
  };
  // The third case parts the two answers: levels are counted from the record even when there is
  // nothing loaded to draw.
  const Case cases[] = {
      {"no record", RingRockModel(), 0, false},
      {"two loaded levels", rock_, 2, true},
      {"levels whose buffer is not loaded", RingRockModel(Record(2, false, false), lods_, 0), 2, false},
      {"a record without meshes", RingRockModel(Record(0, true, false), lods_, 0), 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.model.LodCount(), c.levels) << c.name;
    EXPECT_EQ(c.model.HasRenderData(), c.drawable) << c.name;
  }
  // The level table handed out is the record itself, compared by address.
  EXPECT_EQ(rock_.LodTable(), rock_.Record());
  EXPECT_EQ(rock_.LodSwitchDistance(0), 100.0f);
  EXPECT_EQ(rock_.LodSwitchDistance(1), 400.0f);
  EXPECT_EQ(rock_.LodSwitchDistance(2), FLT_MAX);  // past the table: never left
  EXPECT_EQ(rock_.LightTypeBits(), 0x0123);
  EXPECT_EQ(rock_.LightDescription(), nullptr);
  // An instance needs a physics description: the empty holder has no record at all, and still_ has
  // a record without one.
  EXPECT_EQ(RingRockModel().MakeInstance(oMatrix44::Identity()), nullptr);
  EXPECT_EQ(still_.MakeInstance(oMatrix44::Identity()), nullptr);
}

TEST_F(RingCellRockModelsTest, PlacedRocksCarryTheirModelInstanceWithADisabledBodyAtTheirPlace) {
  RingCellRocks& cell = Cell(true);
  ASSERT_EQ(cell.Rocks().size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    const CellRock& rock = cell.Rocks()[i];
    SCOPED_TRACE(i);
    ASSERT_NE(rock.GetModelInstance(), nullptr);
    // Despite its name, GetModelRecord returns the entry's holder and not the ModelRecord behind
    // it.
    EXPECT_EQ(rock.GetModelRecord(), cell.ModelEntries()[1].holder.get());
    EXPECT_EQ(rock.GetLightTypeBits(), 0x0123);
    oPhysics::Body* body = rock.Body();
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->IsRigid());
    // Placing a rock makes its body but neither enables it nor enters it in a world; AddRockBodies
    // is the separate step for that.
    EXPECT_EQ(body->flags & oPhysics::kBodyEnabled, 0u);
    EXPECT_EQ(body->GetWorld(), nullptr);
    ExpectSameRows(body->transform, rock.Transform());
    // The box is the body's, not the size class's.
    const oVector4 at = rock.Transform().translation;
    EXPECT_NEAR(rock.BoundsMin().x(), at.x() - kBodyRadius, 1e-3f);
    EXPECT_NEAR(rock.BoundsMax().y(), at.y() + kBodyRadius, 1e-3f);
    // The body turns with the rock's spin, in radians a second.
    const oVector4 w = static_cast<oPhysics::RigidBody*>(body)->angularVelocity;
    // The spin's w is in turns a minute and its x, y and z are the unit axis. At 6 turns a minute
    // the speed is 6 * 2 pi / 60, about 0.63 radians a second.
    const float radians = rock.Spin().w() * 6.2831855f / 60.0f;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(w.Lane(c), rock.Spin().Lane(c) * radians, 1e-6f);
  }
  // A model without a physics description: no instance, the class's box.
  const CellRock& still = cell.Rocks()[2];
  EXPECT_EQ(still.GetModelInstance(), nullptr);
  EXPECT_EQ(still.Body(), nullptr);
  EXPECT_EQ(still.GetModelRecord(), cell.ModelEntries()[0].holder.get());
  // Without a body the box falls back to the class radius, so it is 2 * 5 = 10 wide.
  EXPECT_NEAR(still.BoundsMax().x() - still.BoundsMin().x(), 2 * kClassRadius, 1e-3f);
}

TEST_F(RingCellRockModelsTest, PreparedBodiesStayAwakeWithTheMassOfTheirShape) {
  RingCellRocks& cell = Cell();
  cell.PrepareBodies();
  // The volume of the body's sphere, which equals its mass at density 1.
  const float sphere = 4.0f / 3.0f * 3.14159265f * kBodyRadius * kBodyRadius * kBodyRadius;
  for (const CellRock& rock : cell.Rocks()) {
    const auto* body = static_cast<const oPhysics::RigidBody*>(rock.Body());
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->IsAwake());
    // Being awake now is not enough: with sleep disallowed the body cannot drop off later either.
    EXPECT_EQ(body->flags & oPhysics::kBodySleepAllowed, 0u);
    EXPECT_NEAR(body->mass, sphere, 1e-3f);  // density 1, not the record's 3
  }
}

TEST_F(RingCellRockModelsTest, AShiftCarriesRocksBoxesBodiesAndOctreeCells) {
  oMatrix44 moved = oMatrix44::Identity();
  moved.translation = oVector4(10000, -50, 7, 0);
  oMatrix44 turned = oMatrix44::Identity();  // a quarter turn about y, then moved
  // With row vectors the first rock at (100, 0, 0) turns to (0, 0, -100) and then moves to (0,
  // 20000, -100).
  turned.rows[0] = oVector4(0, 0, -1, 0);
  turned.rows[2] = oVector4(1, 0, 0, 0);
  turned.translation = oVector4(0, 20000, 0, 0);
  for (const oMatrix44& shift : {moved, turned}) {
    // The tree lives for one pass while the cell stays until TearDown, so the rocks must be
    // unindexed before the pass ends.
    LooseOctree tree(LooseOctree::Shape::kBox);
    RingCellRocks& cell = Cell(true);
    ASSERT_EQ(cell.IndexRocks(&tree), 3u);
    // Places and boxes are copied before the shift, which overwrites them in the rocks.
    std::vector<oMatrix44> before;
    std::vector<oAabb> boxes;
    for (const CellRock& rock : cell.Rocks()) {
      before.push_back(rock.Transform());
      boxes.push_back(oAabb{rock.BoundsMin(), rock.BoundsMax()}.Transform(shift));
    }
    cell.ShiftItems(shift);
    for (size_t i = 0; i < cell.Rocks().size(); ++i) {
      SCOPED_TRACE(i);
      const CellRock& rock = cell.Rocks()[i];
      oMatrix44 want = TransformFrame(before[i], shift);
      // The shift's translation has w 0 or 1 depending on how it was built, while a rock's place
      // must keep w at 1, so the expected value is set to that.
      want.translation = SetW(want.translation, 1.0f);
      // Near 20,000 neighbouring floats lie about 0.002 apart, so there this tolerance lets only
      // the same value pass.
      ExpectSameRows(rock.Transform(), want, 1e-3f);
      EXPECT_EQ(rock.Transform().translation.w(), 1.0f);
      EXPECT_NEAR(rock.BoundsMin().x(), boxes[i].min.x(), 1e-3f);
      EXPECT_NEAR(rock.BoundsMax().z(), boxes[i].max.z(), 1e-3f);
      if (rock.Body() != nullptr) ExpectSameRows(rock.Body()->transform, rock.Transform());
      // The item went with it: found at the new place, gone from the old.
      const RockSceneItem& item = cell.SceneItems()[i];
      EXPECT_EQ(item.minimum.x(), rock.BoundsMin().x());
      // Walks through the whole query because other rocks' items may be returned before the one
      // wanted.
      auto finds = [&](oVector4 at) {
        OctreeQuery query(tree, at, 1.0f);
        while (OctreeItem* found = query.Next()) {
          if (found == &item) return true;
        }
        return false;
      };
      EXPECT_TRUE(finds(rock.Transform().translation));
      EXPECT_FALSE(finds(before[i].translation));
    }
    // The shift neither loses an item nor enters one twice.
    EXPECT_EQ(tree.ItemCount(), 3u);
    cell.UnindexRocks();
  }
}

TEST_F(RingCellRockModelsTest, BodiesTakeTheSpunOrientationAndKeepTheirPlace) {
  RingCellRocks& cell = Cell();
  RingCellClock clock;
  clock.now = 2.5;
  // Turns the rocks but leaves their bodies as placed, which gives SyncBodies a difference to
  // carry over.
  cell.UpdateRocks(0.5f, clock, RingCellView());
  const CellRock& rock = cell.Rocks()[0];
  ASSERT_GT(rock.Spin().w(), 0.0f);
  // A copy, not a reference, since the body's transform is about to be rewritten.
  const oVector4 place = rock.Body()->transform.translation;
  bool differed = false;
  // One differing x lane is enough to prove the turn; without this check the test could pass with
  // a SyncBodies that does nothing.
  for (int r = 0; r < 3; ++r) differed = differed || rock.Body()->transform.rows[r].x() != rock.Transform().rows[r].x();
  ASSERT_TRUE(differed) << "the spin should have turned the rock away from its placed orientation";
  cell.SyncBodies(0.5f);
  for (const CellRock& r : cell.Rocks()) {
    for (int i = 0; i < 3; ++i) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(r.Body()->transform.rows[i].Lane(c), r.Transform().rows[i].Lane(c));
    }
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(rock.Body()->transform.translation.Lane(c), place.Lane(c));
}

TEST_F(RingCellRockModelsTest, InstanceRecordsAreRewrittenForRocksWithAnInstance) {
  RingCellRocks& cell = Cell(true);
  // The second pass shows that the records are replaced: appending would give 4 instead of 2.
  for (int pass = 0; pass < 2; ++pass) {
    cell.UpdateInstances(0.1f);
    ASSERT_EQ(cell.InstanceCount(), 2u) << "pass " << pass;  // the third rock has no instance
    for (uint32_t i = 0; i < 2; ++i) {
      const oMatrix44& record = cell.Instances()[i];
      const oMatrix44& t = cell.Rocks()[i].Transform();
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(record.rows[r].Lane(c), t.rows[r].Lane(c));
        // The axis rows carry w 0 and the translation w 1, whatever the rock's own lanes hold.
        EXPECT_EQ(record.rows[r].w(), 0.0f);
      }
      for (int c = 0; c < 3; ++c) EXPECT_EQ(record.translation.Lane(c), t.translation.Lane(c));
      EXPECT_EQ(record.translation.w(), 1.0f);
    }
  }
}

TEST_F(RingCellRockModelsTest, ABodyTakesItsTransformAtOnceOutsideAWorldAndAsItsTargetInOne) {
  RingCellRocks& cell = Cell();
  auto* body = static_cast<oPhysics::RigidBody*>(cell.Rocks()[0].Body());
  oMatrix44 first = oMatrix44::Identity();
  first.translation = oVector4(1, 2, 3, 1);
  oMatrix44 second = first;
  second.translation = oVector4(4, 5, 6, 1);

  // Set by hand to show that a transform taken at once also cancels a target still waiting.
  body->flags |= oPhysics::kBodyTargetPending;
  RingCellRocks::SetBodyTransform(body, first);
  ExpectSameRows(body->transform, first);
  EXPECT_EQ(body->flags & oPhysics::kBodyTargetPending, 0u);

  oPhysics::World world(oPhysics::World::Params{});
  cell.AddRockBodies(&world);
  // Taken after the body has entered the world, so the comparison covers only what the three calls
  // below do.
  const oMatrix44 held = body->transform;
  // Three calls for one body must leave a single pending entry. Ending on a different value from
  // the one before shows that the target is overwritten, not kept from the first call.
  RingCellRocks::SetBodyTransform(body, second);
  RingCellRocks::SetBodyTransform(body, first);
  RingCellRocks::SetBodyTransform(body, second);
  ExpectSameRows(body->transform, held);  // deferred to the world's step
  EXPECT_NE(body->flags & oPhysics::kBodyTargetPending, 0u);
  EXPECT_EQ(world.PendingTargets().Count(), 1u);
  ExpectSameRows(body->target, second);  // the last target wins
  // The world is a local and goes before the fixture's cells, so the bodies must leave it here.
  cell.RemoveRockBodies(&world);
}

TEST_F(RingCellRockModelsTest, RockBodiesAboutTheFollowedObjectFollowTheirRocksWhateverCellTheyBelongTo) {
  LooseOctree tree(LooseOctree::Shape::kBox);
  RingCellRocks& near = Cell();  // rocks at x 100 and 130
  // Adding this cell may reallocate cells_, but the reference to the near cell holds because the
  // cells themselves do not move.
  RingCellRocks& far = *cells_.emplace_back(std::make_unique<RingCellRocks>(78, true));
  far.SetModelEntries(Entries());
  far.StartPlacement();
  oMatrix44 away = oMatrix44::Identity();
  away.translation = oVector4(5000, 0, 0, 1);
  far.PlaceRockGroup(oVector4(kClassRadius, 1, 0, 0), {oVector4(0, 0, 0, 0)}, minerals_, away, &kiss_);
  ASSERT_EQ(near.IndexRocks(&tree), 2u);
  ASSERT_EQ(far.IndexRocks(&tree), 1u);
  // Its box spans x 95 to 105 about the first rock, so the search meets it and has to tell it from
  // a rock's item.
  SceneItem plain;  // another kind of item in the same place is left alone
  plain.minimum = oVector4(95, -5, -5, 0);
  plain.maximum = oVector4(105, 5, 5, 0);
  ASSERT_NE(tree.InsertBox(&plain), nullptr);

  RingCellClock clock;
  clock.now = 4.0;
  // Both cells' rocks are turned, so the far body would change too if the search reached it.
  for (RingCellRocks* cell : {&near, &far}) cell->UpdateRocks(0.5f, clock, RingCellView());
  const oMatrix44 farBody = far.Rocks()[0].Body()->transform;
  oPhysics::World world(oPhysics::World::Params{});
  // Only the near cell's bodies enter the world; the far body stays outside, where a transform
  // would be taken at once and show up directly.
  near.AddRockBodies(&world);

  // The point lies 10 m and 20 m from the near rocks. The result counts the bodies brought up to
  // date, leaving out the plain item.
  EXPECT_EQ(RingCellRocks::SyncNearbyBodies(&tree, oVector4(110, 0, 0, 1)), 2u);
  // In the world the rocks' transforms wait for its step as the targets.
  EXPECT_EQ(world.PendingTargets().Count(), 2u);
  for (const CellRock& rock : near.Rocks()) {
    ExpectSameRows(static_cast<oPhysics::RigidBody*>(rock.Body())->target, rock.Transform());
  }
  ExpectSameRows(far.Rocks()[0].Body()->transform, farBody);  // 4,900 m away
  // Without a tree there is nothing to search and the count is 0.
  EXPECT_EQ(RingCellRocks::SyncNearbyBodies(nullptr, oVector4(110, 0, 0, 1)), 0u);

  // Bodies, the plain item and the rocks' items are taken out while the world and the tree still
  // exist.
  near.RemoveRockBodies(&world);
  tree.Remove(&plain);
  near.UnindexRocks();
  far.UnindexRocks();
}

// A cell torn down while its rocks' bodies are in the location's world
// takes them out before their instances go.
TEST_F(RingCellRockModelsTest, TearingDownACellTakesItsBodiesOutOfTheWorldFirst) {
  oPhysics::World world(oPhysics::World::Params{});
  RingCellRenderObject cell(nullptr, nullptr, nullptr, nullptr, true);
  cell.Rocks().SetModelEntries(Entries());
  Place(&cell.Rocks(), 1, {oVector4(0, 0, 0, 0), oVector4(30, 0, 0, 0)});
  // The world has to be set first, since subscribing is what brings the bodies into it, as the
  // count of 2 then shows.
  cell.SetPhysicsWorld(&world);
  cell.SubscribePrimary();
  ASSERT_EQ(world.BodyCount(0), 2u);
  cell.TearDownCell();
  EXPECT_EQ(world.BodyCount(0), 0u);
  // Rocks still listed after the teardown must hold neither a body nor an instance, so no pointer
  // to a released one remains.
  for (const CellRock& rock : cell.Rocks().Rocks()) {
    EXPECT_EQ(rock.Body(), nullptr);
    EXPECT_EQ(rock.GetModelInstance(), nullptr);
  }
}

}  // namespace ring_cell_rock_models_test
