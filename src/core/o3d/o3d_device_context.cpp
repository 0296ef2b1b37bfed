/*
 * Records pipeline state for a D3D11 context and sends it only when a draw needs it. The setters
 * store what they are given and raise bits in targetFlags_, stateFlags_ and textureChanged_; the
 * draw methods call PrepareDraw, which runs FlushTargets and then FlushState. These compare much
 * of the wanted state with the cached members, which mirror what the D3D context holds, and skip
 * calls that would change nothing. Code that changes the D3D context directly must therefore
 * update the matching cached member or call InvalidateCache. Surfaces, shaders, textures and user
 * buffers are kept as plain pointers, so their removal or replacement must be reported through the
 * On, Remove and Unbind methods.
 */
#include "src/core/o3d/o3d_device_context.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/platform/thread_context.h"

namespace {

constexpr const char* kContextSource = "src/core/o3d/o3d_device_context";

// A draw of n primitives takes n * multiplier + addend vertices or indices.
struct PrimitiveKind {
  uint32_t topology;
  uint32_t multiplier;
  uint32_t addend;
};

// Maps the engine's primitive type to a D3D topology and its element counts. Types above 6 are
// patch lists: type 7 gives topology 33 with one control point per patch, type 10 gives 36 with
// four.
PrimitiveKind KindOf(uint32_t type) {
  switch (type) {
    case 0:
      return {sd3d::kTopologyUndefined, 0, 0};
    case 1:
      return {sd3d::kTopologyPointList, 1, 0};
    case 2:
      return {sd3d::kTopologyLineList, 2, 0};
    case 3:
      return {sd3d::kTopologyLineStrip, 1, 1};
    case 4:
      return {sd3d::kTopologyTriangleList, 3, 0};
    case 5:
      return {sd3d::kTopologyTriangleStrip, 1, 2};
    // A quad has four vertices but no topology of its own. DrawQuads draws it as two indexed
    // triangles and counts its indices itself.
    case 6:
      return {sd3d::kTopologyTriangleList, 4, 0};
    default:
      return {32 + (type - 6), type - 6, 0};
  }
}

// Ten triangles take 30 elements as a list (type 4) but 10 * 1 + 2 = 12 as a strip (type 5).
uint32_t ElementCount(uint32_t type, uint32_t primitives) {
  const PrimitiveKind k = KindOf(type);
  return primitives * k.multiplier + k.addend;
}

// Replaces a counted reference; either side may be null. AddRef comes before Release so that
// storing the object already in the slot cannot destroy it in between.
template <typename T>
void Hold(T*& slot, T* value) {
  if (value != nullptr) value->AddRef();
  if (slot != nullptr) slot->Release();
  slot = value;
}

}  // namespace

// An immediate context shares the device's D3D context and builds the quad index buffer; a
// deferred one creates its own D3D context and borrows that buffer. caps_ points into the device,
// so the device must outlive this object.
o3dDeviceContext::o3dDeviceContext(o3dDevice* device, bool immediate)
    : device_(device), caps_(&device->Caps()), d3dDevice_(device->GetD3DDevice()), immediate_(immediate) {
  if (immediate_) {
    d3dContext_ = device->GetD3DImmediateContext();
    // Balances the Release in the destructor, which runs for both kinds of context.
    d3dContext_->AddRef();
    // The shared quad index buffer: 16384 quads of six 16-bit indices.
    sd3d::Buffer* quads = nullptr;
    if (device->CreateBufferResource(kQuadCapacity * 12, sd3d::kUsageDynamic, sd3d::kBindIndexBuffer,
                                     sd3d::kCpuAccessWrite, 0, 0, kQuadCapacity * 12, &quads)) {
      sd3d::MappedSubresource m{};
      if (o3dCheckResult(d3dContext_->Map(quads, 0, sd3d::kMapWriteDiscard, 0, &m), d3dDevice_, kContextSource,
                         __LINE__)) {
        uint16_t* index = static_cast<uint16_t*>(m.data);
        for (uint32_t q = 0; q < kQuadCapacity; ++q) {
          // The last quad, 16383, starts at vertex 65532 and ends at 65535, the largest 16-bit
          // index, so the capacity cannot grow without wider indices. Quad 1 becomes 4, 5, 6 and
          // 4, 6, 7.
          const uint16_t v = static_cast<uint16_t>(4 * q);
          const uint16_t six[6] = {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                                   v, static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3)};
          std::memcpy(index + 6 * q, six, sizeof(six));
        }
        d3dContext_->Unmap(quads, 0);
        // The member takes over the reference only once the indices are written. If the mapping
        // fails, the buffer is released instead and DrawQuads finds none to use.
        quadIndexBuffer_ = quads;
        quadCapacity_ = kQuadCapacity;
      } else {
        quads->Release();
      }
    }
  } else {
    d3dContext_ = nullptr;
    o3dCheckResult(d3dDevice_->CreateDeferredContext(0, &d3dContext_), d3dDevice_, kContextSource, __LINE__);
    o3dDeviceContext* first = device->GetImmediateContext();
    // The buffer can be shared only if the immediate context was created first and managed to fill
    // it.
    if (first != nullptr && first->quadIndexBuffer_ != nullptr) {
      quadIndexBuffer_ = first->quadIndexBuffer_;
      // Each context releases the quad buffer in its own destructor, so each needs its own
      // reference.
      quadIndexBuffer_->AddRef();
      quadCapacity_ = first->quadCapacity_;
    }
  }
  // Each stage gets two buffers: index 0 for the shader's own registers, index 1 for the shared
  // ones. Both have the full register size, so UploadConstants can write the range of whichever
  // shader is set without creating a buffer again.
  for (auto& stage : constantBuffers_) {
    for (auto& buffer : stage) {
      device->CreateBufferResource(kRegisterBytes, sd3d::kUsageDynamic, sd3d::kBindConstantBuffer,
                                   sd3d::kCpuAccessWrite, 0, 0, kRegisterBytes, &buffer);
    }
  }
  // The defaults go through the setters so that their references are counted like later ones.
  SetRasterizerState(device->GetDefaultRasterizerState());
  SetBlendState(device->GetDefaultBlendState());
  SetDepthStencilState(device->GetDefaultDepthStencilState());
  textureChanged_[0] = textureChanged_[1] = 0xFFFF;
  if (immediate_) ThreadContext::Current().defaultDeviceContext = this;
  // Raises the flags for a full first flush, so nothing relies on what the D3D context held
  // before.
  InvalidateCache();
}

