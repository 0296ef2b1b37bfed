// oNet2::Machine: the transport's record of one peer, keyed by its UDP
// address. Holds the connection state, sequence spaces, receive window,
// queues, timers, link cipher and link statistics of that peer.
//
// Reached only through MachineHandle by the program. The game thread owns
// every field; other threads may only queue letters (the incoming queue has
// its own lock) and change the reference count. Values from the wire reach
// the record through the packet reader, which checks them first.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/net/address.h"
#include "engine/net/address_link.h"
#include "engine/net/letter_class.h"
#include "engine/net/packet_cipher.h"
#include "engine/net/queued_letter.h"
#include "engine/net/sample_ring.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/time.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/string.h"

namespace oNet2 {

class Transport;
class PerMachineSchedule;
class FragmentReassembler;
struct DatagramOut;

enum MachineState : uint32_t {
  Disconnected = 0,
  SyncSent = 1,
  SyncRecieved = 2,
  Connected = 3,
  StateBroken = 4,
};

const char* MachineStateName(uint32_t state);

constexpr uint16_t kProtocolVersion = 0x6084;

// Sequence numbers run 1..65535: the successor of 65535 is 1.
inline uint32_t NextSequence(uint32_t s) { return (s % 65535u) + 1u; }
// Steps from a to b in the sequence space.
inline uint32_t SequenceDistance(uint32_t a, uint32_t b) { return b >= a ? b - a : b + 65535u - a; }

struct DisconnectNotice {
  uint16_t version = 0;  // 0: none pending
  oStringA reason;
  uint32_t code = 0;
};

// A sequence number's record on the sending side.
struct SentRecord {
  uint32_t sequence = 0;
  float age = 0.0f;
  uint32_t laterAcks = 0;
  float timeout = 3.0f;
  uint32_t retries = 0;
  uint32_t sizeBits = 0;
  std::vector<LetterRequestHandle> letters;
};

// A reliable letter that arrived beyond a gap, kept until its sequence
// number is in order.
struct HeldLetter {
  uint32_t id = 0;
  uint32_t sequence = 0;
  uint32_t orderedMark = 0;  // m_orderedHandled when it arrived
  bool afterLater = false;   // its datagram came after a later one
  oTime arrival;
  oBitField body;  // the letter's bits after its id
};

// A letter cut into fragments: the original request and its parts.
struct MultiPartRequest {
  LetterRequestHandle original;
  std::vector<LetterRequestHandle> parts;
};

// What ChooseResend answers.
enum ResendResult : uint32_t {
  kResendNothingDue = 0,
  kResendNoRoom = 1,
  kResendRetryFail = 2,
  kResendWritten = 3,
};

struct PacketStatistics {
  uint32_t received = 0;
  uint32_t highest = 0;  // packet number extended to 32 bits across wraps
  uint32_t first = 0;
  uint32_t nextExpected = 0;
  float jitterSum = 0.0f;
  float lossRatio = 0.0f;
  bool seenAny = false;
};

struct MachineStatistics {
  SampleRing64 sent;
  SampleRing64 received;
  SampleRing64 activity[2];
  SampleRing64 loss;
  SampleRing64 sampled;
  uint32_t lastHighest = 0;
  uint32_t lastReceived = 0;
};

class Machine {
 public:
  Machine(Transport& transport, const Address& address, uint32_t index);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- References --------------------------------------------------------
  void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; an orphaned record is freed by its last release.
  void Release();
  // Detaches the record from its transport (which is going) so that its
  // last release frees it.
  void Orphan();
  bool IsOrphaned() const { return m_orphaned.load(std::memory_order_acquire); }

  // --- Receive window and activity ---------------------------------------
  SequenceStatus AcceptSequence(uint32_t n);
  void OnPacketReceived(uint16_t packetNumber, uint32_t bytes);
  // New sequence numbers taken since the last ACK after which the receiver
  // acknowledges at once: the sender opens no number beyond the eleven after
  // its acknowledged one, so once this many wait it can send nothing
  // reliable until an ACK comes.
  static constexpr uint32_t kNumbersBeforeAck = 10;
  void UpdateKeepAlive();
  bool IsActive() const { return m_keepAliveHeld; }
  // True when the record has work left besides its hold timer: an ACK owed,
  // letters not acknowledged, a SYNC exchange, a notice or a resync.
  bool HasWorkBesidesTheHoldTimer() const;
  // At the transport's end: a record that nothing holds but its own hold
  // timer stops holding itself (its last reference goes); true when it did.
  bool LetGoIfOnlyHeldByItsHoldTimer();

