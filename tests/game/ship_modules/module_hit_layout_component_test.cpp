// The ship's hit-layout component: it names the ship's two layouts after
// the definition or the ship's item, finds them in the filed resources
// (names lowered) and binds modules by the slot name their IModule gives.
#include "game/ship_modules/module_hit_layout_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/startup_resources/resource_directory.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "tests/engine/objects/object_fixture.h"

namespace hit_layout_component_test {

// Hit layouts filed under lower-case names, as the directory files them.
class LayoutDirectory final : public IResourceDirectory {
 public:
  const char* FindModuleDefaultPrototype(uint64_t) const override { return nullptr; }
  const void* FindModuleHitLayout(const char* name) const override {
    auto it = layouts.find(name);
    return it != layouts.end() ? it->second : nullptr;
  }
  const void* FindModuleLoadout(const char*) const override { return nullptr; }
  const void* FindRingCellModel(const char*) const override { return nullptr; }
  const void* FindChatterTable(const char*) const override { return nullptr; }
  int32_t FindChatterRecord(const char*, const char*) const override { return -1; }
  const void* FindPlayerEvent(const char*) const override { return nullptr; }
  const PhysicsSurfaceRecord* FindSurface(int16_t, uint16_t) const override { return nullptr; }
  std::map<std::string, const void*> layouts;
};

// The ship's item name as ISpaceShip tells it (changed by the test).
class LayoutShip final : public ComponentBase, public ISpaceShip {
 public:
  LayoutShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  oStringA GetItemName() const override { return oStringA(itemName.c_str()); }
  static inline std::string itemName;
};

// A module whose slot name is its data text.
class SlotModule final : public ComponentBase, public IModule {
 public:
  SlotModule(GameObject* owner, const void* data)
      : ComponentBase(owner, data), slot_(data != nullptr ? static_cast<const char*>(data) : "") {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  oStringA GetSlotName() const override { return oStringA(slot_.c_str()); }

 private:
  std::string slot_;
};

struct Sphere {
  const char* name;
  float x, y, z, r;
};

class HitLayoutComponentTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<IResourceDirectory>(), static_cast<IResourceDirectory*>(&directory_));
    LayoutShip::itemName = "ShipA";
  }
  char* Text(const char* text) {
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    return copy;
  }
  // A layout record with its entries and names in the arena.
  const ModuleHitLayoutRecord* Layout(const std::vector<Sphere>& spheres) {
    ResourceArena* arena = ResourceArena::Get();
    auto* record = static_cast<ModuleHitLayoutRecord*>(arena->Allocate(sizeof(ModuleHitLayoutRecord)));
    auto* entries = static_cast<ModuleHitLayoutEntry*>(arena->Allocate(sizeof(ModuleHitLayoutEntry) * spheres.size()));
    for (size_t i = 0; i < spheres.size(); ++i) {
      ModuleHitLayoutEntry& e = entries[i];
      std::memset(static_cast<void*>(&e), 0, sizeof e);
      e.name = Ptr32<const char>(Text(spheres[i].name));
      e.centre[0] = spheres[i].x;
      e.centre[1] = spheres[i].y;
      e.centre[2] = spheres[i].z;
      e.radius = spheres[i].r;
    }
    record->entries = Ptr32<const ModuleHitLayoutEntry>(entries);
    record->count = static_cast<uint32_t>(spheres.size());
    return record;
  }
  GameObjectHandle Live(ObjectPrototype& prototype, const GameObjectHandle& parent = GameObjectHandle()) {
    const GameObjectHandle object = Create(prototype, parent);
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    return object;
  }
  // A live ship with the layout component (its definition naming
  // `layoutName` when given).
  ModuleHitLayoutComponent* Ship(const char* layoutName = nullptr) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("LayoutShip"));
    definition_.layoutName = layoutName != nullptr ? Ptr32<const char>(Text(layoutName)) : Ptr32<const char>();
    EXPECT_TRUE(
        prototypes_.back()->AddComponentByKey(ModuleHitLayoutComponent::kClassKey, &definition_, sizeof definition_));
    ship_ = Live(*prototypes_.back());
    return static_cast<ModuleHitLayoutComponent*>(ship_.GetInterfacePlain<IModuleHitLayout>());
  }
  GameObjectHandle Module(const char* slot) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Module"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("SlotModule", slot, static_cast<uint32_t>(std::strlen(slot) + 1)));
    return Live(*prototypes_.back(), ship_);
  }

  LayoutDirectory directory_;
  ModuleHitLayoutComponent::Definition definition_{};
  GameObjectHandle ship_;
  ComponentType<LayoutShip> shipType_{"LayoutShip", 4};
  ComponentType<SlotModule> moduleType_{"SlotModule", 8};
  ComponentType<ModuleHitLayoutComponent> layoutType_{ModuleHitLayoutComponent::kClassName, 4,
                                                      FixedPool::kUnlimitedBlocks, ModuleHitLayoutComponent::kClassKey};
};

