/*
 * Carries out Direct3D 11 style context calls on resource bytes in CPU memory, while checking
 * arguments, tracking bindings and logging to the Recorder. An immediate context acts at once. A
 * deferred one stores a closure for the call in steps_ and references to the objects it names in
 * kept_, and also updates its own bindings. FinishCommandList moves both lists into a CommandList;
 * ExecuteCommandList replays the closures by calling the same methods on an immediate context.
 * Draws end in RecordDraw, which looks for resources that are read and written together. A Use
 * guard spots two threads inside one context.
 */
#include "platform/d3d11/sd3d_context.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_format.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "platform/d3d11/sd3d_pixels.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_shader.h"
#include "platform/d3d11/sd3d_state.h"
#include "platform/d3d11/sd3d_view.h"

namespace sd3d {
namespace {

// The address of a thread_local variable differs between threads that are alive at the same time
// and is not null. It therefore serves as a thread id that fits the atomic enteredBy_, with 0 left
// free to mean that no thread is inside.
uintptr_t ThreadToken() {
  static thread_local char token;
  return reinterpret_cast<uintptr_t>(&token);
}

const char* MapTypeName(uint32_t type) {
  switch (type) {
    case kMapRead:
      return "READ";
    case kMapWrite:
      return "WRITE";
    case kMapReadWrite:
      return "READ_WRITE";
    case kMapWriteDiscard:
      return "WRITE_DISCARD";
    case kMapWriteNoOverwrite:
      return "WRITE_NO_OVERWRITE";
    default:
      return "?";
  }
}

uint32_t Unorm(float value, uint32_t max) { return UnormBits(value, max); }

uint32_t EncodeColour(uint32_t format, const float c[4], uint8_t out[16]) { return EncodePixel(format, c, out); }

// Writes one pixel value over every pixel of a sub-resource.
void FillSubresource(Resource* resource, uint32_t subresource, const uint8_t* pixel, uint32_t pixelBytes,
                     uint32_t keepMask = 0) {
  // The samples of a multisampled sub-resource are laid out as further rows, so 4 rows with 4
  // samples are filled as 16 rows. keepMask marks the bits of a pixel that stay as they were; a
  // mask other than 0 needs pixelBytes to be 4, because the masked path reads and writes four
  // bytes.
  const SubresourceLayout& l = resource->Layout(subresource);
  uint8_t* base = resource->SubresourceBytes(subresource);
  const uint32_t samples = resource->SampleCount();
  const uint64_t rowBytes = uint64_t{l.width} * pixelBytes;
  for (uint32_t z = 0; z < l.depth; ++z) {
    // Reset for each depth slice: the slice's first row is built pixel by pixel and the others are
    // copied from it. A masked fill cannot do this, since the kept bits differ from pixel to
    // pixel.
    const uint8_t* first = nullptr;
    for (uint32_t r = 0; r < l.rows * samples; ++r) {
      uint8_t* row = base + uint64_t{z} * l.depthPitch + uint64_t{r} * l.rowPitch;
      // Every row of a plain fill is the first one again.
      if (keepMask == 0 && first != nullptr) {
        std::memcpy(row, first, rowBytes);
        continue;
      }
      first = row;
      for (uint32_t x = 0; x < l.width; ++x) {
        uint8_t* p = row + uint64_t{x} * pixelBytes;
        if (keepMask == 0) {
          std::memcpy(p, pixel, pixelBytes);
        } else {
          uint32_t old = 0, value = 0;
          std::memcpy(&old, p, 4);
          std::memcpy(&value, pixel, 4);
          // With keepMask 0xFF000000, an old pixel of 0x80123456 and a new value of 0x01FFFFFF
          // give 0x80FFFFFF: the top byte stays and the low 24 bits are replaced.
          value = (old & keepMask) | (value & ~keepMask);
          std::memcpy(p, &value, 4);
        }
      }
    }
  }
}

// A null array gives count entries for null objects, in line with the setters, which take a null
// array as unbinding the whole range.
std::string Labels(uint32_t count, Object* const* objects) {
  std::string text = "[";
  for (uint32_t i = 0; i < count; ++i) {
    if (i != 0) text += ", ";
    text += LabelOf(objects != nullptr ? objects[i] : nullptr);
  }
  return text + "]";
}

}  // namespace

// The first entry swaps 0 for the thread's token. A nested entry by the same thread, such as a
// step replayed inside ExecuteCommandList, finds its own token and passes without a report.
// Another thread's token is reported, but the call still goes on.
DeviceContext::Use::Use(DeviceContext& context) : context_(context) {
  const uintptr_t me = ThreadToken();
  uintptr_t expected = 0;
  if (context_.enteredBy_.compare_exchange_strong(expected, me, std::memory_order_acquire)) return;
  nested_ = true;
  if (expected != me) {
    context_.GetRecorder().Report(Rule::ContextEnteredTwice, context_.Label() + " entered by a second thread");
  }
}

// Only the entry that stored the token clears it. If a nested one did, the rest of the outer call
// would look free, and a second thread entering then would not be reported.
DeviceContext::Use::~Use() {
  if (!nested_) context_.enteredBy_.store(0, std::memory_order_release);
}

DeviceContext::DeviceContext(Recorder& recorder, Device* owner, bool immediate)
    : Object(recorder, ObjectKind::Context, owner), immediate_(immediate) {}

// Gives back the three kinds of reference a context can hold: open occlusion queries, objects kept
// for a recording that was not finished, and the current bindings.
DeviceContext::~DeviceContext() {
  for (Query* q : openQueries_) q->Release();
  DropRecording();
  ReleaseBindings();
}

void DeviceContext::Log(Call call, Result result, std::vector<uint32_t> objects, std::string text) {
  GetRecorder().Log(Id(), call, result, std::move(objects), std::move(text));
}

// Compares by subtraction because start + count can wrap. With a limit of 16 and a start of 14, a
// count of 2 passes and 3 fails; a count of 0xFFFFFFFF also fails, although the 32-bit sum would
// be 13. An empty range at start == limit is accepted.
bool DeviceContext::CheckRange(Call call, uint32_t start, uint32_t count, uint32_t limit) {
  if (start <= limit && count <= limit - start) return true;
  GetRecorder().Report(Rule::InvalidArgument, FormatText("%s(%u, %u) beyond %u slots on %s", CallName(call), start,
                                                         count, limit, Label().c_str()));
  return false;
}

namespace {

// Visits every object a set of bindings holds.
template <typename F>
void ForEachBound(PipelineBindings& b, F visit) {
  // The list has to name each owning pointer of PipelineBindings. ReleaseBindings releases through
  // it and ExecuteCommandList takes its extra references through it, so a pointer field added to
  // the struct but not here would be dropped without its Release.
  visit(b.inputLayout);
  for (auto& v : b.vertexBuffers) visit(v);
  visit(b.indexBuffer);
  for (auto& s : b.shaders) visit(s);
  for (auto& stage : b.constantBuffers) {
    for (auto& c : stage) visit(c);
  }
  for (auto& stage : b.resources) {
    for (auto& r : stage) visit(r);
  }
  for (auto& stage : b.samplers) {
    for (auto& s : stage) visit(s);
  }
  for (auto& t : b.targets) visit(t);
  for (auto& u : b.unorderedAccess) visit(u);
  visit(b.depthStencil);
  visit(b.blendState);
  visit(b.depthStencilState);
  visit(b.rasterizerState);
}

}  // namespace

// The references go first, since the assignment below overwrites the pointers. The resource slot
// ends return to 0 together with the bindings they describe.
void DeviceContext::ReleaseBindings() {
  ForEachBound(bindings_, [](auto*& object) { SafeRelease(object); });
  bindings_ = PipelineBindings{};
  resourceEnd_[0] = resourceEnd_[1] = resourceEnd_[2] = 0;
}

// Shows the pattern of the setters. Defer stores a replay step on a deferred context and does
// nothing on an immediate one; the binding is then stored in both cases, so that RecordDraw can
// check a deferred context's draws while they are recorded. With a recorder that only counts, the
// cost of building ids and text is skipped.
void DeviceContext::IASetInputLayout(InputLayout* layout) {
  Use entry(*this);
  Defer([layout](DeviceContext& c) { c.IASetInputLayout(layout); }, {layout});
  Assign(bindings_.inputLayout, layout);
  if (GetRecorder().CountersOnly()) return Log(Call::IASetInputLayout, kOk, {}, {});
  Log(Call::IASetInputLayout, kOk, {layout != nullptr ? layout->Id() : 0u},
      "IASetInputLayout(" + LabelOf(layout) + ")");
}

void DeviceContext::IASetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                       const uint32_t* offsets) {
  Use entry(*this);
  // Checked before anything is recorded, so a refused call leaves no step and no changed binding,
  // and the caller's arrays are not read.
  if (!CheckRange(Call::IASetVertexBuffers, start, count, kVertexBufferSlots)) return;
  if (!immediate_) {
    // The caller's arrays need to last only for this call, while the step runs later and perhaps
    // more than once, so the step owns copies of them. Keep takes a reference to each buffer,
    // because the copied pointers alone would not hold the objects.
    std::vector<Buffer*> b(count, nullptr);
    std::vector<uint32_t> st(count, 0), of(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
      if (buffers != nullptr) b[i] = buffers[i];
      if (strides != nullptr) st[i] = strides[i];
      if (offsets != nullptr) of[i] = offsets[i];
      Keep(b[i]);
    }
    Defer([=](DeviceContext& c) { c.IASetVertexBuffers(start, count, b.data(), st.data(), of.data()); });
  }
  const bool logging = !GetRecorder().CountersOnly();
  std::string text = logging ? FormatText("IASetVertexBuffers(%u, %u, [", start, count) : std::string();
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < count; ++i) {
    // A null buffer array unbinds the whole range. Null stride or offset arrays store 0, so
    // nothing is left over from an earlier binding of the slot.
    Buffer* buffer = buffers != nullptr ? buffers[i] : nullptr;
    Assign(bindings_.vertexBuffers[start + i], buffer);
    bindings_.strides[start + i] = strides != nullptr ? strides[i] : 0;
    bindings_.offsets[start + i] = offsets != nullptr ? offsets[i] : 0;
    if (logging) {
      text += FormatText("%s%s/%u/%u", i == 0 ? "" : ", ", LabelOf(buffer).c_str(), bindings_.strides[start + i],
                         bindings_.offsets[start + i]);
      ids.push_back(buffer != nullptr ? buffer->Id() : 0u);
    }
  }
  if (logging) text += "])";
  Log(Call::IASetVertexBuffers, kOk, std::move(ids), std::move(text));
}

