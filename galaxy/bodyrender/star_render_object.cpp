/*
 * Draws a star in two forms: StarRenderObject, the body in the scene, and StarRenderLayer, a
 * visual layer of it. The object looks its services up through its owner, and four update passes
 * drive it once subscribed. Build fetches the appearance and creates a StarVisual and a scene node
 * on the visual's container; Place then keeps both on the body's frame, UpdateVisual refreshes the
 * visual and follows the body's visible flag, and SubmitToView hands it to a view. The layer takes
 * its appearance in the constructor and builds its visual when first seen visible.
 */
#include "galaxy/bodyrender/star_render_object.h"

#include <cmath>
#include <new>

#include "engine/graphics/graphics_manager.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodydata/planet_data_services.h"
#include "galaxy/bodyrender/body_visual_sizing.h"
#include "galaxy/bodyrender/planet_visual.h"
#include "galaxy/systems/body_kinds.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_startup.h"

// Each pass fixes a slot member, the argument type and the method to run as template arguments.
// Subscribing, unsubscribing and rebinding a slot must all name the same pass.
const UpdatePass<StarRenderObject, &StarRenderObject::advanceSlot_, float, &StarRenderObject::Place>
    StarRenderObject::kAdvancePass;
const UpdatePass<StarRenderObject, &StarRenderObject::viewSlot_, float, &StarRenderObject::UpdateVisual>
    StarRenderObject::kViewPass;
const UpdatePass<StarRenderObject, &StarRenderObject::submissionSlot_, const void*, &StarRenderObject::SubmitToView>
    StarRenderObject::kSubmissionPass;
const UpdatePass<StarRenderObject, &StarRenderObject::shiftSlot_, const ForShiftMatrix&,
                 &StarRenderObject::ProcessShift>
    StarRenderObject::kShiftPass;

