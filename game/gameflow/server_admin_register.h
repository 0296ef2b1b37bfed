// ServerAdminRegister: the root object's component that knows the client's
// game servers. It keeps one ServerLink per server machine (created on
// demand, shared with its users), which link is the primary one and which
// the rescue one, the ServerAdmin each server registers for its link, the
// islands claimed through a server admin, the handlers of server-pushed
// messages and the network clock's sample sinks.
//
// It takes the server admin's notices (IServerAdminNotices): server
// messages are dispatched by their root element's name, island claims join
// their sessions, clock samples go to every sink.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/net/machine_handle.h"
#include "engine/net/queued_letter.h"
#include "engine/net/transport_types.h"
#include "engine/objects/component_base.h"
#include "engine/replication/id_range_allocator.h"
#include "engine/replication/server_admin_letters.h"
#include "engine/replication/server_admin_records.h"
#include "engine/replication/session.h"
#include "engine/webservices/server_time.h"
#include "game/gameflow/island_claim.h"
#include "game/gameflow/server_admin.h"
#include "game/gameflow/server_admin_missions.h"
#include "game/interfaces/server_messages.h"
#include "src/core/text/string.h"

class ServerAdminRegister;
class XmlElement;

// The link to one server machine.
class ServerLink : public std::enable_shared_from_this<ServerLink> {
 public:
  // Login states.
  static constexpr uint32_t kNotStarted = 0;
  static constexpr uint32_t kLoginSent = 1;
  static constexpr uint32_t kJoined = 2;
  static constexpr uint32_t kAdminRegistered = 3;
  static constexpr uint32_t kFailed = 4;
  static constexpr const char* kCloseReason = "ServerLink::~";

  ServerLink(ServerAdminRegister* owner, const oNet2::MachineHandle& machine);
  // Leaves the link's session, leaves the register's map and closes the
  // machine's link (not the local machine's).
  ~ServerLink();
  ServerLink(const ServerLink&) = delete;
  ServerLink& operator=(const ServerLink&) = delete;

  const oNet2::MachineHandle& Machine() const { return machine_; }
  uint32_t State() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }
  const SessionHandle& Session() const { return session_; }
  void SetSession(const SessionHandle& session) { session_ = session; }
  ServerAdmin* Admin() const { return admin_; }
  void SetAdmin(ServerAdmin* admin) { admin_ = admin; }
  int32_t DisconnectReason() const { return disconnectReason_; }
  void SetDisconnectReason(int32_t reason) { disconnectReason_ = reason; }
  // "%d.%d.%d.%d:%d" of the machine's address.
  oStringA AddressText() const;

  // Sends "StartServerAdmin" with the credentials and the rescue flag once
  // (only from state 0): starts connecting the machine, state 1, keeps the
  // letter and asks for the machine's introduction.
  void SendLogin(const oStringA& machineId, const oStringA& machineToken, const oStringA& authToken, bool rescue);
  // The login state after looking at the pending letter: delivered drops
  // it (state stays 1), lost drops it and fails the login (state 4).
  uint32_t PollLogin();
  const oNet2::LetterRequestHandle& LoginLetter() const { return loginLetter_; }
  // True once the transport disconnected the machine after the link
  // started: the login it holds is spent.
  bool IsSpent() const { return spent_; }

 private:
  friend class ServerAdminRegister;
  // A spent link starts over on its machine: no letter, session, admin or
  // reason; state 0.
  void Restart();
  ServerAdminRegister* owner_;
  oNet2::MachineHandle machine_;
  uint32_t state_ = kNotStarted;
  oNet2::LetterRequestHandle loginLetter_;
  SessionHandle session_;
  ServerAdmin* admin_ = nullptr;
  int32_t disconnectReason_ = 0;
  bool spent_ = false;
};

using ServerLinkRef = std::shared_ptr<ServerLink>;

