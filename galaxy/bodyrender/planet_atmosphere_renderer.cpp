/*
 * Draws a planet's atmosphere in two passes that Draw selects: the surface pass redraws the
 * planet's own mesh with the surface material, the shell pass draws a unit sphere scaled up for
 * the clouds and then again for the sky. Each path first asks PassEffect whether its material has
 * an effect for the current view, then writes its constants, sets lighting and depth state through
 * BeginShellDraw, and draws last. The constants go into one shared globals effect, so they must be
 * written before the mesh that reads them is drawn. The cloud texture slots are remembered from
 * draw to draw, and both passes bind and unbind them through that one cache.
 */
#include "galaxy/bodyrender/planet_atmosphere_renderer.h"

#include <cstring>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_item.h"
#include "galaxy/bodydata/planet_sphere_mesh.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/star_visual.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

using atmosphere_constants_detail::CleanFrame;
using atmosphere_constants_detail::RotationOnly;

// Packs the rows one after another, so row 2, lane 1 lands in values[9]. A count of 3 takes the
// 3x4 writer; other counts take the 4x4 writer, with rows that were not given left at zero. The
// array holds four rows, so count must not exceed 4.
void WriteRows(o3dxEffect* globals, const o3dxEffectParam* param, const oVector4* rows, int count) {
  float values[16] = {};
  for (int r = 0; r < count; ++r)
    for (int lane = 0; lane < 4; ++lane) values[4 * r + lane] = rows[r].Lane(lane);
  if (count == 3) {
    effect_values::WriteMatrix3x4(globals, param, values);
  } else {
    effect_values::WriteMatrix4x4(globals, param, values);
  }
}

void WriteMatrix(o3dxEffect* globals, const o3dxEffectParam* param, const oMatrix44& m, int rows) {
  const oVector4 r[4] = {m.Row(0), m.Row(1), m.Row(2), m.Row(3)};
  WriteRows(globals, param, r, rows);
}

// The frame's rotation rows each scaled by its own factor; the position
// kept with w 1.
oMatrix44 ScaledFrame(const oMatrix44& frame, const float scales[3]) {
  oMatrix44 world = CleanFrame(frame);
  for (int i = 0; i < 3; ++i) {
    const oVector4& row = world.rows[i];
    // Scaling a whole row stretches the body along its own axis, whatever its orientation: a
    // factor of 2 turns row (0, 1, 0) into (0, 2, 0). The fourth row holds the position and is not
    // scaled.
    world.rows[i] = oVector4(row.x() * scales[i], row.y() * scales[i], row.z() * scales[i], 0.0f);
  }
  return world;
}

}  // namespace

// Looked up by position, so the order must match the kCloud indices. The three texture and sampler
// pairs must also stay adjacent, because BindCloudSlot finds a parameter by adding its slot number
// to kCloudDiffuseTexture.
const char* const PlanetAtmosphereRenderer::kCloudParameterNames[kCloudParameterCount] = {
    "gObjectRotationMatrix", "gPlanetCameraPosition",      "gCloudDiffuseTexture", "gCloudDiffuseSampler",
    "gCloudNormalTexture",   "gCloudNormalSampler",        "gCloudHeightTexture",  "gCloudHeightSampler",
    "gCloudCamera",          "gCloudCameraRotationMatrix", "gHasClouds",           "gCloudInvWorldMatrix",
    "gCloudSpecularPower"};

PlanetAtmosphereRenderer::PlanetAtmosphereRenderer(o3dDevice* device, o3dxEffect* globals,
                                                   MaterialBindingProvider* materials, ResourceObject* resource)
    : StellarBodyBinder(device, globals), materials_(materials), resource_(resource), constants_(globals) {
  // Both globals and device may be null. Without globals no cloud parameter is looked up; without
  // a device no vertex declaration is made, and DrawSurfaceMesh refuses to draw when it has none.
  if (globals != nullptr) {
    for (uint32_t p = 0; p < kCloudParameterCount; ++p)
      cloudParams_[p] = globals->FindParameter(kCloudParameterNames[p], true);
  }
  if (device != nullptr) {
    // The planet's own sphere mesh: three floats a vertex.
    const o3dVertexElement position[] = {{o3dFormat_R32G32B32f_In32, "POSITION", 0}};
    positionDeclaration_ = device->GetVertexDeclaration(position, 1, 1, -1);
  }
}

