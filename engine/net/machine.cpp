/*
 * Tracks one peer for the transport: which sequence numbers have arrived, what waits to be sent,
 * how urgent sending is and how long the record must live. Received numbers pass through
 * AcceptSequence, which moves the window and raises m_ackUrgency; letters enter by AppendIncoming
 * and reach the send heap through TakeIncoming. ComputeSchedulingValue weighs ACK, letters, due
 * requests and resends into one number, due from 1.0 up. Pending work makes the machine hold one
 * reference on itself, which UpdateKeepAlive takes and gives back.
 */
#include "engine/net/machine.h"

#include <algorithm>
#include <cmath>

#include "engine/net/letter_reader.h"
#include "engine/net/letter_request.h"
#include "engine/net/transport.h"
#include "src/core/platform/scoped_lock.h"

namespace oNet2 {

const char* MachineStateName(uint32_t state) {
  switch (state) {
    case Disconnected:
      return "Disconnected";
    case SyncSent:
      return "SyncSent";
    case SyncRecieved:
      return "SyncRecieved";
    case Connected:
      return "Connected";
    default:
      return "StateBroken";
  }
}

Machine::Machine(Transport& transport, const Address& address, uint32_t index)
    : m_index(index), m_address(address), m_transport(&transport) {
  const NetworkConfig& config = transport.GetConfig();
  // The remainder 0 to 65533 plus 1 gives a first number of 1 to 65534, never 0. The send sequence
  // and the ACK mark start equal, so nothing counts as unacknowledged.
  const uint32_t first = static_cast<uint32_t>(static_cast<uint64_t>(GetPerformanceCounter()) % 65534u) + 1u;
  m_sendSequence = first;
  m_ackHighWater = first;
  m_holdTimer = config.holdMachineTimeout;
  m_mtu = config.mtu;
  m_sentinels = config.sentinelsEnabled;
  float srtt = config.initialRoundTrip;
  if (srtt < config.minRetransmitTimeout) srtt = config.minRetransmitTimeout;
  if (srtt > config.maxRetransmitTimeout) srtt = config.maxRetransmitTimeout;
  m_srtt = srtt;
  m_stats.activity[0].keepsCurrent = true;
  m_stats.activity[1].keepsCurrent = true;
  m_stats.sampled.keepsCurrent = true;
}

Machine::~Machine() {
  // Everything that reaches back into the transport went with
  // Transport::ReleaseMachineResources; what is left here is the record's own.
  for (QueuedLetter* letter : m_sendQueue) letter->Release();
  for (QueuedLetter* letter : m_incomingQueue) letter->Release();
  DropReassemblers();
}

// Reaching zero deletes the record only after Orphan; before that it stays with a count of 0 and
// can be referenced again.
void Machine::Release() {
  if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_orphaned.load(std::memory_order_acquire)) {
    delete this;
  }
}

void Machine::Orphan() {
  // This reference guards the body: giving back the keep-alive one could otherwise delete the
  // record midway. The last Release deletes it if nobody else holds one, so no member may be
  // touched after that.
  AddRef();
  m_transport = nullptr;
  m_orphaned.store(true, std::memory_order_release);
  if (m_keepAliveHeld) {
    m_keepAliveHeld = false;
    Release();
  }
  Release();
}

// --- Receive window ----------------------------------------------------------

