// IslandServer: the stand-in island server, a test peer that is never
// linked into the client. It runs a transport on an address of its choice
// and a replication context whose id blocks it hands out, and speaks exactly
// the messages a client's game servers part needs:
//
// - "StartServerAdmin" with non-empty tokens is answered with a fresh
//   "Server (unspecified)" session holding both machines, a "ServerAdmin"
//   object in it (this machine its authority, the client its owner) and
//   "ServerAdminStart" naming the session; empty tokens get no answer;
// - as the admin listener it answers island claims with IslandClaimed and
//   fresh "Island" and "Wake" sessions, moved claims with IslandClaimed for
//   each and AdminStartResult 1, resource requests with ResourceAllocated
//   (a pre-allocation with a fresh id of its block, printed as
//   "preallocation <request> from <address>: <ships> of '<subgroup>' for
//   <group id>, id <id>"), named and machine resources and queries with
//   empty results, client
//   resources from its data folder, prints each claim's updated place
//   ("position <claim> from <address>: <x> <y> <z>") and what the clients
//   publish (health and clock fit);
// - with mission templates (--missions) it answers mission lists, accepts,
//   object queries and progression reports from them (see
//   tools/missiondump/mission_desk.h), prints each mission object the
//   clients register with the specs it answered, and pays a final answer's
//   credits into the commander store; the missions the store's playing
//   commander holds are restored running at the start, after the listening
//   line ("mission held NAME restored", or "... not restored: REASON");
//   without templates mission
//   lists, accepts and queries get empty results. "InformMissionWebDatabaseStable" is
//   printed when a client sends it.
//
// Commands, one a line (answers are lines on the output):
//   migrate <to> <reason>  a "Migrate" notice to every client (from this
//                          server to <to>, "a.b.c.d:port")
//   message <xml>          the text as a server message to every client
//   talk <peer>            a "talk" introduction of <peer> ("a.b.c.d:port")
//                          to every client
//   kick                   disconnects every client
//   reclaim                fresh "Island" and "Wake" sessions for every
//                          island, sent to each of its claims as
//                          IslandClaimed (the clients move into them)
//   clients                one line per client, then "clients end"
//   commanders             one line per commander of the stand-in commander
//                          store it shares with the stand-in web API, then
//                          "commanders end"
//   quit                   ends the program
//
// Game thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/server_admin_letters.h"
#include "engine/replication/session.h"
#include "game/gameflow/client_resource.h"
#include "game/gameflow/server_admin.h"
#include "tools/missiondump/mission_desk.h"
#include "tools/standin_store/standin_store.h"

