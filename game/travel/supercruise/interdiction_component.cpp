/*
 * Plays out the tug between two ships in supercruise, with one component on each ship pointing at
 * the other through partner_. On the machine with authority, Update adds to the ship's own balance
 * by how well its nose follows a line, and compares that with the partner's replicated balance.
 * Only the interdictor's side acts on the outcome: it drops its own ship and tells the victim
 * through a remote call, while the victim's side moves the escape line and reports submission.
 * Every ending goes through Reset, which forgets the partner, so anything that needs the partner
 * must come before it.
 */
#include "game/travel/supercruise/interdiction_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/net/machine_handle.h"
#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/replication_stream.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/supercruise.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/serialisation/random.h"

const UpdatePass<InterdictionComponent, &InterdictionComponent::slot_, float, &InterdictionComponent::Update>
    InterdictionComponent::kPass;

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr float kEscapeWobbleScale = 0.0036363637f;
// How far along the interdictor's forward axis Complete places the victim's exit point.
constexpr double kExitAhead = 200.0;
// Frequencies and amplitudes pair up by index, and OnAttached passes 5 as their count; change the
// two arrays and that number together.
constexpr float kWaveFrequencies[5] = {0.44f, 1.0f, 1.56f, 1.965f, 2.51f};
constexpr float kWaveAmplitudes[5] = {0.2f, 0.6f, 1.0f, 0.6f, 0.2f};

float Dot(const oVector4& a, const oVector4& b) { return Dot3(a, b).x(); }
float Length(const oVector4& v) { return Length3(v).x(); }
// The unit vector, or zero when there is none.
oVector4 Unit3(const oVector4& v) {
  const float length = Length(v);
  // Written as a negated comparison so that a length that is not a number also gives zero;
  // dividing by it would spread the bad value into the pull and the balance.
  if (!(length > 0.0f) || !std::isfinite(length)) return oVector4::Zero();
  return oVector4(v.x() / length, v.y() / length, v.z() / length, 0.0f);
}
oVector4 Scaled(const oVector4& v, float s) { return oVector4(v.x() * s, v.y() * s, v.z() * s, 0.0f); }

bool IsFinite3(const oVector4& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

oStringA AuthorityAddress(const GameObjectHandle& handle) {
  const oNet2::Address address = handle.GetAuthorityMachine().GetAddress();
  return supercruise::MachineAddressText(address.ipv4, address.port);
}

}  // namespace

InterdictionComponent::InterdictionComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void InterdictionComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IInterdiction>(registry, this, clearing);
}

// Each variable registered here has its MarkChanged in GatherChangesAsAuthority, by the same
// pointer. One added here needs a mark there as well. The remote handlers kept below are what the
// public calls go through, and their lambdas lead to the Run methods.
void InterdictionComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(FVector3Type::Get(), &pull_);
  dispatcher.AddVariable(FVector3Type::Get(), &line_);
  dispatcher.AddVariable(&balance_);
  dispatcher.AddVariable(MakeReplicatedVariable(&isInterdictor_));
  dispatcher.AddVariable(MakeReplicatedVariable(&partner_));
  dispatcher.AddVariable(MakeReplicatedVariable(&active_));
  dispatcher.AddVariable(MakeReplicatedVariable(watchers_.List()));
  dispatcher.AddVariable(&cooldown_);
  using Handle = GameObjectHandle;
  beingInterdicted_ = dispatcher.AddRemoteHandler<oVector4, Handle>(
      1, kRouteAuthority,
      std::function<void(const oVector4&, const Handle&)>([this](const oVector4& pull, const Handle& interdictor) {
        // The ship named in the call must belong to the machine that sent it, otherwise a machine
        // could speak for a ship it does not run.
        if (FromShip(interdictor, "BeingInterdicted")) RunBeingInterdicted(pull, interdictor);
      }));
  beginInterdiction_ = dispatcher.AddRemoteHandler<oVector4, Handle>(
      1, kRouteAuthority,
      std::function<void(const oVector4&, const Handle&)>(
          [this](const oVector4& pull, const Handle& victim) { RunBeginInterdiction(pull, victim); }));
  reportInterdicted_ = dispatcher.AddRemoteHandler<Handle, BodyFrameLocation, bool>(
      1, kRouteAuthority,
      std::function<void(const Handle&, const BodyFrameLocation&, const bool&)>(
          [this](const Handle& interdictor, const BodyFrameLocation& exit, const bool& submitted) {
            if (FromShip(interdictor, "ReportInterdicted")) RunReportInterdicted(interdictor, exit, submitted);
          }));
  interdictionEvaded_ = dispatcher.AddRemoteHandler<Handle>(
      1, kRouteAuthority, std::function<void(const Handle&)>([this](const Handle& interdictor) {
        if (FromShip(interdictor, "InterdictionEvaded")) RunInterdictionEvaded();
      }));
  victimSubmitted_ = dispatcher.AddRemoteHandler<Handle>(
      1, kRouteAuthority, std::function<void(const Handle&)>([this](const Handle& victim) {
        if (FromShip(victim, "VictimSubmitted")) RunVictimSubmitted(victim);
      }));
  addWatcher_ = dispatcher.AddRemoteHandler<Handle>(1, kRouteAuthority,
                                                    std::function<void(const Handle&)>([this](const Handle& watcher) {
                                                      if (FromShip(watcher, "AddWatcher")) RunAddWatcher(watcher);
                                                    }));
  removeWatcher_ = dispatcher.AddRemoteHandler<Handle>(
      1, kRouteAuthority, std::function<void(const Handle&)>([this](const Handle& watcher) {
        if (FromShip(watcher, "RemoveWatcher")) RunRemoveWatcher(watcher);
      }));
}

