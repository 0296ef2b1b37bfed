#include "galaxy/bodyrender/celestial_body_renderer.h"

#include "engine/modelparts/material_binding_provider.h"
#include "galaxy/bodyrender/planet_atmosphere_renderer.h"

#include <algorithm>

#include "engine/renderer/frustum_planes.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/star_binder.h"
#include "galaxy/bodyrender/star_binder_maths.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_startup.h"

namespace {

template <class T>
void AppendOnce(std::vector<T*>* list, T* item) {
  if (std::find(list->begin(), list->end(), item) == list->end()) list->push_back(item);
}

bool Visible(const FrustumPlanes* planes, oVector4 centre, float radius) {
  return planes == nullptr || planes->SphereVisible(centre, radius) != -1;
}

}  // namespace

CelestialBodyRenderer::CelestialBodyRenderer() = default;
CelestialBodyRenderer::~CelestialBodyRenderer() {
  // The renderer goes with the pipeline, while the device still exists;
  // the planets' records may stay a while longer with their visuals. The
  // cloud resources this renderer gave them are made on the device, so they
  // go now: released later, they would be released into a device that is
  // gone.
  o3dDeviceContext* context = o3dDeviceContext::Current();
  for (AtmosphereInstance* record : bodyItems_) record->ReleaseResources(context);
  bodyItems_.clear();
  // The atmosphere binder gives its bindings back to the material system,
  // which may be the renderer's own.
  atmosphereBinder_.reset();
}

bool CelestialBodyRenderer::Initialise(o3dDevice* device, o3dxEffect* globals) {
  // A pipeline without a device draws nothing: there is no binder to wait
  // for.
  if (device == nullptr && starBinder_ == nullptr) return true;
  if (device != nullptr) device_ = device;
  if (starBinder_ == nullptr) {
    starBinder_ = std::make_unique<StarBinder>(device, globals);
    starBinder_->SetDefaultTexture(defaultTexture_);
  }
  if (starBinder_ == nullptr || !(starBinder_->EdgeRingReady() || starBinder_->CreateEdgeRing())) return false;
  // The atmosphere layer once the star binder is whole.
  if (atmosphereBinder_ == nullptr) {
    // Without a material system of the owner's the renderer keeps its own.
    if (materials_ == nullptr) {
      ownMaterials_ = std::make_unique<MaterialBindingProvider>();
      materials_ = ownMaterials_.get();
    }
    // Materials are named in the start-up's core resources unless told.
    if (materialResource_ == nullptr) materialResource_ = GetCoreResourceNode();
    atmosphereBinder_ = std::make_unique<PlanetAtmosphereRenderer>(device, globals, materials_, materialResource_);
    atmosphereBinder_->SetWanted(true, true);
    atmosphereBinder_->SetDefaultTexture(defaultTexture_);
  }
  return true;
}

BodyNodeBinder* CelestialBodyRenderer::StarNodeBinder() const { return starBinder_.get(); }

void CelestialBodyRenderer::SetViewCamera(const oMatrix44& matrix, float fieldOfViewDegrees) {
  viewCamera_ = matrix;
  viewFieldOfView_ = fieldOfViewDegrees;
}

CelestialBodyRenderer::ViewRecord* CelestialBodyRenderer::CreateViewRecord(const void* view) {
  if (ViewRecord* record = FindViewRecord(view)) return record;
  auto record = std::make_unique<ViewRecord>();
  record->view = view;
  views_.push_back(std::move(record));
  return views_.back().get();
}

void CelestialBodyRenderer::DestroyViewRecord(const void* view) {
  views_.erase(std::remove_if(views_.begin(), views_.end(), [view](const auto& r) { return r->view == view; }),
               views_.end());
}

CelestialBodyRenderer::ViewRecord* CelestialBodyRenderer::FindViewRecord(const void* view) const {
  for (const auto& record : views_) {
    if (record->view == view) return record.get();
  }
  return nullptr;
}

void CelestialBodyRenderer::SubmitNode(const void* view, BodyGroupNode* node) {
  ViewRecord* record = FindViewRecord(view);
  if (record != nullptr && node != nullptr) AppendOnce(&record->nodes, node);
}

