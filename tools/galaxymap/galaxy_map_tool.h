// The galaxy map tool: the map renderer over the stand-in galaxy on the
// recording device. It builds the renderer with its octree around a named
// system, holds the map camera still above that system and runs frames (the
// frame hub: the octree's sector jobs and the renderer's frame pass, then
// the renderer's drawing of the view: its star field, grid, the Milky Way's
// two layer sets and its name labels) until the
// octree is complete, the stars have faded in and the layers are drawn, or
// for a given number of frames. Each frame prints one line of what was
// drawn; the end prints the Milky Way's point counts, the star labels
// (with their names), the grid's labels and the region names (the
// catalogue's named stars in view within the label distances of the
// camera). Draw records (every sprite, label, grid line and Milky Way
// point of the last frame) go to a file when asked.
//
// The Milky Way's layers come from a skybox map queue over the stand-in
// galaxy's density model, its jobs on the tool's workers; with no graphics
// entry it is asked for the four levels around the focus with its step
// bases kept.
//
// With a route destination the tool then plots a route from the focus as
// the map's route plotter does: its search (one expansion and up to 100
// evaluations a frame over its own octree, radius min(150, 1.7543 x the
// camera distance)) with a stand-in drive of the given jump range and a
// full tank (every accessible star may be used, a jump costs its length),
// one line a frame with the settled count, until the destination is
// settled or nothing is left open. It prints the route, origin first, with
// each leg's length, and the map's route lines: the plotted route (kind 2)
// and the settled search tree (kind 0) without the route's legs.
//
// The renderer takes its settings record from the base overlay's
// "GalaxyMap" prototype and its package "GalaxyMapResources" from the
// stand-in item set (start check 2 waits for the package's data unit). It
// is given an unstarted skybox map (only its presence is checked) and the
// device without a fragment renderer, so its render object sets are not
// made. The stars are styled by the map panels' filters as they open (no
// filter chosen), their settings and ramps read from the same prototype.
// The run stops when any of these cannot be read.
//
// With a picture file the view's last star sprites are drawn on the
// recording device's back buffer through the map's stand-in star effect
// and its sprite kernels (map_sprite_pass.h), written as a PNG and summed
// up in one line (sprites drawn by list, pixels lit); then the five
// brightest labelled stars are named with the pixel each projects to.
//
// Command line: galaxymap --focus <name> [--size WxH] [--frames N]
//               [--distance LY] [--records <file>] [--route <name>]
//               [--jump LY] [--png <file>]
//        galaxymap --sky --focus <name> [--size WxH] [--distance LY]
//                  [--png <file>]
//                                    (the in-flight sky from that system:
//                                     the skybox map over the stand-in
//                                     galaxy with the galaxy service's
//                                     stand-in settings tables, gathered
//                                     frame by frame until complete, then
//                                     drawn as the client draws it in
//                                     flight: the skybox galaxy renderer's
//                                     two layers over it, filled by its
//                                     star pass and submitted to the view
//                                     (sky_layer_picture.h), the camera at
//                                     the focus looking toward the
//                                     brightest named object; with a
//                                     picture the submitted layer items
//                                     drawn through the package's stand-in
//                                     effects and the "sky_layer" kernels;
//                                     the distance the visibility distance
//                                     of its cell)
//        galaxymap --system <name> [--png <file>]
//                                    (the system map of that system opened
//                                     in the client with both stand-in
//                                     servers: its readiness, tree, panels
//                                     and picture, system_map_client.h)
//        galaxymap --orrery          (the orrery of Sol)
//        galaxymap --ui [--script <file>] [--route <name>] [--png <file>]
//                                    (the galaxy map opened in the client
//                                     through the root's launcher, the
//                                     panels played a script or found,
//                                     selected and plotted to the route's
//                                     system, and its picture once done,
//                                     galaxy_map_ui_client.h)
//        galaxymap --ui --trade <name> [--png <file>]
//                                    (the galaxy map opened in the client,
//                                     that system's trade data bought from
//                                     its popup and their ribbons drawn,
//                                     trade_route_ui_client.h)
//
// Single-threaded apart from the octree's job workers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/renderer/frustum_planes.h"
#include "src/core/maths/matrix.h"

namespace galaxy_map_tool {

struct Options {
  std::string focus = "Sol";
  uint32_t width = 1280, height = 720;
  uint32_t frames = 0;     // 0: until the octree is complete and faded in
  float distance = 40.0f;  // light years from the eye to the focus
  float pitch = 0.5f;      // radians above the galactic plane
  std::string records;     // empty: none written
  std::string route;       // empty: no route plotted
  float jump = 15.0f;      // the stand-in drive's jump range, light years
  std::string system;      // non-empty: the system map of that system instead
  std::string png;         // the system map's, the galaxy map's or the trade routes' picture
  bool orrery = false;     // the orrery of Sol instead
  bool ui = false;         // the map opened in the client instead
  std::string script;      // with ui: the panels' script
  std::string trade;       // with ui: the system whose trade data are bought
  bool sky = false;        // the in-flight sky from the focus instead
};

// The most frames a run takes before it gives up on completing.
inline constexpr uint32_t kFrameLimit = 2000;
// The most frames a route search takes before the tool gives up on it.
inline constexpr uint32_t kRouteFrameLimit = 200000;
// The frame time of a run (60 frames a second).
inline constexpr float kFrameTime = 1.0f / 60.0f;
// The camera's vertical field of view (radians) and clip distances (LY).
inline constexpr float kFieldOfView = 1.0471976f;
inline constexpr float kNearClip = 0.01f;
inline constexpr float kFarClip = 100000.0f;

// False with a message for an unknown option, a missing or malformed
// value, a size or frame count outside its range, or a distance that is not
// a finite positive number.
bool ParseArguments(int argc, const char* const* argv, Options* out, std::string* error);
// "WIDTHxHEIGHT", each 1 to 8192.
bool ParseSize(const char* text, uint32_t* width, uint32_t* height);

// The culling volume of a camera (rows right, up, forward, eye) with a
// vertical field of view, an aspect ratio (width / height) and clip
// distances: near, far and four side planes, normals pointing out and of
// unit length.
FrustumPlanes ViewPlanes(const oMatrix44& camera, float fieldOfView, float aspect, float nearClip, float farClip);

// Runs the tool; lines to `out`, failures to `err`. 0 on success, 1 when
// the map or its panels' filters could not be built, the focus or the route's destination is not
// a known system, or no route reaches the destination.
int Run(const Options& options, FILE* out, FILE* err);

}  // namespace galaxy_map_tool
