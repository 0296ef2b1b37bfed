/*
 * Puts the shield zones component on a live ship and fits it with a generator object, with fakes
 * on both sides sharing one ZoneWorld. A test changes that world, calls the zones and reads back
 * strengths, broken flags, messages, heat and impact marks. Fitting a generator sets the limits
 * but gives no strength; the refill comes with a later Update. Damage comes in through HitZone, an
 * Update with the generator off collapses the zones, and Regenerate or further Updates bring them
 * back.
 */
#include "game/weapons/ship_shield_zones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "game/interfaces/power_plant.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"

namespace shield_zones_test {

// The state behind both fakes, kept outside them because the objects are built from prototypes and
// a test can't pass anything to their constructors.
struct ZoneWorld {
  float mass = 100.0f;
  std::vector<std::string> posted;
  int shieldHits = 0;
  // The generator.
  ShieldGeneratorData data;
  bool hasData = true;
  bool on = true;
  // While this is false the zones don't act on the generator's switch: an Update with it off then
  // leaves their strength alone.
  bool evaluated = true;
  float regenRate = 1.0f;
  float heat = 0.0f;
  DamageParams multipliers;
};

// The ship's side: mass, defence system and messages in one component beside the zones on the same
// object.
class ZoneShip final : public ComponentBase, public IShipMass, public IDefenceSystem, public IShipMessages {
 public:
  ZoneShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipMass>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
  }
  // Only mask 1 gives the hull's mass; another mask gives 0, which lies below the generator's
  // minimum of 100.
  float GetMass(int32_t mask) const override { return mask == 1 ? world->mass : 0.0f; }
  MassTicketRef AddMassEntry(float, int32_t) override { return MassTicketRef(); }
  bool RemoveMassEntry(int32_t) override { return false; }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  void MarkShieldImpact() override { ++world->shieldHits; }
  // Channel and text are joined into one string, so a single comparison covers both. Breaks are
  // expected on channel 1 and reforms on channel 0.
  void Broadcast(int32_t channel, const oStringA& message) override {
    world->posted.push_back(std::to_string(channel) + " " + message.Text());
  }
  static ZoneWorld* world;
};
ZoneWorld* ZoneShip::world = nullptr;

// The generator's side, on an object of its own, which the zones are given by handle.
class ZoneGenerator final : public ComponentBase,
                            public IShieldGenerator,
                            public IPowerConsumer,
                            public IModulePowerState {
 public:
  ZoneGenerator(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShieldGenerator>(registry, this, clearing);
    RegisterInterface<IPowerConsumer>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
  }
  float GetStrength() const override { return 0.0f; }
  const ShieldGeneratorData* GetData() const override { return world->hasData ? &world->data : nullptr; }
  DamageParams GetDamageParams() const override { return world->multipliers; }
  // Proportional to the time asked for: at a rate of 1, a 0.1 s frame gives 0.1. Switched off it
  // gives 0.
  float GetRegenAmount(float seconds) const override { return world->on ? world->regenRate * seconds : 0.0f; }
  void AddHeatFor(float strength) override { world->heat += strength; }
  float Draw() const override { return 0.0f; }
  float BaseDraw() const override { return 0.0f; }
  PowerConsumerLink& Link() override {
    // Refreshed at each call, so a test's change to the world shows the next time the link is
    // read.
    link_.evaluated = world->evaluated;
    return link_;
  }
  int32_t State() const override { return world->on ? kOn : kOff; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  static ZoneWorld* world;

 private:
  PowerConsumerLink link_;
};
ZoneWorld* ZoneGenerator::world = nullptr;

// Puts the whole amount on the first damage type, the one whose multiplier the hit test changes.
DamageInfo Dose(float amount) {
  DamageInfo dose;
  dose.amounts[0] = amount;
  return dose;
}

// The item world for the arena the prototypes keep their data in.
class ShieldZonesTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // Has to come before any object is built, since the fakes go through this pointer without a
    // check of their own.
    ZoneShip::world = ZoneGenerator::world = &world_;
    // The curve gives 1.5 at the hull's 100 t; reform at half.
    world_.data.minMass = 100.0f;
    world_.data.optimalMass = 300.0f;
    world_.data.maxMass = 700.0f;
    world_.data.multiplierAtMaxMass = 0.5f;
    world_.data.multiplierAtOptimalMass = 1.0f;
    world_.data.multiplierAtMinMass = 1.5f;
    world_.data.reformFraction = 0.5f;
    world_.data.regenDelay = 1.0f;
    world_.data.reformDelayFullPips = 4.0f;
    // At 1 the multipliers leave a dose as it is; a test raises only the one it needs.
    for (float& m : world_.multipliers.amounts) m = 1.0f;
    world_.multipliers.limit = 1.0f;
    StartObjects();
    // The explicit length keeps the leading zero byte, at which a plain C string would end.
    const std::string aftAndFore("\x00\x01\x07", 3);
    ship_ = Live("Ship", {{"ZoneShip", ""}, {ShipShieldZonesComponent::kClassName, aftAndFore}});
    zones_ = static_cast<ShipShieldZonesComponent*>(ship_.GetInterfacePlain<IShieldZones>());
    ASSERT_NE(zones_, nullptr);
    // The ship is passed as the parent, so it has to be made first.
    generator_ = Live("Generator", {{"ZoneGenerator", ""}}, ship_);
  }
  void TearDown() override {
    // The objects go before the item world, whose arena holds their prototypes' data.
    StopObjects();
    ItemWorld::TearDown();
  }
  // The id doubles as the index, which holds here because the two records have ids 0 and 1 in that
  // order.
  ShieldZoneRecord& Zone(uint8_t id) { return zones_->Zones()[id]; }

  ZoneWorld world_;
  GameObjectHandle ship_, generator_;
  ShipShieldZonesComponent* zones_ = nullptr;
  // As members, the component types exist before SetUp asks for objects by these class names.
  ComponentType<ZoneShip> shipType_{"ZoneShip", 4};
  ComponentType<ZoneGenerator> generatorType_{"ZoneGenerator", 4};
  ComponentType<ShipShieldZonesComponent> zonesType_{ShipShieldZonesComponent::kClassName, 4};
};

