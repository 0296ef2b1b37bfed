/*
 * Checks how a damage receiver takes doses: at once through a hit, or summed up and applied in
 * timed batches by its update. The fixture builds a small object system in which a receiver
 * normally hangs under a parent that records effects and beacon notices in statics, so a test can
 * read what a death caused. Objects are made from word records whose texts lie in the resource
 * arena, so the arena starts before the first record and stops after the system is gone. Later
 * tests cover doses off the authority, the judging of doses from peers, and the counting of
 * refusals.
 */
#include "game/ship_modules/damage_receiver_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/location.h"
#include "game/interfaces/peer_dose.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

// The parent of the receivers: records the effects and beacon calls, and
// places its child with a transform (a quarter turn about z, then x + 10).
class World final : public ComponentBase, public IEffectService, public IAudioBeacon, public ILocation {
 public:
  World(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IEffectService>(registry, this, clearing);
    RegisterInterface<IAudioBeacon>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  // Only the x parts of place and velocity are kept. They are enough to show that the effect took
  // its motion from this parent, since x is 10 and 3 here and both start at 0.
  bool CreateActiveEffect(const char* name, const oMatrix44& transform, const oVector4& velocity) override {
    effects.push_back(name);
    effectX = transform.translation.x();
    effectVx = velocity.x();
    return true;
  }
  void OnBeaconDestroyed(const GameObjectHandle& beacon) override { beacons.push_back(beacon); }
  // Rows are the images of the local axes, so a local point (2, 0, 0) becomes 2 x (0, 1, 0) + (10,
  // 0, 0) = (10, 2, 0). ToLocal is tested against exactly this placement.
  void GetTransform(oMatrix44* out) const override {
    oMatrix44 m = oMatrix44::Identity();
    m.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    m.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    m.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
    *out = m;
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(3.0f, 0.0f, 0.0f, 0.0f); }

  // Static because the factory builds the component and the tests read the results through the
  // class name. They outlive a test, so SetUp() clears both lists.
  static std::vector<std::string> effects;
  static std::vector<GameObjectHandle> beacons;
  static float effectX;
  static float effectVx;
};
std::vector<std::string> World::effects;
std::vector<GameObjectHandle> World::beacons;
float World::effectX = 0.0f;
float World::effectVx = 0.0f;

// A receiver's record: texts as arena offsets.
struct Record {
  const char* effect = "BeaconExplosion";
  const char* item = "Buoy";
  // Goes into the record as a whole word; zero makes the receiver refuse to die.
  uint32_t destructible = 1;
  float maxHealth = 100.0f;
  const char* second = "Second";
};

DamageInfo Dose(float kinetic, float thermic = 0.0f) {
  DamageInfo dose;
  dose.amounts[0] = kinetic;
  dose.amounts[1] = thermic;
  return dose;
}

// Holds everything a receiver needs to go live: arena, transport, object system, factory and a
// World object as parent. The component types are members, so they exist before SetUp() asks the
// factory for an object by class name.
class DamageReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first, as Text() allocates from the arena for each record.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    transport_.SetBindAddress(0x7F000001u);
    ASSERT_TRUE(transport_.Start());
    context_.AttachTransport(transport_);
    context_.GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    World::effects.clear();
    World::beacons.clear();
    // The refusal counts are shared by the whole process, so an earlier test would otherwise show
    // through.
    PeerDoseRefusals::Reset();
    // Last in SetUp(), because Live() uses both the factory and the system's passes.
    world_ = Live("World", "World", {0});
  }
  void TearDown() override {
    World::beacons.clear();
    // The list of handles goes before the passes below, which run while the prototypes, factory
    // and system still stand. Resetting the system first would leave nothing to finish the
    // objects' removal.
    objects_.clear();
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    // The texts are given back while the arena still exists; ResourceArena::Stop() has to stay
    // behind this loop.
    for (void* block : arena_) ResourceArena::Get()->Free(block);
    context_.DetachTransport();
    ResourceArena::Stop();
  }
  // Copies a text with its terminator into the arena and returns its offset, the form in which
  // records name texts. A null text becomes offset 0, which a receiver reads as no name; the case
  // without an effect depends on that.
  uint32_t Text(const char* text) {
    if (text == nullptr) return 0;
    ResourceArena* arena = ResourceArena::Get();
    void* block = arena->Allocate(std::strlen(text) + 1);
    std::memcpy(block, text, std::strlen(text) + 1);
    arena_.push_back(block);
    return arena->OffsetOf(block);
  }
  // Makes a one-component prototype from raw words, creates the object and runs passes until it is
  // live. It gives up after 20 passes without failing the test, so a caller that depends on a live
  // object checks IsLive() itself. The prototype is kept on the heap, so its address holds when
  // the list grows.
  GameObjectHandle Live(const char* name, const char* cls, const std::vector<uint32_t>& words,
                        const GameObjectHandle& parent = GameObjectHandle()) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent(cls, words.data(), static_cast<uint32_t>(words.size() * 4)));
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), false, parent);
    GameObject::FromHandle(object)->GoLive();
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    objects_.push_back(object);
    return object;
  }
  // Lays out the seven record words in the order the component reads them; the two zeros are words
  // no test here sets. With underWorld false the receiver has no parent, and so no World to place
  // it or play its effect.
  GameObjectHandle Receiver(const Record& r, bool underWorld = true) {
    uint32_t health;
    // The word must hold the bits of the float: 100.0f is 0x42C80000, while a plain conversion
    // would store the integer 100.
    std::memcpy(&health, &r.maxHealth, 4);
    return Live("Beacon", DamageReceiverComponent::kClassName,
                {Text(r.effect), 0, Text(r.item), r.destructible, health, 0, Text(r.second)},
                underWorld ? world_ : GameObjectHandle());
  }
  // The cast holds only for objects whose IDamageable is a DamageReceiverComponent, as with those
  // made here.
  static DamageReceiverComponent* Of(const GameObjectHandle& object) {
    return static_cast<DamageReceiverComponent*>(object.GetInterfacePlain<IDamageable>());
  }
  // Applies a dose at once, with no Update() needed, unlike AddDose(), which leaves it pending.
  static void Hit(const GameObjectHandle& object, const DamageInfo& dose) {
    HitRecord hit;
    Of(object)->ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose, oSymbolTable::kInvalidSymbol,
                            hit);
  }
  // Gives the machine for a port on the local host. Tests that need different peers pass different
  // ports.
  oNet2::MachineHandle Remote(uint16_t port) {
    return transport_.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, port));
  }

  oNet2::Transport transport_{NetworkConfig{}};
  oNetObjectContext context_;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  std::vector<void*> arena_;
  GameObjectHandle world_;
  // The number is the pool size, as the next member shows with kPoolSize.
  ComponentType<World> worldType_{"World", 2};
  ComponentType<DamageReceiverComponent> receiverType_{DamageReceiverComponent::kClassName,
                                                       DamageReceiverComponent::kPoolSize};
};

