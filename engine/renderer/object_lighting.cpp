// RenderContext's object lighting: a lighting frame's records into the
// shader globals.
#include "engine/renderer/object_lighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/lighting_frame.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/shader_global_binder.h"
#include "engine/renderer/shader_globals.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

using B = ShaderGlobalBinder;
// The frame's pointer arrays have this length, so clamping each count to it keeps the loops below
// inside those arrays as well as the local ones.
constexpr uint32_t kMaxLights = ObjectLightGroups::kMaxLights;
// A falloff reaching the range would make the falloff scale 1/0.
constexpr float kMaxFalloffShare = 0.9999f;

// Writes `count` entries of `entryBytes` each into the first elements of an
// array global, one entry per element (at most the element count).
void LightingWriteEntries(o3dxEffect* effect, const o3dxEffectParam* param, const void* entries, uint32_t entryBytes,
                          uint32_t count) {
  // A null parameter is skipped without a message, so callers can pass what the binder returns for
  // a global without testing it first. Object parameters such as textures take no bytes and are
  // skipped too.
  if (effect == nullptr || param == nullptr || param->IsObject() || param->elementSize == 0) return;
  const uint32_t n = std::min<uint32_t>(count, param->elementCount);
  if (n == 0) return;
  // Zeroed so that an element wider than its entry ends in zeros: a 4-byte entry in a 16-byte
  // element is followed by 12 zero bytes. An entry wider than its element is cut to the element's
  // size.
  uint8_t buffer[64 * 16] = {};
  const uint32_t stride = param->elementSize;
  // The write is dropped whole, not shortened, when it would pass the 1024-byte buffer. The
  // largest upload from this code, 16 rows of 16 bytes, takes 256 bytes at a 16-byte stride.
  if (uint64_t{n} * stride > sizeof(buffer)) return;
  const uint8_t* source = static_cast<const uint8_t*>(entries);
  for (uint32_t i = 0; i < n; ++i) {
    std::memcpy(buffer + i * stride, source + i * entryBytes, std::min(entryBytes, stride));
  }
  effect->SetBytes(param, buffer, n * stride);
}

// For globals that are not arrays of entries. The count goes to the effect as given, with no limit
// taken from the parameter, so each caller passes the exact byte size of its value.
void LightingWriteBytes(o3dxEffect* effect, const o3dxEffectParam* param, const void* bytes, uint32_t count) {
  if (effect == nullptr || param == nullptr || param->IsObject()) return;
  effect->SetBytes(param, bytes, count);
}

// One object (or none) into a texture global.
void LightingWriteObject(o3dxEffect* effect, const o3dxEffectParam* param, o3dDeviceObject* object) {
  // A null object is passed on as a resource count of 0, not as one null entry.
  if (effect == nullptr || param == nullptr || param->Kind() != kO3dxKindTexture || param->elementCount < 1) return;
  effect->SetResources(param, &object, object != nullptr ? 1 : 0);
}

// Exactly 16 bytes, so an array of rows can be handed to LightingWriteEntries with an entry size
// of 16.
struct alignas(16) Row {
  float v[4];
};

Row LightingRow(oVector4 a) {
  Row r;
  a.Store(r.v);
  return r;
}

// A row applied to camera-relative positions: its fourth component becomes
// the row dotted with (c, 1).
Row LightingRebasedRow(oVector4 row, oVector4 c) {
  // With p = q + c for a camera-relative q, row.(p, 1) equals row.xyz.q plus the new fourth
  // component. For row (1, 0, 0, 5) and c.x = 100 the fourth component becomes 105; a point at
  // world x = 3 has q.x = -97 and yields 8, the same as 3 + 5.
  Row r = LightingRow(row);
  r.v[3] = r.v[0] * c.x() + r.v[1] * c.y() + r.v[2] * c.z() + r.v[3];
  return r;
}

