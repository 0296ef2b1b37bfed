/*
 * Turns shadow textures into screen quads and cascade culling volumes into coloured world lines.
 * GatherDirectionalShadowDebug fills a DirectionalShadowDebugInputs with borrowed pointers,
 * CollectDirectionalShadowDebug picks from it by flag, and ShadowDebugQuads::Draw blits what was
 * picked. Lines reach the drawer during the collect step, while quads wait in a list until the
 * draw step. The gathered pointers are not owned, so the views and frusta must stay unchanged
 * until drawing is done.
 */
#include "engine/renderer/shadow_debug_draw.h"

#include <cmath>

#include "engine/renderer/deferred_shadow_collector.h"
#include "engine/renderer/frustum_planes.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/shadow_tile_views.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/debug_draw.h"

namespace {

// How far a point may be from a plane and still lie on it.
constexpr double kPlaneSlack = 0.01;

// (R, G, B) of each cascade's edges.
constexpr uint8_t kCascadeRgb[8][3] = {{255, 255, 0}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                       {0, 255, 255}, {255, 0, 255}, {255, 127, 0}, {255, 20, 147}};

// Double precision, because the plane test subtracts two numbers of similar size. At a coordinate
// of 100000 neighbouring floats are about 0.008 apart, nearly the whole of kPlaneSlack.
struct EdgeVec3 {
  double x, y, z;
};

EdgeVec3 ToEdgeVec3(oVector4 v) { return EdgeVec3{v.x(), v.y(), v.z()}; }
double EdgeDot(EdgeVec3 a, EdgeVec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
EdgeVec3 EdgeCross(EdgeVec3 a, EdgeVec3 b) {
  return EdgeVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

oVector4 EdgePoint(EdgeVec3 p) {
  return oVector4(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 1.0f);
}

bool OnEdgePlane(oVector4 plane, EdgeVec3 p) {
  return std::fabs(EdgeDot(ToEdgeVec3(plane), p) - static_cast<double>(plane.w())) <= kPlaneSlack;
}

DebugVector ToDebugVector(oVector4 p) { return DebugVector{p.x(), p.y(), p.z(), 1.0f}; }

void DrawVolumeEdges(DebugDraw* drawer, const FrustumPlanes& volume, uint32_t colour,
                     oArray<ShadowDebugEdge>* scratch) {
  // ShadowVolumeEdges appends, so without this the previous cascade's edges would be drawn again
  // in this cascade's colour.
  scratch->Clear();
  ShadowVolumeEdges(volume, scratch);
  for (const ShadowDebugEdge& e : *scratch) drawer->AddLine(ToDebugVector(e.a), ToDebugVector(e.b), colour);
}

}  // namespace

ShadowDebugQuads::ShadowDebugQuads(oVector4 offset, float scale) : x_(offset.x()), y_(offset.y()), scale_(scale) {}

void ShadowDebugQuads::Add(o3dTexture* texture) {
  if (texture == nullptr) return;
  // With scale 1 and the cursor at (0, 0), a 2048 x 2048 texture is 409.6 units wide and high. It
  // then spans x from -1 to -0.36 and y from 1 down to about -0.138 in clip space.
  const float width = static_cast<float>(texture->Width()) * kQuadScale * scale_;
  const float height = static_cast<float>(texture->Height()) * kQuadScale * scale_;
  // Screen units to clip space: x right, y up.
  const float left = x_ / kScreenWidth * 2.0f - 1.0f;
  const float right = (x_ + width) / kScreenWidth * 2.0f - 1.0f;
  const float top = 1.0f - y_ / kScreenHeight * 2.0f;
  const float bottom = 1.0f - (y_ + height) / kScreenHeight * 2.0f;
  quads_.Append(ShadowDebugQuad{texture, oVector4(left, bottom, 0.0f, 0.0f), oVector4(right, top, 0.0f, 0.0f)});
  // The row never wraps. After three quads of 409.6 units the cursor is at 1228.8, so a fourth one
  // lies mostly past the right edge at 1280.
  x_ += width;
}

void ShadowDebugQuads::Draw(const ShadowDebugScreen& screen) const {
  if (screen.quads == nullptr) return;
  for (const ShadowDebugQuad& q : quads_) {
    screen.quads->BlitDefaultUV(q.min, q.max, oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f),
                                q.texture);
  }
}

// Tests each pair of distinct planes against all the points and appends to out without clearing
// it. A box with 6 planes and 8 corners has 15 pairs: 3 are parallel, and the other 12 give one
// edge each.
void ShadowVolumeEdges(const oVector4* planes, uint32_t planeCount, const oVector4* points, uint32_t pointCount,
                       oArray<ShadowDebugEdge>* out) {
  // A plane given twice bounds the volume once: only its first copy counts.
  auto repeated = [planes](uint32_t i) {
    // Looking only at earlier planes keeps the first copy. If both copies took part, each edge on
    // that plane would be appended twice.
    for (uint32_t k = 0; k < i; ++k) {
      const oVector4 d = Abs4(planes[k] - planes[i]);
      if (d.x() < 1e-6f && d.y() < 1e-6f && d.z() < 1e-6f && d.w() < 1e-6f) return true;
    }
    return false;
  };
  oArray<uint32_t> onBoth;
  for (uint32_t i = 0; i < planeCount; ++i) {
    if (repeated(i)) continue;
    const EdgeVec3 ni = ToEdgeVec3(planes[i]);
    for (uint32_t j = i + 1; j < planeCount; ++j) {
      if (repeated(j)) continue;
      const EdgeVec3 nj = ToEdgeVec3(planes[j]);
      // The squared length of u is the product of the squared normal lengths times the squared
      // sine of the angle between them. The limit of 1e-12 is therefore a sine of about 1e-6
      // whatever the normals' lengths, and a zero normal or a NaN also fails the test.
      const EdgeVec3 u = EdgeCross(ni, nj);
      // Parallel planes share no edge.
      if (!(EdgeDot(u, u) > 1e-12 * EdgeDot(ni, ni) * EdgeDot(nj, nj))) continue;
      onBoth.Clear();
      for (uint32_t k = 0; k < pointCount; ++k) {
        const EdgeVec3 p = ToEdgeVec3(points[k]);
        if (OnEdgePlane(planes[i], p) && OnEdgePlane(planes[j], p)) onBoth.Append(k);
      }
      // The edge runs between the two of them farthest apart.
      double longest = kPlaneSlack * kPlaneSlack;
      // Equal a and b mean that no pair has been found yet. Since longest starts at 0.0001, the
      // square of the slack, two points at nearly the same place cannot form an edge.
      uint32_t a = 0, b = 0;
      for (uint32_t x = 0; x < onBoth.Count(); ++x) {
        for (uint32_t y = x + 1; y < onBoth.Count(); ++y) {
          const EdgeVec3 p = ToEdgeVec3(points[onBoth[x]]), q = ToEdgeVec3(points[onBoth[y]]);
          const EdgeVec3 d{q.x - p.x, q.y - p.y, q.z - p.z};
          if (EdgeDot(d, d) > longest) {
            longest = EdgeDot(d, d);
            a = onBoth[x];
            b = onBoth[y];
          }
        }
      }
      // The two indices differ exactly when a pair passed the distance test, because y starts
      // after x.
      if (a != b) out->Append(ShadowDebugEdge{EdgePoint(ToEdgeVec3(points[a])), EdgePoint(ToEdgeVec3(points[b]))});
    }
  }
}

void ShadowVolumeEdges(const FrustumPlanes& volume, oArray<ShadowDebugEdge>* out) {
  ShadowVolumeEdges(volume.planes, volume.planeCount, volume.corners, volume.cornerCount, out);
}

// Cascade 6 gives 0xFFFF7F00, and cascade 8 wraps round to cascade 0's 0xFFFFFF00.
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
      // The count is limited here too, because inputs can be filled by other means than the gather
      // step and volumes has only kMaxVolumes entries.
      const uint32_t n = inputs.volumeCount < DirectionalShadowDebugInputs::kMaxVolumes
                             ? inputs.volumeCount
                             : DirectionalShadowDebugInputs::kMaxVolumes;
      for (uint32_t c = 0; c < n; ++c) {
        if (inputs.volumes[c] != nullptr) DrawVolumeEdges(drawer, *inputs.volumes[c], ShadowCascadeColour(c), &edges);
      }
    }
  }
  // This test comes after the edges so that a caller without quads still gets the world lines.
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