SequenceStatus Machine::AcceptSequence(uint32_t n) {
  const NetworkConfig& config = m_transport->GetConfig();
  // 0.001 marks an ACK as owed while staying below the 1.0 that AskForAckNow sets. The step from
  // none owed to owed also renews the hold timer.
  if (m_ackUrgency == 0.0f) {
    m_ackUrgency = 0.001f;
    m_holdTimer = config.holdMachineTimeout;
    UpdateKeepAlive();
  }
  const uint32_t last = static_cast<uint32_t>(m_peerLastInOrder) & 0xFFFFu;
  // Numbers run from 1 to 65535 and skip 0, so a wrap adds 65535, not 65536. With last 65534, n =
  // 2 gives d = 3, for 65535, 1 and 2.
  uint32_t d = n - last;
  if (n < last) d = n + 65535u - last;
  // Old numbers land here too, as their distance wraps: with last 10, n = 9 gives 65534. The
  // urgency grows by a whole 1.0, and m_outOfWindow raises the ACK's base in
  // ComputeSchedulingValue from 2 to 9.
  if (d == 0 || d > 11) {
    m_outOfWindow = true;
    m_ackUrgency += 1.0f;
    ComputeSchedulingValue();
    m_transport->LogAtLevel(
        0, oStringA::FromFormat("NeedToSendAck for %s increased to %4.2f, schedvalue=%4.2f", Describe().Text(),
                                static_cast<double>(m_ackUrgency), static_cast<double>(m_schedulingValue)));
    return Duplicate;
  }
  if (d == 1) {
    const bool hadLater = m_receiveMask != 0;
    uint32_t next = n;
    // Bit 0 stands for last + 2, so last + 1 closes the gap up to the first clear bit. With last
    // 10 and mask 1011 (12, 13 and 15 arrived), 11 moves last to 13: the loop shifts twice, and
    // the extra shift drops the clear bit of 14, leaving 1 for 15.
    while ((m_receiveMask & 1u) != 0) {
      next = NextSequence(next);
      m_receiveMask >>= 1;
    }
    m_receiveMask >>= 1;
    m_peerLastInOrder = static_cast<int32_t>(next);
    m_repeatedAcks = 0;
    m_outOfWindow = false;
    CountNumberSinceAck();
    return hadLater ? OutOfOrder : InOrder;
  }
  // d is 2 to 11 here, so the mask uses bits 0 to 9.
  const uint32_t bit = 1u << (d - 2);
  if ((m_receiveMask & bit) != 0) return Duplicate;
  m_receiveMask |= bit;
  CountNumberSinceAck();
  // A bit above this one means that a later number came first: with 13 already in, 12 is
  // OutOfOrder and 14 is Newest.
  return (m_receiveMask & ~((bit << 1) - 1u)) != 0 ? OutOfOrder : Newest;
}

// The acknowledgement is wanted now: the machine joins this update's send
// pass, which follows the receiving, instead of waiting for the next
// update's upkeep to find its urgency at 1.0. A sender that has used its
// window waits for this ACK, so a frame later halves a one-way stream.
void Machine::AskForAckNow() {
  if (m_ackUrgency < 1.0f) m_ackUrgency = 1.0f;
  m_wantsToSend.store(true, std::memory_order_relaxed);
}

void Machine::CountNumberSinceAck() {
  if (++m_numbersSinceAck >= kNumbersBeforeAck) AskForAckNow();
}

void Machine::OnPacketReceived(uint16_t packetNumber, uint32_t bytes) {
  PacketStatistics& s = m_packets;
  ++s.received;
  if (!s.seenAny) {
    s.seenAny = true;
    s.first = packetNumber;
    s.highest = packetNumber;
  } else {
    // Serial-number extension: the 32-bit value nearest the highest so far
    // whose low 16 bits are the packet number.
    const uint32_t delta = static_cast<uint16_t>(packetNumber - static_cast<uint16_t>(s.highest));
    // Only a forward step under 32768 moves highest. From 65530, packet 3 is 9 ahead and gives
    // 65539; a late packet shows as a huge delta and changes nothing.
    if (delta != 0 && delta < 0x8000u) s.highest += delta;
    const uint32_t expected = static_cast<uint16_t>(s.nextExpected);
    // The signed distance from the number after the previous packet: 7 after 4 adds 2 to the
    // jitter sum, and so does 3 after 4.
    const int32_t gap = static_cast<int16_t>(static_cast<uint16_t>(packetNumber - expected));
    const uint32_t distance = static_cast<uint32_t>(gap < 0 ? -gap : gap);
    if (distance <= 16384u) s.jitterSum += static_cast<float>(distance);
  }
  s.nextExpected = static_cast<uint16_t>(packetNumber + 1u);
  // First 100 and highest 109 expect 10 packets; with 8 received the ratio is 0.2. Repeats can
  // push received past expected, and then it is 0.
  const uint32_t expectedCount = s.highest - s.first + 1u;
  s.lossRatio = expectedCount > s.received
                    ? static_cast<float>(expectedCount - s.received) / static_cast<float>(expectedCount)
                    : 0.0f;
  m_bytesSinceAck += bytes;
  // The flow window is multiplied by 256 to get bytes, and the ACK is asked for once more than
  // half has arrived: at 64, past 8192 bytes.
  if (2ull * m_bytesSinceAck > static_cast<uint64_t>(m_transport->FlowWindow()) * 256ull && m_ackUrgency < 1.0f) {
    AskForAckNow();
  }
}

