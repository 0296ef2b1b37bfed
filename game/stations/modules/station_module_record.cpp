#include "game/stations/modules/station_module_record.h"

#include <cmath>
#include <cstring>

#include "game/interfaces/module_item_layout.h"

bool ReadStationModuleMotion(const ItemHandle& item, StationModuleMotion* out) {
  using namespace StationModuleLayout;
  *out = StationModuleMotion();
  const ModuleItemRecord record(item);
  if (!record.IsPresent()) return false;
  if (const char* rig = record.Text(kRigName)) out->rigName = oStringA(rig);
  uint32_t word = 0;
  out->keepOrientation = record.ReadWord(kKeepOrientation, &word) && word != 0;
  if (record.ReadWord(kAttachKind, &word)) out->attachKind = word;
  if (const uint8_t* rotation = record.Block(kRotation, kRotationBytes)) {
    uint32_t enabled = 0;
    float speed = 0.0f;
    std::memcpy(&enabled, rotation + kRotationEnabled, 4);
    std::memcpy(&speed, rotation + kRotationSpeed, 4);
    out->rotates = enabled != 0 && std::isfinite(speed);
    out->revolutionsPerMinute = out->rotates ? speed : 0.0f;
  }
  return true;
}