void DeviceContext::IASetIndexBuffer(Buffer* buffer, uint32_t format, uint32_t offset) {
  Use entry(*this);
  Defer([=](DeviceContext& c) { c.IASetIndexBuffer(buffer, format, offset); }, {buffer});
  Assign(bindings_.indexBuffer, buffer);
  bindings_.indexFormat = format;
  bindings_.indexOffset = offset;
  if (GetRecorder().CountersOnly()) return Log(Call::IASetIndexBuffer, kOk, {}, {});
  Log(Call::IASetIndexBuffer, kOk, {buffer != nullptr ? buffer->Id() : 0u},
      FormatText("IASetIndexBuffer(%s, %u, %u)", LabelOf(buffer).c_str(), format, offset));
}

void DeviceContext::IASetPrimitiveTopology(uint32_t topology) {
  Use entry(*this);
  Defer([=](DeviceContext& c) { c.IASetPrimitiveTopology(topology); });
  bindings_.topology = topology;
  if (GetRecorder().CountersOnly()) return Log(Call::IASetPrimitiveTopology, kOk, {}, {});
  Log(Call::IASetPrimitiveTopology, kOk, {}, FormatText("IASetPrimitiveTopology(%u)", topology));
}

// stage is 0 for vertex, 1 for pixel and 2 for compute, the same index that the constant buffers,
// resources and samplers use. A shader of another kind is reported, then neither recorded nor
// bound; a null shader unbinds the stage.
void DeviceContext::SetShader(int stage, Call call, Shader* shader) {
  Use entry(*this);
  const ObjectKind want = stage == 0   ? ObjectKind::VertexShader
                          : stage == 1 ? ObjectKind::PixelShader
                                       : ObjectKind::ComputeShader;
  if (shader != nullptr && shader->Kind() != want) {
    GetRecorder().Report(Rule::InvalidArgument, std::string(CallName(call)) + " given " + shader->Label());
    return;
  }
  Defer([=](DeviceContext& c) { c.SetShader(stage, call, shader); }, {shader});
  Assign(bindings_.shaders[stage], shader);
  if (GetRecorder().CountersOnly()) return Log(call, kOk, {}, {});
  Log(call, kOk, {shader != nullptr ? shader->Id() : 0u}, std::string(CallName(call)) + "(" + LabelOf(shader) + ")");
}

void DeviceContext::VSSetShader(Shader* shader, void*, uint32_t) { SetShader(0, Call::VSSetShader, shader); }
void DeviceContext::PSSetShader(Shader* shader, void*, uint32_t) { SetShader(1, Call::PSSetShader, shader); }

// Common body of the vertex, pixel and compute entry points. call travels along, also into the
// replay step, so that reports and log entries name the entry point that was used.
void DeviceContext::SetConstantBuffers(int stage, Call call, uint32_t start, uint32_t count, Buffer* const* buffers) {
  Use entry(*this);
  if (!CheckRange(call, start, count, kConstantBufferSlots)) return;
  if (!immediate_) {
    std::vector<Buffer*> b(count, nullptr);
    // The vector slot is filled and kept in one expression; Keep ignores null, so empty slots need
    // no test.
    for (uint32_t i = 0; i < count; ++i) Keep(b[i] = buffers != nullptr ? buffers[i] : nullptr);
    Defer([=](DeviceContext& c) { c.SetConstantBuffers(stage, call, start, count, b.data()); });
  }
  for (uint32_t i = 0; i < count; ++i)
    Assign(bindings_.constantBuffers[stage][start + i], buffers != nullptr ? buffers[i] : nullptr);
  if (GetRecorder().CountersOnly()) return Log(call, kOk, {}, {});
  // Labels reads the array as Object pointers through a cast that adjusts no address. This needs
  // Object to sit at the very start of a Buffer; a class with another base in front of Object
  // could not be passed this way.
  Log(call, kOk, {},
      FormatText("%s(%u, %u, ", CallName(call), start, count) +
          Labels(count, reinterpret_cast<Object* const*>(buffers)) + ")");
}

void DeviceContext::VSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers) {
  SetConstantBuffers(0, Call::VSSetConstantBuffers, start, count, buffers);
}
void DeviceContext::PSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers) {
  SetConstantBuffers(1, Call::PSSetConstantBuffers, start, count, buffers);
}

// Common body of the three stages' resource setters. Besides the bindings it maintains
// resourceEnd_, the slot bound up to which RecordDraw searches for a resource that is also a
// target.
void DeviceContext::SetResources(int stage, Call call, uint32_t start, uint32_t count,
                                 ShaderResourceView* const* views) {
  Use entry(*this);
  if (!CheckRange(call, start, count, kResourceSlots)) return;
  if (!immediate_) {
    std::vector<ShaderResourceView*> v(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) Keep(v[i] = views != nullptr ? views[i] : nullptr);
    Defer([=](DeviceContext& c) { c.SetResources(stage, call, start, count, v.data()); });
  }
  const bool logging = !GetRecorder().CountersOnly();
  std::string text = logging ? FormatText("%s(%u, %u, [", CallName(call), start, count) : std::string();
  bool first = true;
  for (uint32_t i = 0; i < count; ++i) {
    ShaderResourceView* view = views != nullptr ? views[i] : nullptr;
    Assign(bindings_.resources[stage][start + i], view);
    // One past the highest slot filled since the last reset. Views at slots 4 to 6 raise it to 7,
    // and unbinding them leaves it at 7, so readers must still skip null slots. ReleaseBindings
    // sets it back to 0.
    if (view != nullptr) resourceEnd_[stage] = std::max(resourceEnd_[stage], start + i + 1);
    // Only filled slots are written, each with its index, so the text stays short when a wide
    // range is cleared. first is needed because the first filled slot need not be the first of the
    // range.
    if (logging && view != nullptr) {
      text += FormatText("%s%u=%s", first ? "" : ", ", start + i, view->Label().c_str());
      first = false;
    }
  }
  if (logging) text += "])";
  Log(call, kOk, {}, std::move(text));
}

void DeviceContext::VSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) {
  SetResources(0, Call::VSSetShaderResources, start, count, views);
}
void DeviceContext::PSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) {
  SetResources(1, Call::PSSetShaderResources, start, count, views);
}

// Works like SetResources but keeps no slot end, as RecordDraw does not look at samplers.
void DeviceContext::SetSamplers(int stage, Call call, uint32_t start, uint32_t count, SamplerState* const* samplers) {
  Use entry(*this);
  if (!CheckRange(call, start, count, kSamplerSlots)) return;
  if (!immediate_) {
    std::vector<SamplerState*> v(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) Keep(v[i] = samplers != nullptr ? samplers[i] : nullptr);
    Defer([=](DeviceContext& c) { c.SetSamplers(stage, call, start, count, v.data()); });
  }
  const bool logging = !GetRecorder().CountersOnly();
  std::string text = logging ? FormatText("%s(%u, %u, [", CallName(call), start, count) : std::string();
  bool first = true;
  for (uint32_t i = 0; i < count; ++i) {
    SamplerState* sampler = samplers != nullptr ? samplers[i] : nullptr;
    Assign(bindings_.samplers[stage][start + i], sampler);
    if (logging && sampler != nullptr) {
      text += FormatText("%s%u=%s", first ? "" : ", ", start + i, sampler->Label().c_str());
      first = false;
    }
  }
  if (logging) text += "])";
  Log(call, kOk, {}, std::move(text));
}

void DeviceContext::VSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers) {
  SetSamplers(0, Call::VSSetSamplers, start, count, samplers);
}
void DeviceContext::PSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers) {
  SetSamplers(1, Call::PSSetSamplers, start, count, samplers);
}

// Replaces the whole set of targets, unlike the ranged setters, which leave slots outside their
// range alone. The depth view is replaced as well, so passing null unbinds it.
void DeviceContext::OMSetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) {
  Use entry(*this);
  if (!CheckRange(Call::OMSetRenderTargets, 0, count, kTargetSlots)) return;
  if (!immediate_) {
    std::vector<RenderTargetView*> v(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) Keep(v[i] = views != nullptr ? views[i] : nullptr);
    Defer([=](DeviceContext& c) { c.OMSetRenderTargets(count, v.data(), depth); }, {depth});
  }
  // Runs over all target slots and not just count, so targets from an earlier, longer call do not
  // stay bound. After three targets, a call with one clears slots 1 and 2.
  for (uint32_t i = 0; i < kTargetSlots; ++i) {
    Assign(bindings_.targets[i], i < count && views != nullptr ? views[i] : nullptr);
  }
  bindings_.targetCount = count;
  Assign(bindings_.depthStencil, depth);
  if (GetRecorder().CountersOnly()) return Log(Call::OMSetRenderTargets, kOk, {}, {});
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < count; ++i) ids.push_back(bindings_.targets[i] != nullptr ? bindings_.targets[i]->Id() : 0u);
  ids.push_back(depth != nullptr ? depth->Id() : 0u);
  Log(Call::OMSetRenderTargets, kOk, std::move(ids),
      FormatText("OMSetRenderTargets(%u, ", count) + Labels(count, reinterpret_cast<Object* const*>(views)) + ", " +
          LabelOf(depth) + ")");
}

