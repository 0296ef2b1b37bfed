// A station's hits: turned into its frame, and on the authority each live
// source of the dose is reported to the station's faction membership with
// the dose's total and kept among its sensor contacts; beams are only
// collected; a station that is not live credits nobody.
#include "game/stations/modules/station_damage_component.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "game/interfaces/location.h"
#include "game/interfaces/sensor_contacts.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tests/game/stations/two_machines.h"
#include "tests/support/wait_until.h"

namespace {

// The station's place, its faction membership and its sensors.
class StationSide final : public ComponentBase,
                          public ILocation,
                          public RecordingFactionMember,
                          public ISensorContacts {
 public:
  StationSide(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The same method serves to register and to clear: the flag is handed on unchanged, so both
  // cover the same three interfaces. The recorder is registered as IFactionMember, the interface
  // it is reached by.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IFactionMember>(registry, this, clearing);
    RegisterInterface<ISensorContacts>(registry, this, clearing);
  }
  // Tests write frame directly, so a hit is turned by whatever matrix the test last put there.
  void GetTransform(oMatrix44* out) const override { *out = frame; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  // The three lists grow together, so one index in hostileActs, totals and directs describes one
  // call.
  void OnHostileAct(const GameObjectHandle& attacker, float amount, bool direct) override {
    hostileActs.push_back(attacker);
    totals.push_back(amount);
    directs.push_back(direct);
  }
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  // Repeats are kept, so the size of contacts counts the calls and a source credited twice would
  // show.
  void HoldContact(const GameObjectHandle& handle) override { contacts.push_back(handle); }

  oMatrix44 frame = oMatrix44::Identity();
  std::vector<float> totals;
  std::vector<bool> directs;
  std::vector<GameObjectHandle> contacts;
};

class StationDamageTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The symbol table is taken before the object world starts and released after the world is
    // gone, so it outlasts the objects.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ObjectWorld::SetUp();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // The prototype is stored in the fixture and outlives this call. With live false the object is
  // returned as created, which gives the tests a source or station that exists but is not live.
  GameObjectHandle Make(const char* name, const std::vector<const char*>& components, bool live = true) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const char* component : components) EXPECT_TRUE(prototypes_.back()->AddComponent(component, nullptr, 0));
    const GameObjectHandle object = Create(*prototypes_.back());
    if (live) {
      GameObject::FromHandle(object)->GoLive();
      // The handle may need object passes before it reports live, so the wait keeps a half-started
      // object from reaching a test.
      PassUntil([&] { return object.IsLive(); });
    }
    return object;
  }
  // The downcast holds only for an object whose ILocation is a StationSide, that is, one made with
  // that component. Calling it for a bare source would be wrong.
  static StationSide* Side(const GameObjectHandle& station) {
    return static_cast<StationSide*>(station.GetInterfacePlain<ILocation>());
  }
  // The two kinds add up to 30 + 12 = 42, a total that neither kind gives alone. Sources are added
  // in the order given, which the tests expect to find again in the credits.
  static DamageInfo Dose(const std::vector<GameObjectHandle>& sources) {
    DamageInfo dose;
    dose.Amount(DamageKind::Kinetic) = 30.0f;
    dose.Amount(DamageKind::Thermic) = 12.0f;
    for (const GameObjectHandle& source : sources) dose.AddSource(source);
    return dose;
  }

  // Make asks for components by name, so these names must match the strings the tests pass to it.
  ComponentType<StationSide> sideType_{"StationSide", 4};
  ComponentType<StationDamageComponent> damageType_{StationDamageComponent::kClassName, 4};
};

TEST_F(StationDamageTest, HitsAreTurnedIntoTheStationsFrame) {
  const GameObjectHandle station = Make("Station", {"StationSide", "StationDamageComponent"});
  StationSide* side = Side(station);
  // Turned a quarter about Y, at (100, 0, 0).
  side->frame.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  // Rows are the station's axes in world space: its X points along world -Z and its Z along world
  // X. Row 1 keeps the identity's Y.
  side->frame.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  side->frame.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  IDamageable* damageable = station.GetInterfacePlain<IDamageable>();
  ASSERT_NE(damageable, nullptr);
  oVector4 position(100.0f, 0.0f, 0.0f, 1.0f);
  oVector4 direction(1.0f, 0.0f, 0.0f, 0.0f);
  damageable->ToLocal(&position, &direction);
  EXPECT_FLOAT_EQ(Length3f(position), 0.0f) << "the station's origin";
  EXPECT_FLOAT_EQ(direction.z(), 1.0f) << "the world X is the station's Z";
  // Less the translation this is (0, 0, 5), and its product with row 0, (0, 0, -1), gives the
  // local x of -5. The direction handed in again is the one already turned, and its new value is
  // not checked.
  position = oVector4(100.0f, 0.0f, 5.0f, 1.0f);
  damageable->ToLocal(&position, &direction);
  EXPECT_FLOAT_EQ(position.x(), -5.0f);
  EXPECT_FALSE(damageable->IsLocalPlayers());
  EXPECT_EQ(damageable->GetSubReceiver(position), nullptr);
}

