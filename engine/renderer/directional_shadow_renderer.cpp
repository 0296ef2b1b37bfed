/*
 * Turns the scene camera, a light's direction and its split distances into one fitted shadow
 * camera per atlas tile. UpdateCascades walks the tiles in ascending order and FitCascade does the
 * geometry of one, because a tile's slice begins at the fitted end that the tile before it left in
 * results_. slice_ and results_ are shared by the atlases, so updating a second atlas overwrites
 * the fits of the first. FinishAtlas reads the end distances that UpdateCascades wrote, so it has
 * to run after it.
 */
#include "engine/renderer/directional_shadow_renderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/renderer/light_param_object.h"
#include "src/core/o3d/o3d_log.h"

namespace {

constexpr float kCascadePi = 3.14159265358979f;
constexpr float kCascadeTinySquared = 1.1920929e-7f;

bool CascadeFiniteVector3(oVector4 v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// A unit vector across the light, built around its largest component and
// quantised to eighths so it holds still while the light turns slightly.
oVector4 CascadeStableUp(oVector4 d) {
  const float ax = std::fabs(d.x()), ay = std::fabs(d.y()), az = std::fabs(d.z());
  oVector4 up;
  if (ay > ax && ay >= az) {
    // Swapping two components and negating one gives a vector at right angles to d: (dy, -dx, 0)
    // dotted with d is zero.
    up = oVector4(d.y(), -d.x(), 0.0f, 0.0f);
  } else if (az > ax && az > ay) {
    up = oVector4(0.0f, d.z(), -d.y(), 0.0f);
  } else {
    up = oVector4(-d.z(), 0.0f, d.x(), 0.0f);
  }
  up = ClearW(Normalise3(up));
  up = oVector4(std::round(up.x() * 8.0f) / 8.0f, std::round(up.y() * 8.0f) / 8.0f, std::round(up.z() * 8.0f) / 8.0f,
                0.0f);
  // Rounding tilts the vector off the plane across the light, so the part along d is taken out
  // again before the final normalise.
  up = ClearW(Normalise3(up - d * Dot3f(up, d)));
  return CascadeFiniteVector3(up) ? up : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
}

// Snaps to the nearest multiple of 30 degrees, so 40 degrees becomes 30 and 50 becomes 60.
float QuantiseCascadeAngle(float angle) { return std::round(angle / (kCascadePi / 6.0f)) * (kCascadePi / 6.0f); }

struct CascadeSpans {
  float min[3];
  float max[3];
};

CascadeSpans CascadeSpansOf(const oVector4* corners, oVector4 right, oVector4 up, oVector4 d) {
  CascadeSpans s{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
  const oVector4 axes[3] = {right, up, d};
  for (int i = 0; i < 8; ++i) {
    for (int a = 0; a < 3; ++a) {
      const float v = Dot3f(corners[i], axes[a]);
      s.min[a] = std::min(s.min[a], v);
      s.max[a] = std::max(s.max[a], v);
    }
  }
  return s;
}

oVector4 CascadeColumn(const oMatrix44& m, int c) {
  float v[4];
  for (int i = 0; i < 4; ++i) {
    const oVector4 row = m.Row(i);
    v[i] = c == 0 ? row.x() : c == 1 ? row.y() : c == 2 ? row.z() : row.w();
  }
  return oVector4(v[0], v[1], v[2], v[3]);
}

// Depth is measured from position with the near plane fixed at 1, which is the leading 1 in
// FitCascade's distances.
void PlaceCascadeCamera(RenderCamera* camera, oVector4 right, oVector4 up, oVector4 d, oVector4 position,
                        float farDistance, float aspect, float scale) {
  camera->transform.rows[0] = right;
  camera->transform.rows[1] = up;
  camera->transform.rows[2] = d;
  camera->transform.translation = SetW(position, 1.0f);
  camera->projectionKind = RenderCamera::kOrthographic;
  camera->infiniteFar = 0;
  camera->nearDistance = 1.0f;
  camera->farDistance = farDistance;
  camera->aspectRatio = aspect;
  camera->orthographicScale = scale;
  camera->orthographicDepthFactor = 1.0f;
  camera->dirty = RenderCamera::kDirtyAll;
  camera->UpdateViewProjection();
  camera->UpdateFrustum();
}

}  // namespace

// Small changes in x often give the same result, which steadies the texel size: 17 has a step of
// 32 / 8 = 4 and becomes 20, and so does 18. Infinity comes back unchanged, NaN as zero.
float DirectionalShadowRenderer::QuantiseExtent(float x) {
  // log2(0) would make 0 * ceil(0 / 0): a zero extent stays zero.
  if (!(x > 0.0f) || !std::isfinite(x)) return x > 0.0f ? x : 0.0f;
  const float e = std::exp2(std::ceil(std::log2(x))) * 0.125f;
  return e * std::ceil(x / e);
}

bool DirectionalShadowRenderer::AddAtlas(LightParamObject* record, o3dTexture* texture) {
  if (record == nullptr || atlasCount_ >= kMaxAtlases) return false;
  atlases_[atlasCount_++] = {record, texture};
  return true;
}

bool DirectionalShadowRenderer::RemoveAtlas(LightParamObject* record) {
  for (uint32_t i = 0; i < atlasCount_; ++i) {
    if (atlases_[i].record != record) continue;
    // The former last atlas takes index i, so an index kept from before the removal may now name
    // another record.
    atlases_[i] = atlases_[--atlasCount_];
    atlases_[atlasCount_] = {};
    return true;
  }
  return false;
}

LightParamObject* DirectionalShadowRenderer::GetAtlasRecord(uint32_t atlas) const {
  return atlas < atlasCount_ ? atlases_[atlas].record : nullptr;
}

void DirectionalShadowRenderer::DetachAtlasTexture(uint32_t atlas) {
  // Only the record's pointer is cleared; the atlas entry keeps its texture and FinishAtlas puts
  // it back into the record.
  if (atlas < atlasCount_) atlases_[atlas].record->atlasTexture = nullptr;
}

void DirectionalShadowRenderer::SetAtlasTexture(uint32_t atlas, o3dTexture* texture) {
  if (atlas < atlasCount_) atlases_[atlas].texture = texture;
}

void DirectionalShadowRenderer::FitCascade(const CascadeCameraInput& input, CascadeFitResult* result) {
  const RenderCamera& camera = *input.camera;
  const oVector4 d = input.lightDirection;
  const uint32_t mode = input.mode & 0xFFFFu;

  // 1. The slice of the view from the previous end to this end, made finite.
  slice_.CopyFrom(camera);
  if (slice_.infiniteFar != 0 || slice_.projectionKind == RenderCamera::kInfinitePerspective) {
    slice_.infiniteFar = 0;
    if (slice_.projectionKind != RenderCamera::kCustomRebuiltDepth) slice_.projectionKind = RenderCamera::kPerspective;
  }
  // An empty slice (a split at or beyond the view's far end) keeps a sliver
  // of depth so its cameras stay finite; its lookup rows never select it.
  const bool emptySlice = !(input.end > input.previousEnd);
  // The near end is the previous cascade's fitted end, not its nominal split. An empty slice at
  // 500 gets max(0.001, 0.05) of depth and so ends at 500.05.
  slice_.nearDistance = input.previousEnd;
  slice_.farDistance =
      emptySlice ? input.previousEnd + std::max(1e-3f, std::fabs(input.previousEnd) * 1e-4f) : input.end;
  slice_.dirty = RenderCamera::kDirtyAll;
  slice_.UpdateFrustum();
  // This points into slice_, so when step 4 rebuilds the frustum the same pointer reads the
  // changed slice.
  const oVector4* corners = slice_.frustum.corners;

  // 2. The basis: forward along the light, up by mode.
  const oVector4 stable = CascadeStableUp(d);
  const oVector4 across = ClearW(Cross3(stable, d));
  auto upOfAngle = [&](float angle) { return ClearW(stable * std::cos(angle) + across * std::sin(angle)); };
  // Side of the square that encloses the slice for a trial up vector, rounded in mode 1 as step 3
  // rounds it.
  auto squareExtent = [&](oVector4 trialUp) {
    const CascadeSpans sp = CascadeSpansOf(corners, ClearW(Cross3(trialUp, d)), trialUp, d);
    float extent = std::max(sp.max[0] - sp.min[0], sp.max[1] - sp.min[1]);
    if (mode == 1) extent = QuantiseExtent(extent);
    return extent;
  };
  oVector4 up = stable;
  if (mode == 1 || mode == 2) {
    if ((input.mode & kCascadeAlignToForward) != 0) {
      const oVector4 forward = ClearW(camera.transform.rows[2]);
      const oVector4 projected = forward - d * Dot3f(forward, d);
      if (Dot3f(projected, projected) >= kCascadeTinySquared) {
        // The extra 45 degrees puts the view direction on a diagonal of the tile. Mode 1 then
        // snaps: a forward at 10 degrees becomes 55, then 60.
        float angle = std::atan2(Dot3f(projected, across), Dot3f(projected, stable)) + kCascadePi / 4.0f;
        if (mode == 1) angle = QuantiseCascadeAngle(angle);
        up = upOfAngle(angle);
      }
    } else {
      // Trial directions: the camera's up and right, the four near-to-far edges of the slice and
      // the midlines of its four sides. Corner i + 4 is the far end of the edge from near corner
      // i.
      oVector4 candidates[10];
      candidates[0] = camera.transform.rows[1];
      candidates[1] = camera.transform.rows[0];
      for (int i = 0; i < 4; ++i) candidates[2 + i] = corners[i + 4] - corners[i];
      const int faces[4][2] = {{0, 2}, {1, 3}, {2, 3}, {0, 1}};
      for (int f = 0; f < 4; ++f) {
        const int a = faces[f][0], b = faces[f][1];
        candidates[6 + f] = (corners[a + 4] + corners[b + 4]) * 0.5f - (corners[a] + corners[b]) * 0.5f;
      }
      float best = FLT_MAX;
      for (const oVector4& candidate : candidates) {
        const oVector4 c = ClearW(candidate);
        const oVector4 projected = c - d * Dot3f(c, d);
        if (Dot3f(projected, projected) < kCascadeTinySquared) continue;
        float angle = std::atan2(Dot3f(projected, across), Dot3f(projected, stable));
        if (mode == 1) angle = QuantiseCascadeAngle(angle);
        // A square turned by 90 degrees encloses the same area, so angles are folded into one
        // quarter turn. fmod keeps the sign, so -30 stays -30 until 90 is added to make 60.
        angle = std::fmod(angle, kCascadePi / 2.0f);
        if (angle < 0.0f) angle += kCascadePi / 2.0f;
        const oVector4 trial = upOfAngle(angle);
        const float extent = squareExtent(trial);
        // The strict comparison keeps the earlier candidate on a tie. If every candidate is
        // skipped as parallel to the light, up remains stable.
        if (extent < best) {
          best = extent;
          up = trial;
        }
      }
    }
  }
  const oVector4 right = ClearW(Cross3(up, d));

  // 3. The extent across the light.
  const CascadeSpans spans = CascadeSpansOf(corners, right, up, d);
  float width = spans.max[0] - spans.min[0];
  float height = spans.max[1] - spans.min[1];
  // Mode 0 sizes both axes by a diameter taken from the nominal start and end, without the light's
  // basis, so turning the light leaves the extent alone.
  if (mode == 0) {
    width = height = slice_.DepthSliceDiameter(input.start, input.end);
  } else if ((input.mode & kCascadeSeparateAxes) == 0) {
    width = height = std::max(width, height);
  }
  if (mode == 1) {
    width = QuantiseExtent(width);
    height = QuantiseExtent(height);
  }
  result->fittedEnd = input.end;

  // 4. Adaptive end: the far distance runs on while the slice, growing along
  // its four side edges, still fits the extent across the light.
  CascadeSpans fitted = spans;
  // Mode 1's rounding leaves slack that this step can turn into depth: a span of 17 in an extent
  // of 20 has room for 3 more.
  if ((input.mode & kCascadeAdaptiveEnd) != 0 && !emptySlice) {
    const float sliceNear = slice_.nearDistance, sliceFar = slice_.farDistance;
    const oVector4 axes[2] = {right, up};
    const float extents[2] = {width, height};
    float best = camera.farDistance;
    for (int a = 0; a < 2; ++a) {
      // Each corner's coordinate is base + slope * (D - sliceNear).
      float base[8], slope[8];
      for (int i = 0; i < 8; ++i) {
        const int nearIndex = i & 3;
        base[i] = Dot3f(corners[nearIndex], axes[a]);
        slope[i] = i < 4 ? 0.0f : (Dot3f(corners[i], axes[a]) - base[i]) / (sliceFar - sliceNear);
      }
      for (int p = 0; p < 8; ++p) {
        for (int q = 0; q < 8; ++q) {
          const float rate = slope[p] - slope[q];
          if (!(rate > 0.0f)) continue;
          // The distance at which corners p and q are one extent apart. With a near end of 10, an
          // extent of 20, a gap of 4 there and a rate of 0.5, it is 10 + 16 / 0.5 = 42.
          const float limit = sliceNear + (extents[a] - (base[p] - base[q])) / rate;
          best = std::min(best, limit);
        }
      }
    }
    const float end = std::min(std::max(best, camera.nearDistance), camera.farDistance);
    if (std::isfinite(end) && end > sliceNear) {
      // The slice is rebuilt before the spans are taken again, as the centre, the depth half
      // extent and the caster volume below depend on it.
      slice_.farDistance = end;
      slice_.dirty = RenderCamera::kDirtyAll;
      slice_.UpdateFrustum();
      fitted = CascadeSpansOf(corners, right, up, d);
      result->fittedEnd = end;
    }
  }

  // 5. Texel size over the usable part of the tile.
  const float s = input.tileSize;
  // The borders must take up less than the tile. With a 1024 tile, borders of 8 and 40 and a width
  // of 97.6, 976 texels are usable, the scaled width is 102.4 and a texel covers 0.1.
  const float usable = s - (input.borderA + input.borderB);
  const float scaledWidth = width * s / usable;
  const float scaledHeight = height * s / usable;
  result->texelWorldSize = oVector4(scaledWidth / s, scaledHeight / s, 0.0f, 0.0f);
  result->texelScale = std::max(scaledWidth, scaledHeight) / s;
  result->extentWidth = width;
  result->extentHeight = height;
  result->up = up;

  // 6. The centre, snapped to whole texels.
  float centre[3];
  for (int a = 0; a < 3; ++a) centre[a] = (fitted.min[a] + fitted.max[a]) * 0.5f;
  // Snapping keeps texel edges from crawling over the scene as the view moves. Mode 2 fits
  // tightly, so its texel size changes with the view and a grid would not hold still.
  if (texelSnap && (mode == 0 || mode == 1)) {
    const float unit[2] = {scaledWidth / s, scaledHeight / s};
    const oVector4 cameraPosition = ClearW(camera.transform.translation);
    const float origin[2] = {Dot3f(cameraPosition, right), Dot3f(cameraPosition, up)};
    const bool relative = (input.mode & kCascadeSnapToCamera) != 0;
    for (int a = 0; a < 2; ++a) {
      if (!(unit[a] > 0.0f)) continue;
      const float base = relative ? origin[a] : 0.0f;
      // With a texel of 0.1 and a base of 0, a centre of 3.27 becomes 3.3. A base at the camera
      // makes the grid travel with it.
      centre[a] = std::round((centre[a] - base) / unit[a]) * unit[a] + base;
    }
  }
  const oVector4 centreWorld = right * centre[0] + up * centre[1] + d * centre[2];

  // 7. The render camera and the pulled-back culling camera.
  const float e = width;
  const float aspect = scaledWidth > 0.0f && scaledHeight > 0.0f ? scaledWidth / scaledHeight : 1.0f;
  const float scale = scaledWidth > 0.0f ? 2.0f / scaledWidth : 1.0f;
  for (int which = 0; which < 2; ++which) {
    const float p = which == 0 ? 0.0f : pullBackDistance;
    // For a width of 100 and margins of 20 and 5 the render camera stands 71.05 behind the centre
    // with its far plane at 126.1. The pull-back adds the same amount to both distances, so the
    // culling camera reaches further towards the light while its far plane stays in place.
    const float farDistance = 1.0f + input.marginBefore + p + 0.05f + e + input.marginAfter + 0.05f;
    const float back = 1.0f + input.marginBefore + p + 0.05f + e / 2.0f;
    PlaceCascadeCamera(which == 0 ? &result->renderCamera : &result->cullingCamera, right, up, d,
                       centreWorld - d * back, farDistance, aspect, scale);
  }

  // 8. Texture rows for camera-relative positions.
  const oVector4 so = input.tileScaleOffset;
  oMatrix44 tile = oMatrix44::Identity();
  // Maps clip x and y to the tile: with a half u of 0.25 and a centre u of 0.75, x from -1 to 1
  // gives u from 0.5 to 1.
  tile.rows[0] = oVector4(so.x(), 0.0f, 0.0f, 0.0f);
  tile.rows[1] = oVector4(0.0f, so.y(), 0.0f, 0.0f);
  tile.translation = oVector4(so.z(), so.w(), 0.0f, 1.0f);
  oMatrix44 lookup = RowProduct(result->renderCamera.GetViewProjection(), tile);
  // With the camera's position folded into the translation, a lookup takes position minus camera,
  // which keeps precision far from the world origin.
  lookup.translation = lookup.TransformVector4(SetW(ClearW(camera.transform.translation), 1.0f));
  result->rowU = CascadeColumn(lookup, 0);
  result->rowV = CascadeColumn(lookup, 1);
  result->rowDepth = CascadeColumn(lookup, 2);
  if (emptySlice) {
    result->rowU = result->rowV = oVector4::Zero();
    result->rowDepth = oVector4(1.0f, 0.0f, 0.0f, -9999.0f);
  }

  // 9. Orientation, position and half extents.
  oMatrix33 basis;
  basis.rows[0] = right;
  basis.rows[1] = up;
  basis.rows[2] = d;
  result->orientation = oQuaternion::FromMatrix(basis);
  result->position = SetW(centreWorld, 1.0f);
  const float depthHalf = (fitted.max[2] - fitted.min[2]) * 0.5f;
  result->outerHalfExtents = oVector4(scaledWidth * 0.5f, scaledHeight * 0.5f, depthHalf, 0.0f);
  result->innerHalfExtents = oVector4(width * 0.5f, height * 0.5f, depthHalf, 0.0f);

  // 10. The caster culling volume of the slice.
  result->volumeBuilt = cullingVolumeMethod == 1 ? builder_.BuildOpen(&result->volume, result->cullingCamera, slice_)
                                                 : builder_.BuildClosed(&result->volume, result->renderCamera, slice_,
                                                                        input.clipPlane, input.clipEnabled);
}

bool DirectionalShadowRenderer::UpdateCascades(uint32_t atlas) {
  if (atlas >= atlasCount_ || host_ == nullptr) return false;
  LightParamObject& record = *atlases_[atlas].record;
  const int32_t tiles = ShadowAtlasLayout::TileCount(record.atlasLayout.kind);
  // splits and results_ hold four entries, so a larger layout has to stop here, before the loop.
  if (tiles > LightParamObject::kCascades) {
    o3dLog("Directional shadow: an atlas of %d tiles is refused; a light has at most four cascades\n", tiles);
    return false;
  }
  RenderCamera* sceneCamera = host_->SceneCamera();
  if (sceneCamera == nullptr) return false;
  RenderCamera camera;
  camera.CopyFrom(*sceneCamera);
  float nearDistance = camera.nearDistance;
  const float farDistance = camera.farDistance;
  // Only this local value is raised; the camera copy keeps its own near distance, which goes into
  // the record below.
  if (raiseNear) nearDistance = std::max(nearDistance, minimumNear);

  float splits[4];
  for (int i = 0; i < 4; ++i) {
    splits[i] = std::isfinite(record.splitDistances[i]) ? record.splitDistances[i] : farDistance;
    record.usedEndDistances[i] = splits[i];
  }
  float halfU = 0.0f, halfV = 0.0f;
  record.atlasLayout.HalfTileUV(&halfU, &halfV);
  float centres[8][2];
  record.atlasLayout.TileCentresUV(centres);
  oVector4 d = ClearW(Normalise3(ClearW(record.direction)));
  if (!CascadeFiniteVector3(d)) d = oVector4(0.0f, 0.0f, 1.0f, 0.0f);

  // A split beyond the view collapses onto its far end: with a far distance of 100, a split of 250
  // becomes 100.
  const auto clampToView = [&](float v) { return std::min(std::max(v, nearDistance), farDistance); };
  const int32_t n = std::max(tiles, 0);
  for (int32_t i = 0; i < n; ++i) {
    CascadeCameraInput input;
    input.camera = &camera;
    input.lightDirection = d;
    // The v scale is negative because clip y runs upwards while texture v runs downwards.
    input.tileScaleOffset = oVector4(halfU, -halfV, centres[i][0], centres[i][1]);
    input.tileSize = static_cast<float>(record.atlasLayout.tileSize);
    input.nearDistance = nearDistance;
    input.farDistance = farDistance;
    input.borderA = record.texelBorderA;
    input.borderB = record.texelBorderB;
    input.start = clampToView(i == 0 ? nearDistance : splits[i - 1]);
    input.end = clampToView(splits[i]);
    // start comes from the split table but previousEnd from the last fit. With splits at 10 and 40
    // and a first cascade stretched to 14, the second slice covers 14 to 40 while mode 0 sizes it
    // for 10 to 40.
    input.previousEnd = i == 0 ? nearDistance : results_[i - 1].fittedEnd;
    input.marginBefore = record.marginsBefore[i];
    input.marginAfter = record.marginsAfter[i];
    input.mode = record.cascadeModes[i];
    input.clipPlane = record.cullingClipPlane;
    input.clipEnabled = record.cullingClipEnabled != 0;
    CascadeFitResult& fit = results_[i];
    FitCascade(input, &fit);
    record.texelWorldSizes[i] = fit.texelWorldSize;
    record.cascadeTexelScale[i] = fit.texelScale;
    record.rowsU[i] = fit.rowU;
    record.rowsV[i] = fit.rowV;
    record.rowsDepth[i] = fit.rowDepth;
    record.orientations[i] = fit.orientation;
    record.positions[i] = fit.position;
    record.outerHalfExtents[i] = fit.outerHalfExtents;
    record.innerHalfExtents[i] = fit.innerHalfExtents;
    record.usedEndDistances[i] = fit.fittedEnd;
    // The host receives references into results_, whose contents the next atlas's update replaces.
    host_->SetTileCameras(atlas, static_cast<uint32_t>(i), fit.renderCamera, fit.cullingCamera, fit.volume,
                          std::max(fit.texelWorldSize.x(), fit.texelWorldSize.y()));
  }
  record.cameraNearDistance = camera.nearDistance;
  // Cascades the layout has no tile for are reset too, so nothing from an earlier, larger layout
  // lingers in the record.
  for (int32_t i = n; i < LightParamObject::kCascades; ++i) {
    record.rowsU[i] = record.rowsV[i] = oVector4::Zero();
    record.rowsDepth[i] = oVector4(1.0f, 0.0f, 0.0f, -9999.0f);
    record.usedEndDistances[i] = FLT_MAX;
    record.orientations[i] = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
    record.positions[i] = record.outerHalfExtents[i] = record.innerHalfExtents[i] = oVector4::Zero();
  }
  return true;
}

void DirectionalShadowRenderer::FinishAtlas(uint32_t atlas, uint32_t tile) {
  if (atlas >= atlasCount_) return;
  LightParamObject& record = *atlases_[atlas].record;
  const int32_t n = std::min(ShadowAtlasLayout::TileCount(record.atlasLayout.kind), LightParamObject::kCascades);
  if (n <= 0 || tile + 1 != static_cast<uint32_t>(n)) return;
  record.atlasTexture = atlases_[atlas].texture;
  float width = 0.0f, height = 0.0f;
  record.atlasLayout.AtlasSize(&width, &height);
  record.atlasSize = oVector4(width, height, 1.0f / width, 1.0f / height);
  float selector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // One component is set, so a dot product picks the last cascade's value: three tiles give (0, 0,
  // 1, 0).
  selector[n - 1] = 1.0f;
  record.lastCascadeSelector = oVector4(selector[0], selector[1], selector[2], selector[3]);
  record.lastCascade = n - 1;
  // The fade length is a fraction of the final cascade's depth: ends at 40 and 100 with a fraction
  // of 0.1 give 6 and a factor of 1/6. A single cascade is measured from 0, and a length near zero
  // yields zeros instead of a huge factor.
  const float before = n > 1 ? record.usedEndDistances[n - 2] : 0.0f;
  const float length = (record.usedEndDistances[n - 1] - before) * record.fadeFraction;
  record.fadeData = length > 1e-6f ? oVector4(1.0f / length, 1.0f, 0.0f, 1.0f) : oVector4::Zero();
}
