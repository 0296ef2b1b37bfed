/*
 * Draws each eye's image through a distortion mesh, optionally with timewarp rotations and the
 * previous frame's history texture. UploadMeshes checks the display's data, builds the buffers and
 * passes them to SetMeshes, which makes the operator ready. A frame then runs Begin, SetSource and
 * Draw for each eye, and End: Begin takes over the requested flags, SetSource loads the effect,
 * Draw issues the geometry and End swaps the history pair. Meshes, effect and history are
 * reference counted, while the device and the timewarp source are bare pointers that must outlive
 * their use.
 */
#include "engine/graphics/hmd_distortion_operator.h"

#include <cstring>

#include "engine/graphics/graphics_log.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {
constexpr const char* kUvScale = "c_orift_EyeToSourceUVScale";
constexpr const char* kUvOffset = "c_orift_EyeToSourceUVOffset";
constexpr const char* kRotationStart = "c_orift_EyeRotationStart";
constexpr const char* kRotationEnd = "c_orift_EyeRotationEnd";
constexpr const char* kUseOverdrive = "c_orift_useOverdrive";
constexpr const char* kUseHqAa = "c_orift_useHqAa";
constexpr uint32_t kTriangleList = 4;
// Write access to a whole buffer, and the unlock of everything written.
constexpr uint32_t kLockWrite = 2;
constexpr uint32_t kUnlockAll = 0xFFFFFFFFu;

// Lays the four rows one after another as 16 floats. A null parameter is skipped, so an effect
// without that name can still be used.
void StoreMatrix(o3dxEffect* effect, const o3dxEffectParam* param, const oMatrix44& m) {
  if (param == nullptr) return;
  alignas(16) float f[16];
  for (int i = 0; i < 4; ++i) m.Row(i).StoreAligned(f + 4 * i);
  effect->SetMatrix4x4(param, f);
}

void StorePair(o3dxEffect* effect, const o3dxEffectParam* param, const oVector4& v) {
  if (param == nullptr) return;
  alignas(16) float f[4];
  v.StoreAligned(f);
  // Only the first two lanes are sent, 8 of the 16 bytes; the array has four floats because
  // StoreAligned writes a whole vector.
  effect->SetBytes(param, f, 2 * sizeof(float));
}

template <class T>
void ReleaseRef(T*& object) {
  // The caller's pointer is also set to null, so a second release does nothing and later null
  // tests see the object as gone.
  if (object != nullptr) object->Release();
  object = nullptr;
}

// Why the display's meshes can be refused.
enum MeshReason : uint32_t {
  // Each value is both an index into kMeshReasonTexts and a bit position in loggedReasons_, so the
  // two orders must match and there can be at most 32 reasons.
  kNoLayout,
  kNoSemantic,
  kLayoutSize,
  kTooManyVertices,
  kNoVertexData,
  kNoIndexData,
  kVerticesPastData,
  kIndicesPastData,
  kIndexPastVertices,
  kMeshReasons
};
constexpr const char* kMeshReasonTexts[kMeshReasons] = {"no vertex layout",
                                                        "a vertex element without a semantic",
                                                        "the vertex layout does not fill the vertex size",
                                                        "more vertices than 16-bit indices reach",
                                                        "no vertex data",
                                                        "no index data",
                                                        "vertices past the data given",
                                                        "indices past the data given",
                                                        "an index past the eye's vertices"};
}  // namespace

HmdDistortionOperator::HmdDistortionOperator(o3dDevice* device, o3dxEffect* effect) : device_(device), effect_(effect) {
  if (effect_ == nullptr) return;
  // This reference keeps the effect alive for the parameter pointers looked up below; the
  // destructor gives it back.
  effect_->AddRef();
  source0_ = effect_->FindParameter(CombineEffectParams::kSource0);
  source1_ = effect_->FindParameter(CombineEffectParams::kSource1);
  placement_ = effect_->FindParameter(CombineEffectParams::kPlacement);
  uvScale_ = effect_->FindParameter(kUvScale);
  uvOffset_ = effect_->FindParameter(kUvOffset);
  rotationStart_ = effect_->FindParameter(kRotationStart);
  rotationEnd_ = effect_->FindParameter(kRotationEnd);
  useOverdrive_ = effect_->FindParameter(kUseOverdrive);
  useHqAa_ = effect_->FindParameter(kUseHqAa);
}

