// The ship and cockpit activities' module: the pools and factories of its
// activity classes under their class keys (PlayerShipControl, 0x59c67447,
// a pool of 20; DisabledFlightAssistActivity, 0xd640c39f, 20;
// SendToMessageLog, 0x6a64fa79, 20; SetHardpointState, 0x9e35951b, 20;
// ChangeHardpointUnitState, 0x72c65715, 20; EjectHeatSinkActivity,
// 0x8d577d74, 20; ShipHeatEffectActivity, 0xf805cb35, 20;
// ScramblingPowerDistributionActivity, 0x664c0c21, 20; GlassBlowout,
// 0xc6f85e8b, 20; DummyMissileInLauncherActivity, 0xd244c35d, 20;
// MisfirePrematureDetonationActivity, 0xc6cd0e8b, 20;
// FlareStuckToLauncherActivity, 0x603dacfb, 20; the cockpit focus activities: station services
// 0xc0170cf6, focus input 0x281ea86f, focus panel 0xe816286f, headlook
// 0xb42e7106, show panel 0x19318a70, state motivator 0x7166a618, TrapMouse
// 0x27d6a4c5, 20 each; HangarTransitionActivity, 0x8fdac90e, 20) and of
// the stand-in
// StandInWaitForLocalPilot (20). Started
// from the ship's cockpit module; counted, so only the first start-up and
// the last shutdown act.
#pragma once

namespace ShipActivityModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace ShipActivityModule
