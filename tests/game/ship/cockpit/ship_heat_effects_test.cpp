// The heat effects on a ship object: heat damage handed to the ship's
// damage receiver once a period and the two warnings with the audio cue on
// upward crossings; the heat signature the ship's signature sums; the
// hull's heat parameter, waited for on the rig and kept up on peers, which
// do nothing else; the state machine bound with the ship item's name.
#include "game/ship/flight/ship_heat_effects_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/net/transport.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object_record.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/space_ship.h"
#include "game/items/ship_item_record.h"
#include "tests/game/ship/cockpit/test_ship_item.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace ship_heat_effects_test {

using ship_item_test::TestItem;

// Every part of the ship the heat effects use, recording what they get.
class HotShip final : public ComponentBase,
                      public ISpaceShip,
                      public ShipHeatState,
                      public IDamageable,
                      public ICockpitMessages,
                      public IShipAudio,
                      public ISignature,
                      public IKinematicRig,
                      public IStateMachineHost {
 public:
  static constexpr const char* kClassName = "HeatEffectsTestShip";
  // Static because the prototype constructs the ship and the test cannot reach it beforehand. Each
  // must be set before MakeShip.
  static ItemHandle item;
  static bool rigStartsReady;
  // The ship takes its item only in its first phase, which waits one poll.
  static bool lateItem;
  // The ship copies rigStartsReady when it is constructed. Changing the static afterwards affects
  // only ships made later, while rigReady changes this one.
  HotShip(GameObject* owner, const void* data) : ComponentBase(owner, data), rigReady(rigStartsReady) {}
  bool ReadinessPhase1(ReadinessReporter& reporter) override {
    // A late ship fails its first poll and passes the second; polls_ counts only when lateItem is
    // set.
    if (lateItem && polls_++ == 0) return reporter.AppendFormat("Waiting for the rig");
    hasItem_ = true;
    return true;
  }
  // One object answers for eight interfaces, so whatever the effects look up on the ship ends in
  // the recording members below.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ShipHeatState>(registry, this, clearing);
    RegisterInterface<IDamageable>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
    RegisterInterface<IShipAudio>(registry, this, clearing);
    RegisterInterface<ISignature>(registry, this, clearing);
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  // ISpaceShip.
  ItemHandle GetShipItem() const override { return hasItem_ || !lateItem ? item : ItemHandle(); }
  // ShipHeatState.
  float GetHeat() const override { return level; }
  // With a capacity of 1, heat and heat level are the same number, so a test sets both through
  // level.
  float GetHeatLevel() const override { return level; }
  float GetHeatCapacity() const override { return 1.0f; }
  // IDamageable.
  void ToLocal(oVector4*, oVector4*) const override {}
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4&, const oVector4&, const oVector4&, const DamageInfo& dose, uint16_t,
                   HitRecord&) override {
    // Only the thermic share is kept. A dose of another kind would still add an entry, with
    // whatever thermic amount it carries.
    doses.push_back(dose.Amount(DamageKind::Thermic));
  }
  void AddDose(const DamageInfo&, uint16_t) override {}
  bool IsLocalPlayers() const override { return false; }
  // ICockpitMessages.
  void ShowMessage(int32_t kind, const oStringA& text) override {
    // Kind and text are joined into one string, so a message of kind 1 reads "1 $HeatWarning100;"
    // in the expectations.
    messages.push_back(std::to_string(kind) + " " + text.Text());
  }
  // IShipAudio.
  void OnCargoSpawned(const GameObjectHandle&) override {}
  void HeatDamageCue() override { ++cues; }
  // ISignature.
  float GetChannel0() const override { return Sum(0); }
  float GetChannel3() const override { return Sum(3); }
  float GetChannel1() const override { return Sum(1); }
  float GetChannel4() const override { return Sum(4); }
  float GetChannel2() const override { return Sum(2); }
  float GetChannel5() const override { return Sum(5); }
  oStringA GetName() const override { return oStringA(); }
  void AddProvider(ISignatureSource* source) override { providers.push_back(source); }
  void RemoveProvider(ISignatureSource* source) override { std::erase(providers, source); }
  // IKinematicRig.
  bool ReportState() const override { return rigReady; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Hands out the address of the member, so the effects write straight into parameter and the test
  // reads it back. Another name yields null.
  float* FindControl(const char* name, uint32_t) override {
    return std::string(name) == "HullHeat" ? &parameter : nullptr;
  }
  // IStateMachineHost: only the variable binding is used.
  bool HasEntry(const char*) const override { return false; }
  bool GetMachine(BoundInterface&, const char*) override { return false; }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char* name, const char* itemName, const char* initialText,
                    const char* secondText) override {
    // The arguments are joined with bars and a null text becomes a dash, so one string comparison
    // covers the whole call.
    bindings.push_back(std::string(name) + "|" + itemName + "|" + (initialText ? initialText : "-") + "|" +
                       (secondText ? secondText : "-"));
    return true;
  }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }

  float level = 0.0f;
  bool rigReady;
  // Starts at -1, outside the 0 to 1 range the effects write, so an untouched parameter cannot
  // pass for a written 0.
  float parameter = -1.0f;
  int cues = 0;
  std::vector<float> doses;
  std::vector<std::string> messages;
  std::vector<ISignatureSource*> providers;
  std::vector<std::string> bindings;

 private:
  // Reads the six channels of each provider into an array in channel order and adds up the one
  // asked for. With no providers the sum is 0.
  float Sum(int channel) const {
    float sum = 0.0f;
    for (const ISignatureSource* s : providers) {
      const float values[6] = {s->GetChannel0(), s->GetChannel1(), s->GetChannel2(),
                               s->GetChannel3(), s->GetChannel4(), s->GetChannel5()};
      sum += values[channel];
    }
    return sum;
  }
  int polls_ = 0;
  bool hasItem_ = false;
};
ItemHandle HotShip::item;
bool HotShip::rigStartsReady = true;
bool HotShip::lateItem = false;