// Unbinds everything first, then drops the buffers and state objects, and releases the D3D context
// last because the earlier steps may still need it.
o3dDeviceContext::~o3dDeviceContext() {
  if (d3dContext_ != nullptr && immediate_) {
    d3dContext_->ClearState();
    d3dContext_->Flush();
  }
  ReleaseConstantBuffers();
  if (quadIndexBuffer_ != nullptr) quadIndexBuffer_->Release();
  // Keeps Current from returning a destroyed context on this thread.
  ThreadContext& thread = ThreadContext::Current();
  if (thread.defaultDeviceContext == this) thread.defaultDeviceContext = nullptr;
  if (thread.overrideDeviceContext == this) thread.overrideDeviceContext = nullptr;
  // Must run before indexHolder_ is cleared, since it frees the holders this context owns. A
  // holder still set afterwards belongs to a user buffer and is only forgotten.
  ReleaseTransientBuffers();
  indexHolder_ = nullptr;
  ReleaseVertexRing();
  for (auto*& ring : indexRing_) {
    o3dReleaseHolder(ring);
    ring = nullptr;
  }
  // The template argument is spelled out because T cannot be deduced from nullptr.
  Hold<o3dRasterizerState>(rasterizerState_, nullptr);
  Hold<o3dBlendState>(blendState_, nullptr);
  Hold<o3dDepthStencilState>(depthStencilState_, nullptr);
  if (d3dContext_ != nullptr) {
    d3dContext_->ClearState();
    d3dContext_->Release();
  }
}

// The thread's override wins over its default. The result is null on a thread that has neither.
o3dDeviceContext* o3dDeviceContext::Current() {
  ThreadContext& thread = ThreadContext::Current();
  return static_cast<o3dDeviceContext*>(thread.overrideDeviceContext != nullptr ? thread.overrideDeviceContext
                                                                                : thread.defaultDeviceContext);
}

// Passing null returns the thread to its default context. The pointer is not counted.
void o3dDeviceContext::SetThreadOverride(o3dDeviceContext* context) {
  ThreadContext::Current().overrideDeviceContext = context;
}

void o3dDeviceContext::ReleaseConstantBuffers() {
  for (auto& stage : constantBuffers_) {
    for (auto*& buffer : stage) {
      if (buffer != nullptr) buffer->Release();
      buffer = nullptr;
    }
  }
  // The bindings refer to the old buffers, so FlushState has to bind both slots again.
  constantsBound_[0] = constantsBound_[1] = false;
}

// Makes the cache describe an empty D3D context and marks everything to be sent again. The
// recorded state itself is kept, so the next draw restores it.
void o3dDeviceContext::InvalidateCache() {
  std::memset(cachedTargets_, 0, sizeof(cachedTargets_));
  cachedDepth_ = nullptr;
  cachedShaders_[0] = cachedShaders_[1] = nullptr;
  cachedIndexBuffer_ = nullptr;
  cachedVertexBufferCount_ = 0;
  std::memset(cachedSamplers_, 0, sizeof(cachedSamplers_));
  std::memset(cachedViews_, 0, sizeof(cachedViews_));
  cachedRasterizer_ = nullptr;
  cachedInputLayout_ = nullptr;
  cachedDepthStencil_ = nullptr;
  // SetDepthStencilVariant stores only 0 to 255, so this value cannot match and the next flush
  // sends the depth-stencil state even if the state object is null.
  cachedStencilRef_ = 0xFFFFFFFFu;
  cachedPrimitiveType_ = 0xFFFFFFFFu;
  targetFlags_ = kColourTargets | kDepthTarget | kViewport | kScissor;
  stateFlags_ = kVertexInput | kPixelShader | kVertexConstants | kPixelConstants | kCachesReset | kRasterizer | kBlend |
                kDepthStencil | kIndex;
  constantsBound_[0] = constantsBound_[1] = false;
  for (int stage = 0; stage < 2; ++stage) {
    dirtyStart_[stage] = 0;
    // Marks all constants written so far as dirty, not just the latest change.
    dirtyEnd_[stage] = highWater_[stage];
  }
}

// Forgets the targets but keeps shaders, streams, textures and state objects. ClearState resets
// the D3D context behind the cache, so InvalidateCache has to follow it.
void o3dDeviceContext::ClearBindings() {
  for (auto& t : colourTargets_) t = nullptr;
  depthStencil_ = nullptr;
  if (d3dContext_ != nullptr) d3dContext_->ClearState();
  InvalidateCache();
}

void o3dDeviceContext::ScissorOff() {
  if (scissorEnabled_ != 0) {
    scissorEnabled_ = 0;
    targetFlags_ |= kScissor;
  }
}

// Takes the target size from the surface and resets the viewport to cover it, with the scissor
// off. Without a surface the size is 1 x 1, which keeps the "size - 1" terms in SetViewport from
// wrapping below zero.
void o3dDeviceContext::SetTargetSize(o3dSurface* surface) {
  targetWidth_ = surface != nullptr ? surface->Width() : 1;
  targetHeight_ = surface != nullptr ? surface->Height() : 1;
  viewport_ = o3dViewport{0, 0, targetWidth_, targetHeight_, 0.0f, 1.0f};
  targetFlags_ |= kViewport;
  ScissorOff();
}

