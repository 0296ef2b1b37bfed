// A small object world for the ship components: the ship module started,
// and a neighbour component that answers a ship's name generator, the local
// player service or a pilot's player character, as its data record says.
#pragma once

#include <string>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/npc_name_generator.h"
#include "game/ship/flight/ship_game_module.h"
#include "tests/engine/objects/object_fixture.h"

namespace ship_test {

struct NeighbourData {
  bool names = false;      // INpcNameGenerator
  bool player = false;     // IPlayerService (the local character: localCharacter)
  bool character = false;  // IPlayerCharacter
};

class Neighbour final : public ComponentBase, public INpcNameGenerator, public IPlayerService, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "ShipTestNeighbour";
  // The record is copied, so it need not outlive the construction, but it is dereferenced
  // unchecked: the component has to be added to a prototype together with a NeighbourData.
  Neighbour(GameObject* owner, const void* data)
      : ComponentBase(owner, data), data_(*static_cast<const NeighbourData*>(data)) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    if (data_.names) RegisterInterface<INpcNameGenerator>(registry, this, clearing);
    if (data_.player) RegisterInterface<IPlayerService>(registry, this, clearing);
    if (data_.character) RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  oStringA GenerateName(const char* key) override {
    nameKeys.push_back(key);
    return oStringA("Generated Name");
  }
  GameObjectHandle GetLocalCharacter() const override { return localCharacter; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  void SetCurrentShip(const GameObjectHandle& ship) override { ships.push_back(ship); }

  GameObjectHandle localCharacter;
  std::vector<std::string> nameKeys;
  std::vector<GameObjectHandle> ships;

 private:
  NeighbourData data_;
};

class ShipWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ShipGameModule::StartUp();
  }
  // The order matters: the objects are killed and waited for while the world still runs, then the
  // handles are dropped, and the module, whose component types those objects may be built from,
  // shuts down last, the reverse of SetUp.
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    ObjectWorld::TearDown();
    ShipGameModule::ShutDown();
  }

  // An object of the prototype, made live (waits for it).
  GameObjectHandle MakeLive(const ObjectPrototype& prototype) {
    GameObjectHandle handle = Create(prototype);
    // Listed before it goes live, so TearDown kills it even when the wait does not succeed.
    objects_.push_back(handle);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  // The prototypes are held by pointer, so the reference returned stays valid when later calls
  // grow the list.
  ObjectPrototype& NewPrototype(const char* name) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    return *prototypes_.back();
  }
  // Finds a component by its C++ type in the object's own order and returns the first match; null
  // means that the handle leads to no object or that no component is a T, so callers check it or
  // rely on the prototype they built.
  template <class T>
  static T* ComponentOf(const GameObjectHandle& handle) {
    GameObject* object = GameObject::FromHandle(handle);
    if (object == nullptr) return nullptr;
    for (ComponentBase* base : object->Components()) {
      if (auto* component = dynamic_cast<T*>(base)) return component;
    }
    return nullptr;
  }

  ComponentType<Neighbour> neighbourType_{Neighbour::kClassName, 4};
  std::vector<GameObjectHandle> objects_;
};

}  // namespace ship_test
