// PlayerOptions: the player's options of one preset, and their preset
// document (root "Root", one element per option with a "Value" attribute,
// then "VisibilityFlags" and "VisibilityValues" with one child per group
// and one grandchild per flag or value).
//
// ReadPlayerOptions keeps every option the document lacks and appends one
// line per problem to the error text: "Failed to find element \"<name>\"\r\n"
// for a missing option, "Failed to find element \"rootFlagsElement\"\r\n" for
// a missing visibility element, "Unrecognised sensor scale type: <text>\r\n"
// for a scale word other than "Linear", "Logarithmic" and "Exponential"
// (case-sensitive). The brightness is clamped to 0..1. It always succeeds.
//
// Bad input: preset files are outside data; values that do not parse keep
// the option's value as the XML layer's readers do. Pure functions.
#pragma once

#include <cstdint>
#include <map>

#include "src/core/text/string.h"

class XmlElement;

struct PlayerOptions {
  oStringA gunsightMode{"Bindings_TraditionalGunsights"};
  float dashboardBrightness = 0.5f;
  bool reportCrimesAgainstMe = true;
  uint32_t sensorScaleType = 1;  // Logarithmic
  oStringA language{"English"};
  bool pilotIsFemale = false;
  bool preFlightChecksActive = false;
  bool disableUiCameraLockOn = false;
  int32_t mapOptions[12] = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 2, 0};
  std::map<oStringA, std::map<oStringA, bool>> visibilityFlags;
  std::map<oStringA, std::map<oStringA, float>> visibilityValues;
};

// The word of a sensor scale type ("" for an unknown one).
const char* SensorScaleWord(uint32_t type);

void ReadPlayerOptions(const XmlElement* root, PlayerOptions& options, oStringA& errors);
void WritePlayerOptions(XmlElement* root, const PlayerOptions& options);
