/*
 * Drives one replicating machine by text commands and frames. Start() binds the socket and
 * attaches the transport to the context, so it comes before the first Command() or Frame().
 * Commands act at once or, for "change", set a counter that later frames work off; Frame() then
 * updates transport, context and object factory in that order. The island session made by the
 * first "join" is shared state: "spawn" adds its objects to it when it exists, and "fork" needs
 * it. Results go out as lines of text through Line().
 */
#include "tools/replpeer/repl_peer.h"

#include <cinttypes>
#include <cstdarg>
#include <sstream>

#include "engine/net/machine.h"
#include "engine/net/stress_test_comms.h"
#include "engine/replication/net_object_record.h"

namespace replpeer {
namespace {

// The next id up is taken by the session that "fork" creates, so the two must stay free of other
// uses.
constexpr uint64_t kIslandId = 0x0000000900000001ull;

// Both ends of the port range are the same, so the configuration names a single port. STUN and
// TURN are switched off, as peers are given by address.
NetworkConfig ConfigFor(const PeerOptions& options) {
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  config.port = options.port;
  config.portMax = options.port;
  return config;
}

// Port 0 is refused because it names no port to connect to.
bool ParseMachine(const std::string& text, oNet2::Address& address) {
  return oNet2::ParseAddress(text.c_str(), address) && address.port != 0;
}

}  // namespace

// Blocks granted to others start 2^40 above this machine's own base, which keeps the two ranges
// far apart: a base of 0x0000000200000000 grants from 0x0000010200000000.
ReplPeer::ReplPeer(const PeerOptions& options, std::FILE* out)
    : options_(options),
      out_(out),
      transport_(ConfigFor(options)),
      blocks_(options.idBase != 0 ? options.idBase : LocalIdBlockSource::kFirstBase),
      nextGrant_((options.idBase != 0 ? options.idBase : LocalIdBlockSource::kFirstBase) + (1ull << 40)) {
  // Captures `this`, so the peer must stay at its address for as long as report_ can be called.
  report_ = [this](const char* what, ObjectId id, uint32_t method, uint64_t hash) {
    Line("%s %016" PRIx64 " %u %016" PRIx64, what, id, method, hash);
  };
  transport_.SetBindAddress(options.bind);
}

ReplPeer::~ReplPeer() {
  island_.Release();
  context_.DetachTransport();
}

bool ReplPeer::Start() {
  if (!transport_.Start()) {
    Line("replpeer cannot bind its socket");
    return false;
  }
  if (options_.loss > 0.0f) transport_.UdpComms().Configure(options_.loss, 0.0f, 0, 0);
  context_.AttachTransport(transport_);
  // Without an id base the provider keeps its default source, and "join" names the other machine
  // as id provider.
  if (options_.idBase != 0) context_.GetIdProvider().SetBlockSource(&blocks_);
  if (options_.provideIds) context_.GetIdProvider().SetGranter(this);
  Line("replpeer listening on %s", transport_.GetLocalMachine()->m_address.ToString().Text());
  return true;
}

// Each call hands out the next block whichever machine asks; blocks are never taken back or reused
// within a run.
uint64_t ReplPeer::GrantBlockTo(const oNet2::MachineHandle&) {
  const uint64_t base = nextGrant_;
  nextGrant_ += IDProvider::kBlockSize;
  return base;
}

// Flushes after each line, so a program reading through a pipe sees it at once rather than when
// the buffer fills.
void ReplPeer::Line(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(out_, format, arguments);
  va_end(arguments);
  std::fputc('\n', out_);
  std::fflush(out_);
}

// Objects step before the updates, so those updates already see the new values. After "change 3"
// the next three frames step, and "changed" is printed in the third, ahead of that frame's
// updates.
void ReplPeer::Frame(float seconds) {
  if (changeFrames_ > 0) {
    for (const auto& object : factory_.Objects()) {
      // Skips objects that another machine has authority over, as well as those not yet live.
      if (object->Handle().HasLocalAuthority() && object->Handle().IsLive()) object->Step();
    }
    if (--changeFrames_ == 0) Line("changed");
  }
  transport_.Update(seconds);
  context_.Update(seconds);
  factory_.Collect();
}

// Each object goes live only after its subsidiaries have. "spawn 2 3" makes 2 objects with 3 parts
// each, taking 8 ids, and reports "spawned 2".
void ReplPeer::Spawn(uint32_t count, uint32_t subsidiaries) {
  IDProvider& ids = context_.GetIdProvider();
  for (uint32_t i = 0; i < count; ++i) {
    // Running out of ids ends the command without a "spawned" line; objects already made stay.
    if (!ids.CanAllocate()) {
      Line("spawn stopped: no object id can be allocated");
      return;
    }
    GameObjectHandle record = context_.FindOrCreateRecord(ids.AllocateId(), false);
    auto* object = static_cast<ReplTest*>(factory_.Create(record));
    record.Record()->InitLocalAuthority();
    const uint32_t number = spawned_++;
    // Ids can also run out here, in which case the object goes live with fewer parts than asked
    // for.
    for (uint32_t s = 0; s < subsidiaries && ids.CanAllocate(); ++s) {
      GameObjectHandle subRecord = context_.FindOrCreateRecord(ids.AllocateId(), false);
      subRecord.SetParent(record);
      auto* sub = static_cast<ReplTest*>(factory_.Create(subRecord));
      sub->FinaliseVariables();
      sub->Set(oStringA::FromFormat("part %u of %u", s, number), 1);
      subRecord.SetGoLiveFlag(true);
      sub->GoLive();
    }
    object->FinaliseVariables();
    object->Set(oStringA::FromFormat("object %u", number), number % 2 == 0 ? 2 : 1);
    // Only the parent is added; its parts are tied to it by SetParent.
    if (island_.IsSet()) island_.AddObject(record);
    record.SetGoLiveFlag(true);
    object->GoLive();
  }
  Line("spawned %u", count);
}

// Local authority is printed as the transport's own address, so it has the same form as a remote
// one.
std::string ReplPeer::AuthorityText(const GameObjectHandle& handle) {
  const oNet2::MachineHandle authority = handle.GetAuthorityMachine();
  if (!authority) return "none";
  if (context_.IsLocal(authority)) return transport_.GetLocalMachine()->m_address.ToString().Text();
  return authority.GetAddress().ToString().Text();
}

// The closing line carries the number of objects listed, so a reader knows where the dump ends and
// can check that it has it all.
void ReplPeer::Dump() {
  uint32_t count = 0;
  for (const GameObjectHandle& handle : context_.CollectRecords()) {
    auto* object = dynamic_cast<ReplTest*>(handle.GetObject());
    if (object == nullptr || object->Dead()) continue;
    ++count;
    Line("obj %016" PRIx64 " %016" PRIx64 " %s %s %016" PRIx64, handle.GetId(), handle.Record()->Parent().GetId(),
         NetObjectRecord::LifeStateName(handle.GetState()), AuthorityText(handle).c_str(), object->Digest());
  }
  Line("dump end %u", count);
}

// Returns false only for "quit". Bad arguments and unknown commands print a line and return true,
// so the caller's loop goes on.
bool ReplPeer::Command(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command.empty()) return true;
  if (command == "quit") return false;
  if (command == "join") {
    // The session is made once; a further "join" only adds another machine. "join" without an
    // address sets up the local side alone.
    if (!island_.IsSet()) {
      island_ = context_.FindOrCreateSession(kIslandId, "Island");
      island_.JoinLocalMachine();
    }
    std::string target;
    if (words >> target) {
      oNet2::Address address;
      if (!ParseMachine(target, address)) {
        Line("join: not an ipv4:port address: %s", target.c_str());
        return true;
      }
      const oNet2::MachineHandle machine = transport_.FindOrCreateMachine(address);
      // Only a peer without its own id base needs a provider, and the first machine joined keeps
      // that role.
      if (options_.idBase == 0 && !context_.GetIdProvider().GetProviderMachine()) {
        context_.SetIdProviderMachine(machine);
      }
      machine.ConnectDirect();
      island_.AddMachine(machine);
    }
    Line("joined");
    return true;
  }
  if (command == "spawn") {
    uint32_t count = 0;
    uint32_t subsidiaries = 0;
    // A missing number leaves its zero, so "spawn 5" makes five objects without subsidiaries.
    words >> count >> subsidiaries;
    Spawn(count, subsidiaries);
    return true;
  }
  if (command == "change") {
    int frames = 0;
    words >> frames;
    // Zero, negative or missing counts stop a running change, and no "changed" line follows.
    changeFrames_ = frames > 0 ? frames : 0;
    Line("changing %d", changeFrames_);
    return true;
  }
  if (command == "call") {
    uint32_t method = 0;
    words >> method;
    uint32_t calls = 0;
    for (const auto& object : factory_.Objects()) {
      // Authority is not checked here, unlike in Frame(), so live objects owned by other machines
      // are called too.
      if (object->Dead() || object->Record()->IsSubsidiary() || !object->Handle().IsLive()) continue;
      object->CallMethod(method);
      ++calls;
    }
    Line("calls %u", calls);
    return true;
  }
  if (command == "fork") {
    std::string idText, target;
    words >> idText >> target;
    oNet2::Address address;
    // The id is read as hexadecimal, the form in which "dump" prints it.
    const GameObjectHandle record = context_.FindRecord(std::strtoull(idText.c_str(), nullptr, 16));
    if (!record.IsSet() || !ParseMachine(target, address) || !island_.IsSet()) {
      Line("fork: no such object or machine");
      return true;
    }
    SessionHandle wake = context_.FindOrCreateSession(kIslandId + 1, "Wake");
    record.ForkToMachine(island_, wake, transport_.FindOrCreateMachine(address));
    Line("forked");
    return true;
  }
  if (command == "leave") {
    if (island_.IsSet()) island_.LeaveLocalMachine();
    Line("left");
    return true;
  }
  if (command == "loss") {
    float loss = 0.0f;
    words >> loss;
    transport_.UdpComms().Configure(loss, 0.0f, 0, 0);
    Line("loss %.2f", static_cast<double>(loss));
    return true;
  }
  if (command == "dump") {
    Dump();
    return true;
  }
  Line("unknown command: %s", command.c_str());
  return true;
}

}  // namespace replpeer
