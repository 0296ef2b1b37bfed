// One UI frame of 10,000 mesh allocations on the mesh cache over the
// recording device (counters mode): the cache is kept full, so the frame
// evicts older meshes as it goes; each mesh is drawn (moved to this frame's
// list) and the frame ends with the trim.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchmarks/support/standin_device.h"
#include "engine/ui/ui_mesh_cache.h"

namespace {

void BM_UIMeshCacheFrame(benchmark::State& state) {
  standin_device::StandInDevice standIn;
  {
    UIMeshCache cache(standIn.device, sui::MeshCacheParams{});
    uint32_t seed = 1;
    int64_t failed = 0, meshes = 0;
    for (auto _ : state) {
      cache.LockBuffers();
      for (int i = 0; i < 10000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // 16 to 1,040 vertex bytes and 6 to 96 indices: about 6 MB a
        // frame, so each frame evicts the meshes of the frame before last.
        const uint32_t vertexBytes = 16 + (seed >> 8) % 1025;
        const uint32_t indices = 6 + (seed >> 20) % 91;
        sui::MeshCacheItem* item = nullptr;
        if (cache.AllocCacheItem(&item, vertexBytes, indices, nullptr) == sui::kMeshAllocSuccess) {
          cache.MoveToList(item, sui::MeshCache::kListThisFrame);
          ++meshes;
        } else {
          ++failed;
        }
      }
      cache.UnlockBuffers();
      cache.EndFrame();
    }
    state.counters["meshes/frame"] = benchmark::Counter(static_cast<double>(meshes) / state.iterations());
    state.counters["failed/frame"] = benchmark::Counter(static_cast<double>(failed) / state.iterations());
    state.counters["evicted MB (last frame)"] = benchmark::Counter(static_cast<double>(cache.EvictedBytes()) / 1e6);
  }
}
BENCHMARK(BM_UIMeshCacheFrame)->Unit(benchmark::kMillisecond);

}  // namespace