void DeviceContext::OMSetBlendState(BlendState* state, const float factor[4], uint32_t sampleMask) {
  Use entry(*this);
  if (!immediate_) {
    // An empty vector stands for a null factor, so the replay passes null again and reaches the
    // same default as a direct call.
    const std::vector<float> f = factor != nullptr ? std::vector<float>(factor, factor + 4) : std::vector<float>();
    Defer([=](DeviceContext& c) { c.OMSetBlendState(state, f.empty() ? nullptr : f.data(), sampleMask); }, {state});
  }
  Assign(bindings_.blendState, state);
  // A null factor means 1 for all four components.
  for (int i = 0; i < 4; ++i) bindings_.blendFactor[i] = factor != nullptr ? factor[i] : 1.0f;
  bindings_.sampleMask = sampleMask;
  if (GetRecorder().CountersOnly()) return Log(Call::OMSetBlendState, kOk, {}, {});
  Log(Call::OMSetBlendState, kOk, {state != nullptr ? state->Id() : 0u},
      FormatText("OMSetBlendState(%s, %g %g %g %g, 0x%x)", LabelOf(state).c_str(), bindings_.blendFactor[0],
                 bindings_.blendFactor[1], bindings_.blendFactor[2], bindings_.blendFactor[3], sampleMask));
}

void DeviceContext::OMSetDepthStencilState(DepthStencilState* state, uint32_t stencilRef) {
  Use entry(*this);
  Defer([=](DeviceContext& c) { c.OMSetDepthStencilState(state, stencilRef); }, {state});
  Assign(bindings_.depthStencilState, state);
  bindings_.stencilRef = stencilRef;
  if (GetRecorder().CountersOnly()) return Log(Call::OMSetDepthStencilState, kOk, {}, {});
  Log(Call::OMSetDepthStencilState, kOk, {state != nullptr ? state->Id() : 0u},
      FormatText("OMSetDepthStencilState(%s, %u)", LabelOf(state).c_str(), stencilRef));
}

void DeviceContext::RSSetState(RasterizerState* state) {
  Use entry(*this);
  Defer([=](DeviceContext& c) { c.RSSetState(state); }, {state});
  Assign(bindings_.rasterizerState, state);
  if (GetRecorder().CountersOnly()) return Log(Call::RSSetState, kOk, {}, {});
  Log(Call::RSSetState, kOk, {state != nullptr ? state->Id() : 0u}, "RSSetState(" + LabelOf(state) + ")");
}

void DeviceContext::RSSetViewports(uint32_t count, const Viewport* viewports) {
  Use entry(*this);
  if (!CheckRange(Call::RSSetViewports, 0, count, 16)) return;
  if (!immediate_) {
    // The array is copied for the replay. An empty copy is passed on as null, which the code below
    // treats like a count of 0: the stored viewport becomes a default one.
    const std::vector<Viewport> v =
        viewports != nullptr ? std::vector<Viewport>(viewports, viewports + count) : std::vector<Viewport>();
    Defer([=](DeviceContext& c) { c.RSSetViewports(count, v.empty() ? nullptr : v.data()); });
  }
  bindings_.viewportCount = count;
  // Just the first viewport is kept, together with the count; the log shows these two as well.
  bindings_.viewport = count != 0 && viewports != nullptr ? viewports[0] : Viewport{};
  if (GetRecorder().CountersOnly()) return Log(Call::RSSetViewports, kOk, {}, {});
  const Viewport& v = bindings_.viewport;
  Log(Call::RSSetViewports, kOk, {},
      FormatText("RSSetViewports(%u, %g %g %g %g %g %g)", count, v.topLeftX, v.topLeftY, v.width, v.height, v.minDepth,
                 v.maxDepth));
}

void DeviceContext::RSSetScissorRects(uint32_t count, const Rect* rects) {
  Use entry(*this);
  if (!CheckRange(Call::RSSetScissorRects, 0, count, 16)) return;
  if (!immediate_) {
    // Copied for the same reason as the viewports: the step outlives the caller's array.
    const std::vector<Rect> r = rects != nullptr ? std::vector<Rect>(rects, rects + count) : std::vector<Rect>();
    Defer([=](DeviceContext& c) { c.RSSetScissorRects(count, r.empty() ? nullptr : r.data()); });
  }
  bindings_.scissorCount = count;
  // As with the viewports, the first rectangle is kept beside the count. A count of 0 resets it,
  // so an old rectangle cannot be taken for a current one.
  bindings_.scissor = count != 0 && rects != nullptr ? rects[0] : Rect{};
  if (GetRecorder().CountersOnly()) return Log(Call::RSSetScissorRects, kOk, {}, {});
  const Rect& r = bindings_.scissor;
  Log(Call::RSSetScissorRects, kOk, {},
      count == 0 ? std::string("RSSetScissorRects(0)")
                 : FormatText("RSSetScissorRects(%u, %d %d %d %d)", count, r.left, r.top, r.right, r.bottom));
}

namespace {

// Two views of one resource that both cover some sub-resource of it (a view
// of one mip level may be read while another level is the target).
bool SharesSubresource(const View& a, const View& b) {
  const Resource* resource = a.GetResource();
  // The resources are compared first, since sub-resource indices mean something only within one
  // resource: index 0 of two textures is not shared memory.
  if (resource == nullptr || resource != b.GetResource()) return false;
  for (uint32_t s = 0; s < resource->SubresourceCount(); ++s) {
    if (a.Covers(s) && b.Covers(s)) return true;
  }
  return false;
}

}  // namespace

// Common end of the four draw calls, run after any pixel work. It reports clashes between inputs
// and targets, advances the open queries and appends a DrawRecord. It also runs while a deferred
// context records, with executed false; the replay then adds a record of its own to the immediate
// context.
void DeviceContext::RecordDraw(Call call, uint32_t count, uint32_t instances, uint32_t start, int32_t baseVertex,
                               uint32_t startInstance, std::string text, bool executed) {
  const PipelineBindings& b = bindings_;
  // A resource read by a stage while it is a target of the same draw.
  for (int stage = 0; stage < 2; ++stage) {
    // Only the vertex and pixel stages are searched, as a draw does not read the compute bindings.
    // Slots past resourceEnd_ have held no view since the last reset, so the search can stop
    // there.
    for (uint32_t slot = 0; slot < resourceEnd_[stage]; ++slot) {
      const ShaderResourceView* view = b.resources[stage][slot];
      if (view == nullptr) continue;
      bool clash = b.depthStencil != nullptr && SharesSubresource(*view, *b.depthStencil);
      // Stops at the first target that clashes, so a slot is reported once even when it overlaps
      // both the depth view and a colour target.
      for (uint32_t t = 0; t < b.targetCount && !clash; ++t) {
        clash = b.targets[t] != nullptr && SharesSubresource(*view, *b.targets[t]);
      }
      if (clash) {
        GetRecorder().Report(Rule::InputAndTarget,
                             FormatText("%s on %s: %s (slot %u of stage %d) is also a target", CallName(call),
                                        Label().c_str(), view->Label().c_str(), slot, stage));
      }
    }
  }
  // The sample count grows by vertices or indices times instances, not by pixels that pass a test.
  // Draw and DrawIndexed hand in 0 instances, which counts as one here: Draw with 6 vertices adds
  // 6, DrawInstanced with 6 vertices and 10 instances adds 60. The product is taken in 64 bits. A
  // deferred context has no open queries, so its draws count at the replay.
  for (Query* q : openQueries_) q->samples_ += uint64_t{count} * std::max<uint32_t>(instances, 1);
  if (GetRecorder().CountersOnly()) return Log(call, kOk, {}, {});
  DrawRecord record{};
  record.call = call;
  record.count = count;
  record.instances = instances;
  record.start = start;
  record.baseVertex = baseVertex;
  record.startInstance = startInstance;
  record.topology = b.topology;
  // Ids are stored in place of pointers, with 0 for an empty slot, so a record takes no references
  // and stays readable after the objects are gone.
  record.inputLayout = b.inputLayout != nullptr ? b.inputLayout->Id() : 0;
  record.vertexShader = b.shaders[0] != nullptr ? b.shaders[0]->Id() : 0;
  record.pixelShader = b.shaders[1] != nullptr ? b.shaders[1]->Id() : 0;
  for (uint32_t i = 0; i < kVertexBufferSlots; ++i) {
    record.vertexBuffers[i] = b.vertexBuffers[i] != nullptr ? b.vertexBuffers[i]->Id() : 0;
  }
  record.indexBuffer = b.indexBuffer != nullptr ? b.indexBuffer->Id() : 0;
  for (uint32_t i = 0; i < kTargetSlots; ++i) record.targets[i] = b.targets[i] != nullptr ? b.targets[i]->Id() : 0;
  record.depthStencil = b.depthStencil != nullptr ? b.depthStencil->Id() : 0;
  record.executed = executed;
  draws_.push_back(record);
  // A long run keeps its recent draws, as the log keeps its recent calls.
  const size_t limit = GetRecorder().LogLimit();
  if (limit != 0 && draws_.size() > limit) {
    draws_.erase(draws_.begin(), draws_.begin() + static_cast<std::ptrdiff_t>(draws_.size() / 2));
  }
  Log(call, kOk, {}, std::move(text));
}