uint32_t Machine::UnacknowledgedCount() { return SequenceDistance(m_ackHighWater, m_sendSequence); }

bool Machine::HasWorkBesidesTheHoldTimer() const {
  return m_ackUrgency != 0.0f || ((m_sendSequence - m_ackHighWater) & 0xFFFFu) != 0 || m_state == SyncSent ||
         m_state == SyncRecieved || m_notice.version != 0 || m_resyncRequest > 0.0f;
}

// A count of 1 with m_keepAliveHeld set means that the machine's own reference is the only one.
// Clearing the timer makes UpdateKeepAlive give it back.
bool Machine::LetGoIfOnlyHeldByItsHoldTimer() {
  if (!m_keepAliveHeld || m_refCount.load(std::memory_order_acquire) != 1 || HasWorkBesidesTheHoldTimer()) {
    return false;
  }
  m_holdTimer = 0.0f;
  UpdateKeepAlive();
  return true;
}

void Machine::UpdateKeepAlive() {
  const bool active = HasWorkBesidesTheHoldTimer() || m_holdTimer > 0.0f;
  // The count moves only when the state changes, so the machine never holds two keep-alive
  // references. An orphan is left alone because Orphan deals with that reference itself.
  if (active == m_keepAliveHeld || IsOrphaned()) return;
  m_keepAliveHeld = active;
  if (active) {
    AddRef();
  } else {
    Release();
  }
}

// --- Scheduling --------------------------------------------------------------

float Machine::GetResendUrgency() {
  oScopedLock<oSpinLock> guard(m_sentRecordLock);
  float best = 0.0f;
  for (const SentRecord& record : m_sentRecords) {
    if (record.age < record.timeout) continue;
    const float v = record.age - record.timeout + 1.0f;
    if (v >= 1.0f) {
      // Maps lateness to 1.0 and up, below 2.0: a record 1.0 past its timeout has v = 2 and scores
      // 1.5, so a resend stays under the 3.0 of an owed ACK.
      const float score = 2.0f - 1.0f / v;
      if (score > best) best = score;
    }
  }
  return best;
}

bool Machine::IsOverdue() {
  if (m_isLocal) return false;
  if (!(m_timeSinceSend > 1.2f) || m_state <= SyncSent) {
    m_overdue = false;
    return false;
  }
  bool overdue = true;
  // A pressing ACK for an out-of-window number is reason enough by itself. Otherwise the machine
  // is overdue only with a due letter or an owed ACK.
  if (m_ackUrgency <= 1.0f || !m_outOfWindow) {
    overdue = false;
    for (QueuedLetter* letter : m_sendQueue) {
      if (letter->Schedule().Key() < 1.0f) continue;
      overdue = true;
      const bool mtuTest = letter->GetLetter() && letter->GetLetter()->Id() == 6;
      // ComputeSchedulingValue reads m_ackUrgency right after this call, so the due letter makes
      // an ACK count as owed in the same pass.
      if (m_ackUrgency == 0.0f && !mtuTest) m_ackUrgency = 0.001f;
      break;
    }
    if (!overdue) overdue = m_ackUrgency > 0.0f;
  }
  m_overdue = overdue;
  return overdue;
}

namespace {

// Below x = 0 the result is under 1.0 and so not due; at 0 it jumps to 3.0 and then climbs towards
// 4.0. x = -0.25 gives 0.75 and x = 1 gives 3.5.
float KeepAliveCurve(float x) {
  const float y = x + 1.0f;
  return y < 1.0f ? y : 4.0f - 1.0f / y;
}

}  // namespace

