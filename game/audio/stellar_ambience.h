// AudioStellarAmbience: the sound of the current star system's bodies.
// When activated it takes the system the player is in, makes one sound
// object per body and drives each body's parameters every frame from the
// listener. Its data chooses one of two modes:
//
// 0, the ambient environment (run by the normal-flight hub): stars, black
//   holes, planets and stations get "StellarAmbient_<name><suffix>" objects
//   playing their class's "_AmbientEnvironment" event, with distance and
//   smoothed focus; the component also sets the global ambient parameters
//   (galactic core distance and focus, ship attitude, nearest ship,
//   hardpoints, shield, distance to the nearest ring) and starts and stops
//   the background, galactic core and ring ambiences;
// 1, body audio (run by the supercruise hub): stars, planets and moons get
//   "<name>_StellarAudio" objects playing "star", "planet" or "moon", with
//   distance in body radii, focus, doppler and speed.
//
// It answers IStellarAmbience: a body that answered a scan ping plays
// "ExplorationPingResponse" on its object.
//
// Game thread; the updates run in the flight transition audio's hubs.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/stellar_ambience.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/containers/hash_map.h"

class AudioEvent;
class AudioObject;
class CameraService;
class IAudioConditionData;
class IAudioConditionManager;
class IKilnstar;
class ISystemScene;

struct StellarAmbienceData {
  uint32_t unread[2];
  uint32_t mode;         // 0 ambient environment, 1 body audio, else nothing
  float coreFocusScale;  // times the scene's core focus
  float ringMargin;      // metres around a ring's radii and thickness
};
static_assert(sizeof(StellarAmbienceData) == 20);

// What the listener makes of one body at `body` (single precision).
struct StellarBodyValues {
  float distance = 0.0f;                  // metres
  oVector4 direction = oVector4::Zero();  // listener to body: zero at the listener, (0, 0, 1) when not a number
  float focus = 1.0f;                     // 1 straight ahead .. 0 behind
  float doppler = 0.0f;                   // the listener's closing speed as a fraction of the sound speed, negated
};
StellarBodyValues StellarValuesFor(const AudioListenerState& listener, const oVector4& body);

// Whether a point given in a ring's frame lies within the ring grown by
// the margin: radially (the first and third components) between the radii,
// and at most twice the thickness from its plane.
bool InsideRingVolume(const oVector3d& inRing, double innerRadius, double outerRadius, double thickness, double margin);

class AudioStellarAmbience final : public ComponentBase, public IStellarAmbience {
 public:
  static constexpr const char* kClassName = "StellarAudioManager";
  static constexpr uint32_t kClassKey = 0x47FB1689u;
  static constexpr uint32_t kPoolBlock = 1;
  enum Mode : uint32_t { kAmbientEnvironment = 0, kBodyAudio = 1, kNoMode = 0xFFFFFFFFu };
  // Stop on release, feed focus.
  static constexpr uint32_t kObjectFlags = 34;
  static constexpr float kLightSecond = 299792448.0f;
  static constexpr float kGalacticDistanceScale = 1.4142135e-05f;  // 1 / (50000 x sqrt 2)
  static constexpr float kCoreFocusThreshold = 0.02f;
  static constexpr float kFocusSmoothing = 0.05f;
  static constexpr float kHardpointSmoothing = 0.25f;
  static constexpr float kSoundSpeed = 2000000.0f;
  static constexpr float kDegreesPerRadian = 57.29578f;
  static constexpr float kNoRing = 3.4028235e38f;

  AudioStellarAmbience(GameObject* owner, const void* data);
  ~AudioStellarAmbience() override;
  // Binds what is still unbound through the finder, the two hubs among
  // them (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  void PlayPingResponse(uint64_t bodyAddress) override;

  // The frame updates of modes 0 and 1 (the frame time is not used).
  bool UpdateAmbient(float dt);
  bool UpdateBodies(float dt);

  const StarSystem* System() const { return system_.Get(); }
  // The body's object (not counted), null when it has none.
  AudioObject* BodyObject(uint64_t bodyAddress) const;
  uint32_t BodyObjectCount() const { return objects_.Count(); }
  uint32_t ClassEventCount() const { return events_.Count(); }
  uint32_t RingCount() const { return rings_.Count(); }
  // The body's smoothed focus; 0 for a body never seen.
  float SmoothedFocus(uint64_t bodyAddress) const;
  float SmoothedHardpoints() const { return hardpoints_; }
  bool CorePlaying() const { return corePlaying_; }
  bool InsideRing() const { return insideRing_; }

 private:
  using ObjectMap = oHashMap<uint64_t, AudioObject*>;
  using StateMap = oHashMap<uint64_t, float>;

  static const UpdatePassInvoker& AmbientKey();
  static const UpdatePassInvoker& BodyKey();
  const StellarAmbienceData* Desc() const;
  uint32_t DataMode() const;

  void SetUpAmbient();
  void SetUpBodies();
  void StoreObject(uint64_t address, AudioObject* object);
  void ReleaseAll();
  void RingStep();
  void CoreFocusStep();
  void AttitudeStep();

  // The per-body steps; each does nothing for a body without an object.
  void PositionBody(const SystemBody& body);
  void SetStellarDistance(const SystemBody& body);
  void SetStellarFocus(const SystemBody& body);
  void SetBodyParameters(const SystemBody& body, bool withSpeed);
  void SetGlobal(const char* name, float value) const;

  UpdateSlot bodySlot_;     // the supercruise hub: mode 1
  UpdateSlot ambientSlot_;  // the normal-flight hub: mode 0
  InterfaceRef<IAudioConditionManager> conditions_;
  InterfaceRef<IAudioConditionData> conditionData_;
  InterfaceRef<IKilnstar> systems_;
  InterfaceRef<IAudioService> audio_;
  InterfaceRef<CameraService> cameras_;
  InterfaceRef<ISystemScene> scene_;
  uint32_t mode_ = kNoMode;  // the mode of the current activation
  StarSystemRef system_;
  ObjectMap objects_;
  StateMap states_;
  oArray<AudioEvent*> events_;
  oArray<SystemBodyRef> rings_;
  AudioEvent* core_ = nullptr;
  bool corePlaying_ = false;
  oVector3d coreDirection_{0.0, 0.0, 0.0};
  float hardpoints_ = 0.0f;
  AudioEvent* ring_ = nullptr;
  bool insideRing_ = false;
};
