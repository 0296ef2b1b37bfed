/*
 * Runs a test server's side of a client link over one transport and one replication context. Start
 * binds the socket, sets up ids, objects and listeners, and must succeed before logins can be
 * served; Frame then pumps the transport, context and object system, and advances client
 * downloads. A login gives the client a session and an admin object, and later requests arrive as
 * listener calls carrying that admin, which is also the way answers go back. Claims refer to
 * islands by index into a list that only grows until destruction. Command drives the same state
 * from text lines, and nearly every step prints a line.
 */
#include "tools/islandserver/island_server.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <ctime>
#include <sstream>

#include "engine/net/address.h"
#include "engine/net/machine.h"
#include "engine/objects/game_object.h"
#include "engine/replication/net_object_record.h"
#include "game/gameflow/server_admin_missions.h"
#include "src/core/serialisation/bit_stream.h"

namespace islandserver {
namespace {

// Port and portMax are equal, so the range holds exactly the asked port and the transport has no
// neighbouring one to move to. STUN and TURN are switched off.
NetworkConfig ConfigFor(const ServerOptions& options) {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  config.port = options.port;
  config.portMax = options.port;
  return config;
}

// An empty array as the raw bits of a mission answer.
RawArgumentBits EmptyArray() {
  // The buffer holds 4 words of 32 bits, which is the 128 given to the stream. The reading stream
  // is bounded by the written position, so the raw bits end where the empty array ends and take in
  // none of the unused buffer.
  uint32_t buffer[4] = {};
  oBitStream out(buffer, 128);
  RemoteArgument<std::vector<uint32_t>>::Write(out, {});
  oBitStream in(buffer, out.Position());
  RawArgumentBits bits;
  RemoteArgument<RawArgumentBits>::Read(in, bits);
  return bits;
}

// The bits a writer writes, as the raw bits of a mission answer.
template <class Write>
RawArgumentBits RawOf(const Write& write) {
  oBitField field;
  {
    // The inner scope ends the stream before the field is read. The field is first cut to the
    // written position, so Count gives the exact number of bits, while the words copied below are
    // whole and the last may be partly used.
    oBitStream out(field, 0);
    write(out);
    field.Resize(out.Position());
  }
  RawArgumentBits bits;
  bits.bits = field.Count();
  bits.words.assign(field.Words(), field.Words() + field.WordCount());
  return bits;
}

// A text that parses is still refused when its address or its port is zero, since neither names a
// peer that can be reached.
bool ParseEndpoint(const std::string& text, oNet2::Address& address) {
  return oNet2::ParseAddress(text.c_str(), address) && address.ipv4 != 0 && address.port != 0;
}

}  // namespace

std::string MigrateNotice(const std::string& from, const std::string& to, uint32_t island, const std::string& reason) {
  return "<Migrate MigrateFrom=\"" + from + "\" MigrateTo=\"" + to + "\" Island=\"" + std::to_string(island) +
         "\" Reason=\"" + reason + "\"/>";
}

std::string TalkIntroduction(const std::string& peer, uint64_t commsId) {
  return "<talk><ip_headline>" + peer + "</ip_headline><commsID>" + std::to_string(commsId) + "</commsID></talk>";
}

// The transport is configured from the parameter during construction but opens nothing until
// Start. The prototype made here is the one FindPrototype hands out, and each login's admin object
// is created from it.
IslandServer::IslandServer(const ServerOptions& options, std::FILE* out)
    : options_(options), out_(out), transport_(ConfigFor(options)) {
  transport_.SetBindAddress(options.bind);
  adminPrototype_.SetRoleValues(kRoleOwner, kRoleNoCopy);
  const char byte = 0;
  adminPrototype_.AddComponent("ServerAdmin", &byte, 1);
}

IslandServer::~IslandServer() {
  // The lists go first because their entries hold handles to objects and sessions, which are let
  // go while the object system and context still exist.
  downloads_.clear();
  claims_.clear();
  places_.clear();
  islands_.clear();
  clients_.clear();
  // The listener is cleared only if it is still this server, so one set by someone else in the
  // meantime stays in place. After a failed Start there may be nothing to undo, and the resets
  // below accept null pointers.
  if (context_.StartServerAdminListener() == this) context_.SetStartServerAdminListener(nullptr);
  context_.SetFactoryResolver(nullptr);
  // Objects name their type through the factory's records while they leave
  // their sessions: the objects go first.
  system_.reset();
  // Members are destroyed in reverse order of declaration, and factory_ is declared after system_,
  // so without these explicit resets the factory would go first.
  factory_.reset();
  context_.DetachTransport();
}

// Templates are read before the socket is bound, so a bad folder fails without opening anything. A
// false return leaves system_ and factory_ null.
bool IslandServer::Start() {
  if (!options_.missions.empty()) {
    std::vector<missiondump::MissionTemplate> templates;
    std::string error;
    if (!missiondump::ReadTemplateFolder(options_.missions, templates, &error)) {
      Line("islandserver: %s", error.c_str());
      return false;
    }
    desk_ = std::make_unique<missiondump::MissionDesk>(std::move(templates));
  }
  if (!transport_.Start()) {
    Line("islandserver cannot bind its socket");
    return false;
  }
  context_.AttachTransport(transport_);
  // Ids and sessions of their own for every server on the host (by its
  // port): its own blocks, then the blocks it grants its clients.
  const uint64_t port = transport_.GetLocalMachine()->m_address.port;
  // Each port gets a span of 2^36 ids: the server's own blocks start at its beginning, and those
  // granted to clients start 2^35 higher, in the upper half. The port comes from the started
  // transport, not from the options, and is widened to 64 bits so that the shift keeps its high
  // bits.
  blocks_ = LocalIdBlockSource(LocalIdBlockSource::kFirstBase + (port << 36));
  nextGrant_ = LocalIdBlockSource::kFirstBase + (port << 36) + (1ull << 35);
  // The low 32 bits are the counter that NewSessionId raises before use. For port 5000 (0x1388)
  // this value is 0x5100138800000000, and the first session id given out is 0x5100138800000001.
  nextSession_ = (static_cast<uint64_t>(0x51) << 56) | (port << 32);
  context_.GetIdProvider().SetBlockSource(&blocks_);
  context_.GetIdProvider().SetGranter(this);
  context_.SetStartServerAdminListener(this);
  // The system must exist before the factory, which is built on a reference to it, and the factory
  // must exist before the context can resolve through it.
  system_ = std::make_unique<GameObjectSystem>(context_);
  system_->SetGlobalFinder(&global_);
  factory_ = std::make_unique<ObjectFactory>(*system_, static_cast<IPrototypeSource*>(this));
  context_.SetFactoryResolver(factory_.get());
  // The class has several interface bases, so the cast settles which base's address is registered
  // under this interface id.
  global_.Register(InterfaceIdFor<IServerAdminListener>(), static_cast<IServerAdminListener*>(this));
  Line("islandserver listening on %s", AddressText().Text());
  // The missions the commander already holds run from the start (after
  // the first line, which names the address): the client's mission objects
  // learn them by their queries.
  if (desk_ != nullptr && options_.store != nullptr) {
    for (const std::string& held : options_.store->PlayingCommanderMissions()) {
      std::string error;
      // A mission that cannot be restored costs a line, not the start: the loop goes on and Start
      // still answers true.
      if (desk_->Restore(held, Now(), &error)) {
        Line("mission held %s restored", held.c_str());
      } else {
        Line("mission held %s not restored: %s", held.c_str(), error.c_str());
      }
    }
  }
  return true;
}

oStringA IslandServer::AddressText() const { return transport_.GetLocalMachine()->m_address.ToString(); }

std::string IslandServer::NameOf(const oNet2::MachineHandle& machine) const {
  return machine.GetAddress().ToString().Text();
}

// ServerAdmin is the one prototype known here; other names answer null. The pointer is to a
// member, so it stays valid as long as the server.
const ObjectPrototype* IslandServer::FindPrototype(const oStringA& name) {
  return name == adminPrototype_.Name() ? &adminPrototype_ : nullptr;
}

// Answers the base from before the step, so successive grants lie kBlockSize apart and do not
// overlap. Nothing is taken back when a client leaves.
uint64_t IslandServer::GrantBlockTo(const oNet2::MachineHandle& requester) {
  const uint64_t base = nextGrant_;
  nextGrant_ += IDProvider::kBlockSize;
  Line("granted ids %016" PRIx64 " to %s", base, NameOf(requester).c_str());
  return base;
}

uint64_t IslandServer::NewSessionId() { return ++nextSession_; }

// The flush after each line lets a program reading the output through a pipe see it at once. The
// header's format attribute has the compiler check the arguments against the format.
void IslandServer::Line(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(out_, format, arguments);
  va_end(arguments);
  std::fputc('\n', out_);
  std::fflush(out_);
}

// The owner is the third machine that the login set on the admin's handle. Without a record the
// answer is an empty handle.
oNet2::MachineHandle IslandServer::OwnerOf(ServerAdmin& admin) const {
  const GameObjectHandle handle = admin.GetOwnerHandle();
  return handle.Record() != nullptr ? handle.Record()->GetThirdMachine() : oNet2::MachineHandle();
}

ServerAdmin* IslandServer::AdminOf(const Client& client) const { return AdminOf(client.admin); }

void IslandServer::Frame(float seconds) {
  transport_.Update(seconds);
  context_.Update(seconds);
  // Frame may be called before Start has succeeded, when there is no object system yet.
  if (system_ != nullptr) system_->RunPass(seconds);
  // Client resources go one chunk a frame, in order.
  for (auto it = downloads_.begin(); it != downloads_.end();) {
    // The admin is looked up again from its handle each frame, because its object may have gone
    // since the request; the download is then dropped.
    GameObject* object = GameObject::FromHandle(it->admin);
    auto* admin =
        object != nullptr ? static_cast<ServerAdmin*>(object->QueryInterface(InterfaceIdFor<ServerAdmin>())) : nullptr;
    ClientResourceServer::Info info;
    ClientResourceServer::Chunk chunk;
    if (admin == nullptr) {
      it = downloads_.erase(it);
      continue;
    }
    // Each download takes one step a frame: the info if one is due, else the next chunk, else
    // removal. With an info and three chunks, frames 1 to 4 send and frame 5 erases. Several
    // downloads advance side by side, each by its own step.
    if (it->server->TakeInfo(&info)) {
      admin->SendClientResourceInfo(info.name, info.digest, info.size);
      ++it;
      continue;
    }
    if (it->server->NextChunk(&chunk)) {
      admin->SendClientResourceChunk(chunk.name, chunk.offset, chunk.data);
      ++it;
      continue;
    }
    // erase answers the following element, so this path and the one for a lost admin must not
    // advance the iterator as well.
    it = downloads_.erase(it);
  }
}

// --- Logins -------------------------------------------------------------------------------

void IslandServer::OnStartServerAdmin(const oNet2::MachineHandle& sender, const oStringA& machineId,
                                      const oStringA& machineToken, const oStringA& authToken, bool rescue) {
  if (machineId.IsEmpty() || machineToken.IsEmpty() || authToken.IsEmpty()) {
    Line("login refused from %s: empty credentials", NameOf(sender).c_str());
    return;
  }
  // A machine that is already logged in is sent its existing session id again. Making a second
  // client here would leave it with two admins and have commands reach it twice.
  for (const Client& client : clients_) {
    if (client.machine == sender) {
      Line("login again from %s", NameOf(sender).c_str());
      SendServerAdminStart(context_, sender, client.session.GetId(), rescue);
      return;
    }
  }
  // Checked before any session is made, so this refusal leaves nothing behind.
  if (!context_.GetIdProvider().CanAllocate()) {
    Line("login from %s: no object id to give its server admin", NameOf(sender).c_str());
    return;
  }
  Client client;
  client.machine = sender;
  client.session = context_.FindOrCreateSession(NewSessionId(), oStringA("Server (unspecified)"));
  client.session.JoinLocalMachine();
  client.session.AddMachine(sender);
  client.admin = factory_->CreateFromPrototype(adminPrototype_, false, GameObjectHandle());
  GameObject* object = GameObject::FromHandle(client.admin);
  if (object == nullptr) {
    Line("login from %s: the server admin could not be made", NameOf(sender).c_str());
    return;
  }
  // OwnerOf reads this machine back, so it is set before the object goes live and before any
  // request can come in through it.
  client.admin.SetThirdMachine(sender);
  client.session.AddObject(client.admin);
  object->GoLive();
  // Sent only after the session holds both machines and the live admin, since the message names
  // that session to the client.
  SendServerAdminStart(context_, sender, client.session.GetId(), rescue);
  Line("login from %s (%s%s): session %016" PRIx64 ", admin %016" PRIx64, NameOf(sender).c_str(), machineId.Text(),
       rescue ? ", rescue" : "", client.session.GetId(), client.admin.GetId());
  clients_.push_back(std::move(client));
}

// --- The admin listener ------------------------------------------------------------------------

void IslandServer::RenewSessions(Island& island) {
  // Assigning replaces the handles in the island, while islands_ also keeps one to each session
  // made here, old ones included, until the destructor clears it.
  island.island = context_.FindOrCreateSession(NewSessionId(), oStringA("Island"));
  island.wake = context_.FindOrCreateSession(NewSessionId(), oStringA("Wake"));
  island.island.JoinLocalMachine();
  island.wake.JoinLocalMachine();
  for (const oNet2::MachineHandle& owner : island.owners) {
    island.island.AddMachine(owner);
    island.wake.AddMachine(owner);
  }
  islands_.push_back(island.island);
  islands_.push_back(island.wake);
}

// Lists this server first, then the island's other claimants without the receiver. With owners A,
// B and C, the client B is told of the server, A and C.
void IslandServer::SendClaimed(ServerAdmin& admin, const Claim& claim) {
  const Island& island = places_[claim.island];
  const oNet2::MachineHandle owner = OwnerOf(admin);
  std::vector<oNet2::MachineHandle> machines = {transport_.GetLocalMachine()};
  for (const oNet2::MachineHandle& other : island.owners) {
    if (other != owner) machines.push_back(other);
  }
  admin.SendIslandClaimed(claim.entry, island.island.GetId(), island.wake.GetId(), machines, 0, 0xFFFFFFFFu,
                          oStringA("claimed"));
}

void IslandServer::ClaimIsland(ServerAdmin& admin, uint32_t entry, const DoubleTransform&, const IslandClaimInfo& info,
                               const PreallocationRecord&) {
  const oNet2::MachineHandle owner = OwnerOf(admin);
  size_t index = places_.size();
  // A zero key is never matched, so such a claim gets an island of its own each time. If A and
  // then B claim key 42, A creates the island and B joins it at the same index; a claim with key 0
  // then makes another island.
  for (size_t i = 0; i < places_.size() && info.h != 0; ++i) {
    if (places_[i].place == info.h) index = i;
  }
  if (index == places_.size()) {
    places_.push_back(Island());
    places_.back().place = info.h;
    places_.back().owners.push_back(owner);
    RenewSessions(places_.back());
  } else {
    Island& island = places_[index];
    // Two claims by one machine on the same island must not list it twice, or the other claimants
    // would be told of it twice.
    if (std::find(island.owners.begin(), island.owners.end(), owner) == island.owners.end()) {
      island.owners.push_back(owner);
      island.island.AddMachine(owner);
      island.wake.AddMachine(owner);
    }
  }
  Claim* claim = nullptr;
  // A claim is known by its admin and entry together, as two clients may use the same entry
  // number. Claiming an entry again moves the existing claim to the island found above.
  for (Claim& held : claims_) {
    if (held.admin == admin.GetOwnerHandle() && held.entry == entry) claim = &held;
  }
  if (claim == nullptr) {
    claims_.push_back(Claim());
    // The pointer is taken after push_back, which may move the vector's elements.
    claim = &claims_.back();
    claim->admin = admin.GetOwnerHandle();
    claim->entry = entry;
  }
  claim->island = index;
  SendClaimed(admin, *claim);
  Line("claim %u from %s: island %016" PRIx64 ", wake %016" PRIx64, entry, NameOf(owner).c_str(),
       places_[index].island.GetId(), places_[index].wake.GetId());
}

void IslandServer::UpdateIsland(ServerAdmin& admin, uint32_t entry, const DoubleTransform& placement, float, float) {
  Line("position %u from %s: %.3f %.3f %.3f", entry, NameOf(OwnerOf(admin)).c_str(), placement.matrix.rows[3][0],
       placement.matrix.rows[3][1], placement.matrix.rows[3][2]);
}

// Removes the claim alone. The island keeps its place in the list, which keeps the indexes held by
// other claims valid, and its sessions and owners stay as they are. An unknown entry changes
// nothing but is still printed.
void IslandServer::ReleaseIsland(ServerAdmin& admin, uint32_t entry) {
  for (auto it = claims_.begin(); it != claims_.end(); ++it) {
    if (it->admin == admin.GetOwnerHandle() && it->entry == entry) {
      claims_.erase(it);
      break;
    }
  }
  Line("release %u", entry);
}

// Null when the handle's object is gone or does not offer the ServerAdmin interface, so callers
// test the result before sending.
ServerAdmin* IslandServer::AdminOf(const GameObjectHandle& handle) const {
  GameObject* object = GameObject::FromHandle(handle);
  return object != nullptr ? static_cast<ServerAdmin*>(object->QueryInterface(InterfaceIdFor<ServerAdmin>())) : nullptr;
}

void IslandServer::ClaimIslands(ServerAdmin& admin, const oNet2::MachineHandle& from,
                                const std::vector<uint32_t>& entries, const std::vector<IslandClaimInfo>& infos,
                                const std::vector<IslandClaimObject>&) {
  Line("claims moved from %s: %zu", NameOf(from).c_str(), entries.size());
  // The two lists may differ in length: with 3 entries and 2 infos, the third entry is claimed
  // with a default info. The start result follows once each entry has had its own answer.
  for (size_t i = 0; i < entries.size(); ++i) {
    ClaimIsland(admin, entries[i], DoubleTransform(), i < infos.size() ? infos[i] : IslandClaimInfo(),
                PreallocationRecord());
  }
  admin.SendAdminStartResult(1);
}

void IslandServer::RequestPreallocation(ServerAdmin& admin, uint32_t request, uint32_t amount, uint64_t group,
                                        const oStringA& subgroup, const std::vector<uint32_t>&, uint32_t, uint32_t,
                                        bool) {
  // The request is answered even when no id can be allocated, with id 0. The amount, group and
  // subgroup are only printed.
  const uint64_t id = context_.GetIdProvider().CanAllocate() ? context_.GetIdProvider().AllocateId() : 0;
  admin.SendResourceAllocated(request, id, 0);
  Line("preallocation %u from %s: %u of '%s' for %016" PRIx64 ", id %016" PRIx64, request,
       NameOf(OwnerOf(admin)).c_str(), amount, subgroup.Text() != nullptr ? subgroup.Text() : "", group, id);
}

void IslandServer::WatchResource(ServerAdmin& admin, uint32_t request, uint64_t id) {
  admin.SendResourceAllocated(request, id, 0);
}

void IslandServer::RequestNamedResource(ServerAdmin& admin, uint32_t request, uint32_t, uint64_t, const oStringA&) {
  admin.SendResourceData(request, {});
}

void IslandServer::RequestMachineResource(ServerAdmin& admin, uint32_t request, const oNet2::MachineHandle&) {
  admin.SendAdminQueryResult(request, 0, oStringA(), oStringA(), 0, {});
}

void IslandServer::RequestMissionList(ServerAdmin& admin, uint32_t request, uint64_t, uint64_t, uint64_t) {
  if (desk_ == nullptr) {
    admin.SendMissionListResult(request, EmptyArray());
    return;
  }
  // The offers are copied once, so the printed count and the list sent agree.
  const std::vector<MissionOffer> offers = desk_->Offers();
  Line("%s", missiondump::ListLine(request, offers.size()).c_str());
  admin.SendMissionListResult(
      request, RawOf([&](oBitStream& out) { RemoteArgument<std::vector<MissionOffer>>::Write(out, offers); }));
}

void IslandServer::RequestMissionAccept(ServerAdmin& admin, uint32_t request, const MissionItemRecord& offer,
                                        const std::vector<oStringA>& names) {
  if (desk_ == nullptr) {
    admin.SendMissionAcceptResult(request, EmptyArray());
    return;
  }
  const missiondump::DeskAccept answer = desk_->Accept(offer, names, Now());
  Line("%s", missiondump::AcceptLine(offer.name, answer).c_str());
  // The order of these writes is the layout of the answer, so a field moved here must move in the
  // reader too. A refused offer is sent in the same form, with accepted false.
  admin.SendMissionAcceptResult(request, RawOf([&](oBitStream& out) {
                                  RemoteArgument<std::vector<NamedItemList>>::Write(out, answer.objects);
                                  out.WriteBool(answer.accepted);
                                  RemoteArgument<uint64_t>::Write(out, answer.missionId);
                                  RemoteArgument<oStringA>::Write(out, oStringA(answer.text.c_str()));
                                  RemoteArgument<uint32_t>::Write(out, answer.cargoCount);
                                }));
}

void IslandServer::RequestMissionAccept2(ServerAdmin& admin, uint32_t request, const MissionItemRecord& element,
                                         const std::vector<oStringA>&) {
  if (desk_ == nullptr) return;
  // The report is kept modifiable because the credit balance is filled in below, after the desk
  // has answered.
  missiondump::DeskReport answer = desk_->Report(element, Now());
  using Kind = missiondump::DeskReport::Kind;
  switch (answer.kind) {
    case Kind::kUnknown:
      Line("%s", missiondump::ReportLine(element, answer).c_str());
      admin.SendMissionProgressionFailed(request, oStringA("unknown mission element"));
      return;
    case Kind::kRefused:
      Line("%s", missiondump::ReportLine(element, answer).c_str());
      admin.SendMissionProgressionFailed(request, oStringA(answer.reason.c_str()));
      return;
    case Kind::kUpdate: {
      // Paid before the line is printed and the effects are turned into a record, so that both
      // carry the resulting balance.
      answer.effects.credits = PayCredits(answer.effects.creditChange);
      Line("%s", missiondump::ReportLine(element, answer).c_str());
      const ItemRecordA effects = ItemRecordOfEffects(answer.effects);
      admin.SendMissionProgressionResult(request, RawOf([&](oBitStream& out) {
                                           RemoteArgument<std::vector<NamedItemList>>::Write(out, answer.objects);
                                           RemoteArgument<ItemRecordA>::Write(out, effects);
                                         }));
      return;
    }
    case Kind::kFinal: {
      answer.effects.credits = PayCredits(answer.effects.creditChange);
      // An ended mission is held no more: a restart must not run it again.
      if (options_.store != nullptr) options_.store->DropPlayingCommanderMission(answer.mission);
      Line("%s", missiondump::ReportLine(element, answer).c_str());
      admin.SendMissionProgressionUpdate(request, ItemRecordOfEffects(answer.effects), RawOf([&](oBitStream& out) {
                                           RemoteArgument<std::vector<MissionReplyEntry>>::Write(out, answer.replies);
                                         }));
      return;
    }
  }
}

void IslandServer::RequestMissionObjectQuery(ServerAdmin& admin, uint32_t request, const oStringA& name) {
  if (desk_ == nullptr) {
    admin.SendMissionObjectQueryResult(request, EmptyArray());
    return;
  }
  const std::vector<IdItemList> lists = desk_->Query(name);
  Line("%s", missiondump::QueryLine(name, lists).c_str());
  admin.SendMissionObjectQueryResult(
      request, RawOf([&](oBitStream& out) { RemoteArgument<std::vector<IdItemList>>::Write(out, lists); }));
}

void IslandServer::InformMissionWebDatabaseStable(ServerAdmin&) { Line("InformMissionWebDatabaseStable"); }

// The desk's restore, accept and report calls all take their time from here, so deadlines are
// measured on one clock. A clock in the options replaces unix time for them together.
uint64_t IslandServer::Now() const {
  if (options_.clock) return options_.clock();
  return static_cast<uint64_t>(std::time(nullptr));
}

// With a commander holding 1000 credits, a change of 500 answers 1500; without a store it answers
// 500.
int64_t IslandServer::PayCredits(int64_t change) {
  return options_.store != nullptr ? options_.store->CreditPlayingCommander(change) : change;
}

void IslandServer::RequestClientResource(ServerAdmin& admin, const oStringA& platform, const oStringA& name,
                                         bool digest, bool content) {
  if (options_.data.empty()) return;
  Download download;
  download.admin = admin.GetOwnerHandle();
  download.server = std::make_unique<ClientResourceServer>();
  oStringA root(options_.data.c_str());
  // The root is handed on ending in a slash: "data" becomes "data/", and "data/" is left alone.
  // The emptiness test keeps Length() - 1 from wrapping below zero.
  if (!root.IsEmpty() && root.Text()[root.Length() - 1] != '/') root = root + oStringA("/");
  // A download is queued only if Begin accepts it; otherwise it ends with this call and nothing is
  // sent to the client.
  if (download.server->Begin(root, platform, name, digest, content)) downloads_.push_back(std::move(download));
}

void IslandServer::HealthReport(ServerAdmin& admin, const oStringA& text) {
  Line("health report from %s: %s", NameOf(OwnerOf(admin)).c_str(), text.Text());
}

void IslandServer::SetPrimaryLink(ServerAdmin& admin, bool primary) {
  Line("%s serves as %s", NameOf(OwnerOf(admin)).c_str(), primary ? "primary" : "secondary");
}

void IslandServer::OwnerValuesReceived(ServerAdmin& admin) {
  const ServerAdminPublisher& values = admin.Published();
  Line("values from %s: health %.1f clockRate %.9g clockOffset %.9g list %u", NameOf(OwnerOf(admin)).c_str(),
       static_cast<double>(values.health), values.clockRate, values.clockOffset, values.publishedList.Count());
}

// --- Commands ------------------------------------------------------------------------------------

bool IslandServer::Command(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  // An empty line does nothing and keeps the program running; only "quit" answers false, and
  // mistakes print a line and answer true.
  if (command.empty()) return true;
  if (command == "quit") return false;
  if (command == "commanders") {
    if (options_.store == nullptr) {
      Line("commanders: no store");
      return true;
    }
    const standin_store::StoreData data = options_.store->Snapshot();
    for (const standin_store::StoredCommander& commander : data.commanders) {
      // The casts make the integer arguments match %llu and %lld on platforms where the 64-bit
      // types are plain long.
      Line("commander %llu credits %lld debt %lld alive %d save %zu digits name %s",
           static_cast<unsigned long long>(commander.id), static_cast<long long>(commander.credits),
           static_cast<long long>(commander.debt), commander.alive ? 1 : 0, commander.save.size(),
           commander.name.c_str());
    }
    Line("commanders end");
    return true;
  }
  if (command == "migrate") {
    std::string to, reason;
    // Reads word by word, so the reason is a single word: from "planned restart" only "planned" is
    // sent.
    words >> to >> reason;
    oNet2::Address address;
    if (!ParseEndpoint(to, address) || reason.empty()) {
      Line("migrate: usage migrate <a.b.c.d:port> <reason>");
      return true;
    }
    const std::string xml = MigrateNotice(AddressText().Text(), to, 0, reason);
    uint32_t sent = 0;
    for (const Client& client : clients_) {
      // Clients whose admin no longer resolves are passed over, so the printed count is of
      // messages handed to an admin, not of clients listed.
      if (ServerAdmin* admin = AdminOf(client)) {
        admin->ServerMessage(oStringA(xml.c_str()));
        ++sent;
      }
    }
    Line("migrate sent to %u", sent);
    return true;
  }
  if (command == "message") {
    std::string xml;
    // The rest of the line still begins with the space after the command word. Leading spaces are
    // cut, inner and trailing ones stay, and a line without text sends an empty message.
    std::getline(words, xml);
    const size_t start = xml.find_first_not_of(' ');
    xml = start == std::string::npos ? std::string() : xml.substr(start);
    uint32_t sent = 0;
    for (const Client& client : clients_) {
      if (ServerAdmin* admin = AdminOf(client)) {
        admin->ServerMessage(oStringA(xml.c_str()));
        ++sent;
      }
    }
    Line("message sent to %u", sent);
    return true;
  }
  if (command == "talk") {
    std::string peer;
    uint64_t comms = 0;
    // Without a commsID the number stays 0 and is sent as such, since only the peer is checked.
    words >> peer >> comms;
    oNet2::Address address;
    if (!ParseEndpoint(peer, address)) {
      Line("talk: usage talk <a.b.c.d:port> [commsID]");
      return true;
    }
    const std::string xml = TalkIntroduction(peer, comms);
    uint32_t sent = 0;
    for (const Client& client : clients_) {
      // The peer is not introduced to itself: with three clients of which one is the peer, two get
      // the message.
      if (client.machine.GetAddress() == address) continue;
      if (ServerAdmin* admin = AdminOf(client)) {
        admin->ServerMessage(oStringA(xml.c_str()));
        ++sent;
      }
    }
    Line("talk sent to %u", sent);
    return true;
  }
  if (command == "kick") {
    // Counted before the list is cleared. Claims and islands are left alone, so a later reclaim
    // still walks these claims and skips those whose admin has gone.
    const uint32_t count = static_cast<uint32_t>(clients_.size());
    for (Client& client : clients_) {
      client.admin.Reset();
      client.session.Release();
      client.machine.RequestClose(kKickCode, oStringA("kicked by the island server"));
    }
    clients_.clear();
    Line("kicked %u", count);
    return true;
  }
  if (command == "reclaim") {
    // Islands are renewed in a pass of their own before any claim is answered. Renewing per claim
    // would give two claimants of one island different sessions.
    for (Island& island : places_) RenewSessions(island);
    uint32_t count = 0;
    for (const Claim& claim : claims_) {
      ServerAdmin* admin = AdminOf(claim.admin);
      if (admin == nullptr) continue;
      SendClaimed(*admin, claim);
      Line("reclaim %u from %s: island %016" PRIx64 ", wake %016" PRIx64, claim.entry, NameOf(OwnerOf(*admin)).c_str(),
           places_[claim.island].island.GetId(), places_[claim.island].wake.GetId());
      ++count;
    }
    Line("reclaimed %u", count);
    return true;
  }
  if (command == "clients") {
    for (const Client& client : clients_) Line("client %s", NameOf(client.machine).c_str());
    Line("clients end");
    return true;
  }
  Line("unknown command: %s", command.c_str());
  return true;
}

}  // namespace islandserver
