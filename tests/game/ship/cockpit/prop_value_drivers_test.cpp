// The prop drivers: the mirrored value and its last figure without a
// linked object, the fade level in and out (out from wherever the fade-in
// got to, then the object goes), the named and material values while on,
// and the turn towards the target ship.
#include "game/ship/cockpit/prop_value_drivers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/objects/generic_params_component.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/physical_transform.h"
#include "game/interfaces/prop_value.h"
#include "game/physics/physics_step_hubs.h"
#include "game/physics/physics_system_interface.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace prop_value_drivers_test {

// The prop object's rig (recording its material sources) and transform.
class Body final : public ComponentBase, public IKinematicRig, public IPhysicalTransform {
 public:
  static constexpr const char* kClassName = "PropTestBody";
  Body(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IPhysicalTransform>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Holds one source at a time; a second call would replace the first.
  bool AddMaterialSource(MaterialParameterSource* s) override {
    source = s;
    return true;
  }
  void RemoveMaterialSource(MaterialParameterSource* s) override {
    // Only the source that is held can clear the entry, so a late removal of some other source
    // leaves it alone.
    if (source == s) source = nullptr;
  }
  const oMatrix44* GetTransform() const override { return &transform; }
  void SetTransform(const oMatrix44& t) override { transform = t; }

  MaterialParameterSource* source = nullptr;
  oMatrix44 transform = oMatrix44::Identity();
};

// A linked object (its value) or a target ship (its place).
class Other final : public ComponentBase, public IPropValue, public ILocation {
 public:
  static constexpr const char* kClassName = "PropTestOther";
  Other(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPropValue>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  float GetPropValue() const override { return value; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }

  float value = 0.0f;
  oMatrix44 transform = oMatrix44::Identity();
};

class PropDrivers : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    // The symbol table is acquired before the world is built and released after the world and the
    // module are gone, so it outlasts every object the test makes.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    global_.Register(InterfaceIdFor<GamePhaseHubE>(), &hubE_);
    global_.Register(InterfaceIdFor<IPhysicsStepHub>(), &stepHub_);
  }
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  // The driver goes in last, after the parameter table that receives its named value and the body
  // that takes its material source and holds its transform.
  GameObjectHandle MakeProp(const char* driver) {
    ObjectPrototype& prototype = NewPrototype("Prop");
    EXPECT_TRUE(prototype.AddComponent(oStringA(GenericParamsComponent::kClassName), nullptr, 0));
    EXPECT_TRUE(prototype.AddComponent(oStringA(Body::kClassName), nullptr, 0));
    EXPECT_TRUE(prototype.AddComponent(oStringA(driver), nullptr, 0));
    return MakeLive(prototype);
  }
  GameObjectHandle MakeOther() {
    ObjectPrototype& prototype = NewPrototype("Other");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Other::kClassName), nullptr, 0));
    return MakeLive(prototype);
  }
  static float NamedProp(const GameObjectHandle& handle) {
    const float* value = ComponentOf<GenericParamsComponent>(handle)->Table().GetOrInsertFloat("Prop");
    // NAN compares unequal to everything, itself included, so a missing table entry fails every
    // expectation made on it.
    return value != nullptr ? *value : NAN;
  }
  // Both hubs get the same time step, C before E. The tests read the level, the named value and
  // the material value only after both have run, so they see one complete frame.
  void Frame(float dt) {
    hubC_.Run(&dt);
    hubE_.Run(&dt);
  }

  SubscriberHub hubC_;
  SubscriberHub hubE_;
  SubscriberHub stepsDone_;
  // Built from stepsDone_, which therefore has to be declared before it. The tests run stepsDone_
  // directly to play the end of a physics step.
  IPhysicsStepHub stepHub_{stepsDone_};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 8};
  ComponentType<Body> bodyType_{Body::kClassName, 8};
  ComponentType<Other> otherType_{Other::kClassName, 8};
};

TEST_F(PropDrivers, MirrorFollowsTheLinkedValueAndKeepsTheLastWithoutOne) {
  GameObjectHandle prop = MakeProp(PropMirrorComponent::kClassName);
  GameObjectHandle linked = MakeOther();
  auto* mirror = ComponentOf<PropMirrorComponent>(prop);
  auto* body = ComponentOf<Body>(prop);
  ASSERT_NE(mirror, nullptr);
  // Going live is enough to put the source on the rig; no frame has run yet.
  EXPECT_EQ(body->source, &mirror->Source()) << "the material value is on the rig's model";
  ASSERT_NE(mirror->Slot(), nullptr);

  Frame(0.1f);
  EXPECT_EQ(NamedProp(prop), 0.0f) << "no linked object yet";
  // Linked as its makers do, through the object's interface.
  auto* linking = prop.GetInterfacePlain<IPropMirror>();
  ASSERT_NE(linking, nullptr);
  linking->SetLinkedObject(linked);
  // Changed after the link was made: the mirror reads the linked object during the frame, not at
  // the time of linking.
  ComponentOf<Other>(linked)->value = 0.75f;
  Frame(0.1f);
  EXPECT_EQ(NamedProp(prop), 0.75f);
  EXPECT_EQ(mirror->Source().Value(), 0.75f);

  linked.KillObject(0);
  // The kill is not immediate. Passing until the handle no longer resolves makes sure that the
  // next frame really meets a link to a dead object.
  PassUntil([&] { return GameObject::FromHandle(linked) == nullptr; }, 50);
  Frame(0.1f);
  EXPECT_EQ(NamedProp(prop), 0.75f) << "the last value stays";
  // An empty handle is a separate case from a handle whose object has died, and both must leave
  // 0.75 in place.
  mirror->SetLinkedObject(GameObjectHandle());
  Frame(0.1f);
  EXPECT_EQ(mirror->Source().Value(), 0.75f);

  // Deactivating takes the driver off the rig but does not destroy it, so mirror and body can
  // still be read below.
  GameObject::FromHandle(prop)->Deactivate();
  EXPECT_EQ(body->source, nullptr) << "off: the source leaves the model";
  EXPECT_EQ(mirror->Slot(), nullptr);
}

