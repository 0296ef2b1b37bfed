/*
 * Draws one half of a planet's ring in one render pass, with its fog, distant cells and rocks.
 * DrawHalf is the entry: it writes the shared effect constants first, and the plane, cell and rock
 * draws that follow rely on them. Each draw finds its material by name and pass through Technique,
 * which prefers the bindings made by CreateMaterials to those given with SetMaterial. A draw is
 * dropped when the material's pass mask has no bit in common with the caller's filter.
 */
#include "galaxy/bodyrender/planet_ring_renderer.h"

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/frustum_planes.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_item.h"
#include "engine/renderer/render_layer.h"
#include "galaxy/bodyrender/planet_ring_layer.h"
#include "galaxy/bodyrender/ring_texture.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3dx/o3dx_effect.h"

// Positions match the RingParameter values: the constructor stores the parameter of entry p in
// ringParams_[p], and the writers index that array by the enum. A name added here needs its
// enumerator at the same place, or later constants go to the wrong parameters.
const char* const PlanetRingRenderer::kRingParameterNames[kRingParameterCount] = {
    "gPlanetCameraPosition",
    "gPlanetLocalCameraPosition",
    "gPlanetRingRight",
    "gPlanetRingForward",
    "gPlanetRingUp",
    "gPlanetRingTypeUVOffset",
    "gPlanetRingTexture",
    "gDistantRingStoredUpVector",
    "gPlanetRingInnerRadius",
    "gPlanetRingOuterRadius",
    "gPlanetIsRing",
    "gPlanetRingCentre",
    "gDistantRingNearFadeEnabled",
    "gRingDistantFogTopSide",
};

// Does nothing once a state set is held. A binding without a set is left from a call that got no
// render state; it is released and made afresh, so calling again is the retry.
void RingMaterialBinding::Create(const char* name, const RenderContext* context, MaterialBindingProvider* materials,
                                 ResourceObject* resource) {
  if (set != nullptr || materials == nullptr || name == nullptr) return;
  if (binding != nullptr) materials->ReleaseBinding(&binding);
  binding = materials->CreateBinding(false, 0, 0);
  if (binding == nullptr) return;
  binding->SetMaterialCount(1, resource);
  const oStringA text(name);
  binding->SetMaterialName(0, text.Text());
  binding->RebuildIfQueued(context);
  binding->Parameters().SyncAll();
  set = binding->RenderState();
  if (set != nullptr) set->AddRef();
}

// Brings the held set up to date, as a rebuild may leave the binding with a different render
// state. When the binding has none, set becomes null: the name stops counting as held and Create
// can make it again.
void RingMaterialBinding::Rebind(const RenderContext* context) {
  if (set == nullptr || binding == nullptr) return;
  binding->RebuildIfQueued(context);
  binding->Parameters().SyncAll();
  MaterialRenderState* current = binding->RenderState();
  if (current == set) return;
  // The new state is referenced before the old one is released, so dropping the old cannot take
  // the new one with it.
  if (current != nullptr) current->AddRef();
  set->Release();
  set = current;
}

void RingMaterialBinding::Release(MaterialBindingProvider* materials) {
  if (binding != nullptr && materials != nullptr) materials->ReleaseBinding(&binding);
  binding = nullptr;
  if (set != nullptr) set->Release();
  set = nullptr;
}

// A record without a suffix has no material names to build. Kinds that already have a set are
// skipped, so a repeat call fills only the gaps.
void RingTypeMaterials::Create(RingTypeMaterials& record, const RenderContext* context,
                               MaterialBindingProvider* materials, ResourceObject* resource) {
  if (record.suffix == nullptr) return;
  for (const auto kind : {planet_ring_layer::kRingPlane, planet_ring_layer::kMiniatureRing,
                          planet_ring_layer::kFogLayer, planet_ring_layer::kDistantCell}) {
    if (record.kinds[kind].set != nullptr) continue;
    const oStringA name = oStringA::FromFormat(planet_ring_layer::RingMaterialFormat(kind), record.suffix);
    record.kinds[kind].Create(name.Text(), context, materials, resource);
  }
}

