// Outfitting over the live station world, a ship with two hardpoints (a
// laser fitted in the first) and an internal slot holding a cargo rack:
// the opening screen and the module list, a module bought over the fitted
// one, a module sold, a swap into an empty slot, the slot options and swap
// partners, the loadout pages, failed requests, module changes before the
// rack has settled, and messages naming slots or items the rack does not
// have.
#include "game/stationservices/outfitting_interaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "game/interfaces/ammo_store.h"
#include "game/interfaces/livery_module.h"
#include "game/interfaces/module_camera_positioner.h"
#include "game/interfaces/module_outfitting.h"
#include "game/interfaces/module_rack_records.h"
#include "game/interfaces/repair.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/spawn_context.h"
#include "game/interfaces/weapon_control.h"
#include "tests/game/ship_modules/module_items.h"
#include "tests/game/stationservices/live_station_fixture.h"
#include "tests/game/weapons/weapon_items.h"

namespace outfitting_interaction_test {
namespace {

using namespace live_station_test;

constexpr const char* kListPath = "1.5/vantor/shipyard/modules/list";
constexpr const char* kTradePath = "1.5/vantor/shipyard/modules/trade";
constexpr const char* kSwapPath = "1.5/vantor/shipyard/modules/swap";
constexpr uint64_t kHardpointMask = 1ull << 6;
constexpr uint32_t kListPeriod = 30;
// Every module kind a ship must have (drive, generator, tank, sensors,
// distributor, engines, life support), in one item.
constexpr uint32_t kCoreCategories = 1u << 5 | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 19 | 1u << 21 | 1u << 22;

std::string Module(const char* name, uint32_t size, uint32_t category) {
  return items_test::Item(name, nullptr) +
         module_items_test::Fittable(name,
                                     {{ModuleItemLayout::kCategoryMask, "<U32>" + std::to_string(category) + "</U32>"},
                                      {ModuleItemLayout::kSize, "<U32>" + std::to_string(size) + "</U32>"}});
}

// The laser (id 20) and cannon (21) on sale; the laser fitted in
// Hardpoint1 sells back for 900, the cargo rack (72) in Slot01 for 100.
const char* const kListReply =
    "<reply><modules>"
    "<module><name>Laser</name><id>20</id><cost>1000</cost></module>"
    "<module><name>Cannon</name><id>21</id><cost>1500</cost></module>"
    "</modules><ship><modules>"
    "<Hardpoint1><module><name>Laser</name><id>70</id><value>900</value></module></Hardpoint1>"
    "<Hardpoint2/>"
    "<Slot01><module><name>Cargo</name><id>72</id><value>100</value></module></Slot01>"
    "</modules></ship></reply>";

// Weapons with their clip and reserve: a gun of 4 rounds whose slugs pay
// for 6 in reserve, a beam that uses no ammunition.
std::string Weapons() {
  using namespace weapon_items_test;
  using namespace WeaponLayout;
  return ItemWith("Gun", {{ModuleItemLayout::kWeaponRecord, WeaponRecord({{kClipSize, U32(4)},
                                                                          {kDefaultAmmunition, "<Text>Slugs</Text>"},
                                                                          {kUsesAmmunition, U16(1)}})}}) +
         ItemWith("Beam",
                  {{ModuleItemLayout::kWeaponRecord, WeaponRecord({{kClipSize, U32(9)}, {kUsesAmmunition, U16(0)}})}}) +
         ItemWith("Slugs",
                  {{ModuleItemLayout::kAmmunitionRecord, Record(kAmmoRecordBytes, {{kAmmoCapacity, U32(6)}})}});
}

// Modules whose details the screen shows: two power plants, a cargo rack,
// armour, a fuel tank, a paint job, a weapon and a scanner hardpoint and a
// refinery (whose bin count lies past the common record).
std::string DetailItems() {
  using namespace weapon_items_test;
  using namespace ModuleItemLayout;
  const auto plant = [](const char* name, uint32_t cls, float integrity, float output, float heat) {
    return ItemWith(name, {{kCategoryMask, U32(512)},
                           {kClass, U32(cls)},
                           {kSize, U32(4)},
                           {kHealthBlock, Record(12, {{0, F32(integrity)}})},
                           {kOutputBlock, Record(4, {{0, F32(output)}})},
                           {kGeneratorBlock, Record(12, {{0, F32(heat)}})}});
  };
  std::string refinery = items_test::Item("Bins", nullptr) + "<Fittable name=\"Fittable_Bins\">";
  for (uint32_t offset = 0; offset < 180; offset += 4) {
    if (offset == 4) {
      refinery += U32(1);  // category bit 32
    } else if (offset == 12) {
      refinery += U32(1);
    } else if (offset == 176) {
      refinery += Record(4, {{0, U32(3)}});
    } else {
      refinery += U32(0);
    }
  }
  refinery += "</Fittable>";
  return plant("PlantA", 2, 35.0f, 12.0f, 0.5f) + plant("PlantB", 3, 100.0f, 15.0f, 0.7f) +
         ItemWith("Rack8", {{kCategoryMask, U32(1u << 28)}, {kSize, U32(2)}, {kCargoCapacity, U32(8)}}) +
         ItemWith("Plating", {{kCategoryMask, U32(16)}, {kSize, U32(1)}}) +
         ItemWith("Tank4", {{kCategoryMask, U32(1024)},
                            {kClass, U32(1)},
                            {kSize, U32(3)},
                            {kHealthBlock, Record(12, {{0, F32(20.0f)}})},
                            {kFuelCapacity, Record(4, {{0, F32(4.0f)}})}}) +
         ItemWith("Paint", {{kCategoryMask, U32(1u << 27)}}) + ItemWith("DriveA", {{kCategoryMask, U32(256)}}) +
         ItemWith("DriveB", {{kCategoryMask, U32(256)}}) +
         ItemWith("Turret", {{kCategoryMask, U32(64)},
                             {kClass, U32(1)},
                             {kSize, U32(2)},
                             {kPowerBlock, Record(kPowerBlockBytes, {{kPowerBaseDraw, F32(0.75f)}})},
                             {kHardpointRecord, Record(WeaponLayout::kHardpointRecordBytes, {})},
                             {kWeaponRecord, WeaponRecord({{WeaponLayout::kDefaultWeaponMode, U32(2)},
                                                           {WeaponLayout::kHeatPerShot, F32(5.0f)},
                                                           {WeaponLayout::kClipSize, U32(12)},
                                                           {WeaponLayout::kDefaultAmmunition, "<Text>Slugs</Text>"},
                                                           {WeaponLayout::kUsesAmmunition, U16(1)}})}}) +
         ItemWith("Probe", {{kCategoryMask, U32(64)},
                            {kSize, U32(1)},
                            {kPowerBlock, Record(kPowerBlockBytes, {{kPowerBaseDraw, F32(0.25f)}})},
                            {kHardpointRecord, Record(WeaponLayout::kHardpointRecordBytes,
                                                      {{WeaponLayout::kHardpointKindBits, U32(0x400)},
                                                       {WeaponLayout::kHardpointDeviceRecord,
                                                        Record(WeaponLayout::kScannerRecordBytes,
                                                               {{WeaponLayout::kScannerRange, F32(3000.0f)},
                                                                {WeaponLayout::kScannerScanTime, F32(10.0f)}})}})}}) +
         ItemWith("Patch", {{kCategoryMask, U32(1u << 24)},
                            {kSize, U32(1)},
                            {kFurtherModuleRecord,
                             Record(24, {{0, F32(0.5f)}, {4, F32(4.0f)}, {8, U32(7)}, {20, "<Text>Slugs</Text>"}})}}) +
         refinery;
}

// A paint job and a decal with their livery records (the scheme's own
// name, the livery item's, the product's).
std::string LiveryItems() {
  const auto livery = [](const char* name, uint32_t low, uint32_t high, const char* scheme, const char* item) {
    return items_test::Item(name, nullptr) +
           module_items_test::Fittable(
               name, {{ModuleItemLayout::kCategoryMask, "<U32>" + std::to_string(low) + "</U32>"},
                      {ModuleItemLayout::kCategoryMask + 4, "<U32>" + std::to_string(high) + "</U32>"},
                      {ModuleItemLayout::kLiveryRecord, std::string("<Block><Text>") + scheme + "</Text><Text>" + item +
                                                            "</Text><Text>SKU</Text></Block>"}});
  };
  return livery("Blue", 1u << 27, 0, "Police", "PaintJob_Ship") + livery("Star", 0, 2, "Nose", "Decal_Star");
}

// A module object with a magazine and a store as a weapon has them (the
// clip -5 until set; the store's first slot holds -5 until set, its second
// 9 of 20) and its excess value (7 until set).
class OutfittingMagazine final : public ComponentBase, public IMagazine, public IAmmoStore, public IModule {
 public:
  OutfittingMagazine(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IMagazine>(registry, this, clearing);
    RegisterInterface<IAmmoStore>(registry, this, clearing);
    RegisterInterface<IModule>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  uint64_t GetUserValue() const override { return excess; }
  void SetUserValue(uint64_t value) override { excess = value; }
  uint64_t excess = 7;
  int32_t RoundsLoaded() const override { return clip; }
  int32_t ClipSize() const override { return 0; }
  void Reload() override {}
  void SetStartLoaded(bool) override {}
  void SetRounds(int32_t rounds) override { clip = rounds; }
  uint32_t SlotCount() const override { return 2; }
  uint32_t TakeRounds(uint32_t, uint32_t) override { return 0; }
  void AddRounds(uint32_t slot, uint32_t n) override {
    if (slot == 0) reserve = static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(reserve) + n, kCapacity));
    if (slot == 1) secondBank = std::min<uint32_t>(secondBank + n, 20);
  }
  ItemHandle GetAmmoItem(uint32_t) const override { return ItemHandle(); }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t slot) const override {
    return slot == 0 ? static_cast<uint32_t>(reserve) : slot == 1 ? secondBank : 0;
  }
  uint32_t GetCapacity(uint32_t slot) const override { return slot == 0 ? kCapacity : slot == 1 ? 20 : 0; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t slot) override {
    if (slot == 0) reserve = 0;
    if (slot == 1) secondBank = 0;
  }
  void FillSlot(uint32_t) override {}
  uint32_t TotalRounds() const override { return static_cast<uint32_t>(reserve) + secondBank; }
  static constexpr uint32_t kCapacity = 1000;
  int32_t clip = -5;
  int32_t reserve = -5;
  uint32_t secondBank = 9;
};

