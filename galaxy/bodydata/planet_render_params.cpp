/*
 * Applies authored overrides to a planet's visual parameters and lays those parameters out in
 * numbered slots of four floats. ApplyOverrideEntry changes just the values whose flag bits are
 * set, but marks a group as filled whenever the entry has that group. BuildPlanetRenderParams uses
 * the same marks to choose between real values and -1 fills, so overrides must be applied before
 * the build to reach the slots.
 */
#include "galaxy/bodydata/planet_render_params.h"

namespace {

void SetSlot(PlanetRenderParams* p, uint32_t slot, float x, float y, float z, float w) {
  p->slots[slot][0] = x;
  p->slots[slot][1] = y;
  p->slots[slot][2] = z;
  p->slots[slot][3] = w;
}

// Giant values stay in double until this point, where they are narrowed to float.
void SetSlot(PlanetRenderParams* p, uint32_t slot, const RenderSlot& value) {
  SetSlot(p, slot, static_cast<float>(value.value[0]), static_cast<float>(value.value[1]),
          static_cast<float>(value.value[2]), static_cast<float>(value.value[3]));
}

void SetSlot(PlanetRenderParams* p, uint32_t slot, const RenderVector& v) { SetSlot(p, slot, v.x, v.y, v.z, v.w); }

void SetScalar(PlanetRenderParams* p, uint32_t slot, float value) { SetSlot(p, slot, value, 0.0f, 0.0f, 0.0f); }

// Fills all four components with -1, which differs from a scalar of 0 because SetScalar leaves
// zeros in the last three.
void SetUnset(PlanetRenderParams* p, uint32_t slot) { SetSlot(p, slot, -1.0f, -1.0f, -1.0f, -1.0f); }

RenderSlot Scalar(float value) { return RenderSlot{{static_cast<double>(value), 0.0, 0.0, 0.0}}; }

// Maps bytes to 0 to 1 with a fourth component of 1: 51 becomes about 0.2 and 255 becomes 1.
RenderSlot ColourD(const uint8_t* rgb) {
  const double k = 1.0 / 255.0;
  return RenderSlot{{rgb[0] * k, rgb[1] * k, rgb[2] * k, 1.0}};
}

RenderVector ColourF(const uint8_t* rgb) {
  const float k = 1.0f / 255.0f;
  return RenderVector{rgb[0] * k, rgb[1] * k, rgb[2] * k, 1.0f};
}

RenderVector ScalarVector(float value) { return RenderVector{value, 0.0f, 0.0f, 0.0f}; }

bool Bit(uint32_t flags, uint32_t bit) { return ((flags >> bit) & 1u) != 0; }

}  // namespace