  // --- Scheduling --------------------------------------------------------
  bool ComputeSchedulingValue();
  bool IsOverdue();
  float GetResendUrgency();
  float GetQuality(oStringA* text);
  oStringA GetCommsStatus(uint32_t kind);
  // "%d.%d.%d.%d:%d x <count> ..." (the handle's GetName).
  oStringA Describe() const;
  uint32_t UnacknowledgedCount();

  // --- Held reliable letters ---------------------------------------------
  // `status`: the sequence status of the datagram it came in (OutOfOrder:
  // a later datagram had been seen).
  void HoldReliableLetter(oBitStream& reader, uint32_t start, uint32_t end, uint32_t id, uint32_t sequence,
                          const oTime& arrival, SequenceStatus status = Newest);
  // Hands every held letter now in order to its class, oldest first.
  void DeliverHeldLetters(AddressLink* link, oStringA* logLine);
  void DropHeldLetters() { m_heldLetters.clear(); }
  uint32_t HeldLetterCount() const { return static_cast<uint32_t>(m_heldLetters.size()); }

  // --- Notices -----------------------------------------------------------
  void SetDisconnectNotice(uint32_t code, const oStringA& reason);

  // --- Reliable link: acknowledgements and resends ------------------------
  // The cost of the SEQ letter that opens a record.
  uint32_t SeqLetterBits() const;
  // clamp(srtt x multiplier + rttvar x multiplier, minimum, maximum).
  float RetransmitTimeout() const;
  // The record of the current send sequence, created when missing. The
  // caller holds m_sentRecordLock.
  SentRecord& OpenSentRecord();
  void ProcessAck(uint32_t highWater, uint32_t mask);
  // Writes the most urgent due record into `out` when it fits in `space`
  // bits. The caller holds m_sentRecordLock.
  uint32_t ChooseResend(DatagramOut& out, uint32_t space, uint32_t& size, uint32_t& sequence, oStringA* log);
  void PruneSentRecords();
  uint32_t SentRecordCount();

  // --- Upkeep and connection ---------------------------------------------
  void Update(float dt);
  void Disconnect(uint32_t code, const oStringA& reason);
  // The next update disconnects with this code and reason.
  void RequestDisconnect(uint32_t code, const oStringA& reason);
  // Starts a connection attempt (direct: the route is taken as direct).
  void Connect(bool direct);
  void OnConnected();

  // --- Routes --------------------------------------------------------------
  // Stores a route the server sent and, when one was asked for, chooses the
  // LAN, direct or relayed link and opens a TURN channel as a fallback.
  void ApplyRoute(const Address& lan, const Address& publicAddress, const Address& relay, uint32_t natType,
                  bool portMapped, bool confirmed);
  // True when this machine and `other` cannot reach each other without the
  // relay (symmetric with symmetric or port-restricted NATs, unless both
  // have confirmed port mappings).
  bool PairNeedsTurn(const Machine& other) const;
  // Starts the handshake again over the TURN relay; false when that is not
  // possible (already relayed, TURN mode not 1, relay not ready, no relay
  // address).
  bool RestartSyncUsingTurn();
  // Asks the TURN client for a channel (and permission) towards this
  // machine's relay address, when there is a client and an address.
  void RenewTurnPermission();

  // --- Large letters -----------------------------------------------------
  // The bits one datagram to this machine can carry.
  uint32_t DatagramCapacity() const;
  // Cuts a queued letter (taken off the send queue by the caller, whose
  // reference passes here) into fragments queued to this machine.
  void FragmentLetter(QueuedLetter* letter, float a, float b, uint32_t space);
  void UpdateMultiPartRequests();
  // Received fragments: the reassemblers of this machine.
  FragmentReassembler* FindOrCreateReassembler(uint32_t key, bool reliable, bool compressed);
  void RemoveReassembler(FragmentReassembler* reassembler);
  void AgeReassemblers();
  void DropReassemblers();
  uint32_t ReassemblerCount() const { return static_cast<uint32_t>(m_reassemblers.size()); }
  static constexpr uint32_t kMaxReassemblers = 32;

  // --- Queues ------------------------------------------------------------
  // Under the incoming-queue lock (any thread).
  void AppendIncoming(QueuedLetter* letter);
  // Moves the incoming queue into the send queue (transport thread).
  void TakeIncoming();
  void PushSendQueue(QueuedLetter* letter);
  // Due letter requests of this machine.
  void AddDueRequest(PerMachineSchedule* schedule);
  void RemoveDueRequest(PerMachineSchedule* schedule);

  Transport* GetTransport() const { return m_transport; }
  uint32_t UsedLetterIdWidth() const { return m_peerLetterIdWidth; }

