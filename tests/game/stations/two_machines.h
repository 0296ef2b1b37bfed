// Two machines of one island session over loopback, for the station tests
// whose objects live on both: each machine has its transport, replication
// context, object system, factory (over the test's prototypes) and global
// registry; the machines know each other, and objects made on one are
// copied to the other. Pump runs one short step of a machine.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/session.h"
#include "src/core/serialisation/service_registry.h"

namespace two_machines {

inline NetworkConfig Loopback() {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

struct Machine {
  Machine(uint64_t idBase, IPrototypeSource* source) : transport(Loopback()), blocks(idBase) {
    transport.SetBindAddress(0x7F000001u);
    started = transport.Start();
    context.AttachTransport(transport);
    context.GetIdProvider().SetBlockSource(&blocks);
    system = std::make_unique<GameObjectSystem>(context);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system, source);
    context.SetFactoryResolver(factory.get());
    session = context.FindOrCreateSession(0x5100000000000007ull, oStringA("Island"));
    session.JoinLocalMachine();
  }
  ~Machine() {
    for (GameObjectHandle& object : objects) {
      if (object.IsSet()) object.KillObject(0);
    }
    for (int i = 0; i < 8; ++i) system->RunPass(0.001f);
    objects.clear();
    session.Release();
    factory.reset();
    system.reset();
    context.DetachTransport();
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Each machine learns of the other.
  static void Meet(Machine& a, Machine& b) {
    a.session.AddMachine(a.transport.FindOrCreateMachine(b.transport.GetLocalMachine()->m_address));
    b.session.AddMachine(b.transport.FindOrCreateMachine(a.transport.GetLocalMachine()->m_address));
  }
  void Pump(float dt = 0.001f) {
    transport.Update(dt);
    context.Update(dt);
    system->RunPass(dt);
  }
  // A shared object of the prototype under parent, live on this machine.
  GameObjectHandle Make(const ObjectPrototype& prototype, const GameObjectHandle& parent = GameObjectHandle()) {
    const GameObjectHandle object = factory->CreateFromPrototype(prototype, false, parent);
    session.AddObject(object);
    objects.push_back(object);
    GameObject::FromHandle(object)->GoLive();
    return object;
  }
  // This machine's object of the id (empty while it has none).
  GameObjectHandle Find(ObjectId id) { return context.FindRecord(id); }

  bool started = false;
  oNet2::Transport transport;
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  ServiceRegistry global;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  SessionHandle session;
  std::vector<GameObjectHandle> objects;
};

}  // namespace two_machines
