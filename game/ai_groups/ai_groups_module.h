// AIGroupsModule: makes the AI components of ships and groups known at
// start-up (each a pool reserved for its class and a factory in
// "component" under its class key) and the resource kinds "Tactic",
// "TacticSet", "GroupMembers" and "FormationData", and takes them back at
// shutdown.
// Start-ups and shutdowns are counted: the first start-up registers, the
// last shutdown releases; a factory whose allocation fails is left out.
//
// Call on the module table's thread while no AI object exists.
#pragma once

namespace AIGroupsModule {

void Startup();
void Shutdown();

}  // namespace AIGroupsModule
