// The survey block of a scanner module's item data (an item of the
// "ExplorationScannerType" category): the further module record of its
// fitting record, seven words read each time they are needed (a module's
// item may change). The word meanings by scanner:
//   0 bit number (discovery scanner 0; point scanner its point group, 2 or
//     3); above 1 marks a surface-capable module,
//   1 range (point scanner) or pulse range (discovery scanner),
//   2 passive range (discovery scanner),
//   3 cone angle in degrees (point scanner),
//   4 scan time per point (point scanner) or charge time and passive delay
//     (discovery scanner), seconds,
//   5 cooldown (discovery scanner), seconds,
//   6 coverage threshold (point scanner), a fraction of a group's points.
// Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/item_database.h"

class GameObjectHandle;

struct SurveyModuleData {
  static constexpr uint32_t kBytes = 28;
  static constexpr const char* kScannerCategory = "ExplorationScannerType";

  int32_t bit = 0;
  float range = 0.0f;
  float passiveRange = 0.0f;
  float cone = 0.0f;
  float time = 0.0f;
  float cooldown = 0.0f;
  float threshold = 0.0f;

  bool IsSurfaceCapable() const { return bit > 1; }

  // The item's survey block; false when it has none (not a scanner, or the
  // block lies outside the item's data).
  static bool Read(const ItemHandle& item, SurveyModuleData* out);
  // Whether any module of the ship (its IModuleProvider's modules) is
  // surface-capable.
  static bool ShipHasSurfaceScanner(const GameObjectHandle& ship);
};