class OutfittingTest : public LiveStationWorld {
 protected:
  void SetUp() override {
    gShipOffersDefence = true;
    ASSERT_NO_FATAL_FAILURE(
        SetUpWorld(items_test::Pack(Module("Laser", 2, 64) + Module("Cannon", 3, 64) + Module("Cargo", 1, 0) +
                                    Weapons() + DetailItems() + LiveryItems() + Module("Core", 1, kCoreCategories)),
                   OutfittingInteraction::kMovie, UIMethodLists::kOutfitting));
    definitions.Add("DialogBox");
    loader.log.members.insert("SetData");
    owner.Add<IUserInterface>(ui.get());
    type_ = std::make_unique<ActivityType<OutfittingInteraction>>(OutfittingInteraction::kClassName,
                                                                  StationInteraction::kPoolElements);
    laserModule_ = factory_->CreateFromPrototype(*prototypes_[2], true, GameObjectHandle());
    cargoModule_ = factory_->CreateFromPrototype(*prototypes_[2], true, GameObjectHandle());
    for (const GameObjectHandle& h : {laserModule_, cargoModule_}) GameObject::FromHandle(h)->GoLive();
    for (int i = 0; i < 20 && !(laserModule_.IsLive() && cargoModule_.IsLive()); ++i) system_->RunPass(0.016f);
    ASSERT_TRUE(laserModule_.IsLive() && cargoModule_.IsLive());
    shipPart_->slots = {
        {"Hardpoint1", kHardpointMask, items->FindItem("Laser"), laserModule_, {"Laser", "Cannon"}},
        {"Hardpoint2", kHardpointMask, ItemHandle(), GameObjectHandle(), {"Laser", "Cannon"}},
        {"Slot01", 0, items->FindItem("Cargo"), cargoModule_, {"Cargo"}},
    };
  }
  void TearDown() override {
    Close();
    type_.reset();
    laserModule_ = cargoModule_ = GameObjectHandle();
    LiveStationWorld::TearDown();
    gShipOffersDefence = false;
    gShipOffersHold = true;
  }
  void Close() {
    if (shop_ == nullptr) return;
    shop_->StopAll();
    shop_->Destroy();
    shop_ = nullptr;
    Step();
  }
  void Reply(const char* path, const std::string& body, int status = 200) {
    webapi_standin::ScriptedReply reply;
    reply.body = body;
    reply.status = status;
    server_->Script(path, reply);
  }
  void Open(uint32_t period = kListPeriod) {
    // Five bands; top integrity 100, heat efficiency 1, armour
    // penetration 1 and thermal load 10.
    const std::vector<uint32_t> words = {data->StateOffset(1),
                                         0,
                                         data->StateOffset(3),
                                         0,
                                         period,
                                         5,
                                         std::bit_cast<uint32_t>(100.0f),
                                         std::bit_cast<uint32_t>(1.0f),
                                         std::bit_cast<uint32_t>(1.0f),
                                         std::bit_cast<uint32_t>(10.0f)};
    shop_ = static_cast<OutfittingInteraction*>(
        type_->Create(&owner, data->Block(type_->ClassKey(), words), static_cast<uint32_t>(words.size() + 1)));
    ASSERT_NE(shop_, nullptr);
    ASSERT_TRUE(WaitReady(shop_));
    shop_->StartAll();
    Settle();
  }
  // Until the request in flight has been answered.
  void Settle() {
    EXPECT_TRUE(WaitUntil([&] {
      Step();
      return !shop_->HasRequest();
    }));
  }
  // The calls of a method of the screen (or another movie) since the last
  // look.
  std::vector<std::string> Calls(const char* method, const char* movie = OutfittingInteraction::kMovie) {
    Step();
    std::vector<std::string> out;
    for (std::string& call : loader.log.TakeTrees()) {
      if (call.rfind(std::string(movie) + "." + method + "(", 0) == 0) out.push_back(std::move(call));
    }
    return out;
  }
  uint32_t Key(const char* name) { return items->FindItem(name).GetNameHash(); }

  std::unique_ptr<ActivityType<OutfittingInteraction>> type_;
  OutfittingInteraction* shop_ = nullptr;
  GameObjectHandle laserModule_, cargoModule_;
};

// The same ship without a hold.
class OutfittingWithoutHoldTest : public OutfittingTest {
 protected:
  void SetUp() override {
    gShipOffersHold = false;
    OutfittingTest::SetUp();
  }
};

TEST_F(OutfittingWithoutHoldTest, TheScreenWaitsForTheHoldAloneAndChecksNothingAfterIt) {
  shop_ = static_cast<OutfittingInteraction*>(
      type_->Create(&owner, data->Block(type_->ClassKey(), {data->StateOffset(1), 0, 0, 0, kListPeriod}), 6));
  ASSERT_NE(shop_, nullptr);
  ReadinessReporter reasons(true);
  EXPECT_FALSE(shop_->IsReadyToStart(reasons));
  EXPECT_EQ(std::string(reasons.Text().Text()), "Waiting for interface ICargoContainer that isn't bound");
  shop_->Destroy();
  shop_ = nullptr;
}

TEST_F(OutfittingTest, OpeningShowsTheWalletAndAsksForTheModuleList) {
  Reply(kListPath, kListReply);
  Open();
  const std::vector<std::string> opened = loader.log.TakeTrees();
  EXPECT_TRUE(Has(opened, "ShipyardMenu.SetWalletBalance(1000)"));
  EXPECT_TRUE(Has(opened, "ShipyardMenu.Show()"));
  EXPECT_EQ(sounds_.events.front(), "voice 5 open");
  const auto lists = Sent(kListPath);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].fields.at("cmdrId"), "42");
  EXPECT_EQ(lists[0].fields.at("marketId"), std::to_string(station_.GetId()));
  // The reply: the store list, the loadout record and the hardpoint page.
  EXPECT_EQ(shop_->Store().Entries().size(), 3u);
  ASSERT_NE(shop_->Loadout().Entries(), nullptr);
  EXPECT_EQ(shop_->Loadout().Entries()->Count(), 3u);
  std::string loadout;
  for (const std::string& call : opened) {
    if (call.rfind("ShipyardMenu.SetShipLoadout(", 0) == 0) loadout = call;
  }
  EXPECT_NE(loadout.find("moduleSlotId: 0"), std::string::npos) << loadout;
  EXPECT_NE(loadout.find("moduleSlotId: 1"), std::string::npos) << loadout;
  EXPECT_EQ(loadout.find("moduleSlotId: 2"), std::string::npos) << loadout;
  EXPECT_NE(loadout.find("sellPrice: 900"), std::string::npos) << loadout;
  // Each slot by its name's token; the empty one without an item.
  EXPECT_NE(loadout.find("moduleSlotName: \"$Hardpoint1;\""), std::string::npos) << loadout;
  EXPECT_NE(loadout.find("moduleSlotId: 1u, moduleSlotName: \"$Hardpoint2;\", moduleSlotSize: 0u, hasInstalled: "
                         "false, itemId: 4294967295u, sellPrice: 0, item: undefined"),
            std::string::npos)
      << loadout;
  // The next list waits for the period; a period of 0 asks again at once.
  EXPECT_GT(shop_->ListTimer(), 0.0f);
  EXPECT_LE(shop_->ListTimer(), static_cast<float>(kListPeriod));
  Close();
  Reply(kListPath, kListReply);
  Reply(kListPath, kListReply);
  Open(0);
  EXPECT_TRUE(WaitUntil([&] {
    Step();
    return Sent(kListPath).size() >= 3;
  }));
}

