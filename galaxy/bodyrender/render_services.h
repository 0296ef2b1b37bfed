// The services of the game and the renderer that the body render objects,
// the star-system scene and the render option activities look up: the
// location's lighting (with the scene lighting block that takes the star
// light colour and the environment map setters), the camera views, the
// render-node (material) factory and the texture work queue. Each is
// declared with the operations these libraries call; the owning subsystems
// implement and extend them. An absent service leaves the caller's pointer
// null, and callers test it before use.
//
// Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "galaxy/bodyrender/directional_light_entry.h"
#include "galaxy/bodyrender/light_entries.h"
#include "galaxy/bodyrender/star_light_entry.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"

class LightingEnvironment;
class LightingNode;
class LightingRecord;
class RenderItem;
class MaterialBinding;
class ModelInstance;
class RingInstanceHalf;
class AstroTileBatch;
struct DustMoteFieldRecord;
class GameObjectHandle;
class ItemHandle;

// An environment map made from a loaded environment-map resource: its two
// texture parts, counted.
class EnvironmentMap {
 public:
  EnvironmentMap(const void* first, const void* second) : parts_{first, second} {}
  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  uint32_t UseCount() const { return count_.load(std::memory_order_relaxed); }
  const void* Part(uint32_t index) const { return index < 2 ? parts_[index] : nullptr; }

 private:
  ~EnvironmentMap() = default;
  const void* parts_[2];
  std::atomic<uint32_t> count_{0};
};

// A lens flare record of the location's lighting (a star's corona): its
// size, colours, centre, intensity and seven shape values, and the enable
// byte the star sets while it is subscribed. Counted: the lighting hands
// one out; each holder takes a use and drops it.
class StarFlareRecord {
 public:
  StarFlareRecord() = default;
  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  uint32_t UseCount() const { return count_.load(std::memory_order_relaxed); }

  float scale = 1.0f;
  float size = 0.0f;
  oVector4 colour = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 centre = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  oVector4 tint = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  bool firstElementFlag = true;
  float intensity = 0.0f;
  float shape[7] = {};
  uint8_t enabled = 0;
  // What the star writes every frame: the corona's fade with the star's
  // angular size, the star's distance in astronomical units, the direction
  // from the star towards the viewer (one for each of the flare's two
  // parts), the share of the disc not eclipsed and the star's place.
  float fade = 0.0f;
  float distance = 0.0f;
  oVector4 direction[2] = {oVector4(0.0f, 0.0f, -1.0f, 0.0f), oVector4(0.0f, 0.0f, -1.0f, 0.0f)};
  float visibleFraction = 1.0f;
  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);

 private:
  ~StarFlareRecord() = default;
  std::atomic<uint32_t> count_{0};
};

// A lens flare the location draws (a star's hotspot): counted, its colour
// and value set by the holder.
class HotspotFlareRef {
 public:
  HotspotFlareRef() = default;
  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  uint32_t UseCount() const { return count_.load(std::memory_order_relaxed); }

  oVector4 colour = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  float value = 0.0f;

 private:
  ~HotspotFlareRef() = default;
  std::atomic<uint32_t> count_{0};
};

// A star's own lens flare: placed at the star, coloured from its glow,
// brightened and faded with its apparent size. Counted: the lens flares
// hand one out and each holder takes a use; a holder letting go for good
// sets kRelease first, after which the lens flares free the record once
// no use is left.
class StarLensFlareRecord {
 public:
  static constexpr uint32_t kOwnFlare = 0x80;
  static constexpr uint32_t kRelease = 0x40;
  StarLensFlareRecord() = default;
  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  uint32_t UseCount() const { return count_.load(std::memory_order_relaxed); }

  float position[4] = {};
  float colour[4] = {};
  float intensity = 0.0f;
  uint32_t flags = 0;
  float secondParameter = 0.0f;
  float range = 0.0f;

 private:
  ~StarLensFlareRecord() = default;
  std::atomic<uint32_t> count_{0};
};

struct LensFlareParameters {
  float width = 0.0f;
  float intensity = 0.0f;
};

// The lens flares of the location: a flare of a named flare resource
// (null when none can be made; the caller takes its own use), and its
// placement each frame.
class ILensFlares {
 public:
  static constexpr const char* kInterfaceName = "ILensFlares";
  virtual HotspotFlareRef* AcquireFlare(const char* resource, float range, float intensity, float scale,
                                        float offset) = 0;
  virtual void UpdateFlare(HotspotFlareRef* flare, const oVector4& position, const oVector4& direction,
                           const LensFlareParameters& parameters) = 0;
  // A record of the named flare at the position, the scale in place of
  // the unit one (null when none can be made; the caller takes its own
  // use). Lens flares that draw no star flares answer null.
  virtual StarLensFlareRecord* AcquireStarFlare(const float position[3], const oVector4& scale, const char* name) {
    (void)position;
    (void)scale;
    (void)name;
    return nullptr;
  }

 protected:
  ~ILensFlares() = default;
};

