// The stand-in ships' rigs in their items' data scope: the item database
// over the built stand-in item set, with the rigs as its shared item data,
// finds each flying ship's "KRig" through the ship item's data unit, as the
// rig component looks it up; without the shared data the scope holds none.
// With the ships' hulls shared before the rigs (and the model kinds on a
// recording device), each ship's hull carries the body its flight code
// reads: the ship's box, the navigation capsule tagged 64 and the bounding
// sphere around the box, with the model kinds headless too. The station's
// rigs carry their collision boxes and their nodes the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/animation/anim_module.h"
#include "engine/model/model_physics_builder.h"
#include "engine/model/physics_layer_builder.h"
#include "engine/models/model2_resource.h"
#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/primitive_shapes.h"
#include "game/items/item_database.h"
#include "game/kinematics/kinematic_rig_model.h"
#include "game/kinematics/krig_resource.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tools/viewkit/recording_display.h"

namespace {

class StandInRigItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(RegisterItemDatabaseTypes());
    type_ = std::make_unique<KRigType>();
    NormalisePath(root_, oStringA(STANDIN_ITEMS_DATA));
  }
  void TearDown() override {
    model_.reset();
    data_.Reset();
    if (database_ != nullptr) {
      bool done = false;
      for (int ask = 0; ask < 64 && !done; ++ask) {
        done = database_->TearDown(nullptr);
        ResourceManager::Get()->ProcessQueue();
      }
      EXPECT_TRUE(done);
      database_.reset();
    }
    ResourceManager::Get()->ProcessQueue();
    type_.reset();
    if (models_) {
      UnregisterModelTypes();
      omAnimShutDown();
      ModelPhysicsBuilder::Install(nullptr);
    }
    display_.Close();
    UnregisterItemDatabaseTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  void Build(const char* shared) {
    database_ = std::make_unique<ItemDatabase>(root_, shared);
    database_->LoadInstanceOverlays();
    bool built = false;
    for (int turn = 0; turn < 1000 && !built; ++turn) {
      ResourceManager::Get()->ProcessQueue();
      built = database_->BuildDatabase(nullptr);
    }
    ASSERT_TRUE(built);
  }

  // The model kinds over a recording device and the physics layer's
  // builder, so that model packs load and collision models make bodies.
  // Headless, the kinds have no device (the parts' CPU blocks only).
  void StartModels(bool headless = false) {
    if (!headless) {
      ASSERT_TRUE(display_.Open(64, 64));
    }
    ASSERT_TRUE(omAnimStartUp());
    ASSERT_TRUE(headless ? RegisterHeadlessModelTypes() : RegisterModelTypes(display_.device));
    EXPECT_EQ(ModelTypesAreHeadless(), headless);
    ModelPhysicsBuilder::Install(&builder_);
    models_ = true;
  }

  // The ship item's data loaded, then its rig looked up in the unit's
  // scope by the item's name.
  const KRigRoot* RigOfItem(const char* name, const char* rigName = nullptr) {
    const ItemHandle item = database_->FindItem(name);
    EXPECT_FALSE(item.IsEmpty()) << name;
    if (item.IsEmpty() || item.Entry()->dataUnit == nullptr) return nullptr;
    data_ = ItemDataRef(item.Entry()->dataUnit);
    for (int turn = 0; turn < 1000 && !data_.IsLoaded(); ++turn) {
      ResourceManager::Get()->ProcessQueue();
      database_->UpdateAll();
    }
    EXPECT_TRUE(data_.IsLoaded()) << name;
    const ResourceRef ref(type_->QualifyName(rigName != nullptr ? rigName : name), item.Entry()->dataUnit->DataScope());
    return type_->Find(ref);
  }

  // A ship's rig built with its bodies (kinematic physics, the root body
  // left to the ship), its loads waited for.
  const KinematicRigModel* ShipRig(const char* item, const char* rigName = nullptr) {
    const KRigRoot* rig = nullptr;
    for (int turn = 0; turn < 200 && rig == nullptr; ++turn) {
      rig = RigOfItem(item, rigName);
      ResourceManager::Get()->ProcessQueue();
    }
    EXPECT_NE(rig, nullptr) << type_->LastError();
    if (rig == nullptr) return nullptr;
    model_ = std::make_unique<KinematicRigModel>(
        rig, KinematicRigModel::kKinematicPhysics | KinematicRigModel::kRootBodyNotSynced);
    EXPECT_TRUE(model_->Build());
    return model_.get();
  }

  // Each flying ship's hull body: its box, the navigation capsule along z
  // tagged 64 and a bounding sphere enclosing the box (the capital ship's
  // rig is named beside the heavy ship's item).
  void ExpectEachShipsHullBody() {
    const struct {
      const char* item;
      const char* rig;
      float box[3];
      float capsule[2];  // radius, length
    } ships[] = {
        {"StandInShipLight", nullptr, {20.0f, 8.0f, 40.0f}, {4.0f, 40.0f}},
        {"StandInShipHeavy", nullptr, {60.0f, 20.0f, 120.0f}, {10.0f, 120.0f}},
        {"StandInShipHeavy", "StandInCapitalShip", {200.0f, 80.0f, 600.0f}, {60.0f, 600.0f}},
    };
    for (const auto& ship : ships) {
      SCOPED_TRACE(ship.rig != nullptr ? ship.rig : ship.item);
      const KinematicRigModel* model = ShipRig(ship.item, ship.rig);
      ASSERT_NE(model, nullptr);
      ASSERT_NE(model->RootBody(), nullptr);
      const oPhysics::Body* body = model->RootBody()->body;
      ASSERT_NE(body, nullptr);
      EXPECT_TRUE(body->IsRigid());
      ASSERT_NE(body->GetShape(), nullptr);
      ASSERT_EQ(body->GetShape()->Type(), oPhysics::ShapeType::Compound);
      const auto& children = static_cast<const oPhysics::CompoundShape*>(body->GetShape())->Children();
      ASSERT_EQ(children.Count(), 2u);
      ASSERT_EQ(children[0].shape->Type(), oPhysics::ShapeType::Box);
      const oVector4 size = static_cast<const oPhysics::BoxShape*>(children[0].shape)->size;
      EXPECT_FLOAT_EQ(size.x(), ship.box[0]);
      EXPECT_FLOAT_EQ(size.y(), ship.box[1]);
      EXPECT_FLOAT_EQ(size.z(), ship.box[2]);
      EXPECT_NE(children[0].tag, 64u);
      // The navigation capsule along z, as the collision warning finds it.
      ASSERT_EQ(children[1].shape->Type(), oPhysics::ShapeType::Capsule);
      EXPECT_EQ(children[1].tag, 64u);
      const auto* capsule = static_cast<const oPhysics::CapsuleShape*>(children[1].shape);
      EXPECT_FLOAT_EQ(capsule->radius, ship.capsule[0]);
      EXPECT_FLOAT_EQ(capsule->length, ship.capsule[1]);
      EXPECT_FLOAT_EQ(children[1].local.rows[2].z(), 1.0f);
      // The bounding sphere encloses the box (half its diagonal).
      const float diagonal =
          std::sqrt(ship.box[0] * ship.box[0] + ship.box[1] * ship.box[1] + ship.box[2] * ship.box[2]);
      EXPECT_NEAR(model->Part(0).radius, 0.5f * diagonal, 1e-3f);
      // The controls still move their parts.
      for (const char* control : {"PitchControl", "YawControl", "RollControl", "GearDeploy"}) {
        EXPECT_NE(model_->GetInput(control, false), nullptr) << control;
      }
      model_.reset();
      data_.Reset();
    }
  }

  RecordingDisplay display_;
  PhysicsLayerModelBuilder builder_;
  bool models_ = false;
  std::unique_ptr<KinematicRigModel> model_;
  oStringA root_;
  std::unique_ptr<KRigType> type_;
  std::unique_ptr<ItemDatabase> database_;
  ItemDataRef data_;
};

