// WeaponsPage: the weapons panel's page on the right movie. It follows the
// page the movie shows (the module list and fire groups pages make the
// weapons display send their rows), queues the pilot's module switches and
// power priority steps in the ship's control block, and edits fire groups:
// choosing a slot's cell in a group steps its trigger (none, primary,
// secondary); the column beyond the last group adds a group, and a group
// left empty goes while at least two remain.
//
// Bad input: the movie's slot and group come from a script. A slot of 128
// or more, or a group beyond the one column for a new group, changes
// nothing.
//
// Game thread, as the movie's events are delivered.
#pragma once

#include <cstdint>

#include "game/hud/hud_panel_pages.h"

class IFireGroups;
class IShipControl;
class WeaponsDisplay;

class WeaponsPage final : public InternalPanelPage {
 public:
  static constexpr uint32_t kSlots = 128;

  // Any source may be null: its messages then change nothing.
  WeaponsPage(WeaponsDisplay* display, IFireGroups* fireGroups, IShipControl* control)
      : display_(display), fireGroups_(fireGroups), control_(control) {}

  void OnInternalOnPanel(int32_t tab) override;
  void OnToggleModuleState(uint32_t module) override;
  void OnModulePriority(uint32_t module, int32_t priority) override;
  void OnModuleGroupSelected(uint32_t slot, uint32_t group) override;
  void OnRefreshFireGroupData() override;

 private:
  WeaponsDisplay* display_;
  IFireGroups* fireGroups_;
  IShipControl* control_;
};
