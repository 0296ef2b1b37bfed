/*
 * Keeps one registration object per dialog class behind a private struct, so the activity headers
 * stay out of this class's own header. The constructor builds them together and AllRegistered
 * combines their answers.
 */
#include "game/flowdialogs/flow_dialog_types.h"

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "game/flowdialogs/preflight_check_manager.h"
#include "game/flowdialogs/resurrect_player.h"
#include "game/flowdialogs/station_menu_activity.h"
#include "game/flowdialogs/tutorial_menu_activity.h"

// C++ builds these members in the order declared and destroys them in reverse.
struct FlowDialogActivityTypes::Types {
  ActivityType<ResurrectPlayer> resurrectPlayer{ResurrectPlayer::kClassName, ResurrectPlayer::kPoolBlock,
                                                FixedPool::kUnlimitedBlocks, ResurrectPlayer::kFactoryKey};
  ActivityType<StationMenuActivity> stationMenu{StationMenuActivity::kClassName, StationMenuActivity::kPoolBlock,
                                                FixedPool::kUnlimitedBlocks, StationMenuActivity::kFactoryKey};
  ActivityType<StationMenuJustWaitActivity> stationMenuJustWait{
      StationMenuJustWaitActivity::kClassName, StationMenuJustWaitActivity::kPoolBlock, FixedPool::kUnlimitedBlocks,
      StationMenuJustWaitActivity::kFactoryKey};
  ActivityType<TutorialMenuActivity> tutorialMenu{TutorialMenuActivity::kClassName, TutorialMenuActivity::kPoolBlock,
                                                  FixedPool::kUnlimitedBlocks, TutorialMenuActivity::kFactoryKey};
  // A component, not an activity, so it is registered under its kClassKey where the others pass a
  // kFactoryKey.
  ComponentType<PreFlightCheckManager> preflightCheck{PreFlightCheckManager::kClassName,
                                                      PreFlightCheckManager::kPoolBlock, FixedPool::kUnlimitedBlocks,
                                                      PreFlightCheckManager::kClassKey};
};

FlowDialogActivityTypes::FlowDialogActivityTypes() : types_(std::make_unique<Types>()) {}

// Defined here because Types is complete only in this file; unique_ptr cannot delete the
// incomplete type that the header declares.
FlowDialogActivityTypes::~FlowDialogActivityTypes() = default;

// One failed registration makes the whole answer false, without telling which one it was.
bool FlowDialogActivityTypes::AllRegistered() const {
  return types_->resurrectPlayer.IsRegistered() && types_->stationMenu.IsRegistered() &&
         types_->stationMenuJustWait.IsRegistered() && types_->tutorialMenu.IsRegistered() &&
         types_->preflightCheck.IsRegistered();
}
