// The scene's effect objects as game code holds them, minimal for the
// effects and rendering services to extend:
//   EffectLight             a counted light: frame, parameter word, on or
//                           off; every change is flagged in its change
//                           word with an atomic OR (transform 3, parameter
//                           8, enabled 128) so that the render side reads
//                           complete updates; its effect may end it;
//   SceneParticleEffect     a counted particle effect of IParticleEffects
//                           placed at a frame, attached to a light (a
//                           game-level record, not the particle system's
//                           own instance);
//   SceneEffectSource       a held particle effect description: makes
//                           scene effects through IParticleEffects, stops
//                           them, and is busy while one it made is still
//                           held elsewhere (the effect factory's
//                           reference, which keeps one instance ready, is
//                           EffectRef of game/effects);
//   ISceneModel / IModelService  a model instance of a resource inside an
//                           item's data (none headless);
//   ILightService           the lights' service, which lights the models
//                           registered with it and makes the scene's lights
//                           (SceneLight).
//
// Game thread, apart from the change words (any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/interfaces/item_database.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class IParticleEffects;
class MaterialParameterSource;
class MaterialParamSet;

class EffectLight {
 public:
  static constexpr uint32_t kTransformChanged = 3;
  static constexpr uint32_t kParameterChanged = 8;
  static constexpr uint32_t kEnabledChanged = 128;

  void SetTransform(const oMatrix44& frame) {
    frame_ = frame;
    changes_.fetch_or(kTransformChanged);
  }
  void SetParameter(uint32_t value) {
    parameter_ = value;
    changes_.fetch_or(kParameterChanged);
  }
  void SetEnabled(bool on) {
    enabled_ = on;
    changes_.fetch_or(kEnabledChanged);
  }
  // The light's effect is over (its owner removes it).
  void End() { ended_ = true; }

  const oMatrix44& Transform() const { return frame_; }
  uint32_t Parameter() const { return parameter_; }
  bool IsEnabled() const { return enabled_; }
  bool HasEnded() const { return ended_; }
  // The change word, cleared.
  uint32_t TakeChanges() { return changes_.exchange(0); }

 private:
  oMatrix44 frame_ = oMatrix44::Identity();
  uint32_t parameter_ = 0;
  bool enabled_ = false;
  bool ended_ = false;
  std::atomic<uint32_t> changes_{0};
};
using EffectLightRef = std::shared_ptr<EffectLight>;

class SceneParticleEffect {
 public:
  SceneParticleEffect(const void* description, EffectLightRef light, const oMatrix44& frame)
      : description_(description), light_(std::move(light)), frame_(frame) {}
  void SetTransform(const oMatrix44& frame) { frame_ = frame; }
  // The effect moves on with its owner's velocity.
  void SetVelocity(const oVector4& velocity) { velocity_ = velocity; }
  const oVector4& Velocity() const { return velocity_; }
  void Stop() { stopped_ = true; }
  // A word the effect's description reads (its owner's choice).
  void SetValue(uint32_t value) { value_ = value; }
  uint32_t Value() const { return value_; }
  // Size, flag word and active byte; the effect system reads the flags from
  // its own jobs, so they change atomically.
  void SetScale(float scale) { scale_ = scale; }
  float Scale() const { return scale_; }
  void OrFlags(uint32_t bits) { std::atomic_ref<uint32_t>(flags_).fetch_or(bits, std::memory_order_acq_rel); }
  uint32_t Flags() const {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(flags_)).load(std::memory_order_acquire);
  }
  void SetActive(uint8_t active) { active_ = active; }
  uint8_t Active() const { return active_; }

  const void* Description() const { return description_; }
  const EffectLightRef& Light() const { return light_; }
  const oMatrix44& Transform() const { return frame_; }
  bool IsStopped() const { return stopped_; }

 private:
  const void* description_;
  EffectLightRef light_;
  oMatrix44 frame_;
  oVector4 velocity_ = oVector4::Zero();
  uint32_t value_ = 0;
  bool stopped_ = false;
  float scale_ = 1.0f;
  alignas(4) uint32_t flags_ = 0;
  uint8_t active_ = 0;
};
using SceneParticleEffectRef = std::shared_ptr<SceneParticleEffect>;

