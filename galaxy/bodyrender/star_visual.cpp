/*
 * Keeps one star's visible parts up to date: surface and glow passes, corona, lens flares,
 * hotspots, the arcs over the surface and the flare models at their feet. Update runs the
 * per-frame work: container camera, arc flares, texture sizes, then the glow, which also rebuilds
 * arcs and offers the star to the texture service. SubmitToView fills the render record and hands
 * it to the renderer. The two paths share record_: the glow reads the angular size and brightness
 * left by the latest submission. Services are raw pointers replaced together by RebindServices.
 * The closing functions compute how much of a star's disc other bodies leave uncovered.
 */
#include "galaxy/bodyrender/star_visual.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/graphics/graphics_manager.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/objects/component_base.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/material_instance.h"
#include "galaxy/bodyrender/body_visual_sizing.h"
#include "galaxy/bodyrender/planet_ring_renderer.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/serialisation/random.h"

namespace {

// Raised in the constructor and lowered in the destructor. Relaxed order is enough, since no other
// data is published through the count.
std::atomic<int> gLiveStarVisuals{0};

constexpr double kPiDouble = 3.14159265358979323846;

struct Vec {
  double x, y, z;
};
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }

// Takes the translation row of the body's frame and stays in doubles, so that differences between
// far-apart positions keep digits a float would drop.
Vec PositionOf(const SystemBody& body) {
  const oMatrix44d frame = body.GetFrame();
  return {frame.rows[3][0], frame.rows[3][1], frame.rows[3][2]};
}

// State of one walk over a system's bodies. StarVisibleFraction fills every field before the first
// Visit; distance must be above 0, because direction was divided by it.
struct EclipseWalk {
  const SystemBody* star;
  Vec viewer;
  Vec direction;  // unit, viewer to star
  double distance;
  double a;  // the star's angular radius

  // Multiplies the factors of this body and all its descendants, so overlaps between bodies are
  // not worked out: two bodies that each leave 0.8 of the disc give 0.64 even where they cover the
  // same part. The star itself and bodies of other kinds count as 1, but their children are still
  // visited.
  double Visit(const SystemBody& body) const {
    double product = 1.0;
    if (&body != star && (body.Kind() == 1 || body.Kind() == 2)) product *= FactorOf(body);
    for (const SystemBody* child : body.Children()) {
      if (child != nullptr) product *= Visit(*child);
    }
    return product;
  }

  // Turns the body into a disc seen from the viewer: its angular radius is radius over depth, and
  // its separation from the star is the angle between the two directions. A body of radius 1 at
  // depth 50 gives b = 0.02.
  double FactorOf(const SystemBody& body) const {
    const Vec offset = PositionOf(body) - viewer;
    const double depth = Dot(offset, direction);
    // Only bodies between the viewer and the star can cover it. Written as negated comparisons so
    // that a NaN depth also leaves the star uncovered.
    if (!(depth > 0.0) || !(depth < distance)) return 1.0;
    const double length = Length(offset);
    if (!(length > 0.0)) return 1.0;
    const double b = static_cast<double>(body.GetRadius()) / depth;
    // Rounding can push the ratio slightly past 1, where acos would give NaN; the clamp prevents
    // that.
    const double cosine = std::clamp(depth / length, -1.0, 1.0);
    return UncoveredDiscFraction(a, b, std::acos(cosine));
  }
};

// Exact comparison is enough to find shared feet, because equal feet come from the same anchor
// through the same arithmetic. Lane w is ignored.
bool SamePlace(const oVector4& a, const oVector4& b) { return a.x() == b.x() && a.y() == b.y() && a.z() == b.z(); }

// Lane 0 drawn between two bounds; the bound itself when they are equal.
float DrawBetween(float low, float high) {
  // Equal bounds draw no random number, so the random sequence does not advance for a fixed value.
  if (low == high) return low;
  return RandomScalarRange(oVector4::FromScalar(low), oVector4::FromScalar(high)).x();
}

template <class I>
I* Find(ComponentBase* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

// Scales 0 to 1 onto a byte with rounding and saturation: 0.5 gives 127.5 and so 128, 1.2 gives
// 255. The negated test sends NaN to 0 together with the negatives.
uint8_t ColourByte(float channel) {
  const float v = channel * 255.0f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(std::lround(v));
}

}  // namespace

oVector4 ArcUnitOr001(const oVector4& direction) {
  // A zero vector gives 0/0 in each lane, and the NaN test below turns that into (0, 0, 1).
  // Callers can therefore pass any direction, even an unset one, and get a unit vector with w = 0.
  const float length = Length3f(direction);
  const float x = direction.x() / length, y = direction.y() / length, z = direction.z() / length;
  if (std::isnan(x) || std::isnan(y) || std::isnan(z)) return oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  return oVector4(x, y, z, 0.0f);
}

// The effect of the first pass kind a material instance draws in (none:
// no effect), with the passes its technique has and that pass kind.
void TakeMaterialEffect(const MaterialInstance* instance, StarPassInstance* into) {
  // Reset before anything else, so that each path without a usable variant leaves the pass with no
  // effect instead of the previous one.
  into->instance = BodyEffectInstance{nullptr, 1};
  into->passKind = StarPassInstance::kAnyPassKind;
  if (instance == nullptr) return;
  for (uint32_t slot = 0; slot < MaterialInstance::kVariants; ++slot) {
    const MaterialVariant* variant = instance->Variant(slot);
    if (variant == nullptr || variant->instance == nullptr) continue;
    // A variant that reports 0 passes is stored with 1, so the stored pass count is at least 1.
    into->instance = BodyEffectInstance{variant->instance, std::max<uint32_t>(1u, variant->passCount)};
    into->passKind = slot;
    return;
  }
}

StarVisual::StarVisual(const StarAppearanceRecord& appearance, const StarVisualSetup& setup,
                       std::unique_ptr<BodySceneContainer> container)
    : tint(PackedColourFloats(setup.colourWord)),
      appearance_(appearance),
      setup_(setup),
      container_(std::move(container)) {
  // Both calls below read appearance_, so they must follow the initialiser list. RearmFlareSpawn
  // starts the first waiting time, which keeps a flare from appearing before the first interval
  // has run out.
  gLiveStarVisuals.fetch_add(1, std::memory_order_relaxed);
  UpdateColours();
  RearmFlareSpawn();
}

// The release steps call through the stored service pointers (trails, trail lights, material
// bindings, star texture service), so those services must still exist when the visual is
// destroyed.
StarVisual::~StarVisual() {
  ReleaseFlareRecord();
  if (builder_ != nullptr) {
    // The container is made to let go of the builder's mesh first; otherwise it would keep a
    // pointer to a mesh whose builder is gone. A mesh buffer from elsewhere is left in place.
    if (container_ != nullptr && container_->MeshBuffer() == builder_->Mesh()) container_->SetMeshBuffer(nullptr);
    builder_->Teardown();
    builder_.reset();
  }
  ClearArcs();
  DropSpawnedFlares();
  ReleaseMaterials();
  WithdrawFromStarService();
  for (HotspotFlareRef* flare : hotspotFlares_) flare->Release();
  if (corona_ != nullptr) corona_->Release();
  gLiveStarVisuals.fetch_sub(1, std::memory_order_relaxed);
}

int StarVisual::LiveCount() { return gLiveStarVisuals.load(std::memory_order_relaxed); }

