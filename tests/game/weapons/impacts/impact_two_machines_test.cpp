// A shot seen on three machines of one island over loopback: A holds the
// firing ship, B the struck hull, C neither. Every machine flies the shot
// through its own physics world and strikes its own copy of the hull; only
// the machine with the firing hardpoint's authority deals damage, the
// hull's damage runs on its authority, and a dose from a machine with no
// stake in it is refused there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/physics/body.h"
#include "engine/physics/physics_surfaces_database.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/peer_dose.h"
#include "game/interfaces/surface_names.h"
#include "game/weapons/impacts/projectile_impact.h"
#include "game/weapons/impacts/weapon_system_hubs.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/stations/two_machines.h"
#include "tests/game/weapons/impacts/impact_test_world.h"
#include "tests/support/wait_until.h"

namespace impact_two_machines_test {

using two_machines::Machine;

// A hull whose damage runs on its authority, as a ship's receiver's does:
// a dose struck on any machine is a letter to the authority under the peer
// dose rule; the authority records the kinetic amount of each it takes.
class TwinHull final : public ComponentBase, public IImpactReceiver {
 public:
  static constexpr const char* kClassName = "ImpactTwinHull";
  TwinHull(GameObject* owner, const void* data) : ComponentBase(owner, data) { peer_.name = kClassName; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IImpactReceiver>(registry, static_cast<IImpactReceiver*>(this), clearing);
  }
  void RegisterVariables(MessageDispatcher& dispatcher) override {
    if (oNetObject* object = dispatcher.Object()) {
      method_ = new PeerDoseMethod<>(object, 0, &peer_, [this](const DamageInfo& dose) { Take(dose); });
      object->AddRemoteHandler(method_);
    }
  }
  void ToLocal(oVector4 position, oVector4 direction, oVector4* localPosition,
               oVector4* localDirection) const override {
    *localPosition = position;
    *localDirection = direction;
  }
  void ApplyDamage(oVector4, oVector4, oVector4, const DamageInfo& damage, const DamageAmounts&, const oStringA&,
                   uint32_t) override {
    ++struck;
    if (method_ != nullptr && method_->Call(damage)) Take(damage);
  }
  void ApplyContinuousDamage(oVector4, oVector4, oVector4, const DamageInfo& damage, const DamageAmounts&) override {
    ++struck;
    if (method_ != nullptr && method_->Call(damage)) Take(damage);
  }
  bool IsLocalPlayers() const override { return false; }

  int struck = 0;            // doses the impacts handed to this copy
  std::vector<float> taken;  // doses taken here, the authority

 private:
  void Take(const DamageInfo& dose) { taken.push_back(dose.amounts[0]); }
  PeerDoseReceiver peer_;
  PeerDoseMethod<>* method_ = nullptr;
};

// One machine's share of the shot: its physics world with a sphere 120 m
// ahead whose body owner answers for that machine's copy of the hull, its
// weapon system hubs and impact services.
struct Range {
  explicit Range(const GameObjectHandle& hull) {
    oPhysics::World::Params params;
    params.serial = true;
    world = std::make_unique<oPhysics::World>(params);
    hubs.SetWorld(world.get());
    services.hubs = &hubs;
    services.world = world.get();
    services.surfaces = &surfaces;
    services.mainViewPosition = hubs.MainViewPosition();
    oMatrix44 at = oMatrix44::Identity();
    at.translation = oVector4(0.0f, 0.0f, 120.0f, 1.0f);
    body.transform = at;
    auto* sphere = new oPhysics::SphereShape(5.0f);
    sphere->material = SurfaceIds::Make(0, 0);
    body.SetShape(sphere, oMatrix44::Identity());
    sphere->Release();
    owner.object = hull;
    owner.receiver = hull.GetInterfacePlain<IImpactReceiver>();
    PhysicsBodies::SetOwner(&body, &owner);
    oPhysics::Body* b = &body;
    world->AddBodies(&b, 1);
    world->Advance(1.0f / 60.0f, 1.0f / 60.0f, 1);
  }
  ~Range() {
    ReadinessReporter quiet;
    for (int i = 0; i < 40 && !hubs.ReadinessPhase4(quiet); ++i) Frame(0.016f);
    oPhysics::Body* b = &body;
    world->RemoveBodies(&b, 1);
  }
  void Frame(float dt) {
    hubs.RunFrameStart(dt);
    hubs.RunGameStep(dt);
    hubs.RunProbeQueue(dt);
    hubs.RunProbeResults(dt);
    hubs.RunFrameEnd(dt);
  }