class SceneEffectSource {
 public:
  SceneEffectSource() = default;
  SceneEffectSource(IParticleEffects* effects, const void* description)
      : effects_(effects), description_(description) {}

  // A service and a description to make instances from.
  bool CanCreateInstance() const { return effects_ != nullptr && description_ != nullptr; }
  // An instance attached to the light at the frame; null when the service
  // makes none.
  SceneParticleEffectRef CreateInstance(const EffectLightRef& light, const oMatrix44& frame);
  // Stops every instance it made that is still held.
  void StopAll();
  // An instance it made is still held by someone.
  bool IsBusy() const;

 private:
  IParticleEffects* effects_ = nullptr;
  const void* description_ = nullptr;
  std::vector<std::weak_ptr<SceneParticleEffect>> made_;
};

class ISceneModel {
 public:
  // The instance's own scale (the rows of its world frame carry it).
  virtual float GetScale() const = 0;
  virtual void SetWorld(const oMatrix44& world) = 0;
  virtual void AddParameterSource(MaterialParameterSource* source) = 0;
  virtual void RemoveParameterSource(MaterialParameterSource* source) = 0;
  // Submits the instance to a render view.
  virtual void Submit(void* view) = 0;

 protected:
  ~ISceneModel() = default;
};

class IModelService {
 public:
  static constexpr const char* kInterfaceName = "IModelService";
  // The tag that qualifies a model resource's name ("<name>:<tag>").
  static constexpr const char* kModelTag = "mdl2";

  // An instance of the model resource of that qualified name inside the
  // item's data, with the parameter set (null: none); null when there is
  // no such model or nothing draws (headless).
  virtual ISceneModel* CreateModelInstance(const ItemDataRef& data, const oStringA& qualifiedName,
                                           const MaterialParamSet* parameters) = 0;
  virtual void DestroyModelInstance(ISceneModel* model) = 0;

 protected:
  ~IModelService() = default;
};

// A light of the lights' service, filled by its maker and marked dirty
// after each change for the service to take up.
struct SceneLight {
  static constexpr uint32_t kSpotMode = 3;

  // The range of a cone's reach: the base range times the cone scale, with
  // the attenuation term (range + 1) squared.
  void UpdateRange() {
    range = baseRange * coneScale;
    attenuation = (range + 1.0f) * (range + 1.0f);
  }

  uint8_t description[80] = {};  // what a described light was made from
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  oVector4 colour = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  oVector4 direction = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  float parameters[2] = {1.0f, 0.5f};  // the two shape parameters
  bool pointFlag = false;
  float pointValue = 0.0f;
  float outerCone = 1.5707964f;  // radians
  float coneScale = 1.0f;        // 1 / tan(outer / 2)
  float innerCone = 0.7853982f;
  float baseRange = 0.0f;
  float range = 0.0f;
  float attenuation = 1.0f;
  uint32_t mode = 0;
  uint8_t flags[2] = {1, 1};
  uint8_t dirty = 0;
};
using SceneLightRef = std::shared_ptr<SceneLight>;

class ILightService {
 public:
  static constexpr const char* kInterfaceName = "ILightService";
  // The model is lit by the service's lights from now on.
  virtual void AddModelInstance(ISceneModel* model) = 0;
  // New lights of the service (null where it makes none): one from an
  // 80-byte description, a point light and a spot light.
  virtual SceneLightRef CreateLight(const uint8_t* description) {
    (void)description;
    return nullptr;
  }
  virtual SceneLightRef CreatePointLight(bool flag, float value) {
    (void)flag;
    (void)value;
    return nullptr;
  }
  virtual SceneLightRef CreateSpotLight() { return nullptr; }

 protected:
  ~ILightService() = default;
};
