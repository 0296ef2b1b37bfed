/*
 * Simulates a fixed pool of drifting particles around a centre point and turns them into vertices.
 * Fill must run first, since it sizes the pool and builds the free list; until then moving,
 * culling and respawning have nothing to work on. After that the pool recycles itself: Cull clears
 * distant particles and appends their indices to the free list, and Respawn takes indices from its
 * front. WriteVertices needs CreateBuffers to have succeeded and writes the whole pool, live or
 * not.
 */
#include "galaxy/bodyrender/dust_mote_field.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/core/maths/scalar_functions.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

constexpr uint32_t kLockDiscard = 3;

// The two triangles of a mote: corner signs (x, y) and the corner's place in
// its atlas cell (u, v).
struct MoteCorner {
  float signX, signY, u, v;
};
// A corner with x sign +1 has u 0 and one with -1 has u 0.25, so u runs against the x sign, and v
// against the y sign likewise. Both triangles share the diagonal from (1, 1) to (-1, -1).
constexpr MoteCorner kMoteCorners[DustMoteField::kVerticesPerParticle] = {
    {1.0f, 1.0f, 0.0f, 0.0f}, {-1.0f, -1.0f, 0.25f, 0.25f}, {1.0f, -1.0f, 0.0f, 0.25f},
    {1.0f, 1.0f, 0.0f, 0.0f}, {-1.0f, 1.0f, 0.25f, 0.0f},   {-1.0f, -1.0f, 0.25f, 0.25f},
};

float MoteUniform() { return SimdRandom::NextUniform(); }

// A random unit vector times a random length between the two radii.
oVector4 RandomOffset(float from, float to) { return RandomUnitVector3() * (from + MoteUniform() * (to - from)); }

// Whole numbers 0 to 3 in every lane.
oVector4 RandomAtlasCell() {
  // Each lane draws separately: 0.8 x 4 = 3.2 floors to 3. WriteVerticesTo reads only x and y.
  return oVector4(std::floor(MoteUniform() * 4.0f), std::floor(MoteUniform() * 4.0f), std::floor(MoteUniform() * 4.0f),
                  std::floor(MoteUniform() * 4.0f));
}

}  // namespace

DustMoteField::DustMoteField(oVector4 cullRadius, oVector4 spawnRadius, uint32_t capacity, oVector4 sizeMinimum,
                             oVector4 sizeMaximum, oVector4 valueMinimum, oVector4 valueMaximum)
    : cullRadius_(cullRadius),
      spawnRadius_(spawnRadius),
      sizeMinimum_(sizeMinimum),
      sizeMaximum_(sizeMaximum),
      sizeRange_(sizeMaximum - sizeMinimum),
      valueMinimum_(valueMinimum),
      valueMaximum_(valueMaximum),
      valueRange_(valueMaximum.x() - valueMinimum.x(), valueMaximum.y(), valueMaximum.z(), valueMaximum.w()),
      capacity_(capacity) {
  free_.reserve(capacity);
}

DustMoteField::~DustMoteField() {
  if (vertexBuffer_ != nullptr) vertexBuffer_->Release();
  if (declaration_ != nullptr) declaration_->Release();
}

std::unique_ptr<DustMoteField> DustMoteField::MakeRingField() {
  return std::make_unique<DustMoteField>(oVector4(2500.0f, 0.0f, 0.0f, 0.0f), oVector4(2200.0f, 0.0f, 0.0f, 0.0f),
                                         1024u, oVector4(2.0f, 2.0f, 2.0f, 2.0f), oVector4(4.0f, 4.0f, 4.0f, 4.0f),
                                         oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 1.0f, 1.0f));
}

float DustMoteField::ClampDensity(float density) {
  // Written as a negated test because a comparison with NaN is false, which sends NaN to 0 here.
  if (!(density > 0.0f)) return 0.0f;
  return density < 1.0f ? density : 1.0f;
}

void DustMoteField::SetDensity(float density) { density_ = ClampDensity(density); }

void DustMoteField::Fill(float density) {
  density_ = ClampDensity(density);
  particles_.assign(capacity_, Particle{});
  // With capacity 1024 and density 0.3 this gives floor(307.2) = 307 particles, and indices 307 to
  // 1023 start free.
  const uint32_t spawned = static_cast<uint32_t>(std::floor(double(capacity_) * density_));
  const float nearest = cullRadius_.x();
  const float farthest = 32.0f * spawnRadius_.x();
  for (uint32_t i = 0; i < spawned; ++i) {
    Particle& p = particles_[i];
    p.position = RandomOffset(nearest, farthest);
    p.direction = RandomUnitVector3();
    p.value = oVector4(valueMinimum_.x() + MoteUniform() * valueRange_.x(), valueMinimum_.y(), valueMinimum_.z(),
                       valueMinimum_.w());
    p.size = sizeMinimum_ + sizeRange_ * MoteUniform();
    p.atlasCell = RandomAtlasCell();
  }
  // A second fill starts the free list again rather than listing an index
  // twice.
  free_.clear();
  for (uint32_t i = spawned; i < capacity_; ++i) free_.push_back(i);
  dirty_ = true;
}