TEST_F(StationDamageTest, TheAuthorityCreditsEveryLiveSourceWithTheTotal) {
  const GameObjectHandle station = Make("Station", {"StationSide", "StationDamageComponent"});
  const GameObjectHandle first = Make("First", {});
  const GameObjectHandle second = Make("Second", {});
  const GameObjectHandle gone = Make("Gone", {}, false);
  IDamageable* damageable = station.GetInterfacePlain<IDamageable>();
  HitRecord hit;
  // Set beforehand so that the check after the call can see the source being cleared.
  hit.source = first;
  const oVector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
  // The source that is not live stands between two live ones, so skipping it must not end the walk
  // over the list.
  damageable->ApplyDoseAt(zero, zero, zero, Dose({first, gone, second}), oSymbolTable::kInvalidSymbol, hit);
  StationSide* side = Side(station);
  EXPECT_EQ(side->hostileActs, (std::vector<GameObjectHandle>{first, second})) << "the source not live is skipped";
  // Each source is credited with the full 42; the total is not split into 21 and 21.
  EXPECT_EQ(side->totals, (std::vector<float>{42.0f, 42.0f}));
  EXPECT_EQ(side->directs, (std::vector<bool>{false, false}));
  EXPECT_EQ(side->contacts, (std::vector<GameObjectHandle>{first, second}));
  EXPECT_FALSE(hit.source.IsSet()) << "the hit's source is let go";

  // Beams are collected, not credited.
  damageable->AddDose(Dose({first}), oSymbolTable::kInvalidSymbol);
  damageable->AddDose(Dose({second}), oSymbolTable::kInvalidSymbol);
  EXPECT_EQ(side->hostileActs.size(), 2u);
  // ContinuousDose is read through the component itself, so the interface pointer is cast back to
  // it.
  const auto* component = static_cast<StationDamageComponent*>(damageable);
  EXPECT_FLOAT_EQ(component->ContinuousDose().Total(), 84.0f);
}

TEST_F(StationDamageTest, AStationThatIsNotLiveCreditsNobody) {
  const GameObjectHandle station = Make("Station", {"StationSide", "StationDamageComponent"}, false);
  // The source is live, so the station's own state is what keeps the credit away.
  const GameObjectHandle source = Make("Source", {});
  HitRecord hit;
  const oVector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
  station.GetInterfacePlain<IDamageable>()->ApplyDoseAt(zero, zero, zero, Dose({source}), oSymbolTable::kInvalidSymbol,
                                                        hit);
  EXPECT_TRUE(Side(station)->hostileActs.empty());
  EXPECT_TRUE(Side(station)->contacts.empty());
}

TEST(StationDamageWire, TheSideEffectsTravelAsRawWords) {
  // Two values are set, the first and the fifth, to check both ends of the array. The fifth is a
  // negative zero, whose sign would be lost if the value were sent as anything but its raw bits.
  WireAmounts amounts;
  amounts.amounts.values[0] = 1.5f;
  amounts.amounts.values[4] = -0.0f;
  uint32_t words[8] = {};
  oBitStream out(words, 256);
  RemoteArgument<WireAmounts>::Write(out, amounts);
  // Five floats of 32 bits make 160 bits, with no count or header around them.
  EXPECT_EQ(out.Position(), 160u);
  EXPECT_EQ(words[0], 0x3FC00000u);
  EXPECT_EQ(words[4], 0x80000000u);
  // The reader gets exactly the 160 bits written, so a read that wanted more would run past the
  // end.
  oBitStream in(words, 160);
  WireAmounts read;
  ASSERT_TRUE(RemoteArgument<WireAmounts>::Read(in, read));
  EXPECT_FLOAT_EQ(read.amounts.values[0], 1.5f);
  // Negative zero compares equal to zero, so the sign bit has to be asked for directly.
  EXPECT_TRUE(std::signbit(read.amounts.values[4]));
}

