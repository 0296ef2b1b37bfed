// AIBehaviourModule: makes the AI behaviours known at start-up, right after
// AIModule, and takes them back at shutdown, right before it: each built
// behaviour class gets a pool of 20 and a factory in "activity" under its
// catalogue key (BehaviourCatalogue), and the set-up handler
// PirateMinCargoHandler goes into "objcust". The pilot component and the
// pilot's creation handler stay with AIModule, which registers them once.
// Start-ups and shutdowns are counted like AIModule's; an allocation that
// fails leaves that class out and its factory absent.
//
// Call on the module table's thread while no AI object exists.
#pragma once

namespace AIBehaviourModule {

void Startup();
void Shutdown();
bool IsStarted();

}  // namespace AIBehaviourModule
