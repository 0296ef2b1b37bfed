// lightview: the stand-in location's lighting on the recording device. The
// base pack's "StandInSpaceLocation" (its location lighting, shadow slots,
// lens flares, light cones, fog volumes and stand-in star; components
// without a factory here are skipped) with "StandInChild" under it on its
// kinematic rig (from the item set's shared data, "StandInRigs"), whose
// lights machine runs the blinking beacon light, the
// turning spot light with its volume cone and flare, and the fog sphere.
// The rendering service is headless to the game (the recording device and
// the render manager, one directional and one spot shadow); the main view
// is one flat camera that flies past the child (from 60 m to the left to
// 60 m to the right, 40 m behind it, looking at it) for the given frames at
// 60 Hz. A box of environment map instance around the child stands in for
// the location's envmap instances.
//
// Every 0.5 s of frames the report gives the camera, the star ranking,
// "gStarLuminance", the sun direction and the background brightness pair,
// the view's culled point, spot and beam records, the shadow slots (the
// directional slot's range fraction and velocity, the spot slots' fades),
// the lights' intensities, the cone instances, the flare instances (screen
// positions and element counts), the fog volumes (inside or out, batch
// key) and the environment map node of sample points; then the location's
// lighting line.
//
// Threads: the calling thread only.
#pragma once

#include <cstdint>
#include <string>

struct LightViewOptions {
  // The stand-in base pack (StandInBase.ovl).
  std::string basePack;
  // The built stand-in item set's root folder (it holds Win32/Items).
  std::string items;
  std::string effectsArchive;
  uint32_t frames = 600;
};

// False (with a reason) when the device, the items or the objects cannot be
// set up, or when no flare instance was built in the whole run.
bool RunLightView(const LightViewOptions& options, std::string* out, std::string* error);
