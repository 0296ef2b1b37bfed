// AtmosphericMixComponent: how much of the world the player hears, and
// through what. It drives four global game parameters, one per layer
// ("AtmosphericMix_OutsideOther", "_OutsideSelf", "_InsideCockpit" 0 to 3,
// "_Headset" 0 to 1), and the cockpit's pressure ("cockpit_atmosphere", a
// parameter from 0 to 1 and a state "pressurised" or "depressurised"), from
// the life support, breach, atmosphere and galaxy-map conditions and the
// main menu. Every value glides towards its target: by
// min(|d|, sqrt(|d|) * dt) a frame, so 0 to 1 takes about 2 s and 0 to 3
// about 3.46 s. While the flight transition's flag is set the mix holds and
// the pressure is not looked at. The cockpit is depressurised only when it
// is breached outside an atmosphere. Deactivation logs the last pressure
// state sent (level 2).
//
// It offers IAtmosphericMix, whose condition answers hold only while the
// component is active.
//
// Game thread; the update runs in the frame list.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"

class AudioCondition;
class IAudioConditionData;
class IAudioConditionManager;
class IAudioService;
class IFlightTransitionAudio;

class IAtmosphericMix {
 public:
  static constexpr const char* kInterfaceName = "IAtmosphericMix";

  virtual bool IsPlayerInAtmosphere() = 0;
  virtual bool HasPlayerBreachedCockpit() = 0;
  virtual bool IsLifeSupportActive() = 0;
  virtual bool IsSoundInSpaceOn() const = 0;

 protected:
  ~IAtmosphericMix() = default;
};

// The four layer targets of the states (outside other, outside self, inside
// the cockpit, headset), before the galaxy map and the main menu.
struct AtmosphericMixTargets {
  float values[4];
};
AtmosphericMixTargets AtmosphericMixTargetsFor(bool lifeSupport, bool breached, bool atmosphere, bool soundInSpace);

// One glide step of a value towards its target.
float AtmosphericGlide(float value, float target, float dt);

class AtmosphericMixComponent final : public ComponentBase, public IAtmosphericMix {
 public:
  static constexpr const char* kClassName = "AudioAtmosphericEffects";
  static constexpr uint32_t kClassKey = 0x67171C56u;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr float kGlideRate = 1.0f;
  static constexpr const char* kLayerNames[4] = {"AtmosphericMix_OutsideOther", "AtmosphericMix_OutsideSelf",
                                                 "AtmosphericMix_InsideCockpit", "AtmosphericMix_Headset"};
  static constexpr const char* kPressure = "cockpit_atmosphere";

  AtmosphericMixComponent(GameObject* owner, const void* data);
  ~AtmosphericMixComponent() override;

  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Waits for the audio service, then for the conditions.
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // One frame.
  bool Update(float dt);

  // IAtmosphericMix.
  bool IsPlayerInAtmosphere() override;
  bool HasPlayerBreachedCockpit() override;
  bool IsLifeSupportActive() override;
  bool IsSoundInSpaceOn() const override { return soundInSpace_; }

  float Layer(uint32_t index) const { return index < 4 ? layers_[index] : 0.0f; }
  float CockpitAtmosphere() const { return cockpitAtmosphere_; }
  bool Pressurised() const { return pressurised_; }

 private:
  static const UpdatePassInvoker& PassKey();
  bool PressureState();
  void SendPressureState();
  void ReleaseConditions();

  SubscriberSlot slot_;
  IAudioService* audio_ = nullptr;
  IAudioConditionManager* conditions_ = nullptr;
  IAudioConditionData* data_ = nullptr;
  IFlightTransitionAudio* transition_ = nullptr;
  AudioCondition* atmosphere_ = nullptr;
  AudioCondition* breach_ = nullptr;
  AudioCondition* lifeSupport_ = nullptr;
  AudioCondition* galaxyMap_ = nullptr;
  float layers_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float cockpitAtmosphere_ = 0.0f;
  bool pressurised_ = false;
  bool soundInSpace_ = true;
};