// Works once until ReleaseMaterials clears the flag, whatever services were passed. Names 0 and 1
// become the surface and hotspot instances; names 2, 3 and 4 become the parameter sets for corona,
// glare and edge. An empty name leaves its slot empty.
void StarVisual::SetUpMaterials(const StarMaterialServices& services) {
  if (materialsSetUp_) return;
  materialsSetUp_ = true;
  const oStringA* names = appearance_.materialNames;
  if (services.manager != nullptr) {
    for (uint32_t i = 0; i < 2; ++i) {
      if (names[i].IsEmpty()) continue;
      const FragmentMaterialHandle handle = FragmentMaterialHandle::FromName(names[i].Text(), services.resources, true);
      // Flag 1: a material not loaded gives no instance rather than the
      // fallback material.
      if (handle.Data() != nullptr)
        surfaceMaterials_[i] = services.manager->GetMaterialInstance(handle, nullptr, nullptr, 1, 0);
    }
  }
  bindings_ = services.bindings;
  // Sized even without bindings, because the last loop of this method indexes all three sets.
  parameterSets_.resize(3);
  if (services.bindings != nullptr) {
    for (uint32_t i = 0; i < 3; ++i) {
      if (names[2 + i].IsEmpty()) continue;
      parameterSets_[i].Create(names[2 + i].Text(), services.context, services.bindings, services.resources);
    }
  }
  StarRenderRecord& r = record_;
  // The record stores plain pointers into the instances and sets held by this visual, so it is
  // valid only until ReleaseMaterials.
  TakeMaterialEffect(surfaceMaterials_[0], &r.surface);
  TakeMaterialEffect(surfaceMaterials_[1], &r.hotspot);
  StarPassInstance* sets[3] = {&r.corona, &r.glare, &r.edge};
  for (uint32_t i = 0; i < 3; ++i) {
    const MaterialRenderState* state = parameterSets_[i].set;
    TakeMaterialEffect(state != nullptr ? state->Entry(0) : nullptr, sets[i]);
  }
}

void StarVisual::ReleaseMaterials() {
  for (MaterialInstance*& instance : surfaceMaterials_) {
    if (instance != nullptr) instance->Release();
    instance = nullptr;
  }
  for (RingMaterialBinding& set : parameterSets_) set.Release(bindings_);
  parameterSets_.clear();
  // Clears the record's pointers into the materials just released, so that a later submission
  // cannot draw with them.
  for (StarPassInstance* p : {&record_.surface, &record_.hotspot, &record_.corona, &record_.glare, &record_.edge}) {
    p->instance = BodyEffectInstance{nullptr, 1};
    p->passKind = StarPassInstance::kAnyPassKind;
  }
  materialsSetUp_ = false;
}

// Null for an index of 3 or more, and for every index before set-up or after release, when the
// list is empty.
const RingMaterialBinding* StarVisual::ParameterSet(uint32_t i) const {
  return i < parameterSets_.size() ? &parameterSets_[i] : nullptr;
}

void StarVisual::UpdateColours() {
  const StarAppearanceRecord& r = appearance_;
  using namespace star_words;
  // Each colour channel is multiplied by its own scale, while the fourth is taken over unscaled: a
  // red of 0.5 with a scale of 2 gives 1.0.
  glowColour = oVector4(r.Float(kColour) * r.Float(kGlowScale), r.Float(kColour + 1) * r.Float(kGlowScale + 1),
                        r.Float(kColour + 2) * r.Float(kGlowScale + 2), r.Float(kColour + 3));
  // The second and third colours come from the same three words and differ only in the fourth
  // lane, 1 against 0.
  secondColour = oVector4(r.Float(kSecondColour), r.Float(kSecondColour + 1), r.Float(kSecondColour + 2), 1.0f);
  thirdColour = oVector4(r.Float(kSecondColour), r.Float(kSecondColour + 1), r.Float(kSecondColour + 2), 0.0f);
}

// Reduces the tint to one factor: its mean, moved three tenths of the way towards its red. Tint
// (1, 0.5, 0) has mean 0.5, so g = 0.5 + 0.3 x 0.5 = 0.65, and the colour's three channels are
// scaled by 0.65. The hue therefore stays that of the colour, and w is untouched.
oVector4 StarVisual::CoronaTint(const oVector4& colour, const oVector4& tint) {
  const float m = (tint.x() + tint.y() + tint.z()) / 3.0f;
  const float g = m + 0.3f * (tint.x() - m);
  return oVector4(colour.x() * g, colour.y() * g, colour.z() * g, colour.w());
}

void StarVisual::AcquireCoronaRecord(ILocationLighting* lighting) {
  if (lighting == nullptr) return;
  StarFlareRecord* record = lighting->GetFlareRecord(kCoronaScale);
  // The new record is referenced before the old one is released: if the lighting returns the
  // record already held, releasing first could drop its last reference.
  if (record != nullptr) record->AddRef();
  if (corona_ != nullptr) corona_->Release();
  corona_ = record;
  if (record == nullptr) return;
  using namespace star_words;
  const StarAppearanceRecord& r = appearance_;
  record->size = static_cast<float>(flareSize);
  record->colour = glowColour;
  record->centre = oVector4(0.5f, 0.5f, 0.5f, 0.5f);
  const oVector4 colour(r.Float(kColour), r.Float(kColour + 1), r.Float(kColour + 2), r.Float(kColour + 3));
  record->tint = CoronaTint(colour, tint);
  record->firstElementFlag = false;
  record->intensity = r.Float(kFlareIntensity);
  // The shape values in the record's order: the third and fourth swap.
  const uint32_t order[7] = {0, 1, 3, 2, 4, 5, 6};
  for (int i = 0; i < 7; ++i) record->shape[i] = r.Float(kFlareShape + order[i]);
}

// Makes flares for the active hotspots in list order, the order PlaceHotspotFlares relies on.
// Without a flare service the pending flag stays set, so the next glow update tries again.
void StarVisual::CreateHotspotFlares(ILensFlares* flares) {
  if (flares == nullptr) return;
  using namespace star_words;
  for (const StarHotspot& hotspot : hotspots) {
    if (!hotspot.active) continue;
    HotspotFlareRef* flare =
        flares->AcquireFlare(kHotspotFlareName, kHotspotFlareRange, appearance_.Float(kHotspotIntensity), 1.0f, 0.0f);
    if (flare == nullptr) continue;
    // This reference belongs to the entry in hotspotFlares_ and is given back by
    // ClearHotspotFlares or the destructor.
    flare->AddRef();
    flare->colour = secondColour;
    flare->value = appearance_.Float(kHotspotValue);
    hotspotFlares_.push_back(flare);
  }
  hotspotFlaresPending = false;
}

