// CargoPage: the status panel's page on the right movie. It follows the
// tab and popup the movie shows, steps the status tab's detail page
// ("ChangeStatusPanel", always within pages 0-4) and the faction chosen on
// it, and serves the cargo tab: choosing a cargo row raises its popup
// (eject, eject and abandon, or destroy while docked; the couriered-cargo
// note for mission cargo; a broken or switched-off hatch), the popup's
// amount queues that many units of the group for ejection in the ship's
// control block, and the refinery's hopper and bin rows ask the refinery
// to empty the hopper, assign a material to a bin or vent a bin.
//
// Bad input: the movie's indices come from a script; an index outside the
// hopper list or the bins changes nothing.
//
// Game thread, as the movie's events are delivered.
#pragma once

#include <cstdint>
#include <vector>

#include "game/hud/cargo_list.h"
#include "game/hud/hud_panel_pages.h"
#include "game/interfaces/refinery.h"
#include "src/core/containers/array.h"

class ICargoContainer;
class IItemDatabase;
class IRefineryRegistry;
class IShipControl;
class IShipDocking;
class InternalDataPanelProxy;
class ExternalDataPanelProxy;
class MissionPanelEntrySource;
struct MissionPanelRow;

// The ship is docked or about to be (docking states 4 to 8); false
// without a docking interface.
bool HudShipDocked(const IShipDocking* docking);

// The status panel's members its pages write.
struct StatusPageRecords {
  int32_t internalTab = 0;
  bool internalTabOpened = false;
  int32_t internalPopup = 0;
  uint32_t selectedItemId = 0;
  int32_t cargoPopupGroup = 0;
  int32_t cargoPopupQuantity = 0;
  int32_t statusPage = 0;
  float statusPageTime = 0.0f;
  uint64_t selectedFaction = ~0ull;
  uint64_t pendingMissionId = 0;
  int32_t externalTab = 0;
  bool externalTabOpened = false;
  int32_t externalPopup = 0;
  // The cargo groups, the refinery hopper and the mission rows as last
  // listed (each may be null).
  const oArray<CargoGroup>* cargoGroups = nullptr;
  const oArray<MaterialShare>* hopper = nullptr;
  const std::vector<MissionPanelRow>* missionRows = nullptr;
};

class CargoPage final : public InternalPanelPage {
 public:
  static constexpr int32_t kStatusPages = 5;
  static constexpr int32_t kEjectPopup = 3;
  static constexpr int32_t kAbandonPopup = 4;
  // Whether ejected cargo may be abandoned (owned by nobody).
  static inline bool abandonCargoAllowed = true;

  struct Sources {
    const IItemDatabase* items = nullptr;
    IShipControl* control = nullptr;
    const IShipDocking* docking = nullptr;
    const ICargoContainer* cargo = nullptr;  // its eject module is the hatch
    const IRefineryRegistry* refinery = nullptr;
    MissionPanelEntrySource* missions = nullptr;
  };

  CargoPage(StatusPageRecords* records, const Sources& sources) : records_(records), sources_(sources) {}
  void SetMovie(InternalDataPanelProxy* internal) { internal_ = internal; }

  void OnInternalOnPanel(int32_t tab) override;
  void OnInternalOnPopup(int32_t kind) override;
  void OnCargoSelected(uint32_t item, int32_t group) override;
  void OnInternalPopupRangeSelected(int32_t row, int32_t amount) override;
  void OnInternalPopupRowSelected(int32_t row) override;
  void OnHopperItemSelected(int32_t index) override;
  void OnBinItemSelected(int32_t index) override;
  void OnChangeStatusPanel(int32_t step) override;
  void OnSystemFactionSelected(uint32_t high, uint32_t low) override;
  void OnSystemFactionDeselected(uint32_t high, uint32_t low) override;

 private:
  const CargoGroup* FindGroup(int32_t id) const;
  IRefinery* Refinery() const;

  StatusPageRecords* records_;
  Sources sources_;
  InternalDataPanelProxy* internal_ = nullptr;
};

// MissionsSidePage: the status panel's page on the left movie. It follows
// the tab and popup the movie shows; choosing a mission raises its popup
// (description, detail rows, back and, when it can be given up, the
// abandon row), whose abandon row gives the mission up.
class MissionsSidePage final : public ExternalPanelPage {
 public:
  static constexpr int32_t kMissionsTab = 6;
  static constexpr int32_t kMissionPopup = 4;

  MissionsSidePage(StatusPageRecords* records, MissionPanelEntrySource* missions)
      : records_(records), missions_(missions) {}
  void SetMovie(ExternalDataPanelProxy* external) { external_ = external; }

  void OnExternalOnPanel(int32_t tab) override;
  void OnExternalOnPopup(int32_t kind) override;
  void OnMissionSelected(int32_t kind, uint32_t high, uint32_t low) override;
  void OnExternalPopupRowSelected(int32_t row) override;

 private:
  StatusPageRecords* records_;
  MissionPanelEntrySource* missions_;
  ExternalDataPanelProxy* external_ = nullptr;
};