// The materials are handed back to the provider given at construction, so that provider must
// outlive this renderer.
PlanetAtmosphereRenderer::~PlanetAtmosphereRenderer() {
  clouds_.Release(materials_);
  sky_.Release(materials_);
  if (depthStencil_ != nullptr) depthStencil_->Release();
  if (positionDeclaration_ != nullptr) positionDeclaration_->Release();
}

// Creates the shared sky and cloud materials, each only if wanted. They are fallbacks: SkySet and
// CloudSet prefer a material that the instance brings itself.
void PlanetAtmosphereRenderer::CreateMaterials(const RenderContext* context) {
  if (skyWanted_) sky_.Create(kSkyMaterial, context, materials_, resource_);
  if (cloudsWanted_) clouds_.Create(kCloudMaterial, context, materials_, resource_);
}

void PlanetAtmosphereRenderer::RebindMaterials(const RenderContext* context) {
  clouds_.Rebind(context);
  sky_.Rebind(context);
}

// May answer null when neither the instance nor the renderer has a sky material; PassEffect and
// PassMask both accept that.
const MaterialRenderState* PlanetAtmosphereRenderer::SkySet(const AtmosphereInstance& instance) const {
  return instance.skyMaterial != nullptr ? instance.skyMaterial : sky_.set;
}

const MaterialRenderState* PlanetAtmosphereRenderer::CloudSet(const AtmosphereInstance& instance) const {
  return instance.cloudMaterial != nullptr ? instance.cloudMaterial : clouds_.set;
}

// Runs the variant's own value filter on its effect instance, and does nothing if the set, entry,
// variant or filter is absent. It has to run before the effect is applied, or the draw would miss
// these values.
void PlanetAtmosphereRenderer::ApplyBindingValues(const MaterialRenderState* set, uint32_t passKind) {
  const MaterialInstance* entry = set != nullptr ? set->Entry(0) : nullptr;
  const MaterialVariant* variant = entry != nullptr ? entry->Variant(passKind) : nullptr;
  if (variant != nullptr && variant->filterB != nullptr)
    variant->filterB->Apply(variant->instance, variant->filterBData);
}

// Fills out even when it answers false, so callers must go by the result. The pass number becomes
// a bit to test against the view's filter: pass 1 gives mask 2, which a filter of 1 rejects. The
// material's pass kind must then equal the view's, unless the view accepts any kind.
bool PlanetAtmosphereRenderer::PassEffect(const MaterialRenderState* set, uint32_t bodyPass,
                                          StarPassInstance* out) const {
  TakeMaterialEffect(set != nullptr ? set->Entry(0) : nullptr, out);
  out->passMask = 1u << bodyPass;
  if (!out->Exists() || (out->passMask & view_.passFilter) == 0) return false;
  return out->passKind == view_.passKind || view_.passKind == BodyViewState::kAnyPassKind;
}

// Reports the passes for which the node has both content and a material. It looks at neither the
// view's filter nor the enable switches, so a pass named here may still draw nothing.
uint32_t PlanetAtmosphereRenderer::PassMask(const BodyGroupNode& node) const {
  const auto& instance = static_cast<const AtmosphereInstance&>(node);
  auto has = [](const MaterialRenderState* set) {
    StarPassInstance effect;
    TakeMaterialEffect(set != nullptr ? set->Entry(0) : nullptr, &effect);
    return effect.Exists();
  };
  uint32_t mask = 0;
  if (has(instance.surfaceMaterial)) mask |= 1u << kSurfacePass;
  // Sky and clouds share one bit because Draw handles both in the shell pass; either one is enough
  // to ask for it.
  if ((instance.hasAtmosphere != 0 && has(SkySet(instance))) || (instance.hasClouds != 0 && has(CloudSet(instance))))
    mask |= 1u << kShellPass;
  return mask;
}

// Made on first use. If creation yields null, the next Draw tries again, and BeginShellDraw
// meanwhile leaves the depth state as it is.
void PlanetAtmosphereRenderer::EnsureDepthState() {
  if (depthStencil_ == nullptr) depthStencil_ = ShellDepthState("PlanetAtmosphere");
}

