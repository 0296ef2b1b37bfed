// ObjectFactory: makes game objects from prototypes. A creation takes a
// record with a new id (local-only, or from the id provider), constructs
// the object on it (Constructing), links it under its parent, creates each
// component in order and runs its hook 9 at once (so a later sibling's
// constructor finds it), completes the object's own registry, applies the
// prototype's set-up records (setup_handler.h) and sets the go-live flag. Going live is the caller's
// (GameObject::GoLive).
//
// One oNetObject::Factory per prototype, named after it, so debug names
// read "<prototype>_0x<id>"; an object it builds for a subsidiary record
// (announced by another machine) is linked under the parent record's
// object. IPrototypeSpawner makes objects by prototype
// name through a prototype source.
//
// Game thread only. Failures are results: an empty handle and a log line
// when no id can be had, the object pool is exhausted or the record of a
// requested id already has an object; an unknown class key or a component
// whose pool yields nothing is logged with the prototype's name and
// skipped.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/objects/object_prototype.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"

class GameObjectSystem;

// Finds prototypes by name (null when none).
class IPrototypeSource {
 public:
  virtual const ObjectPrototype* FindPrototype(const oStringA& name) = 0;

 protected:
  ~IPrototypeSource() = default;
};

class IPrototypeSpawner {
 public:
  static constexpr const char* kInterfaceName = "IPrototypeSpawner";
  // The new object (not yet live); empty for an unknown name.
  virtual GameObjectHandle Spawn(const oStringA& prototypeName, bool localOnly, const GameObjectHandle& parent) = 0;
  // The same by a C-string name (null: empty handle).
  virtual GameObjectHandle CreateObject(const char* prototypeName, bool localOnly, const GameObjectHandle& parent) = 0;
  // A new object with the given id while the id's record has no object; an
  // empty handle otherwise or for an unknown name.
  virtual GameObjectHandle CreateObjectWithId(const char* prototypeName, ObjectId id,
                                              const GameObjectHandle& parent) = 0;

 protected:
  ~IPrototypeSpawner() = default;
};

// The names other parts of the game know the spawner by.
using IObjectSpawner = IPrototypeSpawner;
using GameObjectSpawner = IPrototypeSpawner;
using PrototypeInstantiator = IPrototypeSpawner;
using PrototypeObjectFactory = IPrototypeSpawner;

class ObjectFactory final : public IPrototypeSpawner, public IFactoryResolver {
 public:
  explicit ObjectFactory(GameObjectSystem& system, IPrototypeSource* source = nullptr);
  ~ObjectFactory();
  ObjectFactory(const ObjectFactory&) = delete;
  ObjectFactory& operator=(const ObjectFactory&) = delete;

  GameObjectHandle CreateFromPrototype(const ObjectPrototype& prototype, bool localOnly, const GameObjectHandle& parent,
                                       bool setGoLiveFlag = true);
  // Only while the id's record has no object (NoObject).
  GameObjectHandle CreateObjectWithId(const ObjectPrototype& prototype, ObjectId id, const GameObjectHandle& parent);
  GameObjectHandle Spawn(const oStringA& prototypeName, bool localOnly, const GameObjectHandle& parent) override;
  GameObjectHandle CreateObject(const char* prototypeName, bool localOnly, const GameObjectHandle& parent) override;
  GameObjectHandle CreateObjectWithId(const char* prototypeName, ObjectId id, const GameObjectHandle& parent) override;

  // Where Spawn finds prototypes (null: nowhere).
  void SetSource(IPrototypeSource* source) { source_ = source; }

  // The replication factory of a prototype (made on first use).
  oNetObject::Factory* NetFactoryFor(const ObjectPrototype& prototype);
  // The replication factory of the prototype of that name (objects other
  // machines announce by it); null without such a prototype. The owner of
  // the context installs the factory as its resolver
  // (oNetObjectContext::SetFactoryResolver) and removes it before it goes.
  oNetObject::Factory* ResolveFactory(const oStringA& typeName) override;

 private:
  class PrototypeNetFactory;
  GameObjectHandle Build(const ObjectPrototype& prototype, const GameObjectHandle& record,
                         const GameObjectHandle& parent, bool setGoLiveFlag);

  GameObjectSystem& system_;
  IPrototypeSource* source_;
  std::unordered_map<std::string, std::unique_ptr<PrototypeNetFactory>> netFactories_;
};
// The names other parts of the game know the factory by.
using ObjectSpawner = ObjectFactory;
using GameObjectFactory = ObjectFactory;
