/*
 * Drives a WeaponSystemComponent that sits on a world object, with a ship placed below it, and
 * checks what it offers to that ship's impacts. The fixture registers five phase hubs and a decal
 * service globally before it creates the world, and the tests then run those hubs by hand to play
 * a frame. Decals and visuals are stubs, so the checks look at pointers, member counts, log lines
 * and the impact pools rather than at anything drawn.
 */
#include "game/weapons/impacts/weapon_system_component.h"

#include <gtest/gtest.h>

#include "engine/replication/object_log.h"
#include "game/interfaces/damage_decals.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/weapon_visuals_render.h"
#include "game/weapons/impacts/mining_beam_impact.h"
#include "game/weapons/impacts/projectile_impact.h"
#include "tests/game/weapons/impacts/impact_test_world.h"

namespace weapon_system_component_test {

// A member parked in a hub until the test takes it out.
class ParkedMember final : public UpdatePassInvoker {
 public:
  // Ignores the hub's argument and does nothing but commit the list's pending adds; the member
  // matters only through being counted.
  void Invoke(ComponentUpdateSystem& list, const void*) const override { list.CommitPendingAdds(); }
};
// Lists keep their key as long as the hub lives.
const ParkedMember kParked;

// The scene's decal service, found by the impacts through the world.
class SceneDecals final : public IDamageDecals {
 public:
  void RemoveOwner(const DamageDecalOwner*) override {}
  void AddSingleDamageDecal(const oVector4&, const oVector4&, const oVector4&, DamageDecalOwner*) override {}
  // Null here means that impacts in these tests run without a decal trail handle.
  DecalTrailHandle* CreateDecalTrail(DamageDecalOwner*, int32_t*) override { return nullptr; }
};

// The render side's weapon visuals: what was advanced, a projectile
// renderer that only counts.
class Visuals final : public IWeaponVisualsRender, public IBeamRenderer, public IProjectileRenderer {
 public:
  // One object plays the service and both renderers, so a test can tell by address that the
  // component passed on exactly what this service returned.
  IBeamRenderer* GetBeamRenderer() override { return this; }
  IProjectileRenderer* GetProjectileRenderer() override { return this; }
  void Advance(float dt) override { advanced += dt; }
  void Start(ImpactBeamVisual&) override {}
  void Update(ImpactBeamVisual&) override {}
  void Stop(ImpactBeamVisual&) override {}
  void Start(ImpactProjectileVisual&) override {}
  void Update(ImpactProjectileVisual&) override {}
  void Stop(ImpactProjectileVisual&) override {}
  void Draw(const ImpactProjectileVisual&, const WeaponViewEntry&) override {}
  float advanced = 0.0f;
};

class WeaponSystem : public impact_test::ImpactWorld {
 protected:
  void SetUp() override {
    ImpactWorld::SetUp();
    // The hubs and the decal service go in before the world object is made below. The renderer
    // test keeps the same order and makes a fresh object after registering its service.
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &phase_[0]);
    global_.Register(InterfaceIdFor<GamePhaseHubB>(), &phase_[1]);
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &phase_[2]);
    global_.Register(InterfaceIdFor<GamePhaseHubD>(), &phase_[3]);
    global_.Register(InterfaceIdFor<GamePhaseHubE>(), &phase_[4]);
    global_.Register(InterfaceIdFor<IDamageDecals>(), static_cast<IDamageDecals*>(&decals_));
    world_ = std::make_unique<ObjectPrototype>("World");
    ASSERT_TRUE(world_->AddComponent(WeaponSystemComponent::kClassName));
    location_ = Make(*world_);
    ship_ = Make(*otherShip_, location_);
  }
  // Members are destroyed only after TearDown has finished, so the prototype is dropped by hand
  // while the base fixture's state is still up.
  void TearDown() override {
    world_.reset();
    ImpactWorld::TearDown();
  }
  // Looks the component up again on each call. The result is null when the handle no longer leads
  // to an object or the first component has another type; index 0 relies on the prototype having
  // been given this component first.
  WeaponSystemComponent* Component() const {
    GameObject* object = GameObject::FromHandle(location_);
    return object != nullptr ? dynamic_cast<WeaponSystemComponent*>(object->Components()[0]) : nullptr;
  }
  SubscriberHub phase_[5];
  SceneDecals decals_;
  // Being a member, the type exists before SetUp names its class and is still there throughout
  // TearDown.
  ComponentType<WeaponSystemComponent> type_{WeaponSystemComponent::kClassName, WeaponSystemComponent::kPoolSize};
  std::unique_ptr<ObjectPrototype> world_;
  GameObjectHandle location_;
  GameObjectHandle ship_;
};

