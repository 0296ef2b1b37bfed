// oNet2::Transport: the peer-to-peer datagram transport. It keeps a machine
// record per peer address and hands out counted MachineHandles, owns the
// letter class table, the queued letters and their schedules, the UDP comms
// and the link key exchange, and reads every received datagram.
//
// One per process in the client. Construction, Start, Update, the packet
// reader and destruction run on the game thread. SendLetter, handle copies
// and releases may run on any thread; FindOrCreateMachine and GetMachines
// lock the machine table and may too. Datagrams from the wire reach it only
// through the packet reader, which checks them.
//
// The sinks, listeners and figures it takes and reports are declared in
// transport_types.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "engine/net/address.h"
#include "engine/net/address_link.h"
#include "engine/net/bad_datagram_log.h"
#include "engine/net/letter_class.h"
#include "engine/net/link_key_exchange.h"
#include "engine/net/machine_handle.h"
#include "engine/net/machine_slot_registry.h"
#include "engine/net/mtu_prober.h"
#include "engine/net/network_config.h"
#include "engine/net/queued_letter.h"
#include "engine/net/sample_ring.h"
#include "engine/net/send_schedule.h"
#include "engine/net/transport_types.h"
#include "src/core/containers/hash_map.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/time.h"

namespace oNet2 {

class DatagramComms;
class LetterRequest;
class PortMapper;
class TurnRelay;
class Machine;
class StressTestComms;
class TransportLetterClass;

class Transport {
 public:
  explicit Transport(const NetworkConfig& config);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // --- Start and frame ---------------------------------------------------
  // Binds the UDP comms and creates the local machine. False when the
  // socket cannot be made or bound.
  bool Start();
  // Purge, schedules, statistics, MTU prober, machine upkeep, comms poll and
  // the send pass.
  void Update(float dt);
  // One datagram at a time to the most urgent machine, within the byte
  // budget and the comms' free buffers.
  void SendPass(std::vector<MachineHandle>& machines);
  // Packs, enciphers and sends one datagram; the bits packed (0: none).
  uint32_t SendDatagram(Machine& machine);
  void AdaptFlowWindow(const FlowInput& input);
  uint32_t FlowCalmCounter() const { return flowCalm_; }
  // Statistics: the once-a-second work, the counter reports and the flow
  // input.
  void TickStatistics(float dt);
  uint32_t ReportInterval() const { return reportInterval_; }
  const FlowInput& GetFlowInput() const { return flowInput_; }
  LinkSummary GetLinkSummary();
  // Named series of the layers above (game thread): the series of that name,
  // made on first use; its address holds for the transport's life.
  StatisticsSeries* RegisterSeries(const char* name);
  StatisticsSeries* FindSeries(const char* name);
  // Further series objects (not owned; removed by their owner before it goes).
  void AddSeries(IStatisticsSeries* series) { furtherSeries_.insert(series); }
  void RemoveSeries(IStatisticsSeries* series) { furtherSeries_.erase(series); }
  // When set, the per-second traffic rings advance on every tick.
  void SetForceTick(bool on) { forceTick_ = on; }
  // Traffic of the whole transport (bytes, datagrams) and the ticks counted
  // in the current second.
  const SampleRing64& SentTotals() const { return sentTotals_; }
  const SampleRing64& ReceivedTotals() const { return receivedTotals_; }
  const SampleRing64& UpdateRing() const { return updateRing_; }
  // Whether the traffic rings advance on every tick (one sample a tick).
  bool ForcesTick() const { return forceTick_; }
  // The latest load figure recorded for a machine (by the locations of the
  // layers above); 0 for a machine without one.
  void RecordMachineLoad(const MachineHandle& machine, uint32_t load) {
    if (machine) machineLoads_[machine.GetIndex()] = load;
  }
  uint32_t GetMachineLoad(const MachineHandle& machine) const {
    auto found = machine ? machineLoads_.find(machine.GetIndex()) : machineLoads_.end();
    return found != machineLoads_.end() ? found->second : 0;
  }
  // Puts a comms between the stress wrapper and the UDP comms (the new comms
  // wraps the old inner one). Before Start.
  void WrapUdpComms(DatagramComms* (*wrap)(DatagramComms* inner, void* context), void* context);
  bool IsStarted() const { return started_; }
  // The IPv4 address the UDP socket binds to instead of any (set before
  // Start; tests bind loopback).
  void SetBindAddress(uint32_t ipv4);