// Walks the active hotspots and the flares side by side, so active flags must not change between
// creation and placing; a changed hotspot list needs rebuildFlag, which drops the flares first.
void StarVisual::PlaceHotspotFlares(ILensFlares* flares) {
  if (flares == nullptr) return;
  using namespace star_words;
  LensFlareParameters parameters;
  // A set override replaces the appearance's width only; the intensity still comes from the
  // record.
  parameters.width = hotspotWidthOverride != 0 ? hotspotWidth : appearance_.Float(kHotspotWidth);
  parameters.intensity = appearance_.Float(kHotspotIntensity);
  const float radius = Radius();
  const oVector4& origin = frame.translation;
  size_t next = 0;
  for (const StarHotspot& hotspot : hotspots) {
    if (!hotspot.active) continue;
    if (next >= hotspotFlares_.size()) break;
    const float x = hotspot.position.x() * radius;
    const float y = hotspot.position.y() * radius;
    const float z = hotspot.position.z() * radius;
    // Hotspot positions are in units of the star's radius. After scaling, each axis row is
    // weighted by one component, which turns the offset with the star; the translation is added
    // separately, so the offset can also serve as the outward direction.
    const oVector4 offset(frame.rows[0].x() * x + frame.rows[1].x() * y + frame.rows[2].x() * z,
                          frame.rows[0].y() * x + frame.rows[1].y() * y + frame.rows[2].y() * z,
                          frame.rows[0].z() * x + frame.rows[1].z() * y + frame.rows[2].z() * z, 0.0f);
    const oVector4 position(origin.x() + offset.x(), origin.y() + offset.y(), origin.z() + offset.z(), 1.0f);
    const float length = std::sqrt(offset.x() * offset.x() + offset.y() * offset.y() + offset.z() * offset.z());
    oVector4 direction(offset.x() / length, offset.y() / length, offset.z() / length, 0.0f);
    // A hotspot at the star's centre, or a radius of 0, gives 0/0 here and gets the fixed
    // direction +z.
    if (std::isnan(direction.x()) || std::isnan(direction.y()) || std::isnan(direction.z())) {
      direction = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    }
    flares->UpdateFlare(hotspotFlares_[next++], position, direction, parameters);
  }
}

void StarVisual::SetStarService(IStarTextureGeneration* service, uint32_t key) {
  // Withdrawn first, while starService_ and starKey_ still name the old service and key; after the
  // assignments the old flow map could no longer be reached.
  WithdrawFromStarService();
  starService_ = service;
  starKey_ = key;
}

void StarVisual::SetSurfaceTexture(o3dTexture* texture) {
  textures_.SetSurfaceTexture(texture);
  HandOverTextures();
}

void StarVisual::SetGlowTexture(o3dTexture* texture) {
  textures_.SetGlowTexture(texture);
  HandOverTextures();
}

// Called by both texture setters and by every glow update, so surface, glow and service may arrive
// in any order. The hand-over happens once all three are present, and inStarService_ keeps it from
// being repeated until the star is withdrawn.
void StarVisual::HandOverTextures() {
  if (inStarService_ || starService_ == nullptr || textures_.Surface() == nullptr || textures_.Glow() == nullptr)
    return;
  starService_->AddFlowMap(starKey_, textures_.Surface(), textures_.Glow());
  inStarService_ = true;
}

void StarVisual::WithdrawFromStarService() {
  if (inStarService_ && starService_ != nullptr) starService_->RemoveFlowMap(starKey_);
  // Cleared even when nothing was registered, so HandOverTextures is free to run for the next
  // service.
  inStarService_ = false;
}

void StarVisual::SetFlareEnabled(bool on) {
  if (corona_ != nullptr) corona_->enabled = on ? 1 : 0;
}

// Linear ramp from 0 at low to 1 at high: with bounds 0.1 and 0.3 an angular size of 0.2 gives
// 0.5. Swapped bounds reverse the ramp. The bounds must differ, since their difference is the
// divisor.
float StarVisual::CoronaFade(float angularSize, float low, float high) {
  return std::clamp((angularSize - low) / (high - low), 0.0f, 1.0f);
}

// Arc flares run before the glow, so arcs rebuilt in this call are first used as flare feet in the
// next one.
void StarVisual::Update(float frameTime) {
  UpdateContainerCamera(container_.get(), frameTime);
  UpdateArcFlares(frameTime);
  UpdateTextureSizes();
  UpdateStarGlow(frameTime);
}

bool StarVisual::UpdateContainerCamera(BodySceneContainer* container, float frameTime) {
  (void)frameTime;
  return UpdateBodyContainerCamera(container, inputs_, viewName_, &nameChanged_, &containerCamera_);
}

void StarVisual::AdoptTextureBuilder(std::unique_ptr<BodyTextureBuilder> builder) {
  // The first builder wins. A later one is destroyed on return, because the parameter owns it.
  if (builder_ != nullptr || builder == nullptr) return;
  builder_ = std::move(builder);
  builder_->CreateDynamicMesh(container_.get(), setup_.layerFlag != 0);
}

// The projected size in pixels from the camera of the visual's view, and
// the viewpoint in the star's frame (no squash: stars are round).
void StarVisual::UpdateTextureSizes() {
  if (builder_ == nullptr) return;
  // The size limit and the material are refreshed before the camera is looked up, so they stay
  // current even when the view does not exist.
  builder_->SetMaximumSize(inputs_.textureLimit);
  builder_->UpdateMaterial();
  oMatrix44 camera;
  const char* name = viewName_.Text() != nullptr ? viewName_.Text() : "";
  if (inputs_.views == nullptr || !inputs_.views->GetViewTransform(name, &camera)) return;
  const oVector4 viewpoint(camera.translation.x(), camera.translation.y(), camera.translation.z(), 1.0f);
  const oVector4 centre(frame.translation.x(), frame.translation.y(), frame.translation.z(), 1.0f);
  const float r = Radius();
  const float pixels =
      BodyTexturePixelSize(inputs_.viewHeight, BodyAngularSize(viewpoint, &centre, r, inputs_.fieldOfView).x());
  // The negated test also stops a NaN size from reaching the builder.
  if (!(pixels > 0.0f)) return;
  builder_->Update(oVector4::Splat(pixels), BodyCameraFrame(&viewpoint, r, frame, nullptr));
}

// Brightness of the star's lens flare for angular size a and visible fraction g. Beyond the
// fade-out angle it falls linearly and is then cubed: with angle 0.2, length 0.1, a = 0.25 and g =
// 1, v = 0.5 and the result is 0.125. Values of 0 or below are returned uncubed.
float StarVisual::FlareIntensity(float a, float g, const StarAppearanceRecord& w) {
  using namespace star_words;
  const float fadeOutAngle = w.Float(kFlareFadeOut);
  if (a > fadeOutAngle) {
    const float v = g * (1.0f - (a - fadeOutAngle) / w.Float(kFlareFadeOut + 1));
    return v > 0.0f ? v * v * v : v;
  }
  // Below the fade-out angle the flare rises with the square of its place between start and end:
  // from 0.01 to 0.03, a = 0.02 gives t = 0.5 and a quarter of g. At the end bound and above it, t
  // is 1 and the result is g.
  const float start = w.Float(kFlareFadeIn), end = w.Float(kFlareFadeIn + 1);
  if (!(a > start)) return 0.0f;
  const float t = std::clamp((a - start) / (end - start), 0.0f, 1.0f);
  return g * t * t;
}

void StarVisual::ReleaseFlareRecord() {
  if (flareRecord_ == nullptr) return;
  // Flagged before the release, because the record may no longer exist once this reference is
  // gone.
  flareRecord_->flags |= StarLensFlareRecord::kRelease;
  flareRecord_->Release();
  flareRecord_ = nullptr;
}

