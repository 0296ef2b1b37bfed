#include "engine/net/transport.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/net/letter_request.h"
#include "engine/net/machine.h"
#include "engine/net/net_pools.h"
#include "engine/net/packet_writer.h"
#include "engine/net/stress_test_comms.h"
#include "engine/net/transport_letters.h"
#include "engine/net/turn_relay.h"
#include "engine/net/udp_datagram_comms.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/platform/engine_assert.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/text/hex.h"

namespace oNet2 {

namespace {

std::atomic<uint32_t> gLiveTransports{0};

oTime MonotonicTimeSource(void*) { return oTime(true); }

void KeyExchangeLog(void* context, uint32_t level, const oStringA& text) {
  static_cast<Transport*>(context)->LogAtLevel(level, text);
}

}  // namespace

uint32_t Transport::LiveTransports() { return gLiveTransports.load(); }

Transport::Transport(const NetworkConfig& config) : config_(config) {
  gLiveTransports.fetch_add(1);
  sendCompletion_ = new SendCompletion();
  sendCompletion_->transport.store(this);
  ownClasses_ = CreateTransportLetterClasses(*this);
  NetPools::AcquireForTransport(Letter::PoolElementSize(), QueuedLetter::PoolElementSize());
  udpInner_ = new UdpDatagramComms();
  udpComms_ = new StressTestComms(udpInner_);
  udpComms_->SetTransport(this);
  udpComms_->SetMtu(static_cast<uint32_t>(config_.mtu > 0 ? config_.mtu : 0));
  dummyMachine_ = FindOrCreateMachine(Address());
  dummyMachine_->m_name = "DummyMachine";
  passPhrase_ = BuiltInPassPhrase();
  keyExchange_.SetLog(&KeyExchangeLog, this);
}

Transport::~Transport() {
  localMachine_.Release();
  dummyMachine_.Release();
  serverMachine_.Release();
  PurgeMachines();

  // Records still held (by handles or their own activity) are left to their
  // holders: the transport's side of them goes now, the record itself with
  // its last release.
  std::vector<Machine*> remaining;
  {
    oScopedLock<oSpinLock> guard(machineLock_);
    for (auto* node = machines_.First(); node != nullptr; node = machines_.Next(node)) remaining.push_back(node->value);
    machines_.ClearReleasingKeys();
  }
  for (Machine* machine : remaining) {
    LogAtLevel(0, oStringA::FromFormat("Failure to shutdown machine %s", machine->Describe().Text()));
    ReleaseMachineResources(*machine);
    machine->Orphan();
  }

  for (ComponentEntry& entry : components_) {
    for (void* object : entry.objects) {
      if (object != nullptr) entry.component->DestroyObject(object);
    }
  }
  components_.clear();
  for (TransportLetterClass* letterClass : ownClasses_) DestroyTransportLetterClass(letterClass);
  ownClasses_.clear();
  sendCompletion_->transport.store(nullptr);
  sendCompletion_->Release();
  sendCompletion_ = nullptr;
  delete telemetry_;
  telemetry_ = nullptr;
  delete udpComms_;
  udpComms_ = nullptr;

  // Queued letters still held by senders no longer reach the transport.
  {
    oScopedLock<oSpinLock> guard(queuedLettersLock_);
    for (QueuedLetter* letter = queuedLetters_; letter != nullptr;) {
      QueuedLetter* next = letter->listNext_;
      letter->transport_ = nullptr;
      letter->listNext_ = nullptr;
      letter->listPrevious_ = nullptr;
      letter = next;
    }
    queuedLetters_ = nullptr;
  }
  {
    oScopedLock<oSpinLock> guard(machineLock_);
    for (auto* node = links_.First(); node != nullptr; node = links_.Next(node)) delete node->value;
    links_.ClearReleasingKeys();
    fingerprints_.ClearReleasingKeys();
  }
  NetPools::ReleaseForTransport();
  gLiveTransports.fetch_sub(1);
}

// --- Machines ----------------------------------------------------------------

uint32_t Transport::TakeMachineIndex() {
  if (!freeIndices_.empty()) {
    std::pop_heap(freeIndices_.begin(), freeIndices_.end(), std::greater<uint32_t>());
    const uint32_t index = freeIndices_.back();
    freeIndices_.pop_back();
    return index;
  }
  return nextIndex_++;
}

void Transport::ReturnMachineIndex(uint32_t index) {
  freeIndices_.push_back(index);
  std::push_heap(freeIndices_.begin(), freeIndices_.end(), std::greater<uint32_t>());
}

MachineHandle Transport::FindOrCreateMachine(const Address& address) {
  Machine* created = nullptr;
  MachineHandle handle;
  {
    oScopedLock<oSpinLock> guard(machineLock_);
    if (auto* node = machines_.Find(address)) return MachineHandle(node->value);
    const uint32_t index = TakeMachineIndex();
    registry_.EnsureIndex(index);
    created = new Machine(*this, address, index);
    auto* node = machines_.FindOrInsert(address);
    if (node == nullptr) {
      ReturnMachineIndex(index);
      delete created;
      return MachineHandle();
    }
    node->value = created;
    handle = MachineHandle(created);
    // The link of the machine's own address, taken from the placeholder
    // when an unidentified sender used it.
    AddressLink* link = nullptr;
    if (auto* linkNode = links_.Find(address)) {
      link = linkNode->value;
    } else if (auto* inserted = links_.FindOrInsert(address)) {
      link = new AddressLink();
      link->address = address;
      link->transport = this;
      link->machine = created;
      inserted->value = link;
    }
    // A link another real machine holds stays with it (the new record then
    // sends to its own address).
    Machine* previous = link != nullptr ? link->machine : nullptr;
    if (link != nullptr && (previous == created || previous == nullptr || previous == dummyMachine_.Get())) {
      if (previous != nullptr && previous != created) {
        auto& from = previous->m_links;
        from.erase(std::remove(from.begin(), from.end(), link), from.end());
        if (previous->m_preferredLink == link) previous->m_preferredLink = nullptr;
      }
      link->machine = created;
      created->m_links.push_back(link);
      created->m_preferredLink = link;
    }
  }
  if (LogEnabled(1)) LogAtLevel(1, oStringA::FromFormat("New machine:%s", created->Describe().Text()));
  return handle;
}

MachineHandle Transport::FindMachine(const Address& address) {
  oScopedLock<oSpinLock> guard(machineLock_);
  if (auto* node = machines_.Find(address)) return MachineHandle(node->value);
  return MachineHandle();
}

bool Transport::HasMachine(const Address& address) {
  oScopedLock<oSpinLock> guard(machineLock_);
  return machines_.Find(address) != nullptr;
}

uint32_t Transport::MachineCount() {
  oScopedLock<oSpinLock> guard(machineLock_);
  return machines_.Count();
}

std::vector<MachineHandle> Transport::GetMachines(bool all) {
  std::vector<MachineHandle> result;
  oScopedLock<oSpinLock> guard(machineLock_);
  for (auto* node = machines_.First(); node != nullptr; node = machines_.Next(node)) {
    if (all || node->value->m_wantsToSend.load(std::memory_order_relaxed)) result.emplace_back(node->value);
  }
  return result;
}

void Transport::VisitMachines(IMachineVisitor& visitor) {
  {
    oScopedLock<oSpinLock> guard(machineLock_);
    for (auto* node = machines_.First(); node != nullptr; node = machines_.Next(node)) visitor.Visit(*node->value);
  }
  visitor.WalkEnded();
}

void Transport::SetServerMachine(const MachineHandle& machine) {
  const bool changed = serverMachine_.Get() != machine.Get();
  if (serverMachine_) serverMachine_->m_isServer = false;
  serverMachine_ = machine;
  if (serverMachine_) serverMachine_->m_isServer = true;
  if (changed && turnRelay_ != nullptr) turnRelay_->Restart();
}

void Transport::ChangeMachineAddress(Machine& machine, const Address& address) {
  {
    oScopedLock<oSpinLock> guard(machineLock_);
    machines_.Erase(machine.m_address);
    machine.m_address = address;
    if (auto* node = machines_.FindOrInsert(address)) node->value = &machine;
  }
  addressUnconfirmed_ = false;
}

uint32_t Transport::PurgeMachines() {
  std::vector<Machine*> collected;
  {
    oScopedLock<oSpinLock> guard(machineLock_);
    for (auto* node = machines_.First(); node != nullptr;) {
      auto* next = machines_.Next(node);
      if (node->value->m_refCount.load(std::memory_order_acquire) == 0) collected.push_back(node->value);
      node = next;
    }
    for (Machine* machine : collected) machines_.Erase(machine->m_address);
  }
  for (Machine* machine : collected) DestroyMachine(machine);
  return static_cast<uint32_t>(collected.size());
}

void Transport::ReleaseMachineResources(Machine& machine) {
  {
    oScopedLock<oSpinLock> guard(machineLock_);
    for (AddressLink* link : machine.m_links) {
      links_.Erase(link->address);
      delete link;
    }
    machine.m_links.clear();
    machine.m_preferredLink = nullptr;
    if (machine.m_fingerprintIn != 0) {
      auto* node = fingerprints_.Find(machine.m_fingerprintIn);
      if (node != nullptr && node->value == &machine) fingerprints_.Erase(machine.m_fingerprintIn);
      machine.m_fingerprintIn = 0;
    }
  }
  registry_.MachineGoing(machine.m_index);
  // Queued letters go back while their transport still exists.
  std::vector<QueuedLetter*> incoming;
  {
    oScopedLock<oSpinLock> guard(machine.m_incomingLock);
    incoming.swap(machine.m_incomingQueue);
  }
  for (QueuedLetter* letter : incoming) letter->Release();
  for (QueuedLetter* letter : machine.m_sendQueue) letter->Release();
  machine.m_sendQueue.clear();
  {
    oScopedLock<oSpinLock> guard(machine.m_sentRecordLock);
    machine.m_sentRecords.clear();
  }
  machine.m_heldLetters.clear();
  machine.m_multiPart.clear();
  machine.DropReassemblers();
  machine.m_dueRequests.clear();
  machine.m_chosenLetter = nullptr;
  machine.m_chosenRequest = nullptr;
  machine.m_pendingRouteLetter.Reset();
}

void Transport::DestroyMachine(Machine* machine) {
  if (LogEnabled(1)) {
    LogAtLevel(1, oStringA::FromFormat("Machine going:%s srtt=%d", machine->Describe().Text(),
                                       static_cast<int>(machine->m_srtt * 1000.0f)));
  }
  ReleaseMachineResources(*machine);
  const uint32_t index = machine->m_index;
  NotifyMachineGone(index);
  delete machine;
  oScopedLock<oSpinLock> guard(machineLock_);
  ReturnMachineIndex(index);
}

// --- Links and fingerprints ------------------------------------------------

AddressLink* Transport::FindOrCreateLink(const Address& address, Machine* machine) {
  oScopedLock<oSpinLock> guard(machineLock_);
  if (auto* node = links_.Find(address)) return node->value;
  Machine* owner = machine != nullptr ? machine : dummyMachine_.Get();
  auto* node = links_.FindOrInsert(address);
  if (node == nullptr) return nullptr;
  AddressLink* link = new AddressLink();
  link->address = address;
  link->transport = this;
  link->machine = owner;
  node->value = link;
  if (owner != nullptr) owner->m_links.push_back(link);
  return link;
}

void Transport::AttachLink(AddressLink* link, Machine* machine) {
  if (link == nullptr || machine == nullptr || link->machine == machine) return;
  if (link->machine != dummyMachine_.Get()) return;
  oScopedLock<oSpinLock> guard(machineLock_);
  Machine* previous = link->machine;
  if (previous != nullptr) {
    auto& from = previous->m_links;
    from.erase(std::remove(from.begin(), from.end(), link), from.end());
    if (previous->m_preferredLink == link) previous->m_preferredLink = nullptr;
  }
  link->machine = machine;
  machine->m_links.push_back(link);
}

Machine* Transport::FindMachineByFingerprint(uint32_t fingerprint) {
  if (fingerprint == 0) return dummyMachine_.Get();
  oScopedLock<oSpinLock> guard(machineLock_);
  if (auto* node = fingerprints_.Find(fingerprint)) return node->value;
  return nullptr;
}

void Transport::RegisterFingerprint(Machine& machine, uint32_t peerNumber, uint32_t localNumber) {
  const uint32_t incoming = (localNumber << 16) | (peerNumber & 0xFFFFu);
  const uint32_t outgoing = (peerNumber << 16) | (localNumber & 0xFFFFu);
  if (incoming == machine.m_fingerprintIn) return;
  if (machine.m_fingerprintIn != 0) {
    if (LogEnabled(1)) {
      LogAtLevel(
          1, oStringA::FromFormat("Erase fingerprint %08x for %s", machine.m_fingerprintIn, machine.Describe().Text()));
    }
    ForgetFingerprint(machine);
  }
  bool clash = false;
  {
    oScopedLock<oSpinLock> guard(machineLock_);
    auto* existing = fingerprints_.Find(incoming);
    if (existing != nullptr && existing->value != &machine) {
      clash = true;
    } else if (auto* node = fingerprints_.FindOrInsert(incoming)) {
      node->value = &machine;
      machine.m_fingerprintIn = incoming;
      machine.m_fingerprintOut = outgoing;
    }
  }
  if (clash) {
    LogAtLevel(1, "fingerprint clash");
    return;
  }
  if (LogEnabled(1)) {
    LogAtLevel(1, oStringA::FromFormat("Register fingerprint %08x for %s", incoming, machine.Describe().Text()));
  }
}

void Transport::ForgetFingerprint(Machine& machine) {
  oScopedLock<oSpinLock> guard(machineLock_);
  if (machine.m_fingerprintIn == 0) return;
  auto* node = fingerprints_.Find(machine.m_fingerprintIn);
  if (node != nullptr && node->value == &machine) fingerprints_.Erase(machine.m_fingerprintIn);
  machine.m_fingerprintIn = 0;
  machine.m_fingerprintOut = 0;
}

// --- Letter classes ----------------------------------------------------------

LetterClass* Transport::GetLetterClass(uint32_t id) const {
  return id < letterClasses_.size() ? letterClasses_[id] : nullptr;
}

void Transport::RegisterLetterClass(LetterClass* letterClass) {
  const uint32_t id = letterClass->Id();
  if (id >= letterClasses_.size()) letterClasses_.resize(id + 1, nullptr);
  ENGINE_ASSERT(letterClasses_[id] == nullptr);
  letterClasses_[id] = letterClass;
  letterIdWidth_ = LetterIdWidthFor(static_cast<uint32_t>(letterClasses_.size()));
}

void Transport::UnregisterLetterClass(LetterClass* letterClass) {
  const uint32_t id = letterClass->Id();
  if (id < letterClasses_.size() && letterClasses_[id] == letterClass) letterClasses_[id] = nullptr;
}

// --- Letters -----------------------------------------------------------------

void Transport::LinkQueuedLetter(QueuedLetter* letter) {
  oScopedLock<oSpinLock> guard(queuedLettersLock_);
  letter->order_ = ++queueOrder_;
  letter->listPrevious_ = nullptr;
  letter->listNext_ = queuedLetters_;
  if (queuedLetters_ != nullptr) queuedLetters_->listPrevious_ = letter;
  queuedLetters_ = letter;
  ++liveQueuedLetters_;
}

void Transport::UnlinkQueuedLetter(QueuedLetter* letter) {
  oScopedLock<oSpinLock> guard(queuedLettersLock_);
  if (letter->listPrevious_ != nullptr) {
    letter->listPrevious_->listNext_ = letter->listNext_;
  } else if (queuedLetters_ == letter) {
    queuedLetters_ = letter->listNext_;
  }
  if (letter->listNext_ != nullptr) letter->listNext_->listPrevious_ = letter->listPrevious_;
  letter->listNext_ = nullptr;
  letter->listPrevious_ = nullptr;
  if (liveQueuedLetters_ > 0) --liveQueuedLetters_;
}

uint32_t Transport::LiveQueuedLetters() {
  oScopedLock<oSpinLock> guard(queuedLettersLock_);
  return liveQueuedLetters_;
}

LetterRequestHandle Transport::MakeQueuedLetter(Machine& machine, const LetterRef& letter, float rate, float urgency,
                                                uint32_t level, const RateProvider* provider) {
  void* memory = NetPools::AllocQueuedLetter();
  if (memory == nullptr) return LetterRequestHandle();
  QueuedLetter* queued = ::new (memory) QueuedLetter();
  queued->transport_ = this;
  queued->machine_ = MachineHandle(&machine);
  queued->letter_ = letter;
  queued->SetProvider(provider != nullptr ? provider : &RateProvider::Default());
  queued->SetState(kLetterPending);
  LinkQueuedLetter(queued);
  queued->schedule_.Start(&schedules_, rate, urgency, level);
  if (queued->schedule_.Key() >= 1.0f) machine.m_wantsToSend.store(true, std::memory_order_relaxed);
  return LetterRequestHandle(queued);
}

LetterRequestHandle Transport::SendLetter(const MachineHandle& machine, const LetterRef& letter, float rate,
                                          float urgency, uint32_t level, const RateProvider* provider) {
  if (!machine || !letter) return LetterRequestHandle();
  LetterRequestHandle handle = MakeQueuedLetter(*machine.Get(), letter, rate, urgency, level, provider);
  if (!handle) return handle;
  if (machine->m_forcedDisconnect) {
    handle->SetState(kLetterFailed);
    handle->DropLetter();
    handle->UseZeroProvider();
    return handle;
  }
  handle->AddRef();
  machine->AppendIncoming(handle.Get());
  return handle;
}

LetterRequestHandle Transport::QueueInternalLetter(Machine& machine, const LetterRef& letter, float rate, float urgency,
                                                   uint32_t level) {
  if (!letter) return LetterRequestHandle();
  LetterRequestHandle handle = MakeQueuedLetter(machine, letter, rate, urgency, level, nullptr);
  if (!handle) return handle;
  handle->AddRef();
  machine.PushSendQueue(handle.Get());
  machine.m_wantsToSend.store(true, std::memory_order_relaxed);
  return handle;
}

void Transport::RegisterLetterRequest(LetterRequest* request, const oStringA& name) {
  letterRequests_.push_back(request);
  registry_.Register(name, request);
}

void Transport::UnregisterLetterRequest(LetterRequest* request) {
  registry_.Unregister(request);
  letterRequests_.erase(std::remove(letterRequests_.begin(), letterRequests_.end(), request), letterRequests_.end());
}

// --- Reports -----------------------------------------------------------------

bool Transport::LogEnabled(uint32_t level) const {
  if (level == 0) return true;
  return static_cast<int32_t>(level) <= config_.verbosity;
}

void Transport::LogAtLevel(uint32_t level, const oStringA& text) {
  if (!LogEnabled(level)) return;
  if (logSink_ != nullptr) {
    logSink_->Line(level, text);
    return;
  }
  if (LogFile* log = LogFile::Instance()) log->Write(level, text);
}

void Transport::ReportNetError(const oStringA& text, const Address& address) {
  ++counters_.rxErr;
  LogAtLevel(0, text);
  if (telemetry_ == nullptr || text == lastNetError_) return;
  lastNetError_ = text;
  oStringA event("error=");
  event += HexEncodeString(text);
  event += oStringA("&addr=");
  event += IPv4ToString(address.ipv4);
  telemetry_->ReportEvent("NetError", event);
}

void Transport::ReportCounters() {
  if (serverMode_ || telemetry_ == nullptr) return;
  telemetry_->ReportLine(oStringA::FromFormat(
      "NumResends=%d&ConfTmo=%d&DisconTmo=%d&SyncRetry=%d&RxErr=%d&LetRdBrk=%d&TxFail=%d",
      static_cast<int>(counters_.numResends), static_cast<int>(counters_.confTmo),
      static_cast<int>(counters_.disconTmo), static_cast<int>(counters_.syncRetry), static_cast<int>(counters_.rxErr),
      static_cast<int>(counters_.letRdBrk), static_cast<int>(counters_.txFail)));
}

void Transport::PostDisconnectNotice(const Address& address, uint16_t version, uint32_t code, const oStringA& reason) {
  MachineHandle machine = FindOrCreateMachine(address);
  if (!machine) return;
  machine->m_notice.version = version;
  machine->m_notice.reason = reason;
  machine->m_notice.code = code;
  machine->m_wantsToSend.store(true, std::memory_order_relaxed);
  machine->UpdateKeepAlive();
}

void Transport::SetFlowWindow(uint32_t value) {
  LogAtLevel(0, oStringA::FromFormat("FlowControl:%d", static_cast<int>(value)));
  flowWindow_ = value;
}

void Transport::CountSent(Machine& machine, uint32_t bits) {
  const uint32_t bytes = (bits + 7) / 8;
  counters_.bytesSent += bytes;
  ++counters_.datagramsSent;
  machine.m_stats.sent.Add(bytes, 1);
  sentTotals_.Add(bytes, 1);
}

void Transport::CountReceived(Machine& machine, uint32_t bits) {
  const uint32_t bytes = (bits + 7) / 8;
  counters_.bytesReceived += bytes;
  ++counters_.datagramsReceived;
  machine.m_stats.received.Add(bytes, 1);
  receivedTotals_.Add(bytes, 1);
}

// --- Services ----------------------------------------------------------------

void Transport::SetTimeSource(TimeSourceFunction function, void* context) {
  timeSource_ = function;
  timeSourceContext_ = context;
}

oTime Transport::GetTime() const {
  return timeSource_ != nullptr ? timeSource_(timeSourceContext_) : MonotonicTimeSource(nullptr);
}

void Transport::SetTelemetrySink(ITelemetrySink* sink) {
  if (telemetry_ != sink) delete telemetry_;
  telemetry_ = sink;
}

// --- Start and frame ---------------------------------------------------------

bool Transport::Start() {
  letterIdWidth_ = LetterIdWidthFor(static_cast<uint32_t>(letterClasses_.size()));
  udpComms_->Configure(config_.simulatedLoss, config_.simulatedLag, config_.maxUpRate, config_.upRateBurst);
  udpComms_->SetSendBufferSize(static_cast<uint32_t>(config_.sendBufferSize > 0 ? config_.sendBufferSize : 0));
  if (!udpComms_->Open(this, config_.port, config_.portMax)) return false;
  if (config_.stunEnabled == 1) addressUnconfirmed_ = true;

  const Address bound = udpComms_->BoundAddress();
  Address local = bound;
  if (!config_.publicAddress.IsZero() && config_.publicAddress != bound) local = config_.publicAddress;
  if (!config_.publicAddressOverride.IsZero()) local = config_.publicAddressOverride;
  MachineHandle machine = FindOrCreateMachine(local);
  if (!machine) return false;
  if (local != bound) FindOrCreateLink(bound, machine.Get());
  machine->m_peerLetterIdWidth = letterIdWidth_;
  machine->m_state = Connected;
  machine->m_ackUrgency = 0.0f;
  machine->m_name = oStringA();
  machine->m_isLocal = true;
  machine->m_lanAddress = bound;
  localMachine_ = machine;
  started_ = true;

  LogAtLevel(
      0, oStringA::FromFormat("Start Log for this machine: %s - %s", local.ToString().Text(), machine->m_name.Text()));
  if (bound != local) LogAtLevel(0, oStringA::FromFormat("LAN connection: %s", bound.ToString().Text()));
  return true;
}

void Transport::SetBindAddress(uint32_t ipv4) { static_cast<UdpDatagramComms*>(udpInner_)->SetBindAddress(ipv4); }

void Transport::Update(float dt) {
  PurgeMachines();
  schedules_.Advance(dt);
  TickStatistics(dt);
  prober_.Update(dt);
  std::vector<MachineHandle> all = GetMachines(true);
  machinesUpdated_ += static_cast<uint32_t>(all.size());
  for (MachineHandle& machine : all) {
    if (!machine->m_isLocal && machine.Get() != dummyMachine_.Get()) machine->Update(dt);
  }
  all.clear();
  udpComms_->Poll(dt);
  if (turnRelay_ != nullptr && turnRelay_->Comms() != nullptr) turnRelay_->Comms()->Poll(dt);

  std::vector<MachineHandle> flagged = GetMachines(false);
  if (flagged.empty()) return;
  machinesWanting_ += static_cast<uint32_t>(flagged.size());
  std::vector<MachineHandle> kept;
  uint32_t overdue = 0;
  for (MachineHandle& machine : flagged) {
    if (!machine->ComputeSchedulingValue()) continue;
    if (machine->m_overdue) ++overdue;
    kept.push_back(machine);
  }
  machinesKept_ += static_cast<uint32_t>(kept.size());
  if (overdue > 1 && overdueTimer_ > 30.0f) {
    overdueTimer_ = 0.0f;
    LogAtLevel(1, oStringA::FromFormat("%d machines overdue: ", static_cast<int>(overdue)));
    if (LogEnabled(2)) {
      for (MachineHandle& machine : kept) {
        LogAtLevel(2, machine->Describe() + oStringA(" ") + machine->GetCommsStatus(0) + oStringA(" ") +
                          machine->GetCommsStatus(1));
      }
    }
  }
  overdueTimer_ += dt;
  if (!kept.empty()) SendPass(kept);
}

namespace {

bool SendBefore(const MachineHandle& a, const MachineHandle& b) {
  // Heap order: true when a comes after b.
  if (a->m_priority != b->m_priority) return !a->m_priority;
  return a->m_schedulingValue < b->m_schedulingValue;
}

}  // namespace

void Transport::SendPass(std::vector<MachineHandle>& machines) {
  std::make_heap(machines.begin(), machines.end(), SendBefore);
  uint64_t totalBits = 0;
  while (!machines.empty()) {
    if (udpComms_->GetSendBuffer() == nullptr) return;
    std::pop_heap(machines.begin(), machines.end(), SendBefore);
    MachineHandle machine = machines.back();
    machines.pop_back();
    totalBits += SendDatagram(*machine.Get());
    if (machine->ComputeSchedulingValue()) {
      machines.push_back(machine);
      std::push_heap(machines.begin(), machines.end(), SendBefore);
    } else if (machines.empty()) {
      return;
    }
    if (totalBits / 8 > static_cast<uint64_t>(config_.sendBufferSize)) {
      LogAtLevel(1, oStringA::FromFormat("Hit send buffer limit %d", static_cast<int>(config_.sendBufferSize)));
      return;
    }
  }
}

uint32_t Transport::SendDatagram(Machine& machine) {
  // A relayed machine is reached at its relay address through the TURN
  // client's comms.
  DatagramComms* relayComms = turnRelay_ != nullptr ? turnRelay_->Comms() : nullptr;
  const bool relayed = machine.m_useTurnRelay && relayComms != nullptr && !machine.m_turnRelayAddress.IsZero();
  DatagramComms* comms = relayed ? relayComms : static_cast<DatagramComms*>(udpComms_);
  SendBuffer* buffer = comms->GetSendBuffer();
  if (buffer == nullptr) return 0;
  Address to = machine.m_preferredLink != nullptr ? machine.m_preferredLink->address : machine.m_address;
  if (relayed) to = machine.m_turnRelayAddress;
  oStringA line;
  const bool report = config_.reportSentLetters;
  if (report) {
    line = oStringA("To ") + machine.Describe() + oStringA("|");
    if (config_.verbosity >= 1) {
      line += oStringA::FromFormat(">%u|%.2f|", (machine.m_datagramSequence + 1) & 0xFFFFu,
                                   static_cast<double>(machine.m_schedulingValue));
    }
    if (machine.m_overdue) line += oStringA("OVD!|");
  }
  const uint32_t bits = PacketWriter(machine, buffer->words, buffer->sizeInBits, report ? &line : nullptr);
  if (bits == 0) {
    if (report) LogAtLevel(0, line);
    return 0;
  }
  uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer->words);
  const uint32_t fingerprint = static_cast<uint32_t>(bytes[2]) | (static_cast<uint32_t>(bytes[3]) << 8) |
                               (static_cast<uint32_t>(bytes[4]) << 16) | (static_cast<uint32_t>(bytes[5]) << 24);
  const uint16_t packetNumber = static_cast<uint16_t>(bytes[6] | (bytes[7] << 8));
  machine.m_cipher.Apply(bytes + 8, bits / 8 - 8, packetNumber, fingerprint, passPhrase_);
  if (machine.m_blockedTimer > 0.0f) {
    line += oStringA(" **BLOCKED**");
  } else {
    sendCompletion_->AddRef();
    comms->Send(sendCompletion_, bits, to);
    CountSent(machine, bits);
  }
  if (report) LogAtLevel(0, line);
  if (machine.m_flowWindow < 256) {
    LogAtLevel(2, oStringA::FromFormat("FlowControl:%d: choke %s", machine.m_flowWindow, machine.Describe().Text()));
  }
  return bits;
}