TEST_F(OutfittingTest, BuyingOverTheFittedModuleChargesTheDifferenceAndReplacesIt) {
  Reply(kListPath, kListReply);
  Open();
  shop_->ChooseSlot(0);
  ASSERT_EQ(Calls("SetInventory").size(), 1u);
  Reply(kTradePath, kListReply);
  shop_->BuyItem(Key("Cannon"), 0);
  EXPECT_EQ(shop_->SelectedSlot(), -1);
  Settle();
  const auto trades = Sent(kTradePath);
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].fields.at("marketId"), std::to_string(station_.GetId()));
  EXPECT_EQ(trades[0].fields.at("moduleId"), "21");
  EXPECT_EQ(trades[0].fields.at("transactionType"), "buy");
  EXPECT_EQ(trades[0].fields.at("unitPrice"), "1500");
  EXPECT_EQ(trades[0].fields.at("slotName"), "Hardpoint1");
  // 1500 less the laser's 900.
  EXPECT_EQ(commander_->changes, std::vector<int64_t>{-600});
  EXPECT_EQ(commander_->credits, 400);
  EXPECT_EQ(shipPart_->rackCalls, (std::vector<std::string>{"remove 0", "replace 0 Cannon"}));
  EXPECT_TRUE(Has(sounds_.events, "Buy_b_TradeCargo"));
  EXPECT_EQ(shop_->LastKind(), static_cast<uint32_t>(OutfittingInteraction::kBought));
  EXPECT_EQ(shop_->LastBoughtCategory(), kHardpointMask);
  EXPECT_EQ(Calls("SetWalletBalance"), std::vector<std::string>{"ShipyardMenu.SetWalletBalance(400)"});

  // The rack's change reports the purchase once.
  ASSERT_NE(shipPart_->listener, nullptr);
  shipPart_->listener->OnModulesChanged();
  EXPECT_EQ(Calls("UpdateNotify"), std::vector<std::string>{"ShipyardMenu.UpdateNotify(0u)"});
  EXPECT_EQ(shop_->LastKind(), static_cast<uint32_t>(OutfittingInteraction::kNone));
  EXPECT_EQ(shop_->LastBoughtCategory(), 0u);
  shipPart_->listener->OnModulesChanged();
  EXPECT_TRUE(Calls("UpdateNotify").empty());
}

TEST_F(OutfittingTest, SellingCreditsTheSlotsSalePriceAndTheReplysCreditsWin) {
  Reply(kListPath, kListReply);
  Open();
  Reply(kTradePath, std::string(kListReply).insert(7, "<credits>1234</credits>"));
  shop_->SellSlot(2);
  Settle();
  const auto trades = Sent(kTradePath);
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].fields.at("moduleId"), "72");
  EXPECT_EQ(trades[0].fields.at("transactionType"), "sell");
  EXPECT_EQ(trades[0].fields.at("unitPrice"), "100");
  EXPECT_EQ(trades[0].fields.at("slotName"), "Slot01");
  EXPECT_EQ(commander_->changes, std::vector<int64_t>{100});
  EXPECT_EQ(commander_->credits, 1234);
  EXPECT_EQ(shipPart_->rackCalls, std::vector<std::string>{"remove 2"});
  EXPECT_TRUE(Has(sounds_.events, "Sell_b_TradeCargo"));
  EXPECT_EQ(shop_->LastKind(), static_cast<uint32_t>(OutfittingInteraction::kSold));
  // An empty slot has nothing to sell.
  shop_->SellSlot(1);
  EXPECT_FALSE(shop_->HasRequest());
}

// A module object of a given item.
class OutfittingItemModule final : public ComponentBase, public IModule {
 public:
  OutfittingItemModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item; }
  uint64_t GetUserValue() const override { return 0; }
  void SetUserValue(uint64_t) override {}
  ItemHandle item;
};

// A slot closed to fitting offers nothing; a fixed module may still be
// replaced and moved but not sold (the ship's other module is every kind
// it needs, so the laser may go); a trade the server still confirms for a
// closed slot leaves its module to the server while the wallet follows
// the reply.
// The ship's module list holds the laser and a module of every kind the
// ship needs.
class OutfittingCoreTest : public OutfittingTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OutfittingTest::SetUp());
    const char byte = 0;
    corePrototype_ = std::make_unique<ObjectPrototype>("OutfittingItemModule");
    ASSERT_TRUE(corePrototype_->AddComponent("OutfittingItemModule", &byte, 1));
    core_ = factory_->CreateFromPrototype(*corePrototype_, true, GameObjectHandle());
    static_cast<OutfittingItemModule*>(core_.GetInterfacePlain<IModule>())->item = items->FindItem("Core");
    GameObject::FromHandle(core_)->GoLive();
    for (int i = 0; i < 20 && !core_.IsLive(); ++i) system_->RunPass(0.016f);
    ASSERT_TRUE(core_.IsLive());
    shipPart_->modules = {laserModule_, core_};
  }
  void TearDown() override {
    Close();
    shipPart_->modules.clear();
    core_ = GameObjectHandle();
    OutfittingTest::TearDown();
    corePrototype_.reset();
  }
  ComponentType<OutfittingItemModule> coreType_{"OutfittingItemModule", 2};
  std::unique_ptr<ObjectPrototype> corePrototype_;
  GameObjectHandle core_;
};

TEST_F(OutfittingCoreTest, AClosedSlotOffersNothingAndAFixedModuleIsNotForSale) {
  Reply(kListPath, kListReply);
  Open();
  const struct {
    bool closed, fixed;
    const char* options;
  } cases[] = {
      {false, false, "canEquip: true, canSell: true, canSwap: true"},
      {false, true, "canEquip: true, canSell: false, canSwap: true"},
      {true, false, "canEquip: false, canSell: false, canSwap: false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    shipPart_->slots[0].closed = c.closed;
    shipPart_->slots[0].fixed = c.fixed;
    shop_->SendSlotOptions(0);
    const std::vector<std::string> options = Calls("SetModuleSelectedData");
    ASSERT_EQ(options.size(), 1u);
    EXPECT_NE(options[0].find(c.options), std::string::npos) << options[0];
  }
  Reply(kTradePath, kListReply);
  shop_->BuyItem(Key("Cannon"), 0);
  Settle();
  EXPECT_EQ(Sent(kTradePath).size(), 1u);
  EXPECT_TRUE(shipPart_->rackCalls.empty());
  EXPECT_EQ(commander_->changes, std::vector<int64_t>{-600});
}

TEST_F(OutfittingTest, ASwapIntoAnEmptySlotSendsNoModuleForTheSource) {
  Reply(kListPath, kListReply);
  Open();
  Reply(kSwapPath, kListReply);
  shop_->Swap(1, 0);
  Settle();
  const auto swaps = Sent(kSwapPath);
  ASSERT_EQ(swaps.size(), 1u);
  EXPECT_EQ(swaps[0].fields.at("sourceSlot"), "Hardpoint1");
  EXPECT_EQ(swaps[0].fields.at("destSlot"), "Hardpoint2");
  EXPECT_EQ(swaps[0].fields.at("finalSrcModuleId"), "0");
  EXPECT_EQ(swaps[0].fields.at("finalDestModuleId"), "20");
  EXPECT_EQ(shipPart_->rackCalls, (std::vector<std::string>{"remove 0", "remove 1", "replace 1 Laser"}));
  EXPECT_TRUE(Has(sounds_.events, "Buy_b_TradeCargo"));
  EXPECT_EQ(shop_->LastKind(), static_cast<uint32_t>(OutfittingInteraction::kSwapped));
  EXPECT_TRUE(commander_->changes.empty());
}

TEST_F(OutfittingTest, SlotOptionsAndSwapPartners) {
  Reply(kListPath, kListReply);
  Open();
  const struct {
    uint32_t slot;
    const char* partners;
    bool canSwap;
  } cases[] = {
      {0, "[1u]", true},  // the laser fits the empty second hardpoint
      {1, "[]", false},   // nothing to move
      {2, "[]", false},   // the rack fits no other slot
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    shop_->SendSwapPartners(c.slot);
    EXPECT_EQ(Calls("SetModuleSwapData"),
              std::vector<std::string>{std::string("ShipyardMenu.SetModuleSwapData(") + c.partners + ")"});
    shop_->SendSlotOptions(c.slot);
    const std::vector<std::string> options = Calls("SetModuleSelectedData");
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].rfind("ShipyardMenu.SetModuleSelectedData({moduleId: " + std::to_string(c.slot) +
                                   "u, canEquip: true, canSell: ",
                               0),
              0u)
        << options[0];
    EXPECT_NE(options[0].find(std::string("canSwap: ") + (c.canSwap ? "true" : "false")), std::string::npos)
        << options[0];
    // An empty slot can never be sold.
    if (c.slot == 1) {
      EXPECT_NE(options[0].find("canSell: false"), std::string::npos) << options[0];
    }
  }
}