namespace {

// The kind is checked first because static_cast does no check of its own. Any other body gives
// null, which leaves body_ null and makes the build and placement methods return early.
StarBody* StarOf(SystemBody* body) {
  return body != nullptr && body->Kind() == kBodyStar ? static_cast<StarBody*>(body) : nullptr;
}

// Without an owner every service comes back null, so the cached pointers need a test before they
// are used directly.
template <class I>
I* LookUpForStar(ComponentBase* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

// The star's part of a visual's set-up (the radius block is the caller's).
StarVisualSetup StarSetupFor(const StarBody& star, uint8_t layerFlag) {
  // Shared by the object and the layer, which differ in the flag (0 for the object, 1 for the
  // layer) and in how much of the radius block they fill.
  StarVisualSetup setup;
  setup.bodyName = star.name;
  setup.starRadius = star.radius;
  // Widened to double before multiplying; a radius of 500 gives 1.
  setup.secondBlock = 0.002 * static_cast<double>(star.radius);
  // The seed comes from the body's address, not from a random draw, so it does not change when the
  // visual is destroyed and built again.
  setup.seed = BodyAddressHash(star.Address().Value());
  setup.colourWord = star.tintColour;
  setup.layerFlag = layerFlag;
  return setup;
}

// The star's materials are looked up in the render manager the rendering
// service draws with, by name in the start-up's core resource node, with
// the material system found from the owner.
StarMaterialServices MaterialServicesFor(IRenderingService* rendering, ComponentBase* owner) {
  StarMaterialServices services;
  // The context depends on the manager, so without a rendering service both are null while the
  // other two fields are still filled.
  services.manager = rendering != nullptr ? rendering->GetRenderManager() : nullptr;
  services.context = services.manager != nullptr ? services.manager->GetRenderContext(true) : nullptr;
  services.resources = GetCoreResourceNode();
  services.bindings = LookUpForStar<MaterialBindingProvider>(owner);
  return services;
}

}  // namespace

// --- StarRenderObject ------------------------------------------------------------------

StarRenderObject::StarRenderObject(ComponentBase* owner, SystemBody* body)
    : BodyRenderObject(owner, body), hubOwner_(owner), body_(StarOf(body)) {
  // The slots are tied to their hubs here, but the passes are entered only by SubscribePrimary and
  // SubscribeSecondary.
  BindRenderSlot(advanceSlot_, InterfaceIdFor<KilnstarObjectAdvanceHub>(), owner);
  BindRenderSlot(viewSlot_, InterfaceIdFor<ObjectViewAdvanceHub>(), owner);
  BindRenderSlot(submissionSlot_, InterfaceIdFor<RenderViewSubmissionHub>(), owner);
  BindRenderSlot(shiftSlot_, InterfaceIdFor<ObjectProcessFORShiftHub>(), owner);
  resources_ = LookUpForStar<IStarResources>(owner);
  appearanceService_ = LookUpForStar<IStarAppearance>(owner);
  views_ = LookUpForStar<IViewService>(owner);
  starService_ = LookUpForStar<IStarTextureGeneration>(owner);
  renderer_ = LookUpForStar<IBodyRenderer>(owner);
  lensFlares_ = LookUpForStar<ILensFlares>(owner);
  trails_ = LookUpForStar<IStarTrails>(owner);
  flareFactory_ = LookUpForStar<IFlareModelFactory>(owner);
  trailLights_ = LookUpForStar<IStarTrailLights>(owner);
  graphics_ = LookUpForStar<IGraphicsManager>(owner);
  ResolveRenderViewService(owner, viewService_);
  MarkConstructed();
}

StarRenderObject::~StarRenderObject() {
  // The mark comes before the visual goes. DestroyVisual has to be called explicitly because node_
  // is a raw pointer that nothing else in this class frees.
  MarkDestroyed();
  DestroyVisual();
}

// BuildVisual and Place both make the frame from this vector, so the first frame and the later
// ones agree.
oVector4 StarRenderObject::MappingVector() const {
  return oVector4(appearance_.Float(star_words::kFrameMapping), 0.0f, 0.0f, 0.0f);
}

// Takes the colour from three consecutive words of appearance_ as it stands at the call. Nothing
// is reported without a scene or for a body that is not a star.
void StarRenderObject::ReportLight() {
  IStarSystemScene* scene = Scene();
  if (scene == nullptr || body_ == nullptr) return;
  StarLightRecord light;
  light.star = body_;
  light.red = appearance_.Float(star_words::kColour);
  light.green = appearance_.Float(star_words::kColour + 1);
  light.blue = appearance_.Float(star_words::kColour + 2);
  scene->AddStarLight(light);
}

// Moves the star to another owner. The cached services are renewed first, then the scene, then an
// existing visual, and the slots last, so that the passes are rebound to an object that already
// uses the new owner's services.
void StarRenderObject::Attach(ComponentBase* hubOwner) {
  hubOwner_ = hubOwner;
  SetOwner(hubOwner);
  resources_ = LookUpForStar<IStarResources>(hubOwner);
  views_ = LookUpForStar<IViewService>(hubOwner);
  starService_ = LookUpForStar<IStarTextureGeneration>(hubOwner);
  renderer_ = LookUpForStar<IBodyRenderer>(hubOwner);
  lensFlares_ = LookUpForStar<ILensFlares>(hubOwner);
  trails_ = LookUpForStar<IStarTrails>(hubOwner);
  flareFactory_ = LookUpForStar<IFlareModelFactory>(hubOwner);
  trailLights_ = LookUpForStar<IStarTrailLights>(hubOwner);
  graphics_ = LookUpForStar<IGraphicsManager>(hubOwner);
  ResolveSceneThrough(hubOwner);
  ResolveRenderViewService(hubOwner, viewService_);
  if (visual_ != nullptr) {
    visual_->RebindServices(hubOwner);
    // The visual and its node survive the move; the node is put back into its container only if it
    // was taken out.
    if (node_ != nullptr && !node_->IsAttached() && visual_->Container() != nullptr) {
      visual_->Container()->AttachNode(node_);
    }
    visual_->AcquireCoronaRecord(Lighting());
  }
  // Relies on ResolveSceneThrough above, as the light is reported to the new scene.
  if (Scene() != nullptr) ReportLight();
  RebindRenderSlot(advanceSlot_, InterfaceIdFor<KilnstarObjectAdvanceHub>(), kAdvancePass, hubOwner);
  RebindRenderSlot(viewSlot_, InterfaceIdFor<ObjectViewAdvanceHub>(), kViewPass, hubOwner);
  RebindRenderSlot(submissionSlot_, InterfaceIdFor<RenderViewSubmissionHub>(), kSubmissionPass, hubOwner);
  RebindRenderSlot(shiftSlot_, InterfaceIdFor<ObjectProcessFORShiftHub>(), kShiftPass, hubOwner);
}

// The primary pair keeps the star placed; the secondary pair updates and draws it. The two can be
// switched separately, so a star can be followed without being drawn.
void StarRenderObject::SubscribePrimary() {
  render_slots::SubscribeInHub(advanceSlot_, kAdvancePass);
  render_slots::SubscribeInHub(shiftSlot_, kShiftPass);
}

void StarRenderObject::SubscribeSecondary() {
  render_slots::SubscribeInHub(viewSlot_, kViewPass);
  render_slots::SubscribeInHub(submissionSlot_, kSubmissionPass);
  // The visual may not exist yet, as subscribing does not depend on Build having run.
  if (visual_ != nullptr) visual_->SetFlareEnabled(true);
  ReportLight();
}

void StarRenderObject::UnsubscribePrimary() {
  UnsubscribeRenderSlot(advanceSlot_, kAdvancePass);
  UnsubscribeRenderSlot(shiftSlot_, kShiftPass);
}

// Keeps the visual but turns its flare off and withdraws it from the star service, so a later
// SubscribeSecondary can go on without a rebuild.
void StarRenderObject::UnsubscribeSecondary() {
  UnsubscribeRenderSlot(viewSlot_, kViewPass);
  UnsubscribeRenderSlot(submissionSlot_, kSubmissionPass);
  if (visual_ != nullptr) {
    visual_->SetFlareEnabled(false);
    visual_->WithdrawFromStarService();
  }
}

// True means there is nothing left to do, not that a visual exists: a hidden star or a body of
// another kind returns true without the kBuilt flag, and Place and UpdateVisual then do nothing.
// False comes only from TryBuild.
bool StarRenderObject::Build() {
  if (body_ == nullptr || (body_->Flags() & SystemBody::kVisible) == 0) return true;
  if (HasFlags(body_render_flags::kBuilt)) return true;
  return TryBuild();
}

// All the conditions are tested before anything changes, so after a false the call can simply be
// repeated once the lighting and the scene are ready.
bool StarRenderObject::TryBuild() {
  ILocationLighting* lighting = Lighting();
  if (lighting == nullptr || !lighting->IsReady() || Scene() == nullptr || body_ == nullptr) return false;
  // Without the "Default" star resource the service leaves the record as
  // it was; the star is drawn with it all the same.
  if (appearanceService_ != nullptr) {
    std::unique_ptr<StarAppearanceRecord> record;
    if (appearanceService_->BuildStarAppearance(*body_, &record) && record != nullptr) appearance_ = *record;
  }
  // Set even if BuildVisual then fails to allocate; UpdateVisual tries again on a later frame, and
  // it runs only with this flag.
  SetFlags(body_render_flags::kBuilt);
  BuildVisual();
  return true;
}

bool StarRenderObject::Teardown() {
  if (HasFlags(body_render_flags::kBuilt)) {
    DestroyVisual();
    ClearFlags(body_render_flags::kBuilt);
  }
  return !HasFlags(body_render_flags::kBuilt);
}

// Does nothing when a visual exists, so UpdateVisual and TryBuild can both call it.
void StarRenderObject::BuildVisual() {
  if (body_ == nullptr || visual_ != nullptr || Scene() == nullptr) return;
  StarVisualSetup setup = StarSetupFor(*body_, 0);
  // The object fills only the first radius; the other entries keep their defaults.
  setup.radius[0] = body_->radius;
  // A failed allocation gives null instead of throwing, and the star just stays without a visual.
  visual_.reset(new (std::nothrow) StarVisual(appearance_, setup, MakeBodyContainer(body_->radius)));
  if (visual_ == nullptr) return;
  visual_->frame = BodyRenderFrame::Make(MappingVector(), *body_);
  visual_->SetStarService(starService_, body_->BodyId());
  visual_->SetBodyRenderer(renderer_);
  visual_->SetViewService(views_);
  visual_->SetLensFlares(lensFlares_);
  visual_->SetStarTrails(trails_);
  visual_->SetFlareModelFactory(flareFactory_);
  visual_->SetTrailLights(trailLights_);
  visual_->SetViewInputs(ViewInputs());
  visual_->SetUpMaterials(MaterialServicesFor(RenderingService(), hubOwner_));
  visual_->AcquireCoronaRecord(Lighting());
  if (BodySceneContainer* c = visual_->Container()) {
    c->BuildCoarseSphereMesh();
    // The node points at the visual's container and so must not outlive it. It is not attached
    // here: Place does that on its next run, and also checks for a node that could not be
    // allocated.
    node_ = new (std::nothrow) BodySceneNode(c);
  }
}

// Can run more than once, for example from Teardown and then the destructor: both pointers are
// null afterwards, and deleting null does nothing.
void StarRenderObject::DestroyVisual() {
  delete node_;  // before its container
  node_ = nullptr;
  visual_.reset();
}

// The frame time is not used, since the place follows from the body alone. Attaching the node here
// also covers one that BuildVisual has just made.
bool StarRenderObject::Place(float) {
  if (!HasFlags(body_render_flags::kBuilt) || node_ == nullptr || body_ == nullptr) return false;
  if (!node_->IsAttached() && node_->Container() != nullptr) node_->Container()->AttachNode(node_);
  const oMatrix44 frame = BodyRenderFrame::Make(MappingVector(), *body_);
  node_->rotation = frame;
  node_->translation = frame.translation;
  node_->scale = scale_;
  // The visual gets the same matrix as the node, so the two cannot drift apart.
  if (visual_ != nullptr) visual_->frame = frame;
  return false;
}

bool StarRenderObject::UpdateVisual(float frameTime) {
  if (!HasFlags(body_render_flags::kBuilt) || body_ == nullptr) return false;
  oMatrix44 camera;
  // When the view has no transform to give, the fraction from the last successful frame stays in
  // use.
  if (visual_ != nullptr && views_ != nullptr && views_->GetViewTransform("MainView", &camera)) {
    const oVector3d viewer = {camera.translation.x(), camera.translation.y(), camera.translation.z()};
    visibleFraction_ = static_cast<float>(VisibleFraction(viewer));
  }
  if (visual_ != nullptr) {
    // Only x carries the fraction; y, z and w are passed through as the visual holds them.
    visual_->visibleFraction = oVector4(visibleFraction_, visual_->visibleFraction.y(), visual_->visibleFraction.z(),
                                        visual_->visibleFraction.w());
    visual_->SetViewInputs(ViewInputs());
    visual_->Update(frameTime);
  }
  const bool drawn = (body_->Flags() & SystemBody::kVisible) != 0;
  // Visibility is applied after the update, so a star that has just become visible gets its visual
  // now and its first Update on the next pass. Hiding it destroys the visual but leaves kBuilt
  // set, which lets it return without another TryBuild.
  if (drawn && visual_ == nullptr) BuildVisual();
  if (!drawn && visual_ != nullptr) DestroyVisual();
  return false;
}

// The pointer arrives untyped and must point to a BodyRenderView; only null is caught.
bool StarRenderObject::SubmitToView(const void* view) {
  if (visual_ == nullptr || view == nullptr) return false;
  const auto& bodyView = *static_cast<const BodyRenderView*>(view);
  // A NaN, infinite, zero or negative angle keeps the last good one. The stored value reaches the
  // visual through ViewInputs at the next UpdateVisual.
  if (std::isfinite(bodyView.fieldOfView) && bodyView.fieldOfView > 0.0f) fieldOfView_ = bodyView.fieldOfView;
  // Stays at 1 when there is no view service. GetBodyFade also fills a second value, which is not
  // used here.
  float fade = 1.0f;
  if (IRenderViewService* views = viewService_.Get()) {
    float second = 1.0f;
    views->GetBodyFade(bodyView.cameraPosition, body_, &fade, &second);
  }
  visual_->SetFade(fade);
  visual_->SubmitToView(bodyView);
  return false;
}

// The star's drawing record, which would take the visual's transform after
// a shift, belongs to the body renderer; the star keeps its place in the
// list until then.
bool StarRenderObject::ProcessShift(const ForShiftMatrix&) { return false; }

PlanetViewInputs StarRenderObject::ViewInputs() const {
  PlanetViewInputs inputs = BodyViewInputs(views_, graphics_);
  inputs.fieldOfView = fieldOfView_;
  return inputs;
}

// Without a star the answer is 1, fully visible.
double StarRenderObject::VisibleFraction(const oVector3d& viewer) const {
  return body_ != nullptr ? StarVisibleFraction(*body_, viewer) : 1.0;
}

// Gives null when the allocation fails, so the result needs a test; a body that is not a star
// still gets an object, one that builds nothing.
BodyRenderObject* StarRenderObjectFactory::Create(ComponentBase* owner, SystemBody* body) {
  return new (std::nothrow) StarRenderObject(owner, body);
}

// --- StarRenderLayer -------------------------------------------------------------------

StarRenderLayer::StarRenderLayer(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location)
    : VisualLayer(owner, body, location), owner_(owner), body_(StarOf(body)) {
  // Reads the services from the owner it is given; Attach below renews resources_ and owner_ for a
  // new one.
  resources_ = LookUpForStar<IStarResources>(owner);
  appearanceService_ = LookUpForStar<IStarAppearance>(owner);
  renderer_ = LookUpForStar<IBodyRenderer>(owner);
  if (body_ != nullptr) radius_[0] = body_->radius;
  // The appearance is asked for once, for a star only; another body keeps
  // the empty record.
  if (appearanceService_ != nullptr && body_ != nullptr) {
    std::unique_ptr<StarAppearanceRecord> record;
    if (appearanceService_->BuildStarAppearance(*body_, &record) && record != nullptr) appearance_ = *record;
  }
  // The visual is built from current_, while appearance_ keeps the record as the service gave it.
  current_ = appearance_;
  MarkConstructed();
}

StarRenderLayer::~StarRenderLayer() {
  MarkDestroyed();
  DestroyVisual();
}

// The layer's own members are renewed before the base class attaches, so whatever that call sets
// off already sees the new owner.
void StarRenderLayer::Attach(ComponentBase* hubOwner) {
  resources_ = LookUpForStar<IStarResources>(hubOwner);
  owner_ = hubOwner;
  VisualLayer::Attach(hubOwner);
}

void StarRenderLayer::BuildVisual() {
  if (body_ == nullptr || visual_ != nullptr) return;
  StarVisualSetup setup = StarSetupFor(*body_, 1);
  // Unlike the object, the layer passes on all four radii; its constructor sets only the first,
  // from the body.
  for (int i = 0; i < 4; ++i) setup.radius[i] = radius_[i];
  // TakeVisual receives the new visual even when the allocation gave null, and a false from it
  // ends the build before visual_ is used.
  if (!TakeVisual(new (std::nothrow) StarVisual(current_, setup, MakeBodyContainer(radius_[0])))) return;
  visual_->fourthColour = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  visual_->brightness = StarVisual::kLayerBrightness;
  visual_->SetBodyRenderer(renderer_);
  visual_->SetUpMaterials(MaterialServicesFor(RenderingService(), owner_));
  if (BodySceneContainer* c = visual_->Container()) c->BuildCoarseSphereMesh();
  PlaceNode();
}

// Building waits until the layer is visible, and after a failed build the next call tries again.
// This method does not remove the visual when the layer is hidden.
bool StarRenderLayer::UpdateView(float) {
  if (IsVisible() && visual_ == nullptr) BuildVisual();
  return false;
}

BodyRenderLayer* StarRenderLayerFactory::Create(ComponentBase* owner, SystemBody* body,
                                                const BodyLayerLocation& location) {
  return new (std::nothrow) StarRenderLayer(owner, body, location);
}
