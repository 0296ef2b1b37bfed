/*
 * Gathers instance records into byte streams per set, sorts them by state and draws them with
 * hardware instancing. A frame starts with BeginFrame; then Bind, Begin, the Add calls and End
 * append records and describe them as runs. For each view, Collect gives the runs their keys and
 * splits off depth-sorted instances, Upload packs the others into vertex buffers in sorted order,
 * and Draw walks the same order with running offsets. EndView resets the counters these steps
 * share, and EndFrame empties the sets once drawing is over. Positions are stored relative to the
 * camera at upload.
 */
#include "engine/models/instanced_model_renderer.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "engine/renderer/fragment.h"
#include "engine/renderer/fragment_sort_key.h"
#include "src/core/maths/vector.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace instanced_detail {

constexpr uint16_t kDynamicUsage = 32;

// Copied out because the bytes need not be aligned. 32767 gives 1, and -32768 gives slightly less
// than -1.
float Snorm(const uint8_t* at) {
  int16_t v;
  std::memcpy(&v, at, 2);
  return static_cast<float>(v) / 32767.0f;
}

// v turned by the unit quaternion (x, y, z, w).
void Rotate(const float q[4], const float v[3], float out[3]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // t is twice the cross product of the quaternion's vector part and v; the result is v + w * t
  // plus the cross product of that part and t. A quarter turn about z, (0, 0, 0.7071, 0.7071),
  // takes (1, 0, 0) through t = (0, 1.414, 0) to (0, 1, 0).
  const float t[3] = {2 * (y * v[2] - z * v[1]), 2 * (z * v[0] - x * v[2]), 2 * (x * v[1] - y * v[0])};
  out[0] = v[0] + w * t[0] + (y * t[2] - z * t[1]);
  out[1] = v[1] + w * t[1] + (z * t[0] - x * t[2]);
  out[2] = v[2] + w * t[2] + (x * t[1] - y * t[0]);
}

// The smallest power of two above n.
uint32_t PowerAbove(uint32_t n) {
  // Strictly above: 7 gives 8, 8 gives 16 and 0 gives 1. The loop stops at the top bit, since
  // another shift would make p zero and never end.
  uint32_t p = 1;
  while (p <= n && p < 0x80000000u) p <<= 1;
  return p;
}

// Records of one stride with their positions made relative to the camera:
// each record is read once and written once, the position in one vector
// store whose fourth lane is then rewritten with the record's own bytes
// (they are not floats: arithmetic could change them).
template <uint32_t kStride>
void WriteRelativeRecords(uint8_t* out, const uint8_t* records, uint32_t count, const float camera[3]) {
  const __m128 offset = _mm_setr_ps(camera[0], camera[1], camera[2], 0.0f);
  for (uint32_t i = 0; i < count; ++i, out += kStride, records += kStride) {
    // Loads 16 bytes, which is the smallest stride in use, so the load never passes the end of the
    // last record.
    const __m128 head = _mm_loadu_ps(reinterpret_cast<const float*>(records));
    _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_sub_ps(head, offset));
    std::memcpy(out + 12, records + 12, kStride - 12);
  }
}

// Picks the copy loop whose stride is known when compiling. A stride other than these three writes
// nothing.
void WriteRelativeRun(uint8_t* out, const uint8_t* records, uint32_t count, uint32_t stride, const float camera[3]) {
  switch (stride) {
    case 16:
      WriteRelativeRecords<16>(out, records, count, camera);
      break;
    case 20:
      WriteRelativeRecords<20>(out, records, count, camera);
      break;
    case 24:
      WriteRelativeRecords<24>(out, records, count, camera);
      break;
    default:
      break;
  }
}

void WriteRelative(uint8_t* out, const uint8_t* record, uint32_t stride, const float camera[3]) {
  WriteRelativeRun(out, record, 1, stride, camera);
}

}  // namespace instanced_detail

