// The sending half of a machine's reliable link (sent records,
// acknowledgements, resends), its upkeep and disconnection, and its large
// letters (fragments out, reassemblers in).
#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/net/fragment_reassembler.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/mtu_prober.h"
#include "engine/net/packet_writer.h"
#include "engine/net/transport.h"
#include "engine/net/transport_letters.h"
#include "engine/net/turn_relay.h"
#include "src/core/platform/scoped_lock.h"

namespace oNet2 {

// --- Sent records ------------------------------------------------------------

uint32_t Machine::SeqLetterBits() const { return m_transport->LetterIdWidth() + 16u + (m_sentinels ? 38u : 0u); }

// The timeout is the smoothed round trip plus a margin for its variation, each weighted by the
// configuration. The clamp keeps a link without samples, or one with a very small round trip, from
// resending below the configured minimum.
float Machine::RetransmitTimeout() const {
  const NetworkConfig& config = m_transport->GetConfig();
  const float value = config.roundTripMultiplier * m_srtt + config.variationMultiplier * m_rttVar;
  return std::clamp(value, config.minRetransmitTimeout, config.maxRetransmitTimeout);
}

// Letters that go out under the current send sequence share one record, so a second call before
// the sequence moves on returns the record already open. No lock is taken here, while ProcessAck
// and PruneSentRecords change the same list under m_sentRecordLock, so the caller has to hold it.
// The reference lasts only until the list next changes.
SentRecord& Machine::OpenSentRecord() {
  for (SentRecord& record : m_sentRecords) {
    if (record.sequence == m_sendSequence) return record;
  }
  SentRecord record;
  record.sequence = m_sendSequence;
  // The size starts with the sequence letter that ChooseResend writes in front of a resent record,
  // so the room check there counts it too.
  record.sizeBits = SeqLetterBits();
  record.timeout = RetransmitTimeout();
  m_sentRecords.push_back(std::move(record));
  return m_sentRecords.back();
}

uint32_t Machine::SentRecordCount() {
  oScopedLock<oSpinLock> guard(m_sentRecordLock);
  return static_cast<uint32_t>(m_sentRecords.size());
}

namespace {

// Under the sent-record lock.
void AcknowledgeSequence(Machine& machine, uint32_t sequence) {
  auto& records = machine.m_sentRecords;
  auto it = std::find_if(records.begin(), records.end(),
                         [sequence](const SentRecord& record) { return record.sequence == sequence; });
  // A sequence without a record was acknowledged before or carried nothing to keep. Repeated
  // acknowledgements therefore change neither the letters nor the round trip estimate.
  if (it == records.end()) return;
  const NetworkConfig& config = machine.GetTransport()->GetConfig();
  // The age counts from the last sending, because ChooseResend sets it back to zero.
  const float sample = it->age;
  if (!machine.m_rttSampled) {
    machine.m_srtt = sample;
    machine.m_rttVar = config.initialVariationFactor * sample;
    machine.m_rttSampled = true;
  } else {
    // The variation is updated first because it needs the old mean. With a mean of 0.10, a
    // variation of 0.02, a sample of 0.14 and gains of 0.25 and 0.125, the variation becomes 0.025
    // and the mean 0.105.
    machine.m_rttVar += (std::fabs(sample - machine.m_srtt) - machine.m_rttVar) * config.variationGain;
    machine.m_srtt += (sample - machine.m_srtt) * config.roundTripGain;
  }
  // The letters must be marked before the record is erased with its handles.
  // UpdateMultiPartRequests later reads this state from fragments to finish the letter they were
  // cut from.
  for (LetterRequestHandle& letter : it->letters) {
    letter->SetState(kLetterDone);
    letter->UseZeroProvider();
  }
  records.erase(it);
}

// Like AcknowledgeSequence, this runs under the sent-record lock, and the pointer is good only
// while that lock is held and the list is unchanged.
SentRecord* FindRecord(Machine& machine, uint32_t sequence) {
  for (SentRecord& record : machine.m_sentRecords) {
    if (record.sequence == sequence) return &record;
  }
  return nullptr;
}

}  // namespace

// Takes the peer's acknowledgement: everything up to highWater has arrived, and mask names up to
// ten later sequences that arrived past a gap. Arrived records are finished, skipped ones move
// closer to a resend, and the first accepted acknowledgement completes the handshake.
void Machine::ProcessAck(uint32_t highWater, uint32_t mask) {
  if (highWater == 0 || highWater > 65535u) return;
  // An acknowledgement that lies further from the old high water than the send sequence does is
  // ignored. This also bounds the loop below, which steps until it meets highWater.
  if (SequenceDistance(m_ackHighWater, highWater) > SequenceDistance(m_ackHighWater, m_sendSequence)) return;
  const NetworkConfig& config = m_transport->GetConfig();
  {
    oScopedLock<oSpinLock> guard(m_sentRecordLock);
    // The walk starts at the old high water itself, so a sequence equal to it is looked up again;
    // that is harmless when its record is already gone.
    for (uint32_t s = m_ackHighWater;; s = NextSequence(s)) {
      AcknowledgeSequence(*this, s);
      if (s == highWater) break;
    }
    m_ackHighWater = highWater;
    uint32_t lastAcked = NextSequence(highWater);
    // Bit i stands for highWater + i + 2, since highWater + 1 is the gap itself. With highWater
    // 100 and mask binary 101, sequences 102 and 104 are acknowledged and lastAcked ends at 104.
    for (uint32_t i = 0; i < 10; ++i) {
      if ((mask & (1u << i)) == 0) continue;
      uint32_t s = highWater;
      for (uint32_t k = 0; k < i + 2; ++k) s = NextSequence(s);
      AcknowledgeSequence(*this, s);
      lastAcked = s;
    }
    // Records still waiting below lastAcked were overtaken by later datagrams. In the example
    // above 101 and 103 are counted, while 102 has no record any more. With an empty mask
    // lastAcked is highWater + 1 and the loop does nothing.
    for (uint32_t s = NextSequence(highWater); s != lastAcked; s = NextSequence(s)) {
      SentRecord* record = FindRecord(*this, s);
      if (record == nullptr) continue;
      ++record->laterAcks;
      if (static_cast<int32_t>(record->laterAcks) >= config.laterAckThreshold && record->age < record->timeout) {
        // Raising the age to the timeout makes the record due at once, so a probable loss is
        // resent without waiting out the rest of the timeout.
        record->age = record->timeout;
      }
    }
  }
  // This runs after the lock scope has closed, so OnConnected and what it notifies are not called
  // with the spin lock held. The comparison relies on the handshake states being ordered before
  // Connected.
  if (m_state < Connected) {
    m_transport->RegisterFingerprint(*this, static_cast<uint32_t>(m_peerLastInOrder) & 0xFFFFu, m_ackHighWater);
    m_state = Connected;
    OnConnected();
  }
  // Zero marks that no attempt is running; Connect refuses to start one while this timer is not
  // zero.
  m_connectTimer = 0.0f;
  m_holdTimer = config.holdMachineTimeout;
  UpdateKeepAlive();
}

// Writes the most overdue record into the datagram, or tells why it could not. The size and
// sequence outputs are set only for kResendNoRoom, and a record is changed only when it was
// written. The caller must hold the sent-record lock, as none is taken here.
uint32_t Machine::ChooseResend(DatagramOut& out, uint32_t space, uint32_t& size, uint32_t& sequence, oStringA* log) {
  SentRecord* best = nullptr;
  float bestScore = 0.0f;
  for (SentRecord& record : m_sentRecords) {
    // A record that is not due scores 0. A due one starts at 1 and climbs towards 2: just due
    // gives 1.0, overdue by 1 gives 1.5, by 3 gives 1.75. The longest overdue record therefore
    // wins, and on a tie the earlier one in the list.
    const float score = record.age < record.timeout ? 0.0f : 2.0f - 1.0f / (record.age - record.timeout + 1.0f);
    if (score >= 1.0f && score > bestScore) {
      best = &record;
      bestScore = score;
    }
  }
  if (best == nullptr) return kResendNothingDue;
  if (best->sizeBits > space) {
    size = best->sizeBits;
    sequence = best->sequence;
    return kResendNoRoom;
  }
  const NetworkConfig& config = m_transport->GetConfig();
  // With a limit of 5, records with 0 to 5 retries are still resent and one with 6 gives
  // kResendRetryFail. Closing the link is left to the caller.
  if (static_cast<int32_t>(best->retries) > config.ackRetryLimit) {
    m_transport->LogAtLevel(1, oStringA::FromFormat("retry fail: seq=%04x, ackhwm=%04x, tslr=%.2f", best->sequence,
                                                    m_ackHighWater, static_cast<double>(m_timeSinceReceive)));
    return kResendRetryFail;
  }
  if (log != nullptr) log->Append(oStringA(" resend[|"));
  // The resent letters follow a letter that carries their original sequence, so the record keeps
  // its number although the datagram around it is a new one.
  const uint32_t value = best->sequence;
  const uint32_t width = 16;
  PutTransportLetter(out, *m_transport, 2, &value, &width, 1);
  for (LetterRequestHandle& letter : best->letters) {
    const LetterRef& bits = letter->GetLetter();
    // A request whose letter is gone adds no bits, which matches the size computed by
    // PruneSentRecords.
    if (!bits) continue;
    out.Append(bits->Words(), bits->SizeInBits());
    ++m_transport->Counters().numResends;
    if (log != nullptr) {
      log->Append(DescribeLetter(*m_transport, *bits.Get(), this));
      log->Append(oStringA("|"));
    }
  }
  if (log != nullptr) log->Append(oStringA("]resend |"));
  // The record starts a new wait. The later acknowledgements must also build up again from zero
  // before they can force another early resend.
  best->age = 0.0f;
  best->laterAcks = 0;
  // Each resend stretches the wait: with a back-off of 2, a timeout of 0.5 becomes 1.0 and then
  // 2.0, until the configured maximum holds it.
  best->timeout =
      std::clamp(config.resendBackOff * best->timeout, config.minRetransmitTimeout, config.maxRetransmitTimeout);
  ++best->retries;
  return kResendWritten;
}

// Takes cancelled letters out of the send queue and the sent records, then recomputes the record
// sizes that ChooseResend compares with the free space.
void Machine::PruneSentRecords() {
  // Cancelled letters leave the send queue.
  bool removed = false;
  for (auto it = m_sendQueue.begin(); it != m_sendQueue.end();) {
    if ((*it)->State() == kLetterCancelled) {
      (*it)->Release();
      it = m_sendQueue.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  // Erasing from the middle breaks the heap order, so the heap is rebuilt once after all removals.
  // The comparison swaps its arguments because the standard heap keeps its largest element in
  // front, and here the letter that goes first must be there.
  if (removed) {
    std::make_heap(m_sendQueue.begin(), m_sendQueue.end(),
                   [](const QueuedLetter* a, const QueuedLetter* b) { return QueuedLetterBefore(*b, *a); });
  }
  oScopedLock<oSpinLock> guard(m_sentRecordLock);
  bool anyLetters = false;
  // With a capacity of 9376 bits the limit is 9280. A capacity of 96 or less gives 0 instead of
  // wrapping around. A record above the limit is only logged and stays in the list.
  const uint32_t limit = DatagramCapacity() > 96 ? DatagramCapacity() - 96 : 0;
  for (SentRecord& record : m_sentRecords) {
    auto& letters = record.letters;
    letters.erase(std::remove_if(letters.begin(), letters.end(),
                                 [](const LetterRequestHandle& h) { return h.GetState() == kLetterCancelled; }),
                  letters.end());
    // The size is summed afresh, so bits of removed letters no longer count. A record left without
    // letters keeps its sequence and can still be acknowledged.
    record.sizeBits = SeqLetterBits();
    for (const LetterRequestHandle& letter : letters) {
      if (letter->GetLetter()) record.sizeBits += letter->GetLetter()->SizeInBits();
    }
    if (record.sizeBits > limit) {
      m_transport->LogAtLevel(0, oStringA::FromFormat("resend %04x has %d bits, max=%d ?", record.sequence,
                                                      static_cast<int>(record.sizeBits), static_cast<int>(limit)));
    }
    anyLetters = anyLetters || !letters.empty();
  }
  // While the first SYNC is unanswered, records that carry no letters at all are dropped together;
  // one remaining letter keeps the whole list.
  if (!anyLetters && m_state == SyncSent) m_sentRecords.clear();
}

// --- Upkeep ------------------------------------------------------------------

void Machine::Update(float dt) {
  Transport& transport = *m_transport;
  const NetworkConfig& config = transport.GetConfig();
  // Upkeep first takes in new letters and prunes cancelled ones, then advances the timers, and
  // only at the end judges the state of the link. It mostly raises m_wantsToSend and leaves the
  // writing of datagrams to the send pass.
  m_blockedTimer = std::max(0.0f, m_blockedTimer - dt);
  {
    std::vector<QueuedLetter*> incoming;
    {
      // The swap keeps the lock short: other threads can go on adding letters while these are
      // pushed into the send queue, which is handled without that lock.
      oScopedLock<oSpinLock> guard(m_incomingLock);
      incoming.swap(m_incomingQueue);
    }
    if (!incoming.empty()) {
      for (QueuedLetter* letter : incoming) PushSendQueue(letter);
      m_wantsToSend.store(true, std::memory_order_relaxed);
    }
  }
  PruneSentRecords();
  UpdateMultiPartRequests();
  {
    // A record that falls due for resending makes the machine want to send:
    // only flagged machines are offered to the send pass, and a link whose
    // last datagrams were lost has nothing else left to flag it.
    oScopedLock<oSpinLock> guard(m_sentRecordLock);
    bool resendDue = false;
    for (SentRecord& record : m_sentRecords) {
      record.age += dt;
      resendDue = resendDue || record.age >= record.timeout;
    }
    if (resendDue) m_wantsToSend.store(true, std::memory_order_relaxed);
  }
  // Zero means that no acknowledgement is waiting. A positive value grows with time and asks for a
  // datagram at 1.0, so a start at 0.8 waits at most about 0.2 before it is due.
  if (m_ackUrgency > 0.0f) {
    m_ackUrgency += dt;
    if (m_ackUrgency >= 1.0f) m_wantsToSend.store(true, std::memory_order_relaxed);
  }
  if (m_holdTimer > 0.0f) {
    m_holdTimer -= dt;
    UpdateKeepAlive();
  }
  // The timer runs only after Connect has set it to 1.0; at zero it stands still.
  if (m_connectTimer > 0.0f) m_connectTimer += dt;
  m_timeSinceSend += dt;
  m_timeSinceReceive += dt;
  // A quiet connected link is offered to the send pass once a keep-alive is
  // due; the scheduling step decides whether one goes.
  if (m_state == Connected && config.pingTime != 0.0f && m_timeSinceSend > config.pingTime) {
    m_wantsToSend.store(true, std::memory_order_relaxed);
  }
  bool skipTurn = false;
  // With a window below 256, a connected link still asks to send after a second of silence,
  // independent of the configured ping time.
  if (m_flowWindow < 256) {
    if (m_state == Connected && m_timeSinceSend >= 1.0f) m_wantsToSend.store(true, std::memory_order_relaxed);
    if (m_state != Connected) skipTurn = true;
  }
  if (!skipTurn && m_state == Connected && m_useTurnRelay) {
    m_turnPermissionTimer -= dt;
    if (m_turnPermissionTimer < 0.0f) {
      transport.LogAtLevel(1, oStringA::FromFormat("Refresh TURN permission for %s", m_name.Text()));
      // The timer is refilled before the renewal, so the permission is renewed once per period and
      // not on every update.
      m_turnPermissionTimer = m_turnPermissionPeriod;
      RenewTurnPermission();
    }
  }
  // Links: age them, and let go of one stale link other than our own.
  for (AddressLink* link : m_links) link->idleTime += dt;
  // A connection timeout of zero switches off both this expiry and the silence check further down.
  if (m_connectionTimeout != 0.0f) transport.ExpireOneLink(*this, m_connectionTimeout);

  // Disconnect also clears the forced request and sets Disconnected, so after this call the forced
  // branch is skipped and the switch below falls to its default.
  if (static_cast<int32_t>(m_repeatedAcks) > config.ackRetryLimit) Disconnect(1, "Too many repeated acks");
  if (m_forcedDisconnect) {
    Disconnect(m_forcedCode, m_forcedReason.IsEmpty() ? oStringA("forced disconnection") : m_forcedReason);
  } else {
    switch (m_state) {
      case SyncSent:
      case SyncRecieved:
        m_syncTimer += dt;
        if (m_syncTimer >= config.syncResendTime) {
          m_wantsToSend.store(true, std::memory_order_relaxed);
          // The low 16 bits of the limit are compared. When the tries are used up, a restart
          // through TURN is attempted first; it sets the tries back to zero, and the handshake
          // begins again from SyncSent.
          if (static_cast<int32_t>(m_syncTries) >= (config.syncRetryLimit & 0xFFFF)) {
            if (RestartSyncUsingTurn()) {
              m_state = SyncSent;
              break;
            }
            ++transport.Counters().syncRetry;
            // The flag keeps the event to one report, however often the handshake of this record
            // fails while it is set.
            if (!m_syncFailedReported && transport.HasTelemetry()) {
              MachineHandle local = transport.GetLocalMachine();
              transport.ReportEvent("SyncFailed", oStringA("local=") + IPv4ToString(local ? local->m_address.ipv4 : 0) +
                                                      oStringA("&remote=") + IPv4ToString(m_address.ipv4));
              m_syncFailedReported = true;
            }
            Disconnect(1, "Unable to establish connection with SYNC");
          }
        }
        break;
      case Connected:
      case StateBroken:
        if (m_connectionTimeout != 0.0f) {
          if (m_timeSinceReceive > m_connectionTimeout) {
            // A version of zero means no notice is pending. The first update past the timeout
            // fills it and counts the event; later ones find it set and do nothing. The state is
            // not changed here, the machine is only asked to send.
            if (m_notice.version == 0) {
              ++transport.Counters().disconTmo;
              m_notice.version = kProtocolVersion;
              m_notice.reason = "timeout";
              m_notice.code = 1;
              m_wantsToSend.store(true, std::memory_order_relaxed);
              UpdateKeepAlive();
            }
          } else if (m_timeSinceReceive > 4.0f) {
            m_receiveStale = true;
          }
        }
        break;
      default:
        break;
    }
  }
  // The route letter counts as delivered once its state is kLetterDone, which AcknowledgeSequence
  // sets. The handle is then let go.
  if (!m_routeDelivered && m_pendingRouteLetter && m_pendingRouteLetter.GetState() == kLetterDone) {
    m_routeDelivered = true;
    m_pendingRouteLetter.Reset();
  }
}

// Only notes the request, and Update carries it out. A second request before that replaces the
// code and reason of the first.
void Machine::RequestDisconnect(uint32_t code, const oStringA& reason) {
  m_forcedDisconnect = true;
  m_forcedCode = code;
  m_forcedReason = reason;
  m_wantsToSend.store(true, std::memory_order_relaxed);
}

void Machine::Connect(bool direct) {
  // A new attempt needs a disconnected machine and no attempt under way. The timer set below
  // therefore makes repeated calls do nothing until ProcessAck or Disconnect clears it.
  if (m_state != Disconnected || m_connectTimer != 0.0f || m_transport == nullptr) return;
  if (direct) {
    // This is the value ApplyRoute leaves behind once a route is settled, so a direct connection
    // goes on without asking for one.
    m_routeState = 2;
    m_forcedDisconnect = false;
  } else {
    m_transport->RequestRoute(*this);
  }
  m_connectTimer = 1.0f;
  // The attempt is what makes the scheduling step send the first SYNC.
  m_resyncRequest = 1.0f;
  m_wantsToSend.store(true, std::memory_order_relaxed);
  UpdateKeepAlive();
}

namespace {

// Ends a request without success and drops its letter. It gives back no reference: callers holding
// a raw queue pointer must still call Release, while handles do so themselves.
void FailLetter(QueuedLetter* letter) {
  letter->SetState(kLetterFailed);
  letter->DropLetter();
  letter->UseZeroProvider();
}

}  // namespace

// Closes the link at once: every queued, sent or fragmented letter fails, and the sequence,
// receive and flow state returns to its starting values so the record can connect again. A machine
// already disconnected is left alone, so the notification is not repeated.
void Machine::Disconnect(uint32_t code, const oStringA& reason) {
  if (m_state == Disconnected || m_transport == nullptr) return;
  Transport& transport = *m_transport;
  transport.LogAtLevel(0, oStringA::FromFormat("Machine %s disconnected: %s", Describe().Text(), reason.Text()));
  // Remembered before the state changes, because the notification near the end needs to know
  // whether the link had been up.
  const bool wasConnected = m_state == Connected;
  m_state = Disconnected;
  m_ackUrgency = 0.0f;
  // The remainder plus one lies in 1 to 65534: a counter of 65533 gives 65534 and 65534 gives 1.
  // Zero must not occur, since ProcessAck rejects it. Send sequence and high water start equal, so
  // nothing counts as outstanding.
  const uint32_t fresh = static_cast<uint32_t>(static_cast<uint64_t>(GetPerformanceCounter()) % 65534u) + 1u;
  m_sendSequence = fresh;
  m_ackHighWater = fresh;
  m_peerLetterIdWidth = 16;
  m_forcedReason = oStringA();
  m_forcedDisconnect = false;
  transport.ForgetFingerprint(*this);
  m_fingerprintOut = 0;
  m_repeatedAcks = 0;
  m_ackNeeded = false;
  m_useTurnRelay = false;
  m_chosenLetter = nullptr;
  m_chosenRequest = nullptr;
  m_reliableFragments = 0;
  m_heldLetters.clear();
  {
    oScopedLock<oSpinLock> guard(m_sentRecordLock);
    for (SentRecord& record : m_sentRecords) {
      for (LetterRequestHandle& letter : record.letters) FailLetter(letter.Get());
    }
    m_sentRecords.clear();
  }
  // The list is taken over under the lock, but the letters are failed and released after it has
  // been given back.
  std::vector<QueuedLetter*> incoming;
  {
    oScopedLock<oSpinLock> guard(m_incomingLock);
    incoming.swap(m_incomingQueue);
  }
  for (QueuedLetter* letter : incoming) {
    FailLetter(letter);
    letter->Release();
  }
  for (QueuedLetter* letter : m_sendQueue) {
    FailLetter(letter);
    letter->Release();
  }
  m_sendQueue.clear();
  // The fragments were failed with the queues and records above. Their originals are held only
  // here, so they need to fail before the list is cleared.
  for (MultiPartRequest& request : m_multiPart) FailLetter(request.original.Get());
  m_multiPart.clear();
  DropReassemblers();
  m_peerLastInOrder = -1;
  m_peerSyncNumber = 0;
  m_receiveMask = 0;
  m_connectTimer = 0.0f;
  m_peerFlowValue = 16;
  m_flowWindow = 4096;
  m_emptyParcels = 0;
  transport.NotifyMachineDisconnected(*this, code, wasConnected);
  m_cipher.SetKey(oStringA());
  m_holdTimer = transport.GetConfig().holdMachineTimeout;
  UpdateKeepAlive();
}

// Runs once the handshake is complete. A server link leads to MTU probing, unless the relay
// address is still awaited, and any other link is announced to the transport directly.
void Machine::OnConnected() {
  Transport& transport = *m_transport;
  m_createdBySync = false;
  transport.LogAtLevel(0, oStringA("Connected: ") + Describe());
  if (m_isServer) {
    // Through TURN the path MTU is the relay's: wait for the relay address,
    // unless the TURN client has no server to get one from (it would never
    // come, and neither would the MTU the login waits for).
    MachineHandle local = transport.GetLocalMachine();
    TurnRelay* relay = transport.GetTurnRelay();
    const bool awaitRelay = transport.TurnMode() != 0 && relay != nullptr && relay->HasServer() && local &&
                            local->m_turnRelayAddress.IsZero();
    if (!awaitRelay) transport.Prober().Start();
  } else {
    transport.NotifyMachineConnected(*this);
  }
}

// --- Large letters -----------------------------------------------------------

uint32_t Machine::DatagramCapacity() const {
  const NetworkConfig& config = m_transport->GetConfig();
  // The smallest of the configured, the machine's own and the established MTU counts; the latter
  // two are ignored while zero.
  int32_t mtu = config.mtu;
  if (m_mtu > 0 && m_mtu < mtu) mtu = m_mtu;
  const uint32_t established = m_transport->EstablishedMtu();
  if (established != 0 && static_cast<int32_t>(established) < mtu) mtu = static_cast<int32_t>(established);
  // The headroom is 224 bits, so an MTU of 1200 bytes gives 1200 * 8 - 224 = 9376 bits. A result
  // that is not positive becomes 0 rather than a huge unsigned number.
  const int32_t bits = mtu * 8 - 224;
  return bits > 0 ? static_cast<uint32_t>(bits) : 0u;
}

// Cuts one large letter into fragment letters, queues each as a letter of its own and keeps the
// original in m_multiPart, where UpdateMultiPartRequests follows its parts. The first fragment is
// fitted to the space left in the current datagram, the others to a fresh one.
void Machine::FragmentLetter(QueuedLetter* queued, float a, float b, uint32_t space) {
  Transport& transport = *m_transport;
  const LetterRef letter = queued->GetLetter();
  LetterRequestHandle original(queued);
  queued->Release();  // the send queue's reference, now held by `original`
  if (!letter) return;
  const uint32_t bitsTotal = letter->SizeInBits();
  const uint32_t byteCount = (bitsTotal + 7) / 8;
  std::vector<uint8_t> bytes(byteCount + 4, 0);
  std::memcpy(bytes.data(), letter->Words(), byteCount);
  // Clears the unused bits of the last byte so that they cannot alter the checksum. For 13 bits
  // there are 2 bytes, and the second is masked with 0x1F to keep its 5 bits.
  if ((bitsTotal & 7) != 0) bytes[byteCount - 1] &= static_cast<uint8_t>((1u << (bitsTotal & 7)) - 1u);
  // The checksum is taken before compression and so covers the letter's own bytes.
  const uint32_t crc = LetterChecksum(bytes.data(), byteCount);
  std::vector<uint8_t> data;
  bool compressed = false;
  uint32_t v = bitsTotal;
  if (transport.GetConfig().compression) {
    const auto started = std::chrono::steady_clock::now();
    if (DeflateBytes(bytes.data(), byteCount, data)) {
      const auto micros =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
      transport.LogAtLevel(0,
                           oStringA::FromFormat("Compress %d bytes to %d bytes in %d us", static_cast<int>(byteCount),
                                                static_cast<int>(data.size()), static_cast<int>(micros)));
      compressed = true;
      v = static_cast<uint32_t>(data.size()) * 8;
    }
  }
  if (!compressed) data.assign(bytes.begin(), bytes.end());
  // Rounds up to whole words and adds one spare zero word: 10 bytes become 12 and then 16, which
  // makes 4 words.
  data.resize((data.size() + 3) / 4 * 4 + 4, 0);
  std::vector<uint32_t> words(data.size() / 4);
  std::memcpy(words.data(), data.data(), data.size());
  // An unreliable letter keeps its kind only below 65000 bits, measured after compression; a
  // larger one is sent as reliable fragments.
  const bool reliable = !(letter->Kind() == Unreliable && v < 65000);
  // The fragmenting line is written only when sent letters are reported.
  const bool report = transport.GetConfig().reportSentLetters;
  oStringA line;
  if (report) {
    line =
        oStringA::FromFormat("Fragmenting:%04x%04x(%d Kbits->%dkbits)spaceleft=%d:", crc, m_fragmentSerial,
                             static_cast<int>(bitsTotal / 1024), static_cast<int>(v / 1024), static_cast<int>(space));
    line += DescribeLetter(transport, *letter.Get(), this);
  }
  const uint32_t w = transport.LetterIdWidth();
  const uint32_t overhead = 3 * w + 126 + (m_sentinels ? 114 : 0);
  const uint32_t nextRoom = DatagramCapacity() - (m_useTurnRelay ? 160 : 128);
  // Count the parts first: an 8-bit part index cannot tell more than 256
  // apart, so such a letter fails here rather than on the way.
  {
    uint32_t parts = 0;
    uint32_t room = space;
    for (uint32_t offset = 0; offset < v; ++parts) {
      // Slices are multiples of 32 bits, so each fragment starts on a word boundary of the data.
      // With 16-bit ids and no sentinels the overhead is 174; a room of 9248 leaves 9074, rounded
      // down to 9056.
      const uint32_t slice = room > overhead ? ((room - overhead) & ~31u) : 0u;
      if (slice == 0) {
        // A room with no space for even one word would never advance the offset, so the count is
        // set past the limit and the letter fails.
        parts = 257;
        break;
      }
      offset += std::min(slice, v - offset);
      room = nextRoom;
      if (parts > 256) break;
    }
    if (parts > 256) {
      transport.LogAtLevel(0, oStringA::FromFormat("Letter of %u bits to %s needs more than 256 fragments: failed",
                                                   bitsTotal, Describe().Text()));
      FailLetter(queued);
      return;
    }
  }
  MultiPartRequest request;
  request.original = original;
  uint32_t offset = 0;
  uint32_t part = 0;
  uint32_t room = space;
  while (offset < v) {
    // This repeats the arithmetic of the counting pass and must stay in step with it: that pass
    // has ruled out a room smaller than the overhead and a slice of zero.
    const uint32_t slice = (room - overhead) & ~31u;
    const uint32_t count = std::min(slice, v - offset);
    const bool last = offset + count >= v;
    LetterRef fragment = WriteFragmentLetter(transport, this, reliable, part, last, compressed, words.data(), offset,
                                             count, crc, m_fragmentSerial);
    if (!fragment) {
      FailLetter(queued);
      // Parts already queued are useless without the rest, so they are cancelled.
      for (LetterRequestHandle& sent : request.parts) sent.Cancel();
      return;
    }
    offset += count;
    LetterRequestHandle handle = transport.QueueInternalLetter(*this, fragment, a, b, 9);
    request.parts.push_back(handle);
    if (report) line += oStringA::FromFormat("%u|", fragment->SizeInBits());
    room = nextRoom;
    if (reliable) ++m_reliableFragments;
    ++part;
  }
  m_multiPart.push_back(std::move(request));
  // The serial passes over zero when it wraps.
  ++m_fragmentSerial;
  if (m_fragmentSerial == 0) m_fragmentSerial = 1;
  if (report) transport.LogAtLevel(1, line);
}

// Derives the state of each fragmented letter from its parts. One failed part outweighs a
// cancellation, and success needs every part to be done.
void Machine::UpdateMultiPartRequests() {
  for (auto it = m_multiPart.begin(); it != m_multiPart.end();) {
    bool dropped = false;
    bool cancelled = false;
    bool allDone = true;
    bool allSent = true;
    for (const LetterRequestHandle& part : it->parts) {
      const uint32_t state = part.GetState();
      dropped = dropped || state == kLetterFailed;
      cancelled = cancelled || state == kLetterCancelled;
      allDone = allDone && state == kLetterDone;
      allSent = allSent && (state == kLetterSent || state == kLetterDone);
    }
    QueuedLetter* original = it->original.Get();
    if (it->original.GetState() == kLetterCancelled) cancelled = true;
    if (dropped) {
      FailLetter(original);
      // The other parts are cancelled because the letter can no longer be completed.
      for (LetterRequestHandle& part : it->parts) part.Cancel();
      it = m_multiPart.erase(it);
      continue;
    }
    if (cancelled) {
      for (LetterRequestHandle& part : it->parts) part.Cancel();
      original->ChangeState(kLetterPending, kLetterCancelled);
      it = m_multiPart.erase(it);
      continue;
    }
    if (allDone) {
      original->SetState(kLetterDone);
      original->UseZeroProvider();
      it = m_multiPart.erase(it);
      continue;
    }
    // Sent is an intermediate state: the request stays in the list until all its parts are done,
    // or one fails or is cancelled.
    if (allSent) original->SetState(kLetterSent);
    ++it;
  }
}

FragmentReassembler* Machine::FindOrCreateReassembler(uint32_t key, bool reliable, bool compressed) {
  for (FragmentReassembler* reassembler : m_reassemblers) {
    // An existing reassembler is returned even when the limit is reached, so letters already begun
    // can still be completed. The two flags matter only when a new one is created.
    if (reassembler->Key() == key) return reassembler;
  }
  if (m_reassemblers.size() >= kMaxReassemblers) {
    m_transport->LogAtLevel(0, oStringA::FromFormat("Fragment of %08x from %s dropped: %u letters already assembling",
                                                    key, Describe().Text(), kMaxReassemblers));
    return nullptr;
  }
  // The last argument is 256 datagrams' worth of bits, in line with the part limit in
  // FragmentLetter. The list owns the object until RemoveReassembler or DropReassemblers deletes
  // it.
  auto* reassembler = new FragmentReassembler(key, reliable, compressed, 256u * DatagramCapacity());
  m_reassemblers.push_back(reassembler);
  return reassembler;
}

// A pointer that is not in the list is ignored. Otherwise the object is deleted, and the caller
// must not use it again.
void Machine::RemoveReassembler(FragmentReassembler* reassembler) {
  auto it = std::find(m_reassemblers.begin(), m_reassemblers.end(), reassembler);
  if (it == m_reassemblers.end()) return;
  m_reassemblers.erase(it);
  delete reassembler;
}

void Machine::AgeReassemblers() {
  for (FragmentReassembler* reassembler : m_reassemblers) reassembler->Grow();
  for (FragmentReassembler* reassembler : m_reassemblers) {
    // Reliable letters are not given up by age, as their missing fragments are still being resent.
    if (reassembler->Reliable() || reassembler->Age() <= 20) continue;
    m_transport->LogAtLevel(
        0, oStringA::FromFormat("Discard old Frag%c packet: %08x: %d/%d", reassembler->Reliable() ? 'R' : 'U',
                                reassembler->Key(), static_cast<int>(reassembler->Received()),
                                static_cast<int>(reassembler->Expected())));
    RemoveReassembler(reassembler);
    // The removal changes the list being walked, so the loop must end here. Further old entries
    // wait for later calls.
    break;
  }
}

void Machine::DropReassemblers() {
  for (FragmentReassembler* reassembler : m_reassemblers) delete reassembler;
  m_reassemblers.clear();
}

}  // namespace oNet2