// The result of a mission request: pending until the server's answer fills
// it (the item records as they arrived, for the mission side to read), or
// failed at once without a server admin.
// The success flag and the reason of a mission accept answer (the rest of
// the call after the request id: the named item lists, the flag, a 64-bit
// value, the reason and a 32-bit value); false when the bits do not hold
// them.
bool ReadMissionAcceptOutcome(const RawArgumentBits& rest, bool* success, oStringA* reason);

struct MissionRequestResult {
  static constexpr uint32_t kPending = 0;
  static constexpr uint32_t kComplete = 1;
  static constexpr uint32_t kFailed = 2;
  uint32_t state = kPending;
  uint32_t requestId = 0;
  RawArgumentBits reply;
  // A progression update's first record and a failed progression's reason.
  ItemRecordA update;
  oStringA reason;
};
using MissionRequestRef = std::shared_ptr<MissionRequestResult>;

// A server resource: a watched resource id or a pre-allocation. Granted
// resources with a server id are watched (re-reported to the server every
// 60 s, 30 s after a server change); a record destroyed while its id is
// not 0 and nothing keeps it cancels the id on the server.
class ResourceRecord {
 public:
  static constexpr uint32_t kFailed = 0;
  static constexpr uint32_t kRequested = 1;
  static constexpr uint32_t kGranted = 2;
  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

  ResourceRecord() = default;
  ~ResourceRecord();
  ResourceRecord(const ResourceRecord&) = delete;
  ResourceRecord& operator=(const ResourceRecord&) = delete;

  uint32_t state = kRequested;
  // Set, the id stays with the server when the record goes.
  bool keep = false;
  float timer = 0.0f;
  uint64_t grantedId = 0;
  uint32_t slot = kNoSlot;
  uint64_t groupId = 0;
  oStringA subgroup;
  uint32_t firstAmount = 0;
  uint32_t secondAmount = 0;
  bool useLocalMachine = false;
  oNet2::MachineHandle machine;

  bool IsWatched() const { return watched_; }

 private:
  friend class ServerAdminRegister;
  ServerAdminRegister* owner_ = nullptr;
  bool watched_ = false;
  bool listed_ = false;
};
using ResourceRecordRef = std::shared_ptr<ResourceRecord>;

// A per-machine resource request: complete once the server's admin query
// answer arrives, or at once as failed (both values -1, empty texts and
// list) without a server admin. A record that goes before its answer
// leaves the register's table and frees its request id.
class MachineResourceRecord {
 public:
  explicit MachineResourceRecord(const oNet2::MachineHandle& target) : machine(target) {}
  ~MachineResourceRecord();
  MachineResourceRecord(const MachineResourceRecord&) = delete;
  MachineResourceRecord& operator=(const MachineResourceRecord&) = delete;

  oNet2::MachineHandle machine;
  bool complete = false;
  uint32_t requestId = 0;
  uint64_t valueA = ~0ull;
  uint32_t valueB = ~0u;
  oStringA textA;
  oStringA textB;
  std::vector<oStringA> list;

 private:
  friend class ServerAdminRegister;
  ServerAdminRegister* owner_ = nullptr;
};
using MachineResourceRef = std::shared_ptr<MachineResourceRecord>;

// A named resource request: complete with the slot records of the
// server's answer; without a server admin it never completes.
struct NamedResourceResult {
  bool complete = false;
  uint32_t requestId = 0;
  std::vector<AllocationSlotRecord> slots;
};
using NamedResourceRef = std::shared_ptr<NamedResourceResult>;

// Whether a pre-allocated slot still fits the player's current choices
// (the location side's answer).
class IPreallocationChoices {
 public:
  static constexpr const char* kInterfaceName = "PreallocationChoices";
  virtual bool IsSlotCompatible(const ResourceRecord& record) const = 0;

 protected:
  ~IPreallocationChoices() = default;
};
using IslandClaimRef = std::shared_ptr<IslandClaim>;