// Pixels are produced only on an immediate context whose recorder asks for pixel work; a deferred
// context just stores the step and the record.
void DeviceContext::Draw(uint32_t vertexCount, uint32_t startVertex) {
  Use entry(*this);
  Defer([=](DeviceContext& c) { c.Draw(vertexCount, startVertex); });
  // The full-screen path is tried first and counted apart. When it declines, the general triangle
  // path below gets the same draw; the short-circuit keeps both from drawing it.
  const bool screenPass = immediate_ && GetRecorder().PixelWork() && RunScreenPass(*this, vertexCount, startVertex);
  if (screenPass) GetRecorder().CountScreenPass();
  const bool executed = screenPass || (immediate_ && GetRecorder().PixelWork() &&
                                       RunTriangles(*this, TriangleDraw{vertexCount, 1, startVertex}));
  RecordDraw(Call::Draw, vertexCount, 0, startVertex, 0, 0,
             GetRecorder().CountersOnly() ? std::string() : FormatText("Draw(%u, %u)", vertexCount, startVertex),
             executed);
}

void DeviceContext::CSSetShader(Shader* shader, void*, uint32_t) { SetShader(2, Call::CSSetShader, shader); }
void DeviceContext::CSSetConstantBuffers(uint32_t start, uint32_t count, Buffer* const* buffers) {
  SetConstantBuffers(2, Call::CSSetConstantBuffers, start, count, buffers);
}
void DeviceContext::CSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) {
  SetResources(2, Call::CSSetShaderResources, start, count, views);
}
void DeviceContext::CSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers) {
  SetSamplers(2, Call::CSSetSamplers, start, count, samplers);
}

void DeviceContext::CSSetUnorderedAccessViews(uint32_t start, uint32_t count, UnorderedAccessView* const* views,
                                              const uint32_t*) {
  Use entry(*this);
  if (!CheckRange(Call::CSSetUnorderedAccessViews, start, count, kUnorderedAccessSlots)) return;
  if (!immediate_) {
    std::vector<UnorderedAccessView*> v(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) Keep(v[i] = views != nullptr ? views[i] : nullptr);
    Defer([=](DeviceContext& c) { c.CSSetUnorderedAccessViews(start, count, v.data(), nullptr); });
  }
  // These bindings have no stage index, unlike the other ranged ones: in this code only Dispatch
  // passes them on, and it serves the compute stage alone.
  for (uint32_t i = 0; i < count; ++i) {
    Assign(bindings_.unorderedAccess[start + i], views != nullptr ? views[i] : nullptr);
  }
  if (GetRecorder().CountersOnly()) return Log(Call::CSSetUnorderedAccessViews, kOk, {}, {});
  Log(Call::CSSetUnorderedAccessViews, kOk, {},
      FormatText("CSSetUnorderedAccessViews(%u, %u, ", start, count) +
          Labels(count, reinterpret_cast<Object* const*>(views)) + ")");
}

// Runs a CPU function in place of the compute shader, on the immediate context only. The deferred
// context stores the step, and the lookup takes place at the replay with the shader bound by then.
void DeviceContext::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  Use entry(*this);
  Defer([=](DeviceContext& c) { c.Dispatch(x, y, z); });
  const Shader* shader = bindings_.shaders[2];
  ComputeKernel kernel;
  // The function is found through the kernel name in the shader's code. Without a shader, a name
  // or a match, kernel stays empty and the call is only logged.
  if (immediate_ && shader != nullptr && !shader->Code().kernel.empty())
    kernel = FindComputeKernel(shader->Code().kernel);
  if (kernel) {
    // Index 2 picks the compute stage's buffers, resources and samplers. The kernel writes its
    // results through the unordered access views.
    const KernelInputs inputs(bindings_.constantBuffers[2], bindings_.resources[2], bindings_.samplers[2]);
    kernel(ComputeDispatch{inputs, bindings_.unorderedAccess, {x, y, z}});
  }
  if (GetRecorder().CountersOnly()) return Log(Call::Dispatch, kOk, {}, {});
  // A kernel can be found only when a shader is bound, so the shader is dereferenced for the
  // kernel name only where it is known not to be null.
  Log(Call::Dispatch, shader != nullptr ? kOk : kInvalidArg, {shader != nullptr ? shader->Id() : 0u},
      FormatText("Dispatch(%u, %u, %u)%s", x, y, z, kernel ? " ran " : "") + (kernel ? shader->Code().kernel : ""));
}

void DeviceContext::GenerateMips(ShaderResourceView* view) {
  Use entry(*this);
  std::string text = "GenerateMips(" + LabelOf(view) + ")";
  // The resource must carry the mip generation flag and both bind flags, render target and shader
  // resource. Masking with the two flags and comparing with the same pair demands both; a plain
  // test against 0 would accept either one.
  const char* problem = nullptr;
  if (view == nullptr)
    problem = "no view";
  else if ((view->GetResource()->MiscFlags() & kMiscGenerateMips) == 0 ||
           (view->GetResource()->BindFlags() & (kBindRenderTarget | kBindShaderResource)) !=
               (kBindRenderTarget | kBindShaderResource))
    problem = "resource does not allow mip generation";
  // The order of the conditions selects the work: a refused view is neither recorded nor
  // converted, a deferred context stops at Defer, and only an immediate context reaches
  // GenerateMipsOnBytes. If that returns false, the log entry says so, while the result stays kOk.
  if (problem != nullptr) {
    GetRecorder().Report(Rule::InvalidArgument, text + ": " + problem);
  } else if (!Defer([=](DeviceContext& c) { c.GenerateMips(view); }, {view}) && !GenerateMipsOnBytes(view)) {
    text += " not converted";
  }
  Log(Call::GenerateMips, problem == nullptr ? kOk : kInvalidArg, {view != nullptr ? view->Id() : 0u},
      GetRecorder().CountersOnly() ? std::string() : std::move(text));
}

void DeviceContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  Use entry(*this);
  Defer([=](DeviceContext& c) { c.DrawIndexed(indexCount, startIndex, baseVertex); });
  // The TriangleDraw values are count, instances, start, base vertex, first instance and whether
  // indices are used. One instance is drawn here, while RecordDraw gets 0 to mark a draw that is
  // not instanced.
  const bool executed = immediate_ && GetRecorder().PixelWork() &&
                        RunTriangles(*this, TriangleDraw{indexCount, 1, startIndex, baseVertex, 0, true});
  RecordDraw(Call::DrawIndexed, indexCount, 0, startIndex, baseVertex, 0,
             GetRecorder().CountersOnly() ? std::string()
                                          : FormatText("DrawIndexed(%u, %u, %d)", indexCount, startIndex, baseVertex),
             executed);
}

void DeviceContext::DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                                  uint32_t startInstance) {
  Use entry(*this);
  Defer([=](DeviceContext& c) { c.DrawInstanced(vertexCount, instanceCount, startVertex, startInstance); });
  // A draw of no instances skips the pixel work and is marked as not executed, yet it is still
  // recorded and logged.
  const bool executed = immediate_ && instanceCount != 0 && GetRecorder().PixelWork() &&
                        RunTriangles(*this, TriangleDraw{vertexCount, instanceCount, startVertex, 0, startInstance});
  RecordDraw(Call::DrawInstanced, vertexCount, instanceCount, startVertex, 0, startInstance,
             GetRecorder().CountersOnly()
                 ? std::string()
                 : FormatText("DrawInstanced(%u, %u, %u, %u)", vertexCount, instanceCount, startVertex, startInstance),
             executed);
}

void DeviceContext::DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                         int32_t baseVertex, uint32_t startInstance) {
  Use entry(*this);
  Defer([=](DeviceContext& c) {
    c.DrawIndexedInstanced(indexCount, instanceCount, startIndex, baseVertex, startInstance);
  });
  const bool executed =
      immediate_ && instanceCount != 0 && GetRecorder().PixelWork() &&
      RunTriangles(*this, TriangleDraw{indexCount, instanceCount, startIndex, baseVertex, startInstance, true});
  RecordDraw(Call::DrawIndexedInstanced, indexCount, instanceCount, startIndex, baseVertex, startInstance,
             GetRecorder().CountersOnly() ? std::string()
                                          : FormatText("DrawIndexedInstanced(%u, %u, %u, %d, %u)", indexCount,
                                                       instanceCount, startIndex, baseVertex, startInstance),
             executed);
}