// A world-space transform re-expressed for camera-relative positions (the
// transform of the unit axes and of (c, 1)), as four transposed rows.
void LightingRebasedTransposed(const oMatrix44& m, oVector4 c, float out[16]) {
  oMatrix44 rebased = m;
  // Only the translation changes, since moving the origin to the camera leaves the axes alone. The
  // w of 1 is needed for the transform's own translation to be included; CameraPosition returns w
  // = 0.
  rebased.translation = m.TransformVector4(SetW(c, 1.0f));
  float rows[4][4];
  for (int i = 0; i < 4; ++i) rebased.Row(i).Store(rows[i]);
  for (int i = 0; i < 4; ++i) {
    // After the swap the translation's components sit in the last column, at out[3], out[7] and
    // out[11].
    for (int j = 0; j < 4; ++j) out[4 * i + j] = rows[j][i];
  }
}

// BindDirectionalLights dereferences the shadow record of each light that passes this test without
// checking again, so the test has to cover both the record and its atlas texture.
bool DirectionalShadowed(const DirectionalLightRecord* light) {
  return light->shadowed != 0 && light->shadow != nullptr && light->shadow->atlasTexture != nullptr;
}

bool SpotShadowed(const SpotLightRecord* light) { return light->shadow != nullptr && light->shadow->map != nullptr; }

// U = 1 / (1/S - 1) with S the falloff's share of the range.
float FalloffScale(float range, float falloff) {
  // Both limits keep the next line finite: a share of 0 would divide by zero inside the bracket, a
  // share of 1 outside it. A zero range is raised to 0.0001 first. Range 10 with falloff 8 gives
  // share 0.8 and a scale of 1 / (1.25 - 1) = 4.
  const float share = std::clamp(falloff / std::max(range, 0.0001f), 0.0001f, kMaxFalloffShare);
  return 1.0f / (1.0f / share - 1.0f);
}

// A null frame and a frame without light groups both give null, which the light binders treat as
// zero lights. That is how BindObjectLighting clears the lights by passing a null frame.
const ObjectLightGroups* GroupsOf(const LightingFrame* frame) {
  return frame != nullptr ? static_cast<const ObjectLightGroups*>(frame->parameters[LightingFrame::kLightGroups])
                          : nullptr;
}

}  // namespace

oVector4 RenderContext::CameraPosition() const {
  // The w components of the offset rows hold the negated camera position, so the sign is turned
  // back here. The result's w is 0, which lets it be subtracted from a position without disturbing
  // w.
  return oVector4(-cameraOffsetRows[0].w(), -cameraOffsetRows[1].w(), -cameraOffsetRows[2].w(), 0.0f);
}

