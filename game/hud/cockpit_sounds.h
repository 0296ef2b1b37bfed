// Small pieces the ship's cockpit components and activities use to place
// sounds in the cockpit and to switch parts of it between two states:
//
// - CockpitSoundSlot: a positional sound on a node of the cockpit model,
//   started on request. Every Start makes a new emitter whose name ends in
//   "_id_<n>", n a program-wide running number, so two slots (or two starts
//   of one slot) never share an emitter.
// - CockpitDelayedSound: a sound on a named emitter that starts once, after
//   a delay, and may follow its node afterwards.
// - CockpitStateSwitch: two named states of a code state machine, chosen
//   by number (1 or 4).
// - StateMachineWatch: tells when a watched state machine has left the
//   state it was in when the watch began.
//
// A node is a rig output: its local matrix and, through it, the world
// matrix of the part that carries it; the sound's world matrix is the local
// frame carried by that part's matrix.
//
// Game thread only (the running number is not guarded).
#pragma once

#include <cstdint>

#include "engine/streaming/counted_ptr.h"
#include "game/audio/audio_emitter.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class IAudioEmitterManager;
class ICodeStateMachine;

// The world matrix of a sound on the node: the node's local rows turned by
// its part's world matrix, the position row moved by it as well.
oMatrix44 CockpitNodeWorld(const KinematicOutput& node);

class CockpitSoundSlot {
 public:
  // The emitters' creation and the events' flags.
  static constexpr float kRadius = 1000.0f;
  static constexpr uint32_t kEventFlags = 18;

  // The program-wide running number the next Start uses.
  static uint32_t RunningNumber();

  void SetNode(const KinematicOutput* node, int32_t nodeValue);
  // The rig's node binding of that index (none when the rig has none).
  void SetNodeByIndex(uint32_t index, int32_t nodeValue, const IKinematicRig& provider);
  // A null or empty name leaves the slot without a name.
  void SetSound(const char* name, float value, int32_t tag);
  // Makes an emitter named name + "_id_" + the running number at the
  // node and creates the event on it. Nothing without a name, an event
  // name or a node (the running number stays).
  void Start(const char* name, const char* eventName, bool flag, IAudioEmitterManager& factory);
  // Releases the event, the emitter and the node.
  void Stop();

  int32_t Tag() const { return tag_; }
  const KinematicOutput* Node() const { return node_; }
  AudioEmitter* Emitter() const { return emitter_.Get(); }
  const AudioEmitterHandle& Event() const { return event_; }
  const oStringA& SoundName() const { return soundName_; }
  float Value() const { return value_; }
  int32_t NodeValue() const { return nodeValue_; }

 private:
  int32_t tag_ = 0;
  const KinematicOutput* node_ = nullptr;
  CountedPtr<AudioEmitter> emitter_;
  AudioEmitterHandle event_;
  oStringA soundName_;
  float value_ = 1.0f;
  uint32_t spare_ = 0;
  int32_t nodeValue_ = 0;

  static uint32_t running_;
};

class CockpitDelayedSound {
 public:
  // soundName names the factory's emitter; event is the entry started on
  // it (it must be an entry of that emitter). value becomes the emitter's
  // attenuation scale.
  CockpitDelayedSound(IAudioEmitterManager* factory, const KinematicOutput* node, const char* soundName, float value,
                      float delay, bool followNode);

  void SetEvent(const AudioEmitterHandle& event) { event_ = event; }
  // Counts the delay down (never below 0); at exactly 0 it starts the
  // sound once. A following sound is moved with its node on every tick
  // after that.
  void Tick(float dt);

  bool Started() const { return started_; }
  float Delay() const { return delay_; }
  AudioEmitter* Emitter() const { return emitter_.Get(); }

 private:
  void Place();

  IAudioEmitterManager* factory_;
  const KinematicOutput* node_;
  CountedPtr<AudioEmitter> emitter_;
  AudioEmitterHandle event_;
  oStringA soundName_;
  float value_;
  float delay_;
  bool followNode_;
  bool started_ = false;
};

class CockpitStateSwitch {
 public:
  CockpitStateSwitch(ICodeStateMachine* machine, const char* firstState, const char* secondState);

  // The machine goes to the first state's name; number 1.
  void SwitchToFirst();
  // The machine goes to the second state's name; number 4.
  void SwitchToSecond();
  // 1: SwitchToFirst, 4: SwitchToSecond, anything else nothing.
  void Switch(int32_t kind);
  int32_t State() const { return state_; }

 private:
  int32_t state_ = 0;
  ICodeStateMachine* machine_;
  oStringA secondState_;  // number 4
  oStringA firstState_;   // number 1
};

class StateMachineWatch {
 public:
  // Watches the state the machine is in now (its key; 0 when it has none).
  void Watch(ICodeStateMachine* machine);
  // False without a machine, while it does not run (running or in a
  // transition), or while it is still in the watched state; otherwise the
  // state it is in becomes the last state and the answer is true.
  bool Poll();
  int32_t LastState() const { return lastState_; }
  int32_t WatchedState() const { return currentState_; }

 private:
  static int32_t KeyOf(const ICodeStateMachine& machine);

  int32_t lastState_ = 0;
  int32_t currentState_ = 0;
  ICodeStateMachine* machine_ = nullptr;
};
