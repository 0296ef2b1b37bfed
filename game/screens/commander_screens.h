// The commander feature's two screens in the activity registry:
// FriendsManagementScreen (class key 0xD71D9C2D) and NewCommanderScreen
// (0x17933285), 20 per pool block, made at start-up and deleted again at
// shutdown. Counted: only the first start-up and the last shutdown act.
//
// The module table's thread (start-up and shutdown).
#pragma once

void RegisterCommanderScreens();
void UnregisterCommanderScreens();
