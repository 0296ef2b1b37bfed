#include "engine/net/nat/turn_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>

#include "engine/net/packet_reader.h"
#include "engine/net/transport.h"

namespace oNet2::nat {

const char* const kTurnRealm = "cvn";

namespace {

constexpr uint16_t kDefaultTurnPort = 3478;

Address ResolveHost(const oStringA& host) {
  Address out;
  if (host.IsEmpty()) return out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.Text(), nullptr, &hints, &found) != 0 || found == nullptr) return out;
  for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
    if (at->ai_family == AF_INET && at->ai_addrlen >= sizeof(sockaddr_in)) {
      out.ipv4 = ntohl(reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr);
      out.port = kDefaultTurnPort;
      break;
    }
  }
  freeaddrinfo(found);
  return out;
}

}  // namespace

TurnClient::TurnClient(Transport& transport, const TurnTimings& timings) : transport_(transport), timings_(timings) {
  sendBuffer_.words = sendWords_;
  sendBuffer_.sizeInBits = kSendBufferBits;
  server_ = ResolveHost(transport.GetConfig().turnServerHost);
}

TurnClient::~TurnClient() { Close(); }

double TurnClient::NowMs() const {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool TurnClient::Open(Transport*, uint16_t, uint16_t) { return true; }

void TurnClient::Poll(float) { Update(); }

void TurnClient::Send(SendCompletion* completion, uint32_t bits, const Address& to) {
  SendViaRelay(to, reinterpret_cast<const uint8_t*>(sendWords_), (bits + 7) / 8);
  if (completion != nullptr) completion->Release();
}

void TurnClient::SetCredentials(const oStringA& user, const oStringA& password) {
  user_ = user;
  password_ = password;
  if (state_ == 0) state_ = 1;
}

void TurnClient::SetCachedNetInfo(const Address& address, uint32_t natType) {
  cachedAddress_ = address;
  cachedNatType_ = natType;
}

bool TurnClient::IsRelayReady() { return turn_ != nullptr && state_ == 3; }

void TurnClient::BindChannel(const Address& peer) {
  if (state_ != 3 || turn_ == nullptr) return;
  const bool ok = turn_->BindChannel(peer, NowMs());
  StatusLine((oStringA("TurnClient:BindChannel:") + peer.ToString()).Text(), ok ? 0 : -1, ok ? "OK" : "refused");
}

void TurnClient::Restart() {
  if (state_ != 4) return;
  turn_.reset();
  state_ = 1;
}

void TurnClient::StatusLine(const char* step, int32_t status, const char* text) {
  if (!transport_.LogEnabled(1)) return;
  oStringA line = oStringA::FromFormat("%s : status=%d(%.80s)", step, status, text);
  transport_.LogAtLevel(1, line);
}

void TurnClient::Update() {
  if (state_ == 1) Init();
  if (state_ <= 1 || state_ == 5) return;
  const double now = NowMs();
  do {
    received_ = false;
    if (stun_ != nullptr) stun_->Poll(now);
    if (turn_ != nullptr) turn_->Poll(now);
  } while (received_);
  if (detector_ != nullptr) {
    detector_->Poll(now);
    if (detector_->Done()) {
      const uint32_t type = detector_->Result();
      if (detector_->Status() != 0) {
        transport_.LogAtLevel(0, oStringA::FromFormat("TURN detect NAT type: status=%d", detector_->Status()));
        detector_.reset();
        ReportNatType(kNatUnknown, NatTypeName(kNatUnknown));
      } else {
        transport_.LogAtLevel(0, oStringA::FromFormat("TURN detect NAT type: %s", NatTypeName(type)));
        detector_.reset();
        ReportNatType(type, NatTypeName(type));
      }
    }
  }
}

bool TurnClient::Init() {
  if (state_ > 1) return false;
  if (server_.IsZero()) {
    // No TURN host: nothing is sent, and the client waits in state 1.
    if (!noServerLogged_) StatusLine("InitStunSock", -1, "no TURN server");
    noServerLogged_ = true;
    return false;
  }
  stun_ = std::make_unique<StunSocket>(static_cast<IStunSocketListener&>(*this), timings_.stunKeepAlive,
                                       timings_.firstResendMs, timings_.sends);
  if (!stun_->Create(bindIpv4_, 0x20000)) {
    StatusLine("InitStunSock", -1, "cannot open the socket");
    stun_.reset();
    return false;
  }
  if (!stun_->Start(server_, NowMs())) {
    StatusLine("StunSockStart", -1, "cannot start the binding");
    stun_.reset();
    return false;
  }
  CreateRelay();
  state_ = 2;
  return true;
}

int32_t TurnClient::CreateRelay() {
  if (turn_ != nullptr) {
    transport_.LogAtLevel(1, "TurnClient:Relay already created");
    return -1;
  }
  turn_ = std::make_unique<TurnSocket>(static_cast<ITurnSocketListener&>(*this), timings_);
  if (!turn_->Create(bindIpv4_)) {
    StatusLine("Init Turn Socket", -1, "cannot open the socket");
    turn_.reset();
    return -1;
  }
  turn_->SetCredentials(kTurnRealm, user_, password_);
  if (!turn_->Allocate(server_, NowMs())) {
    StatusLine("Alloc Turn Relay", -1, "cannot allocate");
    return -1;
  }
  return 0;
}

void TurnClient::OnStunStatus(uint32_t operation, int32_t status) {
  if (status != 0) {
    StatusLine("TurnClient:OnStunStatus", status, status == kStunStatusTimedOut ? "timed out" : "refused");
    return;
  }
  if (operation != kStunOpBinding && operation != kStunOpKeepAlive) return;
  const Address mapped = stun_->Mapped();
  if (mapped == mapped_) return;
  transport_.LogAtLevel(1, oStringA::FromFormat("STUN server address is %s", stun_->Server().ToString().Text()));
  mapped_ = mapped;
  transport_.LogAtLevel(1, oStringA::FromFormat("peer: STUN mapped address is %s", mapped_.ToString().Text()));
  if (mapped_.ipv4 == cachedAddress_.ipv4 && cachedNatType_ >= 2 && cachedNatType_ <= 8) {
    ReportNatType(cachedNatType_, NatTypeName(cachedNatType_));
  }
  if (!natReported_ && detector_ == nullptr) {
    detector_ = std::make_unique<NatDetector>(timings_.firstResendMs, timings_.sends);
    if (!detector_->Start(stun_->Server(), bindIpv4_, NowMs())) {
      StatusLine("pj_stun_detect_nat_type", -1, "cannot start");
      detector_.reset();
      ReportNatType(kNatUnknown, NatTypeName(kNatUnknown));
    }
  }
}

void TurnClient::ReportNatType(uint32_t type, const char* name) {
  if (transport_.HasTelemetry()) {
    char text[21] = {};
    for (int i = 0; i < 20 && name[i] != '\0'; ++i) {
      const char c = name[i];
      text[i] = ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ? c : '_';
    }
    transport_.ReportEvent("RouterClass", oStringA::FromFormat("class=%s&upnp=%d", text,
                                                               transport_.GetConfig().portMapperState == 1 ? 1 : 0));
  }
  natReported_ = true;
  natType_ = type;
  if (state_ == 3) transport_.SetLocalRoute(mapped_, relay_, natType_);
}

void TurnClient::OnTurnState(uint32_t, uint32_t newState) {
  transport_.LogAtLevel(1, oStringA::FromFormat("Turn State: %s", TurnStateName(newState)));
  if (newState == kTurnReady) {
    relay_ = turn_->RelayAddress();
    transport_.LogAtLevel(1, oStringA::FromFormat("TURN relay address is %s", relay_.ToString().Text()));
    state_ = 3;
    if (natReported_) transport_.SetLocalRoute(mapped_, relay_, natType_);
    return;
  }
  if (newState >= kTurnDeallocating && turn_ != nullptr && state_ != 4) {
    transport_.LogAtLevel(1, "TURN Relay shutting down..");
    state_ = 4;
  }
}

void TurnClient::OnTurnData(const Address& peer, const uint8_t* bytes, uint32_t size) {
  received_ = true;
  PacketReader(transport_, peer, size * 8, bytes, oTime(false));
}

void TurnClient::OnTurnLog(uint32_t level, const oStringA& text) { transport_.LogAtLevel(level, text); }

void TurnClient::OnStunData(const Address& from, const uint8_t* bytes, uint32_t size) {
  received_ = true;
  transport_.LogAtLevel(0, oStringA::FromFormat("stun_sock_on_rx_data, apparently from: %s", from.ToString().Text()));
  PacketReader(transport_, from, size * 8, bytes, oTime(false));
}

void TurnClient::SendViaRelay(const Address& to, const uint8_t* bytes, uint32_t length) {
  if (state_ != 3 || turn_ == nullptr) return;
  if (!turn_->SendTo(to, bytes, length, NowMs())) {
    StatusLine((oStringA("TurnClient:SendViaRelay:") + to.ToString()).Text(), -1, "send failed");
  }
}

void TurnClient::Close() {
  if (state_ >= 2 && state_ != 5) {
    turn_.reset();
    stun_.reset();
    detector_.reset();
  }
  if (state_ != 0 || turn_ != nullptr) state_ = 5;
  user_ = oStringA();
  password_ = oStringA();
}

}  // namespace oNet2::nat
