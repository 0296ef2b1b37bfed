/*
 * Turns schematic items and panels into four-vertex quads and draws each with its own schematic's
 * effect. In both renderers BeginSubmission empties the quads, the add and submit calls fill them,
 * and PrepareItems and DrawLayer only read them, so several views and layers can draw the same
 * quads. Initialise has to make the vertex layouts first, or the draw skips the quads. Effects and
 * render objects are held as raw pointers, so they must outlive the quads and sets that name them.
 */
#include "game/radar/schematic_quad_renderers.h"

#include <algorithm>
#include <cstring>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

constexpr uint32_t kTriangleList = 4;

// The output index is 2 * row + column, bottom row first; the index tables rely on this order. For
// a centre of (1, 2) and half sizes of 0.5, vertex 0 is at (0.5, 1.5) and vertex 3 at (1.5, 2.5).
void Corners(const SchematicItem& item, float halfWidth, float halfHeight, float u0, float v0, float u1, float v1,
             SchematicQuadVertex out[4]) {
  const float x[2] = {item.centre[0] - halfWidth, item.centre[0] + halfWidth};
  const float y[2] = {item.centre[1] - halfHeight, item.centre[1] + halfHeight};
  const float u[2] = {u0, u1};
  const float v[2] = {v1, v0};  // the bottom row takes the rectangle's far edge
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      SchematicQuadVertex& vertex = out[2 * row + column];
      vertex.position[0] = x[column];
      vertex.position[1] = y[row];
      vertex.position[2] = item.centre[2];
      vertex.position[3] = 1.0f;
      vertex.texcoord[0] = u[column] * SchematicItemRenderer::kTexelScale;
      vertex.texcoord[1] = v[row] * SchematicItemRenderer::kTexelScale;
    }
  }
}

o3dVertexDeclaration* QuadLayout(o3dDevice* device) {
  const o3dVertexElement elements[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                       {o3dFormat_R32G32f_In32, "texcoord", 0}};
  // The stride is the struct's size, so the elements must stay in the struct's member order: 16
  // bytes of position, then 8 of texture coordinate.
  return device->GetVertexDeclaration(elements, 2, 1, sizeof(SchematicQuadVertex));
}

// One quad, once per pass of its schematic's effect.
void DrawQuad(o3dDeviceContext* device, o3dVertexDeclaration* layout, const SchematicQuadVertex vertices[4],
              const uint16_t indices[6], SchematicQuadEffect* schematic) {
  const uint32_t passes = schematic->PassCount();
  for (uint32_t pass = 0; pass < passes; ++pass) {
    // The vertices and indices are transient, so they are written again for every pass. A failed
    // lock gives up this quad's remaining passes, while a pass that does not apply only loses its
    // own draw.
    void* out = device->LockTransientVertices(0, layout, 4);
    if (out == nullptr) return;
    std::memcpy(out, vertices, 4 * sizeof(SchematicQuadVertex));
    device->UnlockTransientVertices(0);
    void* index = device->LockTransientIndices(o3dFormat_R16u_In16, 6);
    if (index == nullptr) return;
    std::memcpy(index, indices, 6 * sizeof(uint16_t));
    device->UnlockTransientIndices(6);
    if (schematic->ApplyPass(pass)) device->DrawIndexedPrimitive(kTriangleList, 2, 0, 4, 0, 0);
  }
}

}  // namespace

void SchematicPanelQuad(const SchematicItem& item, SchematicQuadVertex out[4]) {
  const float w = item.width;
  const float h = item.height;
  // The longer side spans the whole texture and the shorter a band around 0.5. Width 1 and height
  // 4 give half = 0.25, so u runs from 0.25 to 0.75. Equal sides give half = 1, so u runs from
  // -0.5 to 1.5.
  if (h >= w) {
    // Width and height may both be 0, which lands in this branch; the test avoids 0 / 0 and leaves
    // a quad without area.
    const float half = h != 0.0f ? w / h : 0.0f;
    Corners(item, w / 2.0f, h / 2.0f, 0.5f - half, 0.0f, 0.5f + half, 1.0f, out);
  } else {
    const float half = h / w;
    Corners(item, w / 2.0f, h / 2.0f, 0.0f, 0.5f - half, 1.0f, 0.5f + half, out);
  }
}

