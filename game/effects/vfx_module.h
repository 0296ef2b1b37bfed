// The visual effects' module: at start-up the "tac" resource kind
// ("Project", "ToggleableActivityContainer") and the toggleable container
// component (0x2E04749B, pool of 20); shut-down removes them in the mirror
// order. The effect factory component and the VFX activities join it when
// they are built.
//
// Call on the module table's thread while no object or load runs.
#pragma once

namespace VfxModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace VfxModule
