/*
 * Keeps a set of short-lived impacts and turns them into instanced quads. An impact has one owning
 * list at a time: it is created into a write buffer, moved by UpdateObject into a drawn list, and
 * deleted by Update or the destructor, while the registered list and the object records only point
 * at it or use it as a key. Within a frame BeginSubmission must come before PrepareItems, because
 * UpdateView appends to the draw lists, and DrawRecord afterwards uploads whatever those lists
 * point to. The draw relies on Initialise having made the layouts and common vertices, and binds
 * nothing until they exist.
 */
#include "game/radar/schematic_impact_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

// The order must follow the Constant enum, since constants_[i] is looked up from name i and later
// read by enum value.
const char* const kImpactConstantNames[SchematicImpactView::kConstantCount] = {
    "c_viewProjectionMatrix", "c_cameraPosition",       "c_cameraForward", "c_cameraUp",
    "c_cameraRight",          "c_globalLuminanceScale",
};
const char* const kImpactTechniques[] = {"SolidPass"};
constexpr float kByteToUnit = 0.003921569f;

// Erases the first match only and keeps the order of the rest; an item that is not in the list
// leaves it unchanged.
template <class List, class Item>
void EraseOne(List& list, const Item* item) {
  auto at = std::find(list.begin(), list.end(), item);
  if (at != list.end()) list.erase(at);
}

// A constant the effect has (a missing one is left alone).
void SetConstant(o3dxEffect* effect, const o3dxEffectParam* param, const void* bytes, uint32_t count) {
  if (param != nullptr) effect->SetBytes(param, bytes, count);
}

// Drops the fourth lane, so impacts hold plain three-float vectors.
void Store3(float* out, const oVector4& v) {
  out[0] = v.Lane(0);
  out[1] = v.Lane(1);
  out[2] = v.Lane(2);
}

}  // namespace