// Writes to the global effect, whose values stay until overwritten. The path without a frame
// therefore writes neutral values instead of just returning, or an unlit object would keep the
// lights of the one drawn before it.
void RenderContext::BindObjectLighting(const PassLightingSlot* slot) {
  if (globalEffect == nullptr || binder == nullptr) return;
  o3dxEffect* e = globalEffect;
  const LightingFrame* frame = slot != nullptr ? slot->frame : nullptr;
  o3dDeviceObject* cube = binder->DefaultEnvironmentCube();
  if (frame == nullptr) {
    const float black[3] = {0.0f, 0.0f, 0.0f};
    LightingWriteBytes(e, binder->Get(B::kAmbientColour), black, 12);
    // The presence of this one global stands for the whole environment-map group; the others in
    // the group are then written without a test of their own.
    if (binder->Has(B::kEnvmapTexture)) {
      LightingWriteObject(e, binder->Get(B::kEnvmapTexture), cube);
      LightingWriteObject(e, binder->Get(B::kDiffuseEnvmapTexture), cube);
      LightingWriteObject(e, binder->Get(B::kEnvmapSplitSumLUTTexture), nullptr);
      effect_values::WriteInt(e, binder->Get(B::kEnvmapUseSplitSumLUT), 0);
      const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
      effect_values::WriteMatrix3x4(e, binder->Get(B::kEnvmapToLightingRotation), identity);
    }
    BindDirectionalLights(nullptr);
    BindSpotLights(nullptr);
    effect_values::WriteInt(e, binder->Get(B::kShadowBoxEnabled), 0);
    BindGroundFog(nullptr);
    return;
  }
  const float* ambient = static_cast<const float*>(frame->parameters[LightingFrame::kAmbientColour]);
  const float black[3] = {0.0f, 0.0f, 0.0f};
  LightingWriteBytes(e, binder->Get(B::kAmbientColour), ambient != nullptr ? ambient : black, 12);
  if (binder->Has(B::kEnvmapTexture)) {
    const LightingRecord* record = frame->record;
    // A missing record or a missing texture in it falls back separately for each slot, so a record
    // with only a specular map still gets the default cube as its diffuse map.
    o3dDeviceObject* specular = record != nullptr ? record->textureB : nullptr;
    o3dDeviceObject* diffuse = record != nullptr ? record->textureA : nullptr;
    o3dDeviceObject* lut = record != nullptr ? record->deviceObject : nullptr;
    LightingWriteObject(e, binder->Get(B::kEnvmapTexture), specular != nullptr ? specular : cube);
    LightingWriteObject(e, binder->Get(B::kDiffuseEnvmapTexture), diffuse != nullptr ? diffuse : cube);
    LightingWriteObject(e, binder->Get(B::kEnvmapSplitSumLUTTexture), lut != nullptr ? lut : cube);
    // The flag follows the real lookup texture and not the slot, which holds the default cube when
    // there is none.
    effect_values::WriteInt(e, binder->Get(B::kEnvmapUseSplitSumLUT), lut != nullptr ? 1 : 0);
    effect_values::WriteMatrix3x4(e, binder->Get(B::kEnvmapToLightingRotation), &frame->transform[0][0]);
  }
  BindDirectionalLights(frame);
  BindSpotLights(frame);
  if (binder->Has(B::kShadowBoxTransform)) {
    BindShadowBox(static_cast<const ShadowBoxRecord*>(frame->parameters[LightingFrame::kShadowParameters]));
  }
  const auto* fog = static_cast<const ObjectFogRecords*>(frame->parameters[LightingFrame::kEnvironmentData]);
  if (binder->Has(B::kGroundFogColour)) BindGroundFog(fog != nullptr ? fog->ground : nullptr);
  if (binder->Has(B::kFogEnabled)) {
    const DistanceFogRecord* distance = fog != nullptr ? fog->distance : nullptr;
    if (distance == nullptr) {
      effect_values::WriteInt(e, binder->Get(B::kFogEnabled), 0);
    } else {
      effect_values::WriteInt(e, binder->Get(B::kFogEnabled), distance->enabled);
      LightingWriteBytes(e, binder->Get(B::kDistanceFogData0), distance->data, 12);
      LightingWriteBytes(e, binder->Get(B::kDistanceFogColour), distance->colour, 12);
    }
  }
  // The parameter word is an untyped pointer, so it must have been stored as an
  // ObjectLightingCallback pointer. A pointer to a derived class with several bases could have a
  // different address and would break this cast.
  if (auto* callback =
          static_cast<ObjectLightingCallback*>(const_cast<void*>(frame->parameters[LightingFrame::kObjectCallback]))) {
    // Called after all the writes above, so globals the callback sets are not overwritten by this
    // function. Without a frame the function has already returned and there is no call.
    callback->OnLightingBound(manager, frame);
  }
}

