/*
 * Answers the events of the two side movies by writing the shared StatusPageRecords and raising
 * popups. A selection takes two steps: the first event stores the chosen group or mission in the
 * records and may show a popup, and a later popup event reads the choice back to act on it. The
 * tab and popup numbers the movies report are stored too, and the popup handlers test them before
 * acting, so those events have to arrive first.
 */
#include "game/hud/cargo_page.h"

#include <algorithm>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/missions_list.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_docking.h"

namespace hud_cargo_page {

constexpr int32_t kHatchBroken = IModulePowerState::kDestroyed;
constexpr int32_t kHatchOn = IModulePowerState::kOn;
// Stands for a missing cargo source, a module that is not live or one without a power state; it
// ends in the branch that reports the hatch as off.
constexpr int32_t kUnknownHatch = -1;

}  // namespace hud_cargo_page

bool HudShipDocked(const IShipDocking* docking) {
  const int32_t state = docking != nullptr ? docking->GetDockingState() : 0;
  return state >= 4 && state <= 8;
}

void CargoPage::OnInternalOnPanel(int32_t tab) {
  records_->internalTab = tab;
  records_->internalTabOpened = true;
}

void CargoPage::OnInternalOnPopup(int32_t kind) { records_->internalPopup = kind; }

// Searches by id because the groups are sorted after their ids are given: the group with id 1 may
// stand third. The pointer leads into the list itself, so it is for use within the current call.
const CargoGroup* CargoPage::FindGroup(int32_t id) const {
  if (records_->cargoGroups == nullptr) return nullptr;
  for (const CargoGroup& group : *records_->cargoGroups) {
    if (group.id == id) return &group;
  }
  return nullptr;
}

void CargoPage::OnCargoSelected(uint32_t item, int32_t group) {
  using namespace hud_cargo_page;
  records_->selectedItemId = item;
  records_->cargoPopupGroup = group;
  records_->cargoPopupQuantity = 0;
  const CargoGroup* found = FindGroup(group);
  if (found != nullptr) records_->cargoPopupQuantity = static_cast<int32_t>(found->units.Count());
  // A group that is not listed, or has no units, ends here with quantity 0 and no popup. Past this
  // line found is not null, which the branches below rely on.
  if (records_->cargoPopupQuantity == 0) return;
  const int32_t quantity = records_->cargoPopupQuantity;

  const ItemHandle handle = sources_.items != nullptr ? sources_.items->FindItemByKey(item) : ItemHandle();
  const oStringA title = handle.GetNameKey();
  int32_t hatch = kUnknownHatch;
  if (sources_.cargo != nullptr) {
    const GameObjectHandle module = sources_.cargo->GetEjectModule();
    const IModulePowerState* power = module.IsLive() ? module.GetInterfacePlain<IModulePowerState>() : nullptr;
    if (power != nullptr) hatch = power->State();
  }

  UIRef<UIValueArray> rows = UIValueArray::Create();
  if (!rows) return;
  int32_t state = kEjectPopup;
  if (hatch == kHatchBroken) {
    rows->Append(UIData::MakePopupTextRow(oStringA("$EXT_PANEL_cargo_hatch_broken;")));
    rows->Append(UIData::MakePopupButton(2, oStringA("$EXT_PANEL_back;"), false));
  } else if (hatch == kHatchOn && found->courierKey == 0) {
    if (HudShipDocked(sources_.docking)) {
      rows->Append(UIData::MakePopupAmountRow(0, oStringA("$EXT_PANEL_destroy_cargo;"), 1, quantity));
    } else {
      rows->Append(UIData::MakePopupAmountRow(0, oStringA("$EXT_PANEL_eject_cargo;"), 1, quantity));
      // The row numbers are what OnInternalPopupRangeSelected receives: 0 queues plain requests, 1
      // sets their flag. Stolen units are not offered row 1.
      if (abandonCargoAllowed && found->stolen == 0) {
        rows->Append(UIData::MakePopupAmountRow(1, oStringA("$EXT_PANEL_eject_abandon_cargo;"), 1, quantity));
      }
    }
    rows->Append(UIData::MakePopupButton(2, oStringA("$EXT_PANEL_back;"), false));
  } else if (hatch == kHatchOn) {
    oStringA text("$EXT_PANEL_couriered_cargo_description:#missionName=");
    if (sources_.missions != nullptr) text.Append(sources_.missions->GetMissionName(found->courierKey));
    text.AppendChar(';');
    rows->Append(UIData::MakePopupTextRow(text));
    rows->Append(UIData::MakePopupButton(0, oStringA("$EXT_PANEL_back;"), false));
    state = kAbandonPopup;
  } else {
    rows->Append(UIData::MakePopupTextRow(oStringA("$EXT_PANEL_cargo_hatch_off;")));
    rows->Append(UIData::MakePopupButton(2, oStringA("$EXT_PANEL_back;"), false));
  }
  if (internal_ != nullptr) internal_->ShowPopup(UIData::MakePopup(title, rows, state));
}

void CargoPage::OnInternalPopupRangeSelected(int32_t row, int32_t amount) {
  if (records_->internalPopup != kEjectPopup || (row != 0 && row != 1)) return;
  const CargoGroup* group = FindGroup(records_->cargoPopupGroup);
  // The sign is tested before the cast below: an amount of -1 would become 4294967295 and be
  // clamped to the whole group.
  if (group == nullptr || sources_.control == nullptr || amount <= 0) return;
  // An amount of 5 for a group of 3 queues all 3 units; an amount of 2 queues the first 2.
  const uint32_t count = std::min(static_cast<uint32_t>(amount), group->units.Count());
  for (uint32_t i = 0; i < count; ++i) {
    sources_.control->ejectRequests.Append(EjectRequest{group->units[i], static_cast<uint8_t>(row == 1 ? 1 : 0)});
  }
}

