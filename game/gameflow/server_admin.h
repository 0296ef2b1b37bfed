// ServerAdmin: the main component of the server admin object ("ServerAdmin"),
// one per machine that uses a server island. Its authority is the island's
// server and its owner the machine it serves. Requests from the owner travel
// to the authority (route 8), notices from the authority to the owner (route
// 4), each as one of its 52 remote methods; the method index on the wire is
// the number of handlers that earlier components of the object registered
// plus the table index below.
//
// On the owner, notices go to the server admin register (IServerAdminNotices),
// to the island migration (IAdminStartSink), to the star-data overlay service
// (IClientResourceReceiver: client resources) and to the location module
// (ILocationNoticeReceiver: the two location notices); on the authority, requests
// go to the admin listener (IServerAdminListener), which belongs to the
// island server. A service that is not found drops what it would have been
// given, silently.
//
// The owner publishes its replication health, the fit of its network clock
// and a value and list every 2.5 s, but only when something changed or the
// clock rate lies outside [-0.01, 0.01]. On the owner machine the admin
// joins the frame-update hub when it is attached and leaves it when it is
// deactivated or destroyed; copies elsewhere never join.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/net/address.h"
#include "engine/net/machine_handle.h"
#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/server_admin_records.h"
#include "engine/webservices/server_time.h"
#include "src/core/app/profile_browser.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/platform/time.h"
#include "src/core/text/string.h"

template <>
struct RemoteArgument<float> {
  static constexpr uint32_t kMinimumBits = 32;
  static void Write(oBitStream& s, float v);
  static bool Read(oBitStream& s, float& v);
};

// 64-bit seconds, then 32-bit nanoseconds.
template <>
struct RemoteArgument<oTime> {
  static constexpr uint32_t kMinimumBits = 96;
  static void Write(oBitStream& s, const oTime& v);
  static bool Read(oBitStream& s, oTime& v);
};

// The rest of a call that another subsystem decodes (the item records of
// the mission answers): kept as it arrived and written back bit for bit.
struct RawArgumentBits {
  std::vector<uint32_t> words;
  uint32_t bits = 0;
  bool operator==(const RawArgumentBits& other) const = default;
};
template <>
struct RemoteArgument<RawArgumentBits> {
  static void Write(oBitStream& s, const RawArgumentBits& v);
  static bool Read(oBitStream& s, RawArgumentBits& v);
};

class ServerAdmin;
class ServerLink;

// The island server's side: one operation per request.
class IServerAdminListener {
 public:
  static constexpr const char* kInterfaceName = "ServerAdminListener";
  virtual void ClaimIsland(ServerAdmin&, uint32_t, const DoubleTransform&, const IslandClaimInfo&,
                           const PreallocationRecord&) {}
  virtual void UpdateIsland(ServerAdmin&, uint32_t, const DoubleTransform&, float, float) {}
  virtual void ReleaseIsland(ServerAdmin&, uint32_t) {}
  virtual void RequestPreallocation(ServerAdmin&, uint32_t, uint32_t, uint64_t, const oStringA&,
                                    const std::vector<uint32_t>&, uint32_t, uint32_t, bool) {}
  virtual void WatchResource(ServerAdmin&, uint32_t, uint64_t) {}
  virtual void CancelRequest(ServerAdmin&, uint64_t) {}
  virtual void RequestValueMachine(ServerAdmin&, uint32_t, uint64_t, const oNet2::MachineHandle&) {}
  virtual void RequestNamedResource(ServerAdmin&, uint32_t, uint32_t, uint64_t, const oStringA&) {}
  virtual void RequestMachineResource(ServerAdmin&, uint32_t, const oNet2::MachineHandle&) {}
  virtual void AdminQueryRequestA(ServerAdmin&) {}
  virtual void AdminQueryRequestB(ServerAdmin&) {}
  virtual void ObjectRequest(ServerAdmin&, uint64_t, uint64_t) {}
  // The value put after the request number of a mission list request.
  virtual uint64_t MissionListValue(ServerAdmin&) { return 0; }
  virtual void RequestMissionList(ServerAdmin&, uint32_t, uint64_t, uint64_t, uint64_t) {}
  virtual void RequestMissionAccept(ServerAdmin&, uint32_t, const MissionItemRecord&, const std::vector<oStringA>&) {}
  virtual void RequestMissionAccept2(ServerAdmin&, uint32_t, const MissionItemRecord&, const std::vector<oStringA>&) {}
  virtual void RequestMissionObjectQuery(ServerAdmin&, uint32_t, const oStringA&) {}
  virtual void InformMissionWebDatabaseStable(ServerAdmin&) {}
  virtual void ClaimIslands(ServerAdmin&, const oNet2::MachineHandle&, const std::vector<uint32_t>&,
                            const std::vector<IslandClaimInfo>&, const std::vector<IslandClaimObject>&) {}
  virtual void HealthReport(ServerAdmin&, const oStringA&) {}
  virtual void RequestValue(ServerAdmin&, uint32_t) {}
  virtual void SetPrimaryLink(ServerAdmin&, bool) {}
  virtual void RequestClientResource(ServerAdmin&, const oStringA&, const oStringA&, bool, bool) {}
  // A new set of the owner's values arrived.
  virtual void OwnerValuesReceived(ServerAdmin&) {}