void RenderContext::BindLightIndexData(const PassLightingSlot* slot) {
  if (globalEffect == nullptr || binder == nullptr || !binder->Has(B::kLIDLEnabled)) return;
  const LightingFrame* frame = slot != nullptr ? slot->frame : nullptr;
  auto* texture =
      frame != nullptr
          ? static_cast<o3dTextureBindingObject*>(const_cast<void*>(frame->parameters[LightingFrame::kLightIndexData]))
          : nullptr;
  WriteObject(B::kLidlLightIndexTexture, texture != nullptr ? texture : defaultLightIndexTexture);
  if (frame != nullptr && frame->index != -1) {
    // Adding a half aims at the middle of one of 33 equal steps and not at the border between two:
    // index 0 gives about 0.015 and index 32 about 0.985. With index -1, no set, the offset is not
    // written.
    effect_values::WriteFloat(globalEffect, binder->Get(B::kLidlSetOffset),
                              (static_cast<float>(frame->index) + 0.5f) / 33.0f);
  }
}

void RenderContext::BindDirectionalLights(const LightingFrame* frame) {
  o3dxEffect* e = globalEffect;
  const ObjectLightGroups* groups = GroupsOf(frame);
  const uint32_t n = groups != nullptr ? std::min(groups->directionalCount, kMaxLights) : 0;
  // Shadowed lights first, each group in frame order.
  const DirectionalLightRecord* ordered[kMaxLights] = {};
  // Shadowed lights must fill the front, because the shadow arrays below use the same index as the
  // light arrays: shadow i belongs to light i. For input A unshadowed, B shadowed, null, C
  // shadowed, the order is B, C, A with s = 2 and lights = 3.
  uint32_t s = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (groups->directional[i] != nullptr && DirectionalShadowed(groups->directional[i]))
      ordered[s++] = groups->directional[i];
  }
  uint32_t k = s;
  for (uint32_t i = 0; i < n; ++i) {
    if (groups->directional[i] != nullptr && !DirectionalShadowed(groups->directional[i]))
      ordered[k++] = groups->directional[i];
  }
  const uint32_t lights = k;  // null entries are skipped
  if (binder->Has(B::kHasDirectionalLights)) {
    // The count can be raised above the real number of lights. With one light and a minimum of
    // three, the count is 3 and elements 1 and 2 are zero rows, which are black.
    const uint32_t m = std::max(lights, minDirectionalLights);
    effect_values::WriteInt(e, binder->Get(B::kHasDirectionalLights), m > 0 ? 1 : 0);
    effect_values::WriteInt(e, binder->Get(B::kNumDirectionalLights), static_cast<int32_t>(m));
    if (m > 0) {
      Row dir[16] = {}, diffuse[16] = {}, specular[16] = {};
      // Covers the padding rows too, so that elements counted in m do not keep a light from an
      // earlier object. The cap is the length of the local arrays.
      const uint32_t written = std::min<uint32_t>(m, 16);
      for (uint32_t i = 0; i < lights; ++i) {
        const DirectionalLightRecord* light = ordered[i];
        dir[i] = LightingRow(ClearW(light->direction));
        diffuse[i] = LightingRow(ClearW(light->colour));
        // Specular is the colour scaled by the intensity in w, while diffuse goes up unscaled:
        // colour (1, 0.5, 0) with intensity 2 gives specular (2, 1, 0).
        specular[i] = LightingRow(ClearW(light->colour * light->colour.w()));
      }
      LightingWriteEntries(e, binder->Get(B::kDirectionalLightDir), dir, 16, written);
      LightingWriteEntries(e, binder->Get(B::kDirectionalLightDiffuse), diffuse, 16, written);
      LightingWriteEntries(e, binder->Get(B::kDirectionalLightSpecular), specular, 16, written);
    }
  }
  if (!binder->Has(B::kNumDirectionalShadows)) return;
  if (s == 0) {
    // The fallback reports one shadow and binds the white texture in place of an atlas; the
    // cascade rows are not written on this path.
    if (unshadowedDirectionalFallback != 0 && shaderGlobals != nullptr) {
      effect_values::WriteInt(e, binder->Get(B::kNumDirectionalShadows), 1);
      LightingWriteObject(e, binder->Get(B::kDirectionalShadowMapTexture), shaderGlobals->whiteTexture);
    } else {
      // No shadowed light: no shadow count left over from the last object.
      effect_values::WriteInt(e, binder->Get(B::kNumDirectionalShadows), 0);
    }
    return;
  }
  const oVector4 c = CameraPosition();
  effect_values::WriteInt(e, binder->Get(B::kNumDirectionalShadows), static_cast<int32_t>(s));
  o3dDeviceObject* maps[kMaxLights] = {};
  Row us[16] = {}, vs[16] = {}, depths[16] = {}, ends[kMaxLights] = {}, fades[kMaxLights] = {}, sizes[kMaxLights] = {},
      selects[kMaxLights] = {};
  float lastEnds[kMaxLights] = {};
  for (uint32_t i = 0; i < s; ++i) {
    const LightParamObject* shadow = ordered[i]->shadow;
    maps[i] = shadow->atlasTexture;
    for (int j = 0; j < 4; ++j) ends[i].v[j] = shadow->usedEndDistances[j];
    for (uint32_t cascade = 0; cascade < 4; ++cascade) {
      // The cascades of all lights share one flat array, four per light: cascade 3 of light 2 is
      // element 11. This is why these arrays hold 16 rows and are uploaded with a count of 4 * s.
      us[4 * i + cascade] = LightingRebasedRow(shadow->rowsU[cascade], c);
      vs[4 * i + cascade] = LightingRebasedRow(shadow->rowsV[cascade], c);
      depths[4 * i + cascade] = LightingRebasedRow(shadow->rowsDepth[cascade], c);
    }
    fades[i] = LightingRow(shadow->fadeData);
    // Only the first two fade components are passed on; the other two are cleared whatever the
    // record holds.
    fades[i].v[2] = fades[i].v[3] = 0.0f;
    sizes[i] = LightingRow(shadow->atlasSize);
    selects[i] = LightingRow(shadow->lastCascadeSelector);
    // The clamp keeps a cascade number outside 0 to 3 from indexing past the four end distances.
    lastEnds[i] = shadow->usedEndDistances[std::clamp(shadow->lastCascade, 0, 3)];
  }
  LightingWriteEntries(e, binder->Get(B::kDirectionalShadowEndDistances), ends, 16, s);
  LightingWriteEntries(e, binder->Get(B::kDirectionalShadowUs), us, 16, 4 * s);
  LightingWriteEntries(e, binder->Get(B::kDirectionalShadowVs), vs, 16, 4 * s);
  LightingWriteEntries(e, binder->Get(B::kDirectionalShadowDepths), depths, 16, 4 * s);
  LightingWriteEntries(e, binder->Get(B::kDirectionalShadowFadeData), fades, 16, s);
  LightingWriteEntries(e, binder->Get(B::kDirectionalShadowMapSizes), sizes, 16, s);
  LightingWriteEntries(e, binder->Get(B::kDirectionalShadowFrustumSelect), selects, 16, s);
  LightingWriteEntries(e, binder->Get(B::kDirectionalShadowLastFrustumDist), lastEnds, 4, s);
  // Set directly because LightingWriteObject binds a single texture and this global takes one
  // atlas per shadowed light, in the same order as the rows above. The first s entries are
  // non-null, as DirectionalShadowed requires an atlas.
  if (const o3dxEffectParam* p = binder->Get(B::kDirectionalShadowMapTexture); p != nullptr && p->IsObject()) {
    e->SetResources(p, maps, s);
  }
}