void PlanetAtmosphereRenderer::Draw(BodyGroupNode& node, uint32_t pass) {
  EnsureDepthState();
  auto& instance = static_cast<AtmosphereInstance&>(node);
  if (instance.visible == 0 || instance.ready == 0 || instance.enabled == 0) return;
  const oVector4 billboard = ComputeBillboardSize(view_.cameraMatrix, view_.fieldOfViewDegrees, instance);
  // Derived from the billboard size for the current camera and field of view, so it is refreshed
  // before either pass draws.
  SetSphereAlpha(instance, billboard.x(), kSphereAlphaScale, kSphereAlphaBand);
  if (pass == kSurfacePass) {
    DrawSurfaceAtmosphere(instance);
  } else if (pass == kShellPass) {
    // Clouds are drawn before the sky. Their results are ignored, so one being refused does not
    // stop the other.
    DrawClouds(instance);
    DrawSky(instance);
  }
}

// The view's pass kind is used as an index, so a kind beyond the item array gives null instead of
// reading past its end.
const RenderItem* PlanetAtmosphereRenderer::ItemFor(const AtmosphereInstance& instance) const {
  return view_.passKind < AtmosphereInstance::kPassItems ? instance.items[view_.passKind] : nullptr;
}

// Sets the state that the shells and the surface draw have in common. Without a render item the
// lighting and layer stay as they were; with an item but no lighting environment, null is bound so
// that another object's lighting does not carry over.
void PlanetAtmosphereRenderer::BeginShellDraw(const AtmosphereInstance& instance, RenderContext* context) {
  if (const RenderItem* item = ItemFor(instance)) {
    const LightingEnvironment* lighting = item->lightingEnvironment;
    context->BindObjectLighting(lighting != nullptr ? lighting->PassSlot(view_.passKind) : nullptr);
    context->SetRenderLayer(*item);
  }
  o3dDeviceContext* dc = context->DeviceContext();
  if (depthStencil_ != nullptr) dc->SetDepthStencilState(depthStencil_);
  dc->SetDepthStencilVariant(kStencilReference);
}

void PlanetAtmosphereRenderer::SetScatteringConstants(const AtmosphereInstance& instance) {
  // Without a primary light only the frame, radii and camera are written.
  constants_.Write(instance, view_.camera, instance.hasPrimaryLight != 0 ? &instance.lightDirection : nullptr);
}

bool PlanetAtmosphereRenderer::DrawSky(AtmosphereInstance& instance) {
  StarPassInstance sky;
  // All refusals come before any state is changed, so a false result leaves the context and the
  // constants untouched.
  if (!skyEnabled || instance.hasAtmosphere == 0 || !PassEffect(SkySet(instance), kShellPass, &sky)) return false;
  RenderContext* context = DrawContext();
  if (context == nullptr || context->DeviceContext() == nullptr || !Sphere().Exists()) return false;
  BeginShellDraw(instance, context);
  // Only a material brought by the instance gets its binding values applied; the shared fallback
  // is drawn without this step.
  if (instance.skyMaterial != nullptr) ApplyBindingValues(instance.skyMaterial, sky.passKind);
  SetScatteringConstants(instance);
  // The unit sphere scaled to the outer radius and the squash.
  const float r = instance.outerRadius;
  // An outer radius of 6500 with a squash of 0.99 on y gives a y scale of 6435.
  const float scales[3] = {r * instance.squashScale.x(), r * instance.squashScale.y(), r * instance.squashScale.z()};
  context->SetInstancingMode(0);
  DrawMesh(Sphere(), ScaledFrame(instance.frame, scales), sky.instance, context);
  return true;
}

oMatrix44 PlanetAtmosphereRenderer::CloudShellWorld(const AtmosphereInstance& instance) {
  // The unit sphere straight to the cloud radius: going through the inner
  // radius would divide by zero for a clouded planet without atmosphere,
  // whose inner radius is 0.
  const float c = instance.cloudRadius;
  // Uses the same squash as the sky shell and the surface, so the three keep the same flattening.
  const float scales[3] = {c * instance.squashScale.x(), c * instance.squashScale.y(), c * instance.squashScale.z()};
  return ScaledFrame(instance.frame, scales);
}

