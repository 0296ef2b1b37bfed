// A stand-in ship's hull damage on its real rig: the light ship's hull
// model carries a nose part with a scarred and a wrecked look; as the nose
// region falls through its states the rig shows the state's look of the
// part and hides the others, from the rig's next advance on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "game/kinematics/kinematic_rig.h"
#include "game/ship_modules/damage_regions_component.h"
#include "tests/game/ship/flight/ship_fixture.h"
#include "tests/support/standin_rig_packs.h"
#include "tests/support/temp_folder.h"

namespace {

// The light ship's rig with the nose part's looks (children with models);
// the marker is no look.
const char kScarredShip[] =
    "<Rigs><KRig name=\"StandInScarredShip\">"
    "<Node name=\"Hull\" model=\"StandInShipLightHull\" collision=\"StandInShipLightHull\" bodyName=\"Hull\">"
    "<Node name=\"NoseModel\" model=\"StandInShipLightHull\" body=\"2\">"
    "<Node name=\"NoseMarker\"/>"
    "<Node name=\"NoseScarred\" model=\"StandInShipLightHull\" body=\"2\"/>"
    "<Node name=\"NoseWrecked\" model=\"StandInShipLightHull\" body=\"2\"/>"
    "</Node></Node></KRig></Rigs>";

HullRegionState State(float threshold, int32_t variant) {
  HullRegionState s;
  s.threshold = threshold;
  s.modelVariant = variant;
  return s;
}

class HullDamageLooks : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ASSERT_TRUE(temp_.Made());
    std::string error;
    std::vector<std::string> packs = test_support::StandInRigPacks::BuiltPacks(STANDIN_ITEMS_DATA);
    ASSERT_TRUE(test_support::StandInRigPacks::WritePacks("", kScarredShip, temp_.Path(), &packs, &error)) << error;
    ASSERT_TRUE(rigs_.Start(packs, &error)) << error;
    rigs_.AddItem("StandInShipLight");
    global_.Register(InterfaceIdFor<IItemDatabase>(), rigs_.Items());
    DamageRegionEntry nose;
    nose.name = "Nose";
    nose.states = {State(1.0f, 0), State(0.5f, 1), State(0.2f, 2)};
    definition_.regions = {nose};
    definition_.spreadThreshold = 0.0f;
  }
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    rigs_.Stop();
    ShipWorld::TearDown();
  }
  // One frame of the regions, then of the rig.
  void Frame() {
    regions_->Update(0.016f);
    rig_->Advance(0.016f);
  }
  // The render-visible flags of the nose part's looks, in variant order.
  std::vector<bool> Looks() const {
    std::vector<bool> shown;
    const KinematicRigModel* model = rig_->GetModel();
    for (const char* name : {"NoseModel", "NoseScarred", "NoseWrecked"}) {
      for (uint32_t i = 0; i < model->PartCount(); ++i) {
        if (std::string(model->Part(i).Name()) == name) shown.push_back(model->Part(i).renderVisible);
      }
    }
    return shown;
  }

  test_support::TempFolder temp_{"hull_looks_"};
  test_support::StandInRigPacks rigs_;
  ComponentType<DamageRegionsComponent> regionsType_{DamageRegionsComponent::kClassName, 2};
  DamageRegionsDefinition definition_;
  KinematicRig* rig_ = nullptr;
  DamageRegionsComponent* regions_ = nullptr;
};

TEST_F(HullDamageLooks, TheNoseRegionsStatesShowTheirLooksOfTheNosePartOnTheRig) {
  ObjectPrototype& prototype = NewPrototype("ScarredShip");
  ASSERT_TRUE(prototype.AddComponentByKey(
      KinematicRig::kClassKey, test_support::StandInRigPacks::Descriptor("StandInShipLight", "StandInScarredShip"),
      sizeof(KinematicRigDescriptor)));
  ASSERT_TRUE(prototype.AddComponent(DamageRegionsComponent::kClassName, "", 1));
  const GameObjectHandle ship = MakeLive(prototype);
  ASSERT_TRUE(ship.IsLive());
  rig_ = ComponentOf<KinematicRig>(ship);
  regions_ = ComponentOf<DamageRegionsComponent>(ship);
  ASSERT_NE(rig_, nullptr);
  ASSERT_NE(regions_, nullptr);
  ASSERT_EQ(rig_->State(), KinematicRigState::Alive);
  ASSERT_EQ(Looks().size(), 3u);
  regions_->SetMaxHealth(100.0f);
  regions_->SetDefinition(&definition_);

  // The ready rig shows the intact state's look at once.
  Frame();
  EXPECT_EQ(Looks(), (std::vector<bool>{true, false, false}));
  // Minor damage: the scarred look.
  regions_->DamageRegionByName("Nose", 60.0f);
  Frame();
  EXPECT_EQ(Looks(), (std::vector<bool>{false, true, false}));
  // Major damage: the wrecked look; the hull itself stays drawn.
  regions_->DamageRegionByName("Nose", 30.0f);
  Frame();
  EXPECT_EQ(Looks(), (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(rig_->GetModel()->Part(0).renderVisible);
  // Repaired: intact again.
  regions_->ResetRegions();
  Frame();
  EXPECT_EQ(Looks(), (std::vector<bool>{true, false, false}));
}

TEST_F(HullDamageLooks, ARigThatIsNotAliveTakesNoSwap) {
  rigs_.SetItemDataLoaded(false);
  ObjectPrototype& prototype = NewPrototype("WaitingShip");
  ASSERT_TRUE(prototype.AddComponentByKey(
      KinematicRig::kClassKey, test_support::StandInRigPacks::Descriptor("StandInShipLight", "StandInScarredShip"),
      sizeof(KinematicRigDescriptor)));
  const GameObjectHandle ship = Create(prototype);
  objects_.push_back(ship);
  GameObject::FromHandle(ship)->GoLive();
  PassUntil([&] { return ship.IsLive(); }, 5);
  rig_ = ComponentOf<KinematicRig>(ship);
  ASSERT_NE(rig_, nullptr);
  ASSERT_NE(rig_->State(), KinematicRigState::Alive);
  rig_->SetPartVariant("NoseModel", 2);
  // Once alive, the earlier swap is not waiting.
  rigs_.SetItemDataLoaded(true);
  PassUntil([&] { return ship.IsLive(); });
  ASSERT_EQ(rig_->State(), KinematicRigState::Alive);
  EXPECT_EQ(rig_->GetModel()->PendingVariantCount(), 0u);
  rig_->Advance(0.016f);
  EXPECT_EQ(Looks(), (std::vector<bool>{true, true, true}));
  // A live rig queues it for the next advance.
  rig_->SetPartVariant("NoseModel", 2);
  EXPECT_EQ(Looks(), (std::vector<bool>{true, true, true}));
  rig_->Advance(0.016f);
  EXPECT_EQ(Looks(), (std::vector<bool>{false, false, true}));
}

}  // namespace