void RingTypeMaterials::Rebind(RingTypeMaterials& record, const RenderContext* context) {
  for (RingMaterialBinding& kind : record.kinds) kind.Rebind(context);
}

void RingTypeMaterials::Release(RingTypeMaterials& record, MaterialBindingProvider* materials) {
  for (RingMaterialBinding& kind : record.kinds) kind.Release(materials);
}

PlanetRingRenderer::PlanetRingRenderer(o3dDevice* device, o3dxEffect* globals, MaterialBindingProvider* materials,
                                       ResourceObject* materialResource)
    : StellarBodyBinder(device, globals), materialSystem_(materials), materialResource_(materialResource) {
  // Each view starts from a plain up vector; DrawDistantCells then corrects the stored one on each
  // call, so it carries over from frame to frame.
  for (oVector4& up : storedUp_) up = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  for (uint32_t t = 0; t < planet_ring_layer::kRingTypeCount; ++t) {
    types_[t].suffix = planet_ring_layer::RingTypeSuffix(t);
    for (const auto kind : {planet_ring_layer::kRingPlane, planet_ring_layer::kMiniatureRing,
                            planet_ring_layer::kFogLayer, planet_ring_layer::kDistantCell}) {
      // held_ keeps the addresses of entries in types_ and rocks_, so those must not move while
      // the map is in use. The names are entered before their materials are made, which is why
      // HeldMaterial also checks the set.
      held_[planet_ring_layer::RingTypeMaterialName(t, kind).Text()] = &types_[t].kinds[kind];
    }
  }
  for (uint32_t r = 0; r < planet_ring_layer::kRockTypeCount; ++r)
    held_[planet_ring_layer::RockMaterialName(r)] = &rocks_[r];
  if (globals != nullptr) {
    for (uint32_t p = 0; p < kRingParameterCount; ++p)
      ringParams_[p] = globals->FindParameter(kRingParameterNames[p], true);
  }
}

// The material system is used here to give the bindings back, so it has to outlive this renderer.
PlanetRingRenderer::~PlanetRingRenderer() {
  for (RingTypeMaterials& type : types_) RingTypeMaterials::Release(type, materialSystem_);
  for (RingMaterialBinding& rock : rocks_) rock.Release(materialSystem_);
  if (depthStencil_ != nullptr) depthStencil_->Release();
}

void PlanetRingRenderer::CreateMaterials(const RenderContext* context) {
  for (RingTypeMaterials& type : types_) RingTypeMaterials::Create(type, context, materialSystem_, materialResource_);
  for (uint32_t r = 0; r < planet_ring_layer::kRockTypeCount; ++r) {
    rocks_[r].Create(planet_ring_layer::RockMaterialName(r), context, materialSystem_, materialResource_);
  }
}

void PlanetRingRenderer::RebindMaterials(const RenderContext* context) {
  for (RingTypeMaterials& type : types_) RingTypeMaterials::Rebind(type, context);
  for (RingMaterialBinding& rock : rocks_) rock.Rebind(context);
}

// A known name whose set is still missing answers null, which lets Technique fall back to a
// material given under the same name.
const RingMaterialBinding* PlanetRingRenderer::HeldMaterial(const char* name) const {
  if (name == nullptr) return nullptr;
  const auto it = held_.find(name);
  return it != held_.end() && it->second->set != nullptr ? it->second : nullptr;
}

bool PlanetRingRenderer::HasMaterial(const char* name) const {
  return HeldMaterial(name) != nullptr || FindMaterial(name) != nullptr;
}

// A held material decides alone: if it has no variant for the pass the answer is false, and a
// material given under that name is not consulted. A given material ignores the pass index. On
// false, out is not written.
bool PlanetRingRenderer::Technique(const char* name, uint32_t pass, RingMaterialTechnique* out) const {
  if (const RingMaterialBinding* held = HeldMaterial(name)) {
    const MaterialInstance* instance = held->set->Entry(0);
    const MaterialVariant* variant = instance != nullptr ? instance->Variant(pass) : nullptr;
    if (variant == nullptr || variant->instance == nullptr) return false;
    out->instance = {variant->instance, variant->passCount};
    // A variant without a layer gets mask 0, which no filter matches, so the draws skip it.
    out->passMask = variant->layer != nullptr ? variant->layer->mask : 0u;
    return true;
  }
  const RingMaterialTechnique* given = FindMaterial(name);
  if (given == nullptr || given->instance.effect == nullptr) return false;
  *out = *given;
  return true;
}

