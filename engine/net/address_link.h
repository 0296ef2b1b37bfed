// AddressLink: one UDP address through which a machine is reached or heard,
// kept in the transport's link map and in its machine's link set. Links of
// senders not yet identified hang on the transport's placeholder machine.
//
// Created, moved and freed by the transport on the game thread.
#pragma once

#include <cstdint>

#include "engine/net/address.h"

namespace oNet2 {

class Machine;
class Transport;

struct AddressLink {
  Address address;
  // Not counted: a machine's destruction takes its links with it, so a link
  // never keeps its own machine from being purged.
  Machine* machine = nullptr;
  Transport* transport = nullptr;
  float idleTime = 0.0f;  // seconds since a datagram last arrived through it
  uint32_t counter = 0;   // set to 0 by every valid datagram
};

}  // namespace oNet2