void Transport::AdaptFlowWindow(const FlowInput& input) {
  if (input.cycle != 0 || input.received <= 70) return;
  const float loss = static_cast<float>(static_cast<int64_t>(input.expected) - static_cast<int64_t>(input.received)) /
                     static_cast<float>(input.received);
  uint32_t v = flowWindow_;
  if (loss > 0.04f && v > 9) v -= 1;
  if (loss > 0.015f && v > 8) {
    SetFlowWindow(v - 1);
    flowCalm_ = 0;
  } else if (loss < 0.001f) {
    ++flowCalm_;
    if (flowCalm_ > 12 && v < 32) {
      SetFlowWindow(v + 1);
      flowCalm_ = 0;
    }
  } else {
    flowCalm_ = 0;
  }
}

void Transport::TickStatistics(float dt) {
  statSeconds_ += dt;
  if (forceTick_ || statSeconds_ >= 1.0f) {
    sentTotals_.Advance();
    receivedTotals_.Advance();
    std::vector<MachineHandle> all = GetMachines(true);
    for (MachineHandle& machine : all) {
      machine->m_stats.sent.Advance();
      machine->m_stats.received.Advance();
    }
  }
  updateRing_.Add(1, 1);
  if (statSeconds_ > 1.0f) {
    flowInput_.cycle = (flowInput_.cycle + 1) % 5;
    flowInput_.expected = 0;
    flowInput_.received = 0;
    std::vector<MachineHandle> all = GetMachines(true);
    for (MachineHandle& machine : all) {
      MachineStatistics& stats = machine->m_stats;
      stats.activity[0].Advance();
      stats.activity[1].Advance();
      if (flowInput_.cycle != 0) continue;
      const uint32_t highest = machine->m_packets.highest - machine->m_packets.first + 1u;
      const uint32_t received = machine->m_packets.received;
      const int64_t expectedGrowth = static_cast<int64_t>(highest) - static_cast<int64_t>(stats.lastHighest);
      const int64_t receivedGrowth = static_cast<int64_t>(received) - static_cast<int64_t>(stats.lastReceived);
      const bool expectedOk = expectedGrowth >= 0 && expectedGrowth <= 32000;
      const bool receivedOk = receivedGrowth >= 0 && receivedGrowth <= 32000;
      if (expectedOk) flowInput_.expected += static_cast<uint32_t>(expectedGrowth);
      if (receivedOk) flowInput_.received += static_cast<uint32_t>(receivedGrowth);
      float loss = 0.0f;
      if (receivedOk && expectedOk && receivedGrowth > 0) {
        loss = static_cast<float>(expectedGrowth - receivedGrowth) / static_cast<float>(receivedGrowth);
        if (loss < 0.0f) loss = 0.0f;
      }
      stats.loss.Add(static_cast<uint32_t>(loss * 1000.0f + 0.5f), 0);
      stats.loss.Advance();
      stats.lastHighest = highest;
      stats.lastReceived = received;
    }
    for (StatisticsSeries& series : namedSeries_) {
      series.rings[0].Advance();
      series.rings[1].Advance();
    }
    for (IStatisticsSeries* series : furtherSeries_) series->Advance();
    if (++reportCounter_ > reportInterval_) {
      reportCounter_ = 0;
      ReportCounters();
      reportInterval_ = static_cast<uint32_t>(reportInterval_ * 8 * 0.8 / 4);
    }
    AdaptFlowWindow(flowInput_);
    updateRing_.current[1] = 1;
    statSeconds_ -= 1.0f;
    updateRing_.Advance();
  }
}

