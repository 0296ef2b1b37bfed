#include "game/hud/hud_options_panel.h"

#include <algorithm>
#include <memory>

#include "engine/input/control_bindings.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/cargo_page.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/location.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/supercruise.h"

namespace hud_options_panel {

const char* const kLabels[HudOptionsPanel::kOptionCount] = {
    "$INT_PANEL_choose_faction_label;",
    "$INT_PANEL_option_flight_assistance;",
    "$INT_PANEL_rotational_correction;",
    "$INT_PANEL_gunsight_mode;",
    "$INT_PANEL_ship_lights;",
    "$INT_PANEL_landing_gear;",
    "$INT_PANEL_preflightChecksToggle;",
    "$INT_PANEL_option_report_crimes_detected;",
    "$INT_PANEL_option_report_crimes_against_me;",
    "$INT_PANEL_interface_dimming;",
    "$INT_PANEL_cargo_scoop;",
    "$INT_PANEL_sensor_scale_type;",
    "$INT_PANEL_turret_weapon_mode;",
    "$INT_PANEL_button_up;",
    "$INT_PANEL_distress_beacon;",
    "$INT_PANEL_self_destruct;",
};

struct TextAndNext {
  const char* text;
  int32_t next;
};

// Values 0 to 3 of the toggle-like rows.
constexpr TextAndNext kTextCruiseToggle[] = {{"$off;", 2},
                                             {"$on;", 1},
                                             {"$INT_PANEL_option_in_hold_input_mode;", 0},
                                             {"$INT_PANEL_flight_assist_cruise_mode;", 0}};
constexpr TextAndNext kTextDockedToggle[] = {{"$off;", 2},
                                             {"$on;", 1},
                                             {"$INT_PANEL_option_in_hold_input_mode;", 0},
                                             {"$INT_PANEL_option_disabled_while_docked;", 0}};
constexpr TextAndNext kTextLandingGear[] = {{"$INT_PANEL_landing_gear_retracted;", 2},
                                            {"$INT_PANEL_langing_gear_deployed;", 1}};
constexpr TextAndNext kTextOnOff[] = {{"$off;", 2}, {"$on;", 1}};
constexpr TextAndNext kTextScoop[] = {
    {"$INT_PANEL_scoop_raised;", 2}, {"$INT_PANEL_scoop_lowered;", 1}, {"$INT_PANEL_option_in_hold_input_mode;", 0}};
constexpr TextAndNext kTextGunsight[] = {{"$GunsightSystem_Traditional;", 0}, {"$GunsightSystem_Trailing;", 0}};
constexpr TextAndNext kTextSensorScale[] = {{"$INT_PANEL_sensor_scale_type_linear;", 0},
                                            {"$INT_PANEL_sensor_scale_type_logarithmic;", 0}};

template <size_t N>
oStringA Pick(const TextAndNext (&table)[N], int32_t value, int32_t* next) {
  if (value < 0 || static_cast<size_t>(value) >= N) {
    *next = 0;
    return oStringA();
  }
  *next = table[value].next;
  return oStringA(table[value].text);
}

}  // namespace hud_options_panel

// ---- FunctionsPage ----

void FunctionsPage::OnInternalOnPanel(int32_t tab) { panel_->OnTab(tab); }
void FunctionsPage::OnInternalOnPopup(int32_t popup) { panel_->OnPopup(popup); }
void FunctionsPage::OnComboOptionSelected(int32_t row) { panel_->OnCombo(row); }
void FunctionsPage::OnSliderOptionSelected(int32_t row, bool up) { panel_->OnSlider(row, up); }
void FunctionsPage::OnNullOptionSelected(int32_t row) { panel_->OnNull(row); }
void FunctionsPage::OnInternalPopupRowSelected(int32_t row) { panel_->OnPopupRow(row); }

// ---- HudOptionsPanel ----

