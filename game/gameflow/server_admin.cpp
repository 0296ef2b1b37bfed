/*
 * Carries administration calls between the owner of a networked object and its authority,
 * publishes the owner's health and clock values, and exchanges clock pings. RegisterVariables
 * builds a table of remote methods, and the senders find their method in it by position, so the
 * numbers at both places must agree. A request to the authority goes out first and, once accepted,
 * is also given to the listener on this machine. The frame pass publishes on the owner, while
 * clock letters wait in pingTo_ and pongs_ until the transport packs a datagram.
 */
#include "game/gameflow/server_admin.h"

#include <cmath>
#include <cstring>

#include "engine/net/letter_request.h"
#include "engine/net/machine.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "engine/replication/replication_stream.h"
#include "game/gameflow/server_admin_register.h"
#include "game/interfaces/client_resource_receiver.h"
#include "game/interfaces/location_notices.h"

// Sends the bit pattern, not the number, so NaN and -0 arrive unchanged too; 1.0f goes out as
// 0x3F800000.
void RemoteArgument<float>::Write(oBitStream& s, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  s.SetPendingWidth(32).WriteUInt32(bits);
}

// Accepts NaN and infinity like other patterns and answers true; range checks are left to the
// receiver, as in ReceiveUpdateIsland.
bool RemoteArgument<float>::Read(oBitStream& s, float& v) {
  const uint32_t bits = s.SetPendingWidth(32).ReadUInt32();
  std::memcpy(&v, &bits, sizeof v);
  return true;
}

// Takes 96 bits, seconds before nanoseconds; Read must take them in the same order.
void RemoteArgument<oTime>::Write(oBitStream& s, const oTime& v) {
  s.SetPendingWidth(64).WriteInt64(v.seconds);
  s.SetPendingWidth(32).WriteInt32(v.nanoseconds);
}

bool RemoteArgument<oTime>::Read(oBitStream& s, oTime& v) {
  const int64_t seconds = s.SetPendingWidth(64).ReadInt64();
  const int32_t nanoseconds = s.SetPendingWidth(32).ReadInt32();
  v.Set(seconds, nanoseconds);
  return true;
}

// Writes the bits without their count, so the reader can tell where they end only by the end of
// the stream.
void RemoteArgument<RawArgumentBits>::Write(oBitStream& s, const RawArgumentBits& v) {
  uint32_t left = v.bits;
  for (uint32_t word : v.words) {
    if (left == 0) break;
    const uint32_t n = left < 32 ? left : 32;
    // For 70 bits the widths are 32, 32 and 6, and the last word is masked with 63 so that stray
    // high bits stay out. A full word skips the mask, since shifting by 32 is undefined.
    s.SetPendingWidth(n).WriteUInt32(n < 32 ? (word & ((1u << n) - 1u)) : word);
    left -= n;
  }
}

// Takes everything left in the stream, so this type can only be the last argument of a method. The
// word count is rounded up: 70 bits give 101 / 32 = 3.
bool RemoteArgument<RawArgumentBits>::Read(oBitStream& s, RawArgumentBits& v) {
  v.words.clear();
  v.bits = s.BitsLeft();
  v.words.reserve((v.bits + 31) / 32);
  for (uint32_t left = v.bits; left > 0;) {
    const uint32_t n = left < 32 ? left : 32;
    v.words.push_back(s.SetPendingWidth(n).ReadUInt32());
    left -= n;
  }
  return true;
}

// Answers true when the values are to be published. The countdown has to go below 0, so a
// remainder of exactly 0 waits one more frame, and the overshoot is dropped at the restart.
bool ServerAdminPublisher::Update(float dt, float currentHealth) {
  countdown -= dt;
  if (countdown >= 0.0f) return false;
  countdown = kInterval;
  // Nothing goes out while health and value are as last published, the clock rate is inside the
  // tolerance and no entry is pending. A rate outside the tolerance therefore publishes at each
  // interval, while a new clock offset alone does not.
  if (currentHealth == health && publishedValue == valueCopy && clockRate >= -kRateTolerance &&
      clockRate <= kRateTolerance && pending.Count() == 0) {
    return false;
  }
  health = currentHealth;
  // The list holds just the entries gathered since the last publication, not a growing history;
  // pending is emptied so that none goes out twice.
  publishedList.Clear();
  for (uint32_t i = 0; i < pending.Count(); ++i) publishedList.Append(pending[i]);
  pending.Clear();
  valueCopy = publishedValue;
  return true;
}

// The comparison with 0 would already stop NaN but lets positive infinity through, so isfinite is
// needed too. Zero is allowed.
bool ValidUpdateIsland(const DoubleTransform& transform, float x, float y) {
  return IsFiniteTransformD(transform) && std::isfinite(x) && std::isfinite(y) && x >= 0.0f && y >= 0.0f;
}

// The first octet sits in the top byte: 224 and above is multicast or reserved and is refused, as
// are address 0 and port 0. Loopback passes.
bool IsUnicastWithPort(const oNet2::Address& address) {
  return address.ipv4 != 0 && (address.ipv4 >> 24) < 224 && address.port != 0;
}

