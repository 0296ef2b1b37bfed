// Two small sound pieces that activities embed.
//
// KinematicAudioTimeline plays timed sound events on named emitters while a
// kinematic activity runs. Its description names the activity's curves (the
// length of each is its last key's time) and groups of timed events: an
// event, a mode (0: a one-shot at each window's start; 1: started at the
// window's start and stopped at its end), the emitters it plays on and its
// windows {start, end} in seconds from the start.
//
// EmitterLoop plays one event on an emitter while a value is not zero and
// sets an RTPC (clamped to 0..1) to the value.
//
// Descriptions are arena records of the activity's data:
//   timeline {curves, curve count, groups, group count}
//   curve (24 bytes) {name, -, -, keys (24 bytes each, time first), key count, -}
//   group (28 bytes) {event, mode, emitter names, name count, -, windows,
//                     window count}
//   loop {emitter, event, RTPC}
// A table that runs past the data reads as empty. Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/audio/audio_emitter.h"
#include "src/core/app/subscriber_hub.h"

class Activity;
class IAudioEmitterManager;

class KinematicAudioTimeline {
 public:
  struct Curve {
    float length = 0.0f;
    float value = 0.0f;
  };
  struct TimedEvent {
    AudioEmitterHandle event;
    uint32_t mode = 0;
    float start = 0.0f, end = 0.0f, elapsed = 0.0f;
    bool playing = false;
    bool done = false;
  };

  explicit KinematicAudioTimeline(IAudioEmitterManager* emitters) : emitters_(emitters) {}
  ~KinematicAudioTimeline() { Stop(); }
  KinematicAudioTimeline(const KinematicAudioTimeline&) = delete;
  KinematicAudioTimeline& operator=(const KinematicAudioTimeline&) = delete;

  // Reads the description at the activity's slot (nothing without groups)
  // and joins the frame update.
  void Start(const Activity& activity, uint32_t descSlot);
  void Stop();
  void SetCurveValue(float value, const char* name);
  // One frame (the frame update hub runs it).
  bool Update(float dt);

  bool IsStarted() const { return started_; }
  const Curve* FindCurve(const char* name) const;
  const std::vector<TimedEvent>& Events() const { return events_; }

 private:
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  IAudioEmitterManager* emitters_;
  bool started_ = false;
  std::map<std::string, Curve> curves_;
  std::map<std::string, CountedPtr<AudioEmitter>> emitterTable_;
  std::vector<TimedEvent> events_;
};

class EmitterLoop {
 public:
  explicit EmitterLoop(IAudioEmitterManager* emitters) : emitters_(emitters) {}
  ~EmitterLoop() { Stop(); }
  EmitterLoop(const EmitterLoop&) = delete;
  EmitterLoop& operator=(const EmitterLoop&) = delete;

  void Start(const Activity& activity, uint32_t descSlot);
  void Update(float value);
  void Stop();

  bool IsStarted() const { return started_; }
  bool IsPlaying() const { return playing_; }
  const AudioEmitterHandle& Event() const { return event_; }
  const AudioEmitterHandle& Rtpc() const { return rtpc_; }

 private:
  IAudioEmitterManager* emitters_;
  bool started_ = false;
  CountedPtr<AudioEmitter> emitter_;
  AudioEmitterHandle event_;
  AudioEmitterHandle rtpc_;
  bool playing_ = false;
};
