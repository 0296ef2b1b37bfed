// The stand-in station as the stand-in base data make it, under a location
// with a law registry: its watcher notices what it watches of a ship it
// sees fully and nothing else, its responder and its defence answer an
// assault (the group's target, the aggressor message) but not a shot in
// the zone, and its no-fire zone is 7.5 km. Its service components: the
// station's own flags come out of readiness whether or not the location
// keeps station services, and its three recipe lists are found on it and
// list the stand-in items' recipes of their kind. Its menu's machine is
// made idle, each screen's state holds its class and the record its
// interaction reads, and asked for a screen the machine makes it from that
// record.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_host.h"
#include "engine/objects/generic_param_table.h"
#include "game/factions/faction_module.h"
#include "game/factions/faction_registry.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/law_services.h"
#include "game/interfaces/recipe_lists.h"
#include "game/items/item_database.h"
#include "game/law/law_module.h"
#include "game/law/law_registry_component.h"
#include "game/stationservices/ammo_store_interaction.h"
#include "game/stationservices/cartography_interaction.h"
#include "game/stationservices/fuel_store_interaction.h"
#include "game/stationservices/law_offices.h"
#include "game/stationservices/market_interaction.h"
#include "game/stationservices/missions_interaction.h"
#include "game/stationservices/module_repair_store_interaction.h"
#include "game/stationservices/outfitting_interaction.h"
#include "game/stationservices/recipe_interactions.h"
#include "game/stationservices/services_interaction.h"
#include "game/stationservices/shipyard_interaction.h"
#include "game/stationservices/station_components.h"
#include "game/stationservices/station_services_module.h"
#include "tests/game/gameflow/standin_world.h"

namespace standin_station_test {
namespace {

// The station's sensors, its AI group and its comms, as the station finds
// them past its ancestors.
class StationSurroundings final : public IRadarContacts, public IGroupController, public IStationComms {
 public:
  // Assigning replaces whatever the caller's vector held, and it hands out the list as it stands
  // at the call, so a test can change seen after the station is live.
  void ListContacts(std::vector<GameObjectHandle>& out) const override { out = seen; }
  void ReEvaluateContacts() override {}
  // Full level, 1, goes to the ships in seen and half level to every other object. An unlisted
  // ship is therefore still a contact of sorts, and a watcher has to tell 0.5 from 1 to ignore it.
  float GetContactLevel(const GameObjectHandle& object) const override {
    for (const GameObjectHandle& h : seen) {
      if (h == object) return 1.0f;
    }
    return 0.5f;
  }
  // Nothing fills the set, so the station's group has no members to hand a target to; what it
  // declares hostile is seen through the hostile list instead.
  const GroupMemberSet& GetMembers() const override { return members_; }
  // Keeps every call in order, duplicates included, so comparing the whole list also shows that a
  // target was declared just once.
  void DeclareHostile(const GameObjectHandle& object) override { hostile.push_back(object); }
  // Only the kind and the text are kept: kind 6 with text "$A;" becomes "6 $A;". The object
  // arguments are dropped, so a test cannot tell from messages whom a message was for.
  void SendMessage(const GameObjectHandle&, int32_t kind, const oStringA& text, const GameObjectHandle&) override {
    messages.push_back(std::to_string(kind) + " " + text.Text());
  }
  // Notices leave no trace, so an empty messages list says nothing about them.
  void SendNotice(const GameObjectHandle&, int32_t, const oStringA&, const GameObjectHandle&) override {}

  std::vector<GameObjectHandle> seen;
  std::vector<GameObjectHandle> hostile;
  std::vector<std::string> messages;

