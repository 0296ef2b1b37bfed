// Sessions: named groups of machines and replicated objects that share one
// place of the game world. A machine receives an object only while the two
// share a session. Each session keeps a member entry per machine (Idle,
// Requesting, Joining, Joined) with the join and silence timers, its member
// objects, the objects arriving during a join and the objects a member
// announced that have not arrived yet.
//
// Sessions are counted: SessionHandle and every record whose session set
// holds one keep it; the last release destroys it. A session and the member
// entries whose timers run sit in the context's advance list. Game thread
// only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/net/machine_handle.h"
#include "engine/net/queued_letter.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/remote_method.h"
#include "src/core/text/string.h"

class oNetObjectContext;
class Session;

struct GameObjectHandleHash {
  size_t operator()(const GameObjectHandle& handle) const { return reinterpret_cast<size_t>(handle.Record()); }
};

class SessionMember final : public AdvancingObject {
 public:
  enum State : int32_t { kIdle = 0, kRequesting = 1, kJoining = 2, kJoined = 3 };

  explicit SessionMember(Session* session);
  ~SessionMember() override;

  void Advance(float seconds) override;
  void AddReference() override;
  void ReleaseReference() override;

  // The machine answered, or is local: Idle/Requesting -> Joining (local:
  // Joined at once).
  void Join(const oNet2::MachineHandle& machine);
  // From Idle only: contact, SESRQ, Requesting.
  void RequestJoin(const oNet2::MachineHandle& machine);
  void Abandon();
  void SetJoined();
  // Starts the silence check of a joining member.
  void StartTimers() { SetAdvancingLink(true); }

  State GetState() const { return state_; }
  const oNet2::MachineHandle& Machine() const { return machine_; }
  bool HasJoinLetter() const { return static_cast<bool>(joinLetter_); }
  void DropJoinLetter();
  float Elapsed() const { return elapsed_; }
  bool SeenConnected() const { return seenConnected_; }

 private:
  Session* session_;
  State state_ = kIdle;
  oNet2::LetterRequestHandle joinLetter_;
  oNet2::MachineHandle machine_;
  bool seenConnected_ = false;
  float elapsed_ = 0.0f;
};

class SessionHandle;

class Session final : public AdvancingObject {
 public:
  static constexpr float kExpectSeconds = 90.0f;

  Session(oNetObjectContext* context, uint64_t id, const oStringA& name);
  ~Session() override;

  void Advance(float seconds) override;
  void AddReference() override { refs_.fetch_add(1, std::memory_order_relaxed); }
  void ReleaseReference() override;
  uint32_t RefCount() const { return refs_.load(std::memory_order_relaxed); }

  uint64_t Id() const { return id_; }
  const oStringA& Name() const { return name_; }
  oNetObjectContext* Context() const { return context_; }
  bool HasServerMember() const { return hasServerMember_; }
  float ElapsedSeconds() const { return elapsed_; }

  // Members.
  SessionMember* FindMember(const oNet2::MachineHandle& machine) const;
  SessionMember& MemberFor(const oNet2::MachineHandle& machine);
  SessionMember::State MemberState(const oNet2::MachineHandle& machine) const;
  void JoinMachine(const oNet2::MachineHandle& machine);
  void AddMachine(const oNet2::MachineHandle& machine);
  void RemoveMachine(const oNet2::MachineHandle& machine, int32_t reason);
  std::vector<oNet2::MachineHandle> GetMembers() const;
  uint32_t CountConnectedMembers() const;
  bool HasPendingRequest() const;
  bool HasMember(const oNet2::MachineHandle& machine) const;
  bool IsMemberSettled(const oNet2::MachineHandle& machine) const;
  float AverageMemberQuality() const;
  // Resets the machine's entry (disconnect): abandoned, no log line.
  void ResetMember(uint32_t machineIndex);

  // Objects (the departure rules are the context's).
  void AddObject(const GameObjectHandle& object);
  void RemoveObject(const GameObjectHandle& object, int32_t deathCode, bool quiet);
  // Takes the record out of the session's collections and the session out
  // of the record's set, telling nobody.
  void DropObject(NetObjectRecord* record);
  bool HasObject(const GameObjectHandle& object) const { return members_.count(object) != 0; }
  const std::unordered_set<GameObjectHandle, GameObjectHandleHash>& Objects() const { return members_; }
  const std::unordered_set<GameObjectHandle, GameObjectHandleHash>& Arriving() const { return arriving_; }
  const std::unordered_map<GameObjectHandle, float, GameObjectHandleHash>& Expected() const { return expected_; }
  // Adds an object announced by a member (SESJOINED), unless it is already
  // arriving or expected.
  void Expect(const GameObjectHandle& object, float seconds);
  bool IsSettling();
  bool IsArrivingEmpty() const { return arriving_.empty(); }

