// The typed callers of the cockpit panel movies. Each panel movie has its
// own proxy class, told apart by its type id, with one operation per
// script method that the panels call with built values; a binding hands
// out a panel's proxy only once its movie offers every name of the
// panel's method list (UIInterfaceRef::GetProxy), and then the same one
// every time. The values are the caller's: a call holds one reference to
// each while it is made.
//
// The panel code tests a proxy for null (the movie is not ready) and
// skips the call. Game thread.
#pragma once

#include <cstdint>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_value.h"

// The type id and method list of one panel movie's proxy class.
template <const char* const* kMethods>
class HudPanelProxy : public UIMovieProxy {
 public:
  using UIMovieProxy::UIMovieProxy;
  static uint32_t TypeId() {
    static const uint32_t id = NextTypeId();
    return id;
  }
  static const char* const* Methods() { return kMethods; }
};

// "InfoPanel": the alert lamps and the message list.
class InfoPanelProxy final : public HudPanelProxy<UIMethodLists::kInfoPanel> {
 public:
  using HudPanelProxy::HudPanelProxy;
  static constexpr const char* kPanelName = "InfoPanel";
  // {"priority" Int, "message" String, "shortMessage" String}.
  bool AddMessage(const UIValueRef& message) { return Invoke("AddMessage", message); }
  // Int, Float, String (0, 0 and "" clear it).
  bool SetCentralWarning(const UIValueRef& kind, const UIValueRef& value, const UIValueRef& text) {
    return Invoke3("SetCentralWarning", kind, value, text);
  }
  bool SetGForceAlert(const UIValueRef& state) { return Invoke("SetGForceAlert", state); }
  bool SetLifeSupportAlarm(const UIValueRef& state) { return Invoke("SetLifeSupportAlarm", state); }
};

// "ServicesPanel": the docked station's buttons, clock and place.
class ServicesPanelProxy final : public HudPanelProxy<UIMethodLists::kServicesPanel> {
 public:
  using HudPanelProxy::HudPanelProxy;
  static constexpr const char* kPanelName = "ServicesPanel";
  bool SetButtons(const UIValueRef& buttons) { return Invoke("SetButtons", buttons); }
  bool SetDate(const UIValueRef& date) { return Invoke("SetDate", date); }
  bool SetLocation(const UIValueRef& a, const UIValueRef& b, const UIValueRef& c) {
    return Invoke3("SetLocation", a, b, c);
  }
};