  std::atomic<int32_t> m_refCount{0};
  uint32_t m_index = 0;
  Address m_address;
  bool m_isLocal = false;
  Transport* m_transport = nullptr;
  oStringA m_name;
  std::atomic<bool> m_wantsToSend{false};
  bool m_keepAliveHeld = false;
  float m_holdTimer = 0.0f;
  float m_connectTimer = 0.0f;
  DisconnectNotice m_notice;
  uint32_t m_peerLetterIdWidth = 16;
  uint32_t m_state = Disconnected;
  uint32_t m_sendSequence = 1;
  uint32_t m_ackHighWater = 1;
  uint32_t m_fingerprintOut = 0;
  uint32_t m_fingerprintIn = 0;
  Address m_lanAddress;
  Address m_turnServerAddress;
  Address m_turnRelayAddress;
  uint32_t m_routeCode = 0;
  bool m_portMapped = false;
  bool m_mappingConfirmed = false;
  bool m_isServer = false;
  bool m_routeDelivered = false;
  LetterRequestHandle m_pendingRouteLetter;
  bool m_useTurnRelay = false;
  float m_turnPermissionTimer = 0.0f;
  float m_turnPermissionPeriod = 450.0f;
  uint32_t m_routeState = 0;
  int32_t m_mtu = 0;
  float m_rttVar = 0.0f;
  float m_srtt = 0.0f;
  bool m_rttSampled = false;
  std::vector<SentRecord> m_sentRecords;
  oSpinLock m_sentRecordLock;
  // Receive window: the peer's last in-order sequence and the later ones.
  int32_t m_peerLastInOrder = -1;
  // The sync number N of the peer's SYNC that set the window (0: none); a
  // SYNC repeating it never moves the window back.
  uint32_t m_peerSyncNumber = 0;
  uint32_t m_receiveMask = 0;
  uint32_t m_repeatedAcks = 0;
  bool m_ackNeeded = false;
  bool m_outOfWindow = false;
  std::vector<HeldLetter> m_heldLetters;
  // Ordered letters handled so far (it wraps). A letter rebuilt from held
  // fragments is an Ordered letter that arrived when the count was its
  // mark; one handled since is later than it.
  uint32_t m_orderedHandled = 0;
  std::vector<QueuedLetter*> m_incomingQueue;
  oSpinLock m_incomingLock;
  std::vector<QueuedLetter*> m_sendQueue;  // a heap by QueuedLetterBefore
  uint32_t m_dueLetterCount = 0;
  std::vector<uint32_t> m_queuedPerId;
  float m_syncTimer = 0.0f;
  uint32_t m_syncTries = 0;
  float m_ackUrgency = 0.0f;
  bool m_forcedDisconnect = false;
  oStringA m_forcedReason;
  float m_connectionTimeout = 0.0f;
  float m_timeSinceReceive = 0.0f;
  float m_timeSinceSend = 0.0f;
  bool m_sentinels = false;
  bool m_reportsRequested = false;
  bool m_syncFailedReported = false;
  std::vector<AddressLink*> m_links;
  AddressLink* m_preferredLink = nullptr;
  uint16_t m_fragmentSerial = 1;
  float m_blockedTimer = 0.0f;
  bool m_receiveStale = false;
  uint32_t m_datagramSequence = 0;
  PacketStatistics m_packets;
  uint32_t m_bytesSinceAck = 0;
  uint32_t m_numbersSinceAck = 0;
  uint32_t m_peerFlowValue = 16;
  int32_t m_flowWindow = 4096;
  std::vector<PerMachineSchedule*> m_dueRequests;
  PacketCipher m_cipher;
  bool m_priority = false;
  float m_schedulingValue = 0.0f;
  bool m_overdue = false;
  QueuedLetter* m_chosenLetter = nullptr;
  PerMachineSchedule* m_chosenRequest = nullptr;
  float m_resyncRequest = 0.0f;
  float m_ackRoundTrip = 0.0f;
  MachineStatistics m_stats;
  uint32_t m_reliableFragments = 0;
  uint32_t m_forcedCode = 0;
  uint32_t m_emptyParcels = 0;
  std::vector<MultiPartRequest> m_multiPart;
  std::vector<FragmentReassembler*> m_reassemblers;
  // Set when an incoming SYNC created this record (capped while unconnected).
  bool m_createdBySync = false;
  bool m_noRoute = false;

 private:
  void AskForAckNow();
  void CountNumberSinceAck();

  std::atomic<bool> m_orphaned{false};
};

}  // namespace oNet2