// Supplies one item with a known heat band and settings written by hand in the arena. Each test
// calls WriteSettings before MakeShip, which passes the settings block on to the component.
class ShipHeatEffects : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    item_ = std::make_unique<TestItem>("HotShip", 8, 0);
    // T0 0.8, T1 1.2, 1 a second at T0, 3 at T1, handed over every second.
    const float band[5] = {0.8f, 1.2f, 1.0f, 3.0f, 1.0f};
    // kHeatFields is a byte offset, so dividing by 4 gives the index of the first of the five
    // floats.
    for (uint32_t i = 0; i < 5; ++i) item_->SetShipFloat(ShipItemRecord::kHeatFields / 4 + i, band[i]);
    HotShip::item = item_->Handle();
  }
  // Runs while the arena still exists, which freeing the settings needs. The static handle is
  // cleared before the item it was taken from is destroyed.
  void BeforeArenaStops() override {
    HotShip::item = ItemHandle();
    HotShip::lateItem = false;
    item_.reset();
    if (settings_ != nullptr) ResourceArena::Get()->Free(settings_);
    settings_ = nullptr;
  }
  // The settings in the arena: factor 2, the names after the record.
  void WriteSettings(const char* machine, const char* parameter) {
    settings_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(96, 16));
    // The zeroing matters for names that are left out: their slot keeps offset 0.
    std::memset(settings_, 0, 96);
    const float factor = 2.0f;
    std::memcpy(settings_ + heat::ShipHeatEffectSettings::kSignatureFactor, &factor, 4);
    const int32_t value = 7;
    std::memcpy(settings_ + heat::ShipHeatEffectSettings::kMachineValue, &value, 4);
    // The first name starts right behind the record, and each written name moves the position on
    // by 32 bytes. A name with its terminator must therefore stay within 32 bytes, and the last
    // one must still end within the 96.
    uint32_t at = heat::ShipHeatEffectSettings::kRecordBytes;
    const std::pair<uint32_t, const char*> names[2] = {{heat::ShipHeatEffectSettings::kMachineName, machine},
                                                       {heat::ShipHeatEffectSettings::kParameterName, parameter}};
    for (const auto& [slot, name] : names) {
      // A skipped name takes no space, so the next one moves up into its place.
      if (name == nullptr) continue;
      std::memcpy(settings_ + at, name, std::strlen(name) + 1);
      // The slot stores the text's arena offset, which is why the block is allocated from the
      // arena and not from the stack.
      const uint32_t offset = ResourceArena::Get()->OffsetOf(settings_ + at);
      std::memcpy(settings_ + slot, &offset, 4);
      at += 32;
    }
  }
  // Returns whether or not the ship became live, because PassUntil gives up after a while; callers
  // check IsLive themselves. It also points hot_ at the newest ship, so an earlier ship is no
  // longer reachable through it.
  GameObjectHandle MakeShip(bool remote = false) {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(HotShip::kClassName)));
    prototype.AddLoadedComponent({ShipHeatEffectsComponent::kClassKey, oStringA(), Ptr32<uint8_t>(settings_), 96});
    GameObjectHandle ship = factory_->CreateFromPrototype(prototype, !remote, GameObjectHandle());
    objects_.push_back(ship);
    // Authority goes to another machine before GoLive, so the effects already see themselves on a
    // peer while they ready.
    if (remote)
      ship.Record()->SetAuthorityMachine(transport_.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40134)));
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    hot_ = ComponentOf<HotShip>(ship);
    return ship;
  }
  // Runs only the phase hub, not the object system's pass. At the default step four frames make
  // one second.
  void Frames(int n, float dt = 0.25f) {
    for (int i = 0; i < n; ++i) hubA_.Run(&dt);
  }

  SubscriberHub hubA_;
  oNet2::Transport transport_{NetworkConfig{}};
  std::unique_ptr<TestItem> item_;
  uint8_t* settings_ = nullptr;
  HotShip* hot_ = nullptr;
  ComponentType<HotShip> shipType_{HotShip::kClassName, 4};
};