TEST_F(ShieldZonesTest, ImpactCodesFindTheirZoneAndBrokenZonesAreHandledWithout) {
  std::vector<uint8_t> ids;
  zones_->GetZoneIds(&ids);
  EXPECT_EQ(ids, (std::vector<uint8_t>{0, 1}));
  // With zone 0 broken, the table can show an impact that is handled and yet finds no zone.
  Zone(0).Collapse();
  const struct {
    // The rows mark the edges for kind 0: codes 4 and 9 are handled, 3 and 10 are not. Code 0x2004
    // finds the same zone as 4, so that high bit makes no difference, while kind 1 is refused even
    // with code 4.
    uint16_t kind, code;
    bool handled;
    int zone;  // -1: none
  } cases[] = {
      {0, 4, true, 1},    {0, 5, true, -1},  {0, 6, true, -1},  {0, 9, true, -1},
      {0, 10, false, -1}, {0, 3, false, -1}, {1, 4, false, -1}, {0, 0x2004, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const IShieldZones::ImpactZone found = zones_->GetZoneForImpact(c.kind, c.code);
    EXPECT_EQ(found.handled, c.handled);
    if (c.zone < 0) {
      EXPECT_EQ(found.zone, nullptr);
    } else {
      ASSERT_NE(found.zone, nullptr);
      EXPECT_EQ(found.zone->GetId(), c.zone);
    }
  }
  // The broken zone still has its statistics.
  ASSERT_NE(zones_->GetZoneStats(0), nullptr);
  EXPECT_TRUE(zones_->GetZoneStats(0)->broken);
  EXPECT_EQ(zones_->GetZoneStats(3), nullptr);
}

TEST_F(ShieldZonesTest, AGeneratorSetsTheLimitsRefillsOnItsFirstPoweredFrameAndBothZonesReformInOneMessage) {
  zones_->SetShieldGenerator(generator_);
  EXPECT_EQ(zones_->GetShieldGenerator(), generator_);
  // The curve's 1.5 is the maximum, and half of it, 0.75, is the strength at which a broken zone
  // reforms. Strength stays 0 until the first Update.
  for (uint8_t id : {0, 1}) {
    EXPECT_FLOAT_EQ(Zone(id).Maximum(), 1.5f);
    EXPECT_FLOAT_EQ(Zone(id).Threshold(), 0.75f);
    EXPECT_EQ(Zone(id).Strength(), 0.0f);
  }
  zones_->Update(0.1f);
  EXPECT_TRUE(zones_->RefillDone());
  EXPECT_FLOAT_EQ(Zone(0).Strength(), 1.5f);
  // Both zones broken, then back past the threshold in one call: one
  // message naming both in record order.
  Zone(0).Collapse();
  Zone(1).Collapse();
  for (int i = 0; i < 10; ++i) zones_->Update(0.1f);  // past the 1 s delay
  // Drops whatever was posted so far, so the comparison sees only what Regenerate sends.
  world_.posted.clear();
  // The result is the strength taken by both zones together. Each takes the full 1, which passes
  // the 0.75 threshold and stays within the maximum of 1.5.
  EXPECT_FLOAT_EQ(zones_->Regenerate(1.0f, true), 2.0f);
  // The key ends in the number of zones, and the names are numbered from 1 in record order, here
  // aft before fore.
  EXPECT_EQ(world_.posted, std::vector<std::string>{
                               "0 $ShieldReform_2:#shieldZone1=$ShieldZone_Aft;:#shieldZone2=$ShieldZone_Fore;;"});
  // At the maximum a zone takes nothing and tells nothing.
  Zone(0).SetStrength(1.5f);
  Zone(1).SetStrength(1.5f);
  world_.posted.clear();
  EXPECT_EQ(zones_->Regenerate(1.0f, true), 0.0f);
  EXPECT_TRUE(world_.posted.empty());
}

TEST_F(ShieldZonesTest, HitsAreMultipliedBreakAZoneOnceAndAlwaysReachTheDefenceSystem) {
  zones_->SetShieldGenerator(generator_);
  zones_->Update(0.1f);
  // A dose of 0.5 now counts as 1.0 and leaves 1.5 - 1.0 = 0.5. That is under the reform
  // threshold, yet the zone isn't broken: the threshold matters only on the way back up.
  world_.multipliers.amounts[0] = 2.0f;
  zones_->HitZone(1, oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), Dose(0.5f));
  EXPECT_FLOAT_EQ(Zone(1).Strength(), 0.5f);
  EXPECT_TRUE(world_.posted.empty());
  // Another 1.0 against the remaining 0.5 empties the zone, and the break is posted this once.
  zones_->HitZone(1, oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), Dose(0.5f));
  EXPECT_TRUE(Zone(1).IsBroken());
  EXPECT_EQ(world_.posted, std::vector<std::string>{"1 $ShieldBreak_1:#shieldZone1=$ShieldZone_Fore;;"});
  // Breaking a broken zone posts nothing; an unknown zone changes nothing.
  zones_->HitZone(1, oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), Dose(0.5f));
  zones_->HitZone(5, oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), Dose(0.5f));
  EXPECT_EQ(world_.posted.size(), 1u);
  // Four calls, four marks: the hit on the broken zone and the one on unknown zone 5 count as
  // well.
  EXPECT_EQ(world_.shieldHits, 4);
  // A hit less than the delay ago keeps the zone from regenerating.
  EXPECT_FALSE(Zone(1).CanRegenerate(&world_.data));
  // Without a generator a dose does nothing to a zone.
  zones_->ClearShieldGenerator(generator_);
  // Limits and strength are set by hand, so the zone is known to be full before the dose that must
  // not change it.
  Zone(0).SetLimits(1.5f, 0.75f);
  Zone(0).SetStrength(1.5f);
  zones_->HitZone(0, oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), Dose(1.0f));
  EXPECT_FLOAT_EQ(Zone(0).Strength(), 1.5f);
}

