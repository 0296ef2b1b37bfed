// The station's service components over a small item set (a factory
// recipe, an item that is both a refinery and a scrapyard recipe, a plain
// item): the lists by category mask, a mask of 0, activation after
// deactivation; the service flags of the station the ship is docked at,
// of a ship docked nowhere, the wait for the location's answers, and a
// location that keeps no services.
#include "game/stationservices/station_components.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/ship_control.h"
#include "game/stationservices/station_services_module.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/stationservices/station_test_fixture.h"

namespace station_components_test {
namespace {

// Words 3-5 empty, then the factory (6), scrapyard (7) and refinery (8)
// recipe records, each its category mask, or null.
std::string Recipe(const std::string& name, const char* factory, const char* scrapyard, const char* refinery) {
  auto record = [](const char* mask) {
    return mask != nullptr ? "<Block><U32>" + std::string(mask) + "</U32></Block>" : std::string("<Null/>");
  };
  return items_test::Item(name, nullptr, {},
                          "<Null/><U32>0</U32><Null/>" + record(factory) + record(scrapyard) + record(refinery));
}

class ShipPart final : public ComponentBase, public IShipControl {
 public:
  ShipPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return true; }
};

class Directory final : public IStationServiceDirectory {
 public:
  bool IsReady() const override { return ready; }
  // The docked station offers the even services; id 0 only the tuning.
  bool HasService(uint64_t station, uint32_t index) const override {
    asked.push_back(station);
    return station != 0 ? index % 2 == 0 : index == 9;
  }
  bool ready = true;
  mutable std::vector<uint64_t> asked;
};

class StationComponentsTest : public station_test::StationWorld {
 protected:
  void SetUp() override {
    StationWorld::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        BuildItems(items_test::Pack(Recipe("Widget", "1", nullptr, nullptr) + Recipe("Ore", nullptr, "1", "6") +
                                    Recipe("Plain", nullptr, nullptr, nullptr))));
    StationServicesModule::StartUp();
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(items.get()));
    if (withDirectory_) {
      global_.Register(InterfaceIdFor<IStationServiceDirectory>(), static_cast<IStationServiceDirectory*>(&directory_));
    }
    global_.Register(InterfaceIdFor<GenericParamTable>(), &params_);
  }
  void TearDown() override {
    handles_.clear();
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    StationServicesModule::ShutDown();
    StationWorld::TearDown();
  }
  GameObjectHandle Make(const char* component, const void* record, uint32_t bytes, bool ship = false,
                        const GameObjectHandle& parent = GameObjectHandle()) {
    // The station components are found by their own keys.
    const struct {
      const char* name;
      uint32_t key;
    } keys[] = {{"FactoryRecipeList", FactoryRecipeList::kClassKey},
                {"RefineryRecipeList", RefineryRecipeList::kClassKey},
                {"ScrapyardRecipeList", ScrapyardRecipeList::kClassKey},
                {"StationServiceFlags", StationServiceFlags::kClassKey}};
    uint32_t key = 0;
    for (const auto& k : keys) {
      if (std::string(k.name) == component) key = k.key;
    }
    prototypes_.push_back(std::make_unique<ObjectPrototype>(component));
    EXPECT_TRUE(key != 0 ? prototypes_.back()->AddComponentByKey(key, record, bytes)
                         : prototypes_.back()->AddComponent(oStringA(component), record, bytes));
    if (ship) {
      EXPECT_TRUE(prototypes_.back()->AddComponent("ShipPart", "", 1));
    }
    const GameObjectHandle h = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(h)->GoLiveNow();
    handles_.push_back(h);
    return h;
  }
  template <class T>
  static T* Part(const GameObjectHandle& h) {
    for (ComponentBase* c : GameObject::FromHandle(h)->Components()) {
      if (auto* part = dynamic_cast<T*>(c)) return part;
    }
    return nullptr;
  }
  static std::vector<std::string> Names(const IRecipeList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetItem(i).GetName().Text());
    return out;
  }

  bool withDirectory_ = true;
  ComponentType<ShipPart> shipType_{"ShipPart", 4};
  Directory directory_;
  GenericParamTable params_;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> handles_;
};

