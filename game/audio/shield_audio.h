// ShieldAudioComponent: the player's shield cell bank heard in the cockpit.
// It answers the bank's IShieldBankListener: a charge plays the first
// progress loop, a firing the second (stopping the first), and the end of
// the bank's run stops both and plays the transition cue of its outcome.
// The loops' RTPCs carry the progress in percent, (1 - left / total) x 100.
//
// The entries live on an emitter of the object linked to the player's ship
// (the cockpit), from activation to deactivation, and only when the ship
// is the local player's; elsewhere every call does nothing.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/audio/audio_emitter.h"
#include "game/interfaces/ship_shield.h"
#include "src/core/memory/ptr32.h"

class IAudioConditionManager;
class IShipControl;

// Emitter, loop 1 event and RTPC, loop 2 event and RTPC, the transition
// events for success and failure.
struct ShieldAudioDesc {
  Ptr32<const char> emitter;
  Ptr32<const char> loop1;
  Ptr32<const char> loop1Rtpc;
  Ptr32<const char> loop2;
  Ptr32<const char> loop2Rtpc;
  Ptr32<const char> transitionUp;
  Ptr32<const char> transitionDown;
};
static_assert(sizeof(ShieldAudioDesc) == 28);

class ShieldAudioComponent final : public ComponentBase, public IShieldBankListener {
 public:
  static constexpr const char* kClassName = "AudioShieldBankControl";
  static constexpr uint32_t kPoolBlock = 32;

  ShieldAudioComponent(GameObject* owner, const void* data);
  ~ShieldAudioComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The shield sound's operations.
  void SetLoop1Active(bool on);
  void SetLoop1Progress(float remaining, float total);
  void SetLoop2Active(bool on);
  void SetLoop2Progress(float remaining, float total);
  void PlayTransition(bool up);

  // IShieldBankListener.
  void ChargeStarted(int32_t value) override { SetLoop1Active(value != 0); }
  void ChargeProgress(float left, float total) override { SetLoop1Progress(left, total); }
  void FiringStarted(int32_t value) override { SetLoop2Active(value != 0); }
  void FiringProgress(float left, float total) override { SetLoop2Progress(left, total); }
  void Ended(bool success) override { PlayTransition(success); }

  bool IsSetUp() const { return setUp_; }
  enum Entry : uint32_t { kLoop1, kLoop2, kTransitionDown, kTransitionUp, kRtpc1, kRtpc2, kEntryCount };
  const AudioEmitterHandle& Handle(Entry entry) const { return handles_[entry]; }

 private:
  const ShieldAudioDesc* Desc() const;
  static float Percent(float remaining, float total);

  bool setUp_ = false;
  bool loop1_ = false;
  bool loop2_ = false;
  AudioEmitterHandle handles_[kEntryCount];
};
