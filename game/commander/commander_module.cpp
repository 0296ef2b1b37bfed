/*
 * Keeps one shared CommanderModule alive for as long as it has users. RegisterCommanderModule and
 * UnregisterCommanderModule move a common counter, and the object is built on the step from 0 to 1
 * and destroyed on the step back to 0. Calls must therefore come in pairs, and objects made from
 * these types must be gone before the last user leaves.
 */
#include "game/commander/commander_module.h"

#include <cstdint>
#include <memory>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "game/commander/character_component.h"
#include "game/commander/commander_save_component.h"
#include "game/commander/market_stats_component.h"
#include "game/commander/player_character_host.h"
#include "game/commander/player_options_component.h"
#include "game/commander/preflight_check_component.h"
#include "game/commander/reputation_component.h"
#include "game/commander/start_flow_stage_activity.h"
#include "game/commander/stats_groups.h"
#include "game/commander/timed_notice_queue.h"

namespace {

// Constructing this struct builds the component and activity types and destroying it takes them
// down. C++ constructs members in the order they are declared and destroys them in reverse, so
// moving a member changes both orders. The number after each class name is the pool's block size,
// with no limit on the number of blocks.
struct CommanderModule {
  ComponentType<CharacterComponent> character{CharacterComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                              CharacterComponent::kClassKey};
  ComponentType<ReputationComponent> reputation{ReputationComponent::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                                ReputationComponent::kClassKey};
  ComponentType<CharacterStatsComponent> characterStats{
      CharacterStatsComponent::kClassName, 20, FixedPool::kUnlimitedBlocks, CharacterStatsComponent::kClassKey};
  ComponentType<CombatStatsComponent> combatStats{CombatStatsComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                                  CombatStatsComponent::kClassKey};
  ComponentType<CommanderSaveComponent> save{CommanderSaveComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                             CommanderSaveComponent::kClassKey};
  ComponentType<MarketStatsComponent> market{MarketStatsComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                             MarketStatsComponent::kClassKey};
  ComponentType<PreflightCheckComponent> preflight{PreflightCheckComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                                   PreflightCheckComponent::kClassKey};
  ComponentType<TimedNoticeQueue> notices{TimedNoticeQueue::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                          TimedNoticeQueue::kClassKey};
  ComponentType<PlayerCharacterHost> host{PlayerCharacterHost::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                          PlayerCharacterHost::kClassKey};
  ComponentType<PlayerOptionsComponent> options{PlayerOptionsComponent::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                                PlayerOptionsComponent::kClassKey};
  ComponentType<PlayerStatsComponent> playerStats{PlayerStatsComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                                  PlayerStatsComponent::kClassKey};
  // The module's two screens are registered by the screens library (they
  // live above this one); the start-flow stage step is its own.
  ActivityType<SetStartFlowStageActivity> startFlowStage{
      SetStartFlowStageActivity::kClassName, 1, FixedPool::kUnlimitedBlocks, SetStartFlowStageActivity::kClassKey};
};

// Null while the counter below is 0; the two change together.
std::unique_ptr<CommanderModule> gCommanderModule;
int32_t gCommanderModuleUsers = 0;

}  // namespace

void RegisterCommanderModule() {
  // The counter rises even when the module already exists, so each call needs its own matching
  // unregister.
  if (gCommanderModuleUsers++ > 0) return;
  gCommanderModule = std::make_unique<CommanderModule>();
}

void UnregisterCommanderModule() {
  // The zero test comes first so that an extra call can't push the counter below 0. After two
  // registrations, the first call here lowers it from 2 to 1 and returns, and the second reaches 0
  // and destroys the module.
  if (gCommanderModuleUsers == 0 || --gCommanderModuleUsers > 0) return;
  gCommanderModule.reset();
}
