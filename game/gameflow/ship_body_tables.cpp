/*
 * Turns ship mode and door state numbers into text and back, works out approach distances for
 * system bodies and passes words of item-data records to ship and drive interfaces. The name
 * lookups read constant tables and answer unknown input with an empty string or a sentinel value,
 * so callers need no range check of their own. Both set-up handlers go through SetupTarget, which
 * checks the record and finds the interface before a setter runs.
 */
#include "game/gameflow/ship_body_tables.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/system_body.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/space_ship.h"

namespace {

const char* const kShipModes[] = {"Travel", "Cruise", "Combat", "Docked", "Stealth", "Dying", "Wrecked"};

const NamedValueTable::Entry kDoorStateEntries[] = {
    {"Broken", 0}, {"Closed", 1}, {"Closing", 2}, {"Opening", 3}, {"Open", 4}};
const NamedValueTable kDoorStates(kDoorStateEntries, 5, kNoDoorState);
const char* const kDoorDescriptions[] = {"Door broken or inoperable such as due to busted tech", "Closed",
                                         "Closing from being open", "Opening from being closed", "Open"};

}  // namespace

const char* ShipModeName(uint32_t mode) { return mode < 7 ? kShipModes[mode] : ""; }

uint16_t ShipModeFromName(const char* text) {
  if (text == nullptr) return kNoShipMode;
  // Ending at 6 makes the last mode one-way: the text from ShipModeName(6) comes back as
  // kNoShipMode.
  for (uint16_t i = 0; i < 6; ++i) {
    if (std::strcmp(text, kShipModes[i]) == 0) return i;
  }
  return kNoShipMode;
}

const NamedValueTable& DoorStates() { return kDoorStates; }

int32_t DoorStateFromName(const char* text) { return kDoorStates.ValueOf(text); }

// kNoDoorState is 5, just past the table, so a failed name lookup gives an empty description.
const char* DoorStateDescription(int32_t state) { return state >= 0 && state < 5 ? kDoorDescriptions[state] : ""; }

double BodyApproachDistance(const SystemBody& body) {
  switch (body.Kind()) {
    case 1:
    case 2:
    case 5:
    case 7:
      return 1.5 * static_cast<double>(body.GetRadius());
    case 6:
      return 9000.0;
    default:
      return 0.0;
  }
}

float Length2(const float vector[2]) { return std::sqrt(vector[0] * vector[0] + vector[1] * vector[1]); }

// Record {7, 2, 3} gives 2 here and 0 from ModeB, as 3 is neither 1 nor 2.
uint32_t ModeA(const uint32_t record[3]) { return record[1] == 1 || record[1] == 2 ? record[1] : 0; }

uint32_t ModeB(const uint32_t record[3]) { return record[2] == 1 || record[2] == 2 ? record[2] : 0; }

namespace {

// The set-up record's value word and the object's interface I, or false.
template <class I>
bool SetupTarget(const GameObjectHandle& handle, const void* record, uint32_t bytes, I** target, uint32_t* value) {
  if (record == nullptr || bytes < 2 * sizeof(uint32_t)) return false;
  *target = handle.GetInterfacePlain<I>();
  if (*target == nullptr) return false;
  // Copying bytes 4 to 7 asks no alignment of the record; the value is written only once both
  // checks have passed.
  std::memcpy(value, static_cast<const uint8_t*>(record) + sizeof(uint32_t), sizeof(*value));
  return true;
}

}  // namespace

bool ApplyDriveFlagSetup(const GameObjectHandle& handle, const void* record, uint32_t bytes) {
  IFrameShiftDrive* drive = nullptr;
  uint32_t value = 0;
  if (!SetupTarget(handle, record, bytes, &drive, &value)) return false;
  drive->SetSetupFlag(value != 0 ? 1u : 0u);
  return true;
}

bool ApplyShipFloatSetup(const GameObjectHandle& handle, const void* record, uint32_t bytes) {
  ISpaceShip* ship = nullptr;
  uint32_t value = 0;
  if (!SetupTarget(handle, record, bytes, &ship, &value)) return false;
  // The word holds the bits of a float, so it is copied and not converted: 0x3F800000 becomes 1.0,
  // where a cast would give 1065353216.
  float number;
  std::memcpy(&number, &value, sizeof(number));
  ship->SetSetupFloat(number);
  return true;
}