void ApplyOverrideEntry(const RecordView& view, const PlanetVisOverrideEntry& entry, PlanetVisualParams* params) {
  PlanetVisualParams& v = *params;
  // A separate byte decides whether the seed applies, so a seed of 0 can be authored too.
  if (entry.seedApplies != 0) {
    v.unwrittenWord = static_cast<uint32_t>(entry.seed);
    v.unwrittenByte = 1;
  }
  if (const PlanetOverrideGroup1* g = SlotTarget(view, entry.group1)) {
    // Set even when no flag bit is, so the block's existing values then reach the render slots.
    v.giantFilled = 1;
    GiantRenderBlock& giant = v.giantBlock;
    if (Bit(g->flags, 0)) giant.param0 = Scalar(g->s0);
    if (Bit(g->flags, 1)) {
      const uint8_t* colours = SlotTarget(view, g->colours);
      // Takes at most seven colours. A shorter list leaves the later bands as they were: a count
      // of 3 changes bands 0 to 2.
      for (uint32_t i = 0; colours != nullptr && i < g->colourCount && i < 7; ++i) {
        giant.bandColours[i] = ColourD(colours + 3 * i);
      }
    }
    // Bits 2 to 10 select s[0] to s[8]. The first seven share an array; s[7] (bit 9) and s[8] (bit
    // 10) have fields of their own.
    for (uint32_t i = 0; i < 9; ++i) {
      if (!Bit(g->flags, 2 + i)) continue;
      if (i < 7) {
        giant.params1to7[i] = Scalar(g->s[i]);
      } else if (i == 7) {
        giant.param8 = Scalar(g->s[i]);
      } else {
        giant.param9 = Scalar(g->s[i]);
      }
    }
    if (Bit(g->flags, 11)) giant.meanColour = ColourD(g->c7);
    if (Bit(g->flags, 12)) giant.baseChroma = ColourD(g->c8);
  }
  if (const PlanetOverrideGroup2* g = SlotTarget(view, entry.group2)) {
    v.surfaceFilled = 1;
    // The order is that of the flag bits and of V0 to V4, so moving an element redirects an
    // authored value.
    RenderVector* vectors[5] = {&v.unwrittenVector, &v.surfaceTone, &v.classTone, &v.oceanLevel, &v.meltLevel};
    for (uint32_t n = 0; n < 5; ++n) {
      if (Bit(g->flags, n)) *vectors[n] = ScalarVector(g->v[n]);
    }
  }
  if (const PlanetOverrideGroup3* g = SlotTarget(view, entry.group3)) {
    v.atmosphereFilled = 1;
    if (Bit(g->flags, 0)) v.atmosphereColour = ColourF(g->k);
    if (Bit(g->flags, 1)) v.atmosphereClass = g->atmosphereClass;
    if (Bit(g->flags, 2)) v.atmosphereThickness = g->atmosphereThickness;
    if (Bit(g->flags, 3)) v.topSurfaceMaterial = static_cast<int32_t>(g->materialCode);
    if (Bit(g->flags, 4)) v.liquidLevel = ScalarVector(g->w0);
    if (Bit(g->flags, 5)) v.surfaceTone2 = ScalarVector(g->w1);
  }
}

void BuildPlanetRenderParams(PlanetRenderParams* params, const PlanetVisualParams& v, double flattening) {
  // The squash scale in double, as the radius ratios 2R/(2-c)/R and
  // 2R(1-c)/(2-c)/R, then rounded to float.
  const double c = flattening;
  // With a unit radius the ratios depend on c alone: c = 0 gives 1 and 1, c = 0.1 gives about
  // 1.053 for x and z and 0.947 for y. The two average 1, and c must not be 2.
  const double r = 1.0;
  const float xz = static_cast<float>(2.0 * r / (2.0 - c) / r);
  const float y = static_cast<float>(2.0 * r * (1.0 - c) / (2.0 - c) / r);
  SetSlot(params, 1, xz, y, xz, 0.0f);
  const GiantRenderBlock& g = v.giantBlock;
  // For a planet without giant values, slots 2 to 8 and 34 to 44 are not written here and keep the
  // caller's contents.
  if (v.giantFilled != 0) {
    SetSlot(params, 34, g.param0);
    for (uint32_t i = 0; i < 7; ++i) SetSlot(params, 35 + i, g.params1to7[i]);
    SetSlot(params, 42, g.param8);
    SetSlot(params, 43, g.param9);
    SetSlot(params, 44, g.meanColour);
    for (uint32_t i = 0; i < 7; ++i) SetSlot(params, 2 + i, g.bandColours[i]);
  }
  if (v.surfaceFilled != 0) {
    SetSlot(params, 45, v.oceanLevel);
    SetSlot(params, 46, v.meltLevel);
  } else {
    SetUnset(params, 45);
    SetUnset(params, 46);
  }
  if (v.atmosphereFilled != 0) {
    SetSlot(params, 47, v.liquidLevel);
    // Going through unsigned keeps a material code with its top bit set from turning negative.
    SetScalar(params, 48, static_cast<float>(static_cast<uint32_t>(v.topSurfaceMaterial)));
    SetScalar(params, 49, static_cast<float>(v.atmosphereClass));
    SetSlot(params, 50, v.atmosphereColour);
    SetScalar(params, 51, static_cast<float>(v.atmosphereThickness));
  } else {
    if (v.giantFilled != 0) SetSlot(params, 50, g.baseChroma);
    SetUnset(params, 47);
    SetUnset(params, 48);
    SetUnset(params, 51);
  }
  // Must follow the atmosphere block: both use slot 50, and a giant's base chroma replaces the
  // atmosphere colour. With neither group filled, the slot is left as it was.
  if (v.giantFilled != 0) SetSlot(params, 50, g.baseChroma);
}