// Gives the world sphere of one instance from the model's sphere. Every record starts with a
// position in three floats. Stream 0 then holds the cosine and sine of a turn about y, stream 1 a
// quaternion at byte 12, and stream 2 a float at byte 12 and its quaternion at byte 16.
void InstanceBoundingSphere(uint32_t stream, const uint8_t* record, const float sphere[4], float out[4]) {
  float position[3];
  std::memcpy(position, record, 12);
  float turned[3];
  float radius = sphere[3];
  if (stream == 0) {
    const float c = instanced_detail::Snorm(record + 12), s = instanced_detail::Snorm(record + 14);
    // With cosine 0 and sine 1, a centre at (1, 0, 0) turns to (0, 0, -1).
    turned[0] = sphere[0] * c + sphere[2] * s;
    turned[1] = sphere[1];
    turned[2] = sphere[2] * c - sphere[0] * s;
  } else {
    const uint8_t* q = record + (stream == 1 ? 12 : 16);
    const float quaternion[4] = {instanced_detail::Snorm(q), instanced_detail::Snorm(q + 2),
                                 instanced_detail::Snorm(q + 4), instanced_detail::Snorm(q + 6)};
    instanced_detail::Rotate(quaternion, sphere, turned);
    if (stream == 2) {
      float scale;
      std::memcpy(&scale, record + 12, 4);
      radius *= scale;
    }
  }
  for (int c = 0; c < 3; ++c) out[c] = turned[c] + position[c];
  out[3] = radius;
}

omInstancedModelRenderer::omInstancedModelRenderer(o3dDevice* device, const char* bufferName,
                                                   oFragmentRenderManager* owner)
    : FragmentRenderer(owner), device_(device), bufferName_(bufferName) {
  if (device_ != nullptr) device_->AddRef();
  // The address of this member also marks the renderer's fragments: DrawFragmentRun stops at the
  // first fragment with a different callback.
  fragmentCallback_.user = this;
  fragmentCallback_.callback = &omInstancedModelRenderer::DrawFragmentRun;
}

omInstancedModelRenderer::~omInstancedModelRenderer() {
  // Comes first, so that the views let go of the renderer before its sets and buffers are
  // destroyed. The device reference is given back last, after the objects made from it.
  if (manager != nullptr) manager->DetachRendererFromViews(this);
  sets_.clear();
  for (o3dVertexDeclaration*& d : geometry_) {
    if (d != nullptr) d->Release();
    d = nullptr;
  }
  for (uint32_t s = 0; s < 3; ++s) {
    if (instance_[s] != nullptr) instance_[s]->Release();
    if (buffers_[s] != nullptr) buffers_[s]->Release();
  }
  if (dynamic_ != nullptr) dynamic_->Release();
  if (device_ != nullptr) device_->Release();
}

