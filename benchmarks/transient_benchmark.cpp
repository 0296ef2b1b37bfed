// Transient vertex locks (lock, write, unlock) of 64 B, 4 KB and 256 KB
// against a memcpy of the same bytes, and a dynamic vertex buffer's
// Lock/Unlock pair, on the recording device with its log in counters mode.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

class Windows : public sd3d::WindowHost, public o3dWindowHost {
 public:
  bool GetClientSize(void*, uint32_t* w, uint32_t* h) override {
    *w = 640;
    *h = 480;
    return true;
  }
  void ResizeClient(void*, uint32_t, uint32_t) override {}
};

struct Rig {
  Rig() {
    recorder.AddAdapter(sd3d::MakeAdapter("Bench", {sd3d::MakeOutput("D", 0, {{640, 480}})}));
    recorder.SetWindowHost(&windows);
    recorder.SetCountersOnly(true);
    sd3d::Install(&recorder);
    o3dDevice::SetWindowHost(&windows);
    system = o3dSystem::Create();
    o3dDisplayDesc desc{};
    desc.window = &windows;
    desc.windowed = 1;
    desc.format = o3dFormat_B8G8R8A8un_In8;
    desc.width = 640;
    desc.height = 480;
    device = o3dDevice::Create(system, 0, desc.window, desc);
    context = device->GetImmediateContext();
    o3dVertexElement e{o3dFormat_R32G32B32A32f_In32, "POSITION", 0};  // 16-byte vertices
    declaration = device->GetVertexDeclaration(&e, 1, 1, -1);
    dynamic = device->CreateVertexBuffer(declaration, 4096, kO3dBufferDynamic);
    dynamic->EnsureResource();
  }
  ~Rig() {
    context->ReleaseTransientBuffers();
    dynamic->Release();
    declaration->Release();
    device->Release();
    system->Release();
    o3dDevice::SetWindowHost(nullptr);
    sd3d::Install(nullptr);
  }
  Windows windows;
  sd3d::Recorder recorder;
  o3dSystem* system = nullptr;
  o3dDevice* device = nullptr;
  o3dDeviceContext* context = nullptr;
  o3dVertexDeclaration* declaration = nullptr;
  o3dVertexBuffer* dynamic = nullptr;
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void TransientVertexLock(benchmark::State& state) {
  Rig& rig = TheRig();
  const uint32_t bytes = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t> source(bytes, 0x5A);
  for (auto _ : state) {
    void* p = rig.context->LockTransientVertices(0, rig.declaration, bytes / 16);
    std::memcpy(p, source.data(), bytes);
    rig.context->UnlockTransientVertices(0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(TransientVertexLock)->Arg(64)->Arg(4096)->Arg(256 * 1024);

void MemcpyPeer(benchmark::State& state) {
  const uint32_t bytes = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t> source(bytes, 0x5A);
  // A destination of the ring's size walked the same way, so both sides
  // touch the same amount of memory.
  std::vector<uint8_t> ring(std::max<uint32_t>(1u << 20, 4 * bytes));
  size_t at = 0;
  for (auto _ : state) {
    if (at + bytes > ring.size()) at = 0;
    std::memcpy(ring.data() + at, source.data(), bytes);
    at += bytes;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(MemcpyPeer)->Arg(64)->Arg(4096)->Arg(256 * 1024);

void DynamicBufferLockUnlock(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) {
    void* p = rig.dynamic->Lock(0, 4, 4);
    benchmark::DoNotOptimize(p);
    o3dStreamBuffer::Unlock(rig.dynamic, 4);
  }
}
BENCHMARK(DynamicBufferLockUnlock);

}  // namespace
