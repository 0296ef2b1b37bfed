/*
 * Works out which glass effect dominates and writes the scales, crack amount and state to the
 * shader globals, using parameters looked up once at construction.
 */
#include "engine/postfx/cockpit_glass_effects.h"

#include "engine/renderer/effect_values.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {
// 2^-23: ice and condensation at or below it count as none.
constexpr float kGlassNone = 1.1920929e-7f;
}  // namespace

CockpitGlassEffects::CockpitGlassEffects(o3dxEffect* globals) : globals_(globals) {
  if (globals_ == nullptr) return;
  // Publish relies on this order: ice, condensation, crack, state.
  for (int i = 0; i < 4; ++i) params_[i] = globals_->FindParameter(kParamNames[i]);
}

void CockpitGlassEffects::Publish() {
  if (iceScale <= kGlassNone && condensationScale <= kGlassNone) {
    state = kStateNone;
  } else {
    // Ice 0.2 against condensation 0.5 gives condensation; equal scales above the threshold count
    // as ice.
    state = iceScale < condensationScale ? kStateCondensation : kStateIce;
  }
  if (globals_ == nullptr) return;
  effect_values::WriteFloat(globals_, params_[0], iceScale);
  effect_values::WriteFloat(globals_, params_[1], condensationScale);
  effect_values::WriteFloat(globals_, params_[2], crackAmount);
  effect_values::WriteInt(globals_, params_[3], state);
}
