/*
 * Checks the power distributor: how half-pips move between its three channels, how requests
 * override the pilot, how channels charge and pay, and how item data and received values are taken
 * in. Most tests build the module without an owner and call it directly, so no object system or
 * ship is needed. The last test runs it as a live component under a ship, with stubs for the plant
 * and the module's item and heat, and checks that it reads its item, reports to the plant and is
 * driven by the frame hub. A balanced set of pips adds up to twelve half-pips, which many of the
 * expected strings rely on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/module_item_layout.h"
#include "game/ship_modules/power_distributor_module.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/module_items.h"

namespace power_distributor_test {

using Entry = PowerDistributorModule::ChannelEntry;

// Half-pips for channels 0, 1 and 2, in that order.
struct Pips {
  uint32_t a, b, c;
};

// Puts the three values in one string such as "8/2/2", so a failed case shows the whole
// distribution at once.
std::string Text(const PowerDistributorModule& d) {
  return std::to_string(d.HalfPips(0)) + "/" + std::to_string(d.HalfPips(1)) + "/" + std::to_string(d.HalfPips(2));
}

// Sets each channel directly, without balancing the others, so a test can start from totals other
// than twelve, such as 0/0/1.
void SetPips(PowerDistributorModule& d, Pips pips) {
  d.SetHalfPips(0, pips.a);
  d.SetHalfPips(1, pips.b);
  d.SetHalfPips(2, pips.c);
}

// A distributor with three channels: capacity 10, 4 per second at full
// pips, exponent 1 (channel 2: exponent 2).
std::unique_ptr<PowerDistributorModule> Filled() {
  // With no owner there is no item, plant or heat receiver; the data comes solely from the call
  // below.
  auto d = std::make_unique<PowerDistributorModule>(nullptr, nullptr);
  // The fields are id, capacity, rate and exponent. The ids 10 to 12 differ from the indexes 0 to
  // 2, and the tests address channels by index.
  const Entry entries[3] = {{10, 10.0f, 4.0f, 1.0f}, {11, 10.0f, 4.0f, 1.0f}, {12, 10.0f, 4.0f, 2.0f}};
  // The first call also fills each channel to its capacity and sets the pips to 4/4/4, which is
  // the state the tests start from.
  d->ApplyItemData(entries, 3, 0.0f);
  return d;
}

TEST(PowerDistributorClass, TheKeyIsTheHashOfTheClassName) {
  EXPECT_EQ(ClassKeyOf(PowerDistributorModule::kClassName), PowerDistributorModule::kClassKey);
}

// A move shifts up to two half-pips, one from or to each other channel where possible, and the
// total stays the same. From 7 there is room for just one, so it comes from the first other
// channel with an odd value, which makes whole pips again: 7/4/1 becomes 8/4/0. Filling a channel
// repeats the move until nothing changes: 4/4/4 goes through 3/3/6 to 2/2/8.
TEST(PowerDistributor, PipMovesTakeAndGiveHalfPipsAndNeverFillAChannelPastEight) {
  enum Op { kUp, kDown, kMax, kReset };
  struct Case {
    const char* name;
    Pips start;
    Op op;
    int32_t channel;
    const char* expected;
  } cases[] = {
      {"a full channel takes no more", {8, 2, 2}, kUp, 0, "8/2/2"},
      {"down gives one to each other channel", {8, 2, 2}, kDown, 0, "6/3/3"},
      {"up from 7 takes from the first odd channel", {7, 4, 1}, kUp, 0, "8/4/0"},
      {"down from 1 gives to the first odd channel", {1, 8, 3}, kDown, 0, "0/8/4"},
      {"down skips a full channel", {2, 8, 2}, kDown, 0, "0/8/4"},
      {"up takes one from each other channel", {4, 4, 4}, kUp, 1, "3/6/3"},
      {"up takes both from the one channel left", {6, 6, 0}, kUp, 0, "8/4/0"},
      {"up with one half-pip left elsewhere moves one", {0, 0, 1}, kUp, 0, "1/0/0"},
      {"down from 0 does nothing", {0, 6, 6}, kDown, 0, "0/6/6"},
      {"max pips fills the channel", {4, 4, 4}, kMax, 2, "2/2/8"},
      {"max pips stops when nothing moves", {0, 0, 2}, kMax, 1, "0/2/0"},
      {"reset gives four to each", {8, 4, 0}, kReset, 0, "4/4/4"},
      {"a channel outside 0..2 moves nothing", {4, 4, 4}, kUp, 3, "4/4/4"},
      {"a negative channel moves nothing", {4, 4, 4}, kDown, -1, "4/4/4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new distributor for each case keeps the pips of one from leaking into the next.
    auto d = Filled();
    SetPips(*d, c.start);
    switch (c.op) {
      case kUp:
        d->PipUp(c.channel);
        break;
      case kDown:
        d->PipDown(c.channel);
        break;
      case kMax:
        d->MaxPips(c.channel);
        break;
      case kReset:
        d->ResetPips();
        break;
    }
    EXPECT_EQ(Text(*d), c.expected);
  }
}

// What the set channels leave of twelve is divided among the unset ones in order, each taking the
// remainder divided by the number of channels still open. With 7 set, 5 are left: 5 / 2 = 2, then
// 3 / 1 = 3. A total below twelve is accepted when all three are set; one above it drops the whole
// request and leaves the pips alone.
TEST(PowerDistributor, TheRulingRequestSetsThePipsAndSharesTheRestAmongUnsetChannels) {
  struct Case {
    const char* name;
    PipDistribution want;
    const char* expected;
    const char* afterPilotUp1;  // the pilot's move stands only under an ignored request
  } cases[] = {
      {"one channel set", {{0, 8, 0}, {false, true, false}}, "2/8/2", "2/8/2"},
      {"the rest shared by integer division, later channels last", {{7, 0, 0}, {true, false, false}}, "7/2/3", "7/2/3"},
      {"nothing set shares all twelve", {{0, 0, 0}, {false, false, false}}, "4/4/4", "4/4/4"},
      {"all set keeps a total below twelve", {{2, 2, 2}, {true, true, true}}, "2/2/2", "2/2/2"},
      {"a sum above twelve is ignored", {{6, 6, 6}, {true, true, true}}, "8/4/0", "6/6/0"},
      {"a negative value is ignored as a large sum", {{-1, 4, 0}, {true, true, false}}, "8/4/0", "6/6/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Filled();
    SetPips(*d, {8, 4, 0});
    // The returned handle keeps the request alive, so it has to be held in a variable; letting go
    // of it withdraws the request.
    auto request = d->AddRequest(1, c.want);
    // Requests are applied in Update, not when they are added. A step of zero applies them without
    // charging anything.
    d->Update(0.0f);
    EXPECT_EQ(Text(*d), c.expected);
    // A request in force rules over the pilot's moves every frame.
    d->PipUp(1);
    d->Update(0.0f);
    // Under an ignored request the pilot's move works on 8/4/0. Channel 2 has nothing to give, so
    // both half-pips come from channel 0: 6/6/0.
    EXPECT_EQ(Text(*d), c.afterPilotUp1);
  }
}

// The two requests of priority 2 are added one after the other, so the later one rules first.
// Priority 1 asks for all twelve in channel 0, which would show as 12/0/0 if it ever ruled.
TEST(PowerDistributor, TheGreatestPriorityRulesAndTheLaterOfEqualsUntilItIsReleased) {
  auto d = Filled();
  auto low = d->AddRequest(0, {{8, 0, 0}, {true, false, false}});
  auto first = d->AddRequest(2, {{0, 8, 0}, {false, true, false}});
  auto second = d->AddRequest(2, {{0, 0, 8}, {false, false, true}});
  auto lowLater = d->AddRequest(1, {{12, 0, 0}, {true, false, false}});
  d->Update(0.0f);
  EXPECT_EQ(Text(*d), "2/2/8");
  second.reset();
  d->Update(0.0f);
  EXPECT_EQ(Text(*d), "2/8/2");
  first.reset();
  // Releasing a request that isn't ruling must work as well. After this only priority 0 is left,
  // and its 8 leaves 2 for each other channel.
  lowLater.reset();
  d->Update(0.0f);
  EXPECT_EQ(Text(*d), "8/2/2");
  low.reset();
  EXPECT_EQ(d->RequestCount(), 0u);
  // With no request left, the pips stay where the last one put them, and the pilot's move from
  // 8/2/2 now stands through the next Update.
  d->PipDown(0);
  d->Update(0.0f);
  EXPECT_EQ(Text(*d), "6/3/3");
}

TEST(PowerDistributor, ARequestMayOutliveItsDistributor) {
  auto d = Filled();
  auto request = d->AddRequest(0, {{4, 4, 4}, {true, true, true}});
  // The distributor goes first here. The handle must still answer for its priority, and its
  // release must not reach into the destroyed distributor.
  d.reset();
  EXPECT_EQ(request->Priority(), 0);
  request.reset();
}

TEST(PowerDistributor, ChannelsRechargeByTheirPipsRaisedToTheExponentUpToTheirCapacity) {
  struct Case {
    const char* name;
    int32_t channel;
    uint32_t halfPips;
    float start, dt, expected;
  } cases[] = {
      {"eight half-pips: the whole rate", 0, 8, 2.0f, 0.5f, 4.0f},
      {"four half-pips at exponent 1: half the rate", 1, 4, 2.0f, 0.5f, 3.0f},
      {"four half-pips at exponent 2: a quarter", 2, 4, 2.0f, 1.0f, 3.0f},
      {"no half-pips: nothing", 0, 0, 2.0f, 1.0f, 2.0f},
      {"the charge stops at the capacity", 0, 8, 9.5f, 1.0f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Filled();
    d->SetHalfPips(c.channel, c.halfPips);
    d->SetCharge(c.channel, c.start);
    d->Update(c.dt);
    EXPECT_FLOAT_EQ(d->Charge(c.channel), c.expected);
    // The shown charge must agree with the real one straight after an Update.
    EXPECT_FLOAT_EQ(d->ShownCharge(c.channel), c.expected);
    EXPECT_FLOAT_EQ(d->ChargeFraction(c.channel), c.expected / 10.0f);
  }
}

TEST(PowerDistributor, ConsumeTakesOnlyLessThanTheChargeAndUnknownChannelsTakeAndAnswerNothing) {
  auto d = Filled();
  d->SetCharge(0, 3.0f);
  // A request for the whole charge is refused and takes nothing, because the amount has to be
  // strictly below the charge.
  EXPECT_FALSE(d->Consume(0, 3.0f));
  EXPECT_FLOAT_EQ(d->Charge(0), 3.0f);
  EXPECT_FALSE(d->CanPay(0, 3.0f));
  EXPECT_TRUE(d->CanPay(0, 2.5f));
  EXPECT_TRUE(d->Consume(0, 2.5f));
  EXPECT_FLOAT_EQ(d->Charge(0), 0.5f);
  // Adding is cut off at the capacity: 0.5 + 20 ends at 10.
  d->AddCharge(0, 20.0f);
  EXPECT_FLOAT_EQ(d->Charge(0), 10.0f);
  for (int32_t channel : {-1, 3, 1000}) {
    SCOPED_TRACE(channel);
    EXPECT_FALSE(d->Consume(channel, 0.0f));
    // A negative amount is below a charge of 0, so comparing alone would accept it. The refusal
    // has to come from the channel's range check.
    EXPECT_FALSE(d->CanPay(channel, -1.0f));
    EXPECT_EQ(d->Charge(channel), 0.0f);
    EXPECT_EQ(d->Capacity(channel), 0.0f);
    EXPECT_EQ(d->PipFraction(channel), 0.0f);
    EXPECT_EQ(d->ChargeFraction(channel), 0.0f);
  }
  // The share is measured against a full channel of eight half-pips: 4 / 8.
  EXPECT_FLOAT_EQ(d->GetShare(1), 0.5f);
}

// With a capacity of 0 the recharge is capped at 0 whatever the rate, and the fraction must be 0
// and not the result of dividing 0 by 0.
TEST(PowerDistributor, AChannelWithoutCapacityNeverCharges) {
  auto d = std::make_unique<PowerDistributorModule>(nullptr, nullptr);
  const Entry entries[3] = {{0, 0.0f, 4.0f, 1.0f}, {1, 10.0f, 4.0f, 1.0f}, {2, 10.0f, 4.0f, 1.0f}};
  d->ApplyItemData(entries, 3, 0.0f);
  d->Update(1.0f);
  EXPECT_EQ(d->Charge(0), 0.0f);
  EXPECT_EQ(d->ChargeFraction(0), 0.0f);
}

TEST(PowerDistributor, ItemDataFillsTheChannelsOnceAndResetsPipsThatDoNotAddUpToTwelve) {
  auto d = std::make_unique<PowerDistributorModule>(nullptr, nullptr);
  const Entry entries[3] = {{5, 10.0f, 4.0f, 1.0f}, {6, 20.0f, 4.0f, 1.0f}, {7, 30.0f, 4.0f, 1.0f}};
  d->ApplyItemData(entries, 3, 0.0f);
  EXPECT_EQ(d->Channel(1).channelId, 6);
  // The first application fills the channels, so channel 2 starts at its capacity of 30.
  EXPECT_EQ(d->Charge(2), 30.0f);
  // Applied again, the charges stay; a stored 4/4/3 is reset.
  d->SetCharge(2, 1.0f);
  SetPips(*d, {4, 4, 3});
  // The charge of 1 tells the two applications apart: a second filling would put it back to 30.
  // The pips add up to 11 and are therefore reset.
  d->ApplyItemData(entries, 3, 0.0f);
  EXPECT_EQ(d->Charge(2), 1.0f);
  EXPECT_EQ(Text(*d), "4/4/4");
  // Pips that add up to twelve are kept.
  SetPips(*d, {8, 4, 0});
  d->ApplyItemData(entries, 3, 0.0f);
  EXPECT_EQ(Text(*d), "8/4/0");
  // No entries at all resets them too.
  d->ApplyItemData(nullptr, 0, 0.0f);
  EXPECT_EQ(Text(*d), "4/4/4");
}

TEST(PowerDistributor, ChannelsWithoutAnEntryDoNotRechargeAndEntriesBeyondThreeAreIgnored) {
  auto d = std::make_unique<PowerDistributorModule>(nullptr, nullptr);
  const Entry two[2] = {{0, 10.0f, 4.0f, 1.0f}, {1, 10.0f, 4.0f, 1.0f}};
  d->ApplyItemData(two, 2, 0.0f);
  // Both channels are emptied first, since they would otherwise have no room in which a recharge
  // could show. Channel 0 then gains 4 × 4 / 8 in one second, while channel 2 has no entry and
  // gains nothing.
  d->SetCharge(0, 0.0f);
  d->SetCharge(2, 0.0f);
  d->Update(1.0f);
  EXPECT_FLOAT_EQ(d->Charge(0), 2.0f);
  EXPECT_EQ(d->Charge(2), 0.0f);

  auto e = std::make_unique<PowerDistributorModule>(nullptr, nullptr);
  const Entry four[4] = {
      {0, 10.0f, 4.0f, 1.0f}, {1, 10.0f, 4.0f, 1.0f}, {2, 10.0f, 4.0f, 1.0f}, {3, 99.0f, 99.0f, 1.0f}};
  e->ApplyItemData(four, 4, 0.0f);
  EXPECT_EQ(e->ChannelCount(), 3u);
  // The fourth entry must neither add a channel nor overwrite the last one, whose own capacity is
  // 10 and not 99.
  EXPECT_EQ(e->Capacity(2), 10.0f);
  EXPECT_EQ(e->Channel(2).channelId, 2);
}

TEST(PowerDistributor, ReceivedValuesOutOfRangeAreIgnored) {
  auto d = Filled();
  SetPips(*d, {8, 4, 0});
  d->SetCharge(1, 5.0f);
  // This call records the present values as the last good ones. The second call falls back to
  // them, so without this one there would be nothing known to restore.
  d->OnVariablesReceived();
  // What arrives next: half-pips above twelve, a charge and a capacity
  // that are not finite; twelve half-pips are still taken.
  d->SetHalfPips(0, 13);
  d->SetHalfPips(2, 12);
  d->SetCharge(1, std::numeric_limits<float>::quiet_NaN());
  // Channel gives read access only, so the cast is what lets the test write a bad capacity as if
  // it had been received.
  auto* raw = const_cast<PowerDistributorModule::CapacitorChannel*>(&d->Channel(0));
  raw->capacity = std::numeric_limits<float>::infinity();
  d->OnVariablesReceived();
  EXPECT_EQ(d->HalfPips(0), 8u);
  // Twelve is accepted although a pilot's moves stop at eight. Each value is judged on its own:
  // the total here is 8 + 4 + 12 = 24 and isn't corrected.
  EXPECT_EQ(d->HalfPips(2), 12u);
  EXPECT_EQ(d->Charge(1), 5.0f);
  EXPECT_EQ(d->Capacity(0), 10.0f);
}

// The ship's plant: records the distributor module it is told of.
class Plant final : public ComponentBase, public IPowerPlant {
 public:
  Plant(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPowerPlant>(registry, this, clearing);
  }
  IPowerDistributor* GetDistributor() override { return nullptr; }
  int32_t GetChannelId(const char*) const override { return -1; }
  void SetDistributorModule(const GameObjectHandle& module) override { current = module; }
  void ClearDistributorModule(const GameObjectHandle& module) override {
    // Only the module that is currently known is cleared, so a late call from an old one can't
    // remove its successor. The counter goes up either way.
    if (current == module) current = GameObjectHandle();
    ++clears;
  }
  // These are static so that a test can read them after the objects have gone. They also outlast a
  // test, so SetUp resets them.
  static GameObjectHandle current;
  static int clears;
};
GameObjectHandle Plant::current;
int Plant::clears = 0;

// The module's item and heat.
class Module final : public ComponentBase, public IModule, public IModuleHeat {
 public:
  // The data is the item's name, looked up at once, so the database pointer must be set before a
  // module is created.
  Module(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    item_ = database->FindItem(static_cast<const char*>(data));
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleHeat>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  void AddHeat(float amount) override { heat += amount; }
  static IItemDatabase* database;
  static float heat;

 private:
  ItemHandle item_;
};
IItemDatabase* Module::database = nullptr;
float Module::heat = 0.0f;

std::string F32(float value) { return "<F32>" + std::to_string(value) + "</F32>"; }
// The number is written as unsigned, so a negative id would appear as its 32-bit wrapped value.
std::string I32(int32_t value) { return "<U32>" + std::to_string(static_cast<uint32_t>(value)) + "</U32>"; }
// The order matches the fields of a channel entry: id, capacity, rate, exponent.
std::string EntryXml(int32_t id, float capacity, float rate, float exponent) {
  return I32(id) + F32(capacity) + F32(rate) + F32(exponent);
}

class DistributorWorld : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    using namespace ModuleItemLayout;
    // Four entries, of which the three channel records take the first
    // three; 2 units of heat a second.
    const std::string four = "<Block>" + EntryXml(7, 10.0f, 4.0f, 1.0f) + EntryXml(8, 20.0f, 4.0f, 1.0f) +
                             EntryXml(9, 30.0f, 4.0f, 1.0f) + EntryXml(10, 99.0f, 99.0f, 1.0f) + "</Block>";
    WritePack("Win32/Items/Modules_Instance",
              items_test::Pack(
                  items_test::Item("Distributor", nullptr) +
                  module_items_test::Fittable(
                      "Distributor", {{kDistributorBlock, "<Block>" + four + I32(4) + F32(2.0f) + "</Block>"}})));
    ASSERT_NO_FATAL_FAILURE(Build());
    Module::database = database_.get();
    Module::heat = 0.0f;
    Plant::current = GameObjectHandle();
    Plant::clears = 0;
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    StartObjects();
  }
  void TearDown() override {
    // Drops the static handle while the object system is still running, so it doesn't carry a
    // reference to a stopped world.
    Plant::current = GameObjectHandle();
    StopObjects();
    ItemWorld::TearDown();
  }

  ComponentType<Plant> plantType_{"Plant", 2};
  ComponentType<Module> moduleType_{"Module", 4};
  ComponentType<PowerDistributorModule> distributorType_{PowerDistributorModule::kClassName, 4};
};

TEST_F(DistributorWorld, TheModuleReadsItsItemDataTellsThePlantAndHeatsEveryFrame) {
  const GameObjectHandle ship = Live("Ship", {{"Plant", ""}});
  // The ship is passed as parent, which is how the module comes to find the plant it reports to.
  const GameObjectHandle module =
      Live("DistributorModule", {{"Module", "Distributor"}, {PowerDistributorModule::kClassName, ""}}, ship);
  ASSERT_TRUE(module.IsLive());
  auto* d = static_cast<PowerDistributorModule*>(module.GetInterfacePlain<IPowerDistributor>());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Plant::current, module);
  EXPECT_EQ(d->Channel(0).channelId, 7);
  // Index 2 holds id 9, the third entry; the fourth, with id 10, has no channel to go to.
  EXPECT_EQ(d->Channel(2).channelId, 9);
  EXPECT_EQ(d->Capacity(1), 20.0f);
  EXPECT_EQ(d->Charge(2), 30.0f);
  EXPECT_EQ(Text(*d), "4/4/4");
  // The hub runs the distributor's pass: it recharges and heats.
  d->SetCharge(0, 0.0f);
  const float heatBefore = Module::heat;
  float dt = 0.5f;
  gFrameUpdateHub.Run(&dt);  // commits the subscription
  gFrameUpdateHub.Run(&dt);
  EXPECT_GT(d->Charge(0), 0.0f);
  EXPECT_GT(Module::heat, heatBefore);
  const float ranOnce = Module::heat - heatBefore;
  // The test doesn't fix how many of the two hub runs reach the distributor. One frame makes 2 ×
  // 0.5 = 1 unit, so any whole number of frames leaves no remainder.
  EXPECT_EQ(std::fmod(ranOnce, 1.0f), 0.0f);  // whole frames of 2 × 0.5
  d->Update(0.25f);
  EXPECT_FLOAT_EQ(Module::heat - heatBefore - ranOnce, 2.0f * 0.25f);

  module.KillObject(0);
  // The module tells the plant as it is destroyed, which happens during these passes. The count of
  // 1 below shows that it does so exactly once.
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  EXPECT_EQ(Plant::current, GameObjectHandle());
  EXPECT_EQ(Plant::clears, 1);
}

}  // namespace power_distributor_test
