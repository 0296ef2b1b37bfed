// The cinematic module: the cinematic activity, the actor cache and holder
// components, the "CinematicDesc" resource type ("OMNIX4", kind 3,
// extension "cinematic"); the rigs have their own module
// (cinematic_rig_component.h). Registration is counted: the first call
// makes the types, the matching last unregistration releases them, the
// resource type first.
// Start-up and shut-down thread.
#pragma once

class ResourceTypeInfo;

void RegisterCinematicModule();
void UnregisterCinematicModule();
bool IsCinematicModuleRegistered();
// The "CinematicDesc" type while the module is registered (else null).
const ResourceTypeInfo* CinematicDescResourceType();
