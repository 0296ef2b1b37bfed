// Readers of the "server/list" reply, which names the game servers the
// client may connect to, and of the "Migrate" notice, which tells the
// client that its island moves from one server to another and why.
//
// Server list entries: <servers> holds one element per server with an "ip"
// child (the dotted address text as hexadecimal, two digits a byte) and a
// "port" child (decimal, or hexadecimal with "0x"). Entries that do not
// parse are skipped, and so are entries with an address number above 255,
// address 0.0.0.0 or port 0 (or a port above 65535): a reply cannot make the
// client connect anywhere but where it says.
//
// Migration notices read the attributes "MigrateFrom", "MigrateTo" (each
// "a.b.c.d:port"; missing numbers stay 0), "Island" (decimal, "0x"
// hexadecimal or octal with a leading 0) and "Reason".
//
// Game thread (PickServer draws from the global random generator); the
// readers themselves are pure.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

class XmlDocument;
class XmlElement;
class oNetObjectContext;
namespace oNet2 {
class MachineHandle;
}

// An IPv4 address (first dotted number in the top byte) and a port.
struct ServerEndpoint {
  uint32_t address = 0;
  uint16_t port = 0;
  bool operator==(const ServerEndpoint& other) const { return address == other.address && port == other.port; }
};

// Migration reasons.
enum MigrationReason : int32_t {
  kMigrationUnknown = -1,
  kMigrationFailOver = 0,
  kMigrationLoadBalancing = 1,
  kMigrationServerSwitch = 2,
};

struct MigrationNotice {
  ServerEndpoint from;
  ServerEndpoint to;
  uint64_t island = 0;
  int32_t reason = kMigrationUnknown;
};

// Parses the reply and picks one of its servers; false when the reply does
// not parse or names no usable server.
bool ReadServerListReply(const oStringA& reply, ServerEndpoint* out);
// The root's "servers" child: one of its entries, uniformly at random.
bool PickServer(const XmlDocument& document, ServerEndpoint* out);
// Appends every usable entry of the list element, in document order.
void ReadServerEntries(const XmlElement& list, std::vector<ServerEndpoint>& out);
MigrationNotice ReadMigrationNotice(const XmlElement& element);
// "Fail-Over" 0, "Load-Balancing" 1, "Server-Switch" 2 (any case); -1
// otherwise.
int32_t ParseMigrationReason(const oStringA& text);
// "a.b.c.d:port".
oStringA EndpointText(const ServerEndpoint& endpoint);
// The context's transport machine at the endpoint (made when it is new);
// an empty handle without a context or a transport.
oNet2::MachineHandle MachineFor(oNetObjectContext* context, const ServerEndpoint& endpoint);

// The first usable entry of the reply root's "rescueservers" (entries read
// as those of "servers"); false, leaving *out, when there is none.
bool ReadRescueServers(const XmlElement& replyRoot, ServerEndpoint* out);
// "Fail-Over", "Load-Balancing", "Server-Switch"; "Undefined" for any other
// reason.
oStringA MigrationReasonName(int32_t reason);
// The outcome a caller gets for an HTTP status: 3 for no reply (0), 4 for
// 400-499, 5 for 500-599, 2 for every other status.
uint32_t WebReplyOutcome(uint32_t status);
// The message of a failed connect reply: the text of the root's
// "message"/"item", or "unknown error" when the reply does not parse or
// lacks either.
oStringA ReadConnectFailure(const oStringA& reply);
