/*
 * Turns the movie's messages into changes: page and refresh calls go to the display, module
 * commands are queued on the ship control, and fire group edits are applied at once.
 */
#include "game/hud/weapons_page.h"

#include "galaxy/systems/ship_control.h"
#include "game/hud/weapons_display.h"
#include "game/interfaces/fire_groups.h"

void WeaponsPage::OnInternalOnPanel(int32_t tab) {
  if (display_ != nullptr) display_->SetPage(tab);
}

void WeaponsPage::OnToggleModuleState(uint32_t module) {
  if (control_ != nullptr) control_->pilotModuleCommands.toggles.Append(module);
}

void WeaponsPage::OnModulePriority(uint32_t module, int32_t priority) {
  if (control_ != nullptr) control_->pilotModuleCommands.prioritySteps.Append(ModulePriorityStep{module, priority});
}

void WeaponsPage::OnModuleGroupSelected(uint32_t slot, uint32_t group) {
  if (fireGroups_ == nullptr || slot >= kSlots) return;
  // With three groups, 3 is the column for a new group and passes, while 4 is dropped.
  if (group > fireGroups_->GetGroupCount()) return;
  if (group == fireGroups_->GetGroupCount()) {
    fireGroups_->AddGroup();
    if (display_ != nullptr) display_->RefreshFireGroups();
    if (group >= fireGroups_->GetGroupCount()) return;  // no room for another group
  }
  // A group just added falls through to here, so one click both creates it and steps the slot's
  // trigger.
  const int32_t trigger = fireGroups_->GetAssignment(group, slot);
  fireGroups_->SetAssignment(group, slot, (trigger + 1) % 3);
  // Stepping from 2 wraps to 0, which can leave the group empty.
  if (fireGroups_->IsGroupEmpty(group) && fireGroups_->GetGroupCount() >= 2) {
    fireGroups_->RemoveGroup(group);
    if (display_ != nullptr) display_->RefreshFireGroups();
  }
}

void WeaponsPage::OnRefreshFireGroupData() {
  if (display_ != nullptr) display_->RefreshFireGroups();
}