 private:
  GroupMemberSet members_;
};

class StandInStationTest : public standin_test::StandInWorld {
 protected:
  // The world comes first because the factory and the global services belong to it. The services
  // are registered before a test spawns a station, since the station looks them up from there, and
  // the law registry is added by its class key, which has to be known by then.
  void SetUp() override {
    StandInWorld::SetUp();
    RegisterCrimeModule();
    RegisterFactionModule();
    factions_.AddResourceFaction(2, oStringA("Vazodo"), oStringA("Vazodo"), true);
    global_.Register(InterfaceIdFor<IFactionRegistry>(), static_cast<IFactionRegistry*>(&factions_));
    // The one object stands for three interfaces. Each cast picks the base that goes with the id;
    // the three bases lie at different addresses, so a pointer to one must not be registered under
    // another's id.
    global_.Register(InterfaceIdFor<IRadarContacts>(), static_cast<IRadarContacts*>(&around_));
    global_.Register(InterfaceIdFor<IGroupController>(), static_cast<IGroupController*>(&around_));
    global_.Register(InterfaceIdFor<IStationComms>(), static_cast<IStationComms*>(&around_));
    place_ = std::make_unique<ObjectPrototype>("LawPlace");
    ASSERT_TRUE(place_->AddComponentByKey(LawRegistryComponent::kClassKey, nullptr, 0));
    // No component is added to the ship: the law calls only need a live object with a handle.
    ship_ = std::make_unique<ObjectPrototype>("LawShip");
  }
  // Objects die in reverse order of making, so a station goes before the place it was spawned
  // under. The kill takes effect over frames, hence the wait for an object count of 0 before the
  // modules are unregistered, in the reverse of their order in SetUp. A test that has already
  // emptied made_ leaves nothing to kill here.
  void TearDown() override {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) it->KillObject(0);
    FramesUntil([&] { return system_->ObjectCount() == 0; });
    made_.clear();
    UnregisterFactionModule();
    UnregisterCrimeModule();
    StandInWorld::TearDown();
  }
  // The handle is noted before the object is known to be live, so one that gets stuck is still
  // killed at the end. A failure prints what the object was waiting for. It is an EXPECT because
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  GameObjectHandle Live(GameObjectHandle handle) {
    made_.push_back(handle);
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    EXPECT_TRUE(FramesUntil([&] { return handle.IsLive(); })) << GameObject::FromHandle(handle)->ReadinessText().Text();
    return handle;
  }

  // These two are registered by address, so they are members of the fixture and outlive TearDown,
  // where the objects that use them are killed.
  FactionRegistry factions_;
  StationSurroundings around_;
  std::unique_ptr<ObjectPrototype> place_, ship_;
  // In order of making; the clean-up walks it backwards.
  std::vector<GameObjectHandle> made_;
};

TEST_F(StandInStationTest, TheStationWatchesAnswersAndKeepsItsZone) {
  ASSERT_EQ(Mount(standin_test::StandInSource(), "StandInBase"), 2) << Note();
  const GameObjectHandle place = Live(factory_->CreateFromPrototype(*place_, true, GameObjectHandle()));
  // The place is passed as the station's parent and is live by now, so its law registry is there
  // for the station to find. The two ships below get an empty handle instead.
  const GameObjectHandle station = Live(factory_->Spawn(oStringA("StandInStation"), true, place));
  const GameObjectHandle seen = Live(factory_->CreateFromPrototype(*ship_, true, GameObjectHandle()));
  const GameObjectHandle unseen = Live(factory_->CreateFromPrototype(*ship_, true, GameObjectHandle()));
  around_.seen = {seen};
  // Its watch and response records are applied whole.
  EXPECT_EQ(CountLines("refused"), 0u);
  // The test speaks to the place's registry and not to the station, so an answer shows that the
  // station's watcher and responder have joined it.
  auto* law = place.GetInterface<ILawRegistry>();
  ASSERT_NE(law, nullptr);
  // Assault, murder, fire in the zone or the station and dumping near it.
  for (int32_t kind = 0; kind < 15; ++kind) {
    SCOPED_TRACE(kind);
    // Five of the 15 kinds are watched. The other ten must come back false even for the ship in
    // full view, so a watcher that reported everything would fail.
    const bool watched = kind == 0 || kind == 1 || kind == 5 || kind == 6 || kind == 8;
    EXPECT_EQ(law->IsCrimeWatched(kind, seen), watched);
    // Its contact level is 0.5 and it is not in the contact list, so not even a watched kind
    // counts.
    EXPECT_FALSE(law->IsCrimeWatched(kind, unseen));
  }
  // The shot goes first, while both records are still empty. After the assault the two checks for
  // emptiness would find the assault's entries.
  law->NotifyResponders(CrimeType_FireInNoFireZone, seen);
  EXPECT_TRUE(around_.hostile.empty());
  EXPECT_TRUE(around_.messages.empty());
  law->NotifyResponders(CrimeType_Assault, seen);
  // The full list is compared, so a second declaration or another target would fail too.
  EXPECT_EQ(around_.hostile, std::vector<GameObjectHandle>({seen}));
  EXPECT_EQ(around_.messages, std::vector<std::string>({"6 $StationAggressorResponseMessage;"}));
  const auto* zone = station.GetInterface<INoFireZone>();
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->GetRadius().x(), 7500.0f);
  EXPECT_NE(station.GetInterface<IFactionMember>(), nullptr);
}

