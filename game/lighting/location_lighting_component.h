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
// slot, else none; the body map is the body slot, else the rendering
// service's default body map. Both are bound whenever a slot changes (the
// object map also to the service's two default environments). The
// override slot takes the fixed override record made from the two override
// textures (none unless both are named and load).
//
// Captures: two requests, the object map's (flag bit 0) and the body map's
// (bit 1), go to the rendering service, each only while its slot is empty
// (a request still accepted is cancelled first): face size 256, flags 0x1A,
// value 1.0 (the object request's is the data's capture brightness unless
// the brightness test holds); a named environment texture is the object
// request's source, filtered instead of captured. A recapture (activation,
// RequestEnvmapRecapture) sends them on the third active frame after it; a
// renderer notification (the rendering service's change, the graphics
// value notifier) clears the slots of the flagged maps and sends them on
// the second. A delivered map goes to its slot on the next active frame.
//
// Per view: the culling pass fills each frame view's point, spot and beam
// records; the component is the rendering service's per-view light source
// while it is active (the records, the shadow assigner's spot objects
// while it serves this location, and the object-registered directional
// lights unless the view's mask bits meet the location's view mask). The
// rotation pass takes the owner's frame orientation (ILocation) as the
// environment rotation, which the frame update hands the root lighting
// node and the service.
//
// Linking: Link (the location code's visit as the link source) sets the
// linked bit of another linkable location while this one is linkable and
// holds a body map; a linked location keeps its body map at initialisation.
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
// Scene lights: the component is the location's lights' service
// (ILightService); the point and spot lights made through it are mirrored
// into its lists (SceneLights) at the start of each active frame, and the
// shutdown lets their entries go.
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

#include "engine/graphics/graphics_value_notifier.h"
#include "engine/objects/component_base.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/lighting_node.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/scene_effects.h"
#include "game/lighting/location_lights.h"
#include "game/lighting/scene_lights.h"
#include "game/lighting/shadow_fade.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_ref.h"

class IGraphicsManager;
class ILocation;
class INodeTransforms;
class LocationCaptureRequest;
class o3dTexture;
class ResourceObject;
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

// The texture resource "<name>:tex" in the scope once loaded (null when
// the name is empty, there is no scope or it has not loaded).
o3dTexture* LoadedLightingTexture(const char* name, ResourceObject* scope);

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

