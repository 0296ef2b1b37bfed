/*
 * Answers the left movie's events for the navigation list. Choosing a row stores its record id and
 * raises a popup; a later popup row acts on that stored id, provided the popup kind the movie last
 * reported is the destination popup. Drive and jump requests are only flags set on the ship
 * control.
 */
#include "game/hud/navigation_page.h"

#include "engine/ui/ui_data_builders.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/targeting.h"

void NavigationPage::OnLocationSelected(uint32_t destination) {
  if (records_->list == nullptr) return;
  const NavigationListRecord* found = nullptr;
  for (const NavigationListRecord& record : *records_->list) {
    if (record.destinationId == destination) {
      found = &record;
      break;
    }
  }
  // A row that is not found or has kind 0 raises no popup and leaves the earlier chosenRecord in
  // place.
  if (found == nullptr || found->destination.kind == 0) return;
  records_->chosenRecord = found->id;

  UIRef<UIValueArray> rows = UIValueArray::Create(4);
  if (!rows) return;
  // The ids given here are the row numbers OnExternalPopupRowSelected switches on; 4, the back
  // row, falls to its default and changes nothing.
  auto add = [&rows](int32_t id, const char* label) {
    rows->Append(UIData::MakePopupButton(id, oStringA(label), true));
  };
  if (found->currentLocation) {
    if (found->current) {
      add(1, "$EXT_PANEL_deselect_destination;");
    } else {
      add(0, "$EXT_PANEL_select_destination;");
    }
  } else {
    // Without a supercruise source the ship counts as not cruising, so the supercruise row is
    // still offered for a kind 1 destination.
    const bool inSupercruise = supercruise_ != nullptr && supercruise_->IsSupercruising();
    const bool cruise = found->destination.kind == 1 && !inSupercruise;
    const bool jump = found->destination.kind == 2;
    if (!found->current) {
      add(0, "$EXT_PANEL_select_destination;");
      if (cruise) add(2, "$EXT_PANEL_select_and_engage_supercruise;");
      if (jump) add(3, "$EXT_PANEL_select_and_engage_hyperdrive;");
    } else {
      add(1, "$EXT_PANEL_deselect_destination;");
      if (cruise) add(2, "$EXT_PANEL_engage_supercruise;");
      if (jump) add(3, "$EXT_PANEL_engage_hyperdrive;");
    }
  }
  add(4, "$EXT_PANEL_back;");

  oStringA title;
  int32_t type = 0;
  int32_t scanned = 0;
  IsLocationKnown(exploration_, found->destination, &title, &type, &scanned);
  if (external_ != nullptr) external_->ShowPopup(UIData::MakePopup(title, rows, kDestinationPopup));
}

void NavigationPage::OnExternalOnPanel(int32_t tab) {
  records_->tab = tab;
  records_->tabChanged = true;
}

void NavigationPage::OnExternalOnPopup(int32_t kind) { records_->popupKind = kind; }

bool NavigationPage::SelectChosen() {
  // The id was stored when the popup was raised, so it is checked again before use.
  if (destinations_ == nullptr || !destinations_->IsKnownLocation(records_->chosenRecord)) return false;
  destinations_->SelectLocation(records_->chosenRecord);
  if (targeting_ != nullptr) {
    targeting_->SetPickedObject(GameObjectHandle());
    targeting_->SetTarget(GameObjectHandle());
  }
  return true;
}

void NavigationPage::OnExternalPopupRowSelected(int32_t row) {
  if (records_->popupKind != kDestinationPopup) return;
  switch (row) {
    case 0:
      SelectChosen();
      break;
    case 1:
      if (destinations_ != nullptr) destinations_->ClearSelection();
      break;
    case 2:
    case 3:
      // Rows 2 and 3 make the same request. The drive is asked for only if the selection went
      // through, so a refused choice cannot engage it toward an earlier destination.
      if (SelectChosen() && control_ != nullptr) control_->engageDrive = true;
      break;
    default:
      break;
  }
}

void NavigationPage::OnCancelJump() {
  if (control_ != nullptr) control_->cancelJump = true;
}