// Clears the previous choice first, so an early return leaves no stale pointer to a letter or
// request. The order of the tests is their precedence: a disconnect notice comes first, then the
// wait between sync attempts, then a low flow window, and only then ACK, letters, requests and
// resends.
bool Machine::ComputeSchedulingValue() {
  m_schedulingValue = 0.0f;
  m_overdue = false;
  m_chosenRequest = nullptr;
  m_chosenLetter = nullptr;
  const int32_t refs = m_refCount.load(std::memory_order_acquire);
  if (m_transport == nullptr || refs <= 0 || m_isLocal || m_forcedDisconnect || m_address.IsZero()) return false;
  const NetworkConfig& config = m_transport->GetConfig();
  float value = 0.0f;
  if (m_notice.version != 0) {
    m_overdue = true;
    m_schedulingValue = 3.0f;
    return true;
  }
  if ((m_state == SyncSent || m_state == SyncRecieved) && m_syncTimer < config.syncResendTime) return false;
  if (m_state == Connected && m_flowWindow < 256) {
    if (m_timeSinceSend < 1.0f) return false;
    m_transport->LogAtLevel(1, oStringA::FromFormat("Low flow,%d, %s: should send something to re-establish link",
                                                    m_flowWindow, Describe().Text()));
    m_overdue = true;
    m_schedulingValue = 3.0f;
    return true;
  }
  const bool overdue = IsOverdue();
  if (m_ackUrgency == 0.0f) {
    value = overdue ? 3.0f : 0.0f;
  } else {
    const float n = m_outOfWindow ? 9.0f : 2.0f;
    // An owed ACK scores from 3.0 to under 4.0, or from 10.0 to under 11.0 after an out-of-window
    // number. Urgency 0.001 gives 2 + 2 - 1 = 3 and urgency 2 gives 3.5; without the max, 0.001
    // would give -996.
    value = n + 2.0f - 1.0f / std::max(m_ackUrgency, 1.0f);
  }
  // Ten outstanding numbers leave room for one more within the 11 that AcceptSequence takes. While
  // the gate is closed, cancelled letters stay queued and the per-id counts keep their old values.
  if (UnacknowledgedCount() <= 10) {
    // Queued letters: drop cancelled ones, count the due ones per id.
    uint32_t due = 0;
    std::fill(m_queuedPerId.begin(), m_queuedPerId.end(), 0u);
    // Letters are kept in place; only a cancelled one moves the rest down.
    size_t keptCount = 0;
    bool removed = false;
    for (size_t i = 0; i < m_sendQueue.size(); ++i) {
      QueuedLetter* letter = m_sendQueue[i];
      if (letter->State() == kLetterCancelled) {
        letter->Release();
        removed = true;
        continue;
      }
      m_sendQueue[keptCount++] = letter;
      const float key = letter->Schedule().Key();
      if (key < 1.0f) continue;
      ++due;
      const uint32_t id = letter->GetLetter() ? letter->GetLetter()->Id() : 0;
      if (id >= m_queuedPerId.size()) m_queuedPerId.resize(id + 1, 0u);
      ++m_queuedPerId[id];
      if (m_chosenLetter == nullptr || key > m_chosenLetter->Schedule().Key()) m_chosenLetter = letter;
    }
    if (removed) {
      m_sendQueue.resize(keptCount);
      // Closing the gaps can break the heap order that push_heap in PushSendQueue relies on. The
      // swapped arguments put the letter that goes before the others at the front of the standard
      // max-heap.
      std::make_heap(m_sendQueue.begin(), m_sendQueue.end(),
                     [](const QueuedLetter* a, const QueuedLetter* b) { return QueuedLetterBefore(*b, *a); });
    }
    m_dueLetterCount = due;
    if (m_chosenLetter != nullptr) value = std::max(value, m_chosenLetter->Schedule().Key());
    for (PerMachineSchedule* request : m_dueRequests) {
      // A request has to beat the ACK and the best letter; m_chosenLetter stays set even when it
      // does.
      if (request->Key() > value) {
        value = request->Key();
        m_chosenRequest = request;
      }
    }
    value = std::max(value, GetResendUrgency());
    if (value < 1.0f) {
      if (m_state == Disconnected && m_resyncRequest > 0.0f) {
        // State 0 asks for a route and ends this pass; state 1 waits without asking again. In
        // other states a resync request of 2 scores 3.5.
        if (m_routeState == 0) {
          m_transport->RequestRoute(*this);
          m_schedulingValue = 0.0f;
          return false;
        }
        if (m_routeState == 1) return false;
        value = m_resyncRequest < 1.0f ? m_resyncRequest : 4.0f - 1.0f / m_resyncRequest;
      } else if (m_state == SyncSent) {
        // At least 3.0 here, because the early return above has already turned away a sync timer
        // short of syncResendTime.
        value = KeepAliveCurve(m_syncTimer - config.syncResendTime);
      } else if (m_state == Connected && !m_isLocal && refs - (m_keepAliveHeld ? 1 : 0) > 1 &&
                 config.pingTime != 0.0f && m_timeSinceSend > config.pingTime) {
        value = KeepAliveCurve(m_timeSinceSend - config.pingTime);
      }
    }
    if (overdue && value < 1.0f) value = 3.0f;
    // Without a connection and a route the machine is not due in this pass, but any value above 0,
    // even below 1.0, starts the route request.
    if (m_state != Connected && m_routeState == 0) {
      if (value > 0.0f) m_transport->RequestRoute(*this);
      value = 0.0f;
    }
  } else {
    // With the reliable gate closed only a resend can open it again: a due
    // record still makes the machine due.
    value = std::max(value, GetResendUrgency());
  }
  m_overdue = overdue;
  m_schedulingValue = value;
  return value >= 1.0f;
}