// The location's station services: the even services of every station.
class EvenServices final : public IStationServiceDirectory {
 public:
  // Ready from the start, so a station has no reason to wait for the directory.
  bool IsReady() const override { return true; }
  // The station id is ignored and the index alone decides: 0 is there, 1 is not, 2 is there.
  bool HasService(uint64_t, uint32_t index) const override { return index % 2 == 0; }
};

TEST_F(StandInStationTest, TheStationsServicesAreItsLocationsAndItsRecipeListsAreOnIt) {
  StationServicesModule::StartUp();
  ASSERT_EQ(Mount(standin_test::StandInSource(), "StandInBase"), 2) << Note();
  const GameObjectHandle place = Live(factory_->CreateFromPrototype(*place_, true, GameObjectHandle()));
  // Where the location keeps no station services the station still goes
  // live, every service absent.
  const GameObjectHandle bare = Live(factory_->Spawn(oStringA("StandInStation"), true, place));
  auto* bareFlags = bare.GetInterface<GenericParamTable>();
  ASSERT_NE(bareFlags, nullptr);
  for (const char* name : StationServiceFlags::kFlagNames) EXPECT_FALSE(*bareFlags->GetOrInsertBool(name)) << name;
  EXPECT_NE(bare.GetInterface<IFactoryRecipeList>(), nullptr);
  EXPECT_NE(bare.GetInterface<IRefineryRecipeList>(), nullptr);
  EXPECT_NE(bare.GetInterface<IScrapyardRecipeList>(), nullptr);

  // A local of the test, so it is gone before TearDown runs. That is why the objects are killed at
  // the end of the test body, while it still exists.
  EvenServices services;
  global_.Register(InterfaceIdFor<IStationServiceDirectory>(), static_cast<IStationServiceDirectory*>(&services));
  const GameObjectHandle served = Live(factory_->Spawn(oStringA("StandInStation"), true, place));
  auto* flags = served.GetInterface<GenericParamTable>();
  ASSERT_NE(flags, nullptr);
  // Service i is checked against name i, so the order of the names counts as well: a list shifted
  // by one would swap every true and false.
  for (uint32_t i = 0; i < StationServiceFlags::kServiceCount; ++i) {
    EXPECT_EQ(*flags->GetOrInsertBool(StationServiceFlags::kFlagNames[i]), i % 2 == 0)
        << StationServiceFlags::kFlagNames[i];
  }
  // The stations have to be gone before the module shuts down, which is earlier than TearDown
  // would kill them. Clearing made_ keeps TearDown from killing the same handles again.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) it->KillObject(0);
  FramesUntil([&] { return system_->ObjectCount() == 0; });
  made_.clear();
  StationServicesModule::ShutDown();
}