TEST_F(StandInRigItemsTest, EachFlyingShipFindsItsRigThroughItsItemsData) {
  ASSERT_NO_FATAL_FAILURE(Build("StandInRigs"));
  for (const char* ship : {"StandInShipLight", "StandInShipHeavy"}) {
    SCOPED_TRACE(ship);
    const KRigRoot* rig = RigOfItem(ship);
    ASSERT_NE(rig, nullptr) << type_->LastError();
    KinematicRigModel model(rig, 0);
    ASSERT_TRUE(model.Build());
    EXPECT_STREQ(model.Part(0).Name(), "Hull");
    for (const char* control : {"PitchControl", "YawControl", "RollControl", "GearDeploy"}) {
      EXPECT_NE(model.GetInput(control, false), nullptr) << control;
    }
    data_.Reset();
  }
}

TEST_F(StandInRigItemsTest, WithoutTheSharedDataAShipsScopeHoldsNoRig) {
  ASSERT_NO_FATAL_FAILURE(Build(nullptr));
  EXPECT_EQ(RigOfItem("StandInShipLight"), nullptr);
}

TEST_F(StandInRigItemsTest, EachShipsHullBodyIsItsBoxWithItsNavigationCapsule) {
  ASSERT_NO_FATAL_FAILURE(StartModels());
  ASSERT_NO_FATAL_FAILURE(Build("StandInShipHulls,StandInRigs"));
  ExpectEachShipsHullBody();
}