HmdDistortionOperator::~HmdDistortionOperator() {
  ReleaseMeshes();
  ReleaseHistory();
  ReleaseRef(effect_);
}

// Returns null for usable data, else the very pointer held in kMeshReasonTexts. UploadMeshes
// compares pointers, not text, so a separate string with the same words would not be logged. Both
// eyes are checked before any buffer is made.
const char* HmdDistortionOperator::CheckMeshes(const HmdDistortionMeshes& data) {
  if (data.layout == nullptr || data.layoutCount == 0 || data.vertexSize == 0) return kMeshReasonTexts[kNoLayout];
  uint64_t layoutBytes = 0;
  for (uint32_t i = 0; i < data.layoutCount; ++i) {
    if (data.layout[i].semantic == nullptr) return kMeshReasonTexts[kNoSemantic];
    layoutBytes += o3dFormatBytesPerBlock(data.layout[i].format);
  }
  // The element sizes must add up exactly: elements of 8, 8 and 4 bytes need a vertexSize of 20.
  if (layoutBytes != data.vertexSize) return kMeshReasonTexts[kLayoutSize];
  for (const HmdDistortionMeshes::Eye& eye : data.eyes) {
    // 16-bit indices can name 65536 vertices at most.
    if (eye.vertexCount > 0x10000u) return kMeshReasonTexts[kTooManyVertices];
    if (eye.vertices == nullptr && eye.vertexCount != 0) return kMeshReasonTexts[kNoVertexData];
    if (eye.indices == nullptr && eye.indexCount != 0) return kMeshReasonTexts[kNoIndexData];
    if (uint64_t{eye.vertexCount} * data.vertexSize > eye.vertexBytes) return kMeshReasonTexts[kVerticesPastData];
    // The sizes are multiplied in 64 bits so that a huge count cannot wrap and pass: 0x80000000
    // indices of 2 bytes would come to 0 in 32 bits.
    if (uint64_t{eye.indexCount} * sizeof(uint16_t) > eye.indexBytes) return kMeshReasonTexts[kIndicesPastData];
    for (uint32_t i = 0; i < eye.indexCount; ++i) {
      // An index equal to the count is already too large: 4 vertices allow 0 to 3. An eye without
      // vertices can therefore have no indices.
      if (eye.indices[i] >= eye.vertexCount) return kMeshReasonTexts[kIndexPastVertices];
    }
  }
  return nullptr;
}