// The built stand-in item set as the station's item database.
class StandInItems {
 public:
  // Returns false as soon as the types cannot be registered, and then there is no database. The
  // flag is set right after the registration, so the destructor undoes it even when the build
  // itself fails. The overlays are loaded before the build.
  bool Build() {
    if (!RegisterItemDatabaseTypes()) return false;
    registered_ = true;
    oStringA root;
    NormalisePath(root, oStringA(STANDIN_ITEMS_DATA));
    database = std::make_unique<ItemDatabase>(root);
    database->LoadInstanceOverlays();
    return database->BuildDatabaseNow(nullptr, 1);
  }
  // The contents go first, then the database, and the item types last, as the database is made of
  // them. After a failed registration both checks skip their step.
  ~StandInItems() {
    if (database != nullptr) database->TearDownNow(64);
    database.reset();
    if (registered_) UnregisterItemDatabaseTypes();
  }
  std::unique_ptr<ItemDatabase> database;

 private:
  bool registered_ = false;
};

TEST_F(StandInStationTest, EachRecipeListListsTheStandInRecipesOfItsKind) {
  StationServicesModule::StartUp();
  {
    // The inner block ends the database's life after the objects are dead and before the module
    // shuts down; a station must not outlive the database its lists refer to.
    StandInItems items;
    ASSERT_TRUE(items.Build());
    // Registered before the station is spawned, so the recipe lists find it while the station gets
    // ready.
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(items.database.get()));
    ASSERT_EQ(Mount(standin_test::StandInSource(), "StandInBase"), 2) << Note();
    const GameObjectHandle place = Live(factory_->CreateFromPrototype(*place_, true, GameObjectHandle()));
    const GameObjectHandle station = Live(factory_->Spawn(oStringA("StandInStation"), true, place));
    using Parts = std::vector<std::pair<std::string, uint32_t>>;
    // One row for each list: member is what RecipeRecord::Read is given to pick the recipe of this
    // kind out of the item, and the rest is what it should read. The factory row, for example,
    // expects one Robotics at a cost of 200 from 1 Silver and 2 SalvagedAlloys.
    const struct {
      const char* list;
      const IRecipeList* recipes;
      uint32_t member;
      const char* item;
      int32_t cost;
      Parts parts;
      uint32_t quantity;
    } cases[] = {
        {"factory",
         station.GetInterface<IFactoryRecipeList>(),
         6,
         "Robotics",
         200,
         {{"Silver", 1}, {"SalvagedAlloys", 2}},
         1},
        {"scrapyard",
         station.GetInterface<IScrapyardRecipeList>(),
         7,
         "SalvagedAlloys",
         0,
         {{"Water", 1}, {"Biowaste", 2}},
         1},
        {"refinery", station.GetInterface<IRefineryRecipeList>(), 8, "Silver", 50, {{"SalvagedAlloys", 3}}, 1},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.list);
      // The pointers are taken when the table is built and checked only here, so the trace names
      // the list that is missing.
      ASSERT_NE(c.recipes, nullptr);
      // Only the item with a recipe of this kind, once.
      ASSERT_EQ(c.recipes->GetCount(), 1u);
      // Index 0 is valid because the count was just asserted to be 1.
      const ItemHandle recipe = c.recipes->GetItem(0);
      EXPECT_STREQ(recipe.GetName().Text(), c.item);
      RecipeRecord record;
      ASSERT_TRUE(RecipeRecord::Read(recipe, c.member, &record));
      EXPECT_EQ(record.cost, c.cost);
      EXPECT_EQ(record.quantity, c.quantity);
      // The parts are found by their keys.
      Parts parts;
      for (const RecipePart& part : record.parts) {
        // A part holds the key of an item and no name, so the database has to turn it into one
        // before it can be compared.
        const ItemHandle found = items.database->FindItemByKey(part.itemKey);
        // A key that finds nothing becomes "?", so the comparison below fails with a readable
        // entry and the remaining parts are still listed.
        parts.emplace_back(found.IsEmpty() ? std::string("?") : std::string(found.GetName().Text()), part.quantity);
      }
      // Order counts: Silver before SalvagedAlloys in the factory's recipe.
      EXPECT_EQ(parts, c.parts);
    }
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) it->KillObject(0);
    FramesUntil([&] { return system_->ObjectCount() == 0; });
    made_.clear();
  }
  StationServicesModule::ShutDown();
}

