/*
 * Makes a set of component types on the first registration and drops it on the last release, with
 * a user count deciding which call does the work. The types live in one file-wide table, and the
 * set-up handler that links a spawned ship is added after them. The count and the table are plain
 * globals without a lock, so both functions belong on the same thread.
 */
#include "game/transition/transition_module.h"

#include <memory>

#include "engine/objects/component_type.h"
#include "engine/objects/setup_handler.h"
#include "game/transition/cockpit_feedback_component.h"
#include "game/transition/hyperspace_component.h"
#include "game/transition/hyperspace_effects.h"
#include "game/transition/hyperspace_sensors_component.h"
#include "game/transition/hyperspace_ship_component.h"
#include "game/transition/hyperspace_ship_parts.h"
#include "game/transition/loading_screen_component.h"
#include "game/transition/standin_copy_ship.h"

namespace {

// Members are destroyed in reverse order, so link goes before linkHandler, whose raw pointer it
// was given. Keep that order when adding fields.
struct TransitionTypes {
  std::unique_ptr<ComponentType<HyperspaceComponent>> hyperspace;
  std::unique_ptr<ComponentType<HyperspaceEffects>> effects;
  std::unique_ptr<ComponentType<LoadingScreenComponent>> loadingScreen;
  std::unique_ptr<ComponentType<StandInCopyShip>> copyShip;
  std::unique_ptr<ComponentType<StandInIntraEffect>> intraEffect;
  std::unique_ptr<ComponentType<MirroredLocationComponent>> mirroredLocation;
  std::unique_ptr<ComponentType<ProxyShipPhysicsComponent>> proxyPhysics;
  std::unique_ptr<ComponentType<HyperspaceSensorsComponent>> sensors;
  std::unique_ptr<ComponentType<CockpitFeedbackComponent>> feedback;
  std::unique_ptr<ComponentType<HyperspaceShipComponent>> ship;
  std::unique_ptr<RecordSetupHandler> linkHandler;
  std::unique_ptr<SetupHandlerRegistration> link;
};

TransitionTypes gTypes;
int32_t gModuleUsers = 0;

template <class T>
std::unique_ptr<ComponentType<T>> MakeType(uint32_t pool) {
  return std::make_unique<ComponentType<T>>(T::kClassName, pool, FixedPool::kUnlimitedBlocks, T::kClassKey);
}

}  // namespace

void RegisterTransitionModule() {
  // The test sees the count before the increment: the first caller sees 0 and builds the table, a
  // second sees 1 and leaves with the count at 2.
  if (gModuleUsers++ > 0) return;
  gTypes.hyperspace = MakeType<HyperspaceComponent>(4);
  gTypes.effects = MakeType<HyperspaceEffects>(4);
  gTypes.loadingScreen = MakeType<LoadingScreenComponent>(2);
  // Unlike MakeType, this constructor call and the next pass neither a block limit nor a class
  // key.
  gTypes.copyShip = std::make_unique<ComponentType<StandInCopyShip>>(StandInCopyShip::kClassName, 2);
  gTypes.intraEffect = std::make_unique<ComponentType<StandInIntraEffect>>(StandInIntraEffect::kClassName, 2);
  // The hyperspace ship's: one at a time, more pooled as needed; then the
  // set-up handler that links a spawned ship to the object it was spawned
  // under.
  gTypes.mirroredLocation = MakeType<MirroredLocationComponent>(1);
  gTypes.proxyPhysics = MakeType<ProxyShipPhysicsComponent>(1);
  gTypes.sensors = MakeType<HyperspaceSensorsComponent>(1);
  gTypes.feedback = MakeType<CockpitFeedbackComponent>(1);
  gTypes.ship = MakeType<HyperspaceShipComponent>(1);
  gTypes.linkHandler = std::make_unique<RecordSetupHandler>(&LinkHyperspaceShipToSpawner);
  gTypes.link = std::make_unique<SetupHandlerRegistration>(HyperspaceShipComponent::kLinkKey, gTypes.linkHandler.get());
}

void UnregisterTransitionModule() {
  // A release at zero stops before the decrement, so the count cannot go negative. From 2 it drops
  // to 1 and keeps the table; from 1 it reaches 0 and falls through to the resets.
  if (gModuleUsers == 0 || --gModuleUsers > 0) return;
  gTypes.hyperspace.reset();
  gTypes.effects.reset();
  gTypes.loadingScreen.reset();
  gTypes.copyShip.reset();
  gTypes.intraEffect.reset();
  gTypes.mirroredLocation.reset();
  gTypes.proxyPhysics.reset();
  gTypes.sensors.reset();
  gTypes.feedback.reset();
  gTypes.ship.reset();
  // The registration goes before its handler, so it is not left pointing at a destroyed object.
  gTypes.link.reset();
  gTypes.linkHandler.reset();
}