TEST_F(DamageReceiverTest, TheRecordGivesNamesHealthAndTheDestructibleFlag) {
  const GameObjectHandle beacon = Receiver({});
  ASSERT_TRUE(beacon.IsLive());
  DamageReceiverComponent* r = Of(beacon);
  EXPECT_TRUE(r->IsDestructible());
  EXPECT_EQ(r->MaxHealth(), 100.0f);
  EXPECT_EQ(r->Health(), 100.0f);
  EXPECT_STREQ(r->SecondName().Text(), "Second");
  // The amounts of all kinds count together: 20 + 5 = 25 of 100 leaves 75, a health fraction of
  // 0.75 and a damage fraction of 0.25.
  Hit(beacon, Dose(20.0f, 5.0f));
  EXPECT_EQ(r->Health(), 75.0f);
  EXPECT_FLOAT_EQ(r->GetHealthFraction(), 0.75f);
  EXPECT_EQ(r->GetDamageFraction().scale, 1.0f);
  EXPECT_FLOAT_EQ(r->GetDamageFraction().value, 0.25f);
  EXPECT_FLOAT_EQ(r->GetDamageAmount().value, 25.0f);
  EXPECT_EQ(r->GetSubReceiver(oVector4::Zero()), nullptr);
  EXPECT_FALSE(r->IsLocalPlayers());
}