// Taken once from the lens flares and then kept at the star.
void StarVisual::UpdateLensFlare(const oVector4& position) {
  const float r = Radius();
  // As long as no record is held, each call asks again, so a lens flare service that appears late
  // is still picked up.
  if (flareRecord_ == nullptr && lensFlares_ != nullptr) {
    const float place[3] = {position.x(), position.y(), position.z()};
    const oVector4 scale(glowColour.x(), glowColour.y(), glowColour.z(), 0.0f);
    const char* name = appearance_.flareName.Text() != nullptr ? appearance_.flareName.Text() : "";
    StarLensFlareRecord* record = lensFlares_->AcquireStarFlare(place, scale, name);
    if (record != nullptr) {
      // The reference is kept until ReleaseFlareRecord, which RebindServices and the destructor
      // call.
      record->AddRef();
      record->range = 2.0f * r;
      record->secondParameter = 1.0f;
      record->flags |= StarLensFlareRecord::kOwnFlare;
      flareRecord_ = record;
    }
  }
  if (flareRecord_ == nullptr) return;
  flareRecord_->position[0] = position.x();
  flareRecord_->position[1] = position.y();
  flareRecord_->position[2] = position.z();
  flareRecord_->position[3] = position.w();
}

// Swaps all services at once when the visual gets another owner; a null owner makes every one
// null. The old pointers are kept aside, since items, trails and registrations must be moved or
// returned through the service that holds them.
void StarVisual::RebindServices(ComponentBase* owner) {
  IBodyRenderer* oldRenderer = renderer_;
  IFlareModelFactory* oldFactory = flareFactory_;
  IStarTrailLights* oldLights = trailLights_;
  IStarTrails* oldTrails = trails_;
  renderer_ = Find<IBodyRenderer>(owner);
  views_ = Find<IViewService>(owner);
  lensFlares_ = Find<ILensFlares>(owner);
  trails_ = Find<IStarTrails>(owner);
  flareFactory_ = Find<IFlareModelFactory>(owner);
  trailLights_ = Find<IStarTrailLights>(owner);
  IStarTextureGeneration* service = Find<IStarTextureGeneration>(owner);
  // Only a different service causes a withdrawal; the key is kept. The flow map then reaches the
  // new service at the next HandOverTextures.
  if (service != starService_) SetStarService(service, starKey_);
  inputs_.views = views_;
  inputs_.graphics = Find<IGraphicsManager>(owner);
  nameChanged_ = true;
  // The record came from the former lens flare service. UpdateLensFlare takes a new one from the
  // current service.
  ReleaseFlareRecord();
  // Living flare models change factory only if there is both an old and a new one; otherwise they
  // are released here.
  if (oldFactory != nullptr && flareFactory_ != nullptr) {
    for (SpawnedStarFlare& entry : spawned_) {
      if (entry.item != nullptr) oldFactory->MoveFlareItem(entry.item, flareFactory_);
    }
  } else {
    DropSpawnedFlares();
  }
  ClearHotspotFlares();
  // The trails belong to the old renderer's trail system and light list.
  if (oldRenderer != nullptr && renderer_ != nullptr && oldRenderer != renderer_) {
    IStarTrails* newTrails = trails_;
    IStarTrailLights* newLights = trailLights_;
    // ClearArcs works through the members, so the old trail services are put back for the length
    // of the call. With the new ones in place it would ask a system that never made these trails
    // to remove them.
    trails_ = oldTrails, trailLights_ = oldLights;
    ClearArcs();
    trails_ = newTrails, trailLights_ = newLights;
  }
  // Trails that survived the swap move from the old light list to the new one. After ClearArcs the
  // list is empty and this does nothing.
  if (oldLights != trailLights_) {
    for (StarArc& arc : arcs_) {
      if (arc.trail == nullptr) continue;
      if (oldLights != nullptr) oldLights->UnregisterTrail(arc.trail);
      if (trailLights_ != nullptr) trailLights_->RegisterTrail(arc.trail);
    }
  }
}

void StarVisual::UpdateStarGlow(float frameTime) {
  // Arcs, hotspot flares and trails wait for the features; corona, lens flare and star selection
  // below run regardless.
  if (featuresReady != 0) {
    if (rebuildFlag != 0) {
      ClearHotspotFlares();
      // BuildArcs only sets these marks, so they are cleared here or they would pile up over
      // rebuilds.
      for (StarArcAnchor& anchor : arcAnchors) anchor.used = 0;
      BuildArcs();
      rebuildFlag = 0;
    }
    if (hotspotFlaresPending) CreateHotspotFlares(lensFlares_);
    UpdateArcTrails(frameTime);
  }
  const oVector4 position(frame.translation.x(), frame.translation.y(), frame.translation.z(), 1.0f);
  oMatrix44 camera = oMatrix44::Identity();
  // Without a view service, or when the view is unknown, the camera counts as standing at the
  // origin.
  camera.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  if (views_ != nullptr) {
    const char* name = viewName_.Text() != nullptr ? viewName_.Text() : "";
    if (!views_->GetViewTransform(name, &camera)) camera.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  }
  // The subtraction is done in doubles to limit rounding over large distances. A camera exactly at
  // the star gives a length of 0 and non-finite units, replaced below by (0, 0, 1).
  const double p[3] = {static_cast<double>(position.x()) - camera.translation.x(),
                       static_cast<double>(position.y()) - camera.translation.y(),
                       static_cast<double>(position.z()) - camera.translation.z()};
  const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  double unit[3] = {p[0] / length, p[1] / length, p[2] / length};
  if (!(std::isfinite(unit[0]) && std::isfinite(unit[1]) && std::isfinite(unit[2]))) {
    unit[0] = 0.0, unit[1] = 0.0, unit[2] = 1.0;
  }
  // The sign is reversed: p runs from camera to star, while the corona's direction points from the
  // star to the camera.
  const oVector4 direction(static_cast<float>(-unit[0]), static_cast<float>(-unit[1]), static_cast<float>(-unit[2]),
                           0.0f);
  if (corona_ != nullptr) {
    // Fields 2 and 3 of the surface values are the corona's fade bounds.
    corona_->fade = CoronaFade(record_.angularSize.x(), surfaceValues[3], surfaceValues[2]);
    corona_->distance = static_cast<float>(length / kAstronomicalUnit);
    corona_->direction[0] = corona_->direction[1] = direction;
    corona_->visibleFraction = visibleFraction.x();
    corona_->position = position;
    corona_->colour = glowColour;
  }
  if (flareRecord_ != nullptr) {
    // The glow's hue at the corona's intensity, its largest channel capped.
    const float largest = std::max({glowColour.x(), glowColour.y(), glowColour.z()});
    const float intensity = corona_ != nullptr ? corona_->intensity : 1.0f;
    float colour[3] = {glowColour.x() / largest * intensity, glowColour.y() / largest * intensity,
                       glowColour.z() / largest * intensity};
    const float peak = std::max({colour[0], colour[1], colour[2]});
    const float limit = appearance_.Float(star_words::kFlareColourLimit);
    if (peak > limit && peak > 0.0f) {
      for (float& c : colour) c *= limit / peak;
    }
    // A black glow divides 0 by 0 above; such channels are written as 0.
    for (int i = 0; i < 3; ++i) flareRecord_->colour[i] = std::isfinite(colour[i]) ? colour[i] : 0.0f;
    flareRecord_->colour[3] = glowColour.w();
  }
  UpdateLensFlare(position);
  // Set after UpdateLensFlare, so a record taken in this same update already gets its intensity.
  if (flareRecord_ != nullptr)
    flareRecord_->intensity = FlareIntensity(record_.angularSize.x(), visibleFraction.x(), appearance_);
  PlaceHotspotFlares(lensFlares_);
  // Textures go over before the star is offered, so that its flow map can already be held under
  // the key when it is chosen.
  HandOverTextures();
  if (starService_ != nullptr) {
    starService_->SelectStar(starKey_, position, &record_.overallBrightness, frame, record_.billboardUp);
  }
}

