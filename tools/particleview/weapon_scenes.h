// particleview's weapon scenes: the trails, weapon visuals, damage decals
// and VFX activities played for a number of frames of 1/60 s, with a line
// per frame of what their recorded draws hold.
//   trail   an emitter on a helix (radius 5, one turn in 2 s, rising 2
//           units a second) leaves a cloud trail, drawn through the trail
//           renderer: points, segments, the level divisor reached by the
//           camera's distance, whether the rebuild was skipped, and the
//           quad and strip vertices written; and a poly trail beside it
//           (points, ribbon vertices and indices);
//   weapon  a weapon at the origin fires 20 projectiles, one every 3
//           frames, at a target 200 units down +z, and a beam at the same
//           target: per frame the projectiles drawn, the first one's head
//           and tail, the beam's width, colour and light range;
//   decal   hits on a target every 10 frames and a beam sweeping across
//           it: rings in use, single decals, trail points and segments;
//   vfx     a muzzle effect's point light (0.5 s), lens flare and
//           continuous particles started in frame 1: each appears one
//           hand-over after the start and the light goes half a second
//           later.
//
// With a picture path the trail and decal scenes also plot their last
// frame's geometry, read back from the vertex bytes of their draws, seen
// from above (x across, z up the picture, fitted to what was drawn) on a
// black 256 x 256 picture: the cloud trail's quad vertices in orange and
// its strip vertices in cyan; the single decals' centres in red and the
// decal trail's segment corners in green. The other scenes have no
// picture.
//
// Threads: the calling thread.
#pragma once

#include <cstdint>
#include <string>

struct WeaponSceneOptions {
  std::string scene;
  uint32_t frames = 60;
  std::string png;  // empty: no picture
};

// The report in *out; false with the reason in *error (an unknown scene, a
// picture asked of a scene without one, or one that cannot be written).
bool RunWeaponScene(const WeaponSceneOptions& options, std::string* out, std::string* error);