TEST_F(ShipHeatEffects, HeatDamageGoesToTheShipOncePerPeriodAndWarningsComeOnCrossings) {
  WriteSettings(nullptr, nullptr);
  GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.IsLive());
  // Full heat: half-way up the band, 2 a second.
  hot_->level = 1.0f;
  // The level jumps from 0 past both warning points in a single frame, so both messages come
  // together but the cue sounds once.
  Frames(1);
  EXPECT_EQ(hot_->messages, (std::vector<std::string>{"1 $HeatWarning100;", "1 $HeatWarningDamage;"}));
  EXPECT_EQ(hot_->cues, 1);
  // Four frames make exactly 1.0 s, and the period has to be exceeded, not just reached.
  Frames(3);  // the period has not passed yet
  EXPECT_TRUE(hot_->doses.empty());
  Frames(1);
  ASSERT_EQ(hot_->doses.size(), 1u);
  // Heat of 1.0 lies half-way between 0.8 and 1.2, so the rate is half-way between 1 and 3. Five
  // frames of 0.25 s at 2 a second give 2.5, handed over as one dose.
  EXPECT_FLOAT_EQ(hot_->doses[0], 2.5f);
  // Staying hot warns no more; cooling and crossing again within 5 s
  // neither.
  hot_->level = 0.5f;
  // The renewed crossing comes on the eighth frame, 1.75 s after the first warnings, so it stays
  // silent.
  Frames(2);
  hot_->level = 1.0f;
  Frames(2);
  EXPECT_EQ(hot_->messages.size(), 2u);
  EXPECT_EQ(hot_->cues, 1);
  // After 5 s the next crossing warns again.
  hot_->level = 0.5f;
  // Twenty cool frames are 5 s. The next crossing then comes 7.25 s after the first warnings and
  // 5.5 s after the silent one, so it is late enough counted from either.
  Frames(20);
  hot_->level = 1.0f;
  Frames(1);
  EXPECT_EQ(hot_->messages.size(), 4u);
  EXPECT_EQ(hot_->cues, 2);
}

// A ship takes its item in its own readiness, after the effects were
// attached: the band is the item's all the same.
TEST_F(ShipHeatEffects, TheBandComesFromAnItemTheShipTakesLate) {
  // Until its second poll the ship returns an empty item handle. Effects that read the band when
  // attached would find no item and miss the numbers expected below.
  HotShip::lateItem = true;
  WriteSettings(nullptr, nullptr);
  GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.IsLive());
  hot_->level = 1.0f;
  Frames(5);
  EXPECT_EQ(hot_->messages, (std::vector<std::string>{"1 $HeatWarning100;", "1 $HeatWarningDamage;"}));
  ASSERT_EQ(hot_->doses.size(), 1u);
  // The same 2 a second over 1.25 s as with an item present from the start, which shows the band
  // was read from the item after all.
  EXPECT_FLOAT_EQ(hot_->doses[0], 2.5f);
}

