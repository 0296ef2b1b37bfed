/*
 * Starts, places and stops cockpit sounds, and drives or observes named states of code state
 * machines. A slot makes its own emitter on each start, while a delayed sound looks up an existing
 * one when its delay runs out. Both take their position from a rig node they only point to, so the
 * node must outlive its use here.
 */
#include "game/hud/cockpit_sounds.h"

#include <cstdio>

#include "engine/activities/code_state_machine.h"
#include "engine/activities/state_machine_definition.h"
#include "game/audio/audio_emitter_interfaces.h"

uint32_t CockpitSoundSlot::running_ = 0;

oMatrix44 CockpitNodeWorld(const KinematicOutput& node) { return KinematicOutputFrame(node); }

uint32_t CockpitSoundSlot::RunningNumber() { return running_; }

void CockpitSoundSlot::SetNode(const KinematicOutput* node, int32_t nodeValue) {
  node_ = node;
  nodeValue_ = nodeValue;
}

void CockpitSoundSlot::SetNodeByIndex(uint32_t index, int32_t nodeValue, const IKinematicRig& provider) {
  SetNode(provider.GetNodeBinding(index), nodeValue);
}

void CockpitSoundSlot::SetSound(const char* name, float value, int32_t tag) {
  soundName_ = name != nullptr && name[0] != '\0' ? oStringA(name) : oStringA();
  value_ = value;
  tag_ = tag;
}

// Name and event come from the arguments; what SetSound stored is not read here. With the running
// number at 7, "hum" becomes "hum_id_7" and the next start in any slot uses 8.
void CockpitSoundSlot::Start(const char* name, const char* eventName, bool flag, IAudioEmitterManager& factory) {
  if (name == nullptr || eventName == nullptr || node_ == nullptr) return;
  AudioEmitterDesc desc;
  desc.self = flag;
  for (bool& option : desc.options) option = true;
  desc.radius = kRadius;
  char number[16];
  std::snprintf(number, sizeof number, "%u", running_);
  desc.emitterName = oStringA(name) + oStringA("_id_") + oStringA(number);
  CountedPtr<AudioEmitter> emitter = factory.AddEmitter(desc, CockpitNodeWorld(*node_));
  if (emitter.Get() != emitter_.Get()) emitter_ = emitter;
  event_ = AudioEmitter::CreateEvent(emitter_.Get(), oStringA(eventName), kEventFlags);
  ++running_;
}

// The name, value and tag stay, but the node is dropped, so SetNode must come before another
// Start.
void CockpitSoundSlot::Stop() {
  nodeValue_ = 0;
  spare_ = 0;
  event_ = AudioEmitterHandle();
  emitter_ = CountedPtr<AudioEmitter>();
  node_ = nullptr;
}

CockpitDelayedSound::CockpitDelayedSound(IAudioEmitterManager* factory, const KinematicOutput* node,
                                         const char* soundName, float value, float delay, bool followNode)
    : factory_(factory),
      node_(node),
      soundName_(soundName != nullptr ? oStringA(soundName) : oStringA()),
      value_(value),
      delay_(delay),
      followNode_(followNode) {}

void CockpitDelayedSound::Place() {
  if (emitter_.Get() != nullptr && node_ != nullptr) emitter_->SetWorldTransform(CockpitNodeWorld(*node_), 0.0f, false);
}

void CockpitDelayedSound::Tick(float dt) {
  if (started_) {
    if (followNode_) Place();
    return;
  }
  delay_ -= dt;
  // Clamping makes the exact test below work: 0.05 left and a dt of 0.1 give -0.05, then 0, and
  // the sound starts in this tick.
  if (delay_ < 0.0f) delay_ = 0.0f;
  if (delay_ != 0.0f) return;
  emitter_ = factory_ != nullptr ? factory_->FindEmitter(soundName_.Text()) : CountedPtr<AudioEmitter>();
  if (AudioEmitter* emitter = emitter_.Get()) {
    // The emitter's own description is changed and applied again, so its other settings are kept.
    AudioEmitterDesc desc = emitter->Desc();
    desc.attenuationScale = value_;
    emitter->ApplyDesc(desc);
    // Placed before activation, so a following sound does not begin at its former position.
    if (followNode_) Place();
    emitter->Activate();
  }
  event_.StartEvent();
  // Set even when no emitter was found: the lookup is not tried again.
  started_ = true;
}

CockpitStateSwitch::CockpitStateSwitch(ICodeStateMachine* machine, const char* firstState, const char* secondState)
    : machine_(machine),
      secondState_(secondState != nullptr ? oStringA(secondState) : oStringA()),
      firstState_(firstState != nullptr ? oStringA(firstState) : oStringA()) {}

void CockpitStateSwitch::SwitchToFirst() {
  if (machine_ != nullptr) machine_->GoToStateByName(firstState_.Text());
  // The number is recorded even without a machine.
  state_ = 1;
}

void CockpitStateSwitch::SwitchToSecond() {
  if (machine_ != nullptr) machine_->GoToStateByName(secondState_.Text());
  state_ = 4;
}

void CockpitStateSwitch::Switch(int32_t kind) {
  if (kind == 1) SwitchToFirst();
  if (kind == 4) SwitchToSecond();
}

int32_t StateMachineWatch::KeyOf(const ICodeStateMachine& machine) {
  const StateRecord* state = machine.GetCurrentState();
  return state != nullptr ? static_cast<int32_t>(state->key) : 0;
}

void StateMachineWatch::Watch(ICodeStateMachine* machine) {
  machine_ = machine;
  currentState_ = machine != nullptr ? KeyOf(*machine) : 0;
  lastState_ = currentState_;
}

bool StateMachineWatch::Poll() {
  if (machine_ == nullptr) return false;
  const int32_t run = machine_->GetRunState();
  if (run != ICodeStateMachine::kRunning && run != ICodeStateMachine::kMidTransition) return false;
  const int32_t state = KeyOf(*machine_);
  if (state == currentState_) return false;
  // The watched state is left as it was, so the answer stays true on every poll away from it.
  // Watching 5 with the machine in 7 gives true each time; back in 5 it gives false and LastState
  // stays 7.
  lastState_ = state;
  return true;
}
