/*
 * Keeps the registered markers, shapes the requested ones for each scene and draws them in one
 * layer. Markers and renderer point at each other without ownership, so registration and removal
 * must update both sides. Each view record owns its shapes, while its queue holds bare pointers to
 * them. Draw requests belong after BeginSubmission, which would otherwise drop them; PrepareItems
 * then computes the shapes and DrawLayer only copies the results into transient buffers.
 */
#include "game/radar/target_marker_renderer.h"

#include <algorithm>
#include <cstring>

#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

// Same order as the Constant enum, because each name's index is also its slot in
// Effect::constants.
const char* const kMarkerConstantNames[TargetMarkerRenderer::kConstantCount] = {
    "c_viewProjectionMatrix", "c_cameraPosition",       "c_cameraForward", "c_cameraUp",
    "c_cameraRight",          "c_globalLuminanceScale",
};
const char* const kMarkerTechniques[] = {"SolidPass"};
const uint16_t kOutlineIndices[TargetMarkerShape::kOutlinePoints] = {0, 1, 2, 3, 4, 5};

// Writes a single colour element to stream 1; the positions go to stream 0.
void WriteColour(o3dDeviceContext* device, o3dVertexDeclaration* layout, const float colour[3]) {
  void* out = device->LockTransientVertices(1, layout, 1);
  if (out == nullptr) return;
  std::memcpy(out, colour, 3 * sizeof(float));
  device->UnlockTransientVertices(1);
}

// False when no index space could be locked; DrawLayer then ends the loop it is in.
bool WriteIndices(o3dDeviceContext* device, const uint16_t* indices, uint32_t count) {
  void* out = device->LockTransientIndices(o3dFormat_R16u_In16, count);
  if (out == nullptr) return false;
  std::memcpy(out, indices, count * sizeof(uint16_t));
  device->UnlockTransientIndices(count);
  return true;
}

}  // namespace

// A null owner or the current one changes nothing. A move to another renderer leaves the old one
// first, and since Unregister sets the flag to 1, the flag is cleared last.
void TargetMarker::Register(TargetMarkerRenderer* owner) {
  if (owner == nullptr || renderer == owner) return;
  Unregister();
  renderer = owner;
  owner->AddMarker(this);
  unregistered = 0;
}

// Removal needs the renderer pointer, so it is cleared afterwards. A second call returns at once,
// which lets the destructor call this for a marker that was already removed.
void TargetMarker::Unregister() {
  if (renderer == nullptr) return;
  renderer->RemoveMarker(this);
  renderer = nullptr;
  unregistered = 1;
}

TargetMarkerRenderer::TargetMarkerRenderer(oFragmentRenderManager* owner, RenderLayer* layer, o3dxEffect* litEffect,
                                           o3dxEffect* flatEffect)
    : FragmentRenderer(owner), layer_(layer) {
  TakeEffect(&lit_, litEffect, kLitEffectName);
  TakeEffect(&flat_, flatEffect, kFlatEffectName);
}

// Fills an entry either from the built-in effect or from one the caller passes in. The caller's
// effect gets a reference of its own, because the destructor releases both entries alike, wherever
// they came from. Constants and technique are looked up once here, so drawing needs no search by
// name.
void TargetMarkerRenderer::TakeEffect(Effect* entry, o3dxEffect* given, const char* name) {
  if (given == nullptr) {
    entry->effect = LoadBuiltinEffect(DrawToolsOf(manager).effects, name, kMarkerConstantNames, kConstantCount,
                                      entry->constants, kMarkerTechniques, 1, &entry->technique);
    return;
  }
  given->AddRef();
  entry->effect = given;
  for (uint32_t i = 0; i < kConstantCount; ++i) {
    entry->constants[i] = given->FindParameter(kMarkerConstantNames[i], false);
  }
  entry->technique = given->FindTechnique(kMarkerTechniques[0]);
}

// Each Unregister erases its marker from markers_, which is what ends the loop. It also clears the
// marker's renderer pointer, so a marker that outlives the renderer does not call back into it.
TargetMarkerRenderer::~TargetMarkerRenderer() {
  while (!markers_.empty()) markers_.back()->Unregister();
  views_.clear();
  for (o3dVertexDeclaration* layout : {litVertices_, litColour_, flatVertices_, flatColour_}) {
    if (layout != nullptr) layout->Release();
  }
  ReleaseBuiltinEffect(lit_.effect, lit_.constants, kConstantCount);
  ReleaseBuiltinEffect(flat_.effect, flat_.constants, kConstantCount);
}