void PlanetRingRenderer::SetMaterial(const char* name, const RingMaterialTechnique& technique) {
  if (name == nullptr) return;
  if (technique.instance.effect == nullptr) {
    materials_.erase(name);
  } else {
    materials_[name] = technique;
  }
}

const RingMaterialTechnique* PlanetRingRenderer::FindMaterial(const char* name) const {
  if (name == nullptr || name[0] == '\0') return nullptr;
  const auto it = materials_.find(name);
  return it == materials_.end() ? nullptr : &it->second;
}

// Joins the masks of the four rock materials and of the four materials of the ring's type; masks
// 1, 4 and 4 give 5. t is read only after Technique answered true, so a mask left from an earlier
// name is not counted again.
uint32_t PlanetRingRenderer::PassMask(const RingInstance& ring, uint32_t pass) const {
  if (ring.ringType >= planet_ring_layer::kRingTypeCount) return 0;
  uint32_t mask = 0;
  RingMaterialTechnique t;
  for (uint32_t r = 0; r < planet_ring_layer::kRockTypeCount; ++r) {
    if (Technique(planet_ring_layer::RockMaterialName(r), pass, &t)) mask |= t.passMask;
  }
  for (const auto kind : {planet_ring_layer::kRingPlane, planet_ring_layer::kMiniatureRing,
                          planet_ring_layer::kFogLayer, planet_ring_layer::kDistantCell}) {
    const oStringA name = planet_ring_layer::RingTypeMaterialName(ring.ringType, kind);
    if (Technique(name.Text(), pass, &t)) mask |= t.passMask;
  }
  return mask;
}

// Rings are not drawn through body groups: the mask is 0 and Draw below is empty. DrawHalf is the
// way in.
uint32_t PlanetRingRenderer::PassMask(const BodyGroupNode&) const { return 0; }

void PlanetRingRenderer::Draw(BodyGroupNode&, uint32_t) {}

void PlanetRingRenderer::WriteRingFloat(RingParameter p, float value) {
  effect_values::WriteFloat(Globals(), ringParams_[p], value);
}

void PlanetRingRenderer::WriteRingVector(RingParameter p, const oVector4& value) {
  effect_values::WriteVector(Globals(), ringParams_[p], value.Lane(0), value.Lane(1), value.Lane(2), value.Lane(3));
}

// Makes the state on first use; while there is no device or no state came back, the next call
// tries again. Only stencil bit 3 takes part: where it is clear, a reference with that bit set
// differs, so the draw passes and sets it, and the next ring draw there finds it equal and fails.
void PlanetRingRenderer::EnsureDepthState() {
  if (depthStencil_ != nullptr || Device() == nullptr) return;
  const planet_ring_layer::RingDepthStencil ring;
  o3dDepthStencilDesc desc = o3dDefaultDepthStencilDesc();
  desc.depthEnable = ring.depthTest ? 1 : 0;
  desc.depthFunc = ring.depthComparison;
  desc.depthWrite = ring.depthWrite ? 1 : 0;
  desc.stencilEnable = ring.stencil ? 1 : 0;
  desc.stencilReadMask = ring.readMask;
  desc.stencilWriteMask = ring.writeMask;
  desc.front = {ring.failOperation, ring.depthFailOperation, ring.passOperation, ring.stencilComparison};
  desc.back = desc.front;
  depthStencil_ = Device()->GetDepthStencilState(desc, "PlanetRing");
}