// Slot 0 decides the target size; if it is emptied, the depth surface takes over that role.
// Setting slot 0 also discards a viewport set earlier, so callers set targets first and the
// viewport after.
void o3dDeviceContext::SetRenderTarget(uint32_t slot, o3dSurface* surface) {
  if (slot >= kTargets) {
    o3dLog("SetRenderTarget: slot %u refused", slot);
    return;
  }
  colourTargets_[slot] = surface;
  targetFlags_ |= kColourTargets;
  if (slot == 0) SetTargetSize(surface != nullptr ? surface : depthStencil_);
}

void o3dDeviceContext::SetDepthStencil(o3dSurface* surface) {
  depthStencil_ = surface;
  targetFlags_ |= kDepthTarget;
  // The depth surface sets the size only while there is no colour target in slot 0. Removing it
  // leaves size and viewport alone.
  if (colourTargets_[0] == nullptr && surface != nullptr) SetTargetSize(surface);
}

// Null selects the whole target. Either way the scissor is switched off, so a scissor does not
// outlive a viewport change.
void o3dDeviceContext::SetViewport(const o3dViewport* rect) {
  if (rect == nullptr) {
    viewport_ = o3dViewport{0, 0, targetWidth_, targetHeight_, 0.0f, 1.0f};
  } else {
    o3dViewport v = *rect;
    // The origin is clamped first because the extent depends on it. On a 1280-wide target, x 1200
    // with width 200 becomes width 80, and x 1300 becomes x 1279 with width 1.
    v.x = std::min(v.x, targetWidth_ - 1);
    v.y = std::min(v.y, targetHeight_ - 1);
    v.width = std::max(1u, std::min(v.width, targetWidth_ - v.x));
    v.height = std::max(1u, std::min(v.height, targetHeight_ - v.y));
    v.minZ = std::clamp(v.minZ, 0.0f, 1.0f);
    v.maxZ = std::clamp(v.maxZ, 0.0f, 1.0f);
    viewport_ = v;
  }
  targetFlags_ |= kViewport;
  ScissorOff();
}

// A holder belongs to this context only when the stream has no user buffer. Otherwise the vertex
// buffer owns it and only the pointer is dropped.
void o3dDeviceContext::ReleaseStreamHolder(Stream& stream) {
  if (stream.userBuffer == nullptr && stream.holder != nullptr) o3dReleaseHolder(stream.holder);
  stream.holder = nullptr;
}

// Sets or clears one stream. Setting the same buffer again still updates the declaration and
// offset, so a draw can move through a buffer cheaply.
void o3dDeviceContext::SetStreamSource(uint32_t slot, o3dVertexBuffer* buffer, uint32_t firstVertex,
                                       o3dVertexDeclaration* declaration) {
  if (slot >= kStreams) {
    o3dLog("SetStreamSource: slot %u refused", slot);
    return;
  }
  Stream& s = streams_[slot];
  if (buffer != nullptr) {
    if (buffer != s.userBuffer) {
      // Must come before userBuffer is set, because a non-null userBuffer would make the old
      // transient holder look borrowed and it would not be released.
      ReleaseStreamHolder(s);
      s.userBuffer = buffer;
      s.holder = buffer->Holder();
    }
    s.declaration = declaration != nullptr ? declaration : buffer->Declaration();
    // The offset is in bytes: first vertex 10 with 32-byte elements gives 320.
    s.byteOffset = firstVertex * buffer->ElementSize();
  } else {
    ReleaseStreamHolder(s);
    s.userBuffer = nullptr;
    // FlushState stops collecting streams at the first null declaration, so clearing this stream
    // also hides those after it.
    s.declaration = nullptr;
    s.byteOffset = 0;
  }
  stateFlags_ |= kVertexInput;
}

// Follows the ownership rule of the streams: an index holder without a user buffer belongs to this
// context and is released before being replaced.
void o3dDeviceContext::SetIndexBuffer(o3dIndexBuffer* buffer, uint32_t indexBase, uint32_t formatBits) {
  if (buffer == nullptr) {
    if (userIndexBuffer_ == nullptr && indexHolder_ != nullptr) o3dReleaseHolder(indexHolder_);
    userIndexBuffer_ = nullptr;
    indexHolder_ = nullptr;
    indexFormat_ = 0;
    indexBase_ = 0;
    return;
  }
  if (buffer != userIndexBuffer_) {
    if (userIndexBuffer_ == nullptr && indexHolder_ != nullptr) o3dReleaseHolder(indexHolder_);
    userIndexBuffer_ = buffer;
    indexHolder_ = buffer->Holder();
    stateFlags_ |= kIndex;
  }
  const uint32_t format = buffer->Format() | formatBits;
  if (format != indexFormat_) {
    indexFormat_ = format;
    stateFlags_ |= kIndex;
  }
  // Needs no flag, since the indexed draws add it to their first index rather than binding it.
  indexBase_ = indexBase;
}

// Unpacks ARGB into the red, green, blue, alpha order D3D expects. 0x80FF0000 becomes 1, 0, 0 and
// 128 / 255, about 0.5.
void o3dDeviceContext::SetBlendFactor(uint32_t argb) {
  const float f[4] = {static_cast<float>((argb >> 16) & 255) / 255.0f, static_cast<float>((argb >> 8) & 255) / 255.0f,
                      static_cast<float>(argb & 255) / 255.0f, static_cast<float>((argb >> 24) & 255) / 255.0f};
  if (std::memcmp(f, blendFactor_, sizeof(f)) != 0) {
    std::memcpy(blendFactor_, f, sizeof(f));
    stateFlags_ |= kBlend;
  }
}