// Gives direct access to the bytes of a sub-resource. On an immediate context the pointer leads
// into the resource itself, so writes are visible at once; on a deferred one it leads to a shadow
// copy that reaches the resource at the replay. The possible results are tried in a fixed order:
// scripted, device removed, bad arguments, then the rules of mapping.
Result DeviceContext::Map(Resource* resource, uint32_t subresource, uint32_t type, uint32_t flags,
                          MappedSubresource* out) {
  Use entry(*this);
  const bool logging = !GetRecorder().CountersOnly();
  std::string text = logging ? FormatText("Map(%s, %u, %s)", LabelOf(resource).c_str(), subresource, MapTypeName(type))
                             : std::string();
  // Cleared before anything can fail, so after an error the caller finds a null pointer and not an
  // old mapping.
  if (out != nullptr) *out = MappedSubresource{};
  Result result = kOk;
  // A scripted result replaces the whole operation: nothing is mapped and out stays cleared,
  // whatever the scripted value is.
  if (GetRecorder().TakeScripted(Call::Map, &result)) {
  } else if (GetRecorder().RemovedReason() != 0) {
    result = kErrorDeviceRemoved;
  } else if (resource == nullptr || out == nullptr || subresource >= resource->SubresourceCount() ||
             (flags & ~0x100000u) != 0) {
    // Reached by a null resource or out, an index past the last sub-resource, or a flag bit other
    // than 0x100000.
    GetRecorder().Report(Rule::InvalidArgument, text + ": bad arguments");
    result = kInvalidArg;
  } else if (!immediate_) {
    const char* problem = nullptr;
    result = DeferredMap(resource, subresource, type, out, &problem);
    if (problem != nullptr) GetRecorder().Report(Rule::ForbiddenMap, text + ": " + problem);
  } else {
    // Splits the map types in two groups: discard and no-overwrite need a dynamic resource, while
    // read and write need a staging one.
    const bool discardKind = type == kMapWriteDiscard || type == kMapWriteNoOverwrite;
    const char* problem = nullptr;
    // The first rule that fails gives the message. The type's range is tested before the usage,
    // because an unknown type would otherwise count as a read or write map and be blamed on the
    // usage. No-overwrite is limited to buffers.
    if (resource->IsMapped(subresource))
      problem = "already mapped";
    else if (type < kMapRead || type > kMapWriteNoOverwrite)
      problem = "unknown map type";
    else if (discardKind && resource->Usage() != kUsageDynamic)
      problem = "discard map of a resource that is not dynamic";
    else if (type == kMapWriteNoOverwrite && resource->Kind() != ObjectKind::Buffer)
      problem = "no-overwrite map of a texture";
    else if (!discardKind && resource->Usage() != kUsageStaging)
      problem = "read or write map of a resource that is not staging";
    else if ((type == kMapRead || type == kMapReadWrite) && (resource->CpuAccess() & kCpuAccessRead) == 0)
      problem = "read map without CPU read access";
    else if ((type == kMapWrite || type == kMapReadWrite) && (resource->CpuAccess() & kCpuAccessWrite) == 0)
      problem = "write map without CPU write access";
    else if (!immediate_ && !discardKind)
      problem = "deferred context maps only for discard or no-overwrite";
    if (problem != nullptr) {
      GetRecorder().Report(Rule::ForbiddenMap, text + ": " + problem);
      result = kInvalidArg;
    } else {
      const SubresourceLayout& l = resource->Layout(subresource);
      uint8_t* data = resource->SubresourceBytes(subresource);
      // Discarded contents are gone: the new memory holds a pattern (not
      // written when only counting, for benchmarks).
      if (type == kMapWriteDiscard && logging) std::memset(data, 0xCD, uint64_t{l.depthPitch} * l.depth);
      // Stays set until Unmap. Meanwhile a second map of this sub-resource is refused, and so are
      // copies that involve it.
      resource->mapped_[subresource] = 1;
      *out = MappedSubresource{data, l.rowPitch, l.depthPitch};
    }
  }
  if (!logging) {
    Log(Call::Map, result, {}, {});
  } else {
    Log(Call::Map, result, {resource != nullptr ? resource->Id() : 0u}, std::move(text));
  }
  return result;
}

// On an immediate context only the mapped mark is cleared, as the writes already went to the
// resource's bytes. On a deferred context DeferredUnmap turns the shadow copy into a replay step.
void DeviceContext::Unmap(Resource* resource, uint32_t subresource) {
  Use entry(*this);
  if (!immediate_) {
    DeferredUnmap(resource, subresource);
  } else if (resource == nullptr || subresource >= resource->SubresourceCount() || !resource->IsMapped(subresource)) {
    GetRecorder().Report(Rule::InvalidArgument,
                         FormatText("Unmap(%s, %u) of what is not mapped", LabelOf(resource).c_str(), subresource));
  } else {
    resource->mapped_[subresource] = 0;
  }
  if (GetRecorder().CountersOnly()) return Log(Call::Unmap, kOk, {}, {});
  Log(Call::Unmap, kOk, {resource != nullptr ? resource->Id() : 0u},
      FormatText("Unmap(%s, %u)", LabelOf(resource).c_str(), subresource));
}

// Writes caller memory into a whole sub-resource or a box of it. All rules are checked before the
// first byte moves, so a refused update leaves the resource unchanged.
void DeviceContext::UpdateSubresource(Resource* resource, uint32_t subresource, const Box* box, const void* data,
                                      uint32_t rowPitch, uint32_t depthPitch) {
  Use entry(*this);
  std::string text = FormatText("UpdateSubresource(%s, %u, ", LabelOf(resource).c_str(), subresource);
  text += box != nullptr
              ? FormatText("%u %u %u - %u %u %u", box->left, box->top, box->front, box->right, box->bottom, box->back)
              : std::string("whole");
  text += FormatText(", %u, %u)", rowPitch, depthPitch);
  const char* problem = nullptr;
  // Only resources of default usage that are neither depth nor multisampled can be updated, and a
  // constant buffer only as a whole, that is without a box.
  if (resource == nullptr || data == nullptr || subresource >= resource->SubresourceCount())
    problem = "bad arguments";
  else if (resource->Usage() != kUsageDefault)
    problem = "update of a resource that is not of default usage";
  else if ((resource->BindFlags() & kBindDepthStencil) != 0 || resource->SampleCount() > 1)
    problem = "update of a depth or multisampled resource";
  else if ((resource->BindFlags() & kBindConstantBuffer) != 0 && box != nullptr)
    problem = "partial update of a constant buffer";
  if (problem == nullptr) {
    const SubresourceLayout& l = resource->Layout(subresource);
    const bool isBuffer = resource->Kind() == ObjectKind::Buffer;
    // Buffers are handled as one row measured in bytes, so block and unit are 1. For textures a
    // block is blockSize texels on a side and takes bytesPerBlock bytes.
    const uint32_t block = isBuffer ? 1 : GetFormatLayout(resource->Format()).blockSize;
    const uint32_t unit = isBuffer ? 1 : GetFormatLayout(resource->Format()).bytesPerBlock;
    // Without a box the region is the whole sub-resource. For a buffer the right edge is rowPitch,
    // its length in bytes.
    Box b = box != nullptr ? *box : Box{0, 0, 0, isBuffer ? l.rowPitch : l.width, l.height, l.depth};
    // Empty or reversed boxes are refused along with those that reach outside, which keeps the
    // unsigned subtractions below from wrapping. Only the left and top edges must lie on block
    // borders; right and bottom may end inside a block, as small mip levels do.
    if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back || b.right > (isBuffer ? l.rowPitch : l.width) ||
        b.bottom > l.height || b.back > l.depth || b.left % block != 0 || b.top % block != 0) {
      problem = "box outside the sub-resource";
    } else {
      // Sizes are rounded up to whole blocks. With 4-texel blocks of 8 bytes, a box from 8 to 24
      // across and 4 to 12 down gives 4 blocks or 32 bytes per row, 2 rows, and a start 16 bytes
      // into the row. A region 2 texels wide still takes one block.
      const uint64_t rowBytes = isBuffer ? b.right - b.left : uint64_t{(b.right - b.left + block - 1) / block} * unit;
      const uint32_t rows = isBuffer ? 1 : (b.bottom - b.top + block - 1) / block;
      const uint64_t x = isBuffer ? b.left : uint64_t{b.left / block} * unit;
      if (!immediate_) {
        // The exact number of bytes the copy will read: the full pitch for all slices and rows but
        // the last, then only the row's own bytes. One slice of 2 rows with a pitch of 64 and 32
        // bytes per row needs 96. Counting 128 would read past an array that ends with its last
        // row.
        const uint64_t extent = uint64_t{b.back - b.front - 1} * depthPitch + uint64_t{rows - 1} * rowPitch + rowBytes;
        const auto* from = static_cast<const uint8_t*>(data);
        // The caller may reuse its memory after the call, so the data is copied now. The shared
        // pointer lets copies of the step use one block of bytes.
        auto bytes = std::make_shared<std::vector<uint8_t>>(from, from + extent);
        // A whole update must be replayed with a null box. Passing the computed box would make the
        // replay of a constant buffer update fail as a partial one.
        const bool whole = box == nullptr;
        Defer(
            [=](DeviceContext& c) {
              c.UpdateSubresource(resource, subresource, whole ? nullptr : &b, bytes->data(), rowPitch, depthPitch);
            },
            {resource});
      }
      // The condition on immediate_ stops the loop at once on a deferred context. Source slices
      // count from 0 while target slices start at the box's front, hence z - b.front on the source
      // side.
      for (uint32_t z = b.front; z < b.back && immediate_; ++z) {
        for (uint32_t r = 0; r < rows; ++r) {
          std::memcpy(resource->SubresourceBytes(subresource) + uint64_t{z} * l.depthPitch +
                          uint64_t{b.top / block + r} * l.rowPitch + x,
                      static_cast<const uint8_t*>(data) + uint64_t{z - b.front} * depthPitch + uint64_t{r} * rowPitch,
                      rowBytes);
        }
      }
    }
  }
  if (problem != nullptr) GetRecorder().Report(Rule::InvalidArgument, text + ": " + problem);
  Log(Call::UpdateSubresource, problem == nullptr ? kOk : kInvalidArg, {resource != nullptr ? resource->Id() : 0u},
      std::move(text));
}