TEST_F(OutfittingTest, LoadoutPagesAndModuleChangesWaitForTheRack) {
  Reply(kListPath, kListReply);
  Open();
  Calls("SetShipLoadout");
  // Page 5 is no page: the page stays and the loadout is sent again.
  shop_->RequestLoadout(1);
  shop_->RequestLoadout(5);
  EXPECT_EQ(shop_->GetPage(), static_cast<uint32_t>(OutfittingInteraction::kInternals));
  const std::vector<std::string> internals = Calls("SetShipLoadout");
  ASSERT_EQ(internals.size(), 2u);
  EXPECT_NE(internals[1].find("moduleSlotId: 2"), std::string::npos) << internals[1];
  EXPECT_EQ(internals[1].find("moduleSlotId: 0"), std::string::npos) << internals[1];
  // The livery page's slots are built as the module pages' are: a fitted
  // paint job shows its item, an empty decal slot none.
  GameObjectHandle paintModule = factory_->CreateFromPrototype(*prototypes_[2], true, GameObjectHandle());
  GameObject::FromHandle(paintModule)->GoLive();
  for (int i = 0; i < 20 && !paintModule.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_TRUE(paintModule.IsLive());
  shipPart_->slots.push_back({"PaintJob", 1ull << 27, items->FindItem("Paint"), paintModule, {"Paint"}});
  shipPart_->slots.push_back({"Decal1", 1ull << 33, ItemHandle(), GameObjectHandle(), {}});
  shop_->RequestLivery();
  const std::vector<std::string> livery = Calls("SetShipLivery");
  ASSERT_EQ(livery.size(), 1u);
  EXPECT_EQ(livery[0].rfind("ShipyardMenu.SetShipLivery({liveryData: [{moduleSlotId: 3u, moduleSlotName: "
                            "\"$PaintJob;\", moduleSlotSize: 0u, hasInstalled: true, itemId: " +
                                std::to_string(Key("Paint")) + "u, sellPrice: 0, item: {longName: \"$Paint_longname;\"",
                            0),
            0u)
      << livery[0];
  EXPECT_NE(livery[0].find("{moduleSlotId: 4u, moduleSlotName: \"$Decal1;\", moduleSlotSize: 0u, hasInstalled: "
                           "false, itemId: 4294967295u, sellPrice: 0, item: undefined, shopHasItems: false}"),
            std::string::npos)
      << livery[0];
  shipPart_->slots.resize(3);

  // A purchase whose reply comes while the rack still changes modules:
  // no loadout, and the change reports nothing until the rack settles.
  shop_->RequestLoadout(0);
  Calls("SetShipLoadout");
  shipPart_->settled = false;
  Reply(kTradePath, kListReply);
  shop_->BuyItem(Key("Cannon"), 1);
  Settle();
  EXPECT_TRUE(Calls("SetShipLoadout").empty());
  shipPart_->listener->OnModulesChanged();
  EXPECT_TRUE(Calls("UpdateNotify").empty());
  shipPart_->settled = true;
  shipPart_->listener->OnModulesChanged();
  EXPECT_EQ(Calls("UpdateNotify"), std::vector<std::string>{"ShipyardMenu.UpdateNotify(0u)"});
}

// Each module change holds the rack (Hardpoint1 the laser, Hardpoint2
// empty, Slot01 the cargo rack) to the last reply's record of the fitted
// modules; a record it does not hold is the disconnect "Outfit" (2).
TEST_F(OutfittingTest, AModuleChangeHoldsTheRackToTheLastRecordOfTheFittedModules) {
  const auto ship = [](const std::string& modules) {
    return "<reply><modules/><ship><modules>" + modules + "</modules></ship></reply>";
  };
  const std::string laser = "<Hardpoint1><module><name>Laser</name><id>70</id><value>900</value></module></Hardpoint1>";
  const std::string cargo = "<Slot01><module><name>cargo</name><id>72</id><value>100</value></module></Slot01>";
  const struct {
    const char* name;
    std::string reply;
    int status;
    bool hardpoint2Required;
    std::vector<std::string> reports;
  } cases[] = {
      {"the rack's own, an item's name in another case", ship(laser + "<Hardpoint2/>" + cargo), 200, true, {}},
      {"a slot the rack has not", ship(laser + "<Hardpoint2/><Hardpoint9/>" + cargo), 200, false, {"Outfit (2)"}},
      {"another item in a slot",
       ship("<Hardpoint1><module><name>Cannon</name><id>71</id><value>1</value></module>"
            "</Hardpoint1>" +
            cargo),
       200,
       false,
       {"Outfit (2)"}},
      {"a module in the empty slot",
       ship(laser + "<Hardpoint2><module><name>Laser</name><id>70</id><value>9</value></module></Hardpoint2>" + cargo),
       200,
       false,
       {"Outfit (2)"}},
      {"a fitted slot recorded empty", ship("<Hardpoint1/>" + cargo), 200, false, {"Outfit (2)"}},
      {"a slot without a default left out", ship(laser + cargo), 200, true, {"Outfit (2)"}},
      {"no record yet", "<reply/>", 404, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shipPart_->slots[1].flags = c.hardpoint2Required ? ModuleSlotDefinition::kNoDefaultModule : 0u;
    Reply(kListPath, c.reply, c.status);
    Open();
    flow_.reports.clear();
    Calls("SetShipLoadout");
    ASSERT_NE(shipPart_->listener, nullptr);
    shipPart_->listener->OnModulesChanged();
    EXPECT_EQ(flow_.reports, c.reports);
    // The loadout goes to the screen either way.
    EXPECT_EQ(Calls("SetShipLoadout").size(), 1u);
    Close();
  }
}

TEST_F(OutfittingTest, FailedRequestsPlayTheFailureAndOnlyTradesTheServerFailedAreReported) {
  const struct {
    const char* name;
    bool trade;
    int status;
    std::vector<std::string> reports;
    bool dialog;
  } cases[] = {
      {"trade 503", true, 503, {"Outfit (5)"}, false},
      {"trade 404", true, 404, {}, true},
      {"list 503", false, 503, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    flow_.reports.clear();
    sounds_.events.clear();
    if (c.trade) {
      Reply(kListPath, kListReply);
      Open();
      Reply(kTradePath, "<reply/>", c.status);
      shop_->SellSlot(0);
    } else {
      Reply(kListPath, "<reply/>", c.status);
      Open();
    }
    Settle();
    EXPECT_TRUE(Has(sounds_.events, "Fail_b_TradeCargo"));
    EXPECT_EQ(flow_.reports, c.reports);
    EXPECT_EQ(shop_->IsDialogOpen(), c.dialog);
    EXPECT_TRUE(shipPart_->rackCalls.empty());
    EXPECT_EQ(commander_->credits, 1000);
    Close();
  }
}

TEST_F(OutfittingTest, ADialogShowsTheErrorAndItsButtonLeavesTheScreen) {
  Reply(kListPath, kListReply);
  Open();
  Reply(kTradePath, "<reply/>", 404);
  shop_->SellSlot(0);
  Settle();
  std::vector<std::string> shown;
  EXPECT_TRUE(WaitUntil([&] {
    for (std::string& call : Calls("SetData", "DialogBox")) shown.push_back(call);
    return !shown.empty();
  }));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("DialogBox.SetData({title: \"$DIALOG_Server_Error_Title;\", dialog: "
                           "\"$DIALOG_Server_Error_Text;\n(404)\"",
                           0),
            0u)
      << shown[0];
  EXPECT_NE(shown[0].find("label: \"$DIALOG_OK;\""), std::string::npos) << shown[0];
  EXPECT_TRUE(machine.went.empty());
  shop_->AcknowledgeDialog();
  Step();
  EXPECT_FALSE(shop_->IsDialogOpen());
  ASSERT_FALSE(machine.went.empty());
  EXPECT_EQ(machine.went.back(), data->State(1));

  // An item that does not fit its slot asks nothing of the server.
  shop_->BuyItem(Key("Laser"), 2);
  EXPECT_TRUE(shop_->IsDialogOpen());
  EXPECT_FALSE(shop_->HasRequest());
  std::vector<std::string> refused;
  EXPECT_TRUE(WaitUntil([&] {
    for (std::string& call : Calls("SetData", "DialogBox")) refused.push_back(call);
    return !refused.empty();
  }));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("title: \"$OUTFITTINGSTORE_error_equipping_item;\", dialog: "
                            "\"$OUTFITTINGSTORE_error_equipping_item;\""),
            std::string::npos)
      << refused[0];
}

TEST_F(OutfittingTest, SlotsAndItemsTheRackDoesNotHaveDoNothing) {
  Reply(kListPath, kListReply);
  Open();
  Calls("SetInventory");
  shop_->ChooseSlot(0);
  shop_->ChooseSlot(3);
  EXPECT_EQ(shop_->SelectedSlot(), 0);
  EXPECT_EQ(Calls("SetInventory").size(), 1u);
  shop_->BuyItem(Key("Cannon"), 3);
  shop_->BuyItem(12345u, 0);        // no such item
  shop_->BuyItem(Key("Laser"), 2);  // does not fit the rack's slot
  shop_->SellSlot(3);
  shop_->Swap(3, 0);
  shop_->Swap(0, 0);
  shop_->FocusSlot(3);
  shop_->SendSlotOptions(3);
  shop_->SendSwapPartners(3);
  EXPECT_FALSE(shop_->HasRequest());
  Step();
  EXPECT_TRUE(Sent(kTradePath).empty());
  EXPECT_TRUE(Sent(kSwapPath).empty());
  EXPECT_EQ(shop_->FocusedSlot(), -1);
  EXPECT_TRUE(Calls("SetModuleSelectedData").empty());
  EXPECT_TRUE(shipPart_->rackCalls.empty());
}

// A decal module that counts the times it is asked to put its look back.
class OutfittingDecalModule final : public ComponentBase, public ILiveryReapply {
 public:
  OutfittingDecalModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILiveryReapply>(registry, this, clearing);
  }
  void Reapply() override { ++reapplied; }
  int reapplied = 0;
};

