// What the panels will say about a system's places: the system generated
// from the stand-in galaxy, and for each body (in table order) its location
// block as a viewer close by sees it (the ten texts of the target and
// navigation panels), its station kind key and its distance key, each as
// the localisation token the panel sends and as the text the stand-in
// strings translate it to.
//
// Tool code: one run on the calling thread.
#pragma once

#include <string>

struct PanelTextsOptions {
  std::string system = "Sol";
  std::string galaxySource;   // the stand-in galaxy's source folder
  std::string generatorData;  // the stand-in generator data root
  std::string strings;        // the stand-in Strings.xml
  // The viewer's distance from each body (metres).
  double viewerDistance = 1.0e6;
};

// The report, or false with the reason in *error.
bool RunPanelTexts(const PanelTextsOptions& options, std::string* report, std::string* error);
