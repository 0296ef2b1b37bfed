// The ship module's activity registrations, in their order with their
// class keys and pools: EmmisiveEffectControl (0x4d8bf612, 256),
// LensFlareEffectActivity (0xae0d4edb, 128), PolyTrailActivity
// (0x5d791bf2, 128), ThrustParticleEffect (0x877040f0, 256),
// DebugStickHardpointsToCamera (0xf3f39792, 1), SetLandingGearState
// (0xed6a240e, 20), LogicTriggerEffect (0xad33d9b4, 20), LogicTriggerGlitch
// (0xb24ca2e2, 20), LogicContinuousEffect (0xde50d937, 20) and
// RepairMalfunction (0xb7951048, 20); each pool holds its capacity and no
// more. The ship module components' types
// are registered by the ship modules' own module. Started from the ship's
// cockpit module; counted, so only the first start-up and the last
// shutdown act.
#pragma once

namespace ShipModuleRegistration {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace ShipModuleRegistration