class LocationLightingComponent final : public ComponentBase,
                                        public ILocationLighting,
                                        public ISceneLightingBlock,
                                        public ILocationLightingLink,
                                        public ILocationTransitionListener,
                                        public IPerViewLightSource,
                                        public IRenderingChangeListener,
                                        public IGraphicsValueListener,
                                        public ILightService {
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
  // The capture requests: face size, the capture flags' switches (0x1A)
  // and the countdown of a recapture.
  static constexpr uint32_t kCaptureFaceSize = 256;
  static constexpr uint8_t kCaptureFlags = 0x1A;
  static constexpr int32_t kRecaptureFrames = 2;
  static constexpr uint32_t kLinkedBit = 1u << 0;

  LocationLightingComponent(GameObject* owner, const void* data);
  ~LocationLightingComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Initialisation: the root lighting node, both environments, the ambient
  // block and the data's values. Always ready.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // Shutdown: purges the lists; waits while a waited list holds entries,
  // then cancels its captures, leaves its listeners and lets go of the
  // environments, the node and the maps.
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
  // The culling pass: every view of the frame (a FrameViewList) gets its
  // culled point, spot and beam records.
  bool CullViews(const void* viewList);
  // The rotation pass.
  bool UpdateRotation(float dt);
  // The renderer notification: the flagged maps are cleared and asked for
  // again on the second active frame; a named environment texture is sent
  // again at once.
  void RendererNotification();
  void OnRenderingChanged() override { RendererNotification(); }
  void OnGraphicsValue(uint32_t) override { RendererNotification(); }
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
  void RequestEnvmapRecapture() override { recaptureCountdown_ = kRecaptureFrames; }
  void SetItemSource(const ItemHandle& item, const char* resourceName, const float first[3],
                     const float second[3]) override;

  // The lights' service: scene lights mirrored into the point and spot
  // lists (SceneLights); a light from a description is not made.
  void AddModelInstance(ISceneModel* model) override { sceneLights_.AddModel(model); }
  SceneLightRef CreatePointLight(bool flag, float value) override { return sceneLights_.CreatePointLight(flag, value); }
  SceneLightRef CreateSpotLight() override { return sceneLights_.CreateSpotLight(); }
  const SceneLights& SceneLightMirror() const { return sceneLights_; }

  void Link(const GameObjectHandle& other) override;
  // The location code's visit as the source of a link.
  void PreparedAsSource(const GameObjectHandle& other) override { Link(other); }

  void GivePointLights(IViewLightConsumer& consumer, const LightSourceView& view) const override;
  void GiveSpotLights(IViewLightConsumer& consumer, const LightSourceView& view) const override;
  void GiveShadowData(IViewLightConsumer& consumer, const LightSourceView& view) const override;
  void GiveBeamLights(IViewLightConsumer& consumer, const LightSourceView& view) const override;
  void GiveDirectionalLights(IViewLightConsumer& consumer, const LightSourceView& view) const override;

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
  int32_t RecaptureCountdown() const { return recaptureCountdown_; }
  // The object (0) and body (1) capture requests (null before
  // initialisation and after shutdown).
  EnvmapCaptureRequestBase* CaptureRequest(uint32_t which) const;
  LightingRecord* ObjectMapSlot() const { return objectMap_; }
  LightingRecord* BodyMapSlot() const { return bodyMap_; }
  LightingRecord* OverrideRecord() const { return overrideRecord_; }
  uint32_t LinkFlags() const { return linkFlags_; }
  const float (*Rotation() const)[4] { return rotation_; }
  bool ItemSourceChanged() const { return itemSourceChanged_ != 0; }
  const ItemHandle& SourceItem() const { return sourceItem_; }
  const ResourceRef& SourceResource() const { return sourceResource_; }
  const float* SourceVector(uint32_t which) const { return sourceVectors_[which & 1]; }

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
  // A texture named by a text slot of the data, in the owner's resource
  // context (null when unnamed or not loaded).
  o3dTexture* ResolveTexture(const Ptr32<const char>& name) const;
  void SubmitCapture(LocationCaptureRequest* request, o3dTexture* source);
  // The requests whose flag bit is set and whose slot is empty.
  void SubmitWantedCaptures();
  void TakeDeliveredMaps();
  void AddListeners();
  void RemoveListeners();
  void JoinLivePasses();
  void LeaveLivePasses();
  void TakeOwnerOrientation();

  LocationLightingData data_{};
  LocationLights lights_;
  SceneLights sceneLights_{&lights_};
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
  ILocation* frame_ = nullptr;
  GraphicsValueNotifier* notifier_ = nullptr;
  bool listening_ = false;
  std::unique_ptr<LocationCaptureRequest> objectRequest_;
  std::unique_ptr<LocationCaptureRequest> bodyRequest_;
  LightingRecord* overrideRecord_ = nullptr;
  int32_t recaptureCountdown_ = -1;
  uint32_t linkFlags_ = 0;
  ItemHandle sourceItem_;
  ItemDataRef sourceData_;
  ResourceRef sourceResource_;
  float sourceVectors_[2][3] = {};
  uint8_t itemSourceChanged_ = 0;
  SubscriberHub* viewHub_ = nullptr;
  bool livePasses_ = false;
  SubscriberSlot cullSlot_;
  UpdateSlot rotationSlot_;
  static const UpdatePassInvoker& CullKey();
  static const UpdatePassInvoker& RotationKey();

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