// May be called again: the geometry declarations are released and made anew, while instance
// declarations that exist are kept. One failure does not stop the rest; it only makes the result
// false.
bool omInstancedModelRenderer::CreateResources() {
  if (device_ == nullptr) return false;
  for (o3dVertexDeclaration*& d : geometry_) {
    if (d != nullptr) d->Release();
    d = nullptr;
  }
  bool ok = true;
  const o3dVertexElement position = {o3dFormat_R16G16B16A16f_In16, "position", 0};
  const o3dVertexElement normal = {o3dFormat_B8G8R8A8un_In32, "normal", 0};
  const o3dVertexElement tangent = {o3dFormat_B8G8R8A8un_In32, "tangent", 0};
  const o3dVertexElement lightMap = {o3dFormat_R16G16sn_In16, "lightMapTexCoord", 0};
  // The entries below 9 stay null.
  for (uint32_t format = 9; format < kGeometryFormats; ++format) {
    std::vector<o3dVertexElement> elements = {position};
    // Format 17 is a position alone.
    if (format != 17) {
      elements.push_back(normal);
      elements.push_back(tangent);
      // Formats 9 to 12 have one to four texture coordinate sets. From 13 on the count starts
      // again at none and a light map coordinate follows: 13 has 0 sets, 14 has 1.
      const uint32_t sets = format <= 12 ? format - 8 : format - 13;
      for (uint32_t t = 0; t < sets; ++t) {
        elements.push_back({o3dFormat_R16G16sn_In16, "texcoord", static_cast<uint8_t>(t)});
      }
      if (format >= 13) elements.push_back(lightMap);
    }
    geometry_[format] = device_->GetVertexDeclaration(elements.data(), static_cast<uint32_t>(elements.size()), 1, -1);
    ok = ok && geometry_[format] != nullptr;
  }
  // The layouts must match the records byte for byte: 12 + 4, 12 + 8 and 16 + 8 bytes. Usage
  // indices 6 and 7 keep them apart from the geometry's own position 0 in the same draw.
  const o3dVertexElement perInstance[3][2] = {
      {{o3dFormat_R32G32B32f_In32, "position", 6}, {o3dFormat_R16G16sn_In16, "position", 7}},
      {{o3dFormat_R32G32B32f_In32, "position", 6}, {o3dFormat_R16G16B16A16sn_In16, "position", 7}},
      {{o3dFormat_R32G32B32A32f_In32, "position", 6}, {o3dFormat_R16G16B16A16sn_In16, "position", 7}}};
  for (uint32_t s = 0; s < 3; ++s) {
    if (instance_[s] == nullptr) {
      instance_[s] =
          device_->GetVertexDeclaration(perInstance[s], 2, 2, static_cast<int32_t>(InstanceSet::kStrides[s]));
    }
    ok = ok && instance_[s] != nullptr;
  }
  return ok;
}

void omInstancedModelRenderer::Bind(InstanceSet* set, uint32_t passMask) {
  bound_ = set;
  passMask_ = passMask;
}

// The model is read again in End and the render object in Collect, so both must outlive those
// calls.
void omInstancedModelRenderer::Begin(const ModelRecord* model, uint32_t meshIndex,
                                     const InstancedParameters* parameters, const InstancedRenderObject* renderObject) {
  model_ = model;
  meshIndex_ = meshIndex;
  parameters_ = parameters;
  renderObject_ = renderObject;
  // End finds the batch's instances by comparing with these counts, so the set has to be bound
  // before Begin and stay bound until End.
  for (uint32_t s = 0; s < 3; ++s) beginCounts_[s] = bound_ != nullptr ? bound_->Count(s) : 0;
  batchOpen_ = true;
}

void omInstancedModelRenderer::AddInstance(const uint8_t record[24]) {
  if (bound_ == nullptr || !batchOpen_) return;
  // Growing the stream may move its bytes, which is why runs hold instance indices and not
  // pointers.
  bound_->streams[2].insert(bound_->streams[2].end(), record, record + 24);
}

void omInstancedModelRenderer::AddInstances24(const uint8_t* records, uint32_t count) {
  if (bound_ == nullptr || !batchOpen_ || count == 0) return;
  bound_->streams[2].insert(bound_->streams[2].end(), records, records + 24ull * count);
}

// These records go to stream 1; the 24-byte ones go to stream 2.
void omInstancedModelRenderer::AddInstances20(const uint8_t* records, uint32_t count) {
  if (bound_ == nullptr || !batchOpen_ || count == 0) return;
  bound_->streams[1].insert(bound_->streams[1].end(), records, records + 20ull * count);
}

void omInstancedModelRenderer::End() {
  if (bound_ != nullptr && batchOpen_) {
    for (uint32_t s = 0; s < 3; ++s) {
      const uint32_t now = bound_->Count(s);
      // A stream that grew from 10 to 14 instances gives the run 10 up to, but not including, 14.
      // A batch that added nothing emits nothing.
      if (now != beginCounts_[s]) Emit(s, beginCounts_[s], now);
    }
  }
  batchOpen_ = false;
}