void RenderContext::BindSpotLights(const LightingFrame* frame) {
  o3dxEffect* e = globalEffect;
  const ObjectLightGroups* groups = GroupsOf(frame);
  const SpotLightRecord* spots[kMaxLights] = {};
  // s counts the shadowed spots, ns all spots. Points follow from element ns on, so with one
  // shadowed spot, one plain spot and one point, s = 1, ns = 2 and the point is element 2 of 3.
  // The shadow arrays again rely on shadowed spots coming first.
  uint32_t s = 0;
  uint32_t ns = 0;
  if (groups != nullptr) {
    const uint32_t count = std::min(groups->spotCount, kMaxLights);
    for (uint32_t i = 0; i < count; ++i) {
      if (groups->spot[i] != nullptr && SpotShadowed(groups->spot[i])) spots[s++] = groups->spot[i];
    }
    ns = s;
    for (uint32_t i = 0; i < count; ++i) {
      if (groups->spot[i] != nullptr && !SpotShadowed(groups->spot[i])) spots[ns++] = groups->spot[i];
    }
  }
  const PointLightRecord* points[kMaxLights] = {};
  uint32_t np = 0;
  if (groups != nullptr) {
    for (uint32_t i = 0; i < std::min(groups->pointCount, kMaxLights); ++i) {
      if (groups->point[i] != nullptr) points[np++] = groups->point[i];
    }
  }
  const oVector4 c = CameraPosition();
  if (binder->Has(B::kHasSpotLights)) {
    const uint32_t total = ns + np;
    effect_values::WriteInt(e, binder->Get(B::kHasSpotLights), total > 0 ? 1 : 0);
    effect_values::WriteInt(e, binder->Get(B::kNumSpotLights), static_cast<int32_t>(total));
    // Spots and points share these arrays, up to four of each, hence twice kMaxLights.
    Row pos[2 * kMaxLights] = {}, dir[2 * kMaxLights] = {}, diffuse[2 * kMaxLights] = {}, specular[2 * kMaxLights] = {},
                data[2 * kMaxLights] = {};
    for (uint32_t i = 0; i < ns; ++i) {
      const SpotLightRecord* light = spots[i];
      pos[i] = LightingRow(SetW(ClearW(light->position) - c, 1.0f));
      dir[i] = LightingRow(ClearW(light->direction));
      diffuse[i] = LightingRow(ClearW(light->colour));
      specular[i] = LightingRow(ClearW(light->colour * light->colour.w()));
      const float cosOuter = std::cos(light->outerAngle * 0.5f);
      // The floor avoids a division by zero when the inner angle equals the outer, and a negative
      // width when it is larger.
      const float p = std::max(std::cos(light->innerAngle * 0.5f) - cosOuter, 0.0001f);
      const float u = FalloffScale(light->range, light->falloff);
      // The first pair is a ramp x * t + y with t the negated cosine of the angle off the axis:
      // half angles of 60 and 0 degrees give p = 0.5 and the pair (-2, -1), so t = -0.5 yields 0
      // and t = -1 yields 1. The second pair is u * (range - d): for range 10 and falloff 8 it is
      // (40, -4), which is 0 at distance 10.
      data[i] = Row{{-1.0f / p, -cosOuter / p, light->range * u, -u}};
    }
    for (uint32_t j = 0; j < np; ++j) {
      const PointLightRecord* light = points[j];
      pos[ns + j] = LightingRow(SetW(ClearW(light->position) - c, 1.0f));
      diffuse[ns + j] = LightingRow(ClearW(light->colour));
      specular[ns + j] = LightingRow(ClearW(light->colour * light->colour.w()));
      const float u = FalloffScale(light->range, light->falloff);
      // Same layout as for a spot, but (0, 1) makes the cone ramp 1 in every direction, so a point
      // light needs no separate type in the arrays.
      data[ns + j] = Row{{0.0f, 1.0f, light->range * u, -u}};
    }
    LightingWriteEntries(e, binder->Get(B::kSpotLightPos), pos, 16, total);
    LightingWriteEntries(e, binder->Get(B::kSpotLightDir), dir, 16, ns);  // points have no direction
    LightingWriteEntries(e, binder->Get(B::kSpotLightDiffuse), diffuse, 16, total);
    LightingWriteEntries(e, binder->Get(B::kSpotLightSpecular), specular, 16, total);
    LightingWriteEntries(e, binder->Get(B::kSpotLightData), data, 16, total);
  }
  if (!binder->Has(B::kNumSpotShadows)) return;
  // Written before the early return, so an object without shadowed spots resets the count left by
  // the last one.
  effect_values::WriteInt(e, binder->Get(B::kNumSpotShadows), static_cast<int32_t>(s));
  if (s == 0) return;
  float transforms[kMaxLights][16];
  Row viewports[kMaxLights] = {}, data[kMaxLights] = {};
  for (uint32_t i = 0; i < s; ++i) {
    const SpotShadowData* shadow = spots[i]->shadow;
    LightingRebasedTransposed(shadow->transform, c, transforms[i]);
    viewports[i] = Row{{shadow->viewport, 0.0f, 0.0f, 0.0f}};
    data[i] = LightingRow(shadow->data);
  }
  LightingWriteEntries(e, binder->Get(B::kSpotShadowTransform), transforms, 64, s);
  LightingWriteEntries(e, binder->Get(B::kSpotShadowViewport), viewports, 16, s);
  LightingWriteEntries(e, binder->Get(B::kSpotShadowData), data, 16, s);
  // Only the first shadowed spot's map is bound, while transforms, viewports and data go up for
  // all s spots.
  LightingWriteObject(e, binder->Get(B::kSpotShadowMapTexture), spots[0]->shadow->map);
}