// The ship offers its livery; a paint slot and three decal slots (a mixed
// one between), the second decal slot fitted.
class OutfittingLiveryTest : public OutfittingTest {
 protected:
  void SetUp() override {
    gShipOffersLivery = true;
    ASSERT_NO_FATAL_FAILURE(OutfittingTest::SetUp());
    const char byte = 0;
    decalPrototype_ = std::make_unique<ObjectPrototype>("OutfittingDecalModule");
    ASSERT_TRUE(decalPrototype_->AddComponent("OutfittingDecalModule", &byte, 1));
    decal_ = factory_->CreateFromPrototype(*decalPrototype_, true, GameObjectHandle());
    GameObject::FromHandle(decal_)->GoLive();
    for (int i = 0; i < 20 && !decal_.IsLive(); ++i) system_->RunPass(0.016f);
    ASSERT_TRUE(decal_.IsLive());
    const uint64_t decal = 1ull << 33;
    shipPart_->slots.push_back({"PaintJob", 1ull << 27, ItemHandle(), GameObjectHandle(), {"Blue"}});  // 3
    shipPart_->slots.push_back({"Decal1", decal, ItemHandle(), GameObjectHandle(), {"Star"}});         // 4
    shipPart_->slots.push_back({"Mixed", decal | 1ull << 27, ItemHandle(), GameObjectHandle(), {}});   // 5
    shipPart_->slots.push_back({"Decal2", decal, items->FindItem("Star"), decal_, {"Star"}});          // 6
    shipPart_->slots.push_back({"Decal3", decal, ItemHandle(), GameObjectHandle(), {"Star"}});         // 7
  }
  void TearDown() override {
    Close();
    decal_ = GameObjectHandle();
    OutfittingTest::TearDown();
    decalPrototype_.reset();
    gShipOffersLivery = false;
  }
  std::vector<std::string> Livery() {
    std::vector<std::string> out;
    out.swap(shipPart_->livery.calls);
    return out;
  }
  void Focused(uint32_t item) {
    UIRef<UIValueArray> arguments = UIValueArray::Create();
    arguments->Append(UIValue::MakeUInt(item));
    Event(shop_->Movie(), "SetItemFocused", arguments);
  }
  ComponentType<OutfittingDecalModule> decalType_{"OutfittingDecalModule", 2};
  std::unique_ptr<ObjectPrototype> decalPrototype_;
  GameObjectHandle decal_;
};

TEST_F(OutfittingLiveryTest, AFocusedLiveryItemIsShownOnTheShipAndSteppingBackPutsTheFittedLiveryBack) {
  Reply(kListPath, kListReply);
  Open();
  sounds_.events.clear();
  // A paint job goes on the ship's paint; nothing is said.
  Focused(Key("Blue"));
  EXPECT_EQ(Livery(), std::vector<std::string>{"paint Police PaintJob_Ship"});
  // A decal goes on the focused slot's place, counted over the pure decal
  // slots before it as the fitted module counts its own.
  const struct {
    int32_t focus;
    const char* call;
  } decals[] = {{-1, "decal 0 Nose Decal_Star"},
                {4, "decal 0 Nose Decal_Star"},
                {6, "decal 1 Nose Decal_Star"},
                {7, "decal 2 Nose Decal_Star"}};
  for (const auto& d : decals) {
    SCOPED_TRACE(d.focus);
    if (d.focus >= 0) shop_->FocusSlot(static_cast<uint32_t>(d.focus));
    Focused(Key("Star"));
    EXPECT_EQ(Livery(), std::vector<std::string>{d.call});
    EXPECT_EQ(sounds_.events, std::vector<std::string>{"decal selected"});
    sounds_.events.clear();
  }
  // Neither a paint job nor a decal, a paint job without a livery record,
  // an unknown id: nothing shown.
  for (uint32_t item : {Key("Laser"), Key("Paint"), 0xDEADu}) Focused(item);
  EXPECT_TRUE(Livery().empty());
  EXPECT_TRUE(sounds_.events.empty());

  // Off the livery page stepping back leaves the livery alone.
  shop_->StepBack();
  EXPECT_TRUE(Livery().empty());
  // On it: the empty paint and decal slots clear their previews, the
  // fitted decal module puts its own look back.
  auto* module = static_cast<OutfittingDecalModule*>(decal_.GetInterface<ILiveryReapply>());
  shop_->RequestLivery();
  Event(shop_->Movie(), "SetShopStepBack", nullptr);
  EXPECT_EQ(Livery(), (std::vector<std::string>{"clear paint", "clear decal 0", "clear paint", "clear decal 1",
                                                "clear decal 2"}));
  EXPECT_EQ(module->reapplied, 1);
  EXPECT_EQ(shop_->SelectedSlot(), -1);
}

// Without the ship's livery nothing is shown or cleared, and no decal is
// announced; the fitted module is still asked for its look.
TEST_F(OutfittingTest, WithoutTheShipsLiveryNothingIsPreviewed) {
  Reply(kListPath, kListReply);
  Open();
  sounds_.events.clear();
  shop_->PreviewLivery(Key("Star"));
  EXPECT_TRUE(sounds_.events.empty());
  shop_->RequestLivery();
  shop_->StepBack();
  EXPECT_TRUE(shipPart_->livery.calls.empty());
}

// A module object that writes what outfitting tells it into one log, under
// its name.
std::vector<std::string> gModuleLog;
class OutfittingModule final : public ComponentBase, public IModuleOutfitting {
 public:
  OutfittingModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleOutfitting>(registry, this, clearing);
  }
  void SetOutfitting(bool open) override { gModuleLog.push_back(name + (open ? " on" : " off")); }
  void OnRemovedByPurchase() override { gModuleLog.push_back(name + " removed"); }
  void StartUp(uint32_t mode, float value) override {
    char text[64];
    std::snprintf(text, sizeof(text), " start %u %.9g", mode, value);
    gModuleLog.push_back(name + text);
  }
  std::string name;
};