// Starts at 100 and takes off capped penalties: a loss average of 50 costs 10, being overdue 10
// and 3 queued letters 3, which leaves 77. For a server only loss counts. The caps add up to 166,
// hence the floor at 0. The overdue flag is the one last stored, not worked out afresh.
float Machine::GetQuality(oStringA* text) {
  const uint32_t loss = m_stats.loss.average[0];
  const uint32_t activity = m_stats.activity[1].average[0];
  int32_t q = 100 - static_cast<int32_t>(std::min<uint32_t>(loss / 5, 20));
  const bool server = m_isServer;
  const uint32_t queued = static_cast<uint32_t>(m_sendQueue.size());
  const uint32_t unacked = UnacknowledgedCount();
  const bool overdue = m_overdue;
  const bool quiet = m_timeSinceReceive > 4.0f;
  const bool choked = m_flowWindow < 256;
  if (!server) {
    if (activity > 1000) q -= static_cast<int32_t>(std::min<uint32_t>(activity / 200, 25));
    if (overdue) q -= 10;
    if (quiet) q -= 20;
    q -= static_cast<int32_t>(std::min<uint32_t>(queued, 35));
    q -= static_cast<int32_t>(std::min<uint32_t>(unacked, 35));
    if (m_peerFlowValue < 16) q -= static_cast<int32_t>(16 - m_peerFlowValue);
    if (choked) q -= 5;
  }
  if (q < 0) q = 0;
  if (text != nullptr) {
    text->Append(Describe());
    text->Append(oStringA::FromFormat(", q=%d, l=%u, p=%u, o=%d, t=%d, c=%u, a=%u, fv=%u, fc=%d\n", q, loss, activity,
                                      overdue ? 10 : 0, quiet ? 20 : 0, queued, unacked, m_peerFlowValue,
                                      choked ? 5 : 0));
  }
  return static_cast<float>(q);
}

oStringA Machine::Describe() const {
  oStringA text = m_address.ToString();
  text += oStringA::FromFormat(" x %d ", static_cast<int>(m_refCount.load(std::memory_order_relaxed)));
  if (m_preferredLink != nullptr && m_preferredLink->address != m_address) {
    text += oStringA::FromFormat("(%s) ", m_preferredLink->address.ToString().Text());
  }
  if (m_sentinels) text += oStringA("[+] ");
  if (m_useTurnRelay) text += oStringA("# ");
  text += m_name.IsEmpty() ? oStringA("Name Unknown") : m_name;
  return text;
}

