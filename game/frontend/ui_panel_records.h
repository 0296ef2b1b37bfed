// The rows of the map info panels, the cockpit status page, option popups,
// contact and faction lists, the map's route connections, and the
// shipyard's ship entries and statistics rows. Each builder makes exactly
// its fields in order, its constant members included, and returns one
// reference (null when the value pool has no room); arrays and objects
// handed in are held by the row.
//
// The info and status rows carry "type" first; the shipyard's statistics
// rows carry it last. The target module row is UIData::MakeTargetModuleEntry
// (engine/ui/ui_data_builders.h); the comms list's separator
// {"isSeparator", "label"} is UIData::MakeListSeparator.
//
// Threads: any thread that may make UI values.
#pragma once

#include <cstdint>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

namespace UIData {

// ---- info panels ----
// {"type" 0, "label", "headerType" Int}.
UIValueRef MakeDataHeaderRow(const oStringA& label, int32_t headerType);
// {"type" 1, "label", "detail", "isBad"}.
UIValueRef MakeInfoRow(const oStringA& label, const oStringA& detail, bool isBad);
// {"type" 2, "text"}.
UIValueRef MakeTextRow(const oStringA& text);
// {"type" 3}: also the shipyard's statistics separator.
UIValueRef MakeSeparatorRow();
// {"type" 4, "label", "headerType" Int}.
UIValueRef MakeHeaderRow(const oStringA& label, int32_t headerType);

// ---- status page ----
// {"type" 2, "label", "value", "isGood", "change" Int}.
UIValueRef MakeStatusRow(const oStringA& label, const oStringA& value, bool isGood, int32_t change);
// {"type" 3, "value"}.
UIValueRef MakeStatusValueRow(const oStringA& value);
// {"type" 7, "id" {"high", "low"}, "icon", "label", "isCurrent",
// "influence" Float, "influenceChange" Int, "status"}.
UIValueRef MakeFactionRow(uint64_t id, const oStringA& icon, const oStringA& label, bool isCurrent, float influence,
                          int32_t influenceChange, const oStringA& status);
// {"type" 8, "id", "icon", "label", "isCurrent", "influence",
// "influenceChange", "description", "status", "statusDescription",
// "pendingStates"}.
UIValueRef MakeFactionDetailRow(uint64_t id, const oStringA& icon, const oStringA& label, bool isCurrent,
                                float influence, int32_t influenceChange, const oStringA& description,
                                const oStringA& status, const oStringA& statusDescription, UIValueRef pendingStates);
// {"label", "isCritical", "change" Int}.
UIValueRef MakePendingState(const oStringA& label, bool isCritical, int32_t change);
// {"shipTexture", "staticRows"}.
UIValueRef MakeShipStatusPage(const oStringA& shipTexture, UIValueRef staticRows);

// ---- option entries ----
// The popup toggle: {"callbackID" Int, "label" text, "selectable", "type" 0,
// "initialValue" Boolean, "description" text}. (MakeToggleOptionRow is the
// options screen's, "type" 5.)
UIValueRef MakeToggleOptionEntry(int32_t callbackId, const char* label, bool selectable, bool initialValue,
                                 const char* description);
// As the toggle, with "isOffspring" before "description".
UIValueRef MakeToggleOptionChildRow(int32_t callbackId, const char* label, bool selectable, bool initialValue,
                                    bool isOffspring, const char* description);
// {"callbackID", "label" text, "selectable", "type" 1, "initialValue"
// Float, "description" text}.
UIValueRef MakeSliderOptionRow(int32_t callbackId, const char* label, bool selectable, float initialValue,
                               const char* description);
// {"id" Int, "type" 1, "label", "curValue" Float}.
UIValueRef MakeSliderOptionValue(int32_t id, const oStringA& label, float curValue);
// {"uid" Int, "label", "selected"}.
UIValueRef MakeSelectableItem(int32_t uid, const oStringA& label, bool selected);

// ---- contacts and map data ----
// {"uid" UInt, "relationship" Int, "distance", "surgeDetected",
// "hyperspacing", "pilotName", "rankIndex" Int}.
UIValueRef MakeContactListRow(uint32_t uid, int32_t relationship, const oStringA& distance, bool surgeDetected,
                              bool hyperspacing, const oStringA& pilotName, int32_t rankIndex);
// {"uid" UInt, "relationship" Int}.
UIValueRef MakeContactRelationship(uint32_t uid, int32_t relationship);
// {"mode" Int, "maxCargo", "currentCargo" Float, "connectionKey1",
// "connectionKey2"}.
UIValueRef MakeConnectionsData(int32_t mode, float maxCargo, float currentCargo, UIValueRef key1, UIValueRef key2);

// ---- shipyard and outfitting statistics ----
struct ShipyardShip {
  int32_t id = 0;
  bool affordable = false;
  oStringA shipModelName;
  oStringA manufacturerName;
  oStringA manufacturerIcon;
  oStringA description;
  oStringA shipIcon;
  float shipIconScale = 1.0f;
  oStringA cost;
  UIValueRef stats;
  int32_t category = 0;
  oStringA location;
  oStringA distance;
  oStringA rankRequired;
  oStringA factionIcon;
};
// The fifteen members of a ship on sale, empty strings included.
UIValueRef MakeShipyardShip(const ShipyardShip& ship);
// {"label", "textValue", "compareState" Int, "type" 0}.
UIValueRef MakeStatTextRow(const oStringA& label, const oStringA& textValue, int32_t compareState);
// {"label", "sliderValue" Float, "compareState" Int, "type" 1}.
UIValueRef MakeStatSliderRow(const oStringA& label, float sliderValue, int32_t compareState);
// {"label" text ("$Shipyard_Module_Stats_Header;" for the first line of a
// group, else empty), "moduleName", "moduleContents", "type" 2}.
UIValueRef MakeStatModuleRow(bool isHeader, const oStringA& moduleName, const oStringA& moduleContents);

}  // namespace UIData