bool CelestialBodyRenderer::SubmitDistantRing(const void* view, const DistantRingRequest& request) {
  ViewRecord* record = FindViewRecord(view);
  if (record == nullptr || !::SubmitDistantRing(&record->rings, request)) return false;
  record->ringsOrdered = false;
  return true;
}

void CelestialBodyRenderer::ResetFrame() {
  for (const auto& record : views_) {
    record->nodes.clear();
    record->records.clear();
    record->rings.clear();
    record->ringsOrdered = true;
  }
  ++frameStamp_;
}

uint32_t CelestialBodyRenderer::PassMask(const void* view, oVector4 camera) {
  ViewRecord* record = FindViewRecord(view);
  if (record == nullptr) return 0;
  uint32_t mask = 0;
  for (const BodyGroupNode* node : record->nodes) {
    if (node->binder != nullptr) mask |= node->binder->PassMask(*node);
  }
  if (!record->ringsOrdered) {
    NearestFirstOrder(camera, &record->rings);
    record->ringsOrdered = true;
  }
  return mask;
}

void CelestialBodyRenderer::Render(const void* view, uint32_t passFilter, oVector4 camera, const FrustumPlanes* planes,
                                   o3dxEffect* globals, RenderContext* context) {
  if (effectLevelDirty_) ApplyEffectLevel(globals);
  ViewRecord* record = FindViewRecord(view);
  if (record == nullptr) return;
  // Each view rendered takes its own stamp: a root counts as submitted, and
  // a node as drawn, only within this view.
  const uint32_t stamp = ++renderStamp_;
  std::vector<BodyGroupNode*> drawn;
  drawn.reserve(record->nodes.size());
  for (BodyGroupNode* node : record->nodes) {
    node->frameStamp = stamp;
    if (node->binder != nullptr && (node->binder->PassMask(*node) & passFilter) != 0) drawn.push_back(node);
  }
  const std::vector<BodyGroupNode*> ordered = OrderFarToNear(drawn, camera, stamp);
  std::vector<BodyNodeBinder*> binders;
  // The atmosphere binder's materials are made once, with the first
  // context it is drawn with.
  if (context != nullptr && atmosphereBinder_ != nullptr && !atmosphereMaterialsMade_) {
    atmosphereBinder_->CreateMaterials(context);
    atmosphereMaterialsMade_ = true;
  }
  if (context != nullptr) {
    for (BodyGroupNode* node : record->nodes) {
      if (node->binder != nullptr) AppendOnce(&binders, node->binder);
    }
    if (ringBinder_ != nullptr) AppendOnce(&binders, ringBinder_);
    BodyViewState state;
    state.camera = camera;
    state.cameraMatrix = viewCamera_;
    state.fieldOfViewDegrees = viewFieldOfView_;
    state.passFilter = passFilter;
    state.passKind = viewPassKind_;
    for (BodyNodeBinder* binder : binders) {
      binder->SetRenderContext(context);
      binder->SetViewState(state);
    }
  }
  for (BodyGroupNode* node : ordered) node->visible = Visible(planes, node->centre, node->radius) ? 1 : 0;
  DrawGroups(ordered, stamp, [camera](BodyGroupNode* node, uint32_t pass) {
    FaceCameraOrientation(node->centre, camera, &node->billboardUp);
    BodyNodeBinder* binder = node->binder;
    if (binder == nullptr || !binder->HasBodyParameters()) return;
    binder->WriteBodyParameters(node->centre, node->billboardUp, node->radius, node->miniature != 0 ? 1.0f : 0.0f);
    binder->Draw(*node, pass);
  });
  if (ringBinder_ != nullptr) {
    for (const DistantRingRequest& ring : record->rings) {
      if (ring.exclusion == nullptr && Visible(planes, ring.centre, ring.radius)) ringBinder_->DrawDistantRing(ring);
    }
  }
  for (BodyNodeBinder* binder : binders) binder->SetRenderContext(nullptr);
}

