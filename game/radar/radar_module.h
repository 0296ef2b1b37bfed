// RadarModule: the registration of the radar's component types and its
// mirror, counted like every module:
//
//   ShipRadarComponent        0xc2487745  32
//   SensorContactsComponent   0xd10494a4  32
//   ShipVisualSystem          0xbd08289e  32
//   SignatureComponent        0xc1574862  32
//   SignatureSourceComponent  0x118ad127  20
//
// and by their class names LocationSchematicDisplay, SchematicOwnerComponent
// and the stand-in for the cockpit's schematic, StandInCockpitSchematic
// (20 each).
//
// Call both on the start-up and shutdown thread while no object or load
// runs, the shutdown after every component is gone.
#pragma once

namespace RadarModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace RadarModule