// Whether a call may speak for the ship it names. Without a reader there is no received call in
// progress, so the call is local and passes. With one, the handle must be set and its authority
// machine must be the sender. A refusal is logged once per component, so repeated calls do not
// flood the log.
bool InterdictionComponent::FromShip(const GameObjectHandle& ship, const char* method) {
  const ReplicationReader* call = CurrentCallReader();
  if (call == nullptr || (ship.IsSet() && call->SenderHandle() == ship.GetAuthorityMachine())) return true;
  if (!senderRefusalLogged_) {
    senderRefusalLogged_ = true;
    if (LogFile* log = LogFile::Instance()) {
      log->Write(0, oStringA::FromFormat("Interdiction: %s from a machine that is not its ship's authority was refused",
                                         method));
    }
  }
  return false;
}

// Changes are only flagged here; GatherChangesAsAuthority turns the flag into marks later, so
// several changes in one frame cost one set of marks.
void InterdictionComponent::StateChanged() {
  stateChanged_ = true;
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
}

void InterdictionComponent::WatchersChanged() {
  watchersChanged_ = true;
  if (GetOwner() != nullptr) GetOwner()->MarkDirty();
}

void InterdictionComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  // Returning here leaves the flags set, so the pending changes are still marked by a later
  // gather.
  if (dispatcher == nullptr) return;
  if (stateChanged_) {
    dispatcher->MarkChanged(&pull_);
    dispatcher->MarkChanged(&line_);
    dispatcher->MarkChanged(&balance_);
    dispatcher->MarkChanged(&isInterdictor_);
    dispatcher->MarkChanged(&partner_);
    dispatcher->MarkChanged(&active_);
    stateChanged_ = false;
  }
  if (watchersChanged_) dispatcher->MarkChanged(watchers_.List());
  // The cooldown has a flag of its own, so that counting it down does not send the tug's six
  // variables again.
  if (cooldownRunning_) dispatcher->MarkChanged(&cooldown_);
  watchersChanged_ = cooldownRunning_ = false;
}

void InterdictionComponent::OnAuthorityGained() {
  // The next snapshot carries everything, the list and the cooldown too.
  cooldownRunning_ = true;
  WatchersChanged();
  StateChanged();
}

// Pull, line and balance are taken or refused together: if one is not finite, all three go back to
// the last good set, so they stay matched to each other. The other replicated variables are left
// as received.
void InterdictionComponent::OnVariablesReceived() {
  const bool sound = IsFinite3(pull_.value) && IsFinite3(line_.value) && std::isfinite(balance_);
  if (sound) {
    goodPull_ = pull_.value;
    goodLine_ = line_.value;
    goodBalance_ = balance_;
    return;
  }
  pull_.value = goodPull_;
  line_.value = goodLine_;
  balance_ = goodBalance_;
  if (!receivedRefusalLogged_) {
    receivedRefusalLogged_ = true;
    if (LogFile* log = LogFile::Instance()) {
      log->Write(0, oStringA("Interdiction: a received pull, line or balance that is not finite was refused"));
    }
  }
}

