// TurnRelay: what the transport asks of its TURN client: is the relay
// allocated, open (or renew) a channel and permission towards a peer's relay
// address, take the TURN credentials and the cached external address, start
// again when the server changes, and the comms the relayed datagrams go
// through.
//
// Game thread only, like the transport that calls it. BindChannel in any
// state but relay-ready does nothing.
#pragma once

#include <cstdint>

#include "engine/net/address.h"
#include "src/core/text/string.h"

namespace oNet2 {

class DatagramComms;

class TurnRelay {
 public:
  virtual bool IsRelayReady() = 0;
  virtual void BindChannel(const Address& peer) = 0;
  virtual void SetCredentials(const oStringA& user, const oStringA& password) {
    (void)user;
    (void)password;
  }
  virtual void SetCachedNetInfo(const Address& address, uint32_t natType) {
    (void)address;
    (void)natType;
  }
  virtual void Restart() {}
  // False when no TURN server is known: no relay address will ever come,
  // so nothing waits for one.
  virtual bool HasServer() { return true; }
  // The comms relayed datagrams are sent through (polled by the transport's
  // update); null when the relay has none.
  virtual DatagramComms* Comms() { return nullptr; }

 protected:
  ~TurnRelay() = default;
};

}  // namespace oNet2
