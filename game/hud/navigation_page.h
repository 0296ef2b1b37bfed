// NavigationPage: the location panel's page on the left movie. Choosing a
// destination of the navigation list raises its popup: select or deselect
// it and, away from it, engage the drive toward it (supercruise for a
// place in this system while not already in supercruise, hyperdrive for
// another system), and back. The rows then select or clear the ship's
// destination and ask for the drive; "CancelJump" asks the ship to cancel
// its jump. The tab and popup the movie reports go to the location
// panel's records. Game thread, as the movie's events are delivered.
#pragma once

#include <cstdint>
#include <vector>

#include "game/frontend/location_texts.h"
#include "game/hud/hud_panel_pages.h"

class ExternalDataPanelProxy;
class IExplorationData;
class IShipControl;
class ISupercruise;
class ISystemLocations;
class ITargeting;

// One row of the navigation list the location panel last sent.
struct NavigationListRecord {
  uint32_t id = 0;
  uint32_t destinationId = 0;
  NavigationDestination destination;
  // The ship's selected destination; the ship is at it.
  bool current = false;
  bool currentLocation = false;
};

// What the location panel keeps of its page's reports.
struct NavigationPageRecords {
  int32_t tab = 0;
  bool tabChanged = false;
  int32_t popupKind = 0;
  uint32_t chosenRecord = 0;
  // The list last sent (null: none yet).
  const std::vector<NavigationListRecord>* list = nullptr;
};

class NavigationPage final : public ExternalPanelPage {
 public:
  static constexpr int32_t kDestinationPopup = 2;

  // Any source may be null: its requests then go nowhere.
  NavigationPage(NavigationPageRecords* records, IShipControl* control, ISystemLocations* destinations,
                 ITargeting* targeting, const ISupercruise* supercruise, const IExplorationData* exploration)
      : records_(records),
        control_(control),
        destinations_(destinations),
        targeting_(targeting),
        supercruise_(supercruise),
        exploration_(exploration) {}

  void SetMovie(ExternalDataPanelProxy* external) { external_ = external; }

  void OnLocationSelected(uint32_t destination) override;
  void OnExternalOnPanel(int32_t tab) override;
  void OnExternalOnPopup(int32_t kind) override;
  void OnExternalPopupRowSelected(int32_t row) override;
  void OnCancelJump() override;

 private:
  bool SelectChosen();

  NavigationPageRecords* records_;
  IShipControl* control_;
  ISystemLocations* destinations_;
  ITargeting* targeting_;
  const ISupercruise* supercruise_;
  const IExplorationData* exploration_;
  ExternalDataPanelProxy* external_ = nullptr;
};