 protected:
  ~IServerAdminListener() = default;
};

// The owner's side: the notices the server admin register takes.
class IServerAdminNotices {
 public:
  static constexpr const char* kInterfaceName = "ServerAdminNotices";
  virtual void ServerMessage(ServerAdmin&, const oStringA&) {}
  virtual void IslandClaimed(ServerAdmin&, uint32_t, uint64_t, uint64_t, const std::vector<oNet2::MachineHandle>&,
                             uint64_t, uint32_t, const oStringA&) {}
  virtual void ResourceAllocated(uint32_t, uint64_t, uint32_t) {}
  virtual void ResourceCompleted(uint32_t) {}
  virtual void ResourceData(uint32_t, const std::vector<AllocationSlotRecord>&) {}
  virtual void AdminQueryResult(uint32_t, uint64_t, const oStringA&, const oStringA&, uint32_t,
                                const std::vector<oStringA>&) {}
  virtual void MissionListResult(uint32_t, const RawArgumentBits&) {}
  virtual void MissionAcceptResult(uint32_t, const RawArgumentBits&) {}
  virtual void MissionProgressionResult(uint32_t, const RawArgumentBits&) {}
  virtual void MissionProgressionUpdate(uint32_t, const ItemRecordA&, const RawArgumentBits&) {}
  virtual void MissionProgressionFailed(uint32_t, const oStringA&) {}
  virtual void MissionObjectQueryResult(uint32_t, const RawArgumentBits&) {}
  virtual void ClockSample(const oNet2::MachineHandle&, const oTime&, const oTime&, const oTime&, const oTime&) {}
  virtual void BeginResourceRequest(const PreallocationRecord&) {}
  virtual void KeepMachine(const oNet2::MachineHandle&) {}
  virtual void SetServerClock(uint64_t) {}
  virtual void FrameList(uint64_t, const std::vector<NamedFrame>&) {}

 protected:
  ~IServerAdminNotices() = default;
};

// The island migration's admin start: the sending machine and the result.
class IAdminStartSink {
 public:
  static constexpr const char* kInterfaceName = "IslandMigrationComponent";
  virtual void OnAdminStart(const oNet2::MachineHandle& sender, uint16_t result) = 0;

 protected:
  ~IAdminStartSink() = default;
};

// The owner's publishing rule, apart from the object: every 2.5 s, publish
// when the health, the value or the list changed, or the clock rate lies
// outside [-0.01, 0.01].
struct ServerAdminPublisher {
  static constexpr float kInterval = 2.5f;
  static constexpr double kRateTolerance = 0.01;

  float health = 0.0f;
  uint32_t publishedValue = 0;
  uint32_t valueCopy = 0;
  double clockRate = 0.0;
  double clockOffset = 0.0;
  oArray<uint32_t> pending;
  oArray<uint32_t> publishedList;
  float countdown = 0.0f;

  // One frame with the current replication health; true when the values
  // were published (the caller marks the object dirty).
  bool Update(float dt, float currentHealth);
};

// True when UpdateIsland's values may be passed on: the transform's used
// values finite, x and y finite and not below 0 (-0.0 passes).
bool ValidUpdateIsland(const DoubleTransform& transform, float x, float y);

// A machine the authority may name: a unicast IPv4 address (not 0, not
// multicast, reserved or broadcast) with a port.
bool IsUnicastWithPort(const oNet2::Address& address);

