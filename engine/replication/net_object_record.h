// NetObjectRecord: the shared record behind every GameObjectHandle, one per
// ObjectId in a replication context. It exists before its object, carries
// the object's life state, go-live flag and incarnation, its authority,
// claim target and third (owner) machine, its sessions, its parent or
// subsidiaries, per-machine proxy marks (the machine holds the object, an
// "+OBJ" to it is in flight, its weight) and the pending "+OBJ" letters,
// and outlives the object for as long as handles to it exist.
//
// Records are created only by oNetObjectContext::FindOrCreateRecord and
// deleted by its sweep; a record still held when the context ends is cut
// loose (no context, no links) and deleted by the release of its last
// handle, on whichever thread that happens. The handle count is atomic;
// every other field belongs to the game thread. The subsidiary set has its
// own spin lock. A context without a transport has no other machine: every
// machine handle is empty there and empty means this machine.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/net/machine_handle.h"
#include "engine/net/queued_letter.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

class oNetObject;
class oNetObjectContext;
class Session;
class SessionHandle;
class TrafficStats;

// The base of everything the context advances once per frame: a link in the
// context's advance list.
class AdvancingObject {
 public:
  virtual ~AdvancingObject();
  virtual void Advance(float seconds) = 0;
  virtual void AddReference() = 0;
  virtual void ReleaseReference() = 0;

  bool IsAdvancing() const { return inList_; }

 protected:
  explicit AdvancingObject(oNetObjectContext* context) : context_(context) {}
  // Links into or unlinks from the context's advance list (under its lock).
  void SetAdvancingLink(bool advancing);

  oNetObjectContext* context_;

 private:
  friend class oNetObjectContext;
  AdvancingObject* next_ = nullptr;
  AdvancingObject* previous_ = nullptr;
  bool inList_ = false;
};

// Role bits of a machine for an object.
enum ReplicationRole : int32_t {
  kRoleNoCopy = 1,
  kRoleReadOnly = 2,
  kRoleOwner = 4,
  kRoleAuthority = 8,
  kRoleClaimTarget = 16,
};

class NetObjectRecord final : public CountedRecord, public AdvancingObject {
 public:
  enum LifeState : int32_t {
    kDying = 0,
    kNoObject = 1,
    kConstructing = 2,
    kAssigningVariables = 3,
    kFinaliseVariables = 4,
    kAwaitingReadyToGoLive = 5,
    kReadyToGoLive = 6,
    kGoingLive = 7,
    kLive = 8,
  };
  enum ClaimState : int32_t { kAuthStatic = 0, kTxAuthEnsureTarget = 1, kTxAuthWaitTargetPrimed = 2 };

  static constexpr float kClaimDelaySeconds = 3.0f;
  static constexpr float kRepAckSeconds = 0.5f;
  static constexpr float kClaimSilenceSeconds = 10.0f;

  // One machine's marks.
  struct Proxy {
    bool holds = false;
    bool inFlight = false;
    float weight = 0.42f;
  };

  ~NetObjectRecord() override;

  void Advance(float seconds) override;
  void AddReference() override { AddHandle(); }
  void ReleaseReference() override { ReleaseHandle(); }

  using CountedRecord::Id;
  oNetObjectContext* Context() const { return context_; }
  int32_t LifeState() const { return lifeState_; }
  int32_t GetClaimState() const { return claimState_; }
  bool GoLiveFlag() const { return goLiveFlag_ != 0; }
  oNetObject* Object() const { return object_; }
  uint32_t Incarnation() const { return incarnation_; }
  int32_t RoleForThird() const { return roleThird_; }
  int32_t RoleOtherwise() const { return roleOther_; }
  void SetRoleValues(int32_t forThird, int32_t otherwise) {
    roleThird_ = forThird;
    roleOther_ = otherwise;
  }
  const GameObjectHandle& Parent() const { return parent_; }
  bool IsSubsidiary() const { return parent_.IsSet(); }
  int32_t SubsidiariesNotYetAwaiting() const { return subsidiariesNotAwaiting_; }
  bool HasSubsidiaries() const;
  float ClaimDelay() const { return claimDelay_; }
  float StateTimer() const { return stateTimer_; }
  bool LayoutChecked() const { return layoutCheck_ != 0; }
  uint16_t ReceivedLayoutSignature() const { return layoutSignature_; }
  bool AnnouncedByLetter() const { return announced_; }
  void SetAnnouncedByLetter() { announced_ = true; }

