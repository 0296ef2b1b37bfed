// The VFX activities an effect instance's container holds for its visible
// and audible pieces: a continuous particle emitter, a point light, a lens
// flare, an emitting cloud trail, a paired begin/end sound and a one-shot
// sound. Each follows the instance's transform driver (found through
// IEffectFactory by its own container); the light and the flare take
// colour and intensity from the instance's target link (an absent link
// reads as the empty link: white, scale 1).
//
// The render objects are made and released on the render side of the
// frame: the updates run in ApplicationPhaseHub5, the releases and the
// trail's creation in the RenderHandoverHub; until that has happened the
// activity answers the render-thread wait. An owner that offers no
// hand-over hub has its render side on the game thread: the hand-over work
// runs at once.
//
// Render-side states: 0 constructed, 1 started (object to be made), 2
// running, 3 ending (object to be released), 4 ended. The trail makes its
// trail before it starts: 1 = the trail exists, 2 = running.
//
// A timed piece (lifetime above 0) blocks its container's start until it
// has run out, so a timed effect counts as started only once its timed
// lights, flares, particles and sounds have finished.
//
// Definitions (byte offsets from the definition's start; the first word
// names the factory) are checked when the activity is made: they must fill
// the block, their texts lie inside the activity's data, their values be
// finite. A refused definition logs "<type> '<container>': <reason>" and
// makes nothing; the activity is ready at once and ends when stopped.
//
// Threads: the game thread runs the updates; the hand-over hub runs on the
// same thread between the game step and rendering.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/activities/activity.h"
#include "galaxy/bodyrender/light_entries.h"
#include "game/lighting/lens_flare_records.h"
#include "game/lighting/light_definitions.h"
#include "game/lighting/light_intensity_animator.h"
#include "game/particles/location_particle.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/string.h"

class EffectTargetLink;
class EffectTransformDriver;
class IEffectFactory;
class ILocationLighting;
class ILocationParticles;
class ITrailRenderer;
class IVFXAudioFactory;
class ToggleableActivityContainer;
class VfxAudioPairing;
struct TrailHandle;

// The light of a point light definition (80 bytes): colour, minimum and
// maximum intensity, range, falloff, then the animator's fields (whose
// flicker range is the description's intensity decrease and increase).
struct VfxLightDescription {
  float colour[3];
  float minimumIntensity;
  float intensity;
  float range;
  float falloff;
  LightAnimatorFields animator;

  const PointLightDescription& Description() const { return *reinterpret_cast<const PointLightDescription*>(this); }
};
static_assert(sizeof(VfxLightDescription) == 80 && offsetof(VfxLightDescription, animator) == 28,
              "light description layout");

struct VfxParticleDefinition {
  uint32_t factory;
  uint32_t effect;  // slot of the particle effect's name
  float lifetime;   // 0 or less: untimed
};
static_assert(sizeof(VfxParticleDefinition) == 12, "particle definition layout");

struct VfxPointLightDefinition {
  uint32_t factory;
  VfxLightDescription light;
  float lifetime;
  float offset;  // along the driver's third row
};
static_assert(sizeof(VfxPointLightDefinition) == 92 && offsetof(VfxPointLightDefinition, lifetime) == 84,
              "point light definition layout");

struct VfxLensFlareDefinition {
  uint32_t factory;
  LensFlareSettings flare;  // its cone angle in degrees
  float referenceIntensity;
  float scale;
  float lifetime;
};
static_assert(sizeof(VfxLensFlareDefinition) == 100 && offsetof(VfxLensFlareDefinition, referenceIntensity) == 88,
              "lens flare definition layout");

struct VfxPolyTrailDefinition {
  static constexpr uint32_t kParamsBytes = 92;  // the cloud trail parameter record at 24
  uint32_t factory;
  uint32_t name;  // slot of the trail parameter name
  float offset[3];
  uint32_t row;  // 0: trail row 1, 1: trail row 2
};
static_assert(sizeof(VfxPolyTrailDefinition) == 24, "poly trail definition layout");

struct VfxAudioDefinition {
  uint32_t factory;
  uint32_t event;  // slot of the sound event's name
  float seconds;   // the start is blocked this long; 0 or less: not timed
  uint8_t flag;    // pair: stop every sound on stop; one-shot: owner suffix
  uint8_t pad[3];
};
static_assert(sizeof(VfxAudioDefinition) == 16, "audio definition layout");

