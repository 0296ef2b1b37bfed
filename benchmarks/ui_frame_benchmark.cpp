// One frame of the "StandInHello" movie drawn through the UI renderer
// backend on the recording device (counters mode), against the same device
// calls issued from a plain loop: the kinds and order of one frame's calls,
// recorded once, replayed on prepared objects of the same kinds (a constant
// buffer mapped and unmapped, the state objects, buffers, shaders, views and
// targets; its clears on a target of the cached sprite's size, as the
// displays draw over the frame and only the sprite's target is cleared; its
// one screen draw as the stencil clear it is, a "clear" pass over the
// mask's 32 x 32 rectangle with its own binds), so the difference is what the kit renderer, the HAL, the mesh
// cache, the shader manager and the device layer add per frame. The UI
// kernels are unregistered for both, so no triangle is rasterised; a third
// benchmark draws the frame with the rasteriser on, for its cost alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "benchmarks/support/standin_device.h"
#include "engine/ui/ui_file_opener.h"
#include "engine/ui/ui_kernels.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_movie_view.h"
#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_resource.h"
#include "platform/d3d11/sd3d_shader_code.h"
#include "platform/d3d11/sd3d_state.h"
#include "platform/d3d11/sd3d_view.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tools/uimovie/ui_movie_compiler.h"

namespace {

// The movie as the one entry of a resource object.
class MovieScope : public ResourceObject {
 public:
  // The entry holds only the record's address as an integer, so the record must stay in place for
  // as long as this object can be asked for it.
  explicit MovieScope(uintptr_t record) { entry_.dataWord = record; }
  // Both hashes have to match and the first argument is ignored. The result points into this
  // object, so it is valid only while the object lives; any other name or tag gets null.
  ResourceEntry* Find(const char*, uint32_t tagHash, uint32_t nameHash) override {
    return nameHash == ResourceRef::HashName("StandInHello:gfx") && tagHash == ResourceSystem::HashTag("gfx") ? &entry_
                                                                                                              : nullptr;
  }

 private:
  // Being private, the destructor keeps the object off the stack and out of a plain delete. It is
  // made with new and given up through Release, as HelloFrame does.
  ~MovieScope() override { ReleaseResourceEntry(entry_); }
  ResourceEntry entry_{};
};

// The UI kit system on the stand-in device playing "StandInHello", its
// first frames advanced.
struct HelloFrame {
  // Declared first, so it is destroyed last: the destructor's body has released the surface and
  // the effect system before the device goes.
  standin_device::StandInDevice standIn;
  o3dxEffectSystem* effects = nullptr;
  o3dSurface* depth = nullptr;
  MovieScope* scope = nullptr;
  std::unique_ptr<UIMovieView> view;
  // Stays false on each early return of the constructor. The destructor still runs then, which is
  // why it tests its pointers, and the benchmarks check this flag before they render.
  bool ready = false;