  // Letters.
  void HandleJoinRequest(const oNet2::MachineHandle& machine);
  void HandleMemberList(const oNet2::MachineHandle& machine, const std::vector<oNet2::MachineHandle>& members);
  void HandleJoined(const oNet2::MachineHandle& machine, const std::vector<GameObjectHandle>& objects);

  oStringA Describe() const;

 private:
  friend class SessionMember;
  friend class oNetObjectContext;
  std::atomic<uint32_t> refs_{0};
  uint64_t id_;
  bool hasServerMember_ = false;
  oStringA name_;
  std::vector<SessionMember*> members_table_;  // by machine index
  SessionMember* localMember_ = nullptr;       // offline contexts
  std::unordered_set<GameObjectHandle, GameObjectHandleHash> members_;
  std::unordered_set<GameObjectHandle, GameObjectHandleHash> arriving_;
  std::unordered_map<GameObjectHandle, float, GameObjectHandleHash> expected_;
  float elapsed_ = 0.0f;
};

class SessionHandle {
 public:
  SessionHandle() = default;
  explicit SessionHandle(Session* session) : session_(session) {
    if (session_ != nullptr) session_->AddReference();
  }
  SessionHandle(const SessionHandle& other) : SessionHandle(other.session_) {}
  SessionHandle(SessionHandle&& other) noexcept : session_(other.session_) { other.session_ = nullptr; }
  SessionHandle& operator=(const SessionHandle& other) {
    if (other.session_ != nullptr) other.session_->AddReference();
    Session* old = session_;
    session_ = other.session_;
    if (old != nullptr) old->ReleaseReference();
    return *this;
  }
  SessionHandle& operator=(SessionHandle&& other) noexcept {
    if (this != &other) {
      Session* old = session_;
      session_ = other.session_;
      other.session_ = nullptr;
      if (old != nullptr) old->ReleaseReference();
    }
    return *this;
  }
  ~SessionHandle() { Release(); }
  void Release() {
    if (session_ != nullptr) {
      Session* old = session_;
      session_ = nullptr;
      old->ReleaseReference();
    }
  }

  bool IsSet() const { return session_ != nullptr; }
  Session* Get() const { return session_; }
  Session* operator->() const { return session_; }
  bool operator==(const SessionHandle& other) const { return session_ == other.session_; }

  uint64_t GetId() const { return session_ != nullptr ? session_->Id() : 0; }
  void JoinLocalMachine() const;
  void LeaveLocalMachine() const;
  void AddMachine(const oNet2::MachineHandle& machine) const {
    if (session_ != nullptr) session_->AddMachine(machine);
  }
  void AddObject(const GameObjectHandle& object) const {
    if (session_ != nullptr) session_->AddObject(object);
  }
  bool HasObject(const GameObjectHandle& object) const { return session_ != nullptr && session_->HasObject(object); }
  std::vector<oNet2::MachineHandle> GetMembers() const {
    return session_ != nullptr ? session_->GetMembers() : std::vector<oNet2::MachineHandle>();
  }
  uint32_t CountConnectedMembers() const { return session_ != nullptr ? session_->CountConnectedMembers() : 0; }
  bool HasPendingRequest() const { return session_ != nullptr && session_->HasPendingRequest(); }
  bool HasMember(const oNet2::MachineHandle& machine) const {
    return session_ != nullptr && session_->HasMember(machine);
  }
  bool IsMemberSettled(const oNet2::MachineHandle& machine) const {
    return session_ != nullptr && session_->IsMemberSettled(machine);
  }
  bool IsSettling() const { return session_ != nullptr && session_->IsSettling(); }
  oStringA Describe() const { return session_ != nullptr ? session_->Describe() : oStringA("Invalid Session"); }

 private:
  Session* session_ = nullptr;
};

// Whether two session lists share a session.
inline bool SessionsIntersect(const std::vector<Session*>& a, const std::vector<Session*>& b) {
  for (Session* session : a) {
    for (Session* other : b) {
      if (session == other) return true;
    }
  }
  return false;
}

// Sessions a fate choice fills.
using SessionList = std::vector<SessionHandle>;

// A session reference in a remote call: its id as object ids are written
// (0 for none), read back as the reading context's session of that id.
template <>
struct RemoteArgument<SessionHandle> {
  static void Write(oBitStream& s, const SessionHandle& v) { WriteSessionHandle(s, v); }
  static bool Read(oBitStream& s, SessionHandle& v) {
    ReadSessionHandle(s, v);
    return true;
  }
};