  // --- Machines (own fields and their resolution) -------------------------
  const oNet2::MachineHandle& AuthorityField() const { return authority_; }
  const oNet2::MachineHandle& ClaimTargetField() const { return claimTarget_; }
  const oNet2::MachineHandle& ThirdField() const { return third_; }
  // The local machine for a local-only id, the top-level record's for a
  // subsidiary, else the record's own.
  oNet2::MachineHandle GetAuthorityMachine() const;
  oNet2::MachineHandle GetClaimTarget() const;
  oNet2::MachineHandle GetThirdMachine() const;
  // Authority, claim target and third machine all become this machine
  // (objects made here).
  void InitLocalAuthority();
  void SetThirdMachine(const oNet2::MachineHandle& machine) { third_ = machine; }
  bool HasLocalAuthority() const;
  bool IsThirdMachineLocal() const;
  int32_t GetRole() const;
  int32_t GetRoleOf(const oNet2::MachineHandle& machine) const;
  int32_t GetRoleMask() const;
  bool ShouldSendStateTo(const oNet2::MachineHandle& machine) const;
  uint64_t AuthorityScore(const oNet2::MachineHandle& machine) const;
  void ReportAuthority(const oNet2::MachineHandle& claimed, const oNet2::MachineHandle& source);
  uint16_t GetLayoutSignature() const;
  // Local-only, or the record and every replicated subsidiary are
  // AwaitingReadyToGoLive or later.
  bool IsReadyToClaim() const;
  bool HasAuthorityCandidates() const { return !candidates_.empty(); }
  uint32_t AuthorityCandidateCount() const { return static_cast<uint32_t>(candidates_.size()); }
  void AddAuthorityCandidate(const oNet2::MachineHandle& machine);
  bool IsAuthorityLocked() const { return authorityLocked_; }
  void SetAuthorityLocked(bool locked) { authorityLocked_ = locked; }

  // --- Life ---------------------------------------------------------------
  void AttachObject(oNetObject* object);
  // NoObject -> Constructing without an object: the record learnt its
  // machines from a received object.
  void SetConstructingWithoutObject();
  // Constructing -> AssigningVariables after the layout check; a remote
  // authority is asked for a full update.
  void SetAssigningVariables();
  // AssigningVariables -> FinaliseVariables (the authority's full state was
  // applied).
  void SetFinaliseVariablesState();
  void SetAwaitingReadyToGoLive();
  void ReportReady();
  void ReportLive();
  void SetGoLiveFlag(bool value);
  // Stores a go-live bit read from a letter (only while the flag is clear or
  // the record is still being set up).
  void ApplyGoLiveBit(bool value);
  void TryGoLive();
  void KillObject(int32_t reason);
  uint32_t ResetForReuse();
  void SetParent(const GameObjectHandle& parent);
  void DetachSubsidiaries();
  std::vector<GameObjectHandle> CollectSubsidiaries() const;
  void SetAdvancing(bool advancing) { SetAdvancingLink(advancing); }
  // The layout signature that came with the object.
  void SetLayoutCheck(uint16_t signature) {
    layoutSignature_ = signature;
    layoutCheck_ = 1;
  }

  // --- Authority claims -----------------------------------------------------
  void SetAuthority(const oNet2::MachineHandle& machine, bool forced);
  void SetAuthorityMachine(const oNet2::MachineHandle& machine);
  void OnAuthorityClaimed(const oNet2::MachineHandle& reporting, const oNet2::MachineHandle& claimed);
  void ResolveAuthorityConflict();
  void AnnounceToSessionMachines();
  void ForkToSession(Session* session);
  // After a death notice: a 3 s countdown before a delayed claim.
  void StartClaimDelay();
  void RevertClaim();
  bool UpdateClaimEnsureTarget(float seconds);
  bool UpdateClaimWaitTarget();
  const oNet2::LetterRequestHandle& ClaimLetter() const { return claimLetter_; }