bool PlanetAtmosphereRenderer::DrawClouds(AtmosphereInstance& instance) {
  StarPassInstance clouds;
  if (!cloudsEnabled || instance.hasClouds == 0 || !PassEffect(CloudSet(instance), kShellPass, &clouds)) return false;
  RenderContext* context = DrawContext();
  if (context == nullptr || context->DeviceContext() == nullptr || !Sphere().Exists()) return false;
  if (instance.cloudMaterial != nullptr) ApplyBindingValues(instance.cloudMaterial, clouds.passKind);
  // The shell needs just the textures, camera and rotation; the cloud flag and inverse world
  // matrix are written only for the surface pass, by BindCloudConstants.
  BindCloudTextures(instance, view_.camera);
  DrawCloudShell(clouds, instance, context);
  UnbindCloudTextures();
  return true;
}

// Expects the cloud textures to be bound already; DrawClouds binds them before this call and
// unbinds them after it.
void PlanetAtmosphereRenderer::DrawCloudShell(const StarPassInstance& clouds, AtmosphereInstance& instance,
                                              RenderContext* context) {
  BeginShellDraw(instance, context);
  context->SetInstancingMode(0);
  DrawMesh(Sphere(), CloudShellWorld(instance), clouds.instance, context);
}

// Skips the write when the slot is known to hold this object already. The cache sees only writes
// made here, so other code that changes these parameters must also reset cloudSlotsKnown_, or a
// needed write would be skipped.
void PlanetAtmosphereRenderer::BindCloudSlot(uint32_t slot, void* object) {
  if (cloudSlotsKnown_ && boundCloud_[slot] == object) return;
  const o3dxEffectParam* param = cloudParams_[kCloudDiffuseTexture + slot];
  // Even slots take textures and odd slots take sampler bindings: slot 3 is the normal map's
  // sampler.
  const bool written =
      slot % 2 == 0 ? effect_values::WriteTexture(Globals(), param, static_cast<o3dTexture*>(object))
                    : effect_values::WriteBinding(Globals(), param, static_cast<o3dTextureBindingObject*>(object));
  // Recorded only after a successful write, so a failed one is not mistaken for a bound object.
  if (written) boundCloud_[slot] = object;
}

void PlanetAtmosphereRenderer::BindCloudTextures(const AtmosphereInstance& instance, const oVector4& camera) {
  o3dxEffect* globals = Globals();
  WriteMatrix(globals, cloudParams_[kCloudObjectRotation], RotationOnly(instance.frame), 3);
  effect_values::WriteVector(globals, cloudParams_[kCloudPlanetCamera], camera.x(), camera.y(), camera.z(), 0.0f);
  for (uint32_t i = 0; i < 3; ++i) {
    BindCloudSlot(2 * i, instance.CloudTexture(i));
    BindCloudSlot(2 * i + 1, instance.CloudView(i));
  }
  // Set after the loop rather than inside it, so that the first call writes all six slots whatever
  // the cache holds.
  cloudSlotsKnown_ = true;
  const oVector4& k = instance.cloudCamera;
  effect_values::WriteVector(globals, cloudParams_[kCloudCamera], k.x(), k.y(), k.z(), k.w());
  WriteRows(globals, cloudParams_[kCloudCameraRotation], instance.cloudRotation, 3);
  effect_values::WriteFloat(globals, cloudParams_[kCloudSpecularPower], instance.cloudSpecularPower);
}

void PlanetAtmosphereRenderer::BindCloudConstants(const AtmosphereInstance& instance, const oVector4& camera) {
  BindCloudTextures(instance, camera);
  o3dxEffect* globals = Globals();
  effect_values::WriteInt(globals, cloudParams_[kHasClouds], instance.hasClouds);
  // Inverts the frame without the squash, so it undoes only the planet's rotation and position,
  // not the full world matrix used for the draw.
  WriteMatrix(globals, cloudParams_[kCloudInvWorldMatrix], CleanFrame(instance.frame).Inverse(), 4);
  effect_values::WriteFloat(globals, cloudParams_[kCloudSpecularPower], instance.cloudSpecularPower);
}

void PlanetAtmosphereRenderer::UnbindCloudTextures() {
  // Sampler, then texture: diffuse, normal, height.
  for (uint32_t i = 0; i < 3; ++i) {
    // Samplers are cleared to null, but textures fall back to the default one. Both go through the
    // cache, so unbinding again for the next cloudless planet costs no writes.
    BindCloudSlot(2 * i + 1, nullptr);
    BindCloudSlot(2 * i, defaultTexture_);
  }
  cloudSlotsKnown_ = true;
}

