// BodyRenderObject and BodyRenderLayer: the abstract bases of the objects
// that draw the bodies of a star system. Render objects belong to the
// in-flight star-system scene (one per drawable body, chosen by the body's
// kind code); render layers belong to the system map's views. The concrete
// kinds (stars, planets, rings, clusters, cells, pockets) derive from them
// and register a factory for their kind.
//
// State word (atomic OR and AND only): Constructed 0x01, Built 0x02,
// Released 0x04, Loaded 0x08, and the phase driver's bits PhaseLoaded 0x10,
// PhaseBuilt 0x20, PhaseUnloaded 0x40, PhaseTornDown 0x80. The driver calls
// each operation until it first succeeds, sets its phase bit and never
// calls it again.
//
// Factories: two tables indexed by body kind code (objects, layers). A
// factory stores itself at its kind's index when constructed (kind 3 also
// at 4, so both ring kinds use the ring classes) and clears its indices when
// destroyed. A kind without a factory, or beyond the tables, makes nothing.
// Tables change only at module start-up and shutdown.
//
// Threads: the phase drivers, the event-list handlers and the cell
// providers may touch the state word from different job threads in one
// frame; every other member is written by the constructing thread before
// the object is published, then only by its own handlers.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/interface_names.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class ComponentBase;
class FrustumPlanes;
class GameObject;
class IItemLookup;
class IPlanetMapping;
class IRenderModule;
class IRenderingService;
class SystemBody;

namespace body_render_flags {
constexpr uint32_t kConstructed = 0x01;
constexpr uint32_t kBuilt = 0x02;
constexpr uint32_t kReleased = 0x04;
constexpr uint32_t kLoaded = 0x08;
constexpr uint32_t kPhaseLoaded = 0x10;
constexpr uint32_t kPhaseBuilt = 0x20;
constexpr uint32_t kPhaseUnloaded = 0x40;
constexpr uint32_t kPhaseTornDown = 0x80;
constexpr uint32_t kPhaseBits = 0xF0;
// Constructed and Released, phase bits ignored: the owner destroys it.
constexpr uint32_t kDoneValue = kConstructed | kReleased;
}  // namespace body_render_flags

// Moves one subscriber slot to the hub of interface hubId under a new
// owner: a slot that is live or pending leaves its old hub's list and is
// queued in the matching list of the new hub; an idle slot is only
// re-resolved. The hub reference is reset to the id and resolved again
// through the owner's object, its ancestors and the global registry.
void RebindRenderSlot(UpdateSlot& slot, InterfaceId hubId, const UpdatePassInvoker& key, ComponentBase* newOwner);
// Binds a slot's hub reference to interface hubId through the owner's
// object and its ancestors (what the constructors do).
void BindRenderSlot(UpdateSlot& slot, InterfaceId hubId, ComponentBase* owner);
// Takes a slot out of its hub's list (nothing while it has no hub).
void UnsubscribeRenderSlot(UpdateSlot& slot, const UpdatePassInvoker& key);
// Resolves the render view service in the owner's object's own registry
// (nothing without an object).
void ResolveRenderViewService(ComponentBase* owner, InterfaceRef<IRenderViewService>& ref);

class BodyRenderObject {
 public:
  static constexpr uint32_t kKindTableSize = 8;

  // The object of the body's kind (null when no factory is registered for
  // the kind, the kind lies beyond the table, or allocation fails).
  static BodyRenderObject* Create(ComponentBase* owner, SystemBody* body);

  virtual ~BodyRenderObject();
  BodyRenderObject(const BodyRenderObject&) = delete;
  BodyRenderObject& operator=(const BodyRenderObject&) = delete;

  virtual void Hook() {}
  // Remembers the component whose hubs the object joins and binds each of
  // its slots to the matching hub of that owner.
  virtual void Attach(ComponentBase* hubOwner) = 0;
  virtual void SubscribePrimary() = 0;
  virtual void SubscribeSecondary() = 0;
  virtual void UnsubscribePrimary() = 0;
  virtual void UnsubscribeSecondary() = 0;
  // True when the resources the object needs are present.
  virtual bool IsLoaded() = 0;
  // Creates the drawable once the body may be drawn; true when built or
  // when nothing is to be built.
  virtual bool Build() = 0;
  virtual bool Unload() = 0;
  // Destroys the drawable; true when none remains.
  virtual bool Teardown() = 0;

