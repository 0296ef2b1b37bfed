// libFuzzer target for the fix-up of loaded collision meshes. The first
// byte picks the form of the rest: even, the bytes are patches (offset,
// value pairs) applied to a writer-made block of a 300-triangle mesh, so
// that most inputs are nearly valid; odd, the bytes are the block itself.
// On a successful fix-up every triangle is read, and a box walk over the
// whole mesh, a ray through it, a nearest-point query, a sphere sweep and
// a sphere overlap test run; every index they read must resolve inside the
// vertex array.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/physics/mesh_pair_routines.h"
#include "engine/physics/mesh_query.h"
#include "engine/physics/mesh_ray_sweep.h"
#include "engine/physics/pair_collider.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/triangle_mesh.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "src/core/maths/matrix.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "tools/physics/meshblob/mesh_blob_writer.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t>& Template() {
  static std::vector<uint8_t> blob;
  return blob;
}

void Visit(void* context, const uint16_t* triangles, uint32_t count, uint8_t*) {
  const auto* mesh = static_cast<const oPhysics::TriangleMesh*>(context);
  Check(count <= oPhysics::kMeshBatch);
  oPhysics::MeshTriangle records[oPhysics::kMeshBatch];
  const oPhysics::MeshQuery q(mesh);
  q.GatherTriangles(triangles, count, records);
  for (uint32_t i = 0; i < count; ++i) Check(triangles[i] < mesh->triangleCount);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  for (int z = 0; z <= 15; ++z) {
    for (int x = 0; x <= 10; ++x) xyz.insert(xyz.end(), {float(x), float((x * z) % 3), float(z)});
  }
  for (int z = 0; z < 15; ++z) {
    for (int x = 0; x < 10; ++x) {
      const uint16_t a = static_cast<uint16_t>(z * 11 + x);
      idx.insert(idx.end(),
                 {a, uint16_t(a + 11), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 11), uint16_t(a + 12)});
    }
  }
  std::vector<uint32_t> materials(idx.size() / 3, 0x1FFFFFFF);
  std::vector<uint32_t> values(idx.size() / 3);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint32_t>(i);
  oPhysics::TriangleMesh* mesh = oPhysics::TriangleMesh::Build(
      ResourceArena::Get(), xyz.data(), 12, static_cast<uint32_t>(xyz.size() / 3), idx.data(),
      static_cast<uint32_t>(idx.size()), values.data(), materials.data(), oPhysics::MarkOpenEdges);
  Check(meshblob::WriteMeshBlob(mesh, &Template()));
  mesh->Release();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes;
  if ((data[0] & 1) == 0) {
    bytes = Template();
    for (size_t i = 1; i + 2 < size; i += 3) {
      const size_t at = (static_cast<size_t>(data[i]) | (static_cast<size_t>(data[i + 1]) << 8)) % bytes.size();
      bytes[at] = data[i + 2];
    }
  } else {
    bytes.assign(data + 1, data + size);
  }
  if (bytes.size() < sizeof(oPhysics::TriangleMesh)) return 0;
  ResourceArena* arena = ResourceArena::Get();
  auto* block = static_cast<uint8_t*>(arena->Allocate(bytes.size(), 16));
  if (block == nullptr) return 0;
  std::memcpy(block, bytes.data(), bytes.size());
  auto* mesh = reinterpret_cast<oPhysics::TriangleMesh*>(block);
  uint8_t* cursor = block + sizeof(oPhysics::TriangleMesh);
  oStringA error;
  if (!mesh->FixUp(&cursor, block + bytes.size(), &error)) {
    Check(cursor == block + sizeof(oPhysics::TriangleMesh));
    Check(std::memcmp(block, bytes.data(), bytes.size()) == 0);
    arena->Free(block);
    return 0;
  }
  Check(cursor <= block + bytes.size());
  for (uint32_t t = 0; t < mesh->triangleCount; ++t) {
    float corners[3][3];
    mesh->GetTriangle(t, corners);
    (void)mesh->GetTriangleValue(t);
    (void)mesh->GetTriangleMaterial(t);
  }
  const oPhysics::MeshQuery query(mesh);
  query.QueryBox(mesh->boundsMin, mesh->boundsMax, mesh, Visit);
  oPhysics::Ray ray;
  ray.Set(oVector4(mesh->boundsMin[0] - 1, mesh->boundsMax[1] + 1, mesh->boundsMin[2] - 1),
          oVector4(0.57735f, -0.57735f, 0.57735f), 1000.0f);
  query.QueryRay(ray, mesh, Visit);
  const oVector4 nearest = oPhysics::MeshClosestPoint(*mesh, oVector4(3, 7, 2), oMatrix44::Identity());
  (void)nearest;
  oPhysics::MeshRayHit rayHit;
  oPhysics::RaycastMesh(*mesh, oMatrix44::Identity(), oVector4(2.5f, 10, 2.5f), oVector4(0, -1, 0), 50, &rayHit);
  oPhysics::SphereSweepHit sweepHit;
  uint32_t triangle;
  oPhysics::SweepSphereMesh(*mesh, oMatrix44::Identity(), oVector4(2.5f, 10, 2.5f), oVector4(0, -1, 0), 50, 0.5f,
                            &sweepHit, &triangle);
  // A sphere against the mesh through the pair routines.
  {
    oPhysics::SphereShape* sphere = new oPhysics::SphereShape(1.0f);
    oPhysics::TriangleMeshShape* shape = new oPhysics::TriangleMeshShape(mesh);
    oMatrix44 at = oMatrix44::Identity();
    at.translation = oVector4(2, 1, 2, 1);
    oPhysics::BodyProxy a{nullptr, nullptr, sphere, at, {}};
    oPhysics::BodyProxy b{nullptr, nullptr, shape, oMatrix44::Identity(), {}};
    (void)oPhysics::TestMeshOverlap(a, b);
    shape->Release();
    sphere->Release();
  }
  arena->Free(block);
  return 0;
}