void o3dDeviceContext::SetDepthStencilVariant(uint32_t value) {
  // Only the low byte is used, so 0x1FF and 0xFF select the same reference value.
  const uint8_t ref = static_cast<uint8_t>(value & 0xFF);
  if (ref != stencilRef_) {
    stencilRef_ = ref;
    stateFlags_ |= kDepthStencil;
  }
}

void o3dDeviceContext::SetSpareStateB(uint8_t value) {
  if (value != spareStateB_) {
    spareStateB_ = value;
    targetFlags_ |= kColourTargets;
  }
}

void o3dDeviceContext::SetVertexShader(o3dShader* shader) {
  if (shader != shaders_[0]) {
    shaders_[0] = shader;
    // The input layout depends on the vertex shader, and FlushState sends the shader itself in its
    // vertex input step, so kVertexInput covers both.
    stateFlags_ |= kVertexInput | kVertexConstants;
  }
}

void o3dDeviceContext::SetPixelShader(o3dShader* shader) {
  if (shader != shaders_[1]) {
    shaders_[1] = shader;
    // kPixelShader also makes FlushState send the blend state again, because a draw without a
    // pixel shader uses a different one.
    stateFlags_ |= kPixelShader | kPixelConstants;
  }
}

void o3dDeviceContext::SetRasterizerState(o3dRasterizerState* state) {
  if (state == rasterizerState_) return;
  // Unlike shaders and textures, the three state objects are counted references and stay alive
  // while they are set here.
  Hold(rasterizerState_, state);
  stateFlags_ |= kRasterizer;
}

void o3dDeviceContext::SetBlendState(o3dBlendState* state) {
  if (state == blendState_) return;
  Hold(blendState_, state);
  stateFlags_ |= kBlend;
}

void o3dDeviceContext::SetDepthStencilState(o3dDepthStencilState* state) {
  if (state == depthStencilState_) return;
  Hold(depthStencilState_, state);
  stateFlags_ |= kDepthStencil;
}

// Out-of-range stages and slots are ignored, and null empties a slot. The binding is not counted,
// so it must be taken out before it is destroyed.
void o3dDeviceContext::SetTexture(int stage, uint32_t slot, o3dTextureBinding* binding) {
  if (stage < 0 || stage > 1 || slot >= kTextureSlots) return;
  if (textures_[stage][slot] != binding) {
    textures_[stage][slot] = binding;
    textureChanged_[stage] |= 1u << slot;
  }
}

// Copies constants into the stage's shadow array; the upload waits for the next draw. Returns
// false and changes nothing if the range does not fit.
bool o3dDeviceContext::WriteConstants(int stage, uint32_t byteOffset, const void* data, uint32_t bytes) {
  // Comparing with the space left avoids computing byteOffset + bytes, which could wrap around for
  // a huge size and pass the test.
  if (stage < 0 || stage > 1 || byteOffset > kRegisterBytes || bytes > kRegisterBytes - byteOffset) return false;
  std::memcpy(constants_[stage] + byteOffset, data, bytes);
  const uint32_t end = byteOffset + bytes;
  if (highWater_[stage] < end) highWater_[stage] = end;
  // One interval covers all pending writes. Writes to [0, 16) and [256, 272) leave [0, 272) dirty,
  // including the untouched bytes between them.
  dirtyStart_[stage] = std::min(dirtyStart_[stage], byteOffset);
  dirtyEnd_[stage] = std::max(dirtyEnd_[stage], end);
  stateFlags_ |= stage == 0 ? kVertexConstants : kPixelConstants;
  return true;
}

void o3dDeviceContext::UnbindTextureBinding(o3dTextureBinding* binding) {
  // Acts only when a single reference is left, before the plain pointers in the slots would
  // outlive the binding. While others still hold it, the slots stay as they are.
  if (binding == nullptr || binding->GetRefCount() != 1) return;
  const uint32_t slots[2] = {std::min(caps_->vertexTextureSlots, kTextureSlots),
                             std::min(caps_->pixelTextureSlots, kTextureSlots)};
  for (int stage = 0; stage < 2; ++stage) {
    for (uint32_t i = 0; i < slots[stage]; ++i) {
      if (textures_[stage][i] == binding) textures_[stage][i] = nullptr;
    }
  }
}

// The surface object stays the same but its views may have changed, so the flags make FlushTargets
// fetch and compare them again.
void o3dDeviceContext::OnSurfaceReplaced(o3dSurface* surface) {
  if (surface == nullptr) return;
  if (surface->IsRenderTarget()) {
    for (o3dSurface* t : colourTargets_) {
      if (t == surface) targetFlags_ |= kColourTargets | kViewport | kScissor;
    }
  }
  if (surface->IsDepthStencil() && depthStencil_ == surface) targetFlags_ |= kDepthTarget | kViewport | kScissor;
}

// Matches by texture, because several bindings in different slots may refer to the same one.
void o3dDeviceContext::OnTextureReplaced(const void* texture) {
  for (int stage = 0; stage < 2; ++stage) {
    for (uint32_t i = 0; i < kTextureSlots; ++i) {
      if (textures_[stage][i] != nullptr && textures_[stage][i]->GetTexture() == texture) {
        textureChanged_[stage] |= 1u << i;
      }
    }
  }
}

// Drops the plain pointers to a surface that is going away. Target size and viewport keep their
// values.
void o3dDeviceContext::RemoveSurface(o3dSurface* surface) {
  for (o3dSurface*& t : colourTargets_) {
    if (t == surface) {
      t = nullptr;
      targetFlags_ |= kColourTargets;
    }
  }
  if (depthStencil_ == surface) {
    depthStencil_ = nullptr;
    targetFlags_ |= kDepthTarget;
  }
}

