// lightview: the stand-in lighting items on the recording device. A
// headless view (one flat camera) with the location's lens flare renderer
// and light cones over the stand-in item set: the flares "StandInFlare" at
// the stand-in child's beacon (4 m up) and "PointOrSpotLight" at its muzzle
// (20 m ahead), and one volume cone at the muzzle along +z. The camera
// flies past the child (from 60 m to the left to 60 m to the right, 40 m
// behind it, looking at it) for the given frames at 60 Hz. Every 0.5 s of
// frames the report gives the camera's position, each drawn flare's
// element count and the screen position of its source, the view's flare
// instances, and the cone instances of each kind.
//
// Threads: the calling thread only.
#pragma once

#include <cstdint>
#include <string>

struct LightViewOptions {
  // The built stand-in item set's root folder (it holds Win32/Items).
  std::string items;
  std::string effectsArchive;
  uint32_t frames = 600;
};

// False (with a reason) when the device or the items cannot be set up, or
// when no flare instance was built in the whole run.
bool RunLightView(const LightViewOptions& options, std::string* out, std::string* error);
