#include "engine/net/transport_letters.h"

#include <cstring>

#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "src/core/text/hex.h"

namespace oNet2 {

namespace {

const char* const kTransportLetterNames[8] = {"SYNC", "ACK", "SEQ", "FragR", "FragU", "ROUTE", "MtuTest", "MtuReply"};
const LetterKind kTransportLetterKinds[8] = {Unreliable, Unreliable, Unreliable, Reliable,
                                             Unreliable, Certain,    Unreliable, Certain};

uint32_t ReadBits(LetterReader& reader, uint32_t width) { return reader.SetPendingWidth(width).ReadUInt32(); }

oStringA ReadAddressText(LetterReader& reader) {
  Address address;
  address.ipv4 = ReadBits(reader, 32);
  address.port = static_cast<uint16_t>(ReadBits(reader, 16));
  return address.ToString();
}

oStringA DescribeSync(LetterReader& reader) {
  Machine* machine = reader.GetMachine();
  const uint32_t width = machine != nullptr ? machine->m_peerLetterIdWidth : 16;
  if (width < 16) ReadBits(reader, 16 - width);
  const uint32_t version = ReadBits(reader, 16);
  if (version != kProtocolVersion) return oStringA::FromFormat("incompatible v 0x%x", version);
  const uint32_t n = ReadBits(reader, 16);
  const uint32_t m = ReadBits(reader, 16);
  const uint32_t widthField = ReadBits(reader, 4);
  const uint32_t timeoutBits = ReadBits(reader, 32);
  float timeout = 0.0f;
  std::memcpy(&timeout, &timeoutBits, sizeof(timeout));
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
    if ((mask & (1u << i)) != 0) text += oStringA::FromFormat("+%u", i + 2);
  }
  return text;
}

oStringA DescribeFragment(LetterReader& reader, const oStringA& name) {
  const uint32_t part = ReadBits(reader, 8);
  const bool last = ReadBits(reader, 1) != 0;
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
    default:
      return Name();
  }
}

void TransportLetterClass::Handle(LetterReader& reader, bool) { Describe(reader); }

std::vector<TransportLetterClass*> CreateTransportLetterClasses(Transport& transport) {
  std::vector<TransportLetterClass*> classes;
  for (uint32_t id = 0; id < 8; ++id) classes.push_back(new TransportLetterClass(transport, id, kTransportLetterKinds[id]));
  return classes;
}

void DestroyTransportLetterClass(TransportLetterClass* letterClass) { delete letterClass; }

}  // namespace oNet2