  // --- Machines holding the object ------------------------------------------
  void SendToMachine(const oNet2::MachineHandle& machine);
  void ForgetMachine(const oNet2::MachineHandle& machine);
  void RequestFullUpdate();
  bool Holds(const oNet2::MachineHandle& machine) const;
  // Every other machine that holds the top-level record and takes a copy
  // has acknowledged a state of this object, so its copy exists there with
  // its variables applied. True for a local-only id, an object this machine
  // has no authority over, or when no other machine holds the top level.
  bool IsStateAcknowledgedByHolders() const;
  void SetHolds(const oNet2::MachineHandle& machine, bool holds);
  float MachineWeight(const oNet2::MachineHandle& machine) const;
  void SetMachineWeight(const oNet2::MachineHandle& machine, float weight);
  // The machine disconnected (keep the weight) or went (drop the entry).
  void ResetProxy(uint32_t machineIndex, bool gone);
  uint32_t PendingAnnouncementCount() const { return static_cast<uint32_t>(pendingAnnouncements_.size()); }

  // --- Sessions ---------------------------------------------------------------
  const std::vector<Session*>& Sessions() const { return sessions_; }
  bool InSession(const Session* session) const;
  // Kept in step by Session::AddObject / RemoveObject.
  void InsertSession(Session* session);
  void EraseSession(Session* session);
  void LeaveAllSessions(int32_t deathCode);
  void RemoveSubsidiariesFromSession(Session* session, int32_t deathCode, bool quiet);
  void MakeLocalOnly();
  // Any of the record's sessions is in the list.
  bool SharesSessionWith(const std::vector<Session*>& sessions) const;

  // --- Traffic ------------------------------------------------------------------
  TrafficStats* GetTrafficStatistics() const { return traffic_.get(); }
  void CountSent(uint32_t bits);
  void CountApplied(uint32_t bits);

  // --- Names --------------------------------------------------------------------
  oStringA GetDebugName() const;
  oStringA Describe() const;
  oStringA GetStateText() const;
  oStringA GetIdText() const;
  static const char* LifeStateName(int32_t state);
  // The incarnation after value: one more, 0 skipped.
  static constexpr uint32_t NextIncarnation(uint32_t value) { return value + 1 == 0 ? 1 : value + 1; }
  static const char* ClaimStateName(int32_t state);

  NetObjectRecord* TopLevel();
  const NetObjectRecord* TopLevel() const;

 private:
  friend class oNetObjectContext;
  NetObjectRecord(oNetObjectContext* context, ObjectId id);
  void ClearId() { id_ = 0; }
  void SetId(ObjectId id) { id_ = id; }
  // Runs the machine-is-local test of the record's context.
  bool IsLocal(const oNet2::MachineHandle& machine) const;
  bool IsRemote(const oNet2::MachineHandle& machine) const;
  Proxy* FindProxy(uint32_t index);
  const Proxy* FindProxy(uint32_t index) const;
  Proxy& ProxyFor(uint32_t index);
  // Life-state announcements (18.105).
  void AnnounceAwaiting();
  void AnnounceLive();
  void TellAuthorityChanging(const oNet2::MachineHandle& machine, int32_t reason, bool includeSubsidiaries);
  void UpdateAssigningVariables(float seconds);
  bool UpdateLive(float seconds);
  void SendRepAckToAuthority();

  oNet2::MachineHandle authority_;
  oNet2::MachineHandle claimTarget_;
  oNet2::LetterRequestHandle claimLetter_;
  oNet2::MachineHandle third_;
  std::vector<Session*> sessions_;  // counted
  std::vector<oNet2::MachineHandle> candidates_;
  int32_t roleThird_ = 1;
  int32_t roleOther_ = 1;
  uint8_t goLiveFlag_ = 0;
  int32_t lifeState_ = kNoObject;
  int32_t claimState_ = kAuthStatic;
  oNetObject* object_ = nullptr;
  uint32_t incarnation_ = 1;
  uint8_t layoutCheck_ = 0;
  uint16_t layoutSignature_ = 0;
  bool announced_ = false;
  bool authorityLocked_ = false;
  float claimDelay_ = 0.0f;
  int32_t subsidiariesNotAwaiting_ = 0;
  GameObjectHandle parent_;
  std::vector<GameObjectHandle> subsidiaries_;  // ordered by id
  mutable oSpinLock subsidiaryLock_;
  float stateTimer_ = 0.0f;
  std::unique_ptr<TrafficStats> traffic_;
  std::vector<Proxy> proxies_;  // by machine index
  struct PendingAnnouncement {
    oNet2::MachineHandle machine;
    oNet2::LetterRequestHandle request;
  };
  std::vector<PendingAnnouncement> pendingAnnouncements_;
};