// "GaugePanel": the gauges, the compass and the target's place.
class GaugePanelProxy final : public HudPanelProxy<UIMethodLists::kGaugePanel> {
 public:
  using HudPanelProxy::HudPanelProxy;
  static constexpr const char* kPanelName = "GaugePanel";
  // {"x", "y", "z"}, Bool, Bool.
  bool SetCompassData(const UIValueRef& direction, const UIValueRef& a, const UIValueRef& b) {
    return Invoke3("SetCompassData", direction, a, b);
  }
  // Numbers in pairs, Float.
  bool SetDamage(const UIValueRef& pairs, const UIValueRef& hull) { return Invoke2("SetDamage", pairs, hull); }
  bool SetDeployables(const UIValueRef& a, const UIValueRef& b) { return Invoke2("SetDeployables", a, b); }
  // Bool, String, Int.
  bool SetDockingInfoText(const UIValueRef& shown, const UIValueRef& text, const UIValueRef& value) {
    return Invoke3("SetDockingInfoText", shown, text, value);
  }
  bool SetDockingMode(const UIValueRef& mode) { return Invoke("SetDockingMode", mode); }
  bool SetFSDCooldown(const UIValueRef& cooling, const UIValueRef& proportion) {
    return Invoke2("SetFSDCooldown", cooling, proportion);
  }
  bool SetHeat(const UIValueRef& a, const UIValueRef& b) { return Invoke2("SetHeat", a, b); }
  // Five numbers and the usage text.
  bool SetFuelLevels(const UIValueRef& a, const UIValueRef& b, const UIValueRef& c, const UIValueRef& d,
                     const UIValueRef& jumpCost, const UIValueRef& usage);
  bool SetMassLock(const UIValueRef& locked) { return Invoke("SetMassLock", locked); }
  bool SetLocalLegalStatus(const UIValueRef& wanted) { return Invoke("SetLocalLegalStatus", wanted); }
  // The power input indications, without arguments.
  bool IndicateEnginePowerInput() { return InvokeBare("IndicateEnginePowerInput"); }
  bool IndicateResetPowerInput() { return InvokeBare("IndicateResetPowerInput"); }
  bool IndicateSystemPowerInput() { return InvokeBare("IndicateSystemPowerInput"); }
  bool IndicateWeaponPowerInput() { return InvokeBare("IndicateWeaponPowerInput"); }
  bool SetPowerAssignment(const UIValueRef& a, const UIValueRef& b, const UIValueRef& c) {
    return Invoke3("SetPowerAssignment", a, b, c);
  }
  bool SetPowerAssignmentVisible(const UIValueRef& a, const UIValueRef& b, const UIValueRef& c) {
    return Invoke3("SetPowerAssignmentVisible", a, b, c);
  }
  bool SetPowerLevels(const UIValueRef& a, const UIValueRef& b, const UIValueRef& c) {
    return Invoke3("SetPowerLevels", a, b, c);
  }
  // Float, Float, Bool.
  bool SetSignature(const UIValueRef& a, const UIValueRef& b, const UIValueRef& c) {
    return Invoke3("SetSignature", a, b, c);
  }
  bool SetTarget(const UIValueRef& target) { return Invoke("SetTarget", target); }
  bool SetTargetDamage(const UIValueRef& pairs, const UIValueRef& hull) {
    return Invoke2("SetTargetDamage", pairs, hull);
  }
  bool SetTargetLocation(const UIValueRef& location) { return Invoke("SetTargetLocation", location); }
  bool SetLocationInfo(const UIValueRef& location) { return Invoke("SetLocationInfo", location); }
  // {"id", "name"}.
  bool SetTargetedSystem(const UIValueRef& module) { return Invoke("SetTargetedSystem", module); }
  bool SetTargetedSystemDamage(const UIValueRef& health) { return Invoke("SetTargetedSystemDamage", health); }
  bool ClearTargetedSystem();
  bool ClearTarget();
  bool SetCompassVisible(const UIValueRef& visible) { return Invoke("SetCompassVisible", visible); }
  bool SetThrottle(const UIValueRef& throttle) { return Invoke("SetThrottle", throttle); }
  bool ClearCruiseInfo();
  bool HighlightCompass();
  // {"pos" {"x", "y"}, "distance", "validSpeed", "type"}.
  bool SetScoopData(const UIValueRef& data) { return Invoke("SetScoopData", data); }
  bool ClearScoopData();
  bool HideCargoScoopMessage();
  // String, Bool, Float.
  bool ShowCargoScoopMessage(const UIValueRef& text, const UIValueRef& flag, const UIValueRef& value) {
    return Invoke3("ShowCargoScoopMessage", text, flag, value);
  }

 private:
  // Interns the method's name and invokes it with no arguments.
  bool InvokeBare(const char* method);
};

// "FuelScoopGauge".
class FuelScoopGaugeProxy final : public HudPanelProxy<UIMethodLists::kFuelScoopGauge> {
 public:
  using HudPanelProxy::HudPanelProxy;
  static constexpr const char* kPanelName = "FuelScoopGauge";
  bool SetFuelLevel(const UIValueRef& a, const UIValueRef& b) { return Invoke2("SetFuelLevel", a, b); }
  bool SetHeat(const UIValueRef& heat) { return Invoke("SetHeat", heat); }
  bool SetScoopingEfficiency(const UIValueRef& a, const UIValueRef& b) {
    return Invoke2("SetScoopingEfficiency", a, b);
  }
};

// "ExternalDataPanel": contacts, target, destinations and popups.
class ExternalDataPanelProxy final : public HudPanelProxy<UIMethodLists::kExternalDataPanel> {
 public:
  using HudPanelProxy::HudPanelProxy;
  static constexpr const char* kPanelName = "ExternalDataPanel";
  bool SetJumpingInfo(const UIValueRef& info) { return Invoke("SetJumpingInfo", info); }
  bool SetDestinationData(const UIValueRef& data) { return Invoke("SetDestinationData", data); }
  bool SetMissionList(const UIValueRef& list) { return Invoke("SetMissionList", list); }
  bool SetContactList(const UIValueRef& contacts) { return Invoke("SetContactList", contacts); }
  // {"hull", "shields"}, or an empty value.
  bool SetContactDetails(const UIValueRef& details) { return Invoke("SetContactDetails", details); }
  // {"id", "name"}.
  bool SetTargetModule(const UIValueRef& module) { return Invoke("SetTargetModule", module); }
  bool SetTargetModuleList(const UIValueRef& modules) { return Invoke("SetTargetModuleList", modules); }
  bool ClearTargetModule();
  bool HideJumpingPanel();
  bool ClearTarget();
  bool HidePopup();
  // {"state", "list"}.
  bool SetTargetCargoList(const UIValueRef& cargo) { return Invoke("SetTargetCargoList", cargo); }
  bool SetTarget(const UIValueRef& target) { return Invoke("SetTarget", target); }
  bool ShowPopup(const UIValueRef& popup) { return Invoke("ShowPopup", popup); }
};