bool HmdDistortionOperator::UploadMeshes(const HmdDistortionMeshes& data, const HmdTimewarpSource* timewarp) {
  if (const char* reason = CheckMeshes(data)) {
    // A refusal also drops the meshes in use, so nothing is drawn with the former ones; kNoMeshes
    // makes SetSource and Draw return at once.
    ReleaseMeshes();
    ReleaseHistory();
    state_ = kNoMeshes;
    for (uint32_t r = 0; r < kMeshReasons; ++r) {
      // The bit keeps a repeated refusal from filling the log: reason 2 sets bit value 4, and the
      // next refusal for the same reason finds it set and logs nothing.
      if (kMeshReasonTexts[r] != reason || (loggedReasons_ & (1u << r)) != 0) continue;
      loggedReasons_ |= 1u << r;
      GraphicsLogLine(oStringA("HMD distortion meshes refused: ") + reason);
    }
    return false;
  }
  // The description comes as scale 0, scale 1, offset 0, offset 1.
  const oVector4 ordered[4] = {data.description[0], data.description[2], data.description[1], data.description[3]};
  o3dVertexDeclaration* declaration =
      device_ != nullptr
          ? device_->GetVertexDeclaration(data.layout, data.layoutCount, 1, static_cast<int32_t>(data.vertexSize))
          : nullptr;
  o3dVertexBuffer* vertices[2] = {nullptr, nullptr};
  o3dIndexBuffer* indices[2] = {nullptr, nullptr};
  uint32_t vertexCounts[2] = {0, 0};
  uint32_t indexCounts[2] = {0, 0};
  // Without a declaration both eyes stay empty, yet SetMeshes still runs and the call answers
  // true. True means that the data was accepted, not that each eye has buffers.
  for (uint32_t e = 0; e < 2 && declaration != nullptr; ++e) {
    const HmdDistortionMeshes::Eye& eye = data.eyes[e];
    // Fewer than three indices make no triangle, so the eye keeps null buffers and Draw skips it.
    if (eye.vertexCount == 0 || eye.indexCount < 3) continue;
    // A buffer that cannot be made (or filled) leaves that eye empty.
    vertices[e] = device_->CreateVertexBuffer(declaration, eye.vertexCount, 0);
    indices[e] = device_->CreateIndexBuffer(o3dFormat_R16u_In16, eye.indexCount, 0);
    void* v = vertices[e] != nullptr ? vertices[e]->Lock(0, eye.vertexCount, kLockWrite) : nullptr;
    if (v != nullptr) {
      std::memcpy(v, eye.vertices, size_t{eye.vertexCount} * data.vertexSize);
      o3dStreamBuffer::Unlock(vertices[e], kUnlockAll);
    }
    void* i = indices[e] != nullptr ? indices[e]->Lock(0, eye.indexCount, kLockWrite) : nullptr;
    if (i != nullptr) {
      std::memcpy(i, eye.indices, size_t{eye.indexCount} * sizeof(uint16_t));
      o3dStreamBuffer::Unlock(indices[e], kUnlockAll);
    }
    // An eye needs both buffers, so one failure gives up the pair and leaves its counts at 0. A
    // buffer that was locked has been unlocked by now and can be released.
    if (v == nullptr || i == nullptr) {
      ReleaseRef(vertices[e]);
      ReleaseRef(indices[e]);
      continue;
    }
    vertexCounts[e] = eye.vertexCount;
    indexCounts[e] = eye.indexCount;
  }
  SetMeshes(timewarp, ordered, declaration, vertices, vertexCounts, indices, indexCounts);
  // SetMeshes took its own references.
  for (uint32_t e = 0; e < 2; ++e) {
    ReleaseRef(vertices[e]);
    ReleaseRef(indices[e]);
  }
  ReleaseRef(declaration);
  return true;
}

void HmdDistortionOperator::SetMeshes(const HmdTimewarpSource* timewarp, const oVector4 scaleOffset[4],
                                      o3dVertexDeclaration* declaration, o3dVertexBuffer* const vertices[2],
                                      const uint32_t vertexCounts[2], o3dIndexBuffer* const indices[2],
                                      const uint32_t indexCounts[2]) {
  for (uint32_t i = 0; i < 4; ++i) scaleOffset_[i] = scaleOffset[i];
  timewarp_ = timewarp;
  // The old objects are released before the new ones are referenced, so the caller must hold its
  // own references to what it passes, as UploadMeshes does.
  ReleaseMeshes();
  // Without the history, the next frame with overdrive starts from black instead of from an image
  // drawn with the former meshes.
  ReleaseHistory();
  declaration_ = declaration;
  if (declaration_ != nullptr) declaration_->AddRef();
  for (uint32_t e = 0; e < 2; ++e) {
    vertices_[e] = vertices[e];
    indices_[e] = indices[e];
    if (vertices_[e] != nullptr) vertices_[e]->AddRef();
    if (indices_[e] != nullptr) indices_[e]->AddRef();
    vertexCounts_[e] = vertexCounts[e];
    indexCounts_[e] = indexCounts[e];
  }
  state_ = kMeshesReady;
}

