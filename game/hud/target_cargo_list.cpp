/*
 * Turns the target's hold into rows for the external movie. ShipCargoSource reads the hold through
 * the target's interfaces; Update compares scan state and total with the last pair, and only on a
 * difference counts the units per item and sends the list.
 */
#include "game/hud/target_cargo_list.h"

#include <algorithm>
#include <map>

#include "engine/ui/ui_data_builders.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/scanner_state.h"

bool ShipCargoSource::HasListableHold() const {
  if (!target_.IsLive()) return false;
  const IShipControl* control = target_.GetInterface<IShipControl>();
  return target_.GetInterface<ICargoContainer>() != nullptr && control != nullptr && !control->dockable;
}

int32_t ShipCargoSource::ScanState() const {
  return scanner_ != nullptr ? scanner_->GetScanState(target_, IScannerState::kCargoScan) : 0;
}

float ShipCargoSource::Total() const {
  const ICargoContainer* hold = target_.GetInterface<ICargoContainer>();
  return hold != nullptr ? hold->GetCargoMass() : 0.0f;
}

void ShipCargoSource::Units(std::vector<TargetCargoUnit>* out) const {
  out->clear();
  const ICargoContainer* hold = target_.GetInterface<ICargoContainer>();
  const IShipControl* control = target_.GetInterface<IShipControl>();
  if (hold == nullptr || control == nullptr) return;
  const oArray<CargoEntry>& contents = hold->GetContents();
  out->reserve(contents.Count());
  for (uint32_t i = 0; i < contents.Count(); ++i) {
    const CargoEntry& entry = contents[i];
    TargetCargoUnit unit;
    // Without a database the units all get key 0 and so fall into one row per ownership group.
    unit.itemKey = items_ != nullptr ? items_->FindItemByName(entry.line.itemName).GetNameHash() : 0;
    unit.pilots = entry.ownerObject == control->pilot;
    out->push_back(unit);
  }
}

void TargetCargoList::Reset() {
  // The remembered pair equals state 0 with no cargo, so after a reset that state alone sends
  // nothing.
  lastState_ = 0;
  lastTotal_ = 0.0f;
}

void TargetCargoList::Update(int32_t tab, const ITargetCargoSource& target, ExternalDataPanelProxy* external) {
  if (tab != kCargoTab || !target.HasListableHold()) return;
  const int32_t scan = target.ScanState();
  // Values outside 0 to 3 count as 0. The total is read only in state 3, so mass changes before
  // then cause no resend.
  const int32_t state = scan >= 0 && scan <= 3 ? scan : 0;
  const float total = state == 3 ? target.Total() : 0.0f;
  if (state == lastState_ && total == lastTotal_) return;
  lastState_ = state;
  lastTotal_ = total;

  UIRef<UIValueArray> rows = UIValueArray::Create(0);
  if (total > 0.0f && rows) {
    std::vector<TargetCargoUnit> units;
    target.Units(&units);
    // Units per item: the pilot's own first, then everyone else's.
    std::map<uint32_t, int32_t> own;
    std::map<uint32_t, int32_t> others;
    // Two of the pilot's units and one of another owner's, all with key 7, give two rows: quantity
    // 2, then quantity 1.
    for (const TargetCargoUnit& unit : units) ++(unit.pilots ? own : others)[unit.itemKey];
    for (const auto& [key, quantity] : own) {
      if (rows->Count() == kMaxRows) break;
      rows->Append(UIData::MakeCargoRow(key, quantity, 0, oStringA(), false, false));
    }
    for (const auto& [key, quantity] : others) {
      // The limit covers both groups together, so 256 own rows leave no room for others.
      if (rows->Count() == kMaxRows) break;
      rows->Append(UIData::MakeCargoRow(key, quantity, 1, oStringA(), true, false));
    }
  }
  if (external != nullptr) external->SetTargetCargoList(UIData::MakeStateList(state, rows));
}