// A station whose authority is another machine, on a context with a
// transport: hits go there and nothing is credited here.
class StationDamageOffAuthorityTest : public ::testing::Test {
 protected:
  // The order matters: the transport is started before the context takes it, and the context has
  // its transport and id source before the object system is built on it.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    transport_.SetBindAddress(0x7F000001u);
    ASSERT_TRUE(transport_.Start());
    context_.AttachTransport(transport_);
    context_.GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
  }
  void TearDown() override {
    // Handles are dropped first, and the passes then run while the prototypes and the factory
    // still exist. The factory refers to the system and the system to the context, so they go in
    // that order, before the transport is detached.
    objects_.clear();
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.DetachTransport();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  GameObjectHandle Live(const char* name, const std::vector<const char*>& components) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const char* component : components) EXPECT_TRUE(prototypes_.back()->AddComponent(component, nullptr, 0));
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle());
    GameObject::FromHandle(object)->GoLive();
    // The loop is bounded at 20 passes, so an object that never goes live cannot hang the test.
    // The result is not asserted here; the test checks the station itself.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    // The stored handle is held until TearDown clears the list.
    objects_.push_back(object);
    return object;
  }

  // Members are destroyed in reverse order, so the transport outlives the context, and the context
  // outlives the system and factory.
  oNet2::Transport transport_{NetworkConfig{}};
  oNetObjectContext context_;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  ComponentType<StationSide> sideType_{"StationSide", 4};
  ComponentType<StationDamageComponent> damageType_{StationDamageComponent::kClassName, 4};
};

TEST_F(StationDamageOffAuthorityTest, AHitOffTheAuthorityIsSentAndCreditsNobodyHere) {
  const GameObjectHandle station = Live("Station", {"StationSide", "StationDamageComponent"});
  const GameObjectHandle source = Live("Source", {});
  // A station that is not live credits nobody either, so without this check the empty lists below
  // could have the wrong cause.
  ASSERT_TRUE(station.IsLive());
  // The machine is only a record made for the address; no second machine runs in this test, so the
  // check covers this side alone.
  station.Record()->SetAuthorityMachine(transport_.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40011)));
  // Confirms that the change of authority took effect before the hit is applied.
  ASSERT_FALSE(station.HasLocalAuthority());
  DamageInfo dose;
  dose.Amount(DamageKind::Kinetic) = 5.0f;
  dose.AddSource(source);
  HitRecord hit;
  const oVector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
  station.GetInterfacePlain<IDamageable>()->ApplyDoseAt(zero, zero, zero, dose, oSymbolTable::kInvalidSymbol, hit);
  auto* side = static_cast<StationSide*>(station.GetInterfacePlain<ILocation>());
  EXPECT_TRUE(side->hostileActs.empty()) << "credited on the authority only";
  EXPECT_TRUE(side->contacts.empty());
}

// Two machines over loopback: A has authority over the station, B holds its
// copy. A hit B processes goes to A as one letter and is credited there,
// never on B; a hit A processes is credited at once and sends B nothing.
using two_machines::Machine;

// Machine's live copy of the station's side (null while it has none).
StationSide* SideOf(Machine& machine, ObjectId id) {
  // The lookup is repeated on each call, so a wait can poll this until the copy has arrived and
  // gone live.
  const GameObjectHandle copy = machine.Find(id);
  return copy.IsLive() ? static_cast<StationSide*>(copy.GetInterfacePlain<ILocation>()) : nullptr;
}

