// A context of the recording graphics device (the immediate one or a
// deferred one). Binds are kept (with references, as the real interface
// does) and logged; draws are recorded with the state they ran with; maps,
// updates, copies and clears act on the resources' bytes. Debug-layer rules
// checked here: forbidden maps (ForbiddenMap), a resource bound as shader
// input and as target at a draw (InputAndTarget), bad copies (BadCopy), and a
// context entered by two threads at once (ContextEnteredTwice).
//
// Threads: one thread at a time per context (the rule above catches more).
// Bad input: out-of-range slots and counts are refused with a violation
// (InvalidArgument) and change nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/d3d11/sd3d_object.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_types.h"

namespace sd3d {

class Adapter;
class Buffer;
class Device;
class DeviceContext;
Result CreateDevice(Adapter*, uint32_t, void*, uint32_t, const uint32_t*, uint32_t, uint32_t, Device**, uint32_t*,
                    DeviceContext**);
class Resource;
class InputLayout;
class Shader;
class Query;
class ShaderResourceView;
class RenderTargetView;
class DepthStencilView;
class UnorderedAccessView;
template <typename DescT, ObjectKind K>
class StateObject;
using BlendState = StateObject<BlendDesc, ObjectKind::BlendState>;
using DepthStencilState = StateObject<DepthStencilDesc, ObjectKind::DepthStencilState>;
using RasterizerState = StateObject<RasterizerDesc, ObjectKind::RasterizerState>;
using SamplerState = StateObject<SamplerDesc, ObjectKind::SamplerState>;

constexpr uint32_t kVertexBufferSlots = 32;
constexpr uint32_t kResourceSlots = 128;
constexpr uint32_t kSamplerSlots = 16;
constexpr uint32_t kConstantBufferSlots = 14;
constexpr uint32_t kTargetSlots = 8;
constexpr uint32_t kUnorderedAccessSlots = 8;

// What a context has bound (pointers, each holding one reference).
struct PipelineBindings {
  InputLayout* inputLayout = nullptr;
  Buffer* vertexBuffers[kVertexBufferSlots] = {};
  uint32_t strides[kVertexBufferSlots] = {};
  uint32_t offsets[kVertexBufferSlots] = {};
  Buffer* indexBuffer = nullptr;
  uint32_t indexFormat = 0;
  uint32_t indexOffset = 0;
  uint32_t topology = 0;
  Shader* shaders[3] = {};  // 0 vertex, 1 pixel, 2 compute
  Buffer* constantBuffers[3][kConstantBufferSlots] = {};
  ShaderResourceView* resources[3][kResourceSlots] = {};
  SamplerState* samplers[3][kSamplerSlots] = {};
  UnorderedAccessView* unorderedAccess[kUnorderedAccessSlots] = {};
  RenderTargetView* targets[kTargetSlots] = {};
  uint32_t targetCount = 0;
  DepthStencilView* depthStencil = nullptr;
  BlendState* blendState = nullptr;
  float blendFactor[4] = {};
  uint32_t sampleMask = 0xFFFFFFFFu;
  DepthStencilState* depthStencilState = nullptr;
  uint32_t stencilRef = 0;
  RasterizerState* rasterizerState = nullptr;
  Viewport viewport = {};
  uint32_t viewportCount = 0;
  Rect scissor = {};
  uint32_t scissorCount = 0;
};

// One recorded draw: the call, its counts and the ids of what it ran with.
struct DrawRecord {
  Call call;
  uint32_t count, instances, start, startInstance;
  int32_t baseVertex;
  uint32_t topology;
  uint32_t inputLayout, vertexShader, pixelShader;
  uint32_t vertexBuffers[kVertexBufferSlots];
  uint32_t indexBuffer;
  uint32_t targets[kTargetSlots];
  uint32_t depthStencil;
  bool executed;  // run on the CPU (a screen pass or rasterised triangles)
};

// A recording of a deferred context: its calls, replayed in order on the
// immediate context, with a reference to every object they name.
class CommandList final : public Object {
 public:
  size_t StepCount() const { return steps_.size(); }

 private:
  friend class DeviceContext;
  using Step = std::function<void(DeviceContext&)>;
  CommandList(Recorder& recorder, Device* owner, std::vector<Step> steps, std::vector<Object*> kept);
  ~CommandList() override;
  std::vector<Step> steps_;
  std::vector<Object*> kept_;
};

class DeviceContext final : public Object {
 public:
  bool IsImmediate() const { return immediate_; }