// Each row is the four floats of texcoord 0 followed by the two of texcoord 1, copied to the GPU
// as raw bytes, so the row must keep matching the vertex layout built in CreateGpuResources. The
// corners go round the quad in order: (-1, -1) has texture coordinates (0, 0), and (1, 1) has (1,
// 1).
const float SchematicImpactView::kCommonVertices[4][6] = {
    {-1.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    {1.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f},
    {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
    {-1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
};

// Clearing the whole object by bytes is valid because it holds nothing but floats; a member with a
// constructor of its own would break this. Entries 0, 5, 10 and 15 are the diagonal of the 4 × 4
// rows.
SchematicImpactInstance::SchematicImpactInstance() {
  std::memset(this, 0, sizeof(*this));
  rows[0] = rows[5] = rows[10] = rows[15] = 1.0f;
  first[1] = 0.5f;
  first[2] = 0.5f;
}

// Overwrites every field, so nothing from the constructor or an earlier frame survives. UpdateView
// repeats it each time, which is how a changed age or slot transform reaches the GPU.
void SchematicImpactInstance::Fill(const SchematicImpact& impact, const oMatrix44& slotTransform, float slotFloat) {
  for (int r = 0; r < 4; ++r) {
    const oVector4& row = slotTransform.Row(r);
    for (int c = 0; c < 4; ++c) rows[r * 4 + c] = row.Lane(c);
  }
  // The last matrix entry is forced to 1, whatever the slot's transform holds there.
  rows[15] = 1.0f;
  std::memcpy(first, impact.first, sizeof(first));
  size = impact.size;
  // Unpacks red, green and blue from the high byte down and scales 0-255 to 0-1: 0x00FF8000 gives
  // about (1, 0.502, 0). The top byte is ignored.
  colour[0] = static_cast<float>((impact.colour >> 16) & 0xFFu) * kByteToUnit;
  colour[1] = static_cast<float>((impact.colour >> 8) & 0xFFu) * kByteToUnit;
  colour[2] = static_cast<float>(impact.colour & 0xFFu) * kByteToUnit;
  age = impact.age;
  // A directional impact sends its direction twice, as stored in the first vector and normalised
  // in the second. The division needs a non-zero length, which AddDirectionalImpact provides by
  // storing a unit vector even for zero input.
  if (impact.kind == SchematicImpact::kDirectional) {
    const float x = impact.first[0], y = impact.first[1], z = impact.first[2];
    const float length = std::sqrt(x * x + y * y + z * z);
    second[0] = x / length;
    second[1] = y / length;
    second[2] = z / length;
    fourth = SchematicImpactView::kDirectionalFourth;
  } else {
    std::memcpy(second, impact.second, sizeof(second));
    fourth = slotFloat;
  }
}

SchematicImpactView::SchematicImpactView(oFragmentRenderManager* owner, RenderLayer* layer, o3dxEffect* effect)
    : FragmentRenderer(owner), layer_(layer) {
  if (effect != nullptr) {
    // The destructor hands either kind of effect to ReleaseBuiltinEffect, so an effect supplied by
    // the caller needs a reference of its own here.
    effect->AddRef();
    effect_ = effect;
    for (uint32_t i = 0; i < kConstantCount; ++i) constants_[i] = effect->FindParameter(kImpactConstantNames[i], false);
    technique_ = effect->FindTechnique(kImpactTechniques[0]);
  } else {
    effect_ = LoadBuiltinEffect(DrawToolsOf(owner).effects, kEffectName, kImpactConstantNames, kConstantCount,
                                constants_, kImpactTechniques, 1, &technique_);
  }
}

SchematicImpactView::~SchematicImpactView() {
  for (auto& record : records_) ReleaseRecord(record.get());
  records_.clear();
  // These are second pointers to impacts held by the buffers or drawn lists, so they are dropped
  // without a delete; the loops below free each impact once.
  registered_.clear();
  for (auto& buffer : buffers_) {
    for (auto& list : buffer) {
      for (SchematicImpact* impact : list) delete impact;
      list.clear();
    }
  }
  for (auto& list : drawn_) {
    for (SchematicImpact* impact : list) delete impact;
    list.clear();
  }
  if (vertices_ != nullptr) vertices_->Release();
  if (instanceLayout_ != nullptr) instanceLayout_->Release();
  if (vertexLayout_ != nullptr) vertexLayout_->Release();
  ReleaseBuiltinEffect(effect_, constants_, kConstantCount);
}

// The view keeps ownership of the returned impact, and the pointer is good only until Update
// expires it. The impact goes into the buffer UpdateObject is not reading, so it cannot be drawn
// before ToggleWriteBuffer has been called.
SchematicImpact* SchematicImpactView::NewImpact(uint32_t index) {
  if (index >= kSlots) return nullptr;
  auto* impact = new SchematicImpact();
  impact->owner = this;
  impact->slot = index;
  buffers_[writeSecond_ ? 1 : 0][index].push_back(impact);
  return impact;
}

SchematicImpact* SchematicImpactView::AddPointImpact(uint32_t index, const oVector4& position, const oVector4& offset,
                                                     uint32_t colour, float size) {
  SchematicImpact* impact = NewImpact(index);
  if (impact == nullptr) return nullptr;
  impact->kind = SchematicImpact::kPoint;
  Store3(impact->first, position);
  Store3(impact->second, offset);
  impact->colour = colour;
  impact->size = size;
  return impact;
}

SchematicImpact* SchematicImpactView::AddDirectionalImpact(uint32_t index, const oVector4& direction, uint32_t colour,
                                                           float size) {
  SchematicImpact* impact = NewImpact(index);
  if (impact == nullptr) return nullptr;
  impact->kind = SchematicImpact::kDirectional;
  float d[3];
  Store3(d, direction);
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero direction cannot be normalised, so it becomes (0, 0, 1); the other two components are
  // already zero. Otherwise (0, 3, 4), of length 5, is stored as (0, 0.6, 0.8).
  if (length == 0.0f) {
    impact->first[2] = 1.0f;
  } else {
    for (int i = 0; i < 3; ++i) impact->first[i] = d[i] / length;
  }
  impact->colour = colour;
  impact->size = size;
  return impact;
}

// Takes the impact out of the registered list and every object record but neither deletes it nor
// takes it out of its drawn list; Update does both after this call.
void SchematicImpactView::RemoveImpact(SchematicImpact* impact) {
  if (impact == nullptr) return;
  EraseOne(registered_, impact);
  for (auto& record : records_) {
    auto at = record->instances.find(impact);
    if (at == record->instances.end()) continue;
    // A drawn list must not keep the record it is about to lose.
    EraseOne(record->drawList, static_cast<const SchematicImpactInstance*>(at->second.get()));
    record->instances.erase(at);
  }
  impact->registration = 1;
  impact->expired = 0;
}

// Only drawn impacts age, so time spent waiting in a buffer does not count. The test is strict: an
// impact at exactly 5 seconds stays for another update.
void SchematicImpactView::Update(float frameTime) {
  for (auto& list : drawn_) {
    for (size_t i = 0; i < list.size();) {
      SchematicImpact* impact = list[i];
      impact->age += frameTime;
      if (impact->age > kLifetime) impact->expired = 1;
      if (impact->expired != 0) {
        // The records must let go first, because their maps are keyed by this pointer and their
        // draw lists may point at its instance.
        RemoveImpact(impact);
        delete impact;
        // The next impact slides into position i, so the index advances only when nothing was
        // erased.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
}

// Only stores the values; they reach the instance records at the next UpdateView.
void SchematicImpactView::SetSlot(uint32_t index, bool enabled, const oMatrix44& transform, float fourth) {
  if (index >= kSlots) return;
  slots_[index].enabled = enabled;
  slots_[index].transform = transform;
  slots_[index].fourth = fourth;
}

// True means the object has a record, new or old. A new record starts without instances, and
// UpdateView adds those of impacts that were already being drawn.
bool SchematicImpactView::AddObject(SchematicRenderObject* object) {
  if (object == nullptr || !IsSchematicObjectVisible(*object, slot)) return false;
  if (FindRecord(object) != nullptr) return true;
  auto record = std::make_unique<SchematicImpactViewRecord>();
  record->object = object;
  records_.push_back(std::move(record));
  return true;
}

// Frees only the GPU buffer; the instances belong to the record. Capacity goes to zero with it, so
// a later draw would make a new buffer instead of using the released one.
void SchematicImpactView::ReleaseRecord(SchematicImpactViewRecord* record) {
  if (record->instanceBuffer != nullptr) record->instanceBuffer->Release();
  record->instanceBuffer = nullptr;
  record->instanceCapacity = 0;
}

void SchematicImpactView::RemoveObject(const SchematicRenderObject* object) {
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if ((*it)->object != object) continue;
    ReleaseRecord(it->get());
    records_.erase(it);
    // The erase invalidated the iterator, and AddObject keeps at most one record per object, so
    // the search ends here.
    return;
  }
}

SchematicImpactViewRecord* SchematicImpactView::FindRecord(const SchematicRenderObject* object) const {
  for (const auto& record : records_) {
    if (record->object == object) return record.get();
  }
  return nullptr;
}

void SchematicImpactView::Register(SchematicImpact* impact) {
  registered_.push_back(impact);
  // Each record gets its own instance of the impact; emplace leaves an existing entry in place.
  for (auto& record : records_) record->instances.emplace(impact, std::make_unique<SchematicImpactInstance>());
}

void SchematicImpactView::UpdateObject(SchematicRenderObject* object) {
  if (object == nullptr || !IsSchematicObjectVisible(*object, slot)) return;
  if (FindRecord(object) == nullptr && !AddObject(object)) return;
  for (uint32_t s = 0; s < kSlots; ++s) {
    // The opposite choice to NewImpact: while new impacts go to buffer 0 this reads buffer 1, and
    // after a toggle it reads the ones just written.
    std::vector<SchematicImpact*>& list = buffers_[writeSecond_ ? 0 : 1][s];
    for (SchematicImpact* impact : list) {
      Register(impact);
      impact->registration = 0;
      impact->expired = 0;
      // Ownership moves to the drawn list here, and the clear below completes it; leaving the
      // pointer in both would delete the impact twice. Disabled slots are moved too, so their
      // impacts age and expire without being shown.
      drawn_[s].push_back(impact);
    }
    list.clear();
  }
}

bool SchematicImpactView::UpdateView(SchematicRenderObject* object, FragmentScene* scene) {
  SchematicImpactViewRecord* record = FindRecord(object);
  // An object of another scene is left untouched, so its draw list keeps what its own scene put
  // there.
  if (record == nullptr || object->scene != scene) return false;
  const bool visible = IsSchematicObjectVisible(*object, slot);
  for (uint32_t s = 0; s < kSlots; ++s) {
    if (!visible || !slots_[s].enabled) continue;
    for (SchematicImpact* impact : drawn_[s]) {
      // The lookup creates an empty entry for an impact registered before this object had a
      // record, and the next line fills it. The draw list may hold raw pointers because each
      // instance is allocated separately and does not move when the map grows.
      std::unique_ptr<SchematicImpactInstance>& instance = record->instances[impact];
      if (instance == nullptr) instance = std::make_unique<SchematicImpactInstance>();
      record->drawList.push_back(instance.get());
    }
  }
  // Runs after the lists are built so that instances just created are filled as well. It covers
  // every instance in the record, including those of disabled slots.
  for (auto& [impact, instance] : record->instances) {
    const Slot& s = slots_[impact->slot];
    instance->Fill(*impact, s.transform, s.fourth);
  }
  return !record->drawList.empty() && visible;
}

void SchematicImpactView::BeginSubmission() {
  // Clears the lists but keeps the instances. Without this, each frame's UpdateView would add the
  // same impacts again.
  for (auto& record : records_) record->drawList.clear();
}

// Each resource is made only while it is missing, so a call after a partial failure retries just
// the rest.
bool SchematicImpactView::CreateGpuResources() {
  o3dDevice* device = manager != nullptr ? manager->Device() : nullptr;
  if (device == nullptr) return false;
  if (instanceLayout_ == nullptr) {
    // Seven elements of 16 bytes match the 112-byte instance field by field: four matrix rows,
    // then first vector with size, colour with age, and second vector with the fourth float.
    // Texcoords start at 2 because the common vertices use 0 and 1.
    const o3dVertexElement elements[] = {
        {o3dFormat_R32G32B32A32f_In32, "position", 0}, {o3dFormat_R32G32B32A32f_In32, "position", 1},
        {o3dFormat_R32G32B32A32f_In32, "position", 2}, {o3dFormat_R32G32B32A32f_In32, "position", 3},
        {o3dFormat_R32G32B32A32f_In32, "texcoord", 2}, {o3dFormat_R32G32B32A32f_In32, "texcoord", 3},
        {o3dFormat_R32G32B32A32f_In32, "texcoord", 4},
    };
    instanceLayout_ = device->GetVertexDeclaration(elements, 7, 2, sizeof(SchematicImpactInstance));
  }
  if (vertexLayout_ == nullptr) {
    const o3dVertexElement elements[] = {{o3dFormat_R32G32B32A32f_In32, "texcoord", 0},
                                         {o3dFormat_R32G32f_In32, "texcoord", 1}};
    vertexLayout_ = device->GetVertexDeclaration(elements, 2, 1, sizeof(kCommonVertices[0]));
  }
  if (vertices_ == nullptr && vertexLayout_ != nullptr) {
    o3dVertexBuffer* buffer = device->CreateVertexBuffer(vertexLayout_, 4, 0, kVertexBufferName);
    void* bytes = buffer != nullptr ? buffer->Lock(0, 4, 2) : nullptr;
    if (bytes != nullptr) {
      std::memcpy(bytes, kCommonVertices, sizeof(kCommonVertices));
      o3dStreamBuffer::Unlock(buffer, 4);
      // Kept only once its contents are written, so a non-null pointer means the vertices are
      // ready to draw.
      vertices_ = buffer;
    } else if (buffer != nullptr) {
      buffer->Release();  // tried again on the next initialise
    }
  }
  return instanceLayout_ != nullptr && vertexLayout_ != nullptr && vertices_ != nullptr;
}

uint32_t SchematicImpactView::PrepareItems(FragmentScene* scene, PassKind*) {
  bool any = false;
  // UpdateView stands on the left of the || so that it runs for every record; the other way round,
  // the first success would skip the remaining objects.
  for (auto& record : records_) any = UpdateView(record->object, scene) || any;
  return any && layer_ != nullptr ? layer_->mask : 0;
}

void SchematicImpactView::DrawLayer(FragmentScene* scene, PassKind*, RenderLayer* layer, uint32_t,
                                    RenderContext* context) {
  // The view draws in its own layer only. The scene test below matches the one in UpdateView, so a
  // record is drawn with the scene that filled it.
  if (layer != layer_ || context == nullptr) return;
  for (auto& record : records_) {
    if (record->object->scene == scene) DrawRecord(*record, context);
  }
}

void SchematicImpactView::DrawRecord(SchematicImpactViewRecord& record, RenderContext* context) {
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  if (device == nullptr) return;
  // Both streams are cleared before the early returns, so a draw that gives up leaves no earlier
  // buffer bound.
  device->SetStreamSource(0, nullptr, 0, nullptr);
  device->SetStreamSource(1, nullptr, 0, nullptr);
  const uint32_t count = static_cast<uint32_t>(record.drawList.size());
  if (count == 0 || effect_ == nullptr || vertices_ == nullptr || instanceLayout_ == nullptr) return;
  // The buffer only grows: after a draw of 5 impacts, one of 3 reuses it and one of 8 replaces it.
  if (record.instanceCapacity < count) {
    o3dDevice* owner = manager != nullptr ? manager->Device() : nullptr;
    if (owner == nullptr) return;
    if (record.instanceBuffer != nullptr) record.instanceBuffer->Release();
    record.instanceBuffer = owner->CreateVertexBuffer(instanceLayout_, count, 0x20);
    // A failed creation records zero capacity, so the next draw tries again.
    record.instanceCapacity = record.instanceBuffer != nullptr ? count : 0;
    if (record.instanceBuffer == nullptr) return;
  }
  auto* out = static_cast<uint8_t*>(record.instanceBuffer->Lock(0, count, 3));
  if (out == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    // Instances are packed without gaps in draw list order; number 2 starts at byte 224.
    std::memcpy(out + i * sizeof(SchematicImpactInstance), record.drawList[i], sizeof(SchematicImpactInstance));
  }
  o3dStreamBuffer::Unlock(record.instanceBuffer, count);
  device->SetStreamSource(1, record.instanceBuffer, 0, nullptr);
  device->SetStreamSource(0, vertices_, 0, nullptr);
  // Without a camera the matrix and camera vectors are not set here and the draw still goes ahead.
  RenderCamera* camera = record.object->scene != nullptr ? record.object->scene->mainCamera : nullptr;
  if (camera != nullptr) {
    float rows[16];
    const oMatrix44& viewProjection = camera->GetViewProjection();
    for (int r = 0; r < 4; ++r) viewProjection.Row(r).Store(rows + 4 * r);
    SetConstant(effect_, constants_[kViewProjection], rows, 64);
    // Follows the rows of the camera's transform (right, up, forward, position), which is not the
    // order of the enum.
    const Constant vectors[4] = {kCameraRight, kCameraUp, kCameraForward, kCameraPosition};
    for (int r = 0; r < 4; ++r) {
      float v[4];
      camera->transform.Row(r).Store(v);
      SetConstant(effect_, constants_[vectors[r]], v, 16);
    }
  }
  SetConstant(effect_, constants_[kLuminanceScale], &luminanceScale_, 4);
  effect_->SetTechnique(technique_);
  // One quad is repeated for count instances. A technique that was not found stays negative, and
  // nothing is drawn.
  if (technique_ >= 0 && effect_->Apply()) device->DrawInstanced(kQuadPrimitive, 1, count, 0);
  device->SetStreamSource(0, nullptr, 0, nullptr);
  device->SetStreamSource(1, nullptr, 0, nullptr);
}
