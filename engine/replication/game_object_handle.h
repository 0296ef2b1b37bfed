// GameObjectHandle: the counted reference through which game code reaches a
// shared object. It points at the object's record (NetObjectRecord), which
// outlives the object for as long as handles to it exist; the replication
// context's sweep deletes a record once its handle count is 0. A handle may
// outlive the context: the context's end cuts its records loose, such a
// handle answers no context and not live, and the last handle released
// frees the record.
//
// Handles may be copied and released on any thread (the count is atomic);
// one handle object must not be written by two threads at once. Everything
// else a handle reads belongs to the game thread. Operations that need a set
// handle answer their empty result on an empty one and report it once.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/net/machine_handle.h"
#include "engine/replication/object_id.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/serialisation/type_id.h"
#include "src/core/text/string.h"

class NetObjectRecord;
class oBitStream;
class oNetObject;
class oNetObjectContext;
class Session;
class SessionHandle;

// The part of a record that handles count (the record derives from it).
class CountedRecord {
 public:
  // The record's object id (0 once cleared).
  ObjectId Id() const { return id_; }
  uint32_t HandleCount() const { return handleCount_.load(std::memory_order_acquire); }
  void AddHandle() { handleCount_.fetch_add(1, std::memory_order_relaxed); }
  // The release that takes the count to 0 frees a record cut loose from its
  // context (no sweep will come for it).
  void ReleaseHandle() {
    if (handleCount_.fetch_sub(1, std::memory_order_acq_rel) == 1 && loose_.load(std::memory_order_acquire)) {
      FreeLoose();
    }
  }

 protected:
  CountedRecord() = default;
  ~CountedRecord() = default;
  // Marks the record as cut loose from its ended context. The caller holds
  // a count of its own across the call and releases it afterwards, so that
  // exactly one release frees the record.
  void MarkLoose() { loose_.store(true, std::memory_order_release); }
  std::atomic<uint32_t> handleCount_{0};
  ObjectId id_ = 0;

 private:
  void FreeLoose();
  std::atomic<bool> loose_{false};
};

class GameObjectHandle {
 public:
  GameObjectHandle() = default;
  explicit GameObjectHandle(NetObjectRecord* record);
  GameObjectHandle(const GameObjectHandle& other) : record_(other.record_) {
    if (record_ != nullptr) record_->AddHandle();
  }
  GameObjectHandle(GameObjectHandle&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }
  ~GameObjectHandle() { Release(); }

  GameObjectHandle& operator=(const GameObjectHandle& other) {
    if (other.record_ != record_) {
      if (other.record_ != nullptr) other.record_->AddHandle();
      CountedRecord* old = record_;
      record_ = other.record_;
      if (old != nullptr) old->ReleaseHandle();
    }
    return *this;
  }
  GameObjectHandle& operator=(GameObjectHandle&& other) noexcept {
    if (this != &other) {
      CountedRecord* old = record_;
      record_ = other.record_;
      other.record_ = nullptr;
      if (old != nullptr) old->ReleaseHandle();
    }
    return *this;
  }
  void Swap(GameObjectHandle& other) {
    CountedRecord* mine = record_;
    record_ = other.record_;
    other.record_ = mine;
  }
  void Release() {
    if (record_ != nullptr) {
      CountedRecord* old = record_;
      record_ = nullptr;
      old->ReleaseHandle();
    }
  }
  void Reset() { Release(); }

  bool IsSet() const { return record_ != nullptr; }
  NetObjectRecord* Record() const;

  // Ordered by id as unsigned numbers; an empty handle is less than any set
  // one and two empty handles are equal.
  bool operator<(const GameObjectHandle& other) const;
  bool LessOrEqual(const GameObjectHandle& other) const;
  bool operator==(const GameObjectHandle& other) const { return record_ == other.record_; }
  bool operator!=(const GameObjectHandle& other) const { return record_ != other.record_; }

  ObjectId GetId() const { return record_ != nullptr ? record_->Id() : 0; }
  int32_t GetState() const;
  bool IsGoingLiveOrLater() const;
  bool IsLive() const;
  bool IsFullyLive() const { return IsLive(); }
  bool IsShutdownRT() const { return IsLive(); }
  bool IsNullOrLocalOnly() const;
  oNetObject* GetObject() const;
  oNetObjectContext* GetContextLink() const;
  bool GetGoLiveFlag() const;
  void SetGoLiveFlag(bool value) const;
  bool HasLocalAuthority() const;
  oStringA GetDebugName() const;
  oStringA GetName() const;
  oStringA GetIdText() const;
  void KillObject(int32_t reason) const;
  void SetParent(const GameObjectHandle& parent) const;
  uint32_t GetIncarnation() const;
  uint32_t GetHandleCount() const;
  bool HasSubsidiaries() const;
  std::vector<GameObjectHandle> CollectSubsidiaries() const;

