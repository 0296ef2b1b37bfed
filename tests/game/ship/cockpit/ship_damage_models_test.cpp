// The damage models of a ship whose definition lists three entries (shares
// 0.3, 0.5 and 0.8; the last without effects): what the hull's health
// spawns and shows, the effects and their values, repair hiding the
// models, the models following their nodes, a list that does not fit its
// data, and the effects stopped when the ship deactivates.
#include "game/ship/cockpit/ship_damage_models.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/object_factory.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/space_ship.h"
#include "game/physics/physics_step_hubs.h"
#include "game/physics/physics_system_interface.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/game/ship/cockpit/test_ship_item.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace damage_models_test {

using ship_item_test::TestItem;

// Node n of the ship's rig sits at (n, 0, 0) in its part, whose frame is
// moved by `offset` along y.
struct Nodes {
  KinematicOutput outputs[8];
  oMatrix44 part = oMatrix44::Identity();
  void Place(float offset) {
    part.translation = oVector4(0.0f, offset, 0.0f, 1.0f);
    for (uint32_t n = 0; n < 8; ++n) {
      outputs[n].local.translation = oVector4(static_cast<float>(n), 0.0f, 0.0f, 1.0f);
      outputs[n].partWorld = &part;
    }
  }
};

// The ship: its item, hull health, rig nodes, location and the effects
// service (ids 0x100 and up are known; every instance made is kept).
class Ship final : public ComponentBase,
                   public ISpaceShip,
                   public IDamageStatus,
                   public IKinematicRig,
                   public ILocation,
                   public IParticleEffects {
 public:
  static constexpr const char* kClassName = "DamageModelsTestShip";
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) { nodes.Place(0.0f); }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IDamageStatus>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IParticleEffects>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return item; }
  float GetHealth() const override { return health; }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  const KinematicOutput* GetNodeBinding(uint32_t node) const override {
    return node < 8 ? &nodes.outputs[node] : nullptr;
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool CreateEffect(uint32_t, const float*) override { return false; }
  SceneParticleEffectRef CreateEffectById(uint32_t id, const char* owner, const oMatrix44& frame) override {
    if (id < 0x100) return nullptr;
    owners.push_back(owner);
    made.push_back(std::make_shared<SceneParticleEffect>(nullptr, nullptr, frame));
    ids.push_back(id);
    return made.back();
  }

  static ItemHandle item;
  float health = 1.0f;
  Nodes nodes;
  std::vector<SceneParticleEffectRef> made;
  std::vector<uint32_t> ids;
  std::vector<std::string> owners;
};
ItemHandle Ship::item;

// A damage model object's rig: the item and model it was given, where it
// stands and whether it shows.
class ModelRig final : public ComponentBase, public IKinematicRig, public IRigItemBinding {
 public:
  static constexpr const char* kClassName = "DamageModelsTestRig";
  ModelRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IRigItemBinding>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  void SetRootTransform(const oMatrix44& transform) override { root = transform; }
  void SetVisible(bool on) override { visible = on; }
  void SetItem(const ItemHandle& shipItem, const oStringA& name) override {
    given = shipItem;
    model = name.Text();
  }

  ItemHandle given;
  std::string model;
  oMatrix44 root = oMatrix44::Identity();
  bool visible = true;
};

class Prototypes final : public IPrototypeSource {
 public:
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    const auto it = byName.find(name.Text());
    return it != byName.end() ? it->second : nullptr;
  }
  std::map<std::string, const ObjectPrototype*> byName;
};

class DamageModelsTest : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    global_.Register(InterfaceIdFor<IPhysicsStepHub>(), &stepHubProvider_);
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    factory_->SetSource(&prototypes_);
    ObjectPrototype& model = NewPrototype(ShipDamageModelsComponent::kModelPrototype);
    EXPECT_TRUE(model.AddComponent(oStringA(ModelRig::kClassName)));
    prototypes_.byName[ShipDamageModelsComponent::kModelPrototype] = &model;

    item_ = std::make_unique<TestItem>("TestShip", ShipDamageModelsComponent::kEntryListWord + 1, 0);
    const ShipDamageModelsComponent::Entry entries[] = {
        {1, Text("Scorch"), 0.3f, 0x201, 22, 0x101, 11, 0},
        {2, Text("Breach"), 0.5f, 0x202, 0, 0x102, 0, 5},
        {3, Text("Wreck"), 0.8f, 0, 0, 0, 0, 0},
    };
    uint32_t* block = item_->Words(sizeof entries / 4);
    std::memcpy(block, entries, sizeof entries);
    list_ = item_->Words(2);
    list_[0] = item_->OffsetOf(block);
    list_[1] = 3;
    item_->SetShipWord(ShipDamageModelsComponent::kEntryListWord, item_->OffsetOf(list_));
    Ship::item = item_->Handle();
  }
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
  }
  void BeforeArenaStops() override {
    Ship::item = ItemHandle();
    item_.reset();
  }
  uint32_t Text(const char* text) {
    const uint32_t words = static_cast<uint32_t>(std::strlen(text) / 4 + 1);
    uint32_t* block = item_->Words(words);
    std::memcpy(block, text, std::strlen(text));
    return item_->OffsetOf(block);
  }
  void MakeShip() {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Ship::kClassName)));
    const int32_t settings[3] = {0, 0, 4};  // the follow pass's key at byte 8
    EXPECT_TRUE(prototype.AddComponentByKey(ShipDamageModelsComponent::kClassKey, settings, sizeof settings));
    ship_ = MakeLive(prototype);
    stage_ = ComponentOf<Ship>(ship_);
    models_ = ComponentOf<ShipDamageModelsComponent>(ship_);
    ASSERT_NE(models_, nullptr);
  }
  // One frame: the spawn pass, the objects' own passes, the follow pass.
  void Frame() {
    float dt = 0.016f;
    hubA_.Run(&dt);
    PassUntil([] { return false; }, 2);
    const PhysicsStepArgument step{0.016f, nullptr};
    stepHub_.Run(&step);
  }
  ModelRig* Rig(uint32_t entry) const {
    const GameObjectHandle& model = models_->States()[entry].model;
    return model.IsSet() ? ComponentOf<ModelRig>(model) : nullptr;
  }

  SubscriberHub hubA_;
  SubscriberHub stepHub_;
  IPhysicsStepHub stepHubProvider_{stepHub_};
  Prototypes prototypes_;
  std::unique_ptr<TestItem> item_;
  uint32_t* list_ = nullptr;
  GameObjectHandle ship_;
  Ship* stage_ = nullptr;
  ShipDamageModelsComponent* models_ = nullptr;
  ComponentType<Ship> shipType_{Ship::kClassName, 2};
  ComponentType<ModelRig> rigType_{ModelRig::kClassName, 8};
};

