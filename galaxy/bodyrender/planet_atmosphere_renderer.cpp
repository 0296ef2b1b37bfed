#include "galaxy/bodyrender/planet_atmosphere_renderer.h"

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/renderer/render_context.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/star_visual.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_state_desc.h"

PlanetAtmosphereRenderer::PlanetAtmosphereRenderer(o3dDevice* device, o3dxEffect* globals,
                                                   MaterialBindingProvider* materials, ResourceObject* resource)
    : StellarBodyBinder(device, globals), materials_(materials), resource_(resource), constants_(globals) {}

PlanetAtmosphereRenderer::~PlanetAtmosphereRenderer() {
  clouds_.Release(materials_);
  sky_.Release(materials_);
  if (depthStencil_ != nullptr) depthStencil_->Release();
}

void PlanetAtmosphereRenderer::CreateMaterials(const RenderContext* context) {
  if (skyWanted_) sky_.Create(kSkyMaterial, context, materials_, resource_);
  if (cloudsWanted_) clouds_.Create(kCloudMaterial, context, materials_, resource_);
}

void PlanetAtmosphereRenderer::RebindMaterials(const RenderContext* context) {
  clouds_.Rebind(context);
  sky_.Rebind(context);
}

bool PlanetAtmosphereRenderer::SkyEffect(StarPassInstance* out) const {
  TakeMaterialEffect(sky_.set != nullptr ? sky_.set->Entry(0) : nullptr, out);
  out->passMask = 1u << kShellPass;
  if (!out->Exists() || (out->passMask & view_.passFilter) == 0) return false;
  return out->passKind == view_.passKind || view_.passKind == BodyViewState::kAnyPassKind;
}

uint32_t PlanetAtmosphereRenderer::PassMask(const BodyGroupNode& node) const {
  const auto& instance = static_cast<const AtmosphereInstance&>(node);
  StarPassInstance sky;
  TakeMaterialEffect(sky_.set != nullptr ? sky_.set->Entry(0) : nullptr, &sky);
  return instance.hasAtmosphere != 0 && sky.Exists() ? 1u << kShellPass : 0u;
}

void PlanetAtmosphereRenderer::EnsureDepthState() {
  if (depthStencil_ == nullptr) depthStencil_ = ShellDepthState("PlanetAtmosphere");
}

void PlanetAtmosphereRenderer::Draw(BodyGroupNode& node, uint32_t pass) {
  EnsureDepthState();
  auto& instance = static_cast<AtmosphereInstance&>(node);
  if (instance.visible == 0 || instance.ready == 0 || instance.enabled == 0) return;
  const oVector4 billboard = ComputeBillboardSize(view_.cameraMatrix, view_.fieldOfViewDegrees, instance);
  SetSphereAlpha(instance, billboard.x(), kSphereAlphaScale, kSphereAlphaBand);
  if (pass == kShellPass) DrawSky(instance);
}

bool PlanetAtmosphereRenderer::DrawSky(AtmosphereInstance& instance) {
  StarPassInstance sky;
  if (!skyEnabled || instance.hasAtmosphere == 0 || !SkyEffect(&sky)) return false;
  RenderContext* context = DrawContext();
  if (context == nullptr || context->DeviceContext() == nullptr || !Sphere().Exists()) return false;
  // Without a primary light only the frame, radii and camera are written.
  constants_.Write(instance, view_.camera, nullptr);
  o3dDeviceContext* dc = context->DeviceContext();
  if (depthStencil_ != nullptr) dc->SetDepthStencilState(depthStencil_);
  dc->SetDepthStencilVariant(kStencilReference);
  // The unit sphere scaled to the outer radius and the squash.
  const float r = instance.outerRadius;
  oMatrix44 world = instance.frame;
  const float scales[3] = {r * instance.squashScale.x(), r * instance.squashScale.y(), r * instance.squashScale.z()};
  for (int i = 0; i < 3; ++i) {
    const oVector4& row = world.rows[i];
    world.rows[i] = oVector4(row.x() * scales[i], row.y() * scales[i], row.z() * scales[i], 0.0f);
  }
  context->SetInstancingMode(0);
  DrawMesh(Sphere(), world, sky.instance, context);
  return true;
}