// Headless (no device) the hulls' sets load without their render buffers,
// and each ship's hull still carries the same body.
TEST_F(StandInRigItemsTest, HeadlessModelKindsStillGiveEachShipsHullItsBody) {
  ASSERT_NO_FATAL_FAILURE(StartModels(true));
  ASSERT_NO_FATAL_FAILURE(Build("StandInShipHulls,StandInRigs"));
  ExpectEachShipsHullBody();
}

// The station's rigs through the items that name them (headless, as the
// client builds stations): the station's and the pads' through the
// station's item, a placed module's through its module item. The
// station's and each module's root body is its collision box alone, the
// pads have none, and each node the stations code finds by name sits where
// its layout wants it, with no turn.
TEST_F(StandInRigItemsTest, EachStationRigHasItsBoxBodyAndItsNodesInPlace) {
  ASSERT_NO_FATAL_FAILURE(StartModels(true));
  ASSERT_NO_FATAL_FAILURE(Build("StandInShipHulls,StandInRigs"));
  const struct {
    const char* item;
    const char* rig;
    float box[3];  // 0: no body
    const char* node;
    float at[3];
  } rigs[] = {
      {"StandInStation", "StandInStationRig", {60, 60, 60}, "EntranceA", {0, 0, -400}},
      {"StandInStation", "StandInStationRig", {60, 60, 60}, "Lane1_2", {0, 40, -250}},
      {"StandInStation", "StandInStationRig", {60, 60, 60}, "StandInPad4", {-120, -100, 100}},
      {"StandInStation", "StandInStationRig", {60, 60, 60}, "StandInPad6_0", {120, -20, 100}},
      {"StandInStation", "StandInPadRig40x20", {0, 0, 0}, "Base", {0, 0, 0}},
      {"StandInStation", "StandInPadRig60x30", {0, 0, 0}, "Base", {0, 0, 0}},
      {"StandInStation", "StandInPadRig30x60", {0, 0, 0}, "Base", {0, 0, 0}},
      {"StandInStationRingB", "StandInStationModuleRig", {60, 60, 60}, "!AttachFront1", {0, 20, 30}},
      {"StandInStationCore", "StandInStationModuleRig", {60, 60, 60}, "!Rear", {0, 0, -30}},
  };
  for (const auto& rig : rigs) {
    SCOPED_TRACE(std::string(rig.rig) + " " + rig.node);
    const KinematicRigModel* model = ShipRig(rig.item, rig.rig);
    ASSERT_NE(model, nullptr);
    if (rig.box[0] == 0.0f) {
      EXPECT_TRUE(model->RootBody() == nullptr || model->RootBody()->body == nullptr);
    } else {
      ASSERT_NE(model->RootBody(), nullptr);
      const oPhysics::Body* body = model->RootBody()->body;
      ASSERT_NE(body, nullptr);
      ASSERT_NE(body->GetShape(), nullptr);
      const oPhysics::Shape* shape = body->GetShape();
      if (shape->Type() == oPhysics::ShapeType::Compound) {
        const auto& children = static_cast<const oPhysics::CompoundShape*>(shape)->Children();
        ASSERT_EQ(children.Count(), 1u);
        shape = children[0].shape;
      }
      ASSERT_EQ(shape->Type(), oPhysics::ShapeType::Box);
      const oVector4 size = static_cast<const oPhysics::BoxShape*>(shape)->size;
      EXPECT_FLOAT_EQ(size.x(), rig.box[0]);
      EXPECT_FLOAT_EQ(size.y(), rig.box[1]);
      EXPECT_FLOAT_EQ(size.z(), rig.box[2]);
    }
    const KinematicOutput* node = model->FindOutput(rig.node);
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->local.translation.x(), rig.at[0], 1e-3f);
    EXPECT_NEAR(node->local.translation.y(), rig.at[1], 1e-3f);
    EXPECT_NEAR(node->local.translation.z(), rig.at[2], 1e-3f);
    EXPECT_FLOAT_EQ(node->local.rows[0].x(), 1.0f);
    EXPECT_FLOAT_EQ(node->local.rows[2].z(), 1.0f);
    model_.reset();
    data_.Reset();
  }
}

