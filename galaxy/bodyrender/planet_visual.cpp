/*
 * Free functions here turn a body address, look record and mapping rules into a seed, a surface
 * description and a camera, and PlanetVisual uses such results to keep one planet drawable. Its
 * container, texture builder and atmosphere record are joined by raw pointers: the record points
 * at the container's mesh, the surface material and the lighting item inside the visual. That
 * sharing fixes the teardown order, builder first and record second. Builder and record may arrive
 * in either order, but a submission does nothing until the record exists. View inputs are stored
 * first and read by both culling and texture sizing.
 */
#include "galaxy/bodyrender/planet_visual.h"

#include <cmath>

#include "engine/graphics/graphics_manager.h"
#include "galaxy/bodydata/planet_data_services.h"
#include "galaxy/bodyrender/body_visual_sizing.h"
#include "galaxy/systems/body_kinds.h"
#include "src/core/maths/render_transform.h"

uint32_t BodyAddressHash(uint64_t address) {
  uint64_t k = address;
  // The arithmetic is unsigned and wraps. The final -1 turns address 0 into all ones; without it,
  // 0 would pass through every later step unchanged.
  k = (k << 18) - k - 1;
  k ^= k >> 31;
  k *= 21;
  k ^= k >> 11;
  k += k << 6;
  k ^= k >> 22;
  return static_cast<uint32_t>(k);
}

// The class code is applied last, so it beats the look record too: code 21 with a set word of 7
// still gives 123461235.
uint32_t PlanetTextureSeed(uint64_t address, const PlanetRenderValues& look, int32_t classCode) {
  uint32_t seed = look.unwrittenByte != 0 ? look.unwrittenWord : BodyAddressHash(address);
  switch (classCode) {
    case 20:
      seed = 1;
      break;
    case 21:
      seed = 123461235;
      break;
    case 22:
      seed = 0;
      break;
    default:
      break;
  }
  return seed;
}

bool MakePlanetDescription(const IPlanetMapping& mapping, const PlanetBody& planet, bool layer,
                           PlanetSurfaceDescription* out) {
  PlanetPhysicalRecord physical = PhysicalRecordOf(planet);
  // This has to come before the selections below, which read the physical record.
  if (planet.render.atmosphereFilled != 0) physical.atmosphereThickness = planet.render.atmosphereThickness;
  const uint64_t address = planet.Address().Value();
  const SurfaceGeneratorChoice* surface = mapping.SelectSurfaceGenerator(physical, address);
  const ThicknessProfile* thickness = nullptr;
  const CloudProfile* clouds = nullptr;
  // Both ends are included, and the class is tested before the surface's kind code: class 8 with a
  // kind code of 21 still takes cloud profile 0, not 2.
  if (physical.planetClass >= 8 && physical.planetClass <= 18) {
    thickness = mapping.GetThicknessProfile(2);
    clouds = mapping.GetCloudProfile(0);
  } else if (surface != nullptr && surface->kindCode == 21) {
    thickness = mapping.GetThicknessProfile(2);
    clouds = mapping.GetCloudProfile(2);
  } else {
    thickness = mapping.SelectThicknessProfile(physical, address);
    clouds = mapping.SelectCloudProfile(physical, address);
  }
  PlanetSurfaceDescription description;
  // The work is done in a local description, so on failure the caller's record keeps its old
  // contents.
  if (!MakePlanetSurfaceDescription(mapping, surface, thickness, clouds, &description)) return false;
  if (layer) {
    ApplyThicknessOverride(planet.render, &description);
    ApplySurfaceDefaults(physical, &description);
  } else {
    ApplySurfaceDefaults(physical, &description);
    ApplyThicknessOverride(planet.render, &description);
  }
  *out = description;
  return true;
}

void MakeBodyContainerCamera(const ViewCameraRecord& view, const PlanetViewInputs& inputs, RenderCamera* out) {
  float fieldOfView = view.fieldOfView;
  if (inputs.graphics != nullptr) {
    const float fitted = inputs.graphics->AdjustFieldOfView(view.fieldOfView);
    // A NaN, infinite, zero or negative fit is dropped and the record's own angle stays.
    if (std::isfinite(fitted) && fitted > 0.0f) fieldOfView = fitted;
  }
  out->fieldOfView = fieldOfView;
  out->nearDistance = view.nearDistance;
  out->farDistance = view.farDistance;
  out->aspectRatio = inputs.aspectRatio;
  out->projectionKind = view.depthMode != 0 ? RenderCamera::kInfinitePerspective : RenderCamera::kPerspective;
  // The body passes draw with a far plane beyond any body (the early
  // passes' range), whatever the view's own far distance: a planet
  // further off than that must still be measured.
  out->infiniteFar = 1;
  maths::RenderTransform source;
  for (int r = 0; r < 4; ++r) view.transform.Row(r).Store(source.rows[r]);
  maths::RenderTransform frame;
  frame.SetOrthonormalFrom(source);
  for (int r = 0; r < 4; ++r) out->transform.Row(r) = oVector4::Load(frame.rows[r]);
  // The same camera object is refilled on each update, so everything derived from its earlier
  // contents has to be marked stale.
  out->dirty = RenderCamera::kDirtyAll;
}

