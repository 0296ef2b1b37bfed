/*
 * Takes one datagram from raw bytes to handled letters, as a chain of checks in which a failure
 * ends the call. The sender and length are tested first, then the link and machine are found,
 * because the machine's cipher is needed before the checksum can be verified. Only a parcel that
 * passes is counted and walked letter by letter, with DeliveryFor choosing whether each one is
 * handled, skipped or held. Held letters are delivered after the walk, and the receive timers
 * restart only if the reader met no error.
 */
#include "engine/net/packet_reader.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "engine/net/datagram_comms.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"

namespace oNet2 {

uint16_t ParcelChecksum(const uint8_t* parcel, uint32_t length) {
  // zlib's CRC-32 inverts before and after; undoing both gives the plain
  // table CRC of the running value.
  const uLong running = ~static_cast<uLong>(kParcelChecksumSeed) & 0xFFFFFFFFul;
  // The seed 0x1337 goes in as 0xFFFFECC8, which zlib inverts back to 0x1337 before the first
  // byte. An empty parcel therefore yields 0x1337.
  const uLong crc = crc32(running, parcel, static_cast<uInt>(length));
  return static_cast<uint16_t>(~crc & 0xFFFFu);
}

namespace {

// Used for the missing-sequence error, which DeliveryFor never returns for an Unreliable letter,
// so the default word is reached by Ordered ones.
const char* KindWord(LetterKind kind) {
  switch (kind) {
    case Reliable:
      return "Reliable";
    case Certain:
      return "Certain";
    default:
      return "Ordered";
  }
}

enum class Delivery { kHandle, kSkip, kHold, kError };

// Unreliable letters are handled before the status is looked at, since they need no sequence
// number. For OutOfOrder and Newest a Reliable letter is held and a Certain one handled; an
// Ordered letter is handled when Newest but skipped when OutOfOrder, so that it does not run after
// a later one.
Delivery DeliveryFor(LetterKind kind, SequenceStatus status) {
  if (kind == Unreliable) return Delivery::kHandle;
  switch (status) {
    case NoSequence:
      return Delivery::kError;
    case Duplicate:
      return Delivery::kSkip;
    case InOrder:
      return Delivery::kHandle;
    case OutOfOrder:
      return kind == Reliable ? Delivery::kHold : (kind == Certain ? Delivery::kHandle : Delivery::kSkip);
    case Newest:
      return kind == Reliable ? Delivery::kHold : Delivery::kHandle;
  }
  return Delivery::kError;
}

}  // namespace

void PacketReader(Transport& transport, const Address& from, uint32_t bitCount, const uint8_t* bytes,
                  const oTime& arrival) {
  const NetworkConfig& config = transport.GetConfig();

  // 1. Refused senders.
  if (config.IsBlocked(from.ipv4)) {
    transport.LogAtLevel(0, oStringA::FromFormat("Sender address %s blocked ", IPv4ToString(from.ipv4).Text()));
    transport.PostDisconnectNotice(from, kProtocolVersion, 4, "blocked");
    return;
  }
  // 2. Length.
  if (bitCount < kDatagramHeaderBytes * 8 || bytes == nullptr) {
    transport.LogAtLevel(
        0, oStringA::FromFormat("packet of just %d bits from %s ", static_cast<int>(bitCount), from.ToString().Text()));
    transport.PostDisconnectNotice(from, kProtocolVersion, 4, "short packet");
    return;
  }
  // A trailing part of a byte is dropped: 1003 bits are read as 125 bytes, or 1000 bits.
  const uint32_t byteCount = bitCount / 8;
  const uint32_t totalBits = byteCount * 8;
  // The datagram is read from an aligned copy of its own: the parcel is
  // deciphered in place and the words may run past the caller's bytes.
  uint32_t stackWords[(DatagramComms::kDatagramBytes + 3) / 4 + 1];
  std::vector<uint32_t> heapWords;
  uint32_t* words = stackWords;
  // One word beyond the rounded-up size: 10 bytes take 3 words plus 1. The last two are zeroed
  // before the copy, so the bytes after the datagram read as zero and not as leftover stack
  // contents.
  const uint32_t wordCount = (byteCount + 3) / 4 + 1;
  if (wordCount > sizeof(stackWords) / sizeof(stackWords[0])) {
    heapWords.resize(wordCount);
    words = heapWords.data();
  }
  words[wordCount - 1] = 0;
  words[wordCount - 2] = 0;
  std::memcpy(words, bytes, byteCount);
  uint8_t* data = reinterpret_cast<uint8_t*>(words);

  // 3. Link.
  AddressLink* link = transport.FindOrCreateLink(from, nullptr);
  if (link == nullptr) return;

  // 4. Header.
  const uint16_t checksum = static_cast<uint16_t>(data[0] | (data[1] << 8));
  const uint32_t fingerprint = static_cast<uint32_t>(data[2]) | (static_cast<uint32_t>(data[3]) << 8) |
                               (static_cast<uint32_t>(data[4]) << 16) | (static_cast<uint32_t>(data[5]) << 24);
  const uint16_t packetNumber = static_cast<uint16_t>(data[6] | (data[7] << 8));

  // 5. Machine.
  Machine* dummy = transport.GetDummyMachine().Get();
  Machine* found = link->machine;
  // A link already tied to a real machine wins over the fingerprint in the header; the search runs
  // only for a link with no machine or the dummy one.
  if (found == dummy || found == nullptr) found = transport.FindMachineByFingerprint(fingerprint);
  if (found == nullptr) {
    transport.LogAtLevel(
        0, oStringA::FromFormat("fingerprint failure: %08x from:%s", fingerprint, from.ToString().Text()));
    transport.ReportNetError("Fingerprint error", from);
    transport.PostDisconnectNotice(from, kProtocolVersion, 1, "fingerprint");
    return;
  }
  transport.AttachLink(link, found);
  MachineHandle machine(found);

  // 6. Decipher; 7. checksum.
  uint8_t* parcel = data + kDatagramHeaderBytes;
  const uint32_t parcelBytes = byteCount - kDatagramHeaderBytes;
  // Must come before the checksum, which covers plaintext, so a wrong key shows up as a checksum
  // failure.
  machine->m_cipher.Apply(parcel, parcelBytes, packetNumber, fingerprint, transport.PassPhrase());
  const uint16_t calculated = ParcelChecksum(parcel, parcelBytes);
  if (calculated != checksum) {
    const bool connected = machine->m_state == Connected;
    transport.LogAtLevel(0, oStringA::FromFormat("checksum failure, %s, from:%s; calculated=%04x received=%04x",
                                                 connected ? "Connected" : "Disconnected", from.ToString().Text(),
                                                 calculated, checksum));
    transport.ReportNetError(connected ? "Checksum error" : "Checksum disconnected", from);
    // An established connection survives a damaged datagram; only a machine that is not connected
    // is answered with a notice.
    if (!connected) transport.PostDisconnectNotice(from, kProtocolVersion, 1, "dc-checksum");
    return;
  }

  // 8. Describe text.
  const bool describe = config.reportReceivedLetters || (transport.IsServerMode() && machine->m_reportsRequested);
  oStringA text;
  if (describe) {
    if (machine->m_address.IsZero()) {
      text = oStringA("From addr ") + from.ToString() + oStringA("|");
    } else {
      text = oStringA("From ") + machine->Describe() + oStringA("|");
    }
  }

  // 9. Blocked machine.
  if (machine->m_blockedTimer > 0.0f) {
    if (!describe) text = oStringA("From ") + machine->Describe() + oStringA("|");
    text += oStringA(" **BLOCKED**");
    transport.LogAtLevel(1, text);
    return;
  }

  // 10. Accounting.
  if (describe && config.verbosity >= 2) text += oStringA::FromFormat("<%u|", static_cast<uint32_t>(packetNumber));
  machine->OnPacketReceived(packetNumber, byteCount);
  transport.CountReceived(*machine.Get(), totalBits);

  // 11. Letters.
  LetterReader reader(transport, words, totalBits, link, machine.Get(), arrival);
  reader.SetPosition(kDatagramHeaderBytes * 8);
  bool first = true;
  while (!reader.HasError()) {
    const uint32_t width = machine->m_peerLetterIdWidth;
    if (reader.Position() + width >= totalBits) break;
    const uint32_t id = reader.SetPendingWidth(width).ReadUInt32();
    const uint32_t state = machine->m_state;
    // In these two states only letter 0 is accepted. The notice is stored in the machine, and
    // PacketWriter takes its sync path while one is pending.
    if ((state == Disconnected || state == SyncSent) && id != 0) {
      reader.FatalError(oStringA::FromFormat("Machine in state %u but invalid letter id received", state));
      machine->m_notice.version = kProtocolVersion;
      machine->m_notice.code = 1;
      machine->m_notice.reason = "invalid letter";
      break;
    }
    // Id 0 is valid only as the first letter; later it is the zero padding that PacketWriter adds
    // to fill the last byte.
    if (!first && id == 0) break;
    LetterClass* letterClass = transport.GetLetterClass(id);
    if (letterClass == nullptr) {
      reader.FatalError(oStringA::FromFormat("Unrecognised letter Id %u", id));
      break;
    }
    first = false;
    if (describe) {
      // Describing consumes bits, so it runs on a second reader set to the same position and the
      // real one stays put for the handler.
      LetterReader copy(transport, words, totalBits, link, machine.Get(), arrival);
      copy.SetQuiet(true);
      copy.SetSenderUsesSentinels(reader.SenderUsesSentinels());
      copy.SetPosition(reader.Position());
      text += letterClass->DescribeFramed(copy);
      text += oStringA("|");
    }
    switch (DeliveryFor(letterClass->Kind(), reader.GetSequenceStatus())) {
      case Delivery::kHandle:
        letterClass->HandleFramed(reader, false);
        break;
      case Delivery::kSkip:
        // The letter is still parsed, because its end is the only way to find where the next one
        // starts.
        letterClass->HandleFramed(reader, true);
        if (describe) text += oStringA("(X)|");
        break;
      case Delivery::kHold: {
        const uint32_t start = reader.Position();
        letterClass->HandleFramed(reader, true);
        // Only a letter that parsed to its end is kept, as the bit range from start to the current
        // position.
        if (!reader.HasError()) {
          machine->HoldReliableLetter(reader, start, reader.Position(), id, reader.SequenceNumber(), arrival);
        }
        if (describe) text += oStringA("(R)|");
        break;
      }
      case Delivery::kError:
        reader.FatalError(oStringA::FromFormat("%s letter Id %s(%u) is before the SeqAck letter",
                                               KindWord(letterClass->Kind()), letterClass->Name().Text(), id));
        break;
    }
  }

  // 12. Held letters now in order.
  machine->DeliverHeldLetters(link, describe ? &text : nullptr);

  // 13. A clean datagram refreshes the machine and its link.
  if (!reader.HasError()) {
    machine->m_timeSinceReceive = 0.0f;
    machine->AgeReassemblers();
    link->counter = 0;
    link->idleTime = 0.0f;
  }
  // 14.
  if (describe) transport.LogAtLevel(0, text);
}

}  // namespace oNet2
