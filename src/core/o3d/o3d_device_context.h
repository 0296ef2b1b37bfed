// The device layer's drawing interface (o3dDeviceContext), one per device
// context (the immediate one, or a deferred one per slot). Setters only store
// pending state and raise dirty flags; every draw first flushes the dirty
// parts, sending a device call only where the new value differs from what
// was last sent. Callers reach their thread's context with Current().
//
// Threads: one thread at a time per context; no context operation locks.
// Bad input: colour slots of 8 and above and stream slots of 16 and above
// are refused; quad draws with no quad buffer draw nothing (reported once);
// primitive types above 38 draw nothing.
#pragma once

#include <cstdint>

#include "src/core/o3d/o3d_device_caps.h"

namespace sd3d {
class Buffer;
class Device;
class DeviceContext;
class InputLayout;
class RenderTargetView;
class DepthStencilView;
class ShaderResourceView;
class Shader;
}  // namespace sd3d
class o3dDevice;
class o3dCommandList;
class o3dTexture;
class o3dQuery;
class o3dSurface;
class o3dShader;
class o3dVertexBuffer;
class o3dIndexBuffer;
class o3dVertexDeclaration;
class o3dRasterizerState;
class o3dBlendState;
class o3dDepthStencilState;
class o3dSamplerState;
struct o3dBufferHolder;
struct o3dInputLayout;

// A texture slot's binding as the context reads it: the sampler state and
// the texture's shader view (null while the texture has no resource).
class o3dTextureBinding {
 public:
  virtual ~o3dTextureBinding() = default;
  virtual o3dSamplerState* GetSampler() const = 0;
  virtual sd3d::ShaderResourceView* GetView() const = 0;
  virtual const void* GetTexture() const = 0;
  virtual int32_t GetRefCount() const = 0;
  // References held by snapshots of pending state.
  virtual void AddBindingRef() = 0;
  virtual void ReleaseBindingRef() = 0;
};

struct o3dViewport {
  uint32_t x, y, width, height;
  float minZ, maxZ;
};

class o3dDeviceContext {
 public:
  static constexpr uint32_t kTargets = 8;
  static constexpr uint32_t kStreams = 16;
  static constexpr uint32_t kTextureSlots = 16;
  static constexpr uint32_t kRegisterBytes = 2048;
  static constexpr uint32_t kQuadCapacity = 16384;
  static constexpr uint32_t kLastPrimitiveType = 38;

  // Target flags.
  enum : uint32_t { kColourTargets = 1, kDepthTarget = 2, kViewport = 4, kScissor = 8 };
  // State flags.
  enum : uint32_t {
    kVertexInput = 1,
    kPixelShader = 2,
    kVertexConstants = 4,
    kPixelConstants = 8,
    kCachesReset = 16,
    kRasterizer = 32,
    kBlend = 64,
    kDepthStencil = 128,
    kIndex = 256,
  };

  struct Stream {
    o3dVertexBuffer* userBuffer = nullptr;
    o3dBufferHolder* holder = nullptr;
    o3dVertexDeclaration* declaration = nullptr;
    uint32_t byteOffset = 0;
  };

  // The immediate context (on the device's immediate device context) or a
  // deferred one.
  o3dDeviceContext(o3dDevice* device, bool immediate);
  ~o3dDeviceContext();
  o3dDeviceContext(const o3dDeviceContext&) = delete;
  o3dDeviceContext& operator=(const o3dDeviceContext&) = delete;

  // The calling thread's override context when set, else its default.
  static o3dDeviceContext* Current();
  static void SetThreadOverride(o3dDeviceContext* context);

  bool IsImmediate() const { return immediate_; }
  bool IsRecording() const { return isRecording_; }

  // Recording on a deferred context: begin (forgets the device caches and
  // the stream and index bindings), finish (the command list, or null on the
  // immediate context, where it only lets go of transient bindings), reset
  // (pending state back to the defaults, no references kept). Begin and
  // reset do nothing on the immediate context.
  void BeginRecording();
  o3dCommandList* FinishCommandList();
  void ResetState();
  // Immediate context: runs a list under the device lock; everything is sent
  // again at the next draw. A null list or one without a device list does
  // nothing.
  void ExecuteCommandList(o3dCommandList* list);
  sd3d::DeviceContext* GetD3DContext() const { return d3dContext_; }

