/*
 * Turns the left movie's events into requests in the ship's control block and into notes in the
 * shared TargetPageRecords. Selecting a dockable contact only stores its id and raises a popup;
 * the actual request waits for OnExternalPopupRowSelected, which reads back that id and the popup
 * kind the movie reported. UpdateTargetPopup works on the same records from outside the page and
 * withdraws a popup whose contact has gone.
 */
#include "game/hud/target_popup_page.h"

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_movie_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/frontend/contact_texts.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"

namespace target_popup {

// The widening must come before the shift, since shifting a 32-bit value by 32 is undefined. High
// 1 and low 2 give 4294967298.
uint64_t IdOf(uint32_t high, uint32_t low) { return (static_cast<uint64_t>(high) << 32) | low; }

}  // namespace target_popup

int32_t ContactRelationship(const ISensorContacts* contacts, const GameObjectHandle& contact) {
  const RadarContactMap* map = contacts != nullptr ? contacts->GetContactMap() : nullptr;
  if (map == nullptr || !contact.IsSet()) return 3;
  const auto* node = map->Find(contact);
  // An unresolved relation has to be caught here, because any value that reaches the comparisons
  // below is sorted into one of the three classes.
  if (node == nullptr || node->value.kind != ContactKind::kShip ||
      node->value.relation == contact_relation::kUnresolved) {
    return 3;
  }
  // The limits are uneven: -80 is hostile and -79 is between, while 80 is still between and 81 is
  // allied.
  if (node->value.relation <= contact_relation::kHostile) return 2;
  if (node->value.relation > contact_relation::kAllied) return 0;
  return 1;
}

void UpdateTargetPopup(TargetPageRecords* records, const ISensorContacts* contacts, ExternalDataPanelProxy* external) {
  if (records->popupKind != 1 && records->popupKind != TargetPopupPage::kContactPopup) return;
  const RadarContactMap* map = contacts != nullptr ? contacts->GetContactMap() : nullptr;
  // The records hold only an id, not a handle, so the map is walked instead of looked up. Without
  // contacts or a map the loop does not run and the popup is hidden.
  for (const auto* node = map != nullptr ? map->First() : nullptr; node != nullptr; node = map->Next(node)) {
    if (node->key.IsSet() && node->key.GetId() == records->popupContact) return;
  }
  if (external != nullptr) external->Target()->Invoke("HidePopup", nullptr);
  // Forgetting the contact makes a late row event do nothing. popupKind is left as it is;
  // OnExternalOnPopup sets it when the movie reports.
  records->popupContact = 0;
}

GameObjectHandle TargetPopupPage::FindContact(uint64_t id) const {
  const RadarContactMap* map = contacts_ != nullptr ? contacts_->GetContactMap() : nullptr;
  if (map == nullptr) return GameObjectHandle();
  for (const auto* node = map->First(); node != nullptr; node = map->Next(node)) {
    // The search ends at the matching id even if that contact is not live, and then returns an
    // empty handle, so callers treat it as not found.
    if (node->key.IsSet() && node->key.GetId() == id) return node->key.IsLive() ? node->key : GameObjectHandle();
  }
  return GameObjectHandle();
}

bool TargetPopupPage::IsDockable(uint64_t id) const {
  const GameObjectHandle contact = FindContact(id);
  const auto* control = contact.GetInterface<IShipControl>();
  return control != nullptr && control->dockable;
}

void TargetPopupPage::Select(uint64_t id) {
  if (control_ == nullptr) return;
  // There is a single slot for the request: a second selection made before the first is consumed
  // replaces its id.
  control_->contactSelect.flag = true;
  control_->contactSelect.id = id;
}

void TargetPopupPage::OnTargetHighlighted(uint32_t high, uint32_t low) {
  if (control_ == nullptr) return;
  control_->contactHighlight.flag = true;
  control_->contactHighlight.id = target_popup::IdOf(high, low);
}

void TargetPopupPage::OnTargetSelected(uint32_t high, uint32_t low) {
  const uint64_t id = target_popup::IdOf(high, low);
  const GameObjectHandle contact = FindContact(id);
  const auto* control = contact.GetInterface<IShipControl>();
  if (control == nullptr || !control->dockable) {
    Select(id);
    return;
  }
  // Stored before the popup is shown, because the row event carries only a row number and the
  // contact is taken from here.
  records_->popupContact = id;
  const int32_t docking = docking_ != nullptr ? docking_->GetDockingState() : 0;
  UIRef<UIValueArray> rows = UIValueArray::Create(3);
  if (!rows) return;
  // The first argument is the number OnExternalPopupRowSelected tests: 0 locks, 1 requests
  // docking, 2 cancels it and 3 goes back. Renumbering a button means changing that method as
  // well.
  rows->Append(UIData::MakePopupButton(0, oStringA("$EXT_PANEL_popup_lock_target;"), true));
  // States 1 to 3 offer cancelling; any other state, including the 0 used without a docking
  // source, offers a request.
  if (docking >= 1 && docking <= 3) {
    rows->Append(UIData::MakePopupButton(2, oStringA("$EXT_PANEL_popup_cancel_docking;"), true));
  } else {
    rows->Append(UIData::MakePopupButton(1, oStringA("$EXT_PANEL_popup_request_docking;"), true));
  }
  rows->Append(UIData::MakePopupButton(3, oStringA("$EXT_PANEL_back;"), true));
  if (external_ != nullptr) {
    external_->ShowPopup(UIData::MakePopup(ContactTexts::GetName(contact), rows, kContactPopup));
  }
}

void TargetPopupPage::OnTargetModuleHighlighted(uint32_t module) {
  if (control_ == nullptr) return;
  control_->subTargetHighlight.flag = true;
  control_->subTargetHighlight.index = module;
}

void TargetPopupPage::OnTargetModuleSelected(uint32_t module) {
  if (control_ == nullptr) return;
  control_->subTargetSelect.flag = true;
  control_->subTargetSelect.index = module;
}

void TargetPopupPage::OnRequestFullTargetDetails(uint32_t high, uint32_t low) {
  records_->requestedContact = target_popup::IdOf(high, low);
}

void TargetPopupPage::OnExternalOnPanel(int32_t tab) {
  records_->currentTab = tab;
  // Set even when the same tab is reported again; this class does not clear it.
  records_->tabChanged = true;
}

void TargetPopupPage::OnExternalOnPopup(int32_t kind) { records_->popupKind = kind; }

void TargetPopupPage::OnExternalPopupRowSelected(int32_t row) {
  const uint64_t pending = records_->popupContact;
  // Each handled row sets the contact to 0, so a second event from the same popup is ignored.
  if (pending == 0) return;
  if (records_->popupKind == 1) {
    if (row == 0) Select(pending);
    records_->popupContact = 0;
  } else if (records_->popupKind == kContactPopup) {
    // Docking rows also select the contact; row 3 only forgets it.
    if (row >= 0 && row <= 2) Select(pending);
    // Dockability is tested again because the contact may have left or changed while the popup was
    // open. Both flags are written, so row 2 sets the cancel and also withdraws a request still
    // standing.
    if ((row == 1 || row == 2) && control_ != nullptr && IsDockable(pending)) {
      control_->dockingRequest = row == 1;
      control_->dockingCancel = row == 2;
    }
    records_->popupContact = 0;
  }
}