TEST_F(DamageReceiverTest, DeathPlaysTheEffectTellsABeaconAndKillsOnce) {
  const struct {
    const char* item;
    uint32_t destructible;
    const char* effect;
    bool dies;
    size_t beacons;
  } cases[] = {
      {"Buoy", 1, "BeaconExplosion", true, 0},
      {"NavBeacon", 1, "BeaconExplosion", true, 1},
      {"navbeacon", 1, nullptr, true, 1},  // any letter case; no effect named
      {"NavBeacon", 0, "BeaconExplosion", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // SetUp() ran once for the whole test, so each case has to empty the records itself or it
    // would count the deaths before it.
    World::effects.clear();
    World::beacons.clear();
    Record record;
    record.item = c.item;
    record.destructible = c.destructible;
    record.effect = c.effect;
    const GameObjectHandle beacon = Receiver(record);
    DamageReceiverComponent* r = Of(beacon);
    Hit(beacon, Dose(60.0f));
    EXPECT_FALSE(r->IsDead());
    Hit(beacon, Dose(40.0f));  // exactly to 0
    EXPECT_EQ(r->IsDead(), c.dies);
    // An indestructible receiver does not just survive: the doses of 60 and 40 leave its health at
    // the full 100.
    EXPECT_EQ(r->Health(), c.dies ? 0.0f : 100.0f);
    Hit(beacon, Dose(500.0f));  // after death: nothing more
    EXPECT_EQ(World::effects.size(), c.dies && c.effect != nullptr ? 1u : 0u);
    if (!World::effects.empty()) {
      EXPECT_EQ(World::effects[0], "BeaconExplosion");
      // The receiver has no place of its own here, so 10 and 3 are the parent's x position and x
      // velocity.
      EXPECT_EQ(World::effectX, 10.0f);
      EXPECT_EQ(World::effectVx, 3.0f);
    }
    ASSERT_EQ(World::beacons.size(), c.beacons);
    if (c.beacons != 0) {
      EXPECT_EQ(World::beacons[0], beacon);
    }
    // Death is flagged at once, but the object leaves the system only during later passes, so
    // liveness is checked after them.
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    EXPECT_EQ(beacon.IsLive(), !c.dies);
  }
}

TEST_F(DamageReceiverTest, AddedDosesAreAppliedInBatchesOfOnePerFifthOfASecond) {
  const GameObjectHandle beacon = Receiver({});
  DamageReceiverComponent* r = Of(beacon);
  r->AddDose(Dose(0.0005f), oSymbolTable::kInvalidSymbol);
  // 0.25 s is past the 0.2 s step, so only the size of the dose holds it back. The step is used up
  // all the same, leaving 0.05 s on the clock.
  r->Update(0.25f);
  EXPECT_EQ(r->Health(), 100.0f) << "every amount below 0.001 stays pending";
  EXPECT_FLOAT_EQ(r->PendingDose().amounts[0], 0.0005f);
  // The kinetic amounts add up to 0.001, which now reaches the limit; with 2.0 of the second kind
  // the batch is worth 2.001.
  r->AddDose(Dose(0.0005f, 2.0f), oSymbolTable::kInvalidSymbol);
  r->Update(0.1f);
  EXPECT_EQ(r->Health(), 100.0f) << "0.15 s since the last batch";
  // 0.05 + 0.1 + 0.05 makes the full 0.2 s, and the whole pending dose goes in one batch.
  r->Update(0.05f);
  EXPECT_FLOAT_EQ(r->Health(), 100.0f - 2.001f);
  EXPECT_EQ(r->PendingDose().Total(), 0.0f);

  // A frame of one second applies one batch, not five; the rest of the
  // second carries over one step per frame.
  r->AddDose(Dose(3.0f), oSymbolTable::kInvalidSymbol);
  r->Update(1.0f);
  EXPECT_FLOAT_EQ(r->Health(), 100.0f - 5.001f);
  r->AddDose(Dose(1.0f), oSymbolTable::kInvalidSymbol);
  // A step of no time still applies a batch, because about 0.8 s is left over from the long frame
  // before and one step needs only 0.2 s.
  r->Update(0.0f);
  EXPECT_FLOAT_EQ(r->Health(), 100.0f - 6.001f);
}

// Drives the receiver through the frame hub instead of calling Update(), so it also shows that a
// live receiver is subscribed there. Three frames of 0.1 s are longer than one 0.2 s step, so each
// group of three has room for a batch.
TEST_F(DamageReceiverTest, TheFramePassKeepsBatchingFrameAfterFrame) {
  const GameObjectHandle beacon = Receiver({});
  DamageReceiverComponent* r = Of(beacon);
  float dt = 0.1f;
  for (int frame = 0; frame < 3; ++frame) gFrameUpdateHub.Run(&dt);  // quiet frames stay in the pass
  r->AddDose(Dose(4.0f), oSymbolTable::kInvalidSymbol);
  for (int frame = 0; frame < 3; ++frame) gFrameUpdateHub.Run(&dt);
  EXPECT_FLOAT_EQ(r->Health(), 96.0f);
  r->AddDose(Dose(6.0f), oSymbolTable::kInvalidSymbol);
  for (int frame = 0; frame < 3; ++frame) gFrameUpdateHub.Run(&dt);
  EXPECT_FLOAT_EQ(r->Health(), 90.0f);
}

// The record's destructible flag stays 1, so the maximum alone turns death off. Health over
// maximum would be 0 / 0 at a maximum of 0, hence the check that the fraction is a number.
TEST_F(DamageReceiverTest, ANonPositiveMaximumHealthIsIndestructibleWithoutNaN) {
  for (const float maximum : {0.0f, -5.0f}) {
    SCOPED_TRACE(maximum);
    Record record;
    record.maxHealth = maximum;
    const GameObjectHandle beacon = Receiver(record);
    DamageReceiverComponent* r = Of(beacon);
    EXPECT_FALSE(r->IsDestructible());
    Hit(beacon, Dose(10.0f));
    EXPECT_FALSE(r->IsDead());
    EXPECT_EQ(r->GetDamageFraction().value, 0.0f);
    EXPECT_FALSE(std::isnan(r->GetHealthFraction()));
    EXPECT_TRUE(beacon.IsLive());
  }
}

TEST_F(DamageReceiverTest, SetUpComesBeforeInitialisingAndTheItemLocksThen) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Plain"));
  // Seven zero words, 28 bytes: no names, not destructible, no health. Whatever the object shows
  // later therefore came from the setters.
  const std::vector<uint32_t> words(7, 0);
  ASSERT_TRUE(prototypes_.back()->AddComponent(DamageReceiverComponent::kClassName, words.data(), 28));
  GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), false, world_);
  objects_.push_back(object);
  auto* setup = object.GetInterfacePlain<IDamageReceiverSetup>();
  ASSERT_NE(setup, nullptr);
  EXPECT_FALSE(Of(object)->IsDestructible());
  // The setters run between creation and GoLive(), because health is filled from the maximum when
  // the receiver initialises.
  setup->SetDestructible(true);
  setup->SetMaxHealth(50.0f);
  setup->SetDestructionEffect("Pop");
  GameObject::FromHandle(object)->GoLive();
  for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_TRUE(object.IsLive());
  EXPECT_EQ(Of(object)->Health(), 50.0f) << "health starts at the maximum set";
  ItemHandle none;
  setup->SetItem(none);
  EXPECT_TRUE(Of(object)->Item().IsEmpty());
  // Exactly the maximum set above, so this one dose kills and plays the effect named through the
  // setter.
  Hit(object, Dose(50.0f));
  ASSERT_EQ(World::effects.size(), 1u);
  EXPECT_EQ(World::effects[0], "Pop");
}