void HmdDistortionOperator::SetEyeTransforms(const oMatrix44& first, const oMatrix44& second) {
  eyePose_[0] = first;
  eyePose_[1] = second;
}

// Begin calls this, so a request made during a frame waits for the next one and both eyes use the
// same technique. The overdrive and anti-aliasing switches count only together with timewarp:
// either flag alone leaves kDistortTechnique chosen and its switch at 0.
void HmdDistortionOperator::ApplyFlags() {
  if (requested_ == current_) return;
  const bool timewarp = (requested_ & kTimewarp) != 0;
  technique_ =
      !timewarp ? kDistortTechnique : ((requested_ & kOverdrive) != 0 ? kOverdriveTechnique : kTimewarpTechnique);
  if (effect_ != nullptr) {
    if (useOverdrive_ != nullptr) effect_->SetInt(useOverdrive_, timewarp && (requested_ & kOverdrive) != 0);
    if (useHqAa_ != nullptr) effect_->SetInt(useHqAa_, timewarp && (requested_ & kHighQualityAa) != 0);
  }
  current_ = requested_;
}

// Without overdrive the output is not bound here, so the caller must have bound its target
// already; the clear acts on whatever is bound.
void HmdDistortionOperator::Begin(void*, o3dSurface* output) {
  ApplyFlags();
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if ((current_ & kOverdrive) != 0 && output != nullptr) {
    EnsureHistoryTargets(output);
    // The surface is null when the history texture could not be made; the targets then stay as
    // they were.
    o3dSurface* history = history_[pingPong_] != nullptr ? history_[pingPong_]->GetSurface(0, 0) : nullptr;
    if (context != nullptr && history != nullptr) {
      // The history of this frame beside the output.
      context->SetRenderTarget(0, history);
      context->SetRenderTarget(1, output);
    }
    if (history != nullptr) history->Release();
  }
  // The clear follows the binding so that it reaches the targets of this frame and not those bound
  // before.
  if (context != nullptr) context->Clear(kClearMask, kClearColour, 1.0f, 0);
}

void HmdDistortionOperator::EnsureHistoryTargets(o3dSurface* output) {
  // Both textures are made together, so the size of the first stands for the pair. A change of the
  // output's size discards both, along with the previous image.
  if (history_[0] != nullptr && history_[0]->Width() == output->Width() && history_[0]->Height() == output->Height()) {
    return;
  }
  ReleaseHistory();
  if (device_ == nullptr) return;
  for (o3dTexture*& target : history_) {
    target = device_->CreateTexture(output->Format(), output->Width(), output->Height(), 1, kO3dTextureRenderTarget);
  }
  // The one not drawn this frame is read as the previous frame: black.
  o3dTexture* previous = history_[pingPong_ ^ 1u];
  o3dDeviceContext* context = o3dDeviceContext::Current();
  o3dSurface* surface = previous != nullptr ? previous->GetSurface(0, 0) : nullptr;
  if (context != nullptr && surface != nullptr) {
    o3dSurface* kept = context->GetRenderTarget(0);
    // The extra reference keeps the current target alive while another is bound in its place,
    // until it has been bound again.
    if (kept != nullptr) kept->AddRef();
    context->SetRenderTarget(0, surface);
    context->Clear(1, kClearColour, 1.0f, 0);
    context->SetRenderTarget(0, kept);
    if (kept != nullptr) kept->Release();
  }
  if (surface != nullptr) surface->Release();
}

