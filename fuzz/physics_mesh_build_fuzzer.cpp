// libFuzzer target for the run-time collision mesh build. Byte 0 holds the
// build flags, byte 1 the vertex count in groups of 4 (0-255 -> 0-1020
// vertices), then three signed 16-bit coordinates per vertex (scaled by 1/4,
// with 0x7FFF for NaN and 0x7FFE for infinity), then the indices (u16, any
// value; indices beyond the vertex count must be refused). Checked: at most
// 32768 triangles; every stored index resolves inside the vertex array;
// a box walk over the whole mesh delivers every triangle exactly once.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/physics/mesh_query.h"
#include "engine/physics/triangle_mesh.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Seen {
  std::vector<uint8_t> count;
};

void Mark(void* context, const uint16_t* triangles, uint32_t count, uint8_t*) {
  auto* seen = static_cast<Seen*>(context);
  for (uint32_t i = 0; i < count; ++i) {
    Check(triangles[i] < seen->count.size());
    ++seen->count[triangles[i]];
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 200000) return 0;
  const uint32_t flags = data[0] & 0x1F;
  const uint32_t vertexCount = 4u * data[1];
  size_t at = 2;
  if (size < at + 6ull * vertexCount) return 0;
  std::vector<float> xyz(3 * vertexCount);
  for (uint32_t i = 0; i < 3 * vertexCount; ++i, at += 2) {
    const int16_t raw = static_cast<int16_t>(static_cast<uint16_t>(data[at] | (data[at + 1] << 8)));
    if (raw == 0x7FFF) {
      xyz[i] = std::numeric_limits<float>::quiet_NaN();
    } else if (raw == 0x7FFE) {
      xyz[i] = std::numeric_limits<float>::infinity();
    } else {
      xyz[i] = static_cast<float>(raw) * 0.25f;
    }
  }
  std::vector<uint16_t> idx((size - at) / 2);
  std::memcpy(idx.data(), data + at, idx.size() * 2);
  idx.resize(idx.size() / 3 * 3);
  std::vector<uint32_t> materials(idx.size() / 3, 0x1FFFFFFF);
  ResourceArena* arena = ResourceArena::Get();
  oPhysics::TriangleMesh* mesh =
      oPhysics::TriangleMesh::Build(arena, xyz.data(), 12, vertexCount, idx.data(), static_cast<uint32_t>(idx.size()),
                                    nullptr, materials.empty() ? nullptr : materials.data(), flags);
  Check(mesh != nullptr);
  Check(mesh->triangleCount <= oPhysics::kMaxMeshTriangles);
  const oPhysics::MeshTreeHeader* tree = mesh->tree.Get();
  for (uint32_t k = 0; k < 3 * mesh->triangleCount; ++k) {
    const uint16_t index = mesh->indices.Get()[k];
    const uint32_t base = tree != nullptr ? tree->pageTable.Get()[index >> 12] : 0;
    Check((index >> 12) < (tree != nullptr ? tree->pageCount : 1u));
    Check(base + (index & 0xFFFu) < mesh->vertexCount);
  }
  bool finite = true;
  for (int a = 0; a < 3; ++a) finite = finite && std::isfinite(mesh->boundsMin[a]) && std::isfinite(mesh->boundsMax[a]);
  if (finite && mesh->triangleCount > 0) {
    Seen seen;
    seen.count.assign(mesh->triangleCount, 0);
    oPhysics::MeshQuery(mesh).QueryBox(mesh->boundsMin, mesh->boundsMax, &seen, Mark);
    bool allFiniteTriangles = true;
    for (uint32_t t = 0; t < mesh->triangleCount && allFiniteTriangles; ++t) {
      float c[3][3];
      mesh->GetTriangle(t, c);
      for (int k = 0; k < 3; ++k) {
        for (int a = 0; a < 3; ++a) allFiniteTriangles = allFiniteTriangles && std::isfinite(c[k][a]);
      }
    }
    for (uint32_t t = 0; t < mesh->triangleCount; ++t) {
      Check(seen.count[t] <= 1);
      if (allFiniteTriangles) Check(seen.count[t] == 1);
    }
  }
  mesh->Release();
  return 0;
}