// The laser's and the cargo rack's objects answer IModuleOutfitting, as
// does every module a replacement makes ("made1", "made2", ...).
class OutfittingModulesTest : public OutfittingTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OutfittingTest::SetUp());
    const char byte = 0;
    modulePrototype_ = std::make_unique<ObjectPrototype>("OutfittingModule");
    ASSERT_TRUE(modulePrototype_->AddComponent("OutfittingModule", &byte, 1));
    shipPart_->slots[0].module = Make("laser");
    shipPart_->slots[2].module = Make("cargo");
    shipPart_->makeModule = [this] { return Make("made" + std::to_string(++made_)); };
    gModuleLog.clear();
  }
  void TearDown() override {
    Close();
    shipPart_->makeModule = nullptr;
    modules_.clear();
    OutfittingTest::TearDown();
    modulePrototype_.reset();
  }
  GameObjectHandle Make(const std::string& name) {
    GameObjectHandle module = factory_->CreateFromPrototype(*modulePrototype_, true, GameObjectHandle());
    static_cast<OutfittingModule*>(module.GetInterfacePlain<IModuleOutfitting>())->name = name;
    GameObject::FromHandle(module)->GoLive();
    for (int i = 0; i < 20 && !module.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(module.IsLive());
    modules_.push_back(module);
    return module;
  }
  static std::vector<std::string> Log() {
    std::vector<std::string> out;
    out.swap(gModuleLog);
    return out;
  }
  ComponentType<OutfittingModule> moduleType_{"OutfittingModule", 8};
  std::unique_ptr<ObjectPrototype> modulePrototype_;
  std::vector<GameObjectHandle> modules_;
  int made_ = 0;
};

TEST_F(OutfittingModulesTest, ModulesAreToldOfTheScreenOfTheirRemovalForAPurchaseAndToStartWhenMade) {
  Reply(kListPath, kListReply);
  Open();
  EXPECT_EQ(Log(), (std::vector<std::string>{"laser on", "cargo on"}));
  // A purchase over the laser: it is told it goes, the new one to start.
  Reply(kTradePath, kListReply);
  shop_->BuyItem(Key("Cannon"), 0);
  Settle();
  EXPECT_EQ(Log(), (std::vector<std::string>{"laser removed", "made1 start 0 0.00999999978"}));
  // A swap with a held destination: both modules are told; the modules
  // the swap makes are not started.
  Reply(kSwapPath, kListReply);
  shop_->Swap(2, 0);
  Settle();
  EXPECT_EQ(Log(), (std::vector<std::string>{"made1 removed", "cargo removed"}));
  // A swap into an empty slot, and a sale: nobody is told of a removal.
  Reply(kSwapPath, kListReply);
  shop_->Swap(1, 0);
  Settle();
  Reply(kTradePath, kListReply);
  shop_->SellSlot(2);
  Settle();
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(shipPart_->rackCalls,
            (std::vector<std::string>{"remove 0", "replace 0 Cannon", "remove 0", "remove 2", "replace 2 Cannon",
                                      "replace 0 Cargo", "remove 0", "remove 1", "replace 1 Cargo", "remove 2"}));
  // The rack's change tells every module again; closing tells them the
  // screen is gone.
  shipPart_->listener->OnModulesChanged();
  EXPECT_EQ(Log(), std::vector<std::string>{"made4 on"});
  Close();
  EXPECT_EQ(Log(), std::vector<std::string>{"made4 off"});
}

// A module camera that records what it is told, in order.
class OutfittingCamera final : public ComponentBase, public IModuleCameraPositioner, public IObjectPlacement {
 public:
  OutfittingCamera(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleCameraPositioner>(registry, this, clearing);
    RegisterInterface<IObjectPlacement>(registry, this, clearing);
  }
  void SetTarget(const GameObjectHandle& ship) override { calls.push_back("target " + std::to_string(ship.GetId())); }
  void SetActive(bool active, const GameObjectHandle& positioner) override {
    calls.push_back(std::string(active ? "on " : "off ") + std::to_string(positioner.GetId()));
  }
  void FocusSlot(uint32_t slot) override { calls.push_back("focus " + std::to_string(slot)); }
  void SetInitialTransform(const GameObjectHandle& object, const oMatrix44&) override {
    calls.push_back("placed " + std::to_string(object.GetId()));
  }
  void Move(const oMatrix44&, float, bool) override {}
  std::vector<std::string> calls;
};

// The owner makes objects by prototype name; the camera's prototype is
// there unless a test takes it away.
class OutfittingCameraTest : public OutfittingTest, public IPrototypeSource {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OutfittingTest::SetUp());
    const char byte = 0;
    cameraPrototype_ = std::make_unique<ObjectPrototype>(IModuleCameraPositioner::kPrototype);
    ASSERT_TRUE(cameraPrototype_->AddComponent("OutfittingCamera", &byte, 1));
    factory_->SetSource(this);
    owner.Add<IPrototypeSpawner>(factory_.get());
  }
  void TearDown() override {
    Close();
    OutfittingTest::TearDown();
    cameraPrototype_.reset();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    return offered_ && name == IModuleCameraPositioner::kPrototype ? cameraPrototype_.get() : nullptr;
  }
  ComponentType<OutfittingCamera> cameraType_{"OutfittingCamera", 2};
  std::unique_ptr<ObjectPrototype> cameraPrototype_;
  bool offered_ = true;
};

TEST_F(OutfittingCameraTest, TheModuleCameraFramesTheFocusedSlotWhileTheScreenIsOpen) {
  Reply(kListPath, kListReply);
  Open();
  const GameObjectHandle camera = shop_->CameraPositioner();
  ASSERT_TRUE(camera.IsSet());
  auto* positioner = static_cast<OutfittingCamera*>(camera.GetInterfacePlain<IModuleCameraPositioner>());
  ASSERT_NE(positioner, nullptr);
  const std::string self = std::to_string(camera.GetId());
  // Placed at the ship, told the ship and turned on with its own handle.
  EXPECT_EQ(positioner->calls,
            (std::vector<std::string>{"placed " + self, "target " + std::to_string(ship_.GetId()), "on " + self}));
  for (int i = 0; i < 20 && !camera.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_TRUE(camera.IsLive());
  positioner->calls.clear();
  // The screen's focus message reaches it; a slot the rack has not does
  // not, and the focus stays.
  UIRef<UIValueArray> arguments = UIValueArray::Create();
  arguments->Append(UIValue::MakeUInt(1));
  Event(shop_->Movie(), "ModuleSlotFocused", arguments);
  shop_->FocusSlot(99);
  EXPECT_EQ(positioner->calls, std::vector<std::string>{"focus 1"});
  EXPECT_EQ(shop_->FocusedSlot(), 1);
  positioner->calls.clear();
  Close();
  EXPECT_EQ(positioner->calls, std::vector<std::string>{"off 0"});
}

TEST_F(OutfittingCameraTest, WithoutTheCamerasPrototypeTheScreenStillOpensAndFocuses) {
  offered_ = false;
  Reply(kListPath, kListReply);
  Open();
  EXPECT_FALSE(shop_->CameraPositioner().IsSet());
  EXPECT_EQ(Calls("Show"), std::vector<std::string>{"ShipyardMenu.Show()"});
  shop_->FocusSlot(1);
  EXPECT_EQ(shop_->FocusedSlot(), 1);
}

// Three more hardpoints, each with a magazine: a gun without a loadout
// entry, a gun whose entry has both figures, a beam whose entry has no
// clip.
class OutfittingAmmunitionTest : public OutfittingTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OutfittingTest::SetUp());
    const char byte = 0;
    magazinePrototype_ = std::make_unique<ObjectPrototype>("OutfittingMagazine");
    ASSERT_TRUE(magazinePrototype_->AddComponent("OutfittingMagazine", &byte, 1));
    for (const char* item : {"Gun", "Gun", "Beam", "Patch"}) {
      const GameObjectHandle module = factory_->CreateFromPrototype(*magazinePrototype_, true, GameObjectHandle());
      GameObject::FromHandle(module)->GoLive();
      magazines_.push_back(module);
      shipPart_->slots.push_back({"Hardpoint" + std::to_string(shipPart_->slots.size() + 1),
                                  kHardpointMask,
                                  items->FindItem(item),
                                  module,
                                  {item}});
    }
    for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
    for (const GameObjectHandle& m : magazines_) ASSERT_TRUE(m.IsLive());
  }
  void TearDown() override {
    Close();
    magazines_.clear();
    OutfittingTest::TearDown();
    magazinePrototype_.reset();
  }
  OutfittingMagazine* Magazine(size_t i) {
    return static_cast<OutfittingMagazine*>(magazines_[i].GetInterface<IMagazine>());
  }
  ComponentType<OutfittingMagazine> magazineType_{"OutfittingMagazine", 4};
  std::unique_ptr<ObjectPrototype> magazinePrototype_;
  std::vector<GameObjectHandle> magazines_;
};