// A server-pushed message's handler, registered under its root element's
// name.
class IServerMessageHandler {
 public:
  // A named registration owns the handler it keeps.
  virtual ~IServerMessageHandler() = default;
  virtual void OnServerMessage(ServerAdmin* context, const XmlElement& root) = 0;
};

// A handler registered under a message name for as long as it lives: it
// keeps the handler it is given and registers itself with the register;
// its end unregisters it (unless a later registration took the name). A
// register that goes first leaves its registrations unregistered.
class NamedRegistration final : public IServerMessageHandler {
 public:
  // An empty name registers nothing.
  NamedRegistration(ServerAdminRegister* owner, const oStringA& name, std::unique_ptr<IServerMessageHandler> handler);
  // A registration that hands messages to a handler it does not own.
  static std::unique_ptr<NamedRegistration> To(ServerAdminRegister* owner, const char* name,
                                               IServerMessageHandler* target);
  ~NamedRegistration();
  NamedRegistration(const NamedRegistration&) = delete;
  NamedRegistration& operator=(const NamedRegistration&) = delete;
  void OnServerMessage(ServerAdmin* context, const XmlElement& root) override;
  const oStringA& Name() const { return name_; }

 private:
  friend class ServerAdminRegister;
  ServerAdminRegister* owner_;
  oStringA name_;
  std::unique_ptr<IServerMessageHandler> handler_;
};

// Told when a server machine joins its link's "Server (unspecified)" session.
class IServerLinkListener {
 public:
  virtual void OnServerMachineJoined(const oNet2::MachineHandle& machine, uint64_t sessionId, uint32_t extra) = 0;

 protected:
  ~IServerLinkListener() = default;
};

// Told of the register's notices: five values whose meaning is the
// sender's.
class IServerAdminRegisterListener {
 public:
  virtual void OnRegisterNotice(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) = 0;

 protected:
  ~IServerAdminRegisterListener() = default;
};

