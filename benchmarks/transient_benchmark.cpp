// Transient vertex locks (lock, write, unlock) of 64 B, 4 KB and 256 KB
// against a memcpy of the same bytes, and a dynamic vertex buffer's
// Lock/Unlock pair, on the recording device with its log in counters mode.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchmarks/support/standin_device.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

struct Rig {
  Rig() {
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
  }
  standin_device::StandInDevice standIn;
  o3dDevice* device = standIn.device;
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
