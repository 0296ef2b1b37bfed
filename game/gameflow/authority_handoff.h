// AuthorityHandoff: keeps the authority over an object that moves between
// locations (ships above all) on a sensible machine. Every frame, while it
// is settled in the scene: a copy whose authority machine has been silent
// too long claims the object for itself; the authority hands the object to
// the machine whose location covers its position, kills it with reason 10
// when no location does, and now and then (every 15 to 30 s, longer after
// each gain) hands it to the least loaded machine covering it when the
// object carries no more than 45 % of its machine's traffic. It also scores
// how well a machine suits the object for the replication's authority
// decisions.
//
// Data (AuthorityHandoffParameters): the update priority, the silence
// tolerance (seconds; also the hold time's base), the score scale and
// whether to follow the directory's session changes. Game thread.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/authority_handoff.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix_double.h"

struct AuthorityHandoffParameters {
  int32_t updatePriority = 0;
  float silenceTolerance = 5.0f;
  float scoreScale = 1.0f;
  uint8_t followSessionChanges = 0;
  uint8_t pad[3] = {};
};

class AuthorityHandoff final : public ComponentBase, public IAuthorityHandoff, public IAuthorityScore {
 public:
  static constexpr const char* kClassName = "AuthorityHandoff";
  static constexpr uint32_t kPoolSize = 32;
  static constexpr int32_t kKillReason = 10;
  // The load rule: only objects carrying at most this share (percent) of
  // their machine's traffic move for load.
  static constexpr uint32_t kLoadShare = 45;
  static constexpr uint32_t kTrafficSamples = 6;

  AuthorityHandoff(GameObject* owner, const void* data);
  ~AuthorityHandoff() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override;

  // IAuthorityScore.
  float HoldTime() const override;
  float ScoreMachine(const oNet2::MachineHandle& machine) const override;

  // The main update (never done).
  bool MainUpdate(float dt);

  bool LocalAuthority() const { return localAuthority_; }
  float HandoffTimer() const { return handoffTimer_; }
  uint32_t HandoffCount() const { return handoffCount_; }
  void SetHandoffTimer(float seconds) { handoffTimer_ = seconds; }
  const AuthorityHandoffParameters& Parameters() const { return params_; }

  SubscriberSlot mainSlot_;

 private:
  bool IsUnownedShip() const;
  // The range factor and minimum of the object's rig (1 and 0 without one)
  // and its position; false without a location.
  bool Placement(float* factor, float* minimum, oVector3d* position) const;
  // Claims the authority for machine when the object shares a session
  // with it.
  void HandTo(const oNet2::MachineHandle& machine) const;
  void ResetTimer(bool counting);

  AuthorityHandoffParameters params_;
  bool localAuthority_ = false;
  float handoffTimer_ = 0.0f;
  uint32_t handoffCount_ = 0;
  bool subscribed_ = false;
};

// SessionMachineList: for an unowned ship whose authority is here, the
// machines of each of its sessions (one entry a membership) and the seconds
// since each last sent a datagram, renewed every frame.
class SessionMachineList final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "SessionMachineList";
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