// --- Arcs, their trails and the flares at their feet ----------------------------------------

void StarVisual::ClearHotspotFlares() {
  for (HotspotFlareRef* flare : hotspotFlares_) flare->Release();
  hotspotFlares_.clear();
  // Asks the glow update to make the flares again, by then for the hotspots active at that time.
  hotspotFlaresPending = true;
}

// Undoes the set-up in reverse: each trail leaves the light list, is removed, and the shared
// effect is destroyed last, since the trails were added to it. UpdateArcTrails makes a new effect
// when it finds none.
void StarVisual::ClearArcs() {
  for (StarArc& arc : arcs_) {
    if (arc.trail != nullptr && trailLights_ != nullptr) trailLights_->UnregisterTrail(arc.trail);
    if (arc.trail != nullptr && trails_ != nullptr) trails_->RemoveTrail(arc.trail);
    arc.trail = nullptr;
  }
  arcs_.clear();
  trailHandles_.clear();
  if (starTrail_ != nullptr && trails_ != nullptr) trails_->DestroyEffect(starTrail_);
  starTrail_ = nullptr;
}

// Every pair of anchors (i, j), j >= i, in list order, joins when the chord
// between their directions lies strictly inside the class's bounds, the
// pair chance comes up and fewer than 1000 arcs exist (checked before each
// bundle, so a bundle may pass 1000). Both anchors are marked used; with
// arcs enabled the pair gets a bundle: one arc, or with a chance of 0.25
// 2k + 1 arcs (k from 2 to 5) side by side, offsets 0, 1, -1, ..., k, -k.
// The bundle shares a life T = max(10000, uniform [0, 50000)), a remaining
// life in [0, T), a height h and a peak place f along the chord; each arc
// gets its own value.
void StarVisual::BuildArcs() {
  using namespace star_arcs;
  // Returns the old trails before arcs_ is refilled; their handles live only in the arcs and in
  // trailHandles_.
  ClearArcs();
  const StarArcSettings& k = arcSettings;
  const float r = Radius();
  std::vector<oVector4> feet;
  // Arcs in a bundle share both feet and an anchor may join several pairs, so each distinct foot
  // is listed once and gives one vertex in arcNode.
  auto addFoot = [&feet](const oVector4& place) {
    for (const oVector4& foot : feet) {
      if (SamePlace(foot, place)) return;
    }
    feet.push_back(place);
  };
  const size_t count = arcAnchors.size();
  for (size_t i = 0; i < count; ++i) {
    // Starting at i includes each anchor paired with itself. Its chord is 0, so it joins only if
    // the lower bound is negative.
    for (size_t j = i; j < count; ++j) {
      const oVector4 u1 = ArcUnitOr001(arcAnchors[i].position);
      const oVector4 u2 = ArcUnitOr001(arcAnchors[j].position);
      const oVector4 chord = u2 - u1;
      // The chord joins two unit vectors, so d lies between 0 and 2 whatever the star's size:
      // directions 90 degrees apart give about 1.414.
      const float d = Length3f(chord);
      if (!(k.chordMinimum < d && d < k.chordMaximum)) continue;
      if (!RandomChance(k.pairChance)) continue;
      // Tested after the chance was drawn, and it skips rather than ends the loop, so the number
      // of random draws for pair chances does not depend on the limit.
      if (arcs_.size() >= kMaximumArcs) continue;
      arcAnchors[i].used = 1;
      arcAnchors[j].used = 1;
      if (k.enabled == 0) continue;
      // The centre arc comes first, then pairs on either side: a half size of 3 gives 0, 1, -1, 2,
      // -2, 3, -3, seven arcs.
      std::vector<int32_t> offsets{0};
      if (RandomChance(kBundleChance)) {
        const int32_t half = RandomIntRange(kBundleHalfSizeMinimum, kBundleHalfSizeMaximum);
        for (int32_t o = 1; o <= half; ++o) {
          offsets.push_back(o);
          offsets.push_back(-o);
        }
      }
      const float life = std::max(kLifeMinimum, RandomScalar(oVector4::FromScalar(kLifeRange)).x());
      const float remaining = RandomScalarRange(oVector4::FromScalar(0.0f), oVector4::FromScalar(life)).x();
      const float h =
          RandomScalarRange(oVector4::FromScalar(k.heightMinimum), oVector4::FromScalar(k.heightMaximum)).x();
      // The small margin keeps the two bounds apart when the peak spread is 0; the peak then lies
      // practically at the middle of the chord.
      const float e = 1.1920929e-7f;
      const float f = RandomScalarRange(oVector4::FromScalar(0.5f - e - k.peakSpread),
                                        oVector4::FromScalar(0.5f + e + k.peakSpread))
                          .x();
      // Here a is the peak's place on the chord and b the chord's unit direction. Their cross
      // product points sideways, at right angles to the chord, and is scaled to half the chord.
      // For f = 0.5 it is exactly d/2 long, so left and right lie as far from a as the feet do.
      const oVector4 a = u1 + chord * oVector4::Splat(f);
      const oVector4 b = chord * oVector4::Splat(1.0f / d);
      const oVector4 side = Cross3(b, ArcUnitOr001(a)) * oVector4::Splat(d / 2.0f);
      const oVector4 left = a - side;
      const oVector4 right = a + side;
      for (const int32_t o : offsets) {
        // Moves the peak sideways by a multiple of left and puts it back on the unit sphere.
        // Offset 0 gives the direction of a itself.
        const oVector4 x = ArcUnitOr001(a + left * oVector4::Splat(static_cast<float>(o) * kSidewaysStep));
        const oVector4& compare = o > 0 ? left : right;
        const float ratio = Length3f(x - compare) / Length3f(a - compare);
        float z = std::min(1.0f, std::max(0.25f, ratio));
        // Eases the height factor: 0.25 becomes 0.4375, 0.5 becomes 0.75 and 1 stays 1. Since the
        // ratio was clamped to 0.25 to 1 first, no arc in a bundle falls below 0.4375 of the full
        // height h.
        z = 1.0f - (z - 1.0f) * (z - 1.0f);
        StarArc arc;
        arc.start = u1;
        // The three middle points stand above one surface point: on the surface, at half height
        // and at full height. With h = 0.4 and z = 1 they lie at 1, 1.2 and 1.4 star radii. The
        // arc is kept in these units and in the star's own axes.
        arc.shape[0] = x;
        arc.shape[1] = x * oVector4::Splat(1.0f + h * z / 2.0f);
        arc.shape[2] = x * oVector4::Splat(1.0f + h * z);
        arc.end = u2;
        arc.life = oVector4::FromScalar(remaining);
        arc.initialLife = oVector4::FromScalar(life);
        arc.value = RandomScalarRange(oVector4::FromScalar(k.valueMinimum), oVector4::FromScalar(k.valueMaximum));
        arcs_.push_back(arc);
        // Feet are scaled to the star's radius, unlike the arc's points, because arcNode's
        // vertices carry positions in length units.
        addFoot(u1 * oVector4::Splat(r));
        addFoot(u2 * oVector4::Splat(r));
      }
    }
  }
  // The ratio of the two radii is formed in doubles and narrowed to float only at the end.
  arcNode.size = static_cast<float>(static_cast<double>(k.sizeFactor) * (setup_.radius[0] / setup_.starRadius));
  std::memcpy(arcNode.colour, k.colour, sizeof(arcNode.colour));
  arcNode.vertices.clear();
  for (const oVector4& foot : feet) {
    oMatrix33 basis;
    basis.SetBasisZX(ArcUnitOr001(foot), oVector4(0.0f, 1.0f, 0.0f, 0.0f));
    StarArcFootVertex vertex;
    for (int row = 0; row < 3; ++row) {
      vertex.rows[row][0] = basis.rows[row].x();
      vertex.rows[row][1] = basis.rows[row].y();
      vertex.rows[row][2] = basis.rows[row].z();
      vertex.rows[row][3] = basis.rows[row].w();
    }
    // Each vertex is a 4 x 4 placement: three axis rows built from the foot's outward direction,
    // then the position with w = 1.
    vertex.rows[3][0] = foot.x();
    vertex.rows[3][1] = foot.y();
    vertex.rows[3][2] = foot.z();
    vertex.rows[3][3] = 1.0f;
    arcNode.vertices.push_back(vertex);
  }
}

