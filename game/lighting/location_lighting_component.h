// LocationLightingComponent: the lighting of one location, on the location's
// root object. It keeps the location's light lists (light activities,
// bodies and weapon visuals take entries and hold them by their handles),
// the two lighting environments (objects; celestial bodies) with their
// registrar, the root of the lighting regions, the three environment map
// slots and the scene lighting block, and runs the lists' purges once a
// frame while active.
//
// Data (from the prototype; a record shorter than kDataBytes reads as all
// zeros): environment texture name, two override texture names (text
// slots), ambient colour (three floats), flags word (bit 0 capture the
// object map, bit 1 the body map), capture flag byte, link flag byte,
// maximum enabled star lights byte, a pad byte, effect state name (text
// slot), capture brightness (float).
//
// Environment maps: the object map is the override slot, else the object
// slot, else none; the body map is the body slot. Both are bound whenever a
// slot changes. The override slot takes the fixed override record made
// from the two override textures; the textures are not resolved yet, so
// wanting the override leaves the slot empty.
//
// Star lights: each active frame the kept star lights are updated, ranked
// and the brightest ones (the data's maximum from the first activation, 1
// before it) registered; the brightest of all sets the sun direction (its
// object light's direction negated) and "gStarLuminance" (1.2 x its
// brightness scale, at most 1.2) and is handed to the background
// brightness. Without star lights both keep their last values.
//
// Shadows: the location's shadow light assigner (on its object) serves it
// while it is active; each frame it is handed the star and directional
// lights after their ranking, and the spot lights with the "MainView"
// transform after the purges.
//
// Effect state: the data names an "effectstate" resource; when it has
// loaded by initialisation its record is copied (found in the root
// provider's core resource node, else the process's core node) and, while
// the component is active, pushed onto the graphics manager's effect
// blending stack (layer 1, view id 0). A location's exit takes it off, an
// entry puts it back; a name that had not loaded never pushes anything.
//
// Re-registration: entering a location marks the component; its next
// active frame makes its shadow light assigner serve it again with the
// shadow distance and binds its maps again.
//
// Shutdown waits while a light list still holds entries (its name is the
// wait text).
//
// At log level 2 the active component writes the location's lighting line
// (LightingSummaryLine) once a second.
//
// Threads: the kernel thread (the entries' counts are plain).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "galaxy/bodyrender/lighting_node.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/lighting/location_lights.h"
#include "game/lighting/shadow_fade.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class IGraphicsManager;
class INodeTransforms;
class IRenderingService;
class IShadowLightAssigner;
class LightingEnvironment;
class LightingRecord;
struct LocationEnteredEvent;
struct LocationExitEvent;
struct o3dxEffectParam;
namespace HighDynamicRange {
class EffectBlendingStack;
struct EffectState;
}  // namespace HighDynamicRange

struct LocationLightingData {
  Ptr32<const char> environmentTexture;
  Ptr32<const char> overrideTextures[2];
  float ambient[3];
  uint32_t flags;
  uint8_t captureFlags;
  uint8_t linkable;
  uint8_t maxStarLights;
  uint8_t pad;
  Ptr32<const char> effectState;
  float captureBrightness;
};

class LocationLightingComponent final : public ComponentBase, public ILocationLighting, public ISceneLightingBlock {
 public:
  static constexpr const char* kClassName = "LocationLightingComponent";
  static constexpr uint32_t kClassKey = 0x92AA8794u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kDataBytes = 40;
  static constexpr uint32_t kSummaryLogLevel = 2;
  enum : uint32_t { kCaptureObjectMap = 1u << 0, kCaptureBodyMap = 1u << 1 };
  // Where the effect state goes on the blending stack.
  static constexpr uint32_t kEffectStateLayer = 1;
  static constexpr uint32_t kEffectStateViewId = 0;
  static constexpr size_t kMaxNameBytes = 256;

  LocationLightingComponent(GameObject* owner, const void* data);
  ~LocationLightingComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Initialisation: the root lighting node, both environments, the ambient
  // block and the data's values. Always ready.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // Shutdown: purges the lists; waits while a waited list holds entries,
  // then lets go of the environments, the node and the maps.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The per-frame update: the ambient block, the override switch, the
  // re-registration, the lighting-space transform and the purges. Stays
  // subscribed (false).
  bool Update(float dt);
  // The effect state pass: set, takes the pushed state off the stack;
  // clear, pushes a state that is not pushed.
  void EffectStatePass(bool remove);
  // The re-registration pass: 0 marks the component for re-registration
  // on its next active frame.
  void ReRegistrationPass(uint8_t value);
  // The blending stack, for owners that have it elsewhere (else the
  // graphics manager's, looked up when the component is initialised).
  void UseEffectBlendingStack(HighDynamicRange::EffectBlendingStack* stack) { stack_ = stack; }

  // B1's operations: the scene's field renderers, the two environment-map
  // setters (each map held, one use, until replaced or the component goes)
  // and the model instances lit by the location.
  bool IsReady() const override { return true; }
  void RegisterFieldRenderer(DustMoteFieldRecord* field) override;
  void SetEnvironmentMap(EnvironmentMap* map) override;
  void SetSecondaryEnvironmentMap(EnvironmentMap* map) override;
  void RegisterModelInstance(ModelInstance* instance) override;
  void UnregisterModelInstance(ModelInstance* instance) override;
  float* GetParameterBlock() override { return block_; }