void CargoPage::OnInternalPopupRowSelected(int32_t row) {
  if (records_->internalPopup == kAbandonPopup && row == 1 && sources_.missions != nullptr) {
    sources_.missions->AbandonMissionForCargo(records_->pendingMissionId);
  }
}

IRefinery* CargoPage::Refinery() const {
  return sources_.refinery != nullptr ? sources_.refinery->GetCurrentRefinery() : nullptr;
}

void CargoPage::OnHopperItemSelected(int32_t index) {
  IRefinery* refinery = Refinery();
  if (refinery == nullptr) return;
  // A negative index names no material and asks for a reallocation instead.
  if (index < 0) {
    refinery->RequestReallocate();
    return;
  }
  if (records_->hopper == nullptr || static_cast<uint32_t>(index) >= records_->hopper->Count()) return;
  const ItemHandle material = (*records_->hopper)[static_cast<uint32_t>(index)].material;
  const oStringA answer = refinery->AllocateToBin(material);
  // An empty answer raises no popup; otherwise the answer is the popup's text, under the
  // material's name.
  if (answer.IsEmpty() || internal_ == nullptr) return;
  UIRef<UIValueArray> rows = UIValueArray::Create();
  if (!rows) return;
  rows->Append(UIData::MakePopupTextRow(answer));
  rows->Append(UIData::MakePopupButton(0, oStringA("$INT_PANEL_refinery_back;"), false));
  internal_->ShowPopup(UIData::MakePopup(material.GetNameKey(), rows, 5));
}

void CargoPage::OnBinItemSelected(int32_t index) {
  IRefinery* refinery = Refinery();
  // The upper bound guards the narrowing below: 256 would become 0 and vent bin 0.
  if (refinery == nullptr || index < 0 || index > UINT8_MAX) return;
  refinery->VentBin(static_cast<uint8_t>(index));
}

void CargoPage::OnChangeStatusPanel(int32_t step) {
  // The remainder keeps the sign of the sum, so a negative one is moved up by 5: page 0 with step
  // -1 gives -1 and then 4, while page 4 with step 1 gives 0. The sum is 64-bit so that a huge
  // step cannot overflow it.
  const int64_t next = (static_cast<int64_t>(records_->statusPage) + step) % kStatusPages;
  records_->statusPage = static_cast<int32_t>(next < 0 ? next + kStatusPages : next);
  records_->statusPageTime = 0.0f;
}

void CargoPage::OnSystemFactionSelected(uint32_t high, uint32_t low) {
  // The id arrives as two 32-bit halves. The high half is widened first, since shifting a 32-bit
  // value by 32 is undefined; high 1 and low 2 give 4294967298.
  records_->selectedFaction = (static_cast<uint64_t>(high) << 32) | low;
  records_->statusPageTime = 0.0f;
}

void CargoPage::OnSystemFactionDeselected(uint32_t, uint32_t) {
  records_->selectedFaction = ~0ull;
  records_->statusPageTime = 0.0f;
}

void MissionsSidePage::OnExternalOnPanel(int32_t tab) {
  records_->externalTab = tab;
  records_->externalTabOpened = true;
}

void MissionsSidePage::OnExternalOnPopup(int32_t kind) { records_->externalPopup = kind; }

void MissionsSidePage::OnMissionSelected(int32_t kind, uint32_t high, uint32_t low) {
  const uint64_t id = (static_cast<uint64_t>(high) << 32) | low;
  records_->pendingMissionId = id;
  if (kind != 0 || records_->missionRows == nullptr || missions_ == nullptr) return;
  const MissionPanelRow* row = nullptr;
  for (const MissionPanelRow& candidate : *records_->missionRows) {
    if (candidate.id == id) {
      row = &candidate;
      break;
    }
  }
  MissionDetail detail;
  // The mission must still be listed, because the row's label becomes the popup's title.
  if (row == nullptr || !missions_->GetMissionDetail(id, &detail)) return;
  UIRef<UIValueArray> rows = UIValueArray::Create();
  if (!rows) return;
  rows->Append(UIData::MakePopupTextRow(detail.description));
  for (const auto& [label, text] : detail.rows) rows->Append(UIData::MakePopupDataRow(label, text));
  rows->Append(UIData::MakePopupButton(0, oStringA("$MISSIONUTIL_SIDEPANEL_BACK_FROM_MISSION_DATA;"), true));
  // Button 1 is the row OnExternalPopupRowSelected takes as giving the mission up, so it is left
  // out when there is no abandon text.
  if (!detail.abandonText.IsEmpty()) rows->Append(UIData::MakePopupButton(1, detail.abandonText, true));
  if (external_ != nullptr) external_->ShowPopup(UIData::MakePopup(row->label, rows, kMissionPopup));
}

void MissionsSidePage::OnExternalPopupRowSelected(int32_t row) {
  if (records_->externalTab != kMissionsTab) return;
  if (row == 1 && missions_ != nullptr) missions_->AbandonMission(records_->pendingMissionId);
  // Cleared after the call that needs the id; a second press then passes 0, not the mission
  // already given up.
  if (row == 0 || row == 1) records_->pendingMissionId = 0;
}