void o3dDeviceContext::OnVertexBufferReleased(o3dVertexBuffer* buffer) {
  for (Stream& s : streams_) {
    if (s.userBuffer == buffer) {
      // The holder belongs to the buffer, so it is forgotten, not released. userBuffer stays set
      // so that OnVertexBufferCreated can find the stream and reconnect it.
      s.holder = nullptr;
      stateFlags_ |= kVertexInput;
    }
  }
}

void o3dDeviceContext::OnVertexBufferCreated(o3dVertexBuffer* buffer) {
  for (Stream& s : streams_) {
    if (s.userBuffer == buffer) {
      s.holder = buffer->Holder();
      stateFlags_ |= kVertexInput;
    }
  }
}

void o3dDeviceContext::OnIndexBufferReleased(o3dIndexBuffer* buffer) {
  stateFlags_ |= kIndex;
  // A later D3D buffer may get the same address as the old one. Without this reset it would be
  // taken for the one already bound.
  cachedIndexBuffer_ = nullptr;
  if (userIndexBuffer_ == buffer) indexHolder_ = nullptr;
}

void o3dDeviceContext::OnIndexBufferCreated(o3dIndexBuffer* buffer) {
  if (userIndexBuffer_ == buffer) {
    indexHolder_ = buffer->Holder();
    stateFlags_ |= kIndex;
  }
}

// Frees the holders this context owns, those without a user buffer. User streams and a user index
// buffer are left untouched.
void o3dDeviceContext::ReleaseTransientBuffers() {
  for (Stream& s : streams_) {
    if (s.userBuffer == nullptr && s.holder != nullptr) {
      o3dReleaseHolder(s.holder);
      s.holder = nullptr;
      s.declaration = nullptr;
      stateFlags_ |= kVertexInput;
    }
  }
  if (userIndexBuffer_ == nullptr && indexHolder_ != nullptr) {
    o3dReleaseHolder(indexHolder_);
    indexHolder_ = nullptr;
    indexFormat_ = 0;
    stateFlags_ |= kIndex;
  }
}

// Sends targets, viewport and scissor. If a surface has no resource it returns false with the
// flags still set, so the next draw tries again.
bool o3dDeviceContext::FlushTargets() {
  bool depthChanged = false;
  // Starts from the bound view because OMSetRenderTargets replaces colour and depth together: a
  // change of colour alone must pass the current depth view along.
  sd3d::DepthStencilView* depthView = cachedDepth_;
  if (targetFlags_ & kDepthTarget) {
    depthView = nullptr;
    if (depthStencil_ != nullptr) {
      if (!depthStencil_->EnsureResource()) return false;
      depthView = depthStencil_->DepthStencilView();
    }
    depthChanged = depthView != cachedDepth_;
  }
  if (depthChanged || (targetFlags_ & kColourTargets)) {
    sd3d::RenderTargetView* views[kTargets] = {};
    uint32_t count = 0;
    // Stops at the first empty slot: with slots 0 and 2 set, only slot 0 is bound.
    for (; count < kTargets && colourTargets_[count] != nullptr; ++count) {
      if (!colourTargets_[count]->EnsureResource()) return false;
      views[count] = colourTargets_[count]->RenderTargetView();
    }
    bool differs = depthChanged;
    for (uint32_t i = 0; i < kTargets; ++i) {
      if (views[i] != cachedTargets_[i]) differs = true;
    }
    std::memcpy(cachedTargets_, views, sizeof(views));
    cachedDepth_ = depthView;
    if (differs) {
      // A surface must not stay bound as a texture while it becomes a target.
      std::memset(cachedViews_, 0, sizeof(cachedViews_));
      sd3d::ShaderResourceView* nulls[kTextureSlots] = {};
      d3dContext_->VSSetShaderResources(0, kTextureSlots, nulls);
      d3dContext_->PSSetShaderResources(0, kTextureSlots, nulls);
      // The textures just unbound are needed again. This bit makes FlushState run FlushTextures
      // even if no slot has changed.
      stateFlags_ |= kCachesReset;
      d3dContext_->OMSetRenderTargets(count, views, depthView);
      targetFlags_ |= kViewport | kScissor;
    }
  }
  // Depths 0 to 0.25 are sent as 0.75 to 1; the full range 0 to 1 stays the same.
  if (targetFlags_ & kViewport) {
    // Reversed depth: the engine's [minZ, maxZ] becomes [1 - maxZ, 1 - minZ].
    const sd3d::Viewport v{
        static_cast<float>(viewport_.x),      static_cast<float>(viewport_.y), static_cast<float>(viewport_.width),
        static_cast<float>(viewport_.height), 1.0f - viewport_.maxZ,           1.0f - viewport_.minZ};
    d3dContext_->RSSetViewports(1, &v);
  }
  if (targetFlags_ & (kViewport | kScissor)) {
    const sd3d::Rect r{static_cast<int32_t>(scissor_[0]), static_cast<int32_t>(scissor_[1]),
                       static_cast<int32_t>(scissor_[2]), static_cast<int32_t>(scissor_[3])};
    d3dContext_->RSSetScissorRects(scissorEnabled_ != 0 ? 1 : 0, &r);
    // The rasterizer state object depends on whether the scissor is on, so FlushState has to pick
    // it again.
    stateFlags_ |= kRasterizer;
  }
  targetFlags_ = 0;
  return true;
}

