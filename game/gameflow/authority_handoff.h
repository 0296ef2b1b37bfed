// AuthorityHandoff: keeps the authority over an object that moves between
// locations (ships above all) on a sensible machine. Every frame, while it
// is settled in the scene: a copy whose authority machine has been silent
// too long claims the object for itself; the authority hands the object to
// the machine whose location covers its position, kills it with reason 10
// when no location does, and now and then (every 15 to 30 s, longer after
// each gain) hands it to the least loaded machine covering it when the
// object carries no more than 45 % of its machine's traffic. It also scores
// how well a machine suits the object for the replication's authority
// decisions. While it has the authority it re-checks it every 2.5 s. When a
// location moves into its island's new sessions, the object follows: with
// the authority it moves itself when no other machine of the old session
// knows it, else hands itself (by the best authority score) to one that
// does; without it, a machine that would cover it in the new session asks
// the authority for it (RequestHandOff) once its join there has settled,
// unless the authority is in the new session too; an authority that
// follows the change itself turns such a request down, so the object
// keeps one authority. While the island migrates (its
// hub runs, for at most 10 s), an object whose authority and owner are both
// here is killed when it is to be, else handed to another machine whose
// location covers it. Asked by the replication what to do when its
// authority leaves (reasons 2 to 10), it claims the object into the
// sessions of this machine's locations (reason 6: only the next primary
// sessions this machine is in), unless it is an unowned ship with a full
// id.
//
// Data (AuthorityHandoffParameters): the update priority, the silence
// tolerance (seconds; also the hold time's base), the score scale and
// whether to follow the directory's session changes. Game thread.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/objects/component_base.h"
#include "engine/objects/replication_fate.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/authority_handoff.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix_double.h"

struct SessionChange;
template <class... Args>
class TypedRemoteMethod;
class SessionHandle;

struct AuthorityHandoffParameters {
  int32_t updatePriority = 0;
  float silenceTolerance = 5.0f;
  float scoreScale = 1.0f;
  uint8_t followSessionChanges = 0;
  uint8_t pad[3] = {};
};

class AuthorityHandoff final : public ComponentBase,
                               public IAuthorityHandoff,
                               public IAuthorityScore,
                               public IReplicationFate {
 public:
  static constexpr const char* kClassName = "AuthorityHandoff";
  static constexpr uint32_t kClassKey = 0x485E726Bu;
  static constexpr uint32_t kPoolSize = 32;
  // The property key of the pinned flag's setter.
  static constexpr uint32_t kPinnedSetterKey = 0x3F694389u;
  static constexpr int32_t kKillReason = 10;
  // The load rule: only objects carrying at most this share (percent) of
  // their machine's traffic move for load.
  static constexpr uint32_t kLoadShare = 45;
  static constexpr uint32_t kTrafficSamples = 6;
  static constexpr float kFirstRecheck = 1.0f;
  static constexpr float kRecheckPeriod = 2.5f;
  // The reason an object leaves a session it moved out of.
  static constexpr int32_t kLeaveReason = 5;
  // How long the island-migration runs may go on without a result.
  static constexpr float kMigrationTime = 10.0f;

  AuthorityHandoff(GameObject* owner, const void* data);
  ~AuthorityHandoff() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override;

  // IAuthorityScore.
  float HoldTime() const override;
  float ScoreMachine(const oNet2::MachineHandle& machine) const override;

  // IReplicationFate: the sessions to claim the object into (2), or none
  // (0); no announce weight.
  int32_t ChooseFate(int32_t reason, SessionList& sessions) override;
  float GetAnnounceWeight() const override { return 0.0f; }

  // The main update and the re-check (never done).
  bool MainUpdate(float dt);
  bool RecheckUpdate(float dt);
  // The island-migration hub (true: done, leaves the hub).
  bool MigrationUpdate(float dt);
  // The directory's session-change hub: a location moves from the record's
  // old session to its new one.
  bool OnSessionChange(SessionChange* change);
  // The remote method's body: hand the object to machine into the new
  // session.
  void RequestHandOff(const SessionHandle& newSession, const SessionHandle& oldSession,
                      const oNet2::MachineHandle& machine);

  bool LocalAuthority() const { return localAuthority_; }
  float HandoffTimer() const { return handoffTimer_; }
  float RecheckTimer() const { return recheckTimer_; }
  uint32_t HandoffCount() const { return handoffCount_; }
  void SetHandoffTimer(float seconds) { handoffTimer_ = seconds; }
  const AuthorityHandoffParameters& Parameters() const { return params_; }

  SubscriberSlot mainSlot_;
  SubscriberSlot recheckSlot_;
  SubscriberSlot sessionChangeSlot_;
  SubscriberSlot migrationSlot_;

 private:
  bool IsUnownedShip() const;
  // The range factor and minimum of the object's rig (1 and 0 without one)
  // and its position; false without a location.
  bool Placement(float* factor, float* minimum, oVector3d* position) const;
  // Claims the authority for machine when the object shares a session
  // with it.
  void HandTo(const oNet2::MachineHandle& machine) const;
  void ResetTimer(bool counting);
  // Runs the authority hooks again from the record's current role.
  void CheckAuthority();
  // The island-migration update is done: it leaves the hub.
  bool LeaveMigrationHub();
  void SessionChangeWithAuthority(const GameObjectHandle& handle, SessionChange& change);
  void SessionChangeWithoutAuthority(const GameObjectHandle& handle, SessionChange& change);

  AuthorityHandoffParameters params_;
  bool localAuthority_ = false;
  float handoffTimer_ = 0.0f;
  uint32_t handoffCount_ = 0;
  float recheckTimer_ = kFirstRecheck;
  float migrationTimer_ = kMigrationTime;
  TypedRemoteMethod<SessionHandle, SessionHandle, oNet2::MachineHandle>* requestHandOff_ = nullptr;
  SubscriberHub* sessionChanges_ = nullptr;
  bool subscribed_ = false;
  bool recheckSubscribed_ = false;
  bool migrationSubscribed_ = false;
};

// The setter of the pinned flag (property key 0x3F694389): the object's
// record holds one 32-bit word, pinned when it is not 0. A short record or
// an object without IAuthorityHandoff is refused.
bool ApplyPinnedSetter(const GameObjectHandle& handle, const void* record, uint32_t bytes);

// SessionMachineList: for an unowned ship whose authority is here, the
// machines of each of its sessions (one entry a membership) and the seconds
// since each last sent a datagram, renewed every frame.
class SessionMachineList final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "SessionMachineList";
  static constexpr uint32_t kClassKey = 0x61A26640u;
  static constexpr uint32_t kPoolSize = 32;

  SessionMachineList(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~SessionMachineList() override;

  void OnActivated() override;
  void OnDeactivated() override;
  bool Update(float dt);

  const oArray<oNet2::MachineHandle>& Machines() const { return machines_; }
  const oArray<std::pair<oNet2::MachineHandle, float>>& Silences() const { return silences_; }

  SubscriberSlot updateSlot_;

 private:
  oArray<oNet2::MachineHandle> machines_;
  oArray<std::pair<oNet2::MachineHandle, float>> silences_;
  bool subscribed_ = false;
};