// Copies all sub-resources in one go, which is possible only between resources of the same shape.
// Each failed rule is reported as a bad copy and leaves the destination as it was.
void DeviceContext::CopyResource(Resource* destination, Resource* source) {
  Use entry(*this);
  std::string text = "CopyResource(" + LabelOf(destination) + ", " + LabelOf(source) + ")";
  const char* problem = nullptr;
  if (destination == nullptr || source == nullptr)
    problem = "null resource";
  else if (destination == source)
    problem = "copy onto itself";
  else if (destination->Kind() != source->Kind())
    problem = "resources of different kinds";
  else if (destination->Usage() == kUsageImmutable)
    problem = "copy into an immutable resource";
  else if (destination->ByteSize() != source->ByteSize() || destination->Levels() != source->Levels() ||
           destination->Slices() != source->Slices() || destination->SampleCount() != source->SampleCount() ||
           destination->Layout(0).width != source->Layout(0).width ||
           destination->Layout(0).height != source->Layout(0).height ||
           destination->Layout(0).depth != source->Layout(0).depth) {
    // Byte size, levels, slices, samples and the extent of level 0 have to agree, because the copy
    // does not translate between two layouts.
    problem = "resources of different sizes";
  } else if (destination->Kind() != ObjectKind::Buffer &&
             GetFormatLayout(destination->Format()).family != GetFormatLayout(source->Format()).family) {
    // Formats may differ as long as they share a family; the bytes are carried over without
    // conversion.
    problem = "formats of different families";
  } else {
    // A map of any one sub-resource on either side blocks the copy, since all of them take part.
    // Levels and slices were found equal above, so one index serves both resources.
    for (uint32_t s = 0; s < source->SubresourceCount() && problem == nullptr; ++s) {
      if (source->IsMapped(s) || destination->IsMapped(s)) problem = "copy of a mapped resource";
    }
  }
  // The mapped state was checked for this moment only; the replayed call runs through all checks
  // again on the immediate context.
  if (problem == nullptr && !immediate_) {
    Defer([=](DeviceContext& c) { c.CopyResource(destination, source); }, {destination, source});
  } else if (problem == nullptr) {
    // One block copy is enough, as Bytes and ByteSize span all sub-resources and the checks above
    // made sure both sides have the same size.
    std::memcpy(destination->Bytes(), source->Bytes(), source->ByteSize());
  } else {
    GetRecorder().Report(Rule::BadCopy, text + ": " + problem);
  }
  Log(Call::CopyResource, problem == nullptr ? kOk : kInvalidArg,
      {destination != nullptr ? destination->Id() : 0u, source != nullptr ? source->Id() : 0u}, std::move(text));
}

// Copies a box of one sub-resource to a position in another, in whole blocks and without
// converting. Two sub-resources of the same resource are accepted, but not one sub-resource onto
// itself.
void DeviceContext::CopySubresourceRegion(Resource* destination, uint32_t destinationSubresource, uint32_t x,
                                          uint32_t y, uint32_t z, Resource* source, uint32_t sourceSubresource,
                                          const Box* box) {
  Use entry(*this);
  std::string text = FormatText("CopySubresourceRegion(%s, %u, %u %u %u, %s, %u", LabelOf(destination).c_str(),
                                destinationSubresource, x, y, z, LabelOf(source).c_str(), sourceSubresource);
  text += box != nullptr ? FormatText(", %u %u %u - %u %u %u)", box->left, box->top, box->front, box->right,
                                      box->bottom, box->back)
                         : std::string(", whole)");
  const char* problem = nullptr;
  if (destination == nullptr || source == nullptr)
    problem = "null resource";
  else if (destinationSubresource >= destination->SubresourceCount() || sourceSubresource >= source->SubresourceCount())
    problem = "sub-resource outside the resource";
  else if (destination == source && destinationSubresource == sourceSubresource)
    problem = "copy onto the same sub-resource";
  else if ((destination->Kind() == ObjectKind::Buffer) != (source->Kind() == ObjectKind::Buffer))
    problem = "copy between a buffer and a texture";
  else if (destination->Usage() == kUsageImmutable)
    problem = "copy into an immutable resource";
  else if (destination->SampleCount() != source->SampleCount())
    problem = "sample counts differ";
  else if (destination->Kind() != ObjectKind::Buffer &&
           GetFormatLayout(destination->Format()).bytesPerBlock != GetFormatLayout(source->Format()).bytesPerBlock) {
    // Equal bytes per block are enough here, a looser rule than the shared family that
    // CopyResource asks for, because only one region of raw blocks moves.
    problem = "formats of different sizes";
  } else if (destination->IsMapped(destinationSubresource) || source->IsMapped(sourceSubresource)) {
    problem = "copy of a mapped sub-resource";
  }
  if (problem == nullptr) {
    const SubresourceLayout& s = source->Layout(sourceSubresource);
    const SubresourceLayout& d = destination->Layout(destinationSubresource);
    const bool isBuffer = source->Kind() == ObjectKind::Buffer;
    // Width is counted in bytes for buffers and in texels for textures, so the same range checks
    // serve both.
    const uint32_t sw = isBuffer ? s.rowPitch : s.width, dw = isBuffer ? d.rowPitch : d.width;
    const Box b = box != nullptr ? *box : Box{0, 0, 0, sw, s.height, s.depth};
    const uint32_t block = isBuffer ? 1 : GetFormatLayout(source->Format()).blockSize;
    const uint32_t unit = isBuffer ? 1 : GetFormatLayout(source->Format()).bytesPerBlock;
    // These differences wrap when the box is reversed, but they are first used after the check
    // below has refused such a box.
    const uint32_t w = b.right - b.left, h = b.bottom - b.top, depth = b.back - b.front;
    // The source box is tested first, then the target region with 64-bit sums: an x of 0xFFFFFFFF
    // plus a width of 2 would wrap to 1 in 32 bits and seem to fit. Block alignment of both
    // corners comes last.
    if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back || b.right > sw || b.bottom > s.height ||
        b.back > s.depth) {
      problem = "source box outside the source";
    } else if (uint64_t{x} + w > dw || uint64_t{y} + h > d.height || uint64_t{z} + depth > d.depth) {
      problem = "region outside the destination";
    } else if (b.left % block != 0 || b.top % block != 0 || x % block != 0 || y % block != 0) {
      problem = "region not on block edges";
    } else if (!immediate_) {
      // Replays a copy without a box as one without a box, so the region is worked out again from
      // the source's layout.
      const bool whole = box == nullptr;
      Defer(
          [=](DeviceContext& c) {
            c.CopySubresourceRegion(destination, destinationSubresource, x, y, z, source, sourceSubresource,
                                    whole ? nullptr : &b);
          },
          {destination, source});
    } else {
      // Rounds up to whole blocks, so the partial block at the edge of a small level is copied in
      // full: with 4-texel blocks, a width of 6 takes 2 blocks.
      const uint64_t rowBytes = uint64_t{(w + block - 1) / block} * unit;
      const uint32_t rows = (h + block - 1) / block;
      for (uint32_t k = 0; k < depth; ++k) {
        for (uint32_t r = 0; r < rows; ++r) {
          // Both addresses are built from slice, row of blocks and block within the row, each with
          // its own side's pitches. That is why the two layouts may differ in size.
          std::memmove(destination->SubresourceBytes(destinationSubresource) + uint64_t{z + k} * d.depthPitch +
                           uint64_t{y / block + r} * d.rowPitch + uint64_t{x / block} * unit,
                       source->SubresourceBytes(sourceSubresource) + uint64_t{b.front + k} * s.depthPitch +
                           uint64_t{b.top / block + r} * s.rowPitch + uint64_t{b.left / block} * unit,
                       rowBytes);
        }
      }
    }
  }
  if (problem != nullptr) GetRecorder().Report(Rule::BadCopy, text + ": " + problem);
  Log(Call::CopySubresourceRegion, problem == nullptr ? kOk : kInvalidArg,
      {destination != nullptr ? destination->Id() : 0u, source != nullptr ? source->Id() : 0u}, std::move(text));
}

// Turns a multisampled texture into a single-sampled one by taking the first sample of each pixel;
// the samples are not averaged. Both textures' formats must have the same number of bytes per
// block as the format passed in.
void DeviceContext::ResolveSubresource(Resource* destination, uint32_t destinationSubresource, Resource* source,
                                       uint32_t sourceSubresource, uint32_t format) {
  Use entry(*this);
  std::string text = FormatText("ResolveSubresource(%s, %u, %s, %u, %u)", LabelOf(destination).c_str(),
                                destinationSubresource, LabelOf(source).c_str(), sourceSubresource, format);
  const char* problem = nullptr;
  if (destination == nullptr || source == nullptr || destination->Kind() != ObjectKind::Texture2D ||
      source->Kind() != ObjectKind::Texture2D)
    problem = "not two 2D textures";
  else if (destinationSubresource >= destination->SubresourceCount() || sourceSubresource >= source->SubresourceCount())
    problem = "sub-resource outside the resource";
  else if (destination->SampleCount() != 1 || source->SampleCount() < 2)
    problem = "not multisampled into single-sampled";
  else if (destination->Layout(destinationSubresource).width != source->Layout(sourceSubresource).width ||
           destination->Layout(destinationSubresource).height != source->Layout(sourceSubresource).height)
    problem = "sizes differ";
  else if (GetFormatLayout(destination->Format()).bytesPerBlock != GetFormatLayout(format).bytesPerBlock ||
           GetFormatLayout(source->Format()).bytesPerBlock != GetFormatLayout(format).bytesPerBlock)
    problem = "formats differ";
  // Defer returns false on an immediate context, so the copying branch is reached only there and
  // only when no rule failed.
  if (problem != nullptr) {
    GetRecorder().Report(Rule::BadCopy, text + ": " + problem);
  } else if (!Defer(
                 [=](DeviceContext& c) {
                   c.ResolveSubresource(destination, destinationSubresource, source, sourceSubresource, format);
                 },
                 {destination, source})) {
    const SubresourceLayout& d = destination->Layout(destinationSubresource);
    const SubresourceLayout& s = source->Layout(sourceSubresource);
    // The smaller pitch keeps each row inside both sub-resources when their padding differs.
    const uint64_t rowBytes = std::min(d.rowPitch, s.rowPitch);
    // Reading the first d.rows rows of the source gives the first sample, because the rows of
    // further samples follow after them. Without pixel work the loop does not start and the call
    // is only logged.
    for (uint32_t r = 0; r < d.rows && GetRecorder().PixelWork(); ++r) {  // the first sample's rows
      std::memcpy(destination->SubresourceBytes(destinationSubresource) + uint64_t{r} * d.rowPitch,
                  source->SubresourceBytes(sourceSubresource) + uint64_t{r} * s.rowPitch, rowBytes);
    }
  }
  Log(Call::ResolveSubresource, problem == nullptr ? kOk : kInvalidArg,
      {destination != nullptr ? destination->Id() : 0u, source != nullptr ? source->Id() : 0u},
      GetRecorder().CountersOnly() ? std::string() : std::move(text));
}