void CelestialBodyRenderer::SetBillboardLaw(const stellar_body::BillboardLaw& law) {
  if (starBinder_ != nullptr) starBinder_->SetBillboardLaw(law);
}

void CelestialBodyRenderer::SetDefaultTexture(o3dTexture* texture) {
  defaultTexture_ = texture;
  if (starBinder_ != nullptr) starBinder_->SetDefaultTexture(texture);
  if (atmosphereBinder_ != nullptr) atmosphereBinder_->SetDefaultTexture(texture);
}

void CelestialBodyRenderer::SetPlanetEffectLevel(int32_t level) {
  effectLevel_ = level;
  effectLevelDirty_ = true;
}

void CelestialBodyRenderer::ApplyEffectLevel(o3dxEffect* globals) {
  // The parameter is looked up until it is found in the globals in use; a
  // missing one is asked for again only when the level is next dirty.
  if (globals != nullptr && (!effectLevelFound_ || effectLevelEffect_ != globals)) {
    effectLevelParam_ = globals->FindParameter(kEffectLevelName, true);
    effectLevelFound_ = effectLevelParam_ != nullptr;
    effectLevelEffect_ = globals;
  }
  if (globals != nullptr && effectLevelFound_) {
    globals->SetInt(static_cast<const o3dxEffectParam*>(effectLevelParam_), effectLevel_);
  }
  effectLevelDirty_ = false;
}

AtmosphereInstance* CelestialBodyRenderer::CreateAtmosphereInstance(const AtmosphereDescription& description) {
  AtmosphereInstance* instance = MakeAtmosphereInstance(description);
  if (instance == nullptr || device_ == nullptr || description.hasClouds == 0 || !(description.cloudRadius > 0.0f))
    return instance;
  // A clouded planet's three cloud textures, each with a sampled view of
  // the one cloud sampler: linear, wrapping round the planet, clamped at
  // the poles.
  o3dSamplerDesc desc{};
  desc.filterKind = 7;
  desc.addressU = 0;
  desc.addressV = 2;
  desc.addressW = 2;
  desc.maxLod = 15;
  o3dSamplerState* sampler = device_->GetSamplerState(desc, "AtmosphereClouds");
  AtmosphereCloudResources resources;
  o3dTexture* const textures[3] = {description.cloudDiffuse, description.cloudNormal, description.cloudHeight};
  for (uint32_t i = 0; i < 3; ++i) {
    resources.textures[i] = textures[i];
    resources.samplers[i] = sampler;
    if (textures[i] != nullptr && sampler != nullptr)
      resources.views[i] = device_->GetTextureBinding(textures[i], sampler);
  }
  instance->SetCloudResources(resources, nullptr);
  for (o3dTextureBindingObject* view : resources.views)
    if (view != nullptr) view->Release();
  if (sampler != nullptr) sampler->Release();
  return instance;
}

void CelestialBodyRenderer::RegisterBodyItem(AtmosphereInstance* record) {
  if (record != nullptr) AppendOnce(&bodyItems_, record);
}

void CelestialBodyRenderer::RemoveBodyItem(AtmosphereInstance* record) {
  bodyItems_.erase(std::remove(bodyItems_.begin(), bodyItems_.end(), record), bodyItems_.end());
  // A record going away leaves the views' lists and its group too.
  BodyGroupNode* node = record;
  for (const auto& view : views_) {
    view->records.erase(std::remove(view->records.begin(), view->records.end(), record), view->records.end());
    view->nodes.erase(std::remove(view->nodes.begin(), view->nodes.end(), node), view->nodes.end());
  }
  groups_.Remove(node);
}

void CelestialBodyRenderer::SubmitToView(const BodyRenderView& view, AtmosphereInstance* record) {
  ViewRecord* viewRecord = FindViewRecord(view.view);
  if (viewRecord == nullptr || record == nullptr) return;
  AppendOnce(&viewRecord->records, record);
  // The record is the planet's node as well: drawn far to near with the
  // other bodies by its binder (the atmosphere binder unless it has one).
  if (record->binder == nullptr) record->binder = atmosphereBinder_.get();
  AppendOnce(&viewRecord->nodes, static_cast<BodyGroupNode*>(record));
}