TEST_F(WeaponSystem, ShipsBelowTheWorldFindTheFactoryAndEveryHub) {
  WeaponSystemComponent* component = Component();
  ASSERT_NE(component, nullptr);
  GameObject* ship = GameObject::FromHandle(ship_);
  ServiceRef factory{InterfaceIdFor<IImpactFactory>()};
  ship->ResolveInParents(factory);
  ASSERT_TRUE(factory.IsResolved());
  EXPECT_EQ(factory.Get<IImpactFactory>(), static_cast<IImpactFactory*>(component));
  // The template index picks the hub: WeaponSystemHub<2>, resolved upwards from the ship, must
  // give the same object as GetHub(2), so a subscription made through either reaches one list.
  ServiceRef shutdown{InterfaceIdFor<WeaponSystemHub<2>>()};
  ship->ResolveInParents(shutdown);
  ASSERT_TRUE(shutdown.IsResolved());
  EXPECT_EQ(shutdown.Get<SubscriberHub>(), &component->Hubs().GetHub(2));
  EXPECT_STREQ(WeaponSystemHub<6>::kInterfaceName, "WeaponActivationChangeMT");
}

TEST_F(WeaponSystem, TheRenderersComeFromTheWeaponVisualsServiceAndTheFrameEndAdvancesTheBeams) {
  EXPECT_EQ(Component()->GetProjectileRenderer(), nullptr) << "no service, no renderer";
  Visuals visuals;
  // Visuals has three interface bases at different addresses, so the cast settles that the
  // IWeaponVisualsRender part is the one registered.
  global_.Register(InterfaceIdFor<IWeaponVisualsRender>(), static_cast<IWeaponVisualsRender*>(&visuals));
  // SetUp's component was made while no visuals service existed, so a second world object is
  // created now that there is one.
  const GameObjectHandle served = Make(*world_);
  GameObject* object = GameObject::FromHandle(served);
  ASSERT_NE(object, nullptr);
  auto* component = dynamic_cast<WeaponSystemComponent*>(object->Components()[0]);
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->GetProjectileRenderer(), static_cast<IProjectileRenderer*>(&visuals));
  const float dt = 0.25f;
  phase_[4].Run(&dt);
  EXPECT_GT(visuals.advanced, 0.0f) << "the frame end advances the service's beams";
  // The local visuals dies with this test while the registry belongs to the fixture, so the entry
  // must not keep pointing at it.
  global_.Register(InterfaceIdFor<IWeaponVisualsRender>(), nullptr);
}

TEST_F(WeaponSystem, WithoutAPhysicsWorldTheProbeCallbacksAreNeverSubscribed) {
  // Frame start, game step and frame end hold the component; the probe
  // queue and results do not.
  const uint32_t expected[5] = {1, 1, 0, 0, 1};
  // Indices follow the registration order in SetUp: 0, 1 and 4 expect one member, 2 and 3 expect
  // none. The index is printed on failure to show which phase differs.
  for (uint32_t i = 0; i < 5; ++i) {
    const float dt = 0.016f;
    phase_[i].Run(&dt);
    EXPECT_EQ(WeaponSystemHubs::MemberCount(phase_[i]), expected[i]) << i;
  }
}

