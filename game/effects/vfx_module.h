// The visual effects' module: at start-up the "tac" resource kind
// ("Project", "ToggleableActivityContainer"), the toggleable container
// component (0x2E04749B), the effect factory component (0x8BF54BB5), the
// trail renderer (0x95D0B03C), poly trail renderer and damage decals
// (0xCFDA04EC) components (pools of 1, growing),
// then "FireStaticVFXActivity", "FireBoneThrownVFXActivity",
// "FireBoneBoundVFXActivity", "VFXPointLightActivity",
// "VFXLensFlareActivity", "VFXContinuousParticleActivity",
// "VFXOneShotAudioActivity", "VFXAudioPairActivity" and
// "VFXPolyTrailActivity" (keys of their lower-case names), pools of 20;
// shut-down removes them in the mirror order.
//
// Call on the module table's thread while no object or load runs.
#pragma once

namespace VfxModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace VfxModule
