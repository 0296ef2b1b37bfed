// The particles' module: at start-up, in this order, the six particle
// activities (fire 0xBBFFB76C with a pool of 128; collision 0xF2393252,
// continuous 0xA9E16D9D, conditional 0x553B2B1A, damage 0xB9C7D9A5 and
// one-shot 0x7922A3D9 with 20 each), the location particle service
// (0xC1D2BAC5) and the distance rules (0xB31E8599) components (20 each)
// and the "ParticleEffectRuleSet" resource type; shut-down removes them in
// the same order.
//
// Call on the module table's thread while no object or load runs.
#pragma once

namespace ParticlesModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace ParticlesModule
