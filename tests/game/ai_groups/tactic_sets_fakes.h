// The fakes the tactic sets tests run a ship on: items with data units
// the test loads and fills, the ship's own facts (the item database, its
// ship item and the unit's state machine) and a station's docking
// controller.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_base.h"
#include "game/ai_groups/tactic_sets.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/space_ship.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_visitor.h"

namespace tactic_sets_test {

// An item's data: loaded when the test says, delivering its resources
// (name, type, record) in order.
class Data final : public ItemDataUnit {
 public:
  // The count is left alone because the unit is a plain member of its item in Items: it lives as
  // long as that item, whoever still holds a reference to it.
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path_; }
  // Delivery follows the order of the vector, which the tests depend on: when two resources share
  // a name, the later one is the one found. The visitor takes a mutable record pointer, hence the
  // cast, and the name pointer stays good only while the vector is left unchanged.
  void DeliverResources(ResourceVisitor* listener) const override {
    for (const Resource& r : resources) {
      listener->VisitResource(r.name.c_str(), "", const_cast<void*>(r.record), r.type);
    }
  }
  // Neither the type nor the record is owned here. The fixture keeps both, the records in its
  // arena data block, so it has to outlive any delivery.
  struct Resource {
    std::string name;
    const ResourceTypeInfo* type;
    const void* record;
  };
  std::vector<Resource> resources;
  bool loaded = false;

 private:
  oStringA path_;
};

// Items by name, each with a definition root in the arena; a ship item
// may carry the AI record (definition word 20).
class Items final : public IItemDatabase {
 public:
  ~Items() {
    // The definition references of all items are dropped before the first item is destroyed, so
    // none is left pointing into an item that is already gone. The arena must still be running,
    // since destroying an item frees its blocks there.
    for (auto& item : items_) item.second->entry.definition = ResourceRef();
    items_.clear();
  }
  // An empty record means an item without AI data. The returned unit belongs to the item: it stays
  // valid until the database goes or the same name is added again, which replaces and destroys the
  // earlier item.
  Data* Add(const char* name, const std::vector<uint32_t>& aiRecord = {}) {
    auto item = std::make_unique<Item>();
    ResourceArena* arena = ResourceArena::Get();
    item->root = static_cast<uint32_t*>(arena->Allocate(4 * ItemEntry::kRecordSlots));
    std::memset(item->root, 0, 4 * ItemEntry::kRecordSlots);
    if (!aiRecord.empty()) {
      item->record = static_cast<uint32_t*>(arena->Allocate(4 * aiRecord.size()));
      std::memcpy(item->record, aiRecord.data(), 4 * aiRecord.size());
      // The root holds the record as an arena offset, not a pointer, and the entry holds its
      // length in words. A record with three set names has 2 + 3 = 5 words, so 20 bytes are copied
      // and the length is 5.
      item->root[ShipAIRecord::kDefinitionWord] = arena->OffsetOf(item->record);
      item->entry.recordWords[ShipAIRecord::kDefinitionWord] = static_cast<uint32_t>(aiRecord.size());
    }
    item->entry.name = name;
    item->entry.key = ItemKeyOfName(name);
    item->entry.dataUnit = &item->data;
    item->scope = new Scope();
    // The scope answers any lookup with its one entry, whatever name or type is asked for, so the
    // definition reference made below leads to this root.
    item->scope->entry.dataWord = reinterpret_cast<uintptr_t>(item->root);
    item->entry.definition = ResourceRef(oStringA((std::string(name) + ":item").c_str()), item->scope);
    Data* data = &item->data;
    items_[name] = std::move(item);
    return data;
  }
  // Only lookups by name are served. The two by definition and by key give an empty handle even
  // for items that were added.
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  // A null name is looked up as an empty one, and an unknown name gives an empty handle. The
  // handle refers to the entry inside a heap item, so adding other items does not disturb it.
  ItemHandle FindItem(const char* name) const override {
    const auto found = items_.find(name != nullptr ? name : "");
    return found != items_.end() ? ItemHandle::FromEntry(&found->second->entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

 private:
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  struct Item {
    ~Item() {
      // The order matters: the reference goes before the scope it resolves through, and the root
      // is freed last because the scope's entry holds its address.
      entry.definition = ResourceRef();
      if (scope != nullptr) scope->Release();
      if (record != nullptr) ResourceArena::Get()->Free(record);
      ResourceArena::Get()->Free(root);
    }
    ItemEntry entry;
    Data data;
    Scope* scope = nullptr;
    uint32_t* root = nullptr;
    uint32_t* record = nullptr;
  };
  std::map<std::string, std::unique_ptr<Item>> items_;
};

// What the ship object offers beside the components under test: the item
// database, its ship item and the unit's state machine (its state is the
// last one asked for).
class ShipFacts final : public ComponentBase,
                        public ISpaceShip,
                        public IStateMachineHost,
                        private IBoundImplementation {
 public:
  ShipFacts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
    // The database is not an interface of this component, so it is registered by hand, with null
    // to withdraw it. The static has to be set before a ship is created.
    registry.Register(InterfaceIdFor<IItemDatabase>(), clearing ? nullptr : sItems);
  }
  // The name is looked up anew at each call, so an item added after the ship was built is seen by
  // the next question.
  ItemHandle GetShipItem() const override { return sItems->FindItem(sShipItem); }
  bool HasEntry(const char* name) const override { return std::string(name) == "UnitController"; }
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (!HasEntry(name)) return false;
    // The binding leads back to this object, so what the unit asks of its machine arrives in the
    // bound methods below. They ignore the index, as there is one machine.
    out = BoundInterface{this, 0};
    return true;
  }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }

  // These are static so that a test can set them before a ship, and with it this component,
  // exists. They outlast a test: one that changes the ship item's name must put it back.
  static inline Items* sItems = nullptr;
  static inline const char* sShipItem = "Fighter";
  std::string current;

 private:
  bool InvokeBound(int32_t, const char* text) override {
    // The requested state is taken at once, without a transition, so a test can read it back
    // straight after the unit asked for it.
    current = text;
    return true;
  }
  const char* GetBoundName(int32_t) const override { return current.c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
};

// A station's docking controller, as far as the duties' setters ask it.
class DockingBay final : public ComponentBase, public ILaunchBay {
 public:
  DockingBay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILaunchBay>(registry, this, clearing);
  }
  // The request is dropped. What counts for the duties is that the interface can be found on the
  // object at all.
  void RegisterDockingRequest(const GameObjectHandle&, uint32_t) override {}
};

}  // namespace tactic_sets_test
