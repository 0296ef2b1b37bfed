/*
 * Keeps the mission module's class factories in one global object, whose presence is also the
 * registered state, and implements a small flag hand-over between two activities. Both activities
 * find the flag interface through their owner at construction: one sets the flag when it starts,
 * the other reads it when it starts, informs the server and clears it. Registration makes the
 * element creators before the factories, and unregistration takes both down in that same order.
 */
#include "game/missions/mission_module.h"

#include <memory>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "game/interfaces/mission_requests.h"
#include "game/missions/mission_board.h"
#include "game/missions/mission_element_types.h"
#include "game/missions/mission_object_component.h"
#include "game/missions/mission_registry_component.h"

namespace {

constexpr uint32_t kCapacity = 20;

// The five classes, registered in this order and unregistered in it too.
struct MissionModule {
  std::unique_ptr<ComponentType<MissionRegistryComponent>> registry;
  std::unique_ptr<ComponentType<MissionObjectComponent>> object;
  std::unique_ptr<ComponentType<WebDatabaseStableFlagComponent>> flag;
  std::unique_ptr<ActivityType<SendWebDatabaseStableIfFlagged>> send;
  std::unique_ptr<ActivityType<FlagWebDatabaseAsStable>> set;
  std::unique_ptr<ComponentType<StationMissionBoard>> board;
};

// Null means not registered. Both entry points test it, so repeating either call does nothing.
std::unique_ptr<MissionModule> gMissionModule;

}  // namespace

void WebDatabaseStableFlagComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IWebDatabaseStableFlag>(registry, this, clearing);
}

FlagWebDatabaseAsStable::FlagWebDatabaseAsStable(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  // Looked up once and kept as a bare pointer, so the object behind it must outlive this activity.
  // Start copes with it being null.
  if (owner != nullptr) flag_ = owner->LookupInterface<IWebDatabaseStableFlag>();
}

void FlagWebDatabaseAsStable::Start() {
  if (flag_ != nullptr) flag_->SetFlag(true);
}

SendWebDatabaseStableIfFlagged::SendWebDatabaseStableIfFlagged(IActivityOwner* owner, const uint32_t* block,
                                                               uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) flag_ = owner->LookupInterface<IWebDatabaseStableFlag>();
}

// The server's mission requests are looked up when they are needed: the
// server admin register may have gone since the activity was made.
void SendWebDatabaseStableIfFlagged::Start() {
  // Without a flag, or with the flag clear, there is nothing to pass on and the server is not
  // looked up.
  if (flag_ == nullptr || !flag_->IsFlagged()) return;
  IMissionServerRequests* server = Owner() != nullptr ? Owner()->LookupInterface<IMissionServerRequests>() : nullptr;
  if (server != nullptr) server->InformMissionWebDatabaseStable();
  // Cleared whether or not a server was found, so setting the flag several times before this start
  // leads to one message at most.
  flag_->SetFlag(false);
}

void RegisterMissionModule() {
  if (gMissionModule != nullptr) return;
  CreateMissionElementCreators();
  // Built in a local and moved into the global last, so MissionModuleRegistered turns true only
  // when all six factories exist.
  auto module = std::make_unique<MissionModule>();
  const uint32_t blocks = FixedPool::kUnlimitedBlocks;
  module->registry = std::make_unique<ComponentType<MissionRegistryComponent>>(
      MissionRegistryComponent::kClassName, kCapacity, blocks, MissionRegistryComponent::kClassKey);
  module->object = std::make_unique<ComponentType<MissionObjectComponent>>(
      MissionObjectComponent::kClassName, kCapacity, blocks, MissionObjectComponent::kClassKey);
  module->flag = std::make_unique<ComponentType<WebDatabaseStableFlagComponent>>(
      WebDatabaseStableFlagComponent::kClassName, kCapacity, blocks, WebDatabaseStableFlagComponent::kClassKey);
  module->send = std::make_unique<ActivityType<SendWebDatabaseStableIfFlagged>>(
      SendWebDatabaseStableIfFlagged::kClassName, kCapacity, blocks, SendWebDatabaseStableIfFlagged::kClassKey);
  module->set = std::make_unique<ActivityType<FlagWebDatabaseAsStable>>(FlagWebDatabaseAsStable::kClassName, kCapacity,
                                                                        blocks, FlagWebDatabaseAsStable::kClassKey);
  // Unlike the five above, this one is given no block limit and no key.
  module->board = std::make_unique<ComponentType<StationMissionBoard>>(StationMissionBoard::kClassName, kCapacity);
  gMissionModule = std::move(module);
}

void UnregisterMissionModule() {
  if (gMissionModule == nullptr) return;
  DestroyMissionElementCreators();
  // Reset one by one, because the struct's destructor would destroy its members in reverse, board
  // first.
  gMissionModule->registry.reset();
  gMissionModule->object.reset();
  gMissionModule->flag.reset();
  gMissionModule->send.reset();
  gMissionModule->set.reset();
  gMissionModule->board.reset();
  gMissionModule.reset();
}

bool MissionModuleRegistered() { return gMissionModule != nullptr; }
