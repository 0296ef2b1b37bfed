// The location particles' module: at start-up the component types of the
// location particle service (0xC1D2BAC5) and the distance rules
// (0xB31E8599), each with a pool of 20, and the "ParticleEffectRuleSet"
// resource type; shut-down removes them in the same order.
//
// Call on the module table's thread while no object or load runs.
#pragma once

namespace ParticlesModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace ParticlesModule