StatisticsSeries* Transport::FindSeries(const char* name) {
  for (StatisticsSeries& series : namedSeries_) {
    if (std::strcmp(series.name.Text(), name) == 0) return &series;
  }
  return nullptr;
}

StatisticsSeries* Transport::RegisterSeries(const char* name) {
  if (StatisticsSeries* found = FindSeries(name)) return found;
  namedSeries_.emplace_back();
  namedSeries_.back().name = oStringA(name);
  return &namedSeries_.back();
}

LinkSummary Transport::GetLinkSummary() {
  LinkSummary summary;
  float roundTrip = 0.0f;
  {
    oScopedLock<oSpinLock> guard(machineLock_);
    for (auto* node = machines_.First(); node != nullptr; node = machines_.Next(node)) {
      Machine* machine = node->value;
      if (machine->m_state != Connected || machine->m_isLocal) continue;
      ++summary.connected;
      if (machine->m_useTurnRelay) ++summary.usingRelay;
      summary.dueLettersSum += machine->m_dueLetterCount;
      summary.dueLettersMax = std::max(summary.dueLettersMax, machine->m_dueLetterCount);
      roundTrip += std::min(machine->m_srtt, 8.0f);
      summary.worstLoss = std::max(summary.worstLoss, machine->m_packets.lossRatio);
      if (machine->m_packets.received > 1) {
        summary.worstJitter = std::max(
            summary.worstJitter, machine->m_packets.jitterSum / static_cast<float>(machine->m_packets.received - 1));
      }
    }
  }
  if (machinesUpdated_ != 0) {
    summary.wantingPercent = 100 * machinesWanting_ / machinesUpdated_;
    summary.keptPercent = 100 * machinesKept_ / machinesUpdated_;
  }
  machinesUpdated_ = machinesWanting_ = machinesKept_ = 0;
  summary.meanRoundTrip = summary.connected > 1 ? roundTrip / static_cast<float>(summary.connected) : roundTrip;
  return summary;
}