TEST_F(ShieldZonesTest, AnOffGeneratorCollapsesTheZonesWhichRegenerateFromNothingUntilAnotherIsFitted) {
  zones_->SetShieldGenerator(generator_);
  zones_->Update(0.1f);
  world_.on = false;
  // One frame with the generator off is enough to take a full zone to 0 and break it.
  zones_->Update(0.1f);
  EXPECT_TRUE(Zone(0).IsBroken());
  EXPECT_EQ(Zone(0).Strength(), 0.0f);
  // Back on: no refill; from 0 at 1 per second once the delay has run.
  world_.on = true;
  // Twelve frames are 1.2 s. After the 1 s delay that leaves about 0.2 s of regeneration, so
  // roughly 0.2 of strength, where a refill would have shown 1.5.
  for (int i = 0; i < 12; ++i) zones_->Update(0.1f);
  EXPECT_LT(Zone(0).Strength(), 1.5f);
  EXPECT_GT(Zone(0).Strength(), 0.0f);
  // The strength regained is charged to the generator as heat.
  EXPECT_GT(world_.heat, 0.0f);
  // The same generator again leaves it; cleared and fitted again refills.
  zones_->SetShieldGenerator(generator_);
  EXPECT_TRUE(zones_->RefillDone());
  zones_->ClearShieldGenerator(generator_);
  zones_->SetShieldGenerator(generator_);
  // Clearing is what makes a refill due again, even though the same generator comes back.
  EXPECT_FALSE(zones_->RefillDone());
  zones_->Update(0.1f);
  EXPECT_FLOAT_EQ(Zone(0).Strength(), 1.5f);
  EXPECT_FALSE(Zone(0).IsBroken());
  // A generator not yet evaluated leaves the zones as they are.
  world_.evaluated = false;
  // Switched off as well, which would collapse the zones, as above, if the generator counted as
  // evaluated.
  world_.on = false;
  zones_->Update(0.1f);
  EXPECT_FLOAT_EQ(Zone(0).Strength(), 1.5f);
}

}  // namespace shield_zones_test