  // Machines and roles (an empty handle answers empty, 0, false or 1).
  oNet2::MachineHandle GetAuthorityMachine() const;
  void GetAuthorityMachine(oNet2::MachineHandle& out) const { out = GetAuthorityMachine(); }
  void ClaimAuthority(const oNet2::MachineHandle& machine) const;
  int32_t GetRole() const;
  int32_t GetRoleMask() const;
  bool IsThirdMachineLocal() const;
  bool CanHandOffTo(const oNet2::MachineHandle& machine) const;
  bool IsClaimRunning() const;
  void SetRoleValueForThirdMachine(int32_t value) const;
  void SetRoleValueOtherwise(int32_t value) const;
  // The machine the object serves (its third machine), for an object this
  // machine made: an island server's objects name the client they serve.
  void SetThirdMachine(const oNet2::MachineHandle& machine) const;
  uint64_t GetAuthorityScore(const oNet2::MachineHandle& machine) const;
  void ReportAuthority(const oNet2::MachineHandle& claimed, const oNet2::MachineHandle& source) const;
  bool HasZeroHighWord() const { return record_ != nullptr && HighWordOf(GetId()) == 0; }
  bool HasAuthorityCandidates() const;
  // Authority locked: the object's authority moves only together with its
  // linked objects, so its hand-off waits until they can follow. Set by the
  // code that links them; cleared when the record is reset.
  bool IsAuthorityLocked() const;
  void SetAuthorityLocked(bool locked) const;
  // The record is bound to a parent record (it is a subsidiary).
  bool HasParentBinding() const;

  // Sessions.
  const std::vector<Session*>* GetEntryMember() const;
  std::vector<Session*>::const_iterator BeginLinked() const;
  std::vector<Session*>::const_iterator EndLinked() const;
  void RemoveFromSession(const SessionHandle& session, int32_t deathCode) const;
  // Hands the object to a machine: it keeps `keep` (leaving `fork`, or
  // every other session) and the target becomes its authority by "FORK".
  void ForkToMachine(const SessionHandle& keep, const SessionHandle& fork, const oNet2::MachineHandle& target) const;

  // Interface queries through the object. The guarded form answers only
  // once the object is going live or later, the live form only while it is
  // live, the plain form whenever an object is attached. A record whose
  // context has ended is neither live nor going live.
  void* QueryInterface(InterfaceId id) const;
  void* LookupInterface(InterfaceId id) const { return IsLive() ? QueryInterface(id) : nullptr; }
  template <class I>
  I* GetInterface() const {
    return IsGoingLiveOrLater() ? static_cast<I*>(QueryInterface(InterfaceIdOf<I>())) : nullptr;
  }
  template <class I>
  I* GetLiveInterface() const {
    return static_cast<I*>(LookupInterface(InterfaceIdOf<I>()));
  }
  template <class I>
  I* GetInterfacePlain() const {
    return static_cast<I*>(QueryInterface(InterfaceIdOf<I>()));
  }

 private:
  CountedRecord* record_ = nullptr;
};

// The stream forms of handles in replication letters: ids through the
// stream's short-id coding; reading finds or creates the record (an id 0,
// a local-only id or a stream without a context gives an empty handle).
void WriteObjectHandle(oBitStream& stream, const GameObjectHandle& handle);
void ReadObjectHandle(oBitStream& stream, GameObjectHandle& handle);
oBitStream& WriteObjectHandleOp(oBitStream& stream, const GameObjectHandle& handle);
oBitStream& ReadObjectHandleOp(oBitStream& stream, GameObjectHandle& handle);
// A reference to an object that may be absent: a presence bit, then, when
// present, the handle's stream form. Reading an absent one (or one from a
// stream that ended) releases what the reference held; a present one is
// found or created through the stream's context as ReadObjectHandle does.
struct OptionalObjectRef {
  GameObjectHandle handle;
  void Read(oBitStream& stream);
  void Write(oBitStream& stream) const;
};
// Sessions: an id; reading finds or creates the session ("ReadSession").
void WriteSessionHandle(oBitStream& stream, const SessionHandle& session);
void ReadSessionHandle(oBitStream& stream, SessionHandle& session);
// A compact count, then the sessions. Reading empties the set first; a
// count that cannot fit in the bits left is reported and reads nothing.
void WriteSessionSet(oBitStream& stream, const std::vector<SessionHandle>& sessions);
void ReadSessionSet(oBitStream& stream, std::vector<SessionHandle>& sessions);
// A compact count, then the machines in the transport's coding.
void WriteMachineList(oBitStream& stream, const std::vector<oNet2::MachineHandle>& machines);
