// Three small components of the audio module:
//
// AudioGlobalEventControl posts the configured global events (two
// exclusive modes, three plain events) on the audio service's global
// object for the game flow and the ship voice (IAudioGlobalEventControl).
// Its smoothed global parameter is not driven yet: the component joins its
// update list and does nothing there.
//
// AudioSpeakerConfig sets a global RTPC to 1 when the kit's output is a
// surround speaker set-up, else 0 (a mask it does not know keeps the mode
// an earlier activation found).
//
// AudioNullComponent does nothing at all; nor does
// AudioShipParameterComponent.
//
// AudioSystemFaction tells the audio conditions which star system the
// player is in and its allegiance (from the location's allegiance name in
// the game, else from the system's faction data), and records the systems
// left as visited.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/body_frame_location.h"
#include "game/audio/station_voice.h"
#include "game/interfaces/audio_global_events.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class IAudioConditionData;
class IAudioConditionManager;
class IAudioService;
class ILocationInformation;
class ILocationState;
class IMainGameFlow;
class ISystemScene;

struct AudioGlobalEventData {
  uint32_t unread0[2];
  Ptr32<const char> parameterName;  // word 2
  uint32_t unread3[6];
  Ptr32<const char> conditionName;  // word 9
  float bounds[8];                  // words 10 to 17
  Ptr32<const char> modeX;
  Ptr32<const char> modeY;
  Ptr32<const char> event1;
  Ptr32<const char> event2;
  Ptr32<const char> event3;
};
static_assert(sizeof(AudioGlobalEventData) == 92);

class AudioGlobalEventControl final : public ComponentBase, public IAudioGlobalEventControl {
 public:
  static constexpr const char* kClassName = "AudioGlobalEventControl";
  static constexpr uint32_t kClassKey = 0x085373ACu;
  static constexpr uint32_t kPoolBlock = 1;

  AudioGlobalEventControl(GameObject* owner, const void* data);
  ~AudioGlobalEventControl() override;
  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  void BeginModeX() override;
  void BeginModeY() override;
  void EndModes() override;
  void PostEvent1() override { Post(event1_); }
  void PostEvent2() override;
  void PostEvent3() override;
  void SetListener(IAudioGlobalEventListener* listener) override { listener_ = listener; }
  void ClearListener() override { listener_ = nullptr; }

  bool Update(float dt);
  static const UpdatePassInvoker& PassKey();
  const oStringA& ModeXBegin() const { return modeXBegin_; }

 private:
  void Post(const oStringA& event);

  InterfaceRef<IAudioService> audio_;
  InterfaceRef<IAudioConditionManager> conditions_;
  oSymbol parameterName_;
  oSymbol conditionName_;
  oStringA modeXBegin_, modeXEnd_, modeYBegin_, modeYEnd_;
  oStringA event1_, event2_, event3_;
  IAudioGlobalEventListener* listener_ = nullptr;
  SubscriberSlot slot_;
};

class AudioSpeakerConfig final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioSpeakerConfig";
  static constexpr uint32_t kClassKey = 0x67361E9Au;
  static constexpr uint32_t kPoolBlock = 1;
  enum Mode : int32_t { kMono = 0, kStereo = 1, kSurround = 2, kUnknown = 3 };

  AudioSpeakerConfig(GameObject* owner, const void* data);
  void BindServices(const ServiceFinder& finder);
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;

  // The mode a channel mask gives, or `previous` for a mask not known.
  static int32_t ModeOf(uint32_t mask, int32_t previous);
  int32_t SpeakerMode() const { return mode_; }

 private:
  InterfaceRef<IAudioService> audio_;
  int32_t mode_ = kUnknown;
};

class AudioNullComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioNullComponent";
  static constexpr uint32_t kClassKey = 0x5E57C0A1u;
  static constexpr uint32_t kPoolBlock = 1;

  AudioNullComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

// Ship data may carry it; it keeps nothing and does nothing, like the null
// component, under a key of its own.
class AudioShipParameterComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "AudioShipParameterComponent";
  static constexpr uint32_t kClassKey = 0xC0B12529u;
  static constexpr uint32_t kPoolBlock = 1;

  AudioShipParameterComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

// Whether the system's allegiance is set, and its value (as AllegianceTable).
class IAudioSystemFaction {
 public:
  static constexpr const char* kInterfaceName = "AudioSystemFaction";
  virtual bool IsActive() const = 0;
  virtual int32_t GetAllegiance() const = 0;

 protected:
  ~IAudioSystemFaction() = default;
};

struct AudioSystemFactionData {
  uint32_t unread0[2];
  uint32_t visitMode;  // 0 or 1 records visited systems
  uint32_t unread3[2];
  Ptr32<const StationGovernmentOverride> overrides;  // by controlling faction name
  uint32_t overrideCount;
  float threshold;
};
static_assert(sizeof(AudioSystemFactionData) == 32);

class AudioSystemFaction final : public ComponentBase, public IAudioSystemFaction {
 public:
  static constexpr const char* kClassName = "AudioSystemFaction";
  static constexpr uint32_t kClassKey = 0xCB07A760u;
  static constexpr uint32_t kPoolBlock = 20;
  // The body part of a system address (bits 55 to 63).
  static constexpr uint64_t kSystemMask = (uint64_t{1} << 55) - 1;

  AudioSystemFaction(GameObject* owner, const void* data);
  void BindServices(const ServiceFinder& finder);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool IsActive() const override { return active_; }
  int32_t GetAllegiance() const override { return allegiance_; }
  const BodyFrameLocation& System() const { return system_; }

 private:
  StationAudioStateData RuleData() const;
  int32_t AllegianceFromLocation(const StationAudioStateData& data) const;
  int32_t AllegianceFromSystem(const StationAudioStateData& data) const;

  InterfaceRef<IAudioConditionData> conditions_;
  InterfaceRef<IMainGameFlow> flow_;
  InterfaceRef<ISystemScene> scene_;
  InterfaceRef<ILocationState> locationState_;
  InterfaceRef<ILocationInformation> location_;
  bool active_ = false;
  int32_t allegiance_ = StationAllegiance::kUndefined;
  BodyFrameLocation system_;
};
