// The commander feature's start-up and shutdown: the pools and factories
// of CharacterComponent (class key 0x7DE0DB45, 20 per block),
// ReputationComponent (0xAD5E9F4B, 1),
// CommanderSaveComponent (0x4CD7E598, 20), MarketStatsComponent
// (0x79F0880B, 20), TimedNoticeQueue (0xE8FAAD9D, 20),
// PreflightCheckComponent
// (0x8A94D71C, 20) and PlayerCharacterHost
// (0x1991494D, 1 per block; further blocks may still be had), and the
// activity SetStartFlowStageActivity (0xFC99B458, 1), made in this order
// and deleted again by the shutdown.
// Counted: only the first start-up and the last shutdown act.
#pragma once

void RegisterCommanderModule();
void UnregisterCommanderModule();