// Uploads the shared and own register ranges that have pending writes. All offsets are bytes, and
// the stage must have a shader. With g = 0, e = 256, 32 own registers and 400 bytes written, bytes
// 0 to 255 go to slot 1, then bytes 256 to 399 go to the start of slot 0, and the dirty interval
// ends up empty at 400.
void o3dDeviceContext::UploadConstants(int stage) {
  const o3dShader* shader = shaders_[stage];
  const uint32_t h = highWater_[stage];
  const uint32_t e = shader->OwnStart(), g = shader->SharedStart(), own = 16u * shader->OwnRegisterCount();
  // Discarding gives memory with undefined contents, so a whole range is written even if only a
  // few bytes of it changed.
  auto upload = [&](sd3d::Buffer* buffer, uint32_t from, uint32_t to, uint32_t size) {
    sd3d::MappedSubresource m{};
    if (buffer == nullptr) return;
    if (!o3dCheckResult(d3dContext_->Map(buffer, 0, sd3d::kMapWriteDiscard, 0, &m), d3dDevice_, kContextSource,
                        __LINE__)) {
      return;
    }
    // Rounds up to whole 16-byte registers, 20 bytes to 32, but stays within both the shadow array
    // and the buffer, whichever offset is larger.
    const uint32_t rounded = std::min((size + 15) / 16 * 16, kRegisterBytes - std::max(from, to));
    std::memcpy(static_cast<uint8_t*>(m.data) + to, constants_[stage] + from, rounded);
    d3dContext_->Unmap(buffer, 0);
  };
  // Shared range [g, e) to slot 1 at unchanged offsets.
  const int64_t sharedSize = static_cast<int64_t>(std::min(h, e)) - g;
  if (dirtyStart_[stage] < e && sharedSize > 0) {
    upload(constantBuffers_[stage][1], g, g, static_cast<uint32_t>(sharedSize));
    // Moves the interval past the shared range, so what remains dirty can only concern the own
    // range.
    dirtyStart_[stage] = std::max(dirtyStart_[stage], e);
    dirtyEnd_[stage] = std::max(dirtyEnd_[stage], e);
  }
  // Own range [e, 16 n) to slot 0 from offset 0.
  const int64_t ownSize = static_cast<int64_t>(std::min(h, own)) - e;
  // Skips the upload when the pending writes end before the own range or start beyond it.
  if (ownSize > 0 && e < dirtyEnd_[stage] && dirtyStart_[stage] <= e + ownSize) {
    upload(constantBuffers_[stage][0], e, 0, static_cast<uint32_t>(ownSize));
    const uint32_t end = e + static_cast<uint32_t>(ownSize);
    dirtyStart_[stage] = std::max(dirtyStart_[stage], end);
    dirtyEnd_[stage] = std::max(dirtyEnd_[stage], end);
  }
}

// Compares the wanted samplers and views with the cache and sends from the lowest change upwards.
// Samplers are indexed by texture slot, views by the register the shader assigns to that slot.
void o3dDeviceContext::FlushTextures(int stage) {
  const o3dShader* shader = shaders_[stage];
  if (shader == nullptr) return;
  const uint32_t mask = shader->SamplerMask();
  uint32_t lowestSampler = kTextureSlots, lowestView = kTextureSlots;
  for (uint32_t i = 0; i < kTextureSlots; ++i) {
    const bool used = (mask >> i) & 1u;
    // No used slot is left above this one. An unused slot below a used one goes on and gets a null
    // sampler.
    if (!used && (mask >> i) == 0) break;
    const uint32_t reg = shader->SamplerRegisters()[i] & 15u;
    const void* sampler = nullptr;
    sd3d::ShaderResourceView* view = nullptr;
    if (used && textures_[stage][i] != nullptr) {
      o3dSamplerState* s = textures_[stage][i]->GetSampler();
      sd3d::ShaderResourceView* v = textures_[stage][i]->GetView();
      // A binding counts only when it has both sampler and view; otherwise both are sent as null.
      if (s != nullptr && s->GetD3D() != nullptr && v != nullptr) {
        sampler = s->GetD3D();
        view = v;
      }
    }
    if (cachedSamplers_[stage][i] != sampler) {
      cachedSamplers_[stage][i] = sampler;
      lowestSampler = std::min(lowestSampler, i);
    }
    if (used && cachedViews_[stage][reg] != view) {
      cachedViews_[stage][reg] = view;
      lowestView = std::min(lowestView, reg);
    }
  }
  if (lowestSampler < kTextureSlots || lowestView < kTextureSlots) {
    // Clamping keeps both calls valid when only one kind changed. If only view register 3 changed,
    // the views from 3 upwards are sent along with just the last sampler.
    const uint32_t s = std::min(lowestSampler, kTextureSlots - 1);
    const uint32_t r = std::min(lowestView, kTextureSlots - 1);
    sd3d::SamplerState* samplers[kTextureSlots];
    for (uint32_t i = 0; i < kTextureSlots; ++i) {
      samplers[i] = static_cast<sd3d::SamplerState*>(const_cast<void*>(cachedSamplers_[stage][i]));
    }
    if (stage == 0) {
      d3dContext_->VSSetSamplers(s, kTextureSlots - s, samplers + s);
      d3dContext_->VSSetShaderResources(r, kTextureSlots - r, cachedViews_[stage] + r);
    } else {
      d3dContext_->PSSetSamplers(s, kTextureSlots - s, samplers + s);
      d3dContext_->PSSetShaderResources(r, kTextureSlots - r, cachedViews_[stage] + r);
    }
  }
}

