// CrossfadeAudio: a ship sound whose character blends across three bands as
// a value moves through [-range, range]. The owning ship component makes
// the entries on the ship's emitter groups and hands them over (Create);
// the record then begins, updates, resets and shuts the sound down:
//   Begin     the six RTPCs to 0, the three band events and the start event
//             start
//   Update    the three position RTPCs move towards n = (value + range) /
//             (2 range) and the low, middle and high weights towards the
//             bands of s = 3n (high = clamp(s, 2, 3) - 2, middle =
//             clamp(s, 1, 2) - 1 - high, low = clamp(s, 0, 1) - middle -
//             high), all over the given time; with a range of 0 (or a value
//             that is no number) nothing changes
//   Reset     the weights to 1, then low and middle to 0 and high to 1; the
//             reset event starts, the band events stop
//   Shutdown  Reset when active; the entries are destroyed and the held
//             objects let go
//
// Game thread.
#pragma once

#include <cstdint>

#include "game/audio/audio_emitter.h"

class IAudioEmitterManager;
class IShipControl;

class CrossfadeAudio {
 public:
  enum Event : uint32_t { kStart, kBandLow, kBandMiddle, kBandHigh, kReset, kEventCount };
  enum Rtpc : uint32_t { kPosition1, kPosition2, kPosition3, kLowWeight, kMiddleWeight, kHighWeight, kRtpcCount };

  // What the owner makes: the entries, and the groups they live on.
  struct Entries {
    CountedPtr<AudioEmitterGroup> held[3];
    AudioEmitterGroupHandle events[kEventCount];
    AudioEmitterGroupHandle rtpcs[kRtpcCount];
  };

  // The owner's emitter manager and ship control, for making the entries.
  CrossfadeAudio(IAudioEmitterManager* emitters, IShipControl* control) : emitters_(emitters), control_(control) {}
  ~CrossfadeAudio() { Shutdown(); }
  CrossfadeAudio(const CrossfadeAudio&) = delete;
  CrossfadeAudio& operator=(const CrossfadeAudio&) = delete;

  IAudioEmitterManager* Emitters() const { return emitters_; }
  IShipControl* Control() const { return control_; }

  void Create(Entries entries);
  void Begin(float range);
  void Update(float time, float value);
  void Reset();
  void Shutdown();

  bool IsActive() const { return active_; }
  bool IsCreated() const { return created_; }
  float Range() const { return range_; }
  const AudioEmitterGroupHandle& EventEntry(Event event) const { return entries_.events[event]; }
  const AudioEmitterGroupHandle& RtpcEntry(Rtpc rtpc) const { return entries_.rtpcs[rtpc]; }

 private:
  IAudioEmitterManager* emitters_;
  IShipControl* control_;
  bool created_ = false;
  float range_ = 0.0f;
  Entries entries_;
  bool active_ = false;
};