  // --- Machines ----------------------------------------------------------
  MachineHandle FindOrCreateMachine(const Address& address);
  // The record of the address, or an empty handle.
  MachineHandle FindMachine(const Address& address);
  bool HasMachine(const Address& address);
  // Every record (all) or those that want to send.
  std::vector<MachineHandle> GetMachines(bool all);
  void VisitMachines(IMachineVisitor& visitor);
  MachineHandle GetLocalMachine() const { return localMachine_; }
  MachineHandle GetDummyMachine() const { return dummyMachine_; }
  MachineHandle GetServerMachine() const { return serverMachine_; }
  void SetServerMachine(const MachineHandle& machine);
  void ChangeMachineAddress(Machine& machine, const Address& address);
  // Removes records nobody holds and destroys them; answers how many.
  uint32_t PurgeMachines();
  uint32_t MachineCount();

  // --- Links and fingerprints --------------------------------------------
  AddressLink* FindOrCreateLink(const Address& address, Machine* machine);
  // The link of an address, or null.
  AddressLink* FindLink(const Address& address);
  // Moves a link from the placeholder machine to a real one.
  void AttachLink(AddressLink* link, Machine* machine);
  // The machine of an incoming fingerprint; 0 gives the placeholder.
  Machine* FindMachineByFingerprint(uint32_t fingerprint);
  void RegisterFingerprint(Machine& machine, uint32_t peerNumber, uint32_t localNumber);
  void ForgetFingerprint(Machine& machine);
  // Route discovery before a sync: asks the server machine for the
  // machine's route (route state 0 -> 1; 2 when there is no server or the
  // machine is the server), and takes the gateway's LAN mapping for a peer
  // behind our own public address.
  void RequestRoute(Machine& machine);
  // The LAN shortcut of route discovery: for a machine behind our own
  // public address, reached at its own address, the link of the internal
  // address the gateway maps its port to becomes its preferred link. A
  // mapper that has no answer yet says no; the one the application installs
  // looks up on a thread of its own and calls this again once it has one.
  void TryLanShortcut(Machine& machine);
  // Sends the local machine's route to a machine (the server), unless an
  // update to it is still pending or its no-route flag is set.
  void SendRoute(Machine& machine);
  // The TURN client's report: the public address the TURN server sees, the
  // relay address and the NAT type, stored on the local machine.
  void SetExternalAddresses(const Address& publicAddress, const Address& relay, uint32_t natType);
  void SetLocalRoute(const Address& publicAddress, const Address& relay, uint32_t natType) {
    SetExternalAddresses(publicAddress, relay, natType);
  }
  // Set when the local route (public address, NAT type or port-mapping
  // state) changed since the flag was cleared.
  bool RouteChanged() const { return routeChanged_; }
  void ClearRouteChanged() { routeChanged_ = false; }
  // The "Turn" setting: 0 off, 1 when needed, 2 always.
  int32_t TurnMode() const { return config_.turnEnabled; }
  // The TURN client and the gateway port mapper the route choice uses (not
  // owned; each outlives the transport or is removed first with null).
  // Installing a relay hands it the credentials and cached address already
  // given; its comms are polled by the update from then on.
  void SetTurnRelay(TurnRelay* relay);
  TurnRelay* GetTurnRelay() const { return turnRelay_; }
  void SetPortMapper(PortMapper* mapper) { portMapper_ = mapper; }
  PortMapper* GetPortMapper() const { return portMapper_; }
  bool IsSourceBlocked(const Address& address) const { return config_.IsBlocked(address.ipv4); }
  // Removes one link of the machine (not its own address, not the preferred
  // one) idle longer than the time-out.
  void ExpireOneLink(Machine& machine, float timeout);
  // Records that incoming SYNCs created and that are not connected yet.
  uint32_t UnconnectedSyncMachines();