  // The phase driver: each operation until it first answers true.
  bool RunBuildPhase() { return RunPhase(body_render_flags::kPhaseBuilt, &BodyRenderObject::Build); }
  bool RunLoadPhase() { return RunPhase(body_render_flags::kPhaseLoaded, &BodyRenderObject::IsLoaded); }
  bool RunTeardownPhase() { return RunPhase(body_render_flags::kPhaseTornDown, &BodyRenderObject::Teardown); }
  bool RunUnloadPhase() { return RunPhase(body_render_flags::kPhaseUnloaded, &BodyRenderObject::Unload); }

  uint32_t Flags() const { return flags_.load(std::memory_order_acquire); }
  // Atomic OR, AND; both answer the word after the change.
  uint32_t SetFlags(uint32_t bits) { return flags_.fetch_or(bits, std::memory_order_acq_rel) | bits; }
  uint32_t ClearFlags(uint32_t bits) { return flags_.fetch_and(~bits, std::memory_order_acq_rel) & ~bits; }
  bool HasFlags(uint32_t bits) const { return (Flags() & bits) == bits; }
  uint64_t BodyAddress() const { return bodyAddress_; }
  ComponentBase* Owner() const { return owner_; }

  ILocationLighting* Lighting() const { return lighting_.Get(); }
  IStarSystemScene* Scene() const { return scene_.Get(); }
  IRenderModule* RenderModule() const { return renderModule_; }
  IRenderingService* RenderingService() const { return renderingService_; }
  ICameraViews* CameraViews() const { return cameraViews_; }
  IItemLookup* Items() const { return items_; }
  IRenderNodeFactory* RenderNodeFactory() const { return renderNodeFactory_; }
  IPlanetMapping* PlanetMapping() const { return planetMapping_; }
  ITextureWorkQueue* TextureWorkQueue() const { return textureWorkQueue_; }

 protected:
  BodyRenderObject(ComponentBase* owner, const SystemBody* body);
  // The concrete constructor's last step.
  void MarkConstructed() { SetFlags(body_render_flags::kConstructed); }
  // The concrete destructor's first step.
  void MarkDestroyed() { ClearFlags(body_render_flags::kConstructed); }
  void SetOwner(ComponentBase* owner) { owner_ = owner; }
  // Resets the scene reference to its interface id and resolves it again
  // in the new owner's registry (an attach to a new hub owner).
  void ResolveSceneThrough(ComponentBase* owner);

 private:
  bool RunPhase(uint32_t bit, bool (BodyRenderObject::*operation)());

  InterfaceRef<ILocationLighting> lighting_;
  IRenderModule* renderModule_ = nullptr;
  IRenderingService* renderingService_ = nullptr;
  ICameraViews* cameraViews_ = nullptr;
  IItemLookup* items_ = nullptr;
  InterfaceRef<IStarSystemScene> scene_;
  IRenderNodeFactory* renderNodeFactory_ = nullptr;
  IPlanetMapping* planetMapping_ = nullptr;
  ITextureWorkQueue* textureWorkQueue_ = nullptr;
  uint64_t bodyAddress_ = 0;
  std::atomic<uint32_t> flags_{0};
  ComponentBase* owner_ = nullptr;
};

// A view of the frame's view list as the layers' visibility test reads it:
// its flags byte (bit 0: active) and its culling planes.
struct BodyCullingView {
  static constexpr uint8_t kActive = 0x01;
  uint8_t flags = 0;
  const FrustumPlanes* planes = nullptr;
};

// The view's frame placement handed to a layer (32 bytes, kept as given).
struct BodyLayerLocation {
  uint32_t words[8] = {};
};
static_assert(sizeof(BodyLayerLocation) == 32);

class BodyRenderLayer {
 public:
  static BodyRenderLayer* Create(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location);

  virtual ~BodyRenderLayer();
  BodyRenderLayer(const BodyRenderLayer&) = delete;
  BodyRenderLayer& operator=(const BodyRenderLayer&) = delete;

  // Stores the transform and hands it to the drawable (ApplyTransform).
  virtual void SetTransform(const oMatrix44& transform);
  // Stores the counted view name and hands it to the drawable.
  virtual void SetViewName(const oStringA& name);
  virtual void SetTint(const oVector4& colour);
  virtual void ClearTint();
  virtual void Hook1() {}
  // The drawable exists and has been attached to its owner.
  virtual bool IsVisualReady() const = 0;
  virtual void Attach(ComponentBase* hubOwner) = 0;
  virtual void Hook2() {}
  virtual void Subscribe() = 0;
  virtual void Hook3() {}
  virtual void Unsubscribe() = 0;
  virtual bool IsReady() { return true; }
  // Builds the drawable once (Built first, then BuildVisual).
  virtual bool Build();
  virtual bool IsStopped() { return true; }
  // Destroys the drawable when Built; true once Built is clear.
  virtual bool Teardown();

