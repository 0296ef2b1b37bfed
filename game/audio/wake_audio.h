// WakeAudioComponent: the sound of a capital ship's hyperspace wake. The
// wake (IBigShipWarpInWake's owner) gives its nine cues to the ship's
// IWakeAudio; this component plays them on one emitter of the ship's set,
// which each cue that passes the portal's transform puts there:
//   arrival approach, arrival moment, arrival settled, departure finished
//       each plays its event once;
//   arrival transit, departure lead-in, departure exit
//       given every pass of their phase: each begins its loop ("_b") on
//       its first pass and ends it ("_e") when the next phase begins
//       (transit at the settling, the lead-in at the exit, the exit at the
//       finish) or the component is deactivated;
//   arrival progress, departure progress
//       set their RTPCs (a value that is not a number changes nothing).
//
// Description (arena slots of texts, 0 for none): the emitter's name, then
// the nine cues' names in the interface's order (events, and RTPCs for the
// two progress cues). A description outside the arena, or shorter than its
// ten slots, plays nothing; so does a missing emitter.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/audio/audio_emitter.h"
#include "game/interfaces/big_ship_wake.h"
#include "src/core/memory/ptr32.h"

class IAudioEmitterManager;

struct WakeAudioDesc {
  Ptr32<const char> emitter;
  Ptr32<const char> arrivalApproach;
  Ptr32<const char> arrivalMoment;
  Ptr32<const char> arrivalTransit;
  Ptr32<const char> arrivalSettled;
  Ptr32<const char> arrivalProgress;  // an RTPC
  Ptr32<const char> departureLeadIn;
  Ptr32<const char> departureExit;
  Ptr32<const char> departureFinished;
  Ptr32<const char> departureProgress;  // an RTPC
};
static_assert(sizeof(WakeAudioDesc) == 40);

class WakeAudioComponent final : public ComponentBase, public IWakeAudio {
 public:
  static constexpr const char* kClassName = "WakeAudio";
  // Capital ships in one location.
  static constexpr uint32_t kPoolBlock = 8;
  static constexpr uint32_t kOnceFlags = AudioEmitterEvent::kNoBaseName;
  static constexpr uint32_t kLoopFlags = AudioEmitterEvent::kNoBaseName | AudioEmitterEvent::kBeginEndPair;

  WakeAudioComponent(GameObject* owner, const void* data);
  ~WakeAudioComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnDeactivated() override;

  // IWakeAudio.
  void ArrivalApproach(const oMatrix44& portal) override;
  void ArrivalMoment(const oMatrix44& portal) override;
  void ArrivalTransit() override { transit_.StartEvent(); }
  void ArrivalSettled() override;
  void ArrivalProgress(float progress) override { SetProgress(arrivalProgress_, progress); }
  void DepartureLeadIn(const oMatrix44& portal) override;
  void DepartureExit(const oMatrix44& portal) override;
  void DepartureFinished() override;
  void DepartureProgress(float remaining) override { SetProgress(departureProgress_, remaining); }

  // The emitter the cues play on (null without one).
  AudioEmitter* Emitter() const { return emitter_.Get(); }

 private:
  const WakeAudioDesc* Desc() const;
  void Place(const oMatrix44& portal) const;
  static void SetProgress(const AudioEmitterHandle& rtpc, float value);
  void Release();

  IAudioEmitterManager* emitters_ = nullptr;
  bool made_ = false;
  CountedPtr<AudioEmitter> emitter_;
  AudioEmitterHandle approach_, moment_, transit_, settled_, leadIn_, exit_, finished_;
  AudioEmitterHandle arrivalProgress_, departureProgress_;
};