oStringA HudOptionsPanel::ChoiceText(int32_t option, int32_t value, int32_t* next) {
  using namespace hud_options_panel;
  switch (option) {
    case kFlightAssist:
    case kRotationCorrection:
    case kButtonUp:
      return Pick(kTextCruiseToggle, value, next);
    case kLights:
    case kReportCrimesDetected:
    case kReportCrimesAgainstMe:
    case kDistressBeacon:
      return Pick(kTextDockedToggle, value, next);
    case kLandingGear:
      return Pick(kTextLandingGear, value, next);
    case kPreflightChecks:
      return Pick(kTextOnOff, value, next);
    case kCargoScoop:
      return Pick(kTextScoop, value, next);
    case kGunsight:
      return Pick(kTextGunsight, value, next);
    case kSensorScale:
      return Pick(kTextSensorScale, value, next);
    case kTurretMode:
      *next = 0;
      if (value == 2) return oStringA("$INT_PANEL_turret_weapon_mode_target;");
      if (value == 3) return oStringA("$INT_PANEL_turret_weapon_mode_at_will;");
      return oStringA("$INT_PANEL_turret_weapon_mode_forward;");
    default:
      *next = 0;
      return oStringA();
  }
}

HudOptionsPanel::Sources HudOptionsPanel::Sources::FromShip(const GameObjectHandle& ship, ICockpitUI* cockpit) {
  Sources s;
  s.mouse.cockpit = cockpit;
  if (!ship.IsSet()) return s;
  s.control = ship.GetInterface<IShipControl>();
  s.supercruise = ship.GetInterface<ISupercruise>();
  s.docking = ship.GetInterface<IShipDocking>();
  s.sensors = ship.GetInterface<ISensorContacts>();
  s.rack = ship.GetInterface<IModuleProvider>();
  s.factions = ship.GetInterface<IFactionRelations>();
  s.mouse.markers = ship.GetInterface<IIndicatorPanel>();
  s.mouse.own = ship.GetInterface<ILocation>();
  if (const GameObject* object = GameObject::FromHandle(ship)) {
    s.input = object->ProvideInterface<IInputManager>();
    s.bindings = object->ProvideInterface<IControlBindings>();
    s.options = object->ProvideInterface<IPlayerOptions>();
  }
  return s;
}

HudOptionsPanel::~HudOptionsPanel() { Unbind(); }

void HudOptionsPanel::Bind(const HudPanelProxies& proxies) {
  InternalDataPanelProxy* const internal = proxies.internal;
  if (internal_ != nullptr && internal_ != internal) internal_->Target()->DetachListener(&page_);
  if (internal != nullptr && internal_ != internal) internal->Target()->AttachListener(&page_);
  internal_ = internal;
  tab_ = 0;
  tabChanged_ = false;
  popup_ = kNoPopup;

  MouseControlDisplay::Sources mouse = sources_.mouse;
  if (sources_.input != nullptr) {
    flightAssist_ = sources_.input->GetControl("FlightAssistFinal");
    rotationCorrect_ = sources_.input->GetControl("DisableRotationCorrect");
    cargoScoop_ = sources_.input->GetControl("CargoScoopLowered");
    buttonUp_ = sources_.input->GetControl("ToggleButtonUp");
    mouse.show = sources_.input->GetControl("ShowMouseGUI");
    mouse.x = sources_.input->GetControl("MouseControlDisplayX");
    mouse.y = sources_.input->GetControl("MouseControlDisplayY");
  }
  if (sources_.sensors != nullptr && sources_.options != nullptr) {
    sources_.sensors->SetDisplayMode(static_cast<int32_t>(sources_.options->GetSensorScaleType()));
  }
  listSent_ = false;
  for (int32_t i = 0; i < kOptionCount; ++i) {
    options_[i].kind = i == kDimming ? kSlider : i == kSelfDestruct ? kButton : kChoice;
  }
  mouse_.Bind(mouse);
  bool found = false;
  const int32_t mode = FirstTurretMode(&found);
  if (found) SetTurretModes(mode);
}

void HudOptionsPanel::Unbind() {
  mouse_.Unbind();
  if (internal_ != nullptr) internal_->Target()->DetachListener(&page_);
  internal_ = nullptr;
  flightAssist_ = InputControlRef();
  rotationCorrect_ = InputControlRef();
  cargoScoop_ = InputControlRef();
  buttonUp_ = InputControlRef();
}

