/*
 * Builds and takes down the small game world that the cargo tests run in: a real item database
 * compiled from XML text, an object system, and fake ships and modules around the real cargo
 * components. SetUp writes the item pack to a temporary folder, loads it and registers the
 * interfaces that components look up, all before the first object is created. The Make and Add
 * helpers turn prototypes into objects and hand them to GoLive, which steps the world until they
 * are live and records them for TearDown. Frames then advances the world with frame updates
 * included.
 */
#include "cargo_fixture.h"

#include <cstdio>
#include <fstream>

#include "game/cargo/mining_chunk.h"
#include "game/cargo/refinery.h"
#include "game/cargo/refinery_registry.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace cargo_test {

// The item is looked up by name once, here, so the item database must be registered before a
// module is created. Null data leaves data_ as its own declaration sets it.
FakeModule::FakeModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (data != nullptr) std::memcpy(&data_, data, sizeof(data_));
  if (auto* items = LookupInterface<IItemDatabase>()) item_ = items->FindItem(data_.item);
}

// The record is value-initialised first, so a ship created without data still reads defined values
// for its owner flag and item name.
FakeShip::FakeShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  ShipData d{};
  if (data != nullptr) std::memcpy(&d, data, sizeof(d));
  owned = d.owned != 0;
  if (auto* items = LookupInterface<IItemDatabase>()) item_ = items->FindItem(d.item);
}

const float kSensedRecord[4] = {0.125f, 0.25f, 0.5f, 0.75f};

// The tests' expected numbers come from here, so a changed value has to be followed up in them:
// Toxic's 1.5 is the damage per unit, the ship items carry the two spill fractions, the two unit
// limits and the scoop factor. Some entries name others, such as Bauxite with BauxiteRock or
// RepairKit with RepairAmmo, and both sides must be in the list.
std::string CargoWorld::Items() const {
  return CargoItem("Gold", 1.0f) + CargoItem("Grain", 2.0f) + CargoItem("Toxic", 1.0f, 1.5f) +
         CargoItem("Flagged", 1.0f, 0.0f, 1) + CargoItem("Drones", 0.5f) + CargoItem("Fish", 1.0f) +
         CargoItem("AnimalMeat", 1.0f) + CargoItem("FruitAndVegetables", 1.0f) + CargoItem("BasicMedicines", 1.0f) +
         CargoItem("Sealed", 1.0f, 0.0f, 0, "CargoContainer") + CargoItem("CargoContainer", 1.0f) +
         "<Item name=\"NoPhysical\"><Null/><Null/><U32>0</U32><Null/></Item>" + RackItem("Rack8", 8) +
         RackItem("Rack16", 16) + ShipItem("TestShip", 0.25f, 0.75f, 3, 3, 0.3f) +
         ShipItem("WideSpill", 0.25f, 0.75f, 0, 100, 0.3f) + ShipItem("SwappedSpill", 0.75f, 0.25f, 0, 100, 0.3f) +
         RefineryItem("Refinery3", 3) + RepairItem("RepairKit", 1.0f, 5.0f, 10, 3.0f, "RepairAmmo") +
         CargoItem("RepairAmmo", 0.0f) + MineralItem("Bauxite", "BauxiteRock") + CargoItem("BauxiteRock", 0.0f) +
         CargoItem("DefaultRock", 0.0f) + MiningLaserItem("TestLaser", 2.0f, 15.0f) + ExplosiveItem("Explosives", 77) +
         CargoItem("usscargoblackbox", 1.0f) + CargoItem("Iron", 1.0f) + CargoItem("Silver", 1.0f) +
         CargoItem("Tin", 1.0f) + SensedItem("Sensed", kSensedRecord) + MineralItem("SensedOre", "Sensed");
}