TEST_F(HitLayoutComponentTest, TheLayoutsAreNamedAfterTheDefinitionElseTheShipsItem) {
  directory_.layouts["shipa_external"] = Layout({{"Gun1", 0, 0, 0, 1}});
  directory_.layouts["shipa_internal"] = Layout({{"Gun1", 0, 0, 0, 1}});
  directory_.layouts["hauler_external"] = Layout({{"Gun1", 0, 0, 0, 1}});
  struct Case {
    const char* definition;
    const char* external;
    const char* internal;
    bool externalFound, internalFound;
  } cases[] = {
      {nullptr, "ShipA_External", "ShipA_Internal", true, true},
      {"Hauler", "Hauler_External", "Hauler_Internal", true, false},  // an unknown name: an empty layout
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.external);
    ModuleHitLayoutComponent* layout = Ship(c.definition);
    ASSERT_NE(layout, nullptr);
    EXPECT_STREQ(layout->ExternalLayoutName().Text(), c.external);
    EXPECT_STREQ(layout->InternalLayoutName().Text(), c.internal);
    const GameObjectHandle gun = Module("GUN1");  // slot names match without regard to case
    layout->RegisterModule(gun);
    EXPECT_EQ(layout->Layout().EntryOf(gun, ModuleHitLayout::kExternal), c.externalFound ? 0 : -1);
    EXPECT_EQ(layout->Layout().EntryOf(gun, ModuleHitLayout::kInternal), c.internalFound ? 0 : -1);
    EXPECT_EQ(layout->PickModuleAtPoint(oVector4(0.5f, 0, 0, 0)) == gun, c.externalFound);
    EXPECT_EQ(layout->PickModuleAlongSegment(oVector4(-2, 0, 0, 0), oVector4(2, 0, 0, 0)) == gun, c.internalFound);
  }
}

// Modules bind through the slot name of their own IModule: two modules of
// one slot name take the two entries of that name, a third none, and an
// unregistered module frees its entry for the next.
TEST_F(HitLayoutComponentTest, ModulesBindBySlotNameAndFreeTheirEntriesWhenUnregistered) {
  directory_.layouts["shipa_external"] = Layout({{"Gun", 1, 0, 0, 1}, {"Gun", 5, 0, 0, 1}, {"Hull", 0, 0, 9, 1}});
  directory_.layouts["shipa_internal"] = Layout({{"Gun", 3, 4, 5, 1}});
  ModuleHitLayoutComponent* layout = Ship();
  ASSERT_NE(layout, nullptr);
  const GameObjectHandle a = Module("Gun"), b = Module("Gun"), c = Module("Gun"), stray = Module("Cargo");
  const oVector4 centreA = layout->RegisterModule(a);
  EXPECT_EQ(centreA.x(), 3.0f);  // the internal sphere's centre
  EXPECT_EQ(centreA.z(), 5.0f);
  EXPECT_EQ(layout->RegisterModule(b).x(), 5.0f);  // only an external entry was left
  EXPECT_EQ(layout->RegisterModule(c).x(), 0.0f);
  EXPECT_EQ(layout->RegisterModule(stray).x(), 0.0f);
  EXPECT_EQ(layout->RegisterModule(ship_).x(), 0.0f);  // no IModule: no slot name
  EXPECT_EQ(layout->PickModuleAtPoint(oVector4(5, 0, 0, 0)), b);
  EXPECT_FALSE(layout->PickModuleAtPoint(oVector4(0, 0, 9, 0)).IsSet());
  for (int i = 0; i < 40; ++i) {
    const GameObjectHandle picked = layout->PickRandomModule();
    EXPECT_TRUE(picked == a || picked == b);
  }

  layout->UnregisterModule(a);
  EXPECT_FALSE(layout->PickModuleAtPoint(oVector4(1, 0, 0, 0)).IsSet());
  EXPECT_FALSE(layout->PickModuleAlongSegment(oVector4(3, 4, 0, 0), oVector4(3, 4, 9, 0)).IsSet());
  layout->RegisterModule(c);
  EXPECT_EQ(layout->Layout().EntryOf(c, ModuleHitLayout::kExternal), 0);
  EXPECT_EQ(layout->PickModuleAtPoint(oVector4(1, 0, 0, 0)), c);
}

// A ship whose item is not known when the component is set up gets its
// layouts at the first registration once the name is there.
TEST_F(HitLayoutComponentTest, LayoutsWaitForTheShipsItemName) {
  directory_.layouts["shipb_external"] = Layout({{"Gun", 0, 0, 0, 1}});
  LayoutShip::itemName.clear();
  ModuleHitLayoutComponent* layout = Ship();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->ExternalLayoutName().Length(), 0u);
  const GameObjectHandle gun = Module("Gun");
  LayoutShip::itemName = "ShipB";
  layout->RegisterModule(gun);
  EXPECT_STREQ(layout->ExternalLayoutName().Text(), "ShipB_External");
  EXPECT_EQ(layout->PickModuleAtPoint(oVector4(0, 0, 0, 0)), gun);
}

}  // namespace hit_layout_component_test