namespace islandserver {

struct ServerOptions {
  uint32_t bind = 0x7F000001u;
  uint16_t port = 0;
  // The data root client resources are served from ("" serves none).
  std::string data;
  // The stand-in commander store shared with the web API stand-in; null:
  // none (not owned).
  standin_store::Store* store = nullptr;
  // The mission templates' folder ("" for none).
  std::string missions;
  // Seconds of server time (unix time when empty): mission deadlines count
  // from it.
  std::function<uint64_t()> clock;
};

// The disconnect code a kick sends.
constexpr uint32_t kKickCode = 7;

class IslandServer final : public IServerAdminListener,
                           public IStartServerAdminListener,
                           public IIdBlockGranter,
                           public IPrototypeSource {
 public:
  IslandServer(const ServerOptions& options, std::FILE* out);
  ~IslandServer();

  // Binds and attaches, then prints "islandserver listening on <address>";
  // false (with a line) when the socket cannot be had.
  bool Start();
  // One frame: transport, context, objects, client resources.
  void Frame(float seconds);
  // Runs one command line; false for "quit".
  bool Command(const std::string& line);

  // IStartServerAdminListener.
  void OnStartServerAdmin(const oNet2::MachineHandle& sender, const oStringA& machineId, const oStringA& machineToken,
                          const oStringA& authToken, bool rescue) override;

  // IServerAdminListener.
  void ClaimIsland(ServerAdmin& admin, uint32_t entry, const DoubleTransform&, const IslandClaimInfo&,
                   const PreallocationRecord&) override;
  void UpdateIsland(ServerAdmin& admin, uint32_t entry, const DoubleTransform& placement, float inner,
                    float outer) override;
  void ReleaseIsland(ServerAdmin& admin, uint32_t entry) override;
  void ClaimIslands(ServerAdmin& admin, const oNet2::MachineHandle& from, const std::vector<uint32_t>& entries,
                    const std::vector<IslandClaimInfo>&, const std::vector<IslandClaimObject>&) override;
  void RequestPreallocation(ServerAdmin& admin, uint32_t request, uint32_t amount, uint64_t group,
                            const oStringA& subgroup, const std::vector<uint32_t>&, uint32_t, uint32_t, bool) override;
  void WatchResource(ServerAdmin& admin, uint32_t request, uint64_t id) override;
  void RequestNamedResource(ServerAdmin& admin, uint32_t request, uint32_t, uint64_t, const oStringA&) override;
  void RequestMachineResource(ServerAdmin& admin, uint32_t request, const oNet2::MachineHandle&) override;
  void RequestMissionList(ServerAdmin& admin, uint32_t request, uint64_t, uint64_t, uint64_t) override;
  void RequestMissionAccept(ServerAdmin& admin, uint32_t request, const MissionItemRecord&,
                            const std::vector<oStringA>&) override;
  void RequestMissionAccept2(ServerAdmin& admin, uint32_t request, const MissionItemRecord& element,
                             const std::vector<oStringA>& names) override;
  void RequestMissionObjectQuery(ServerAdmin& admin, uint32_t request, const oStringA&) override;
  void InformMissionWebDatabaseStable(ServerAdmin& admin) override;
  void RequestClientResource(ServerAdmin& admin, const oStringA& platform, const oStringA& name, bool digest,
                             bool content) override;
  void HealthReport(ServerAdmin& admin, const oStringA& text) override;
  void SetPrimaryLink(ServerAdmin& admin, bool primary) override;
  void OwnerValuesReceived(ServerAdmin& admin) override;

  // IIdBlockGranter and IPrototypeSource.
  uint64_t GrantBlockTo(const oNet2::MachineHandle& requester) override;
  const ObjectPrototype* FindPrototype(const oStringA& name) override;

  oNet2::Transport& Transport() { return transport_; }
  oNetObjectContext& Context() { return context_; }

 private:
  struct Client {
    oNet2::MachineHandle machine;
    SessionHandle session;
    GameObjectHandle admin;
  };
  // A client's claim through its admin, on one of the islands.
  struct Claim {
    GameObjectHandle admin;
    uint32_t entry = 0;
    size_t island = 0;
  };
  // An island: the place key its claims name (0: not shared), its current
  // sessions and the machines of its claimants.
  struct Island {
    uint64_t place = 0;
    SessionHandle island;
    SessionHandle wake;
    std::vector<oNet2::MachineHandle> owners;
  };
  struct Download {
    GameObjectHandle admin;
    std::unique_ptr<ClientResourceServer> server;
  };

  ServerAdmin* AdminOf(const Client& client) const;
  oNet2::MachineHandle OwnerOf(ServerAdmin& admin) const;
  oStringA AddressText() const;
  std::string NameOf(const oNet2::MachineHandle& machine) const;
  uint64_t NewSessionId();
  // Sends the island's sessions and its other machines to the claim's
  // client as IslandClaimed.
  void SendClaimed(ServerAdmin& admin, const Claim& claim);
  // New sessions for the island, with this machine and every claimant.
  void RenewSessions(Island& island);
  ServerAdmin* AdminOf(const GameObjectHandle& handle) const;
  uint64_t Now() const;
  // Adds the change to the store's current commander's credits (the one
  // its last commander name names, else the first) and answers the
  // balance; without a store or commander, the change alone.
  int64_t PayCredits(int64_t change);
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));

  ServerOptions options_;
  std::FILE* out_;
  oNet2::Transport transport_;
  LocalIdBlockSource blocks_;
  uint64_t nextGrant_ = 0;
  uint64_t nextSession_ = 0;
  ServiceRegistry global_;
  oNetObjectContext context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  ObjectPrototype adminPrototype_{oStringA("ServerAdmin")};
  ComponentType<ServerAdmin> adminType_{"ServerAdmin", 16};
  std::vector<Client> clients_;
  std::vector<SessionHandle> islands_;
  std::vector<Claim> claims_;
  std::vector<Island> places_;
  std::vector<Download> downloads_;
  std::unique_ptr<missiondump::MissionDesk> desk_;
};

// The "migrate" notice this server sends: from its address to another,
// for the island, with the reason as given.
std::string MigrateNotice(const std::string& from, const std::string& to, uint32_t island, const std::string& reason);
// The "talk" introduction of a peer.
std::string TalkIntroduction(const std::string& peer, uint64_t commsId);

}  // namespace islandserver
