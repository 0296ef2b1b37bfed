/*
 * Draws a list of line segments from one vertex buffer with one material. The constructor makes
 * the buffer and the list over it, BeginView obtains the material instance, PrepareItems reports
 * which layer the lines belong to, and DrawLayer issues the draw for that layer. Until BeginView
 * has got an instance, the other two find nothing to do. A roster wrapper owns the renderer and
 * hands it out.
 */
#include "engine/graphics/motion_indicator_lines.h"

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

MotionIndicatorLinesRenderer::MotionIndicatorLinesRenderer(oFragmentRenderManager* owner,
                                                           const FragmentMaterialHandle& material,
                                                           ResourceObject* resources)
    : FragmentRenderer(owner),
      material_(material.Data() != nullptr ? material
                                           : FragmentMaterialHandle::FromName(kMaterialName, resources, true)) {
  o3dDevice* device = owner != nullptr ? owner->Device() : nullptr;
  if (device != nullptr) {
    const o3dVertexElement elements[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                         {o3dFormat_R32G32B32A32f_In32, "normal", 0}};
    layout_ = device->GetVertexDeclaration(elements, 2, 1, InstanceRecordList::kVertexBytes);
    if (layout_ != nullptr) buffer_ = device->CreateVertexBuffer(layout_, kVertexCapacity, 0);
    if (buffer_ != nullptr) charge_.Set(buffer_->GetGpuSize());
  }
  // Made even when there is no buffer, because PrepareItems and DrawLayer use the list without a
  // null check.
  lines_ = std::make_unique<InstanceRecordList>(buffer_);
}

MotionIndicatorLinesRenderer::~MotionIndicatorLinesRenderer() {
  // The list was built over the buffer, so it goes before the buffer is released.
  lines_.reset();
  if (layout_ != nullptr) layout_->Release();
  layout_ = nullptr;
  if (buffer_ != nullptr) buffer_->Release();
  buffer_ = nullptr;
  if (instance_ != nullptr) instance_->Release();
  instance_ = nullptr;
  charge_.Clear();
}

uint32_t MotionIndicatorLinesRenderer::PrepareItems(FragmentScene*, PassKind* passKind) {
  if (instance_ == nullptr || passKind == nullptr || lines_->DrawCount() == 0) return 0;
  // A pass kind the material has no variant for yields 0, the same answer as having no lines.
  MaterialVariant* variant = instance_->Variant(passKind->slot);
  return variant != nullptr && variant->layer != nullptr ? variant->layer->mask : 0;
}

void MotionIndicatorLinesRenderer::BeginView(FragmentScene*, PassKind*, o3dDevice*) {
  // The instance is made once and reused by later views; while the material has no data, each view
  // set-up tries again.
  if (instance_ == nullptr && manager != nullptr && material_.Data() != nullptr) {
    instance_ = manager->GetMaterialInstance(material_, nullptr, nullptr, 0, 0);
  }
}

void MotionIndicatorLinesRenderer::DrawLayer(FragmentScene*, PassKind* passKind, RenderLayer* layer, uint32_t,
                                             RenderContext* context) {
  const uint32_t lines = lines_->DrawCount();
  if (instance_ == nullptr || passKind == nullptr || context == nullptr || lines == 0 || buffer_ == nullptr) return;
  MaterialVariant* variant = instance_->Variant(passKind->slot);
  // The same variant gave PrepareItems its mask, so the lines are drawn only in the layer reported
  // there.
  if (variant == nullptr || variant->layer != layer || variant->instance == nullptr) return;
  if (!variant->instance->Apply()) return;
  // The identity replaces whatever world matrix an earlier draw left, so the vertex positions are
  // used as they are.
  context->SetWorldMatrix(oMatrix44::Identity());
  o3dDeviceContext* device = context->DeviceContext();
  if (device == nullptr) return;
  device->SetStreamSource(0, buffer_, 0, nullptr);
  device->DrawPrimitive(kLineList, lines, 0);
}

MotionLinesRosterRenderer::MotionLinesRosterRenderer(oFragmentRenderManager* manager, ResourceObject* resources)
    : renderer_(std::make_unique<MotionIndicatorLinesRenderer>(manager, FragmentMaterialHandle(), resources)) {}

RosterRenderer* MotionLinesRosterRenderer::Make(const RosterContext& context) {
  if (context.manager == nullptr) return nullptr;
  // The cast is unchecked, so the context must really hold a ResourceObject.
  return new MotionLinesRosterRenderer(context.manager, static_cast<ResourceObject*>(context.resourceContext));
}
