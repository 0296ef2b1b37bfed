// SystemRender: one star system of the stand-in galaxy shown through the
// in-flight scene, in process. The system is generated to level 2 with
// galaxydump's generation world (the celestial look data's planet overrides
// in front of its services), the stand-in location ("StandInSpaceLocation")
// and its anchor ("StandInAnchor") are made from the built base overlay
// over a recording rendering device, and once both are live the text
// gives per body its kind, name, render object (or "none") and phase
// bits, a planet's override, mapping choices and 52-slot parameter block,
// a star's appearance choices; then the anchor flies straight out from
// where it started and each frame-of-reference shift is printed (frame, new
// origin, the subscribers of the scene's hubs 2-5); then the objects are
// killed and the shutdown is reported.
//
// Single-threaded; the caller has started the core run-time and the
// resource arena.
#pragma once

#include <cstdint>
#include <string>

namespace systemrender {

struct SystemRenderOptions {
  // A star's name, catalogue designation or system name, or a system
  // address (decimal or 0x hexadecimal).
  std::string system = "Sol";
  // Frames the anchor flies out for.
  uint32_t frames = 60;
  // Where the viewer starts: the body id and the distance in radii of that
  // body (above its north pole); by default the first planet of the body
  // table (the star when there is none) at 3 radii.
  bool at = false;
  uint32_t atBody = 0;
  double atRadii = 3.0;
  // Metres the anchor moves per frame.
  double step = 5000.0;
  std::string galaxySource;     // the stand-in galaxy's sources
  std::string generatorData;    // the stand-in generator data folder
  std::string celestialSource;  // data/standin/celestial
  std::string baseOverlay;      // the built base overlay, without ".ovl"
  // When set: a picture of each ring's texture and mip chain into this
  // folder before the objects are made (ring_pictures.h).
  std::string ringPictures;
  // When set: the star's surface sprite pictures (star_pictures.h) of the
  // system's first star into this folder, once the approach's star texture
  // generator is live.
  std::string starPictures;
  // When set: each planet's generated surface textures (body_pictures.h)
  // into this folder, once its texture builder has bound them on the
  // approach's drawing device (the pictures need the approach).
  std::string bodyPictures;
  // The built stand-in effect archive: the approach draws its bodies on the
  // recording device through the body renderer with its shader globals
  // (empty: the approach draws nothing).
  std::string effectsArchive;
  // The built star texture generator's set (without ".ovl"), mounted with
  // the effects on the approach: its "StarTexGen" object is the scene's
  // star texture generator, whose particle sets the star pictures show
  // (the pictures need the approach).
  std::string starTexGenOverlay;
  // "saturn-ring": instead of the flight out, the viewer starts 3 km above
  // the plane of Saturn's ring half way across it and descends through
  // the plane (`step` metres a frame), the anchor being the camera of
  // "MainView"; each frame prints the ring's cells made and released, the
  // rocks, pockets, the scene octree's items, the cells holding a dust fog
  // and the location's live fog volumes; the first cell given a fog has
  // its volume described once ("fog: cell ..."); the first populated cell
  // with rocks is described once (DescribeCell) and, with `ringPictures`,
  // drawn from above into "cell_<ring body id>.png". The ring's cell models
  // come from `cellModels`. The ring is drawn each frame into the main view
  // through the tool's ring renderer (ring_flight_renderer.h), whose lines
  // follow the frame's: the cells' levels by distance, the rock batches
  // (opaque or fading, instances, level), the live dust motes, the halves'
  // sort distances and the draw order; with `modelsPack` also the main
  // view's instance set of the cell rock renderers ("rock renderers: ...").
  // "cluster": the viewer starts 3 km above the centre of a cluster (the
  // `at` body, which must be one, else the first cluster of the body table)
  // and holds still; each frame prints the cluster's cells made and
  // released, the rocks, the scene octree's items, the cells holding a
  // dust fog and the location's live fog volumes, and at the end whether
  // the scene's origin stayed where it was. Also with `cellModels`.
  // "cluster-flight": as "cluster", but the viewer flies down through the
  // cluster's centre along its parent's normal (`step` metres a frame);
  // at the end the cells made and released over the flight.
  // "approach": the viewer starts 50 AU above Earth (the first planet of
  // the body table when the system has no "Earth") and approaches it on a
  // logarithmic schedule to 400 km over its surface in `frames` frames,
  // looking at it; each frame prints the distance and the bodies drawn
  // (approach_path.h).
  // Either way a frame whose viewer is not as far from its start as it
  // moved says so ("frame n: the viewer is ... m from its start, ... m
  // expected").
  std::string path;
  std::string cellModels;  // the built ring cell model overlay, without ".ovl"
  // The built stand-in model pack (without ".ovl"): with cells, the rock
  // items' models of the same names, loaded on a recording device; the
  // first described cell then says how many of its rocks have an instance
  // ("rock models: ..."). Empty: the rocks have no models.
  std::string modelsPack;
  // The stand-in item set's root: on the flight into the ring, the item
  // database the rocks' band materials come from (their band items). The
  // band of the ring's class brings its dust. Empty: no items, no bands.
  std::string itemsRoot;
};

// Appends the text to *out; false with a message when the world cannot be
// made, the system is not found or the objects do not go live.
bool RunSystemRender(const SystemRenderOptions& options, std::string* out, std::string* error);

}  // namespace systemrender