void Transport::WrapUdpComms(DatagramComms* (*wrap)(DatagramComms* inner, void* context), void* context) {
  DatagramComms* inner = udpComms_->ReleaseInner();
  udpComms_->SetInner(wrap(inner, context));
}

void Transport::ExpireOneLink(Machine& machine, float timeout) {
  AddressLink* stale = nullptr;
  {
    oScopedLock<oSpinLock> guard(machineLock_);
    for (AddressLink* link : machine.m_links) {
      if (link->address == machine.m_address || link == machine.m_preferredLink || !(link->idleTime > timeout)) {
        continue;
      }
      stale = link;
      break;
    }
    if (stale == nullptr) return;
    auto& links = machine.m_links;
    links.erase(std::remove(links.begin(), links.end(), stale), links.end());
    links_.Erase(stale->address);
  }
  delete stale;
}

uint32_t Transport::UnconnectedSyncMachines() {
  uint32_t count = 0;
  oScopedLock<oSpinLock> guard(machineLock_);
  for (auto* node = machines_.First(); node != nullptr; node = machines_.Next(node)) {
    if (node->value->m_createdBySync && node->value->m_state != Connected) ++count;
  }
  return count;
}

void Transport::SetDontFragment(bool on) { udpComms_->SetDontFragment(on); }

