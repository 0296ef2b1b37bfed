// AIModule: makes the AI classes known at start-up and takes them back at
// shutdown: the command activities and the fire styles (each a pool
// reserved for its class and a factory in "activity" under the lower-case
// DJB2 key of its class name),
// the five group customisation handlers in "objcust" and the pilot
// component ("AIPilot") in "component". Start-ups and shutdowns are
// counted: the first start-up registers, the last shutdown releases. A factory or handler whose allocation fails is
// left out and start-up goes on.
//
// Call on the module table's thread while no AI object exists.
#pragma once

#include <cstdint>

namespace AIModule {

void Startup();
void Shutdown();
bool IsStarted();

}  // namespace AIModule