// colour must point at four floats; they are read before anything else is tested. The clear covers
// all sub-resources the view covers and ignores viewport and scissor.
void DeviceContext::ClearRenderTargetView(RenderTargetView* view, const float colour[4]) {
  Use entry(*this);
  // A local array is captured by value in the lambda, elements included, whereas capturing the
  // parameter would store only the caller's pointer.
  const float c[4] = {colour[0], colour[1], colour[2], colour[3]};
  const bool deferred = Defer([=](DeviceContext& ctx) { ctx.ClearRenderTargetView(view, c); }, {view});
  if (view != nullptr && !deferred && GetRecorder().PixelWork()) {
    uint8_t pixel[16];
    // The colour is encoded once in the view's format and the resulting bytes are repeated over
    // the pixels. A length of 0 means there is nothing to write, and the loop below ends at once.
    const uint32_t bytes = EncodeColour(view->Desc().format, c, pixel);
    Resource* resource = view->GetResource();
    for (uint32_t s = 0; bytes != 0 && s < resource->SubresourceCount(); ++s) {
      if (view->Covers(s)) FillSubresource(resource, s, pixel, bytes);
    }
  }
  if (GetRecorder().CountersOnly()) return Log(Call::ClearRenderTargetView, kOk, {}, {});
  Log(Call::ClearRenderTargetView, view != nullptr ? kOk : kInvalidArg, {view != nullptr ? view->Id() : 0u},
      FormatText("ClearRenderTargetView(%s, %g %g %g %g)", LabelOf(view).c_str(), c[0], c[1], c[2], c[3]));
}

// Clears depth, stencil or both, as flags say, in each sub-resource the view covers. The layout of
// a pixel follows from the view's format; formats without a case are left unchanged.
void DeviceContext::ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) {
  Use entry(*this);
  const bool clearDepth = (flags & kClearDepth) != 0, clearStencil = (flags & kClearStencil) != 0;
  const bool deferred =
      Defer([=](DeviceContext& ctx) { ctx.ClearDepthStencilView(view, flags, depth, stencil); }, {view});
  if (view != nullptr && !deferred && GetRecorder().PixelWork()) {
    Resource* resource = view->GetResource();
    for (uint32_t s = 0; s < resource->SubresourceCount(); ++s) {
      if (!view->Covers(s)) continue;
      uint8_t pixel[8] = {};
      switch (view->Desc().format) {
        case kFormatD24UnormS8Uint: {
          // Depth takes the low 24 bits and stencil the high 8. A depth of 1.0 with stencil 1 is
          // 0x01FFFFFF.
          const uint32_t value = Unorm(depth, 0xFFFFFF) | (uint32_t{stencil} << 24);
          std::memcpy(pixel, &value, 4);
          // Builds the mask of bits to preserve from the parts that are not cleared. Clearing
          // depth alone gives 0xFF000000 and so keeps the stencil byte. With neither flag all bits
          // are kept, and the fill is skipped as pointless.
          const uint32_t keep = (clearDepth ? 0u : 0x00FFFFFFu) | (clearStencil ? 0u : 0xFF000000u);
          if (keep != 0xFFFFFFFFu) FillSubresource(resource, s, pixel, 4, keep);
          break;
        }
        case kFormatD32Float:
          std::memcpy(pixel, &depth, 4);
          // This format and the 16-bit one below hold no stencil, so a clear of the stencil alone
          // writes nothing.
          if (clearDepth) FillSubresource(resource, s, pixel, 4);
          break;
        case kFormatD16Unorm: {
          const uint16_t value = static_cast<uint16_t>(Unorm(depth, 65535));
          std::memcpy(pixel, &value, 2);
          if (clearDepth) FillSubresource(resource, s, pixel, 2);
          break;
        }
        case kFormatD32FloatS8X24Uint: {
          // Depth and stencil are cleared one after the other, each keeping the other.
          const SubresourceLayout& l = resource->Layout(s);
          // A pixel takes 8 bytes: the depth float in bytes 0 to 3 and the stencil in byte 4.
          // FillSubresource cannot do this, as its mask covers only 4-byte pixels. The rows of all
          // samples are visited.
          for (uint32_t r = 0; r < l.rows * resource->SampleCount(); ++r) {
            uint8_t* row = resource->SubresourceBytes(s) + uint64_t{r} * l.rowPitch;
            for (uint32_t px = 0; px < l.width; ++px) {
              if (clearDepth) std::memcpy(row + px * 8, &depth, 4);
              if (clearStencil) row[px * 8 + 4] = stencil;
            }
          }
          break;
        }
        default:
          break;
      }
    }
  }
  if (GetRecorder().CountersOnly()) return Log(Call::ClearDepthStencilView, kOk, {}, {});
  const char* what = clearDepth && clearStencil ? "DEPTH|STENCIL"
                     : clearDepth               ? "DEPTH"
                     : clearStencil             ? "STENCIL"
                                                : "0";
  Log(Call::ClearDepthStencilView, view != nullptr ? kOk : kInvalidArg, {view != nullptr ? view->Id() : 0u},
      FormatText("ClearDepthStencilView(%s, %s, %g, %u)", LabelOf(view).c_str(), what, depth, stencil));
}

// Releases all bindings and resets the rest of the pipeline state. Open queries and a running
// recording are not part of that state and stay. ExecuteCommandList also calls this, inside its
// own Use.
void DeviceContext::ClearState() {
  Use entry(*this);
  Defer([](DeviceContext& c) { c.ClearState(); });
  ReleaseBindings();
  Log(Call::ClearState, kOk, {}, GetRecorder().CountersOnly() ? std::string() : "ClearState()");
}

// Nothing is waiting to be sent, since an immediate context does its work within each call; the
// call is logged and not recorded for replay.
void DeviceContext::Flush() {
  Use entry(*this);
  Log(Call::Flush, kOk, {}, GetRecorder().CountersOnly() ? std::string() : "Flush()");
}

// Takes over the steps and the references that go with them. The steps hold plain pointers, so the
// objects must stay referenced in kept_ for as long as the list can be executed.
CommandList::CommandList(Recorder& recorder, Device* owner, std::vector<Step> steps, std::vector<Object*> kept)
    : Object(recorder, ObjectKind::CommandList, owner), steps_(std::move(steps)), kept_(std::move(kept)) {}

// Releases one reference per entry; an object that several steps named appears, and is released,
// as many times.
CommandList::~CommandList() {
  for (Object* o : kept_) o->Release();
}

// Returns true when the step was stored, which lets callers write the immediate work as the branch
// where Defer returned false. On an immediate context nothing is stored and no reference is taken.
// keep has to name the objects the closure uses, except those already passed to Keep.
bool DeviceContext::Defer(CommandList::Step step, std::initializer_list<Object*> keep) {
  if (immediate_) return false;
  for (Object* o : keep) Keep(o);
  steps_.push_back(std::move(step));
  return true;
}

// Ignores null, so callers can pass optional arguments directly. Duplicates are not filtered: each
// call adds one reference and one entry, and the two numbers must stay equal for the releases to
// balance.
void DeviceContext::Keep(Object* object) {
  if (object == nullptr || immediate_) return;
  object->AddRef();
  kept_.push_back(object);
}

// Releases the references still held and forgets steps and shadow copies. Clearing the shadows
// also makes the next recording begin with a discard map before it may use no-overwrite.
void DeviceContext::DropRecording() {
  for (Object* o : kept_) o->Release();
  kept_.clear();
  steps_.clear();
  shadows_.clear();
}

// Maps a shadow copy for the current recording, because the resource itself must not change before
// the list runs. The rule that failed goes back through problem, and Map reports it.
Result DeviceContext::DeferredMap(Resource* resource, uint32_t subresource, uint32_t type, MappedSubresource* out,
                                  const char** problem) {
  const auto key = std::make_pair(resource, subresource);
  auto it = shadows_.find(key);
  if (type != kMapWriteDiscard && type != kMapWriteNoOverwrite)
    *problem = "deferred context maps only for discard or no-overwrite";
  else if (resource->Usage() != kUsageDynamic)
    *problem = "discard map of a resource that is not dynamic";
  else if (type == kMapWriteNoOverwrite && resource->Kind() != ObjectKind::Buffer)
    *problem = "no-overwrite map of a texture";
  else if (it != shadows_.end() && it->second.mapped)
    *problem = "already mapped";
  else if (type == kMapWriteNoOverwrite && it == shadows_.end())
    *problem = "no-overwrite map before a discard map in this command list";
  // Returns before the lookup with [] below, which would otherwise create a shadow for a refused
  // map and let a later no-overwrite map pass.
  if (*problem != nullptr) return kInvalidArg;
  const SubresourceLayout& l = resource->Layout(subresource);
  Shadow& shadow = shadows_[key];
  // A discard map starts again with fresh bytes in a fixed pattern. A no-overwrite map keeps what
  // was written earlier in this recording, so the caller can append to it.
  if (type == kMapWriteDiscard) shadow.bytes.assign(uint64_t{l.depthPitch} * l.depth, 0xCD);
  shadow.mapped = true;
  *out = MappedSubresource{shadow.bytes.data(), l.rowPitch, l.depthPitch};
  return kOk;
}

