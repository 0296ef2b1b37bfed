// The ship modules feature's start-up and shut-down: the component types
// of the module objects that exist (rig binding, fuel tank, object-id
// source, module, module marker, module rack, in that order, each under
// its class key with its pool), the damage receiver of simple objects and
// the ship damage action in the global object actions. Start-ups and
// shut-downs are counted (ModuleTypes): the last shut-down removes all of
// it. Called on the module table's thread while no object runs.
#pragma once

void RegisterModulesModule();
void UnregisterModulesModule();
bool IsModulesModuleStarted();