// Takes down what the batch and the binding say now, since both may change before Collect. The set
// must be bound, which End has checked before it calls Emit.
void omInstancedModelRenderer::AppendFragment(const void* drawItem, uint32_t parameterSlot, uint32_t stream,
                                              uint32_t first, uint32_t end, const float sphere[4], uint16_t itemIndex) {
  InstanceFragment f;
  f.drawItem = drawItem;
  f.renderObject = renderObject_;
  f.binding = parameters_ != nullptr ? parameters_->Binding(parameterSlot) : nullptr;
  f.passMask = passMask_;
  f.stream = stream;
  f.first = first;
  f.end = end;
  std::memcpy(f.bounds, sphere, sizeof f.bounds);
  f.itemIndex = itemIndex;
  bound_->fragments.push_back(f);
}

void omInstancedModelRenderer::Emit(uint32_t stream, uint32_t first, uint32_t end) {
  if (model_ == nullptr || meshIndex_ >= model_->meshCount) return;
  const ModelMesh& mesh = model_->meshes.Get()[meshIndex_];
  // The mesh's link range is also held to the model's link count, and a link to a draw item past
  // the end is skipped.
  for (uint32_t l = mesh.firstLink; l < mesh.endLink && l < model_->linkCount; ++l) {
    const ModelMeshLink& link = model_->links.Get()[l];
    if (link.drawItem >= model_->drawItemCount) continue;
    // The draw item's frame stamp and batch index are the renderer's
    // bookkeeping inside the loaded record.
    auto* item = const_cast<ModelDrawItem*>(model_->drawItems.Get() + link.drawItem);
    // The first use of a draw item in a frame gives it the next free index; later uses find the
    // stamp and share it. The indices stay dense, as the sort key needs, and no item has to be
    // cleared between frames.
    if (item->frameStamp != frame_) {
      item->frameStamp = frame_;
      item->batchIndex = static_cast<uint16_t>(distinctItems_++);
    }
    AppendFragment(item, link.parameterSlot, stream, first, end, model_->sphere, item->batchIndex);
  }
}

void omInstancedModelRenderer::BeginFrame() {
  // Makes the stamps of the previous frame stale, so that items are numbered from 0 again.
  ++frame_;
  bound_ = nullptr;
  distinctItems_ = 0;
  frameOpen_ = true;
}

// Depth-sorted entries point into the streams' bytes, so this must wait until the frame's draws
// are recorded.
void omInstancedModelRenderer::EndFrame(InstanceSet* const* sets, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    sets[i]->fragments.clear();
    sets[i]->sorted.clear();
    sets[i]->depthSorted.clear();
    for (std::vector<uint8_t>& s : sets[i]->streams) s.clear();
  }
  frameOpen_ = false;
  frameClosed_ = true;
}

// Collect adds to batched_ and depthBytes_ without clearing them; left as they are, the next view
// would count this view's instances too. The draw offsets go back to the start because Upload
// fills the buffers from 0.
void omInstancedModelRenderer::EndView() {
  for (uint32_t s = 0; s < 3; ++s) {
    drawOffsets_[s] = 0;
    batched_[s] = 0;
  }
  depthBytes_ = 0;
  depthIndices_ = 0;
  drawPosition_ = 0;
}