// The order matters: symbols, file system and resources come first, then the item types, the pack
// on disk, the database, and last the object system with its interfaces and component types. A
// failed ASSERT leaves SetUp at once, and the test body is then skipped.
void CargoWorld::SetUp() {
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  ASSERT_TRUE(temp_.Made());
  ASSERT_TRUE(oFileSystem::StartUp(true));
  ASSERT_TRUE(ResourceSystem::Init(64));
  ASSERT_TRUE(RegisterItemDatabaseTypes());
  NormalisePath(root_, oStringA(temp_.Path().c_str()));
  {
    // The pack has to be on disk before the database below loads its overlays, and its path must
    // fit the layout under the root, Win32/Items.
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(CompileObjectPack("<ObjectPack>" + Items() + "</ObjectPack>", out, &error)) << error;
    const std::string base = temp_.Path() + "/Win32/Items/Cargo_Instance";
    std::filesystem::create_directories(std::filesystem::path(base).parent_path());
    ASSERT_TRUE(out.WriteFiles(base));
  }
  database_ = std::make_unique<ItemDatabase>(root_, nullptr);
  database_->LoadInstanceOverlays();
  // The resource queue runs between asking for the overlays and building, so that the pack's items
  // are there when the database is built.
  ResourceManager::Get()->ProcessQueue();
  ASSERT_TRUE(database_->BuildDatabase(nullptr));

  context_ = std::make_unique<oNetObjectContext>();
  context_->GetIdProvider().SetBlockSource(&blocks_);
  system_ = std::make_unique<GameObjectSystem>(*context_);
  // The casts matter: with several base classes an interface's address can differ from the
  // object's, and the pointer stored has to belong to the interface whose id it is filed under.
  global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
  global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry_));
  global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
  system_->SetGlobalFinder(&global_);
  factory_ = std::make_unique<ObjectFactory>(*system_);
  global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
  // Prototypes refer to components by these names, so the strings must match those given to
  // AddComponent, and the types must outlive the objects made from them.
  shipType_ = std::make_unique<ComponentType<FakeShip>>("FakeShip", 8);
  moduleType_ = std::make_unique<ComponentType<FakeModule>>("FakeModule", 16);
  RegisterCargoModule();
  // Prototypes are given the address of an element of this vector. Reserving keeps those addresses
  // valid while it grows to 64 entries; one more could move them all.
  holdData_.reserve(64);
  // The ship record is shared by all fake ships and outlives a test, so it is emptied here, or
  // counts of messages and ejects would carry over.
  FakeShip::Record() = ShipRecord();
  // A fixed seed makes the random draws repeat from run to run.
  SeedGlobalRandom(12345);
}

// Goes roughly backwards through SetUp: objects first, then what created them, then their
// component types, then the items they refer to, and the base systems last.
void CargoWorld::TearDown() {
  for (GameObjectHandle& object : objects_) {
    if (object.IsSet()) object.KillObject(0);
  }
  // The passes let the kills take effect while the object system, component types and item
  // database are all still there.
  for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
  objects_.clear();
  rackObjects_.clear();
  prototypes_.clear();
  factory_.reset();
  system_.reset();
  context_.reset();
  UnregisterCargoModule();
  moduleType_.reset();
  shipType_.reset();
  if (database_ != nullptr) {
    bool done = false;
    // The database may need several requests before it reports that it is done, so it is asked up
    // to 8 times, stopping at the first true.
    for (int ask = 0; ask < 8 && !done; ++ask) done = database_->TearDown(nullptr);
    database_.reset();
  }
  ResourceManager::Get()->ProcessQueue();
  UnregisterItemDatabaseTypes();
  ResourceSystem::Shutdown();
  oFileSystem::ShutDown();
  oSymbolTable::ReleaseGlobal();
}

// Steps the world until the object is live, for at most 10 passes. The frame update hub is left
// out on purpose: a new ship's toxic timer still shows its full interval when the test starts.
GameObjectHandle CargoWorld::GoLive(GameObjectHandle handle) {
  EXPECT_TRUE(handle.IsSet());
  if (!handle.IsSet()) return handle;
  if (!handle.IsLive()) GameObject::FromHandle(handle)->GoLive();
  // The object passes and the item data loads; no frame updates run.
  for (int i = 0; i < 10 && !handle.IsLive(); ++i) {
    ResourceManager::Get()->ProcessQueue();
    database_->UpdateAll();
    system_->RunPass(0.016f);
  }
  EXPECT_TRUE(handle.IsLive());
  // Recorded even when the check above has failed, since EXPECT does not return, so TearDown still
  // kills the object.
  objects_.push_back(handle);
  return handle;
}

// The ship goes live before its racks are created, because each rack needs the ship's handle as
// its parent. The hold is therefore activated without racks and gains its slots as they go live.
GameObjectHandle CargoWorld::MakeShip(const std::vector<std::string>& racks, bool owned, float toxicInterval,
                                      const char* shipItem) {
  holdData_.push_back(HoldData{{0, 0}, toxicInterval});
  ShipData ship{};
  std::snprintf(ship.item, sizeof(ship.item), "%s", shipItem);
  ship.owned = owned ? 1 : 0;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("TestShip"));
  EXPECT_TRUE(prototypes_.back()->AddComponent("FakeShip", &ship, sizeof(ship)));
  EXPECT_TRUE(prototypes_.back()->AddComponent(CargoHold::kClassName, &holdData_.back(), sizeof(HoldData)));
  GameObjectHandle handle = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
  for (const std::string& rack : racks) {
    ModuleData data{};
    std::snprintf(data.item, sizeof(data.item), "%s", rack.c_str());
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Rack"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("FakeModule", &data, sizeof(data)));
    EXPECT_TRUE(prototypes_.back()->AddComponent(CargoRackComponent::kClassName));
    // Racks are kept apart and are not entered in the fake ship's module list, unlike what
    // AddModule fits.
    rackObjects_.push_back(GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, handle)));
  }
  return handle;
}

