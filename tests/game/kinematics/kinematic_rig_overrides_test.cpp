// The rig overrides component on a game object made by the module's
// factory: the descriptor's pairs added at the first activation, names set
// by material or by alias (letter case ignored), a value already in force
// adding nothing, the table handed to the rig, and AttachTo hanging the
// object on a node of another object's rig.
#include "game/kinematics/kinematic_rig_overrides.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "tests/game/kinematics/rig_test_world.h"

namespace {

// A rig that binds its node 0 to one output.
class NodeRig final : public ComponentBase, public IKinematicRig {
 public:
  NodeRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  const KinematicOutput* GetNodeBinding(uint32_t node) const override { return node == 0 ? &output : nullptr; }
  oMatrix44 world = oMatrix44::Identity();
  KinematicOutput output{oMatrix44::Identity(), &world};
};

class KinematicRigOverridesTest : public rig_test::RigWorld {
 protected:
  GameObjectHandle WithOverrides(bool attach) {
    auto* pairs =
        static_cast<KinematicRigOverridePair*>(ResourceArena::Get()->Allocate(2 * sizeof(KinematicRigOverridePair)));
    pairs[0].from = ArenaText("Hull_Paint");
    pairs[0].to = ArenaText("Hull_Red");
    pairs[1].from = ArenaText("Glass");
    pairs[1].to = ArenaText("Glass_Tint");
    auto* aliases =
        static_cast<KinematicRigOverrideAlias*>(ResourceArena::Get()->Allocate(sizeof(KinematicRigOverrideAlias)));
    aliases[0].alias = ArenaText("Paint");
    aliases[0].material = ArenaText("Hull_Paint");
    auto* d = static_cast<KinematicRigOverridesDescriptor*>(
        ResourceArena::Get()->Allocate(sizeof(KinematicRigOverridesDescriptor)));
    d->pairs = pairs;
    d->pairCount = 2;
    d->aliases = aliases;
    d->aliasCount = 1;
    ObjectPrototype& p = Prototype("Overridden" + std::to_string(count_++),
                                   attach ? std::vector<std::string>{"PoseSink"} : std::vector<std::string>{});
    if (attach) AddAttach(p);
    EXPECT_TRUE(p.AddComponentByKey(KinematicRigOverridesComponent::kClassKey, d, sizeof *d));
    const GameObjectHandle object = Make(p.Name().Text(), true);
    GameObject::FromHandle(object)->GoLive();
    return object;
  }

  ComponentType<rig_test::PoseSink> sinkType_{"PoseSink", 4};
  ComponentType<NodeRig> nodeRigType_{"NodeRig", 4};
  int count_ = 0;
};

TEST_F(KinematicRigOverridesTest, NamesAreSetByMaterialOrAliasAndAValueInForceAddsNothing) {
  auto* overrides = ComponentOf<KinematicRigOverridesComponent>(WithOverrides(false));
  ASSERT_NE(overrides, nullptr);
  GameObject* owner = overrides->GetOwner();
  EXPECT_EQ(owner->LookupInterface(InterfaceIdFor<IKinematicRigOverrides>()),
            static_cast<IKinematicRigOverrides*>(overrides));
  auto* setter =
      static_cast<IKinematicRigOverrideSetter*>(owner->LookupInterface(InterfaceIdFor<IKinematicRigOverrideSetter>()));
  ASSERT_EQ(setter, static_cast<IKinematicRigOverrideSetter*>(overrides));
  const MaterialNameOverrides& table = overrides->Overrides();
  overrides->OnActivated();
  overrides->OnActivated();
  EXPECT_EQ(table.PairCount(), 2u);
  EXPECT_STREQ(table.Lookup("Hull_Paint"), "Hull_Red");

  struct Case {
    const char* name;
    const char* value;
    const char* looked;
    const char* expected;
    uint32_t pairs;
  };
  const Case cases[] = {
      {"paint", "Hull_Blue", "Hull_Paint", "Hull_Blue", 2},  // the alias, whatever its case
      {"Glass", "glass_tint", "Glass", "Glass_Tint", 2},     // in force already: kept as it was
      {"Engine", "Engine", "Engine", "Engine", 2},           // no pair needed for a name kept
      {"Engine", "Engine_Glow", "Engine", "Engine_Glow", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.value);
    setter->SetMaterialOverride(c.name, c.value);
    EXPECT_STREQ(table.Lookup(c.looked), c.expected);
    EXPECT_EQ(table.PairCount(), c.pairs);
  }

  // The rig collects the table itself.
  std::vector<MaterialNameOverrides*> collected;
  EXPECT_TRUE(overrides->CollectOverrides(&collected));
  ASSERT_EQ(collected.size(), 1u);
  EXPECT_EQ(collected[0], &table);
}

TEST_F(KinematicRigOverridesTest, AttachToHangsTheObjectOnANodeBindingOfTheTargetRig) {
  ObjectPrototype& target = Prototype("NodeRigged", {"NodeRig"});
  const GameObjectHandle rigObject = Make(target.Name().Text(), true);
  GameObject::FromHandle(rigObject)->GoLive();
  NodeRig* rig = ComponentOf<NodeRig>(rigObject);
  ASSERT_NE(rig, nullptr);
  const GameObjectHandle object = WithOverrides(true);
  auto* overrides = ComponentOf<KinematicRigOverridesComponent>(object);
  auto* attach = ComponentOf<KinematicAttachComponent>(object);
  ASSERT_NE(attach, nullptr);
  // No node, or a node the rig does not bind: nothing is attached.
  overrides->AttachTo(rigObject, -1, 0, 0);
  overrides->AttachTo(rigObject, 3, 0, 0);
  EXPECT_FALSE(attach->IsAttached());
  overrides->AttachTo(rigObject, 0, 0, 0);
  EXPECT_TRUE(attach->IsAttached());
  EXPECT_EQ(attach->AttachedOutput(), &rig->output);
  EXPECT_EQ(attach->AttachParent(), rigObject);
}

TEST_F(KinematicRigOverridesTest, AttachToFindsTheNodeOfALiveKinematicRig) {
  const GameObjectHandle rigObject = MakeRig("Hull", "ShipRig");
  KinematicRig* rig = ComponentOf<KinematicRig>(rigObject);
  ASSERT_NE(rig, nullptr);
  const GameObjectHandle object = WithOverrides(true);
  auto* overrides = ComponentOf<KinematicRigOverridesComponent>(object);
  auto* attach = ComponentOf<KinematicAttachComponent>(object);
  ASSERT_NE(attach, nullptr);
  uint32_t node = 0;
  // Before the rig is alive it has no nodes to hang on.
  EXPECT_EQ(rig->FindNodesByName("Gear", &node, 1), 0u);
  overrides->AttachTo(rigObject, 1, 0, 0);
  EXPECT_FALSE(attach->IsAttached());
  Poll(rig);
  Poll(rig);
  ASSERT_EQ(rig->State(), KinematicRigState::Alive);
  ASSERT_EQ(rig->FindNodesByName("Gear", &node, 1), 1u);
  overrides->AttachTo(rigObject, static_cast<int32_t>(node), 0, 0);
  ASSERT_TRUE(attach->IsAttached());
  EXPECT_EQ(attach->AttachedOutput(), rig->FindOutput("HullMount"));
  EXPECT_EQ(rig->GetModel()->AttachedObjectCount(attach->GetOwner()), 1u);
}

}  // namespace