// --- PlanetVisual ----------------------------------------------------------------------

PlanetVisual::PlanetVisual(const PlanetVisualSetup& setup, std::unique_ptr<BodySceneContainer> container,
                           IBodyRenderer* renderer)
    : setup_(setup), container_(std::move(container)), renderer_(renderer) {}

// The named views and the primary main view's size as the visual's view
// step reads them (the field of view left at its default).
PlanetViewInputs BodyViewInputs(const IViewService* views, const IGraphicsManager* graphics) {
  // Without a graphics manager the width and height stay 0 and the aspect stays 4:3.
  PlanetViewInputs inputs;
  inputs.views = views;
  inputs.graphics = graphics;
  if (graphics != nullptr) {
    inputs.viewWidth = static_cast<float>(graphics->GetPrimaryMainViewWidth());
    inputs.viewHeight = static_cast<float>(graphics->GetPrimaryMainViewHeight());
    inputs.aspectRatio = graphics->GetAspectRatio();
  }
  return inputs;
}

PlanetVisual::~PlanetVisual() {
  // The builder first: its binding's state leaves the record while the
  // record is still there.
  ReleaseTextureBuilder();
  // The visual owns the record, while the renderer has it registered by pointer, so it is removed
  // there before the delete.
  if (atmosphere_ != nullptr) {
    if (renderer_ != nullptr) renderer_->RemoveBodyItem(atmosphere_);
    delete atmosphere_;
  }
}

void PlanetVisual::AdoptTextureBuilder(std::unique_ptr<BodyTextureBuilder> builder) {
  // A refused second builder is destroyed on return, and the first stays in place.
  if (builder_ != nullptr || builder == nullptr) return;
  builder_ = std::move(builder);
  builder_->SetMaterialOwner(this);
}

void PlanetVisual::ReleaseTextureBuilder() {
  if (builder_ == nullptr) return;
  // The sphere mesh is the builder's: the container and the record let it go.
  if (container_ != nullptr && container_->MeshBuffer() == builder_->Mesh()) container_->SetMeshBuffer(nullptr);
  // The next submission sets this again from whatever mesh the container then has.
  if (atmosphere_ != nullptr) atmosphere_->mesh = nullptr;
  builder_->Teardown();
  builder_.reset();
}

void PlanetVisual::StepTextures() {
  if (builder_ == nullptr) return;
  // The step goes first so that what it finishes can reach the material in the same call.
  builder_->Step();
  builder_->UpdateMaterial();
}

// Neither output is written when false is returned. The radius used is the plain one, without the
// visual's scale.
bool PlanetVisual::TextureView(oVector4* pixelSize, oVector4* viewValue) const {
  oMatrix44 camera;
  const char* name = viewName_.Text() != nullptr ? viewName_.Text() : "";
  if (inputs_.views == nullptr || !inputs_.views->GetViewTransform(name, &camera)) return false;
  const oVector4 viewpoint(camera.translation.x(), camera.translation.y(), camera.translation.z(), 1.0f);
  const oVector4 centre(frame.translation.x(), frame.translation.y(), frame.translation.z(), 1.0f);
  const float r = Radius();
  const oVector4 size = BodyAngularSize(viewpoint, &centre, r, inputs_.fieldOfView);
  *pixelSize = oVector4::Splat(BodyTexturePixelSize(inputs_.viewHeight, size.x()));
  *viewValue = BodyCameraFrame(&viewpoint, r, frame, &setup_.squashScale);
  return true;
}

void PlanetVisual::UpdateTextureLod() {
  if (builder_ == nullptr) return;
  builder_->CreateDynamicMesh(container_.get(), setup_.layerFlag != 0);
  builder_->SetMaximumSize(inputs_.textureLimit);
  oVector4 pixels, view;
  if (TextureView(&pixels, &view)) builder_->Update(pixels, view);
}

bool UpdateBodyContainerCamera(BodySceneContainer* container, const PlanetViewInputs& inputs, const oStringA& viewName,
                               bool* nameChanged, RenderCamera* camera) {
  if (container == nullptr || inputs.views == nullptr) return false;
  ViewCameraRecord view;
  const char* name = viewName.Text() != nullptr ? viewName.Text() : "";
  // A failed lookup leaves the name's changed mark and the last camera alone, so the mark survives
  // until the view turns up.
  if (!inputs.views->GetViewCamera(name, &view)) return false;
  *nameChanged = false;
  MakeBodyContainerCamera(view, inputs, camera);
  container->CullAndSelect(*camera, oVector4(inputs.viewWidth, inputs.viewHeight, 0.0f, 0.0f));
  return true;
}

bool PlanetVisual::UpdateContainerCamera(BodySceneContainer* container, float frameTime) {
  (void)frameTime;
  return UpdateBodyContainerCamera(container, inputs_, viewName_, &nameChanged_, &containerCamera_);
}

