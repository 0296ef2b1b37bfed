// The locations' start-up and shutdown: the pools and factories of
// Location (20, class key 0xAFD39F04) and LocationDirectory (1,
// 0x897FD17F), then of the location slots and containers: LocationManager
// (1, 0x377B6A59), LocationAdmin (20, 0x55033847) and
// FixedLocationContainer (20, 0x750E7825), and the space location's
// SpaceLocationRegistry (1, 0x7F9B7E20), the LocationObjectDelay (20,
// 0xDF9FAB59), the StreamWait (20, 0x06E34E56) and the AnchorRegistry
// (20, 0x59FAEA07), and the debris (SpawnDebris, DebrisGraveyard and the
// graveyard's set-up handler). The shutdown destroys them in the same
// order. Counted: only the first start-up and the last shutdown act.
#pragma once

void RegisterLocationModule();
void UnregisterLocationModule();