void GatherDirectionalShadowDebug(const ShadowTileViews& views, const oArray<ShadowCullingFrustum>& frusta,
                                  DirectionalShadowDebugInputs* out) {
  *out = DirectionalShadowDebugInputs();
  // Null when there is no atlas or the first one has no views. The texture is then null as well
  // and adds no quad.
  const RenderNode* atlas = views.OutputNode(0);
  out->atlasTexture = atlas != nullptr ? atlas->depthTexture : nullptr;
  for (const ShadowCullingFrustum& f : frusta) {
    if (f.volume == nullptr || out->volumeCount == DirectionalShadowDebugInputs::kMaxVolumes) continue;
    // Volumes are packed in the order of frusta, so the index that selects the colour counts
    // volumes, not tiles. If the first cascade has no frustum, the second takes colour 0.
    out->volumes[out->volumeCount++] = &f.volume->Planes();
  }
  if (const DeferredShadowCollector* collector = views.GetCollector()) {
    out->collectedTexture = collector->ShadowTexture();
    // Without the blur composite the pointer stays null, and Add then skips the quad even if its
    // flag is set.
    if (collector->Options().blurComposite != 0) out->compositeTexture = collector->CompositeTexture();
  }
}

void DrawDirectionalShadowDebug(const ShadowTileViews& views, const oArray<ShadowCullingFrustum>& frusta,
                                oVector4 offset, float scale, const ShadowDebugScreen& screen, uint32_t flags,
                                DebugDraw* drawer) {
  DirectionalShadowDebugInputs inputs;
  GatherDirectionalShadowDebug(views, frusta, &inputs);
  DrawDirectionalShadowDebug(inputs, offset, scale, screen, flags, drawer);
}