  void IASetInputLayout(InputLayout* layout);
  void IASetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                          const uint32_t* offsets);
  void IASetIndexBuffer(Buffer* buffer, uint32_t format, uint32_t offset);
  void IASetPrimitiveTopology(uint32_t topology);
  void VSSetShader(Shader* shader, void* classInstances, uint32_t count);
  void PSSetShader(Shader* shader, void* classInstances, uint32_t count);
  void VSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers);
  void PSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers);
  void VSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views);
  void PSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views);
  void VSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers);
  void PSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers);
  void OMSetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth);
  void OMSetBlendState(BlendState* state, const float factor[4], uint32_t sampleMask);
  void OMSetDepthStencilState(DepthStencilState* state, uint32_t stencilRef);
  void RSSetState(RasterizerState* state);
  void RSSetViewports(uint32_t count, const Viewport* viewports);
  void RSSetScissorRects(uint32_t count, const Rect* rects);
  // Compute stage (stage 2 of the bindings).
  void CSSetShader(Shader* shader, void* classInstances, uint32_t count);
  void CSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers);
  void CSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views);
  void CSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers);
  void CSSetUnorderedAccessViews(uint32_t start, uint32_t count, UnorderedAccessView* const* views,
                                 const uint32_t* initialCounts);
  // Runs the compute shader's registered kernel when there is one (see
  // sd3d_kernels.h); otherwise only recorded.
  void Dispatch(uint32_t x, uint32_t y, uint32_t z);
  // The levels below the view's most detailed one, box-filtered; the
  // resource must allow mip generation and be bound as target and input.
  void GenerateMips(ShaderResourceView* view);
  // A non-indexed draw on the immediate context runs on the CPU when it is a
  // screen pass of registered kernels; any triangle draw there is rasterised
  // when its shaders name a triangle kernel and a pixel kernel
  // (sd3d_kernels.h).
  void Draw(uint32_t vertexCount, uint32_t startVertex);
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
  void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance);
  void DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                            uint32_t startInstance);
  Result Map(Resource* resource, uint32_t subresource, uint32_t type, uint32_t flags, MappedSubresource* out);
  void Unmap(Resource* resource, uint32_t subresource);
  void UpdateSubresource(Resource* resource, uint32_t subresource, const Box* box, const void* data, uint32_t rowPitch,
                         uint32_t depthPitch);
  void CopyResource(Resource* destination, Resource* source);
  void CopySubresourceRegion(Resource* destination, uint32_t destinationSubresource, uint32_t x, uint32_t y, uint32_t z,
                             Resource* source, uint32_t sourceSubresource, const Box* box);
  // A multisampled sub-resource into a single-sampled one of the same size
  // (the stand-in resolves by taking the first sample).
  void ResolveSubresource(Resource* destination, uint32_t destinationSubresource, Resource* source,
                          uint32_t sourceSubresource, uint32_t format);
  void ClearRenderTargetView(RenderTargetView* view, const float colour[4]);
  void ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil);
  void ClearState();
  void Flush();
  // Deferred contexts: the calls since the last finish become a command
  // list (the context's state is cleared afterwards). Maps there must
  // discard on their first use in a list, then may not overwrite; the bytes
  // written land in the resource when the list is executed.
  Result FinishCommandList(bool restoreState, CommandList** out);
  // Queries (immediate and deferred contexts begin and end; GetData answers
  // kOk with the data, kFalse while not ready, kInvalidArg for bad sizes).
  void Begin(Query* query);
  void End(Query* query);
  Result GetData(Query* query, void* data, uint32_t size, uint32_t flags);
  // Immediate context: replays a list; afterwards the context's state is
  // cleared, or with `restoreState` back to what it was before.
  void ExecuteCommandList(CommandList* list, bool restoreState);

  // Holds the context for the calling thread as a running call does (nested
  // uses on the same thread are fine); lets tests provoke the two-thread rule.
  class Use {
   public:
    explicit Use(DeviceContext& context);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    DeviceContext& context_;
    bool nested_ = false;
  };

  const PipelineBindings& Bindings() const { return bindings_; }
  // Draws recorded since creation or the last ClearDraws (not kept when the
  // recorder counts only).
  const std::vector<DrawRecord>& Draws() const { return draws_; }
  void ClearDraws() { draws_.clear(); }

 private:
  friend class Device;
  friend Result CreateDevice(Adapter*, uint32_t, void*, uint32_t, const uint32_t*, uint32_t, uint32_t, Device**,
                             uint32_t*, DeviceContext**);
  DeviceContext(Recorder& recorder, Device* owner, bool immediate);
  ~DeviceContext() override;
  void Log(Call call, Result result, std::vector<uint32_t> objects, std::string text);
  bool CheckRange(Call call, uint32_t start, uint32_t count, uint32_t limit);
  void SetShader(int stage, Call call, Shader* shader);
  void SetConstantBuffers(int stage, Call call, uint32_t start, uint32_t count, Buffer* const* buffers);
  void SetResources(int stage, Call call, uint32_t start, uint32_t count, ShaderResourceView* const* views);
  void SetSamplers(int stage, Call call, uint32_t start, uint32_t count, SamplerState* const* samplers);
  void RecordDraw(Call call, uint32_t count, uint32_t instances, uint32_t start, int32_t baseVertex,
                  uint32_t startInstance, std::string text, bool executed = false);
  void ReleaseBindings();
  // On a deferred context, appends a step to the recording (keeping the
  // named objects alive) and answers true; on the immediate one, false.
  bool Defer(CommandList::Step step, std::initializer_list<Object*> keep = {});
  void Keep(Object* object);
  void DropRecording();
  Result DeferredMap(Resource* resource, uint32_t subresource, uint32_t type, MappedSubresource* out,
                     const char** problem);
  void DeferredUnmap(Resource* resource, uint32_t subresource);

  bool immediate_;
  PipelineBindings bindings_;
  // One past the highest shader-resource slot bound per stage.
  uint32_t resourceEnd_[3] = {};
  std::vector<DrawRecord> draws_;
  std::vector<Query*> openQueries_;  // begun and not ended, counting samples
  std::atomic<uintptr_t> enteredBy_{0};
  // Deferred recording.
  std::vector<CommandList::Step> steps_;
  std::vector<Object*> kept_;
  struct Shadow {
    std::vector<uint8_t> bytes;
    bool mapped = false;
  };
  std::map<std::pair<Resource*, uint32_t>, Shadow> shadows_;
};

}  // namespace sd3d