// The combat set's rigs through the items that name them (headless, as the
// combat simulator builds them): each one's root body (a ship's hull box
// with its capsule, a munition's, the canister's, the drone's and the
// beacon's box; none for a module) and each node the combat code finds by
// name, where the set wants it in the rig's frame, with its turn: the
// plover's two drone attach points under one name, the cargo hatch's eject
// bones turned half about x (up pointing down) and its maw a quarter
// (facing down).
TEST_F(StandInRigItemsTest, EachCombatRigHasItsBodyAndItsNodesInPlace) {
  ASSERT_NO_FATAL_FAILURE(StartModels(true));
  ASSERT_NO_FATAL_FAILURE(Build("StandInShipHulls,StandInRigs"));
  const char* const drone = "Root!DroneAttach_SiphonCargo";
  const struct {
    const char* item;
    const char* rig;
    float box[3];      // the root body's box; 0: no body
    const char* node;  // null: none looked at
    uint32_t count;    // the nodes of that name
    uint32_t index;    // the one looked at
    float at[3];
    float up[3];
    float forward[3];
  } rigs[] = {
      {"StandInFighter", nullptr, {20, 8, 40}, drone, 1, 0, {0, -4, -2}, {0, 1, 0}, {0, 0, 1}},
      {"StandInShip", "StandInFighter", {20, 8, 40}, drone, 1, 0, {0, -4, -2}, {0, 1, 0}, {0, 0, 1}},
      {"StandInPlover", nullptr, {60, 20, 120}, drone, 2, 0, {-8, -6, 0}, {0, 1, 0}, {0, 0, 1}},
      {"StandInPlover", nullptr, {60, 20, 120}, drone, 2, 1, {8, -6, 0}, {0, 1, 0}, {0, 0, 1}},
      {"StandInPlover", "StandInHeron", {60, 20, 120}, "TurretMount", 1, 0, {0, 4, 20}, {0, 1, 0}, {0, 0, 1}},
      {"StandInCargoHatch", nullptr, {0, 0, 0}, "EjectBone0", 1, 0, {-1, -1, 0}, {0, -1, 0}, {0, 0, -1}},
      {"StandInCargoHatch", nullptr, {0, 0, 0}, "EjectBone1", 1, 0, {1, -1, 0}, {0, -1, 0}, {0, 0, -1}},
      {"StandInCargoHatch", nullptr, {0, 0, 0}, "MawFront", 1, 0, {0, -1, 2}, {0, 0, 1}, {0, -1, 0}},
      {"StandInShipCockpit", nullptr, {0, 0, 0}, "Camera", 1, 0, {0, 0, 0.5f}, {0, 1, 0}, {0, 0, 1}},
      {"StandInMissileRack",
       "StandInMissileRackUnder",
       {0, 0, 0},
       "FiringPoint01",
       1,
       0,
       {0, -6, 1.5f},
       {0, 1, 0},
       {0, 0, 1}},
      {"StandInHomingRack", nullptr, {0, 0, 0}, "FiringPoint01", 1, 0, {-6, 4, 1.5f}, {0, 1, 0}, {0, 0, 1}},
      {"StandInScanner", nullptr, {0, 0, 0}, "ScannerNode", 1, 0, {0, 0, 0.5f}, {0, 1, 0}, {0, 0, 1}},
      {"StandInRocket", nullptr, {0.4f, 0.4f, 2}, nullptr, 0, 0, {}, {}, {}},
      {"StandInMine", nullptr, {1.5f, 1.5f, 1.5f}, nullptr, 0, 0, {}, {}, {}},
      {"StandInHeatSink", "StandInHeatSinkCanister", {1, 1, 1}, nullptr, 0, 0, {}, {}, {}},
      {"Drones", "StandInDrone", {1, 1, 2}, nullptr, 0, 0, {}, {}, {}},
      {"StandInStationBeacon", "StandInNavBeacon", {2, 2, 2}, nullptr, 0, 0, {}, {}, {}},
  };
  for (const auto& rig : rigs) {
    SCOPED_TRACE(std::string(rig.rig != nullptr ? rig.rig : rig.item) + " " + (rig.node != nullptr ? rig.node : ""));
    KinematicRigModel* model = const_cast<KinematicRigModel*>(ShipRig(rig.item, rig.rig));
    ASSERT_NE(model, nullptr);
    if (rig.box[0] == 0.0f) {
      EXPECT_TRUE(model->RootBody() == nullptr || model->RootBody()->body == nullptr);
    } else {
      ASSERT_NE(model->RootBody(), nullptr);
      const oPhysics::Body* body = model->RootBody()->body;
      ASSERT_NE(body, nullptr);
      const oPhysics::Shape* shape = body->GetShape();
      ASSERT_NE(shape, nullptr);
      if (shape->Type() == oPhysics::ShapeType::Compound) {
        shape = static_cast<const oPhysics::CompoundShape*>(shape)->Children()[0].shape;
      }
      ASSERT_EQ(shape->Type(), oPhysics::ShapeType::Box);
      const oVector4 size = static_cast<const oPhysics::BoxShape*>(shape)->size;
      EXPECT_FLOAT_EQ(size.x(), rig.box[0]);
      EXPECT_FLOAT_EQ(size.y(), rig.box[1]);
      EXPECT_FLOAT_EQ(size.z(), rig.box[2]);
    }
    if (rig.node != nullptr) {
      model->Advance(1.0f / 60.0f);
      uint32_t nodes[4] = {};
      ASSERT_EQ(model->FindNodesByName(rig.node, nodes, 4), rig.count);
      const KinematicOutput* node = model->NodeBinding(nodes[rig.index]);
      ASSERT_NE(node, nullptr);
      const oMatrix44 world = KinematicOutputFrame(*node);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(world.translation.Lane(i), rig.at[i], 1e-3f) << i;
        EXPECT_NEAR(world.rows[1].Lane(i), rig.up[i], 1e-5f) << i;
        EXPECT_NEAR(world.rows[2].Lane(i), rig.forward[i], 1e-5f) << i;
      }
    }
    model_.reset();
    data_.Reset();
  }
}

