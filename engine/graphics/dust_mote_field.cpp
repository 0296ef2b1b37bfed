/*
 * Keeps a cube of motes around a moving centre and draws each mote as one quad. SetCentre drives
 * the frame: it rebuilds or resets on request, writes the positions to their stream and then moves
 * motes left outside the cube into the newly covered space. The motes_ array is the master copy
 * and is kept up even without buffers. Corner data changes only in Build, while positions are
 * written on each SetCentre. Drawing goes through BeginDraw, Draw and EndDraw in that order, and a
 * separate reference-counted source supplies the material's colour and alpha.
 */
#include "engine/graphics/dust_mote_field.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer/render_context.h"
#include "src/core/maths/clamped_half.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/serialisation/random.h"

namespace dust_mote_detail {

float Lane(oVector4 v, int i) {
  float f[4];
  v.Store(f);
  return f[i];
}

oVector4 RandomInBox(const DustMoteFieldInstance::Box& box) {
  return oVector4(RandomFloatRange(box.lo[0], box.hi[0]), RandomFloatRange(box.lo[1], box.hi[1]),
                  RandomFloatRange(box.lo[2], box.hi[2]), 0.0f);
}

// Draws points in a cube and keeps those inside the unit ball, because directions towards the
// cube's corners would otherwise be too frequent. Lengths near zero are refused before the
// division. About half of even draws pass, so the fixed +x answer after 16 misses is very rare.
oVector4 RandomUnitVector() {
  for (int tries = 0; tries < 16; ++tries) {
    const float x = RandomFloatRange(-1.0f, 1.0f), y = RandomFloatRange(-1.0f, 1.0f), z = RandomFloatRange(-1.0f, 1.0f);
    const float l = std::sqrt(x * x + y * y + z * z);
    if (l > 1e-3f && l <= 1.0f) return oVector4(x / l, y / l, z / l, 0.0f);
  }
  return oVector4(1.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace dust_mote_detail

float DustMoteFieldInstance::Box::Weight() const {
  float sum = 0.0f;
  for (int k = 0; k < 3; ++k) {
    // Written as a negated comparison so that a NaN bound also counts as empty.
    if (!(hi[k] >= lo[k])) return 0.0f;
    sum += (hi[k] - lo[k]) * (hi[k] - lo[k]);
  }
  return sum;
}

// A request for 20 motes gives 16, and one below 8 gives none and no buffers. Zero atlas cells
// become 1 because Build divides by the number. halfExtent_ can read fieldSize and sizeFactor here
// because they are declared before it.
DustMoteFieldInstance::DustMoteFieldInstance(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                                             o3dDevice* device, uint32_t requestedCount, uint32_t atlasCells)
    : RenderItem(owner, material, nullptr, nullptr),
      count_(requestedCount / 8 * 8),
      atlasCells_(atlasCells != 0 ? atlasCells : 1),
      halfExtent_(fieldSize * sizeFactor) {
  const oVector4 further[7] = {oVector4::Zero(),     oVector4(10000, 0, 0, 0), oVector4(1e7f, 0, 0, 0),
                               oVector4(1, 0, 0, 0), oVector4(50, 0, 0, 0),    oVector4(35, 35, 35, 35),
                               oVector4::Zero()};
  for (int i = 0; i < 7; ++i) furtherVectors[i] = further[i];
  motes_.resize(count_);
  if (device != nullptr && count_ != 0) {
    const o3dVertexElement position[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0}};
    const o3dVertexElement corner[] = {{o3dFormat_R16G16B16A16f_In16, "texcoord", 0}};
    positionLayout_ = device->GetVertexDeclaration(position, 1, 1, 16);
    cornerLayout_ = device->GetVertexDeclaration(corner, 1, 1, 8);
    if (positionLayout_ != nullptr) positions_ = device->CreateVertexBuffer(positionLayout_, 4 * count_, 0, kDebugName);
    if (cornerLayout_ != nullptr) corners_ = device->CreateVertexBuffer(cornerLayout_, 4 * count_, 0, kDebugName);
    if (positions_ != nullptr) positionCharge_.Set(positions_->GetGpuSize());
    if (corners_ != nullptr) cornerCharge_.Set(corners_->GetGpuSize());
  }
  // Also clears rebuildRequested_, which starts true, so the first SetCentre does not build a
  // second time.
  Build();
}

DustMoteFieldInstance::~DustMoteFieldInstance() {
  motes_.clear();
  for (o3dVertexBuffer** b : {&positions_, &corners_}) {
    if (*b != nullptr) (*b)->Release();
    *b = nullptr;
  }
  for (o3dVertexDeclaration** d : {&positionLayout_, &cornerLayout_}) {
    if (*d != nullptr) (*d)->Release();
    *d = nullptr;
  }
  positionCharge_.Clear();
  cornerCharge_.Clear();
}

// The order matters: WritePositions copies each target into drawn, which Replace then tests
// against the new cube. A mote that Replace moves reaches the position stream at the next call.
void DustMoteFieldInstance::SetCentre(oVector4 position) {
  centre_ = position;
  if (rebuildRequested_) Build();
  if (resetRequested) ResetPositions();
  WritePositions();
  Replace();
}

void DustMoteFieldInstance::Build() {
  rebuildRequested_ = false;
  halfExtent_ = fieldSize * sizeFactor;
  uint16_t* corners = nullptr;
  if (corners_ != nullptr) {
    corners = static_cast<uint16_t*>(corners_->Lock(0, 4 * count_, 3));
    // Four corners of four half floats make 32 bytes a mote.
    cornerCharge_.Set(uint64_t{32} * count_);
  }
  const float n = static_cast<float>(atlasCells_);
  for (uint32_t m = 0; m < count_; ++m) {
    // Picks one cell of the atlas. With 4 cells a side, column 2 spans u from 0.5 to 0.75.
    const float uLo = static_cast<float>(RandomBetween(0, 3)) / n;
    const float vLo = static_cast<float>(RandomBetween(0, 2)) / n;
    const float uHi = uLo + 1.0f / n;
    const float vHi = vLo + 1.0f / n;
    const float s = RandomFloatRange(sizeMinimum, sizeMaximum);
    // Skipped only after the random draws, so a field without a corner buffer uses up the same
    // random numbers as one with it.
    if (corners == nullptr) continue;
    // Each corner holds u, v and two signed sizes. The third value takes its sign from the v side
    // and the fourth from the u side, and the order runs round the quad's edge.
    const float values[4][4] = {{uHi, vHi, s, s}, {uLo, vHi, s, -s}, {uLo, vLo, -s, -s}, {uHi, vLo, -s, s}};
    uint16_t* out = corners + size_t{m} * 16;
    for (int v = 0; v < 4; ++v) {
      for (int k = 0; k < 4; ++k) out[v * 4 + k] = PackClampedHalf(values[v][k]);
    }
  }
  const float h = halfExtent_;
  for (Mote& mote : motes_) {
    // Laid around the world origin rather than centre_. previous_ starts at zero too, so the first
    // move is measured from a cube that matches these positions.
    const oVector4 p(RandomFloatRange(-h, h), RandomFloatRange(-h, h), RandomFloatRange(-h, h), 0.0f);
    mote.drawn = p;
    mote.target = p;
    const oVector4 u = dust_mote_detail::RandomUnitVector();
    mote.drift = oVector4(u.x() * RandomFloatRange(driftMinimum, driftMaximum),
                          u.y() * RandomFloatRange(driftMinimum, driftMaximum),
                          u.z() * RandomFloatRange(driftMinimum, driftMaximum), 0.0f);
  }
  if (corners != nullptr) o3dStreamBuffer::Unlock(corners_, 4 * count_);
}

void DustMoteFieldInstance::WritePositions() {
  float* out = nullptr;
  if (positions_ != nullptr) {
    out = static_cast<float*>(positions_->Lock(0, 4 * count_, 3));
    positionCharge_.Set(uint64_t{64} * count_);
  }
  for (uint32_t m = 0; m < count_; ++m) {
    Mote& mote = motes_[m];
    // Clearing writes zeros but leaves the target alone, so the motes return to their targets once
    // the flag is off.
    const oVector4 p = positionsCleared ? oVector4::Zero() : mote.target;
    mote.drawn = p;
    if (out == nullptr) continue;
    // All four vertices of a mote get the same point; only the corner stream tells them apart.
    // Vertex 3 of mote 2 starts at float 44.
    for (int v = 0; v < 4; ++v) p.Store(out + (size_t{m} * 4 + v) * 4);
  }
  if (out != nullptr) o3dStreamBuffer::Unlock(positions_, 4 * count_);
}

void DustMoteFieldInstance::ResetPositions() {
  // Without positionsCleared a reset request is simply used up and no mote changes.
  if (positionsCleared) {
    float* out = positions_ != nullptr ? static_cast<float*>(positions_->Lock(0, 4 * count_, 3)) : nullptr;
    for (uint32_t m = 0; m < count_; ++m) {
      motes_[m].drawn = oVector4::Zero();
      if (out == nullptr) continue;
      for (int k = 0; k < 16; ++k) out[size_t{m} * 16 + k] = 0.0f;
    }
    if (out != nullptr) o3dStreamBuffer::Unlock(positions_, 4 * count_);
  }
  resetRequested = false;
}

// Splits the new cube less the old into parts that do not overlap: axes before the slab's own are
// limited to the overlap, later ones run the full width. With half extent 10 and a move from (0,
// 0, 0) to (4, -3, 2), slab 0 has x 10 to 14, slab 1 has x -6 to 10 and y -13 to -10, and slab 2
// has x -6 to 10, y -10 to 7 and z 10 to 12.
void DustMoteFieldInstance::Slabs(oVector4 centre, oVector4 previous, float h, Box out[3]) {
  using dust_mote_detail::Lane;
  float n0[3], n1[3], o0[3], o1[3];
  bool towardsLow[3];
  for (int k = 0; k < 3; ++k) {
    const float c = Lane(centre, k), p = Lane(previous, k);
    n0[k] = c - h, n1[k] = c + h, o0[k] = p - h, o1[k] = p + h;
    towardsLow[k] = c < p;
  }
  for (int axis = 0; axis < 3; ++axis) {
    Box& box = out[axis];
    for (int k = 0; k < 3; ++k) {
      if (k == axis) {
        // The uncovered side, kept inside the new cube (a jump past the
        // cube's edge leaves the old cube wholly outside it).
        box.lo[k] = towardsLow[k] ? n0[k] : std::clamp(o1[k], n0[k], n1[k]);
        box.hi[k] = towardsLow[k] ? std::clamp(o0[k], n0[k], n1[k]) : n1[k];
      } else if (k < axis) {
        // The overlap of the two cubes.
        box.lo[k] = std::max(o0[k], n0[k]);
        box.hi[k] = std::min(o1[k], n1[k]);
      } else {
        box.lo[k] = n0[k];
        box.hi[k] = n1[k];
      }
    }
  }
}

void DustMoteFieldInstance::Replace() {
  using dust_mote_detail::Lane;
  if (Lane(centre_, 0) == Lane(previous_, 0) && Lane(centre_, 1) == Lane(previous_, 1) &&
      Lane(centre_, 2) == Lane(previous_, 2)) {
    return;
  }
  const float h = halfExtent_;
  Box boxes[3];
  Slabs(centre_, previous_, h, boxes);
  // After a jump along x wider than the cube, slab 0 is the whole new cube. The other two have an
  // inverted x range and weigh 0, so all motes go to slab 0.
  const float w[3] = {boxes[0].Weight(), boxes[1].Weight(), boxes[2].Weight()};
  const float total = w[0] + w[1] + w[2];
  float lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    // The small margin keeps a mote placed right on a face from being judged outside through
    // rounding.
    lo[k] = Lane(centre_, k) - h - 0.01f;
    hi[k] = Lane(centre_, k) + h + 0.01f;
  }
  for (Mote& mote : motes_) {
    float p[4];
    mote.drawn.Store(p);
    bool outside = false;
    for (int k = 0; k < 3; ++k) outside = outside || p[k] < lo[k] || p[k] > hi[k];
    if (!outside || !(total > 0.0f)) continue;
    const float r = RandomFloatRange(0.0f, total);
    // With weights 816, 665 and 549, a draw of 900 passes the first and falls below 1481, so it
    // picks slab 1.
    const Box& box = r < w[0] ? boxes[0] : r < w[0] + w[1] ? boxes[1] : boxes[2];
    const oVector4 placed = dust_mote_detail::RandomInBox(box);
    mote.drawn = placed;
    // The target has to move too, or the next WritePositions would put the mote back at its old
    // place.
    mote.target = placed;
  }
  // Updated last, since the slabs above need the old centre.
  previous_ = centre_;
}

void DustMoteFieldInstance::BeginDraw(RenderContext* context) {
  if (context == nullptr) return;
  // The stream already holds world positions, so no further transform may apply.
  context->SetWorldMatrix(oMatrix44::Identity());
  o3dDeviceContext* device = context->DeviceContext();
  if (device == nullptr) return;
  device->SetStreamSource(0, positions_, 0, nullptr);
  device->SetStreamSource(1, corners_, 0, nullptr);
}

void DustMoteFieldInstance::Draw(RenderContext* context) {
  if (context == nullptr) return;
  o3dxEffect* global = context->globalEffect;
  // Parameters are looked up by name only when the global effect changes. One that is not found
  // stays null and is skipped below.
  if (global != nullptr && paramsOf_ != global) {
    speedParam_ = global->FindParameter("gParticleRelativeSpeed");
    directionParam_ = global->FindParameter("gParticleRelativeDirection");
    paramsOf_ = global;
  }
  if (global != nullptr) {
    const float direction[4] = {relativeDirection[0], relativeDirection[1], relativeDirection[2], 0.0f};
    // The size check keeps the 12-byte write within the parameter. Both parameters are set even
    // when the field is hidden.
    if (directionParam_ != nullptr && !directionParam_->IsObject() && directionParam_->TotalBytes() >= 12) {
      global->SetBytes(directionParam_, direction, 12);
    }
    if (speedParam_ != nullptr && !speedParam_->IsObject() && speedParam_->TotalBytes() >= 4) {
      global->SetFloat(speedParam_, relativeSpeed);
    }
  }
  o3dDeviceContext* device = context->DeviceContext();
  if (visible && device != nullptr && positions_ != nullptr && corners_ != nullptr && count_ != 0) {
    device->DrawPrimitive(kQuadList, count_, 0);
  }
}

void DustMoteFieldInstance::EndDraw(RenderContext* context) {
  if (context != nullptr && context->DeviceContext() != nullptr) {
    // Only the corner stream is unbound; stream 0 keeps the positions until something else is set
    // there.
    context->DeviceContext()->SetStreamSource(1, nullptr, 0, nullptr);
  }
}

DustMoteColourParams::DustMoteColourParams(const MaterialParamVector& colour, float alpha, const char* materialName)
    : materialName_(materialName) {
  colour_.value = colour;
  alpha_.value = alpha;
}

void DustMoteColourParams::Release() {
  // The count is a plain integer, so all uses must stay on one thread. The object must come from
  // new, and the caller may not touch it after giving up its reference.
  if (--refs_ == 0) delete this;
}

void DustMoteColourParams::OnAttached(MaterialBinding*) { AddRef(); }

// May delete this object when the creator has already released its own reference.
void DustMoteColourParams::OnDetached(MaterialBinding*) { Release(); }

void DustMoteColourParams::Contribute(MaterialParamBindings& parameters) {
  MaterialParamSet& set = parameters.ForMaterial(oSymbol(materialName_));
  // Passes addresses of this object's own members, which is why a binding's reference has to keep
  // it alive while attached.
  set.AddVectorParamB(&colour_);
  set.AddScalarParamB(&alpha_);
}