TEST_F(DamageReceiverTest, ToLocalUndoesTheObjectsTransform) {
  const GameObjectHandle beacon = Receiver({});
  // World (10, 2, 0) is local (2, 0, 0) under the quarter turn; direction
  // world +y is local +x.
  oVector4 position(10.0f, 2.0f, 0.0f, 1.0f);
  // w is 0 for a direction, so only the turn is undone, while the position's w of 1 also takes off
  // the x shift of 10.
  oVector4 direction(0.0f, 1.0f, 0.0f, 0.0f);
  Of(beacon)->ToLocal(&position, &direction);
  EXPECT_NEAR(position.x(), 2.0f, 1e-5f);
  EXPECT_NEAR(position.y(), 0.0f, 1e-5f);
  EXPECT_NEAR(direction.x(), 1.0f, 1e-5f);
  EXPECT_NEAR(direction.y(), 0.0f, 1e-5f);
}

TEST_F(DamageReceiverTest, OffTheAuthorityADoseIsSentAndTheAuthorityRemembered) {
  const GameObjectHandle beacon = Receiver({});
  DamageReceiverComponent* r = Of(beacon);
  const oNet2::MachineHandle remote = Remote(40001);
  // From here on the object belongs to another machine, so a hit made here must not touch the
  // local health.
  beacon.Record()->SetAuthorityMachine(remote);
  ASSERT_FALSE(beacon.HasLocalAuthority());
  Hit(beacon, Dose(80.0f));
  EXPECT_EQ(r->Health(), 100.0f) << "applied on the authority only";
  // Even a step of no time notes the remote machine as the former authority, which JudgePeerDose()
  // later accepts as a forwarder.
  r->Update(0.0f);
  EXPECT_EQ(r->PeerView().formerAuthority, remote);
}