// "InternalDataPanel": the ship's own pages.
class InternalDataPanelProxy final : public HudPanelProxy<UIMethodLists::kInternalDataPanel> {
 public:
  using HudPanelProxy::HudPanelProxy;
  static constexpr const char* kPanelName = "InternalDataPanel";
  bool SetDetailedPlayerInfo(const UIValueRef& page) { return Invoke("SetDetailedPlayerInfo", page); }
  bool SetPlayerInfo(const UIValueRef& info) { return Invoke("SetPlayerInfo", info); }
  bool HideJumpingPanel();
  bool SetModuleList(const UIValueRef& modules, const UIValueRef& a, const UIValueRef& b) {
    return Invoke3("SetModuleList", modules, a, b);
  }
  bool SetShipInfo(const UIValueRef& info) { return Invoke("SetShipInfo", info); }
  bool SetFireGroups(const UIValueRef& rows) { return Invoke("SetFireGroups", rows); }
  bool SetActiveFireGroup(const UIValueRef& group) { return Invoke("SetActiveFireGroup", group); }
  // {"capacity", "cargo"}.
  bool SetCargoData(const UIValueRef& data) { return Invoke("SetCargoData", data); }
  // {"hopperData", "fragmentProcessed", "binData", "isOn"}.
  bool SetRefineryData(const UIValueRef& data) { return Invoke("SetRefineryData", data); }
  bool ShowPopup(const UIValueRef& popup) { return Invoke("ShowPopup", popup); }
  bool HidePopup();
  bool SetOptionsList(const UIValueRef& rows) { return Invoke("SetOptionsList", rows); }
  bool UpdateOptionsList(const UIValueRef& row) { return Invoke("UpdateOptionsList", row); }
  bool SetHeat(const UIValueRef& a, const UIValueRef& b) { return Invoke2("SetHeat", a, b); }
  bool SetHeat(const UIValueRef& heat) { return Invoke("SetHeat", heat); }
};

// "HUDRing": the weapons ring.
class HUDRingProxy final : public HudPanelProxy<UIMethodLists::kHUDRing> {
 public:
  using HudPanelProxy::HudPanelProxy;
  static constexpr const char* kPanelName = "HUDRing";
  // The group counted from 1.
  bool SetCurrentFiregroup(const UIValueRef& group, const UIValueRef& flag) {
    return Invoke2("SetCurrentFiregroup", group, flag);
  }
  // Not sent for an empty (or missing) list.
  bool UpdateWeaponAmmos(const UIValueRef& ammos) { return SendList("UpdateWeaponAmmos", ammos); }
  bool UpdateWeapons(const UIValueRef& weapons) { return SendList("UpdateWeapons", weapons); }
  bool SetWeapons(const UIValueRef& weapons) { return Invoke("SetWeapons", weapons); }

 private:
  bool SendList(const char* method, const UIValueRef& list);
};

// "CommsPanel".
class CommsPanelProxy final : public HudPanelProxy<UIMethodLists::kCommsPanel> {
 public:
  using HudPanelProxy::HudPanelProxy;
  static constexpr const char* kPanelName = "CommsPanel";
  bool ShowPopup(const UIValueRef& popup) { return Invoke("ShowPopup", popup); }
};

// The panels' proxies as the cockpit's panel provider hands them out by
// panel name; each null while its movie is not ready.
struct HudPanelProxies {
  ExternalDataPanelProxy* external = nullptr;
  InternalDataPanelProxy* internal = nullptr;
  InfoPanelProxy* info = nullptr;
  FuelScoopGaugeProxy* fuelScoop = nullptr;
  GaugePanelProxy* gauge = nullptr;
  HUDRingProxy* ring = nullptr;
  ServicesPanelProxy* services = nullptr;
  CommsPanelProxy* comms = nullptr;
};

// The binding of each panel movie by name (null: none).
class IHudPanelBindings {
 public:
  virtual UIInterfaceRef* FindPanel(const char* panelName) const = 0;

 protected:
  ~IHudPanelBindings() = default;
};

// Asks each binding for its panel's proxy.
HudPanelProxies GetHudPanelProxies(const IHudPanelBindings& bindings);

// "SetTarget" goes to both movies that show the target.
void SendTargetToPanels(GaugePanelProxy* gauge, ExternalDataPanelProxy* external, const UIValueRef& target);
