// InterdictionComponent (key 0x5F70C304): a ship's side of an interdiction,
// the tug of war in which an interdictor pulls its victim out of
// supercruise (interdiction_rules.h).
//
// The interdictor's device starts it with BeginInterdiction on its own ship
// and BeingInterdicted on the victim. While active, each frame on the
// ship's authority: after the first second the ramp rises to 1 over a
// second (the effect level follows); a partner engaged with a third ship
// fails it ("$Interdiction_Failed;"); the local pilot sees the side's
// effect object; each side earns balance for keeping its nose on its line
// (the interdictor's towards the victim, the victim's along an escape
// vector that wanders), and the difference against the shrinking margin
// decides. The interdictor that falls behind by more than the margin fails
// and drops in an emergency; one ahead by more wins: it drops at its own
// frame and reports the victim's exit 200 m ahead of it. A victim at a
// closed throttle submits after 4 s (its interdictor then wins at once,
// both dropping normally). A partner that is no longer live ends it with
// the effect let finish. After an interdiction against a computer-
// controlled ship the cooldown of the data runs.
//
// Outcomes are shown on the ship's message channels, written to the log
// and posted as telemetry event 2238076016. Outcomes reported by a ship
// that is not the partner are ignored, as are exit frames and pulls that
// are not finite (logged once). At most 64 watchers, each once.
//
// Component data: f32 by index: 2..4 the victim's angles (degrees) and
// gain, 5..7 the interdictor's, 8..10 the margin's start, shrink per second
// and floor, 11 the effect level at full ramp, 12 the cooldown.
//
// Replication: the authority holds the state and sends, in this order, the
// pull and the line ("fVector3"), the balance, the interdictor flag, the
// partner, the active flag, the watcher list and the cooldown; the list and
// the cooldown go only when they changed (and all of it once the ship's
// authority moves). While active it asks for urgency 2 dt a frame. A copy
// keeps its last pull, line and balance when the ones received are not
// finite (logged once). The seven calls that change the state
// (BeingInterdicted, BeginInterdiction, ReportInterdicted,
// InterdictionEvaded, VictimSubmitted, AddWatcher, RemoveWatcher) are remote
// methods run on the ship's authority; one that names a ship as its caller
// is taken only from that ship's authority machine (logged once otherwise).
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/interfaces/handle_argument.h"
#include "game/interfaces/supercruise_services.h"
#include "game/travel/supercruise/interdiction_rules.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/sine_wobble.h"

namespace supercruise {

struct InterdictionData {
  float values[13] = {};
  float operator[](uint32_t i) const { return i < 13 ? values[i] : 0.0f; }
};

}  // namespace supercruise

class InterdictionComponent final : public ComponentBase, public IInterdiction {
 public:
  static constexpr const char* kClassName = "InterdictionComponent";
  static constexpr uint32_t kClassKey = 0x5F70C304u;
  static constexpr uint32_t kPoolElements = 16;

  InterdictionComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnAuthorityGained() override;

  bool Update(float dt);

  // IInterdiction.
  bool IsInterdictionActive() const override { return active_; }
  bool IsInterdictor() const override { return isInterdictor_; }
  void BeingInterdicted(const oVector4& pull, const GameObjectHandle& interdictor) override;
  void BeginInterdiction(const oVector4& pull, const GameObjectHandle& victim) override;
  void ReportInterdicted(const GameObjectHandle& interdictor, const BodyFrameLocation& exit, bool submitted) override;
  void InterdictionEvaded(const GameObjectHandle& interdictor) override;
  void VictimSubmitted(const GameObjectHandle& victim) override;
  oVector4 GetLine() const override { return line_.value; }
  float GetBalance() const override { return balance_; }
  float GetNormalisedDifference() const override { return normalisedDifference_; }
  float GetStep() const override { return step_; }
  float GetBar() const override { return bar_; }
  float GetEffectIntensity() const override { return supercruise::InterdictionEffectIntensity(angle_, elapsed_); }
  GameObjectHandle GetPartner() const override { return partner_; }
  bool IsStarted() const override { return started_; }
  void AddWatcher(const GameObjectHandle& watcher) override;
  void RemoveWatcher(const GameObjectHandle& watcher) override;
  uint32_t GetWatcherCount() const override { return static_cast<uint32_t>(watchers_.Count()); }
  bool IsCoolingDown() const override { return cooldown_ > 0.0f; }