void SchematicIconQuad(const SchematicItem& item, SchematicQuadVertex out[4]) {
  // The size follows the item's scale and ignores its width and height: scale 2 gives a half size
  // of 0.07, a quad 0.14 wide.
  const float half = SchematicItemRenderer::kIconHalfSize * item.scale;
  Corners(item, half, half, 0.0f, 0.0f, SchematicItemRenderer::kIconCell, SchematicItemRenderer::kIconCell, out);
}

// Both tables split the quad along the edge between vertices 1 and 2 but wind the opposite way
// round. For the corner order of Corners, this one runs clockwise with x to the right and y up.
const uint16_t SchematicItemRenderer::kIndices[6] = {0, 2, 1, 1, 2, 3};
const uint16_t SchematicPanelRenderer::kIndices[6] = {0, 1, 2, 1, 3, 2};

SchematicItemRenderer::SchematicItemRenderer(oFragmentRenderManager* owner) : FragmentRenderer(owner) {}

SchematicItemRenderer::~SchematicItemRenderer() {
  for (o3dVertexDeclaration*& layout : layouts_) {
    if (layout != nullptr) layout->Release();
    layout = nullptr;
  }
}

void SchematicItemRenderer::BeginSubmission() {
  for (auto& list : lists_) list.clear();
}

bool SchematicItemRenderer::Initialise() {
  o3dDevice* device = manager != nullptr ? manager->Device() : nullptr;
  if (device == nullptr) return false;
  bool ready = true;
  for (o3dVertexDeclaration*& layout : layouts_) {
    // A layout already made is kept, so a repeated call retries only the missing ones. The loop
    // goes on after a failure, and DrawLayer can still draw the lists whose layout exists.
    if (layout == nullptr) layout = QuadLayout(device);
    ready = ready && layout != nullptr;
  }
  return ready;
}

uint32_t SchematicItemRenderer::PrepareItems(FragmentScene* scene, PassKind*) {
  uint32_t flags = 0;
  for (const auto& list : lists_) {
    for (const SchematicItem& item : list) {
      // The union covers what DrawLayer later tests against a layer's mask: items with flags 2 and
      // 4 report 6. `enabled_` is not looked at here; it stops only the drawing.
      if (item.schematic != nullptr && item.schematic->IsShownIn(scene)) flags |= item.schematic->RenderFlags();
    }
  }
  return flags;
}

void SchematicItemRenderer::DrawLayer(FragmentScene* scene, PassKind*, RenderLayer* layer, uint32_t,
                                      RenderContext* context) {
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  if (!enabled_ || device == nullptr || layer == nullptr) return;
  // Set once, ahead of the loop, for all quads of this call.
  context->quadDrawValues[0] = oVector4(1.0f, 1.0f, 1.0f, 0.0f);
  context->quadDrawValues[1] = oVector4::Zero();
  for (uint32_t kind = 0; kind < kLists; ++kind) {
    if (layouts_[kind] == nullptr) continue;
    for (const SchematicItem& item : lists_[kind]) {
      SchematicQuadEffect* schematic = item.schematic;
      if (schematic == nullptr || !schematic->IsShownIn(scene) || (schematic->RenderFlags() & layer->mask) == 0) {
        continue;
      }
      SchematicQuadVertex vertices[4];
      if (kind == kPanels) {
        SchematicPanelQuad(item, vertices);
      } else {
        SchematicIconQuad(item, vertices);
      }
      DrawQuad(device, layouts_[kind], vertices, kIndices, schematic);
    }
  }
}

SchematicPanelRenderer::SchematicPanelRenderer(oFragmentRenderManager* owner) : FragmentRenderer(owner) {}

SchematicPanelRenderer::~SchematicPanelRenderer() {
  sets_.clear();
  if (layout_ != nullptr) layout_->Release();
  layout_ = nullptr;
}

