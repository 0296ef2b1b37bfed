/*
 * Turns a PlayerOptions record into an XML element tree and back. Both directions use the same two
 * tables, one for the scale words and one for the map options, so the names written are the names
 * looked up. Reading works on a record that already holds values: an option is overwritten only
 * when its element is found, and problems are collected as text while the rest is still read.
 */
#include "game/commander/player_options.h"

#include <algorithm>
#include <cstdio>

#include "src/core/xml/xml_document.h"

namespace {

// A word's position is the number held in sensorScaleType, so reordering the table changes which
// word a number stands for: 0 is Linear, 2 is Exponential.
constexpr const char* kScaleWords[] = {"Linear", "Logarithmic", "Exponential"};

// The map options that have an element (6 and 7 are neither read nor
// written).
struct MapOptionName {
  uint32_t index;
  const char* element;
};
// Each index goes into PlayerOptions::mapOptions unchecked, so it has to stay below 12, the size
// of that array.
constexpr MapOptionName kMapOptionNames[] = {
    {0, "StarNames"},         {1, "RegionNames"}, {2, "TradeRoutes"},   {3, "Constellations"},  {4, "ShowGrid"},
    {5, "NavigationMarkers"}, {8, "NebulaNames"}, {9, "RealisticView"}, {10, "ColourVisIndex"}, {11, "SizeVisIndex"},
};

// Eight decimals are always written, so 0.5 becomes "0.50000000".
oStringA FloatText(float value) { return oStringA::FromFormat("%.8f", static_cast<double>(value)); }

// When the child cannot be added, the option is left out and the caller is not told.
void AddValue(XmlElement* parent, const char* name, const oStringA& value) {
  XmlElement* child = nullptr;
  if (parent->AddChildCString(name, &child) && child != nullptr) child->AddAttribute(oStringA("Value"), value);
}

void Missing(oStringA& errors, const char* name) {
  errors.Append(oStringA::FromFormat("Failed to find element \"%s\"\r\n", name));
}

}  // namespace

const char* SensorScaleWord(uint32_t type) { return type < 3 ? kScaleWords[type] : ""; }