ServerAdmin::ServerAdmin(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// The clock letters' source: written while the transport packs a datagram.
class ServerAdmin::ClockRequest final : public oNet2::LetterRequest {
 public:
  ClockRequest(oNet2::Transport& transport, ServerAdmin& owner) : LetterRequest(transport), owner_(owner) {}
  void WriteLetters(oNet2::Machine& machine, uint32_t, uint32_t, float, float) override {
    ResetForMachine(machine);
    // The times are taken inside this call, when the datagram is packed, so the wait for a
    // datagram does not count as travel time.
    owner_.WriteClockLetters(oNet2::MachineHandle(&machine));
  }

 private:
  ServerAdmin& owner_;
};

const UpdatePass<ServerAdmin, &ServerAdmin::slot_, float, &ServerAdmin::FrameUpdate> ServerAdmin::kPass;

ServerAdmin::~ServerAdmin() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  // Must go while the members it reaches still exist: it keeps a reference to this object, and its
  // WriteLetters uses pingTo_ and pongs_.
  clockRequest_.reset();
  LeaveLink();
}

void ServerAdmin::OnAttached() {
  if (auto* reg = LookupInterface<ServerAdminRegister>()) link_ = reg->RegisterServerAdmin(*this);
  // Only the owner's machine gets the frame pass. Update asks for the role again, which covers a
  // role lost later.
  if (IsOwnerHere()) SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void ServerAdmin::OnDeactivated() {
  LeaveLink();
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

// Called from both OnDeactivated and the destructor; the second call finds link_ empty and does
// nothing.
void ServerAdmin::LeaveLink() {
  if (std::shared_ptr<ServerLink> link = link_.lock()) {
    // Another admin may have taken the link since; its entry must not be cleared by this one
    // leaving.
    if (link->Admin() == this) link->SetAdmin(nullptr);
  }
  link_.reset();
}

void ServerAdmin::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ServerAdmin>(registry, this, clearing);
  RegisterInterface<ProfileBrowser>(registry, this, clearing);
}

// The cast is unchecked: Args must be exactly the types given to AddHandler at the same index, or
// the call runs on the wrong type. Null comes back for an index outside the table, such as before
// RegisterVariables has run.
template <class... Args>
TypedRemoteMethod<Args...>* ServerAdmin::Handler(uint32_t tableIndex) const {
  if (tableIndex >= handlers_.size()) return nullptr;
  return static_cast<TypedRemoteMethod<Args...>*>(handlers_[tableIndex]);
}

// Only meaningful while a remote call is being handled; without a current reader the handle comes
// back empty.
oNet2::MachineHandle ServerAdmin::Sender() const {
  ReplicationReader* reader = CurrentCallReader();
  return reader != nullptr ? reader->SenderHandle() : oNet2::MachineHandle();
}

oTime ServerAdmin::Now() const {
  if (timeSource_) return timeSource_();
  return oTime(true);
}

bool ServerAdmin::IsOwnerHere() const {
  NetObjectRecord* record = GetOwner() != nullptr ? GetOwner()->Record() : nullptr;
  return record != nullptr && (record->GetRole() & kRoleOwner) != 0;
}

namespace {

// Registers one handler; the method is wrapped to the handler's exact type.
template <class... Args, class F>
TypedRemoteMethod<Args...>* AddHandler(MessageDispatcher& d, uint32_t deliveryClass, uint32_t route, F method) {
  return d.AddRemoteHandler<Args...>(deliveryClass, route, std::function<void(const Args&...)>(std::move(method)));
}

}  // namespace

// The order of the add calls is the contract: each call fills the next place in handlers_, counted
// from 0, and the senders below use these numbers with matching argument types. A method put in
// the middle shifts the later ones and breaks their senders. Requests to the authority end at the
// listener and results for the owner at the notices or another receiver interface; the clock and
// profiler methods and the health request stand apart.
void ServerAdmin::RegisterVariables(MessageDispatcher& d) {
  d.AddVariable(&state_.health);
  d.AddVariable(&state_.publishedValue);
  d.AddVariable(&state_.clockRate);
  d.AddVariable(&state_.clockOffset);
  d.AddVariable(&state_.publishedList);
  d.AddVariable(oStringA("ProfileNodeData"), &profile_.current, sizeof(profile_.current));
  d.AddVariable(oStringA("oArray<ProfileNodeData>"), &profile_.nodes, sizeof(profile_.nodes));
  firstMethod_ = d.MethodCount();
  // Registering again starts the table at 0; old pointers would push the new ones to wrong
  // indices.
  handlers_.clear();
  auto add = [&](RemoteMethodHandler* h) { handlers_.push_back(h); };
  // The handlers copy listen and notify by value, since these locals are gone when a call arrives.
  // The listener is fetched at each call, and without one the call is dropped.
  auto listen = [this](auto call) {
    if (IServerAdminListener* l = Listener()) call(*l);
  };
  auto notify = [this](auto call) {
    if (IServerAdminNotices* n = Notices()) call(*n);
  };
  using u32 = uint32_t;
  using u64 = uint64_t;
  using Machine = oNet2::MachineHandle;
  using Strings = std::vector<oStringA>;

  // 0-4
  add(AddHandler<oStringA>(d, 1, kRouteOwner, [=, this](const oStringA& xml) {
    notify([&](IServerAdminNotices& n) { n.ServerMessage(*this, xml); });
  }));
  add(AddHandler<u32, DoubleTransform, IslandClaimInfo, PreallocationRecord>(
      d, 1, kRouteAuthority,
      [=, this](const u32& e, const DoubleTransform& t, const IslandClaimInfo& i, const PreallocationRecord& r) {
        listen([&](IServerAdminListener& l) { l.ClaimIsland(*this, e, t, i, r); });
      }));
  add(AddHandler<u32, u64, u64, std::vector<Machine>, u64, u32, oStringA>(
      d, 0, kRouteOwner,
      [=, this](const u32& island, const u64& session, const u64& wake, const std::vector<Machine>& machines,
                const u64& preId, const u32& preSlot, const oStringA& text) {
        // Only machines with a unicast address and a port are taken.
        std::vector<Machine> taken;
        for (const Machine& m : machines) {
          if (IsUnicastWithPort(m.GetAddress())) taken.push_back(m);
        }
        // Told even when no machine passed the filter; the list is then empty.
        notify([&](IServerAdminNotices& n) {
          n.IslandClaimed(*this, island, session, wake, taken, preId, preSlot, text);
        });
      }));
  // Shares ReceiveUpdateIsland with the local path in UpdateIsland, so both are checked alike.
  add(AddHandler<u32, DoubleTransform, float, float>(
      d, 0, kRouteAuthority, [this](const u32& e, const DoubleTransform& t, const float& x, const float& y) {
        ReceiveUpdateIsland(e, t, x, y);
      }));
  add(AddHandler<u32>(d, 1, kRouteAuthority, [=, this](const u32& e) {
    listen([&](IServerAdminListener& l) { l.ReleaseIsland(*this, e); });
  }));
  // 5-11
  add(AddHandler<oStringA, oStringA, bool, bool>(
      d, 1, kRouteAuthority,
      [=, this](const oStringA& platform, const oStringA& name, const bool& digest, const bool& content) {
        listen([&](IServerAdminListener& l) { l.RequestClientResource(*this, platform, name, digest, content); });
      }));
  add(AddHandler<oStringA, oStringA, u64>(d, 1, kRouteOwner,
                                          [this](const oStringA& name, const oStringA& digest, const u64& size) {
                                            // Looked up on each call, so a receiver may come and
                                            // go; without one the information is dropped.
                                            if (auto* r = LookupInterface<IClientResourceReceiver>())
                                              r->ClientResourceInfo(name, digest, size);
                                          }));
  add(AddHandler<oStringA, u64, oStringA>(d, 1, kRouteOwner,
                                          [this](const oStringA& name, const u64& offset, const oStringA& bytes) {
                                            if (auto* r = LookupInterface<IClientResourceReceiver>())
                                              r->ClientResourceChunk(name, offset, bytes);
                                          }));
  // Adds two methods of one signature: index 8 with next false, index 9 with next true.
  // SendLocationNotice picks by these numbers.
  for (bool next : {false, true}) {
    add(AddHandler<u64, u64, oStringA, oBitField, u32, u32>(
        d, 0, kRouteOwner,
        [this, next](const u64& a, const u64& b, const oStringA& c, const oBitField& bits, const u32& e, const u32& f) {
          auto* r = LookupInterface<ILocationNoticeReceiver>();
          if (r == nullptr) return;
          if (next) {
            r->LocationNoticeNext(a, b, c, bits, e, f);
          } else {
            r->LocationNotice(a, b, c, bits, e, f);
          }
        }));
  }
  add(AddHandler<Machine>(d, 1, kRouteOwner, [=](const Machine& m) {
    // A machine that fails the address test is dropped without a notice.
    if (!IsUnicastWithPort(m.GetAddress())) return;
    notify([&](IServerAdminNotices& n) { n.KeepMachine(m); });
  }));
  add(AddHandler<u64>(d, 1, kRouteOwner,
                      [=](const u64& ms) { notify([&](IServerAdminNotices& n) { n.SetServerClock(ms); }); }));
  // 12-20
  add(AddHandler<u32, u32, u64, oStringA, std::vector<u32>, u32, u32, bool>(
      d, 0, kRouteAuthority,
      [=, this](const u32& a, const u32& b, const u64& c, const oStringA& name, const std::vector<u32>& v, const u32& e,
                const u32& f, const bool& g) {
        listen([&](IServerAdminListener& l) { l.RequestPreallocation(*this, a, b, c, name, v, e, f, g); });
      }));
  add(AddHandler<u32, u64>(d, 0, kRouteAuthority, [=, this](const u32& r, const u64& g) {
    listen([&](IServerAdminListener& l) { l.WatchResource(*this, r, g); });
  }));
  add(AddHandler<u32, u64, u32>(d, 0, kRouteOwner, [=](const u32& r, const u64& g, const u32& v) {
    notify([&](IServerAdminNotices& n) { n.ResourceAllocated(r, g, v); });
  }));
  add(AddHandler<u64>(d, 0, kRouteAuthority, [=, this](const u64& r) {
    listen([&](IServerAdminListener& l) { l.CancelRequest(*this, r); });
  }));
  add(AddHandler<u32, u64, Machine>(d, 0, kRouteAuthority, [=, this](const u32& a, const u64& b, const Machine& m) {
    listen([&](IServerAdminListener& l) { l.RequestValueMachine(*this, a, b, m); });
  }));
  add(AddHandler<u32>(d, 0, kRouteOwner,
                      [=](const u32& r) { notify([&](IServerAdminNotices& n) { n.ResourceCompleted(r); }); }));
  add(AddHandler<u32, u32, u64, oStringA>(
      d, 0, kRouteAuthority, [=, this](const u32& r, const u32& a, const u64& bc, const oStringA& name) {
        listen([&](IServerAdminListener& l) { l.RequestNamedResource(*this, r, a, bc, name); });
      }));
  add(AddHandler<u32, std::vector<AllocationSlotRecord>>(
      d, 0, kRouteOwner, [=](const u32& r, const std::vector<AllocationSlotRecord>& slots) {
        notify([&](IServerAdminNotices& n) { n.ResourceData(r, slots); });
      }));
  add(AddHandler<u32, Machine>(d, 0, kRouteAuthority, [=, this](const u32& r, const Machine& m) {
    listen([&](IServerAdminListener& l) { l.RequestMachineResource(*this, r, m); });
  }));
  // 21-25
  add(AddHandler<u32, u64, oStringA, oStringA, u32, Strings>(
      d, 0, kRouteOwner,
      [=](const u32& r, const u64& a, const oStringA& b, const oStringA& c, const u32& e, const Strings& f) {
        notify([&](IServerAdminNotices& n) { n.AdminQueryResult(r, a, b, c, e, f); });
      }));
  add(AddHandler<>(d, 0, kRouteAuthority,
                   [=, this]() { listen([&](IServerAdminListener& l) { l.AdminQueryRequestA(*this); }); }));
  add(AddHandler<>(d, 0, kRouteAuthority,
                   [=, this]() { listen([&](IServerAdminListener& l) { l.AdminQueryRequestB(*this); }); }));
  add(AddHandler<u64, u64>(d, 0, kRouteAuthority, [=, this](const u64& id, const u64& v) {
    listen([&](IServerAdminListener& l) { l.ObjectRequest(*this, id, v); });
  }));
  add(AddHandler<u64, std::vector<NamedFrame>>(d, 0, kRouteOwner,
                                               [=](const u64& id, const std::vector<NamedFrame>& frames) {
                                                 notify([&](IServerAdminNotices& n) { n.FrameList(id, frames); });
                                               }));
  // 26-36
  add(AddHandler<u32, u64, u64>(d, 0, kRouteAuthority, [=, this](const u32& r, const u64& a, const u64& b) {
    // The result of MissionListValue does not travel: the receiving side asks its own listener for
    // it, so the sender cannot set it.
    listen([&](IServerAdminListener& l) { l.RequestMissionList(*this, r, l.MissionListValue(*this), a, b); });
  }));
  // RawArgumentBits keeps the rest of the message undecoded, so whoever takes the notice must know
  // its layout.
  add(AddHandler<u32, RawArgumentBits>(d, 0, kRouteOwner, [=](const u32& r, const RawArgumentBits& rest) {
    notify([&](IServerAdminNotices& n) { n.MissionListResult(r, rest); });
  }));
  add(AddHandler<u32, MissionItemRecord, Strings>(
      d, 0, kRouteAuthority, [=, this](const u32& r, const MissionItemRecord& item, const Strings& texts) {
        listen([&](IServerAdminListener& l) { l.RequestMissionAccept(*this, r, item, texts); });
      }));
  add(AddHandler<u32, RawArgumentBits>(d, 0, kRouteOwner, [=](const u32& r, const RawArgumentBits& rest) {
    notify([&](IServerAdminNotices& n) { n.MissionAcceptResult(r, rest); });
  }));
  add(AddHandler<u32, MissionItemRecord, Strings>(
      d, 0, kRouteAuthority, [=, this](const u32& r, const MissionItemRecord& item, const Strings& texts) {
        listen([&](IServerAdminListener& l) { l.RequestMissionAccept2(*this, r, item, texts); });
      }));
  add(AddHandler<u32, RawArgumentBits>(d, 0, kRouteOwner, [=](const u32& r, const RawArgumentBits& rest) {
    notify([&](IServerAdminNotices& n) { n.MissionProgressionResult(r, rest); });
  }));
  // ItemRecordA is read first and RawArgumentBits takes what remains, so the two cannot change
  // places.
  add(AddHandler<u32, ItemRecordA, RawArgumentBits>(
      d, 0, kRouteOwner, [=](const u32& r, const ItemRecordA& a, const RawArgumentBits& b) {
        notify([&](IServerAdminNotices& n) { n.MissionProgressionUpdate(r, a, b); });
      }));
  add(AddHandler<u32, oStringA>(d, 0, kRouteOwner, [=](const u32& r, const oStringA& reason) {
    notify([&](IServerAdminNotices& n) { n.MissionProgressionFailed(r, reason); });
  }));
  add(AddHandler<u32, oStringA>(d, 0, kRouteAuthority, [=, this](const u32& r, const oStringA& text) {
    listen([&](IServerAdminListener& l) { l.RequestMissionObjectQuery(*this, r, text); });
  }));
  add(AddHandler<u32, RawArgumentBits>(d, 0, kRouteOwner, [=](const u32& r, const RawArgumentBits& rest) {
    notify([&](IServerAdminNotices& n) { n.MissionObjectQueryResult(r, rest); });
  }));
  add(AddHandler<>(d, 0, kRouteAuthority,
                   [=, this]() { listen([&](IServerAdminListener& l) { l.InformMissionWebDatabaseStable(*this); }); }));
  // 37-38: the clock ping, stamped at arrival and answered straight back.
  add(AddHandler<oTime>(d, 3, kRouteAuthority, [this](const oTime& t0) {
    // Without a reader neither the sender nor the arrival time is known, so there is nothing to
    // answer.
    ReplicationReader* reader = CurrentCallReader();
    if (reader == nullptr) return;
    // At most a few answers wait per machine: a flood of pings is not
    // queued without bound.
    const oNet2::MachineHandle sender = reader->SenderHandle();
    size_t waiting = 0;
    for (const PendingPong& pending : pongs_) waiting += pending.to == sender ? 1 : 0;
    if (waiting >= kMaxPendingPongs) return;
    // t0 is the pinger's own time, sent back untouched; the last field is the arrival here. The
    // third time is added in WriteClockLetters, when the answer is packed.
    pongs_.push_back(PendingPong{sender, t0, reader->Letter().Arrival()});
    ArmClockLetter(sender);
  }));
  add(AddHandler<oTime, oTime, oTime>(d, 3, kRouteOwner, [=, this](const oTime& t0, const oTime& t1, const oTime& t2) {
    ReplicationReader* reader = CurrentCallReader();
    // The four times are: ping packed, ping arrived, answer packed, answer arrived. With 100, 205,
    // 207 and 112 ms, the first and last by this machine's clock, the trip took 12 - 2 = 10 ms
    // without the wait. If there is no reader, Now() stands in for the arrival.
    const oTime t3 = reader != nullptr ? reader->Letter().Arrival() : Now();
    notify([&](IServerAdminNotices& n) { n.ClockSample(Sender(), t0, t1, t2, t3); });
  }));
  // 39-45: profiler commands; their effect is the profiler holder's.
  for (int i = 0; i < 7; ++i) add(AddHandler<>(d, 0, kRouteAuthority, [] {}));
  // 46-51
  add(AddHandler<Machine, std::vector<u32>, std::vector<IslandClaimInfo>, std::vector<IslandClaimObject>>(
      d, 0, kRouteAuthority,
      [=, this](const Machine& m, const std::vector<u32>& e, const std::vector<IslandClaimInfo>& i,
                const std::vector<IslandClaimObject>& o) {
        // The seven empty methods before this one hold indices 39 to 45; without them this would
        // not be 46, where the sender ClaimIslands looks for it.
        listen([&](IServerAdminListener& l) { l.ClaimIslands(*this, m, e, i, o); });
      }));
  add(AddHandler<uint16_t>(d, 0, kRouteOwner, [this](const uint16_t& result) {
    if (IAdminStartSink* sink = LookupInterface<IAdminStartSink>()) sink->OnAdminStart(Sender(), result);
  }));
  add(AddHandler<>(d, 0, kRouteOwner, [this]() {
    oStringA text;
    // Without an owner object or context the report still goes out, with an empty text.
    if (GetOwner() != nullptr && GetOwner()->GetContext() != nullptr) GetOwner()->GetContext()->ComputeHealth(&text);
    // Answers with method 49, registered after this one; the lookup works because it happens when
    // the call arrives. The local listener hears of the report only if the send went through.
    auto* report = Handler<oStringA>(49);
    if (report != nullptr && report->Call(text)) {
      if (IServerAdminListener* l = Listener()) l->HealthReport(*this, text);
    }
  }));
  add(AddHandler<oStringA>(d, 0, kRouteAuthority, [=, this](const oStringA& text) {
    listen([&](IServerAdminListener& l) { l.HealthReport(*this, text); });
  }));
  add(AddHandler<u32>(d, 1, kRouteAuthority,
                      [=, this](const u32& v) { listen([&](IServerAdminListener& l) { l.RequestValue(*this, v); }); }));
  add(AddHandler<bool>(d, 1, kRouteAuthority, [=, this](const bool& v) {
    listen([&](IServerAdminListener& l) { l.SetPrimaryLink(*this, v); });
  }));
}

// Used for calls from the network and for local ones. Values that fail ValidUpdateIsland are
// dropped and at most logged; the sender is not told.
void ServerAdmin::ReceiveUpdateIsland(uint32_t entry, const DoubleTransform& t, float x, float y) {
  IServerAdminListener* listener = Listener();
  if (listener == nullptr) return;
  if (ValidUpdateIsland(t, x, y)) {
    listener->UpdateIsland(*this, entry, t, x, y);
  } else if (ObjectLogEnabled(1)) {
    ObjectLogWrite(1, kInvalidUpdateIsland);
  }
}

// The publisher's first comparison then runs against 100: an owner whose health is 100 and who has
// nothing else to tell publishes nothing.
void ServerAdmin::OnActivated() { state_.health = 100.0f; }

// Marks the five published variables whether they changed or not. valueCopy and pending are not
// registered and stay local, and the profile variables are not marked here.
void ServerAdmin::GatherChangesAsOwner() {
  MessageDispatcher* d = GetNetObjectService();
  if (d == nullptr) return;
  d->MarkChanged(&state_.health);
  d->MarkChanged(&state_.publishedValue);
  d->MarkChanged(&state_.clockRate);
  d->MarkChanged(&state_.clockOffset);
  d->MarkChanged(&state_.publishedList);
}

void ServerAdmin::OnVariablesReceived() {
  if (IServerAdminListener* l = Listener()) l->OwnerValuesReceived(*this);
}

bool ServerAdmin::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

// The health comes from healthSource_ if set, then from the context, and failing both stays at the
// last value, which the publisher sees as unchanged. The owner object is marked dirty only when
// the publisher says that the values are to go out.
void ServerAdmin::Update(float dt) {
  if (!IsOwnerHere()) return;
  float health = state_.health;
  if (healthSource_) {
    health = healthSource_();
  } else if (GetOwner() != nullptr && GetOwner()->GetContext() != nullptr) {
    health = GetOwner()->GetContext()->ComputeHealth(nullptr);
  }
  if (state_.Update(dt, health) && GetOwner() != nullptr) GetOwner()->MarkDirty();
}

namespace {

// Args are deduced from the handler as well as from the values, so a value of another type fails
// to compile instead of being converted silently. A null handler gives false, which covers a
// sender used before registration.
template <class... Args>
bool Send(TypedRemoteMethod<Args...>* handler, const Args&... args) {
  return handler != nullptr && handler->Call(args...);
}

}  // namespace

// The pattern of the request methods below: send first, and stop with false if that fails; then
// give the same arguments to the listener on this machine. A listener here thus does not hear of a
// request that was not sent.
bool ServerAdmin::ClaimIsland(uint32_t entry, const DoubleTransform& t, const IslandClaimInfo& info,
                              const PreallocationRecord& record) {
  if (!Send(Handler<uint32_t, DoubleTransform, IslandClaimInfo, PreallocationRecord>(1), entry, t, info, record)) {
    return false;
  }
  if (IServerAdminListener* l = Listener()) l->ClaimIsland(*this, entry, t, info, record);
  return true;
}

bool ServerAdmin::UpdateIsland(uint32_t entry, const DoubleTransform& t, float x, float y) {
  if (!Send(Handler<uint32_t, DoubleTransform, float, float>(3), entry, t, x, y)) return false;
  // Goes through the checks, not straight to the listener: true from this method means sent, not
  // that the values were accepted.
  ReceiveUpdateIsland(entry, t, x, y);
  return true;
}

bool ServerAdmin::ReleaseIsland(uint32_t entry) {
  if (!Send(Handler<uint32_t>(4), entry)) return false;
  if (IServerAdminListener* l = Listener()) l->ReleaseIsland(*this, entry);
  return true;
}

bool ServerAdmin::RequestPreallocation(uint32_t a, uint32_t b, uint64_t c, const oStringA& name,
                                       const std::vector<uint32_t>& v, uint32_t d, uint32_t e, bool f) {
  if (!Send(Handler<uint32_t, uint32_t, uint64_t, oStringA, std::vector<uint32_t>, uint32_t, uint32_t, bool>(12), a, b,
            c, name, v, d, e, f)) {
    return false;
  }
  if (IServerAdminListener* l = Listener()) l->RequestPreallocation(*this, a, b, c, name, v, d, e, f);
  return true;
}

bool ServerAdmin::WatchResource(uint32_t request, uint64_t group) {
  if (!Send(Handler<uint32_t, uint64_t>(13), request, group)) return false;
  if (IServerAdminListener* l = Listener()) l->WatchResource(*this, request, group);
  return true;
}

bool ServerAdmin::CancelRequest(uint64_t request) {
  if (!Send(Handler<uint64_t>(15), request)) return false;
  if (IServerAdminListener* l = Listener()) l->CancelRequest(*this, request);
  return true;
}

bool ServerAdmin::RequestNamedResource(uint32_t request, uint32_t a, uint64_t bc, const oStringA& name) {
  if (!Send(Handler<uint32_t, uint32_t, uint64_t, oStringA>(18), request, a, bc, name)) return false;
  if (IServerAdminListener* l = Listener()) l->RequestNamedResource(*this, request, a, bc, name);
  return true;
}

bool ServerAdmin::RequestMachineResource(uint32_t request, const oNet2::MachineHandle& machine) {
  if (!Send(Handler<uint32_t, oNet2::MachineHandle>(20), request, machine)) return false;
  if (IServerAdminListener* l = Listener()) l->RequestMachineResource(*this, request, machine);
  return true;
}

// Methods 22 and 23 have the same empty signature, so a swapped index would compile and run the
// other query.
bool ServerAdmin::AdminQueryRequestA() {
  if (!Send(Handler<>(22))) return false;
  if (IServerAdminListener* l = Listener()) l->AdminQueryRequestA(*this);
  return true;
}

bool ServerAdmin::AdminQueryRequestB() {
  if (!Send(Handler<>(23))) return false;
  if (IServerAdminListener* l = Listener()) l->AdminQueryRequestB(*this);
  return true;
}

bool ServerAdmin::RequestMissionList(uint32_t request, uint64_t a, uint64_t b) {
  if (!Send(Handler<uint32_t, uint64_t, uint64_t>(26), request, a, b)) return false;
  // The value is asked from the listener here, as the handler of method 26 does on its side.
  if (IServerAdminListener* l = Listener()) l->RequestMissionList(*this, request, l->MissionListValue(*this), a, b);
  return true;
}

// Method 30 has the same signature; only the index keeps the two accept requests apart.
bool ServerAdmin::RequestMissionAccept(uint32_t request, const MissionItemRecord& item,
                                       const std::vector<oStringA>& texts) {
  if (!Send(Handler<uint32_t, MissionItemRecord, std::vector<oStringA>>(28), request, item, texts)) return false;
  if (IServerAdminListener* l = Listener()) l->RequestMissionAccept(*this, request, item, texts);
  return true;
}

bool ServerAdmin::RequestMissionAccept2(uint32_t request, const MissionItemRecord& item,
                                        const std::vector<oStringA>& texts) {
  if (!Send(Handler<uint32_t, MissionItemRecord, std::vector<oStringA>>(30), request, item, texts)) return false;
  if (IServerAdminListener* l = Listener()) l->RequestMissionAccept2(*this, request, item, texts);
  return true;
}

bool ServerAdmin::RequestMissionObjectQuery(uint32_t request, const oStringA& text) {
  if (!Send(Handler<uint32_t, oStringA>(34), request, text)) return false;
  if (IServerAdminListener* l = Listener()) l->RequestMissionObjectQuery(*this, request, text);
  return true;
}

bool ServerAdmin::InformMissionWebDatabaseStable() {
  if (!Send(Handler<>(36))) return false;
  if (IServerAdminListener* l = Listener()) l->InformMissionWebDatabaseStable(*this);
  return true;
}

bool ServerAdmin::ClaimIslands(const oNet2::MachineHandle& machine, const std::vector<uint32_t>& entries,
                               const std::vector<IslandClaimInfo>& infos,
                               const std::vector<IslandClaimObject>& objects) {
  if (!Send(Handler<oNet2::MachineHandle, std::vector<uint32_t>, std::vector<IslandClaimInfo>,
                    std::vector<IslandClaimObject>>(46),
            machine, entries, infos, objects)) {
    return false;
  }
  if (IServerAdminListener* l = Listener()) l->ClaimIslands(*this, machine, entries, infos, objects);
  return true;
}

bool ServerAdmin::RequestValue(uint32_t value) {
  if (!Send(Handler<uint32_t>(50), value)) return false;
  if (IServerAdminListener* l = Listener()) l->RequestValue(*this, value);
  return true;
}

bool ServerAdmin::SetPrimaryLink(bool primary) {
  if (!Send(Handler<bool>(51), primary)) return false;
  if (IServerAdminListener* l = Listener()) l->SetPrimaryLink(*this, primary);
  return true;
}

bool ServerAdmin::RequestClientResource(const oStringA& platform, const oStringA& name, bool digest, bool content) {
  if (!Send(Handler<oStringA, oStringA, bool, bool>(5), platform, name, digest, content)) return false;
  if (IServerAdminListener* l = Listener()) l->RequestClientResource(*this, platform, name, digest, content);
  return true;
}

bool ServerAdmin::ServerMessage(const oStringA& xml) {
  if (!Send(Handler<oStringA>(0), xml)) return false;
  // Goes to the notices, not the listener, because method 0 is routed to the owner.
  if (IServerAdminNotices* n = Notices()) n->ServerMessage(*this, xml);
  return true;
}

bool ServerAdmin::ObjectRequest(uint64_t objectId, uint64_t value) {
  if (!Send(Handler<uint64_t, uint64_t>(24), objectId, value)) return false;
  if (IServerAdminListener* l = Listener()) l->ObjectRequest(*this, objectId, value);
  return true;
}

// Purely local: nothing is sent, and the notices on this machine alone learn of the record.
void ServerAdmin::RecordPreallocation(const PreallocationRecord& record) {
  if (IServerAdminNotices* n = Notices()) n->BeginResourceRequest(record);
}

// This and the following Send methods only send: false means that no method is registered or its
// Call failed, and nothing on this machine is notified.
bool ServerAdmin::SendIslandClaimed(uint32_t island, uint64_t islandSession, uint64_t wakeSession,
                                    const std::vector<oNet2::MachineHandle>& machines, uint64_t preallocationId,
                                    uint32_t preallocationSlot, const oStringA& text) {
  return Send(Handler<uint32_t, uint64_t, uint64_t, std::vector<oNet2::MachineHandle>, uint64_t, uint32_t, oStringA>(2),
              island, islandSession, wakeSession, machines, preallocationId, preallocationSlot, text);
}

bool ServerAdmin::SendClientResourceInfo(const oStringA& name, const oStringA& digest, uint64_t size) {
  return Send(Handler<oStringA, oStringA, uint64_t>(6), name, digest, size);
}

bool ServerAdmin::SendClientResourceChunk(const oStringA& name, uint64_t offset, const oStringA& bytes) {
  return Send(Handler<oStringA, uint64_t, oStringA>(7), name, offset, bytes);
}

bool ServerAdmin::SendLocationNotice(bool next, uint64_t a, uint64_t b, const oStringA& text, const oBitField& bits,
                                     uint32_t e, uint32_t f) {
  return Send(Handler<uint64_t, uint64_t, oStringA, oBitField, uint32_t, uint32_t>(next ? 9 : 8), a, b, text, bits, e,
              f);
}

bool ServerAdmin::SendKeepMachine(const oNet2::MachineHandle& machine) {
  return Send(Handler<oNet2::MachineHandle>(10), machine);
}

bool ServerAdmin::SendServerClock(uint64_t milliseconds) { return Send(Handler<uint64_t>(11), milliseconds); }

bool ServerAdmin::SendResourceAllocated(uint32_t request, uint64_t id, uint32_t data) {
  return Send(Handler<uint32_t, uint64_t, uint32_t>(14), request, id, data);
}

bool ServerAdmin::SendResourceCompleted(uint32_t request) { return Send(Handler<uint32_t>(17), request); }

bool ServerAdmin::SendResourceData(uint32_t request, const std::vector<AllocationSlotRecord>& slots) {
  return Send(Handler<uint32_t, std::vector<AllocationSlotRecord>>(19), request, slots);
}

bool ServerAdmin::SendAdminQueryResult(uint32_t request, uint64_t a, const oStringA& b, const oStringA& c, uint32_t e,
                                       const std::vector<oStringA>& f) {
  return Send(Handler<uint32_t, uint64_t, oStringA, oStringA, uint32_t, std::vector<oStringA>>(21), request, a, b, c, e,
              f);
}

// rest has to come last, since its reader takes the bits that remain.
bool ServerAdmin::SendMissionListResult(uint32_t request, const RawArgumentBits& rest) {
  return Send(Handler<uint32_t, RawArgumentBits>(27), request, rest);
}

bool ServerAdmin::SendMissionAcceptResult(uint32_t request, const RawArgumentBits& rest) {
  return Send(Handler<uint32_t, RawArgumentBits>(29), request, rest);
}

bool ServerAdmin::SendMissionObjectQueryResult(uint32_t request, const RawArgumentBits& rest) {
  return Send(Handler<uint32_t, RawArgumentBits>(35), request, rest);
}

bool ServerAdmin::SendMissionProgressionResult(uint32_t request, const RawArgumentBits& rest) {
  return Send(Handler<uint32_t, RawArgumentBits>(31), request, rest);
}

bool ServerAdmin::SendMissionProgressionUpdate(uint32_t request, const ItemRecordA& effects,
                                               const RawArgumentBits& replies) {
  return Send(Handler<uint32_t, ItemRecordA, RawArgumentBits>(32), request, effects, replies);
}

bool ServerAdmin::SendMissionProgressionFailed(uint32_t request, const oStringA& reason) {
  return Send(Handler<uint32_t, oStringA>(33), request, reason);
}

bool ServerAdmin::SendAdminStartResult(uint16_t result) { return Send(Handler<uint16_t>(47), result); }

// Asks the owner for a report; the answer comes back through method 49 to the listener's
// HealthReport.
bool ServerAdmin::SendRequestHealthReport() { return Send(Handler<>(48)); }

// --- ProfileBrowser ------------------------------------------------------------------------------

bool ServerAdmin::SendProfileCommand(uint32_t tableIndex) { return Send(Handler<>(tableIndex)); }
// The seven commands have no arguments and drop the result of the send, so a failure goes
// unnoticed by the caller. They differ by index alone.
void ServerAdmin::ResetToRoot() { SendProfileCommand(39); }
void ServerAdmin::GoToParent() { SendProfileCommand(41); }
void ServerAdmin::GoToNext() { SendProfileCommand(42); }
void ServerAdmin::GoToFirstChild() { SendProfileCommand(43); }
void ServerAdmin::GoDown() { SendProfileCommand(44); }
void ServerAdmin::CaptureList() { SendProfileCommand(45); }
// Uses index 40, between ResetToRoot and GoToParent; the numbers do not follow the order of these
// lines.
void ServerAdmin::RequestData() { SendProfileCommand(40); }

// Books a place for this machine in a coming datagram; the letters themselves are written when the
// transport asks for them. False means that the transport, the machine or its schedule could not
// be had.
bool ServerAdmin::ArmClockLetter(const oNet2::MachineHandle& machine) {
  oNetObjectContext* context = GetOwner() != nullptr ? GetOwner()->GetContext() : nullptr;
  oNet2::Transport* transport = context != nullptr ? context->GetTransport() : nullptr;
  if (transport == nullptr || !machine) return false;
  // Made once, on the first clock letter, and kept with the transport of that moment.
  if (clockRequest_ == nullptr) clockRequest_ = std::make_unique<ClockRequest>(*transport, *this);
  oNet2::PerMachineSchedule* schedule = clockRequest_->ScheduleFor(*machine.Get());
  if (schedule == nullptr) return false;
  schedule->RaisePending(1.0f);
  return true;
}

void ServerAdmin::WriteClockLetters(const oNet2::MachineHandle& machine) {
  NetObjectRecord* record = GetOwner() != nullptr ? GetOwner()->Record() : nullptr;
  // Below kGoingLive nothing is written, and the ping and answers stay queued for a later call.
  if (record == nullptr || record->LifeState() < NetObjectRecord::kGoingLive) return;
  if (pingTo_ && pingTo_ == machine) {
    // Released before sending, so one StartPing gives one ping even if further datagrams to this
    // machine follow.
    pingTo_.Release();
    if (auto* ping = Handler<oTime>(37)) ping->QueueToAny(machine, Now());
  }
  auto* pong = Handler<oTime, oTime, oTime>(38);
  for (auto it = pongs_.begin(); it != pongs_.end();) {
    // Answers for other machines stay in the list for their own datagrams.
    if (it->to != machine) {
      ++it;
      continue;
    }
    // Now() is read for each answer as it is packed; the time spent waiting in pongs_ lies between
    // t1 and this and can be taken out.
    if (pong != nullptr) pong->QueueToAny(machine, it->t0, it->t1, Now());
    it = pongs_.erase(it);
  }
}

// Only notes the target and books a letter; the time is stamped later. A second call before the
// ping has gone replaces the first, so at most one ping waits.
bool ServerAdmin::StartPing() {
  auto* ping = Handler<oTime>(37);
  if (ping == nullptr) return false;
  const oNet2::MachineHandle authority = ping->GetTargetMachine();
  if (authority.IsNullOrDisconnected()) return false;
  pingTo_ = authority;
  return ArmClockLetter(authority);
}

// Stores only. The values go out with the next publication, which the rate itself brings about
// when it is outside kRateTolerance; within it, something else must change.
bool ServerAdmin::SetClockFit(double rate, double offset) {
  state_.clockRate = rate;
  state_.clockOffset = offset;
  return true;
}
