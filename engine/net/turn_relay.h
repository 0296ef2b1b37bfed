// TurnRelay: what the transport's route choice asks of the TURN client: is
// the relay allocated, and open (or renew) a channel and permission towards
// a peer's relay address.
//
// Game thread only, like the transport that calls it. BindChannel in any
// state but relay-ready does nothing.
#pragma once

#include "engine/net/address.h"

namespace oNet2 {

class TurnRelay {
 public:
  virtual bool IsRelayReady() = 0;
  virtual void BindChannel(const Address& peer) = 0;

 protected:
  ~TurnRelay() = default;
};

}  // namespace oNet2