  // --- MTU -----------------------------------------------------------------
  MtuProber& Prober() { return prober_; }
  uint32_t EstablishedMtu() const { return establishedMtu_; }
  void SetEstablishedMtu(uint32_t mtu) { establishedMtu_ = mtu; }
  void SetDontFragment(bool on);

  // --- Listeners -----------------------------------------------------------
  void AddConnectionListener(IConnectionListener* listener);
  void RemoveConnectionListener(IConnectionListener* listener);
  void AddDisconnectListener(IDisconnectListener* listener);
  void RemoveDisconnectListener(IDisconnectListener* listener);
  void NotifyMachineConnected(Machine& machine);
  void NotifyMachineDisconnected(Machine& machine, uint32_t code, bool wasConnected);

  // --- Letter classes ----------------------------------------------------
  LetterClass* GetLetterClass(uint32_t id) const;
  uint32_t LetterClassCount() const { return static_cast<uint32_t>(letterClasses_.size()); }
  uint32_t LetterIdWidth() const { return letterIdWidth_; }
  void RegisterLetterClass(LetterClass* letterClass);
  void UnregisterLetterClass(LetterClass* letterClass);

  // --- Letters -----------------------------------------------------------
  // Any thread. An empty handle for an empty machine or letter.
  LetterRequestHandle SendLetter(const MachineHandle& machine, const LetterRef& letter, float rate, float urgency,
                                 uint32_t level, const RateProvider* provider = nullptr);
  // Transport thread: straight into the send queue.
  LetterRequestHandle QueueInternalLetter(Machine& machine, const LetterRef& letter, float rate, float urgency,
                                          uint32_t level);
  SendScheduleList& Schedules() { return schedules_; }
  uint32_t LiveQueuedLetters();
  void RegisterLetterRequest(LetterRequest* request, const oStringA& name);
  void UnregisterLetterRequest(LetterRequest* request);
  MachineSlotRegistry& Registry() { return registry_; }

  // --- Reports -----------------------------------------------------------
  bool LogEnabled(uint32_t level) const;
  void LogAtLevel(uint32_t level, const oStringA& text);
  void ReportNetError(const oStringA& text, const Address& address);
  // A refused datagram, or an error in a letter of one that was read: counted
  // per source and reason. Its line, and the NetError text when one is given,
  // are written only when the log of bad datagrams lets them through (the
  // rest goes into its summary once a second); the NetError is counted and
  // reported to telemetry as ReportNetError does. Never answers the source.
  void ReportBadDatagram(const Address& from, BadDatagramReason reason, const oStringA& line,
                         const char* netError = nullptr);
  const BadDatagramLog& BadDatagrams() const { return badDatagrams_; }
  void ReportCounters();
  void PostDisconnectNotice(const Address& address, uint16_t version, uint32_t code, const oStringA& reason);
  void SetFlowWindow(uint32_t value);
  uint32_t FlowWindow() const { return flowWindow_; }
  TransportCounters& Counters() { return counters_; }
  void CountSent(Machine& machine, uint32_t bits);
  void CountReceived(Machine& machine, uint32_t bits);
  void ClearLogLines() { logLines_.clear(); }

