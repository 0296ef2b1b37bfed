// Small shared tables and conversions of the ship, station and supercruise
// code: the ship mode and door state names, the category and approach
// distance of a system body, the length of a two-float vector, the two mode
// words of a record, the marker component (an interface and nothing
// more) and two of the item-data set-up handlers of ships: 0x972EA1E3
// sets the frame shift drive's flag to value != 0, 0x33A3F859 the ship's
// set-up float to the value, the value being the record's second 32-bit
// word (a shorter record, or an object without the interface, is refused). IStationTypes: the station type records the
// category reads (declared here, minimal, for the station data to extend). Any thread for the functions; the component
// is the game thread's.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/station_types.h"
#include "src/core/containers/named_value_table.h"

class GameObjectHandle;
class SystemBody;

constexpr uint16_t kNoShipMode = 0xFFFF;
constexpr int32_t kNoDoorState = 5;

// "Travel", "Cruise", "Combat", "Docked", "Stealth", "Dying", "Wrecked".
const char* ShipModeName(uint32_t mode);
// The first of the first six names equal to the text (case-sensitive);
// kNoShipMode otherwise ("Wrecked" is not taken by name).
uint16_t ShipModeFromName(const char* text);
// The door states "Broken", "Closed", "Closing", "Opening", "Open" (0-4),
// any case; kNoDoorState for a missing name or one not in the table.
const NamedValueTable& DoorStates();
int32_t DoorStateFromName(const char* text);
const char* DoorStateDescription(int32_t state);
// BodyCategory and IStationTypes: game/interfaces/station_types.h.
// Metres: 1.5 x the size of stars (1), of kinds 2 and 5 and of clusters
// (7), 9000 for stations, 0 for the rest.
double BodyApproachDistance(const SystemBody& body);
float Length2(const float vector[2]);
// The record's second (A) or third (B) 32-bit word when it is 1 or 2, else 0.
uint32_t ModeA(const uint32_t record[3]);
uint32_t ModeB(const uint32_t record[3]);

class IMarker {
 public:
  static constexpr const char* kInterfaceName = "IMarker";

 protected:
  ~IMarker() = default;
};

class MarkerComponent final : public ComponentBase, public IMarker {
 public:
  static constexpr const char* kClassName = "MarkerComponent";
  static constexpr uint32_t kClassKey = 0x6BC192D6u;
  MarkerComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IMarker>(registry, this, clearing);
  }
};

constexpr uint32_t kDriveFlagSetupKey = 0x972EA1E3u;
constexpr uint32_t kShipFloatSetupKey = 0x33A3F859u;
bool ApplyDriveFlagSetup(const GameObjectHandle& handle, const void* record, uint32_t bytes);
bool ApplyShipFloatSetup(const GameObjectHandle& handle, const void* record, uint32_t bytes);