// The lighting of the current location.
class ILocationLighting {
 public:
  static constexpr const char* kInterfaceName = "ILocationLighting";
  virtual bool IsReady() const = 0;
  // Registers the field renderer of the scene's motion lines.
  virtual void RegisterFieldRenderer(DustMoteFieldRecord* field) = 0;
  // The two environment-map setters (each takes its own use of the map).
  virtual void SetEnvironmentMap(EnvironmentMap* map) = 0;
  virtual void SetSecondaryEnvironmentMap(EnvironmentMap* map) = 0;
  // A flare record at the scale (null when the lighting draws no flares);
  // the record is counted and the caller takes its own use.
  virtual StarFlareRecord* GetFlareRecord(float scale) {
    (void)scale;
    return nullptr;
  }
  // Model instances lit by the location: registered once made, taken off
  // before they are destroyed (a lighting without model lighting ignores
  // both).
  virtual void RegisterModelInstance(ModelInstance* instance) { (void)instance; }
  virtual void UnregisterModelInstance(ModelInstance* instance) { (void)instance; }
  // A ring half to be lit this frame (the ring hands both of its halves
  // every frame; a lighting without ring lighting ignores them).
  virtual void RegisterNode(RingInstanceHalf* half) { (void)half; }

  // The location's light lists. Each Add makes an entry in its list and
  // hands out a handle that keeps it alive; the list frees it in a purge
  // once no handle is left. A lighting without light lists answers empty
  // handles and nulls.
  // A directional light, registered for objects at once (the second value
  // is unused).
  virtual LightHandle<DirectionalLightEntry> AddDirectionalLight(bool castsShadow, float unused) {
    (void)castsShadow;
    (void)unused;
    return {};
  }
  virtual LightHandle<SpotLightEntry> AddSpotLight() { return {}; }
  // Filled from the description when one is given.
  virtual LightHandle<PointLightEntry> AddPointLight(const PointLightDescription* description) {
    (void)description;
    return {};
  }
  virtual LightHandle<BeamLightEntry> AddBeamLight() { return {}; }
  // A star light whose colours, blend, distance, intensity and light
  // directions the caller keeps current (the value is unused).
  virtual StarLightHandle AddStarLight(float unused) {
    (void)unused;
    return {};
  }
  virtual const oArray<DirectionalLightEntry*>* GetDirectionalLights() const { return nullptr; }
  // The environment that lights ships, stations, particles and render items.
  virtual LightingEnvironment* GetObjectEnvironment() const { return nullptr; }
  virtual void BindRenderItem(RenderItem* item) { (void)item; }
  // The root of the location's lighting regions.
  virtual LightingNode* GetRootLightingNode() const { return nullptr; }
  // The location's environment maps are captured again shortly.
  virtual void RequestEnvmapRecapture() {}
  // The captured maps (counted; the lighting takes its own reference).
  virtual void SetObjectEnvmap(LightingRecord* record) { (void)record; }
  virtual void SetBodyEnvmap(LightingRecord* record) { (void)record; }
  // The location takes part in location linking.
  virtual bool IsLinkable() const { return false; }
  // The fixed override map replaces the captured object map while wanted.
  virtual void SetOverrideWanted(uint8_t wanted) { (void)wanted; }
  virtual void SetShadowDistance(float distance) { (void)distance; }
  // Clears the bits when clear is set, else sets them.
  virtual void SetViewMask(uint32_t bits, bool clear) {
    (void)bits;
    (void)clear;
  }
  // An item, a resource of the location named in its resource context and
  // two vectors the lighting keeps for its users.
  virtual void SetItemSource(const ItemHandle& item, const char* resourceName, const float first[3],
                             const float second[3]) {
    (void)item;
    (void)resourceName;
    (void)first;
    (void)second;
  }
  // The cockpit's lights follow its node: the node's rotation rows in the
  // frame of the "Location" camera, and that camera's transform (every
  // frame while the cockpit draws).
  virtual void PlaceCockpitLights(const oMatrix44& rotation, const oMatrix44& location) {
    (void)rotation;
    (void)location;
  }
  // The cockpit's lighting value (never 0: a cockpit without one sets none).
  virtual void SetLightingValue(float value) { (void)value; }

 protected:
  ~ILocationLighting() = default;
};

// Location linking of lit locations: the location code links two
// locations through the first one's link.
class ILocationLightingLink {
 public:
  static constexpr const char* kInterfaceName = "ILocationLightingLink";
  virtual void Link(const GameObjectHandle& other) = 0;

 protected:
  ~ILocationLightingLink() = default;
};

// A lighting service whose parameter block takes the star light colour in
// words 16-18.
class ISceneLightingBlock {
 public:
  static constexpr const char* kInterfaceName = "SceneLightingBlock";
  static constexpr uint32_t kStarColourWord = 16;
  static constexpr uint32_t kBlockWords = 32;
  // The block's words (kBlockWords of them).
  virtual float* GetParameterBlock() = 0;