oStringA Machine::GetCommsStatus(uint32_t kind) {
  oStringA text;
  if (kind == 0) {
    text = m_wantsToSend.load(std::memory_order_relaxed) ? "Y " : "n ";
    if (m_sentinels) text += oStringA("[+] ");
    if (m_isLocal) {
      text += oStringA(" Local Machine");
    } else {
      text += oStringA(MachineStateName(m_state));
    }
    if (!m_address.IsZero()) {
      const char* path = m_useTurnRelay                                                          ? "TURN"
                         : (m_preferredLink != nullptr && m_preferredLink->address != m_address) ? "lan"
                                                                                                 : "udp";
      text += oStringA(" ");
      text += oStringA::FromFormat(
          "%s %s LastRx=%.2fs LastTx=%.2fs SyncSent=%.2fs  [%u] Timeout Disc=%.2fs Hold=%.2f srtt=%dms rttvar=%d",
          m_keepAliveHeld ? "**" : "", path, static_cast<double>(m_timeSinceReceive),
          static_cast<double>(m_timeSinceSend), static_cast<double>(m_syncTimer), m_syncTries,
          static_cast<double>(m_connectionTimeout), static_cast<double>(m_holdTimer),
          static_cast<int>(m_srtt * 1000.0f), static_cast<int>(m_rttVar * 1000.0f));
    }
    return text;
  }
  if (kind == 1) {
    if (m_isLocal) return text;
    // The first packet adds nothing to jitterSum, so the mean is over received - 1.
    const float jitter =
        m_packets.received > 1 ? m_packets.jitterSum / static_cast<float>(m_packets.received - 1) : 0.0f;
    const float quality = GetQuality(nullptr);
    return oStringA::FromFormat("queue=%2u toAck=%2u acksrtt=%.2f loss=%.2f%% jitter=%.2f fv=%d qual=%.1f sched=%.1f",
                                static_cast<uint32_t>(m_sendQueue.size()), UnacknowledgedCount(),
                                static_cast<double>(m_ackRoundTrip), static_cast<double>(m_packets.lossRatio * 100.0f),
                                static_cast<double>(jitter), static_cast<int>(m_peerFlowValue),
                                static_cast<double>(quality), static_cast<double>(m_schedulingValue));
  }
  for (uint32_t id = 0; id < m_queuedPerId.size(); ++id) {
    if (m_queuedPerId[id] == 0) continue;
    LetterClass* letterClass = m_transport != nullptr ? m_transport->GetLetterClass(id) : nullptr;
    text += oStringA(" ");
    text += letterClass != nullptr ? letterClass->Name() : oStringA::FromFormat("%u", id);
    text += oStringA::FromFormat(":%u", m_queuedPerId[id]);
  }
  return text;
}

// --- Held letters ------------------------------------------------------------

void Machine::HoldReliableLetter(oBitStream& reader, uint32_t start, uint32_t end, uint32_t id, uint32_t sequence,
                                 const oTime& arrival, SequenceStatus status) {
  if (end <= start || end > reader.Size()) return;
  HeldLetter held;
  held.id = id;
  held.sequence = sequence;
  held.orderedMark = m_orderedHandled;
  held.afterLater = status == OutOfOrder;
  held.arrival = arrival;
  const uint32_t bits = end - start;
  if (!held.body.Resize(bits)) return;
  uint32_t* out = held.body.Words();
  // The body may start at any bit, so it is copied to bit 0 of held.body in pieces of up to 32
  // bits: 70 bits go as 32, 32 and 6. The copy lets the letter outlive its datagram.
  for (uint32_t done = 0; done < bits; done += 32) {
    const uint32_t n = std::min<uint32_t>(32, bits - done);
    BitWriter::WriteBits(out, done, BitReader::ReadBits(reader.Words(), start + done, n), n);
  }
  m_heldLetters.push_back(std::move(held));
}