class ServerAdmin final : public ComponentBase, public oWeb::IServerAdminLink, public ProfileBrowser {
 public:
  static constexpr const char* kInterfaceName = "ServerAdmin";
  static constexpr uint32_t kMethodCount = 52;
  static constexpr const char* kInvalidUpdateIsland = "Invalid parameters received in UpdateIsland";
  // Pongs that may wait for their letter, per machine.
  static constexpr size_t kMaxPendingPongs = 8;

  ServerAdmin(GameObject* owner, const void* data);
  ~ServerAdmin() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  // Registers with the server admin register, which hands over the link of
  // this object's authority machine.
  void OnAttached() override;
  void OnActivated() override;
  // The link forgets this admin.
  void OnDeactivated() override;
  void GatherChangesAsOwner() override;
  void OnVariablesReceived() override;

  // Requests; each answers whether it ran here (the local machine is the
  // authority), in which case what receipt does was done on the spot.
  bool ClaimIsland(uint32_t entry, const DoubleTransform& t, const IslandClaimInfo& info,
                   const PreallocationRecord& record);
  bool UpdateIsland(uint32_t entry, const DoubleTransform& t, float x, float y);
  bool ReleaseIsland(uint32_t entry);
  bool RequestPreallocation(uint32_t a, uint32_t b, uint64_t c, const oStringA& name, const std::vector<uint32_t>& v,
                            uint32_t d, uint32_t e, bool f);
  bool WatchResource(uint32_t request, uint64_t group);
  bool CancelRequest(uint64_t request);
  bool RequestNamedResource(uint32_t request, uint32_t a, uint64_t bc, const oStringA& name);
  bool RequestMachineResource(uint32_t request, const oNet2::MachineHandle& machine);
  bool AdminQueryRequestA();
  bool AdminQueryRequestB();
  bool RequestMissionList(uint32_t request, uint64_t a, uint64_t b);
  bool RequestMissionAccept(uint32_t request, const MissionItemRecord& item, const std::vector<oStringA>& texts);
  bool RequestMissionAccept2(uint32_t request, const MissionItemRecord& item, const std::vector<oStringA>& texts);
  bool RequestMissionObjectQuery(uint32_t request, const oStringA& text);
  bool InformMissionWebDatabaseStable();
  bool ClaimIslands(const oNet2::MachineHandle& machine, const std::vector<uint32_t>& entries,
                    const std::vector<IslandClaimInfo>& infos, const std::vector<IslandClaimObject>& objects);
  bool RequestValue(uint32_t value);
  bool SetPrimaryLink(bool primary);
  // The admin interface.
  bool RequestClientResource(const oStringA& platform, const oStringA& name, bool digest, bool content);
  bool ServerMessage(const oStringA& xml);
  bool ObjectRequest(uint64_t objectId, uint64_t value);
  // Hands a complete record to the register; nothing is sent.
  void RecordPreallocation(const PreallocationRecord& record);

  // Notices, sent by the authority (the island server's side) to the owner;
  // each answers whether the notice also runs here (this machine the
  // owner), where receipt is the register's.
  bool SendIslandClaimed(uint32_t island, uint64_t islandSession, uint64_t wakeSession,
                         const std::vector<oNet2::MachineHandle>& machines, uint64_t preallocationId,
                         uint32_t preallocationSlot, const oStringA& text);
  bool SendClientResourceInfo(const oStringA& name, const oStringA& digest, uint64_t size);
  bool SendClientResourceChunk(const oStringA& name, uint64_t offset, const oStringA& bytes);
  bool SendLocationNotice(bool next, uint64_t a, uint64_t b, const oStringA& text, const oBitField& bits, uint32_t e,
                          uint32_t f);
  bool SendKeepMachine(const oNet2::MachineHandle& machine);
  bool SendServerClock(uint64_t milliseconds);
  bool SendResourceAllocated(uint32_t request, uint64_t id, uint32_t data);
  bool SendResourceCompleted(uint32_t request);
  bool SendResourceData(uint32_t request, const std::vector<AllocationSlotRecord>& slots);
  bool SendAdminQueryResult(uint32_t request, uint64_t a, const oStringA& b, const oStringA& c, uint32_t e,
                            const std::vector<oStringA>& f);
  // The mission answers carry the item records as their raw bits.
  bool SendMissionListResult(uint32_t request, const RawArgumentBits& rest);
  bool SendMissionAcceptResult(uint32_t request, const RawArgumentBits& rest);
  bool SendMissionObjectQueryResult(uint32_t request, const RawArgumentBits& rest);
  // A progression report's answers: an update (the objects' new specs and
  // the effects, as raw bits), a final answer (the effects and the reply
  // entries' bits) and a refusal with its reason.
  bool SendMissionProgressionResult(uint32_t request, const RawArgumentBits& rest);
  bool SendMissionProgressionUpdate(uint32_t request, const ItemRecordA& effects, const RawArgumentBits& replies);
  bool SendMissionProgressionFailed(uint32_t request, const oStringA& reason);
  bool SendAdminStartResult(uint16_t result);
  bool SendRequestHealthReport();