// Must run before Draw for the same eye, because Draw sets no effect state and uses what this call
// left.
void HmdDistortionOperator::SetSource(o3dTexture* eye, const oVector4& placement) {
  if (state_ != kMeshesReady || effect_ == nullptr) return;
  if (source0_ != nullptr) effect_->SetTexture(source0_, eye);
  if (placement_ != nullptr) {
    alignas(16) float values[4];
    placement.StoreAligned(values);
    effect_->SetRawVectors(placement_, values);
  }
  // The first eye is placed on the left.
  sourceEye_ = placement.Lane(0) < 0.0f ? 0u : 1u;
  // Each eye's scale and offset lie side by side, so eye 0 reads entries 0 and 1 and eye 1 reads 2
  // and 3. A placement whose first lane is -0.5 chooses eye 0; 0 or more chooses eye 1.
  StorePair(effect_, uvScale_, scaleOffset_[2 * sourceEye_]);
  StorePair(effect_, uvOffset_, scaleOffset_[2 * sourceEye_ + 1]);
  if ((current_ & kTimewarp) != 0 && timewarp_ != nullptr) {
    // Both start as identity, so an entry that the timewarp source does not fill means no
    // rotation.
    oMatrix44 rotations[2] = {oMatrix44::Identity(), oMatrix44::Identity()};
    timewarp_->EyeTimewarp(static_cast<int32_t>(sourceEye_), eyePose_[sourceEye_], rotations);
    StoreMatrix(effect_, rotationStart_, rotations[0]);
    StoreMatrix(effect_, rotationEnd_, rotations[1]);
  }
  // Begin bound history_[pingPong_] as a target, so the other texture is read here; a texture
  // cannot be target and source of the same draw.
  if ((current_ & kOverdrive) != 0 && source1_ != nullptr) effect_->SetTexture(source1_, history_[pingPong_ ^ 1u]);
  effect_->SetTechnique(technique_);
  effect_->Apply();
}

void HmdDistortionOperator::Draw(o3dSurface*, bool firstEye) {
  if (state_ != kMeshesReady) return;
  const uint32_t eye = firstEye ? 0 : 1;
  o3dDeviceContext* context = o3dDeviceContext::Current();
  // An eye whose buffers could not be made is skipped here, while the other eye is still drawn.
  if (context == nullptr || vertices_[eye] == nullptr || indices_[eye] == nullptr) return;
  context->SetStreamSource(0, vertices_[eye], 0, declaration_);
  context->SetIndexBuffer(indices_[eye], 0, 0);
  // Three indices make a triangle and leftover ones are dropped: 10 indices draw 3 triangles.
  context->DrawIndexedPrimitive(kTriangleList, indexCounts_[eye] / 3, 0, vertexCounts_[eye], 0, 0);
  // Unbinding leaves the context with no pointer to buffers that a later ReleaseMeshes gives up.
  context->SetStreamSource(0, nullptr, 0, nullptr);
  context->SetIndexBuffer(nullptr, 0, 0);
}

// Undoes the two-target binding of Begin by moving the output from slot 1 back to slot 0 and
// emptying slot 1.
void HmdDistortionOperator::End(void*, o3dSurface* output) {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if ((current_ & kOverdrive) != 0 && context != nullptr && output != nullptr) {
    // Single-sample targets: the history texture is already what it drew.
    context->SetRenderTarget(0, output);
    context->SetRenderTarget(1, nullptr);
  }
  // The texture just drawn becomes the one read next: with pingPong_ at 0 a frame writes texture 0
  // and reads 1, and the following frame writes 1 and reads 0. End must therefore run once for
  // each Begin.
  pingPong_ ^= 1u;
}

// state_ is left alone, so callers set it themselves; the null buffers stop Draw in either state.
void HmdDistortionOperator::ReleaseMeshes() {
  for (uint32_t e = 0; e < 2; ++e) {
    ReleaseRef(vertices_[e]);
    ReleaseRef(indices_[e]);
    vertexCounts_[e] = indexCounts_[e] = 0;
  }
  ReleaseRef(declaration_);
}

void HmdDistortionOperator::ReleaseHistory() {
  // Taken by reference so that the array entries themselves become null, which makes
  // EnsureHistoryTargets build a new pair.
  for (o3dTexture*& target : history_) ReleaseRef(target);
}