// The fixture is itself the prototype source of both machines. Each one looks names up in the same
// two prototypes, so the copy on B is built from the same components as the object on A.
class StationDamageTwoMachines : public ::testing::Test, public IPrototypeSource {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    // The refusal count is shared state outside the fixture, so it is reset to let the zero
    // expected at the end speak for this test alone.
    PeerDoseRefusals::Reset();
    for (ObjectPrototype* prototype : {&station_, &ship_}) prototype->SetRoleValues(kRoleOwner, kRoleReadOnly);
    // Components are added before either machine exists, so the station is complete when A makes
    // it.
    ASSERT_TRUE(station_.AddComponent(oStringA("StationSide")));
    ASSERT_TRUE(station_.AddComponent(oStringA(StationDamageComponent::kClassName)));
    a_ = std::make_unique<Machine>(0x0000000200000000ull, this);
    b_ = std::make_unique<Machine>(0x0000000300000000ull, this);
    ASSERT_TRUE(a_->started && b_->started);
    Machine::Meet(*a_, *b_);
    // Only the id is kept, because each machine has its own handle for its own copy and finds it
    // by that id.
    stationId_ = a_->Make(station_).GetId();
  }
  void TearDown() override {
    // The machines go before the arena and the symbol table, which were started ahead of them.
    b_.reset();
    a_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  // Matches by name and returns null for a name that is neither the station's nor the ship's.
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* prototype : {&station_, &ship_}) {
      if (name == prototype->Name()) return prototype;
    }
    return nullptr;
  }
  // Both machines are pumped on the calling thread in every round, and done is asked after that,
  // so a condition may look at either side without locking. The short sleep leaves time for the
  // loopback traffic between rounds.
  template <class Done>
  bool PumpUntil(Done done) {
    return test_support::WaitUntil([&] {
      a_->Pump();
      b_->Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      return done();
    });
  }
  // A hit of total kinetic on machine's copy of the station by source.
  void Hit(Machine& machine, const GameObjectHandle& source, float kinetic) {
    DamageInfo dose;
    dose.Amount(DamageKind::Kinetic) = kinetic;
    dose.AddSource(source);
    HitRecord hit;
    const oVector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
    // The hit lands on this machine's own copy, so the machine must already hold one; the test
    // waits for both copies before its first hit.
    machine.Find(stationId_)
        .GetInterfacePlain<IDamageable>()
        ->ApplyDoseAt(zero, zero, zero, dose, oSymbolTable::kInvalidSymbol, hit);
  }

  // These are declared ahead of the machines because the machines are handed pointers to them
  // through FindPrototype.
  ObjectPrototype station_{"TwinStation"};
  ObjectPrototype ship_{"TwinShip"};
  ComponentType<StationSide> sideType_{"StationSide", 4};
  ComponentType<StationDamageComponent> damageType_{StationDamageComponent::kClassName, 4};
  std::unique_ptr<Machine> a_, b_;
  ObjectId stationId_ = 0;
};

TEST_F(StationDamageTwoMachines, APeersHitIsCreditedOnceOnTheAuthorityAndAnAuthoritysHitAtOnce) {
  ASSERT_TRUE(PumpUntil([&] { return SideOf(*a_, stationId_) != nullptr && SideOf(*b_, stationId_) != nullptr; }));
  StationSide* onA = SideOf(*a_, stationId_);
  StationSide* onB = SideOf(*b_, stationId_);
  const GameObjectHandle bShip = b_->Make(ship_);
  const GameObjectHandle aShip = a_->Make(ship_);
  // Only live sources are credited, so A must hold a live copy of B's ship before B's hit arrives
  // there.
  ASSERT_TRUE(PumpUntil([&] { return a_->Find(bShip.GetId()).IsLive() && b_->Find(aShip.GetId()).IsLive(); }));

  // B's ship hits B's copy: nothing is credited on B; A credits it.
  Hit(*b_, bShip, 5.0f);
  // No pump has run since the hit, so a credit here could only have come from the call itself.
  EXPECT_TRUE(onB->hostileActs.empty());
  EXPECT_TRUE(onB->contacts.empty());
  ASSERT_TRUE(PumpUntil([&] { return !onA->hostileActs.empty(); }));
  // The authority's own hit is credited in the call, before any letter.
  Hit(*a_, aShip, 7.0f);
  // Nothing is pumped between A's hit and this check, so the second entry was made inside the
  // call.
  ASSERT_EQ(onA->totals.size(), 2u);
  EXPECT_FLOAT_EQ(onA->totals[1], 7.0f);
  // A second hit of B's marks the end of its letters: the first came once.
  Hit(*b_, bShip, 3.0f);
  // At least three, not exactly three: a letter delivered twice would also end the wait and then
  // fail the exact comparison with 5, 7, 3.
  ASSERT_TRUE(PumpUntil([&] { return onA->totals.size() >= 3u; }));
  EXPECT_EQ(onA->totals, (std::vector<float>{5.0f, 7.0f, 3.0f}));
  // On A, the source of B's hits is A's own copy of B's ship, found by the shared id.
  EXPECT_EQ(onA->hostileActs, (std::vector<GameObjectHandle>{a_->Find(bShip.GetId()), aShip, a_->Find(bShip.GetId())}));
  EXPECT_EQ(onA->contacts.size(), 3u);
  EXPECT_TRUE(onB->hostileActs.empty()) << "credited on the authority only";
  EXPECT_TRUE(onB->contacts.empty());
  // B's letters came from the machine that owns their source, so none was turned away as
  // unrelated.
  EXPECT_EQ(PeerDoseRefusals::Count(PeerDoseRefusal::kUnrelatedSender), 0u);
}

}  // namespace