// Keys the set's runs for one pass and returns the technique flags of the materials it met, joined
// by or. Runs without a material for the pass, or whose mask lacks its bit, are left out. The two
// lists are emptied even when it returns early.
uint32_t omInstancedModelRenderer::Collect(InstanceSet* set, const Model2PassDescription& pass) {
  set->sorted.clear();
  set->depthSorted.clear();
  drawPosition_ = 0;
  const uint64_t n = distinctItems_;
  const uint64_t L = pass.passRecordCount, M = pass.materialCount;
  if (n == 0 || pass.groupCount * 3 * n * L * M == 0 || pass.pass >= Model2Material::kPasses) return 0;
  uint32_t flags = 0;
  std::vector<InstanceFragment> keyed;
  for (InstanceFragment& f : set->fragments) {
    const Model2MaterialPass* material = f.binding != nullptr ? f.binding->passes[pass.pass] : nullptr;
    if (material == nullptr || (f.passMask & (1u << pass.pass)) == 0) continue;
    f.material = material;
    f.passRecord = f.renderObject != nullptr ? f.renderObject->passRecords[pass.pass] : 0;
    f.techniquePass = material->techniquePass;
    // A number with mixed bases, from least to most significant: item, stream, pass record,
    // material index, group. With n = 10, L = 2 and M = 5, item 4, stream 1, record 1, material 2
    // and group 1 give 4 + 10 + 30 + 120 + 300 = 464. Each part must stay below its size, or it
    // carries into the next and runs of different state mix.
    f.key = static_cast<uint32_t>(ItemIndex(f) + f.stream * n + f.passRecord * 3 * n + material->index * 3 * n * L +
                                  material->group * 3 * n * L * M);
    flags |= material->techniqueFlags;
    if (material->depthSorted) {
      Geometry g{};
      const uint32_t indices = GeometryOf(f, &g) ? g.indexCount : 0;
      for (uint32_t i = f.first; i < f.end; ++i) {
        // The entry keeps a copy of the run but a pointer to the instance's record, so nothing may
        // be added to the set's streams until it is drawn.
        InstanceDepthFragment d{0, f, set->Record(f.stream, i)};
        // Without a camera the keys all stay 0 and the stable sort leaves the instances in the
        // order they were added.
        if (pass.camera != nullptr) {
          float sphere[4];
          InstanceBoundingSphere(f.stream, d.record, f.bounds, sphere);
          Fragment key{};
          key.keyPointer = &key.sortKey;
          FragmentSortKey::FromDepth(&key, oVector4(sphere[0], sphere[1], sphere[2], 1.0f), sphere[3], pass.camera, 0);
          d.depthKey = key.sortKey;
        }
        set->depthSorted.push_back(d);
      }
      // Upload sizes the dynamic buffer from this sum.
      depthBytes_ += uint64_t{InstanceSet::kStrides[f.stream]} * (f.end - f.first);
      depthIndices_ += uint64_t{indices} * (f.end - f.first);
      // Skips the count below, so that Upload reserves no room for instances it will not write.
      continue;
    }
    batched_[f.stream] += f.end - f.first;
    keyed.push_back(f);
  }
  // Stable, so runs of equal key keep the order in which they were added.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const InstanceFragment& a, const InstanceFragment& b) { return a.key < b.key; });
  std::stable_sort(
      set->depthSorted.begin(), set->depthSorted.end(),
      [](const InstanceDepthFragment& a, const InstanceDepthFragment& b) { return a.depthKey < b.depthKey; });
  set->sorted = std::move(keyed);
  return flags;
}

// Fills one buffer per stream with the batched instances. It relies on batched_ holding the counts
// of the same Collect that made the sorted list.
void omInstancedModelRenderer::Upload(InstanceSet* set, const float camera[3]) {
  if (distinctItems_ == 0 || device_ == nullptr) return;
  for (uint32_t s = 0; s < 3; ++s) {
    const uint32_t count = batched_[s];
    if (count == 0) continue;
    // A buffer is replaced only when too small; a larger one is used again.
    if (buffers_[s] != nullptr && buffers_[s]->Count() < count) {
      buffers_[s]->Release();
      buffers_[s] = nullptr;
    }
    if (buffers_[s] == nullptr) {
      buffers_[s] = device_->CreateVertexBuffer(instance_[s], count, instanced_detail::kDynamicUsage, bufferName_);
      if (buffers_[s] == nullptr) continue;
    }
    auto* out = static_cast<uint8_t*>(buffers_[s]->Lock(0, count, 3));
    if (out == nullptr) {
      // Made again next time.
      buffers_[s]->Release();
      buffers_[s] = nullptr;
      continue;
    }
    const uint32_t stride = InstanceSet::kStrides[s];
    uint32_t written = 0;
    for (const InstanceFragment& f : set->sorted) {
      // Runs are packed in sorted order, which is the order Draw steps through. Two runs of stream
      // 0 with 3 and 5 instances land at 0 and 3, and Draw reaches the second at byte 3 * 16 = 48.
      // The test on written keeps the copy inside the locked range.
      if (f.stream != s || written >= count) continue;
      const uint32_t n = std::min(f.end - f.first, count - written);
      instanced_detail::WriteRelativeRun(out + uint64_t{stride} * written, set->Record(s, f.first), n, stride, camera);
      written += n;
    }
    o3dStreamBuffer::Unlock(buffers_[s], 0xFFFFFFFFu);
  }
  // This buffer has no declaration and is counted in bytes, because groups of all three strides
  // share it.
  if (depthThroughDynamic_ && depthBytes_ != 0 && depthBytes_ <= 0xFFFFFFFFu &&
      (dynamic_ == nullptr || uint64_t{dynamic_->Count()} < depthBytes_)) {
    if (dynamic_ != nullptr) dynamic_->Release();
    dynamic_ = device_->CreateVertexBuffer(nullptr, static_cast<uint32_t>(depthBytes_), instanced_detail::kDynamicUsage,
                                           bufferName_);
    dynamicOffset_ = 0;
  }
}

