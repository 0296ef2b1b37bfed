// Location: the component of a player's point-of-focus object that makes
// one place in the galaxy a location machines meet in (IHostedLocation).
// The machine with authority over the object drives it through its stages:
// "Wait for admin" until a server admin is there and the star system is
// ready; then it claims an island for its frame ("Wait for island") and,
// once the island is ready, joins the island's primary session ("Wait to
// activate"); the object goes live and the location is "Active": it
// follows its anchor, keeps the island told of its area (resent by
// distance, body or system change, growth, or shrink after 30 s), measures
// and publishes its machine's load every 4 s (first after 10 s), moves into
// the island's new sessions once no directory subscriber holds the change,
// and counts the time its primary session is not settled. Copies on other
// machines, and local-only objects, take an unclaimed island and go
// straight to "Wait to activate"; copies only relay the published load.
//
// Its parameter record (the prototype's data) holds four floats: the inner
// and outer area radii, the radius the directory's range tests use and the
// resend distance. Replicated, in this order: location, open, load, player.
//
// The location also arbitrates pad reservations between its machines
// (IPadReservationService, PadReservationBook): requests and releases go to
// its authority (route 8), which answers the machine that asked.
//
// Game thread: component hooks, the Location update list (priority 50) and
// the island's listener call. Location figures received from peers are used
// only when finite.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/remote_method.h"
#include "engine/replication/session.h"
#include "galaxy/systems/body_frame_location.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/gameflow/pad_reservations.h"
#include "game/gameflow/server_admin_register.h"
#include "game/interfaces/hosted_location.h"
#include "src/core/app/subscriber_hub.h"

class ILocationDirectory;
class StarSystem;

struct LocationParameters {
  float innerAreaRadius;
  float outerAreaRadius;
  float radius;
  float resendDistance;
};
static_assert(sizeof(LocationParameters) == 16);

class Location final : public ComponentBase, public IHostedLocation, public IIslandClaimListener {
 public:
  static constexpr const char* kClassName = "Location";
  static constexpr uint32_t kClassKey = 0xAFD39F04u;
  static constexpr uint32_t kPoolSize = 20;
  static constexpr int32_t kUpdatePriority = 50;
  // One astronomical unit, sent as the claim's distance (bits 0x520B536B).
  static constexpr double kAstronomicalUnit = 149598000000.0;
  static constexpr uint32_t kClaimDistanceBits = 0x520B536Bu;
  static constexpr double kLightMinute = 17987547480.0;
  static constexpr float kAreaPeriod = 30.0f;
  static constexpr float kFirstLoadReport = 10.0f;
  static constexpr float kLoadPeriod = 4.0f;
  static constexpr float kUnsettledShown = 15.0f;
  static constexpr uint32_t kClaimModeEvent = 728409918u;
  static constexpr double kDockingStationRange = 100000.0;

  Location(GameObject* owner, const void* data);
  ~Location() override;

  // Hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  // The object-started hook.
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override;

  // IHostedLocation.
  void SetLocation(const GameObjectHandle& anchor, const BodyFrameLocation& frame, uint32_t claimA, uint32_t claimB,
                   bool cruising, bool hasDockingBays, const std::vector<uint32_t>& bays) override;
  oVector3d GetPosition() const override { return lastPosition_; }
  oVector4 GetRadius() const override { return oVector4(params_.radius, 0.0f, 0.0f, 0.0f); }
  bool IsOpen() const override { return open_; }
  void Close(bool closed) override;
  void Open() override;
  bool HasLocalAuthority() const override { return localAuthority_; }
  oStringA Describe() const override;
  SessionHandle GetPrimarySession() const override { return primarySession_; }
  SessionHandle GetNextPrimarySession() const override { return nextPrimarySession_; }
  SessionHandle GetSecondarySession() const override { return secondarySession_; }
  SessionHandle GetNextSecondarySession() const override { return nextSecondarySession_; }
  oNet2::MachineHandle GetAuthorityMachine() const override;
  std::shared_ptr<IslandClaim> GetIsland() const override { return island_; }
  void SetPlayer(const GameObjectHandle& player) override { player_ = player; }
  GameObjectHandle GetPlayer() const override { return player_; }
  GameObjectHandle GetAnchor() const override { return anchor_; }

