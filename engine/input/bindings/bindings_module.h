// The bindings component's registration (the input module's share that
// lives above the preset folders): its component type (class key
// 0xAD15C08B, a pool of one) from the application's start-up list, removed
// again at shutdown; and the folders the component uses: the options
// folder its user presets live under ("<options>/Bindings"; by default the
// configuration folder's "Options") and the folder of the game's own files
// that holds "ControlSchemes" (empty: the working folder).
//
// Start-up and shutdown thread; counted (a second start-up only counts).
#pragma once

#include "src/core/text/string.h"

namespace BindingsModule {

void StartUp();
void ShutDown();
bool IsStarted();

void SetOptionsFolder(const oStringA& folder);
oStringA OptionsFolder();
void SetGameFolder(const oStringA& folder);
oStringA GameFolder();

}  // namespace BindingsModule
