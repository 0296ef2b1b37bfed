#include "engine/graphics/quad_copy_node.h"

#include <cstring>

#include "engine/graphics/quad_placement.h"
#include "engine/graphics/screen_quads.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "engine/renderer/render_view.h"
#include "engine/renderer/shader_globals.h"
#include "engine/ui/ui_layer_drawer.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"

const uint16_t QuadCopyNode::kQuadIndices[6] = {0, 1, 3, 1, 2, 3};

QuadCopyNode::QuadCopyNode(RenderPipeline* owner, int32_t eye) : RenderNode(owner), eye_(eye) {}

QuadCopyNode::~QuadCopyNode() { ReleaseResources(); }

SubscriberHub& QuadCopyNode::GuiPassHub() {
  static SubscriberHub hub;
  return hub;
}

void QuadCopyNode::Bind(RenderView* view, const VirtualScreenCameraSource* cameraSource) {
  ReleaseResources();
  view_ = view;
  cameraSource_ = cameraSource;
}

void QuadCopyNode::Render(oFragmentPipelineThreadManager*) {
  o3dSurface* colour = nullptr;
  o3dSurface* depth = nullptr;
  if (RenderPass* runner = pipeline != nullptr ? pipeline->Runner() : nullptr) {
    colour = runner->BeginAndGetTarget(this, &depth);
  }
  RenderVirtualScreen(colour);
  if (o3dDeviceContext* context = o3dDeviceContext::Current(); context != nullptr && !GuiPassHub().IsIdle()) {
    GuiPassHub().Run(context);
  }
  if (skip) return;
  const float x = eye_ == 1 ? -xOffset : xOffset;
  DrawUiLayer(colour, depth, nullptr, kLayer, nullptr, x, 0.0f, nullptr);
}

void QuadCopyNode::RenderVirtualScreen(o3dSurface* destination) {
  if (hub_.IsEmpty()) {
    ReleaseResources();
    return;
  }
  o3dDeviceContext* context = o3dDeviceContext::Current();
  PrepareResources(destination != nullptr ? destination->Format() : 0);
  ClearTarget(context);
  if (!hub_.IsIdle()) hub_.Run(this);
  DrawQuad(context, destination);
}

void QuadCopyNode::PrepareResources(uint32_t format) {
  if (cameraSource_ == nullptr || texture_ != nullptr || format == 0) return;
  o3dDevice* device = pipeline != nullptr ? pipeline->Device() : nullptr;
  if (device == nullptr) return;
  texture_ = device->CreateTexture(format, kScreenWidth, kScreenHeight, 1, kScreenTextureFlags);
  if (texture_ == nullptr) return;
  surface_ = texture_->GetSurface(0, 0);
  charge_.SetPerFormat(format, uint64_t{kScreenWidth} * kScreenHeight);
  oFragmentRenderManager* manager = pipeline->Manager();
  const o3dxBuiltinImage* image = o3dxFindBuiltinImage(kQuadEffect);
  if (image != nullptr && manager != nullptr && manager->shaderGlobals != nullptr) {
    effect_ = manager->shaderGlobals->GetBuiltInEffect(image->bytes, image->size);
  }
  if (effect_ != nullptr) {
    sourceParam_ = effect_->FindParameter("pSrcTexture0", true);
    scaleParam_ = effect_->FindParameter("pQuadScale", true);
    placementParam_ = effect_->FindParameter("pQuadWorldViewProj", true);
  }
  const o3dVertexElement elements[2] = {{o3dFormat_R32G32B32f_In32, "POSITION", 0},
                                        {o3dFormat_R32G32f_In32, "TEXCOORD", 0}};
  layout_ = device->GetVertexDeclaration(elements, 2, 1, sizeof(UnitQuadVertex));
}

void QuadCopyNode::ReleaseResources() {
  if (surface_ != nullptr) surface_->Release();
  surface_ = nullptr;
  if (texture_ != nullptr) texture_->Release();
  texture_ = nullptr;
  charge_.Clear();
  if (effect_ != nullptr) effect_->Release();
  effect_ = nullptr;
  sourceParam_ = scaleParam_ = placementParam_ = nullptr;
  if (layout_ != nullptr) layout_->Release();
  layout_ = nullptr;
}

void QuadCopyNode::ClearTarget(o3dDeviceContext* context) {
  if (texture_ == nullptr || context == nullptr) return;
  context->SetRenderTarget(0, surface_);
  context->SetDepthStencil(nullptr);
  context->Clear(255, 0xFF000000u, 1.0f, 0);
}

void QuadCopyNode::DrawQuad(o3dDeviceContext* context, o3dSurface* destination) {
  if (texture_ == nullptr || context == nullptr) return;
  context->SetRenderTarget(0, destination);
  if (placementMode == kNoQuad || effect_ == nullptr || layout_ == nullptr) return;
  void* vertices = context->LockTransientVertices(0, layout_, 4);
  if (vertices == nullptr) return;
  std::memcpy(vertices, kUnitQuadVertices, sizeof(kUnitQuadVertices));
  context->UnlockTransientVertices(0);
  void* indices = context->LockTransientIndices(o3dFormat_R16u_In16, 6);
  if (indices == nullptr) return;
  std::memcpy(indices, kQuadIndices, sizeof(kQuadIndices));
  context->UnlockTransientIndices(6);
  oMatrix44 rows;
  const float size = placementMode == kViewPlacement ? FrameFromBoundView(&rows) : FrameFromCameraSource(&rows);
  effect_values::WriteTexture(effect_, sourceParam_, texture_);
  float scale[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  QuadPlacementScale(texture_->Width(), texture_->Height(), size, scale);
  effect_values::WriteVectors(effect_, scaleParam_, scale);
  float placement[16];
  for (int i = 0; i < 3; ++i) rows.rows[i].Store(placement + 4 * i);
  rows.translation.Store(placement + 12);
  effect_values::WriteMatrix4x4(effect_, placementParam_, placement);
  if (effect_->Apply()) context->DrawIndexedPrimitive(kQuadTriangleList, 2, 0, 4, 0, 0);
}

float QuadCopyNode::FrameFromBoundView(oMatrix44* out) const {
  RenderCamera* camera = view_ != nullptr && view_->scene != nullptr ? view_->scene->mainCamera : nullptr;
  oMatrix44 viewMatrix = oMatrix44::Identity();
  if (camera != nullptr) {
    if ((camera->dirty & RenderCamera::kDirtyViewProjection) != 0) camera->UpdateViewProjection();
    viewMatrix = camera->view;
  }
  QuadPlacementRows(viewMatrix, kViewPlacementDistance, out);
  return kViewPlacementSize;
}

float QuadCopyNode::FrameFromCameraSource(oMatrix44* out) const {
  // The display's eye camera for a layer of unscaled units at the
  // placement distance.
  oMatrix44 camera = oMatrix44::Identity();
  if (cameraSource_ != nullptr) {
    cameraSource_->GetLayerCamera(eye_ != 0, 1.0f, 1.0f, kCameraPlacementDistance, &camera);
  }
  QuadPlacementRows(camera, kCameraPlacementDistance, out);
  return kCameraPlacementSize;
}