// Sends everything except targets and topology. It returns false without a vertex shader, a
// matching input layout or a buffer for a needed stream; the flags then stay set and the next
// flush starts over.
bool o3dDeviceContext::FlushState() {
  const uint32_t anyState = kVertexInput | kPixelShader | kVertexConstants | kPixelConstants | kCachesReset |
                            kRasterizer | kBlend | kDepthStencil | kIndex;
  if (stateFlags_ & anyState) {
    sd3d::RasterizerState* raster =
        rasterizerState_ != nullptr ? rasterizerState_->GetD3D(scissorEnabled_ != 0) : nullptr;
    if (raster != cachedRasterizer_) {
      d3dContext_->RSSetState(raster);
      cachedRasterizer_ = raster;
    }
    // Sent without a cache comparison, because the blend factor may have changed while the state
    // object stayed the same.
    if (stateFlags_ & (kBlend | kPixelShader)) {
      o3dBlendState* blend = shaders_[1] == nullptr ? device_->GetNoPixelShaderBlendState() : blendState_;
      d3dContext_->OMSetBlendState(blend != nullptr ? blend->GetD3D() : nullptr, blendFactor_, 0xFFFFFFFFu);
    }
    sd3d::DepthStencilState* depth = depthStencilState_ != nullptr ? depthStencilState_->GetD3D() : nullptr;
    if (depth != cachedDepthStencil_ || stencilRef_ != cachedStencilRef_) {
      d3dContext_->OMSetDepthStencilState(depth, stencilRef_);
      cachedDepthStencil_ = depth;
      cachedStencilRef_ = stencilRef_;
    }
    bool forgetTextures = false;
    if (stateFlags_ & kVertexInput) {
      if (shaders_[0] == nullptr) return false;
      // One extra entry holds the null that ends the list when all streams are in use.
      o3dVertexDeclaration* list[kStreams + 1];
      uint32_t n = 0;
      while (n < kStreams && streams_[n].declaration != nullptr) {
        list[n] = streams_[n].declaration;
        ++n;
      }
      list[n] = nullptr;
      const o3dInputLayout* layout = shaders_[0]->GetInputLayout(list);
      if (layout == nullptr) return false;
      if (layout->layout != cachedInputLayout_) {
        d3dContext_->IASetInputLayout(layout->layout);
        cachedInputLayout_ = layout->layout;
      }
      inputLayout_ = layout;
      // Also covers the slots filled last time, so leftovers are unbound. Going from three slots
      // to one sends three entries, the last two null.
      const uint32_t count = std::max<uint32_t>(cachedVertexBufferCount_, layout->slotCount);
      sd3d::Buffer* buffers[kStreams];
      uint32_t strides[kStreams], offsets[kStreams];
      for (uint32_t slot = 0; slot < count; ++slot) {
        buffers[slot] = nullptr;
        strides[slot] = offsets[slot] = 0;
        if (slot >= layout->slotCount) continue;
        const uint32_t stream = layout->slotMap[slot];
        // A stream number out of range selects the device's clear-quad buffer. Its stride stays 0,
        // so every vertex reads the same data.
        if (stream >= kStreams) {
          buffers[slot] = device_->GetClearQuadBuffer();
          continue;
        }
        const Stream& s = streams_[stream];
        if (s.holder == nullptr || s.holder->buffer == nullptr) return false;
        buffers[slot] = s.holder->buffer;
        strides[slot] = s.declaration->Stride();
        offsets[slot] = s.byteOffset;
      }
      d3dContext_->IASetVertexBuffers(0, count, buffers, strides, offsets);
      cachedVertexBufferCount_ = layout->slotCount;
      sd3d::Shader* vs = shaders_[0]->GetD3DShader();
      if (vs != nullptr && vs != cachedShaders_[0]) {
        d3dContext_->VSSetShader(vs, nullptr, 0);
        cachedShaders_[0] = vs;
        cachedSamplerMask_[0] = shaders_[0]->SamplerMask();
        stateFlags_ |= kVertexConstants;
        // A new shader may split the registers at other offsets, so everything written so far is
        // uploaded again, not just recent writes.
        dirtyStart_[0] = 0;
        dirtyEnd_[0] = highWater_[0];
        forgetTextures = true;
      }
    }
    if ((stateFlags_ & kPixelShader) && shaders_[1] != nullptr) {
      sd3d::Shader* ps = shaders_[1]->GetD3DShader();
      if (ps != nullptr && ps != cachedShaders_[1]) {
        d3dContext_->PSSetShader(ps, nullptr, 0);
        cachedShaders_[1] = ps;
        cachedSamplerMask_[1] = shaders_[1]->SamplerMask();
        stateFlags_ |= kPixelConstants;
        dirtyStart_[1] = 0;
        dirtyEnd_[1] = highWater_[1];
        forgetTextures = true;
      }
    }
    if (forgetTextures) {
      // A new shader: every sampler and shader view is sent again.
      std::memset(cachedSamplers_, 0, sizeof(cachedSamplers_));
      std::memset(cachedViews_, 0, sizeof(cachedViews_));
      stateFlags_ |= kCachesReset;
      // All slots are marked because the new shader may map them to other registers or use slots
      // that were skipped before.
      textureChanged_[0] = textureChanged_[1] = 0xFFFF;
    }
  }
  if ((stateFlags_ & kCachesReset) || textureChanged_[0] != 0 || textureChanged_[1] != 0) {
    FlushTextures(0);
    FlushTextures(1);
  }
  // Constants come after the shaders, since the shader change above may have raised the constant
  // flags and widened the dirty interval.
  for (int stage = 0; stage < 2; ++stage) {
    if (shaders_[stage] == nullptr) continue;
    if (stateFlags_ & (stage == 0 ? kVertexConstants : kPixelConstants)) UploadConstants(stage);
    // Mapping with discard keeps a buffer bound, so binding both slots once is enough until the
    // cache is invalidated or the buffers are released.
    if (!constantsBound_[stage]) {
      if (stage == 0) {
        d3dContext_->VSSetConstantBuffers(0, 2, constantBuffers_[0]);
      } else {
        d3dContext_->PSSetConstantBuffers(0, 2, constantBuffers_[1]);
      }
      constantsBound_[stage] = true;
    }
  }
  // Cleared only at the end, so that the early returns above lose no pending work.
  stateFlags_ = 0;
  textureChanged_[0] = textureChanged_[1] = 0;
  return true;
}