  bool RunReadyPhase() { return RunPhase(body_render_flags::kPhaseLoaded, &BodyRenderLayer::IsReady); }
  bool RunBuildPhase() { return RunPhase(body_render_flags::kPhaseBuilt, &BodyRenderLayer::Build); }
  bool RunStopPhase() { return RunPhase(body_render_flags::kPhaseUnloaded, &BodyRenderLayer::IsStopped); }
  bool RunTeardownPhase() { return RunPhase(body_render_flags::kPhaseTornDown, &BodyRenderLayer::Teardown); }

  uint32_t Flags() const { return flags_.load(std::memory_order_acquire); }
  uint32_t SetFlags(uint32_t bits) { return flags_.fetch_or(bits, std::memory_order_acq_rel) | bits; }
  uint32_t ClearFlags(uint32_t bits) { return flags_.fetch_and(~bits, std::memory_order_acq_rel) & ~bits; }
  uint64_t BodyAddress() const { return bodyAddress_; }
  const BodyLayerLocation& Location() const { return location_; }
  const oMatrix44& Transform() const { return transform_; }
  const oStringA& ViewName() const { return viewName_; }
  bool HasTint() const { return tinted_; }
  const oVector4& Tint() const { return tint_; }
  // The owner's gate, and the sphere test's verdict.
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool IsInView() const { return inView_; }
  void SetInView(bool inView) { inView_ = inView; }
  // Clears the in-view byte; while the layer is visible, sets it once the
  // sphere at the transform's position (of the radius given) is not wholly
  // outside an active view's planes.
  void UpdateVisibility(const BodyCullingView* views, uint32_t count, float radius);

  ILocationLighting* Lighting() const { return lighting_.Get(); }
  IRenderingService* RenderingService() const { return renderingService_; }
  IPlanetMapping* PlanetMapping() const { return planetMapping_; }

 protected:
  BodyRenderLayer(ComponentBase* owner, const SystemBody* body, const BodyLayerLocation& location);
  void MarkConstructed() { SetFlags(body_render_flags::kConstructed); }
  void MarkDestroyed() { ClearFlags(body_render_flags::kConstructed); }
  // The kind's drawable: made by BuildVisual, destroyed by DestroyVisual;
  // the setters hand their values to it.
  virtual void BuildVisual() = 0;
  virtual void DestroyVisual() = 0;
  virtual void ApplyTransform() {}
  virtual void ApplyViewName() {}
  virtual void ApplyTint() {}

 private:
  bool RunPhase(uint32_t bit, bool (BodyRenderLayer::*operation)());

  InterfaceRef<ILocationLighting> lighting_;
  IRenderingService* renderingService_ = nullptr;
  IPlanetMapping* planetMapping_ = nullptr;
  uint64_t bodyAddress_ = 0;
  BodyLayerLocation location_;
  bool visible_ = false;
  bool inView_ = false;
  std::atomic<uint32_t> flags_{0};
  oMatrix44 transform_ = oMatrix44::Identity();
  oStringA viewName_;
  oVector4 tint_ = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  bool tinted_ = false;
};

// A factory of render objects of one body kind.
class BodyRenderObjectFactory {
 public:
  explicit BodyRenderObjectFactory(uint32_t kind);
  virtual ~BodyRenderObjectFactory();
  BodyRenderObjectFactory(const BodyRenderObjectFactory&) = delete;
  BodyRenderObjectFactory& operator=(const BodyRenderObjectFactory&) = delete;
  // A new object, or null when allocation fails.
  virtual BodyRenderObject* Create(ComponentBase* owner, SystemBody* body) = 0;
  uint32_t Kind() const { return kind_; }
  // The factory registered for a kind (null beyond the table).
  static BodyRenderObjectFactory* For(uint32_t kind);

 private:
  uint32_t kind_;
};

// A factory of render layers of one body kind.
class BodyRenderLayerFactory {
 public:
  explicit BodyRenderLayerFactory(uint32_t kind);
  virtual ~BodyRenderLayerFactory();
  BodyRenderLayerFactory(const BodyRenderLayerFactory&) = delete;
  BodyRenderLayerFactory& operator=(const BodyRenderLayerFactory&) = delete;
  virtual BodyRenderLayer* Create(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location) = 0;
  uint32_t Kind() const { return kind_; }
  static BodyRenderLayerFactory* For(uint32_t kind);

 private:
  uint32_t kind_;
};