void Transport::AddConnectionListener(IConnectionListener* listener) { connectionListeners_.push_back(listener); }

void Transport::RemoveConnectionListener(IConnectionListener* listener) {
  connectionListeners_.erase(std::remove(connectionListeners_.begin(), connectionListeners_.end(), listener),
                             connectionListeners_.end());
}

void Transport::AddDisconnectListener(IDisconnectListener* listener) { disconnectListeners_.push_back(listener); }

void Transport::RemoveDisconnectListener(IDisconnectListener* listener) {
  disconnectListeners_.erase(std::remove(disconnectListeners_.begin(), disconnectListeners_.end(), listener),
                             disconnectListeners_.end());
}

void Transport::NotifyMachineConnected(Machine& machine) {
  const std::vector<IConnectionListener*> listeners = connectionListeners_;
  for (IConnectionListener* listener : listeners) listener->MachineConnected(machine);
}

void Transport::NotifyMachineDisconnected(Machine& machine, uint32_t code, bool wasConnected) {
  if (wasConnected) registry_.MachineGoing(machine.m_index);
  const std::vector<IDisconnectListener*> listeners = disconnectListeners_;
  for (IDisconnectListener* listener : listeners) listener->MachineDisconnected(machine.m_index, code);
}

void Transport::SetTurnCredentials(const oStringA& user, const oStringA& password) {
  if (turnCredentialsSet_ || config_.turnEnabled == 0) return;
  turnCredentialsSet_ = true;
  turnUser_ = user;
  turnPassword_ = password;
  if (turnRelay_ != nullptr) turnRelay_->SetCredentials(user, password);
}

