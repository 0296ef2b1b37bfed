// What the client runs beside its frame: the replication context with its
// local id blocks, the object factory, the game-object system whose readiness and teardown pass
// runs in the "InitMT" hub, and the network transport behind its host.
// Built, started, run and stopped by ClientApplication on the RunLoop
// thread; nothing here is touched from another thread.
#pragma once

#include <cstdint>

class GameObjectSystem;
class ObjectFactory;
class XmlElement;
class oNetObjectContext;
class oStringA;

class ClientWorld {
 public:
  ClientWorld();
  ~ClientWorld();
  ClientWorld(const ClientWorld&) = delete;
  ClientWorld& operator=(const ClientWorld&) = delete;

  // Applies one configuration document's "Network" section (null: none);
  // lines worth logging are appended to *log.
  void ReadNetworkConfig(const XmlElement* documentRoot, oStringA* log);
  // Before Start: the port mapper's kinds ("UpnpEnabled", "NatpmpEnabled")
  // and the path of "AppNetCfg.xml".
  void SetPortMapping(bool upnpEnabled, bool natpmpEnabled, const oStringA& netCfgPath);
  // Starts the object world and the transport (the transport may fail to
  // open its socket: the frame then runs without one, and false tells the
  // caller to log it).
  bool Start();
  // The network step of the frame: the transport's update, then the
  // replication context's.
  void NetworkStep(float seconds);
  // Marks the context closing, stops the transport and takes the world
  // down, its objects first.
  void ShutDown();

  oNetObjectContext& Context() const;
  GameObjectSystem& Objects() const;
  // The factory of the world's objects; it outlives them (their debug names
  // are its type names) and goes before the context.
  ObjectFactory& Factory() const;
  bool HasTransport() const;
  uint32_t ObjectCount() const;

 private:
  struct State;
  State* state_;
};