bool omInstancedModelRenderer::GeometryOf(const InstanceFragment& f, Geometry* out) const {
  const auto* item = static_cast<const ModelDrawItem*>(f.drawItem);
  const ModelSetBuffer* buffer = item->buffer.Get();
  o3dVertexDeclaration* declaration = GeometryDeclaration(item->vertexFormat);
  if (buffer == nullptr || declaration == nullptr) return false;
  *out = {buffer->IndexBuffer(), item->firstIndexOffset / 2, buffer->VertexBuffer(), item->firstVertexOffset,
          declaration,           item->indexCount,           item->vertexCount,      false};
  return true;
}

// Issues one instanced draw. The applied values belong to the caller and are updated here, so that
// a run of groups sets just the state that changes.
void omInstancedModelRenderer::DrawGroup(const InstanceFragment& f, uint32_t instances, uint32_t bufferOffset,
                                         o3dVertexBuffer* buffer, Model2DrawTarget* target,
                                         const Model2MaterialPass** appliedMaterial, uint32_t* appliedMode,
                                         uint32_t* appliedPower) {
  Geometry g{};
  if (!GeometryOf(f, &g)) return;
  // Never 0, the value callers start from, so the first group always sets instancing and applies
  // its effect.
  const uint32_t mode = f.stream + 1;
  const uint32_t power = instanced_detail::PowerAbove(g.vertexCount);
  bool apply = f.material != *appliedMaterial;
  if (mode != *appliedMode || power != *appliedPower) {
    target->SetInstancing(mode, power);
    *appliedMode = mode;
    *appliedPower = power;
    // A changed instancing setting calls for the effect to be applied again, even when the
    // material is the same.
    apply = true;
  }
  if (apply) {
    target->ApplyEffect(f.material);
    *appliedMaterial = f.material;
  }
  target->SetIndexBuffer(g.indexBuffer, g.firstIndex);
  target->SetStream(0, g.vertexBuffer, g.vertexOffset, g.declaration);
  // Null: the caller has bound the instance data to slot 1 already.
  if (buffer != nullptr) target->SetStream(1, buffer, bufferOffset, instance_[f.stream]);
  // The primitive count: a strip of 10 indices has 8 triangles, a list of 36 has 12.
  target->DrawInstanced(g.strip, 0, g.strip ? g.indexCount - 2 : g.indexCount / 3, instances, g.vertexCount);
}