void Transport::SetCachedNetInfo(const Address& address, uint32_t natType, bool portMapped) {
  cachedAddress_ = address;
  cachedNatType_ = natType;
  cachedPortMapped_ = portMapped;
  if (turnRelay_ != nullptr) turnRelay_->SetCachedNetInfo(address, natType);
}

float Transport::GetUploadUse() const { return udpComms_ != nullptr ? udpComms_->SmoothedUse() : 0.0f; }

bool Transport::WantsLetterReports(const MachineHandle& machine) const {
  return serverMode_ && machine && machine->m_reportsRequested;
}

void Transport::RegisterComponent(IMachineComponent* component) {
  oScopedLock<oSpinLock> guard(componentLock_);
  components_.push_back(ComponentEntry{component, {}});
}

void Transport::UnregisterComponent(IMachineComponent* component) {
  std::vector<void*> objects;
  {
    oScopedLock<oSpinLock> guard(componentLock_);
    for (auto it = components_.begin(); it != components_.end(); ++it) {
      if (it->component != component) continue;
      objects.swap(it->objects);
      components_.erase(it);
      break;
    }
  }
  for (void* object : objects) {
    if (object != nullptr) component->DestroyObject(object);
  }
}

void Transport::ForEachComponent(void (*visit)(IMachineComponent*, void*), void* context) {
  oScopedLock<oSpinLock> guard(componentLock_);
  for (ComponentEntry& entry : components_) visit(entry.component, context);
}

