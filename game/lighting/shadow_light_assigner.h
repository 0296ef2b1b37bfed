// ShadowLightAssigner: decides each frame which lights of the location it
// serves get the renderer's shadow slots: one cascaded set for a
// directional light and a few spot shadow maps. The location lighting
// component makes it serve its location while active and hands it the star
// and directional lights, then the spot lights with the main view's
// transform. A slot holds one handle on its light, so a light its owner
// lets go of stays in its list until the slot frees it.
//
// Directional slots go to shadow-casting lights registered for objects that
// are still alive, the stars' object lights first (in luminance order),
// then the directional lights; a slot keeps its light while it stays among
// the first N marked. The assigned light's second light object is the
// slot's. The slot also follows the depth the main view sees, moving its
// cascades' range smoothly (a cubic Hermite step over the transition time).
//
// Spot slots go to the enabled spot lights of priority 1 to 3 within the
// maximum spot shadow distance, lowest score first: distance x k x w, with
// k = 1 inside the light's range, else 2 - cos(angle off the view's forward
// axis), and w = 0.5, 0.25, 0.125 for priorities 1, 2, 3. A priority above
// 3 has no weight and is never a candidate. A slot whose light stops being
// a candidate fades its shadow out and is freed when the fade ends; a
// disabled light loses its slot at once.
//
// Data: maximum spot shadow distance (a squared distance), spot shadow
// fade speed (per second). A record shorter than 8 bytes reads as zeros.
//
// Threads: the kernel thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/light_data.h"
#include "engine/objects/component_base.h"
#include "galaxy/bodyrender/directional_light_entry.h"
#include "galaxy/bodyrender/light_entries.h"
#include "galaxy/bodyrender/star_light_entry.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"

class ILocationLighting;
class IRenderingService;
class LightParamObject;
class SpotLightParamObject;

// The assigner as the location lighting component sees it.
class IShadowLightAssigner {
 public:
  static constexpr const char* kInterfaceName = "IShadowLightAssigner";

  virtual ILocationLighting* GetServedLocation() const = 0;
  // A new location frees every slot first; then SetShadowDistance.
  virtual void SetServedLocation(ILocationLighting* location, float shadowDistance) = 0;
  virtual void AssignDirectionalSlots(const oArray<StarLightEntry*>& stars,
                                      const oArray<DirectionalLightEntry*>& directional) = 0;
  virtual void AssignSpotSlots(const oArray<SpotLightEntry*>& spots, const oMatrix44& mainView, float dt) = 0;
  // The spot slots' shadow light objects.
  virtual const oArray<SpotLightParamObject*>& CollectShadowObjects() const = 0;
  // Every directional slot takes it; above 0 (and unless the cascade mode
  // is 1) it is the first cascade's split distance.
  virtual void SetShadowDistance(float distance) = 0;

 protected:
  ~IShadowLightAssigner() = default;
};

// The cascade settings a directional slot copies from the renderer's
// shadow settings of the current quality level.
struct ShadowCascadeSettings {
  static constexpr uint32_t kCascades = 4;

  uint32_t cascadeCount = 0;
  uint8_t adaptiveRange = 0;
  float splitDistances[kCascades] = {};
  float biasA[kCascades] = {};
  float biasB[kCascades] = {};
  float depthBias[kCascades] = {};
  float depthSlopeBias[kCascades] = {};
  float filterSizes[kCascades] = {};
  // The first cascade's own distance (used when above 0 and the mode is
  // not 1).
  float firstCascadeDistance = 0.0f;
  float transitionTime = 0.125f;
  float depthOffset = 100.0f;
  float step = 0.05f;
  float minimumFraction = 0.25f;
  uint32_t mode = 0;

  static ShadowCascadeSettings From(const ShadowSettings& settings);
};

class DirectionalShadowSlot {
 public:
  explicit DirectionalShadowSlot(const ShadowCascadeSettings& settings);
  ~DirectionalShadowSlot();
  DirectionalShadowSlot(const DirectionalShadowSlot&) = delete;
  DirectionalShadowSlot& operator=(const DirectionalShadowSlot&) = delete;

  // Gives the light the slot's shadow light object (after a range reset).
  void Assign(DirectionalLightEntry* light, double now);
  // The light loses the slot's object and the slot's handle.
  void Free();
  DirectionalLightEntry* Light() const { return light_.Get(); }
  bool Active() const { return active_ != 0; }
  LightParamObject* ShadowLight() const { return shadowLight_.get(); }

