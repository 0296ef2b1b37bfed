/*
 * Asks the home gateway for its public address and a UDP port mapping through libnatpmp. Init runs
 * both steps and writes the result into the network configuration; the port methods all go through
 * Map. Each request blocks in Wait until it is answered or given up, which takes several seconds
 * with a silent gateway.
 */
#include "engine/net/nat_pmp_client.h"

#include <arpa/inet.h>
#include <natpmp.h>
#include <sys/select.h>
#include <sys/time.h>

#include <cstdlib>

#include "engine/net/network_config.h"
#include "engine/net/transport.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/serialisation/random.h"

namespace oNet2 {

namespace {

// Seconds; a mapping lapses after 15 minutes unless RefreshPortMapping is called before then.
constexpr uint32_t kMappingLifetime = 900;
constexpr int kLastTry = 6;               // the sixth send is the last
constexpr long kLongestWaitUs = 2000000;  // a resend at most 2 s after the last

long Microseconds(const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; }

}  // namespace

struct NatPmpClient::State {
  natpmp_t natpmp{};
  timeval lastSend{};
};

// Takes the gateway in host byte order; 0 lets libnatpmp find the default gateway. If that fails,
// usable_ stays false and requests fail without touching the network.
NatPmpClient::NatPmpClient(uint32_t gatewayIpv4) : state_(std::make_unique<State>()) {
  const int forced = gatewayIpv4 != 0 ? 1 : 0;
  usable_ = initnatpmp(&state_->natpmp, forced, htonl(gatewayIpv4)) == 0;
}

NatPmpClient::~NatPmpClient() {
  if (usable_) closenatpmp(&state_->natpmp);
}

void NatPmpClient::Log(const oStringA& text) {
  if (log_ != nullptr) {
    log_->Line(0, text);
  } else if (LogFile* file = LogFile::Instance()) {
    file->Write(0, text);
  }
}

// Waits for the pending request's answer on libnatpmp's schedule, cut to
// six sends: each resend comes at most 2 s after the one before, and after
// the sixth the gateway is given up at its retransmission time.
int32_t NatPmpClient::Wait(void* responseOut) {
  // The caller must pass a natpmpresp_t; it holds an answer only when the result isn't negative.
  natpmpresp_t& response = *static_cast<natpmpresp_t*>(responseOut);
  natpmp_t& n = state_->natpmp;
  gettimeofday(&state_->lastSend, nullptr);
  int r;
  for (;;) {
    timeval now{};
    gettimeofday(&now, nullptr);
    // Tested before the read below, which would otherwise send a seventh time.
    if (n.try_number >= kLastTry && Microseconds(now) >= Microseconds(n.retry_time)) {
      r = NATPMP_ERR_NOGATEWAYSUPPORT;
      break;
    }
    const int triesBefore = n.try_number;
    r = readnatpmpresponseorretry(&n, &response);
    if (r != NATPMP_TRYAGAIN) break;
    // A changed try count is the sign that the call above sent again. libnatpmp doubles its wait
    // each time, so a 4 s wait is cut to 2 s here.
    if (n.try_number != triesBefore) {
      // libnatpmp resent: cap its next time at 2 s after this send.
      gettimeofday(&state_->lastSend, nullptr);
      const long cap = Microseconds(state_->lastSend) + kLongestWaitUs;
      if (Microseconds(n.retry_time) > cap) {
        n.retry_time.tv_sec = cap / 1000000L;
        n.retry_time.tv_usec = cap % 1000000L;
      }
    }
    timeval timeout{};
    // A negative result means the resend time has passed; a zero wait makes select return at once
    // and the loop resend.
    if (getnatpmprequesttimeout(&n, &timeout) < 0) timeout = timeval{0, 0};
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(n.s, &fds);
    // The result isn't needed: data or time-out, the next pass reads or resends.
    select(n.s + 1, &fds, nullptr, nullptr, &timeout);
  }
  lastResult_ = r;
  return r;
}

// Returns the address in host byte order, with 0 for every kind of failure.
uint32_t NatPmpClient::GetExternalAddress() {
  if (!usable_) return 0;
  if (sendpublicaddressrequest(&state_->natpmp) < 0) return 0;
  natpmpresp_t response{};
  if (Wait(&response) < 0 || response.type != NATPMP_RESPTYPE_PUBLICADDRESS) return 0;
  return ntohl(response.pnu.publicaddress.addr.s_addr);
}

// Asks for the same port number inside and outside. Negative results are errors; lifetime 0
// removes the mapping.
int32_t NatPmpClient::Map(uint16_t port, uint32_t lifetime) {
  if (!usable_) return NATPMP_ERR_SOCKETERROR;
  const int sent = sendnewportmappingrequest(&state_->natpmp, NATPMP_PROTOCOL_UDP, port, port, lifetime);
  if (sent < 0) {
    lastResult_ = sent;
    return sent;
  }
  natpmpresp_t response{};
  const int32_t r = Wait(&response);
  if (r >= 0) {
    // An answer to another kind of request counts as a failure, also in lastResult_.
    if (response.type != NATPMP_RESPTYPE_UDPPORTMAPPING) return lastResult_ = NATPMP_ERR_UNSUPPORTEDOPCODE;
    lastMappedPort_ = response.pnu.newportmapping.mappedpublicport;
  }
  return r;
}

bool NatPmpClient::AddPortMapping(uint32_t port, uint32_t portMax, int32_t& triedPort, int32_t& mappedPort) {
  uint32_t candidate = port;
  if (port == 0) {
    // Picks from 49152 to 65534, within the dynamic port range.
    candidate = 49152u + RandomUInt32() % 16383u;
  } else if (port < portMax) {
    candidate = RandomBetween(port, portMax);
  }
  // On failure both output ports are left untouched.
  if (Map(static_cast<uint16_t>(candidate), kMappingLifetime) < 0) return false;
  triedPort = static_cast<int32_t>(candidate);
  // The gateway may grant another public port than the one asked for.
  mappedPort = lastMappedPort_ != 0 ? lastMappedPort_ : static_cast<int32_t>(candidate);
  return true;
}

bool NatPmpClient::DeletePortMapping(int32_t port) { return Map(static_cast<uint16_t>(port), 0) >= 0; }

bool NatPmpClient::GetPortMapping(int32_t, PortMappingRecord& out) {
  out = PortMappingRecord();
  return false;
}

// Renewal is the same request again, with the full lifetime.
bool NatPmpClient::RefreshPortMapping(int32_t port) { return Map(static_cast<uint16_t>(port), kMappingLifetime) >= 0; }

// Changes the configuration only when both steps succeed. config.port becomes the local port to
// bind, while publicAddress carries the port the gateway granted, which may differ.
bool NatPmpClient::Init(NetworkConfig& config) {
  const uint32_t publicAddress = GetExternalAddress();
  Log(oStringA::FromFormat("NAT-PMP: ip=%u", publicAddress));
  int32_t tried = 0, mapped = 0;
  if (publicAddress != 0 && AddPortMapping(config.port, config.portMax, tried, mapped)) {
    config.port = static_cast<uint16_t>(tried);
    config.publicAddress = Address{publicAddress, static_cast<uint16_t>(mapped)};
    Log(oStringA::FromFormat("NAT-PMP: port=%u", static_cast<uint32_t>(mapped)));
    return true;
  }
  Log("NAT-PMP: failed");
  return false;
}

}  // namespace oNet2