void* Transport::ComponentObject(IMachineComponent* component, uint32_t machineIndex) {
  oScopedLock<oSpinLock> guard(componentLock_);
  for (ComponentEntry& entry : components_) {
    if (entry.component != component) continue;
    if (machineIndex >= entry.objects.size()) entry.objects.resize(machineIndex + 1, nullptr);
    if (entry.objects[machineIndex] == nullptr) entry.objects[machineIndex] = component->CreateFor(machineIndex);
    return entry.objects[machineIndex];
  }
  return nullptr;
}

void Transport::ForEachMachineObject(IMachineComponent* component, void (*visit)(uint32_t, void*, void*),
                                     void* context) {
  oScopedLock<oSpinLock> guard(componentLock_);
  for (ComponentEntry& entry : components_) {
    if (entry.component != component) continue;
    for (uint32_t i = 0; i < entry.objects.size(); ++i) {
      if (entry.objects[i] != nullptr) visit(i, entry.objects[i], context);
    }
  }
}

void Transport::NotifyMachineGone(uint32_t machineIndex) {
  oScopedLock<oSpinLock> guard(componentLock_);
  for (ComponentEntry& entry : components_) {
    entry.component->MachineGone(machineIndex);
    if (machineIndex < entry.objects.size() && entry.objects[machineIndex] != nullptr) {
      entry.component->DestroyObject(entry.objects[machineIndex]);
      entry.objects[machineIndex] = nullptr;
    }
  }
}

void Transport::ReportEvent(const char* key, const oStringA& text) {
  if (telemetry_ != nullptr) telemetry_->ReportEvent(key, text);
}

}  // namespace oNet2