  // IIslandClaimListener: the island's IslandReady.
  void OnIslandClaimed(IslandClaim& claim) override;

  // The per-frame update (true: done, leaves the list).
  bool Update(float dt);

  int32_t Stage() const { return stage_; }
  const PadReservationBook& Reservations() const { return reservations_; }
  float Load() const { return load_; }
  // Seconds in which the primary session was not settling, or there was
  // none (frames of an active location whose anchor stands on a body).
  float UnsettledTime() const { return unsettledTime_; }
  // The directory hands the location's load on: it starts counting again.
  void ResetUnsettledTime() { unsettledTime_ = 0.0f; }
  const BodyFrameLocation& Record() const { return location_.value; }
  const LocationParameters& Parameters() const { return params_; }
  bool IsClosed() const { return closed_; }
  const SessionChange& PrimaryChange() const { return primaryChange_; }
  const SessionChange& SecondaryChange() const { return secondaryChange_; }
  // "System:%d(%s) Body:%d Pos:(%lg,%lg,%lg) %s".
  oStringA LocationText();
  // The claim record as the island register is handed it.
  IslandClaimInfo BuildClaim(const PreallocationRecord& registration);
  // The frame for claims and area updates; false when it is not finite (or
  // a cruising location's system has no primary body).
  bool ComputeFrame(BodyFrameLocation* out);
  // The area figures, raised by the local linked objects' rig ranges.
  void ComputeArea(float* inner, float* outer) const;

  SubscriberSlot updateSlot_;

 private:
  bool WaitForAdmin();
  void WaitForIsland(bool* done);
  void TakeIslandSessions();
  void ActiveUpdate(float dt);
  void AreaUpdate(float dt);
  void SessionSwitch();
  void LoadReport(float dt);
  void LoadRelay(float dt);
  void UpdateOverlaps();
  void ReleaseIsland();
  void RegisterReservationMethods(MessageDispatcher& dispatcher);
  void Subscribe();
  void Unsubscribe();
  ILocationDirectory* Directory() const;
  StarSystem* LookUpSystem();

  LocationParameters params_{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t stage_ = kLocationWaitForAdmin;
  GameObjectHandle anchor_;
  ReplicatedLocation location_;
  uint32_t claimA_ = 0;
  uint32_t claimB_ = 0;
  bool cruising_ = false;
  bool hasDockingBays_ = false;
  std::vector<uint32_t> dockingBays_;
  oVector3d lastPosition_{0.0, 0.0, 0.0};
  float areaTimer_ = 0.0f;
  oVector3d sentPosition_{0.0, 0.0, 0.0};
  float sentInner_ = 0.0f;
  float sentOuter_ = 0.0f;
  uint32_t sentBody_ = 0;
  uint32_t sentSystemIndex_ = 0;
  GameObjectHandle player_;
  StarSystem* starSystem_ = nullptr;  // counted while held
  IslandClaimRef island_;
  SessionHandle primarySession_;
  SessionHandle secondarySession_;
  SessionHandle nextPrimarySession_;
  SessionHandle nextSecondarySession_;
  SessionChange primaryChange_;
  SessionChange secondaryChange_;
  bool open_ = true;
  bool closed_ = false;
  bool localAuthority_ = false;
  bool activeDone_ = false;  // the active update asks to leave the frame hub
  float load_ = 0.0f;
  float loadTimer_ = kFirstLoadReport;
  float unsettledTime_ = 0.0f;

  PadReservationBook reservations_;
  TypedRemoteMethod<oNet2::MachineHandle, uint32_t, uint64_t, oStringA, std::vector<int32_t>>* reserveCall_ = nullptr;
  TypedRemoteMethod<uint32_t, bool, int32_t>* reserveAnswer_ = nullptr;
  TypedRemoteMethod<uint64_t, oStringA, int32_t>* releaseCall_ = nullptr;
};