// Split from SetRingConstants because distant cells overwrite these same four constants, and the
// ring's own values have to be put back after them.
void PlanetRingRenderer::WriteRingShape(const RingInstanceHalf& half) {
  const oMatrix44& frame = half.frame;
  WriteRingFloat(kInnerRadius, half.Ring()->innerRadius);
  WriteRingFloat(kOuterRadius, half.Ring()->outerRadius);
  WriteRingVector(kRingCentre, oVector4(frame.translation.x(), frame.translation.y(), frame.translation.z(), 1.0f));
  WriteRingFloat(kIsRing, 1.0f);
}

void PlanetRingRenderer::SetRingConstants(const oVector4& camera, const RingInstanceHalf& half) {
  const RingInstance& ring = *half.Ring();
  const oMatrix44& frame = half.frame;
  // Frame rows are right, up, forward, so forward is row 2 and up is row 1. The axes are
  // directions and take w 0, while the centre is a point with w 1.
  WriteRingVector(kRingRight, oVector4(frame.rows[0].x(), frame.rows[0].y(), frame.rows[0].z(), 0.0f));
  WriteRingVector(kRingForward, oVector4(frame.rows[2].x(), frame.rows[2].y(), frame.rows[2].z(), 0.0f));
  WriteRingVector(kRingUp, oVector4(frame.rows[1].x(), frame.rows[1].y(), frame.rows[1].z(), 0.0f));
  // The texture is bound again only when it changes.
  o3dTexture* texture = ring.Texture();
  // textureWritten_ covers the first call, when a null texture could otherwise pass for the one
  // already bound. A failed write records nothing, so the next half tries again.
  if (!textureWritten_ || texture != boundTexture_) {
    if (effect_values::WriteTexture(Globals(), ringParams_[kRingTexture], texture)) {
      boundTexture_ = texture;
      textureWritten_ = true;
    }
  }
  WriteRingShape(half);
  WriteRingVector(kCameraPosition, camera);
  WriteRingVector(kLocalCameraPosition, planet_ring_layer::LocalCamera(camera, frame));
  WriteRingFloat(kRingTypeUVOffset, static_cast<float>(ring.ringType));
  WriteRingFloat(kNearFadeEnabled, ring.nearFade != 0 ? 1.0f : 0.0f);
}

namespace {

const RenderItem* RingPassItem(const RingPassItems& items, uint32_t pass) {
  return pass < items.size() ? items[pass] : nullptr;
}

}  // namespace

void PlanetRingRenderer::BindItem(const RenderItem& item, uint32_t pass, RenderContext* context) {
  const LightingEnvironment* lighting = item.lightingEnvironment;
  context->BindObjectLighting(lighting != nullptr ? lighting->PassSlot(pass) : nullptr);
  context->SetRenderLayer(item);
}

// The fog layer and the ring plane share the mesh and the camera-facing matrix and differ only in
// material. A half without an item for the pass draws neither.
void PlanetRingRenderer::DrawRingPlane(const oVector4& camera, const RingHalfDraw& draw, uint32_t pass,
                                       RenderContext* context, uint32_t filter, bool fogLayer) {
  const RingInstance& ring = *draw.half->Ring();
  const bool miniature = ring.miniature != 0;
  const auto kind = fogLayer ? planet_ring_layer::kFogLayer
                             : (miniature ? planet_ring_layer::kMiniatureRing : planet_ring_layer::kRingPlane);
  const oStringA name = planet_ring_layer::RingTypeMaterialName(ring.ringType, kind);
  RingMaterialTechnique technique;
  const RenderItem* item = RingPassItem(draw.items, pass);
  if (!Technique(name.Text(), pass, &technique) || item == nullptr || (technique.passMask & filter) == 0) return;
  if (draw.geometry == nullptr || context == nullptr || context->DeviceContext() == nullptr) return;
  BindItem(*item, pass, context);
  oMatrix44 world;
  if (!planet_ring_layer::RingPlaneMatrix(camera, draw.half->frame, miniature, &world)) return;
  o3dDeviceContext* dc = context->DeviceContext();
  if (depthStencil_ != nullptr && dc->GetDepthStencilState() != depthStencil_) dc->SetDepthStencilState(depthStencil_);
  // The state is set only when it differs, but the reference is set for every draw, as the state's
  // description does not hold it.
  dc->SetDepthStencilVariant(kStencilReference);
  DrawMesh(*draw.geometry, world, technique.instance, context);
}