// The record's present value is the fallback of most lookups, so an element without a Value
// attribute leaves that option as it was.
void ReadPlayerOptions(const XmlElement* root, PlayerOptions& options, oStringA& errors) {
  if (root == nullptr) return;
  auto element = [&](const char* name) {
    const XmlElement* found = root->FindChild(name);
    if (found == nullptr) Missing(errors, name);
    return found;
  };
  if (const XmlElement* e = element("GunsightMode"))
    options.gunsightMode = e->GetAttributeString("Value", options.gunsightMode);
  if (const XmlElement* e = element("DashboardGUIBrightness")) {
    // A stored 1.7 becomes 1.0 and -0.2 becomes 0.0.
    options.dashboardBrightness = std::clamp(e->GetAttributeFloat("Value", options.dashboardBrightness), 0.0f, 1.0f);
  }
  if (const XmlElement* e = element("ReportCrimesAgainstMe")) {
    options.reportCrimesAgainstMe = e->GetAttributeBool("Value", options.reportCrimesAgainstMe);
  }
  if (const XmlElement* e = element("SensorScaleType")) {
    // Unlike the other options, a missing attribute falls back to a fixed word here: a record
    // holding 2 would be set to 1.
    const oStringA word = e->GetAttributeString("Value", oStringA("Logarithmic"));
    bool known = false;
    for (uint32_t type = 0; type < 3; ++type) {
      if (oStringA::Equals(word, oStringA(kScaleWords[type]))) {
        options.sensorScaleType = type;
        known = true;
      }
    }
    // An unknown word, such as "linear" in lower case, leaves sensorScaleType untouched and only
    // adds a line to the errors.
    if (!known) errors.Append(oStringA::FromFormat("Unrecognised sensor scale type: %s\r\n", word.Text()));
  }
  if (const XmlElement* e = element("Language")) options.language = e->GetAttributeString("Value", options.language);
  if (const XmlElement* e = element("PilotIsFemale"))
    options.pilotIsFemale = e->GetAttributeBool("Value", options.pilotIsFemale);
  if (const XmlElement* e = element("PreFlightChecksActive")) {
    options.preFlightChecksActive = e->GetAttributeBool("Value", options.preFlightChecksActive);
  }
  if (const XmlElement* e = element("DisableUiCameraLockOn")) {
    options.disableUiCameraLockOn = e->GetAttributeBool("Value", options.disableUiCameraLockOn);
  }
  for (const MapOptionName& option : kMapOptionNames) {
    if (const XmlElement* e = element(option.element)) {
      options.mapOptions[option.index] = e->GetAttributeInt("Value", options.mapOptions[option.index]);
    }
  }
  const XmlElement* flags = root->FindChild("VisibilityFlags");
  if (flags == nullptr) {
    Missing(errors, "rootFlagsElement");
  } else {
    // Entries are merged into the map: names in the document overwrite or add, and names it lacks
    // keep their earlier value.
    for (uint32_t g = 0; g < flags->Children().Count(); ++g) {
      const XmlElement* group = flags->Children().At(g);
      for (uint32_t f = 0; f < group->Children().Count(); ++f) {
        const XmlElement* flag = group->Children().At(f);
        // Element names serve as the keys, outer for the group and inner for the flag. A flag
        // element without a Value counts as on.
        options.visibilityFlags[group->GetNameField()][flag->GetNameField()] = flag->GetAttributeBool("Value", true);
      }
    }
  }
  const XmlElement* values = root->FindChild("VisibilityValues");
  if (values == nullptr) {
    Missing(errors, "rootFlagsElement");
  } else {
    for (uint32_t g = 0; g < values->Children().Count(); ++g) {
      const XmlElement* group = values->Children().At(g);
      for (uint32_t v = 0; v < group->Children().Count(); ++v) {
        const XmlElement* value = group->Children().At(v);
        // A value element without a Value attribute becomes 0, not the number held before.
        options.visibilityValues[group->GetNameField()][value->GetNameField()] =
            value->GetAttributeFloat("Value", 0.0f);
      }
    }
  }
}

void WritePlayerOptions(XmlElement* root, const PlayerOptions& options) {
  if (root == nullptr) return;
  auto flag = [](bool on) { return oStringA(on ? "1" : "0"); };
  AddValue(root, "GunsightMode", options.gunsightMode);
  AddValue(root, "DashboardGUIBrightness", FloatText(options.dashboardBrightness));
  AddValue(root, "ReportCrimesAgainstMe", flag(options.reportCrimesAgainstMe));
  AddValue(root, "SensorScaleType", oStringA(SensorScaleWord(options.sensorScaleType)));
  AddValue(root, "Language", options.language);
  AddValue(root, "PilotIsFemale", flag(options.pilotIsFemale));
  AddValue(root, "PreFlightChecksActive", flag(options.preFlightChecksActive));
  AddValue(root, "DisableUiCameraLockOn", flag(options.disableUiCameraLockOn));
  for (const MapOptionName& option : kMapOptionNames) {
    AddValue(root, option.element, oStringA::FromFormat("%d", options.mapOptions[option.index]));
  }
  XmlElement* flags = nullptr;
  // The container element is written even when the map is empty, so that reading the document back
  // does not report it missing.
  if (root->AddChildCString("VisibilityFlags", &flags) && flags != nullptr) {
    for (const auto& group : options.visibilityFlags) {
      XmlElement* groupElement = nullptr;
      // A group whose element cannot be added is skipped with its entries; later groups are still
      // written.
      if (!flags->AddChild(group.first, &groupElement) || groupElement == nullptr) continue;
      for (const auto& entry : group.second) AddValue(groupElement, entry.first.Text(), flag(entry.second));
    }
  }
  XmlElement* values = nullptr;
  if (root->AddChildCString("VisibilityValues", &values) && values != nullptr) {
    for (const auto& group : options.visibilityValues) {
      XmlElement* groupElement = nullptr;
      if (!values->AddChild(group.first, &groupElement) || groupElement == nullptr) continue;
      for (const auto& entry : group.second) AddValue(groupElement, entry.first.Text(), FloatText(entry.second));
    }
  }
}