  void SetRenderTarget(uint32_t slot, o3dSurface* surface);
  void SetDepthStencil(o3dSurface* surface);
  void SetViewport(const o3dViewport* rect);
  void SetStreamSource(uint32_t slot, o3dVertexBuffer* buffer, uint32_t firstVertex, o3dVertexDeclaration* declaration);
  void SetIndexBuffer(o3dIndexBuffer* buffer, uint32_t indexBase, uint32_t formatBits);
  void SetBlendFactor(uint32_t packedArgb);
  void SetDepthStencilVariant(uint32_t value);
  void SetSpareStateA(uint8_t value) { spareStateA_ = value; }
  void SetSpareStateB(uint8_t value);
  void SetVertexShader(o3dShader* shader);
  void SetPixelShader(o3dShader* shader);
  void SetRasterizerState(o3dRasterizerState* state);
  void SetBlendState(o3dBlendState* state);
  void SetDepthStencilState(o3dDepthStencilState* state);
  void SetTexture(int stage, uint32_t slot, o3dTextureBinding* binding);
  // Writes whole registers into a stage's register file (the effect layer's
  // contract); bytes beyond 2048 are refused.
  bool WriteConstants(int stage, uint32_t byteOffset, const void* data, uint32_t bytes);
  void UnbindTextureBinding(o3dTextureBinding* binding);
  // The effect layer writes a stage's constants in place: marks
  // [start, start + count) written (high water, dirty range, the stage's
  // constants flag) and answers the shadow at start; null when the range
  // passes 2048 bytes.
  uint8_t* ConstantsForWrite(int stage, uint32_t start, uint32_t count) {
    if (stage < 0 || stage > 1 || start > kRegisterBytes || count > kRegisterBytes - start) return nullptr;
    const uint32_t end = start + count;
    if (highWater_[stage] < end) highWater_[stage] = end;
    if (dirtyStart_[stage] > start) dirtyStart_[stage] = start;
    if (dirtyEnd_[stage] < end) dirtyEnd_[stage] = end;
    stateFlags_ |= stage == 0 ? kVertexConstants : kPixelConstants;
    return constants_[stage] + start;
  }
  const uint8_t* Constants(int stage) const { return constants_[stage & 1]; }
  o3dShader* GetShader(int stage) const { return shaders_[stage & 1]; }
  o3dBlendState* GetBlendState() const { return blendState_; }
  o3dDepthStencilState* GetDepthStencilState() const { return depthStencilState_; }
  o3dRasterizerState* GetRasterizerState() const { return rasterizerState_; }
  uint8_t SpareStateA() const { return spareStateA_; }
  uint8_t StencilReference() const { return stencilRef_; }
  void OnSurfaceReplaced(o3dSurface* surface);
  void OnTextureReplaced(const void* texture);
  // The immediate context lets go of a buffer that lost its holder.
  void OnVertexBufferReleased(o3dVertexBuffer* buffer);
  void OnIndexBufferReleased(o3dIndexBuffer* buffer);
  void OnVertexBufferCreated(o3dVertexBuffer* buffer);
  void OnIndexBufferCreated(o3dIndexBuffer* buffer);
  // Removes a surface from the pending targets (marking them changed).
  void RemoveSurface(o3dSurface* surface);

  void DrawPrimitive(uint32_t type, uint32_t primitiveCount, uint32_t firstVertex);
  void DrawIndexedPrimitive(uint32_t type, uint32_t primitiveCount, uint32_t ignoredA, uint32_t ignoredB,
                            uint32_t firstIndex, int32_t baseVertex);
  void DrawIndexedInstanced(uint32_t type, uint32_t primitiveCount, uint32_t instanceCount, uint32_t ignoredA,
                            uint32_t ignoredB, uint32_t firstIndex, int32_t baseVertex);
  void DrawInstanced(uint32_t type, uint32_t primitiveCount, uint32_t instanceCount, uint32_t firstVertex);
  void DrawQuads(uint32_t firstVertex, uint32_t quadCount, uint32_t instanceCount);

