/*
 * Takes heat sink canisters through their whole life in a simulated object world and checks what
 * they do to the services around them. Item text is built in memory and loaded by the fixture,
 * which turns it into a canister through Ejected: the object is made from a prototype, given its
 * item, heat, launcher and launch values, and then run until it is live or gone. Time moves by
 * Step, which cools the canister, while plain system passes let the object system finish going
 * live or removal. The recording effects, signature and model classes keep what the component
 * asked of them, and the tests read those records back.
 */
#include "game/weapons/munitions/heat_sink_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "game/interfaces/model_material_sources.h"
#include "game/interfaces/ship_services.h"
#include "game/weapons/munitions/munition_transform_value.h"
#include "tests/game/weapons/munitions/munition_component_world.h"

namespace heat_sink_test {
namespace {

using munition_component_test::MunitionComponentWorld;
using munition_component_test::MunitionPlace;
using munition_component_test::MunitionRig;
using munition_component_test::MunitionShip;
using munition_test::Fields;
using weapon_items_test::F32;
using weapon_items_test::Record;
using weapon_items_test::U32;

// A heat sink item: two effects, a spatial size of 40 and the cooling rate.
std::string HeatSinkItem(const std::string& name, float rate) {
  // The name list is 8 bytes with entries at offsets 0 and 4. The count of 2 written at offset 8
  // of the outer record has to agree with it, so a further effect means changing both.
  const std::string names = Record(8, {{0, "<Text>Glow</Text>"}, {4, "<Text>Sparks</Text>"}});
  const std::string record = Record(HeatSinkData::kBytes, {{4, names}, {8, U32(2)}, {12, F32(40.0f)}, {16, F32(rate)}});
  // The heat sink record is nested: it sits at offset 16 of a 36-byte ammunition record, which is
  // itself one field of the item.
  return weapon_items_test::ItemWith(name, {{ModuleItemLayout::kCategoryMask, "<U32>128</U32>"},
                                            {ModuleItemLayout::kAmmunitionRecord, Record(36, {{16, record}})}});
}

// A heat sink item with the glow record: the material "Canister", map
// scales 1 to 3, emissive 0 to 8 on red, rise 0.5 s, fall 2 s, exponent 1.
std::string GlowingSinkItem(const std::string& name) {
  const std::string names = Record(4, {{0, "<Text>Glow</Text>"}});
  Fields fields = {{4, names}, {8, U32(1)}, {12, F32(40.0f)}, {16, F32(4.0f)}, {20, "<Text>Canister</Text>"}};
  // Four triples and three single values, in the order of the comment above. The loop lays them
  // out from byte 24, so index 9, the upper red emissive of 8, lands at 24 + 4 * 9 = 60 and the
  // exponent at 80.
  const float glow[15] = {1, 1, 1, 3, 3, 3, 0, 0, 0, 8, 0, 0, 0.5f, 2.0f, 1.0f};
  for (uint32_t i = 0; i < 15; ++i) fields[24 + 4 * i] = F32(glow[i]);
  // The longer record size goes with the added fields. An item built with kBytes ends before them
  // and gets no glow source, as the end of the glow test checks.
  const std::string record = Record(HeatSinkData::kBytesWithGlow, fields);
  return weapon_items_test::ItemWith(name, {{ModuleItemLayout::kCategoryMask, "<U32>128</U32>"},
                                            {ModuleItemLayout::kAmmunitionRecord, Record(36, {{16, record}})}});
}

// The canister's model: the material sources added and removed.
class ModelSources final : public ComponentBase, public IModelMaterialSources {
 public:
  static constexpr const char* kClassName = "TestHeatSinkModelSources";
  ModelSources(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModelMaterialSources>(registry, static_cast<IModelMaterialSources*>(this), clearing);
  }
  bool HasModelInstance() const override { return true; }
  void AddParameterSource(MaterialParameterSource* source) override { log.push_back({true, source}); }
  void RemoveParameterSource(MaterialParameterSource* source) override { log.push_back({false, source}); }
  // True marks an added source, false a removed one. The log is static so that it outlives the
  // canister and the removal can be read after the object is gone; for the same reason it has to
  // be emptied before each case.
  static std::vector<std::pair<bool, MaterialParameterSource*>> log;
};
std::vector<std::pair<bool, MaterialParameterSource*>> ModelSources::log;

// The launching ship's rig: one node, "HeatSinkPort", at (10, 0, 0) with
// its Y axis along +Z and its Z axis along -Y.
class LauncherRig final : public ComponentBase, public IKinematicRig {
 public:
  static constexpr const char* kClassName = "TestHeatSinkLauncherRig";
  LauncherRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // Row 0 stays X from the identity, so the three rows still form a right-handed frame: X cross
    // +Z is -Y. The launch speeds along Y and Z then end up on different world axes, and a mix-up
    // of the two would show.
    parent.rows[1] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    parent.rows[2] = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
    parent.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
    // The node points into this same object, so the rig has to stay where it was built; a copy's
    // node would still refer to the first rig's matrix.
    node.partWorld = &parent;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, static_cast<IKinematicRig*>(this), clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    // Any other name gives null, which is how the test with "NoSuchNode" gets a launcher that
    // lacks the port.
    return std::string(name) == "HeatSinkPort" ? &node : nullptr;
  }
  oMatrix44 parent = oMatrix44::Identity();
  KinematicOutput node;
};

// A recording particle service: each named request is kept as "name/category", and the caller gets
// a new effect object at the frame it asked for.
class Effects final : public IParticleEffects {
 public:
  bool CreateEffect(uint32_t, const float*) override { return false; }
  SceneParticleEffectRef CreateNamedEffect(const char* name, const char* category, const oMatrix44& frame) override {
    names.push_back(std::string(name) + "/" + category);
    return std::make_shared<SceneParticleEffect>(nullptr, EffectLightRef(), frame);
  }
  std::vector<std::string> names;
};

// A signature service that holds plain pointers to its providers. A provider therefore has to be
// taken out before it is destroyed, or the next Sum would read a dead object.
class Signatures final : public ISignature {
 public:
  float GetChannel0() const override { return Sum(0); }
  float GetChannel3() const override { return Sum(3); }
  float GetChannel1() const override { return Sum(1); }
  float GetChannel4() const override { return 0.0f; }
  float GetChannel2() const override { return Sum(2); }
  float GetChannel5() const override { return 0.0f; }
  oStringA GetName() const override { return oStringA(); }
  void AddProvider(ISignatureSource* source) override { providers.push_back(source); }
  // Takes out every entry equal to the source; a source that was not in the list changes nothing.
  void RemoveProvider(ISignatureSource* source) override {
    providers.erase(std::remove(providers.begin(), providers.end(), source), providers.end());
  }
  // Asks the providers afresh on each call, so a test reads the heat of the moment. Only channels
  // 0 and 3 are taken from them; any other number sums to 0.
  float Sum(int channel) const {
    float sum = 0.0f;
    for (const ISignatureSource* s : providers)
      sum += channel == 0 ? s->GetChannel0() : channel == 3 ? s->GetChannel3() : 0.0f;
    return sum;
  }
  std::vector<ISignatureSource*> providers;
};

class HeatSinks : public MunitionComponentWorld {
 protected:
  void SetUp() override {
    // A fatal assertion inside StartWith returns from StartWith only. The wrapper ends SetUp as
    // well, so nothing below runs on a world that failed to start.
    ASSERT_NO_FATAL_FAILURE(StartWith(HeatSinkItem("StandInSink", 4.0f) + HeatSinkItem("NeverCools", 0.0f) +
                                      GlowingSinkItem("GlowingSink")));
    ModelSources::log.clear();
    global_.Register(InterfaceIdFor<IParticleEffects>(), static_cast<IParticleEffects*>(&effects_));
    global_.Register(InterfaceIdFor<ISignature>(), static_cast<ISignature*>(&signatures_));
    sink_ = std::make_unique<ObjectPrototype>("Sink");
    ASSERT_TRUE(sink_->AddComponent(MunitionPlace::kClassName, "", 1));
    ASSERT_TRUE(sink_->AddComponent(MunitionRig::kClassName, "", 1));
    ASSERT_TRUE(sink_->AddComponentByKey(HeatSinkComponent::kClassKey, "", 1));
    litSink_ = std::make_unique<ObjectPrototype>("LitSink");
    // The same parts as the plain sink plus the model sources, so the glow test can run with and
    // without a model and change nothing else.
    for (const char* name : {MunitionPlace::kClassName, MunitionRig::kClassName, ModelSources::kClassName}) {
      ASSERT_TRUE(litSink_->AddComponent(name, "", 1));
    }
    ASSERT_TRUE(litSink_->AddComponentByKey(HeatSinkComponent::kClassKey, "", 1));
    launcher_ = Live("Launcher", {MunitionShip::kClassName, LauncherRig::kClassName});
  }
  void TearDown() override {
    // The prototypes go before the base class takes its world down. The recording services are
    // members of the fixture and still exist during that, so canisters left over can still call
    // them.
    sink_.reset();
    litSink_.reset();
    MunitionComponentWorld::TearDown();
  }
  // An ejected canister: its item, heat 10 of at most 20, the port.
  GameObjectHandle Ejected(const char* item, const char* node = "HeatSinkPort", bool withModel = false) {
    const GameObjectHandle object =
        factory_->CreateFromPrototype(withModel ? *litSink_ : *sink_, true, GameObjectHandle());
    munitions_.push_back(object);
    auto* sink = Of(object);
    EXPECT_NE(sink, nullptr);
    if (sink == nullptr) return object;
    // All values are set before GoLive, because the launch frame, the effects and the signature
    // are worked out on the way to live.
    sink->SetItem(database_->FindItem(item));
    sink->SetHeat(10.0f);
    sink->SetHeatBudget(20.0f);
    sink->SetLauncher(launcher_, oStringA(node));
    sink->SetLaunchValues(2.0f, 3.0f);
    GameObject::FromHandle(object)->GoLive();
    // Going live takes more than one pass, so up to 20 are run. The loop also ends when the object
    // has gone, which is what a refused item or a missing node leads to, so callers check IsLive
    // before they rely on the canister.
    for (int i = 0; i < 20 && object.IsSet() && !object.IsLive() && GameObject::FromHandle(object) != nullptr; ++i) {
      system_->RunPass(0.016f);
    }
    return object;
  }
  static HeatSinkComponent* Of(const GameObjectHandle& object) {
    // A null interface stays null through the cast, so the result has to be checked where the
    // canister may be gone.
    return static_cast<HeatSinkComponent*>(object.GetInterfacePlain<IHeatsinkMunition>());
  }
  bool Gone(const GameObjectHandle& object) {
    // Removal is finished by later passes, so up to 10 are run. Either a handle that no longer
    // resolves or an object that has left live counts as gone.
    for (int i = 0; i < 10 && GameObject::FromHandle(object) != nullptr; ++i) system_->RunPass(0.016f);
    return GameObject::FromHandle(object) == nullptr || !object.IsLive();
  }
  std::unique_ptr<ObjectPrototype> sink_;
  std::unique_ptr<ObjectPrototype> litSink_;
  GameObjectHandle launcher_;
  Effects effects_;
  Signatures signatures_;
  // Both component types are registered as members, so their names are known before SetUp puts
  // them into prototypes.
  ComponentType<LauncherRig> launcherRigType_{LauncherRig::kClassName, 4};
  ComponentType<ModelSources> modelSourcesType_{ModelSources::kClassName, 4};
};

TEST_F(HeatSinks, TheCanisterLeavesTheLaunchersNodeAlongTheNodesAxesAndGlows) {
  const GameObjectHandle canister = Ejected("StandInSink");
  ASSERT_TRUE(canister.IsLive());
  MunitionPlace* place = PlaceOf(canister);
  EXPECT_FLOAT_EQ(place->transform.translation.x(), 10.0f);
  EXPECT_FLOAT_EQ(place->transform.rows[1].Lane(2), 1.0f);
  // 2 along the node's Y (+Z), 3 along its Z (-Y).
  EXPECT_FLOAT_EQ(place->velocity.Lane(2), 2.0f);
  EXPECT_FLOAT_EQ(place->velocity.Lane(1), -3.0f);
  EXPECT_EQ(effects_.names, (std::vector<std::string>{"Glow/HeatSink item", "Sparks/HeatSink item"}));
  EXPECT_EQ(Of(canister)->EffectInstances().at(0)->Active(), 1u);
  EXPECT_EQ(index_.lastKind, HeatSinkComponent::kSpatialItemKind);
  EXPECT_FLOAT_EQ(index_.lastSize, 40.0f);
  // Channel 0 carries the present heat of 10, channel 3 the maximum of 20.
  EXPECT_FLOAT_EQ(signatures_.Sum(0), 10.0f);
  EXPECT_FLOAT_EQ(signatures_.Sum(3), 20.0f);
  Step(0.5f);
  EXPECT_FLOAT_EQ(place->transform.translation.Lane(2), 1.0f) << "it drifts";
  float fraction = 0.0f;
  // The effect keeps its value as raw 32 bits, which are copied into a float. After 0.5 s at 4 a
  // second the heat is 10 - 2 = 8, hence 8 / 20.
  const uint32_t bits = Of(canister)->EffectInstances().at(0)->Value();
  std::memcpy(&fraction, &bits, 4);
  EXPECT_FLOAT_EQ(fraction, 8.0f / 20.0f);
}

// The glow source follows the heat fraction on the model from readiness
// until the canister leaves live; without a model it still follows.
TEST_F(HeatSinks, TheGlowSourceFollowsTheHeatFractionOnTheModelUntilTheCanisterLeaves) {
  for (const bool withModel : {true, false}) {
    SCOPED_TRACE(withModel);
    ModelSources::log.clear();
    const GameObjectHandle canister = Ejected("GlowingSink", "HeatSinkPort", withModel);
    ASSERT_TRUE(canister.IsLive());
    const HeatSinkComponent* sink = Of(canister);
    const HeatGlowMaterialParams* glow = sink->Glow();
    ASSERT_NE(glow, nullptr);
    EXPECT_STREQ(glow->MaterialName().Text(), "Canister");
    EXPECT_FLOAT_EQ(glow->RiseTime(), 0.5f);
    EXPECT_FLOAT_EQ(glow->Input(), 0.5f);  // heat 10 of 20
    EXPECT_EQ(sink->GlowApplied(), withModel);
    Step(0.5f);  // 2 of heat lost
    EXPECT_FLOAT_EQ(glow->Input(), 8.0f / 20.0f);
    // With exponent 1 the red emissive runs straight from 0 to 8, so the fraction 0.4 gives 3.2.
    EXPECT_FLOAT_EQ(glow->Emissive().value.v[0], 8.0f * 0.4f);
    // Taken before the kill, since the glow source goes with its canister; afterwards only the
    // address is compared. The cast gives the base pointer, the type the log holds.
    const auto* added = static_cast<const MaterialParameterSource*>(glow);
    canister.KillObject(0);
    EXPECT_TRUE(Gone(canister));
    if (withModel) {
      // One add and one removal of the same source, in that order. Without the removal the model
      // would be left pointing at a source that no longer exists.
      ASSERT_EQ(ModelSources::log.size(), 2u);
      EXPECT_TRUE(ModelSources::log[0].first);
      EXPECT_EQ(ModelSources::log[0].second, added);
      EXPECT_FALSE(ModelSources::log[1].first);
      EXPECT_EQ(ModelSources::log[1].second, added);
    } else {
      EXPECT_TRUE(ModelSources::log.empty());
    }
  }
  // A record that ends before the glow's makes no glow source.
  const GameObjectHandle plain = Ejected("StandInSink", "HeatSinkPort", true);
  ASSERT_TRUE(plain.IsLive());
  // The model is present here, so the missing glow comes from the shorter record alone.
  EXPECT_EQ(Of(plain)->Glow(), nullptr);
}

TEST_F(HeatSinks, ACanisterWithoutItsNodeRemovesItself) {
  const GameObjectHandle canister = Ejected("StandInSink", "NoSuchNode");
  EXPECT_TRUE(Gone(canister));
  // A canister that never got its launch frame must leave no pointer behind in the signature
  // service.
  EXPECT_TRUE(signatures_.providers.empty());
}

TEST_F(HeatSinks, ItCoolsLinearlyAndGoesOnTheFirstUpdateAfterHeatOverRate) {
  // Heat 10 at 4 a second: 0 at 2.5 s, removed on the update after.
  const GameObjectHandle canister = Ejected("StandInSink");
  for (int i = 1; i <= 5; ++i) {
    Step(0.5f);
    EXPECT_FLOAT_EQ(signatures_.Sum(0), 10.0f - 2.0f * static_cast<float>(i)) << i;
  }
  // Plain passes do not remove the cold canister. Reaching 0 is not enough by itself; it takes one
  // more Step, which comes next.
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  EXPECT_TRUE(canister.IsLive()) << "cold, not yet gone";
  Step(0.5f);
  // The further step would take off another 2, but the heat stops at 0.
  EXPECT_FLOAT_EQ(Of(canister)->Heat(), 0.0f);
  EXPECT_TRUE(Gone(canister));
}

TEST_F(HeatSinks, TheGlowFractionIsClampedAndTheMaximumNeverBelowOne) {
  const GameObjectHandle canister = Ejected("StandInSink");
  HeatSinkComponent* sink = Of(canister);
  // The second case would give 30 / 20 = 1.5 and is cut to 1. In the third the budget of 0.25 is
  // raised to a maximum of 1, so heat 0.5 gives 0.5 where the bare budget would give 2.
  const struct {
    float heat, budget, maximum, fraction;
  } cases[] = {{20.0f, 20.0f, 20.0f, 1.0f}, {30.0f, 20.0f, 20.0f, 1.0f}, {0.5f, 0.25f, 1.0f, 0.5f}};
  for (const auto& c : cases) {
    sink->SetHeatBudget(c.budget);
    sink->SetHeat(c.heat);
    EXPECT_FLOAT_EQ(sink->MaximumHeat(), c.maximum) << c.heat;
    EXPECT_FLOAT_EQ(sink->HeatFraction(), c.fraction) << c.heat;
  }
}

TEST_F(HeatSinks, ACoolingRateNotAboveZeroIsRefusedAndTheCanisterRemoved) {
  // Created before the canister, so that it is listening when the refusal is logged.
  munition_test::MunitionLogLines lines;
  const GameObjectHandle canister = Ejected("NeverCools");
  EXPECT_TRUE(Gone(canister));
  // Exactly one line, although the canister goes through many passes before it is gone.
  EXPECT_EQ(lines.CountContaining("NeverCools has no cooling rate above 0"), 1u);
}

TEST_F(HeatSinks, HeatThatIsNotFiniteOrNegativeIsRefused) {
  const GameObjectHandle canister = Ejected("StandInSink");
  HeatSinkComponent* sink = Of(canister);
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f}) {
    sink->SetHeat(bad);
    // A refused value leaves the heat that Ejected set.
    EXPECT_FLOAT_EQ(sink->Heat(), 10.0f) << bad;
    float member = 3.0f;
    // With the flag set the variable turns away negative numbers too, which the last value in the
    // list needs.
    ReplRef<ReplicatedVariable> variable = MakeFiniteFloatVariable(&member, true);
    uint32_t words[2] = {};
    oBitStream out(words, 64);
    out.WriteFloat(bad);
    // Reading is limited to 32 bits, exactly the one float written. The null result below then
    // comes from the value and not from a short stream.
    oBitStream in(words, 32);
    EXPECT_EQ(variable->ReadPending(in).Get(), nullptr) << bad;
  }
}

}  // namespace
}  // namespace heat_sink_test