void InterdictionComponent::OnAttached() {
  // Copies no more than both sides hold: a shorter block leaves the remaining values at their
  // defaults, and a longer one is cut off.
  if (Data() != nullptr) std::memcpy(data_.values, Data(), std::min<size_t>(DataBytes(), sizeof data_.values));
  for (float& value : data_.values) {
    // A value that is not finite becomes 0, as it would otherwise reach the balance and stay in
    // the running sum.
    if (!std::isfinite(value)) value = 0.0f;
  }
  // Each ship's escape wanders on its own: scales and phases drawn once.
  const oVector4 scale(0.05f * RandomFloatRange(0.9f, 1.1f), 0.05f * RandomFloatRange(0.9f, 1.1f), 0.0f, 0.0f);
  wobble_.Set(scale, kWaveFrequencies, kWaveAmplitudes, 5);
  // Separate start times for the two axes keep them from moving in step with each other.
  wobble_.SetTime(oVector4(RandomFloatRange(0.0f, 2000.0f), RandomFloatRange(0.0f, 2000.0f), 0.0f, 0.0f));
}

// Update runs through this slot from activation until OnDeactivated takes it out again.
void InterdictionComponent::OnActivated() { SubscriberSlot::SubscribeFrameUpdate(slot_, kPass); }

void InterdictionComponent::OnDeactivated() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void InterdictionComponent::Post(int32_t channel, const char* text) {
  if (IShipMessages* messages = LookupInterface<IShipMessages>()) messages->Broadcast(channel, oStringA(text));
}

// The log and the telemetry are independent: either may be absent and the other still gets the
// text.
void InterdictionComponent::Report(const oStringA& text) {
  if (LogFile* log = LogFile::Instance()) log->Write(0, text);
  if (oWeb::ITelemetry* telemetry = LookupInterface<oWeb::ITelemetry>()) {
    telemetry->PostEventCode(supercruise::kInterdictionEventKey, text);
  }
}

// The refusal is logged only the first time for a component, whatever was refused; later ones
// return false silently.
bool InterdictionComponent::Finite(const oVector4& v, const char* what) {
  if (std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z())) return true;
  if (!refusedLogged_) {
    refusedLogged_ = true;
    if (LogFile* log = LogFile::Instance()) {
      log->Write(0, oStringA::FromFormat("Interdiction: a %s that is not finite was refused", what));
    }
  }
  return false;
}

bool InterdictionComponent::FinitePull(const oVector4& pull) {
  if (!Finite(pull, "pull")) return false;
  // Finite components can still have a length that is not: 1e20 squared is past the range of a
  // float. The call with NAN is there to log the refusal and return false.
  return std::isfinite(Length(pull)) || Finite(oVector4(NAN, 0.0f, 0.0f, 0.0f), "pull");
}

// Ends or clears a tug and is also run before a new one starts, so the starting methods must set
// their state after it. With keepEffect the visual effect is asked to finish by itself; otherwise,
// or when it lacks the interface, the object is killed at once.
void InterdictionComponent::Reset(bool keepEffect) {
  started_ = false;
  ramp_ = 0.0f;
  balance_ = 0.0f;
  step_ = -1.0f;
  // No measured angle can be -1, since acos gives 0 to pi, so this value means that none has been
  // taken yet.
  angle_ = -1.0f;
  elapsed_ = 0.0f;
  submit_ = supercruise::SubmitState();
  // The pull is stopped and the cooldown chosen while partner_ still names the other ship; it is
  // cleared just after.
  if (partner_.IsSet()) {
    if (IInterdictionForce* force = LookupInterface<IInterdictionForce>()) force->StopPulling(partner_);
    const IShipControl* control = partner_.IsLive() ? partner_.GetInterfacePlain<IShipControl>() : nullptr;
    // The cooldown starts only if the partner is still live and its control is owned, which the
    // reports below write as not a player. In other cases the old cooldown keeps running.
    if (control != nullptr && control->IsOwned()) cooldown_ = data_[12];
  }
  partner_ = GameObjectHandle();
  isInterdictor_ = false;
  active_ = false;
  pull_.value = oVector4::Zero();
  pullStrength_ = 0.0f;
  if (IInterdictionEffectLevel* level = LookupInterface<IInterdictionEffectLevel>()) level->SetLevel(0.0f);
  if (effect_.IsSet()) {
    ISupercruiseEffect* effect = effect_.GetInterfacePlain<ISupercruiseEffect>();
    if (keepEffect && effect != nullptr) {
      effect->Finish();
    } else {
      effect_.KillObject(0);
    }
    effect_ = GameObjectHandle();
  }
  // Sends the cooldown with the cleared state even if it was not restarted.
  cooldownRunning_ = true;
  StateChanged();
}

