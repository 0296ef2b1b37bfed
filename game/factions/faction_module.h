// The faction module's start-up and shutdown. RegisterFactionModule
// registers the "Faction" and "FactionRelationships" kinds, then the
// classes, each with its pool: FactionRegistryComponent (component key
// 0x76808564, capacity 1) and FactionMemberComponent (0x51728861, 32). RegisterPermitModule registers the "Permit"
// kind and PermitRegistryComponent (component key 0x18086531, capacity 1).
// The unregister routines undo them (counted: the first start-up and the
// last shutdown act).
#pragma once

void RegisterFactionModule();
void UnregisterFactionModule();
void RegisterPermitModule();
void UnregisterPermitModule();