TEST_F(PropDrivers, FadeRisesToOneAndAFadeOutStartsFromTheCurrentLevel) {
  GameObjectHandle prop = MakeProp(PropFadeComponent::kClassName);
  auto* fade = ComponentOf<PropFadeComponent>(prop);
  ASSERT_NE(fade, nullptr);
  struct Step {
    float dt;
    bool fadeOut;
    float level;
  };
  // The level moves by 1 per second: 0.25 and 0.25 give 0.5, and a zero step leaves it there. The
  // fade-out then starts from 0.5, not from 1, so 0.125 s brings it to 0.375 and another 0.25 s to
  // 0.125. The flag marks only the step that begins the fade-out; the last step has it false and
  // still goes down.
  const Step steps[] = {
      {0.25f, false, 0.25f}, {0.25f, false, 0.5f}, {0.0f, false, 0.5f}, {0.125f, true, 0.375f}, {0.25f, false, 0.125f}};
  for (const Step& s : steps) {
    if (s.fadeOut) fade->BeginFadeOut();
    Frame(s.dt);
    EXPECT_FLOAT_EQ(fade->Level(), s.level);
    EXPECT_FLOAT_EQ(NamedProp(prop), s.level) << "the value pass publishes the level";
    EXPECT_FLOAT_EQ(fade->Source().Value(), s.level);
  }
  EXPECT_TRUE(prop.IsLive());
  // The step is longer than what is left: 0.125 - 0.5 would be -0.375, so the level has to be
  // limited to 0.
  Frame(0.5f);
  EXPECT_EQ(fade->Level(), 0.0f) << "never below 0";
  // The object goes in later passes, not inside the frame. The level is read before this point
  // because the fade pointer dangles once the object is gone.
  PassUntil([&] { return GameObject::FromHandle(prop) == nullptr; }, 50);
  EXPECT_EQ(GameObject::FromHandle(prop), nullptr) << "faded out: the object goes";
}

TEST_F(PropDrivers, FadeInStopsAtOne) {
  GameObjectHandle prop = MakeProp(PropFadeComponent::kClassName);
  auto* fade = ComponentOf<PropFadeComponent>(prop);
  // Adds up to 1.5 s, half a second more than the rise needs.
  for (int i = 0; i < 3; ++i) Frame(0.5f);
  EXPECT_EQ(fade->Level(), 1.0f);
}

TEST_F(PropDrivers, FadeFacesTheTargetShipAfterEachPhysicsStep) {
  GameObjectHandle prop = MakeProp(PropFadeComponent::kClassName);
  GameObjectHandle ship = MakeOther();
  auto* fade = ComponentOf<PropFadeComponent>(prop);
  auto* body = ComponentOf<Body>(prop);
  // The prop stands away from the world origin, so a direction taken from the target's position
  // alone would come out wrong.
  body->transform.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);

  const PhysicsStepArgument step{1 / 60.0f, nullptr};
  stepsDone_.Run(&step);
  // Row 2 is the prop's Z axis, still that of the identity matrix.
  EXPECT_EQ(body->transform.rows[2].z(), 1.0f) << "no target: unchanged";

  fade->SetTarget(ship);
  Other* other = ComponentOf<Other>(ship);
  // The target is at (11, 2, 3) and the prop at (1, 2, 3), so the difference is (10, 0, 0) and the
  // direction is (1, 0, 0).
  other->transform.translation = oVector4(11.0f, 2.0f, 3.0f, 1.0f);  // along +X
  stepsDone_.Run(&step);
  // A reference, so it shows the body's transform as it is after each later step. The expected
  // axes are Z = (1, 0, 0) and Y = (0, 1, 0), and X = Y cross Z = (0, 0, -1), which is where the
  // -1 comes from.
  const oMatrix44& t = body->transform;
  EXPECT_NEAR(t.rows[2].x(), 1.0f, 1e-6f) << "Z looks at the target";
  EXPECT_NEAR(t.rows[1].y(), 1.0f, 1e-6f) << "Y follows the target's up";
  EXPECT_NEAR(t.rows[0].z(), -1.0f, 1e-6f) << "right-handed";
  EXPECT_EQ(t.translation.x(), 1.0f) << "the origin stays";
  EXPECT_EQ(t.translation.z(), 3.0f);

  // Both now stand at the same point. Normalising a zero difference would divide by zero and
  // spread NaN through the matrix, so the driver has to keep the orientation it had.
  other->transform.translation = t.translation;  // no direction
  stepsDone_.Run(&step);
  EXPECT_TRUE(std::isfinite(body->transform.rows[0].x()));
  EXPECT_NEAR(body->transform.rows[2].x(), 1.0f, 1e-6f) << "kept";
}

}  // namespace prop_value_drivers_test
