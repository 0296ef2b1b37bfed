// ShipGameModule: the ship components' registration and its mirror. The
// start-up first registers the five customisation resource kinds of group
// "Project" (version 1; tag and type name below), then makes the component
// types of the ship modules in their fixed order, each under its class key
// with its pool block:
//
//   StarProximityComponent 0xA049C59C 32
//   TextChatComponent  0xF72F178F  32
//   ShipControl        0x6BEBD8DA  32
//   FlightDisturbanceComponent 0xD3094BA5 32
//   ShipHeatEffectsComponent 0x8531FBCE 32
//   ShipMassComponent  0xAAB9E340  32
//   OperationModeComponent 0xE40651AD 32
//   ShipPhysicsComponent 0x37D34E8F 32
//
// and after them the stand-ins the ships fly with until their owners exist:
// StandInDeathSequence and StandInPowerPlant (DJB2 keys, 32 each).
// The ships' SpaceShip comes with the weapons module and their ModuleRack
// with the ship modules' module, which the first start starts and the last
// shutdown stops (each counts its own starts).
//
// Counted like every module: only the first start registers and only the
// last shutdown removes. Call both on the start-up and shutdown thread
// while no object or load runs, the shutdown after every component is gone.
#pragma once

#include <cstdint>

namespace ShipGameModule {

// The customisation resource kinds, in registration order.
struct CustomisationKind {
  const char* tag;
  const char* typeName;
};
constexpr const char* kCustomisationGroup = "Project";
constexpr uint32_t kCustomisationKindCount = 5;
extern const CustomisationKind kCustomisationKinds[kCustomisationKindCount];

void RegisterGameComponentTypes();
void UnregisterGameComponentTypes();
bool IsStarted();

inline void StartUp() { RegisterGameComponentTypes(); }
inline void ShutDown() { UnregisterGameComponentTypes(); }

}  // namespace ShipGameModule