// Answers whether the caller must put the ring's shape constants back, not whether a cell was
// drawn. The path that overwrites them returns true; the early true answers only cause a needless
// rewrite. False means the plane or cell material is missing, or there is no item for the pass.
bool PlanetRingRenderer::DrawDistantCell(const RingDistantCell& cell, const RingHalfDraw& draw, uint32_t pass,
                                         bool nearModel, RenderContext* context, uint32_t filter) {
  const RingInstance& ring = *draw.half->Ring();
  const oStringA planeName = planet_ring_layer::RingTypeMaterialName(ring.ringType, planet_ring_layer::kRingPlane);
  const oStringA cellName = planet_ring_layer::RingTypeMaterialName(ring.ringType, planet_ring_layer::kDistantCell);
  if (!HasMaterial(planeName.Text()) || !HasMaterial(cellName.Text())) return false;
  RingMaterialTechnique technique;
  if (!Technique(cellName.Text(), pass, &technique) || (technique.passMask & filter) == 0) return true;
  const BodyMeshRecord* model = nearModel ? cell.nearModel : cell.farModel;
  // The cell's own item with its own centre, else the half's.
  const RenderItem* own = RingPassItem(cell.items, pass);
  const RenderItem* item = own != nullptr ? own : RingPassItem(draw.items, pass);
  if (item == nullptr) return false;
  if (model == nullptr || context == nullptr || context->DeviceContext() == nullptr) return true;
  WriteRingVector(kRingCentre, own != nullptr ? cell.centre : draw.half->position);
  WriteRingVector(kStoredUpVector, cell.storedUp);
  WriteRingFloat(kInnerRadius, cell.innerRadius);
  WriteRingFloat(kOuterRadius, cell.outerRadius);
  WriteRingFloat(kIsRing, static_cast<float>(cell.isRing));
  BindItem(*item, pass, context);
  o3dDeviceContext* dc = context->DeviceContext();
  if (depthStencil_ != nullptr && dc->GetDepthStencilState() != depthStencil_) dc->SetDepthStencilState(depthStencil_);
  dc->SetDepthStencilVariant(kStencilReference);
  DrawMesh(*model, cell.transform, technique.instance, context);
  return true;
}

void PlanetRingRenderer::DrawDistantCells(const RingView& view, const RingHalfDraw& draw, uint32_t pass,
                                          std::vector<RingDistantCell>& cells, RenderContext* context,
                                          uint32_t filter) {
  oVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
  if (view.index < kViewCount) {
    storedUp_[view.index] = planet_ring_layer::ReorthogonaliseUp(storedUp_[view.index], view.camera, view.fallbackAxis);
    up = storedUp_[view.index];
  }
  const auto count = static_cast<uint32_t>(cells.size());
  bool drewCell = false;
  for (uint32_t i = 0; i < count; ++i) {
    RingDistantCell& cell = cells[i];
    if (cell.ring != draw.half->Ring()) continue;
    cell.storedUp = up;
    // The index and count are those of the whole list, cells of other rings included: with 25
    // cells, indices 0 to 2 are near whichever ring they belong to. The order of the list
    // therefore decides the model.
    const bool nearModel = planet_ring_layer::UsesNearModel(i, count);
    const float radius = nearModel ? cell.nearRadius : cell.farRadius;
    // A radius of 0 or less, or a view without a frustum, skips the culling test and the cell goes
    // on to be drawn.
    if (radius > 0.0f && view.frustum != nullptr && view.frustum->SphereVisible(cell.position, radius) < 0) continue;
    // The call stands left of the or, since the other way round the first true would stop later
    // cells from being drawn.
    drewCell = DrawDistantCell(cell, draw, pass, nearModel, context, filter) || drewCell;
  }
  // The ring plane that follows is drawn with the ring's own shape, not
  // the last cell's.
  if (drewCell) WriteRingShape(*draw.half);
}

