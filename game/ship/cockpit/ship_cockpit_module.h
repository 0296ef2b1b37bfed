// ShipCockpitModule: the registration of the ship's cockpit-side component
// types and its mirror, counted like every module:
//
//   FlightController  DJB2 of its name  32
//   GForceComponent   0xEACA08A0        32
//   DefenceSystem     0x57F21614        32
//   FireGroupsManagerComponent 0x8AB7C3D9 32
//   HeatPointLightActivity 0x3B9E4016    20 (activity)
//   HeatSpotLightActivity 0xB61443B2     20 (activity)
//   HeatDriveKinematicActivity 0x534D6AA3 20 (activity)
//   ShipHeatComponent 0x9307B2A2         32
//   EmergencyFuelDialog 0x56299580       1 (activity)
//   SetGenericParamFromNearbyStation 0x38f98456 20 (activity)
//   RoutNotifierComponent 0x5FA2E53C     1
//   CockpitUIComponent 0xA9B62823        20
//   CockpitHudComponent 0xB7D6A67F       20
//   PilotAnimationComponent 0x92AF20A7   20
//   ChatterComponent  0xB8AB9BE1         20
//   CruiseTrailComponent DJB2 of its name 32
//   ShipPartStatesComponent DJB2 of its name 32
//   PropMirrorComponent DJB2 of its name 1
//   PropFadeComponent DJB2 of its name 20
//   ShipLiveryComponent 0x11656CA7       32
//   ShipCustomisationComponent 0x93D94A3E 20
//   ShipPointTrailComponent 0x2ABAE15B   20
//
// Call both on the start-up and shutdown thread while no object or load
// runs, the shutdown after every component is gone.
#pragma once

namespace ShipCockpitModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace ShipCockpitModule
