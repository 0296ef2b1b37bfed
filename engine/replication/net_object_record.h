// NetObjectRecord: the shared record behind every GameObjectHandle, one per
// ObjectId in a replication context. It exists before its object, carries
// the object's life state, go-live flag, incarnation, authority and
// subsidiaries, and outlives the object for as long as handles to it exist.
// This is the local half: the authority is this machine or unknown, and no
// letter is written.
//
// Records are created only by oNetObjectContext::FindOrCreateRecord and
// deleted by its sweep; a record still held when the context ends is cut
// loose (no context, no links) and deleted by the release of its last
// handle, on whichever thread that happens. The handle count is atomic; every other field
// belongs to the game thread. The subsidiary set has its own spin lock.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

class oNetObject;
class oNetObjectContext;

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

  ~NetObjectRecord() override;

  void Advance(float seconds) override;
  void AddReference() override { AddHandle(); }
  void ReleaseReference() override { ReleaseHandle(); }

  ObjectId Id() const { return id_; }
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
  // The authority machine is this process (the only machine the local half
  // knows); a subsidiary answers for its top-level parent.
  bool HasLocalAuthority() const;
  void SetLocalAuthority(bool local) { authorityLocal_ = local; }
  const GameObjectHandle& Parent() const { return parent_; }
  int32_t SubsidiariesNotYetAwaiting() const { return subsidiariesNotAwaiting_; }
  bool HasSubsidiaries() const;

  // Life-state steps driven by the object.
  // An object has been constructed on the record: the incarnation steps
  // (never to 0), the object is attached, the record is Constructing.
  void AttachObject(oNetObject* object);
  // Constructing -> AssigningVariables (variables final).
  void SetAssigningVariables();
  // -> AwaitingReadyToGoLive; a subsidiary's parent counts one fewer
  // subsidiary not yet awaiting.
  void SetAwaitingReadyToGoLive();
  // AwaitingReadyToGoLive -> ReadyToGoLive, then TryGoLive; a top-level
  // record still waiting starts advancing.
  void ReportReady();
  // GoingLive -> Live; the record leaves the advance list.
  void ReportLive();

  void SetGoLiveFlag(bool value);
  void TryGoLive();
  void KillObject(int32_t reason);
  // Detaches the object; answers the old incarnation.
  uint32_t ResetForReuse();
  // Makes this record a subsidiary of the handle's top-level record. An
  // empty handle, the current parent, the record itself or a record of
  // another context change nothing (the last two are refused with a log
  // line).
  void SetParent(const GameObjectHandle& parent);
  void DetachSubsidiaries();
  std::vector<GameObjectHandle> CollectSubsidiaries() const;
  void SetAdvancing(bool advancing) { SetAdvancingLink(advancing); }

  // Names (diagnostics).
  oStringA GetDebugName() const;
  oStringA Describe() const;
  oStringA GetStateText() const;
  oStringA GetIdText() const;
  static const char* LifeStateName(int32_t state);
  // The incarnation after value: one more, 0 skipped.
  static constexpr uint32_t NextIncarnation(uint32_t value) { return value + 1 == 0 ? 1 : value + 1; }
  static const char* ClaimStateName(int32_t state);

 private:
  friend class oNetObjectContext;
  NetObjectRecord(oNetObjectContext* context, ObjectId id);
  NetObjectRecord* TopLevel();
  void ClearId() { id_ = 0; }

  ObjectId id_;
  int32_t roleThird_ = 1;
  int32_t roleOther_ = 1;
  uint8_t goLiveFlag_ = 0;
  int32_t lifeState_ = kNoObject;
  int32_t claimState_ = kAuthStatic;
  oNetObject* object_ = nullptr;
  uint32_t incarnation_ = 1;
  bool authorityLocal_ = false;
  float claimDelay_ = 0.0f;
  int32_t subsidiariesNotAwaiting_ = 0;
  GameObjectHandle parent_;
  std::vector<GameObjectHandle> subsidiaries_;  // ordered by id
  mutable oSpinLock subsidiaryLock_;
  float stateTimer_ = 0.0f;
};