TEST_F(ShipHeatEffects, TheShipsSignatureSumsTheHeatWhileTheEffectsAreActive) {
  WriteSettings(nullptr, nullptr);
  GameObjectHandle ship = MakeShip();
  ASSERT_TRUE(ship.IsLive());
  ASSERT_EQ(hot_->providers.size(), 1u);
  hot_->level = 0.75f;
  // No frame has run since the level was set, so the source reads the heat when asked. Channel 0
  // is the level times the factor, 0.75 * 2; channel 3 comes to 2 at this level.
  EXPECT_FLOAT_EQ(hot_->GetChannel0(), 1.5f);
  EXPECT_FLOAT_EQ(hot_->GetChannel3(), 2.0f);
  EXPECT_EQ(hot_->GetChannel1() + hot_->GetChannel2() + hot_->GetChannel4() + hot_->GetChannel5(), 0.0f);
  GameObject::FromHandle(ship)->Deactivate();
  // Deactivating must withdraw the source, since the signature keeps plain pointers to its
  // providers.
  EXPECT_TRUE(hot_->providers.empty());
}

TEST_F(ShipHeatEffects, TheHullParameterWaitsForTheRigAndPeersOnlyKeepItUp) {
  WriteSettings("HeatState", "HullHeat");
  GameObjectHandle ship = MakeShip(true);
  ASSERT_TRUE(ship.IsLive());
  ASSERT_FALSE(ship.HasLocalAuthority());
  // The machine name from the settings is bound with the ship item's name, and the machine value 7
  // arrives as text. This happens on a peer too.
  EXPECT_EQ(hot_->bindings, std::vector<std::string>{"HeatState|HotShip|7|-"});
  // The shown parameter is the level held to 0 to 1. These values are exact in binary, so they can
  // be compared without a tolerance.
  for (const auto& [level, shown] : {std::pair{1.5f, 1.0f}, {0.25f, 0.25f}, {-0.5f, 0.0f}}) {
    hot_->level = level;
    Frames(1);
    EXPECT_EQ(hot_->parameter, shown) << level;
  }
  hot_->level = 1.5f;
  // Three seconds at 1.5, above the top of the band. On the machine with authority this would have
  // brought doses and warnings.
  Frames(12);
  EXPECT_TRUE(hot_->doses.empty());
  EXPECT_TRUE(hot_->messages.empty());
  ship.Record()->SetAuthorityMachine(context_->LocalMachine());

  // A rig that is not ready holds the effects back until it is.
  HotShip::rigStartsReady = false;
  GameObjectHandle waiting = MakeShip();
  // The waiting ship copied the flag when it was made, so restoring the static here leaves it
  // waiting and keeps later tests unaffected.
  HotShip::rigStartsReady = true;
  // The condition is never true, so this simply spends the 3 passes allowed.
  PassUntil([] { return false; }, 3);
  EXPECT_FALSE(waiting.IsLive());
  ReadinessReporter reporter(true);
  auto* effects = ComponentOf<ShipHeatEffectsComponent>(waiting);
  // The phase is called directly to read its reason. The rig interface is registered on this ship,
  // yet a rig that reports itself not ready is described as one that isn't bound.
  EXPECT_FALSE(effects->ReadinessPhase1(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for interface IKinematicRig that isn't bound");
  // MakeShip moved hot_ to the waiting ship, so this readies that ship's rig and not the first
  // one's.
  hot_->rigReady = true;
  PassUntil([&] { return waiting.IsLive(); });
  EXPECT_TRUE(waiting.IsLive());
  // The effects hold the address of the control itself, taken from their own ship's rig once it
  // was ready.
  EXPECT_EQ(effects->HeatParameter(), &hot_->parameter);
}

}  // namespace ship_heat_effects_test
