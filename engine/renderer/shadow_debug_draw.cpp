#include "engine/renderer/shadow_debug_draw.h"

#include <cmath>
#include <limits>

#include "engine/renderer/frustum_planes.h"
#include "engine/renderer/quad_renderer.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/debug_draw.h"

namespace {

// Pairs of planes meeting along less than this give no edge.
constexpr double kShortestEdge = 0.01;

// (R, G, B) of each cascade's edges.
constexpr uint8_t kCascadeRgb[8][3] = {{255, 255, 0}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                       {0, 255, 255}, {255, 0, 255}, {255, 127, 0}, {255, 20, 147}};

struct Vec3 {
  double x, y, z;
};

Vec3 ToVec3(oVector4 v) { return Vec3{v.x(), v.y(), v.z()}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Scale(Vec3 a, double s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
Vec3 Add(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }

oVector4 Point(Vec3 p) {
  return oVector4(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 1.0f);
}

DebugVector ToDebug(oVector4 p) { return DebugVector{p.x(), p.y(), p.z(), 1.0f}; }

void DrawEdges(DebugDraw* drawer, const FrustumPlanes& volume, uint32_t colour, oArray<ShadowDebugEdge>* scratch) {
  scratch->Clear();
  ShadowVolumeEdges(volume.planes, volume.planeCount, scratch);
  for (const ShadowDebugEdge& e : *scratch) drawer->AddLine(ToDebug(e.a), ToDebug(e.b), colour);
}

}  // namespace

ShadowDebugQuads::ShadowDebugQuads(oVector4 offset, float scale) : x_(offset.x()), y_(offset.y()), scale_(scale) {}

void ShadowDebugQuads::Add(o3dTexture* texture) {
  if (texture == nullptr) return;
  const float width = static_cast<float>(texture->Width()) * kQuadScale * scale_;
  const float height = static_cast<float>(texture->Height()) * kQuadScale * scale_;
  // Screen units to clip space: x right, y up.
  const float left = x_ / kScreenWidth * 2.0f - 1.0f;
  const float right = (x_ + width) / kScreenWidth * 2.0f - 1.0f;
  const float top = 1.0f - y_ / kScreenHeight * 2.0f;
  const float bottom = 1.0f - (y_ + height) / kScreenHeight * 2.0f;
  quads_.Append(ShadowDebugQuad{texture, oVector4(left, bottom, 0.0f, 0.0f), oVector4(right, top, 0.0f, 0.0f)});
  x_ += width;
}

void ShadowDebugQuads::Draw(const ShadowDebugScreen& screen) const {
  if (screen.quads == nullptr) return;
  for (const ShadowDebugQuad& q : quads_) {
    screen.quads->BlitDefaultUV(q.min, q.max, oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f),
                                q.texture);
  }
}

void ShadowVolumeEdges(const oVector4* planes, uint32_t count, oArray<ShadowDebugEdge>* out) {
  // A plane given twice bounds the volume once: only its first copy counts.
  auto repeated = [planes](uint32_t i) {
    for (uint32_t k = 0; k < i; ++k) {
      const oVector4 d = Abs4(planes[k] - planes[i]);
      if (d.x() < 1e-6f && d.y() < 1e-6f && d.z() < 1e-6f && d.w() < 1e-6f) return true;
    }
    return false;
  };
  for (uint32_t i = 0; i < count; ++i) {
    if (repeated(i)) continue;
    const Vec3 ni = ToVec3(planes[i]);
    const double wi = planes[i].w();
    for (uint32_t j = i + 1; j < count; ++j) {
      if (repeated(j)) continue;
      const Vec3 nj = ToVec3(planes[j]);
      const double wj = planes[j].w();
      const Vec3 u = Cross(ni, nj);
      const double uu = Dot(u, u);
      if (!(uu > 1e-12)) continue;  // parallel (or not finite)
      // The point of the common line nearest the origin, and the unit
      // direction along it.
      const Vec3 p = Scale(Add(Scale(Cross(nj, u), wi), Scale(Cross(u, ni), wj)), 1.0 / uu);
      const Vec3 d = Scale(u, 1.0 / std::sqrt(uu));
      double lo = -std::numeric_limits<double>::infinity();
      double hi = std::numeric_limits<double>::infinity();
      for (uint32_t k = 0; k < count && lo <= hi; ++k) {
        if (k == i || k == j) continue;
        const Vec3 nk = ToVec3(planes[k]);
        const double along = Dot(nk, d);
        const double room = planes[k].w() - Dot(nk, p);
        if (std::fabs(along) < 1e-12) {
          if (room < 0.0) hi = lo - 1.0;  // the whole line is outside
          continue;
        }
        const double t = room / along;
        if (along > 0.0) {
          if (t < hi) hi = t;
        } else if (t > lo) {
          lo = t;
        }
      }
      if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi - lo > kShortestEdge)) continue;
      out->Append(ShadowDebugEdge{Point(Add(p, Scale(d, lo))), Point(Add(p, Scale(d, hi)))});
    }
  }
}

uint32_t ShadowCascadeColour(uint32_t cascade) {
  const uint8_t* c = kCascadeRgb[cascade % 8];
  return 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | uint32_t{c[2]};
}

void CollectDirectionalShadowDebug(const DirectionalShadowDebugInputs& inputs, uint32_t flags, ShadowDebugQuads* quads,
                                   DebugDraw* drawer) {
  if ((flags & kShadowDebugAtlas) != 0) {
    if (quads != nullptr) quads->Add(inputs.atlasTexture);
    if (drawer != nullptr) {
      oArray<ShadowDebugEdge> edges;
      const uint32_t n = inputs.volumeCount < DirectionalShadowDebugInputs::kMaxVolumes
                             ? inputs.volumeCount
                             : DirectionalShadowDebugInputs::kMaxVolumes;
      for (uint32_t c = 0; c < n; ++c) {
        if (inputs.volumes[c] != nullptr) DrawEdges(drawer, *inputs.volumes[c], ShadowCascadeColour(c), &edges);
      }
    }
  }
  if (quads == nullptr) return;
  if ((flags & kShadowDebugCollected) != 0) quads->Add(inputs.collectedTexture);
  if ((flags & kShadowDebugComposite) != 0) quads->Add(inputs.compositeTexture);
}

void DrawDirectionalShadowDebug(const DirectionalShadowDebugInputs& inputs, oVector4 offset, float scale,
                                const ShadowDebugScreen& screen, uint32_t flags, DebugDraw* drawer) {
  ShadowDebugQuads quads(offset, scale);
  CollectDirectionalShadowDebug(inputs, flags, &quads, drawer);
  quads.Draw(screen);
}