  std::unique_ptr<oPhysics::World> world;
  WeaponSystemHubs hubs;
  ImpactServices services;
  oPhysics::PhysicsSurfacesDatabase surfaces;
  impact_test::RecordingAudio audio;
  oPhysics::BodyKind1 body{oMatrix44::Identity()};
  impact_test::TestBodyOwner owner;
};

class ImpactTwoMachines : public ::testing::Test, public IPrototypeSource {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    PeerDoseRefusals::Reset();
    for (ObjectPrototype* prototype : {&firer_, &hull_}) prototype->SetRoleValues(kRoleOwner, kRoleReadOnly);
    const uint8_t notLocal = 0;
    ASSERT_TRUE(firer_.AddComponent(impact_test::TestShip::kClassName, &notLocal, sizeof notLocal));
    ASSERT_TRUE(hull_.AddComponent(TwinHull::kClassName, "", 1));
    a_ = std::make_unique<Machine>(0x0000000200000000ull, this);
    b_ = std::make_unique<Machine>(0x0000000300000000ull, this);
    c_ = std::make_unique<Machine>(0x0000000400000000ull, this);
    ASSERT_TRUE(a_->started && b_->started && c_->started);
    Machine::Meet(*a_, *b_);
    Machine::Meet(*a_, *c_);
    Machine::Meet(*b_, *c_);
    firerId_ = a_->Make(firer_).GetId();
    hullId_ = b_->Make(hull_).GetId();
    ASSERT_TRUE(PumpUntil([&] {
      for (Machine* m : {a_.get(), b_.get(), c_.get()}) {
        if (!m->Find(firerId_).IsLive() || Hull(*m) == nullptr) return false;
      }
      return true;
    }));
    words_.assign(108, 0u);
    SetFloat(0, 1000.0f);  // range: 500 m/s over the lifetime
    SetFloat(1, 500.0f);   // falloff start
    SetFloat(2, 2.0f);     // lifetime
    for (uint32_t i = 6; i <= 17; ++i) SetFloat(i, 1.0f);
    SetFloat(43, 1.0f);
    SetFloat(44, 1.0f);
  }
  void TearDown() override {
    c_.reset();
    b_.reset();
    a_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* prototype : {&firer_, &hull_}) {
      if (name == prototype->Name()) return prototype;
    }
    return nullptr;
  }
  template <class Done>
  bool PumpUntil(Done done) {
    return test_support::WaitUntil([&] {
      a_->Pump();
      b_->Pump();
      c_->Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      return done();
    });
  }
  TwinHull* Hull(Machine& machine) {
    const GameObjectHandle copy = machine.Find(hullId_);
    return copy.IsLive() ? static_cast<TwinHull*>(copy.GetInterfacePlain<IImpactReceiver>()) : nullptr;
  }
  void SetFloat(uint32_t word, float value) { std::memcpy(&words_[word], &value, sizeof value); }
  // The machine's shot of the firing ship's cannon, flown until it strikes
  // its copy of the hull. The description's flag is the one the weapon
  // system gives: whether this machine holds the hardpoint's authority,
  // unless a forging machine claims it.
  void Shoot(Machine& machine, Range& range, float damage, bool forged = false) {
    const GameObjectHandle firer = machine.Find(firerId_);
    ImpactDescription d;
    d.flags = forged || firer.HasLocalAuthority() ? 1u : 0u;
    d.weaponItemName = oStringA("StandInCannon");
    d.handles[0] = firer;
    d.services = range.services;
    ImpactWeapon weapon;
    weapon.damage.amounts[0] = damage;
    ProjectileImpact* shot =
        ProjectileImpact::Pool().Create(d, weapon, WeaponWords(words_.data(), 108), nullptr, &range.audio, nullptr);
    ASSERT_NE(shot, nullptr);
    shot->Subscribe(ImpactObject::kVisualDriver);
    for (int i = 0; i < 10 && !shot->Stopped(); ++i) range.Frame(0.1f);
    ASSERT_TRUE(shot->Stopped()) << "the shot never struck the hull";
  }

  ObjectPrototype firer_{"ImpactTwinFirer"};
  ObjectPrototype hull_{"ImpactTwinHullObject"};
  ComponentType<impact_test::TestShip> shipType_{impact_test::TestShip::kClassName, 8};
  ComponentType<TwinHull> hullType_{TwinHull::kClassName, 8};
  std::unique_ptr<Machine> a_, b_, c_;
  ObjectId firerId_ = 0;
  ObjectId hullId_ = 0;
  std::vector<uint32_t> words_;
};

TEST_F(ImpactTwoMachines, OnlyTheHardpointsAuthorityDealsTheShotsDamageOnceAndAForgedDoseIsRefused) {
  Range onA(a_->Find(hullId_)), onB(b_->Find(hullId_)), onC(c_->Find(hullId_));
  TwinHull* authority = Hull(*b_);

  // B and C see the shot strike but hold no authority over the firing
  // ship: their impacts hand their copies nothing, so nothing is sent.
  Shoot(*b_, onB, 100.0f);
  Shoot(*c_, onC, 100.0f);
  EXPECT_EQ(Hull(*b_)->struck, 0);
  EXPECT_EQ(Hull(*c_)->struck, 0);
  EXPECT_TRUE(authority->taken.empty()) << "B's own impact dealt damage on the hull's authority";

  // A's impact strikes A's copy; the dose goes to B and is taken there.
  Shoot(*a_, onA, 100.0f);
  EXPECT_EQ(Hull(*a_)->struck, 1);
  EXPECT_TRUE(Hull(*a_)->taken.empty()) << "a copy took the dose itself";
  ASSERT_TRUE(PumpUntil([&] { return !authority->taken.empty(); }));

  // A machine claiming the firer's authority it does not hold: its dose
  // names only objects others hold, and the hull's authority refuses it.
  Shoot(*c_, onC, 40.0f, true);
  EXPECT_EQ(Hull(*c_)->struck, 1);
  ASSERT_TRUE(PumpUntil([&] { return PeerDoseRefusals::Count(PeerDoseRefusal::kUnrelatedSender) == 1; }));

  // A second shot from A comes after any repeat of the first on A's way to
  // B: exactly the two doses arrive, in order, and nothing of C's.
  Shoot(*a_, onA, 25.0f);
  ASSERT_TRUE(PumpUntil([&] { return authority->taken.size() >= 2; }));
  EXPECT_EQ(authority->taken, (std::vector<float>{100.0f, 25.0f}));
  EXPECT_TRUE(Hull(*c_)->taken.empty());
}

}  // namespace impact_two_machines_test