// What the render-side activities share: the definition's check, the
// effect factory, the container, the driver and link, the state, the timer
// and the two lists (update and hand-over).
class VfxRenderActivity : public Activity {
 public:
  enum State : int32_t { kConstructed = 0, kStarted = 1, kRunning = 2, kEnding = 3, kEnded = 4 };

  VfxRenderActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~VfxRenderActivity() override;

  int32_t State() const { return state_; }
  float Remaining() const { return remaining_; }
  bool IsTimed() const { return timed_; }
  // Null when the definition was accepted.
  const char* RefusedReason() const { return refused_; }

  bool IsBlocking() const override { return timed_ && remaining_ > 0.0f; }
  float GetFloat() const override { return remaining_; }

  // The lists' calls: true leaves the list.
  virtual bool Update(float dt) = 0;
  virtual bool Release(float dt) = 0;

 protected:
  // The definition as T when the block fills it, else null with the
  // reason kept and logged under the type name.
  template <class T>
  const T* Accept(const char* type) {
    if (Block() == nullptr || uint64_t{WordCount()} * 4 < sizeof(T)) {
      Refuse(type, "the definition is shorter than its record");
      return nullptr;
    }
    return reinterpret_cast<const T*>(Block());
  }
  void Refuse(const char* type, const char* reason);
  uint32_t WordCount() const { return ParamCount() + 1; }
  // Driver and link of the container's instance (Start).
  void FindDriverAndLink();
  const oMatrix44* DriverMatrix() const;
  // The link's colour and scales, or the empty link's.
  uint32_t LinkColour() const;
  float LinkScaleA() const;
  float LinkScaleB() const;
  void StartTimer(float lifetime) {
    remaining_ = lifetime;
    timed_ = lifetime > 0.0f;
  }
  // Counts the timer down; true when it has run out.
  bool CountDown(float dt) {
    if (!timed_) return false;
    remaining_ -= dt;
    return remaining_ < 0.0f;
  }
  void JoinUpdate();
  void LeaveUpdate();
  void JoinRelease();
  void LeaveRelease();
  // IsReadyToDestroy's rule: the render-thread wait in states other than
  // 0 and 4, the reason while the object is still held.
  bool ReadyToDestroy(ReadinessReporter& reporter, bool held, const char* reason);

  IEffectFactory* effects_ = nullptr;
  const ToggleableActivityContainer* container_ = nullptr;
  EffectTransformDriver* driver_ = nullptr;
  EffectTargetLink* link_ = nullptr;
  int32_t state_ = kConstructed;
  float remaining_ = 0.0f;
  bool timed_ = false;
  const char* refused_ = nullptr;
  UpdateSlot updateSlot_;
  UpdateSlot releaseSlot_;

  static const UpdatePass<VfxRenderActivity, &VfxRenderActivity::updateSlot_, float, &VfxRenderActivity::Update>
      kUpdatePass;
  static const UpdatePass<VfxRenderActivity, &VfxRenderActivity::releaseSlot_, float, &VfxRenderActivity::Release>
      kReleasePass;
};

class VFXContinuousParticleActivity final : public VfxRenderActivity {
 public:
  static constexpr const char* kClassName = "VFXContinuousParticleActivity";
  static constexpr uint32_t kPoolElements = 20;

  VFXContinuousParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~VFXContinuousParticleActivity() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  bool Update(float dt) override;
  bool Release(float dt) override;

  LocationParticle* Particle() const { return particle_.Get(); }

 private:
  const VfxParticleDefinition* definition_ = nullptr;
  const char* effectName_ = nullptr;
  ILocationParticles* particles_ = nullptr;
  LocationParticleRef particle_;
};

class VFXPointLightActivity final : public VfxRenderActivity {
 public:
  static constexpr const char* kClassName = "VFXPointLightActivity";
  static constexpr uint32_t kPoolElements = 20;

  VFXPointLightActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~VFXPointLightActivity() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  int32_t GetInt() const override { return IsBlocking() ? 0 : 1; }
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  bool Update(float dt) override;
  bool Release(float dt) override;

  PointLightEntry* Light() const { return entry_.Get(); }
  const LightIntensityAnimator& Animator() const { return animator_; }

