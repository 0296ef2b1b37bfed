// LightingModule: the registration of the lighting activities with their
// instance pools, and its mirror:
//
//   FullScreenColourOverlayActivity  0x2EA2F2FB  room for 1, growing
//
// Call both on the start-up and shutdown thread while no object runs.
#pragma once

namespace LightingModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace LightingModule
