// libFuzzer target for the target descriptions of consequences: the input
// is a condition text, tested by Consequence::OfferForTarget against the
// objects of a small fixture (a wing of two ships under a parent, a lone
// ship, an object without interfaces) with handle parameters in the
// owner's table. Any text ends in an offer or none; nothing is read past a
// text or a table.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/target_description_fuzzer -max_total_time=60 -max_len=256
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "game/genericparams/generic_param_activities.h"
#include "game/genericparams/generic_params_module.h"
#include "game/interfaces/object_faction.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/space_ship.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

// Prototype data of a Ship, four bytes copied as they are. In owned, 0 means not owned, any other
// value owned, and 2 also flown by the local player.
struct ShipData {
  uint8_t owned;
  uint8_t outOfCount;
  uint8_t faction;
  uint8_t reserved;
};

class Ship final : public ComponentBase, public IShipControl, public ISpaceShip, public IObjectFaction {
 public:
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // Data that is given must hold at least four bytes, as Spawn's callers pass. Without data the
    // record stays all zero: not owned, in the count, faction id 0.
    if (data != nullptr) std::memcpy(&data_, data, sizeof(data_));
    owned = data_.owned != 0;
    faction_ = std::make_shared<interfaces::FactionRecord>();
    faction_->id = data_.faction;
    faction_->name = data_.faction == 1 ? "Vazodo" : "Reveduze";
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IObjectFaction>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return data_.owned == 2; }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  bool IsOutOfTheCount() const override { return data_.outOfCount != 0; }
  oStringA GetShipType() const override { return oStringA("Hoopoe"); }
  // Callers get a weak reference; the ship's own faction_ is what keeps the record alive.
  std::weak_ptr<const interfaces::FactionRecord> GetFaction() const override { return faction_; }

 private:
  ShipData data_{};
  std::shared_ptr<interfaces::FactionRecord> faction_;
};

// Stands in as the owner of the activity under test and forwards interface lookups to the holder
// object, whose parameter table is filled at start-up. With no object set, each lookup gives null.
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return object; }
  void* LookupInterface(InterfaceId id) const override {
    return object != nullptr ? object->ProvideInterface(id) : nullptr;
  }
  GameObject* object = nullptr;
};

// Created once and kept for the whole run, so the objects and parameters are shared by all inputs.
// The context and the system are given the addresses of blocks and global, so the struct must stay
// where it was allocated.
struct World {
  LocalIdBlockSource blocks;
  ServiceRegistry global;
  std::unique_ptr<oNetObjectContext> context;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes;
  GenericParamsModule module;
  std::unique_ptr<ComponentType<Ship>> shipType;
  std::vector<GameObjectHandle> objects;
  Owner owner;

  // Creates an object from a new one-component prototype, or a bare one when component is null,
  // and runs the system until it is live. The prototypes are held by unique_ptr, so growth of the
  // vector doesn't move them.
  GameObjectHandle Spawn(const char* name, const char* component, const void* data, uint32_t bytes,
                         const GameObjectHandle& parent) {
    prototypes.push_back(std::make_unique<ObjectPrototype>(oStringA(name)));
    if (component != nullptr) prototypes.back()->AddComponent(oStringA(component), data, bytes);
    GameObjectHandle handle = factory->CreateFromPrototype(*prototypes.back(), true, parent);
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    // At most 40 passes of 0.016 s, about 0.64 s of simulated time; the handle is returned even if
    // the object isn't live by then.
    for (int i = 0; i < 40 && !handle.IsLive(); ++i) system->RunPass(0.016f);
    return handle;
  }
};

World* gWorld = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oSymbolTable::Acquire();
  ResourceArena::Start(16);
  World* w = new World;
  // Built from the bottom up: the system takes the context and the factory takes the system, so
  // each must exist before the next.
  w->context = std::make_unique<oNetObjectContext>();
  w->context->GetIdProvider().SetBlockSource(&w->blocks);
  w->system = std::make_unique<GameObjectSystem>(*w->context);
  w->system->SetGlobalFinder(&w->global);
  w->factory = std::make_unique<ObjectFactory>(*w->system);
  // The module and the ship type are registered before the first Spawn, since the prototypes refer
  // to component types by name.
  w->module.Register();
  w->shipType = std::make_unique<ComponentType<Ship>>("FuzzShip", 8);
  const uint8_t params[4] = {0, 0, 0, 0};
  const GameObjectHandle holder = w->Spawn("Holder", "GenericParamsComponent", params, 4, GameObjectHandle());
  const GameObjectHandle wing = w->Spawn("Wing", nullptr, nullptr, 0, GameObjectHandle());
  // A is owned, in the count and of faction 1; B is owned, out of the count and of faction 2; C is
  // flown by the local player, out of the count and of faction 1.
  const ShipData a{1, 0, 1, 0}, b{1, 1, 2, 0}, c{2, 1, 1, 0};
  // A braced list is evaluated left to right, so the ships spawn in the order A, B, C. The
  // parameters below rely on the positions: index 1 is A and index 2 is B.
  w->objects = {holder, w->Spawn("A", "FuzzShip", &a, 4, wing), w->Spawn("B", "FuzzShip", &b, 4, wing),
                w->Spawn("C", "FuzzShip", &c, 4, GameObjectHandle()), wing};
  w->owner.object = GameObject::FromHandle(holder);
  // The parameters give a text different cases to name: a handle to a ship, an empty handle, a
  // list mixing a ship with an empty handle, and a number in place of a handle.
  if (auto* table = holder.GetInterface<GenericParamTable>()) {
    *table->GetOrInsertHandle("A") = w->objects[1];
    *table->GetOrInsertHandle("Gone") = GameObjectHandle();
    *table->GetOrInsert<ParamHandleList>("List", {}) = {w->objects[2], GameObjectHandle()};
    *table->GetOrInsertFloat("Number") = 1.0f;
  }
  // Set last, so a non-null gWorld means the set-up has run through.
  gWorld = w;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gWorld == nullptr || size > 512) return 0;
  ResourceArena* arena = ResourceArena::Get();
  // The text lives in the arena because the record names it by arena offset. The extra byte holds
  // the terminator, so even an empty input gives a valid string.
  char* text = static_cast<char*>(arena->Allocate(size + 1, 4));
  if (text == nullptr) return 0;
  std::memcpy(text, data, size);
  text[size] = '\0';
  // A hand-built definition record of nine words: the class key, the value 3, the weight, five
  // zero words and the offset of the condition text.
  auto* block = static_cast<uint32_t*>(arena->Allocate(9 * 4, 4));
  const float weight = 1.0f;
  block[0] = ClassKeyOf("Consequence");
  block[1] = 3;
  // Copies the float's bits into the word; a plain assignment would store the integer 1 instead.
  std::memcpy(&block[2], &weight, 4);
  for (int i = 3; i < 8; ++i) block[i] = 0;
  block[8] = arena->OffsetOf(text);
  ActivityFactory* factory = FindActivityFactory(ClassKeyOf("Consequence"));
  if (factory != nullptr) {
    Activity* made = factory->Create(&gWorld->owner, block, 9);
    auto* consequence = static_cast<Consequence*>(made);
    for (const GameObjectHandle& object : gWorld->objects) {
      // A new table for each object, so offers made for one don't carry over to the next.
      WeightedEventTable table;
      consequence->OfferForTarget(table, object);
    }
    // The activity was created from the block, so it is destroyed before the block and its text
    // are freed.
    made->Destroy();
  }
  arena->Free(block);
  arena->Free(text);
  return 0;
}
