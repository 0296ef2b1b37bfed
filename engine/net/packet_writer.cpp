/*
 * Packs one outgoing datagram for a machine: header, then either a sync letter or a mix of
 * acknowledgement, resends and queued letters, then padding and checksum. PacketWriter loops, each
 * round taking the most pressing of request sources, overdue records and the head of the send
 * queue, until room, flow or work runs out. DatagramOut tracks the write position against the
 * budget, and the small writers put transport letters through it. The send queue is a heap ordered
 * by kQueueOrder and is rebuilt after bulk changes. The sent-record lock is held while letters are
 * packed and dropped before any disconnect.
 */
#include "engine/net/packet_writer.h"

#include <algorithm>

#include "engine/net/letter_reader.h"
#include "engine/net/letter_request.h"
#include "engine/net/machine.h"
#include "engine/net/packet_reader.h"
#include "engine/net/transport.h"
#include "engine/net/transport_letters.h"
#include "src/core/platform/scoped_lock.h"

namespace oNet2 {

// A value that does not fit is refused whole and the position stays put, so a caller can reserve
// room first and ignore the result.
bool DatagramOut::Put(uint32_t value, uint32_t width) {
  if (width == 0) return true;
  if (position + width > capacity) return false;
  BitWriter::WriteBits(words, position, value, width);
  position += width;
  return true;
}

bool DatagramOut::Append(const uint32_t* source, uint32_t bits) {
  if (position + bits > capacity) return false;
  // The fit is checked once for the whole run, so no part of a letter is left behind. 70 bits are
  // copied as 32, 32 and 6.
  for (uint32_t done = 0; done < bits; done += 32) {
    const uint32_t n = std::min<uint32_t>(32, bits - done);
    BitWriter::WriteBits(words, position + done, BitReader::ReadBits(source, done, n), n);
  }
  position += bits;
  return true;
}

void PutTransportLetter(DatagramOut& out, Transport& transport, uint32_t id, const uint32_t* values,
                        const uint32_t* widths, uint32_t count) {
  const bool framed = id != 0 && transport.GetConfig().sentinelsEnabled;
  uint32_t body = 0;
  for (uint32_t i = 0; i < count; ++i) body += widths[i];
  out.Put(id, transport.LetterIdWidth());
  if (framed) out.Put(body, LetterClass::kSentinelLengthBits);
  for (uint32_t i = 0; i < count; ++i) out.Put(values[i], widths[i]);
  if (framed) out.Put(LetterClass::kSentinelTrailer, LetterClass::kSentinelTrailerBits);
}

namespace {

// The sent-record lock, released early on the paths that disconnect.
class SentRecordGuard {
 public:
  explicit SentRecordGuard(oSpinLock& lock) : lock_(lock) { lock_.Lock(); }
  ~SentRecordGuard() { Unlock(); }
  SentRecordGuard(const SentRecordGuard&) = delete;
  SentRecordGuard& operator=(const SentRecordGuard&) = delete;
  // Clearing held_ makes a second call harmless, so the destructor does not release a lock that an
  // early exit already gave up.
  void Unlock() {
    if (!held_) return;
    held_ = false;
    lock_.Unlock();
  }