TEST_F(StandInStationTest, TheMenusMachineIsIdleAndEachScreensStateHoldsWhatItsInteractionReads) {
  // The classes are bound as the base loads.
  StationServicesModule::StartUp();
  ASSERT_EQ(Mount(standin_test::StandInSource(), "StandInBase"), 2) << Note();
  const GameObjectHandle place = Live(factory_->CreateFromPrototype(*place_, true, GameObjectHandle()));
  const GameObjectHandle station = Live(factory_->Spawn(oStringA("StandInStation"), true, place));
  auto* host = station.GetInterface<IStateMachineHost>();
  ASSERT_NE(host, nullptr);
  BoundInterface menu;
  // "StationMenu" is the machine's name on the station; the definition it runs is looked up
  // further down under another name, "StandInStationMenu".
  ASSERT_TRUE(host->GetMachine(menu, "StationMenu"));
  // The state is reached over frames, so it is polled. The name is wrapped in a string because
  // comparing two char pointers would compare addresses.
  EXPECT_TRUE(FramesUntil([&] { return std::string(menu.GetName()) == "Idle"; })) << menu.GetName();

  // Receives the size of the definition, which is the bound for every pointer check below.
  uint32_t bytes = 0;
  const StateMachineDefinition* machine = definitions_->FindDefinition("StandInStationMenu", nullptr, &bytes);
  ASSERT_NE(machine, nullptr);
  // Words by the interaction's own numbering: states (entries, or state
  // names as texts) by name, whole numbers, floats, and text tables (slot
  // word, count word).
  using States = std::vector<std::pair<uint32_t, const char*>>;
  using Numbers = std::vector<std::pair<uint32_t, uint32_t>>;
  using Floats = std::vector<std::pair<uint32_t, float>>;
  struct Table {
    uint32_t slot, count;
    std::vector<float> pairs;  // empty: a table of one text, "HydrogenFuel"
  };
  // Three pairs in six floats: -50 with 1.2, 50 with 1.0 and 100 with 0.9. A table's count word
  // holds the number of pairs, so 3 and not 6.
  const std::vector<float> prices = {-50.0f, 1.2f, 50.0f, 1.0f, 100.0f, 0.9f};
  // An empty member means that nothing of that sort is checked for the state, as with Rearm, where
  // only the class is. states holds words that lead to a state record, stateNames words that lead
  // to a text naming one.
  const struct {
    const char* state;
    const char* className;
    States states;
    States stateNames;
    Numbers numbers;
    Floats floats;
    std::vector<Table> tables;
  } cases[] = {
      {"Services",
       ServicesInteraction::kClassName,
       {{ServicesInteraction::kLeave, "Idle"}},
       {},
       {},
       {},
       {{ServicesInteraction::kFuelNames, ServicesInteraction::kFuelCount, {}},
        {ServicesInteraction::kFuelTable, ServicesInteraction::kFuelTableCount, prices},
        {ServicesInteraction::kRepairTable, ServicesInteraction::kRepairTableCount, prices}}},
      {"Market",
       MarketInteraction::kClassName,
       {{MarketInteraction::kLeave, "Services"}, {MarketInteraction::kEmptyBlackMarket, "Services"}},
       {},
       {{MarketInteraction::kRelistPeriod, 60}, {MarketInteraction::kBlackMarketFlag, 0}},
       {},
       {}},
      {"BlackMarket",
       MarketInteraction::kClassName,
       {{MarketInteraction::kLeave, "Services"}, {MarketInteraction::kEmptyBlackMarket, "Services"}},
       {},
       {{MarketInteraction::kRelistPeriod, 60}, {MarketInteraction::kBlackMarketFlag, 1}},
       {},
       {}},
      {"Fuel",
       FuelStoreInteraction::kClassName,
       {{FuelStoreInteraction::kLeave, "Services"}, {FuelStoreInteraction::kDone, "Services"}},
       {},
       {},
       {},
       {{FuelStoreInteraction::kFuelNames, FuelStoreInteraction::kFuelCount, {}}}},
      {"Rearm", AmmoStoreInteraction::kClassName, {}, {}, {}, {}, {}},
      {"Repair",
       ModuleRepairStoreInteraction::kClassName,
       {{ModuleRepairStoreInteraction::kLeave, "Services"}},
       {},
       {},
       {},
       {{ModuleRepairStoreInteraction::kRepairTable, ModuleRepairStoreInteraction::kRepairCount, prices},
        {ModuleRepairStoreInteraction::kWearTable, ModuleRepairStoreInteraction::kWearCount, prices}}},
      {"Outfitting",
       OutfittingInteraction::kClassName,
       {{OutfittingInteraction::kLeave, "Services"}, {OutfittingInteraction::kFireGroupFailure, "Services"}},
       {},
       {{OutfittingInteraction::kListPeriod, 60}, {OutfittingInteraction::kBands, 5}},
       {{OutfittingInteraction::kTopIntegrity, 100.0f},
        {OutfittingInteraction::kTopHeat, 1.0f},
        {OutfittingInteraction::kTopPenetration, 1.0f},
        {OutfittingInteraction::kTopThermal, 10.0f}},
       {}},
      {"Shipyard",
       ShipPurchaseStoreInteraction::kClassName,
       {{ShipPurchaseStoreInteraction::kLeave, "Services"},
        {ShipPurchaseStoreInteraction::kBusy, "ShipyardBusy"},
        {ShipPurchaseStoreInteraction::kDone, "ShipyardDone"}},
       {},
       {},
       {},
       {}},
      {"Missions",
       MissionsInteraction::kClassName,
       {{MissionsInteraction::kListTimeout, "Services"}, {MissionsInteraction::kRefused, "Services"}},
       {},
       {{MissionsInteraction::kListWait, 30}},
       {},
       {}},
      {"Cartography",
       CartographyStoreInteraction::kClassName,
       {{CartographyStoreInteraction::kFailedWord, "Services"}},
       {},
       {},
       {},
       {}},
      {"Bounties", BountyStoreInteraction::kClassName, {}, {{StationInteraction::kLeaveWord, "Services"}}, {}, {}, {}},
      {"CombatBonds",
       CombatBondStoreInteraction::kClassName,
       {},
       {{StationInteraction::kLeaveWord, "Services"}},
       {},
       {},
       {}},
      {"Jurisdiction",
       JurisdictionStoreInteraction::kClassName,
       {},
       {{StationInteraction::kLeaveWord, "Services"}},
       {},
       {},
       {}},
  };
  const auto* begin = reinterpret_cast<const uint8_t*>(machine);
  // True when all size bytes at the pointer lie within the definition. With 100 bytes, 13 bytes at
  // offset 87 just fit and at 88 they do not. Null is refused first. It guards the reads below,
  // where a bad offset would otherwise be followed into other memory.
  const auto inside = [&](const void* at, size_t size) {
    const auto* p = static_cast<const uint8_t*>(at);
    return p != nullptr && p >= begin && p + size <= begin + bytes;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    const StateRecord* state = machine->FindState(c.state);
    ASSERT_NE(state, nullptr);
    // With exactly one activity, entry 0 is the screen's interaction and nothing else runs beside
    // it.
    ASSERT_EQ(state->activityCount, 1u);
    const ActivityEntry& entry = state->activities.Get()[0];
    const ActivityFactory* made = machine->FactoryOf(entry);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->ClassName(), c.className);
    const uint32_t* block = entry.block.Get();
    // The block has one word ahead of the interaction's own, so word n is block[n + 1]. Past the
    // end it gives 0 and does not read: with a wordCount of 5, word 3 is block[4] and word 4 is 0.
    const auto word = [&](uint32_t n) { return n + 1 < entry.wordCount ? block[n + 1] : 0u; };
    for (const auto& [n, name] : c.states) {
      const StateRecord* to = Ptr32<StateRecord>::FromOffset(word(n)).Get();
      // The word is an offset that could lead anywhere, so the record must be one of this
      // machine's states before its name is read.
      ASSERT_GE(machine->IndexOf(to), 0) << "word " << n;
      EXPECT_STREQ(to->name.Get(), name) << "word " << n;
    }
    for (const auto& [n, name] : c.stateNames) {
      const char* text = Ptr32<const char>::FromOffset(word(n)).Get();
      // The length includes the terminator: 9 bytes for "Services".
      ASSERT_TRUE(inside(text, std::strlen(name) + 1)) << "word " << n;
      EXPECT_STREQ(text, name) << "word " << n;
      // A leave by name works only if the machine has a state of that name, so the text must also
      // resolve.
      EXPECT_NE(machine->FindState(text), nullptr) << "word " << n;
    }
    for (const auto& [n, value] : c.numbers) EXPECT_EQ(word(n), value) << "word " << n;
    // Floats are stored as their raw bits, so the word is reinterpreted and not converted: 100.0f
    // is held as 1120403456.
    for (const auto& [n, value] : c.floats) EXPECT_EQ(std::bit_cast<float>(word(n)), value) << "word " << n;
    for (const Table& table : c.tables) {
      SCOPED_TRACE(table.slot);
      // Both sorts of table begin with an offset in the slot word; what lies there differs, which
      // is why the branches read it differently.
      const void* at = Ptr32<const uint8_t>::FromOffset(word(table.slot)).Get();
      if (table.pairs.empty()) {
        ASSERT_EQ(word(table.count), 1u);
        // The table of texts is a list of 32-bit offsets, here one of 4 bytes, so the text is a
        // second step away and needs a check of its own.
        ASSERT_TRUE(inside(at, 4));
        const char* text = Ptr32<const char>::FromOffset(*static_cast<const uint32_t*>(at)).Get();
        // Twelve letters and the terminator.
        ASSERT_TRUE(inside(text, 13));
        EXPECT_STREQ(text, "HydrogenFuel");
      } else {
        ASSERT_EQ(word(table.count), table.pairs.size() / 2);
        // Four bytes a float, so 24 for the three pairs.
        ASSERT_TRUE(inside(at, 4 * table.pairs.size()));
        const auto* pairs = static_cast<const float*>(at);
        EXPECT_EQ(std::vector<float>(pairs, pairs + table.pairs.size()), table.pairs);
      }
    }
  }
  // The states the screens leave to by name are there too.
  EXPECT_NE(machine->FindState(AmmoStoreInteraction::kErrorState), nullptr);

  // Asked for a screen, the station's own machine makes its interaction
  // from that record (which then waits for the screen's movie).
  auto* machines = dynamic_cast<StateMachineHost*>(host);
  ASSERT_NE(machines, nullptr);
  // Both screens use the same class and differ only in the flag word, 1 and 0. The second is asked
  // for while the first is still entering, so it also shows that a waiting screen can be replaced.
  for (const auto& [screen, black] : {std::pair<const char*, bool>{"BlackMarket", true}, {"Market", false}}) {
    SCOPED_TRACE(screen);
    ASSERT_TRUE(menu.Invoke(screen));
    MarketInteraction* market = nullptr;
    EXPECT_TRUE(FramesUntil([&] {
      const CodeStateMachine* running = machines->Machine("StationMenu");
      // One branch makes a temporary, so the whole expression is one, and the const reference
      // keeps it alive until the lambda returns. It also covers a machine that is not there yet.
      const std::vector<Activity*>& entering =
          running != nullptr ? running->EnteringActivities() : std::vector<Activity*>();
      market = entering.size() == 1 ? dynamic_cast<MarketInteraction*>(entering[0]) : nullptr;
      // The flag is part of the wait, not a check after it: in the second round the black market's
      // interaction has the right class too and would end the wait at once.
      return market != nullptr && market->IsBlackMarket() == black;
    }));
  }
  // The interaction still waiting in the machine comes from the station services module, so the
  // station must be gone before that module shuts down.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) it->KillObject(0);
  FramesUntil([&] { return system_->ObjectCount() == 0; });
  made_.clear();
  StationServicesModule::ShutDown();
}

}  // namespace
}  // namespace standin_station_test
