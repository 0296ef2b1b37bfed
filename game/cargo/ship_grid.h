// ShipGridComponent: loads a ship's grid resource, named "<ship item>_Grid"
// in the ship item's data, once that data is loaded, and keeps the root
// record's fourth to sixth words. Readiness phase 1 waits for the item data
// (the item data wait text); a missing resource leaves the root null and
// the values 0. It registers no interface; code elsewhere reads the values.
//
// Game thread. A root whose six words do not lie in the resource arena is
// treated as missing.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "src/core/resource/resource_ref.h"

class ShipGridComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "ShipGridComponent";

  ShipGridComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;

  const uint32_t* GridRoot() const { return gridRoot_; }
  const uint32_t* GridValues() const { return gridValues_; }
  const ResourceRef& Grid() const { return grid_; }

 private:
  ItemHandle shipItem_;
  ItemDataRef shipData_;
  ResourceRef grid_;
  const uint32_t* gridRoot_ = nullptr;
  uint32_t gridValues_[3] = {0, 0, 0};
  bool done_ = false;
};