 private:
  oSpinLock& lock_;
  bool held_ = true;
};

// The standard heap keeps its largest element at the front; swapping the arguments puts the letter
// that comes before all others there.
const auto kQueueOrder = [](const QueuedLetter* a, const QueuedLetter* b) { return QueuedLetterBefore(*b, *a); };

void Describe(oStringA* describe, Transport& transport, const Letter& letter, Machine& machine) {
  if (describe == nullptr) return;
  describe->Append(DescribeLetter(transport, letter, &machine));
  describe->Append(oStringA("|"));
}

void WriteAck(DatagramOut& out, Transport& transport, Machine& machine, oStringA* describe) {
  const uint32_t last = machine.m_peerLastInOrder > 0 ? static_cast<uint32_t>(machine.m_peerLastInOrder) : 0;
  // Bit 0 of the mask stands for the number two after last, since last + 1 is the one still
  // missing. With last 0x0010 and mask 5 the text below reads ACK0010+2+4.
  const uint32_t values[3] = {last & 0xFFFFu, machine.m_receiveMask & 0x3FFu, transport.FlowWindow() & 0x3Fu};
  const uint32_t widths[3] = {16, 10, 6};
  PutTransportLetter(out, transport, 1, values, widths, 3);
  if (describe != nullptr) {
    oStringA text = oStringA::FromFormat("ACK%04x", values[0]);
    for (uint32_t i = 0; i < 10; ++i) {
      if ((values[1] & (1u << i)) != 0) text += oStringA::FromFormat("+%u", i + 2);
    }
    describe->Append(text);
    describe->Append(oStringA("|"));
  }
}

void WriteSeq(DatagramOut& out, Transport& transport, uint32_t sequence, oStringA* describe) {
  const uint32_t width = 16;
  PutTransportLetter(out, transport, 2, &sequence, &width, 1);
  if (describe != nullptr) describe->Append(oStringA::FromFormat("SEQ%04x|", sequence));
}

// A new sequence number holding only its SEQ letter. Under the sent-record
// lock.
void LoneSeq(DatagramOut& out, Transport& transport, Machine& machine, oStringA* describe) {
  machine.m_sendSequence = NextSequence(machine.m_sendSequence);
  WriteSeq(out, transport, machine.m_sendSequence, describe);
  machine.OpenSentRecord();
}

// Needs a non-empty queue. The queue's reference passes to the caller, who must release the letter
// or hand it on.
QueuedLetter* PopHead(Machine& machine) {
  std::pop_heap(machine.m_sendQueue.begin(), machine.m_sendQueue.end(), kQueueOrder);
  QueuedLetter* letter = machine.m_sendQueue.back();
  machine.m_sendQueue.pop_back();
  return letter;
}

// Writes the checksum and takes the datagram's cost off the flow window.
uint32_t Finish(DatagramOut& out, Machine& machine, oStringA* describe) {
  while ((out.position & 7u) != 0) out.Put(0, 1);
  const uint32_t bytes = out.position / 8;
  if (describe != nullptr) describe->Append(oStringA::FromFormat("[L=%d]", static_cast<int>(bytes)));
  const uint8_t* data = reinterpret_cast<const uint8_t*>(out.words);
  // The checksum covers the plaintext parcel with its padding, so nothing may change in it
  // afterwards except by enciphering. The 16 bits it fills were written as 0 by the header step.
  const uint16_t checksum = ParcelChecksum(data + 8, bytes - 8);
  BitWriter::WriteBits(out.words, 0, checksum, 16);
  // May go below zero; while it is under 256, later datagrams carry no queued letters.
  machine.m_flowWindow -= static_cast<int32_t>(bytes);
  machine.m_timeSinceSend = 0.0f;
  machine.m_emptyParcels = 0;
  return bytes * 8;
}

}  // namespace

// Returns the datagram's size in bits, or 0 when nothing is to be sent. A 0 can still have
// effects: the datagram number may have advanced, letters may have left the queue, or the machine
// may have been disconnected.
uint32_t PacketWriter(Machine& machine, uint32_t* words, uint32_t capacityBits, oStringA* describe) {
  Transport& transport = *machine.GetTransport();
  const NetworkConfig& config = transport.GetConfig();
  std::fill(words, words + (capacityBits + 31) / 32, 0u);

  // Sizes.
  int32_t mtu = std::min<int32_t>(machine.m_mtu > 0 ? machine.m_mtu : config.mtu, config.mtu);
  if (transport.EstablishedMtu() != 0) mtu = std::min<int32_t>(mtu, static_cast<int32_t>(transport.EstablishedMtu()));
  // The smallest of the limits wins, less 224 bits: an MTU of 1500 leaves 11776. Without the test,
  // a tiny MTU would go negative and turn into a huge unsigned budget.
  const uint32_t mtuBits = mtu * 8 > 224 ? static_cast<uint32_t>(mtu * 8 - 224) : 0u;
  const uint32_t budget = std::min(capacityBits, mtuBits);
  const uint32_t w = transport.LetterIdWidth();
  // The ACK letter carries 32 bits where SEQ carries 16, hence the 16 more below. With 8-bit ids
  // and no sentinels they cost 24 and 40 bits.
  const uint32_t seqBits = w + 16 + (machine.m_sentinels ? 38 : 0);
  const uint32_t ackBits = seqBits + 16;
  DatagramOut out{words, budget, 0};
  // Room for the header and at least one short letter, else nothing goes.
  if (budget < 64 + ackBits + seqBits) return 0;

  // 1. Header.
  out.Put(0, 16);
  out.Put(machine.m_fingerprintOut, 32);
  // Counted apart from the send sequence, and fed to the cipher by the reader. A call that later
  // returns 0 leaves a gap in these numbers.
  ++machine.m_datagramSequence;
  out.Put(machine.m_datagramSequence & 0xFFFFu, 16);

  // 2. Handshake.
  if (machine.m_state == Disconnected) {
    transport.RequestRoute(machine);
    machine.m_sendSequence = NextSequence(machine.m_sendSequence);
    machine.m_state = SyncSent;
    machine.m_resyncRequest = 0.0f;
    machine.m_syncTries = 0;
    machine.UpdateKeepAlive();
  }
  const uint32_t state = machine.m_state;
  // A pending notice sends even a connected machine down this path, so the sync letter travels
  // alone and no queued letter is touched.
  if (state == Disconnected || state == SyncSent || state == SyncRecieved || machine.m_notice.version != 0) {
    machine.m_holdTimer = config.holdMachineTimeout;
    LetterRef sync = WriteSyncLetter(machine);
    if (!sync || !out.Append(sync->Words(), sync->SizeInBits())) return 0;
    // A notice leaves the machine without fingerprints: it goes out under
    // fingerprint 0, in the form the peer reads without a link key.
    BitWriter::WriteBits(out.words, 16, machine.m_fingerprintOut, 32);
    if (describe != nullptr) Describe(describe, transport, *sync.Get(), machine);
    ++machine.m_syncTries;
    machine.m_syncTimer = 0.0f;
    return Finish(out, machine, describe);
  }

  uint32_t lettersWritten = 0;
  bool ackWritten = false;
  bool seqWritten = false;
  bool resendAllowed = true;
  bool fragmented = false;
  bool probeDiscarded = false;
  // Holds a reference for the whole call, so a disconnect below cannot free the machine under it;
  // the count taken for the keep-alive subtracts it again.
  MachineHandle self(&machine);

  SentRecordGuard guard(machine.m_sentRecordLock);
  // Sending an ACK settles every reason for one: urgency and the byte and number counts restart.
  // An out-of-window arrival adds to the repeated acks just once per ACK sent.
  auto ack = [&] {
    WriteAck(out, transport, machine, describe);
    ackWritten = true;
    ++lettersWritten;
    machine.m_ackUrgency = 0.0f;
    machine.m_holdTimer = config.holdMachineTimeout;
    machine.m_bytesSinceAck = 0;
    machine.m_numbersSinceAck = 0;
    if (machine.m_outOfWindow) {
      ++machine.m_repeatedAcks;
      machine.m_outOfWindow = false;
    }
    machine.UpdateKeepAlive();
  };
  // 3. Acknowledgement.
  if (state == Connected) {
    bool resendDue = false;
    for (const SentRecord& record : machine.m_sentRecords) resendDue = resendDue || record.age >= record.timeout;
    const int32_t refs = machine.m_refCount.load(std::memory_order_acquire) - 1;  // our own handle
    const bool heldElsewhere = refs > (machine.IsActive() ? 2 : 1);
    const bool keepAlive =
        !machine.m_isLocal && config.pingTime != 0.0f && machine.m_timeSinceSend > config.pingTime && heldElsewhere;
    if (machine.m_ackUrgency > 0.0f || resendDue || keepAlive) ack();
  }

  // 4. Reliable gate and resend urgency. The peer's receive window holds the
  // eleven numbers after its last in-order one: with ten unacknowledged, the
  // next new number is the last one it can take.
  const bool numbersOpen = SequenceDistance(machine.m_ackHighWater, machine.m_sendSequence) <= 10;
  // Despite the name this also stops unreliable letters, because queuedValue stays 0 while it is
  // false. Resends are not held back by it.
  const bool reliableAllowed = machine.m_flowWindow >= 256 && numbersOpen;
  // A lone SEQ asks the peer for an ACK. It takes a new number only while the
  // peer can accept one: a number past its window is refused as out of
  // window, never acknowledged, and counts towards "Too many repeated acks"
  // on the peer, so with the numbers used up an ACK goes in its place and the
  // resends (which the peer answers at once) re-open the window.
  auto loneSeqOrAck = [&] {
    if (numbersOpen) {
      LoneSeq(out, transport, machine, describe);
      ++lettersWritten;
    } else if (!ackWritten) {
      ack();
    }
  };
  float resendUrgency = 0.0f;
  // Urgency starts at 1 when a record falls due and climbs towards 2: 1.0 late gives v = 2 and
  // urgency 1.5, 3.0 late gives v = 4 and 1.75. A queued letter with a key of 2 or more therefore
  // goes before any resend.
  for (const SentRecord& record : machine.m_sentRecords) {
    if (record.age < record.timeout) continue;
    const float v = record.age - record.timeout + 1.0f;
    if (v >= 1.0f) resendUrgency = std::max(resendUrgency, 2.0f - 1.0f / v);
  }
  float sourceValue = machine.m_chosenRequest != nullptr ? machine.m_schedulingValue : 0.0f;

  // 5. Packing loop.
  for (;;) {
    float queuedValue = 0.0f;
    if (reliableAllowed && !machine.m_sendQueue.empty()) queuedValue = machine.m_sendQueue.front()->Schedule().Key();
    // Pull letters from the machine's most urgent request source.
    if (machine.m_chosenRequest != nullptr && sourceValue > queuedValue && sourceValue > resendUrgency &&
        reliableAllowed && budget - out.position >= 2 * seqBits + 176) {
      const uint32_t framing = machine.m_sentinels ? 38u : 0u;
      // Signed 64-bit, so a shortfall shows as a negative number and is passed on as 0. room is
      // what is left here after reserving SEQ, ACK and a margin; largest depends only on the
      // budget and the framing, for example 11776 - 277 = 11499 without sentinels.
      const int64_t room = static_cast<int64_t>(budget) - out.position - ackBits - seqBits - 64 - framing;
      const int64_t largest = static_cast<int64_t>(budget) - (machine.m_sentinels ? 353 : 277) - framing;
      PerMachineSchedule* source = machine.m_chosenRequest;
      const size_t before = machine.m_sendQueue.size();
      source->Owner().WriteLetters(machine, room > 0 ? static_cast<uint32_t>(room) : 0u,
                                   largest > 0 ? static_cast<uint32_t>(largest) : 0u, source->Key(), queuedValue);
      // WriteLetters may add several letters without keeping heap order, so the heap is rebuilt
      // before its front is read again.
      std::make_heap(machine.m_sendQueue.begin(), machine.m_sendQueue.end(), kQueueOrder);
      if (describe != nullptr && config.verbosity >= 3) {
        describe->Append(oStringA::FromFormat(
            "{%d:%.2f:%.2f:%s}|", static_cast<int>(machine.m_sendQueue.size() - before),
            static_cast<double>(sourceValue), static_cast<double>(queuedValue), source->Owner().RegistryName().Text()));
      }
      // The most urgent source is the current one; one that wrote nothing
      // is not asked again for this datagram.
      PerMachineSchedule* best = nullptr;
      // If a source that wrote nothing was the only one due, best stays null and the value drops
      // to 0, which ends the pulling and lets the loop move on.
      for (PerMachineSchedule* candidate : machine.m_dueRequests) {
        if (candidate == source && machine.m_sendQueue.size() == before) continue;
        if (best == nullptr || candidate->Key() > best->Key()) best = candidate;
      }
      machine.m_chosenRequest = best;
      sourceValue = best != nullptr ? best->Key() : 0.0f;
      continue;
    }
    // Resend.
    if (resendAllowed && resendUrgency >= 1.0f && resendUrgency > queuedValue) {
      uint32_t size = 0;
      uint32_t sequence = 0;
      const uint32_t result = machine.ChooseResend(out, budget - out.position, size, sequence, describe);
      if (result == kResendWritten) {
        ++lettersWritten;
        resendUrgency = 0.0f;
        for (const SentRecord& record : machine.m_sentRecords) {
          if (record.age < record.timeout) continue;
          const float v = record.age - record.timeout + 1.0f;
          if (v >= 1.0f) resendUrgency = std::max(resendUrgency, 2.0f - 1.0f / v);
        }
        if (machine.m_flowWindow >= 256) continue;
        break;
      }
      if (result == kResendRetryFail) {
        guard.Unlock();
        machine.Disconnect(1, "Too many retries");
        return 0;
      }
      if (result == kResendNoRoom) {
        // With nothing but an ACK ahead of it, the resend would fit no better next time, so the
        // machine is dropped instead of trying for ever. With other letters present the datagram
        // goes out as it is.
        if (lettersWritten == 1 && ackWritten) {
          transport.LogAtLevel(
              0, oStringA::FromFormat("fail to add resend, to %s, with just ack in packet, seq=%d size=%d pos=%d "
                                      "streamend=%d",
                                      machine.Describe().Text(), static_cast<int>(sequence), static_cast<int>(size),
                                      static_cast<int>(out.position), static_cast<int>(budget)));
          guard.Unlock();
          machine.Disconnect(3, "out of room for ack + resend");
          return 0;
        }
        break;
      }
      break;
    }
    // Low flow.
    if (!reliableAllowed && machine.m_schedulingValue >= 1.0f) {
      if (numbersOpen) {
        transport.LogAtLevel(
            2, oStringA::FromFormat("LowFlow:%d just add a SEQ (nothing to resend)", machine.m_flowWindow));
      }
      loneSeqOrAck();
      break;
    }
    // Queued letter.
    if (queuedValue >= 1.0f) {
      QueuedLetter* head = machine.m_sendQueue.front();
      const LetterRef letter = head->GetLetter();
      if (!letter || head->State() != kLetterPending) {
        QueuedLetter* gone = PopHead(machine);
        gone->ChangeState(kLetterPending, kLetterCancelled);
        gone->Release();
        continue;
      }
      if (!head->StillWanted()) {
        QueuedLetter* gone = PopHead(machine);
        LetterRequestHandle(gone).Cancel();
        gone->Release();
        continue;
      }
      const LetterKind kind = letter->Kind();
      const bool probe = letter->Id() == 6;
      // Reserves room for what may still be needed: a SEQ for sequenced kinds, an ACK and 32 spare
      // bits. With 8-bit ids, no sentinels and 11712 bits left, a first sequenced letter may take
      // 11712 - 24 - 40 - 32 = 11616.
      int64_t space = static_cast<int64_t>(budget) - out.position;
      if (kind != Unreliable && !seqWritten) space -= seqBits;
      if (!ackWritten && !probe) space -= ackBits;
      if (!probe) space -= 32;
      if (space < 0) space = 0;
      const uint32_t size = letter->SizeInBits();
      // The probe waits for a datagram of its own if anything is already written.
      if (probe && lettersWritten > 0) break;
      if (size > space) {
        if (probe) {
          transport.LogAtLevel(
              2, oStringA::FromFormat("Discarding MTU discovery letter, spaceleft=%d bits lettersize=%d bits",
                                      static_cast<int>(space), static_cast<int>(size)));
          QueuedLetter* gone = PopHead(machine);
          gone->SetState(kLetterFailed);
          gone->Release();
          probeDiscarded = true;
          break;
        }
        // Only large letters with useful room are split: more than 4608 bits, with over 1024 free.
        // FragmentLetter takes over the popped entry, so there is no Release here, and the pieces
        // need the heap rebuilt.
        if (letter->MayBeFragmented() && size > 4608 && space > 1024) {
          QueuedLetter* whole = PopHead(machine);
          machine.FragmentLetter(whole, whole->Schedule().Key(), queuedValue, static_cast<uint32_t>(space));
          std::make_heap(machine.m_sendQueue.begin(), machine.m_sendQueue.end(), kQueueOrder);
          if (kind != Unreliable) fragmented = true;
          continue;
        }
        if (lettersWritten == 0 && describe != nullptr) {
          describe->Append(oStringA::FromFormat("{{fail: space=%d left=%d lsz=%d - oversize unreliable letter?}}",
                                                static_cast<int>(budget - out.position), static_cast<int>(space),
                                                static_cast<int>(size)));
          describe->Append(DescribeLetter(transport, *letter.Get(), &machine));
        }
        break;
      }
      if (kind == Unreliable) {
        out.Append(letter->Words(), size);
        QueuedLetter* sent = PopHead(machine);
        sent->SetState(kLetterDone);
        sent->UseZeroProvider();
        Describe(describe, transport, *letter.Get(), machine);
        sent->Release();
        ++lettersWritten;
        if (probe) break;
        continue;
      }
      // Once a sequenced letter has been split, only fragments, letter 3, may follow in this
      // datagram; other sequenced letters wait. Unreliable ones were dealt with above and may
      // still pass.
      if (fragmented && letter->Id() != 3) break;
      const uint32_t needed = size + ackBits + (seqWritten ? 0 : seqBits);
      if (budget - out.position < needed) {
        if (lettersWritten == 0 && describe != nullptr) {
          describe->Append(
              oStringA::FromFormat("{{fail: space=%d lsz=%d}}", static_cast<int>(space), static_cast<int>(size)));
        }
        break;
      }
      // All new sequenced letters of a datagram share one number, taken when the first of them is
      // sure to fit.
      if (!seqWritten) {
        machine.m_sendSequence = NextSequence(machine.m_sendSequence);
        WriteSeq(out, transport, machine.m_sendSequence, describe);
        ++lettersWritten;
        seqWritten = true;
        resendAllowed = false;
        machine.UpdateKeepAlive();
      }
      SentRecord& record = machine.OpenSentRecord();
      out.Append(letter->Words(), size);
      ++lettersWritten;
      Describe(describe, transport, *letter.Get(), machine);
      QueuedLetter* sent = PopHead(machine);
      if (letter->Id() == 3 && machine.m_reliableFragments > 0) --machine.m_reliableFragments;
      // An Ordered letter is finished once written and is never resent. The others go into the
      // record, which keeps them after the queue's reference is released.
      if (kind == Ordered) {
        sent->SetState(kLetterDone);
        sent->UseZeroProvider();
      } else {
        record.letters.emplace_back(sent);
        record.sizeBits += size;
        if (record.sizeBits > mtuBits - 96) {
          transport.LogAtLevel(
              0, oStringA::FromFormat("resend buffer has %d bits, max=%d ?", static_cast<int>(record.sizeBits),
                                      static_cast<int>(mtuBits - 96)));
        }
        sent->SetState(kLetterSent);
      }
      sent->Release();
      machine.UpdateKeepAlive();
      continue;
    }
    // Nothing due.
    if (machine.m_sendQueue.empty() || machine.m_sendQueue.front()->Schedule().Key() < 1.0f) {
      // The queue is looked at directly, not through queuedValue, so letters held back by the flow
      // gate keep the flag set.
      machine.m_wantsToSend.store(false, std::memory_order_relaxed);
    }
    if (lettersWritten == 0) loneSeqOrAck();
    break;
  }
  guard.Unlock();

  // 6. Empty.
  if (lettersWritten == 0) {
    // A dropped probe explains the empty parcel, so it is not counted towards the limit of 20.
    if (probeDiscarded) return 0;
    if (describe != nullptr) {
      describe->Append(
          oStringA::FromFormat("{{empty!/fail: space=%d lsz=%d}}", static_cast<int>(budget - out.position), 0));
    }
    transport.LogAtLevel(
        0, oStringA::FromFormat("packed a parcel with zero letters!\n%s\noriginal m_schedulingValue=%f, "
                                "requestSchedulingValue=%f letterSchedulingValue=%f resendUrgency=%f to=%s",
                                describe != nullptr ? describe->Text() : "<no log>",
                                static_cast<double>(machine.m_schedulingValue), 0.0, 0.0,
                                static_cast<double>(resendUrgency), machine.Describe().Text()));
    // Counted per machine and cleared by any packed datagram, so a long run
    // does not disconnect machines for another's empty parcels.
    if (++machine.m_emptyParcels > 20) machine.Disconnect(3, "Letter Packing is broken: avoid infinite loop");
    return 0;
  }
  return Finish(out, machine, describe);
}

}  // namespace oNet2
