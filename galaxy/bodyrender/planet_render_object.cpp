/*
 * Drives a planet's visual from two hosts, a render object in the star system scene and a visual
 * layer, which build it in nearly the same steps. The render object works through three update
 * passes: Place writes the transform, UpdateVisual creates, updates or drops the visual as the
 * body's visible flag changes, and SubmitToView hands it to a view. The layer does its upkeep in
 * UpdateView and keeps a hidden visual instead of dropping it. Both register with the pipeline
 * while they hold a texture builder, and once told to release device objects they make no new one.
 */
#include "galaxy/bodyrender/planet_render_object.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/graphics/graphics_manager.h"
#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodydata/planet_data_services.h"
#include "galaxy/bodydata/planet_render_params.h"
#include "galaxy/bodyrender/body_visual_sizing.h"
#include "galaxy/bodytextures/astro_effect_cache.h"
#include "galaxy/bodytextures/body_texture_services.h"
#include "galaxy/systems/body_kinds.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_startup.h"

// Each pass ties one slot member to the method it runs. Subscribing, rebinding and unsubscribing
// must name the same slot and pass together.
const UpdatePass<PlanetRenderObject, &PlanetRenderObject::advanceSlot_, float, &PlanetRenderObject::Place>
    PlanetRenderObject::kAdvancePass;
const UpdatePass<PlanetRenderObject, &PlanetRenderObject::viewSlot_, float, &PlanetRenderObject::UpdateVisual>
    PlanetRenderObject::kViewPass;
const UpdatePass<PlanetRenderObject, &PlanetRenderObject::submissionSlot_, const void*,
                 &PlanetRenderObject::SubmitToView>
    PlanetRenderObject::kSubmissionPass;

