/*
 * Reads and describes the transport's own letters, ids 0 to 7, writes several of them, and runs
 * the connection handshake. Describe only turns a letter into log text, while Handle also acts on
 * the machine and the transport, unless it is told to parse only. A SYNC ends in SyncStateMachine,
 * which changes the state and counters that WriteSyncLetter later reads to build the answer.
 * Fragments are collected until a whole letter can be rebuilt and given to its own class. Field
 * order and widths must stay the same in the writer, the handler and the description of a letter.
 */
#include "engine/net/transport_letters.h"

#include <cstring>

#include "engine/net/fragment_reassembler.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/mtu_prober.h"
#include "engine/net/route_letter.h"
#include "engine/net/transport.h"
#include "src/core/platform/time.h"
#include "src/core/text/hex.h"

namespace oNet2 {

namespace {

// The index is the letter id, so this table and the kinds below must keep the same order.
const char* const kTransportLetterNames[8] = {"SYNC", "ACK", "SEQ", "FragR", "FragU", "ROUTE", "MtuTest", "MtuReply"};
const LetterKind kTransportLetterKinds[8] = {Unreliable, Unreliable, Unreliable, Reliable,
                                             Unreliable, Certain,    Unreliable, Certain};

// The widths passed to this helper are the wire format; changing one means changing the matching
// writer and the other reader of that letter.
uint32_t ReadBits(LetterReader& reader, uint32_t width) { return reader.SetPendingWidth(width).ReadUInt32(); }

oStringA ReadAddressText(LetterReader& reader) {
  Address address;
  address.ipv4 = ReadBits(reader, 32);
  address.port = static_cast<uint16_t>(ReadBits(reader, 16));
  return address.ToString();
}

oStringA DescribeSync(LetterReader& reader) {
  Machine* machine = reader.GetMachine();
  // The padding depends on who wrote the letter. A peer's letter uses the id width known for that
  // machine, our own uses the transport's width, and 16, meaning no padding, applies when the
  // machine is unknown.
  uint32_t width = machine != nullptr ? machine->m_peerLetterIdWidth : 16;
  if (reader.OwnLetter()) width = reader.GetTransport().LetterIdWidth();
  if (width < 16) ReadBits(reader, 16 - width);
  const uint32_t version = ReadBits(reader, 16);
  // The fields after the version are decoded only for our own version, since another version may
  // lay them out differently.
  if (version != kProtocolVersion) return oStringA::FromFormat("incompatible v 0x%x", version);
  const uint32_t n = ReadBits(reader, 16);
  const uint32_t m = ReadBits(reader, 16);
  const uint32_t widthField = ReadBits(reader, 4);
  const uint32_t timeoutBits = ReadBits(reader, 32);
  // The timeout travels as the raw 32 bits of a float; memcpy moves them across without breaking
  // the aliasing rules.
  float timeout = 0.0f;
  std::memcpy(&timeout, &timeoutBits, sizeof(timeout));
  // The sentinel flag is not shown in the text, but it has to be read to reach the address behind
  // it.
  ReadBits(reader, 1);
  const oStringA sender = ReadAddressText(reader);
  oStringA name;
  reader.SetPendingWidth(20).ReadString(name);
  const oStringA addressee = ReadAddressText(reader);
  oStringA key;
  reader.ReadString(key);
  ReadBits(reader, 1);
  return oStringA::FromFormat("%04x/%04x,%d,%f,%s,%s,%s,%s", n, m, static_cast<int>(widthField),
                              static_cast<double>(timeout), sender.Text(), name.Text(), addressee.Text(),
                              HexEncodeString(key).Text());
}

oStringA DescribeAck(LetterReader& reader) {
  const uint32_t highWater = ReadBits(reader, 16);
  const uint32_t mask = ReadBits(reader, 10);
  ReadBits(reader, 6);
  oStringA text = oStringA::FromFormat("%04x", highWater);
  for (uint32_t i = 0; i < 10; ++i) {
    // Bit i is printed as i + 2, so a high-water mark of 0x0010 with mask 0b101 reads "0010+2+4".
    if ((mask & (1u << i)) != 0) text += oStringA::FromFormat("+%u", i + 2);
  }
  return text;
}

oStringA DescribeFragment(LetterReader& reader, const oStringA& name) {
  const uint32_t part = ReadBits(reader, 8);
  const bool last = ReadBits(reader, 1) != 0;
  // The compressed flag is left out of the text and read only to keep the position right.
  ReadBits(reader, 1);
  oBitField bits;
  reader.ReadBitField(bits);
  const uint32_t crc = ReadBits(reader, 16);
  const uint32_t serial = ReadBits(reader, 16);
  return oStringA::FromFormat("%s serial=%04x crc=%04x part=%d size=%dbits %s", name.Text(), serial, crc,
                              static_cast<int>(part), static_cast<int>(bits.Count()), last ? "(end)" : "");
}

oStringA DescribeMtuTest(LetterReader& reader) {
  const uint32_t size = ReadBits(reader, 16);
  const uint32_t count = ReadBits(reader, 16);
  // The count comes from the letter and can be as high as 65535, so the loop also stops at the
  // first failed read.
  for (uint32_t i = 0; i < count && !reader.HasError(); ++i) ReadBits(reader, 8);
  return oStringA::FromFormat("%u", size);
}

}  // namespace

LetterKind TransportLetterKind(uint32_t id) { return id < 8 ? kTransportLetterKinds[id] : Unreliable; }

oStringA TransportLetterClass::Name() const { return oStringA(kTransportLetterNames[Id() < 8 ? Id() : 0]); }

oStringA TransportLetterClass::Describe(LetterReader& reader) {
  switch (Id()) {
    case 0:
      return Name() + DescribeSync(reader);
    case 1:
      return Name() + DescribeAck(reader);
    case 2:
      return Name() + oStringA::FromFormat("%04x", ReadBits(reader, 16));
    case 3:
    case 4:
      return DescribeFragment(reader, Name());
    case 6:
      return Name() + DescribeMtuTest(reader);
    case 7:
      return Name() + oStringA::FromFormat("%u", ReadBits(reader, 16));
    case kRouteLetterId:
      return RouteLetter::Describe(reader, Name());
    default:
      return Name();
  }
}

namespace {

// Machines that incoming SYNCs may create and leave unconnected.
constexpr uint32_t kMaxUnconnectedSyncMachines = 64;

Address ReadAddress(LetterReader& reader) {
  Address address;
  address.ipv4 = ReadBits(reader, 32);
  address.port = static_cast<uint16_t>(ReadBits(reader, 16));
  return address;
}

// A machine for an address a SYNC names, within the cap on unconnected
// records that SYNCs create.
MachineHandle MachineForSync(Transport& transport, const Address& address) {
  // Known addresses are looked up before the cap is checked, so a full table of unconnected
  // records does not turn away a machine that already exists.
  if (MachineHandle existing = transport.FindMachine(address)) return existing;
  if (transport.UnconnectedSyncMachines() >= kMaxUnconnectedSyncMachines) {
    transport.LogAtLevel(0, oStringA::FromFormat("SYNC for %s dropped: %u unconnected machines already",
                                                 address.ToString().Text(), kMaxUnconnectedSyncMachines));
    // The empty handle tells HandleSync to drop the SYNC without an answer.
    return MachineHandle();
  }
  MachineHandle machine = transport.FindOrCreateMachine(address);
  if (machine) machine->m_createdBySync = true;
  return machine;
}

// Reads the whole SYNC, then works in a fixed order: end the connection if it is a notice, find or
// create the machine, settle our own address, set the cipher key, and last run the handshake.
// Later steps need the machine found by the earlier ones.
void HandleSync(LetterReader& reader, bool parseOnly) {
  Transport& transport = reader.GetTransport();
  Machine* sender = reader.GetMachine();
  const uint32_t width = sender != nullptr ? sender->m_peerLetterIdWidth : 16;
  // Id and padding together fill 16 bits. With a 10-bit id, 6 zero bits follow it, so a reader
  // that does not know the width yet and takes 16 bits still sees id 0.
  if (width < 16) {
    const uint32_t preamble = ReadBits(reader, 16 - width);
    if (preamble != 0) {
      reader.FatalError(oStringA::FromFormat("Non-zero preamble 0x%x", preamble));
      return;
    }
  }
  const uint32_t version = ReadBits(reader, 16);
  if (reader.HasError()) return;
  if (version != kProtocolVersion) {
    reader.FatalError(oStringA::FromFormat("Incompatible version 0x%x", version));
    if (parseOnly) return;
    // A known machine gets the notice stored and is marked as wanting to send, so its next SYNC
    // letter carries it. Without a usable machine the notice is posted straight to the address of
    // the link. The peer's own version is kept for the answer.
    if (sender != nullptr && !sender->m_address.IsZero()) {
      sender->m_notice.version = static_cast<uint16_t>(version);
      sender->m_notice.reason = "version";
      sender->m_notice.code = 1;
      sender->m_wantsToSend.store(true, std::memory_order_relaxed);
      sender->UpdateKeepAlive();
    } else if (reader.Link() != nullptr) {
      transport.PostDisconnectNotice(reader.Link()->address, static_cast<uint16_t>(version), 1, "version");
    }
    return;
  }
  const uint32_t n = ReadBits(reader, 16);
  const uint32_t m = ReadBits(reader, 16);
  const uint32_t widthField = ReadBits(reader, 4);
  const uint32_t timeoutBits = ReadBits(reader, 32);
  float timeout = 0.0f;
  std::memcpy(&timeout, &timeoutBits, sizeof(timeout));
  const bool sentinels = ReadBits(reader, 1) != 0;
  const Address source = ReadAddress(reader);
  oStringA name;
  reader.SetPendingWidth(20).ReadString(name);
  const Address addressee = ReadAddress(reader);
  oStringA key;
  reader.ReadString(key);
  const bool reports = ReadBits(reader, 1) != 0;
  // Nothing above this point touches a machine on a well-formed SYNC of our version, so parsing
  // only, or a letter cut short, ends here without side effects.
  if (reader.HasError() || parseOnly) return;
  AddressLink* link = reader.Link();
  const Address linkAddress = link != nullptr ? link->address : Address();

  // A notice: the peer ends the connection.
  if (n == 0) {
    transport.LogAtLevel(0, oStringA::FromFormat("SYNC(0,0) received from %s - requested disconnect - %s",
                                                 linkAddress.ToString().Text(), name.Text()));
    uint32_t code = 0;
    const char* text = name.Text();
    // The first character is the code digit that WriteSyncLetter puts before the reason.
    // "4sourceblocked" gives 4, while a leading 1, as in "1version", becomes 2 on this side. Text
    // without a leading digit, or shorter than two characters, leaves the code at 0.
    if (name.Length() >= 2 && text[0] >= '0' && text[0] <= '9') code = text[0] == '1' ? 2 : uint32_t(text[0] - '0');
    if (sender != nullptr) sender->Disconnect(code, oStringA("requested:") + name);
    return;
  }

  MachineHandle machine;
  if (!source.IsZero()) {
    // The block is checked before any machine is looked up or created, so a blocked source leaves
    // no record behind.
    if (transport.IsSourceBlocked(source)) {
      transport.LogAtLevel(0, oStringA::FromFormat("Source address %s for sender %s blocked ", source.ToString().Text(),
                                                   linkAddress.ToString().Text()));
      transport.PostDisconnectNotice(source, kProtocolVersion, 4, "sourceblocked");
      return;
    }
    // A machine with a zero address counts as not yet identified, so only one with a real address
    // is kept here. Otherwise the machine is chosen by the address the SYNC names, which can
    // differ from the address the link sees.
    if (sender != nullptr && !sender->m_address.IsZero()) {
      machine = MachineHandle(sender);
    } else {
      machine = MachineForSync(transport, source);
      if (!machine) return;
      transport.LogAtLevel(0, oStringA::FromFormat("Connection from %s -- now attached to machine %s",
                                                   linkAddress.ToString().Text(), source.ToString().Text()));
      transport.AttachLink(link, machine.Get());
      transport.RequestRoute(*machine.Get());
      if (link != nullptr) {
        const Machine* local = transport.GetLocalMachine().Get();
        // The relay case is tested first: a SYNC that came in through the machine's own TURN relay
        // restarts the handshake over TURN, and no direct link is chosen below.
        if (!machine->m_turnRelayAddress.IsZero() && linkAddress == machine->m_turnRelayAddress) {
          machine->RestartSyncUsingTurn();
        } else if (local != nullptr && local->m_portMapped && local->m_mappingConfirmed && machine->m_portMapped &&
                   machine->m_mappingConfirmed) {
          // With a confirmed port mapping on both sides the named address should be reachable
          // directly, so the link to exactly that address is preferred over the one the SYNC used.
          for (AddressLink* own : machine->m_links) {
            if (own->address == machine->m_address) machine->m_preferredLink = own;
          }
        } else if (linkAddress.ipv4 == machine->m_address.ipv4 && linkAddress.port != machine->m_address.port) {
          // Same host but another port, for example 5000 named and 6200 seen, points to address
          // translation on the way. The port that was seen is the one that demonstrably reached
          // us.
          transport.LogAtLevel(0, "using new connection as preferred");
          machine->m_preferredLink = link;
        }
      }
    }
  } else if (sender != nullptr && !sender->m_address.IsZero()) {
    machine = MachineHandle(sender);
  } else {
    // A zero source is what WriteSyncLetter sends while the sender's address is unconfirmed, so
    // the link address identifies the machine instead.
    machine = MachineForSync(transport, linkAddress);
    if (!machine) return;
    transport.AttachLink(link, machine.Get());
  }
  // The reader may have arrived with no machine or an unidentified one; from here on it reports
  // the machine chosen above.
  reader.SetMachine(machine.Get());

  // The addressee field holds the address by which the peer reaches us. While our own is
  // unconfirmed, the first SYNC to get this far can correct it, and the flag then stops later
  // SYNCs from changing it again.
  if (transport.AddressUnconfirmed()) {
    MachineHandle local = transport.GetLocalMachine();
    if (local && !addressee.IsZero() && local->m_address != addressee) {
      transport.ChangeMachineAddress(*local.Get(), addressee);
      transport.LogAtLevel(0, oStringA::FromFormat("Now using address %s for this machine after STUN reply",
                                                   addressee.ToString().Text()));
    }
    transport.SetAddressConfirmed();
  }
  if (!key.IsEmpty()) {
    // Our own key pair must exist before the shared key can be derived.
    transport.KeyExchange().CryptoGetPubKey();
    machine->m_cipher.SetKey(transport.KeyExchange().ComputeSharedKey(key));
  }
  // The width travels as its value minus one, so 4 bits cover 1 to 16: a field of 15 means 16
  // bits.
  SyncStateMachine(*machine.Get(), n, m, widthField + 1, timeout, sentinels, reports, name);
  reader.SetSequenceStatus(InOrder);
  reader.SetSequenceNumber(n);
}

void HandleAck(LetterReader& reader, bool parseOnly) {
  const uint32_t highWater = ReadBits(reader, 16);
  const uint32_t mask = ReadBits(reader, 10);
  const uint32_t flow = ReadBits(reader, 6);
  // Zero is never a valid sequence number, so such an ACK is reported and must not reach
  // ProcessAck.
  if (highWater == 0) {
    reader.NonFatalError("ACK letter arrived with a zero sequence number. All sequence numbers must be > 0");
    return;
  }
  Machine* machine = reader.GetMachine();
  if (reader.HasError() || parseOnly || machine == nullptr || machine->m_address.IsZero()) return;
  machine->m_peerFlowValue = flow;
  // The 6-bit flow value counts units of 256: 3 gives a window of 768, and the largest value, 63,
  // gives 16128.
  machine->m_flowWindow = static_cast<int32_t>(flow * 256u);
  machine->ProcessAck(highWater, mask);
}

void HandleSeq(LetterReader& reader, bool parseOnly) {
  const uint32_t sequence = ReadBits(reader, 16);
  if (sequence == 0) reader.NonFatalError("SEQ arrived with a zero for their sequence - it must be more than zero");
  Machine* machine = reader.GetMachine();
  if (reader.HasError() || parseOnly || machine == nullptr || machine->m_address.IsZero()) return;
  // AcceptSequence judges the number against what the machine has already received; the reader
  // keeps both the verdict and the number.
  reader.SetSequenceStatus(machine->AcceptSequence(sequence));
  reader.SetSequenceNumber(sequence);
}

void HandleMtuTest(LetterReader& reader, bool parseOnly) {
  const uint32_t size = ReadBits(reader, 16);
  const uint32_t count = ReadBits(reader, 16);
  for (uint32_t i = 0; i < count && !reader.HasError(); ++i) ReadBits(reader, 8);
  Machine* machine = reader.GetMachine();
  if (reader.HasError() || parseOnly || machine == nullptr || machine->m_address.IsZero()) return;
  Transport& transport = reader.GetTransport();
  if (transport.IsServerMode()) {
    // The server sends back a test of the same size only if it fits its own established MTU. A
    // larger test, or one that arrives before an MTU is established, gets no answer.
    if (transport.EstablishedMtu() == 0 || size > transport.EstablishedMtu()) return;
    LetterRef echo = WriteMtuTestLetter(transport, machine, size);
    if (echo) transport.SendLetter(MachineHandle(machine), echo, 1.0f, 1.0f, 0);
    return;
  }
  // On a machine that is not a server, a test letter coming in is the echo of its own probe, so
  // its size goes to the prober.
  transport.Prober().OnReply(size);
}

void HandleMtuReply(LetterReader& reader, bool parseOnly) {
  const uint32_t size = ReadBits(reader, 16);
  Machine* machine = reader.GetMachine();
  if (reader.HasError() || parseOnly || machine == nullptr || machine->m_address.IsZero()) return;
  Transport& transport = reader.GetTransport();
  // Only a server takes the size from a reply; a client learns sizes from echoed tests.
  if (!transport.IsServerMode()) return;
  if (size < 576) {
    // No IPv4 path carries less; a smaller value would leave no room for a
    // datagram to this machine.
    transport.LogAtLevel(
        0, oStringA::FromFormat("MTU reply of %d from %s refused", static_cast<int>(size), machine->Describe().Text()));
    return;
  }
  transport.LogAtLevel(
      0, oStringA::FromFormat("Established MTU=%d for %s", static_cast<int>(size), machine->Describe().Text()));
  machine->m_mtu = static_cast<int32_t>(size);
}

// Adds one part to its reassembler and, once the last missing part is in, rebuilds the letter,
// checks it and passes it to its own class. Every outcome other than waiting removes the
// reassembler, so a failed letter leaves no parts behind.
void HandleFragment(LetterReader& reader, bool parseOnly, uint32_t id) {
  const uint32_t part = ReadBits(reader, 8);
  const bool last = ReadBits(reader, 1) != 0;
  const bool compressed = ReadBits(reader, 1) != 0;
  oBitField bits;
  reader.ReadBitField(bits);
  const uint32_t crc = ReadBits(reader, 16);
  const uint32_t serial = ReadBits(reader, 16);
  Machine* machine = reader.GetMachine();
  if (reader.HasError() || parseOnly || machine == nullptr || machine->m_address.IsZero()) return;
  Transport& transport = reader.GetTransport();
  if (transport.LogEnabled(2)) {
    transport.LogAtLevel(2, oStringA::FromFormat("Assemble part %d s=%04x c=%04x len=%d", static_cast<int>(part),
                                                 serial, crc, static_cast<int>(bits.Count())));
  }
  // Parts belong together when checksum and serial both match. A checksum of 0xBEEF with serial
  // 0x0012 gives the key 0xBEEF0012.
  const uint32_t key = (crc << 16) | serial;
  FragmentReassembler* reassembler = machine->FindOrCreateReassembler(key, id == 3, compressed);
  if (reassembler == nullptr) return;
  const FragmentReassembler::AddResult added = reassembler->AddPart(part, last, bits);
  if (added == FragmentReassembler::kWaiting) return;
  // Holds a reference to the machine for the rest of the function, because handling the rebuilt
  // letter can run code that lets go of it.
  MachineHandle hold(machine);
  if (added == FragmentReassembler::kTooLarge) {
    transport.LogAtLevel(0, oStringA::FromFormat("Fragmented letter %08x from %s passes %u bits: dropped", key,
                                                 machine->Describe().Text(), 256u * machine->DatagramCapacity()));
    machine->RemoveReassembler(reassembler);
    return;
  }
  oBitField letter;
  oStringA error;
  uint32_t inflated = 0;
  const oTime started(true);
  const bool rebuilt = reassembler->Rebuild(letter, error, inflated);
  // These values are copied out now because the reassembler is removed before they are logged.
  const bool wasCompressed = reassembler->Compressed();
  const uint32_t compressedBytes = (reassembler->StoredBits() + 7) / 8;
  machine->RemoveReassembler(reassembler);
  if (!rebuilt) {
    transport.LogAtLevel(0, oStringA::FromFormat("Fragmented letter %08x from %s dropped: %s", key,
                                                 machine->Describe().Text(), error.Text()));
    return;
  }
  if (wasCompressed) {
    const oTime finished(true);
    transport.LogAtLevel(
        0, oStringA::FromFormat("Decompress %d bytes to %d bytes in %dus", static_cast<int>(compressedBytes),
                                static_cast<int>(inflated), static_cast<int>((finished - started).ToMicroseconds())));
  }
  // The checksum covers the rebuilt letter after decompression, with the bit count rounded up to
  // whole bytes: 801 bits are checked as 101 bytes.
  const uint16_t check = LetterChecksum(reinterpret_cast<const uint8_t*>(letter.Words()), (letter.Count() + 7) / 8);
  if (check != crc) {
    transport.LogAtLevel(0, "Invalid checksum in FragmentReassembler");
    return;
  }
  LetterReader rebuiltReader(transport, letter.Words(), letter.Count(), reader.Link(), machine, reader.Arrival());
  rebuiltReader.SetSequenceStatus(InOrder);
  const uint32_t letterId = rebuiltReader.SetPendingWidth(machine->m_peerLetterIdWidth).ReadUInt32();
  LetterClass* letterClass = transport.GetLetterClass(letterId);
  if (letterClass == nullptr || letterId < 3) {
    // Transport letters never travel in fragments.
    reader.FatalError(oStringA::FromFormat("Unrecognised (reassembled) letter Id:%u", letterId));
    return;
  }
  if (transport.GetConfig().reportReceivedLetters) {
    // Describing a letter consumes its reader. This second reader starts just behind the id, so
    // the real one keeps its position for HandleFramed.
    LetterReader copy(transport, letter.Words(), letter.Count(), reader.Link(), machine, reader.Arrival());
    copy.SetQuiet(true);
    copy.SetPosition(rebuiltReader.Position());
    transport.LogAtLevel(
        1, oStringA::FromFormat("ReconstructFragments:%08x:", key) + letterClass->DescribeFramed(copy) + oStringA("|"));
  }
  letterClass->HandleFramed(rebuiltReader, false);
}

}  // namespace

void TransportLetterClass::Handle(LetterReader& reader, bool parseOnly) {
  switch (Id()) {
    case 0:
      HandleSync(reader, parseOnly);
      return;
    case 1:
      HandleAck(reader, parseOnly);
      return;
    case 2:
      HandleSeq(reader, parseOnly);
      return;
    case 3:
    case 4:
      HandleFragment(reader, parseOnly, Id());
      return;
    case 6:
      HandleMtuTest(reader, parseOnly);
      return;
    case 7:
      HandleMtuReply(reader, parseOnly);
      return;
    case kRouteLetterId:
      RouteLetter::Handle(reader, parseOnly);
      return;
    default:
      Describe(reader);
      return;
  }
}

// --- Writers ---------------------------------------------------------------

LetterRef WriteSyncLetter(Machine& machine) {
  Transport& transport = *machine.GetTransport();
  LetterWriter writer(*transport.GetLetterClass(0), &machine);
  const uint32_t w = transport.LetterIdWidth();
  // Pads the id to 16 bits with zeros, which HandleSync checks; any other value there is a fatal
  // error for the receiver.
  if (w < 16) writer.SetPendingWidth(16 - w).WriteUInt32(0);
  const bool notice = machine.m_notice.version != 0;
  oStringA text;
  if (notice) {
    // The notice is copied first because Disconnect runs before the reason is written into the
    // text. A notice is sent as n = 0 and m = 0, and the local side of the connection ends as the
    // letter is built.
    const DisconnectNotice sent = machine.m_notice;
    writer.SetPendingWidth(16).WriteUInt32(sent.version);
    writer.SetPendingWidth(16).WriteUInt32(0);
    writer.SetPendingWidth(16).WriteUInt32(0);
    machine.Disconnect(sent.code, sent.reason);
    // Puts the code in front as a single digit, so code 1 with reason "version" becomes
    // "1version". Only the last digit of a larger code survives.
    text = oStringA::FromFormat("%c", static_cast<char>('0' + (sent.code % 10)));
    text += sent.reason;
    machine.m_notice = DisconnectNotice();
  } else {
    writer.SetPendingWidth(16).WriteUInt32(kProtocolVersion);
    // The number is derived from the acknowledged mark and not counted up, so a resent SYNC
    // repeats the same n until that mark moves. SyncStateMachine expects the peer to return
    // exactly this value as m.
    writer.SetPendingWidth(16).WriteUInt32(NextSequence(machine.m_ackHighWater));
    // A non-zero m tells the peer that its SYNC was heard. The comparison relies on the order of
    // the state values, so a new state must be placed with that in mind.
    const uint32_t m = machine.m_state >= SyncRecieved && machine.m_peerLastInOrder > 0
                           ? static_cast<uint32_t>(machine.m_peerLastInOrder)
                           : 0;
    writer.SetPendingWidth(16).WriteUInt32(m);
    MachineHandle local = transport.GetLocalMachine();
    text = local ? local->m_name : oStringA();
  }
  const NetworkConfig& config = transport.GetConfig();
  writer.SetPendingWidth(4).WriteUInt32(w - 1);
  uint32_t timeoutBits = 0;
  std::memcpy(&timeoutBits, &config.connectionTimeout, sizeof(timeoutBits));
  writer.SetPendingWidth(32).WriteUInt32(timeoutBits);
  writer.SetPendingWidth(1).WriteUInt32(config.sentinelsEnabled ? 1 : 0);
  Address own;
  MachineHandle local = transport.GetLocalMachine();
  // The address stays zero while unconfirmed, which makes the receiver go by the address it sees
  // on the link.
  if (local && !transport.AddressUnconfirmed()) own = local->m_address;
  writer.SetPendingWidth(32).WriteUInt32(own.ipv4);
  writer.SetPendingWidth(16).WriteUInt32(own.port);
  writer.SetPendingWidth(20).WriteString(text);
  // The peer reads this as the addressee and may adopt it as its own address.
  writer.SetPendingWidth(32).WriteUInt32(machine.m_address.ipv4);
  writer.SetPendingWidth(16).WriteUInt32(machine.m_address.port);
  writer.WriteString(transport.KeyExchange().CryptoGetPubKey());
  writer.SetPendingWidth(1).WriteUInt32(config.verbosity != 0 && config.reportSentLetters ? 1 : 0);
  machine.UpdateKeepAlive();
  return writer.Finish();
}

LetterRef WriteMtuTestLetter(Transport& transport, Machine* target, uint32_t size) {
  LetterWriter writer(*transport.GetLetterClass(6), target);
  // The filler is what remains of the wanted size: 1500 gives 1459 bytes, or 1454 with sentinels.
  // Both subtractions stop at zero, so a small size cannot wrap around to a huge count.
  uint32_t count = size > 41 ? size - 41 : 0;
  if (transport.GetConfig().sentinelsEnabled) count = count > 5 ? count - 5 : 0;
  writer.SetPendingWidth(16).WriteUInt32(size);
  writer.SetPendingWidth(16).WriteUInt32(count);
  for (uint32_t i = 0; i < count; ++i) writer.SetPendingWidth(8).WriteUInt32(i & 0xFFu);
  LetterRef letter = writer.Finish();
  // A test that was split into fragments would say nothing about the size the path can carry.
  if (letter) letter->SetMayBeFragmented(false);
  return letter;
}

LetterRef WriteMtuReplyLetter(Transport& transport, Machine* target, uint32_t size) {
  LetterWriter writer(*transport.GetLetterClass(7), target);
  writer.SetPendingWidth(16).WriteUInt32(size);
  return writer.Finish();
}

LetterRef WriteFragmentLetter(Transport& transport, Machine* target, bool reliable, uint32_t part, bool last,
                              bool compressed, const uint32_t* bits, uint32_t offset, uint32_t count, uint32_t crc,
                              uint32_t serial) {
  LetterWriter writer(*transport.GetLetterClass(reliable ? 3 : 4), target);
  writer.SetPendingWidth(8).WriteUInt32(part);
  writer.SetPendingWidth(1).WriteUInt32(last ? 1 : 0);
  writer.SetPendingWidth(1).WriteUInt32(compressed ? 1 : 0);
  oBitField slice;
  // If the buffer cannot be sized, the caller gets an empty reference and has to check for it.
  if (!slice.Resize(count)) return LetterRef();
  for (uint32_t done = 0; done < count; done += 32) {
    // Copies up to 32 bits at a time from any bit offset; 70 bits go as 32, 32 and 6.
    const uint32_t n = count - done < 32 ? count - done : 32;
    BitWriter::WriteBits(slice.Words(), done, BitReader::ReadBits(bits, offset + done, n), n);
  }
  writer.WriteBitField(slice);
  writer.SetPendingWidth(16).WriteUInt32(crc);
  writer.SetPendingWidth(16).WriteUInt32(serial);
  LetterRef letter = writer.Finish();
  // A fragment must not be split again.
  if (letter) letter->SetMayBeFragmented(false);
  return letter;
}

// --- The handshake ---------------------------------------------------------

namespace {

// Takes over the peer's numbering from its SYNC and schedules an answer. The state is left alone:
// callers set it themselves, and a repeated SYNC on a live connection keeps Connected.
void CommonSyncStep(Machine& machine, uint32_t n, uint32_t width, const oStringA& name) {
  const NetworkConfig& config = machine.GetTransport()->GetConfig();
  machine.m_name = name;
  machine.m_wantsToSend.store(true, std::memory_order_relaxed);
  machine.m_syncTries = 0;
  machine.m_syncTimer = config.syncResendTime;
  // The peer's SYNC number becomes the last one received in order, so the mask and the held
  // letters of the earlier numbering have to go with it.
  machine.m_peerLastInOrder = static_cast<int32_t>(n);
  machine.m_receiveMask = 0;
  machine.DropHeldLetters();
  machine.m_peerLetterIdWidth = width;
  machine.m_ackUrgency = 0.001f;
  machine.m_resyncRequest = 0.0f;
  machine.m_holdTimer = config.holdMachineTimeout;
  machine.UpdateKeepAlive();
}

// Completes the handshake once the peer has returned our number. OnConnected comes last so that it
// finds the counters, name, fingerprint and state already in place.
void EstablishSync(Machine& machine, uint32_t n, uint32_t m, uint32_t width, const oStringA& name) {
  Transport& transport = *machine.GetTransport();
  // The returned number acknowledges our SYNC, so the mark moves up to it.
  machine.m_ackHighWater = m;
  transport.LogAtLevel(1, "Sync Established");
  machine.m_peerLastInOrder = static_cast<int32_t>(n);
  machine.m_receiveMask = 0;
  machine.DropHeldLetters();
  machine.m_peerLetterIdWidth = width;
  machine.m_ackUrgency = 0.001f;
  machine.m_resyncRequest = 0.0f;
  machine.m_holdTimer = transport.GetConfig().holdMachineTimeout;
  machine.UpdateKeepAlive();
  machine.m_name = name;
  // Records the pair that made this connection; a later SYNC with m = 0 is compared with it to
  // tell a repeat from a restart.
  transport.RegisterFingerprint(machine, n, m);
  machine.m_state = Connected;
  machine.OnConnected();
}

}  // namespace

// Here n is the peer's sequence number and m is ours returned, or 0 if the peer has not heard us.
// A zero m asks for a new connection, a non-zero m answers one. The peer's settings are stored in
// every state, even when the SYNC is then ignored.
void SyncStateMachine(Machine& machine, uint32_t n, uint32_t m, uint32_t width, float timeout, bool sentinels,
                      bool reports, const oStringA& name) {
  Transport& transport = *machine.GetTransport();
  machine.m_sentinels = sentinels;
  machine.m_reportsRequested = reports;
  machine.m_forcedDisconnect = false;
  machine.m_connectionTimeout = timeout;
  switch (machine.m_state) {
    case Disconnected:
      if (m == 0) {
        transport.LogAtLevel(1, "New Sync");
        machine.m_sendSequence = NextSequence(machine.m_sendSequence);
        machine.m_state = SyncRecieved;
        CommonSyncStep(machine, n, width, name);
      } else {
        transport.LogAtLevel(0, "Sync Disconnected!");
        // The peer answers a connection this side does not have, so it is told to drop it, over
        // the preferred link if there is one.
        const Address to = machine.m_preferredLink != nullptr ? machine.m_preferredLink->address : machine.m_address;
        transport.PostDisconnectNotice(to, kProtocolVersion, 1,
                                       oStringA::FromFormat("sync %u/%u when disconnected", n, m));
      }
      return;
    case SyncSent:
    case SyncRecieved:
      if (m == 0) {
        transport.LogAtLevel(1, machine.m_state == SyncSent ? "Sync mismatch & sent" : "Sync mismatch & received");
        machine.m_state = SyncRecieved;
        CommonSyncStep(machine, n, width, name);
        return;
      }
      if (machine.m_state == SyncRecieved) transport.LogAtLevel(0, "soft sync after hard sync - are params ok?");
      // Only the number WriteSyncLetter sends completes the handshake. A late answer to an older
      // SYNC does not match and is ignored without changing the state.
      if (m == NextSequence(machine.m_ackHighWater)) {
        EstablishSync(machine, n, m, width, name);
      } else {
        transport.LogAtLevel(0, oStringA::FromFormat("Sync%u/%u completely out of context, so ignore", n, m));
      }
      return;
    case Connected:
      if (m == 0) {
        // Only the low 16 bits of the fingerprint are compared with n. A match means the SYNC that
        // opened this connection came again, probably because our answer was lost, so it is
        // answered without a disconnect.
        if (n == (machine.m_fingerprintIn & 0xFFFFu)) {
          transport.LogAtLevel(1, "Ignore sync repeat after connected");
          CommonSyncStep(machine, n, width, name);
          return;
        }
        transport.LogAtLevel(0, "Sync mismatch & connected!");
        // A different n means the peer has started over. The old connection is closed first, so
        // that the state, counters and timers set below belong to the new one.
        machine.Disconnect(1, "Hard connection reset while connected");
        machine.m_sendSequence = NextSequence(machine.m_sendSequence);
        machine.m_turnPermissionTimer = machine.m_turnPermissionPeriod;
        machine.m_state = SyncRecieved;
        machine.RenewTurnPermission();
        CommonSyncStep(machine, n, width, name);
        return;
      }
      machine.m_holdTimer = transport.GetConfig().holdMachineTimeout;
      // A zero urgency is raised so that an ACK becomes due, while a value already running is
      // kept.
      if (machine.m_ackUrgency == 0.0f) machine.m_ackUrgency = 0.001f;
      transport.LogAtLevel(1, "Sync Connected");
      return;
    default:
      return;
  }
}

// The position in the list equals the letter id. The caller owns the objects and releases each one
// through DestroyTransportLetterClass.
std::vector<TransportLetterClass*> CreateTransportLetterClasses(Transport& transport) {
  std::vector<TransportLetterClass*> classes;
  for (uint32_t id = 0; id < 8; ++id)
    classes.push_back(new TransportLetterClass(transport, id, kTransportLetterKinds[id]));
  return classes;
}

void DestroyTransportLetterClass(TransportLetterClass* letterClass) { delete letterClass; }

}  // namespace oNet2