class ServerAdminRegister final : public ComponentBase,
                                  public IServerAdminNotices,
                                  public IServerAdminStartListener,
                                  public IServerMessageNames,
                                  private oNet2::IDisconnectListener {
 public:
  static constexpr const char* kInterfaceName = "ServerAdminRegister";
  static constexpr uint32_t kFactoryKey = 0xA40CDE0A;
  // The telemetry event of a new primary server ("ip=" and its address).
  static constexpr uint32_t kPrimaryServerEvent = 0x178C5D7A;
  static constexpr const char* kNoServerAdmin = "ClaimIsland: no server admin";

  ServerAdminRegister(GameObject* owner, const void* data);
  ~ServerAdminRegister() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // The machine that hands out id blocks becomes the primary link's; the
  // register listens for disconnections on the context's transport and for
  // the servers' "ServerAdminStart" answers, and holds the web login's
  // "loginSuperceded" registration (the login, below the game flow, cannot
  // reach the register): that message ends the web API session.
  void OnAttached() override;
  // A server's answer to a login: the session it names joins the link
  // waiting for that server (OnServerMachineJoined).
  void OnServerAdminStart(const oNet2::MachineHandle& sender, uint64_t sessionId, bool flag) override;

  // --- Links -----------------------------------------------------------------
  ServerLinkRef GetOrCreateLink(const oNet2::MachineHandle& machine);
  ServerLinkRef FindLink(const oNet2::MachineHandle& machine) const;
  void SetLinkWord(uint32_t word) { linkWord_ = word; }
  uint32_t LinkWord() const { return linkWord_; }
  // A server admin announces itself: the link of its authority machine
  // takes it when it has none yet (state 3); null otherwise. The admin of
  // the primary link is told it serves it.
  ServerLinkRef RegisterServerAdmin(ServerAdmin& admin);
  // The same for a given machine (the admin's authority).
  ServerLinkRef RegisterServerAdminFor(const oNet2::MachineHandle& machine, ServerAdmin& admin);
  // A server machine joined: a link waiting for its login (state 1) gets
  // its "Server (unspecified)" session with both machines (state 2).
  void OnServerMachineJoined(const oNet2::MachineHandle& machine, uint64_t sessionId, uint32_t extra);
  void SetLinkListener(IServerLinkListener* listener) { linkListener_ = listener; }
  // A NamedRegistration handing the messages to the function.
  std::unique_ptr<ServerMessageRegistration> RegisterMessage(const char* name, Handler handler) override;

  ServerLinkRef GetPrimaryServerLink() const { return primary_; }
  ServerLinkRef GetRescueServerLink() const { return rescue_; }
  void SetPrimaryServerLink(const ServerLinkRef& link);
  void SetRescueServerLink(const ServerLinkRef& link);
  void SetLinkMode(uint8_t mode) { linkMode_ = mode; }
  uint8_t GetLinkMode() const { return linkMode_; }
  // The primary link's server admin, or null.
  ServerAdmin* GetServerAdmin() const;
  // True when the client lost its primary server.
  bool CheckForDisconnect() const;
  int32_t GetDisconnectReason() const;

  // --- Islands ---------------------------------------------------------------
  // Claims an island through the primary link's server admin; null (and
  // logged) without one, the caller trying again later.
  IslandClaimRef ClaimIsland(const DoubleTransform& placement, const IslandClaimInfo& info,
                             const PreallocationRecord& record);
  // A placeholder claim: no id, no server admin, claimed from the start.
  IslandClaimRef CreateEmptyClaim();
  IslandClaimRef FindClaim(uint32_t id) const;
  std::vector<IslandClaimRef> FindClaimsByObject(uint64_t sessionId) const;
  std::vector<IslandClaimRef> FindClaimsByMachine(const oNet2::MachineHandle& machine) const;

  // --- Messages, values and clock samples ---------------------------------------
  // Parses the text and calls the handler registered under exactly the
  // root element's name.
  void DispatchServerMessage(ServerAdmin* context, const oStringA& xml);
  void RegisterMessageHandler(const oStringA& name, IServerMessageHandler* handler);
  void UnregisterMessageHandler(const oStringA& name);
  // Only while the name is still the handler's.
  void UnregisterMessageHandler(const oStringA& name, IServerMessageHandler* handler);
  void AddTrackedValue(uint32_t value) { trackedValues_.push_back(value); }
  // Removes one occurrence of the value.
  void RemoveTrackedValue(uint32_t value);
  const std::deque<uint32_t>& TrackedValues() const { return trackedValues_; }
  // The listener set: a listener is held once however often it is added
  // (null is never held).
  void AddListener(IServerAdminRegisterListener* listener);
  // True when the listener was held.
  bool RemoveListener(IServerAdminRegisterListener* listener);
  // Tells every held listener. A listener removed during the pass is not
  // told after its removal; one added during it waits for the next pass.
  void NotifyListeners(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
  // The name set (exact, case-sensitive names).
  void AddName(const oStringA& name);
  bool HasName(const oStringA& name) const;
  // True when the name was held.
  bool RemoveName(const oStringA& name);
  void AddClockSampleSink(oWeb::IClockSampleSink* sink);
  void RemoveClockSampleSink(oWeb::IClockSampleSink* sink);
  void DispatchClockSample(const oTime& t0, const oTime& t1, const oTime& t2, const oTime& t3);

  // --- Mission requests ---------------------------------------------------------
  // Each sends its request through the current server admin under a new
  // request id and keeps the result until the answer; without an admin the
  // result fails at once (logged).
  MissionRequestRef CreateMissionListRequest(uint32_t a, uint32_t b, uint64_t c);
  MissionRequestRef CreateMissionAcceptRequest(const MissionItemRecord& item, const std::vector<oStringA>& texts);
  MissionRequestRef CreateMissionAccept2Request(const MissionItemRecord& item, const std::vector<oStringA>& texts);
  MissionRequestRef CreateMissionObjectQueryRequest(const oStringA& text);
  // Requests still waiting for their answer (missions, named and
  // per-machine resources).
  size_t PendingRequestCount() const;
  // The same calls with the mission records read (IMissionServerRequests).
  ServerAdminMissionRequests& MissionRequests() { return missionRequests_; }

  // --- Resources ------------------------------------------------------------------
  // A record of a resource id the server granted: watched while the id is
  // a server id.
  ResourceRecordRef CreateResourceWatch(uint64_t id, uint32_t value);
  // Re-arms a record with an id and value: watched again after the timer.
  void RearmResourceWatch(ResourceRecord& record, uint64_t id, uint32_t value, float timer);
  // A pre-allocation: the recorded one when it matches and still fits, a
  // local slot when local, else a request to the server; failed (state 0)
  // without a server admin or a free local slot.
  ResourceRecordRef RequestPreallocation(uint64_t groupId, const oStringA& subgroup, uint32_t amount,
                                         uint32_t firstBound, uint32_t secondBound, bool useLocalMachine, bool local);
  // A slot that local pre-allocations of the subgroup may use.
  void AddLocalSlot(const oStringA& subgroup, uint32_t slot);
  // The watch pass: counts the watched records' timers down and reports
  // each that runs out to the server again.
  void Update(float dt);
  // Calls the visitor with the index and record of every listed resource.
  void EnumerateResources(const std::function<void(uint32_t, ResourceRecord&)>& visitor);
  // After a server change: every granted server id is watched in 30 s.
  void RestartResourceTimers();
  // The pre-allocation the server granted with an island claim becomes the
  // current record; a claim's answer names its id and slot.
  void BeginResourceRequest(const PreallocationRecord& record) override;
  void RetryResourceRequest(uint64_t id, uint32_t slot);
  const ResourceRecordRef& RecordedPreallocationRecord() const { return recorded_; }
  void ResourceAllocated(uint32_t request, uint64_t grantedId, uint32_t data) override;
  // A resource of the machine, answered by the server's admin query result.
  MachineResourceRef RequestMachineResource(const oNet2::MachineHandle& machine);
  // A named resource (b and c travel as one 64-bit value, b in the low
  // half), answered by the server's resource data.
  NamedResourceRef RequestNamedResource(uint32_t a, uint32_t b, uint32_t c, const oStringA& name);
  void ResourceData(uint32_t request, const std::vector<AllocationSlotRecord>& slots) override;
  void AdminQueryResult(uint32_t request, uint64_t a, const oStringA& b, const oStringA& c, uint32_t e,
                        const std::vector<oStringA>& f) override;

  // --- Admin requests ------------------------------------------------------------
  bool InformMissionWebDatabaseStable();
  void AdminQueryRequestA();
  void AdminQueryRequestB();

  // The server's clock: system time at the last SetServerClock minus the
  // milliseconds it gave (zero until then).
  const oTime& ServerClockBase() const { return serverClockBase_; }

  // IServerAdminNotices.
  void ServerMessage(ServerAdmin& admin, const oStringA& xml) override;
  void IslandClaimed(ServerAdmin& admin, uint32_t island, uint64_t islandSession, uint64_t wakeSession,
                     const std::vector<oNet2::MachineHandle>& machines, uint64_t preallocationId,
                     uint32_t preallocationSlot, const oStringA& text) override;
  void ClockSample(const oNet2::MachineHandle& sender, const oTime& t0, const oTime& t1, const oTime& t2,
                   const oTime& t3) override;
  void SetServerClock(uint64_t milliseconds) override;
  // The object's named frames, for an object known here that is going live
  // or later and offers them; an id not known here makes no record.
  void FrameList(uint64_t objectId, const std::vector<NamedFrame>& frames) override;
  // A machine the server names: the transport connects to it and keeps it
  // (a disconnected machine not yet wanted is marked wanted).
  void KeepMachine(const oNet2::MachineHandle& machine) override { machine.MarkWanted(); }
  void MissionListResult(uint32_t request, const RawArgumentBits& rest) override;
  void MissionAcceptResult(uint32_t request, const RawArgumentBits& rest) override;
  void MissionProgressionResult(uint32_t request, const RawArgumentBits& rest) override;
  void MissionProgressionUpdate(uint32_t request, const ItemRecordA& a, const RawArgumentBits& b) override;
  void MissionProgressionFailed(uint32_t request, const oStringA& reason) override;
  void MissionObjectQueryResult(uint32_t request, const RawArgumentBits& rest) override;

 private:
  friend class ServerLink;
  friend class IslandClaim;
  friend class NamedRegistration;
  void ForgetLink(ServerLink* link);
  void ForgetClaim(IslandClaim* claim);
  friend class ResourceRecord;
  friend class MachineResourceRecord;
  void ForgetMachineResource(MachineResourceRecord* record);
  void Watch(ResourceRecord& record, bool on);
  void List(ResourceRecord& record);
  void ForgetResource(ResourceRecord* record);
  void SendResourceWatch(ResourceRecord& record);
  oNetObjectContext* Context() const;
  // A link's machine was disconnected: the link keeps the code, and a link
  // that had started is spent.
  void MachineDisconnected(uint32_t machineIndex, uint32_t code) override;

  // Links by machine; the map holds the key, not a reference.
  std::unordered_map<const oNet2::Machine*, ServerLink*> links_;
  uint32_t linkWord_ = 0;
  IServerLinkListener* linkListener_ = nullptr;
  ServerLinkRef primary_;
  ServerLinkRef rescue_;
  uint8_t linkMode_ = 0;

  uint32_t nextClaimId_ = 1;
  std::vector<uint32_t> freeClaimIds_;  // a min-heap
  std::map<uint32_t, IslandClaim*> claims_;

  std::unordered_map<std::string, IServerMessageHandler*> handlers_;
  std::deque<uint32_t> trackedValues_;
  std::unordered_set<IServerAdminRegisterListener*> listeners_;
  std::unordered_set<std::string> names_;
  std::unordered_set<oWeb::IClockSampleSink*> sinks_;
  oTime serverClockBase_;
  oNet2::Transport* listening_ = nullptr;
  oNetObjectContext* startListening_ = nullptr;
  std::unique_ptr<NamedRegistration> superseded_;
  std::unordered_set<NamedRegistration*> registrations_;

  using RequestTable = std::unordered_map<uint32_t, MissionRequestRef>;
  MissionRequestRef StartRequest(RequestTable& table, const char* failure,
                                 const std::function<void(ServerAdmin&, uint32_t)>& send);
  // Hands the answer to the waiting result, completes it, removes it and
  // frees its id; an answer nobody waits for is ignored.
  void Answer(RequestTable& table, uint32_t request, const std::function<void(MissionRequestResult&)>& fill);
  IdRangeAllocator requestIds_{0xFFFFFFFFu, 1, 0xFFFFFFFFu};
  RequestTable missionLists_;
  RequestTable missionAccepts_;
  RequestTable missionProgressions_;
  RequestTable missionQueries_;
  ServerAdminMissionRequests missionRequests_{*this};
  std::vector<ResourceRecord*> watched_;
  std::vector<ResourceRecord*> resources_;
  // Requests waiting for ResourceAllocated; a record that goes leaves it.
  std::unordered_map<uint32_t, ResourceRecord*> allocations_;
  ResourceRecordRef recorded_;
  // Per-machine requests waiting for AdminQueryResult; a record that goes
  // leaves it.
  std::unordered_map<uint32_t, MachineResourceRecord*> machineResources_;
  std::unordered_map<uint32_t, NamedResourceRef> namedResources_;
  std::unordered_set<uint64_t> localGroups_;
  std::map<std::string, std::vector<uint32_t>> localSlots_;
  std::map<uint32_t, uint32_t> slotsInUse_;
};
