/*
 * Holds both activity types in one heap object whose lifetime follows a user count, so each
 * register call needs its matching unregister call.
 */
#include "game/screens/commander_screens.h"

#include <cstdint>
#include <memory>

#include "engine/activities/activity_type.h"
#include "game/screens/friends_screen.h"
#include "game/screens/new_commander_screen.h"

namespace {

struct CommanderScreens {
  ActivityType<FriendsManagementScreen> friends{FriendsManagementScreen::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                                FriendsManagementScreen::kClassKey};
  ActivityType<NewCommanderScreen> newCommander{NewCommanderScreen::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                                NewCommanderScreen::kClassKey};
};

std::unique_ptr<CommanderScreens> gCommanderScreens;
int32_t gCommanderScreensUsers = 0;

}  // namespace

void RegisterCommanderScreens() {
  if (gCommanderScreensUsers++ > 0) return;
  gCommanderScreens = std::make_unique<CommanderScreens>();
}

void UnregisterCommanderScreens() {
  // The zero test comes before the decrement, so an unmatched call cannot take the count below
  // zero and upset the pairing of later calls.
  if (gCommanderScreensUsers == 0 || --gCommanderScreensUsers > 0) return;
  gCommanderScreens.reset();
}