TEST_F(StationComponentsTest, EachListTakesTheItemsWhoseRecipeSharesItsCategories) {
  const struct {
    const char* component;
    uint32_t mask;
    std::vector<std::string> items;
  } cases[] = {
      {"FactoryRecipeList", 1, {"Widget"}}, {"FactoryRecipeList", 2, {}},  {"ScrapyardRecipeList", 3, {"Ore"}},
      {"RefineryRecipeList", 2, {"Ore"}},   {"RefineryRecipeList", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.component) + " " + std::to_string(c.mask));
    const uint32_t record[3] = {0, 0, c.mask};
    const GameObjectHandle h = Make(c.component, record, sizeof record);
    const IRecipeList* list = nullptr;
    if (auto* f = Part<FactoryRecipeList>(h)) list = f;
    if (auto* r = Part<RefineryRecipeList>(h)) list = r;
    if (auto* s = Part<ScrapyardRecipeList>(h)) list = s;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Names(*list), c.items);
    EXPECT_TRUE(list->GetItem(list->GetCount()).IsEmpty());
  }
}

TEST_F(StationComponentsTest, ActivatingAgainGivesTheSameListNotADoubledOne) {
  const uint32_t record[3] = {0, 0, 0xFFFFFFFFu};
  const GameObjectHandle h = Make("ScrapyardRecipeList", record, sizeof record);
  auto* list = Part<ScrapyardRecipeList>(h);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 1u);
  GameObject::FromHandle(h)->Deactivate();
  EXPECT_EQ(list->GetCount(), 0u);
  GameObject::FromHandle(h)->GoLiveNow();
  EXPECT_EQ(Names(*list), (std::vector<std::string>{"Ore"}));
  // The list is found on the object under its own interface only.
  EXPECT_NE(GameObject::FromHandle(h)->LookupInterface(InterfaceIdFor<IScrapyardRecipeList>()), nullptr);
  EXPECT_EQ(GameObject::FromHandle(h)->LookupInterface(InterfaceIdFor<IFactoryRecipeList>()), nullptr);
}

TEST_F(StationComponentsTest, TheFlagsAreTheDockedStationsServices) {
  // The station: an object that is no ship.
  const uint32_t none[3] = {0, 0, 0};
  const GameObjectHandle dock = Make("FactoryRecipeList", none, sizeof none);
  const GameObjectHandle ship = Make("StationServiceFlags", "", 1, true, dock);
  auto* flags = Part<StationServiceFlags>(ship);
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(flags->FindStationId(), dock.GetId());
  ReadinessReporter reporter(true);
  EXPECT_TRUE(flags->ReadinessPhase2(reporter));
  for (uint32_t i = 0; i < StationServiceFlags::kServiceCount; ++i) {
    EXPECT_EQ(*params_.GetOrInsertBool(StationServiceFlags::kFlagNames[i]), i % 2 == 0)
        << StationServiceFlags::kFlagNames[i];
  }
  EXPECT_STREQ(StationServiceFlags::kFlagNames[1], "HasBlackMarket");
  EXPECT_STREQ(StationServiceFlags::kFlagNames[8], "HasShipyard");

  // A ship docked nowhere asks for station 0; a location not ready yet
  // makes the flags wait.
  const GameObjectHandle loose = Make("StationServiceFlags", "", 1, true);
  auto* looseFlags = Part<StationServiceFlags>(loose);
  EXPECT_EQ(looseFlags->FindStationId(), 0u);
  directory_.asked.clear();
  EXPECT_TRUE(looseFlags->ReadinessPhase2(reporter));
  EXPECT_EQ(directory_.asked, std::vector<uint64_t>(StationServiceFlags::kServiceCount, 0u));
  EXPECT_TRUE(*params_.GetOrInsertBool("HasTuning"));
  EXPECT_FALSE(*params_.GetOrInsertBool("HasMarket"));
  directory_.ready = false;
  ReadinessReporter waiting(true);
  EXPECT_FALSE(looseFlags->ReadinessPhase2(waiting));
}

// A location that keeps no station services.
class StationComponentsWithoutDirectoryTest : public StationComponentsTest {
 protected:
  StationComponentsWithoutDirectoryTest() { withDirectory_ = false; }
};

TEST_F(StationComponentsWithoutDirectoryTest, EveryServiceReadsAbsentAndTheFlagsDoNotWait) {
  const uint32_t none[3] = {0, 0, 0};
  const GameObjectHandle dock = Make("FactoryRecipeList", none, sizeof none);
  const GameObjectHandle ship = Make("StationServiceFlags", "", 1, true, dock);
  auto* flags = Part<StationServiceFlags>(ship);
  ASSERT_NE(flags, nullptr);
  // Flags left set by an earlier station are cleared too.
  *params_.GetOrInsertBool("HasMarket") = true;
  ReadinessReporter reporter(true);
  EXPECT_TRUE(flags->ReadinessPhase2(reporter));
  for (const char* name : StationServiceFlags::kFlagNames) EXPECT_FALSE(*params_.GetOrInsertBool(name)) << name;
}

}  // namespace
}  // namespace station_components_test
