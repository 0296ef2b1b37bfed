#include "tools/physics/meshblob/mesh_blob_writer.h"

#include <cstring>

#include "engine/physics/triangle_mesh.h"

namespace meshblob {
namespace {

void PadTo(std::vector<uint8_t>* out, size_t multiple) {
  while (out->size() % multiple != 0) out->push_back(0);
}

void Append(std::vector<uint8_t>* out, const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + bytes);
}

void PutWord(std::vector<uint8_t>* out, size_t at, uint32_t word) { std::memcpy(out->data() + at, &word, 4); }

}  // namespace

bool WriteMeshBlob(const oPhysics::TriangleMesh* mesh, std::vector<uint8_t>* out) {
  if (mesh == nullptr || out == nullptr) return false;
  out->clear();
  Append(out, mesh, sizeof(oPhysics::TriangleMesh));
  for (size_t at = 48; at < 68; at += 4) PutWord(out, at, 0);
  PutWord(out, 44, 1);  // the block's own reference
  const oPhysics::MeshTreeHeader* tree = mesh->tree.Get();
  if (tree != nullptr) {
    PutWord(out, 48, 1);
    PadTo(out, 16);
    const size_t headerAt = out->size();
    Append(out, tree, sizeof(oPhysics::MeshTreeHeader));
    PutWord(out, headerAt + 32, 0);
    PutWord(out, headerAt + 36, 0);
    PadTo(out, 16);
    Append(out, tree->nodes.Get(), static_cast<size_t>(tree->nodeCount) * sizeof(oPhysics::MeshTreeNode));
    Append(out, tree->pageTable.Get(), static_cast<size_t>(tree->pageCount) * 4);
  }
  PadTo(out, 16);
  Append(out, mesh->vertices.Get(), static_cast<size_t>(mesh->vertexCount) * 12);
  Append(out, mesh->indices.Get(), static_cast<size_t>(mesh->triangleCount) * 6);
  PadTo(out, 4);
  Append(out, mesh->values.Get(), static_cast<size_t>(mesh->valueCount) * 4);
  if (!mesh->materials.IsNull()) {
    PutWord(out, 64, 1);
    PadTo(out, 4);
    Append(out, mesh->materials.Get(), static_cast<size_t>(mesh->triangleCount) * 4);
  }
  return true;
}

}  // namespace meshblob