TEST_F(OutfittingAmmunitionTest, ClosingRestoresEachMagazineFromItsEntryOrItsItemData) {
  Reply(kListPath,
        "<reply><modules/><ship><modules>"
        "<hardpoint5><module><name>Gun</name><id>80</id><value>1</value><ammo><clip>2</clip><hopper>3</hopper></ammo>"
        "</module></hardpoint5>"
        "<Hardpoint6><module><name>Beam</name><id>81</id><value>1</value><ammo><hopper>3</hopper></ammo>"
        "</module></Hardpoint6>"
        "</modules></ship></reply>");
  Open();
  Close();
  // The repair module (no entry) takes its clip of 7 and the rounds its
  // ammunition pays for from its repair record.
  const struct { int32_t clip, reserve; } expected[] = {{4, 6}, {2, 3}, {0, 0}, {7, 6}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Magazine(i)->clip, expected[i].clip);
    EXPECT_EQ(Magazine(i)->reserve, expected[i].reserve);
    EXPECT_EQ(Magazine(i)->secondBank, 9u);  // only the first bank is the restored reserve
  }
}

// A module change gives each module of the record its entry's excess
// value (64 bits, 0 when the entry has none); a module without an entry
// keeps its own.
TEST_F(OutfittingAmmunitionTest, AModuleChangeGivesEachRecordedModuleItsExcessValue) {
  Reply(kListPath,
        "<reply><modules/><ship><modules>"
        "<hardpoint4><module><name>Gun</name><id>80</id><value>1</value><excess>5000000000</excess></module>"
        "</hardpoint4>"
        "<Hardpoint5><module><name>Gun</name><id>80</id><value>1</value></module></Hardpoint5>"
        "<Hardpoint9><module><name>Gun</name><id>80</id><value>1</value><excess>3</excess></module></Hardpoint9>"
        "</modules></ship></reply>");
  Open();
  ASSERT_NE(shipPart_->listener, nullptr);
  shipPart_->listener->OnModulesChanged();
  const uint64_t expected[] = {5000000000ull, 0, 7, 7};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Magazine(i)->excess, expected[i]);
  }
}

TEST_F(OutfittingAmmunitionTest, WithoutALoadoutRecordClosingLeavesTheMagazines) {
  Reply(kListPath, "<reply/>", 503);
  Open();
  Close();
  EXPECT_EQ(Magazine(0)->clip, -5);
  EXPECT_EQ(Magazine(0)->reserve, -5);
}

TEST_F(OutfittingTest, ClosingStopsListeningAndDropsTheReplyInFlight) {
  Reply(kListPath, kListReply);
  Open();
  Reply(kTradePath, kListReply);
  shop_->SellSlot(2);
  ASSERT_TRUE(shop_->HasRequest());
  Close();
  EXPECT_EQ(shipPart_->listener, nullptr);
  EXPECT_TRUE(Has(sounds_.events, "voice 5 closed"));
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_TRUE(shipPart_->rackCalls.empty());
  EXPECT_EQ(commander_->credits, 1000);
}

}  // namespace
}  // namespace outfitting_interaction_test