  // IServerAdminLink: a ping to the authority, and the clock fit. The ping
  // is stamped when the transport writes its letter (and its Pong when the
  // authority's transport writes that one), not when it is asked for.
  bool StartPing() override;
  bool SetClockFit(double rate, double offset) override;

  // ProfileBrowser: each command asks the authority (methods 39 to 45,
  // whose handlers do nothing in this program); the node and the list are
  // the profile view's, registered after the published values.
  void ResetToRoot() override;
  void GoToParent() override;
  void GoToNext() override;
  void GoToFirstChild() override;
  void GoDown() override;
  void CaptureList() override;
  void RequestData() override;
  const ProfileNodeData& GetCurrentNode() const override { return profile_.current; }
  const oArray<ProfileNodeData>& GetNodeList() const override { return profile_.nodes; }
  ProfileView& MutableProfileView() { return profile_; }

  // The periodic update (owner only); the health source defaults to the
  // replication context's.
  void Update(float dt);
  // The frame-update hub's call: the update, staying subscribed.
  bool FrameUpdate(float dt);
  bool IsSubscribed() const { return slot_.GetState() != SubscriberSlot::kNone; }
  void SetHealthSource(std::function<float()> source) { healthSource_ = std::move(source); }
  // The receive time of Ping and Pong (the transport's network time).
  void SetTimeSource(std::function<oTime()> source) { timeSource_ = std::move(source); }

  const ServerAdminPublisher& Published() const { return state_; }
  ServerAdminPublisher& MutablePublished() { return state_; }
  // The first wire index of this component's methods.
  uint32_t FirstMethodIndex() const { return firstMethod_; }
  bool IsOwnerHere() const;
  // The link this admin serves (empty before registration or after it
  // was given up).
  std::shared_ptr<ServerLink> Link() const { return link_.lock(); }

 private:
  void LeaveLink();
  template <class... Args>
  TypedRemoteMethod<Args...>* Handler(uint32_t tableIndex) const;
  IServerAdminListener* Listener() const { return LookupInterface<IServerAdminListener>(); }
  IServerAdminNotices* Notices() const { return LookupInterface<IServerAdminNotices>(); }
  oNet2::MachineHandle Sender() const;
  oTime Now() const;
  void ReceiveUpdateIsland(uint32_t entry, const DoubleTransform& t, float x, float y);

  class ClockRequest;
  // The transport packs a datagram for the machine: the due ping or pongs
  // for it are written now, stamped with the current time.
  void WriteClockLetters(const oNet2::MachineHandle& machine);
  bool ArmClockLetter(const oNet2::MachineHandle& machine);
  struct PendingPong {
    oNet2::MachineHandle to;
    oTime t0;
    oTime t1;
  };
  std::unique_ptr<ClockRequest> clockRequest_;
  oNet2::MachineHandle pingTo_;
  std::vector<PendingPong> pongs_;

  bool SendProfileCommand(uint32_t tableIndex);

  ServerAdminPublisher state_;
  ProfileView profile_;
  std::vector<RemoteMethodHandler*> handlers_;
  uint32_t firstMethod_ = 0;
  std::function<float()> healthSource_;
  std::function<oTime()> timeSource_;
  std::weak_ptr<ServerLink> link_;
  SubscriberSlot slot_;
  static const UpdatePass<ServerAdmin, &ServerAdmin::slot_, float, &ServerAdmin::FrameUpdate> kPass;
};