 protected:
  ~ISceneLightingBlock() = default;
};

// The views of the location's cameras.
class ICameraViews {
 public:
  static constexpr const char* kInterfaceName = "ICameraViews";

 protected:
  ~ICameraViews() = default;
};

// The material factory of the owner (render nodes and material bindings):
// a new MaterialBinding (engine/modelparts) in name mode, null when none
// can be made; release destroys one and clears the caller's pointer.
class IRenderNodeFactory {
 public:
  static constexpr const char* kInterfaceName = "IRenderNodeFactory";
  virtual MaterialBinding* CreateMaterialBinding() = 0;
  virtual void ReleaseMaterialBinding(MaterialBinding** binding) = 0;

 protected:
  ~IRenderNodeFactory() = default;
};

// The queue of progressive body-texture work (texture_work_queue.h).
class ITextureWorkQueue {
 public:
  static constexpr const char* kInterfaceName = "ITextureWorkQueue";
  // A new empty batch at the end of the queue; the caller owns one count.
  virtual AstroTileBatch* CreateWorkItem() = 0;
  virtual bool GetFlagA() const = 0;
  virtual bool GetFlagB() const = 0;

 protected:
  ~ITextureWorkQueue() = default;
};

// The camera of a named view as its camera record holds it: the transform
// (row 3 the position), the vertical field of view in radians (before the
// renderer fits it to the screen), the near and far distances and the
// depth mode (1: the view draws without a far plane).
struct ViewCameraRecord {
  oMatrix44 transform = oMatrix44::Identity();
  float fieldOfView = 1.0f;
  float nearDistance = 1.0f;
  float farDistance = 50000.0f;
  uint8_t depthMode = 0;
};

// The named views of the renderer ("MainView").
class IViewService {
 public:
  static constexpr const char* kInterfaceName = "IViewService";
  // The camera transform of a view (row 3 the camera's position); false
  // when there is no such view.
  virtual bool GetViewTransform(const char* viewName, oMatrix44* out) const = 0;
  // The view's whole camera; false when there is no such view. A service
  // that knows only the transforms answers the record's defaults for the
  // rest.
  virtual bool GetViewCamera(const char* viewName, ViewCameraRecord* out) const {
    if (out == nullptr) return false;
    *out = ViewCameraRecord();
    return GetViewTransform(viewName, &out->transform);
  }

 protected:
  ~IViewService() = default;
};

// What a render-submission pass is handed for each view being drawn.
struct ViewRenderContext {
  const void* view = nullptr;  // null for a context without a view
  bool primaryView = false;    // the view carries the primary flag
};

// A view's options as the bodies read them.
struct BodyViewOptions {
  bool drawBodies = true;
};

// What a view submission hands a body: the view, its options (null: the
// view has none and draws bodies), the camera's position and the four
// instance words the body's scene nodes are placed with.
struct BodyRenderView {
  const void* view = nullptr;
  const BodyViewOptions* options = nullptr;
  oVector4 cameraPosition = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  float fieldOfView = 1.5707964f;  // the camera's, vertical, radians
  uint32_t instanceParameters[4] = {};

  bool DrawsBodies() const { return options == nullptr || options->drawBodies; }
};

class SystemBody;
class BodyNodeBinder;
struct BodyGroupNode;
class AtmosphereInstance;
struct AtmosphereDescription;
class o3dTexture;

// The fades the named views give bodies (the system map's); a body in a
// view without one is drawn at 1.
class IRenderViewService {
 public:
  static constexpr const char* kInterfaceName = "IRenderViewService";
  // The two fade values of the body seen from the camera position.
  virtual void GetBodyFade(oVector4 cameraPosition, const SystemBody* body, float* first, float* second) const = 0;

 protected:
  ~IRenderViewService() = default;
};

// The body renderer as the visuals use it: it makes the planets'
// atmosphere records from their descriptions, keeps the registered ones in
// its body list and draws what each view is handed.
class IBodyRenderer {
 public:
  static constexpr const char* kInterfaceName = "IBodyRenderer";
  // A new record from the description (null when none can be made); the
  // visual that asked owns it.
  virtual AtmosphereInstance* CreateAtmosphereInstance(const AtmosphereDescription& description) = 0;
  virtual void RegisterBodyItem(AtmosphereInstance* record) = 0;
  // Takes a record out of the body list (before its owner deletes it).
  virtual void RemoveBodyItem(AtmosphereInstance* record) = 0;
  virtual void SubmitToView(const BodyRenderView& view, AtmosphereInstance* record) = 0;
  // The texture bound wherever a body's own is not there yet.
  virtual o3dTexture* DefaultTexture() const = 0;
  // A body node joins the view's list for the frame (once).
  virtual void SubmitNode(const BodyRenderView& view, BodyGroupNode* node) {
    (void)view;
    (void)node;
  }
  // The binder that draws star records (null while there is none).
  virtual BodyNodeBinder* StarNodeBinder() const { return nullptr; }

 protected:
  ~IBodyRenderer() = default;
};