  // --- Configuration and services ----------------------------------------
  const NetworkConfig& GetConfig() const { return config_; }
  NetworkConfig& MutableConfig() { return config_; }
  void ClearAddressChangedFlag() { config_.addressRecordFlags[1] = 0; }
  LinkKeyExchange& KeyExchange() { return keyExchange_; }
  const oStringA& PassPhrase() const { return passPhrase_; }
  // The clock that stamps received datagrams; it is called on the datagram
  // I/O thread, so it must be safe to call from there.
  void SetTimeSource(TimeSourceFunction function, void* context);
  oTime GetTime() const;
  void SetLogSink(ITransportLog* sink) { logSink_ = sink; }
  // The transport owns the sink from here on.
  void SetTelemetrySink(ITelemetrySink* sink);
  bool HasTelemetry() const { return telemetry_ != nullptr; }
  ITelemetrySink* GetTelemetrySink() const { return telemetry_; }
  void SetReportSink(ITelemetrySink* sink) { SetTelemetrySink(sink); }
  // TURN credentials are passed on once, and only when TURN is enabled; the
  // relay client joins with the NAT traversal and keeps them until then.
  void SetTurnCredentials(const oStringA& user, const oStringA& password);
  const oStringA& TurnUser() const { return turnUser_; }
  void SetExternalAddress(const Address& address) { config_.publicAddressOverride = address; }
  void SetCachedNetInfo(const Address& address, uint32_t natType, bool portMapped);
  const Address& CachedAddress() const { return cachedAddress_; }
  // Key material for the link key exchange: its seed.
  void SetLinkKeyMaterial(const oStringA& material) { keyExchange_.RandSeed(material); }
  uint32_t GetFlowControl() const { return flowWindow_; }
  float GetUploadUse() const;
  bool WantsLetterReports(const MachineHandle& machine) const;
  // Per-machine components (any thread; the component lock guards them).
  void RegisterComponent(IMachineComponent* component);
  void UnregisterComponent(IMachineComponent* component);
  void ForEachComponent(void (*visit)(IMachineComponent*, void*), void* context);
  // The component's object for a machine index, made on first use.
  void* ComponentObject(IMachineComponent* component, uint32_t machineIndex);
  void ForEachMachineObject(IMachineComponent* component, void (*visit)(uint32_t, void*, void*), void* context);
  void NotifyMachineGone(uint32_t machineIndex);
  static uint32_t SequenceDistance(uint32_t a, uint32_t b) { return a >= b ? a - b : a + 65535u - b; }
  void ReportEvent(const char* key, const oStringA& text);
  uint32_t GetProtocolVersion() const { return 0x6084; }
  // The names the layers above use for the same services.
  LinkSummary GetStatistics() { return GetLinkSummary(); }
  void SetAuthToken(const oStringA& token) { SetLinkKeyMaterial(token); }
  // The handshake is the introduction.
  void Introduce(const MachineHandle& machine) { machine.Connect(); }
  void BeginConnect(const MachineHandle& machine) { machine.ConnectDirect(); }
  bool IsMtuDiscoveryDone() const { return prober_.State() == 2; }
  void DisconnectMachine(const MachineHandle& machine, uint32_t code, const oStringA& reason) {
    machine.Disconnect(code, reason);
  }
  void ForEachMachine(IMachineVisitor& visitor) { VisitMachines(visitor); }
  // Test peers answer as servers; the client never sets this.
  void SetServerMode(bool on) { serverMode_ = on; }
  bool IsServerMode() const { return serverMode_; }
  bool AddressUnconfirmed() const { return addressUnconfirmed_; }
  void SetAddressConfirmed() { addressUnconfirmed_ = false; }
  StressTestComms& UdpComms() { return *udpComms_; }
  SendCompletion* GetSendCompletion() const { return sendCompletion_; }

  // Process-wide: the number of live transports.
  static uint32_t LiveTransports();

 private:
  friend class QueuedLetter;
  friend class Machine;
  struct MachineTableEntry;