TEST_F(WeaponSystem, TheFrameRunsTheHubsAndShutdownWaitsForEveryImpact) {
  WeaponSystemComponent* component = Component();
  ASSERT_NE(component, nullptr);
  // A member of hub 3 keeps the component from passing phase 4.
  const ParkedMember& parked = kParked;
  SubscriberSlot member;
  SubscriberSlot::Subscribe(member, component->Hubs().GetHub(WeaponSystemHubs::kShutdownMT), parked);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(component->ReadinessPhase4(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for 1 members of phase WeaponShutdownMT");
  // The hub belongs to the component and outlives this local slot, so the slot has to leave the
  // list before the test returns. With the list empty again the same phase passes.
  SubscriberSlot::Unsubscribe(member, component->Hubs().GetHub(WeaponSystemHubs::kShutdownMT), parked);
  ReadinessReporter quiet;
  EXPECT_TRUE(component->ReadinessPhase4(quiet));
}

TEST_F(WeaponSystem, AShotWithoutWeaponDataMakesNoImpactAndSaysSoOnce) {
  WeaponSystemComponent* component = Component();
  ASSERT_NE(component, nullptr);
  impact_test::LogLinesForImpacts lines;
  ShotContext context;
  context.ship = ship_;
  ShotRequest shot;
  const uint32_t before = ProjectileImpact::Pool().LiveCount();
  // Three calls fail in a row, two for projectiles and one for a beam, yet the log text may appear
  // once only. The collector is created before the first call so that it sees that line.
  component->CreateProjectileImpact(context, shot);
  component->CreateProjectileImpact(context, shot);
  EXPECT_EQ(component->CreateBeamImpact(context, shot), nullptr);
  EXPECT_EQ(ProjectileImpact::Pool().LiveCount(), before);
  EXPECT_EQ(lines.CountContaining("no impact for <none>"), 1u);
}

TEST_F(WeaponSystem, TheShotRecordCarriesTheShotAndTheServiceWords) {
  WeaponSystemComponent* component = Component();
  ASSERT_NE(component, nullptr);
  ShotContext context;
  context.authority = true;
  context.ship = ship_;
  context.source = location_;  // any handle other than the ship's
  context.firingPoint.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  context.shipVelocity = oVector4(0.0f, 0.0f, 9.0f, 0.0f);
  ShotRequest shot;
  shot.direction.rows[2] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  // The muzzle transform is put together from two inputs: its translation comes from the context's
  // firing point (z = 3) and its rotation rows from the shot's direction (row 2, y = 1). The
  // ship's handle fills slots 0 and 3, and the authority flag alone gives flags the value 1.
  const ImpactDescription d = component->MakeImpactDescription(context, shot);
  EXPECT_EQ(d.flags, 1u);
  EXPECT_EQ(d.handles[0], ship_);
  EXPECT_EQ(d.handles[2], location_);  // the hardpoint the impact reads and reports to
  EXPECT_EQ(d.handles[3], ship_);
  EXPECT_FLOAT_EQ(d.muzzleTransform.translation.Lane(2), 3.0f);
  EXPECT_FLOAT_EQ(d.muzzleTransform.rows[2].Lane(1), 1.0f);
  EXPECT_FLOAT_EQ(d.velocity.Lane(2), 9.0f);
  EXPECT_EQ(d.services.hubs, &component->Hubs());
  EXPECT_EQ(d.services.mainViewPosition, component->Hubs().MainViewPosition());
  EXPECT_EQ(d.services.decals, static_cast<IDamageDecals*>(&decals_));
}

TEST_F(WeaponSystem, ImpactsComeFromPoolsOf64AndRunDownThroughTheFrame) {
  WeaponSystemComponent* component = Component();
  ASSERT_NE(component, nullptr);
  ImpactPool<MiningBeamImpact>& pool = MiningBeamImpact::Pool();
  // The pool is reached through a static call and may already hold impacts, so counts are taken
  // relative to this value. The hub further down belongs to this test's own component and can be
  // checked against a plain 65.
  const uint32_t before = pool.LiveCount();
  std::vector<uint32_t> words(72, 0u);
  MiningAccumulator accumulator;
  ShotContext context;
  context.ship = ship_;
  // 65 is one more than a block holds: the first 64 fill one block and the last needs a second.
  // More blocks may exist already, hence the check for at least two.
  for (int i = 0; i < 65; ++i) {
    ASSERT_NE(component->CreateMiningBeamImpact(context, ShotRequest(), WeaponWords(words.data(), 72), &accumulator,
                                                0.0f, 0.016f),
              nullptr);
  }
  EXPECT_EQ(pool.LiveCount(), before + 65);
  EXPECT_EQ(pool.BlockBytes(), FixedPool::MemoryFor(pool.ElementSize(), 64));
  EXPECT_GE(pool.BlockCount(), 2u);
  // Each has its visual driver listed by the factory.
  EXPECT_EQ(component->Hubs().MemberCount(WeaponSystemHubs::kActivationChangeRT), 65u);
  // Their zero duration ends them once they run; the frame's phases run down
  // and destroy them.
  for (int i = 0; i < 20 && pool.LiveCount() != before; ++i) {
    // The phases run in registration order within each frame. The limit of 20 frames makes an
    // impact that never ends fail the count below instead of hanging the test.
    const float dt = 0.016f;
    for (SubscriberHub& hub : phase_) hub.Run(&dt);
  }
  EXPECT_EQ(pool.LiveCount(), before);
}

}  // namespace weapon_system_component_test
