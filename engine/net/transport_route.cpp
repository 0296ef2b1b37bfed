// The transport's side of the route exchange: route requests before a sync,
// the local route sent to the server, and the TURN client's report of the
// local public and relay addresses.
#include "engine/net/machine.h"
#include "engine/net/port_mapper.h"
#include "engine/net/route_letter.h"
#include "engine/net/transport.h"
#include "engine/net/turn_relay.h"

namespace oNet2 {

// Only state 0 asks for a route. It becomes 1 when a request about this machine is queued to the
// server, and 2 when there is nobody to ask, because the machine is itself the server or no server
// is known. Later calls just try the LAN shortcut again.
void Transport::RequestRoute(Machine& machine) {
  if (machine.m_routeState == 0) {
    if (!machine.m_isServer && serverMachine_ && serverMachine_.Get() != &machine) {
      Machine& server = *serverMachine_.Get();
      QueueInternalLetter(server, RouteLetter::Write(*this, &server, true, machine), 2.0f, 2.0f, 0);
      machine.m_routeState = 1;
    } else {
      machine.m_routeState = 2;
    }
  }
  TryLanShortcut(machine);
}

void Transport::TryLanShortcut(Machine& machine) {
  // A peer behind our own public address: the gateway knows its LAN address.
  const Machine* local = localMachine_.Get();
  if (local == nullptr || &machine == local || portMapper_ == nullptr) return;
  if (machine.m_address.ipv4 != local->m_address.ipv4) return;
  // The address in use now. A machine already moved to a link with another address is left alone,
  // so repeated calls do not replace an earlier choice.
  const Address reached = machine.m_preferredLink != nullptr ? machine.m_preferredLink->address : machine.m_address;
  if (reached != machine.m_address) return;
  PortMappingRecord record;
  // The mapping is looked up by the peer's public port. The range check must precede the cast to
  // 16 bits, where 65537 would turn into port 1.
  if (!portMapper_->GetPortMapping(machine.m_address.port, record) || record.internalAddress == 0 ||
      record.internalPort <= 0 || record.internalPort > 65535) {
    return;
  }
  Address inside;
  inside.ipv4 = record.internalAddress;
  inside.port = static_cast<uint16_t>(record.internalPort);
  machine.m_preferredLink = FindOrCreateLink(inside, &machine);
}

void Transport::SetTurnRelay(TurnRelay* relay) {
  turnRelay_ = relay;
  if (relay == nullptr) return;
  // Credentials and a cached address may have been set before any relay existed, so they are
  // handed over on installation.
  if (turnCredentialsSet_) relay->SetCredentials(turnUser_, turnPassword_);
  if (!cachedAddress_.IsZero()) relay->SetCachedNetInfo(cachedAddress_, cachedNatType_);
}

void Transport::SendRoute(Machine& machine) {
  if (machine.m_pendingRouteLetter || machine.m_noRoute) return;
  Machine* local = localMachine_.Get();
  if (local == nullptr) return;
  if (portMapper_ != nullptr) {
    local->m_portMapped = config_.portMapperState != 0;
    // Despite its name, m_turnServerAddress holds the public address given to
    // SetExternalAddresses. The mapping counts as confirmed when the gateway reports the same one.
    local->m_mappingConfirmed = local->m_turnServerAddress.ipv4 == portMapper_->GetExternalAddress();
  }
  machine.m_routeDelivered = false;
  // Keeping the letter here makes further calls return early while it is pending. The flags above
  // are set first because Write is handed the local machine.
  machine.m_pendingRouteLetter =
      QueueInternalLetter(machine, RouteLetter::Write(*this, &machine, false, *local), 1.0f, 1.0f, 0);
}

void Transport::SetExternalAddresses(const Address& publicAddress, const Address& relay, uint32_t natType) {
  Machine* local = localMachine_.Get();
  if (local == nullptr) return;
  local->m_turnServerAddress = publicAddress;
  local->m_turnRelayAddress = relay;
  local->m_routeCode = natType;
  // A repeated report with the same address and NAT type does not by itself raise routeChanged_.
  if (publicAddress != lastPublic_ || natType != lastNatType_) {
    lastPublic_ = publicAddress;
    lastNatType_ = natType;
    routeChanged_ = true;
  } else if (config_.portMapperState != lastPortMapperState_) {
    lastPortMapperState_ = config_.portMapperState;
    routeChanged_ = true;
  }
  if (serverMachine_ && serverMachine_->m_state == Connected) prober_.Start();
}

}  // namespace oNet2