bool PlanetAtmosphereRenderer::DrawSurfaceAtmosphere(AtmosphereInstance& instance) {
  if (!surfaceEnabled) return false;
  const RenderItem* item = ItemFor(instance);
  // Stricter than the shells, which also draw without an item or lighting.
  if (item == nullptr || item->lightingEnvironment == nullptr) return false;
  StarPassInstance surface;
  if (!PassEffect(instance.surfaceMaterial, kSurfacePass, &surface)) return false;
  RenderContext* context = DrawContext();
  if (context == nullptr || context->DeviceContext() == nullptr) return false;
  // The binding's own values (the planet's generated textures and view)
  // into the variant's effect first, as the item renderers bind a variant.
  ApplyBindingValues(instance.surfaceMaterial, surface.passKind);
  if (instance.hasClouds != 0) {
    BindCloudConstants(instance, view_.camera);
  } else {
    UnbindCloudTextures();
  }
  // The planet's mesh is built at its radius: only the squash scales it.
  const float scales[3] = {instance.squashScale.x(), instance.squashScale.y(), instance.squashScale.z()};
  const oMatrix44 world = ScaledFrame(instance.frame, scales);
  if (instance.hasAtmosphere != 0) {
    // Needed only here, as the sky shell does not write it. It takes the instance's frame, not the
    // squashed world matrix.
    constants_.WriteInversePlanetFrame(instance.frame);
    SetScatteringConstants(instance);
  }
  BeginShellDraw(instance, context);
  context->SetInstancingMode(0);
  return DrawSurfaceMesh(instance, world, surface.instance, context);
}

// Copies the planet's mesh into transient buffers on each call and draws it once per effect pass.
// Answers true only if at least one pass was applied and drawn.
bool PlanetAtmosphereRenderer::DrawSurfaceMesh(const AtmosphereInstance& instance, const oMatrix44& world,
                                               const BodyEffectInstance& effect, RenderContext* context) {
  const DynamicMeshWriteSet* mesh = instance.mesh;
  if (mesh == nullptr || !mesh->built || mesh->vertices == nullptr || mesh->indices == nullptr ||
      positionDeclaration_ == nullptr || effect.effect == nullptr)
    return false;
  const uint32_t vertexCount = mesh->builtVertices;
  // Guards the unsigned subtraction below, which would wrap to a huge count if indexStart lay past
  // the built indices. With 960 built indices and a start of 360, 600 remain, or 200 triangles.
  if (mesh->builtIndices <= mesh->indexStart || vertexCount == 0) return false;
  const uint32_t indexCount = mesh->builtIndices - mesh->indexStart;
  o3dDeviceContext* dc = context->DeviceContext();
  context->SetWorldMatrix(world);
  auto* vertices = static_cast<float*>(dc->LockTransientVertices(0, positionDeclaration_, vertexCount));
  if (vertices == nullptr) return false;
  // Positions are three packed floats, 12 bytes a vertex, which must match the declaration made in
  // the constructor.
  std::memcpy(vertices, mesh->vertices, size_t(vertexCount) * 3 * sizeof(float));
  dc->UnlockTransientVertices(0);
  auto* indices = static_cast<uint16_t*>(dc->LockTransientIndices(o3dFormat_R16u_In16, indexCount));
  if (indices == nullptr) return false;
  // The copy starts at indexStart, so the wanted indices begin at 0 in the transient buffer. All
  // vertices are copied, so the index values need no adjustment.
  std::memcpy(indices, mesh->indices + mesh->indexStart, size_t(indexCount) * sizeof(uint16_t));
  dc->UnlockTransientIndices(indexCount);
  bool drawn = false;
  for (uint32_t pass = 0; pass < effect.passes; ++pass) {
    effect.effect->SetTechnique(static_cast<int32_t>(pass));
    // A pass that cannot be applied is skipped, and the remaining passes still get their turn.
    if (!effect.effect->Apply()) continue;
    dc->DrawIndexedPrimitive(kTriangleList, indexCount / 3, 0, vertexCount, 0, 0);
    drawn = true;
  }
  // Detaches the transient buffers so that later draws do not pick up this planet's vertices or
  // indices.
  dc->SetStreamSource(0, nullptr, 0, nullptr);
  dc->SetIndexBuffer(nullptr, 0, 0);
  return drawn;
}
