// rigplay: plays a state machine on a kinematic rig in a headless object
// world and reports what the rig does.
//
// The rig pack and the machine pack are mounted in one resource node with
// the "KRig", machine and activity types; an item named after the rig
// gives the rig its resource. One object carries the rig (KinematicRig)
// and a machine host whose entry "Rig" runs the machine from its first
// state; the root object above it carries the kinematic service. The world
// runs at 1/60 s a frame. On every change of the machine's state or the
// rig's state, and every `sampleSeconds` of play, the report gets a block:
//
//   t=1.250 machine=GearDown rig=Alive
//     input GearDeploy 0.125
//     part Hull at (0.000, 0.000, 0.000) angles (0.0, 0.0, 0.0)
//     output Root at (0.000, 0.000, 0.000)
//     bodies 0
//     activity DriveKinematicCurve blocking
//
// (angles in degrees: heading about y, pitch about x, roll about z of the
// part's world rotation; inputs, parts and outputs in the rig's order;
// "done" for an activity that no longer blocks its state). Without a
// rendering service the parts have no models and so no bodies; without a
// model pack the parts' outputs sit at their parts' origins, with one
// (`modelsPack`, mounted first, its model kinds over a small recording
// device) they take the bones of the parts' models. With `png` set, every frame's part origins and
// outputs are drawn from the side and from the top into that picture
// (tools/rigplay/rig_picture.h) once the play ends.
//
// Single-threaded; one run at a time.
#pragma once

#include <string>

namespace rigplay {

struct Options {
  std::string rig;
  std::string machine;
  // The packs, paths without ".ovl".
  std::string rigsPack;
  std::string machinesPack;
  // The model pack the rigs' models come from; empty: none.
  std::string modelsPack;
  float seconds = 12.0f;
  float sampleSeconds = 0.25f;
  // The picture's path; empty: none.
  std::string png;
};

// Runs the machine on the rig for `seconds` of play; false with the reason
// in `error` when the packs do not load, the rig never goes alive or the
// machine cannot start, or the picture cannot be written.
bool Run(const Options& options, std::string* report, std::string* error);

// The fuel manager's worked example and two consumers: a reservoir of 10
// at factor 1, half full, over a tank holding 100 of 100 at factor 1 is
// drawn 8 in one frame (the reservoir empties, refills from the tank and
// gives the last 3: 0.700 left, the tank at 90); then two consumers draw
// 0.6 and 1.2 a second for 2 s at 1/60 s, reported every 0.25 s:
//
//   worked example: drew 8.000: reservoir 0.700, tank 90.000, rate 16.000
//   t=0.250 reservoir 0.655 tank 90.000 rate 1.800 drawn 0.150 0.300
bool RunFuel(std::string* report, std::string* error);

// A deed queue of 1 KiB filled with hardpoint-fired deeds until it refuses
// one, pumped to a listener on the publisher's hub, then filled with ten
// and pumped again:
//
//   queued 64, refused 1 (dropped 1)
//   pumped: heard 64, queue empty
//   queued 10, pumped: heard 10
bool RunDeeds(std::string* report, std::string* error);

}  // namespace rigplay