namespace {

template <class I>
I* LookUpForPlanet(ComponentBase* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

// The generation parameters are the planet's render parameter block (the
// same 52 vectors); planets carry no flattening yet.
BodyTextureParams TextureParamsOf(const PlanetBody& planet) {
  PlanetRenderParams render;
  BuildPlanetRenderParams(&render, planet.render, 0.0);
  BodyTextureParams params;
  // The copy below takes its size from the destination alone, so a block that changed on one side
  // would be read past its end or copied in part. The assert stops that at compile time.
  static_assert(sizeof(params.entries) == sizeof(render.slots), "one block layout");
  std::memcpy(params.entries, render.slots, sizeof(params.entries));
  return params;
}

}  // namespace

// Answers null without graphics, a queue, a usable device or memory, and the planet then goes
// without a builder. A null factory or rendering service does not stop it: the material services
// are passed on with those entries null.
std::unique_ptr<BodyTextureBuilder> MakePlanetTextureBuilder(ComponentBase* owner, const PlanetBody& body,
                                                             const PlanetVisualSetup& setup, IGraphicsManager* graphics,
                                                             ITextureWorkQueue* queue, IRenderNodeFactory* factory,
                                                             IRenderingService* rendering) {
  if (graphics == nullptr || queue == nullptr) return nullptr;
  const NoisePassDevice device = NoisePassDevice::From(graphics);
  if (!device.IsUsable()) return nullptr;
  BodyTextureServices services;
  services.graphicsManager = graphics;
  services.items = LookUpForPlanet<IBodyTextureItems>(owner);
  services.effectCache = LookUpForPlanet<IGeneratorEffectCache>(owner);
  std::unique_ptr<BodyTextureBuilder> builder(
      new (std::nothrow) BodyTextureBuilder(setup.description, TextureParamsOf(body), setup.seed,
                                            BodyTextureBuilder::kPlanetOptions, services, device, queue));
  if (builder == nullptr) return nullptr;
  BodyMaterialServices material;
  material.factory = factory;
  material.resourceContext = GetCoreResourceNode();
  oFragmentRenderManager* manager = rendering != nullptr ? rendering->GetRenderManager() : nullptr;
  material.renderManager = manager != nullptr ? manager->GetRenderContext(true) : nullptr;
  builder->SetMaterialServices(material, oStringA(PlanetRenderObject::kSurfaceMaterial));
  builder->SetFlatNormalTexture(device.defaultTexture);
  return builder;
}

// A body of another kind leaves body_ null. Build then still succeeds but makes no visual, and the
// three passes return early.
PlanetRenderObject::PlanetRenderObject(ComponentBase* owner, SystemBody* body)
    : BodyRenderObject(owner, body),
      hubOwner_(owner),
      body_(body != nullptr && body->Kind() == kBodyPlanet ? static_cast<PlanetBody*>(body) : nullptr) {
  BindRenderSlot(advanceSlot_, InterfaceIdFor<KilnstarObjectAdvanceHub>(), owner);
  BindRenderSlot(viewSlot_, InterfaceIdFor<ObjectViewAdvanceHub>(), owner);
  BindRenderSlot(submissionSlot_, InterfaceIdFor<RenderViewSubmissionHub>(), owner);
  ResolveRenderViewService(owner, viewService_);
  renderer_ = owner != nullptr ? owner->LookupInterface<IBodyRenderer>() : nullptr;
  views_ = LookUpForPlanet<IViewService>(owner);
  graphics_ = LookUpForPlanet<IGraphicsManager>(owner);
  pipeline_ = LookUpForPlanet<IRenderPipelineService>(owner);
  MarkConstructed();
}

PlanetRenderObject::~PlanetRenderObject() {
  MarkDestroyed();
  // This also takes the object off the pipeline's holder list, which would otherwise keep a
  // pointer to a destroyed object.
  DestroyVisual();
}

// Moves the planet to another hub owner without rebuilding its visual. Scene, view service and the
// three slots are resolved again, but renderer_, views_, graphics_ and pipeline_ are not looked up
// anew here.
void PlanetRenderObject::Attach(ComponentBase* hubOwner) {
  hubOwner_ = hubOwner;
  SetOwner(hubOwner);
  if (visual_ != nullptr && node_ != nullptr && visual_->Container() != nullptr && !node_->IsAttached()) {
    visual_->Container()->AttachNode(node_);
  }
  ResolveSceneThrough(hubOwner);
  ResolveRenderViewService(hubOwner, viewService_);
  RebindRenderSlot(advanceSlot_, InterfaceIdFor<KilnstarObjectAdvanceHub>(), kAdvancePass, hubOwner);
  RebindRenderSlot(viewSlot_, InterfaceIdFor<ObjectViewAdvanceHub>(), kViewPass, hubOwner);
  RebindRenderSlot(submissionSlot_, InterfaceIdFor<RenderViewSubmissionHub>(), kSubmissionPass, hubOwner);
}

// The primary subscription covers placement only. Without the secondary one the node keeps
// following the body, but the visual is neither updated nor submitted.
void PlanetRenderObject::SubscribePrimary() { render_slots::SubscribeInHub(advanceSlot_, kAdvancePass); }

void PlanetRenderObject::SubscribeSecondary() {
  render_slots::SubscribeInHub(viewSlot_, kViewPass);
  render_slots::SubscribeInHub(submissionSlot_, kSubmissionPass);
}

void PlanetRenderObject::UnsubscribePrimary() { UnsubscribeRenderSlot(advanceSlot_, kAdvancePass); }

void PlanetRenderObject::UnsubscribeSecondary() {
  UnsubscribeRenderSlot(viewSlot_, kViewPass);
  UnsubscribeRenderSlot(submissionSlot_, kSubmissionPass);
}

bool PlanetRenderObject::Build() {
  if (HasFlags(body_render_flags::kBuilt)) return true;
  ILocationLighting* lighting = Lighting();
  // Nothing has been changed at this point, so a caller can try again until the lighting is ready
  // and a scene exists.
  if (lighting == nullptr || !lighting->IsReady() || Scene() == nullptr) return false;
  SetFlags(body_render_flags::kBuilt);
  // An invisible body still counts as built. UpdateVisual makes the visual once the visible flag
  // is set.
  if (body_ != nullptr && (body_->Flags() & SystemBody::kVisible) != 0) BuildVisual();
  return true;
}

bool PlanetRenderObject::Teardown() {
  if (HasFlags(body_render_flags::kBuilt)) {
    DestroyVisual();
    ClearFlags(body_render_flags::kBuilt);
  }
  return !HasFlags(body_render_flags::kBuilt);
}

void PlanetRenderObject::BuildVisual() {
  IStarSystemScene* scene = Scene();
  if (scene == nullptr || body_ == nullptr || visual_ != nullptr) return;
  PlanetVisualSetup setup;
  if (IPlanetMapping* mapping = PlanetMapping()) MakePlanetDescription(*mapping, *body_, false, &setup.description);
  const uint64_t address = body_->Address().Value();
  setup.bodyIndex = BodyIndexOf(address);
  // The seed uses kindCode, so the description has to be filled in first. Without a mapping it is
  // taken from the description's initial values.
  setup.seed = PlanetTextureSeed(address, body_->render, setup.description.kindCode);
  setup.radius[0] = body_->radius;
  setup.bodyName = body_->name;
  setup.layerFlag = 0;

  visual_.reset(new (std::nothrow) PlanetVisual(setup, MakeBodyContainer(body_->radius), renderer_));
  if (visual_ == nullptr) return;

  GiveTextureBuilder(setup);
  visual_->SetViewInputs(ViewInputs());

  // Kept in a member because Place computes the frame from it again on each run.
  mapping_ = scene->GetColour(static_cast<uint32_t>(body_->classRecord.planetClass));
  visual_->frame = BodyRenderFrame::Make(mapping_, *body_);
  visual_->SetUpAtmosphereRecord();
  visual_->UpdateTextureLod();
  if (AtmosphereInstance* record = visual_->AtmosphereRecord()) record->inFlight = 1;
  if (BodySceneContainer* c = visual_->Container()) {
    c->BuildCoarseSphereMesh();
    // The node is owned here through a raw pointer and deleted in DestroyVisual. It is not
    // attached yet: Place does that on its next run, and returns early if the allocation failed.
    node_ = new (std::nothrow) BodySceneNode(c);
  }
}

void PlanetRenderObject::GiveTextureBuilder(const PlanetVisualSetup& setup) {
  if (visual_ == nullptr || body_ == nullptr || deviceReleased_) return;
  visual_->AdoptTextureBuilder(MakePlanetTextureBuilder(Owner(), *body_, setup, graphics_, TextureWorkQueue(),
                                                        RenderNodeFactory(), RenderingService()));
  // holderAdded_ pairs each registration with one removal, so a visual that is destroyed and built
  // again does not register twice.
  if (visual_->TextureBuilder() != nullptr && pipeline_ != nullptr && !holderAdded_) {
    pipeline_->AddDeviceObjectHolder(this);
    holderAdded_ = true;
  }
}

void PlanetRenderObject::ReleaseDeviceObjects() {
  holderAdded_ = false;  // the pipeline forgets its holders as it tells them
  deviceReleased_ = true;
  if (visual_ != nullptr) {
    visual_->ReleaseTextureBuilder();
    // The visual itself stays alive. UpdateVisual checks deviceReleased_ before binding the
    // location's lighting, so the environment cleared here is not set again by that pass.
    visual_->LightingItem()->SetLightingEnvironment(nullptr);
  }
  pipeline_ = nullptr;
  graphics_ = nullptr;
}

// The field of view is the one SubmitToView last took, and it replaces whatever BodyViewInputs
// filled in.
PlanetViewInputs PlanetRenderObject::ViewInputs() const {
  PlanetViewInputs inputs = BodyViewInputs(views_, graphics_);
  inputs.fieldOfView = fieldOfView_;
  return inputs;
}

// Can be called repeatedly: after the first call the flag is false and both pointers are null.
// After a device release pipeline_ is null too, so no removal is attempted.
void PlanetRenderObject::DestroyVisual() {
  if (holderAdded_ && pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  holderAdded_ = false;
  delete node_;  // before its container
  node_ = nullptr;
  visual_.reset();
}

bool PlanetRenderObject::Place(float) {
  if (!HasFlags(body_render_flags::kBuilt) || node_ == nullptr || body_ == nullptr) return false;
  // Attaches late, because BuildVisual and a container without a scene can both leave the node
  // detached.
  if (!node_->IsAttached() && node_->Container() != nullptr) node_->Container()->AttachNode(node_);
  const oMatrix44 frame = BodyRenderFrame::Make(mapping_, *body_);
  node_->rotation = frame;
  node_->translation = frame.translation;
  node_->scale = scale_;
  // The visual gets the same frame as the node, so that both stay in step when the body moves.
  if (visual_ != nullptr) visual_->frame = frame;
  return false;
}

bool PlanetRenderObject::UpdateVisual(float frameTime) {
  if (!HasFlags(body_render_flags::kBuilt) || body_ == nullptr) return false;
  if (visual_ != nullptr) {
    // The planet upkeep: the visual's node is lit by the location.
    if (ILocationLighting* lighting = Lighting(); lighting != nullptr && !deviceReleased_) {
      lighting->BindRenderItem(visual_->LightingItem());
    }
    visual_->SetViewInputs(ViewInputs());
    visual_->UpdateView(frameTime);
  }
  // Opens the choice again, so the next submitted view with a usable field of view sets it.
  fieldOfViewTaken_ = false;
  const bool drawn = (body_->Flags() & SystemBody::kVisible) != 0;
  // Creation comes after the update above, so a new visual gets its first UpdateView on the next
  // run, while one about to be dropped is updated once more.
  if (drawn && visual_ == nullptr) BuildVisual();
  if (!drawn && visual_ != nullptr) DestroyVisual();
  return false;
}

bool PlanetRenderObject::SubmitToView(const void* view) {
  if (visual_ == nullptr || view == nullptr) return false;
  // The pointer arrives untyped, so whatever runs the submission pass must hand over a
  // BodyRenderView.
  const auto& bodyView = *static_cast<const BodyRenderView*>(view);
  // The texture sizes follow the field of view of the first view the bodies
  // are drawn in each frame: one view, so views of other fields of view do
  // not resize (and restart) the generation frame after frame.
  if (!fieldOfViewTaken_ && std::isfinite(bodyView.fieldOfView) && bodyView.fieldOfView > 0.0f) {
    // With views of 0.0, 1.0 and 0.6 in one frame, 0.0 fails the test, 1.0 is taken and 0.6 is
    // then ignored.
    fieldOfView_ = bodyView.fieldOfView;
    fieldOfViewTaken_ = true;
  }
  // Without a view service the planet is submitted at full fade. The second value is only there to
  // satisfy the call and is dropped.
  float fade = 1.0f;
  if (IRenderViewService* views = viewService_.Get()) {
    float second = 1.0f;
    views->GetBodyFade(bodyView.cameraPosition, body_, &fade, &second);
  }
  // One visual serves all views and the fade depends on the camera position, so it is set anew
  // right before each submission.
  visual_->SetFade(fade);
  visual_->SubmitToView(bodyView);
  return false;
}

BodyRenderObject* PlanetRenderObjectFactory::Create(ComponentBase* owner, SystemBody* body) {
  return new (std::nothrow) PlanetRenderObject(owner, body);
}

// --- PlanetRenderLayer -----------------------------------------------------------------

PlanetRenderLayer::PlanetRenderLayer(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location)
    : VisualLayer(owner, body, location),
      body_(body != nullptr && body->Kind() == kBodyPlanet ? static_cast<PlanetBody*>(body) : nullptr) {
  // Only the first of the four radii comes from the body, yet BuildVisual copies all four into the
  // setup.
  if (body_ != nullptr) radius_[0] = body_->radius;
  renderer_ = owner != nullptr ? owner->LookupInterface<IBodyRenderer>() : nullptr;
  views_ = LookUpForPlanet<IViewService>(owner);
  graphics_ = LookUpForPlanet<IGraphicsManager>(owner);
  pipeline_ = LookUpForPlanet<IRenderPipelineService>(owner);
  queue_ = LookUpForPlanet<ITextureWorkQueue>(owner);
  nodeFactory_ = LookUpForPlanet<IRenderNodeFactory>(owner);
  MarkConstructed();
}

PlanetRenderLayer::~PlanetRenderLayer() {
  MarkDestroyed();
  // Inside a destructor this call runs this class's version, which leaves the pipeline's holder
  // list before the base class drops the visual.
  DestroyVisual();
}

void PlanetRenderLayer::BuildVisual() {
  if (body_ == nullptr || visual_ != nullptr) return;
  PlanetVisualSetup setup;
  // The layer passes true where the render object passes false, and it also sets layerFlag to 1
  // and applies its own scale.
  if (IPlanetMapping* mapping = PlanetMapping()) MakePlanetDescription(*mapping, *body_, true, &setup.description);
  const uint64_t address = body_->Address().Value();
  setup.bodyIndex = BodyIndexOf(address);
  setup.seed = PlanetTextureSeed(address, body_->render, setup.description.kindCode);
  for (int i = 0; i < 4; ++i) setup.radius[i] = radius_[i];
  setup.bodyName = body_->name;
  setup.layerFlag = 1;

  // When TakeVisual refuses, for instance after a failed allocation, nothing has been registered
  // and UpdateView tries again on a later call.
  if (!TakeVisual(new (std::nothrow) PlanetVisual(setup, MakeBodyContainer(radius_[0]), renderer_))) return;
  visual_->scale = PlanetVisual::kLayerScale;
  if (!deviceReleased_) {
    visual_->AdoptTextureBuilder(
        MakePlanetTextureBuilder(owner_, *body_, setup, graphics_, queue_, nodeFactory_, RenderingService()));
  }
  if (visual_->TextureBuilder() != nullptr && pipeline_ != nullptr && !holderAdded_) {
    pipeline_->AddDeviceObjectHolder(this);
    holderAdded_ = true;
  }
  visual_->SetViewInputs(BodyViewInputs(views_, graphics_));
  visual_->SetUpAtmosphereRecord();
  visual_->UpdateTextureLod();
  if (BodySceneContainer* c = visual_->Container()) c->BuildCoarseSphereMesh();
  PlaceNode();
}

void PlanetRenderLayer::DestroyVisual() {
  // The base class knows nothing of the holder registration, so it is undone here before the
  // visual goes.
  if (holderAdded_ && pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  holderAdded_ = false;
  VisualLayer::DestroyVisual();
}

void PlanetRenderLayer::ReleaseDeviceObjects() {
  holderAdded_ = false;  // the pipeline forgets its holders as it tells them
  deviceReleased_ = true;
  if (visual_ != nullptr) visual_->ReleaseTextureBuilder();
  // With both pointers null, later view inputs are made without graphics and a rebuilt visual
  // cannot register again.
  pipeline_ = nullptr;
  graphics_ = nullptr;
}

bool PlanetRenderLayer::UpdateView(float frameTime) {
  if (!IsVisible()) {
    // The visual is disabled but kept, so showing the layer again needs no rebuild.
    if (visual_ != nullptr) visual_->SetEnabled(false);
    return false;
  }
  if (visual_ == nullptr) {
    // A new visual is enabled and updated from the next call on, not in this one.
    BuildVisual();
    return false;
  }
  // The submission pass hands the record to each view that draws bodies.
  visual_->SetEnabled(true);
  visual_->SetViewInputs(BodyViewInputs(views_, graphics_));
  visual_->UpdateView(frameTime);
  return false;
}

BodyRenderLayer* PlanetRenderLayerFactory::Create(ComponentBase* owner, SystemBody* body,
                                                  const BodyLayerLocation& location) {
  return new (std::nothrow) PlanetRenderLayer(owner, body, location);
}