// Each call runs on the ship's authority: sent there from a copy, run here
// when this machine is the authority (or the ship is not replicated).
void InterdictionComponent::BeingInterdicted(const oVector4& pull, const GameObjectHandle& interdictor) {
  // Call answers whether the body is to run on this machine. A null handler means
  // RegisterVariables has not run, and then the body runs here directly. The wrappers below follow
  // the same pattern.
  if (beingInterdicted_ == nullptr || beingInterdicted_->Call(pull, interdictor))
    RunBeingInterdicted(pull, interdictor);
}

void InterdictionComponent::BeginInterdiction(const oVector4& pull, const GameObjectHandle& victim) {
  if (beginInterdiction_ == nullptr || beginInterdiction_->Call(pull, victim)) RunBeginInterdiction(pull, victim);
}

void InterdictionComponent::ReportInterdicted(const GameObjectHandle& interdictor, const BodyFrameLocation& exit,
                                              bool submitted) {
  if (reportInterdicted_ == nullptr || reportInterdicted_->Call(interdictor, exit, submitted)) {
    RunReportInterdicted(interdictor, exit, submitted);
  }
}

void InterdictionComponent::InterdictionEvaded(const GameObjectHandle& interdictor) {
  if (interdictionEvaded_ == nullptr || interdictionEvaded_->Call(interdictor)) RunInterdictionEvaded();
}

void InterdictionComponent::VictimSubmitted(const GameObjectHandle& victim) {
  if (victimSubmitted_ == nullptr || victimSubmitted_->Call(victim)) RunVictimSubmitted(victim);
}

void InterdictionComponent::AddWatcher(const GameObjectHandle& watcher) {
  if (addWatcher_ == nullptr || addWatcher_->Call(watcher)) RunAddWatcher(watcher);
}

void InterdictionComponent::RemoveWatcher(const GameObjectHandle& watcher) {
  if (removeWatcher_ == nullptr || removeWatcher_->Call(watcher)) RunRemoveWatcher(watcher);
}

void InterdictionComponent::RunBeingInterdicted(const oVector4& pull, const GameObjectHandle& interdictor) {
  // A tug in progress is never replaced: a second interdictor's call is dropped, and so is a pull
  // that is not finite.
  if (active_ || !FinitePull(pull)) return;
  // Must come before the fields are set below, as it clears the partner, the pull and the active
  // flag.
  Reset(false);
  Post(1, "$Interdiction_BeingInterdicted;");
  if (ISensorContacts* sensors = LookupInterface<ISensorContacts>()) sensors->HoldContact(interdictor);
  if (IFactionMember* faction = LookupInterface<IFactionMember>()) faction->ReportHostileAct(interdictor, 1.0f, true);
  if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->OnBeingInterdicted();
  if (IInterdictionForce* force = LookupInterface<IInterdictionForce>()) force->Pull(pull, interdictor);
  pull_.value = pull;
  // The strength is kept apart from the vector because Update keeps turning pull_ to a new
  // direction and scales it back to this length.
  pullStrength_ = Length(pull);
  active_ = true;
  partner_ = interdictor;
  isInterdictor_ = false;
  StateChanged();
}

// The mirror of RunBeingInterdicted on the attacking ship. No force is applied here; Update works
// it out each frame from the distance to the victim.
void InterdictionComponent::RunBeginInterdiction(const oVector4& pull, const GameObjectHandle& victim) {
  if (active_ || !FinitePull(pull)) return;
  Reset(false);
  Post(3, "$Interdiction_BeginInterdiction;");
  if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->OnInterdictionBegin();
  active_ = true;
  pull_.value = pull;
  pullStrength_ = Length(pull);
  partner_ = victim;
  isInterdictor_ = true;
  StateChanged();
}