  HelloFrame() {
    if (standIn.device == nullptr || oSymbolTable::Acquire() == nullptr || !ResourceSystem::Init(64)) return;
    effects = o3dxEffectSystem::Create(standIn.device, 65536);
    depth = standIn.device->CreateSurface(o3dFormat_D24unS8u_In32, 1, standin_device::kWidth, standin_device::kHeight,
                                          kO3dUsageDepthStencil);
    std::ifstream file(STANDIN_UI_SOURCE "/StandInHello.xml", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    sui::MovieData data;
    std::string error;
    if (effects == nullptr || !UIMovieCompiler::Compile(text.str(), &data, &error)) return;
    const std::vector<uint8_t> bytes = sui::WriteMovie(data);
    ResourceArena* arena = ResourceArena::Get();
    // The compiled bytes sit in a local vector that dies with the constructor, while the movie is
    // played long after it. Both the bytes and the record that points at them therefore go into
    // the arena.
    auto* copy = static_cast<uint8_t*>(arena->Allocate(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    auto* record = static_cast<UIMovieRecord*>(arena->Allocate(sizeof(UIMovieRecord)));
    record->bytes = copy;
    record->byteCount = static_cast<uint32_t>(bytes.size());
    // The movie type is registered before the kit starts and taken back only at the end of the
    // destructor, so it is known for the whole life of the kit and the scope.
    UIKitSystem::RegisterMovieResourceType("GFx4");
    UIKitStartParams params;
    params.SetApplicationValues(0, standin_device::kWidth, standin_device::kHeight);
    params.device = standIn.device;
    params.effectSystem = effects;
    UIKitSystem::Initialise(params);
    UIKitSystem* kit = UIKitSystem::Get();
    // Leaving here means scope is still null, so the destructor shuts the kit down without trying
    // to take a resource object off it.
    if (kit == nullptr || !kit->HasRenderContext()) return;
    scope = new MovieScope(reinterpret_cast<uintptr_t>(record));
    // The scope is what offers the movie's record to the kit, so it has to be added before a view
    // is created by name.
    kit->AddResourceObject(scope);
    view = kit->CreateMovieView("StandInHello.gfx", 1, 1);
    if (!view) return;
    view->SetViewport(standin_device::kWidth, standin_device::kHeight);
    // Three full frames run before anything is measured, so work done only on first use falls
    // outside the timed loops. Advance and Capture happen only here; the benchmarks call Render
    // alone and so draw the last captured state again and again.
    for (int i = 0; i < 3; ++i) {
      view->Advance(1.0f / 60);
      view->Capture();
      Render();
    }
    ready = true;
  }
  ~HelloFrame() {
    // Teardown runs from user to provider: the view goes before the kit that made it, and the
    // scope is taken off the kit before the kit shuts down.
    view.reset();
    if (UIKitSystem* kit = UIKitSystem::Get()) {
      if (scope != nullptr) kit->ReleaseResourceObject(scope);
      UIKitSystem::Shutdown();
    }
    // Gives up the reference held since the constructor's new, once the kit no longer runs.
    if (scope != nullptr) scope->Release();
    ResourceSystem::Shutdown();
    UIKitSystem::UnregisterMovieResourceType();
    if (depth != nullptr) depth->Release();
    if (effects != nullptr) effects->Release();
    oSymbolTable::ReleaseGlobal();
  }
  // Needs a running kit and a view, since neither is tested here; the constructor calls it only
  // after both exist. It does not advance the movie, so repeated calls submit the same content.
  void Render() {
    UIMovieView* views[] = {view.get()};
    UIKitSystem::Get()->RenderDisplays(standIn.device->GetBackBufferSurface(), depth, views, 1, nullptr);
  }
};

// Objects of each kind a UI frame's calls name, made once.
struct Replay {
  // The device and context are borrowed from the o3dDevice and are not in the destructor's release
  // list, so that device must outlive this object.
  sd3d::Device* device = nullptr;
  sd3d::DeviceContext* context = nullptr;
  // Filled in by the caller after construction. It holds only the kind and order of the calls;
  // their arguments are not kept, so Run supplies fixed ones.
  std::vector<sd3d::Call> calls;
  sd3d::Buffer* constants = nullptr;
  sd3d::Buffer* vertices = nullptr;
  sd3d::Buffer* copy = nullptr;
  sd3d::Buffer* indices = nullptr;
  sd3d::InputLayout* layout = nullptr;
  sd3d::Shader* vs = nullptr;
  sd3d::Shader* ps = nullptr;
  sd3d::BlendState* blend = nullptr;
  sd3d::DepthStencilState* depthState = nullptr;
  sd3d::RasterizerState* raster = nullptr;
  sd3d::SamplerState* sampler = nullptr;
  sd3d::Texture2D* texture = nullptr;
  sd3d::ShaderResourceView* view = nullptr;
  sd3d::Texture2D* target = nullptr;
  sd3d::RenderTargetView* rtv = nullptr;
  sd3d::Texture2D* depth = nullptr;
  sd3d::DepthStencilView* dsv = nullptr;
  sd3d::Texture2D* small = nullptr;
  sd3d::RenderTargetView* smallRtv = nullptr;
  // The stencil clear's screen pass.
  sd3d::Shader* clearVs = nullptr;
  sd3d::Shader* clearPs = nullptr;
  sd3d::InputLayout* clearLayout = nullptr;
  sd3d::Buffer* strip = nullptr;
  sd3d::Buffer* clearConstants = nullptr;
  // Grows over all runs, not per run, so the benchmark divides it by the iteration count before
  // reporting it.
  uint64_t skipped = 0;

  explicit Replay(o3dDevice* o3d) : device(o3d->GetD3DDevice()), context(o3d->GetD3DImmediateContext()) {
    auto buffer = [&](uint32_t bytes, uint32_t usage, uint32_t bind, uint32_t cpu) {
      const sd3d::BufferDesc d{bytes, usage, bind, cpu, 0, 0};
      sd3d::Buffer* b = nullptr;
      device->CreateBuffer(&d, nullptr, &b);
      return b;
    };
    // Dynamic with CPU write access because Run maps it with write-discard, which Direct3D 11
    // allows only on such a resource. The other buffers are never mapped and use default usage.
    constants = buffer(2048, sd3d::kUsageDynamic, sd3d::kBindConstantBuffer, sd3d::kCpuAccessWrite);
    vertices = buffer(4096, sd3d::kUsageDefault, sd3d::kBindVertexBuffer, 0);
    // Same size and kind as the vertex buffer, because CopyResource needs a source and a
    // destination of matching type and size.
    copy = buffer(4096, sd3d::kUsageDefault, sd3d::kBindVertexBuffer, 0);
    indices = buffer(4096, sd3d::kUsageDefault, sd3d::kBindIndexBuffer, 0);
    sd3d::ShaderCode code;
    code.stage = sd3d::kStageVertex;
    code.inputs = {{"POSITION", 0, 3, 2}};
    code.outputs = {{"SV_Position", 0, 3, 4}};
    const std::vector<uint8_t> vsBytes = sd3d::WriteShaderCode(code);
    device->CreateVertexShader(vsBytes.data(), vsBytes.size(), nullptr, &vs);
    code.stage = sd3d::kStagePixel;
    // The same description is reused for the pixel stage, so the vertex input has to be cleared or
    // it would carry over.
    code.inputs.clear();
    code.outputs = {{"SV_Target", 0, 3, 4}};
    const std::vector<uint8_t> psBytes = sd3d::WriteShaderCode(code);
    device->CreatePixelShader(psBytes.data(), psBytes.size(), nullptr, &ps);
    const sd3d::InputElementDesc element{"POSITION", 0, sd3d::kFormatR32G32Float, 0, 0, sd3d::kInputPerVertex, 0};
    // An input layout is checked against a vertex shader's input signature, so the vertex bytes
    // must still be alive here and the element's semantic must match the one declared in them.
    device->CreateInputLayout(&element, 1, vsBytes.data(), vsBytes.size(), &layout);
    sd3d::BlendDesc bd{};
    bd.renderTarget[0] = sd3d::RenderTargetBlendDesc{1, 5, 6, 1, 2, 6, 1, 0xF};
    device->CreateBlendState(&bd, &blend);
    sd3d::DepthStencilDesc dd{};
    dd.stencilEnable = 1, dd.stencilReadMask = dd.stencilWriteMask = 0xFF;
    dd.frontFace = dd.backFace = sd3d::StencilOpDesc{1, 1, 1, 8};
    device->CreateDepthStencilState(&dd, &depthState);
    sd3d::RasterizerDesc rd{};
    rd.fillMode = 3, rd.cullMode = 1, rd.depthClipEnable = 1;
    device->CreateRasterizerState(&rd, &raster);
    sd3d::SamplerDesc sd{};
    sd.filter = 0x15, sd.addressU = sd.addressV = sd.addressW = 3, sd.maxLod = 15;
    device->CreateSamplerState(&sd, &sampler);
    auto texture2D = [&](uint32_t w, uint32_t h, uint32_t format, uint32_t bind) {
      sd3d::Texture2DDesc t{};
      t.width = w, t.height = h, t.mipLevels = 1, t.arraySize = 1, t.format = format;
      t.sampleDesc.count = 1, t.usage = sd3d::kUsageDefault, t.bindFlags = bind;
      sd3d::Texture2D* out = nullptr;
      device->CreateTexture2D(&t, nullptr, &out);
      return out;
    };
    texture = texture2D(4, 4, sd3d::kFormatR8G8B8A8Unorm, sd3d::kBindShaderResource);
    // A null description makes a view of the whole resource in its own format; the target and
    // depth views below rely on the same rule.
    device->CreateShaderResourceView(texture, nullptr, &view);
    target =
        texture2D(standin_device::kWidth, standin_device::kHeight, sd3d::kFormatB8G8R8A8Unorm, sd3d::kBindRenderTarget);
    device->CreateRenderTargetView(target, nullptr, &rtv);
    depth = texture2D(standin_device::kWidth, standin_device::kHeight, sd3d::kFormatD24UnormS8Uint,
                      sd3d::kBindDepthStencil);
    device->CreateDepthStencilView(depth, nullptr, &dsv);
    // Run clears this target in place of the full-size one, so a replayed colour clear touches 80
    // x 24 = 1,920 pixels and not the whole display.
    small = texture2D(80, 24, sd3d::kFormatB8G8R8A8Unorm, sd3d::kBindRenderTarget);
    device->CreateRenderTargetView(small, nullptr, &smallRtv);
    sd3d::ShaderCode clear;
    clear.stage = sd3d::kStageVertex;
    clear.kernel = "clear";
    clear.inputs = {{"POSITION", 0, 3, 2}};
    clear.outputs = {{"SV_Position", 0, 3, 4}};
    const std::vector<uint8_t> clearVsBytes = sd3d::WriteShaderCode(clear);
    device->CreateVertexShader(clearVsBytes.data(), clearVsBytes.size(), nullptr, &clearVs);
    // Only the stage and the signature change; the kernel name set above stays, so both shaders of
    // the pass carry "clear".
    clear.stage = sd3d::kStagePixel;
    clear.inputs.clear();
    clear.outputs = {{"SV_Target", 0, 3, 4}};
    const std::vector<uint8_t> clearPsBytes = sd3d::WriteShaderCode(clear);
    device->CreatePixelShader(clearPsBytes.data(), clearPsBytes.size(), nullptr, &clearPs);
    device->CreateInputLayout(&element, 1, clearVsBytes.data(), clearVsBytes.size(), &clearLayout);
    // Four x, y pairs in clip space, ordered bottom left, top left, bottom right, top right, so
    // that a triangle strip covers the whole viewport. At 8 bytes a vertex they match the stride
    // of 8 and the four vertices used in Run.
    const float corners[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
    const sd3d::BufferDesc stripDesc{sizeof(corners), sd3d::kUsageDefault, sd3d::kBindVertexBuffer, 0, 0, 0};
    const sd3d::SubresourceData stripData{corners, sizeof(corners), 0};
    device->CreateBuffer(&stripDesc, &stripData, &strip);
    clearConstants = buffer(16, sd3d::kUsageDefault, sd3d::kBindConstantBuffer, 0);
  }
  ~Replay() {
    // Unbinds everything first, so the context no longer refers to the objects released below.
    context->ClearState();
    // Each view comes before the texture it looks at. The list must name every object the
    // constructor creates, or a new one would leak; null entries, left by a failed creation, are
    // passed over.
    for (sd3d::Object* o : std::initializer_list<sd3d::Object*>{
             constants,  vertices, copy,    indices, layout,  vs,          ps,     blend,
             depthState, raster,   sampler, view,    texture, rtv,         target, dsv,
             depth,      smallRtv, small,   clearVs, clearPs, clearLayout, strip,  clearConstants}) {
      if (o != nullptr) o->Release();
    }
  }

  // Issues one fixed call for each recorded kind, in the recorded order, with Draw as the
  // exception that expands into a whole pass. Bindings are not reset between runs, so each run
  // starts with what the last one left.
  void Run() {
    const float colour[4] = {0, 0, 0, 1};
    // At 16 bytes a vertex the 4,096-byte buffer holds 256 vertices, far more than the six that
    // the draws below read.
    const uint32_t stride = 16, offset = 0;
    const sd3d::Viewport vp{0, 0, standin_device::kWidth, standin_device::kHeight, 0, 1};
    const sd3d::Rect scissor{0, 0, static_cast<int32_t>(standin_device::kWidth),
                             static_cast<int32_t>(standin_device::kHeight)};
    for (sd3d::Call call : calls) {
      switch (call) {
        case sd3d::Call::IASetInputLayout:
          context->IASetInputLayout(layout);
          break;
        case sd3d::Call::IASetVertexBuffers:
          context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
          break;
        case sd3d::Call::IASetIndexBuffer:
          context->IASetIndexBuffer(indices, sd3d::kFormatR16Uint, 0);
          break;
        case sd3d::Call::IASetPrimitiveTopology:
          context->IASetPrimitiveTopology(sd3d::kTopologyTriangleList);
          break;
        case sd3d::Call::VSSetShader:
          context->VSSetShader(vs, nullptr, 0);
          break;
        case sd3d::Call::PSSetShader:
          context->PSSetShader(ps, nullptr, 0);
          break;
        case sd3d::Call::VSSetConstantBuffers:
          context->VSSetConstantBuffers(0, 1, &constants);
          break;
        case sd3d::Call::PSSetConstantBuffers:
          context->PSSetConstantBuffers(0, 1, &constants);
          break;
        case sd3d::Call::VSSetShaderResources:
          context->VSSetShaderResources(0, 1, &view);
          break;
        case sd3d::Call::PSSetShaderResources:
          context->PSSetShaderResources(0, 1, &view);
          break;
        case sd3d::Call::VSSetSamplers:
          context->VSSetSamplers(0, 1, &sampler);
          break;
        case sd3d::Call::PSSetSamplers:
          context->PSSetSamplers(0, 1, &sampler);
          break;
        case sd3d::Call::OMSetRenderTargets:
          context->OMSetRenderTargets(1, &rtv, dsv);
          break;
        case sd3d::Call::OMSetBlendState:
          context->OMSetBlendState(blend, nullptr, 0xFFFFFFFFu);
          break;
        case sd3d::Call::OMSetDepthStencilState:
          context->OMSetDepthStencilState(depthState, 1);
          break;
        case sd3d::Call::RSSetState:
          context->RSSetState(raster);
          break;
        case sd3d::Call::RSSetViewports:
          context->RSSetViewports(1, &vp);
          break;
        case sd3d::Call::RSSetScissorRects:
          context->RSSetScissorRects(1, &scissor);
          break;
        // The pass binds all it needs because the recorded calls before it have set the ordinary
        // shaders, layout and targets. One recorded Draw thus becomes nine binds and a draw.
        // Nothing is restored afterwards: later draws use whatever the following recorded calls
        // bind.
        case sd3d::Call::Draw: {
          const uint32_t stripStride = 8;
          // The strip fills whatever viewport is set, so this rectangle alone limits the pass: x
          // from 136 to 168 and y from 200 to 232, or 1,024 pixels.
          const sd3d::Viewport mask{136, 200, 32, 32, 0, 1};
          context->VSSetShader(clearVs, nullptr, 0);
          context->PSSetShader(clearPs, nullptr, 0);
          context->IASetInputLayout(clearLayout);
          context->IASetVertexBuffers(0, 1, &strip, &stripStride, &offset);
          context->IASetPrimitiveTopology(sd3d::kTopologyTriangleStrip);
          context->VSSetConstantBuffers(0, 1, &clearConstants);
          context->PSSetConstantBuffers(0, 1, &clearConstants);
          // With no colour target bound, the pass can reach only the depth-stencil surface.
          context->OMSetRenderTargets(0, nullptr, dsv);
          context->RSSetViewports(1, &mask);
          context->Draw(4, 0);
          break;
        }
        case sd3d::Call::DrawIndexed:
          context->DrawIndexed(6, 0, 0);
          break;
        case sd3d::Call::DrawInstanced:
          // Six vertices for each of five instances make 30 vertices, or ten triangles as a list;
          // the indexed form below has the same counts.
          context->DrawInstanced(6, 5, 0, 0);
          break;
        case sd3d::Call::DrawIndexedInstanced:
          context->DrawIndexedInstanced(6, 5, 0, 0, 0);
          break;
        case sd3d::Call::Map: {
          sd3d::MappedSubresource m{};
          // The memory is written only when the map succeeds, as the pointer is null otherwise.
          // The write covers the first 256 of the buffer's 2,048 bytes, whatever amount the
          // recorded frame wrote.
          if (context->Map(constants, 0, sd3d::kMapWriteDiscard, 0, &m) == sd3d::kOk) std::memset(m.data, 0, 256);
          break;
        }
        case sd3d::Call::Unmap:
          // Pairs with the Map case purely through the recorded order, since both name the same
          // buffer.
          context->Unmap(constants, 0);
          break;
        case sd3d::Call::CopyResource:
          context->CopyResource(copy, vertices);
          break;
        case sd3d::Call::ClearRenderTargetView:
          context->ClearRenderTargetView(smallRtv, colour);
          break;
        case sd3d::Call::ClearDepthStencilView:
          context->ClearDepthStencilView(dsv, 2, 1.0f, 0);
          break;
        default:
          // A recorded kind without a case above is counted, not replayed, so a gap shows up in
          // the benchmark's "not replayed" counter.
          ++skipped;
          break;
      }
    }
  }
};

// One frame's calls, recorded with the log on.
std::vector<sd3d::Call> RecordFrame(HelloFrame& frame) {
  // The log is on for this one frame only. It is switched back to counting before returning, so
  // the timed loops do not pay for storing entries.
  frame.standIn.recorder.SetCountersOnly(false);
  // Taken just before the render, so that setup and warm-up calls already logged or counted stay
  // out of the result.
  const uint64_t mark = frame.standIn.recorder.Mark();
  frame.Render();
  std::vector<sd3d::Call> calls;
  for (const sd3d::LogEntry& e : frame.standIn.recorder.Entries(mark)) calls.push_back(e.call);
  frame.standIn.recorder.SetCountersOnly(true);
  return calls;
}

void BM_UIFrameThroughTheHAL(benchmark::State& state) {
  HelloFrame frame;
  if (!frame.ready) {
    state.SkipWithError("the movie does not play");
    return;
  }
  // Done after the warm-up frames but before the recording, so the recorded frame and the timed
  // ones run under the same conditions.
  UnregisterUIKernels();
  // The count comes from a single frame recorded before timing starts; it is not an average over
  // the timed frames.
  const size_t calls = RecordFrame(frame).size();
  for (auto _ : state) frame.Render();
  state.counters["device calls/frame"] = benchmark::Counter(static_cast<double>(calls));
}
BENCHMARK(BM_UIFrameThroughTheHAL)->Unit(benchmark::kMicrosecond);

void BM_UIFrameDeviceCallsPlainLoop(benchmark::State& state) {
  HelloFrame frame;
  if (!frame.ready) {
    state.SkipWithError("the movie does not play");
    return;
  }
  UnregisterUIKernels();
  // Declared after the frame, so it is destroyed first, while the device that its objects and
  // context belong to still exists.
  Replay replay(frame.standIn.device);
  // The recording starts at its own mark, so the creation calls made by the Replay constructor are
  // not part of the list.
  replay.calls = RecordFrame(frame);
  for (auto _ : state) replay.Run();
  state.counters["device calls/frame"] = benchmark::Counter(static_cast<double>(replay.calls.size()));
  // Gives the average per run: two unhandled kinds in a frame over 1,000 runs count 2,000 and are
  // reported as 2. Zero means every recorded call had a case.
  state.counters["not replayed"] = benchmark::Counter(static_cast<double>(replay.skipped) / state.iterations());
}
BENCHMARK(BM_UIFrameDeviceCallsPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_UIFrameRasterised(benchmark::State& state) {
  HelloFrame frame;
  if (!frame.ready) {
    state.SkipWithError("the movie does not play");
    return;
  }
  // The kernels are left as the frame's setup left them, and no calls are recorded, so this loop
  // times Render alone.
  for (auto _ : state) frame.Render();
}
BENCHMARK(BM_UIFrameRasterised)->Unit(benchmark::kMillisecond);

}  // namespace