// Existing views get a shape for the new marker here; views made later get theirs in
// ViewRecordFor.
void TargetMarkerRenderer::AddMarker(TargetMarker* marker) {
  markers_.push_back(marker);
  for (auto& view : views_) view->shapes.emplace(marker, std::make_unique<TargetMarkerShape>());
}

void TargetMarkerRenderer::RemoveMarker(const TargetMarker* marker) {
  auto at = std::find(markers_.begin(), markers_.end(), marker);
  if (at != markers_.end()) markers_.erase(at);
  for (auto& view : views_) {
    // Queue entries point at the shape that the next statement destroys, so they must go too, even
    // in the middle of a frame.
    std::erase_if(view->queue, [marker](const auto& queued) { return queued.first == marker; });
    view->shapes.erase(marker);
  }
}

TargetMarkerViewRecord* TargetMarkerRenderer::FindViewRecord(const FragmentScene* scene) const {
  for (const auto& view : views_) {
    if (view->scene == scene) return view.get();
  }
  return nullptr;
}

// Records are held by unique_ptr, so pointers to them stay valid when views_ grows.
TargetMarkerViewRecord* TargetMarkerRenderer::ViewRecordFor(FragmentScene* scene) {
  if (TargetMarkerViewRecord* found = FindViewRecord(scene)) return found;
  auto view = std::make_unique<TargetMarkerViewRecord>();
  view->scene = scene;
  for (TargetMarker* marker : markers_) view->shapes.emplace(marker, std::make_unique<TargetMarkerShape>());
  views_.push_back(std::move(view));
  return views_.back().get();
}

void TargetMarkerRenderer::RequestDraw(const SchematicRenderObject* object, const TargetMarker* marker) {
  if (object == nullptr || marker == nullptr || marker->renderer != this) return;
  if (!IsSchematicObjectVisible(*object, slot)) return;
  TargetMarkerViewRecord* view = ViewRecordFor(object->scene);
  // The lookup inserts an empty entry when the marker has none, and the next line fills it. The
  // queue can keep the bare shape pointer because the map owns the shape on the heap.
  std::unique_ptr<TargetMarkerShape>& shape = view->shapes[marker];
  if (shape == nullptr) shape = std::make_unique<TargetMarkerShape>();
  view->queue.emplace_back(marker, shape.get());
}

void TargetMarkerRenderer::BeginSubmission() {
  // Only the queues are emptied; the records and their shapes are kept for reuse.
  for (auto& view : views_) view->queue.clear();
}

// Can be called again: a layout that exists is kept and only missing ones are requested. The
// strides follow from the elements: 4 + 4 + 3 floats make 44 bytes for a lit vertex, 4 + 3 make 28
// for an outline vertex, and a colour takes 12.
bool TargetMarkerRenderer::Initialise() {
  o3dDevice* device = manager != nullptr ? manager->Device() : nullptr;
  if (device == nullptr) return false;
  if (litVertices_ == nullptr) {
    const o3dVertexElement elements[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                         {o3dFormat_R32G32B32A32f_In32, "texcoord", 0},
                                         {o3dFormat_R32G32B32f_In32, "texcoord", 1}};
    litVertices_ = device->GetVertexDeclaration(elements, 3, 1, kLitVertexFloats * 4);
  }
  if (flatVertices_ == nullptr) {
    const o3dVertexElement elements[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                         {o3dFormat_R32G32B32f_In32, "texcoord", 1}};
    flatVertices_ = device->GetVertexDeclaration(elements, 2, 1, kFlatVertexFloats * 4);
  }
  const o3dVertexElement colour[] = {{o3dFormat_R32G32B32f_In32, "color", 0}};
  if (litColour_ == nullptr) litColour_ = device->GetVertexDeclaration(colour, 1, 2, 12);
  if (flatColour_ == nullptr) flatColour_ = device->GetVertexDeclaration(colour, 1, 2, 12);
  return litVertices_ != nullptr && flatVertices_ != nullptr && litColour_ != nullptr && flatColour_ != nullptr;
}

uint32_t TargetMarkerRenderer::PrepareItems(FragmentScene* scene, PassKind*) {
  TargetMarkerViewRecord* view = FindViewRecord(scene);
  if (view == nullptr || view->queue.empty() || scene == nullptr || scene->mainCamera == nullptr) return 0;
  const oVector4 eye = scene->mainCamera->transform.translation;
  // Frame, size and colour are read from the marker now, not when the draw was requested, so the
  // marker must stay registered and hold its final values by this point.
  for (auto& [marker, shape] : view->queue) {
    UpdateTargetMarkerShape(shape, marker->frame, marker->targetSize, marker->colour, eye, outlineWidth_);
  }
  return layer_ != nullptr ? layer_->mask : 0;
}

