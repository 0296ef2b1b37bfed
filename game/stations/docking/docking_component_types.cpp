#include "game/stations/docking/docking_component_types.h"

#include <cstdint>
#include <memory>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "game/stations/docking/launch_bay_client.h"
#include "game/stations/docking/launch_bay_component.h"
#include "game/stations/docking/launch_pad_component.h"
#include "game/stations/docking/pad_move_imminent_activity.h"

namespace {

std::unique_ptr<ComponentType<LaunchBayClient>> gClient;
std::unique_ptr<ComponentType<LaunchPad>> gPad;
std::unique_ptr<ComponentType<LaunchBayComponent>> gBay;
std::unique_ptr<ActivityType<IndependentPadMoveImminent>> gPadMove;
int32_t gUsers = 0;

}  // namespace

void RegisterDockingComponents() {
  if (gUsers++ > 0) return;
  gClient =
      std::make_unique<ComponentType<LaunchBayClient>>(LaunchBayClient::kClassName, LaunchBayClient::kPoolElements,
                                                       FixedPool::kUnlimitedBlocks, LaunchBayClient::kClassKey);
  gPad = std::make_unique<ComponentType<LaunchPad>>(LaunchPad::kClassName, LaunchPad::kPoolElements,
                                                    FixedPool::kUnlimitedBlocks, LaunchPad::kClassKey);
  gBay = std::make_unique<ComponentType<LaunchBayComponent>>(
      LaunchBayComponent::kClassName, LaunchBayComponent::kPoolElements, FixedPool::kUnlimitedBlocks,
      LaunchBayComponent::kClassKey);
  gPadMove = std::make_unique<ActivityType<IndependentPadMoveImminent>>(
      IndependentPadMoveImminent::kClassName, IndependentPadMoveImminent::kPoolElements, FixedPool::kUnlimitedBlocks,
      IndependentPadMoveImminent::kClassKey);
}

void UnregisterDockingComponents() {
  if (gUsers == 0 || --gUsers > 0) return;
  gClient.reset();
  gPad.reset();
  gPadMove.reset();
  gBay.reset();
}

bool DockingComponentsRegistered() {
  return gClient != nullptr && gClient->IsRegistered() && gPad != nullptr && gPad->IsRegistered() && gBay != nullptr &&
         gBay->IsRegistered();
}