void PlanetRingRenderer::DrawRocks(const RingRockBatch& batch, uint32_t pass, RenderContext* context, uint32_t filter) {
  if (batch.mesh == nullptr || batch.mesh->vertices == nullptr || context == nullptr) return;
  RingMaterialTechnique technique;
  if (!Technique(planet_ring_layer::RockBatchMaterial(batch.rockType), pass, &technique) ||
      (technique.passMask & filter) == 0)
    return;
  // Rocks are in world space already: an identity world, triangles without
  // indices.
  BodyMeshRecord triangles = *batch.mesh;
  // Cleared in a copy, so the batch's own mesh record keeps its indices.
  triangles.indices = nullptr;
  DrawMesh(triangles, oMatrix44::Identity(), technique.instance, context);
}

void PlanetRingRenderer::UpdateTextureSlots(RingDrawList& list) {
  for (RingTextureSlot& texture : list.textures) {
    // A slot without its texture yet is left for the frame that has it.
    if (texture.slot == nullptr || texture.texture == nullptr) continue;
    texture.slot->Assign(list.gpuFrame, list.gpuFrameValid);
    if (texture.slot->AllDone()) continue;
    // The slot is marked only after the generation, so it does not count as done before its mip
    // levels were requested.
    RingTexture::GenerateMipChain(Device(), texture.texture, texture.levels);
    texture.slot->MarkCurrentDone();
  }
}

// Short form for callers without cells or texture slots: it copies the rock batches into a
// temporary list. The index kViewCount lies past the stored up vectors, so no view's vector is
// touched.
void PlanetRingRenderer::DrawHalf(uint32_t kind, const oVector4& camera, const RingHalfDraw& draw,
                                  const std::vector<RingRockBatch>& rocks, RenderContext* context, uint32_t filter) {
  RingDrawList list;
  list.rocks = rocks;
  RingView view;
  view.index = kViewCount;
  view.camera = camera;
  DrawHalf(kind, view, draw, list, context, filter);
}

// kind both decides which half is drawn and indexes the items and material variants. A near half
// in pass 3 gets fog, cells, plane, fog and rocks; a far half in pass 0 gets fog, plane and fog; a
// miniature ring gets the plane alone.
void PlanetRingRenderer::DrawHalf(uint32_t kind, const RingView& view, const RingHalfDraw& draw, RingDrawList& list,
                                  RenderContext* context, uint32_t filter) {
  const oVector4& camera = view.camera;
  if (draw.half == nullptr || draw.half->Ring() == nullptr || !draw.ready) return;
  if (!planet_ring_layer::DrawsHalf(kind, draw.half->IsNear())) return;
  const RingInstance& ring = *draw.half->Ring();
  if (!planet_ring_layer::RingTypeDrawable(ring.ringType)) return;
  const bool miniature = ring.miniature != 0;
  WriteFloat(kGlobalAlpha, stellar_body::SphereAlpha(draw.half->sizeFade != 0, draw.apparentSize, draw.half->vector.x(),
                                                     kGlobalAlphaSizeFactor, kGlobalAlphaFadeFraction));
  EnsureDepthState();
  SetRingConstants(camera, *draw.half);
  // Fog under the ring, the ring, fog above it.
  WriteRingFloat(kFogTopSide, 0.0f);
  // The order counts: the stencil test turns later ring draws away from pixels an earlier one has
  // covered.
  if (!miniature) DrawRingPlane(camera, draw, kind, context, filter, true);
  UpdateTextureSlots(list);
  if (kind == 3 && !miniature && !list.cells.empty()) DrawDistantCells(view, draw, kind, list.cells, context, filter);
  DrawRingPlane(camera, draw, kind, context, filter, false);
  // The flag stays 0 through the cells and the plane, and switches only for the last fog draw.
  WriteRingFloat(kFogTopSide, 1.0f);
  if (!miniature) DrawRingPlane(camera, draw, kind, context, filter, true);
  if (kind == 3 && !miniature) {
    for (const RingRockBatch& batch : list.rocks) DrawRocks(batch, kind, context, filter);
  }
}