// Writes the camera and luminance constants, then applies the technique. False means the caller
// must skip the draw: the effect or its technique is missing, or Apply failed.
bool TargetMarkerRenderer::SetCamera(const Effect& effect, FragmentScene* scene) {
  if (effect.effect == nullptr || effect.technique < 0) return false;
  RenderCamera* camera = scene != nullptr ? scene->mainCamera : nullptr;
  if (camera != nullptr) {
    float rows[16];
    const oMatrix44& viewProjection = camera->GetViewProjection();
    for (int r = 0; r < 4; ++r) viewProjection.Row(r).Store(rows + 4 * r);
    // 64 bytes is the full matrix, 16 floats of 4 bytes.
    if (effect_values::FitsValue(effect.constants[kViewProjection], 64)) {
      effect.effect->SetMatrix4x4(effect.constants[kViewProjection], rows);
    }
    // Listed in the order of the transform's rows 0 to 3, which differs from the enum's order.
    const Constant vectors[4] = {kCameraRight, kCameraUp, kCameraForward, kCameraPosition};
    for (int r = 0; r < 4; ++r) {
      float v[4];
      camera->transform.Row(r).Store(v);
      effect_values::WriteVectors(effect.effect, effect.constants[vectors[r]], v);
    }
  }
  effect_values::WriteFloat(effect.effect, effect.constants[kLuminanceScale], luminanceScale_);
  effect.effect->SetTechnique(effect.technique);
  return effect.effect->Apply();
}

void TargetMarkerRenderer::DrawLayer(FragmentScene* scene, PassKind*, RenderLayer* layer, uint32_t,
                                     RenderContext* context) {
  TargetMarkerViewRecord* view = FindViewRecord(scene);
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  if (layer != layer_ || view == nullptr || view->queue.empty() || device == nullptr || litVertices_ == nullptr) {
    return;
  }
  // All prisms are drawn before any outline. A failed lock ends this loop for the remaining
  // markers, but the outline loop still runs.
  for (const auto& [marker, shape] : view->queue) {
    auto* out = static_cast<float*>(device->LockTransientVertices(0, litVertices_, TargetMarkerShape::kVertices));
    if (out == nullptr) break;
    for (uint32_t i = 0; i < TargetMarkerShape::kVertices; ++i) {
      // Floats 0 to 3 are the position with w 1, 4 to 7 attribute A and 8 to 10 attribute B,
      // matching the lit layout of Initialise.
      float* v = out + i * kLitVertexFloats;
      shape->positions[i].Store(v);
      v[3] = 1.0f;
      TargetMarkerShape::AttributeA(i, v + 4);
      TargetMarkerShape::AttributeB(i, v + 8);
    }
    device->UnlockTransientVertices(0);
    if (!WriteIndices(device, TargetMarkerShape::kPrismIndices, TargetMarkerShape::kIndices)) break;
    WriteColour(device, litColour_, shape->litColour);
    if (SetCamera(lit_, scene)) {
      // 72 indices make 24 triangles, 8 for each prism.
      device->DrawIndexedPrimitive(kTriangleList, TargetMarkerShape::kIndices / 3, 0, TargetMarkerShape::kVertices, 0,
                                   0);
    }
  }
  for (const auto& [marker, shape] : view->queue) {
    auto* out = static_cast<float*>(device->LockTransientVertices(0, flatVertices_, TargetMarkerShape::kOutlinePoints));
    if (out == nullptr) break;
    for (uint32_t i = 0; i < TargetMarkerShape::kOutlinePoints; ++i) {
      // Floats 0 to 3 are the position and 4 to 6 attribute B; the flat layout has no attribute A.
      float* v = out + i * kFlatVertexFloats;
      shape->outline[i].Store(v);
      v[3] = 1.0f;
      TargetMarkerShape::AttributeB(i, v + 4);
    }
    device->UnlockTransientVertices(0);
    if (!WriteIndices(device, kOutlineIndices, TargetMarkerShape::kOutlinePoints)) break;
    WriteColour(device, flatColour_, shape->outlineColour);
    if (SetCamera(flat_, scene)) {
      device->DrawIndexedPrimitive(kTriangleList, TargetMarkerShape::kOutlinePoints / 3, 0,
                                   TargetMarkerShape::kOutlinePoints, 0, 0);
    }
  }
  // Unbinds both streams used above, so that later draws do not inherit the transient buffers.
  device->SetStreamSource(0, nullptr, 0, nullptr);
  device->SetStreamSource(1, nullptr, 0, nullptr);
}
