/*
 * Connects the port mapper, the relay client and the saved network facts to a running transport
 * while keeping refreshes and look-ups off the frame. MapPort makes the mapper, Attach installs a
 * MapperView over it, Frame then saves changes, hands out look-up answers and starts worker
 * threads, and Detach undoes the installation. The refresh and look-up threads share the mapper
 * under mapperLock_, while the view's lists pass ports and answers between threads under a lock of
 * their own. Each thread reports through an atomic flag, so Frame joins it only once its work is
 * done.
 */
#include "engine/net/nat/nat_traversal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/net/machine.h"
#include "engine/net/nat/turn_client.h"
#include "engine/net/nat_pmp_client.h"
#include "engine/net/network_config.h"
#include "engine/net/transport.h"
#include "engine/net/upnp_port_mapper.h"
#include "src/core/xml/xml_document.h"

namespace oNet2::nat {

namespace {

// The host name without its domain, as the UDP comms report it.
oStringA ShortHostName() {
  char host[256] = {};
  // The buffer is zeroed and its last byte withheld, so a truncated name still ends in a null.
  if (gethostname(host, sizeof(host) - 1) != 0) return oStringA();
  if (char* dot = std::strchr(host, '.')) *dot = '\0';
  return oStringA(host);
}

// Descends through first children only, from depth 0 to 2; in the file WriteNetCfg makes, the
// root's own child matches at once.
const XmlElement* FindUpnp(const XmlElement* element, int depth) {
  if (element == nullptr || depth > 2) return nullptr;
  if (const XmlElement* found = element->FindChild("upnp")) return found;
  for (const XmlElement* child = element->FirstChild(); child != nullptr; child = nullptr) {
    return FindUpnp(child, depth + 1);
  }
  return nullptr;
}

oStringA AttributeText(const XmlElement* element, const char* name) {
  return element->GetAttributeString(name, oStringA(), false);
}

bool ParseUnsigned(const char* text, uint32_t maximum, uint32_t& out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  // Trailing characters fail the parse, and strtoul turns "-1" into a huge value: with a maximum
  // of 8, "8" passes while "9", "8x" and "-1" fail.
  if (*end != '\0' || value > maximum) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

// What the transport is given of the mapper: the external address as last
// read (so sending a route never waits for the gateway), look-ups answered
// from what the look-up thread found, the rest forwarded. The mapper itself
// is shared with the refresh and look-up threads under the lock.
class NatTraversal::MapperView final : public PortMapper {
 public:
  // A look-up that finds nothing is filed too, with found false, so it takes the port out of
  // asking_ just as a hit does.
  struct Answer {
    int32_t port = 0;
    bool found = false;
    PortMappingRecord record;
  };

  MapperView(PortMapper& real, std::mutex& lock, uint32_t external) : real_(real), lock_(lock), external_(external) {}
  uint32_t GetExternalAddress() override { return external_.load(std::memory_order_relaxed); }
  // Never waits for the gateway: an answer found for the port is given (and
  // used up); otherwise the port is queued for the look-up thread and the
  // answer is no.
  bool GetPortMapping(int32_t port, PortMappingRecord& out) override {
    // Takes only answersLock_, which is held for short list work; lock_ may be held through a
    // gateway wait.
    std::lock_guard<std::mutex> guard(answersLock_);
    for (size_t i = 0; i < answers_.size(); ++i) {
      if (answers_[i].port != port) continue;
      const bool found = answers_[i].found;
      if (found) out = answers_[i].record;
      answers_.erase(answers_.begin() + static_cast<std::ptrdiff_t>(i));
      return found;
    }
    // Already queued, or being asked right now: one look-up serves both.
    for (int32_t queued : wanted_) {
      if (queued == port) return false;
    }
    for (int32_t asking : asking_) {
      if (asking == port) return false;
    }
    wanted_.push_back(port);
    return false;
  }
  bool AddPortMapping(uint32_t port, uint32_t portMax, int32_t& tried, int32_t& mapped) override {
    std::lock_guard<std::mutex> guard(lock_);
    return real_.AddPortMapping(port, portMax, tried, mapped);
  }
  bool DeletePortMapping(int32_t port) override {
    std::lock_guard<std::mutex> guard(lock_);
    return real_.DeletePortMapping(port);
  }
  // The look-up thread's side: the ports asked for since the last call.
  std::vector<int32_t> TakeWanted() {
    std::lock_guard<std::mutex> guard(answersLock_);
    std::vector<int32_t> ports;
    ports.swap(wanted_);
    // Moved under the same lock as the swap, so a repeated ask finds the port in one list or the
    // other and is not queued twice.
    asking_.insert(asking_.end(), ports.begin(), ports.end());
    return ports;
  }
  // Asks the gateway (blocking) and files the answer.
  void LookUp(int32_t port) {
    Answer answer;
    answer.port = port;
    {
      // lock_ is released before answersLock_ is taken, so GetPortMapping on the frame can run
      // during the gateway's wait.
      std::lock_guard<std::mutex> guard(lock_);
      answer.found = real_.GetPortMapping(port, answer.record);
    }
    std::lock_guard<std::mutex> guard(answersLock_);
    answers_.push_back(answer);
    for (size_t i = 0; i < asking_.size(); ++i) {
      if (asking_[i] == port) {
        asking_.erase(asking_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  // The ports answered and not yet used, for the frame.
  std::vector<int32_t> AnsweredPorts() {
    std::lock_guard<std::mutex> guard(answersLock_);
    std::vector<int32_t> ports;
    for (const Answer& answer : answers_) ports.push_back(answer.port);
    return ports;
  }
  // Drops an answer no machine used (a later ask looks up afresh).
  void Forget(int32_t port) {
    std::lock_guard<std::mutex> guard(answersLock_);
    for (size_t i = 0; i < answers_.size(); ++i) {
      if (answers_[i].port == port) {
        answers_.erase(answers_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }
  bool HasWanted() {
    std::lock_guard<std::mutex> guard(answersLock_);
    return !wanted_.empty();
  }
  bool Init(NetworkConfig&) override { return false; }
  bool RefreshPortMapping(int32_t port) override {
    std::lock_guard<std::mutex> guard(lock_);
    return real_.RefreshPortMapping(port);
  }
  void SetExternal(uint32_t address) { external_.store(address, std::memory_order_relaxed); }

 private:
  PortMapper& real_;
  std::mutex& lock_;
  std::atomic<uint32_t> external_;
  // Guards wanted_, asking_ and answers_; a port passes through them in that order.
  std::mutex answersLock_;
  std::vector<int32_t> wanted_;
  // Taken by the look-up thread and not answered yet.
  std::vector<int32_t> asking_;
  std::vector<Answer> answers_;
};

bool ReadNetCfg(const oStringA& path, CachedNetInfo& out) {
  std::ifstream in(path.Text(), std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  if (bytes.size() > 65536) return false;
  XmlDocument document;
  if (!document.Parse(bytes.data(), bytes.size(), nullptr)) return false;
  const XmlElement* upnp = FindUpnp(document.Root(), 0);
  if (upnp == nullptr) return false;
  // Filled apart from out, which stays untouched unless all three attributes parse.
  CachedNetInfo info;
  uint32_t natType = 0, mapped = 0;
  if (!ParseAddress(AttributeText(upnp, "address").Text(), info.address)) return false;
  if (!ParseUnsigned(AttributeText(upnp, "nat").Text(), 8, natType) ||
      !ParseUnsigned(AttributeText(upnp, "mapped").Text(), 1, mapped)) {
    return false;
  }
  info.natType = natType;
  info.portMapped = mapped != 0;
  out = info;
  return true;
}

bool WriteNetCfg(const oStringA& path, const CachedNetInfo& info) {
  const std::string temporary = std::string(path.Text()) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<AppNetCfg>\n  <upnp address=\""
        << info.address.ToString().Text() << "\" nat=\"" << info.natType << "\" mapped=\"" << (info.portMapped ? 1 : 0)
        << "\"/>\n</AppNetCfg>\n";
    if (!out.good()) return false;
  }
  // The block above has closed the stream, which writes out its buffer before rename puts the new
  // file in place of the old.
  return std::rename(temporary.c_str(), path.Text()) == 0;
}

// Defined here because the unique_ptr members need MapperView and TurnClient as complete types.
NatTraversal::NatTraversal() = default;

// Destroying a joinable std::thread ends the program, so Detach must join both first.
NatTraversal::~NatTraversal() { Detach(); }

PortMapper* NatTraversal::MapPort(NetworkConfig& config, bool upnpEnabled, bool natpmpEnabled,
                                  const oStringA& netCfgPath) {
  netCfgPath_ = netCfgPath;
  config.portMappingDescriptionSuffix = ShortHostName();
  if (upnpEnabled) {
    auto upnp = std::make_unique<UpnpPortMapper>();
    // A mapper whose Init fails dies with this block, leaving mapper_ untouched for the NAT-PMP
    // try.
    if (upnp->Init(config)) {
      mapper_ = std::move(upnp);
      return mapper_.get();
    }
  }
  if (natpmpEnabled) {
    auto natpmp = std::make_unique<NatPmpClient>(natpmpGateway_);
    if (natpmp->Init(config)) {
      mapper_ = std::move(natpmp);
      return mapper_.get();
    }
  }
  return nullptr;
}

void NatTraversal::Attach(Transport& transport) {
  transport_ = &transport;
  if (mapper_ != nullptr) {
    // Until a refresh reports an address, the view answers with the public address held in the
    // config.
    view_ = std::make_unique<MapperView>(*mapper_, mapperLock_, transport.GetConfig().publicAddress.ipv4);
    transport.SetPortMapper(view_.get());
  }
  CachedNetInfo cached;
  if (!netCfgPath_.IsEmpty() && ReadNetCfg(netCfgPath_, cached)) {
    saved_ = cached;
    haveSaved_ = true;
    transport.SetCachedNetInfo(cached.address, cached.natType, cached.portMapped);
  }
  turn_ = std::make_unique<TurnClient>(transport);
  transport.SetTurnRelay(turn_.get());
  SaveIfChanged();
}

void NatTraversal::SaveIfChanged() {
  if (transport_ == nullptr || netCfgPath_.IsEmpty()) return;
  const NetworkConfig& config = transport_->GetConfig();
  CachedNetInfo now;
  MachineHandle local = transport_->GetLocalMachine();
  now.address = local && !local->m_turnServerAddress.IsZero() ? local->m_turnServerAddress : config.publicAddress;
  now.natType = local ? local->m_routeCode : 0;
  now.portMapped = config.portMapperState != 0 || mapper_ != nullptr;
  if (now.address.IsZero()) return;  // nothing learnt yet
  if (haveSaved_ && now == saved_) return;
  // saved_ moves on only after a successful write, so a failed one is tried again on the next
  // frame.
  if (WriteNetCfg(netCfgPath_, now)) {
    saved_ = now;
    haveSaved_ = true;
  }
}

void NatTraversal::Frame(float dt) {
  if (transport_ == nullptr) return;
  // The route-changed flag stays for whoever sends the route; the file
  // follows its own last saved values.
  SaveIfChanged();
  // Runs ahead of the lease check below, so look-ups are served even when the mapping has no lease
  // to renew.
  PollLookUps();
  // A finished refresh is collected; the next starts 0.8 x the lease later.
  if (refresh_.joinable() && refreshDone_.load(std::memory_order_acquire)) refresh_.join();
  const uint32_t lease = transport_->GetConfig().portMappingLease;
  if (mapper_ == nullptr || lease == 0) return;
  refreshTimer_ += dt;
  // A lease of 3600 renews at 2880. While a refresh is still running the timer keeps counting, so
  // an overdue one starts in the frame that collects it.
  if (refreshTimer_ < 0.8f * static_cast<float>(lease) || refresh_.joinable()) return;
  refreshTimer_ = 0.0f;
  const int32_t port = transport_->GetConfig().publicAddress.port;
  PortMapper* mapper = mapper_.get();
  MapperView* view = view_.get();
  // Cleared before the thread starts; a leftover true would make the next frame join a thread
  // still waiting on the gateway.
  refreshDone_.store(false, std::memory_order_release);
  ++refreshesStarted_;
  refresh_ = std::thread([this, mapper, view, port] {
    {
      std::lock_guard<std::mutex> guard(mapperLock_);
      mapper->RefreshPortMapping(port);
      const uint32_t external = mapper->GetExternalAddress();
      // An address of 0 leaves the last known one in place.
      if (external != 0 && view != nullptr) view->SetExternal(external);
    }
    refreshDone_.store(true, std::memory_order_release);
  });
}

void NatTraversal::PollLookUps() {
  if (view_ == nullptr) return;
  if (lookUp_.joinable() && lookUpDone_.load(std::memory_order_acquire)) lookUp_.join();
  // Answers are served as they are filed, even while the thread works on later ports.
  // AnsweredPorts returns a copy, so entries may be used up during the loop.
  for (int32_t port : view_->AnsweredPorts()) {
    for (MachineHandle& machine : transport_->GetMachines(true)) {
      if (machine && machine->m_address.port == port) transport_->TryLanShortcut(*machine.Get());
    }
    view_->Forget(port);
  }
  // One look-up thread runs at a time; ports queued after its TakeWanted wait for the next one.
  if (lookUp_.joinable() || !view_->HasWanted()) return;
  MapperView* view = view_.get();
  lookUpDone_.store(false, std::memory_order_release);
  ++lookUpsStarted_;
  lookUp_ = std::thread([this, view] {
    for (int32_t port : view->TakeWanted()) view->LookUp(port);
    lookUpDone_.store(true, std::memory_order_release);
  });
}

// The threads use the view, the mapper and the lock, so they are joined first; the transport then
// lets go of its pointers before their targets are destroyed. The mapper itself stays, and a
// second call, such as the destructor's, finds nothing left to undo.
void NatTraversal::Detach() {
  if (refresh_.joinable()) refresh_.join();
  if (lookUp_.joinable()) lookUp_.join();
  if (transport_ != nullptr) {
    transport_->SetTurnRelay(nullptr);
    transport_->SetPortMapper(nullptr);
  }
  turn_.reset();
  view_.reset();
  transport_ = nullptr;
}

}  // namespace oNet2::nat