// The effect is made once (its values written every frame); each arc's
// life runs down by word 107 a second and restarts from its initial life
// when it falls below 0; an arc without a trail gets one (random offset
// uniform [0, 1) x r, random scale uniform [0.9, 1.1)), initialised with
// its feet and middle points; then every trail takes its widths and the
// arc's share of life left as its phase.
void StarVisual::UpdateArcTrails(float frameTime) {
  using namespace star_arcs;
  using namespace star_words;
  const StarAppearanceRecord& w = appearance_;
  const float r = Radius();
  // Retried every frame while there is no effect; until then no trail is added, but the arcs'
  // lives run on.
  if (trails_ != nullptr && starTrail_ == nullptr)
    starTrail_ = trails_->CreateEffect(IStarTrails::kEffectName, IStarTrails::kEffectGroup);
  if (trails_ != nullptr && starTrail_ != nullptr) {
    StarTrailEffectValues v;
    // Row n of the star's frame fills floats 4n to 4n + 3, so all 16 are written and the trails
    // follow the star as it moves and turns.
    for (int row = 0; row < 4; ++row) frame.Row(row).Store(&v.transform[row * 4]);
    v.size = r;
    v.widthDivisor = static_cast<float>(setup_.starRadius);
    for (uint32_t i = 0; i < 3; ++i) v.colour[i] = w.Float(kTrailColour + i) * kTrailColourScale;
    float* scalars[7] = {&v.mainColourScale,
                         &v.scrollingBackgroundColourScale,
                         &v.scrollingBackgroundSpeed,
                         &v.scrollingBackgroundWidth,
                         &v.distortion,
                         &v.distortionSpeed,
                         &v.distortionTileRate};
    for (uint32_t i = 0; i < 7; ++i) *scalars[i] = w.Float(kTrailScalars + i);
    for (uint32_t i = 0; i < 4; ++i) v.distortionCoefficients[i] = w.Float(kTrailCoefficients + i);
    v.innerTrailIntensity = w.Float(kInnerTrail);
    v.innerTrailBaseColourScale = w.Float(kInnerTrail + 1);
    v.innerTrailColourEdgeFadeOff = w.Float(kInnerTrail + 2);
    v.softClipScale = 1.0f / (r * kSoftClipFactor);
    // The path's fade and window, in the effect's order.
    float* path[7] = {&v.fadeInRate,      &v.fadeOutStart,     &v.fadeOutLength, &v.windowLimit,
                      &v.windowReference, &v.minimumIntensity, &v.windowEdge};
    // These words do not run in step with the fields: the sixth field, minimumIntensity, reads
    // word 130 and the seventh, windowEdge, reads word 129.
    const uint32_t pathWords[7] = {126, 109, 110, 127, 128, 130, 129};
    for (uint32_t i = 0; i < 7; ++i) *path[i] = w.Float(pathWords[i]);
    trails_->SetEffectValues(starTrail_, v);
  }
  const float rate = w.Float(kArcLifeRate);
  for (StarArc& arc : arcs_) {
    const float left = arc.life.x() - frameTime * rate;
    arc.life = oVector4(left, arc.life.y(), arc.life.z(), arc.life.w());
    // A finished life restarts in full and the overshoot is dropped: 300 left with 500 used gives
    // -200, and the arc starts again at its initial life.
    if (left < 0.0f) arc.life = arc.initialLife;
    if (arc.trail == nullptr && trails_ != nullptr && starTrail_ != nullptr) {
      const float offset = RandomFloatRange(0.0f, 1.0f) * r;
      const float scale = RandomFloatRange(0.9f, 1.1f);
      // Random offset and scale are drawn on each attempt, also when the call gives no trail; such
      // an arc tries again next frame.
      arc.trail = trails_->AddTrail(starTrail_, offset, scale);
      if (arc.trail != nullptr) {
        trailHandles_.push_back(arc.trail);
        if (trailLights_ != nullptr) trailLights_->RegisterTrail(arc.trail);
        // Both ends come first and the three middle points follow from the surface upwards; this
        // is not the order along the path.
        const oVector4 points[5] = {arc.start, arc.end, arc.shape[0], arc.shape[1], arc.shape[2]};
        trails_->InitialiseTrail(arc.trail, points);
      }
    }
    if (arc.trail == nullptr) continue;
    StarTrailValues values;
    values.margin = w.Float(kTrailMargin);
    values.pathWidthFactor = w.Float(kTrailWidthFactor);
    values.widthScale = w.Float(kTrailWidthScale);
    values.endWidth = w.Float(kTrailEndWidth);
    values.middleWidth = w.Float(kTrailMiddleWidth);
    // Runs from 1 right after a restart down to 0. BuildArcs gives each initial life a floor well
    // above 0, so the division holds.
    values.phase = arc.life.x() / arc.initialLife.x();
    trails_->SetTrailValues(arc.trail, values);
  }
}

// Places a model on the surface in the given star-relative direction with its y axis pointing
// outward. The outward vector is the point at two radii minus the point at one, so it is one
// radius long and stays right when the star turns. The origin has w = 0 to keep these sums free of
// it; 1 is set at the end.
oMatrix44 StarVisual::FlareTransform(const oVector4& direction) const {
  const float r = Radius();
  const oMatrix33& axes = frame;
  const oVector4 origin(frame.translation.x(), frame.translation.y(), frame.translation.z(), 0.0f);
  const oVector4 place = origin + axes.TransformVector(direction * oVector4::Splat(r));
  const oVector4 outward = axes.TransformVector(direction * oVector4::Splat(2.0f * r)) + origin - place;
  oMatrix44 m = oMatrix44::Identity();
  m.SetBasisFromY(outward);
  m.translation = oVector4(place.x(), place.y(), place.z(), 1.0f);
  return m;
}

// Each entry holds the reference taken when the model was spawned, and it is given back here.
void StarVisual::DropSpawnedFlares() {
  for (SpawnedStarFlare& entry : spawned_) {
    if (entry.item != nullptr) entry.item->Release();
  }
  spawned_.clear();
}