// The hyperspace tunnel's animated object takes the rig its effect names
// in the flights' shared data: the hulk builds there, its spin driving its
// one part, and has no body.
TEST_F(StandInRigItemsTest, TheTunnelsHulkBuildsInTheFlightsScopeWithoutABody) {
  ASSERT_NO_FATAL_FAILURE(StartModels(true));
  ASSERT_NO_FATAL_FAILURE(Build("StandInShipHulls,StandInRigs"));
  KinematicRigModel* model = const_cast<KinematicRigModel*>(ShipRig("StandInShipLight", "StandInTunnelHulk"));
  ASSERT_NE(model, nullptr);
  EXPECT_STREQ(model->Part(0).Name(), "Hulk");
  EXPECT_TRUE(model->RootBody() == nullptr || model->RootBody()->body == nullptr);
  for (int frame = 0; frame < 60; ++frame) model->Advance(1.0f / 60.0f);
  EXPECT_LT(model->Part(0).world.rows[0].x(), 1.0f);
}

TEST_F(StandInRigItemsTest, WithoutTheHullsInTheScopeTheLightShipsHullHasNoBody) {
  ASSERT_NO_FATAL_FAILURE(StartModels());
  ASSERT_NO_FATAL_FAILURE(Build("StandInRigs"));
  const KinematicRigModel* model = ShipRig("StandInShipLight");
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->RootBody() == nullptr || model->RootBody()->body == nullptr);
}

}  // namespace
