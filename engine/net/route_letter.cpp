#include "engine/net/route_letter.h"

#include "engine/net/letter_reader.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"

namespace oNet2 {

namespace {

constexpr uint32_t kMinRouteMtu = 576;

struct RouteFields {
  Address subject;
  bool request = false;
  Address lan;
  Address publicAddress;
  Address relay;
  uint32_t natType = 0;
  bool portMapped = false;
  bool confirmed = false;
  uint32_t mtu = 0;
};

Address ReadRouteAddress(LetterReader& reader) {
  Address address;
  address.ipv4 = reader.SetPendingWidth(32).ReadUInt32();
  address.port = static_cast<uint16_t>(reader.SetPendingWidth(16).ReadUInt32());
  return address;
}

RouteFields ReadRouteFields(LetterReader& reader) {
  RouteFields fields;
  fields.subject = ReadRouteAddress(reader);
  fields.request = reader.SetPendingWidth(1).ReadUInt32() != 0;
  if (fields.request) return fields;
  fields.lan = ReadRouteAddress(reader);
  fields.publicAddress = ReadRouteAddress(reader);
  fields.relay = ReadRouteAddress(reader);
  fields.natType = reader.SetPendingWidth(4).ReadUInt32();
  fields.portMapped = reader.SetPendingWidth(1).ReadUInt32() != 0;
  fields.confirmed = reader.SetPendingWidth(1).ReadUInt32() != 0;
  fields.mtu = reader.SetPendingWidth(32).ReadUInt32();
  return fields;
}

void WriteRouteAddress(LetterWriter& writer, const Address& address) {
  writer.SetPendingWidth(32).WriteUInt32(address.ipv4);
  writer.SetPendingWidth(16).WriteUInt32(address.port);
}

}  // namespace

LetterRef RouteLetter::Write(Transport& transport, Machine* addressee, bool request, const Machine& subject) {
  if (subject.m_address.IsZero()) transport.LogAtLevel(0, "Sending RouteLetter, about unknown machine?");
  LetterWriter writer(*transport.GetLetterClass(kRouteLetterId), addressee);
  WriteRouteAddress(writer, subject.m_address);
  writer.SetPendingWidth(1).WriteUInt32(request ? 1u : 0u);
  if (!request) {
    WriteRouteAddress(writer, subject.m_lanAddress);
    WriteRouteAddress(writer, subject.m_turnServerAddress);
    WriteRouteAddress(writer, subject.m_turnRelayAddress);
    writer.SetPendingWidth(4).WriteUInt32(subject.m_routeCode & 0xFu);
    writer.SetPendingWidth(1).WriteUInt32(subject.m_portMapped ? 1u : 0u);
    writer.SetPendingWidth(1).WriteUInt32(subject.m_mappingConfirmed ? 1u : 0u);
    writer.SetPendingWidth(32).WriteUInt32(static_cast<uint32_t>(subject.m_mtu));
  }
  return writer.Finish();
}

oStringA RouteLetter::Describe(LetterReader& reader, const oStringA& name) {
  const RouteFields f = ReadRouteFields(reader);
  if (f.request) return oStringA::FromFormat("%s?(%s)", name.Text(), f.subject.ToString().Text());
  return oStringA::FromFormat("%s!(nominal=%s;lan=%s;turns=%s,turnr=%s,rc=%d,%c%c,%d)", name.Text(),
                              f.subject.ToString().Text(), f.lan.ToString().Text(), f.publicAddress.ToString().Text(),
                              f.relay.ToString().Text(), static_cast<int>(f.natType), f.portMapped ? 'U' : '-',
                              f.confirmed ? '1' : '-', static_cast<int>(f.mtu));
}

void RouteLetter::Handle(LetterReader& reader, bool parseOnly) {
  RouteFields f = ReadRouteFields(reader);
  if (f.natType > 8) f.natType = 1;
  if (reader.HasError() || parseOnly) return;
  Transport& transport = reader.GetTransport();
  Machine* sender = reader.GetMachine();
  MachineHandle subject = transport.FindMachine(f.subject);
  if (!subject) {
    transport.LogAtLevel(1, oStringA::FromFormat("Route %s about unknown machine: %s - ignored (from %s)",
                                                 f.request ? "request" : "update", IPv4ToString(f.subject.ipv4).Text(),
                                                 sender != nullptr ? sender->Describe().Text() : ""));
    return;
  }
  if (f.request) {
    if (sender == nullptr) return;
    transport.QueueInternalLetter(*sender, Write(transport, sender, false, *subject.Get()), 1.0f, 1.0f, 0);
    return;
  }
  if (subject->m_isLocal) return;
  // Below the IPv4 minimum no datagram would carry a letter: keep the MTU.
  if (f.mtu >= kMinRouteMtu && f.mtu <= 65535u) subject->m_mtu = static_cast<int32_t>(f.mtu);
  subject->ApplyRoute(f.lan, f.publicAddress, f.relay, f.natType, f.portMapped, f.confirmed);
}

}  // namespace oNet2