  LetterRequestHandle MakeQueuedLetter(Machine& machine, const LetterRef& letter, float rate, float urgency,
                                       uint32_t level, const RateProvider* provider);
  void LinkQueuedLetter(QueuedLetter* letter);
  void UnlinkQueuedLetter(QueuedLetter* letter);
  void DestroyMachine(Machine* machine);
  // The telemetry half of a NetError: reported when it differs from the last.
  void ReportNetErrorEvent(const oStringA& text, const Address& address);
  void ReleaseMachineResources(Machine& machine);
  uint32_t TakeMachineIndex();
  void ReturnMachineIndex(uint32_t index);

  SendScheduleList schedules_;
  MachineSlotRegistry registry_;
  NetworkConfig config_;
  std::vector<LetterClass*> letterClasses_;
  uint32_t letterIdWidth_ = 1;

  oSpinLock queuedLettersLock_;
  QueuedLetter* queuedLetters_ = nullptr;
  uint64_t queueOrder_ = 0;
  uint32_t liveQueuedLetters_ = 0;
  std::vector<LetterRequest*> letterRequests_;

  oSpinLock machineLock_;
  oHashMap<Address, Machine*, AddressHashTraits> machines_;
  std::vector<uint32_t> freeIndices_;  // a min-heap
  uint32_t nextIndex_ = 0;
  oHashMap<uint32_t, Machine*> fingerprints_;
  oHashMap<Address, AddressLink*, AddressHashTraits> links_;

  bool started_ = false;
  MachineHandle localMachine_;
  MachineHandle serverMachine_;
  MachineHandle dummyMachine_;
  StressTestComms* udpComms_ = nullptr;
  SendCompletion* sendCompletion_ = nullptr;
  std::vector<TransportLetterClass*> ownClasses_;

  TransportCounters counters_;
  std::deque<oStringA> logLines_;
  oStringA passPhrase_;
  LinkKeyExchange keyExchange_;
  ITelemetrySink* telemetry_ = nullptr;
  oStringA lastNetError_;
  BadDatagramLog badDatagrams_;
  ITransportLog* logSink_ = nullptr;

  bool addressUnconfirmed_ = false;
  bool serverMode_ = false;
  uint32_t flowWindow_ = 16;
  uint32_t flowCalm_ = 0;
  FlowInput flowInput_;
  float statSeconds_ = 0.0f;
  bool forceTick_ = false;
  std::map<uint32_t, uint32_t> machineLoads_;
  SampleRing64 sentTotals_;
  SampleRing64 receivedTotals_;
  SampleRing64 updateRing_;
  std::deque<StatisticsSeries> namedSeries_;
  std::set<IStatisticsSeries*> furtherSeries_;
  uint32_t reportCounter_ = 0;
  uint32_t reportInterval_ = 300;
  float overdueTimer_ = 0.0f;
  uint32_t machinesUpdated_ = 0;
  uint32_t machinesWanting_ = 0;
  uint32_t machinesKept_ = 0;
  uint32_t establishedMtu_ = 0;
  MtuProber prober_{*this};
  DatagramComms* udpInner_ = nullptr;
  std::vector<IConnectionListener*> connectionListeners_;
  oStringA turnUser_;
  oStringA turnPassword_;
  bool turnCredentialsSet_ = false;
  Address cachedAddress_;
  uint32_t cachedNatType_ = 0;
  bool cachedPortMapped_ = false;
  TurnRelay* turnRelay_ = nullptr;
  PortMapper* portMapper_ = nullptr;
  Address lastPublic_;
  uint32_t lastNatType_ = 0;
  uint8_t lastPortMapperState_ = 0;
  bool routeChanged_ = false;
  oSpinLock componentLock_;
  struct ComponentEntry {
    IMachineComponent* component;
    std::vector<void*> objects;
  };
  std::vector<ComponentEntry> components_;
  std::vector<IDisconnectListener*> disconnectListeners_;
  TimeSourceFunction timeSource_ = nullptr;
  void* timeSourceContext_ = nullptr;
};

}  // namespace oNet2
