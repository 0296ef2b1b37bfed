// A planet's cube-sphere mesh at resolution 64 into the large buffer
// (25,350 vertices, 147,456 indices) against a plain loop that writes the
// same vertices and indices (one face function, no running counters), and
// the goal of 1 ms a build.
//
// Run side by side on the same cores with interleaved repetitions:
//   taskset -c 2 build-bench/planet_sphere_mesh_benchmark --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "galaxy/bodydata/planet_sphere_mesh.h"

namespace {

constexpr uint32_t kN = 64;

void BM_BuildSphereMesh(benchmark::State& state) {
  std::vector<float> vertices(size_t(kLargeSphereMeshVertices) * 3);
  std::vector<uint16_t> indices(kLargeSphereMeshIndices);
  DynamicMeshWriteSet set;
  set.vertices = vertices.data();
  set.indices = indices.data();
  set.vertexCapacity = kLargeSphereMeshVertices;
  set.indexCapacity = kLargeSphereMeshIndices;
  for (auto _ : state) {
    BuildSphereMesh(6371.0f, kN, &set);
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
  }
}
BENCHMARK(BM_BuildSphereMesh)->Unit(benchmark::kMicrosecond);

// The same output written the plainest way.
void BM_PlainLoop(benchmark::State& state) {
  std::vector<float> vertices(size_t(kLargeSphereMeshVertices) * 3);
  std::vector<uint16_t> indices(kLargeSphereMeshIndices);
  const float r = 6371.0f;
  const float step = 2.0f / float(kN);
  for (auto _ : state) {
    size_t vi = 0, ii = 0;
    for (int face = 0; face < 6; ++face) {
      const uint32_t base = uint32_t(vi / 3);
      for (uint32_t row = 0; row <= kN; ++row) {
        const float v = -1.0f + float(row) * step;
        for (uint32_t col = 0; col <= kN; ++col) {
          const float u = -1.0f + float(col) * step;
          const float s = r / std::sqrt(u * u + v * v + 1.0f);
          const float p[6][3] = {{u, 1, -v}, {u, -1, v}, {1, v, -u}, {-1, v, u}, {u, v, 1}, {-u, v, -1}};
          vertices[vi++] = p[face][0] * s;
          vertices[vi++] = p[face][1] * s;
          vertices[vi++] = p[face][2] * s;
        }
      }
      const uint32_t w = kN + 1, h = kN / 2;
      for (uint32_t i = 0; i < kN; ++i) {
        for (uint32_t j = 0; j < kN; ++j) {
          const uint16_t a = uint16_t(base + i * w + j), b = uint16_t(a + 1);
          const uint16_t c = uint16_t(base + (i + 1) * w + j), d = uint16_t(c + 1);
          const bool centre = (i < h) == (j < h);
          const uint16_t six[2][6] = {{a, b, c, c, b, d}, {a, d, c, a, b, d}};
          for (int k = 0; k < 6; ++k) indices[ii++] = six[centre][k];
        }
      }
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
  }
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