TEST_F(DamageModelsTest, TheHullsDamageSpawnsAndShowsTheEntriesItExceeds) {
  MakeShip();
  ASSERT_EQ(models_->Entries().size(), 3u);
  EXPECT_EQ(models_->FollowKey(), 4);
  Frame();
  for (uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(models_->States()[i].model.IsSet()) << i;

  stage_->health = 0.6f;  // damage 0.4: above 0.3 only
  Frame();
  ModelRig* first = Rig(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Rig(1), nullptr);
  EXPECT_EQ(first->model, "Scorch");
  EXPECT_TRUE(first->given == Ship::item);
  EXPECT_TRUE(first->visible);
  EXPECT_FLOAT_EQ(first->root.translation.x(), 1.0f);  // node 1
  // Effect A then effect B, each with its value, under the component's name.
  ASSERT_EQ(stage_->ids, (std::vector<uint32_t>{0x101, 0x201}));
  EXPECT_EQ(stage_->made[0]->Value(), 11u);
  EXPECT_EQ(stage_->made[1]->Value(), 22u);
  EXPECT_EQ(stage_->owners[0], ShipDamageModelsComponent::kClassName);
  EXPECT_EQ(models_->States()[0].effectA, stage_->made[0]);

  // Models and effects follow the ship's rig; the second entry's effects
  // stand at its own effect node (5).
  stage_->health = 0.4f;
  stage_->nodes.Place(2.0f);
  Frame();
  EXPECT_FLOAT_EQ(first->root.translation.y(), 2.0f);
  EXPECT_FLOAT_EQ(stage_->made[0]->Transform().translation.y(), 2.0f);
  ModelRig* second = Rig(1);
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(second->root.translation.x(), 2.0f);
  ASSERT_EQ(stage_->made.size(), 4u);
  EXPECT_FLOAT_EQ(stage_->made[2]->Transform().translation.x(), 5.0f);
}

TEST_F(DamageModelsTest, ARepairHidesTheModelsAndReleasesTheirEffects) {
  MakeShip();
  stage_->health = 0.1f;  // every entry
  Frame();
  ModelRig* wreck = Rig(2);
  ASSERT_NE(wreck, nullptr);
  EXPECT_TRUE(wreck->visible);
  // The entry without effect ids shows only its model.
  EXPECT_EQ(models_->States()[2].effectA, nullptr);
  EXPECT_EQ(models_->States()[2].effectB, nullptr);
  EXPECT_EQ(stage_->made.size(), 4u);

  stage_->health = 1.0f;
  Frame();
  for (uint32_t i = 0; i < 3; ++i) {
    const auto& state = models_->States()[i];
    EXPECT_TRUE(state.model.IsSet()) << i;  // kept for the life of the component
    EXPECT_FALSE(Rig(i)->visible) << i;
    EXPECT_EQ(state.effectA, nullptr) << i;
    EXPECT_EQ(state.effectB, nullptr) << i;
  }
  // Damaged again: the same models show and new effects are made.
  const GameObjectHandle before = models_->States()[0].model;
  stage_->health = 0.6f;
  Frame();
  EXPECT_EQ(models_->States()[0].model, before);
  EXPECT_TRUE(Rig(0)->visible);
  EXPECT_FALSE(Rig(1)->visible);
  EXPECT_EQ(stage_->made.size(), 6u);
}

TEST_F(DamageModelsTest, DeactivationStopsBothEffectsOfEveryEntry) {
  MakeShip();
  stage_->health = 0.4f;  // the first two entries
  Frame();
  ASSERT_EQ(stage_->made.size(), 4u);
  GameObject::FromHandle(ship_)->Deactivate();
  for (const SceneParticleEffectRef& effect : stage_->made) EXPECT_TRUE(effect->IsStopped());
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(models_->States()[i].effectA, nullptr) << i;
    EXPECT_EQ(models_->States()[i].effectB, nullptr) << i;
  }
}

TEST_F(DamageModelsTest, AListThatDoesNotFitItsDataShowsNothing) {
  list_[1] = ShipDamageModelsComponent::kMostEntries + 1;
  MakeShip();
  EXPECT_TRUE(models_->Entries().empty());
  stage_->health = 0.0f;
  Frame();
  EXPECT_TRUE(stage_->made.empty());
}

}  // namespace damage_models_test
