/*
 * Scatters small sprite quads at random through a box and writes them to a vertex and an index
 * buffer. The constructor fixes the quad count; Build creates whichever device objects are still
 * missing, locks both buffers and fills them from SimdRandom draws. Extents have to be set before
 * Build, because the scatter and the bounding radius are both taken from them there.
 */
#include "galaxy/bodyrender/ring_particle_box.h"

#include "src/core/maths/clamped_half.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

constexpr uint32_t kLockWrite = 2;
constexpr float kCellSize = 0.25f;

struct BoxVertex {
  uint16_t posnudge[4];
  uint16_t texcoord[4];
};
// Build declares two elements of four half floats, 8 bytes each, and this layout has to match
// them.
static_assert(sizeof(BoxVertex) == 16);

// The quad's corners in index order: signs (x, y) and the place in the
// atlas cell (u, v).
struct BoxCorner {
  float signX, signY, u, v;
};
// Indices 0, 1, 2 and 0, 2, 3 make two triangles sharing the diagonal between corners 0 and 2; v
// falls as y rises.
constexpr BoxCorner kBoxCorners[4] = {
    {-1.0f, -1.0f, 0.0f, kCellSize},
    {1.0f, -1.0f, kCellSize, kCellSize},
    {1.0f, 1.0f, kCellSize, 0.0f},
    {-1.0f, 1.0f, 0.0f, 0.0f},
};

float BoxUniform() { return SimdRandom::NextUniform(); }

float Between(float half) { return -half + BoxUniform() * (2.0f * half); }

}  // namespace

// At density 0.04f the product is 55 x 55 x 55 x 0.04f, just under 6655 because the float lies
// slightly below 0.04, so truncation gives 6654 quads.
RingParticleBox::RingParticleBox(float density)
    : halfExtents_(kHalfExtent, kHalfExtent, kHalfExtent, 0.0f),
      quads_(static_cast<uint32_t>(double(kHalfExtent) * 0.001 * (double(kHalfExtent) * 0.001) *
                                   (double(kHalfExtent) * 0.001) * double(density))) {}

RingParticleBox::~RingParticleBox() {
  if (vertexBuffer_ != nullptr) vertexBuffer_->Release();
  if (indexBuffer_ != nullptr) indexBuffer_->Release();
  if (declaration_ != nullptr) declaration_->Release();
}

// A box that is already built is not skipped: another call reuses its buffers and writes a new
// random field.
bool RingParticleBox::Build(o3dDevice* device) {
  // Every vertex must be reachable through a 16-bit index.
  if (device == nullptr || quads_ == 0 || quads_ > kMaxQuads) return false;
  if (declaration_ == nullptr) {
    const o3dVertexElement elements[] = {{o3dFormat_R16G16B16A16f_In16, "posnudge", 0},
                                         {o3dFormat_R16G16B16A16f_In16, "texcoord", 0}};
    declaration_ = device->GetVertexDeclaration(elements, 2, 1, -1);
  }
  if (declaration_ == nullptr) return false;
  if (vertexBuffer_ == nullptr)
    vertexBuffer_ = device->CreateVertexBuffer(declaration_, 4 * quads_, 0, "RingParticles");
  if (indexBuffer_ == nullptr)
    indexBuffer_ = device->CreateIndexBuffer(o3dFormat_R16u_In16, 6 * quads_, 0, "RingParticles");
  if (vertexBuffer_ == nullptr || indexBuffer_ == nullptr) return false;

  void* vertexBits = vertexBuffer_->Lock(0, 4 * quads_, kLockWrite);
  void* indexBits = indexBuffer_->Lock(0, 6 * quads_, kLockWrite);
  if (vertexBits != nullptr && indexBits != nullptr) {
    auto* vertices = static_cast<BoxVertex*>(vertexBits);
    auto* indices = static_cast<uint16_t*>(indexBits);
    for (uint32_t q = 0; q < quads_; ++q) {
      const float cx = Between(halfExtents_.x());
      const float cy = Between(halfExtents_.y());
      const float cz = Between(halfExtents_.z());
      // The low bit picks the column, and the next draw the row: a bit of 1 starts the cell at
      // 0.25, so its corners lie at 0.25 and 0.5.
      const float cellU = float(SimdRandom::Step() & 1u) * kCellSize;
      const float cellV = float(SimdRandom::Step() & 1u) * kCellSize;
      const uint16_t value = PackClampedHalf(BoxUniform());
      for (uint32_t k = 0; k < 4; ++k) {
        const BoxCorner& c = kBoxCorners[k];
        BoxVertex& v = vertices[4 * q + k];
        v.posnudge[0] = PackClampedHalf(cx + c.signX);
        v.posnudge[1] = PackClampedHalf(cy + c.signY);
        v.posnudge[2] = PackClampedHalf(cz);
        v.posnudge[3] = value;
        v.texcoord[0] = PackClampedHalf(cellU + c.u);
        v.texcoord[1] = PackClampedHalf(cellV + c.v);
        v.texcoord[2] = 0;
        v.texcoord[3] = 0;
      }
      // At the limit of 16384 quads the last base is 65532, and its fourth vertex is 65535, the
      // highest 16-bit index.
      const uint16_t base = static_cast<uint16_t>(4 * q);
      const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2),
                                base, uint16_t(base + 2), uint16_t(base + 3)};
      for (uint32_t k = 0; k < 6; ++k) indices[6 * q + k] = quad[k];
    }
  }
  boundingRadius_ = Length3f(halfExtents_);
  // Each lock is undone by itself, so one that succeeded does not stay open when the other failed.
  if (vertexBits != nullptr) o3dStreamBuffer::Unlock(vertexBuffer_, 0xFFFFFFFFu);
  if (indexBits != nullptr) o3dStreamBuffer::Unlock(indexBuffer_, 0xFFFFFFFFu);
  built_ = vertexBits != nullptr && indexBits != nullptr;
  return built_;
}
