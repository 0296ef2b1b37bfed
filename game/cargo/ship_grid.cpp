/*
 * Finds a ship's grid through the ship's item: attaching takes the item and a data reference, and
 * readiness reports a wait until that data has loaded, then resolves the grid once.
 */
#include "game/cargo/ship_grid.h"

#include "game/interfaces/space_ship.h"
#include "game/items/item_load_waits.h"
#include "src/core/memory/resource_arena.h"

void ShipGridComponent::OnAttached() {
  if (const auto* ship = LookupInterface<ISpaceShip>()) shipItem_ = ship->GetShipItem();
  shipData_ = shipItem_.GetDataRef();
}

bool ShipGridComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (done_) return true;
  if (!shipData_.IsLoaded()) return AppendItemDataWait(&reporter, shipItem_, shipData_);
  ResourceObject* scope = shipData_.Unit() != nullptr ? shipData_.Unit()->DataScope() : nullptr;
  grid_ = ResourceRef(oStringA::FromFormat("%s_Grid", shipItem_.GetName().Text()), scope);
  grid_.Resolve();
  if (grid_.HasData()) {
    const auto* root = reinterpret_cast<const uint32_t*>(grid_.DataAddress());
    ResourceArena* arena = ResourceArena::Get();
    // Words 3 to 5 are read below, so all 24 bytes must lie in the arena.
    if (root != nullptr && arena != nullptr && arena->Contains(root, 6 * sizeof(uint32_t))) {
      gridRoot_ = root;
      for (int i = 0; i < 3; ++i) gridValues_[i] = root[3 + i];
    }
  }
  // Also set when no grid was found, so the lookup is not repeated.
  done_ = true;
  return true;
}
