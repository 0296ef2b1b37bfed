// The ship module's activity and component registrations, in their order
// with their class keys and pools: so far EmmisiveEffectControl
// (0x4d8bf612, 256), DebugStickHardpointsToCamera (0xf3f39792, 1),
// SetLandingGearState (0xed6a240e, 20) and RepairMalfunction (0xb7951048,
// 20). Started from the ship's cockpit module; counted, so only the first
// start-up and the last shutdown act.
#pragma once

namespace ShipModuleRegistration {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace ShipModuleRegistration