  float Ramp() const { return ramp_; }
  float Elapsed() const { return elapsed_; }
  const oVector4& Pull() const { return pull_.value; }
  const GameObjectHandle& EffectObject() const { return effect_; }

 private:
  // The calls as they run on the authority.
  void RunBeingInterdicted(const oVector4& pull, const GameObjectHandle& interdictor);
  void RunBeginInterdiction(const oVector4& pull, const GameObjectHandle& victim);
  void RunReportInterdicted(const GameObjectHandle& interdictor, const BodyFrameLocation& exit, bool submitted);
  void RunInterdictionEvaded();
  void RunVictimSubmitted(const GameObjectHandle& victim);
  void RunAddWatcher(const GameObjectHandle& watcher);
  void RunRemoveWatcher(const GameObjectHandle& watcher);
  // A received call naming the ship as its caller: true outside a received
  // call or when the ship's authority sent it.
  bool FromShip(const GameObjectHandle& ship, const char* method);
  // The state changed: it goes out with the next gathering.
  void StateChanged();
  void WatchersChanged();
  void Reset(bool keepEffect);
  void Complete(bool submitted);
  void Post(int32_t channel, const char* text);
  void Report(const oStringA& text);
  bool Finite(const oVector4& v, const char* what);
  // A pull with finite parts whose length is past the float range is
  // refused as one that is not finite: its strength would be infinite.
  bool FinitePull(const oVector4& pull);

  supercruise::InterdictionData data_;
  SubscriberSlot slot_;
  GameObjectHandle partner_;  // replicated
  GameObjectHandle effect_;
  supercruise::InterdictionWatchers watchers_;
  supercruise::SubmitState submit_;
  SineWobble wobble_;
  ReplicatedVector pull_;  // replicated
  ReplicatedVector line_;  // replicated
  float pullStrength_ = 0.0f;
  float normalisedDifference_ = 0.0f;
  float ramp_ = 0.0f;
  float balance_ = 0.0f;  // replicated
  float step_ = -1.0f;
  float angle_ = -1.0f;
  float elapsed_ = 0.0f;
  float bar_ = 0.5f;
  float cooldown_ = -1.0f;      // replicated
  bool active_ = false;         // replicated
  bool isInterdictor_ = false;  // replicated
  bool started_ = false;
  bool refusedLogged_ = false;
  bool senderRefusalLogged_ = false;
  bool receivedRefusalLogged_ = false;
  bool stateChanged_ = false;
  bool watchersChanged_ = false;
  bool cooldownRunning_ = false;
  // The last sound values a copy received.
  oVector4 goodPull_ = oVector4::Zero();
  oVector4 goodLine_ = oVector4::Zero();
  float goodBalance_ = 0.0f;
  TypedRemoteMethod<oVector4, GameObjectHandle>* beingInterdicted_ = nullptr;
  TypedRemoteMethod<oVector4, GameObjectHandle>* beginInterdiction_ = nullptr;
  TypedRemoteMethod<GameObjectHandle, BodyFrameLocation, bool>* reportInterdicted_ = nullptr;
  TypedRemoteMethod<GameObjectHandle>* interdictionEvaded_ = nullptr;
  TypedRemoteMethod<GameObjectHandle>* victimSubmitted_ = nullptr;
  TypedRemoteMethod<GameObjectHandle>* addWatcher_ = nullptr;
  TypedRemoteMethod<GameObjectHandle>* removeWatcher_ = nullptr;

  static const UpdatePass<InterdictionComponent, &InterdictionComponent::slot_, float, &InterdictionComponent::Update>
      kPass;
};