  void SetShadowDistance(float distance);
  // The range update at time now (seconds) with the far depth the main
  // view sees, or none. Skipped without cascades or adaptive range.
  void UpdateRange(double now, bool haveDepth, float visibleFarDepth);
  void ResetRange(double now);

  float Current() const { return current_; }
  float Target() const { return target_; }
  float Velocity() const { return velocity_; }
  const ShadowCascadeSettings& Settings() const { return settings_; }

 private:
  void WriteSplits();

  ShadowCascadeSettings settings_;
  std::unique_ptr<LightParamObject> shadowLight_;
  LightHandle<DirectionalLightEntry> light_;
  uint8_t active_ = 0;
  float shadowDistance_ = 0.0f;
  float current_ = 1.0f;
  float target_ = 1.0f;
  float velocity_ = 0.0f;
  double targetTime_ = 0.0;
  double lastUpdate_ = 0.0;
  uint32_t resetCounter_ = 1;
};

class SpotShadowSlot {
 public:
  SpotShadowSlot();
  ~SpotShadowSlot();
  SpotShadowSlot(const SpotShadowSlot&) = delete;
  SpotShadowSlot& operator=(const SpotShadowSlot&) = delete;

  // The light takes the slot: its has-shadow-slot byte set, fade 1.0.
  void Assign(SpotLightEntry* light);
  // Has-shadow-slot byte and off-counter 0; the slot inactive, fade 1.0.
  void Free();
  // Writes the shadow light object from the light, then fades in (by the
  // step, at once when the light's off-counter is not 0) or out.
  void Update(bool fadingIn, float step);

  SpotLightEntry* Light() const { return light_.Get(); }
  bool Active() const { return active_ != 0; }
  float Fade() const;
  SpotLightParamObject* ShadowLight() const { return shadowLight_.get(); }

 private:
  std::unique_ptr<SpotLightParamObject> shadowLight_;
  LightHandle<SpotLightEntry> light_;
  uint8_t active_ = 0;
};

struct ShadowLightAssignerData {
  float maximumSpotDistance;
  float spotFadeSpeed;
};

class ShadowLightAssigner final : public ComponentBase, public IShadowLightAssigner {
 public:
  static constexpr const char* kClassName = "ShadowLightAssigner";
  static constexpr uint32_t kClassKey = 0x0A7227D4u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr float kFullyFaded = 0.99999988f;

  ShadowLightAssigner(GameObject* owner, const void* data);
  ~ShadowLightAssigner() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Waits for the rendering service, then asks for the slots.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // Frees and destroys every slot; always ready.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  // Once a frame: the slots made anew when asked (from the current shadow
  // settings: one directional slot and the settings' spot count; none at
  // level 0), then the directional range update.
  bool Update(float dt);
  // Asks for the slots to be made anew at the next update (the graphics
  // settings changed).
  void RequestSlots() { recreate_ = true; }
  void CreateSlots(const ShadowSettings* settings);

  ILocationLighting* GetServedLocation() const override { return served_; }
  void SetServedLocation(ILocationLighting* location, float shadowDistance) override;
  void AssignDirectionalSlots(const oArray<StarLightEntry*>& stars,
                              const oArray<DirectionalLightEntry*>& directional) override;
  void AssignSpotSlots(const oArray<SpotLightEntry*>& spots, const oMatrix44& mainView, float dt) override;
  const oArray<SpotLightParamObject*>& CollectShadowObjects() const override { return shadowObjects_; }
  void SetShadowDistance(float distance) override;

  const std::vector<std::unique_ptr<DirectionalShadowSlot>>& DirectionalSlots() const { return directional_; }
  const std::vector<std::unique_ptr<SpotShadowSlot>>& SpotSlots() const { return spots_; }
  uint32_t DirectionalInUse() const { return directionalInUse_; }
  uint32_t SpotInUse() const { return spotInUse_; }
  const ShadowLightAssignerData& Settings() const { return data_; }

 private:
  static const UpdatePassInvoker& PassKey();
  void FreeSlots();
  void DestroySlots();

  ShadowLightAssignerData data_{};
  ILocationLighting* served_ = nullptr;
  float shadowDistance_ = 0.0f;
  IRenderingService* rendering_ = nullptr;
  std::vector<std::unique_ptr<DirectionalShadowSlot>> directional_;
  std::vector<std::unique_ptr<SpotShadowSlot>> spots_;
  oArray<SpotLightParamObject*> shadowObjects_;
  uint32_t directionalInUse_ = 0;
  uint32_t spotInUse_ = 0;
  bool recreate_ = false;
  bool subscribed_ = false;
  double clock_ = 0.0;
  UpdateSlot updateSlot_;
};