bool HudOptionsPanel::ToggleBound(const char* action) const {
  ButtonBinding binding;
  return sources_.bindings != nullptr && sources_.bindings->FindButton(action, &binding) && binding.toggleOn;
}

void HudOptionsPanel::InvertToggle(const char* action) {
  if (sources_.bindings == nullptr) return;
  sources_.bindings->SetToggleState(action, !sources_.bindings->GetToggleState(action));
}

bool HudOptionsPanel::Supercruising() const {
  return sources_.supercruise != nullptr && sources_.supercruise->IsSupercruising();
}

bool HudOptionsPanel::Docked() const { return HudShipDocked(sources_.docking); }

int32_t HudOptionsPanel::FirstTurretMode(bool* found) const {
  *found = false;
  const IModuleProvider* rack = sources_.rack;
  for (uint32_t i = 0; rack != nullptr && i < rack->SlotCount(); ++i) {
    const GameObjectHandle module = rack->ModuleInSlot(i);
    const IHardpoint* hardpoint = module.IsLive() ? module.GetInterfacePlain<IHardpoint>() : nullptr;
    if (hardpoint != nullptr && hardpoint->IsTurreted()) {
      *found = true;
      return hardpoint->GetTurretMode();
    }
  }
  return 0;
}

void HudOptionsPanel::SetTurretModes(int32_t mode) {
  const IModuleProvider* rack = sources_.rack;
  for (uint32_t i = 0; rack != nullptr && i < rack->SlotCount(); ++i) {
    const GameObjectHandle module = rack->ModuleInSlot(i);
    IHardpoint* hardpoint = module.IsLive() ? module.GetInterfacePlain<IHardpoint>() : nullptr;
    if (hardpoint != nullptr && hardpoint->IsTurreted()) hardpoint->SetTurretMode(mode);
  }
}

bool HudOptionsPanel::ReadChoice(int32_t option, int32_t* value) const {
  const IShipControl* control = sources_.control;
  const IPlayerOptions* options = sources_.options;
  switch (option) {
    case kFlightAssist:
    case kRotationCorrection: {
      const InputControlRef& input = option == kFlightAssist ? flightAssist_ : rotationCorrect_;
      if (Supercruising()) {
        *value = 3;
      } else if (ToggleBound(option == kFlightAssist ? "ToggleFlightAssist" : "DisableRotationCorrectToggle")) {
        *value = (!input || input->value == 0.0f) ? 1 : 0;
      } else {
        *value = 2;
      }
      return true;
    }
    case kButtonUp:
      if (Supercruising()) {
        *value = 3;
      } else if (ToggleBound("ToggleButtonUpInput")) {
        *value = (buttonUp_ && buttonUp_->value != 0.0f) ? 1 : 0;
      } else {
        *value = 2;
      }
      return true;
    case kCargoScoop:
      if (!ToggleBound("ToggleCargoScoop")) {
        *value = 2;
      } else {
        *value = control != nullptr && control->cargoScoopLowered ? 1 : 0;
      }
      return true;
    case kGunsight:
      *value = options != nullptr && options->GetGunsightMode() == oStringA(kTrailingGunsights) ? 1 : 0;
      return true;
    case kLights:
      *value = control != nullptr && control->headlightsOn ? 1 : 0;
      return true;
    case kLandingGear:
      *value = control != nullptr && control->landingGearDown ? 1 : 0;
      return true;
    case kPreflightChecks:
      *value = options != nullptr && options->GetPreFlightChecksActive() ? 1 : 0;
      return true;
    case kReportCrimesAgainstMe:
      *value = options != nullptr && options->GetReportCrimesAgainstMe() ? 1 : 0;
      return true;
    case kSensorScale:
      *value = options != nullptr ? static_cast<int32_t>(options->GetSensorScaleType()) : 0;
      return true;
    case kTurretMode: {
      bool found = false;
      const int32_t mode = FirstTurretMode(&found);
      if (found) *value = mode;
      return found;
    }
    default:
      *value = 0;
      return true;
  }
}

float HudOptionsPanel::ReadDimming() const {
  return sources_.options != nullptr ? sources_.options->GetDashboardBrightness() : 0.0f;
}