void StarVisual::UpdateArcFlares(float frameTime) {
  using namespace star_arcs;
  using namespace star_words;
  spawnClock += frameTime;
  // The index advances only for entries that stay: after an erase the next entry has moved into
  // place i, and the reference to the erased one must not be used again.
  for (size_t i = 0; i < spawned_.size();) {
    SpawnedStarFlare& entry = spawned_[i];
    if (entry.item == nullptr || entry.item->dead) {
      if (entry.item != nullptr) entry.item->Release();
      spawned_.erase(spawned_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // The fade runs down linearly but stops at the minimum alpha; a model leaves the list through
    // its dead flag, not by fading out.
    const float faded =
        std::max(kFlareMinimumAlpha, std::clamp(entry.fade.x() - kFlareFadeRate * frameTime, 0.0f, 1.0f));
    entry.fade = oVector4(faded, entry.fade.y(), entry.fade.z(), entry.fade.w());
    // Recomputed every frame from the star-relative direction, so the models stay at their feet
    // while the star moves.
    entry.transform = FlareTransform(entry.direction);
    entry.item->SetTransform(entry.transform);
    ++i;
  }
  const uint32_t* words = appearance_.words;
  const uint32_t models = words[kFlareModelFlags] & 0xFFu;
  const uint32_t maximum = words[kMaximumFlares] & 0xFFu;
  // The clock is not reset when one of these conditions blocks a spawn, so an overdue flare
  // appears in the first update that meets them all.
  if (models == 0 || spawnClock < spawnDue || spawned_.size() >= maximum || featuresReady == 0 || arcs_.empty() ||
      flareFactory_ == nullptr)
    return;
  const StarArc& arc = arcs_[static_cast<size_t>(RandomIntRange(0, static_cast<int32_t>(arcs_.size()) - 1))];
  const oVector4 direction = ArcUnitOr001(RandomCoinFlip() ? arc.start : arc.end);
  // Four model numbers are packed into one word, lowest byte first: with 0x04030201 and spawn
  // index 2, the shift by 16 yields 3.
  const uint32_t modelIndex = (words[kFlareModels] >> (8u * spawnIndex)) & 0xFFu;
  StarFlareItem* item = flareFactory_->CreateFlareItem(modelIndex);
  if (item != nullptr) {
    item->AddRef();
    const float r = Radius();
    SpawnedStarFlare entry;
    entry.item = item;
    entry.direction = direction;
    entry.transform = FlareTransform(direction);
    item->SetTransform(entry.transform);
    item->scale = spawnScale.x() * r * kFlareScale;
    const uint32_t flags = words[kFlareModelFlags];
    // The second byte of the flags says whether the model is coloured at all; the third chooses
    // the scaled trail colour over the flare's own colour.
    if (((flags >> 8) & 0xFFu) != 0) {
      float rgb[3];
      if (((flags >> 16) & 0xFFu) != 0) {
        for (uint32_t c = 0; c < 3; ++c)
          rgb[c] = appearance_.Float(kTrailColour + c) * appearance_.Float(kFlareColourScale);
      } else {
        for (uint32_t c = 0; c < 3; ++c) rgb[c] = appearance_.Float(kFlareColour + c);
      }
      // Stored in the order blue, green, red, alpha, hence the reversed indices.
      item->colour[0] = ColourByte(rgb[2]);
      item->colour[1] = ColourByte(rgb[1]);
      item->colour[2] = ColourByte(rgb[0]);
      item->colour[3] = ColourByte(1.0f);
    }
    item->value = spawnValue.x();
    item->visible = true;
    spawned_.push_back(entry);
  }
  // Also runs when the factory gave no model, so the next attempt waits for a new interval instead
  // of following in the next frame.
  RearmFlareSpawn();
}

// The model slot indexes a table of four: a class with more models than
// that picks among the four.
void StarVisual::RearmFlareSpawn() {
  using namespace star_words;
  const StarAppearanceRecord& w = appearance_;
  // Restarts the wait and draws interval, value, scale and model slot for the next flare in
  // advance; UpdateArcFlares only consumes them.
  spawnClock = 0.0f;
  const float low = w.Float(kSpawnInterval), high = w.Float(kSpawnInterval + 1);
  spawnDue = low == high ? low : RandomFloatRange(low, high);
  const float value = DrawBetween(w.Float(kSpawnValue), w.Float(kSpawnValue + 1));
  spawnValue = oVector4(value, spawnValue.y(), spawnValue.z(), spawnValue.w());
  const float scale = DrawBetween(w.Float(kSpawnScale), w.Float(kSpawnScale + 1));
  spawnScale = oVector4(scale, spawnScale.y(), spawnScale.z(), spawnScale.w());
  // The packed model word has room for four bytes, so the index stays at 3 or below and the shift
  // at 24 or below. One model or none gives index 0 without a random draw.
  const uint32_t count = std::min<uint32_t>(w.words[kFlareModelFlags] & 0xFFu, 4u);
  spawnIndex = count > 1 ? static_cast<uint32_t>(RandomIntRange(0, static_cast<int32_t>(count) - 1)) : 0u;
}

void StarVisual::SubmitToView(const BodyRenderView& view) {
  if (!view.DrawsBodies() || container_ == nullptr) return;
  container_->PlaceAllNodes(view.instanceParameters, frame);
  // Filled even when there is no renderer, because the glow update reads the angular size,
  // brightness and billboard vector from this record.
  UpdateStarRecord(view);
  if (renderer_ == nullptr) return;
  record_.binder = renderer_->StarNodeBinder();
  if (record_.binder == nullptr) return;
  // The star's surface is the binder's sphere, placed by its node's record.
  record_.model = record_.binder->BodyMesh();
  renderer_->SubmitNode(view, &record_);
}

// Falls linearly with angular size: 0.625 at 0, 0.5 at 0.05, 0.25 at 0.15 and 0 from 0.25 on, so
// the glare vanishes as the star grows in view.
float StarVisual::GlareFade(float angularSize) {
  return std::clamp(0.5f - 0.5f * (angularSize - 0.05f) / (0.25f - 0.05f), 0.0f, 1.0f);
}

void StarVisual::UpdateStarRecord(const BodyRenderView& view) {
  StarRenderRecord& s = record_;
  const StarAppearanceRecord& w = appearance_;
  const float r = Radius();
  const oVector4 position(frame.translation.x(), frame.translation.y(), frame.translation.z(), 1.0f);
  s.world = frame;
  s.world.translation = position;
  s.position = position;
  s.centre = position;
  s.radius = r;
  s.angularSize = BodyAngularSize(view.cameraPosition, &position, r, view.fieldOfView);
  s.projectedSize = std::max(0.0f, s.angularSize.x());
  s.glareFade = GlareFade(s.angularSize.x());
  s.layerFlag = setup_.layerFlag;
  // The star's own mesh is drawn with the first placed node's record.
  if (container_ != nullptr) {
    // Takes the front node of the first layer that has one. With no node in any layer the record
    // keeps its earlier contents.
    for (uint8_t layer = 0; layer < BodySceneContainer::kSortedLayers; ++layer) {
      const auto& nodes = container_->Layer(layer);
      if (nodes.empty()) continue;
      std::memcpy(s.instanceRecord, &nodes.front()->InstanceRecord(), sizeof(BodyInstanceRecord));
      break;
    }
  }
  // Map layers scale the brightness by word 34 and the particle distortion
  // by word 39.
  const float b = setup_.layerFlag != 0 ? w.Float(34) : 1.0f;
  const float c = setup_.layerFlag != 0 ? w.Float(39) : 1.0f;
  auto triple = [&w](uint32_t first) { return oVector4(w.Float(first), w.Float(first + 1), w.Float(first + 2), 1.0f); };
  auto quad = [&w](uint32_t first) {
    return oVector4(w.Float(first), w.Float(first + 1), w.Float(first + 2), w.Float(first + 3));
  };
  // Which appearance word feeds which drawn value:
  //   star colour 35-37, artist colour 67-69, corona artist colour 64-66,
  //   edge colour 74-76, lens flare colour the glow colour;
  //   overall brightness 30 and burn colour weight 31 (x brightness x b),
  //   base colour weight 32 (x b);
  //   ripple distortion 40, particle distortion 41 (x c), ripple speed 38;
  //   the eleven corona values 43-53 in the binder's order;
  //   edge geometry height and depth 96, 97;
  //   glare near and far 22, 23, flare scale near and far 24, 25, ripple
  //   tile rate 26, hotspot distortion 27, hotspot quad size 28;
  //   hotspot quad colour 12-15, corona size 16-19.
  s.starColour = triple(35);
  s.artistColour = triple(67);
  s.coronaArtistColour = triple(64);
  s.edgeColour = triple(74);
  s.lensFlareColour = glowColour;
  // Word 30 at 2.0, a brightness of 0.5 and a layer scale of 0.25 give 0.25. This same value goes
  // to SelectStar, so a dim map layer can keep the star from being chosen for the surface texture.
  s.overallBrightness = w.Float(30) * brightness * b;
  s.burnColourWeight = w.Float(31) * brightness * b;
  s.baseColourWeight = w.Float(32) * b;
  s.rippleDistortion = w.Float(40);
  s.particleDistortion = w.Float(41) * c;
  s.rippleSpeed = w.Float(38);
  float* corona[11] = {&s.coronaGlowFallOff,     &s.coronaGlowBrightness,   &s.coronaDistortionInner,
                       &s.coronaDistortionOuter, &s.coronaTileRateInner,    &s.coronaTileRateOuter,
                       &s.coronaTileFallOff,     &s.coronaInnerTileRadius,  &s.coronaSpeedInner,
                       &s.coronaSpeedOuter,      &s.coronaDistortionFallOff};
  // Words 43 to 53 fill the fields in the order of the array above; reordering that array would
  // silently mix up the values.
  for (uint32_t i = 0; i < 11; ++i) *corona[i] = w.Float(43 + i);
  s.edgeGeometryHeight = w.Float(96);
  s.edgeGeometryDepth = w.Float(97);
  s.glareSizeNear = w.Float(22);
  s.glareSizeFar = w.Float(23);
  s.flareScaleNear = w.Float(24);
  s.flareScaleFar = w.Float(25);
  s.rippleTileRate = w.Float(26);
  s.hotspotDistortion = w.Float(27);
  s.hotspotQuadSize = w.Float(28);
  s.hotspotQuadColour = quad(12);
  s.coronaSize = quad(16);
  // A billboard at each active hotspot on the surface.
  s.hotspotTransforms.clear();
  for (const StarHotspot& hotspot : hotspots) {
    if (!hotspot.active) continue;
    oMatrix44 m = oMatrix44::Identity();
    const float x = hotspot.position.x() * r, y = hotspot.position.y() * r, z = hotspot.position.z() * r;
    m.translation =
        oVector4(position.x() + frame.rows[0].x() * x + frame.rows[1].x() * y + frame.rows[2].x() * z,
                 position.y() + frame.rows[0].y() * x + frame.rows[1].y() * y + frame.rows[2].y() * z,
                 position.z() + frame.rows[0].z() * x + frame.rows[1].z() * y + frame.rows[2].z() * z, 1.0f);
    s.hotspotTransforms.push_back(m);
  }
}

void StarVisual::SetViewName(const oStringA& name) {
  viewName_ = name;
  viewNameSet_ = true;
  // Passed with the name to UpdateBodyContainerCamera in the next Update, so the change takes
  // effect there and not here.
  nameChanged_ = true;
}

void StarVisual::SetOverrideColour(const oVector4& colour) {
  colourOverride_ = true;
  overrideColour_ = colour;
}

// --- The eclipse of a star ---------------------------------------------------------------

double UncoveredDiscFraction(double a, double b, double s) {
  // Takes the star's angular radius a, the body's b and the separation s of their centres, all in
  // the same unit. A missing disc or discs that do not overlap leave the whole star visible, and
  // the negated tests send NaN the same way.
  if (!(a > 0.0) || !(b > 0.0) || !(s < a + b)) return 1.0;
  const double whole = kPiDouble * a * a;
  double covered = 0.0;
  const double small = std::min(a, b);
  // One disc lies wholly inside the other, so the smaller one is the covered area. With a = 0.05,
  // b = 0.02 and s = 0.01 that is 0.0004 of 0.0025 pi, leaving 0.84; a body larger than the star
  // leaves 0. This case also takes s = 0, which would divide by zero below.
  if (s + small <= std::max(a, b)) {
    covered = kPiDouble * small * small;
  } else {
    // The lens: the chord lies d1 from the star's centre and d2 from the
    // body's.
    const double d1 = (s * s + a * a - b * b) / (2.0 * s);
    const double d2 = s - d1;
    // Area between a circle of radius r and a chord at distance d from its centre: sector minus
    // triangle. A negative d, when the chord lies beyond the centre, gives the larger part. For a
    // = b = s = 1 both chords lie at 0.5, each segment is about 0.614, and about 0.609 of the star
    // remains.
    auto segment = [](double r, double d) {
      const double c = std::clamp(d / r, -1.0, 1.0);
      return r * r * std::acos(c) - d * std::sqrt(std::max(0.0, r * r - d * d));
    };
    covered = segment(a, d1) + segment(b, d2);
  }
  return std::clamp((whole - covered) / whole, 0.0, 1.0);
}

double StarVisibleFraction(const SystemBody& star, const oVector3d& viewer) {
  EclipseWalk walk;
  walk.star = &star;
  walk.viewer = {viewer.x, viewer.y, viewer.z};
  const Vec d = PositionOf(star) - walk.viewer;
  walk.distance = Length(d);
  // A viewer at the star's centre has no direction to it, so the star counts as fully visible; the
  // NaN case goes the same way.
  if (!(walk.distance > 0.0)) return 1.0;
  walk.direction = {d.x / walk.distance, d.y / walk.distance, d.z / walk.distance};
  // The star's angular radius is raised to at least 0.05, so a distant star is treated as a wider
  // disc and a small body dims it in part rather than switching it off. A radius of 1 at distance
  // 100 gives 0.01 and is used as 0.05.
  walk.a = std::max(0.05, static_cast<double>(star.GetRadius()) / walk.distance);
  const StarSystem* system = star.System();
  if (system == nullptr) return 1.0;
  const SystemBodyRef primary = system->GetPrimaryBody();
  // The walk starts at the primary body and reaches the others through its children. Without a
  // system or a primary body there is nothing to cover the star.
  return primary.Get() != nullptr ? walk.Visit(*primary.Get()) : 1.0;
}