// Ends the mapping and records the shadow's contents. The shadow itself stays for later
// no-overwrite maps in the same recording.
void DeviceContext::DeferredUnmap(Resource* resource, uint32_t subresource) {
  auto it = shadows_.find(std::make_pair(resource, subresource));
  if (it == shadows_.end() || !it->second.mapped) {
    GetRecorder().Report(Rule::InvalidArgument,
                         FormatText("Unmap(%s, %u) of what is not mapped", LabelOf(resource).c_str(), subresource));
    return;
  }
  it->second.mapped = false;
  // What was written so far lands when the list runs.
  auto bytes = std::make_shared<std::vector<uint8_t>>(it->second.bytes);
  // Each unmap records a snapshot of its own. When a buffer is written, drawn, written again and
  // drawn again, the replay puts each version in place before its draw; sharing the shadow would
  // show both draws the last contents. The whole sub-resource is copied, including parts written
  // under an earlier map.
  Defer([=](DeviceContext&) { std::memcpy(resource->SubresourceBytes(subresource), bytes->data(), bytes->size()); },
        {resource});
}

// Ends the recording of a deferred context and hands it out as a CommandList. The recording is
// discarded even when the call fails, so a failed finish cannot be repeated with the same steps.
Result DeviceContext::FinishCommandList(bool restoreState, CommandList** out) {
  Use entry(*this);
  Result result = kOk;
  if (out != nullptr) *out = nullptr;
  if (immediate_ || out == nullptr) {
    GetRecorder().Report(Rule::InvalidArgument, "FinishCommandList on " + Label() + ": bad arguments");
    result = kInvalidArg;
  } else if (GetRecorder().TakeScripted(Call::FinishCommandList, &result)) {
  } else if (GetRecorder().RemovedReason() != 0) {
    result = kErrorDeviceRemoved;
  } else {
    *out = new CommandList(GetRecorder(), Owner(), std::move(steps_), std::move(kept_));
    // The references now belong to the list. A moved-from vector has no guaranteed contents, so it
    // is emptied explicitly; otherwise DropRecording might release objects the list still needs.
    kept_.clear();
  }
  // The recording is over either way; a list starts from cleared state.
  DropRecording();
  // With restoreState the deferred context goes on with its present bindings; without it they are
  // released. A mistaken call on an immediate context leaves its bindings alone.
  if (!immediate_ && !restoreState) ReleaseBindings();
  if (GetRecorder().CountersOnly()) {
    Log(Call::FinishCommandList, result, {}, {});
  } else {
    Log(Call::FinishCommandList, result, {*out != nullptr ? (*out)->Id() : 0u},
        FormatText("FinishCommandList(%d, %s)", restoreState ? 1 : 0, out != nullptr ? LabelOf(*out).c_str() : "null"));
  }
  return result;
}

// Replays a list by running its steps on this context, where Defer returns false and the methods
// do their real work. The list is not changed, so it can be executed again. Afterwards the
// bindings are either cleared or put back as they were.
void DeviceContext::ExecuteCommandList(CommandList* list, bool restoreState) {
  Use entry(*this);
  if (!immediate_ || list == nullptr) {
    GetRecorder().Report(Rule::InvalidArgument, "ExecuteCommandList on " + Label() + ": bad arguments");
    return Log(Call::ExecuteCommandList, kInvalidArg, {}, {});
  }
  // Logged before the steps run, so the entry stands ahead of those the replayed calls add.
  Log(Call::ExecuteCommandList, kOk, {list->Id()},
      GetRecorder().CountersOnly()
          ? std::string()
          : FormatText("ExecuteCommandList(%s, %d)", list->Label().c_str(), restoreState ? 1 : 0));
  PipelineBindings saved;
  uint32_t savedEnds[3] = {};
  if (restoreState) {
    // Copying the struct copies plain pointers without references. Each object therefore gets one
    // more reference, or the steps and the ClearState below could release the last one while saved
    // still points at it.
    saved = bindings_;
    ForEachBound(saved, [](auto* object) {
      if (object != nullptr) object->AddRef();
    });
    std::copy(resourceEnd_, resourceEnd_ + 3, savedEnds);
  }
  // The steps call methods that open a Use of their own; these count as nested entries of this
  // thread.
  for (const CommandList::Step& step : list->steps_) step(*this);
  // Drops whatever the list left bound. This also releases the bindings' own references, so on a
  // restore just the extra ones taken above remain.
  ClearState();
  if (restoreState) {  // the references taken above move back into the bindings
    bindings_ = saved;
    // The slot ends must come back with the bindings. ClearState set them to 0, and RecordDraw
    // would then skip the restored resources in its search for clashes.
    std::copy(savedEnds, savedEnds + 3, resourceEnd_);
  }
}

// Starts a query. On a deferred context only the step is stored and the query's fields are left
// alone until the replay. Only occlusion queries join openQueries_, the list that RecordDraw
// advances.
void DeviceContext::Begin(Query* query) {
  Use entry(*this);
  if (Defer([query](DeviceContext& c) { c.Begin(query); }, {query})) return Log(Call::Begin, kOk, {}, {});
  if (query != nullptr && query->Desc().query == kQueryOcclusion) {
    query->samples_ = 0;
    // Beginning an open query again restarts its count but must not enter it twice: each draw
    // would then count double, and End, which removes one entry, would leave the other behind.
    if (std::find(openQueries_.begin(), openQueries_.end(), query) == openQueries_.end()) {
      query->AddRef();  // held while it counts
      openQueries_.push_back(query);
    }
  }
  if (query != nullptr) {
    query->begun_ = true;
    query->ended_ = false;
  }
  Log(Call::Begin, query != nullptr ? kOk : kInvalidArg, {query != nullptr ? query->Id() : 0u},
      GetRecorder().CountersOnly() ? std::string() : "Begin(" + LabelOf(query) + ")");
}

// Ends a query and fixes its result. Queries that are not in openQueries_, such as events and
// timestamps, skip the removal and need no Begin before this.
void DeviceContext::End(Query* query) {
  Use entry(*this);
  if (Defer([query](DeviceContext& c) { c.End(query); }, {query})) return Log(Call::End, kOk, {}, {});
  if (query != nullptr) {
    auto it = std::find(openQueries_.begin(), openQueries_.end(), query);
    if (it != openQueries_.end()) {
      openQueries_.erase(it);
      query->Release();
    }
    query->ended_ = true;
    // Makes the result arrive late on purpose, so that callers' waiting loops get used. With a
    // count of 2, the next two valid GetData calls return kFalse and the third returns the data.
    query->notReadyLeft_ = GetRecorder().QueryNotReadyCount();
    query->timestamp_ = GetRecorder().Clock();
  }
  Log(Call::End, query != nullptr ? kOk : kInvalidArg, {query != nullptr ? query->Id() : 0u},
      GetRecorder().CountersOnly() ? std::string() : "End(" + LabelOf(query) + ")");
}

// Returns a query's result, or kFalse while it has not ended or is still being held back. Only an
// immediate context can be asked.
Result DeviceContext::GetData(Query* query, void* data, uint32_t size, uint32_t flags) {
  Use entry(*this);
  Result result = kOk;
  uint8_t bytes[16] = {};
  uint32_t needed = 0;
  if (query != nullptr) {
    switch (query->Desc().query) {
      case kQueryEvent:
        needed = 4;
        break;  // a 32-bit true
      case kQueryOcclusion:
        needed = 8;
        break;
      case kQueryTimestamp:
        needed = 8;
        break;
      case kQueryTimestampDisjoint:
        needed = 16;
        break;
      default:
        break;
    }
  }
  // The size must match the query type exactly when data is given. Null data with size 0 is
  // allowed and asks only whether the result is ready; such a call also uses up one of the delayed
  // answers.
  if (!immediate_ || query == nullptr || (data != nullptr && size != needed) || (data == nullptr && size != 0)) {
    GetRecorder().Report(Rule::InvalidArgument, "GetData(" + LabelOf(query) + "): bad arguments");
    result = kInvalidArg;
  } else if (!query->ended_) {
    result = kFalse;
  } else if (query->notReadyLeft_ > 0) {
    --query->notReadyLeft_;
    result = kFalse;
  } else {
    const uint32_t one = 1;
    // The frequency reported for timestamps, in ticks per second: a difference of 1000000 ticks is
    // read as one millisecond.
    const uint64_t frequency = 1000000000ull;
    switch (query->Desc().query) {
      case kQueryEvent:
        std::memcpy(bytes, &one, 4);
        break;
      case kQueryOcclusion:
        std::memcpy(bytes, &query->samples_, 8);
        break;
      case kQueryTimestamp:
        std::memcpy(bytes, &query->timestamp_, 8);
        break;
      default:
        // Fills the first 8 of the 16 bytes. The others stay 0 from the initialisation of bytes,
        // and that is the false which tells the caller the timestamps can be compared.
        std::memcpy(bytes, &frequency, 8);
        break;  // disjoint: frequency, then false
    }
    if (data != nullptr) std::memcpy(data, bytes, size);
  }
  Log(Call::GetData, result, {query != nullptr ? query->Id() : 0u},
      GetRecorder().CountersOnly() ? std::string()
                                   : FormatText("GetData(%s, %u, %u)", LabelOf(query).c_str(), size, flags));
  return result;
}

}  // namespace sd3d