oStringA HudOptionsPanel::FactionText() const {
  if (sources_.factions != nullptr && sources_.factions->GetFactionChoiceCount() != 0) {
    return oStringA("$INT_PANEL_choose_faction;");
  }
  if (sources_.factions == nullptr || !sources_.factions->HasFaction()) return oStringA("$faction_UNDEFINED;");
  oStringA name;
  return sources_.factions->GetFactionName(&name) ? name : oStringA("$faction_none;");
}

UIValueRef HudOptionsPanel::BuildRow(int32_t position) const {
  const int32_t option = kShown[position];
  const oStringA label(hud_options_panel::kLabels[option]);
  const OptionState& state = options_[option];
  if (state.kind == kButton) {
    UIRef<UIDataObject> row = UIDataObject3::Create();
    if (!row) return UIValueRef();
    row->SetIntField(0, "id", position);
    row->SetIntField(1, "type", kButton);
    row->SetValue(2, "label", UIValue::MakeString(label));
    return row;
  }
  if (state.kind == kSlider) {
    UIRef<UIDataObject> row = UIDataObject4::Create();
    if (!row) return UIValueRef();
    row->SetIntField(0, "id", position);
    row->SetIntField(1, "type", kSlider);
    row->SetValue(2, "label", UIValue::MakeString(label));
    row->SetFloatField(3, "curValue", state.slider);
    return row;
  }
  int32_t next = 0;
  const oStringA text = option == kFaction ? FactionText() : ChoiceText(option, state.value, &next);
  return UIData::MakeOptionValue(position, label, text, next);
}

void HudOptionsPanel::Tick(float) { mouse_.Tick(); }

void HudOptionsPanel::Update(float) {
  if (tab_ == kFunctionsTab && internal_ != nullptr) {
    int32_t selection[2] = {-1, -1};
    if (sources_.factions != nullptr) sources_.factions->GetFactionSelection(&selection[0], &selection[1]);
    if (!listSent_) {
      UIRef<UIValueArray> rows = UIValueArray::Create(kShownCount);
      for (int32_t position = 0; position < kShownCount; ++position) {
        OptionState& state = options_[kShown[position]];
        if (state.kind == kChoice) ReadChoice(kShown[position], &state.value);
        if (state.kind == kSlider) state.slider = ReadDimming();
        if (rows) rows->Append(BuildRow(position));
      }
      internal_->SetOptionsList(rows);
      listSent_ = true;
    } else {
      for (int32_t position = 0; position < kShownCount; ++position) {
        const int32_t option = kShown[position];
        OptionState& state = options_[option];
        bool changed = false;
        if (state.kind == kChoice) {
          int32_t value = state.value;
          ReadChoice(option, &value);
          changed = value != state.value;
          state.value = value;
          if (option == kFaction) {
            changed = factionSelection_[0] == -1 || selection[0] != factionSelection_[0] ||
                      selection[1] != factionSelection_[1];
          }
        } else if (state.kind == kSlider) {
          const float slider = ReadDimming();
          changed = !(slider == state.slider);
          state.slider = slider;
        }
        if (changed) internal_->UpdateOptionsList(BuildRow(position));
      }
    }
    factionSelection_[0] = selection[0];
    factionSelection_[1] = selection[1];
  }
  if (popup_ == kFactionPopup && internal_ != nullptr) {
    const uint32_t candidates = sources_.factions != nullptr ? sources_.factions->GetFactionChoiceCount() : 0;
    if (candidates != factionCandidates_) internal_->HidePopup();
  }
  tabChanged_ = false;
}

void HudOptionsPanel::OnTab(int32_t tab) {
  tab_ = tab;
  tabChanged_ = true;
}

void HudOptionsPanel::ShowFactionPopup() {
  const uint32_t count = sources_.factions != nullptr ? sources_.factions->GetFactionChoiceCount() : 0;
  if (count == 0) return;
  UIRef<UIValueArray> rows = UIValueArray::Create(count);
  for (uint32_t i = 0; rows && i < count; ++i) {
    rows->Append(UIData::MakePopupButton(static_cast<int32_t>(i), sources_.factions->GetFactionChoiceName(i), false));
  }
  factionCandidates_ = count;
  if (internal_ != nullptr) {
    internal_->ShowPopup(UIData::MakePopup(oStringA("$INT_PANEL_choose_faction;"), rows, kFactionPopup));
  }
}