void omInstancedModelRenderer::Draw(InstanceSet* set, uint32_t techniquePass, const float camera[3],
                                    Model2DrawTarget* target) {
  const std::vector<InstanceFragment>& list = set->sorted;
  // Goes on from where the last call stopped, so the technique passes of a view must be drawn in
  // ascending order.
  size_t i = drawPosition_;
  while (i < list.size() && list[i].techniquePass < techniquePass) ++i;
  if (i < list.size() && list[i].techniquePass == techniquePass) {
    target->SetNormalDecode(255.0f / 127.0f, -1.0f);
    // Moves the instances back by the camera position that Upload took off them.
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, camera[0], camera[1], camera[2], 1};
    target->SetWorld(world);
    const Model2MaterialPass* material = nullptr;
    uint32_t mode = 0, power = 0;
    while (i < list.size() && list[i].techniquePass == techniquePass) {
      size_t end = i + 1;
      uint32_t instances = list[i].end - list[i].first;
      // Equal keys stand next to each other after the sort and their records do so in the buffer,
      // so runs of 3 and 2 instances become one draw of 5.
      while (end < list.size() && list[end].key == list[i].key) {
        instances += list[end].end - list[end].first;
        ++end;
      }
      const uint32_t stream = list[i].stream;
      if (buffers_[stream] != nullptr) {
        DrawGroup(list[i], instances, drawOffsets_[stream] * InstanceSet::kStrides[stream], buffers_[stream], target,
                  &material, &mode, &power);
      }
      // Moves on even when the stream has no buffer.
      drawOffsets_[stream] += instances;
      i = end;
    }
    target->SetIndexBuffer(nullptr, 0);
    target->SetStream(0, nullptr, 0, nullptr);
    target->SetStream(1, nullptr, 0, nullptr);
    target->SetInstancing(0, 0);
    target->SetNormalDecode(1.0f, 0.0f);
  }
  // Points at the first run of a later technique pass, or at the end of the list.
  drawPosition_ = i;
}

void omInstancedModelRenderer::DrawDepthSorted(InstanceSet* set, const float camera[3], Model2DrawTarget* target) {
  const std::vector<InstanceDepthFragment>& list = set->depthSorted;
  if (list.empty()) return;
  target->SetNormalDecode(255.0f / 127.0f, -1.0f);
  const Model2MaterialPass* material = nullptr;
  uint32_t mode = 0, power = 0;
  std::vector<const InstanceDepthFragment*> group;
  for (size_t i = 0; i < list.size();) {
    group.clear();
    group.push_back(&list[i]);
    size_t end = i + 1;
    // Only neighbours may join; gathering equal keys from further on would break the depth order.
    while (end < list.size() && list[end].fragment.key == list[i].fragment.key &&
           list[end].fragment.stream == list[i].fragment.stream) {
      group.push_back(&list[end]);
      ++end;
    }
    DrawDepthGroup(group.data(), static_cast<uint32_t>(group.size()), camera, target, &material, &mode, &power);
    i = end;
  }
  target->SetInstancing(0, 0);
  target->SetNormalDecode(1.0f, 0.0f);
}

// Writes the group's records into the shared dynamic buffer and draws from there. Nothing is drawn
// when Upload made no buffer.
void omInstancedModelRenderer::DrawDepthGroup(const InstanceDepthFragment* const* group, uint32_t count,
                                              const float camera[3], Model2DrawTarget* target,
                                              const Model2MaterialPass** appliedMaterial, uint32_t* appliedMode,
                                              uint32_t* appliedPower) {
  if (dynamic_ == nullptr || count == 0) return;
  const uint32_t stream = group[0]->fragment.stream;
  const uint32_t stride = InstanceSet::kStrides[stream];
  const uint32_t bytes = count * stride;
  uint32_t lockMode = 4;
  // A group that does not fit behind the last one starts again at 0, with the other lock mode. In
  // a buffer of 1000 bytes at offset 960, three records of 20 bytes would end at 1020, so they go
  // to the front.
  if (uint64_t{dynamicOffset_} + bytes > dynamic_->Count()) {
    dynamicOffset_ = 0;
    lockMode = 3;
  }
  auto* out = static_cast<uint8_t*>(dynamic_->Lock(dynamicOffset_, bytes, lockMode));
  // The offset is left alone, so the next group tries the same place.
  if (out == nullptr) return;
  for (uint32_t k = 0; k < count; ++k)
    instanced_detail::WriteRelative(out + uint64_t{k} * stride, group[k]->record, stride, camera);
  o3dStreamBuffer::Unlock(dynamic_, 0xFFFFFFFFu);
  DrawGroup(group[0]->fragment, count, dynamicOffset_, dynamic_, target, appliedMaterial, appliedMode, appliedPower);
  // Only after the draw, which still needs the offset where this group begins.
  dynamicOffset_ += bytes;
}