void InterdictionComponent::RunReportInterdicted(const GameObjectHandle& interdictor, const BodyFrameLocation& exit,
                                                 bool submitted) {
  // Only the current partner can end the tug. After a Reset partner_ is unset, so a repeated or
  // late report does nothing.
  if (!partner_.IsSet() || interdictor != partner_) return;
  if (!exit.IsSet()) {
    // Passing NAN is a way to log the refusal through Finite; its result is not needed.
    Finite(oVector4(NAN, 0.0f, 0.0f, 0.0f), "exit frame");
    return;
  }
  if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->OnInterdicted();
  if (ISupercruise* cruise = LookupInterface<ISupercruise>()) {
    cruise->RequestExitAt(exit);
    if (submitted) {
      cruise->RequestDrop();
    } else {
      cruise->RequestEmergencyDrop();
    }
    cruise->SetInterdictor(interdictor);
  }
  Post(1, submitted ? "$Interdiction_Submitted;" : "$Interdiction_HaveBeenInterdicted;");
  // Stays "unknown" when the interdictor is no longer live or has no ship control.
  const char* isPlayer = "unknown";
  if (const IShipControl* control = interdictor.IsLive() ? interdictor.GetInterfacePlain<IShipControl>() : nullptr) {
    isPlayer = control->IsOwned() ? "no" : "yes";
  }
  Report(supercruise::InterdicteeReport(AuthorityAddress(interdictor), isPlayer));
  Reset(false);
}

// Runs on the victim once the interdictor's side has found that it failed. The effect is left to
// finish instead of vanishing.
void InterdictionComponent::RunInterdictionEvaded() {
  Post(3, "$Interdiction_InterdictionEvaded;");
  if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->OnInterdictionEvaded();
  Reset(true);
}

void InterdictionComponent::RunVictimSubmitted(const GameObjectHandle& victim) {
  // Only notes the submission; the interdictor's next Update sees it and calls Complete(true). A
  // ship that is not the current victim is ignored.
  if (active_ && isInterdictor_ && partner_.IsSet() && victim == partner_) submit_.resolved = true;
}

void InterdictionComponent::RunAddWatcher(const GameObjectHandle& watcher) {
  // The list is sent again only when the call really changed it.
  if (watchers_.Add(watcher)) WatchersChanged();
}

void InterdictionComponent::RunRemoveWatcher(const GameObjectHandle& watcher) {
  if (watchers_.Remove(watcher)) WatchersChanged();
}

// The interdictor's success, by submission or by winning the tug. Its own ship leaves at its
// present location, and the victim is sent an exit derived from that same location, so the two
// come out together.
void InterdictionComponent::Complete(bool submitted) {
  const ILocation* location = LookupInterface<ILocation>();
  const BodyFrameLocation frame = location != nullptr ? location->GetLocation() : BodyFrameLocation();
  if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->OnInterdictionResult(1);
  if (ISupercruise* cruise = LookupInterface<ISupercruise>()) {
    cruise->RequestExitAt(frame);
    if (submitted) {
      cruise->RequestDrop();
    } else {
      cruise->RequestEmergencyDrop();
    }
  }
  Post(3, submitted ? "$Interdiction_Complete_Submission;" : "$Interdiction_Complete;");
  if (IInterdiction* other = partner_.IsLive() ? partner_.GetInterfacePlain<IInterdiction>() : nullptr) {
    // The victim comes out just ahead of the interdictor.
    BodyFrameLocation exit = frame;
    // With a position of (0, 0, 1000) and a forward axis of (0, 0, 1) the victim's exit is (0, 0,
    // 1200).
    for (int i = 0; i < 3; ++i) exit.position[i] += kExitAhead * frame.orientation[2][i];
    // Goes to the victim's authority, where RunReportInterdicted drops that ship and resets its
    // side.
    other->ReportInterdicted(GetOwnerHandle(), exit, submitted);
  }
  bool player = true;
  // Without a control interface the ship is reported as a player. An owned ship is reported as not
  // one, and its pilot's interdiction count goes up if there is a live pilot.
  if (const IShipControl* control = LookupInterface<IShipControl>(); control != nullptr && control->IsOwned()) {
    player = false;
    if (IPlayerCharacter* pilot = control->pilot.GetLiveInterface<IPlayerCharacter>()) pilot->AddInterdictionCount();
  }
  // Must come before Reset, which clears the partner whose address is reported.
  Report(supercruise::InterdictorReport(player, AuthorityAddress(partner_)));
  Reset(false);
}