void HudOptionsPanel::OnCombo(int32_t row) {
  if (row < 0 || row >= kShownCount) return;
  IShipControl* control = sources_.control;
  IPlayerOptions* options = sources_.options;
  switch (kShown[row]) {
    case kFaction:
      ShowFactionPopup();
      break;
    case kFlightAssist:
      if (!Supercruising()) InvertToggle("ToggleFlightAssist");
      break;
    case kRotationCorrection:
      if (!Supercruising()) InvertToggle("DisableRotationCorrectToggle");
      break;
    case kCargoScoop:
      InvertToggle("ToggleCargoScoop");
      break;
    case kButtonUp:
      InvertToggle("ToggleButtonUpInput");
      break;
    case kGunsight:
      if (options != nullptr) {
        const bool trailing = options->GetGunsightMode() == oStringA(kTrailingGunsights);
        options->SetGunsightMode(oStringA(trailing ? kTraditionalGunsights : kTrailingGunsights));
      }
      break;
    case kLights:
      if (control != nullptr) control->headlightsOn = !control->headlightsOn;
      break;
    case kLandingGear:
      if (control != nullptr) control->landingGearDown = !control->landingGearDown;
      break;
    case kPreflightChecks:
      if (options != nullptr) options->SetPreFlightChecksActive(!options->GetPreFlightChecksActive());
      break;
    case kReportCrimesAgainstMe:
      if (options != nullptr) options->SetReportCrimesAgainstMe(!options->GetReportCrimesAgainstMe());
      break;
    case kSensorScale:
      if (options != nullptr) {
        const uint32_t type = options->GetSensorScaleType() == IPlayerOptions::kLogarithmic
                                  ? IPlayerOptions::kLinear
                                  : IPlayerOptions::kLogarithmic;
        if (sources_.sensors != nullptr) sources_.sensors->SetDisplayMode(static_cast<int32_t>(type));
        options->SetSensorScaleType(type);
      }
      break;
    case kTurretMode: {
      bool found = false;
      const int32_t current = FirstTurretMode(&found);
      const int32_t mode = found ? current : options_[kTurretMode].value;
      SetTurretModes(mode == 2 ? 3 : mode == 3 ? 0 : 2);
      break;
    }
    default:
      break;
  }
}

void HudOptionsPanel::OnSlider(int32_t row, bool up) {
  if (row < 0 || row >= kShownCount || kShown[row] != kDimming || sources_.options == nullptr) return;
  const float current = sources_.options->GetDashboardBrightness();
  sources_.options->SetDashboardBrightness(std::clamp(current + (up ? kDimmingStep : -kDimmingStep), 0.0f, 1.0f));
}

void HudOptionsPanel::OnNull(int32_t row) {
  if (row < 0 || row >= kShownCount || kShown[row] != kSelfDestruct || Docked()) return;
  UIRef<UIValueArray> rows = UIValueArray::Create(2);
  if (!rows) return;
  rows->Append(UIData::MakePopupButton(0, oStringA("$INT_PANEL_self_destruct_cancel;"), false));
  rows->Append(UIData::MakePopupButton(1, oStringA("$INT_PANEL_self_destruct_confirm;"), false));
  if (internal_ != nullptr) {
    internal_->ShowPopup(
        UIData::MakePopup(oStringA("$INT_PANEL_self_destruct_popup_title;"), rows, kSelfDestructPopup));
  }
}

void HudOptionsPanel::OnPopupRow(int32_t row) {
  if (popup_ == kFactionPopup) {
    if (sources_.factions != nullptr && row >= 0 &&
        static_cast<uint32_t>(row) < sources_.factions->GetFactionChoiceCount()) {
      sources_.factions->ChooseFaction(static_cast<uint32_t>(row));
    }
  } else if (popup_ == kSelfDestructPopup) {
    if (row != 0 && sources_.control != nullptr) sources_.control->selfDestructRequest = true;
  }
}