GameObjectHandle CargoWorld::AddModule(const GameObjectHandle& ship, const char* name, const char* item, bool hatch,
                                       bool damageable, bool drones, bool feedback) {
  ModuleData data{};
  std::snprintf(data.item, sizeof(data.item), "%s", item);
  data.hatch = hatch ? 1 : 0;
  data.damageable = damageable ? 1 : 0;
  data.drones = drones ? 1 : 0;
  data.feedback = feedback ? 1 : 0;
  prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
  EXPECT_TRUE(prototypes_.back()->AddComponent("FakeModule", &data, sizeof(data)));
  GameObjectHandle module = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, ship));
  // The two lists run in parallel, so an entry must go into both for handle and name to share an
  // index. This happens after GoLive, so whatever runs on activation does not see the module yet.
  ShipOf(ship)->modules.push_back(module);
  ShipOf(ship)->moduleNames.push_back(name);
  return module;
}

// Like MakeShip, but the ship also carries a RefineryManager, and a refinery module follows the
// rack. The refinery's handle goes out through the pointer, which must not be null.
GameObjectHandle CargoWorld::MakeRefineryShip(GameObjectHandle* refinery) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("RefineryShip"));
  ShipData ship{};
  std::snprintf(ship.item, sizeof(ship.item), "TestShip");
  holdData_.push_back(HoldData{{0, 0}, 5.0f});
  EXPECT_TRUE(prototypes_.back()->AddComponent("FakeShip", &ship, sizeof(ship)));
  EXPECT_TRUE(prototypes_.back()->AddComponent(CargoHold::kClassName, &holdData_.back(), sizeof(HoldData)));
  EXPECT_TRUE(prototypes_.back()->AddComponent(RefineryManager::kClassName));
  const GameObjectHandle handle = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, GameObjectHandle()));
  ModuleData rack{};
  std::snprintf(rack.item, sizeof(rack.item), "Rack16");
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Rack"));
  EXPECT_TRUE(prototypes_.back()->AddComponent("FakeModule", &rack, sizeof(rack)));
  EXPECT_TRUE(prototypes_.back()->AddComponent(CargoRackComponent::kClassName));
  rackObjects_.push_back(GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, handle)));
  ModuleData module{};
  std::snprintf(module.item, sizeof(module.item), "Refinery3");
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Refinery"));
  EXPECT_TRUE(prototypes_.back()->AddComponent("FakeModule", &module, sizeof(module)));
  EXPECT_TRUE(prototypes_.back()->AddComponent(RefineryModule::kClassName));
  *refinery = GoLive(factory_->CreateFromPrototype(*prototypes_.back(), false, handle));
  return handle;
}

// The description refers to its data by arena offsets instead of pointers, so the name and the
// table of names must both lie in the arena: description to table, table to "DefaultRock". That
// text takes 12 bytes with its terminator and fits in the 16. The caller owns the prototype, which
// is not kept in prototypes_.
std::unique_ptr<ObjectPrototype> CargoWorld::MakeChunkPrototype() const {
  ResourceArena* arena = ResourceArena::Get();
  auto* defaultName = static_cast<char*>(arena->Allocate(16, 4));
  std::strcpy(defaultName, "DefaultRock");
  auto* names = static_cast<uint32_t*>(arena->Allocate(4, 4));
  names[0] = arena->OffsetOf(defaultName);
  const MiningChunkDescription description{arena->OffsetOf(names), 1, 10.0f, 0.5f};
  auto prototype = std::make_unique<ObjectPrototype>("MiningChunk");
  EXPECT_TRUE(prototype->AddComponent(MiningChunkComponent::kClassName, &description, sizeof(description)));
  return prototype;
}

// Does the same three steps as GoLive and then runs the frame update hub with the same time step,
// which is what moves timers and sends out waiting eject requests.
void CargoWorld::Frames(int count, float seconds) {
  for (int i = 0; i < count; ++i) {
    ResourceManager::Get()->ProcessQueue();
    database_->UpdateAll();
    system_->RunPass(seconds);
    gFrameUpdateHub.Run(&seconds);
  }
}

}  // namespace cargo_test
