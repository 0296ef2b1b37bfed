// The world of the location tests and benchmarks, without a test framework:
// the resource arena, a replication context with ids from a local block
// source, its object system and factory, prototypes built in memory and
// found by name, and global fakes of the star-system manager (holds
// counted per system), the player service and the player character.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/star_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/galaxy/kilnstar_stub.h"

namespace location_test {

// IKilnstar that counts the holds registered per system address.
class CountingKilnstar final : public KilnstarStub {
 public:
  std::map<uint64_t, int> holds;
  // The one system it knows (by its address), or none.
  StarSystem* system = nullptr;
  // The distance between two records (0 without one).
  std::function<double(const BodyReference&, const BodyReference&)> distance;

  StarSystemRef FindStarSystem(SystemAddress address) override { return GetStarSystem(address, 0, 0, 0); }
  StarSystemRef GetStarSystem(SystemAddress address, uint32_t, uint32_t, uint32_t) override {
    return system != nullptr && system->Address() == address ? StarSystemRef(system) : StarSystemRef();
  }
  double DistanceBetween(const BodyReference& a, const BodyReference& b, oVector3d*) override {
    return distance ? distance(a, b) : 0.0;
  }
  void AddSimulationUser(StarSystemSimulationRef* user) override { ++holds[user->System().Value()]; }
  void RemoveSimulationUser(StarSystemSimulationRef* user) override {
    if (--holds[user->System().Value()] == 0) holds.erase(user->System().Value());
  }
};

class FakePlayers final : public IPlayerService {
 public:
  GameObjectHandle character;
  GameObjectHandle GetLocalCharacter() const override { return character; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
};

inline BodyFrameLocation PlaceAt(uint64_t address, double x, double y, double z) {
  BodyFrameLocation location;
  const double position[3] = {x, y, z};
  const double rotation[3] = {0.0, 0.0, 0.0};
  location.Init(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), position, rotation);
  return location;
}

class LocationWorldBase : public IPrototypeSource {
 public:
  virtual ~LocationWorldBase() = default;

  // False when the arena or the symbol table cannot be had.
  bool Start() {
    if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) return false;
    if (oSymbolTable::Acquire() == nullptr) return false;
    context_.GetIdProvider().SetBlockSource(&blocks_);
    objects_ = std::make_unique<GameObjectSystem>(context_);
    objects_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*objects_, this);
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&kilnstar_));
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
    return true;
  }
  void Stop() {
    for (GameObjectHandle& handle : made_) {
      if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
    }
    for (int i = 0; i < 100 && AnyAlive(); ++i) objects_->RunPass(0.016f);
    made_.clear();
    players_.character = GameObjectHandle();
    factory_.reset();
    objects_.reset();
    prototypes_.clear();
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }

  bool AnyAlive() const {
    for (const GameObjectHandle& handle : made_) {
      if (GameObject::FromHandle(handle) != nullptr) return true;
    }
    return false;
  }

  // A class the prototype could not take.
  virtual void OnPrototypeFailure(const std::string&, const std::string&) {}

  // A prototype of the given component classes (a class named "#<hex>"
  // goes by that class key), found by name.
  ObjectPrototype& Prototype(const std::string& name, const std::vector<std::string>& classes) {
    auto prototype = std::make_unique<ObjectPrototype>(oStringA(name.c_str()));
    for (const std::string& cls : classes) {
      if (!cls.empty() && cls[0] == '#') {
        if (!prototype->AddComponentByKey(static_cast<uint32_t>(std::stoul(cls.substr(1), nullptr, 16)))) {
          OnPrototypeFailure(name, cls);
        }
      } else {
        if (!prototype->AddComponent(oStringA(cls.c_str()))) OnPrototypeFailure(name, cls);
      }
    }
    ObjectPrototype& result = *prototype;
    prototypes_[name] = std::move(prototype);
    return result;
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    auto found = prototypes_.find(name.Text());
    return found != prototypes_.end() ? found->second.get() : nullptr;
  }

  // Made (not yet live) and remembered for tear-down.
  GameObjectHandle Make(const std::string& name, bool localOnly = false,
                        const GameObjectHandle& parent = GameObjectHandle()) {
    GameObjectHandle handle = factory_->Spawn(oStringA(name.c_str()), localOnly, parent);
    if (handle.IsSet()) made_.push_back(handle);
    return handle;
  }
  void Keep(const GameObjectHandle& handle) {
    if (handle.IsSet()) made_.push_back(handle);
  }
  template <class T>
  static T* ComponentOf(const GameObjectHandle& handle) {
    GameObject* object = GameObject::FromHandle(handle);
    if (object == nullptr) return nullptr;
    for (ComponentBase* component : object->Components()) {
      if (auto* c = dynamic_cast<T*>(component)) return c;
    }
    return nullptr;
  }
  void Passes(int n) {
    for (int i = 0; i < n; ++i) objects_->RunPass(0.016f);
  }
  template <class Done>
  bool PassesUntil(Done done, int limit = 200) {
    for (int i = 0; i < limit && !done(); ++i) objects_->RunPass(0.016f);
    return done();
  }

  LocalIdBlockSource blocks_;
  oNetObjectContext context_;
  ServiceRegistry global_;
  std::unique_ptr<GameObjectSystem> objects_;
  std::unique_ptr<ObjectFactory> factory_;
  std::map<std::string, std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> made_;
  CountingKilnstar kilnstar_;
  FakePlayers players_;
};

}  // namespace location_test
