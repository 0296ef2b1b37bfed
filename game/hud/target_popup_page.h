// TargetPopupPage: the target panel's page on the left movie. Highlights
// and selections of contacts and of the target's modules become requests
// of the own ship's control block; choosing a dockable contact (a station)
// first raises a popup (lock target, request or cancel docking, back)
// whose rows then make the requests. The tab and popup the movie reports,
// and the contact whose full details it asks for, go to the target panel's
// records.
//
// A contact is named by its 64-bit object id in two words (high first); a
// contact the sensors do not list, or one that is not live, is selected
// directly. Game thread, as the movie's events are delivered.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/hud/hud_panel_pages.h"

class ExternalDataPanelProxy;
class IShipControl;
class IShipDocking;
class ISensorContacts;

// What the target panel keeps of its page's reports.
struct TargetPageRecords {
  int32_t currentTab = 0;
  bool tabChanged = false;
  int32_t popupKind = 0;
  uint64_t requestedContact = 0;
  // The contact a raised popup is about; 0 none.
  uint64_t popupContact = 0;
};

// The relationship the movies show for a contact seen from the own ship:
// 2 hostile (relation at most -80), 0 allied (above 80), 1 between, and 3
// when there is nothing to tell (no valid handle, no contacts, a contact
// the sensors do not list, not a ship, or no relation recorded).
int32_t ContactRelationship(const ISensorContacts* contacts, const GameObjectHandle& contact);

// The target panel's popup check: a contact popup (kinds 1 and 3) whose
// contact the sensors no longer list is hidden and forgotten.
void UpdateTargetPopup(TargetPageRecords* records, const ISensorContacts* contacts, ExternalDataPanelProxy* external);

class TargetPopupPage final : public ExternalPanelPage {
 public:
  // The popup kind of the contact popup.
  static constexpr int32_t kContactPopup = 3;

  // Any source may be null: requests then go nowhere, contacts are never
  // found (and so selected directly), docking counts as state 0.
  TargetPopupPage(TargetPageRecords* records, IShipControl* control, const ISensorContacts* contacts,
                  const IShipDocking* docking)
      : records_(records), control_(control), contacts_(contacts), docking_(docking) {}

  // The movie popups go to while bound (null: none shown).
  void SetMovie(ExternalDataPanelProxy* external) { external_ = external; }

  // The listed live contact of that id; empty when there is none.
  GameObjectHandle FindContact(uint64_t id) const;

  void OnTargetHighlighted(uint32_t high, uint32_t low) override;
  void OnTargetSelected(uint32_t high, uint32_t low) override;
  void OnTargetModuleHighlighted(uint32_t module) override;
  void OnTargetModuleSelected(uint32_t module) override;
  void OnRequestFullTargetDetails(uint32_t high, uint32_t low) override;
  void OnExternalOnPanel(int32_t tab) override;
  void OnExternalOnPopup(int32_t kind) override;
  void OnExternalPopupRowSelected(int32_t row) override;

 private:
  void Select(uint64_t id);
  bool IsDockable(uint64_t id) const;

  TargetPageRecords* records_;
  IShipControl* control_;
  const ISensorContacts* contacts_;
  const IShipDocking* docking_;
  ExternalDataPanelProxy* external_ = nullptr;
};