 private:
  const VfxPointLightDefinition* definition_ = nullptr;
  ILocationLighting* lighting_ = nullptr;
  LightHandle<PointLightEntry> entry_;
  LightIntensityAnimator animator_;
  KissRandom random_;
  oVector4 offset_ = oVector4::Zero();
};

class VFXLensFlareActivity final : public VfxRenderActivity {
 public:
  static constexpr const char* kClassName = "VFXLensFlareActivity";
  static constexpr uint32_t kPoolElements = 20;
  static constexpr float kRadiansPerDegree = 0.017453292f;

  VFXLensFlareActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~VFXLensFlareActivity() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  int32_t GetInt() const override { return IsBlocking() ? 0 : 1; }
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  bool Update(float dt) override;
  bool Release(float dt) override;

  LensFlareRecord* Flare() const { return m_helper.Get(); }
  const LensFlareSettings& Settings() const { return settings_; }
  float RunningValue() const { return running_; }

 private:
  const VfxLensFlareDefinition* definition_ = nullptr;
  ILensFlareRenderer* renderer_ = nullptr;
  LensFlareRef m_helper;
  LensFlareSettings settings_{};
  float running_ = 1.0f;
};

// The cloud trail of an effect: made on the render side before the start
// in trail row 1 or 2 (the row choice 0 or 1), its emitter fed the head
// point and its movement every frame, detached with a fade when stopped. A
// row choice other than 0 or 1 makes no trail: the activity is ready at
// once and says so once.
class VFXPolyTrailActivity final : public VfxRenderActivity {
 public:
  static constexpr const char* kClassName = "VFXPolyTrailActivity";
  static constexpr uint32_t kPoolElements = 20;

  VFXPolyTrailActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~VFXPolyTrailActivity() override;

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsBlocking() const override { return false; }
  float GetFloat() const override { return 0.0f; }
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  bool Update(float dt) override;
  // The render side: makes the trail (state 0) or detaches it (state 3).
  bool Release(float dt) override;

  TrailHandle* Trail() const { return trail_; }
  bool TrailExists() const { return trailExists_; }

 private:
  const VfxPolyTrailDefinition* definition_ = nullptr;
  const void* params_ = nullptr;
  ITrailRenderer* trails_ = nullptr;
  TrailHandle* trail_ = nullptr;
  oVector4 previous_ = oVector4::Zero();
  bool trailExists_ = false;
};

// The sounds: a pairing of the effect (its audio object follows the
// driver) held from start to stop.
class VfxAudioActivity : public Activity {
 public:
  VfxAudioActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words, const char* type);
  ~VfxAudioActivity() override;

  bool IsBlocking() const override;
  float GetFloat() const override;
  VfxAudioPairing* Pairing() const { return pairing_; }
  const char* RefusedReason() const { return refused_; }

 protected:
  // A new timed pairing (the held one released); its object placed at the
  // driver.
  bool MakePairing();
  void ReleasePairing();
  void Post(const oStringA& event);

  const VfxAudioDefinition* definition_ = nullptr;
  const char* event_ = "";
  IVFXAudioFactory* audio_ = nullptr;
  IEffectFactory* effects_ = nullptr;
  const ToggleableActivityContainer* container_ = nullptr;
  VfxAudioPairing* pairing_ = nullptr;
  const char* refused_ = nullptr;
};

// Posts "<event>_begin" at the start; at the stop "<event>_end", or stops
// every sound of its object when the definition's flag says so.
class VFXAudioPairActivity final : public VfxAudioActivity {
 public:
  static constexpr const char* kClassName = "VFXAudioPairActivity";
  static constexpr uint32_t kPoolElements = 20;

  VFXAudioPairActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : VfxAudioActivity(owner, block, words, kClassName) {}

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
};

// Posts the event once at the start, followed by "_s" (the effect of the
// ship the local player pilots) or "_o" when the definition asks for the
// owner suffix; the sound plays on after the stop.
class VFXOneShotAudioActivity final : public VfxAudioActivity {
 public:
  static constexpr const char* kClassName = "VFXOneShotAudioActivity";
  static constexpr uint32_t kPoolElements = 20;

  VFXOneShotAudioActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
      : VfxAudioActivity(owner, block, words, kClassName) {}

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
};
