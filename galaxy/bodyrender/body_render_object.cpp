/*
 * Supplies the shared machinery of render objects and layers: factory lookup by body kind, service
 * lookup through the owning component, subscriber slot binding and the run-until-success phases.
 * Create takes the body's kind to a factory table, and the factory found there makes the concrete
 * object, whose base constructor collects the services. From then on the state word records
 * progress, and the phase drivers call the virtual operations of the concrete class. Layers add
 * stored view values and a visibility test on top of this.
 */
#include "galaxy/bodyrender/body_render_object.h"

#include "engine/graphics/render_module.h"
#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/renderer/frustum_planes.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodydata/planet_data_services.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/system_body.h"

namespace {

// Both tables are constant-initialised, so they are already null-filled when factories that are
// global objects run their constructors.
BodyRenderObjectFactory* gObjectFactories[BodyRenderObject::kKindTableSize] = {};
BodyRenderLayerFactory* gLayerFactories[BodyRenderObject::kKindTableSize] = {};

constexpr uint32_t kRingKind = kBodyRing;
constexpr uint32_t kBeltKind = kBodyBelt;

// A later factory for the same kind replaces the earlier one. Storing at the ring kind also
// overwrites whatever the belt kind held, so the order of registration matters when both are
// registered.
template <class Factory>
void StoreFactory(Factory* (&table)[BodyRenderObject::kKindTableSize], uint32_t kind, Factory* factory) {
  if (kind >= BodyRenderObject::kKindTableSize) return;
  table[kind] = factory;
  if (kind == kRingKind) table[kBeltKind] = factory;
}

template <class Factory>
void ClearFactory(Factory* (&table)[BodyRenderObject::kKindTableSize], uint32_t kind, const Factory* factory) {
  if (kind >= BodyRenderObject::kKindTableSize) return;
  // An entry is cleared only while it still points to this factory. If B has replaced A at a kind,
  // destroying A leaves B registered.
  if (table[kind] == factory) table[kind] = nullptr;
  if (kind == kRingKind && table[kBeltKind] == factory) table[kBeltKind] = nullptr;
}

template <class I>
I* LookUpOwnerInterface(ComponentBase* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

template <class I>
void ResolveInOwnRegistry(ComponentBase* owner, InterfaceRef<I>& ref) {
  if (owner == nullptr) return;
  if (GameObject* object = owner->GetOwner()) object->Resolve(ref.ref);
}

}  // namespace

void RebindRenderSlot(UpdateSlot& slot, InterfaceId hubId, const UpdatePassInvoker& key, ComponentBase* newOwner) {
  SubscriberHub* oldHub = slot.Hub();
  // Noted before the slot is touched, since it decides at the end whether the slot joins the new
  // hub.
  const bool subscribed = slot.slot.GetState() != SubscriberSlot::kNone;
  // Must come before the hub reference is reset, because the old hub is needed to leave its list.
  if (subscribed && oldHub != nullptr) SubscriberSlot::Unsubscribe(slot.slot, *oldHub, key);
  slot.hub = ServiceRef(hubId);
  GameObject* object = newOwner != nullptr ? newOwner->GetOwner() : nullptr;
  if (object != nullptr) object->ResolveInHierarchy(slot.hub);
  // Without a resolved new hub the slot stays out of any list, even if it was subscribed before.
  if (subscribed && slot.Hub() != nullptr) SubscriberSlot::Subscribe(slot.slot, *slot.Hub(), key);
}

void UnsubscribeRenderSlot(UpdateSlot& slot, const UpdatePassInvoker& key) {
  if (SubscriberHub* hub = slot.Hub()) SubscriberSlot::Unsubscribe(slot.slot, *hub, key);
}

void ResolveRenderViewService(ComponentBase* owner, InterfaceRef<IRenderViewService>& ref) {
  // Starting from a fresh reference drops the earlier result, so with a null owner the old service
  // does not linger.
  ref.ref = ServiceRef(InterfaceIdFor<IRenderViewService>());
  ResolveInOwnRegistry(owner, ref);
}

void BindRenderSlot(UpdateSlot& slot, InterfaceId hubId, ComponentBase* owner) {
  slot.hub = ServiceRef(hubId);
  GameObject* object = owner != nullptr ? owner->GetOwner() : nullptr;
  if (object != nullptr) object->ResolveInHierarchy(slot.hub);
}

// --- BodyRenderObject ------------------------------------------------------------------

BodyRenderObject::BodyRenderObject(ComponentBase* owner, const SystemBody* body) : owner_(owner) {
  ResolveInOwnRegistry(owner, lighting_);
  // These raw pointers are looked up once and stay null without an owner. ResolveSceneThrough
  // renews only the scene reference, not these.
  renderModule_ = LookUpOwnerInterface<IRenderModule>(owner);
  renderingService_ = LookUpOwnerInterface<IRenderingService>(owner);
  cameraViews_ = LookUpOwnerInterface<ICameraViews>(owner);
  items_ = LookUpOwnerInterface<IItemLookup>(owner);
  ResolveInOwnRegistry(owner, scene_);
  renderNodeFactory_ = LookUpOwnerInterface<IRenderNodeFactory>(owner);
  planetMapping_ = LookUpOwnerInterface<IPlanetMapping>(owner);
  textureWorkQueue_ = LookUpOwnerInterface<ITextureWorkQueue>(owner);
  bodyAddress_ = body != nullptr ? body->Address().Value() : 0;
}

BodyRenderObject::~BodyRenderObject() = default;

void BodyRenderObject::ResolveSceneThrough(ComponentBase* owner) {
  scene_.ref = ServiceRef(InterfaceIdFor<IStarSystemScene>());
  ResolveInOwnRegistry(owner, scene_);
}

BodyRenderObject* BodyRenderObject::Create(ComponentBase* owner, SystemBody* body) {
  if (body == nullptr) return nullptr;
  BodyRenderObjectFactory* factory = BodyRenderObjectFactory::For(body->Kind());
  return factory != nullptr ? factory->Create(owner, body) : nullptr;
}

// The bit is set only after success, so a failing operation runs again on the next call. If Build
// answers false, then true, the second call sets kPhaseBuilt and a third returns true without
// calling it. The member pointer still dispatches virtually, so the override of the concrete class
// runs.
bool BodyRenderObject::RunPhase(uint32_t bit, bool (BodyRenderObject::*operation)()) {
  if ((Flags() & bit) != 0) return true;
  if (!(this->*operation)()) return false;
  SetFlags(bit);
  return true;
}

// --- BodyRenderLayer -------------------------------------------------------------------

BodyRenderLayer::BodyRenderLayer(ComponentBase* owner, const SystemBody* body, const BodyLayerLocation& location)
    : location_(location) {
  ResolveInOwnRegistry(owner, lighting_);
  renderingService_ = LookUpOwnerInterface<IRenderingService>(owner);
  planetMapping_ = LookUpOwnerInterface<IPlanetMapping>(owner);
  bodyAddress_ = body != nullptr ? body->Address().Value() : 0;
}

BodyRenderLayer::~BodyRenderLayer() = default;

BodyRenderLayer* BodyRenderLayer::Create(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location) {
  if (body == nullptr) return nullptr;
  BodyRenderLayerFactory* factory = BodyRenderLayerFactory::For(body->Kind());
  return factory != nullptr ? factory->Create(owner, body, location) : nullptr;
}

// Stored before the hook runs, because ApplyTransform takes no argument and an override has to
// read the value through Transform(). The other setters follow the same order.
void BodyRenderLayer::SetTransform(const oMatrix44& transform) {
  transform_ = transform;
  ApplyTransform();
}

void BodyRenderLayer::SetViewName(const oStringA& name) {
  viewName_ = name;
  ApplyViewName();
}

void BodyRenderLayer::SetTint(const oVector4& colour) {
  tint_ = colour;
  tinted_ = true;
  ApplyTint();
}

// The colour itself stays in tint_, so overrides of ApplyTint need HasTint() to tell whether it
// applies.
void BodyRenderLayer::ClearTint() {
  tinted_ = false;
  ApplyTint();
}

void BodyRenderLayer::UpdateVisibility(const BodyCullingView* views, uint32_t count, float radius) {
  inView_ = false;
  // A hidden layer, or a null view list, ends here with the in-view byte already false.
  if (!visible_ || views == nullptr) return;
  const oVector4 centre(transform_.translation.x(), transform_.translation.y(), transform_.translation.z(), 1.0f);
  // One accepting view is enough, so the loop stops at the first. The result is only as current as
  // the last SetTransform.
  for (uint32_t i = 0; i < count && !inView_; ++i) {
    if ((views[i].flags & BodyCullingView::kActive) == 0 || views[i].planes == nullptr) continue;
    inView_ = views[i].planes->SphereVisible(centre, radius) != -1;
  }
}

bool BodyRenderLayer::Build() {
  if ((Flags() & body_render_flags::kBuilt) != 0) return true;
  // Set before the drawable is made, so a nested Build call returns at the test above. Built
  // therefore means that building has begun; IsVisualReady answers for the drawable itself.
  SetFlags(body_render_flags::kBuilt);
  BuildVisual();
  return true;
}

// A layer that was never built also answers true, so its teardown phase can complete. The phase
// bits are left alone: after a teardown, Build can make the drawable again, but RunBuildPhase will
// not while kPhaseBuilt is set.
bool BodyRenderLayer::Teardown() {
  if ((Flags() & body_render_flags::kBuilt) != 0) {
    DestroyVisual();
    ClearFlags(body_render_flags::kBuilt);
  }
  return (Flags() & body_render_flags::kBuilt) == 0;
}

// IsReady and IsStopped answer true by default, so those two phases finish on their first call
// unless a kind overrides them.
bool BodyRenderLayer::RunPhase(uint32_t bit, bool (BodyRenderLayer::*operation)()) {
  if ((Flags() & bit) != 0) return true;
  if (!(this->*operation)()) return false;
  SetFlags(bit);
  return true;
}

// --- Factories -----------------------------------------------------------------------

BodyRenderObjectFactory::BodyRenderObjectFactory(uint32_t kind) : kind_(kind) {
  // The base constructor publishes the pointer before the derived part exists, so Create must not
  // be called through For until construction has finished. A kind beyond the table leaves the
  // factory unregistered.
  StoreFactory(gObjectFactories, kind, this);
}
BodyRenderObjectFactory::~BodyRenderObjectFactory() { ClearFactory(gObjectFactories, kind_, this); }
BodyRenderObjectFactory* BodyRenderObjectFactory::For(uint32_t kind) {
  return kind < BodyRenderObject::kKindTableSize ? gObjectFactories[kind] : nullptr;
}

BodyRenderLayerFactory::BodyRenderLayerFactory(uint32_t kind) : kind_(kind) {
  StoreFactory(gLayerFactories, kind, this);
}
BodyRenderLayerFactory::~BodyRenderLayerFactory() { ClearFactory(gLayerFactories, kind_, this); }
BodyRenderLayerFactory* BodyRenderLayerFactory::For(uint32_t kind) {
  return kind < BodyRenderObject::kKindTableSize ? gLayerFactories[kind] : nullptr;
}