// A sender has a stake when it holds authority over a source or an involved object, or when it is
// the former authority passing a dose on. Faults of form are refused even from such senders.
TEST_F(DamageReceiverTest, APeersDoseNeedsASoundFormAndASenderWithAStake) {
  const oNet2::MachineHandle shooter = Remote(40002);
  const oNet2::MachineHandle stranger = Remote(40003);
  const oNet2::MachineHandle former = Remote(40004);
  const GameObjectHandle gun = Receiver({}, false);
  // Gives the shooter its stake: the gun is the one object here that a remote machine holds.
  gun.Record()->SetAuthorityMachine(shooter);
  ASSERT_EQ(gun.GetAuthorityMachine(), shooter);
  const GameObjectHandle bystander = Receiver({});  // held here

  const struct {
    const char* what;
    DoseFault fault;
    bool gunAsSource;
    bool gunInvolved;
    int sender;  // 0 shooter, 1 stranger, 2 former authority, 3 none
    PeerDoseRefusal verdict;
  } cases[] = {
      {"the shooter's own source", DoseFault::kNone, true, false, 0, PeerDoseRefusal::kNone},
      {"the shooter's object involved", DoseFault::kNone, false, true, 0, PeerDoseRefusal::kNone},
      {"a stranger", DoseFault::kNone, true, true, 1, PeerDoseRefusal::kUnrelatedSender},
      {"a forward of the former authority", DoseFault::kNone, false, false, 2, PeerDoseRefusal::kNone},
      {"no sender", DoseFault::kNone, true, false, 3, PeerDoseRefusal::kUnrelatedSender},
      {"too long a list", DoseFault::kListTooLong, true, false, 0, PeerDoseRefusal::kListTooLong},
      {"not finite", DoseFault::kNotFinite, true, false, 0, PeerDoseRefusal::kNotFinite},
      {"a negative amount", DoseFault::kNegativeAmount, true, false, 2, PeerDoseRefusal::kNegativeAmount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DamageInfo dose = Dose(5.0f);
    // Every dose has a source. The bystander is held by this machine, so it gives none of the
    // senders a stake.
    dose.AddSource(c.gunAsSource ? gun : bystander);
    if (c.gunInvolved) dose.AddInvolved(gun);
    const oNet2::MachineHandle senders[] = {shooter, stranger, former, oNet2::MachineHandle()};
    // The fault is handed in beside the dose, as found while reading it, so the dose itself can
    // stay a sound 5.0 in every case.
    EXPECT_EQ(JudgePeerDose(dose, c.fault, senders[c.sender], former), c.verdict);
  }
}

TEST(PeerDoseRefusals, EachIsCountedAndLoggedOncePerSenderAndReason) {
  PeerDoseRefusals::Reset();
  ReportChannel channel;
  ReportChannel* const before = GetReportChannel();
  InstallReportChannel(&channel);
  ReportCapture capture;
  ASSERT_TRUE(channel.SetCapture(&capture));
  const oNet2::MachineHandle none;
  PeerDoseRefusals::Report(PeerDoseRefusal::kNotFinite, none, "Beacon");
  PeerDoseRefusals::Report(PeerDoseRefusal::kNotFinite, none, "Beacon");
  PeerDoseRefusals::Report(PeerDoseRefusal::kUnrelatedSender, none, "Beacon");
  PeerDoseRefusals::Report(PeerDoseRefusal::kNone, none, "Beacon");  // not a refusal
  EXPECT_EQ(PeerDoseRefusals::Count(PeerDoseRefusal::kNotFinite), 2u);
  EXPECT_EQ(PeerDoseRefusals::Count(PeerDoseRefusal::kUnrelatedSender), 1u);
  EXPECT_EQ(PeerDoseRefusals::Count(PeerDoseRefusal::kNone), 0u);
  // The earlier channel goes back before the ASSERT below, which would leave the function on
  // failure with the local channel still installed.
  InstallReportChannel(before);
  // Three real refusals give two lines: the second kNotFinite has the same sender and reason, so
  // it raises the count to 2 but is not logged again.
  ASSERT_EQ(capture.Count(), 2u);
  EXPECT_NE(std::strstr(capture.At(0).text.Text(), "Refused a dose of damage for Beacon"), nullptr);
  EXPECT_NE(std::strstr(capture.At(0).text.Text(), "not finite"), nullptr);
  EXPECT_NE(std::strstr(capture.At(1).text.Text(), "authority over its sources"), nullptr);
  PeerDoseRefusals::Reset();
}

}  // namespace