void DustMoteField::Advance(float t) {
  // A cleared particle has speed 0, so it stays where Cull put it.
  for (Particle& p : particles_) p.position = p.position + p.direction * (p.value.x() * t);
}

uint32_t DustMoteField::Cull() {
  uint32_t freed = 0;
  const float radius = cullRadius_.x();
  for (uint32_t i = 0; i < particles_.size(); ++i) {
    Particle& p = particles_[i];
    // Skipping speeds that are not above 0 keeps an already freed particle from being listed a
    // second time.
    if (!(p.value.x() > 0.0f) || !(Length3f(p.position - centre_) > radius)) continue;
    p = Particle{};
    p.position = centre_;
    free_.push_back(i);
    ++freed;
  }
  return freed;
}

uint32_t DustMoteField::Respawn() {
  // density_ is within [0, 1], so keepFree is never negative and count cannot exceed the list's
  // length. At capacity 1024 and density 0.25, 768 stay free; with 800 free, 32 are spawned.
  const int64_t keepFree = static_cast<int64_t>(std::floor((1.0 - double(density_)) * double(capacity_)));
  const int64_t wanted = static_cast<int64_t>(free_.size()) - keepFree;
  if (wanted <= 0) return 0;
  const uint32_t count = static_cast<uint32_t>(wanted);
  const float from = cullRadius_.x();
  const float to = spawnRadius_.x();
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t index = free_[k];
    if (index >= particles_.size()) continue;
    Particle& p = particles_[index];
    // The bounds work in either order: with 2500 and 2200 a draw of 0.5 gives 2500 - 150 = 2350.
    // That is inside the cull radius, so Cull does not free the particle at once while the centre
    // stays put.
    p.position = centre_ + RandomOffset(from, to);
    p.direction = RandomUnitVector3();
    p.value = valueMinimum_ + valueRange_ * MoteUniform();
    p.size = sizeMinimum_ + sizeRange_ * MoteUniform();
    p.atlasCell = RandomAtlasCell();
  }
  free_.erase(free_.begin(), free_.begin() + count);
  return count;
}

bool DustMoteField::CreateBuffers(o3dDevice* device) {
  if (device == nullptr) return false;
  // Only what is missing gets made, so a call after a partial failure keeps the declaration and
  // retries the buffer.
  if (declaration_ == nullptr) {
    const o3dVertexElement elements[] = {{o3dFormat_R32G32B32f_In32, "position", 0},
                                         {o3dFormat_R32G32B32A32f_In32, "texcoord", 0}};
    declaration_ = device->GetVertexDeclaration(elements, 2, 1, -1);
  }
  if (vertexBuffer_ == nullptr && declaration_ != nullptr) {
    vertexBuffer_ =
        device->CreateVertexBuffer(declaration_, capacity_ * kVerticesPerParticle, kO3dBufferDynamic, "DustMoteField");
  }
  hasBuffers_ = declaration_ != nullptr && vertexBuffer_ != nullptr;
  return hasBuffers_;
}

void DustMoteField::WriteVertices() {
  if (!hasBuffers_) return;
  void* locked = vertexBuffer_->Lock(0, capacity_ * kVerticesPerParticle, kLockDiscard);
  if (locked == nullptr) return;
  WriteVerticesTo(static_cast<float*>(locked));
  uploaded_ = true;
  charge_.Set(vertexBuffer_->GetGpuSize());
  o3dStreamBuffer::Unlock(vertexBuffer_, 0xFFFFFFFFu);
}

void DustMoteField::WriteVerticesTo(float* out) const {
  const Particle none{};
  for (uint32_t i = 0; i < capacity_; ++i) {
    // Before Fill the pool is empty, so the empty particle stands in and the full locked range
    // still gets written. Size 0 makes all six corner offsets 0, so freed particles give triangles
    // without area.
    const Particle& p = i < particles_.size() ? particles_[i] : none;
    const float cellU = p.atlasCell.x() * 0.25f;
    const float cellV = p.atlasCell.y() * 0.25f;
    for (const MoteCorner& c : kMoteCorners) {
      out[0] = p.position.x();
      out[1] = p.position.y();
      out[2] = p.position.z();
      out[3] = cellU + c.u;
      out[4] = cellV + c.v;
      out[5] = p.size.x() * c.signX;
      out[6] = p.size.y() * c.signY;
      out += kFloatsPerVertex;
    }
  }
}

bool DustMoteField::ApplyShift(const oMatrix44& shift) {
  for (Particle& p : particles_) {
    const oVector4 moved = shift.TransformPoint(p.position);
    // Only positions move, with w kept; directions and centre_ stay, so the owner has to set the
    // centre in the new frame before Cull measures distances again.
    p.position = oVector4(moved.x(), moved.y(), moved.z(), p.position.w());
  }
  return true;
}

uint32_t DustMoteField::LiveCount() const {
  uint32_t live = 0;
  for (const Particle& p : particles_) live += p.value.x() > 0.0f ? 1u : 0u;
  return live;
}