void PlanetVisual::UpdateView(float frameTime) {
  // The result is ignored on purpose: the builder's material is kept current even when no camera
  // is found.
  UpdateContainerCamera(container_.get(), frameTime);
  if (builder_ == nullptr) return;
  builder_->SetMaximumSize(inputs_.textureLimit);
  builder_->UpdateMaterial();
  oVector4 pixels, view;
  if (TextureView(&pixels, &view) && pixels.x() > 0.0f) builder_->Update(pixels, view);
}

void PlanetVisual::TakeRenderItem(const MaterialRenderState* state) {
  // The state is kept here as well, so a record made later can still receive it.
  surfaceMaterial_ = state;
  if (atmosphere_ != nullptr) atmosphere_->surfaceMaterial = state;
}

void PlanetVisual::SetUpAtmosphereRecord() {
  if (renderer_ == nullptr || atmosphere_ != nullptr) return;
  const float r = Radius();
  const bool hasAtmosphere = setup_.description.thicknessIndex != 0;
  const bool hasClouds = setup_.description.cloudIndex != 0;
  // With R = 1000 and an atmosphere, outer is 1000 x 0.084133 + 1000 = 1084.133 and inner is 998.
  // At scale 1.5 the description's outer radius becomes about 1626.2.
  const float outer = hasAtmosphere ? r * kAtmosphereHeight + r : 0.0f;
  const float inner = hasAtmosphere ? r * kAtmosphereInner : 0.0f;

  AtmosphereDescription d;
  d.id = setup_.bodyIndex;
  d.planetScale = outer * scale;
  d.innerRadius = inner;
  d.outerRadius = outer * scale;
  // For R = 1000 and a first cloud value of 2, the shell lies at 1000 + 2 x 4.17995, about
  // 1008.36.
  d.cloudRadius = hasClouds ? setup_.description.cloudValues[0] * r * kCloudHeight + r : 0.0f;
  d.cloudSpecularPower = hasClouds ? setup_.description.cloudValues[1] : 0.0f;
  // The real cloud textures arrive once generated.
  d.cloudDiffuse = d.cloudNormal = d.cloudHeight = renderer_->DefaultTexture();
  for (int i = 0; i < 4; ++i) d.position[i] = frame.translation.Lane(i);
  d.hasAtmosphere = hasAtmosphere ? 1 : 0;
  d.hasClouds = hasClouds ? 1 : 0;
  d.radius = r;
  for (int row = 0; row < 4; ++row) {
    for (int i = 0; i < 4; ++i) d.frame[row][i] = frame.Row(row).Lane(i);
  }
  for (int i = 0; i < 4; ++i) d.squashScale[i] = setup_.squashScale.Lane(i);

  // The description is a snapshot: later changes to the frame or scale do not reach the record
  // through it. If null comes back, a later call tries again.
  atmosphere_ = renderer_->CreateAtmosphereInstance(d);
  if (atmosphere_ == nullptr) return;
  atmosphere_->surfaceMaterial = surfaceMaterial_;
  if (!enabled) atmosphere_->enabled = 0;
  // Registration comes last, so the renderer receives a record whose material and enabled state
  // are already set.
  renderer_->RegisterBodyItem(atmosphere_);
}

void PlanetVisual::SetFade(float fade) {
  // Without a record the value is dropped, not kept for one made later.
  if (atmosphere_ != nullptr) atmosphere_->fade = fade;
}

void PlanetVisual::SubmitToView(const BodyRenderView& view) {
  if (atmosphere_ == nullptr || !view.DrawsBodies()) return;
  if (container_ != nullptr) {
    container_->PlaceAllNodes(view.instanceParameters, frame);
    // The mesh is read again at each submission because the container may have rebuilt it or let
    // it go.
    atmosphere_->mesh = container_->MeshBuffer();
  }
  for (int i = 0; i < 7; ++i) atmosphere_->drawState[i] = drawState[i];
  // These pointers lead into the visual itself, so the record must not be drawn after the visual
  // is gone.
  for (const RenderItem*& item : atmosphere_->items) item = &lightingItem_;
  if (renderer_ != nullptr) renderer_->SubmitToView(view, atmosphere_);
}

void PlanetVisual::SetViewName(const oStringA& name) {
  viewName_ = name;
  viewNameSet_ = true;
  // The mark is set even when the name is the same as before.
  nameChanged_ = true;
}

void PlanetVisual::SetOverrideColour(const oVector4& colour) {
  // The flag alone says whether an override is on, so white, the stored default, is a valid
  // override.
  colourOverride_ = true;
  overrideColour_ = colour;
}

void PlanetVisual::SetEnabled(bool on) {
  // The state is stored even without a record, and record setup reads it later. Writing the public
  // field directly would not reach an existing record.
  enabled = on;
  if (atmosphere_ != nullptr) atmosphere_->enabled = on ? 1 : 0;
}