  LightHandle<DirectionalLightEntry> AddDirectionalLight(bool castsShadow, float unused) override;
  LightHandle<SpotLightEntry> AddSpotLight() override;
  LightHandle<PointLightEntry> AddPointLight(const PointLightDescription* description) override;
  LightHandle<BeamLightEntry> AddBeamLight() override;
  StarLightHandle AddStarLight(float unused) override;
  const oArray<DirectionalLightEntry*>* GetDirectionalLights() const override { return &lights_.DirectionalLights(); }
  LightingEnvironment* GetObjectEnvironment() const override { return objectEnvironment_; }
  void BindRenderItem(RenderItem* item) override;
  LightingNode* GetRootLightingNode() const override { return root_.get(); }
  void SetObjectEnvmap(LightingRecord* record) override;
  void SetBodyEnvmap(LightingRecord* record) override;
  bool IsLinkable() const override { return data_.linkable != 0; }
  void SetOverrideWanted(uint8_t wanted) override { overrideWanted_ = wanted; }
  // Passed on at once to the shadow assigner while it serves this location.
  void SetShadowDistance(float distance) override;
  void SetViewMask(uint32_t bits, bool clear) override { lights_.SetViewMask(bits, clear); }

  LocationLights& Lights() { return lights_; }
  const LocationLights& Lights() const { return lights_; }
  LightingEnvironment* BodyEnvironment() const { return bodyEnvironment_; }
  const LocationLightingData& Settings() const { return data_; }
  uint32_t MaxStarLights() const { return maxStarLights_; }
  float ShadowDistance() const { return shadowDistance_; }
  const float* AmbientBlock() const { return ambient_; }
  // The copied effect state record (null when none had loaded) and whether
  // it is on the stack.
  const HighDynamicRange::EffectState* CopiedEffectState() const { return effectState_.get(); }
  bool EffectStatePushed() const { return effectStatePushed_; }
  bool ReRegistrationDue() const { return reRegister_ != 0; }
  // The sun direction and star luminance as the brightest star last set
  // them ({0, 0, 0, 0} and 1.0 before any star).
  const float* SunDirection() const { return sunDirection_; }
  float StarLuminance() const { return starLuminance_; }
  const BackgroundBrightnessHelper& BackgroundBrightness() const { return background_; }
  // The object and body maps as last bound (null for none).
  LightingRecord* BoundObjectMap() const { return boundObject_; }
  LightingRecord* BoundBodyMap() const { return boundBody_; }
  const std::vector<DustMoteFieldRecord*>& FieldRenderers() const { return fields_; }
  EnvironmentMap* Map() const { return map_; }
  const std::vector<ModelInstance*>& ModelInstances() const { return models_; }

 private:
  static const UpdatePassInvoker& PassKey();
  void Rebind();
  void ReleaseAll();
  void UpdateStarLuminance(const StarLightEntry* brightest);
  bool ServedByAssigner() const;
  void CopyEffectState();
  // The stack given by the owner, else the graphics manager's current one.
  HighDynamicRange::EffectBlendingStack* Stack() const;
  void RemoveEffectState();
  bool OnLocationEntered(const LocationEnteredEvent* event);
  bool OnLocationExit(const LocationExitEvent* event);

  LocationLightingData data_{};
  LocationLights lights_;
  std::unique_ptr<LightingNode> root_;
  LightingEnvironment* objectEnvironment_ = nullptr;
  LightingEnvironment* bodyEnvironment_ = nullptr;
  float ambient_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Counted: object map, body map, override.
  LightingRecord* objectMap_ = nullptr;
  LightingRecord* bodyMap_ = nullptr;
  LightingRecord* overrideMap_ = nullptr;
  LightingRecord* boundObject_ = nullptr;
  LightingRecord* boundBody_ = nullptr;
  uint8_t overrideWanted_ = 0;
  uint8_t overrideApplied_ = 0;
  uint32_t maxStarLights_ = 1;
  float rotation_[3][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  float shadowDistance_ = 0.0f;
  float sunDirection_[4] = {};
  float starLuminance_ = 1.0f;
  float summaryClock_ = 0.0f;
  BackgroundBrightnessHelper background_;
  IRenderingService* rendering_ = nullptr;
  IShadowLightAssigner* assigner_ = nullptr;
  // Answers the transform of the view "MainView".
  INodeTransforms* views_ = nullptr;
  // "gStarLuminance", looked up once.
  const o3dxEffectParam* starLuminanceParameter_ = nullptr;
  bool starLuminanceLookedUp_ = false;
  bool initialised_ = false;
  UpdateSlot updateSlot_;
  SubscriberSlot enteredSlot_;
  SubscriberSlot exitSlot_;
  IGraphicsManager* graphics_ = nullptr;
  HighDynamicRange::EffectBlendingStack* stack_ = nullptr;
  // The stack the state was pushed on (it comes off the same one).
  HighDynamicRange::EffectBlendingStack* pushedOn_ = nullptr;
  std::unique_ptr<HighDynamicRange::EffectState> effectState_;
  bool effectStatePushed_ = false;
  uint8_t reRegister_ = 0;

  static const UpdatePass<LocationLightingComponent, &LocationLightingComponent::enteredSlot_,
                          const LocationEnteredEvent*, &LocationLightingComponent::OnLocationEntered>
      kEnteredPass;
  static const UpdatePass<LocationLightingComponent, &LocationLightingComponent::exitSlot_, const LocationExitEvent*,
                          &LocationLightingComponent::OnLocationExit>
      kExitPass;

  float block_[kBlockWords];
  std::vector<DustMoteFieldRecord*> fields_;
  std::vector<ModelInstance*> models_;
  EnvironmentMap* map_ = nullptr;
  EnvironmentMap* secondaryMap_ = nullptr;
};