  // Clears the selected targets (bit i colour slot i, 0x100 depth, 0x200
  // stencil) to a packed ARGB colour, depth (written as 1 - depth) and the
  // low 8 bits of stencil. A viewport or scissor rectangle that leaves part
  // of the target out is honoured by drawing a quad; after that every state
  // is sent again at the next draw.
  void Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil);
  // The same with red, green, blue, alpha floats; null is opaque white.
  void ClearTargets(uint32_t flags, const float* colour, float depth, uint32_t stencil);

  // Transient geometry: space in the context's upload rings, bound to the
  // stream slot (or as the index buffer) for the next draw. Null when the
  // space cannot be made; requests beyond 2 GiB are refused.
  void* LockTransientVertices(uint32_t slot, o3dVertexDeclaration* declaration, uint32_t vertexCount);
  void UnlockTransientVertices(uint32_t slot);
  void* LockTransientIndices(uint32_t format, uint32_t indexCount);
  // Advances the ring by the indices written (at most those locked), rounded
  // up to 8.
  void UnlockTransientIndices(uint32_t writtenCount);
  uint32_t VertexRingCapacity() const { return vertexRingCapacity_; }
  uint32_t VertexRingPosition() const { return vertexRingPosition_; }
  uint32_t IndexRingCapacity(int k) const { return indexRingCapacity_[k]; }
  uint32_t IndexRingPosition(int k) const { return indexRingPosition_[k]; }
  uint32_t IndexBase() const { return indexBase_; }
  o3dBufferHolder* IndexHolder() const { return indexHolder_; }

  // Queries measure the work between begin and end on this context; the
  // end marks the query issued.
  void BeginQuery(o3dQuery* query);
  void EndQuery(o3dQuery* query);

  // Rectangles of the copies: left, top, right, bottom.
  struct Rect {
    uint32_t left, top, right, bottom;
  };
  struct Point {
    uint32_t x, y;
  };
  // Surface to surface: a direct copy when sizes and formats agree, else a
  // quad drawn with the device's copy pair (everything is sent again at the
  // next draw); block-compressed destinations go to the block compressor.
  // Rectangles are clipped to their surfaces (null = whole; left > right is
  // empty).
  void CopySurface(o3dSurface* source, const Rect* sourceRect, o3dSurface* destination, const Rect* destinationRect);
  // Fills the texture's lower levels from its top level through its shader
  // view (nothing when it has no resource).
  void GenerateMips(o3dTexture* texture);
  // From colour target slot & 0xF (4 is the depth target; slots from 8 on
  // do nothing) into a surface at a point, or into a texture level and face.
  void CopyTargetToSurface(uint32_t slot, o3dSurface* destination, const Point* point);
  void CopyTargetToTexture(uint32_t slot, const Rect* sourceRect, o3dTexture* texture, const Point* point,
                           uint32_t face, uint32_t level);
  // Copies into block-compressed surfaces compress the whole source with the
  // device's compressor; an installed replacement (tests) takes its place.
  // With neither such copies do nothing (reported once).
  using BlockCompressor = void (*)(o3dDeviceContext* context, o3dSurface* source, o3dSurface* destination);
  static void SetBlockCompressor(BlockCompressor compressor);

  bool FlushTargets();
  bool FlushState();
  // Forgets every cached device state: everything is sent again.
  void InvalidateCache();
  // Clears pending and cached targets and state bindings (resize, device
  // destruction).
  void ClearBindings();
  // Releases the transient holders of slots without a user buffer.
  void ReleaseTransientBuffers();
  void ReleaseConstantBuffers();

  uint32_t TargetFlags() const { return targetFlags_; }
  uint32_t StateFlags() const { return stateFlags_; }
  const o3dViewport& Viewport() const { return viewport_; }
  uint32_t ScissorEnabled() const { return scissorEnabled_; }
  uint32_t QuadCapacity() const { return quadCapacity_; }
  const Stream& GetStream(uint32_t slot) const { return streams_[slot]; }
  o3dSurface* GetRenderTarget(uint32_t slot) const { return slot < kTargets ? colourTargets_[slot] : nullptr; }
  o3dSurface* GetDepthStencil() const { return depthStencil_; }
  o3dTextureBinding* GetTextureBinding(int stage, uint32_t slot) const {
    return stage >= 0 && stage < 2 && slot < kTextureSlots ? textures_[stage][slot] : nullptr;
  }
  uint32_t DirtyStart(int stage) const { return dirtyStart_[stage]; }
  uint32_t DirtyEnd(int stage) const { return dirtyEnd_[stage]; }
  uint32_t HighWater(int stage) const { return highWater_[stage]; }
  const float* BlendFactor() const { return blendFactor_; }
  const uint32_t* Scissor() const { return scissor_; }
  // Test hook: the scissor rectangle and switch as a state block leaves them.
  void SetScissorForTesting(const uint32_t rect[4], uint32_t enabled) {
    for (int i = 0; i < 4; ++i) scissor_[i] = rect[i];
    scissorEnabled_ = enabled;
    targetFlags_ |= kScissor;
  }
  // Test hook: the quad capacity (0 models a context whose quad buffer could
  // not be made).
  void SetQuadCapacityForTesting(uint32_t quads) { quadCapacity_ = quads; }

 private:
  friend class o3dStateBlock;
  void SetTargetSize(o3dSurface* surface);
  void ScissorOff();
  void UploadConstants(int stage);
  void FlushTextures(int stage);
  bool PrepareDraw(uint32_t type);
  void SetTopology(uint32_t type);
  void ReleaseStreamHolder(Stream& stream);
  void ClearByQuad(uint32_t flags, const float* colour, float depth, uint8_t stencil);
  void ReleaseVertexRing();
  bool CreateRingBuffer(uint32_t bytes, uint32_t bind, o3dBufferHolder** out);
  void ReleaseTransientIndexHolder();
  void CopyByQuad(o3dSurface* source, const Rect& from, o3dSurface* destination, const Rect& to);
  o3dSurface* CopySourceTarget(uint32_t slot);

  o3dDevice* device_;
  const o3dDeviceCaps* caps_;
  sd3d::Device* d3dDevice_;
  sd3d::DeviceContext* d3dContext_;
  bool immediate_;
  sd3d::Buffer* quadIndexBuffer_ = nullptr;
  uint32_t quadCapacity_ = 0;
  bool reportedNoQuads_ = false;

  // Pending state.
  o3dSurface* colourTargets_[kTargets] = {};
  o3dSurface* depthStencil_ = nullptr;
  uint32_t targetWidth_ = 1, targetHeight_ = 1;
  o3dViewport viewport_{0, 0, 1, 1, 0.0f, 1.0f};
  uint32_t scissor_[4] = {};
  uint32_t scissorEnabled_ = 0;
  float blendFactor_[4] = {};
  uint8_t stencilRef_ = 0;
  uint8_t spareStateA_ = 0, spareStateB_ = 0;
  o3dRasterizerState* rasterizerState_ = nullptr;
  o3dBlendState* blendState_ = nullptr;
  o3dDepthStencilState* depthStencilState_ = nullptr;
  o3dShader* shaders_[2] = {};
  Stream streams_[kStreams];
  o3dIndexBuffer* userIndexBuffer_ = nullptr;
  o3dBufferHolder* indexHolder_ = nullptr;
  uint32_t indexFormat_ = 0;
  uint32_t indexBase_ = 0;
  o3dTextureBinding* textures_[2][kTextureSlots] = {};
  uint32_t textureChanged_[2] = {};
  alignas(16) uint8_t constants_[2][kRegisterBytes] = {};
  uint32_t highWater_[2] = {}, dirtyStart_[2] = {}, dirtyEnd_[2] = {};
  sd3d::Buffer* constantBuffers_[2][2] = {};
  bool constantsBound_[2] = {};
  const o3dInputLayout* inputLayout_ = nullptr;
  uint32_t targetFlags_ = 0;
  uint32_t stateFlags_ = 0;
  bool isRecording_ = false;

  // Upload rings: vertices in bytes, indices (16-bit, 32-bit) in indices.
  uint32_t vertexRingPosition_ = 0, vertexRingCapacity_ = 0;
  o3dBufferHolder* vertexRingCurrent_ = nullptr;
  o3dBufferHolder* vertexRingSpare_ = nullptr;
  uint32_t indexRingPosition_[2] = {}, indexRingCapacity_[2] = {};
  uint32_t indexRingLocked_[2] = {};
  o3dBufferHolder* indexRing_[2] = {};

  // What was last sent.
  sd3d::RenderTargetView* cachedTargets_[kTargets] = {};
  sd3d::DepthStencilView* cachedDepth_ = nullptr;
  sd3d::Shader* cachedShaders_[2] = {};
  sd3d::Buffer* cachedIndexBuffer_ = nullptr;
  uint32_t cachedVertexBufferCount_ = 0;
  uint16_t cachedSamplerMask_[2] = {};
  const void* cachedSamplers_[2][kTextureSlots] = {};
  sd3d::ShaderResourceView* cachedViews_[2][kTextureSlots] = {};
  const void* cachedRasterizer_ = nullptr;
  sd3d::InputLayout* cachedInputLayout_ = nullptr;
  const void* cachedDepthStencil_ = nullptr;
  uint32_t cachedStencilRef_ = 0xFFFFFFFFu;
  uint32_t cachedPrimitiveType_ = 0xFFFFFFFFu;
};
