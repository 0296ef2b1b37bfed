// What the client runs beside its frame: the replication context with its
// local id blocks, the object factory, the game-object system whose readiness and teardown pass
// runs in the "InitMT" hub, and the network transport behind its host.
// The objects find, past their ancestors, the application's services and
// then the root object's.
// Built, started, run and stopped by ClientApplication on the RunLoop
// thread. With a port mapper configured, gateway discovery (seconds of
// waiting on the LAN) runs on a thread of its own: frames run meanwhile
// without a transport, which starts at the first network step after the
// discovery ended; a shutdown during it stops the discovery and waits for
// the step in flight.
#pragma once

#include <cstdint>

class GameObjectSystem;
class ObjectFactory;
class XmlElement;
class oNetObjectContext;
class oStringA;

namespace oNet2 {
class Transport;
}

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
  // caller to log it). With a port mapper the transport waits for the
  // gateway discovery, which starts here: true, and a transport that then
  // fails to start is logged by the network step.
  bool Start();
  // True while the gateway discovery runs and the transport waits for it.
  bool TransportPending() const;
  // Tests: the NAT-PMP gateway to ask instead of the default route's.
  void SetNatPmpGateway(uint32_t ipv4);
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
  // The transport (null before it started, or when it could not).
  oNet2::Transport* GetTransport() const;
  uint32_t ObjectCount() const;

 private:
  struct State;
  State* state_;
};