void RenderContext::BindShadowBox(const ShadowBoxRecord* box) {
  if (globalEffect == nullptr || binder == nullptr) return;
  o3dxEffect* e = globalEffect;
  if (box == nullptr) {
    // Turning the flag off is enough here; the other shadow-box globals keep their old values.
    effect_values::WriteInt(e, binder->Get(B::kShadowBoxEnabled), 0);
    return;
  }
  float rows[16];
  LightingRebasedTransposed(box->transform, CameraPosition(), rows);
  effect_values::WriteMatrix4x4(e, binder->Get(B::kShadowBoxTransform), rows);
  // The two factors form a fade over distance d, u * d - u * 0.9 * range, that starts at 90
  // percent of the range and reaches 1 at 99 percent. For range 100, u is 1/9 and the offset -10:
  // d = 90 gives 0 and d = 99 gives 1. The range must not be zero.
  const float u = 1.0f / (0.9f * box->range * 0.1f);
  effect_values::WriteVector(e, binder->Get(B::kShadowBoxData), u, -u * 0.9f * box->range, 1.0f, 0.0f);
  const Row size = LightingRow(box->mapSize);
  LightingWriteBytes(e, binder->Get(B::kShadowBoxMapSize), size.v, 16);
  LightingWriteObject(e, binder->Get(B::kShadowBoxMapTexture), box->map);
  effect_values::WriteInt(e, binder->Get(B::kShadowBoxEnabled), 1);
}

void RenderContext::BindGroundFog(const GroundFogRecord* record) {
  if (globalEffect == nullptr || binder == nullptr) return;
  o3dxEffect* e = globalEffect;
  float colour[3] = {0.0f, 0.0f, 0.0f};
  float data[3] = {0.0f, 0.0f, 0.0f};
  if (record != nullptr) {
    std::memcpy(colour, record->colour, sizeof(colour));
    // The height is made relative to the camera, like the light positions: fog at height 10 seen
    // from y = 30 is stored as -20. Without a record, colour and data are all written as zero.
    data[0] = record->height - CameraPosition().y();
    data[1] = record->values[0];
    data[2] = record->values[1];
  }
  LightingWriteBytes(e, binder->Get(B::kGroundFogColour), colour, 12);
  LightingWriteBytes(e, binder->Get(B::kGroundFogData0), data, 12);
}