void Machine::DeliverHeldLetters(AddressLink* link, oStringA* logLine) {
  if (m_heldLetters.empty() || m_transport == nullptr) return;
  const uint32_t last = static_cast<uint32_t>(m_peerLastInOrder) & 0xFFFFu;
  // A held letter is at most 11 numbers after the last in-order one; every
  // other held letter is at or before it. Oldest first, arrival order kept.
  auto after = [last](const HeldLetter& held) {
    const uint32_t d = SequenceDistance(last, held.sequence);
    return d >= 1 && d <= 11;
  };
  // With last 100 and 99, 103, 98 held, the order becomes 98, 99, 103: the first two are delivered
  // and 103 waits. The sort is stable so that letters with one sequence number stay as they
  // arrived.
  std::stable_sort(m_heldLetters.begin(), m_heldLetters.end(), [&](const HeldLetter& a, const HeldLetter& b) {
    const bool aAfter = after(a);
    const bool bAfter = after(b);
    if (aAfter != bAfter) return !aAfter;
    if (aAfter) return SequenceDistance(last, a.sequence) < SequenceDistance(last, b.sequence);
    return SequenceDistance(a.sequence, last) > SequenceDistance(b.sequence, last);
  });
  MachineHandle self(this);
  size_t delivered = 0;
  while (delivered < m_heldLetters.size() && !after(m_heldLetters[delivered])) ++delivered;
  if (delivered == 0) return;
  // Moved out of the member before any is handled, so a handler that changes m_heldLetters cannot
  // disturb the loop below.
  std::vector<HeldLetter> ready(
      std::make_move_iterator(m_heldLetters.begin()),
      std::make_move_iterator(m_heldLetters.begin() + static_cast<std::ptrdiff_t>(delivered)));
  m_heldLetters.erase(m_heldLetters.begin(), m_heldLetters.begin() + static_cast<std::ptrdiff_t>(delivered));
  if (logLine != nullptr) logLine->Append(oStringA("\n\tDeliverReserved[[ "));
  for (HeldLetter& held : ready) {
    LetterClass* letterClass = m_transport->GetLetterClass(held.id);
    // The letter is already off the held list, so one whose id has no class is dropped here.
    if (letterClass == nullptr) continue;
    LetterReader reader(*m_transport, held.body.Words(), held.body.Count(), link, this, held.arrival);
    reader.SetSequenceStatus(InOrder);
    reader.SetSequenceNumber(held.sequence);
    reader.SetOrderedMark(held.orderedMark, held.afterLater);
    if (logLine != nullptr) {
      LetterReader copy(*m_transport, held.body.Words(), held.body.Count(), link, this, held.arrival);
      logLine->Append(letterClass->DescribeFramed(copy));
      logLine->Append(oStringA("|"));
    }
    letterClass->HandleFramed(reader, false);
  }
  if (logLine != nullptr) logLine->Append(oStringA(" ]]Reserved"));
}

// --- Notices and queues ------------------------------------------------------

void Machine::SetDisconnectNotice(uint32_t code, const oStringA& reason) {
  // A version other than 0 marks the notice as pending for ComputeSchedulingValue and
  // HasWorkBesidesTheHoldTimer, so it is set before UpdateKeepAlive, which then takes the
  // keep-alive reference.
  m_notice.version = kProtocolVersion;
  m_notice.code = code;
  m_notice.reason = reason;
  m_wantsToSend.store(true, std::memory_order_relaxed);
  UpdateKeepAlive();
}

// The queue takes over the caller's reference without adding one; it is released with a cancelled
// letter or in the destructor.
void Machine::AppendIncoming(QueuedLetter* letter) {
  oScopedLock<oSpinLock> guard(m_incomingLock);
  m_incomingQueue.push_back(letter);
}

void Machine::TakeIncoming() {
  std::vector<QueuedLetter*> incoming;
  {
    oScopedLock<oSpinLock> guard(m_incomingLock);
    // The swap keeps the lock short. m_sendQueue itself is used without this lock, so TakeIncoming
    // must not run beside other users of the heap.
    incoming.swap(m_incomingQueue);
  }
  for (QueuedLetter* letter : incoming) PushSendQueue(letter);
}

void Machine::PushSendQueue(QueuedLetter* letter) {
  m_sendQueue.push_back(letter);
  std::push_heap(m_sendQueue.begin(), m_sendQueue.end(),
                 [](const QueuedLetter* a, const QueuedLetter* b) { return QueuedLetterBefore(*b, *a); });
}

void Machine::AddDueRequest(PerMachineSchedule* schedule) {
  // Keeps a schedule from standing in the set twice when OnDue runs again before Reset.
  if (std::find(m_dueRequests.begin(), m_dueRequests.end(), schedule) == m_dueRequests.end()) {
    m_dueRequests.push_back(schedule);
  }
}

void Machine::RemoveDueRequest(PerMachineSchedule* schedule) {
  m_dueRequests.erase(std::remove(m_dueRequests.begin(), m_dueRequests.end(), schedule), m_dueRequests.end());
}

}  // namespace oNet2
