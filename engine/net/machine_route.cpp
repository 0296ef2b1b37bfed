// The route choice of a machine record: routes from the server, the NAT pair
// rule and the restart of a handshake through the TURN relay.
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/net/turn_relay.h"

namespace oNet2 {

namespace {

// The machine is reached at its own address (its preferred link, when it
// has one, is that address).
bool ReachedAtOwnAddress(const Machine& machine) {
  const Address reached = machine.m_preferredLink != nullptr ? machine.m_preferredLink->address : machine.m_address;
  return reached == machine.m_address;
}

}  // namespace

// Does nothing without a transport, a relay or a relay address. Update calls it each time the
// permission timer runs out.
void Machine::RenewTurnPermission() {
  TurnRelay* relay = m_transport != nullptr ? m_transport->GetTurnRelay() : nullptr;
  if (relay != nullptr && !m_turnRelayAddress.IsZero()) relay->BindChannel(m_turnRelayAddress);
}

// Stores the addresses and NAT details on every call, but chooses between LAN, TURN and the
// current path only while a route is awaited and a relay address came with it.
void Machine::ApplyRoute(const Address& lan, const Address& publicAddress, const Address& relay, uint32_t natType,
                         bool portMapped, bool confirmed) {
  Transport& transport = *m_transport;
  m_lanAddress = lan;
  m_turnServerAddress = publicAddress;
  m_turnRelayAddress = relay;
  m_routeCode = natType;
  m_portMapped = portMapped;
  m_mappingConfirmed = confirmed;
  if (m_routeState == 1 && !relay.IsZero()) {
    const int32_t mode = transport.TurnMode();
    MachineHandle local = transport.GetLocalMachine();
    const bool samePublic = local && local->m_turnServerAddress.ipv4 == m_turnServerAddress.ipv4;
    // Only the top eight bits of the LAN addresses are compared: 0x0A000105 and 0x0A020304 both
    // give 0x0A and match.
    const bool sameLanOctet = local && (local->m_lanAddress.ipv4 >> 24) == (m_lanAddress.ipv4 >> 24);
    if (samePublic && ReachedAtOwnAddress(*this) && sameLanOctet && mode != 2) {
      // The LAN link needs the same public IPv4 on both sides and is ruled out by mode 2, which
      // always takes the TURN branch. Mode 0 never does.
      m_preferredLink = transport.FindOrCreateLink(m_lanAddress, this);
      m_useTurnRelay = false;
      transport.LogAtLevel(1, oStringA::FromFormat("using LAN connection for %s", Describe().Text()));
    } else if (mode != 0 && ((local && PairNeedsTurn(*local.Get())) || mode == 2)) {
      transport.LogAtLevel(1, oStringA::FromFormat("using TURN connection for %s", Describe().Text()));
      m_useTurnRelay = true;
      transport.FindOrCreateLink(m_turnRelayAddress, this);
    }
    // The channel is bound whichever path was chosen, even for a LAN connection.
    transport.LogAtLevel(1, oStringA::FromFormat("Create TURN channel for %s", Describe().Text()));
    m_turnPermissionTimer = m_turnPermissionPeriod;
    RenewTurnPermission();
  }
  m_wantsToSend.store(true, std::memory_order_relaxed);
  // The choice is settled, so a later call in this state only refreshes the stored details.
  m_routeState = 2;
}

// Confirmed port mappings on both sides rule TURN out. Otherwise the pairs 6 with 6 and 6 with 8,
// in either order, need it, while 8 with 8 does not.
bool Machine::PairNeedsTurn(const Machine& other) const {
  if (m_portMapped && m_mappingConfirmed && other.m_portMapped && other.m_mappingConfirmed) return false;
  const uint32_t a = m_routeCode, b = other.m_routeCode;
  return (a == 6 && b == 6) || (a == 6 && b == 8) || (a == 8 && b == 6);
}

// Gives a failed handshake one more round through the relay. It works only in mode 1 and with the
// relay ready; m_useTurnRelay, once set, refuses a second restart until Disconnect clears it.
bool Machine::RestartSyncUsingTurn() {
  Transport& transport = *m_transport;
  TurnRelay* relay = transport.GetTurnRelay();
  if (m_useTurnRelay || transport.TurnMode() != 1 || relay == nullptr || !relay->IsRelayReady() ||
      m_turnRelayAddress.IsZero()) {
    return false;
  }
  transport.LogAtLevel(1, "RestartSyncUsingTurn");
  m_useTurnRelay = true;
  m_syncTries = 0;
  m_resyncRequest = 1.0f;
  m_wantsToSend.store(true, std::memory_order_relaxed);
  transport.FindOrCreateLink(m_turnRelayAddress, this);
  transport.LogAtLevel(1, oStringA::FromFormat("Create TURN channel for %s", Describe().Text()));
  m_turnPermissionTimer = m_turnPermissionPeriod;
  relay->BindChannel(m_turnRelayAddress);
  return true;
}

}  // namespace oNet2