// The cache holds the engine's type, not the D3D topology; DrawQuads stores 4 in it for the
// triangle list it sets.
void o3dDeviceContext::SetTopology(uint32_t type) {
  if (type != cachedPrimitiveType_) {
    d3dContext_->IASetPrimitiveTopology(KindOf(type).topology);
    cachedPrimitiveType_ = type;
  }
}

// Brings the D3D context up to date before a draw. It returns false only for a type out of range.
bool o3dDeviceContext::PrepareDraw(uint32_t type) {
  if (type > kLastPrimitiveType) return false;
  if (targetFlags_ != 0) {
    if (depthStencil_ != nullptr) depthStencil_->EnsureResource();
    for (uint32_t i = 0; i < kTargets && colourTargets_[i] != nullptr; ++i) colourTargets_[i]->EnsureResource();
    FlushTargets();
  }
  // Tested after the targets, because FlushTargets may itself raise kCachesReset and kRasterizer.
  if (stateFlags_ != 0 || textureChanged_[0] != 0 || textureChanged_[1] != 0) FlushState();
  return true;
}

void o3dDeviceContext::DrawPrimitive(uint32_t type, uint32_t primitiveCount, uint32_t firstVertex) {
  // An instance count of 0 tells DrawQuads to make plain, not instanced, draws.
  if (type == 6) return DrawQuads(firstVertex, primitiveCount, 0);
  if (!PrepareDraw(type)) return;
  SetTopology(type);
  d3dContext_->Draw(ElementCount(type, primitiveCount), firstVertex);
}

void o3dDeviceContext::DrawInstanced(uint32_t type, uint32_t primitiveCount, uint32_t instanceCount,
                                     uint32_t firstVertex) {
  if (type == 6) return DrawQuads(firstVertex, primitiveCount, instanceCount);
  if (!PrepareDraw(type)) return;
  SetTopology(type);
  d3dContext_->DrawInstanced(ElementCount(type, primitiveCount), instanceCount, firstVertex, 0);
}

// The two unnamed parameters are not used. Without an index holder nothing is drawn.
void o3dDeviceContext::DrawIndexedPrimitive(uint32_t type, uint32_t primitiveCount, uint32_t, uint32_t,
                                            uint32_t firstIndex, int32_t baseVertex) {
  if (indexHolder_ == nullptr || !PrepareDraw(type)) return;
  // DrawQuads binds its own index buffer through the same cached member, so an indexed draw after
  // quads finds a difference here and binds its buffer again.
  if (indexHolder_->buffer != cachedIndexBuffer_) {
    d3dContext_->IASetIndexBuffer(indexHolder_->buffer, o3dIndexDeviceFormat(indexFormat_), 0);
    cachedIndexBuffer_ = indexHolder_->buffer;
  }
  SetTopology(type);
  d3dContext_->DrawIndexed(ElementCount(type, primitiveCount), firstIndex + indexBase_, baseVertex);
}

void o3dDeviceContext::DrawIndexedInstanced(uint32_t type, uint32_t primitiveCount, uint32_t instanceCount, uint32_t,
                                            uint32_t, uint32_t firstIndex, int32_t baseVertex) {
  // Follows the same steps as DrawIndexedPrimitive; a change to index binding or indexBase_
  // handling belongs in both.
  if (indexHolder_ == nullptr || !PrepareDraw(type)) return;
  if (indexHolder_->buffer != cachedIndexBuffer_) {
    d3dContext_->IASetIndexBuffer(indexHolder_->buffer, o3dIndexDeviceFormat(indexFormat_), 0);
    cachedIndexBuffer_ = indexHolder_->buffer;
  }
  SetTopology(type);
  d3dContext_->DrawIndexedInstanced(ElementCount(type, primitiveCount), instanceCount, firstIndex + indexBase_,
                                    baseVertex, 0);
}

// Draws quads with the shared index buffer, in batches of at most quadCapacity_. With a capacity
// of 16384, 40000 quads become batches of 16384, 16384 and 7232, at base vertices 0, 65536 and
// 131072 past firstVertex.
void o3dDeviceContext::DrawQuads(uint32_t firstVertex, uint32_t quadCount, uint32_t instanceCount) {
  if (quadCapacity_ == 0 || quadIndexBuffer_ == nullptr) {
    // Without the quad buffer nothing can be drawn (the split would never end).
    if (!reportedNoQuads_) {
      reportedNoQuads_ = true;
      o3dLog("DrawQuads: no quad index buffer; quads are not drawn");
    }
    return;
  }
  PrepareDraw(6);
  if (cachedIndexBuffer_ != quadIndexBuffer_) {
    d3dContext_->IASetIndexBuffer(quadIndexBuffer_, sd3d::kFormatR16Uint, 0);
    cachedIndexBuffer_ = quadIndexBuffer_;
  }
  int64_t baseVertex = firstVertex;
  for (uint32_t left = quadCount; left > 0;) {
    const uint32_t c = std::min(left, quadCapacity_);
    if (cachedPrimitiveType_ != 4) {
      d3dContext_->IASetPrimitiveTopology(sd3d::kTopologyTriangleList);
      // Keeps the cache in step with the direct call above, so a following SetTopology knows what
      // is bound.
      cachedPrimitiveType_ = 4;
    }
    if (instanceCount == 0) {
      d3dContext_->DrawIndexed(6 * c, 0, static_cast<int32_t>(baseVertex));
    } else {
      d3dContext_->DrawIndexedInstanced(6 * c, instanceCount, 0, static_cast<int32_t>(baseVertex), 0);
    }
    // Each batch starts again at index 0, so moving the base vertex by four per quad is what
    // reaches the later vertices.
    baseVertex += 4 * int64_t{c};
    left -= c;
  }
}