bool SchematicPanelRenderer::AddObject(const SchematicRenderObject* object) {
  // Visibility is judged now and again at each SubmitPanel. An object hidden later keeps its set,
  // but gets no new panels.
  if (object == nullptr || !IsSchematicObjectVisible(*object, slot)) return false;
  if (FindSet(object) != nullptr) return true;
  // Each set is allocated on its own, so a pointer from FindSet stays valid while `sets_` grows;
  // it ends with RemoveObject.
  auto set = std::make_unique<PanelSet>();
  set->object = object;
  sets_.push_back(std::move(set));
  return true;
}

// Has to run before the object is destroyed, since PrepareItems and DrawLayer read the object's
// scene through the set, even when the set holds no panels.
void SchematicPanelRenderer::RemoveObject(const SchematicRenderObject* object) {
  std::erase_if(sets_, [object](const auto& set) { return set->object == object; });
}

SchematicPanelRenderer::PanelSet* SchematicPanelRenderer::FindSet(const SchematicRenderObject* object) const {
  for (const auto& set : sets_) {
    if (set->object == object) return set.get();
  }
  return nullptr;
}

void SchematicPanelRenderer::SubmitPanel(const SchematicRenderObject* object, const SchematicPanel& panel) {
  if (object == nullptr || !IsSchematicObjectVisible(*object, slot)) return;
  // Submitting does not make a set: a panel for an object that AddObject has not taken is dropped
  // silently.
  if (PanelSet* set = FindSet(object)) set->panels.push_back(panel);
}

void SchematicPanelRenderer::BeginSubmission() {
  // Only the panels go; the sets stay, so an object is added once and not every frame.
  for (auto& set : sets_) set->panels.clear();
}

bool SchematicPanelRenderer::Initialise() {
  o3dDevice* device = manager != nullptr ? manager->Device() : nullptr;
  if (device == nullptr) return false;
  if (layout_ == nullptr) layout_ = QuadLayout(device);
  return layout_ != nullptr;
}

uint32_t SchematicPanelRenderer::PrepareItems(FragmentScene* scene, PassKind*) {
  uint32_t flags = 0;
  for (const auto& set : sets_) {
    // The scene is read from the object at the time of the call, so a change of view takes effect
    // without adding the object again.
    if (set->object->scene != scene) continue;
    for (const SchematicPanel& panel : set->panels) {
      if (panel.owner != nullptr && panel.owner->IsShownIn(scene)) flags |= panel.owner->RenderFlags();
    }
  }
  return flags;
}

void SchematicPanelRenderer::DrawLayer(FragmentScene* scene, PassKind*, RenderLayer* layer, uint32_t,
                                       RenderContext* context) {
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  if (!enabled_ || device == nullptr || layer == nullptr || layout_ == nullptr) return;
  for (const auto& set : sets_) {
    if (set->object->scene != scene) continue;
    for (const SchematicPanel& panel : set->panels) {
      SchematicQuadEffect* schematic = panel.owner;
      if (schematic == nullptr || !schematic->IsShownIn(scene) || (schematic->RenderFlags() & layer->mask) == 0) {
        continue;
      }
      SchematicQuadVertex vertices[4];
      for (int i = 0; i < 4; ++i) {
        // Only x, y and z are taken from the row; its fourth value is ignored and w is set to 1.
        std::memcpy(vertices[i].position, panel.corners[i], 3 * sizeof(float));
        vertices[i].position[3] = 1.0f;
        vertices[i].texcoord[0] = panel.texcoords[i][0] * SchematicItemRenderer::kTexelScale;
        vertices[i].texcoord[1] = panel.texcoords[i][1] * SchematicItemRenderer::kTexelScale;
      }
      // Comes after the skip tests, so an effect is readied only for a panel that is drawn in this
      // layer, and before its first pass is applied.
      schematic->Prepare();
      DrawQuad(device, layout_, vertices, kIndices, schematic);
    }
  }
  // Unbinds stream 0, so the quads' vertex buffer does not stay bound after this layer.
  device->SetStreamSource(0, nullptr, 0, nullptr);
}
