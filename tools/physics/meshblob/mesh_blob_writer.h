// Writer of a serialized collision mesh: the 96-byte mesh record followed by
// its tree header, nodes, page table, vertices, indices, triangle values and
// materials, padded as TriangleMesh::FixUp lays them out when the block
// starts at a 16-byte boundary. For tests, fuzz seeds and the writers of
// model physics data. Any thread; a null mesh writes nothing and fails.
#pragma once

#include <cstdint>
#include <vector>

namespace oPhysics {
class TriangleMesh;
}

namespace meshblob {

// Appends nothing and answers false for a null mesh; otherwise replaces
// *out with the block and answers true.
bool WriteMeshBlob(const oPhysics::TriangleMesh* mesh, std::vector<uint8_t>* out);

}  // namespace meshblob