namespace outfitting_interaction_test {
namespace {

// The details of the fitted power plant and of a stronger one against it;
// the ship as it would be with each candidate, and without a module about
// to be sold.
class OutfittingDetailsTest : public OutfittingTest {
 protected:
  void SetUp() override {
    OutfittingTest::SetUp();
    if (HasFatalFailure()) return;
    shipPart_->slots.push_back({"PowerPlant", 512, items->FindItem("PlantA"), cargoModule_, {"PlantA", "PlantB"}});
    shipPart_->slots.push_back({"Spare", 0, ItemHandle(), GameObjectHandle(), {}});
  }
  static constexpr uint32_t kPlant = 3;
  static constexpr uint32_t kSpare = 4;
  // The one call of the method among the screen's calls since the last
  // look (the others are kept for the next).
  std::string Only(const char* method) {
    Step();
    for (std::string& call : loader.log.TakeTrees()) seen_.push_back(std::move(call));
    const std::string prefix = std::string(OutfittingInteraction::kMovie) + "." + method + "(";
    std::vector<std::string> found;
    std::erase_if(seen_, [&](const std::string& call) {
      if (call.rfind(prefix, 0) != 0) return false;
      found.push_back(call);
      return true;
    });
    EXPECT_EQ(found.size(), 1u) << method;
    return found.empty() ? std::string() : found.front();
  }
  std::vector<std::string> seen_;
  // "label=value/benefit" of each row of a details message.
  static std::string Rows(const std::string& call) {
    std::string out;
    for (size_t at = call.find("{label: \""); at != std::string::npos; at = call.find("{label: \"", at + 1)) {
      const size_t labelEnd = call.find('"', at + 9);
      const size_t value = call.find("value: ", labelEnd) + 7;
      const size_t valueEnd = call.find(", type: ", value);
      const size_t benefit = call.find("benefit: ", valueEnd) + 9;
      const size_t benefitEnd = call.find('}', benefit);
      std::string label = call.substr(at + 9, labelEnd - at - 9);
      label = label.substr(std::string("$OutfittingFieldType_").size());
      label.pop_back();  // ';'
      out += (out.empty() ? "" : " ") + label + "=" + call.substr(value, valueEnd - value) + "/" +
             call.substr(benefit, benefitEnd - benefit);
    }
    return out;
  }
  // "kind:value/benefit" of the summary entries that differ from value 0
  // benefit 0.
  static std::string Summary(const std::string& call) {
    std::string out;
    for (size_t at = call.find("{keyField: "); at != std::string::npos; at = call.find("{keyField: ", at + 1)) {
      const size_t kindEnd = call.find("u,", at);
      const size_t value = call.find("value: ", kindEnd) + 7;
      const size_t valueEnd = call.find(", benefit: ", value);
      const size_t benefitEnd = call.find('}', valueEnd);
      const std::string v = call.substr(value, valueEnd - value);
      const std::string b = call.substr(valueEnd + 11, benefitEnd - valueEnd - 11);
      if (v == "0" && b == "0") continue;
      out += (out.empty() ? "" : " ") + call.substr(at + 11, kindEnd - at - 11) + ":" + v + "/" + b;
    }
    return out;
  }
};

TEST_F(OutfittingDetailsTest, TheFittedModulesDetailsAndACandidateComparedWithIt) {
  Reply(kListPath,
        "<reply><modules><module><name>PlantB</name><id>30</id><cost>2500</cost></module></modules></reply>");
  Open();
  Calls("SetShipSelectiveInfo");
  shop_->SendModuleDetails(kPlant);
  const std::string fitted = Only("SetModuleItemDetails");
  // Not on sale here: base price 0.
  EXPECT_NE(fitted.find("basePrice: 0u"), std::string::npos) << fitted;
  // Class 2 is band 6; integrity 35 of 100 in five bands is band 3; heat
  // 0.5 of 1 leaves an efficiency of 0.5, band 2.
  EXPECT_EQ(Rows(fitted),
            "Size=\"$UNIT:#value=4.000000;\"/0 Class=\"$OutfittingBand_6;\"/0 "
            "Mass=\"$MODULE_MASS:#value=0.000000;\"/0 Integrity=\"$OutfittingBand_3;\"/0 Health=1/0 "
            "PowerCapacity=\"$UNIT_DECIMAL:#value=12.000000;\"/0 HeatEfficiency=\"$OutfittingBand_2;\"/0");

  shop_->SendComparison(kPlant, Key("PlantB"));
  const std::string candidate = Only("SetCompareItemDetails");
  EXPECT_NE(candidate.find("basePrice: 2500u"), std::string::npos) << candidate;
  // Higher class, integrity and capacity are better (1); more heat is
  // worse (-2).
  EXPECT_EQ(Rows(candidate),
            "Size=\"$UNIT:#value=4.000000;\"/0 Class=\"$OutfittingBand_5;\"/1 "
            "Mass=\"$MODULE_MASS:#value=0.000000;\"/0 Integrity=\"$OutfittingBand_0;\"/1 Health=1/0 "
            "PowerCapacity=\"$UNIT_DECIMAL:#value=15.000000;\"/1 HeatEfficiency=\"$OutfittingBand_3;\"/-2");
  // The ship with the stronger plant: capacity 15 against 12; the hold's
  // 16 units and the laden mass unchanged.
  EXPECT_EQ(Summary(Only("SetShipSelectiveInfo")), "2:15/1 4:16/0 8:16/0");

  // The fitted plant against itself changes nothing.
  shop_->SendComparison(kPlant, Key("PlantA"));
  EXPECT_EQ(Rows(Only("SetCompareItemDetails")),
            "Size=\"$UNIT:#value=4.000000;\"/0 Class=\"$OutfittingBand_6;\"/0 "
            "Mass=\"$MODULE_MASS:#value=0.000000;\"/0 Integrity=\"$OutfittingBand_3;\"/0 Health=1/0 "
            "PowerCapacity=\"$UNIT_DECIMAL:#value=12.000000;\"/0 HeatEfficiency=\"$OutfittingBand_2;\"/0");
  EXPECT_EQ(Summary(Only("SetShipSelectiveInfo")), "2:12/0 4:16/0 8:16/0");
}

TEST_F(OutfittingDetailsTest, EachKindOfModuleShowsItsOwnRows) {
  Reply(kListPath, kListReply);
  Open();
  const struct {
    const char* item;
    const char* rows;
  } cases[] = {
      {"Rack8", "Size=\"$UNIT:#value=2.000000;\"/0 CargoCapacity=\"$UNIT:#value=8.000000;\"/0"},
      {"Plating", "Mass=\"$MODULE_MASS:#value=0.000000;\"/0"},
      {"Tank4",
       "Size=\"$UNIT:#value=3.000000;\"/0 Class=\"$OutfittingBand_7;\"/0 Integrity=\"$OutfittingBand_4;\"/0 "
       "Health=1/0 FuelCapacity=\"$MASS:#value=4.000000;\"/0"},
      {"Paint", ""},
      // Weapon mode, penetration band (none: band 5), thermal load 5 of
      // 10, the clip and the rounds its ammunition pays for.
      {"Turret",
       "Size=\"$UNIT:#value=2.000000;\"/0 Class=\"$OutfittingBand_7;\"/0 "
       "Mass=\"$MODULE_MASS:#value=0.000000;\"/0 Integrity=\"$OutfittingBand_5;\"/0 Health=1/0 "
       "PowerDraw=\"$UNIT_DECIMAL:#value=0.750000;\"/0 WeaponMode=2/0 ArmourPenetration=\"$OutfittingBand_5;\"/0 "
       "ThermalLoad=0.5/0 AmmoClipSize=\"$UNIT:#value=12.000000;\"/0 AmmoMaximum=\"$UNIT:#value=6.000000;\"/0"},
      // The scanner's range in kilometres.
      {"Probe",
       "Size=\"$UNIT:#value=1.000000;\"/0 Class=\"$OutfittingBand_8;\"/0 "
       "Mass=\"$MODULE_MASS:#value=0.000000;\"/0 Integrity=\"$OutfittingBand_5;\"/0 Health=1/0 "
       "PowerDraw=\"$UNIT_DECIMAL:#value=0.250000;\"/0 ScannerRange=\"$KILOMETERS_DISTANCE:#value=3.000000;\"/0 "
       "ScannerTimeToScan=\"$TIME_LEFT_SECONDS:#seconds=10.000000;\"/0"},
      // Half a unit a second at 4 repair a unit.
      {"Patch",
       "Size=\"$UNIT:#value=1.000000;\"/0 Class=\"$OutfittingBand_8;\"/0 "
       "Mass=\"$MODULE_MASS:#value=0.000000;\"/0 Integrity=\"$OutfittingBand_5;\"/0 Health=1/0 "
       "PowerDraw=\"$UNIT_DECIMAL:#value=0.000000;\"/0 AFMRepairCapacity=\"$UNIT_DECIMAL:#value=2.000000;\"/0"},
      {"Bins",
       "Size=\"$UNIT:#value=1.000000;\"/0 Class=\"$OutfittingBand_8;\"/0 "
       "Mass=\"$MODULE_MASS:#value=0.000000;\"/0 Integrity=\"$OutfittingBand_5;\"/0 Health=1/0 "
       "PowerDraw=\"$UNIT_DECIMAL:#value=0.000000;\"/0 RefineryBins=\"&3\"/0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // Against the empty slot: nothing to compare with.
    shop_->SendComparison(kSpare, Key(c.item));
    EXPECT_EQ(Rows(Only("SetCompareItemDetails")), c.rows);
  }
}

TEST_F(OutfittingDetailsTest, TheShipWithoutTheModuleAboutToBeSoldAndTheShipAlone) {
  Reply(kListPath, kListReply);
  Open();
  shipPart_->slots[2].fitted = items->FindItem("Rack8");
  // Selling the plant takes its capacity; selling the rack its 8 units
  // of capacity and their share of the laden mass.
  const struct {
    uint32_t slot;
    const char* summary;
  } cases[] = {{kPlant, "2:0/-1 4:16/0 8:16/0"}, {2, "2:12/0 4:8/-1 8:8/2"}, {kSpare, "2:12/0 4:16/0 8:16/0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    shop_->PreviewSale(c.slot);
    EXPECT_EQ(Summary(Only("SetShipSelectiveInfo")), c.summary);
  }
  // Cancelling, or stepping back on the module pages: the current figures
  // with no benefits; the livery page sends none.
  shop_->SendShipSummary();
  EXPECT_EQ(Summary(Only("SetShipSelectiveInfo")), "2:12/0 4:16/0 8:16/0");
  shop_->StepBack();
  EXPECT_EQ(Summary(Only("SetShipSelectiveInfo")), "2:12/0 4:16/0 8:16/0");
  shop_->RequestLivery();
  shop_->StepBack();
  EXPECT_TRUE(Calls("SetShipSelectiveInfo").empty());
  // Slots and items the screen does not have send nothing.
  shop_->PreviewSale(9);
  shop_->SendModuleDetails(9);
  shop_->SendModuleDetails(kSpare);
  shop_->SendComparison(9, Key("PlantB"));
  shop_->SendComparison(kPlant, 12345);
  EXPECT_TRUE(Calls("SetShipSelectiveInfo").empty());
  EXPECT_TRUE(Calls("SetModuleItemDetails").empty());
  EXPECT_TRUE(Calls("SetCompareItemDetails").empty());
}

}  // namespace
}  // namespace outfitting_interaction_test

namespace outfitting_interaction_test {
namespace {

// The same ship with its mass registry, fuel manager, power plant and
// drive, a drive fitted in the slot named "FrameShiftDrive".
class OutfittingSummaryTest : public OutfittingDetailsTest {
 protected:
  void SetUp() override {
    gShipOffersFigures = true;
    OutfittingDetailsTest::SetUp();
    if (HasFatalFailure()) return;
    shipPart_->slots.push_back({"FrameShiftDrive", 256, items->FindItem("DriveA"), cargoModule_, {"DriveA", "DriveB"}});
  }
  void TearDown() override {
    OutfittingDetailsTest::TearDown();
    gShipOffersFigures = false;
  }
};

TEST_F(OutfittingSummaryTest, TheShipsFiguresAndTheJumpRangesOfTheWhatIfShip) {
  Reply(kListPath, kListReply);
  Open();
  // The ship's own: draw 3, plant 12, hold 16, fuel 8 of 16, masses 50
  // and 60 + 16 + 16, the drive's three ranges.
  shop_->SendShipSummary();
  EXPECT_EQ(Summary(Only("SetShipSelectiveInfo")),
            "1:3/0 2:12/0 4:16/0 5:8/0 6:16/0 7:50/0 8:92/0 10:116/0 11:7/0 12:132/0");
  EXPECT_TRUE(shipPart_->figures.ranges.empty());
  // Another plant: the ranges through the fitted drive, at the laden mass
  // less the hold (76) with a full tank, the hull and modules (50) with
  // the fuel aboard, and laden (92) with a full tank.
  shop_->SendComparison(kPlant, Key("PlantB"));
  EXPECT_EQ(Summary(Only("SetShipSelectiveInfo")),
            "1:3/0 2:15/1 4:16/0 5:8/0 6:16/0 7:50/0 8:92/0 10:76.16/-1 11:50.08/1 12:92.16/-1");
  EXPECT_EQ(shipPart_->figures.ranges, (std::vector<std::string>{"DriveA 76 16", "DriveA 50 8", "DriveA 92 16"}));
  // A drive as the candidate: its own jump record.
  shipPart_->figures.ranges.clear();
  shop_->SendComparison(5, Key("DriveB"));
  Only("SetShipSelectiveInfo");
  EXPECT_EQ(shipPart_->figures.ranges, (std::vector<std::string>{"DriveB 76 16", "DriveB 50 8", "DriveB 92 16"}));
}

}  // namespace
}  // namespace outfitting_interaction_test
