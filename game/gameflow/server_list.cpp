/*
 * Turns server replies and migration notices, received as XML, into packed IPv4 endpoints, and
 * endpoints and reason codes back into text. Two parsing styles live side by side: list entries go
 * through strict helpers that reject a malformed address or port outright, while migration
 * attributes go through a lenient reader that keeps whatever it could read. ReadServerEntries is
 * the shared core of the list path; PickServer draws one of its results at random and
 * ReadRescueServers takes the first. No state is kept between calls.
 */
#include "game/gameflow/server_list.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/net/address.h"
#include "engine/net/transport.h"
#include "engine/replication/net_object_context.h"
#include "src/core/serialisation/random.h"
#include "src/core/xml/xml_document.h"

namespace {

// The -1 for a non-digit lets callers detect bad input with a sign test before they combine
// digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal text, two digits a byte; false for an odd length or a
// character that is no digit.
bool DecodeHex(const oStringA& text, std::string& out) {
  // Empty text has even length and decodes to an empty string with true, so rejecting it is left
  // to the caller's address parser. On failure `out` may hold the bytes decoded so far.
  const int32_t length = text.Length();
  if (length % 2 != 0) return false;
  out.clear();
  for (int32_t i = 0; i < length; i += 2) {
    const int high = HexDigit(text[static_cast<uint32_t>(i)]);
    const int low = HexDigit(text[static_cast<uint32_t>(i + 1)]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

// One decimal number of at most ten digits at `at`; false when there is no
// digit. The value is kept in 64 bits, so that larger numbers are seen.
bool ReadNumber(const std::string& text, size_t& at, uint64_t& value) {
  const size_t start = at;
  value = 0;
  // The digit bound keeps the 64-bit value from wrapping. A longer run leaves `at` on a digit,
  // which callers then reject because they expect a dot or the end of the text.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 11) {
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    ++at;
  }
  return at > start;
}

// "a.b.c.d" with nothing after it, each number at most 255.
bool ParseDottedAddress(const std::string& text, uint32_t& address) {
  size_t at = 0;
  address = 0;
  for (int i = 0; i < 4; ++i) {
    if (i != 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    uint64_t number = 0;
    if (!ReadNumber(text, at, number) || number > 255) return false;
    address = address << 8 | static_cast<uint32_t>(number);
  }
  return at == text.size();
}

// A port: decimal, or hexadecimal after "0x"; false unless it is a whole
// number from 1 to 65535.
bool ParsePort(const oStringA& text, uint16_t& port) {
  const std::string s(text.Text(), static_cast<size_t>(text.Length()));
  // Twelve characters leave at most ten hexadecimal digits after "0x", or 40 bits, so the
  // unchecked shift below cannot overflow.
  if (s.empty() || s.size() > 12) return false;
  uint64_t value = 0;
  size_t at = 0;
  // A bare "0x" fails the size test and takes the decimal branch, where the parse stops at the "x"
  // and is rejected.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    for (at = 2; at < s.size(); ++at) {
      const int digit = HexDigit(s[at]);
      if (digit < 0) return false;
      value = value << 4 | static_cast<uint64_t>(digit);
    }
  } else {
    if (!ReadNumber(s, at, value) || at != s.size()) return false;
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// `found` separates a missing child from one whose text is empty, which the returned string alone
// cannot do.
oStringA ChildText(const XmlElement& element, const char* name, bool* found) {
  XmlElement* child = element.FindChild(name);
  *found = child != nullptr;
  return child != nullptr ? XmlElementRef(child).GetText(oStringA()) : oStringA();
}

// "a.b.c.d:port" read as the pattern "%d.%d.%d.%d:%d" would: numbers read in
// order until a separator or a number is missing; those not read stay 0
// (numbers beyond the range of int are clamped).
ServerEndpoint ParseEndpointAttribute(const oStringA& text) {
  int32_t numbers[5] = {0, 0, 0, 0, 0};
  const char* p = text.Text();
  for (int i = 0; i < 5; ++i) {
    if (i != 0) {
      if (*p != (i < 4 ? '.' : ':')) break;
      ++p;
    }
    char* end = nullptr;
    const long long value = std::strtoll(p, &end, 10);
    // strtoll leaves `end` at `p` when it finds no number, which ends the read with the remaining
    // entries at 0.
    if (end == p) break;
    numbers[i] = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
    p = end;
  }
  ServerEndpoint endpoint;
  uint32_t address = static_cast<uint32_t>(numbers[0]);
  for (int i = 1; i < 4; ++i) address = address << 8 | static_cast<uint32_t>(numbers[i]);
  endpoint.address = address;
  // Only the low 16 bits are kept, so a port of 65537 becomes 1.
  endpoint.port = static_cast<uint16_t>(static_cast<uint32_t>(numbers[4]) & 0xFFFF);
  return endpoint;
}

}  // namespace

void ReadServerEntries(const XmlElement& list, std::vector<ServerEndpoint>& out) {
  for (uint32_t i = 0; i < list.Children().Count(); ++i) {
    XmlElement* entry = nullptr;
    if (!list.Children().Get(i, &entry) || entry == nullptr) continue;
    bool hasIp = false, hasPort = false;
    const oStringA ip = ChildText(*entry, "ip", &hasIp);
    const oStringA portText = ChildText(*entry, "port", &hasPort);
    if (!hasIp || !hasPort) continue;
    std::string dotted;
    // A fresh endpoint for each entry keeps a half-parsed address from a skipped entry out of the
    // next one.
    ServerEndpoint endpoint;
    if (!DecodeHex(ip, dotted) || !ParseDottedAddress(dotted, endpoint.address) || endpoint.address == 0) continue;
    if (!ParsePort(portText, endpoint.port)) continue;
    out.push_back(endpoint);
  }
}

bool PickServer(const XmlDocument& document, ServerEndpoint* out) {
  XmlElement* root = document.Root();
  if (root == nullptr) return false;
  XmlElement* servers = root->FindChild("servers");
  if (servers == nullptr) return false;
  std::vector<ServerEndpoint> entries;
  ReadServerEntries(*servers, entries);
  if (entries.empty()) return false;
  // The argument is the last valid index, which the empty check above keeps from being -1. A
  // negative result would turn into a huge size_t, so the single comparison below catches both
  // ends of the range and falls back to the first entry.
  const int32_t pick = RandomInt(static_cast<int32_t>(entries.size()) - 1);
  *out = entries[static_cast<size_t>(pick) < entries.size() ? static_cast<size_t>(pick) : 0];
  return true;
}

bool ReadServerListReply(const oStringA& reply, ServerEndpoint* out) {
  XmlDocument document;
  if (!document.Parse(reply, nullptr)) return false;
  return PickServer(document, out);
}

MigrationNotice ReadMigrationNotice(const XmlElement& element) {
  MigrationNotice notice;
  notice.from = ParseEndpointAttribute(element.GetAttributeString("MigrateFrom", oStringA()));
  notice.to = ParseEndpointAttribute(element.GetAttributeString("MigrateTo", oStringA()));
  const oStringA island = element.GetAttributeString("Island", oStringA());
  // Base 0 lets the prefix choose the radix: "10" is ten, "0x10" sixteen and "010" eight. Text
  // with no leading number gives 0, the same as an empty attribute.
  notice.island = island.IsEmpty() ? 0 : std::strtoull(island.Text(), nullptr, 0);
  notice.reason = ParseMigrationReason(element.GetAttributeString("Reason", oStringA()));
  return notice;
}

int32_t ParseMigrationReason(const oStringA& text) {
  // The index found is returned as the reason, so the order here must match the MigrationReason
  // values, and the loop bound must grow with the table.
  static const char* const kNames[] = {"Fail-Over", "Load-Balancing", "Server-Switch"};
  for (int32_t i = 0; i < 3; ++i) {
    if (strcasecmp(text.Text(), kNames[i]) == 0) return i;
  }
  return kMigrationUnknown;
}

oStringA EndpointText(const ServerEndpoint& endpoint) {
  return oStringA::FromFormat("%u.%u.%u.%u:%u", endpoint.address >> 24, (endpoint.address >> 16) & 255,
                              (endpoint.address >> 8) & 255, endpoint.address & 255, endpoint.port);
}

oNet2::MachineHandle MachineFor(oNetObjectContext* context, const ServerEndpoint& endpoint) {
  oNet2::Transport* transport = context != nullptr ? context->GetTransport() : nullptr;
  if (transport == nullptr) return oNet2::MachineHandle();
  oNet2::Address address;
  // The packed value is handed over unchanged, with the first dotted number in the top byte.
  address.ipv4 = endpoint.address;
  address.port = endpoint.port;
  return transport->FindOrCreateMachine(address);
}

bool ReadRescueServers(const XmlElement& replyRoot, ServerEndpoint* out) {
  XmlElement* rescue = replyRoot.FindChild("rescueservers");
  if (rescue == nullptr) return false;
  std::vector<ServerEndpoint> entries;
  ReadServerEntries(*rescue, entries);
  if (entries.empty()) return false;
  *out = entries.front();
  return true;
}

// Inverse of ParseMigrationReason for the three known reasons; "Undefined" matches none of its
// names and so parses back to kMigrationUnknown. Keep the spellings in both functions the same.
oStringA MigrationReasonName(int32_t reason) {
  switch (reason) {
    case kMigrationFailOver:
      return oStringA("Fail-Over");
    case kMigrationLoadBalancing:
      return oStringA("Load-Balancing");
    case kMigrationServerSwitch:
      return oStringA("Server-Switch");
    default:
      return oStringA("Undefined");
  }
}

uint32_t WebReplyOutcome(uint32_t status) {
  if (status == 0) return 3;
  if (status >= 400 && status <= 499) return 4;
  if (status >= 500 && status <= 599) return 5;
  // Redirects and codes outside the two error ranges land here too: 302 and 600 both give 2.
  return 2;
}

oStringA ReadConnectFailure(const oStringA& reply) {
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return oStringA("unknown error");
  XmlElement* message = document.Root()->FindChild("message");
  XmlElement* item = message != nullptr ? message->FindChild("item") : nullptr;
  // The fallback text stands for a missing element; an item that is present is read with an empty
  // default instead.
  if (item == nullptr) return oStringA("unknown error");
  return XmlElementRef(item).GetText(oStringA());
}
