// The faction module's start-up and shutdown. RegisterFactionModule
// registers the "Faction" and "FactionRelationships" kinds, the NPC
// faction customisation step (set-up key 0x7455EDA5), then the classes,
// each with its pool: FactionRegistryComponent (component key
// 0x76808564, capacity 1), FactionMemberComponent (0x51728861, 32) and the
// activities AddNearbyPlayerToFaction (0x02FC69E3, 20) and
// NearbyPlayerFactionChoice (0xA129B982, 20). RegisterPermitModule registers the "Permit"
// kind and PermitRegistryComponent (component key 0x18086531, capacity 1).
// The unregister routines undo them (counted: the first start-up and the
// last shutdown act).
#pragma once

void RegisterFactionModule();
void UnregisterFactionModule();
void RegisterPermitModule();
void UnregisterPermitModule();
