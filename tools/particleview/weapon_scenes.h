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
// Threads: the calling thread.
#pragma once

#include <cstdint>
#include <string>

struct WeaponSceneOptions {
  std::string scene;
  uint32_t frames = 60;
};

// The report in *out; false with the reason in *error (an unknown scene).
bool RunWeaponScene(const WeaponSceneOptions& options, std::string* out, std::string* error);