bool InterdictionComponent::Update(float dt) {
  if (active_) {
    // The clock and the wobble advance on copies too; the tug itself is decided only under local
    // authority below.
    elapsed_ += dt;
    wobble_.Advance(dt);
    if (GetOwnerHandle().HasLocalAuthority()) {
      if (!partner_.IsLive()) {
        // The partner object is gone, so there is nobody left to win or lose against; the tug ends
        // with the effect finishing by itself.
        Reset(true);
      } else {
        // For the first second nothing ramps; then ramp_ climbs by 1 per second up to 1. With dt =
        // 0.5 it reads 0, 0.5 and 1 after the first three frames. It scales the effect level, the
        // balance step and the wander.
        if (!started_) started_ = elapsed_ >= 1.0f;
        if (started_) ramp_ = std::min(1.0f, ramp_ + dt);
        if (IInterdictionEffectLevel* level = LookupInterface<IInterdictionEffectLevel>()) {
          level->SetLevel(data_[11] * ramp_);
        }
        oMatrix44 transform = oMatrix44::Identity();
        if (const ILocation* location = LookupInterface<ILocation>()) location->GetTransform(&transform);
        const oVector4 up = transform.Row(1);
        const oVector4 forward = transform.Row(2);
        const oVector4 position = transform.Row(3);
        // This is the direction as last frame left it: towards the partner for the interdictor,
        // the wandered escape line for the victim. The balance is therefore scored against the
        // previous frame's line, before the branches below move it.
        line_.value = Unit3(pull_.value);
        IInterdiction* other = partner_.GetInterfacePlain<IInterdiction>();
        // The other ship is already tied to a third one, so this attempt fails. An unset partner
        // does not count as a conflict, since the other side may not have taken up the tug yet.
        if (other != nullptr && other->GetPartner().IsSet() && other->GetPartner() != GetOwnerHandle()) {
          Post(3, "$Interdiction_Failed;");
          Reset(false);
        } else {
          const IShipControl* control = LookupInterface<IShipControl>();
          // Only the machine whose player flies this ship creates the effect, and only while none
          // is held, so it is made once per tug.
          if (control != nullptr && control->IsPilotedByLocalPlayer() && !effect_.IsSet()) {
            if (IPrototypeSpawner* spawner = LookupInterface<IPrototypeSpawner>()) {
              effect_ = spawner->CreateObject(isInterdictor_ ? "SupercruiseInterdictionEffect_Interdictor"
                                                             : "SupercruiseInterdictionEffect_Interdictee",
                                              true, GetOwnerHandle());
              if (ISupercruiseEffect* effect = effect_.GetInterfacePlain<ISupercruiseEffect>()) {
                effect->AttachTo(GetOwnerHandle());
                effect->Start();
              }
              if (GameObject* object = GameObject::FromHandle(effect_)) object->GoLive();
            }
          }
          const float c = Dot(line_.value, forward);
          // Rounding can put the dot product of two unit vectors just past 1, where acos would
          // return not a number.
          angle_ = std::acos(std::clamp(c, -1.0f, 1.0f));
          // The two roles have separate tuning: values 5 to 7 for the interdictor, 2 to 4 for the
          // victim.
          step_ = isInterdictor_ ? supercruise::InterdictionBalanceStep(c, data_[5], data_[6], data_[7], ramp_, dt)
                                 : supercruise::InterdictionBalanceStep(c, data_[2], data_[3], data_[4], ramp_, dt);
          balance_ += step_;
          // Own balance minus the partner's, which counts as 0 if it cannot be read: 0.6 against
          // 0.2 gives 0.4. Each side computes it from its own point of view, but only the
          // interdictor's branch looks at the outcome; the victim keeps just the bar and the
          // normalised difference.
          const float diff = balance_ - (other != nullptr ? other->GetBalance() : 0.0f);
          const float margin = supercruise::InterdictionMargin(data_[8], data_[9], data_[10], elapsed_);
          const supercruise::TugState tug = supercruise::WeighTug(diff, margin);
          normalisedDifference_ = tug.normalisedDifference;
          bar_ = tug.bar;
          IInterdictionForce* force = LookupInterface<IInterdictionForce>();
          if (isInterdictor_) {
            // A submission is checked first, so it decides the tug even if the balance would have
            // given another outcome in this frame.
            if (submit_.resolved) {
              Complete(true);
            } else {
              oMatrix44 partnerTransform = oMatrix44::Identity();
              if (const ILocation* at = partner_.GetInterfacePlain<ILocation>()) at->GetTransform(&partnerTransform);
              const oVector4 toPartner = partnerTransform.Row(3) - position;
              const float distance = Length(toPartner);
              line_.value = Unit3(toPartner);
              pull_.value = Scaled(line_.value, pullStrength_);
              // The force has a length of a third of the distance. With strength 50 and distance
              // 900 the factor is 900 / 150 = 6, and 50 * 6 = 300. The check on the strength
              // prevents a division by zero; pull_ itself keeps its original strength.
              if (force != nullptr && pullStrength_ > 0.0f) {
                force->Pull(Scaled(pull_.value, distance / (3.0f * pullStrength_)), partner_);
              }
              if (tug.outcome == supercruise::TugOutcome::kInterdictorFailed) {
                Post(3, "$Interdiction_Failed;");
                if (IShipAudio* audio = LookupInterface<IShipAudio>()) audio->OnInterdictionResult(0);
                // Failing costs the interdictor: its own ship is the one that makes the emergency
                // drop, while the victim is only told that it got away.
                if (ISupercruise* cruise = LookupInterface<ISupercruise>()) cruise->RequestEmergencyDrop();
                if (other != nullptr) other->InterdictionEvaded(GetOwnerHandle());
                // Reported before Reset, while partner_ still gives an address.
                Report(supercruise::FailedReport(AuthorityAddress(partner_)));
                Reset(false);
              } else if (tug.outcome == supercruise::TugOutcome::kInterdictorWins) {
                Complete(false);
              }
            }
          } else {
            // The escape line wanders about the pull's line.
            const oVector4 z = Unit3(line_.value);
            // Two axes across the line, built from the ship's up vector. If up is parallel to the
            // line the cross product is zero, both axes vanish and the line holds still for that
            // frame.
            const oVector4 x = Unit3(Cross3(up, z));
            const oVector4 y = Cross3(z, x);
            const oVector4 w = wobble_.Evaluate();
            // Scaled by the ramp, so the line does not wander during the first second.
            const float wx = w.x() * kEscapeWobbleScale * ramp_;
            const float wy = w.y() * kEscapeWobbleScale * ramp_;
            // The sum is slightly longer than 1 (an offset of 0.003 gives about 1.0000045) and is
            // not made unit length here; Unit3 does that next frame. As pull_ is taken from this
            // line, each frame's wander adds to the last one's.
            line_.value = oVector4(x.x() * wx + y.x() * wy + z.x(), x.y() * wx + y.y() * wy + z.y(),
                                   x.z() * wx + y.z() * wy + z.z(), 0.0f);
            pull_.value = Scaled(line_.value, pullStrength_);
            if (force != nullptr) force->Pull(pull_.value, partner_);
            // Without a ship control the throttle counts as 1.
            const float throttle = control != nullptr ? control->controls[IShipControl::kDemandForward].x() : 1.0f;
            // submit_ carries the progress from frame to frame, and the answer tells which
            // message, if any, is due now.
            switch (supercruise::AdvanceSubmission(&submit_, throttle, started_, dt)) {
              case supercruise::SubmitStep::kNotice:
                Post(1, "$Interdiction_BeginningToSubmit;");
                break;
              case supercruise::SubmitStep::kSubmitted:
                // The victim does not drop or reset itself here. The interdictor completes the tug
                // and sends ReportInterdicted back, which does both.
                if (other != nullptr) other->VictimSubmitted(GetOwnerHandle());
                break;
              case supercruise::SubmitStep::kNothing:
                break;
            }
          }
        }
        // The tug moves every frame: its state goes out soon.
        StateChanged();
        // Scaled by dt so that the urgency grows by 2 per second at any frame rate: 0.04 for a
        // frame of 0.02 s.
        if (GetOwner() != nullptr) GetOwner()->AddReplicationUrgency(2.0f * dt, 1.0f);
      }
    }
  }
  // From here on the steps run with or without a tug, on copies as well as on the authority.
  if (watchers_.RemoveFirstGone()) WatchersChanged();
  // Counts until the value falls below zero and then stops: 0.01 less a frame of 0.02 leaves
  // -0.01, which is still sent once. A cooldown of exactly 0 therefore lasts one more frame.
  if (cooldown_ >= 0.0f) {
    cooldownRunning_ = true;
    cooldown_ -= dt;
    if (GetOwner() != nullptr) GetOwner()->MarkDirty();
  }
  return false;
}
